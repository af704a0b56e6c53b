// Writing and reading evidence records and watermark settings.
#include "evidence/database_error.h"
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "raw_database.h"
#include "support/temp_app_dir.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tessivo::evidence {
namespace {

using test::RawDatabase;
using test::Rows;

// Googletest builds a new fixture object for each test, so every test opens its own store. Tests
// that begin by expecting an empty list or a count of 0 depend on this.
class EvidenceStore : public ::testing::Test {
protected:
    // Runs after app_dir_ has been constructed, and creates the store before a test body touches
    // it through the query functions or through raw SQL.
    void SetUp() override { init_evidence_db(); }

    // Opens a separate connection for this one call and closes it when the statement ends, so no
    // raw handle stays open beside the store's own access. It shows what is physically in the
    // file, without the conversions of the store's read functions.
    Rows query(const std::string& sql) { return RawDatabase(get_evidence_db_path()).query(sql); }
    void exec(const std::string& sql) { RawDatabase(get_evidence_db_path()).exec(sql); }

    // Writes a record whose cert_id is a real identifier, so a later pending write must leave it
    // alone. Every field is filled with a non-default value, so a lost or reset column shows up in
    // a comparison.
    static void write_anchored(const QString& key, const QString& tx_hash = "T-1")
    {
        insert_evidence_record({.file_hash = key, .file_name = "first.png", .cert_id = "EV-1", .tx_hash = tx_hash,
                                .timestamp = "2024-03-04 05:06:07", .block_height = 77, .cert_url = "https://c/1",
                                .image_width = 800, .image_height = 600, .wm_payload = "ABCDE12345"});
    }

