// The extraction worker: the signature of a marked file and of a rescaled
// copy read back through the recorded sizes, an image never marked, missing
// and unreadable files, a stop request, the order of its signals, and which
// decoded texts count as a signature.
#include "gui/workers/extract_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <optional>
#include <string>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "support/synthetic_photo.h"
#include "support/temp_app_dir.h"
#include "utils/fingerprint.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui {
namespace {

using test::run_to_end;

// The worker's signals as text in emission order: "log:<line>",
// "result:<text>|<0/1>", "finished". Recorded on the worker's thread; read
// them only after it has ended.
class ExtractRecorder {
public:
    // Each slot captures this, so the recorder has to exist until the worker has ended. The tests
    // ensure that by calling run_to_end while both are still in scope.
    explicit ExtractRecorder(WatermarkExtractWorker& worker)
    {
        using W = WatermarkExtractWorker;
        // The worker is also the context object, and it belongs to the thread that created it, so
        // a default connection would queue these calls for the test thread's event loop.
        // DirectConnection runs each slot inside the emit, which keeps the order exact without an
        // event loop.
        QObject::connect(&worker, &W::log_signal, &worker,
                         [this](const QString& line) { events << "log:" + line; }, Qt::DirectConnection);
        QObject::connect(
            &worker, &W::result_signal, &worker,
            [this](const QString& text, bool success) {
                // The two-argument arg() replaces both places in one pass, so a decoded text that
                // happens to contain "%2" is not itself expanded.
                events << QStringLiteral("result:%1|%2").arg(text, success ? "1" : "0");
                result_text = text;
            },
            Qt::DirectConnection);
        QObject::connect(&worker, &W::finished_signal, &worker, [this] { events << "finished"; },
                         Qt::DirectConnection);
    }

    // Written without a lock; reading is only sound once the worker's thread has been waited for.
    QStringList events;
    QString result_text;
};

// Members are constructed before SetUp runs, so the temporary application directory is in place by
// the time the evidence database is initialised.
class ExtractRun : public ::testing::Test {
protected:
    void SetUp() override { evidence::init_evidence_db(); }

    QString path(const QString& name) const { return app_.file(name); }

    // A photograph-like picture of the given size written to name.
    QString photo(const QString& name, int width, int height, int seed = 3)
    {
        // The default seed is shared, so two photographs of the same size differ only when a test
        // passes a seed of its own.
        watermark_codec::imwrite_bgr(path(name), test::synthetic_photo(width, height, seed, 6));
        return path(name);
    }

    // A marked copy of a fresh photograph, recorded the way a batch run
    // records it: its fingerprint with the source's size and the payload.
    QString marked_copy(const QString& name, int width, int height, const QString& signature)
    {
        // The source gets a prefixed name, so "marked.png" is made from "source_marked.png" and
        // both files stay in the directory.
        const QString source = photo("source_" + name, width, height);
        const auto embedded = watermark_codec::embed_watermark_in_file(source, path(name), signature);
        // The fingerprint is taken from the marked file and not from its source, so this has to
        // follow the embedding that writes that file.
        evidence::upsert_watermark_meta({.file_hash = utils::sha256_file(path(name)),
                                         .image_width = embedded.width,
                                         .image_height = embedded.height,
                                         .wm_payload = embedded.payload});
        return path(name);
    }

    // The log line shows the decoded text in quotes while the result signal carries it bare, hence
    // two parameters for one signature. file_name is the bare name, although the worker is given a
    // full path.
    static QStringList success_events(const QString& file_name, const QString& quoted, const QString& text)
    {
        return {"log:[溯源] 开始隐藏水印提取: " + file_name,
                "log:[溯源] 短载荷协议 80 bits · 支持分辨率校准（截屏/压缩）",
                "log:[溯源] 解码结果: " + quoted,
                "result:" + text + "|1",
                "finished"};
    }

