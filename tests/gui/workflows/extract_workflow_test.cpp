// The extraction road through the main window: an image dropped on the
// extraction page, the worker's read-back with the recorded sizes, and what
// the result label and the log show for a marked copy, a rescaled copy, an
// image never marked and a file that is gone.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "evidence/evidence_queries.h"
#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/pages/extract_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/extract_drop_section.h"
#include "gui/widgets/result_label.h"
#include "gui/workflows/batch_embed_workflow.h"
#include "gui/workflows/extract_workflow.h"
#include "support/evidence_window_fixture.h"
#include "support/qt_printers.h"
#include "support/synthetic_photo.h"
#include "utils/fingerprint.h"
#include "utils/text_helpers.h"
#include "watermark_codec/image_files.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::test {
namespace {

using gui::ExtractPage;
using gui::ExtractWorkflow;

// Drives image extraction through a real main window and checks what the user ends up seeing: the
// result label with its status property, the log lines and the state of the page. A test writes a
// synthetic photograph to the work folder, drops it on the page's section and clicks the button.
// It then spins the event loop until the workflow holds no worker, and only after that is the
// outcome read. Tests that need a marked copy make one first, on the batch page of the same window
// or directly through the codec.
const QString FAILURE_LINE = QStringLiteral("⚠️ 溯源失败：未检测到有效暗号，或图片未经本系统加密。");

class ExtractRoad : public EvidenceWindowTest {
protected:
    // The base class must run first, because it provides the window that is then switched to the
    // extraction page.
    void SetUp() override
    {
        EvidenceWindowTest::SetUp();
        window().go_to_stack_page(gui::NAV_EXTRACT);
    }
    // The wait comes before the base teardown, so a test that stopped early on a failed assertion
    // does not leave its worker running while the window is taken down.
    void TearDown() override
    {
        wait_for_extraction_end();
        EvidenceWindowTest::TearDown();
    }

    ExtractPage& page() { return *window().extract_page(); }
    gui::ExtractDropSection& section() { return *page().extract_section(); }
    gui::ResultLabel& result() { return *page().result_label(); }

    // Writes the picture under the work folder and returns its full path. A name used twice in one
    // test overwrites the earlier picture, and a different seed asks for a different picture of
    // the same size.
    QString photo(const QString& name, int width, int height, int seed = 5)
    {
        watermark_codec::imwrite_bgr(work_path(name), synthetic_photo(width, height, seed, 6));
        return work_path(name);
    }

    // Marks a photograph on the batch page, as a seller would; returns the copy.
    QString mark_on_batch_page(const QString& name, int width, int height, const QString& signature)
    {
        gui::BatchEmbedPage& batch = *window().batch_embed_page();
        const QString source = photo(name, width, height);
        EXPECT_TRUE(drop_files(*batch.drop_zone(), {source}));
        batch.secret_input()->setText(signature);
        const QString out = work_path("marked");
        QDir().mkpath(out);
        // The folder answer is queued before the click, since the click is what makes the window
        // ask for it.
        prompter_.answer_path(out);
        batch.embed_button()->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window().batch_embed_workflow().worker(); }, 120000));
        settle();
        // Rebuilds the output name instead of asking the window for it: "dress.jpg" gives
        // "marked/dress_encrypted.jpg".
        return QDir(out).filePath(utils::path_stem(name) + "_encrypted" + utils::path_suffix(name));
    }

    // A refused drop ends only this helper, because ASSERT returns from the function it stands in.
    // The calling test goes on and its own checks then fail as well.
    void extract(const QString& path)
    {
        ASSERT_TRUE(drop_files(*section().drop_zone, {path}));
        page().extract_button()->click();
        wait_for_extraction_end();
    }

    // A null worker is the sign that the run is over. The wait keeps events flowing, so the
    // worker's queued signals can be delivered, and gives up with a test failure after two
    // minutes.
    void wait_for_extraction_end()
    {
        // Teardown also comes through here, and googletest runs it even when SetUp failed, so
        // there may be no window to ask.
        if (!window_)
            return;
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window().extract_workflow().worker(); }, 120000))
            << "the extraction did not end";
        settle();
    }

    // Holds after success, failure and an uncertain reading alike. The log is trimmed so that a
    // trailing line break does not hide that the closing message is its very last text.
    void expect_section_cleared_and_page_ready()
    {
        EXPECT_FALSE(section().file_path());
        EXPECT_EQ(section().path_label->text(), gui::ExtractDropSection::EMPTY_PATH_TEXT);
        EXPECT_TRUE(page().extract_button()->isEnabled());
        EXPECT_FALSE(section().is_locked());
        EXPECT_TRUE(log_text().trimmed().endsWith("[系统] 快速提取流程已结束")) << log_text().toStdString();
    }

    void expect_failure_shown()
    {
        EXPECT_EQ(result().text(), ExtractWorkflow::FAILURE_TEXT);
        EXPECT_EQ(result().property("status").toString(), "failure");
        EXPECT_TRUE(has_log_line_starting(FAILURE_LINE));
        expect_section_cleared_and_page_ready();
    }
};