    // As a member it exists before SetUp() runs and outlives the test body, so the directory is
    // there for the whole time the database is in use.
    tessivo::test::TempAppDir app_dir_;
};

// --- keys ------------------------------------------------------------------

TEST_F(EvidenceStore, KeysAreTrimmedAndLowerCasedForWritesAndLookups)
{
    insert_evidence_record({.file_hash = "  ABCdef01 \t\n", .file_name = "a.png", .cert_id = "E1", .tx_hash = "T1",
                            .timestamp = "2024-01-01 00:00:00", .block_height = 3});
    // U+3000 is the ideographic space, which is outside ASCII. A trim that only knew ASCII blanks
    // would leave it in the key and create a key that no lookup matches.
    upsert_watermark_meta({.file_hash = "\u3000ABCDEF01 ", .image_width = 4, .image_height = 5, .wm_payload = "P"});
    // Raw SQL checks the stored spelling itself. Reading through the store would normalise the key
    // again and could not prove that the write did.
    EXPECT_EQ(query("SELECT file_hash FROM evidence_records"), (Rows{{"abcdef01"}}));
    EXPECT_EQ(query("SELECT file_hash FROM watermark_meta"), (Rows{{"abcdef01"}}));

    // None of these spellings may need its own row: all three reduce to abcdef01, and the returned
    // record carries that stored form, not the spelling asked for.
    for (const QString& spelling : {QString("abcdef01"), QString("ABCDEF01"), QString(" AbCdEf01\r\n")}) {
        const auto record = get_evidence_by_hash(spelling);
        ASSERT_TRUE(record) << spelling.toStdString();
        EXPECT_EQ(record->file_hash(), "abcdef01");
        EXPECT_EQ(get_watermark_meta(spelling), WatermarkMeta("abcdef01", 4, 5, "P"));
    }
    update_evidence_cert_url(" ABCDEF01", "u");
    EXPECT_EQ(get_evidence_by_hash("abcdef01")->cert_url(), "u");
}

TEST_F(EvidenceStore, ValuesAreStoredAsDataNeverAsSql)
{
    // The quote and bracket would end a VALUES list if the text were pasted into SQL, and the rest
    // would drop the table. The value is used as key, file name and identifier to cover several
    // columns at once.
    const QString hostile = "x'); DROP TABLE evidence_records; --";
    insert_evidence_record({.file_hash = hostile, .file_name = hostile, .cert_id = hostile, .tx_hash = "T",
                            .timestamp = "2024-01-01 00:00:00"});
    const auto record = get_evidence_by_hash(hostile);
    ASSERT_TRUE(record);
    // The file name comes back with its capitals, while the key was lower-cased on both write and
    // lookup and so still matches.
    EXPECT_EQ(record->file_name(), hostile);
    EXPECT_EQ(count_evidence_records(), 1);
}

TEST_F(EvidenceStore, RecordedPayloadsAreFoundInEitherTableExactly)
{
    // With both tables empty the answer is false, so the later true results come from the rows
    // written here.
    EXPECT_FALSE(is_recorded_wm_payload("SHOP202600"));
    upsert_watermark_meta({.file_hash = "m1", .image_width = 4, .image_height = 5, .wm_payload = "SHOP202600"});
    write_anchored("r1");  // payload ABCDE12345
    // The match is on the whole payload and on case: shop202600 differs only in case and SHOP20260
    // is one character short of a stored value, and both must be refused.
    const std::pair<const char*, bool> cases[] = {
        {"SHOP202600", true}, {"ABCDE12345", true}, {"shop202600", false},
        {"SHOP20260", false}, {"BAG2026000", false}, {"", false},
    };
    for (const auto& [payload, recorded] : cases)
        EXPECT_EQ(is_recorded_wm_payload(payload), recorded) << payload;
    // Leaves out wm_payload, so the row takes the column's default. A row without a payload must
    // not make the empty payload count as recorded.
    exec("INSERT INTO watermark_meta (file_hash, image_width, image_height) VALUES ('m2', 1, 1)");
    EXPECT_FALSE(is_recorded_wm_payload(""));
}

// --- records ---------------------------------------------------------------

TEST_F(EvidenceStore, RecordRoundTripsEveryField)
{
    // The block height 123456789012 does not fit in 32 bits, so a narrowing step on the way in or
    // out would change it. The file name mixes Chinese characters and a space to test the text
    // encoding.
    const EvidenceRecord expected("k1", "图片 1.png", "EV-1", "0xabc", "2024-03-04 05:06:07", 123456789012LL,
                                  "https://cert/1", 1920, 1080, "TSVO2026AB");
    insert_evidence_record({.file_hash = "k1", .file_name = "图片 1.png", .cert_id = "EV-1", .tx_hash = "0xabc",
                            .timestamp = "2024-03-04 05:06:07", .block_height = 123456789012LL,
                            .cert_url = "https://cert/1", .image_width = 1920, .image_height = 1080,
                            .wm_payload = "TSVO2026AB"});
    // Compares an optional with a plain record. An empty optional is unequal to any record, so a
    // missing row fails here without a separate check.
    EXPECT_EQ(get_evidence_by_hash("k1"), expected);
    EXPECT_EQ(get_evidence_by_hash("other"), std::nullopt);
}

TEST_F(EvidenceStore, SecondWriteReplacesEveryColumnAndKeepsTheRowid)
{
    write_anchored("k1");
    // This second row makes the rowid check meaningful. If k1 were deleted and inserted again, it
    // would get the highest rowid plus one, 3 instead of 1; with k1 alone in the table, the new
    // row would get 1 again and hide the difference.
    insert_evidence_record({.file_hash = "other", .file_name = "o.png", .cert_id = "E", .tx_hash = "T",
                            .timestamp = "2024-01-01 00:00:00"});
    const Rows rowid_before = query("SELECT rowid FROM evidence_records WHERE file_hash = 'k1'");

    // Omitted values take their defaults over the stored ones.
    insert_evidence_record({.file_hash = "K1 ", .file_name = " second.png ", .cert_id = "EV-2", .tx_hash = "T-2",
                            .timestamp = "2025-01-01 00:00:00", .block_height = 5});
    EXPECT_EQ(query("SELECT rowid FROM evidence_records WHERE file_hash = 'k1'"), rowid_before);
    // The certificate address, sizes and payload of the first write are gone, since the second
    // write left them out. The blanks around the file name stay: only the key is trimmed.
    EXPECT_EQ(get_evidence_by_hash("k1"),
              EvidenceRecord("k1", " second.png ", "EV-2", "T-2", "2025-01-01 00:00:00", 5));
    EXPECT_EQ(count_evidence_records(), 2);
}

TEST_F(EvidenceStore, PendingWriteStoresAPlaceholderWithTheTimeNow)
{
    // The stored time has whole seconds, so it can lie slightly before the moment of the call. A
    // write at 10:00:00.7 is stamped 10:00:00, which is still later than 09:59:59.7 once a second
    // is taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    insert_evidence_pending({.file_hash = "K2", .file_name = "p.png", .image_width = 640, .image_height = 480,
                             .wm_payload = "PAYLOAD123"});
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const auto record = get_evidence_by_hash("k2");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cert_id(), "PENDING");
    EXPECT_EQ(record->tx_hash(), "");
    EXPECT_EQ(record->block_height(), 0);
    EXPECT_EQ(record->cert_url(), "");
    EXPECT_EQ(record->file_name(), "p.png");
    EXPECT_EQ(record->image_width(), 640);
    EXPECT_EQ(record->image_height(), 480);
    EXPECT_EQ(record->wm_payload(), "PAYLOAD123");
    // Asserted, not merely expected, because text in another layout would parse to an invalid
    // QDateTime and make the range check below meaningless.
    ASSERT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(record->timestamp()).hasMatch())
        << record->timestamp().toStdString();
    // Parses as local time, matching currentDateTime() above, so a stamp written in UTC would fall
    // outside the range wherever the two differ.
    const QDateTime stamped = QDateTime::fromString(record->timestamp(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
}

// One stored row and the verdict expected for it.
struct StoredRow {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and use
    // only letters and digits.
    const char* name;
    QString cert_id;
    QString tx_hash;
    // True when a pending write must leave the row untouched, false when the placeholder must
    // replace it.
    bool anchored;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredRow. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const StoredRow& row, std::ostream* out)
{
    *out << row.name;
}

class PendingOverStoredRecord : public EvidenceStore, public ::testing::WithParamInterface<StoredRow> {};

// A re-embedded copy with the same fingerprint must not lose its anchored
// evidence (an evidence identifier, with or without a transaction hash); a
// row that is not anchored yet becomes the new placeholder.
TEST_P(PendingOverStoredRecord, LeavesAnchoredRowsAsTheyAre)
{
    const StoredRow& stored = GetParam();
    insert_evidence_record({.file_hash = "k", .file_name = "first.png", .cert_id = stored.cert_id,
                            .tx_hash = stored.tx_hash, .timestamp = "2024-03-04 05:06:07", .block_height = 77,
                            .cert_url = "https://c/1", .image_width = 800, .image_height = 600,
                            .wm_payload = "ABCDE12345"});
    // Snapshot taken before the pending write; the anchored cases are compared against it field by
    // field through the record's equality.
    const auto before = get_evidence_by_hash("k");
    // The store keeps exactly the rows its own chain state calls confirmed.
    EXPECT_EQ(classify_evidence_chain_state(before) == EvidenceChainState::CONFIRMED, stored.anchored);

    // The key reduces to k, so this write collides with the stored row and does not add a second
    // one. Sizes and payload are left out so that old values surviving a replacement would be
    // noticed.
    insert_evidence_pending({.file_hash = " K ", .file_name = "again.png"});

    const auto after = get_evidence_by_hash("k");
    ASSERT_TRUE(after);
    if (stored.anchored) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_EQ(after->cert_id(), "PENDING");
        EXPECT_EQ(after->tx_hash(), "");
        EXPECT_EQ(after->cert_url(), "");
        EXPECT_EQ(after->block_height(), 0);
        EXPECT_EQ(after->file_name(), "again.png");
        // The stored 800 by 600 must become 0 by 0: a replaced row is overwritten whole, not
        // merged with what the pending write supplies.
        EXPECT_EQ(after->image_width(), 0);
        EXPECT_EQ(after->image_height(), 0);
        EXPECT_EQ(after->wm_payload(), "");
    }
    EXPECT_EQ(count_evidence_records(), 1);
}

