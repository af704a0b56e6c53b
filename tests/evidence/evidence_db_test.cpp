// The database file: schema of a new file, migration of older files, the
// connection policy under concurrent writers, and files that cannot be used.
#include "evidence/app_initialization.h"
#include "evidence/database_error.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "raw_database.h"
#include "support/temp_app_dir.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tessivo::evidence {
namespace {

using test::RawDatabase;
using test::Rows;

const Rows FULL_EVIDENCE_COLUMNS = {
    {"0", "file_hash", "TEXT", "0", "<null>", "1"},
    {"1", "file_name", "TEXT", "1", "<null>", "0"},
    {"2", "cert_id", "TEXT", "1", "<null>", "0"},
    {"3", "tx_hash", "TEXT", "1", "<null>", "0"},
    {"4", "timestamp", "TEXT", "1", "<null>", "0"},
    {"5", "block_height", "INTEGER", "1", "<null>", "0"},
    {"6", "cert_url", "TEXT", "1", "''", "0"},
    {"7", "image_width", "INTEGER", "1", "0", "0"},
    {"8", "image_height", "INTEGER", "1", "0", "0"},
    {"9", "wm_payload", "TEXT", "1", "''", "0"},
};

// Width and height have no default in this table, unlike in evidence_records, where the columns
// must also be addable to tables that already hold rows.
const Rows WATERMARK_META_COLUMNS = {
    {"0", "file_hash", "TEXT", "0", "<null>", "1"},
    {"1", "image_width", "INTEGER", "1", "<null>", "0"},
    {"2", "image_height", "INTEGER", "1", "<null>", "0"},
    {"3", "wm_payload", "TEXT", "1", "''", "0"},
};

Rows table_info(const QString& path, const std::string& table)
{
    RawDatabase db(path);
    return db.query("PRAGMA table_info(" + table + ")");
}

TEST(EvidenceDatabase, PathIsEvidenceDbInTheApplicationDirectory)
{
    tessivo::test::TempAppDir app_dir;
    // Comparing QFileInfo objects and not strings means that two spellings of the same path count
    // as equal.
    EXPECT_EQ(QFileInfo(get_evidence_db_path()), QFileInfo(app_dir.file("evidence.db")));
    tessivo::test::TempAppDir other_dir;  // looked up again on every call
    EXPECT_EQ(QFileInfo(get_evidence_db_path()), QFileInfo(other_dir.file("evidence.db")));
}

TEST(EvidenceDatabase, FreshFileHasExactlyTheTwoTables)
{
    tessivo::test::TempAppDir app_dir;
    // Makes sure that the directory starts without the file, so the schema checked below was
    // created by this call.
    ASSERT_FALSE(QFileInfo::exists(get_evidence_db_path()));
    init_evidence_db();
    ASSERT_TRUE(QFileInfo::exists(get_evidence_db_path()));

    EXPECT_EQ(table_info(get_evidence_db_path(), "evidence_records"), FULL_EVIDENCE_COLUMNS);
    EXPECT_EQ(table_info(get_evidence_db_path(), "watermark_meta"), WATERMARK_META_COLUMNS);

    RawDatabase db(get_evidence_db_path());
    // sqlite_master is listed without a filter, so an extra table, index, view or trigger would
    // fail the test. The two autoindex entries are made by SQLite for the TEXT primary keys.
    EXPECT_EQ(db.query("SELECT type, name FROM sqlite_master ORDER BY name"),
              (Rows{{"table", "evidence_records"},
                    {"index", "evidence_records_image_size"},
                    {"index", "sqlite_autoindex_evidence_records_1"},
                    {"index", "sqlite_autoindex_watermark_meta_1"},
                    {"table", "watermark_meta"},
                    {"index", "watermark_meta_image_size"}}));
    // The order of the indexed columns is checked too: width comes first, so the index serves
    // lookups by width or by both, but not by height alone.
    EXPECT_EQ(db.query("SELECT name FROM pragma_index_info('evidence_records_image_size')"),
              (Rows{{"image_width"}, {"image_height"}}));
    EXPECT_EQ(db.query("SELECT name FROM pragma_index_info('watermark_meta_image_size')"),
              (Rows{{"image_width"}, {"image_height"}}));
    // The schema version stays 0, so it cannot tell an old file from a new one; the columns
    // themselves have to be looked at.
    EXPECT_EQ(db.query("PRAGMA user_version"), (Rows{{"0"}}));
    // The rollback journal stays in use, so there is no write-ahead log whose separate file would
    // have to accompany the database.
    EXPECT_EQ(db.query("PRAGMA journal_mode"), (Rows{{"delete"}}));
}

TEST(EvidenceDatabase, InitialisingTwiceChangesNothing)
{
    tessivo::test::TempAppDir app_dir;
    init_evidence_db();
    insert_evidence_record({.file_hash = "abc", .file_name = "a.png", .cert_id = "E1", .tx_hash = "T1",
                            .timestamp = "2024-01-02 03:04:05", .block_height = 9});
    // The stored SQL text is compared because ALTER TABLE rewrites it, so even an added column
    // would show. The temporary RawDatabase ends with this statement and is not around during the
    // second initialisation.
    const Rows before = RawDatabase(get_evidence_db_path()).query("SELECT sql FROM sqlite_master ORDER BY name");
    init_evidence_db();
    tessivo::utils::ensure_app_initialized();
    EXPECT_EQ(RawDatabase(get_evidence_db_path()).query("SELECT sql FROM sqlite_master ORDER BY name"), before);
    EXPECT_EQ(table_info(get_evidence_db_path(), "evidence_records"), FULL_EVIDENCE_COLUMNS);
    // The row inserted before the second run must still be there; recreating the table would give
    // the same SQL text but lose it.
    EXPECT_EQ(count_evidence_records(), 1);
}

// The general start-up call alone must give the same two tables as init_evidence_db.
TEST(EvidenceDatabase, EnsureAppInitializedCreatesTheDatabase)
{
    tessivo::test::TempAppDir app_dir;
    tessivo::utils::ensure_app_initialized();
    EXPECT_EQ(table_info(get_evidence_db_path(), "evidence_records"), FULL_EVIDENCE_COLUMNS);
    EXPECT_EQ(table_info(get_evidence_db_path(), "watermark_meta"), WATERMARK_META_COLUMNS);
}

// An older table with one row in it. The first six values are the same in every case, so only the
// rest is listed as expected.
struct OldSchema {
    const char* name;
    const char* create;
    const char* row;
    // Columns of the stored row after migration, from cert_url on.
    std::vector<std::string> migrated_tail;
};

// Prints the case name in failure output in place of the raw bytes of the struct.
void PrintTo(const OldSchema& schema, std::ostream* out)
{
    *out << schema.name;
}

class EvidenceMigration : public ::testing::TestWithParam<OldSchema> {};

// Compares the column positions as well as the names, so the missing columns must be added in the
// order that a new file has.
TEST_P(EvidenceMigration, AddsTheMissingColumnsInOrderAndKeepsRows)
{
    tessivo::test::TempAppDir app_dir;
    {
        // The block ends the setup connection before the migration starts, so the old table is on
        // disk and no handle of the test can hold a lock.
        RawDatabase db(get_evidence_db_path());
        db.exec(GetParam().create);
        db.exec(GetParam().row);
    }
    init_evidence_db();

    EXPECT_EQ(table_info(get_evidence_db_path(), "evidence_records"), FULL_EVIDENCE_COLUMNS);
    EXPECT_EQ(table_info(get_evidence_db_path(), "watermark_meta"), WATERMARK_META_COLUMNS);
    RawDatabase db(get_evidence_db_path());
    // Six shared values plus four from the case make ten, one per column. For WithImageWidthOnly
    // the tail is "u", "640", "0", "": the first two were stored before and the last two are
    // defaults of the added columns.
    std::vector<std::string> expected = {"h1", "old.png", "E1", "T1", "2023-05-06 07:08:09", "12"};
    expected.insert(expected.end(), GetParam().migrated_tail.begin(), GetParam().migrated_tail.end());
    // SELECT * returns the values in column order, so a column added in the wrong place would
    // shift them.
    EXPECT_EQ(db.query("SELECT * FROM evidence_records"), (Rows{expected}));

    // The migrated row must also be readable through the normal query function, not just through
    // raw SQL.
    const auto record = get_evidence_by_hash("h1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->block_height(), 12);
}

// The old tables have six, seven and eight columns, so four, three and two are added. The last one
// stops between width and height, which shows that each column is checked separately and not as a
// group.
INSTANTIATE_TEST_SUITE_P(
    OlderFiles, EvidenceMigration,
    ::testing::Values(
        OldSchema{"WithoutCertUrl",
                  "CREATE TABLE evidence_records (file_hash TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                  "cert_id TEXT NOT NULL, tx_hash TEXT NOT NULL, timestamp TEXT NOT NULL, "
                  "block_height INTEGER NOT NULL)",
                  "INSERT INTO evidence_records VALUES ('h1', 'old.png', 'E1', 'T1', '2023-05-06 07:08:09', 12)",
                  {"", "0", "0", ""}},
        OldSchema{"WithCertUrlOnly",
                  "CREATE TABLE evidence_records (file_hash TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                  "cert_id TEXT NOT NULL, tx_hash TEXT NOT NULL, timestamp TEXT NOT NULL, "
                  "block_height INTEGER NOT NULL, cert_url TEXT NOT NULL DEFAULT '')",
                  "INSERT INTO evidence_records VALUES ('h1', 'old.png', 'E1', 'T1', '2023-05-06 07:08:09', 12, "
                  "'https://cert/1')",
                  {"https://cert/1", "0", "0", ""}},
        OldSchema{"WithImageWidthOnly",
                  "CREATE TABLE evidence_records (file_hash TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                  "cert_id TEXT NOT NULL, tx_hash TEXT NOT NULL, timestamp TEXT NOT NULL, "
                  "block_height INTEGER NOT NULL, cert_url TEXT NOT NULL DEFAULT '', "
                  "image_width INTEGER NOT NULL DEFAULT 0)",
                  "INSERT INTO evidence_records VALUES ('h1', 'old.png', 'E1', 'T1', '2023-05-06 07:08:09', 12, "
                  "'u', 640)",
                  {"u", "640", "0", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// init_evidence_db is not called here, so the query meets a table of six columns. The missing ones
// must read as the defaults of EvidenceRecord and must not cause an error.
TEST(EvidenceDatabase, RecordsOfAnUnmigratedTableReadWithDefaults)
{
    tessivo::test::TempAppDir app_dir;
    {
        RawDatabase db(get_evidence_db_path());
        db.exec("CREATE TABLE evidence_records (file_hash TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                "cert_id TEXT NOT NULL, tx_hash TEXT NOT NULL, timestamp TEXT NOT NULL, "
                "block_height INTEGER NOT NULL)");
        db.exec("INSERT INTO evidence_records VALUES ('h1', 'old.png', 'E1', 'T1', '2023-05-06 07:08:09', 12)");
    }
    // The row is stored as "h1" and looked up as "H1", so the lookup must not depend on letter
    // case.
    const auto record = get_evidence_by_hash("H1");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, EvidenceRecord("h1", "old.png", "E1", "T1", "2023-05-06 07:08:09", 12));
}

// Adding the columns and creating the second table must succeed or fail together. If the columns
// stayed after the failure, the file would be left halfway between the two schemas.
TEST(EvidenceDatabase, FailedMigrationLeavesTheSchemaAsItWas)
{
    tessivo::test::TempAppDir app_dir;
    {
        RawDatabase db(get_evidence_db_path());
        db.exec("CREATE TABLE evidence_records (file_hash TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                "cert_id TEXT NOT NULL, tx_hash TEXT NOT NULL, timestamp TEXT NOT NULL, "
                "block_height INTEGER NOT NULL)");
        db.exec("INSERT INTO evidence_records VALUES ('h1', 'old.png', 'E1', 'T1', '2023-05-06 07:08:09', 12)");
        // Something else already carries the second table's name, so its
        // creation fails after the columns were added.
        db.exec("CREATE INDEX watermark_meta ON evidence_records (file_name)");
    }
    const Rows before = table_info(get_evidence_db_path(), "evidence_records");
    // Confirms that the table starts with six columns; the comparison after the failure would mean
    // little if it already had all ten.
    ASSERT_EQ(before.size(), 6u);
    EXPECT_THROW(init_evidence_db(), DatabaseError);
    EXPECT_EQ(table_info(get_evidence_db_path(), "evidence_records"), before);
    EXPECT_EQ(RawDatabase(get_evidence_db_path()).query("SELECT * FROM evidence_records"),
              (Rows{{"h1", "old.png", "E1", "T1", "2023-05-06 07:08:09", "12"}}));
}

// --- files that cannot be used -------------------------------------------

TEST(EvidenceDatabaseFailures, FileThatIsNoDatabaseStaysUnchanged)
{
    tessivo::test::TempAppDir app_dir;
    // 35 bytes repeated 200 times make 7000, well over the 100 bytes of an SQLite header, so there
    // is a whole header to reject. An empty file would not do, because SQLite takes it for a new
    // database.
    const QByteArray junk = QByteArray("these bytes are no SQLite database\n").repeated(200);
    app_dir.write_file("evidence.db", junk);

    try {
        init_evidence_db();
        FAIL() << "init_evidence_db accepted a file that is no database";
    } catch (const DatabaseError& error) {
        // The low byte of an SQLite result is the primary code; masking it lets the check hold
        // whether or not an extended code is reported.
        EXPECT_EQ(error.sqlite_code() & 0xff, SQLITE_NOTADB);
        EXPECT_STREQ(error.what(), "file is not a database");
    }
    // A read and a write must fail as well, and the content check below shows that neither of them
    // replaced the file.
    EXPECT_THROW(get_evidence_by_hash("abc"), DatabaseError);
    EXPECT_THROW(insert_evidence_pending({.file_hash = "abc", .file_name = "a.png"}), DatabaseError);
    EXPECT_EQ(app_dir.read_file("evidence.db"), junk);
    // The folder is listed so that a journal or a backup left beside the file would also be
    // noticed.
    EXPECT_EQ(QDir(app_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"evidence.db"});
}

TEST(EvidenceDatabaseFailures, FolderInPlaceOfTheFileIsReportedWithItsPath)
{
    tessivo::test::TempAppDir app_dir;
    // A folder with the database's name makes the open itself fail, whereas the junk file above
    // can be opened and is rejected once it is read.
    ASSERT_TRUE(QDir(app_dir.path()).mkdir("evidence.db"));
    try {
        init_evidence_db();
        FAIL() << "init_evidence_db opened a folder";
    } catch (const DatabaseError& error) {
        // SQLite has an extended code for a path that is a directory, 526, which is 14 + 2 * 256;
        // the mask reduces it to 14, SQLITE_CANTOPEN.
        EXPECT_EQ(error.sqlite_code() & 0xff, SQLITE_CANTOPEN);
        EXPECT_NE(std::string(error.what()).find("unable to open database file"), std::string::npos) << error.what();
        // SQLite's own message does not name the file, so the path has to be added to it for the
        // user to find the cause.
        EXPECT_NE(std::string(error.what()).find("evidence.db"), std::string::npos) << error.what();
    }
    EXPECT_THROW(insert_evidence_record({.file_hash = "abc", .file_name = "a.png", .cert_id = "E", .tx_hash = "T",
                                         .timestamp = "2024-01-01 00:00:00"}),
                 DatabaseError);
    // Neither attempt may have put a file inside the folder.
    EXPECT_TRUE(QDir(app_dir.file("evidence.db")).isEmpty());
}

TEST(EvidenceDatabaseFailures, MissingApplicationDirectoryIsNotCreated)
{
    tessivo::test::TempAppDir app_dir;
    const QString missing = app_dir.file("no/such/folder");
    // Points the application directory at a folder whose parents do not exist either. The variable
    // takes bytes, so the path goes through encodeName.
    qputenv("TESSIVO_APP_DIR", QFile::encodeName(missing));
    EXPECT_THROW(init_evidence_db(), DatabaseError);
    // Reading must fail too; an empty list would hide that the directory is missing.
    EXPECT_THROW(list_evidence_records(), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// --- concurrent writers ---------------------------------------------------

TEST(EvidenceDatabaseLocking, WriterWaitsForAnotherWritersLock)
{
    tessivo::test::TempAppDir app_dir;
    init_evidence_db();
    RawDatabase holder(get_evidence_db_path());
    // BEGIN IMMEDIATE takes the write lock at once, while a plain BEGIN would wait for the first
    // write.
    holder.exec("BEGIN IMMEDIATE");
    holder.exec("INSERT INTO watermark_meta VALUES ('held', 1, 1, '')");

    // The flag is atomic because one thread sets it while the other reads it in a loop.
    std::atomic<bool> started = false;
    auto writer = std::async(std::launch::async, [&] {
        started = true;
        upsert_watermark_meta({.file_hash = "waiting", .image_width = 640, .image_height = 480, .wm_payload = "P"});
    });
    // The flag is set before the write, so it shows only that the thread is running; the sleep
    // after it gives the write time to reach the lock.
    while (!started)
        std::this_thread::yield();
    // Without a busy time-out the writer would fail at once; with it, it
    // waits until the lock is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.exec("COMMIT");
    // get() waits for the thread and throws again whatever it threw, so a write that failed on the
    // lock would show here.
    EXPECT_NO_THROW(writer.get());
    EXPECT_EQ(get_watermark_meta("waiting"), WatermarkMeta("waiting", 640, 480, "P"));
    // Both rows must be present: the waiting write may not replace or undo the one that held the
    // lock.
    EXPECT_EQ(get_watermark_meta("held"), WatermarkMeta("held", 1, 1, ""));
}

TEST(EvidenceDatabaseLocking, ThreadsWritingAtOnceAllSucceed)
{
    tessivo::test::TempAppDir app_dir;
    init_evidence_db();
    constexpr int threads = 4;
    constexpr int writes = 40;
    std::vector<std::future<void>> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        workers.push_back(std::async(std::launch::async, [t] {
            for (int i = 0; i < writes; ++i) {
                // The key holds the thread and the step, as in "t2-17", so no two threads write
                // the same row and the final count is exact.
                const QString key = QStringLiteral("t%1-%2").arg(t).arg(i);
                // The pending entry and the finished record share a key and must end up as one
                // row; otherwise the count would be 320 and not 160.
                insert_evidence_pending({.file_hash = key, .file_name = "f.png", .image_width = 10, .image_height = 20});
                insert_evidence_record({.file_hash = key, .file_name = "f.png", .cert_id = "E", .tx_hash = "T",
                                        .timestamp = "2024-01-01 00:00:00", .block_height = i});
                upsert_watermark_meta({.file_hash = key, .image_width = 10 + t, .image_height = 20, .wm_payload = ""});
                (void)list_distinct_evidence_image_dimensions();
            }
        }));
    }
    // Collecting every future first makes sure that all writes are done before the counting, and
    // brings any exception out of its thread.
    for (auto& worker : workers)
        EXPECT_NO_THROW(worker.get());
    EXPECT_EQ(count_evidence_records(), threads * writes);
    // The widths 10 + t give 10, 11, 12 and 13 with height 20, so four sizes are expected. The
    // pending entries use 10 x 20, the same size as thread 0, and add no fifth.
    EXPECT_EQ(list_distinct_evidence_image_dimensions().size(), static_cast<size_t>(threads));
}

TEST(EvidenceDatabaseLocking, LockedBeyondTheTimeOutFailsAndWritesNothing)
{
    tessivo::test::TempAppDir app_dir;
    init_evidence_db();
    RawDatabase holder(get_evidence_db_path());
    // Nothing releases this lock during the attempt, so the insert waits for its full busy
    // time-out before it fails, and this test takes at least that long.
    holder.exec("BEGIN IMMEDIATE");
    try {
        insert_evidence_record({.file_hash = "late", .file_name = "a.png", .cert_id = "E", .tx_hash = "T",
                                .timestamp = "2024-01-01 00:00:00"});
        FAIL() << "the write went through a held lock";
    } catch (const DatabaseError& error) {
        // The mask reduces any extended form of the busy code to SQLITE_BUSY.
        EXPECT_EQ(error.sqlite_code() & 0xff, SQLITE_BUSY);
        EXPECT_STREQ(error.what(), "database is locked");
    }
    // The holder changed nothing, so rolling back only frees the lock; a count of 0 then shows
    // that the failed insert left no row.
    holder.exec("ROLLBACK");
    EXPECT_EQ(count_evidence_records(), 0);
    // The failed operation left no lock or transaction behind.
    EXPECT_NO_THROW(insert_evidence_record({.file_hash = "late", .file_name = "a.png", .cert_id = "E", .tx_hash = "T",
                                            .timestamp = "2024-01-01 00:00:00"}));
    // The same key goes in on the second attempt, so exactly one row exists afterwards.
    EXPECT_EQ(count_evidence_records(), 1);
}

}  // namespace
}  // namespace tessivo::evidence