TEST_F(ExtractRoad, CopyMarkedOnTheBatchPageShowsItsSignature)
{
    const QString copy = mark_on_batch_page("dress.jpg", 640, 480, "shop42");
    ASSERT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();
    extract(copy);

    // The signature comes back in upper case and filled with zeros to ten characters: "shop42" has
    // six, so four zeros follow.
    const QString display = ExtractWorkflow::SUCCESS_PREFIX + "SHOP420000";
    EXPECT_EQ(result().text(), display);
    EXPECT_EQ(result().property("status").toString(), "success");
    EXPECT_TRUE(has_log_line_starting("[系统] 启动隐藏水印提取（零前置条件）: dress_encrypted.jpg"));
    EXPECT_TRUE(has_log_line_starting("[溯源] 解码结果: 'SHOP420000'"));
    EXPECT_TRUE(has_log_line_starting(display));
    expect_section_cleared_and_page_ready();
}

TEST_F(ExtractRoad, RescaledCopyIsReadAtItsRecordedOriginalSize)
{
    const QString copy = mark_on_batch_page("sofa.png", 800, 600, "AB12");
    cv::Mat smaller;
    // Both sides shrink by the same factor, 480/800 = 360/600 = 0.6, so the proportions stay. The
    // result is saved under a new name, so neither the file name nor the pixel size matches the
    // marked copy any more.
    cv::resize(watermark_codec::imread_bgr(copy), smaller, cv::Size(480, 360), 0, 0, cv::INTER_AREA);
    const QString found = work_path("found_online.png");
    watermark_codec::imwrite_bgr(found, smaller);

    extract(found);
    EXPECT_EQ(result().text(), ExtractWorkflow::SUCCESS_PREFIX + "AB12000000");
    EXPECT_EQ(result().property("status").toString(), "success");
}

TEST_F(ExtractRoad, TexturedImageNeverMarkedShowsTheFailureText)
{
    record_sizes_of_other_copies();
    extract(photo("never_marked.jpg", 640, 480, 11));
    expect_failure_shown();
    // Noise is never quoted as if it were text.
    EXPECT_TRUE(has_log_line_starting("[溯源] 解码结果: （未提取到有效签名）"));
}

