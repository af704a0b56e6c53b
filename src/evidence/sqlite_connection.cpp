/*
 * Ties SQLite's connection, prepared statements and write transaction to object lifetimes, so that
 * leaving a scope releases or rolls them back. SQL text passes from the connection into a
 * SqliteStatement, which binds values, steps and reads the current row, and turns SQLite error
 * codes into DatabaseError. Statements keep the connection's bare handle and a transaction keeps a
 * reference to the connection, so both must be gone before it is. Column values may be read only
 * after step has returned true.
 */
#include "evidence/sqlite_connection.h"

#include "utils/json_helpers.h"

#include <QFile>
#include <cmath>
#include <sqlite3.h>
#include <string>

namespace tessivo::evidence {

namespace {

// Prefers the handle's message, which is more specific; sqlite3_errstr needs no handle and so
// covers an open that failed without producing one.
std::string message_of(sqlite3* db, int code)
{
    if (db != nullptr) {
        const char* text = sqlite3_errmsg(db);
        if (text != nullptr && *text != '\0')
            return text;
    }
    return sqlite3_errstr(code);
}

}  // namespace

// --- statement -----------------------------------------------------------

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db)
{
    // The length is passed along, so the text need not end in a null character. Only the first
    // statement in it is compiled, which limits execute to one statement per call.
    const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (code != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so cleanup happens here; finalizing a
        // null statement does nothing.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(code);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_)
{
    // Leaves the source with nothing to finalize, so the statement is released once.
    other.stmt_ = nullptr;
}

void SqliteStatement::fail(int code) const
{
    // An extended code keeps its primary code in the low byte: 526 & 0xff is 14, SQLITE_CANTOPEN,
    // so the test below catches its variants too.
    const int extended = sqlite3_extended_errcode(db_) != SQLITE_OK ? sqlite3_extended_errcode(db_) : code;
    std::string message = message_of(db_, code);
    // SQLite opens the file lazily; name it when that is what failed.
    if ((extended & 0xff) == SQLITE_CANTOPEN) {
        const char* file = sqlite3_db_filename(db_, "main");
        if (file != nullptr && *file != '\0')
            message += std::string(": ") + file;
    }
    throw DatabaseError(extended, message);
}

SqliteStatement& SqliteStatement::bind_text(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone by the time the statement
    // steps. An empty string is bound as empty text, not NULL, as the NOT NULL columns require.
    const int code = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

SqliteStatement& SqliteStatement::bind_integer(int index, qint64 value)
{
    const int code = sqlite3_bind_int64(stmt_, index, value);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(code);
}

void SqliteStatement::run()
{
    // Rows, if there are any, are stepped over and dropped; an error such as a lock time-out is
    // thrown from step.
    while (step()) {
    }
}

int SqliteStatement::column_count() const
{
    return sqlite3_column_count(stmt_);
}

QStringList SqliteStatement::column_names() const
{
    QStringList names;
    const int count = column_count();
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
    return names;
}

int SqliteStatement::column_index(const QString& name) const
{
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(sqlite3_column_name(stmt_, i)) == name)
            return i;
    }
    return -1;
}

bool SqliteStatement::column_is_null(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

QString SqliteStatement::column_text(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return QStringLiteral("None");
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return QString::fromStdString(utils::float_text(sqlite3_column_double(stmt_, column)));
    default: {
        // A zero-length blob comes back as a null pointer with size 0, which fromUtf8 turns into
        // an empty string.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return QString::fromUtf8(bytes, size);
    }
    }
}

std::optional<qint64> SqliteStatement::column_integer(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt_, column);
    case SQLITE_FLOAT: {
        // Cuts 2.9 to 2 and -2.9 to -2. The upper bound below is exclusive because that double is
        // one past the largest qint64, and casting it would be undefined.
        const double value = std::trunc(sqlite3_column_double(stmt_, column));
        // The range test also rejects NaN and the infinities.
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    default: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        const auto value = utils::json_to_int(utils::Json(std::string(bytes != nullptr ? bytes : "", size)));
        if (!value)
            return std::nullopt;
        return static_cast<qint64>(*value);
    }
    }
}

// --- connection ----------------------------------------------------------

SqliteConnection::SqliteConnection(const QString& path, int busy_timeout_ms)
{
    // A connection never leaves the thread that opened it, so SQLite's own
    // per-call locking of the connection is not needed.
    const QByteArray file = QFile::encodeName(path);
    const int code = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // Code and message live in the handle, so both are fetched before it is closed. SQLite
        // usually supplies a handle even when opening fails, and it still has to be closed.
        const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : code;
        const std::string message = message_of(db_, code) + ": " + path.toStdString();
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(extended, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

SqliteConnection::~SqliteConnection()
{
    // Every statement is finalised by its own destructor before this runs.
    sqlite3_close(db_);
}

void SqliteConnection::execute(std::string_view sql)
{
    SqliteStatement(db_, sql).run();
}

SqliteStatement SqliteConnection::prepare(std::string_view sql)
{
    return SqliteStatement(db_, sql);
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(db_);
}

// --- transaction ---------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection)
{
    // If the lock cannot be had in time this throws, and since the object was never completed, no
    // ROLLBACK follows.
    connection_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (!open_)
        return;
    // An exception leaving a destructor would end the program, and this one often runs while
    // another error is already on its way up.
    try {
        connection_.execute("ROLLBACK");
    } catch (const DatabaseError&) {
        // SQLite may already have rolled back on its own (e.g. after a full
        // disk); there is nothing left to undo then.
    }
}

void SqliteTransaction::commit()
{
    // open_ is cleared only after COMMIT has succeeded; if it throws, the destructor still rolls
    // back.
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace tessivo::evidence
