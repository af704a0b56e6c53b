/*
 * Stores and looks up evidence records and watermark settings over short-lived connections.
 * Writers open a connection, begin a transaction and commit as their last database step, so an
 * exception before that rolls the work back; readers use no explicit transaction. Whole rows are
 * read by column name, and the conversion helpers throw ValueError when a stored value does not
 * fit. get_watermark_meta falls back on get_evidence_by_hash, and the placeholder writer asks the
 * chain state rule before it overwrites a row.
 */
#include "evidence/evidence_queries.h"

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_db.h"
#include "utils/errors.h"
#include "utils/text_helpers.h"

#include <functional>
#include <limits>
#include <set>
#include <string>

namespace tessivo::evidence {

namespace {

// upsert_record fills the placeholders by position, so the column list, the placeholders and the
// binds have to change together. DO UPDATE edits the row in place and keeps its rowid, which
// list_evidence_records uses to order equal times.
constexpr const char* UPSERT_EVIDENCE_RECORD =
    "INSERT INTO evidence_records (file_hash, file_name, cert_id, tx_hash, timestamp, block_height, "
    "cert_url, image_width, image_height, wm_payload) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(file_hash) DO UPDATE SET "
    "file_name = excluded.file_name, "
    "cert_id = excluded.cert_id, "
    "tx_hash = excluded.tx_hash, "
    "timestamp = excluded.timestamp, "
    "block_height = excluded.block_height, "
    "cert_url = excluded.cert_url, "
    "image_width = excluded.image_width, "
    "image_height = excluded.image_height, "
    "wm_payload = excluded.wm_payload";

// Has to begin with the word that is_chain_evidence_id rejects; otherwise a placeholder would
// count as anchored and block later placeholders for the same file.
constexpr const char* PENDING_CERT_ID = "PENDING";

// Raises ValueError rather than DatabaseError because SQLite read the value without trouble; it is
// the content that does not fit the record.
[[noreturn]] void fail_conversion(const char* table, const QString& column, const QString& stored,
                                  const char* wanted)
{
    throw ValueError(QStringLiteral("证据数据库中 %1.%2 的值%3: %4")
                         .arg(QString::fromLatin1(table), column, QString::fromUtf8(wanted),
                              utils::repr_text(stored))
                         .toStdString());
}

qint64 integer_column(const SqliteStatement& row, int column, const char* table)
{
    // NULL and text that is no whole number both give nothing here, so they end in an error
    // instead of passing as 0.
    const auto value = row.column_integer(column);
    if (!value)
        fail_conversion(table, row.column_names().value(column), row.column_text(column), "不是整数");
    return *value;
}

int size_column(const SqliteStatement& row, int column, const char* table)
{
    const qint64 value = integer_column(row, column, table);
    // SQLite integers have 64 bits, so the range is tested before the cast: 4294967297 would
    // otherwise narrow to 1. Negative sizes within int pass; callers that need a real size test
    // for above 0 themselves.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail_conversion(table, row.column_names().value(column), row.column_text(column), "超出图片尺寸范围");
    return static_cast<int>(value);
}

// Stops at a missing column, so that the -1 of column_index never reaches a column read.
int required_column(const SqliteStatement& row, const char* name)
{
    const int column = row.column_index(QString::fromLatin1(name));
    if (column < 0)
        throw ValueError(std::string("evidence_records 缺少列 ") + name);
    return column;
}

// One result row of "SELECT * FROM evidence_records", read by column name.
// The later columns may be missing in a table the migration has not reached.
EvidenceRecord row_to_record(const SqliteStatement& row)
{
    constexpr const char* table = "evidence_records";
    const int cert_url = row.column_index(QStringLiteral("cert_url"));
    const int image_width = row.column_index(QStringLiteral("image_width"));
    const int image_height = row.column_index(QStringLiteral("image_height"));
    const int wm_payload = row.column_index(QStringLiteral("wm_payload"));
    // A missing later column gives an empty string or 0, the same values the migration sets as
    // defaults for existing rows.
    return EvidenceRecord(row.column_text(required_column(row, "file_hash")),
                          row.column_text(required_column(row, "file_name")),
                          row.column_text(required_column(row, "cert_id")),
                          row.column_text(required_column(row, "tx_hash")),
                          row.column_text(required_column(row, "timestamp")),
                          integer_column(row, required_column(row, "block_height"), table),
                          cert_url >= 0 ? row.column_text(cert_url) : QString(),
                          image_width >= 0 ? size_column(row, image_width, table) : 0,
                          image_height >= 0 ? size_column(row, image_height, table) : 0,
                          wm_payload >= 0 ? row.column_text(wm_payload) : QString());
}

// Binds the key given separately, not fields.file_hash, which may still have the caller's
// spelling. It begins no transaction; both callers already hold one.
void upsert_record(SqliteConnection& connection, const QString& key, const EvidenceRecordFields& fields)
{
    connection.prepare(UPSERT_EVIDENCE_RECORD)
        .bind_text(1, key)
        .bind_text(2, fields.file_name)
        .bind_text(3, fields.cert_id)
        .bind_text(4, fields.tx_hash)
        .bind_text(5, fields.timestamp)
        .bind_integer(6, fields.block_height)
        .bind_text(7, fields.cert_url)
        .bind_integer(8, fields.image_width)
        .bind_integer(9, fields.image_height)
        .bind_text(10, fields.wm_payload)
        .run();
}

// An anchored row carries a chain evidence identifier: the rule of the
// record's chain state, so that a row shown as confirmed is never replaced.
bool holds_anchored_record(SqliteConnection& connection, const QString& key)
{
    // A key without a row counts as not anchored, so a first placeholder can be written.
    auto query = connection.prepare("SELECT cert_id FROM evidence_records WHERE file_hash = ?");
    query.bind_text(1, key);
    if (!query.step())
        return false;
    return detail::is_chain_evidence_id(query.column_text(0));
}

}  // namespace

// Replaces an existing row unconditionally, even an anchored one; the check for that belongs to
// insert_evidence_pending alone. This is how a final result takes the place of a placeholder.
void insert_evidence_record(const EvidenceRecordFields& fields)
{
    const QString key = detail::normalize_file_hash(fields.file_hash);
    const auto connection = detail::connect();
    SqliteTransaction transaction(*connection);
    upsert_record(*connection, key, fields);
    transaction.commit();
}

void insert_evidence_pending(const PendingEvidenceFields& fields)
{
    const QString key = detail::normalize_file_hash(fields.file_hash);
    const auto connection = detail::connect();
    // The write lock is held from the check to the write, so no upload result
    // written in between can be turned back into a placeholder.
    SqliteTransaction transaction(*connection);
    // An earlier placeholder, or a row whose cert_id is blank, is overwritten and gets a new
    // timestamp. For an anchored row the transaction commits without having changed anything.
    if (!holds_anchored_record(*connection, key)) {
        upsert_record(*connection, key,
                      {.file_hash = key,
                       .file_name = fields.file_name,
                       .cert_id = QString::fromLatin1(PENDING_CERT_ID),
                       .tx_hash = QString(),
                       .timestamp = utils::local_time_text(),
                       .block_height = 0,
                       .cert_url = QString(),
                       .image_width = fields.image_width,
                       .image_height = fields.image_height,
                       .wm_payload = fields.wm_payload});
    }
    transaction.commit();
}

void upsert_watermark_meta(const WatermarkMetaFields& fields)
{
    const QString key = detail::normalize_file_hash(fields.file_hash);
    const auto connection = detail::connect();
    SqliteTransaction transaction(*connection);
    connection
        ->prepare("INSERT INTO watermark_meta (file_hash, image_width, image_height, wm_payload) "
                  "VALUES (?, ?, ?, ?) "
                  "ON CONFLICT(file_hash) DO UPDATE SET "
                  "image_width = excluded.image_width, "
                  "image_height = excluded.image_height, "
                  "wm_payload = excluded.wm_payload")
        .bind_text(1, key)
        .bind_integer(2, fields.image_width)
        .bind_integer(3, fields.image_height)
        .bind_text(4, fields.wm_payload)
        .run();
    transaction.commit();
}

std::optional<WatermarkMeta> get_watermark_meta(const QString& file_hash)
{
    const QString key = detail::normalize_file_hash(file_hash);
    {
        constexpr const char* table = "watermark_meta";
        const auto connection = detail::connect();
        // Declared after the connection and therefore destroyed before it, also on the early
        // return: SQLite refuses to close a connection that still has an unfinalized statement.
        auto query = connection->prepare("SELECT * FROM watermark_meta WHERE file_hash = ?");
        query.bind_text(1, key);
        if (query.step()) {
            // column_text turns NULL into the text "None", which would pass for a real payload,
            // hence the separate null test below.
            const int payload = query.column_index(QStringLiteral("wm_payload"));
            return WatermarkMeta(query.column_text(query.column_index(QStringLiteral("file_hash"))),
                                 size_column(query, query.column_index(QStringLiteral("image_width")), table),
                                 size_column(query, query.column_index(QStringLiteral("image_height")), table),
                                 query.column_is_null(payload) ? QString() : query.column_text(payload));
        }
    }
    // Reached only when watermark_meta has no row for the key; a row found there wins even if its
    // size is 0. The block above has closed its connection by now, so the nested lookup does not
    // hold a second one open.
    const auto record = get_evidence_by_hash(key);
    if (!record || record->image_width() <= 0 || record->image_height() <= 0)
        return std::nullopt;
    return WatermarkMeta(record->file_hash(), record->image_width(), record->image_height(), record->wm_payload());
}

std::vector<ImageDimensions> list_distinct_evidence_image_dimensions()
{
    // Each table is read through its size index, which yields every distinct
    // pair once and in order; the two short lists are merged here. A single
    // UNION would make SQLite sort every row of both tables on each call.
    const auto connection = detail::connect();
    // Pairs compare by width and then height, so (800, 600), (1024, 768) and (800, 900) come out
    // as (1024, 768), (800, 900), (800, 600). The set also drops a size that occurs in both
    // tables.
    std::set<ImageDimensions, std::greater<>> sizes;  // widest first, then tallest
    for (const char* table : {"evidence_records", "watermark_meta"}) {
        // A table name cannot be bound as a parameter, so it is joined into the text; it comes
        // only from the fixed list in the loop header.
        auto query = connection->prepare(std::string("SELECT DISTINCT image_width, image_height FROM ") + table +
                                         " WHERE image_width > 0 AND image_height > 0");
        while (query.step())
            sizes.emplace(size_column(query, 0, table), size_column(query, 1, table));
    }
    return {sizes.begin(), sizes.end()};
}

std::optional<EvidenceRecord> get_evidence_by_hash(const QString& file_hash)
{
    const QString key = detail::normalize_file_hash(file_hash);
    const auto connection = detail::connect();
    auto query = connection->prepare("SELECT * FROM evidence_records WHERE file_hash = ?");
    query.bind_text(1, key);
    if (!query.step())
        return std::nullopt;
    return row_to_record(query);
}

bool is_recorded_wm_payload(const QString& payload)
{
    // An empty payload is what rows without a watermark store by default, so without this test it
    // would match any of them.
    if (payload.isEmpty())
        return false;
    const auto connection = detail::connect();
    for (const char* table : {"watermark_meta", "evidence_records"}) {
        auto query = connection->prepare(std::string("SELECT 1 FROM ") + table + " WHERE wm_payload = ? LIMIT 1");
        query.bind_text(1, payload);
        if (query.step())
            return true;
    }
    return false;
}

std::vector<EvidenceRecord> list_evidence_records()
{
    const auto connection = detail::connect();
    // datetime() gives NULL for text it cannot parse, and SQLite puts NULL last in descending
    // order. Of two records from the same second with rowids 4 and 9, number 9 is listed first.
    auto query = connection->prepare("SELECT * FROM evidence_records ORDER BY datetime(timestamp) DESC, rowid DESC");
    std::vector<EvidenceRecord> records;
    // A row that cannot be converted throws out of the loop, so the caller gets the whole list or
    // an error, not a shortened list.
    while (query.step())
        records.push_back(row_to_record(query));
    return records;
}

void update_evidence_cert_url(const QString& file_hash, const QString& cert_url)
{
    const QString key = detail::normalize_file_hash(file_hash);
    // An address made only of blanks becomes empty, the same value as the column's default.
    const QString address = utils::strip_text(cert_url);
    const auto connection = detail::connect();
    SqliteTransaction transaction(*connection);
    connection->prepare("UPDATE evidence_records SET cert_url = ? WHERE file_hash = ?")
        .bind_text(1, address)
        .bind_text(2, key)
        .run();
    transaction.commit();
}

qint64 count_evidence_records()
{
    const auto connection = detail::connect();
    // COUNT(*) gives one row even for an empty table; the alias c is the name by which the value
    // is looked up below.
    auto query = connection->prepare("SELECT COUNT(*) AS c FROM evidence_records");
    if (!query.step())
        return 0;
    return integer_column(query, query.column_index(QStringLiteral("c")), "evidence_records");
}

qint64 delete_demo_evidence_records(const QString& prefix)
{
    // The prefix is matched literally: its own "%", "_" and "\" are escaped,
    // so a prefix can never widen the deletion to other records.
    QString literal = prefix;
    // The backslash must be escaped first. "A_B" becomes "A\_B"; were this step last, it would
    // double that new backslash, leaving an escaped backslash followed by a live "_" wildcard.
    literal.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    literal.replace(QLatin1Char('%'), QLatin1String("\\%"));
    literal.replace(QLatin1Char('_'), QLatin1String("\\_"));
    // Only the closing "%" acts as a wildcard, and it also matches nothing at all: "DEMO" gives
    // "DEMO-EVID-%", which finds "DEMO-EVID-" as well as "demo-evid-12".
    const QString pattern = literal + QStringLiteral("-EVID-%");

    const auto connection = detail::connect();
    SqliteTransaction transaction(*connection);
    connection->prepare("DELETE FROM evidence_records WHERE cert_id LIKE ? ESCAPE '\\'")
        .bind_text(1, pattern)
        .run();
    // The count belongs to this connection and its latest data change, so it is read before
    // anything else is written; it is 0 when no record matched.
    const qint64 deleted = connection->changes();
    transaction.commit();
    return deleted;
}

}  // namespace tessivo::evidence
