#pragma once
// The evidence database file evidence.db in the application directory: its
// path, the connection every operation opens, and creation and migration of
// its two tables (evidence_records, watermark_meta). Safe on any thread: each
// call opens and closes its own connection.
#include "evidence/sqlite_connection.h"

#include <QString>
#include <memory>

namespace tessivo::evidence {

inline constexpr const char* DB_FILE_NAME = "evidence.db";
// How long a connection waits for another writer before it fails with
// "database is locked".
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// The application directory joined with "evidence.db", looked up on every call.
QString get_evidence_db_path();

// Creates the tables that are missing and adds the columns an older
// evidence_records table lacks, all in one transaction. Raises DatabaseError.
void init_evidence_db();

namespace detail {

// A new connection to get_evidence_db_path() with the busy time-out set.
std::unique_ptr<SqliteConnection> connect();
// Adds the missing later columns of evidence_records through the connection.
void migrate_evidence_columns(SqliteConnection& connection);
// Fingerprint keys are trimmed and lower-cased before any database work.
QString normalize_file_hash(const QString& file_hash);

}  // namespace detail

}  // namespace tessivo::evidence
