// The embedding worker: names of the marked copies (never replacing anything,
// also when a name is taken between the check and the write), the order and
// values of its signals, its records, failures and interruption.
#include "gui/workers/embed_worker.h"
#include "gui/workers/marked_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "support/read_only_folder.h"
#include "utils/fingerprint.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui {
namespace {

// Encoded bytes standing for a marked copy.
watermark_codec::EncodedBytes bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}


using local_server::ScriptedReply;
using test::EmbedSignalRecorder;
using test::write_test_image;

// ---------------------------------------------------------------- naming

struct NamingCase {
    const char* name;
    // Joined to a folder that the test never creates, so the expected name has to follow from the
    // text of the path alone.
    const char* source;                 // file name of the source
    std::vector<const char*> files;     // already in the output folder
    std::vector<const char*> folders;   // folders already in the output folder
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// NamingCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class EmbedOutputNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(EmbedOutputNaming, PicksTheFirstFreeName)
{
    // The folder is deleted with this object at the end of the test, so each row starts from an
    // empty output folder.
    QTemporaryDir out;
    for (const char* file : GetParam().files)
        test::write_bytes(QDir(out.path()).filePath(file), "taken");
    for (const char* folder : GetParam().folders)
        QDir(out.path()).mkpath(folder);
    // The source lies in a different folder from the output, which shows that its directory does
    // not leak into the result and that the source need not exist.
    const QString src = QStringLiteral("/somewhere/else/") + GetParam().source;
    EXPECT_EQ(WatermarkEmbedWorker::resolve_output_path(out.path(), src),
              QDir(out.path()).filePath(GetParam().expected));
}

// The marker goes in front of the last suffix: archive.tar.gz splits into archive.tar and gz and
// gives archive.tar_encrypted.gz. A name whose sole dot comes first, such as .png, has no suffix,
// so the marker goes at its end. The unnumbered name is tried first and the next one is _2, so an
// existing _2 does not matter while the plain name is free. The last row needs a file system that
// tells upper from lower case. The row names become test names, so they must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbedOutputNaming,
    ::testing::Values(
        NamingCase{"plain", "photo.png", {}, {}, "photo_encrypted.png"},
        NamingCase{"upper_case_suffix", "photo.PNG", {}, {}, "photo_encrypted.PNG"},
        NamingCase{"last_suffix_only", "archive.tar.gz", {}, {}, "archive.tar_encrypted.gz"},
        NamingCase{"no_suffix", "scan", {}, {}, "scan_encrypted"},
        NamingCase{"leading_dot_is_no_suffix", ".png", {}, {}, ".png_encrypted"},
        NamingCase{"numbering_starts_at_2", "photo.png", {"photo_encrypted.png"}, {}, "photo_encrypted_2.png"},
        NamingCase{"both_taken", "a.png", {"a_encrypted.png", "a_encrypted_2.png"}, {}, "a_encrypted_3.png"},
        NamingCase{"folder_counts_as_taken", "a.png", {}, {"a_encrypted.png"}, "a_encrypted_2.png"},
        NamingCase{"gap_is_not_filled_before_plain", "a.png", {"a_encrypted_2.png"}, {}, "a_encrypted.png"},
        NamingCase{"other_case_is_another_name", "a.png", {"a_encrypted.PNG"}, {}, "a_encrypted.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// A staged copy of src placed under its numbered output names.
QString place_copy_of(const QString& output_dir, const QString& src,
                      const std::function<void(const QString&)>& before_place = {})
{
    // Mirrors the two steps of a write: the bytes are staged first, then the staged copy is given
    // a name. Counter 1 stands for the unnumbered name, here used to tell the staging step where
    // the copy is meant to go.
    detail::MarkedCopy copy;
    copy.encoded = bytes_of("marked");
    detail::stage_marked_copy(copy, detail::numbered_output_path(output_dir, src, 1),
                              [](const QString&) { return QString(); });
    // Staging hands a failure back as a stored exception. Rethrowing it keeps its type, which the
    // IoError expectation below depends on, and stops a copy that was not staged from being
    // placed.
    if (copy.error)
        std::rethrow_exception(copy.error);
    // Placing receives a function from counter to path instead of one fixed path, so it can ask
    // for the next number when a name turns out to be taken. The hook gets each candidate just
    // before the attempt to claim it.
    return detail::place_marked_copy(
        copy, [&](qint64 counter) { return detail::numbered_output_path(output_dir, src, counter); }, before_place);
}

TEST(EmbedOutputClaim, NameTakenBetweenCheckAndCreateMovesOnAndKeepsTheOtherFile)
{
    QTemporaryDir out;
    int calls = 0;
    // The hook creates the file on its first call, after a_encrypted.png was picked as free.
    // Claiming that name must then fail without overwriting, and the second candidate,
    // a_encrypted_2.png, is left alone by the hook and gets the copy.
    const QString claimed = place_copy_of(out.path(), "/x/a.png", [&](const QString& candidate) {
        if (calls++ == 0)
            test::write_bytes(candidate, "someone else's copy");
    });
    EXPECT_EQ(claimed, QDir(out.path()).filePath("a_encrypted_2.png"));
    EXPECT_EQ(test::read_bytes(QDir(out.path()).filePath("a_encrypted.png")), "someone else's copy");
    EXPECT_EQ(test::read_bytes(claimed), "marked");
    // One call for each candidate tried: the name that was lost and the one that was won. A
    // different count would mean a repeated or a skipped attempt.
    EXPECT_EQ(calls, 2);
}

TEST(EmbedOutputClaim, UnwritableFolderIsAnErrorNotAnEndlessSearch)
{
    QTemporaryDir out;
    // None of the three nested folders exists. If such a failure were treated like a taken name,
    // the counter would go up without end, since no number can make the folder appear.
    const QString missing_parent = QDir(out.path()).filePath("no/such/folder");
    EXPECT_THROW(place_copy_of(missing_parent, "/x/a.png"), tessivo::IoError);
}

// ---------------------------------------------------------------- runs

class EmbedRun : public ::testing::Test {
protected:
    // Different seeds give different images, which matters where a test compares the hashes of two
    // copies or counts records by hash. The name may contain a subfolder, as in one/a.png.
    QString source(const QString& name, int seed = 1)
    {
        return write_test_image(QDir(sources_.path()).filePath(name), seed);
    }
    // The fixture does not create this folder itself. Several tests depend on that: they check
    // that the worker creates it, that it stays absent, or they put a plain file in its place.
    QString out_dir() const { return QDir(app_.dir().path()).filePath("out"); }
    QString out_file(const QString& name) const { return QDir(out_dir()).filePath(name); }

    // GoogleTest builds a new fixture for each test, so the application folder and the server's
    // request log are not carried over from one test to the next. The exact request and record
    // counts below rely on this.
    test::ServerAppDir app_;
    QTemporaryDir sources_;
};

TEST_F(EmbedRun, OneFileWithoutChainEmitsItsSignalsInOrderAndRecordsTheSettings)
{
    const QString src = source("photo.png");
    // The third argument switches the chain step on or off. The signature ab-12 loses its dash, is
    // put in upper case and is filled up with zeros to ten characters, giving AB12000000.
    WatermarkEmbedWorker worker({src}, "ab-12", false, out_dir());
    // The recorder has to be attached before the run starts, or the first signals would be missing
    // from the exact event lists.
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    const QString out = out_file("photo_encrypted.png");
    ASSERT_TRUE(QFileInfo(out).isFile());
    const QString hash = utils::sha256_file(out);
    const QString native_out = QDir::toNativeSeparators(out);
    // In a source entry the first number is the index in the source list and the second the
    // success flag. The third is 0 for a copy that was not anchored, 1 for one anchored in this
    // run and 2 for one that already had a confirmed record. The value 100 comes twice because the
    // end of the last file and the end of the run both report it.
    const QStringList expected = {
        "log:[注入] 输出目录: " + QDir::toNativeSeparators(out_dir()),
        "log:[注入] 鲁棒短载荷协议：定长 10 字符 / 80 bits",
        "log:[注入] 任务启动，共 1 张 · 暗号将规范为: 'AB12000000'",
        "log:[注入] 开始处理: photo.png...",
        "progress:10",
        "progress:60",
        "log:[注入] 资产合一 · 加密图指纹 " + hash.left(16) + "… → photo_encrypted.png",
        "log:[注入] 成功 · 载荷 'AB12000000' · 原图 128×128 → photo_encrypted.png",
        "done:" + hash + "|" + native_out + "|1",
        "source:0|1|0",
        "progress:100",
        "progress:100",
        "finished",
    };
    EXPECT_EQ(recorder.events(), expected);

    // The settings are stored under the hash of the finished copy even without the chain step,
    // while the evidence table stays empty.
    const auto meta = evidence::get_watermark_meta(hash);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->image_width(), 128);
    EXPECT_EQ(meta->image_height(), 128);
    EXPECT_EQ(meta->wm_payload(), "AB12000000");
    EXPECT_FALSE(evidence::get_evidence_by_hash(hash).has_value());
    // Reading the payload back from the file on disk shows that the mark is really in the image,
    // not just in the stored record.
    EXPECT_EQ(watermark_codec::extract_watermark_from_image(out, std::nullopt, hash), "AB12000000");
    EXPECT_TRUE(app_.server().requests_to("/api/evidence").empty());
}

TEST_F(EmbedRun, OneFileWithChainAnchorsAndReplacesThePendingRecord)
{
    const QString src = source("photo.png");
    WatermarkEmbedWorker worker({src}, "SELLER01", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    // The chain step adds the value 80, sent just before the upload; the other values are the same
    // as in a run without it.
    EXPECT_EQ(recorder.progress(), (std::vector<int>{10, 60, 80, 100, 100}));
    ASSERT_EQ(recorder.results().size(), 1u);
    const QString hash = recorder.results()[0].file_hash;
    EXPECT_EQ(hash, utils::sha256_file(out_file("photo_encrypted.png")));
    EXPECT_TRUE(recorder.results()[0].success);
    // The same hash is announced twice, once for the pending record and once for the confirmed one
    // that takes its place.
    EXPECT_EQ(recorder.saved(), (QStringList{hash, hash}));

    const auto record = evidence::get_evidence_by_hash(hash);
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(record->cert_id(), "PENDING");
    EXPECT_FALSE(record->tx_hash().isEmpty());
    EXPECT_EQ(record->file_name(), "photo_encrypted.png");
    EXPECT_EQ(record->wm_payload(), "SELLER0100");
    EXPECT_EQ(record->image_width(), 128);

    const QStringList logs = recorder.logs();
    EXPECT_TRUE(logs.contains(
        "[存证] 已勾选区块链存证，每张加密图生成后将计算 SHA-256 并写入本地 evidence.db"));
    EXPECT_TRUE(logs.contains("[存证] 已登记本地排队记录 · " + hash.left(16) + "… · 正在请求至信链…"));
    EXPECT_TRUE(logs.contains("[存证] 上链成功 · evId " + record->cert_id() + " · 受保资产 photo_encrypted.png"));
    EXPECT_TRUE(logs.contains("[存证] 已写入 evidence.db · evId " + record->cert_id() + " · Tx " +
                              record->tx_hash().left(18) + "…"));

    // The pending record comes before the copy's name; the upload sits
    // between the success line and the file result, in this order.
    const QString out_name = "photo_encrypted.png";
    const QStringList expected_tail = {
        "log:[注入] 开始处理: photo.png...",
        "progress:10",
        "saved:" + hash,  // the pending record, before the copy takes its name
        "progress:60",
        "log:[注入] 资产合一 · 加密图指纹 " + hash.left(16) + "… → " + out_name,
        "log:[注入] 成功 · 载荷 'SELLER0100' · 原图 128×128 → " + out_name,
        "log:[存证] 已登记本地排队记录 · " + hash.left(16) + "… · 正在请求至信链…",
        "progress:80",
        "log:[存证] 上链成功 · evId " + record->cert_id() + " · 受保资产 " + out_name,
        "saved:" + hash,
        "log:[存证] 已写入 evidence.db · evId " + record->cert_id() + " · Tx " + record->tx_hash().left(18) + "…",
        "done:" + hash + "|" + QDir::toNativeSeparators(out_file(out_name)) + "|1",
        "source:0|1|1",
        "progress:100",
        "progress:100",
        "finished",
    };
    // The lines before the first file differ from a run without the chain, so just the end of the
    // list is compared. This check keeps the start index below from becoming negative when too few
    // events arrive.
    ASSERT_GE(recorder.events().size(), expected_tail.size());
    EXPECT_EQ(recorder.events().mid(recorder.events().size() - expected_tail.size()), expected_tail);

    const auto requests = app_.server().requests_to("/api/evidence");
    // One upload per copy, and it carries the hash and file name of the marked copy, not those of
    // the source.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json["file_hash"], hash.toStdString());
    EXPECT_EQ(requests[0].json["filename"], "photo_encrypted.png");
}

TEST_F(EmbedRun, UploadFailureKeepsThePendingRecordAndTheFileIsStillASuccess)
{
    // The refusal is in the code field of the JSON body. The worker must read that field, and both
    // its message and its code turn up in the warning line checked below.
    app_.server().script_reply("/api/evidence",
                               ScriptedReply::json({{"code", 500}, {"message", "链服务繁忙"}}));
    WatermarkEmbedWorker worker({source("a.png")}, "X", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 1u);
    const auto& result = recorder.results()[0];
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output_path, QDir::toNativeSeparators(out_file("a_encrypted.png")));
    // One entry instead of two: the pending record was saved, and no confirmed record followed it.
    EXPECT_EQ(recorder.saved(), QStringList{result.file_hash});
    // The failure is a warning line; the copy counts as written, not anchored.
    EXPECT_EQ(recorder.errors(),
              QStringList{"[存证] 上链失败 a_encrypted.png: 链服务繁忙 (code=500)，加密图已生成但未写入链上存证"});
    EXPECT_EQ(recorder.sources(), QStringList{"0|1|0"});
    const auto record = evidence::get_evidence_by_hash(result.file_hash);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->cert_id(), "PENDING");
    EXPECT_EQ(record->tx_hash(), "");
    EXPECT_EQ(recorder.events().last(), "finished");
}

// The same image marked again gives the same copy: its confirmed record is
// the proof of priority and stays as it was, and the copy is not anchored a
// second time, even with the server down.
TEST_F(EmbedRun, ACopyAnchoredBeforeIsNotAnchoredAgain)
{
    const QString src = source("a.png");
    {
        // The inner scope destroys the first worker before the server is stopped, so the second
        // run depends on nothing but the database and the files.
        WatermarkEmbedWorker first({src}, "X", true, out_dir());
        test::run_to_end(first);
    }
    const QString hash = utils::sha256_file(out_file("a_encrypted.png"));
    const auto anchored = evidence::get_evidence_by_hash(hash);
    ASSERT_TRUE(evidence::is_evidence_confirmed(anchored));
    ASSERT_EQ(app_.server().requests_to("/api/evidence").size(), 1u);

    // With no server listening, any attempt to anchor again would end in an upload error, which
    // the empty error list below rules out.
    app_.server().stop();
    WatermarkEmbedWorker again({src}, "X", true, out_dir());
    EmbedSignalRecorder recorder(again);
    test::run_to_end(again);

    // The first copy holds the plain name, so the second becomes _2. Its bytes are identical, and
    // since records are keyed by hash and not by file name, the earlier record is found.
    EXPECT_EQ(utils::sha256_file(out_file("a_encrypted_2.png")), hash);
    EXPECT_TRUE(recorder.errors().isEmpty()) << recorder.errors().join('\n').toStdString();
    EXPECT_TRUE(recorder.logs().contains("[存证] 已有链上存证，不再重复上链 · evId " + anchored->cert_id() +
                                         " · 存证时间 " + anchored->timestamp() + " · a_encrypted_2.png"))
        << recorder.logs().join('\n').toStdString();
    EXPECT_EQ(recorder.sources(), QStringList{"0|1|2"});
    EXPECT_TRUE(recorder.saved().isEmpty());
    // The whole record is compared, so a changed timestamp, identifier or file name would also
    // fail here.
    EXPECT_EQ(evidence::get_evidence_by_hash(hash), anchored);
}

TEST_F(EmbedRun, ServerDownIsReportedAsUploadFailure)
{
    app_.server().stop();
    WatermarkEmbedWorker worker({source("a.png")}, "X", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    ASSERT_EQ(recorder.results().size(), 1u);
    EXPECT_TRUE(recorder.results()[0].success);
    // Just the fixed start of the line is matched, because the rest depends on how the connection
    // failed.
    const QStringList failures = recorder.errors().filter("[存证] 上链失败 a_encrypted.png: ");
    EXPECT_EQ(failures.size(), 1) << recorder.logs().join('\n').toStdString();
    EXPECT_EQ(recorder.sources(), QStringList{"0|1|0"});
    EXPECT_EQ(evidence::get_evidence_by_hash(recorder.results()[0].file_hash)->cert_id(), "PENDING");
}

TEST_F(EmbedRun, ThreeFilesWithChainReportTheDocumentedProgress)
{
    WatermarkEmbedWorker worker({source("a.png", 1), source("b.png", 2), source("c.png", 3)}, "X", true,
                                out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    // Three files give a step of 33 (100/3 cut to an integer) and bases of 0, 33 and 66. Within a
    // file the values are the base plus 10, 60, 80 and 100 percent of the step, cut to integers.
    // For the second file that is 33+3=36, 33+19=52, 33+26=59 and 33+33=66. The third file ends at
    // 99, so the closing 100 is needed to fill the bar.
    EXPECT_EQ(recorder.progress(),
              (std::vector<int>{3, 19, 26, 33, 36, 52, 59, 66, 69, 85, 92, 99, 100}));
    // Two saves for each of the three files: pending, then confirmed.
    EXPECT_EQ(recorder.saved().size(), 6);
}

TEST_F(EmbedRun, ThreeFilesWithoutChainSkipTheChainValues)
{
    WatermarkEmbedWorker worker({source("a.png", 1), source("b.png", 2), source("c.png", 3)}, "X", false,
                                out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    // The same series as with the chain, minus the 80 percent values 26, 59 and 92.
    EXPECT_EQ(recorder.progress(), (std::vector<int>{3, 19, 33, 36, 52, 66, 69, 85, 99, 100}));
    EXPECT_TRUE(recorder.saved().isEmpty());
    EXPECT_TRUE(recorder.logs().filter("[存证]").isEmpty());
    EXPECT_EQ(evidence::count_evidence_records(), 0);
}

TEST_F(EmbedRun, WithStepZeroEveryValueIsTheFilesBase)
{
    // 150 sources: the first and last are real images, the rest are missing.
    QStringList sources;
    // With 150 files the step is 100/150, which is 0 as an integer, so progress inside a file adds
    // nothing to its base. The missing files in between keep the run short and cover the failing
    // path as well.
    for (int i = 1; i <= 150; ++i)
        sources << (i == 1 || i == 150 ? source(QStringLiteral("img%1.png").arg(i), i)
                                       : QDir(sources_.path()).filePath(QStringLiteral("missing%1.png").arg(i)));
    WatermarkEmbedWorker worker(sources, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    std::vector<int> expected;
    for (int i = 1; i <= 150; ++i) {
        // The order of the operations matters because the result is truncated. For i = 88,
        // 87/150*100 comes out slightly below 58 in double arithmetic and gives 57, where an
        // integer formula would give 58.
        const int base = static_cast<int>(static_cast<double>(i - 1) / 150 * 100.0);
        // A file that succeeds reports its start, the 60 percent mark and its end. One that fails
        // to load skips the middle value.
        const int values = (i == 1 || i == 150) ? 3 : 2;
        expected.insert(expected.end(), values, base);
    }
    expected.push_back(100);
    EXPECT_EQ(recorder.progress(), expected);
    ASSERT_EQ(recorder.results().size(), 150u);
    EXPECT_TRUE(recorder.results().front().success);
    EXPECT_TRUE(recorder.results().back().success);
    EXPECT_FALSE(recorder.results()[1].success);
}

TEST_F(EmbedRun, EmptyListOnlyWarnsAndCreatesNoFolder)
{
    WatermarkEmbedWorker worker({}, "X", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    // The worker stops before its usual start lines and leaves progress at 0, not 100. The chain
    // flag is on here and makes no difference.
    EXPECT_EQ(recorder.events(),
              (QStringList{"error:[警告] 没有可处理的图片", "progress:0", "finished"}));
    EXPECT_FALSE(QFileInfo::exists(out_dir()));
}

TEST_F(EmbedRun, MissingNestedOutputFolderIsCreated)
{
    // Not even the parent of these folders exists yet, so the whole chain of directories has to be
    // made.
    const QString nested = QDir(out_dir()).filePath("x/y/z");
    WatermarkEmbedWorker worker({source("a.png")}, "X", false, nested);
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    EXPECT_TRUE(QFileInfo(QDir(nested).filePath("a_encrypted.png")).isFile());
}

TEST_F(EmbedRun, OutputFolderThatCannotBeCreatedStillEndsTheRun)
{
    // A plain file now sits where a parent folder is needed, so creating sub fails whatever the
    // user's rights are, even for root.
    test::write_bytes(out_dir(), "a file where the folder should be");
    const QString folder = QDir(out_dir()).filePath("sub");
    WatermarkEmbedWorker worker({source("a.png")}, "X", false, folder);
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    ASSERT_GE(recorder.events().size(), 3);
    EXPECT_EQ(recorder.events()[0], "error:[错误] 注入任务中止: 无法创建输出目录 " + QDir::toNativeSeparators(folder) +
                                        "：路径中有一项是文件而不是文件夹");
    // An aborted run must still send its last two signals, as listeners wait for them. The source
    // gets no result, because the run stops before the first file.
    EXPECT_EQ(recorder.events().mid(recorder.events().size() - 2), (QStringList{"progress:100", "finished"}));
    EXPECT_TRUE(recorder.results().empty());
}

TEST_F(EmbedRun, UnreadableSourceCostsOneErrorAndTheNextFileGoesOn)
{
    const QString bad = QDir(sources_.path()).filePath("bad.png");
    test::write_bytes(bad, "this is not an image");
    const QString good = source("good.png");
    WatermarkEmbedWorker worker({bad, good}, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 2u);
    // No copy was made, so there is nothing to hash. The path still gives the name the copy would
    // have had.
    EXPECT_EQ(recorder.results()[0].file_hash, "");
    EXPECT_EQ(recorder.results()[0].output_path, QDir::toNativeSeparators(out_file("bad_encrypted.png")));
    EXPECT_FALSE(recorder.results()[0].success);
    // The name claimed for the failed copy is given back: no empty file is left.
    EXPECT_FALSE(QFileInfo::exists(out_file("bad_encrypted.png")));
    EXPECT_EQ(recorder.errors(), QStringList{"[错误] 处理失败 bad.png: 无法解码图片 " + QDir::toNativeSeparators(bad) +
                                             "：图片格式不受支持或已损坏"});
    EXPECT_EQ(recorder.sources(), (QStringList{"0|0|0", "1|1|0"}));
    EXPECT_TRUE(recorder.results()[1].success);
    // Two files give a step of 50. The bad one reports 0+5 and then jumps to its end at 50; the
    // good one reports 50+5, 50+30 and 50+50, followed by the closing 100.
    EXPECT_EQ(recorder.progress(), (std::vector<int>{5, 50, 55, 80, 100, 100}));
}

// Root writes into any folder, but not onto a read-only file system: each
// copy fails with its own name and the reason in our words, nothing is
// left in the folder, and the run goes on to the next file.
TEST_F(EmbedRun, ReadOnlyOutputFolderFailsEachFileWithItsNameAndTheReason)
{
    test::ReadOnlyFolder folder;
    // Setting up a read-only mount is not possible in every environment, so the test is skipped
    // there instead of failing.
    if (!folder.mounted())
        GTEST_SKIP() << folder.skip_message();
    WatermarkEmbedWorker worker({source("a.png", 1), source("b.jpg", 2)}, "X", true, folder.path());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    // Both values go into a single arg call, which replaces the two markers in one pass, so a
    // percent sign in the path cannot be mistaken for a marker.
    const auto line = [&](const char* source, const char* copy) {
        return QStringLiteral("[错误] 处理失败 %1: 无法写入 %2：只读文件系统")
            .arg(QString::fromUtf8(source), QDir::toNativeSeparators(folder.file(QString::fromUtf8(copy))));
    };
    EXPECT_EQ(recorder.errors(), (QStringList{line("a.png", "a_encrypted.png"), line("b.jpg", "b_encrypted.jpg")}));
    EXPECT_EQ(recorder.sources(), (QStringList{"0|0|0", "1|0|0"}));
    // The system's own English text must not show up next to the translated reason.
    EXPECT_FALSE(recorder.logs().join('\n').contains("Read-only file system"));
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The chain step was requested, yet a copy that could not be written leaves neither a record
    // nor a request behind.
    EXPECT_EQ(evidence::count_evidence_records(), 0);
    EXPECT_TRUE(app_.server().requests_to("/api/evidence").empty());
    EXPECT_EQ(recorder.events().last(), "finished");
}

struct AnnouncedPayload {
    const char* signature;
    const char* announced;
};

void PrintTo(const AnnouncedPayload& c, std::ostream* os) { *os << '"' << c.signature << '"'; }

// EmbedRun already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PayloadAnnouncement : public EmbedRun, public ::testing::WithParamInterface<AnnouncedPayload> {};

TEST_P(PayloadAnnouncement, StartLineShowsTheNormalisedPayload)
{
    // The start line is sent before the first source is opened, so a missing file is enough and no
    // image has to be marked.
    WatermarkEmbedWorker worker({QDir(sources_.path()).filePath("missing.png")}, GetParam().signature, false,
                                out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    EXPECT_TRUE(recorder.logs().contains(QStringLiteral("[注入] 任务启动，共 1 张 · 暗号将规范为: '%1'")
                                             .arg(GetParam().announced)))
        << recorder.logs().join('\n').toStdString();
}

// The last row loses its outer spaces, is put in upper case and is cut after ten characters, from
// toolongsignature to TOOLONGSIG.
INSTANTIATE_TEST_SUITE_P(Cases, PayloadAnnouncement,
                         ::testing::Values(AnnouncedPayload{"ab-12", "AB12000000"},
                                           AnnouncedPayload{"", "WM00000000"},
                                           AnnouncedPayload{"  toolongsignature ", "TOOLONGSIG"}));

TEST_F(EmbedRun, TwoSourcesOfTheSameNameGetTwoCopies)
{
    // The two sources share a file name but differ in content. The second copy meets the first
    // one's name in the output folder and gets the next number, and the differing hashes show that
    // neither was written twice.
    const QString first = source("one/a.png", 1);
    const QString second = source("two/a.png", 2);
    WatermarkEmbedWorker worker({first, second}, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    ASSERT_EQ(recorder.results().size(), 2u);
    EXPECT_EQ(recorder.results()[0].output_path, QDir::toNativeSeparators(out_file("a_encrypted.png")));
    EXPECT_EQ(recorder.results()[1].output_path, QDir::toNativeSeparators(out_file("a_encrypted_2.png")));
    EXPECT_NE(utils::sha256_file(out_file("a_encrypted.png")), utils::sha256_file(out_file("a_encrypted_2.png")));
}

TEST_F(EmbedRun, SourceAndExistingCopiesInTheOutputFolderAreNeverReplaced)
{
    // The source is placed in the output folder itself, next to a file that already holds the
    // first output name, so both could be damaged by a careless write.
    const QString src = write_test_image(out_file("a.png"));
    const QByteArray source_bytes = test::read_bytes(src);
    test::write_bytes(out_file("a_encrypted.png"), "earlier copy");
    WatermarkEmbedWorker worker({src}, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);
    EXPECT_EQ(test::read_bytes(src), source_bytes);
    EXPECT_EQ(test::read_bytes(out_file("a_encrypted.png")), "earlier copy");
    ASSERT_EQ(recorder.results().size(), 1u);
    EXPECT_EQ(recorder.results()[0].output_path, QDir::toNativeSeparators(out_file("a_encrypted_2.png")));
}

// A record write that fails, one row per line of the failure table: the
// database is broken before the run. A copy whose size, payload or pending
// record cannot be written takes no name; one whose upload succeeded keeps
// its name and the anchored identifiers.
struct RecordFailureCase {
    const char* name;
    std::vector<const char*> sabotage;  // SQL run on the evidence database before the run
    const char* line_start;    // the failure's log line begins with this ...
    const char* line_end;      // ... and ends with this
    bool success;              // the file result's success (and whether it names the copy)
    size_t uploads;            // requests that reached the evidence endpoint
    int saved;                 // evidence_saved_signal emissions
    bool pending_left;         // a pending evidence record remains
    // The default lets the rows without a named copy leave this field out.
    bool copy_named = false;   // the copy took its name
};

void PrintTo(const RecordFailureCase& c, std::ostream* os) { *os << c.name; }

class EmbedRecordFailure : public EmbedRun, public ::testing::WithParamInterface<RecordFailureCase> {};

TEST_P(EmbedRecordFailure, IsLoggedAndReportedAsTheTableSays)
{
    const RecordFailureCase& c = GetParam();
    // Fixed identifiers, so that the row for the confirmed record can expect them at the end of
    // its log line.
    app_.server().script_reply("/api/evidence",
                               ScriptedReply::json({{"code", 200},
                                                    {"data", {{"evid", "EV-KEPT-1"}, {"tx_id", "TX-KEPT-1"}}}}));
    // The statements change the database itself, so they still apply when the worker writes its
    // records later.
    for (const char* statement : c.sabotage)
        evidence::detail::connect()->execute(statement);
    WatermarkEmbedWorker worker({source("a.png")}, "X", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    const QString out = out_file("a_encrypted.png");
    // A copy whose records cannot be written does not take a name.
    ASSERT_EQ(QFileInfo(out).isFile(), c.copy_named);
    // Hidden files are counted too, so a staged file left behind after a failure would be noticed.
    EXPECT_EQ(QDir(out_dir()).entryList(QDir::Files | QDir::Hidden).size(), c.copy_named ? 1 : 0);
    ASSERT_EQ(recorder.results().size(), 1u);
    const auto& result = recorder.results()[0];
    if (c.copy_named)
        EXPECT_EQ(result.file_hash, utils::sha256_file(out));
    EXPECT_EQ(result.success, c.success);
    if (c.copy_named)
        EXPECT_EQ(result.output_path, c.success ? QDir::toNativeSeparators(out) : QString());

    const QStringList failures = recorder.errors().filter(QString::fromUtf8(c.line_start));
    ASSERT_EQ(failures.size(), 1) << recorder.logs().join('\n').toStdString();
    EXPECT_EQ(recorder.sources(), QStringList{QString::fromLatin1(c.success ? "0|1|0" : "0|0|0")});
    EXPECT_TRUE(failures[0].startsWith(QString::fromUtf8(c.line_start))) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].endsWith(QString::fromUtf8(c.line_end))) << failures[0].toStdString();
    EXPECT_TRUE(recorder.logs().filter("[存证] 已写入 evidence.db").isEmpty());
    EXPECT_EQ(app_.server().requests_to("/api/evidence").size(), c.uploads);
    EXPECT_EQ(recorder.saved().size(), c.saved);
    EXPECT_EQ(recorder.events().last(), "finished");
    // A failed final write must not remove or alter the pending record stored before the upload.
    if (c.pending_left) {
        const auto record = evidence::get_evidence_by_hash(result.file_hash);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->cert_id(), "PENDING");
    }
}

// The first two rows fail before the upload, so no request is sent and nothing is saved. In the
// third, the WHEN clause lets the pending record in and refuses the confirmed one, whether it
// arrives as an insert or an update. That run therefore has one save and one request, and still
// counts as a success.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbedRecordFailure,
    ::testing::Values(
        RecordFailureCase{"settings_record", {"DROP TABLE watermark_meta"}, "[错误] 处理失败 a.png: ",
                          "本地存证库 evidence.db 读写失败", false, 0, 0, false},
        RecordFailureCase{"pending_record",
                          {"CREATE TRIGGER refuse_all BEFORE INSERT ON evidence_records "
                           "BEGIN SELECT RAISE(ABORT, 'database is full'); END"},
                          "[错误] 处理失败 a.png: ", "本地存证库 evidence.db 读写失败", false, 0, 0, false},
        // The anchored identifiers stay in sight when only the final write fails.
        RecordFailureCase{"confirmed_record",
                          {"CREATE TRIGGER refuse_insert BEFORE INSERT ON evidence_records "
                           "WHEN NEW.cert_id <> 'PENDING' BEGIN SELECT RAISE(ABORT, 'database is full'); END",
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON evidence_records "
                           "WHEN NEW.cert_id <> 'PENDING' BEGIN SELECT RAISE(ABORT, 'database is full'); END"},
                          "[存证] 入库失败 a_encrypted.png: ", " · evId EV-KEPT-1 · Tx TX-KEPT-1", true, 1, 1,
                          true, true}),
    [](const ::testing::TestParamInfo<RecordFailureCase>& info) { return std::string(info.param.name); });

// Takes the copy's name just before the worker claims it, as a second
// instance of the application would.
class RacedEmbedWorker : public WatermarkEmbedWorker {
public:
    using WatermarkEmbedWorker::WatermarkEmbedWorker;
    // Counts the candidates offered to the hook. It is atomic because the hook can run on another
    // thread than the one that created the worker.
    std::atomic<int> races{0};

protected:
    // Just the first candidate is taken away, so the search ends at the second name.
    void before_output_claimed(const QString& candidate) override
    {
        if (races++ == 0)
            test::write_bytes(candidate, "written by another run");
    }
};

TEST_F(EmbedRun, NameTakenBetweenCheckAndWriteMovesOnAndReportsTheWorkersOwnCopy)
{
    RacedEmbedWorker worker({source("a.png")}, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    EXPECT_EQ(test::read_bytes(out_file("a_encrypted.png")), "written by another run");
    ASSERT_EQ(recorder.results().size(), 1u);
    const auto& result = recorder.results()[0];
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output_path, QDir::toNativeSeparators(out_file("a_encrypted_2.png")));
    // The reported hash must belong to the worker's own file and not to the foreign one at the
    // first name.
    EXPECT_EQ(result.file_hash, utils::sha256_file(out_file("a_encrypted_2.png")));
    EXPECT_TRUE(recorder.logs().contains("[注入] 成功 · 载荷 'X000000000' · 原图 128×128 → a_encrypted_2.png"));
}

// The pending record, written before the copy takes its name, names the
// file the copy has once a name taken meanwhile moved it on.
TEST_F(EmbedRun, APendingRecordNamesTheFileTheCopyGot)
{
    // The upload has to fail here, or the confirmed record would replace the pending one whose
    // file name is checked.
    app_.server().script_reply("/api/evidence", ScriptedReply::json({{"code", 500}, {"message", "busy"}}));
    RacedEmbedWorker worker({source("a.png")}, "X", true, out_dir());
    test::run_to_end(worker);
    const auto record = evidence::get_evidence_by_hash(utils::sha256_file(out_file("a_encrypted_2.png")));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->cert_id(), "PENDING");
    EXPECT_EQ(record->file_name(), "a_encrypted_2.png");
}

// Deletes the output folder just before the copy of the second source takes its name.
class FolderDeletingEmbedWorker : public WatermarkEmbedWorker {
public:
    using WatermarkEmbedWorker::WatermarkEmbedWorker;

protected:
    void before_output_claimed(const QString& candidate) override
    {
        // Matching on the start of the name lets the copy of a.png be placed normally, and would
        // also match a numbered name of the second copy. The removal takes the finished first copy
        // with it.
        if (QFileInfo(candidate).fileName().startsWith("b_encrypted"))
            QDir(QFileInfo(candidate).absolutePath()).removeRecursively();
    }
};

TEST_F(EmbedRun, AnOutputFolderDeletedMidRunIsNamedAsTheReason)
{
    FolderDeletingEmbedWorker worker({source("a.png", 1), source("b.png", 2)}, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    const QString folder = QDir::toNativeSeparators(out_dir());
    EXPECT_TRUE(recorder.errors().contains("[错误] 处理失败 b.png: 无法写入 " +
                                           QDir::toNativeSeparators(out_file("b_encrypted.png")) + "：输出目录 " +
                                           folder + " 已不存在"))
        << recorder.errors().join('\n').toStdString();
    // The first source keeps its success although its file is gone by the end, because its result
    // was reported before the folder was deleted.
    EXPECT_EQ(recorder.sources(), (QStringList{"0|1|0", "1|0|0"}));
    EXPECT_EQ(recorder.events().last(), "finished");
}

// Asks for interruption while the first file is being processed.
class InterruptedEmbedWorker : public WatermarkEmbedWorker {
public:
    using WatermarkEmbedWorker::WatermarkEmbedWorker;

protected:
    // requestInterruption merely sets a flag that the run has to poll, so the file in progress is
    // not cut off at this point.
    void before_output_claimed(const QString&) override { requestInterruption(); }
};

TEST_F(EmbedRun, InterruptionLetsTheCurrentFileFinishAndSkipsTheRest)
{
    InterruptedEmbedWorker worker({source("a.png", 1), source("b.png", 2), source("c.png", 3)}, "X", true,
                                  out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 1u);
    EXPECT_TRUE(recorder.results()[0].success);
    EXPECT_EQ(recorder.sources(), QStringList{"0|1|1"});  // the others are not reached
    EXPECT_EQ(recorder.saved().size(), 2);  // the first file's chain step completed
    // A cancelled run still sends 100 and finished, with stopped between them. That extra signal
    // is what tells it apart from a run that reached its end.
    const QStringList tail = recorder.events().mid(recorder.events().size() - 4);
    EXPECT_EQ(tail, (QStringList{"log:[系统] 用户取消，任务已中断", "progress:100", "stopped", "finished"}));
    EXPECT_FALSE(QFileInfo::exists(out_file("b_encrypted.png")));
}

}  // namespace
}  // namespace tessivo::gui
