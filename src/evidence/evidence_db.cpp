/*
 * Locates and opens the SQLite file behind the evidence tables and brings its schema up to date.
 * init_evidence_db creates, migrates and indexes in one transaction, while connect hands each
 * caller a connection of its own, so calls share nothing but the file. The schema has to be in
 * place before statements that name the later columns can run.
 */
#include "evidence/evidence_db.h"

#include "utils/app_dirs.h"
#include "utils/text_helpers.h"

#include <QDir>
#include <QSet>

namespace tessivo::evidence {

namespace {

// Leaves out image_width, image_height and wm_payload: a new table gets them from
// migrate_evidence_columns just as an older one does.
constexpr const char* CREATE_EVIDENCE_RECORDS =
    "CREATE TABLE IF NOT EXISTS evidence_records (\n"
    "    file_hash TEXT PRIMARY KEY,\n"
    "    file_name TEXT NOT NULL,\n"
    "    cert_id TEXT NOT NULL,\n"
    "    tx_hash TEXT NOT NULL,\n"
    "    timestamp TEXT NOT NULL,\n"
    "    block_height INTEGER NOT NULL,\n"
    "    cert_url TEXT NOT NULL DEFAULT ''\n"
    ")";

constexpr const char* CREATE_WATERMARK_META =
    "CREATE TABLE IF NOT EXISTS watermark_meta (\n"
    "    file_hash TEXT PRIMARY KEY,\n"
    "    image_width INTEGER NOT NULL,\n"
    "    image_height INTEGER NOT NULL,\n"
    "    wm_payload TEXT NOT NULL DEFAULT ''\n"
    ")";

// The extraction lists every recorded image size on each calibrated reading;
// these indexes keep that a short index walk however many records there are.
constexpr const char* CREATE_EVIDENCE_SIZE_INDEX =
    "CREATE INDEX IF NOT EXISTS evidence_records_image_size ON evidence_records (image_width, image_height)";
constexpr const char* CREATE_WATERMARK_SIZE_INDEX =
    "CREATE INDEX IF NOT EXISTS watermark_meta_image_size ON watermark_meta (image_width, image_height)";

QSet<QString> evidence_record_columns(SqliteConnection& connection)
{
    // Column 1 of table_info is the column name; a table that does not exist gives no rows and so
    // an empty set.
    QSet<QString> names;
    auto pragma = connection.prepare("PRAGMA table_info(evidence_records)");
    while (pragma.step())
        names.insert(pragma.column_text(1));
    return names;
}

}  // namespace

QString get_evidence_db_path()
{
    return QDir(utils::get_app_dir()).filePath(QString::fromLatin1(DB_FILE_NAME));
}

void init_evidence_db()
{
    const auto connection = detail::connect();
    // One transaction: a failure part-way leaves the schema as it was.
    SqliteTransaction transaction(*connection);
    connection->execute(CREATE_EVIDENCE_RECORDS);
    // Must run before CREATE_EVIDENCE_SIZE_INDEX, which names two columns that a freshly created
    // table gains only here.
    detail::migrate_evidence_columns(*connection);
    connection->execute(CREATE_WATERMARK_META);
    connection->execute(CREATE_EVIDENCE_SIZE_INDEX);
    connection->execute(CREATE_WATERMARK_SIZE_INDEX);
    transaction.commit();
}

namespace detail {

std::unique_ptr<SqliteConnection> connect()
{
    return std::make_unique<SqliteConnection>(get_evidence_db_path(), BUSY_TIMEOUT_MS);
}

void migrate_evidence_columns(SqliteConnection& connection)
{
    if (!evidence_record_columns(connection).contains(QStringLiteral("cert_url")))
        connection.execute("ALTER TABLE evidence_records ADD COLUMN cert_url TEXT NOT NULL DEFAULT ''");

    // The three later columns are all tested against one fresh reading.
    const QSet<QString> names = evidence_record_columns(connection);
    // SQLite adds a NOT NULL column only with a non-null default; existing rows then read 0, which
    // the size queries skip.
    if (!names.contains(QStringLiteral("image_width")))
        connection.execute("ALTER TABLE evidence_records ADD COLUMN image_width INTEGER NOT NULL DEFAULT 0");
    if (!names.contains(QStringLiteral("image_height")))
        connection.execute("ALTER TABLE evidence_records ADD COLUMN image_height INTEGER NOT NULL DEFAULT 0");
    if (!names.contains(QStringLiteral("wm_payload")))
        connection.execute("ALTER TABLE evidence_records ADD COLUMN wm_payload TEXT NOT NULL DEFAULT ''");
}

QString normalize_file_hash(const QString& file_hash)
{
    // TEXT keys compare case-sensitively, so readers and writers must both pass through here: "
    // AB12" and "ab12" become one key.
    return utils::strip_text(file_hash).toLower();
}

}  // namespace detail

}  // namespace tessivo::evidence
