#pragma once
// A thin RAII layer over SQLite's C API: a connection, a prepared statement
// with positional parameters and a write transaction. Every failure raises
// DatabaseError with SQLite's message. A connection belongs to the thread
// that opened it.
#include "evidence/database_error.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tessivo::evidence {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as SQLite counts "?" placeholders.
    SqliteStatement& bind_text(int index, const QString& value);
    SqliteStatement& bind_integer(int index, qint64 value);

    // Advances to the next row; false once the statement has run to its end.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    int column_count() const;
    QStringList column_names() const;
    // Position of the named column in the current result, or -1.
    int column_index(const QString& name) const;
    bool column_is_null(int column) const;
    // The value's text form: text as stored, integers in decimal, reals in
    // shortest round-trip form, NULL as "None".
    QString column_text(int column) const;
    // The value as an integer: integers as stored, reals cut toward zero,
    // text holding a whole number (surrounding blanks allowed); nothing
    // for any other value.
    std::optional<qint64> column_integer(int column) const;

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection {
public:
    // Opens (creating when missing) the database file for reading and
    // writing and sets the busy time-out.
    SqliteConnection(const QString& path, int busy_timeout_ms);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs SQL text without parameters (schema statements, transaction control).
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;

private:
    sqlite3* db_ = nullptr;
};

// A write transaction: begun immediately (so the write lock is taken, or
// waited for, up front), rolled back on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

}  // namespace tessivo::evidence