// The identifier decides, not the transaction hash. EV-1 counts as anchored even with surrounding
// blanks or a blank hash, while an empty identifier does not, even with T-1. " pending-retry"
// shows that blanks and case are ignored and that a longer text starting with pending is still
// pending.
INSTANTIATE_TEST_SUITE_P(
    StoredRecords, PendingOverStoredRecord,
    ::testing::Values(StoredRow{"Anchored", "EV-1", "T-1", true},
                      StoredRow{"AnchoredWithBlanks", "  EV-1 ", " T-1", true},
                      StoredRow{"Pending", "PENDING", "", false},
                      StoredRow{"LowerCasePending", " pending-retry", "T-1", false},
                      StoredRow{"IdentifierWithoutTransaction", "EV-1", "  ", true},
                      StoredRow{"EmptyIdentifier", "", "T-1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvidenceStore, FinalRecordReplacesThePlaceholder)
{
    // The opposite order to the test above: a full record overwrites a placeholder, so the
    // protection applies only to pending writes.
    insert_evidence_pending({.file_hash = "k", .file_name = "a.png", .image_width = 8, .image_height = 6,
                             .wm_payload = "P"});
    insert_evidence_record({.file_hash = "k", .file_name = "a.png", .cert_id = "EV-9", .tx_hash = "T-9",
                            .timestamp = "2024-05-05 05:05:05", .block_height = 9, .image_width = 8,
                            .image_height = 6, .wm_payload = "P"});
    EXPECT_EQ(get_evidence_by_hash("k"), EvidenceRecord("k", "a.png", "EV-9", "T-9", "2024-05-05 05:05:05", 9, "", 8, 6, "P"));
}

TEST_F(EvidenceStore, StoredValuesThatAreNoWholeNumberFailTheRead)
{
    // INTEGER affinity keeps text that is no number as text.
    exec("INSERT INTO evidence_records VALUES ('bad', 'b.png', 'E', 'T', '2024-01-01 00:00:00', 'abc', '', 0, 0, '')");
    // Covers the single lookup and the listing, so one unreadable row fails the whole list instead
    // of being skipped. Naming std::function gives the two lambdas, which have different types, a
    // common type for the loop.
    for (const auto& read : {std::function<void()>([] { get_evidence_by_hash("bad"); }),
                             std::function<void()>([] { list_evidence_records(); })}) {
        // Uses try and catch because the message matters too: it has to name the column and quote
        // the offending value.
        try {
            read();
            ADD_FAILURE() << "a block height of 'abc' was accepted";
        } catch (const ValueError& error) {
            EXPECT_NE(std::string(error.what()).find("block_height"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("'abc'"), std::string::npos) << error.what();
        }
    }
    // Nothing was changed by the failed reads.
    EXPECT_EQ(query("SELECT block_height FROM evidence_records"), (Rows{{"abc"}}));
}

TEST_F(EvidenceStore, StoredNumbersConvertLikeIntegers)
{
    // INTEGER affinity keeps 12.9 as a REAL, because turning it into an integer would lose the
    // fraction. The conversion therefore has to happen when the record is read.
    exec("INSERT INTO evidence_records VALUES ('real', 'r.png', 'E', 'T', '2024-01-01 00:00:00', 12.9, '', 0, 0, '')");
    exec("INSERT INTO evidence_records VALUES ('text', 't.png', 'E', 'T', '2024-01-01 00:00:00', ' 42 ', '', 0, 0, '')");
    exec("INSERT INTO evidence_records VALUES ('neg', 'n.png', 'E', 'T', '2024-01-01 00:00:00', -7.5, '', 0, 0, '')");
    EXPECT_EQ(get_evidence_by_hash("real")->block_height(), 12);
    EXPECT_EQ(get_evidence_by_hash("text")->block_height(), 42);
    // Truncation goes toward zero: -7.5 gives -7, where rounding down would give -8.
    EXPECT_EQ(get_evidence_by_hash("neg")->block_height(), -7);
}

// --- watermark settings ----------------------------------------------------

TEST_F(EvidenceStore, WatermarkSettingsAreReplacedByALaterEmbedding)
{
    upsert_watermark_meta({.file_hash = "m", .image_width = 100, .image_height = 50, .wm_payload = "FIRST00000"});
    // M and m are the same key, so this replaces the first row. Unlike evidence records, watermark
    // settings have no protected state here and the latest write wins.
    upsert_watermark_meta({.file_hash = "M", .image_width = 300, .image_height = 200, .wm_payload = "SECOND0000"});
    EXPECT_EQ(get_watermark_meta("m"), WatermarkMeta("m", 300, 200, "SECOND0000"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM watermark_meta"), (Rows{{"1"}}));
    EXPECT_EQ(count_evidence_records(), 0);  // the evidence table is not touched
}

// Describes which of the two tables hold a row for the key and what the lookup must return. An
// unset size means no row at all, which differs from a row with size 0 by 0.
struct MetaCase {
    const char* name;
    std::optional<std::pair<int, int>> meta_size;      // a watermark_meta row, when set
    std::optional<std::pair<int, int>> evidence_size;  // an evidence record, when set
    std::optional<WatermarkMeta> expected;
};

void PrintTo(const MetaCase& c, std::ostream* out)
{
    *out << c.name;
}

class WatermarkMetaLookup : public EvidenceStore, public ::testing::WithParamInterface<MetaCase> {};

// Both rows share the key k but carry different payloads, METAPAYLD1 and RECPAYLD01, so the result
// reveals which table answered.
TEST_P(WatermarkMetaLookup, FallsBackToTheEvidenceRecordOnlyWithBothSizes)
{
    const MetaCase& c = GetParam();
    if (c.meta_size)
        upsert_watermark_meta({.file_hash = "k", .image_width = c.meta_size->first,
                               .image_height = c.meta_size->second, .wm_payload = "METAPAYLD1"});
    if (c.evidence_size)
        insert_evidence_record({.file_hash = "k", .file_name = "k.png", .cert_id = "E", .tx_hash = "T",
                                .timestamp = "2024-01-01 00:00:00", .image_width = c.evidence_size->first,
                                .image_height = c.evidence_size->second, .wm_payload = "RECPAYLD01"});
    // Both sides are optionals, so an expected std::nullopt matches only a lookup that found
    // nothing.
    EXPECT_EQ(get_watermark_meta(" K "), c.expected);
}

// A watermark_meta row wins whenever it exists, even with sizes 0 by 0. The evidence record is
// used only if both sizes are above zero, so 800 by 0 and -1 by 600 yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Sources, WatermarkMetaLookup,
    ::testing::Values(
        MetaCase{"MetaRow", std::pair{640, 480}, std::pair{800, 600}, WatermarkMeta("k", 640, 480, "METAPAYLD1")},
        MetaCase{"MetaRowWithZeroSizes", std::pair{0, 0}, std::pair{800, 600}, WatermarkMeta("k", 0, 0, "METAPAYLD1")},
        MetaCase{"RecordWithBothSizes", std::nullopt, std::pair{800, 600}, WatermarkMeta("k", 800, 600, "RECPAYLD01")},
        MetaCase{"RecordWithZeroHeight", std::nullopt, std::pair{800, 0}, std::nullopt},
        MetaCase{"RecordWithNegativeWidth", std::nullopt, std::pair{-1, 600}, std::nullopt},
        MetaCase{"Neither", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvidenceStore, DistinctSizesOfBothTablesWidestFirst)
{
    EXPECT_TRUE(list_distinct_evidence_image_dimensions().empty());
    // Only 800 by 600 is usable here; a zero or negative side drops the pair.
    const std::vector<std::pair<int, int>> evidence_sizes = {{800, 600}, {0, 600}, {800, -5}};
    // Repeats 800 by 600 from the evidence table, which must be listed once, and adds two heights
    // for width 800 to test the second sort key.
    const std::vector<std::pair<int, int>> meta_sizes = {{800, 600}, {1200, 800}, {800, 500}, {0, 0}};
    // Runs on through both loops, giving e0 to e2 and m3 to m6, so no row overwrites another.
    int n = 0;
    for (const auto& [w, h] : evidence_sizes)
        insert_evidence_record({.file_hash = QString("e%1").arg(n++), .file_name = "f", .cert_id = "E",
                                .tx_hash = "T", .timestamp = "2024-01-01 00:00:00", .image_width = w,
                                .image_height = h});
    for (const auto& [w, h] : meta_sizes)
        upsert_watermark_meta({.file_hash = QString("m%1").arg(n++), .image_width = w, .image_height = h,
                               .wm_payload = ""});
    // Sorted by width and then by height, both descending: 1200 by 800 comes first, and 800 by 600
    // precedes 800 by 500.
    EXPECT_EQ(list_distinct_evidence_image_dimensions(),
              (std::vector<ImageDimensions>{{1200, 800}, {800, 600}, {800, 500}}));
}

// --- listing -----------------------------------------------------------------

TEST_F(EvidenceStore, ListingIsNewestFirstThenLaterCreatedThenUnreadableTimes)
{
    EXPECT_TRUE(list_evidence_records().empty());
    // Written out of time order on purpose, so insertion order alone cannot produce the expected
    // list.
    const std::vector<std::pair<const char*, const char*>> writes = {
        {"old", "2023-01-01 10:00:00"},   {"garbled1", "not a time"}, {"same1", "2024-06-01 12:00:00"},
        {"same2", "2024-06-01 12:00:00"}, {"garbled2", ""},           {"newest", "2025-02-03 04:05:06"},
    };
    for (const auto& [key, time] : writes)
        insert_evidence_record({.file_hash = key, .file_name = "f", .cert_id = "E", .tx_hash = "T", .timestamp = time});
    // Rewriting a record keeps the place of its first write among equal times.
    insert_evidence_record({.file_hash = "same1", .file_name = "g", .cert_id = "E2", .tx_hash = "T2",
                            .timestamp = "2024-06-01 12:00:00"});

    QStringList order;
    for (const auto& record : list_evidence_records())
        order.append(record.file_hash());
    // same2 precedes same1 because it was created later, and rewriting same1 does not move it up.
    // The two unreadable times go last, again with the later created first.
    EXPECT_EQ(order, (QStringList{"newest", "same2", "same1", "old", "garbled2", "garbled1"}));
}

TEST_F(EvidenceStore, CertificateAddressIsStoredTrimmed)
{
    write_anchored("k");
    update_evidence_cert_url("K", "  https://cert.example/abc?x=1  \n");
    EXPECT_EQ(get_evidence_by_hash("k")->cert_url(), "https://cert.example/abc?x=1");
    // An address of blanks only trims to the empty string, which clears the one stored before.
    update_evidence_cert_url("k", "   ");
    EXPECT_EQ(get_evidence_by_hash("k")->cert_url(), "");

    // Takes the whole table, because an update for an unknown key must neither throw nor add a row
    // nor alter the existing one.
    const Rows before = query("SELECT * FROM evidence_records");
    EXPECT_NO_THROW(update_evidence_cert_url("missing", "https://x"));
    EXPECT_EQ(query("SELECT * FROM evidence_records"), before);
}

TEST_F(EvidenceStore, CountFollowsInsertsAndDeletes)
{
    EXPECT_EQ(count_evidence_records(), 0);
    write_anchored("a");
    write_anchored("b");
    // Reduces to the key a and overwrites that row, so three writes leave two records.
    write_anchored("A ");
    EXPECT_EQ(count_evidence_records(), 2);
}

// --- deletion by prefix ------------------------------------------------------

struct DeletionCase {
    const char* name;
    // A null QString means calling the function without an argument, which tests its default
    // prefix.
    QString prefix;
    QStringList deleted;  // cert_ids expected to go
};

void PrintTo(const DeletionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemoDeletion : public EvidenceStore, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DemoDeletion, DeletesOnlyRecordsWithThePrefixTakenLiterally)
{
    // Holds near misses for each prefix. AxB-EVID-10 and 50x-EVID-11 would be caught if _ or %
    // acted as LIKE wildcards, and XDEMO-EVID-6 would be if the match could start anywhere.
    const QStringList cert_ids = {"DEMO-EVID-1", "demo-evid-2", "Demo-Evid-3", "DEMO-EVIDENCE-4", "DEMOX-EVID-5",
                                  "XDEMO-EVID-6", "EV-7",        "PENDING",     "50%-EVID-8",      "A_B-EVID-9",
                                  "AxB-EVID-10",  "50x-EVID-11"};
    for (int i = 0; i < cert_ids.size(); ++i)
        insert_evidence_record({.file_hash = QString("k%1").arg(i), .file_name = "f", .cert_id = cert_ids[i],
                                .tx_hash = "T", .timestamp = "2024-01-01 00:00:00"});
    // Shares its key with DEMO-EVID-1, which the default case deletes. The row must survive, since
    // deletion reaches only the evidence table.
    upsert_watermark_meta({.file_hash = "k0", .image_width = 1, .image_height = 1, .wm_payload = ""});

    // Tests isNull() and not isEmpty(), so only a case built with QString() takes the call without
    // an argument.
    const qint64 deleted = GetParam().prefix.isNull() ? delete_demo_evidence_records()
                                                      : delete_demo_evidence_records(GetParam().prefix);
    EXPECT_EQ(deleted, GetParam().deleted.size());
    QStringList remaining;
    for (const auto& record : list_evidence_records())
        remaining.append(record.cert_id());
    // Checks every identifier in both directions, so a record wrongly kept and one wrongly deleted
    // each fail under their own name.
    for (const QString& id : cert_ids)
        EXPECT_EQ(remaining.contains(id), !GetParam().deleted.contains(id)) << id.toStdString();
    EXPECT_EQ(query("SELECT COUNT(*) FROM watermark_meta"), (Rows{{"1"}}));
}

// The default prefix matches without regard to case but spares DEMO-EVIDENCE-4. A lone % deletes
// nothing because no identifier starts with that character; as a wildcard it would delete all
// twelve.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, DemoDeletion,
    ::testing::Values(DeletionCase{"Default", QString(), {"DEMO-EVID-1", "demo-evid-2", "Demo-Evid-3"}},
                      DeletionCase{"Percent", "50%", {"50%-EVID-8"}},
                      DeletionCase{"Underscore", "A_B", {"A_B-EVID-9"}},
                      DeletionCase{"PercentAlone", "%", {}},
                      DeletionCase{"NoMatch", "NOPE", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::evidence
