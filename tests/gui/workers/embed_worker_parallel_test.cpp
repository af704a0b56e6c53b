// The embedding worker marks several sources side by side: its lines,
// progress, file results, uploads and records still follow the list order;
// a stop request between files leaves nothing of the later files on disk;
// a copy whose fingerprint fails still ends the run with finished_signal;
// and a copy is byte for byte what the codec writes for the same source.
#include "gui/workers/embed_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "support/synthetic_photo.h"
#include "utils/errors.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui {
namespace {

using test::EmbedSignalRecorder;

// Exercises the embedding worker on lists of images and checks that what can be observed follows
// the list order, whatever order the work ends in. The fixture supplies source images and an
// output folder inside a test application folder, and a recorder collects the worker's signals as
// text. Two subclasses override the worker's hooks to ask for a stop or to make one fingerprint
// fail. The last suite compares the placed copies with files written directly by the codec.
class ParallelEmbedRun : public ::testing::Test {
protected:
    // A large source first, then small ones: the small ones are marked long
    // before the first is done, so the worker has to wait for the first.
    QStringList sources(int small_count)
    {
        QStringList list;
        const QString big = QDir(sources_.path()).filePath("big.png");
        watermark_codec::imwrite_bgr(big, test::synthetic_photo(1600, 1200, 5, 6));
        list << big;
        for (int k = 0; k < small_count; ++k)
            list << test::write_test_image(QDir(sources_.path()).filePath(QStringLiteral("s%1.png").arg(k)), k + 2);
        return list;
    }
    QString out_dir() const { return QDir(app_.dir().path()).filePath("out"); }
    QString out_file(const QString& name) const { return QDir(out_dir()).filePath(name); }
    // Every entry of the output folder, hidden ones included.
    QStringList out_entries() const
    {
        // Hidden and system entries are listed so that a staged copy, whose name starts with a
        // dot, cannot be overlooked.
        return QDir(out_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
    }

    test::ServerAppDir app_;
    QTemporaryDir sources_;
};

// The signals of file i of n, every step succeeding, no chain evidence.
QStringList file_events(int i, int n, const QString& source_name, const QString& out, const QString& hash,
                        int width, int height)
{
    // Both values are truncated separately. With n = 6 the step is 16; file 2 starts at 16 and
    // reports 17, 25 and 32, while file 3 starts at 33. File 6 starts at 83 and ends at 99, which
    // is why the run needs a closing progress of 100.
    const int base = static_cast<int>(static_cast<double>(i - 1) / n * 100.0);
    const int step = static_cast<int>(100.0 / n);
    const QString out_name = QFileInfo(out).fileName();
    // The log shows only the first 16 characters of the fingerprint, while the done event carries
    // all of it. The source event counts from 0, the parameter i from 1.
    return {"log:[注入] 开始处理: " + source_name + "...",
            QStringLiteral("progress:%1").arg(base + static_cast<int>(step * 0.1)),
            QStringLiteral("progress:%1").arg(base + static_cast<int>(step * 0.6)),
            "log:[注入] 资产合一 · 加密图指纹 " + hash.left(16) + "… → " + out_name,
            QStringLiteral("log:[注入] 成功 · 载荷 'ORDER00000' · 原图 %1×%2 → %3").arg(width).arg(height).arg(out_name),
            "done:" + hash + "|" + QDir::toNativeSeparators(out) + "|1",
            QStringLiteral("source:%1|1|0").arg(i - 1),
            QStringLiteral("progress:%1").arg(base + step)};
}

TEST_F(ParallelEmbedRun, SignalsFollowTheListOrderWhateverFinishesFirst)
{
    // Five small sources plus the large one make the six images named in the start message.
    const QStringList list = sources(5);
    WatermarkEmbedWorker worker(list, "order", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    // The mark "order" is put in upper case and filled with zeros to ten characters, giving
    // ORDER00000; at 8 bits each that makes the 80 bits of the log line.
    QStringList expected = {
        "log:[注入] 输出目录: " + QDir::toNativeSeparators(out_dir()),
        "log:[注入] 鲁棒短载荷协议：定长 10 字符 / 80 bits",
        "log:[注入] 任务启动，共 6 张 · 暗号将规范为: 'ORDER00000'",
    };
    for (int i = 1; i <= list.size(); ++i) {
        const QString name = QFileInfo(list[i - 1]).fileName();
        const QString out = out_file(QFileInfo(name).completeBaseName() + "_encrypted.png");
        ASSERT_TRUE(QFileInfo(out).isFile()) << out.toStdString();
        const bool big = i == 1;
        // The fingerprint is computed again from the file on disk, so the worker must have
        // reported the hash of exactly the bytes it placed.
        expected << file_events(i, static_cast<int>(list.size()), name, out, utils::sha256_file(out),
                                big ? 1600 : 128, big ? 1200 : 128);
    }
    expected << "progress:100" << "finished";
    // Comparing the complete list catches a signal that is missing, repeated or out of place, not
    // just a wrong value.
    EXPECT_EQ(recorder.events(), expected);
}

TEST_F(ParallelEmbedRun, UploadsAndRecordsFollowTheListOrder)
{
    const QStringList list = sources(4);
    WatermarkEmbedWorker worker(list, "order", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 5u);
    QStringList hashes;
    QStringList saved_expected;
    std::vector<std::string> names_expected;
    for (const auto& result : recorder.results()) {
        EXPECT_TRUE(result.success);
        hashes << result.file_hash;
        // Each file is saved twice, first as pending and then as confirmed, so its hash is
        // expected two times in a row.
        saved_expected << result.file_hash << result.file_hash;
        names_expected.push_back(QFileInfo(result.output_path).fileName().toStdString());
    }
    EXPECT_EQ(recorder.saved(), saved_expected);

    std::vector<std::string> uploaded;
    for (const auto& request : app_.server().requests_to("/api/evidence"))
        uploaded.push_back(request.json["filename"].get<std::string>());
    // Arrival order at the server must match the results, so an upload may not overtake that of an
    // earlier file.
    EXPECT_EQ(uploaded, names_expected);

    // Ordering by rowid returns the rows in the order they were inserted.
    auto query = evidence::detail::connect()->prepare(
        "SELECT file_hash, cert_id FROM evidence_records ORDER BY rowid");
    QStringList stored;
    while (query.step()) {
        stored << query.column_text(0);
        // The confirmation must have replaced the pending mark in the same record.
        EXPECT_NE(query.column_text(1), "PENDING");
    }
    // Five hashes for ten save signals also show that confirming a file adds no second row.
    EXPECT_EQ(stored, hashes);
}

// Asks for a stop when the copy of the second source is about to be named.
class StopAtSecondFileWorker : public WatermarkEmbedWorker {
public:
    using WatermarkEmbedWorker::WatermarkEmbedWorker;

protected:
    void before_output_claimed(const QString&) override
    {
        // Equality makes the request go out once, at the second copy. That file has come far
        // enough to be completed, so the test expects two successes and not one.
        if (++claims_ == 2)
            requestInterruption();
    }

private:
    // Atomic, so the count stays right whichever thread calls the hook.
    std::atomic<int> claims_{0};
};

TEST_F(ParallelEmbedRun, StopBetweenFilesLeavesOnlyTheFinishedCopies)
{
    QStringList list;
    for (int k = 0; k < 8; ++k)
        list << test::write_test_image(QDir(sources_.path()).filePath(QStringLiteral("p%1.png").arg(k)), k + 1);
    StopAtSecondFileWorker worker(list, "X", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 2u);
    EXPECT_TRUE(recorder.results()[0].success);
    EXPECT_TRUE(recorder.results()[1].success);
    // Sources p2 to p7 may have been worked on ahead of their turn, but neither a named nor a
    // staged copy of them may remain.
    EXPECT_EQ(out_entries(), (QStringList{"p0_encrypted.png", "p1_encrypted.png"}));
    // The start line must appear only when a file's turn comes, so work done ahead for later files
    // stays out of the log.
    EXPECT_EQ(recorder.logs().filter("[注入] 开始处理").size(), 2);
    // A cancelled run still closes its progress at 100, and reports stopped before finished.
    EXPECT_EQ(recorder.events().mid(recorder.events().size() - 4),
              (QStringList{"log:[系统] 用户取消，任务已中断", "progress:100", "stopped", "finished"}));
    auto count = evidence::detail::connect()->prepare("SELECT COUNT(*) FROM watermark_meta");
    ASSERT_TRUE(count.step());
    // Copies that were not placed must leave no record either, so the table holds one row for each
    // of the two finished files.
    EXPECT_EQ(count.column_integer(0), 2);
}

// Cannot fingerprint the copy of a.png.
class UnreadableCopyWorker : public WatermarkEmbedWorker {
public:
    using WatermarkEmbedWorker::WatermarkEmbedWorker;

protected:
    QString fingerprint_copy(const QString& path) const override
    {
        // The fingerprint is taken while the copy still has its hidden staged name, hence the
        // leading dot. The copy of b.png does not match and goes to the normal method.
        if (QFileInfo(path).fileName().startsWith(".a_encrypted"))
            throw IoError("Permission denied: copy of a.png");
        return WatermarkEmbedWorker::fingerprint_copy(path);
    }
};

TEST_F(ParallelEmbedRun, FingerprintFailureIsReportedAndTheRunStillFinishes)
{
    const QStringList list = {test::write_test_image(QDir(sources_.path()).filePath("a.png"), 1),
                              test::write_test_image(QDir(sources_.path()).filePath("b.png"), 2)};
    UnreadableCopyWorker worker(list, "X", true, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 2u);
    // A failed file still yields a result, with an empty hash, so the results stay in step with
    // the list.
    EXPECT_EQ(recorder.results()[0].file_hash, "");
    EXPECT_FALSE(recorder.results()[0].success);
    // The exception's text must reach the log together with the source's name, and exactly once.
    EXPECT_EQ(recorder.logs().filter("[错误] 处理失败 a.png: Permission denied: copy of a.png").size(), 1)
        << recorder.logs().join('\n').toStdString();
    // Without its fingerprint the copy has no record, and takes no name.
    EXPECT_FALSE(QFileInfo(out_file("a_encrypted.png")).exists());
    EXPECT_TRUE(recorder.results()[1].success);
    EXPECT_EQ(recorder.saved().size(), 2);  // only b's pending and confirmed records
    // Uploading is on in this run, yet the failed file must leave no evidence record, not even a
    // pending one.
    EXPECT_EQ(evidence::count_evidence_records(), 1);
    EXPECT_EQ(recorder.finished_count(), 1);
    EXPECT_EQ(recorder.events().last(), "finished");
}

class CopyMatchesTheCodec : public ParallelEmbedRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(CopyMatchesTheCodec, ByteForByte)
{
    // The upper-case .JPEG checks that the suffix is understood in either case and kept as
    // written.
    const QString suffix = QString::fromLatin1(GetParam());
    QStringList list;
    for (int k = 0; k < 3; ++k) {
        // The argument 20 + k differs per source, so copies assigned to the wrong source would not
        // match.
        const QString src = QDir(sources_.path()).filePath(QStringLiteral("c%1").arg(k) + suffix);
        watermark_codec::imwrite_bgr(src, test::synthetic_photo(320, 240, 20 + k, 4));
        list << src;
    }
    WatermarkEmbedWorker worker(list, "same", false, out_dir());
    EmbedSignalRecorder recorder(worker);
    test::run_to_end(worker);

    ASSERT_EQ(recorder.results().size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // The reference has the same suffix, so the codec writes the same format, and it lies
        // outside the output folder, where it cannot affect the names of the worker's copies.
        const QString reference = QDir(sources_.path()).filePath(QStringLiteral("reference%1").arg(k) + suffix);
        // Receives the raw mark just as the worker did, so both paths have to normalise it to the
        // same payload.
        watermark_codec::embed_watermark_in_file(list[k], reference, "same");
        // Equal bytes cover the encoder settings as well as the pixels. The reported path uses
        // native separators and is converted back before reading.
        EXPECT_EQ(test::read_bytes(QDir::fromNativeSeparators(recorder.results()[k].output_path)),
                  test::read_bytes(reference))
            << k;
    }
}

// Adding 1 skips the dot, which is not allowed in a test name: ".webp" becomes "webp".
INSTANTIATE_TEST_SUITE_P(Formats, CopyMatchesTheCodec, ::testing::Values(".png", ".jpg", ".JPEG", ".webp"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace tessivo::gui