    test::TempAppDir app_;
};

TEST_F(ExtractRun, MarkedFileGivesItsSignatureWithThreeLinesThenResultThenFinished)
{
    // The signature is normalised before it is embedded: "seller-01" loses its hyphen, becomes
    // upper case as SELLER01, and is filled with zeros to ten characters, giving SELLER0100.
    const QString file = marked_copy("marked.png", 640, 480, "seller-01");
    WatermarkExtractWorker worker(file);
    ExtractRecorder recorder(worker);
    run_to_end(worker);
    EXPECT_EQ(recorder.events, success_events("marked.png", "'SELLER0100'", "SELLER0100"));
    EXPECT_EQ(watermark_codec::recognised_signature(recorder.result_text), std::optional<QString>("SELLER0100"));
}

TEST_F(ExtractRun, RescaledCopyIsReadAtTheRecordedOriginalSize)
{
    const QString original = marked_copy("original_marked.png", 800, 600, "AB12");
    const cv::Mat marked = watermark_codec::imread_bgr(original);
    cv::Mat smaller;
    // 800x600 to 480x360 is a factor of 0.6 on both sides, so the aspect ratio stays. The scale
    // arguments are 0 because the target size is given. The copy's bytes differ from the recorded
    // file's, so its fingerprint cannot find the record and only the recorded sizes can help.
    cv::resize(marked, smaller, cv::Size(480, 360), 0, 0, cv::INTER_AREA);
    const QString copy = path("found_online.jpg");
    watermark_codec::imwrite_bgr(copy, smaller);

    WatermarkExtractWorker worker(copy);
    ExtractRecorder recorder(worker);
    run_to_end(worker);
    // AB12 is filled with six zeros to the ten characters of AB12000000.
    EXPECT_EQ(recorder.events, success_events("found_online.jpg", "'AB12000000'", "AB12000000"));
    EXPECT_EQ(watermark_codec::recognised_signature(recorder.result_text), std::optional<QString>("AB12000000"));
}

TEST_F(ExtractRun, ImageNeverMarkedRunsThroughButCarriesNoSignature)
{
    // Sizes recorded for other copies, the image's own among them.
    test::record_sizes_of_other_copies();
    const QString file = photo("never_marked.jpg", 640, 480, 11);
    WatermarkExtractWorker worker(file);
    ExtractRecorder recorder(worker);
    run_to_end(worker);

    // A fatal check, because the lines below index into the list up to entry 4.
    ASSERT_EQ(recorder.events.size(), 5) << recorder.events.join('\n').toStdString();
    EXPECT_TRUE(recorder.events[2].startsWith("log:[溯源] 解码结果: ")) << recorder.events[2].toStdString();
    // Success here means that decoding ran to its end, not that a signature was found. Whoever
    // uses the result has to pass the text through recognised_signature, which gives nullopt for
    // this image.
    EXPECT_TRUE(recorder.events[3].endsWith("|1"));
    EXPECT_EQ(recorder.events[4], "finished");
    EXPECT_EQ(watermark_codec::recognised_signature(recorder.result_text), std::nullopt)
        << "read " << recorder.result_text.toStdString();
}

struct FailureCase {
    // Also used as the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Creates what the worker is given; returns its path.
    QString (*make)(const test::TempAppDir& dir);
    const char* message_start;  // the error line after "[错误] 提取失败: "
    // True only for the file that exists but cannot be decoded: the path check passes, the start
    // lines are logged, and the failure comes afterwards. The other cases fail at the path check,
    // before anything else is logged.
    bool start_lines;           // the two start lines come before the error
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// ExtractRun already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ExtractFailure : public ExtractRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExtractFailure, LogsTheErrorThenEmptyResultThenFinished)
{
    const FailureCase& c = GetParam();
    const QString file = c.make(app_);
    WatermarkExtractWorker worker(file);
    ExtractRecorder recorder(worker);
    run_to_end(worker);

    const QStringList& events = recorder.events;
    ASSERT_EQ(events.size(), c.start_lines ? 5 : 3) << events.join('\n').toStdString();
    // Counted from the end, since the error is third from last either way: index 0 of three
    // events, or index 2 of five when the start lines come first.
    const QString error_line = events[events.size() - 3];
    EXPECT_TRUE(error_line.startsWith(QStringLiteral("log:[错误] 提取失败: ") + c.message_start))
        << error_line.toStdString();
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{"result:|0", "finished"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFailure,
    ::testing::Values(
        FailureCase{"missing_file",
                    [](const test::TempAppDir& dir) { return dir.file("no/such/photo.png"); },
                    "找不到图片文件: ", false},
        FailureCase{"folder",
                    [](const test::TempAppDir& dir) {
                        // Creates a directory with an image's name, so the path exists and yet is
                        // not a file; it must be reported like a missing one.
                        QDir(dir.path()).mkpath("folder.png");
                        return dir.file("folder.png");
                    },
                    "找不到图片文件: ", false},
        FailureCase{"empty_path", [](const test::TempAppDir&) { return QString(); }, "找不到图片文件: ", false},
        FailureCase{"not_an_image",
                    [](const test::TempAppDir& dir) { return dir.write_file("notes.png", "plain text"); },
                    "无法解码图片 ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised cases compare only the start of the error; this one pins the whole line,
// including the path with the platform's separators.
TEST_F(ExtractRun, MissingFileNamesTheFullPath)
{
    const QString missing = path("gone/photo.png");
    WatermarkExtractWorker worker(missing);
    ExtractRecorder recorder(worker);
    run_to_end(worker);
    EXPECT_EQ(recorder.events, (QStringList{"log:[错误] 提取失败: 找不到图片文件: " + QDir::toNativeSeparators(missing),
                                            "result:|0", "finished"}));
}

TEST_F(ExtractRun, StopRequestBeforeTheReadBackEndsWithAnEmptyResult)
{
    const QString file = marked_copy("marked.png", 640, 480, "X");
    // The request has to come while the thread is running, because QThread clears the interruption
    // flag when it starts. A request made before run_to_end would be lost.
    WatermarkExtractWorker worker(file);
    // The first start line arrives on the worker's thread; ask it to stop there.
    QObject::connect(&worker, &WatermarkExtractWorker::log_signal, &worker,
                     [&worker](const QString&) { worker.requestInterruption(); }, Qt::DirectConnection);
    ExtractRecorder recorder(worker);
    run_to_end(worker);
    EXPECT_EQ(recorder.events.filter("[溯源] 解码结果").size(), 0);
    // Only a minimum is required, as the number of start lines logged before the worker notices
    // the request is left open. The last three events are fixed.
    ASSERT_GE(recorder.events.size(), 3);
    EXPECT_EQ(recorder.events.mid(recorder.events.size() - 3),
              (QStringList{"log:[系统] 用户取消，任务已中断", "result:|0", "finished"}));
}

}  // namespace
}  // namespace tessivo::gui