// A mark too faint to stand behind: shown as a reading that may be wrong,
// never as a signature found.
TEST_F(ExtractRoad, AFaintMarkIsShownAsUncertain)
{
    // The unmarked pixels are kept in memory because they are needed again for the blend below.
    const cv::Mat plain = synthetic_photo(480, 320, 7, 6);
    watermark_codec::imwrite_bgr(work_path("plain.png"), plain);
    watermark_codec::embed_watermark_in_file(work_path("plain.png"), work_path("marked.png"), "M3N7C0F2EE");
    cv::Mat faint;
    // The weights add up to 1, so the picture keeps its brightness and only 24% of the change made
    // by the mark remains. A pixel of 100 that marking raised to 110 becomes 26.4 + 76 = 102.4,
    // stored as 102.
    cv::addWeighted(watermark_codec::imread_bgr(work_path("marked.png")), 0.24, plain, 0.76, 0, faint);
    watermark_codec::imwrite_bgr(work_path("faint.png"), faint);
    // Confirms first that the codec itself calls this file uncertain. If it stops doing so, the
    // test ends here and does not blame the window.
    ASSERT_EQ(watermark_codec::read_back_signature(work_path("faint.png")).outcome,
              watermark_codec::SignatureReadback::Outcome::Uncertain);

    extract(work_path("faint.png"));
    // Only the start and the end of the text are fixed, since the characters read between them may
    // be wrong.
    EXPECT_TRUE(result().text().startsWith(ExtractWorkflow::UNCERTAIN_PREFIX)) << result().text().toStdString();
    EXPECT_TRUE(result().text().endsWith(ExtractWorkflow::UNCERTAIN_NOTE));
    EXPECT_FALSE(result().text().contains(ExtractWorkflow::SUCCESS_PREFIX));
    EXPECT_EQ(result().property("status").toString(), "uncertain");
    EXPECT_TRUE(has_log_line_starting("[溯源] 解码结果: 疑似签名 '"));
    EXPECT_TRUE(has_log_line_starting(ExtractWorkflow::UNCERTAIN_PREFIX)) << log_text().toStdString();
    EXPECT_FALSE(has_log_line_starting(ExtractWorkflow::SUCCESS_PREFIX));
    expect_section_cleared_and_page_ready();
}

TEST_F(ExtractRoad, FileGoneBeforeTheStartShowsTheFailureText)
{
    const QString path = photo("gone.png", 320, 240);
    ASSERT_TRUE(drop_files(*section().drop_zone, {path}));
    // The file has to exist for the drop and be gone before the click, so that the missing file is
    // met by the extraction and not by the drop zone.
    ASSERT_TRUE(QFile::remove(path));
    page().extract_button()->click();
    wait_for_extraction_end();
    expect_failure_shown();
    EXPECT_TRUE(has_log_line_starting("[错误] 提取失败: 找不到图片文件: "));
}

TEST_F(ExtractRoad, StartWithoutAnImageIsRefused)
{
    page().extract_button()->click();
    EXPECT_TRUE(has_log_line_starting("[警告] 请先选择或拖入待检测图片"));
    // No wait is needed: the refusal is logged during the click and no worker is created.
    EXPECT_FALSE(window().extract_workflow().worker());
    EXPECT_EQ(result().text(), gui::ResultLabel::WAITING_TEXT);
}

TEST_F(ExtractRoad, WhileRunningASecondStartAndANewImageAreRefused)
{
    // A large picture keeps the worker busy long enough for the checks below to run while it is
    // still working.
    const QString first = photo("big.png", 1600, 1200);
    ASSERT_TRUE(drop_files(*section().drop_zone, {first}));
    page().extract_button()->click();
    ASSERT_TRUE(window().extract_workflow().running());
    EXPECT_FALSE(page().extract_button()->isEnabled());
    EXPECT_EQ(result().text(), gui::ResultLabel::WAITING_TEXT);

    // The slot is called directly because the button is disabled by now and a click on it would do
    // nothing.
    window().extract_workflow().on_extract_clicked();
    EXPECT_TRUE(has_log_line_starting("[警告] 提取任务进行中，请勿重复点击"));
    EXPECT_FALSE(drop_files(*section().drop_zone, {photo("other.png", 64, 64)}));
    EXPECT_EQ(section().file_path(), first);
    // The first run still ends in its own way, as a failure for an unmarked picture, so the two
    // refused attempts did not disturb it.
    wait_for_extraction_end();
    expect_failure_shown();
}

TEST_F(ExtractRoad, PickingANewImageClearsThePreviousResult)
{
    // Leaves a failure on display first, so that the return to the waiting text can be told apart
    // from a label that never changed.
    extract(photo("plain.png", 320, 240));
    ASSERT_EQ(result().text(), ExtractWorkflow::FAILURE_TEXT);
    prompter_.answer_path(photo("next.png", 64, 64));
    QTest::mouseClick(section().drop_zone, Qt::LeftButton);
    EXPECT_EQ(result().text(), gui::ResultLabel::WAITING_TEXT);
    // An empty string and a property that was never set both compare equal here, so either way of
    // clearing the status passes.
    EXPECT_EQ(result().property("status").toString(), QString());
    EXPECT_EQ(section().file_path(), work_path("next.png"));
}

}  // namespace
}  // namespace tessivo::test
