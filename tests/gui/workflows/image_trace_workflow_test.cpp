// The image-tracing page's workflow end to end against the stand-in server:
// the checks before a trace, the busy state, the report, the failures, the
// reset and the PDF export of the report on display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "api_client/pay_api_client.h"
#include "gui/pages/image_trace_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/widgets/trace_thumbnail_panel.h"
#include "gui/workflows/image_trace_workflow.h"
#include "local_server/local_server.h"
#include "report/report_font.h"
#include "support/evidence_test_helpers.h"
#include "support/drag_events.h"
#include "support/fake_prompter.h"
#include "support/pdf_tools.h"
#include "support/small_file_system.h"
#include "support/wait_until.h"
#include "utils/app_config.h"

namespace tessivo::test {
namespace {

using gui::QuarvoPage;
using local_server::ScriptedReply;
using Kind = FakePrompter::Kind;
using Json = nlohmann::ordered_json;

// Tests count the requests to this path to tell whether a trace was submitted, and script its
// reply where the service should answer in a special way.
constexpr const char* SUBMIT = "/api/quarvo/task/submit";
// Compared as a whole console line, because QStringList::contains() matches complete elements. The
// uneven runs of "=" are therefore part of what has to match.
const QString READY = QStringLiteral("====== 分析报告获取成功 =====");

class ImageTraceWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name holds Chinese characters and a space, so the trace tests also send such a path
        // through picking, logging and uploading.
        image_ = write_test_image(env_.dir().file(QStringLiteral("work/商品 图.png")));
        page_ = std::make_unique<QuarvoPage>(env_.client());
        // Two pending answers from the server stay well below the fifty attempts granted to the
        // worker, so a trace with these defaults reaches its report rather than the timeout.
        workflow().set_worker_timing(2, 50);
        env_.server().set_tracing_pending_polls(2);
    }

    // A test may end while its trace still runs, and destroying a QThread that is running aborts
    // the process. The worker is therefore interrupted and waited for before the page goes.
    void TearDown() override
    {
        if (QThread* worker = page_->running_trace_worker()) {
            worker->requestInterruption();
            wait_for_trace_end();
        }
        // The page is deleted by hand, ahead of the other members, so that events still queued are
        // handled while the prompter and the server exist.
        page_.reset();
        QApplication::processEvents();
    }

    gui::ImageTraceWorkflow& workflow() { return page_->workflow(); }
    QString console() const { return page_->console()->toPlainText(); }
    // Splitting an empty string still gives one empty element, so last() has something to return
    // even when the console is empty.
    QStringList console_lines() const { return console().split(QLatin1Char('\n')); }

    // Returns at once when no export worker exists, which lets tests call it after an export that
    // was refused or cancelled. The event pass afterwards delivers what was still queued when the
    // worker went.
    void wait_for_export_end()
    {
        ASSERT_TRUE(wait_until([this] { return !workflow().export_worker(); }));
        QApplication::processEvents();
    }

    // Needs a trace that has already started: on an idle page both conditions hold and it returns
    // immediately. It waits for the button as well as the thread, since tests go on to click it. A
    // failed ASSERT here leaves just this helper, and the calling test carries on.
    void wait_for_trace_end()
    {
        ASSERT_TRUE(wait_until([this] {
            return !page_->running_trace_worker() && page_->start_button()->isEnabled();
        }));
        QApplication::processEvents();
    }

    // Picks the image through the dialog, ticks the agreement and confirms.
    void start_trace()
    {
        // The path answer must be waiting before clicked() is emitted, because the dialog asks for
        // it during that call.
        prompter_.answer_path(image_);
        page_->thumb()->clicked();
        page_->agreement_checkbox()->setChecked(true);
        // This answers the compliance question. Together with the pick, a start through this
        // helper adds two entries to prompter_.calls(), which later counts in the tests include.
        prompter_.answer_button(QMessageBox::Ok);
        page_->start_button()->click();
    }

    // Also usable for a repeated trace: it picks image_ again, whatever image the page held
    // before, and leaves the agreement ticked.
    void trace_to_end()
    {
        start_trace();
        wait_for_trace_end();
    }

    // Declared first and so destroyed last, as the page holds a client that comes from this
    // environment.
    ServerAppDir env_;
    FakePrompter prompter_;
    QString image_;
    std::unique_ptr<QuarvoPage> page_;
};

TEST_F(ImageTraceWorkflowTest, TheAgreementIsCheckedBeforeTheImage)
{
    // Nothing is ticked and no image is chosen here, so both checks would fail. The first box
    // names the agreement, and the image is mentioned only at the second click, once the box is
    // ticked.
    prompter_.answer_button(QMessageBox::Ok);
    page_->start_button()->click();
    page_->agreement_checkbox()->setChecked(true);
    prompter_.answer_button(QMessageBox::Ok);
    page_->start_button()->click();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Warning);
    EXPECT_EQ(prompter_.calls()[0].text, QStringLiteral("请先阅读并勾选同意服务协议与隐私政策！"));
    EXPECT_EQ(prompter_.calls()[1].text, QStringLiteral("请先选择或拖入一张图片。"));
}

TEST_F(ImageTraceWorkflowTest, AnImageDeletedAfterItWasChosenIsRefused)
{
    // Loading directly opens no dialog, so no answer is needed. The console line shows the bare
    // file name rather than the full path.
    workflow().load_image_file(image_);
    EXPECT_EQ(console_lines().last(), QStringLiteral("[本地] 已载入图片: 商品 图.png"));
    ASSERT_TRUE(QFile::remove(image_));
    page_->agreement_checkbox()->setChecked(true);
    prompter_.answer_button(QMessageBox::Ok);
    page_->start_button()->click();
    // A vanished file gets the same text as no choice at all, unlike a damaged one, which is
    // refused with a reason of its own.
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("请先选择或拖入一张图片。"));
}

TEST_F(ImageTraceWorkflowTest, CancellingTheComplianceQuestionStartsNothing)
{
    workflow().load_image_file(image_);
    page_->agreement_checkbox()->setChecked(true);
    prompter_.answer_button(QMessageBox::Cancel);
    page_->start_button()->click();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Question);
    EXPECT_EQ(prompter_.calls()[0].title, QStringLiteral("数据处理与合规提示"));
    EXPECT_EQ(prompter_.calls()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // Both sides are checked: no worker was created, and the server saw no submit.
    EXPECT_EQ(workflow().worker(), nullptr);
    EXPECT_TRUE(env_.server().requests_to(SUBMIT).empty());
}

TEST_F(ImageTraceWorkflowTest, ATraceFromPickToReportShowsItsLinesAndThePreview)
{
    start_trace();
    // Read straight after the click, before the event loop runs again, so the page has to lock
    // itself within the click and not when the worker first reports.
    EXPECT_FALSE(page_->start_button()->isEnabled());
    EXPECT_FALSE(page_->thumb()->interaction_enabled());
    wait_for_trace_end();
    const QStringList lines = console_lines();
    EXPECT_EQ(lines.value(0), QStringLiteral("⏳ [本地] 正在提取文件底层特征并上传云端..."));
    EXPECT_TRUE(lines.contains(READY));
    EXPECT_GE(lines.size(), 6);
    EXPECT_EQ(page_->progress()->value(), 100);
    EXPECT_TRUE(page_->export_pdf_button()->isEnabled());
    EXPECT_TRUE(page_->manual_review_button()->isEnabled());
    // isHidden() is used instead of isVisible() because the fixture does not show the page, and a
    // child of an unshown parent is not visible even when it is not hidden.
    EXPECT_FALSE(page_->report_preview()->isHidden());
    EXPECT_FALSE(page_->preview_title()->isHidden());
    EXPECT_FALSE(workflow().current_report_md().isEmpty());
    EXPECT_FALSE(page_->report_preview()->toPlainText().isEmpty());
    EXPECT_TRUE(page_->thumb()->interaction_enabled());
    // A trace that ends with a report leaves no pending task stored. The timeout test below
    // expects the opposite.
    EXPECT_TRUE(utils::get_pending_quarvo_task().isEmpty());

    // The same image again: the service knows it.
    prompter_.answer_button(QMessageBox::Ok);
    // Image and agreement are still in place from the first run, so the compliance question is the
    // one box to answer.
    page_->start_button()->click();
    wait_for_trace_end();
    EXPECT_TRUE(console().contains(QStringLiteral("极速前置排查")));
    // Two submits mean the repeated image was sent to the service again and recognised there, not
    // answered from the page's own memory.
    EXPECT_EQ(env_.server().requests_to(SUBMIT).size(), 2u);
}

TEST_F(ImageTraceWorkflowTest, WhileATraceRunsNothingUnlocksOrReplacesTheImage)
{
    // Far more pending answers than the worker has attempts, so this trace cannot end with a
    // report while the test interferes with it. TearDown() interrupts it.
    env_.server().set_tracing_pending_polls(100000);
    start_trace();
    // The line must be on the console before the attempts below, so that finding it again
    // afterwards shows none of them cleared the console.
    ASSERT_TRUE(wait_until([this] { return console().contains(QStringLiteral("🚀")); }));
    const QString other = write_test_image(env_.dir().file(QStringLiteral("work/other.png")), 7);

    page_->start_button()->click();           // disabled: nothing
    workflow().on_start_trace();               // guarded: nothing
    // On an idle page a blank path raises a warning. Here the running trace is noticed first and
    // no box appears, as the count of calls below confirms.
    workflow().start_quarvo_processing(QString());  // refused before anything is unlocked
    workflow().load_image_file(other);         // no drop replaces the image
    workflow().pick_image_file();              // no dialog
    // Just one answer is queued for the whole series of attempts, since the reset is the one step
    // that may open a box.
    prompter_.answer_button(QMessageBox::Ok);
    page_->new_trace_button()->clicked();

    EXPECT_EQ(prompter_.calls().size(), 3u);  // the pick, the question of the start, the reset warning
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("溯源进行中，请等待完成或失败后再重置。"));
    EXPECT_FALSE(page_->start_button()->isEnabled());
    EXPECT_FALSE(page_->thumb()->interaction_enabled());
    EXPECT_EQ(workflow().file_path(), image_);
    EXPECT_TRUE(console().contains(QStringLiteral("🚀")));
    // Still the submit of start_trace(); neither the second click nor the direct calls sent
    // another.
    EXPECT_EQ(env_.server().requests_to(SUBMIT).size(), 1u);
}

TEST_F(ImageTraceWorkflowTest, ARefusedSubmitLeavesTheProgressAndTheLines)
{
    // The refusal comes as the reply to the submit, so the trace ends before any polling and the
    // progress stays at 5. The server's message appears on the console behind the error mark.
    env_.server().set_tracing_refusal(402, "额度已用尽");
    trace_to_end();
    EXPECT_EQ(console_lines().last(), QStringLiteral("[错误] 额度已用尽"));
    EXPECT_EQ(page_->progress()->value(), 5);
    EXPECT_FALSE(page_->export_pdf_button()->isEnabled());
    EXPECT_TRUE(page_->report_preview()->isHidden());
}

TEST_F(ImageTraceWorkflowTest, AFailedTaskIsAnErrorLine)
{
    env_.server().set_tracing_fails(true);
    trace_to_end();
    EXPECT_TRUE(console_lines().last().startsWith(QStringLiteral("[错误] ")));
    EXPECT_FALSE(page_->manual_review_button()->isEnabled());
    // A task reported as failed is finished, so its pending entry is removed just as after a
    // success.
    EXPECT_TRUE(utils::get_pending_quarvo_task().isEmpty());
}

TEST_F(ImageTraceWorkflowTest, SixHundredQueriesWithoutAnEndTimeOut)
{
    env_.server().set_tracing_pending_polls(100000);
    // No pause between polls, but the worker's own attempt limit, so the real limit is reached
    // without the real waiting time. The 100000 pending answers are there to outlast it.
    workflow().set_worker_timing(0, gui::QuarvoWorker::POLL_MAX_ATTEMPTS);
    trace_to_end();
    EXPECT_EQ(console_lines().last(),
              QStringLiteral("[错误] 轮询超时：云端分析未在约定时间内完成（任务可能仍在排队或公网检索耗时较长）"));
    EXPECT_EQ(page_->progress()->value(), 80);
    // The timeout ends the waiting, not the task, which may still be running on the service. Its
    // entry therefore stays stored, in contrast to a failed or completed task.
    EXPECT_FALSE(utils::get_pending_quarvo_task().isEmpty());
}

TEST_F(ImageTraceWorkflowTest, ALayersOnlyReportIsShownAndAnEmptyOneWarns)
{
    // This report has no ordinary text but still yields Markdown that starts with a heading, which
    // is enough to enable the export.
    env_.server().set_tracing_report(local_server::TracingReport::LayersOnly);
    trace_to_end();
    EXPECT_TRUE(page_->export_pdf_button()->isEnabled());
    EXPECT_TRUE(workflow().current_report_md().startsWith(QStringLiteral("## ")));

    // The submit itself answers with a finished result whose Markdown is a single space. Blank
    // text has to count as an empty report, and the report shown by the first trace must not
    // remain in its place.
    env_.server().script_reply(SUBMIT, ScriptedReply::json(
                                           {{"code", 200}, {"data", {{"status", "success"}, {"report", {{"markdown", " "}}}}}}));
    prompter_.answer_button(QMessageBox::Ok);
    page_->start_button()->click();
    wait_for_trace_end();
    const QStringList lines = console_lines();
    ASSERT_GE(lines.size(), 2);
    // The success line is still printed, because the result did arrive; the warning about its
    // missing text follows as the last line.
    EXPECT_EQ(lines[lines.size() - 2], READY);
    EXPECT_EQ(lines.last(), QStringLiteral(
                                "[警告] 云端报告缺少可导出正文（report_markdown 为空），请重新溯源或联系技术支持。"));
    EXPECT_FALSE(page_->export_pdf_button()->isEnabled());
    EXPECT_TRUE(page_->report_preview()->isHidden());
}

TEST_F(ImageTraceWorkflowTest, ANewTraceKeepsTheImageAndClearsTheRest)
{
    trace_to_end();
    // The report shown goes with a reset: asked first, and "否" keeps it.
    prompter_.answer_button(QMessageBox::No);
    page_->new_trace_button()->clicked();
    EXPECT_EQ(prompter_.calls().back().kind, Kind::Question);
    EXPECT_FALSE(page_->report_preview()->isHidden());
    EXPECT_FALSE(workflow().current_report_md().isEmpty());
    prompter_.answer_button(QMessageBox::Yes);
    page_->new_trace_button()->clicked();
    // The whole console is compared, so the earlier trace's lines must be gone and not merely
    // followed by this one.
    EXPECT_EQ(console(), QStringLiteral("[系统] 工作站已重置，等待上传图片或换图后开始新的溯源。"));
    EXPECT_EQ(page_->progress()->value(), 0);
    EXPECT_TRUE(workflow().current_report_md().isEmpty());
    EXPECT_TRUE(workflow().last_result().empty());
    EXPECT_TRUE(page_->report_preview()->isHidden());
    EXPECT_FALSE(page_->export_pdf_button()->isEnabled());
    // Keeping the image and an enabled start button means the next trace can begin without a new
    // pick.
    EXPECT_EQ(workflow().file_path(), image_);
    EXPECT_TRUE(page_->start_button()->isEnabled());
}

TEST_F(ImageTraceWorkflowTest, ABlankPathIsTrimmedOrRefused)
{
    // Called directly, this skips the agreement and the compliance question that stand behind the
    // start button, so no answer is queued. Two leading spaces and a trailing space and tab must
    // be removed for the stored path to equal image_.
    workflow().start_quarvo_processing(QStringLiteral("  ") + image_ + QStringLiteral(" \t"));
    EXPECT_EQ(workflow().file_path(), image_);
    // The first trace has to end before the next call, because a running one would turn the blank
    // path away silently instead of with the warning expected below.
    wait_for_trace_end();
    prompter_.answer_button(QMessageBox::Ok);
    workflow().start_quarvo_processing(QStringLiteral("   "));
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("待溯源图片无效，请重新选择。"));
    EXPECT_TRUE(page_->start_button()->isEnabled());
}

// What a refused file looks like: a warning that names it, with a reason.
void expect_refusal(const FakePrompter::Call& call, const QString& file_name, const QString& reason_start)
{
    EXPECT_EQ(call.kind, Kind::Warning);
    EXPECT_EQ(call.title, QStringLiteral("图片不可用"));
    const QString intro = QStringLiteral("无法对「") + file_name + QStringLiteral("」进行溯源：\n\n");
    // Compares the start of the text, up to the beginning of the reason; what follows it is left
    // open. The full text is printed if this fails.
    EXPECT_TRUE(call.text.startsWith(intro + reason_start)) << call.text.toStdString();
}

// A file that is no whole image is refused when it is chosen, by the file
// dialog or by a drop, and changes nothing: neither the image nor the
// report on display.
TEST_F(ImageTraceWorkflowTest, AFileThatIsNoWholeImageIsRefusedWithItsReason)
{
    QFile png(image_);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray whole = png.readAll();
    const QString text = env_.dir().write_file(QStringLiteral("work/说明.txt"), "not an image\n");
    // Half of the bytes still begin like a PNG, so a look at the suffix or the first bytes would
    // accept the file. Decoding it completely is what reveals the cut.
    const QString cut = env_.dir().write_file(QStringLiteral("work/cut.png"), whole.left(whole.size() / 2));
    const QString empty = env_.dir().write_file(QStringLiteral("work/empty.png"), QByteArray());
    // A PNG header declaring 30000 x 30000 pixels (its CRC is not checked).
    const QString bomb = env_.dir().write_file(
        QStringLiteral("work/bomb.png"),
        QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200007530000075300802000000") + QByteArray(64, '\0'));
    // A finished trace comes first, so that there is an image and a report which the refused files
    // could wrongly replace.
    trace_to_end();
    const QString report = workflow().current_report_md();
    ASSERT_FALSE(report.isEmpty());

    const struct {
        const char* name;
        QString path;
        bool dropped;
        QString reason;
    } cases[] = {
        {"text typed into the dialog", text, false, QStringLiteral("无法解码图片 ")},
        {"text dropped alone", text, true, QStringLiteral("无法解码图片 ")},
        {"a PNG cut short", cut, false, QStringLiteral("无法解码图片 ")},
        {"an empty file", empty, true, QStringLiteral("图片文件为空或无法读取: ")},
        {"too many pixels", bomb, false, QStringLiteral("图片过大: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls add up over the cases, so each case measures its own share: a drop adds the
        // warning alone, while the dialog adds the path question and then the warning.
        const std::size_t before = prompter_.calls().size();
        if (c.dropped) {
            prompter_.answer_button(QMessageBox::Ok);
            // The drop counts as accepted even though the file is refused later. The box is looked
            // for after the events have been processed.
            EXPECT_TRUE(drop_files(*page_->thumb(), {c.path}));
            QApplication::processEvents();
            ASSERT_EQ(prompter_.calls().size(), before + 1);
        } else {
            prompter_.answer_path(c.path).answer_button(QMessageBox::Ok);
            page_->thumb()->clicked();
            ASSERT_EQ(prompter_.calls().size(), before + 2);
        }
        expect_refusal(prompter_.calls().back(), QFileInfo(c.path).fileName(), c.reason);
        EXPECT_EQ(workflow().file_path(), image_);
        EXPECT_EQ(workflow().current_report_md(), report);
        EXPECT_TRUE(page_->export_pdf_button()->isEnabled());
    }
    // One submit, from the trace before the loop: no refused file reached the server.
    EXPECT_EQ(env_.server().requests_to(SUBMIT).size(), 1u);
}

// The chosen file is checked again before the compliance question: one
// that has stopped being an image since is refused, and nothing is asked.
TEST_F(ImageTraceWorkflowTest, AnImageDamagedAfterItWasChosenIsRefusedBeforeTheQuestion)
{
    workflow().load_image_file(image_);
    // Overwritten in place, so the path still exists and a test for existence would pass. The
    // content has to be read again.
    write_bytes(image_, "no longer an image");
    page_->agreement_checkbox()->setChecked(true);
    prompter_.answer_button(QMessageBox::Ok);
    page_->start_button()->click();
    // The one queued answer went to the warning. Had the compliance question followed, a second
    // call would be recorded here.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    expect_refusal(prompter_.calls()[0], QStringLiteral("商品 图.png"), QStringLiteral("无法解码图片 "));
    EXPECT_EQ(workflow().worker(), nullptr);
    EXPECT_TRUE(env_.server().requests_to(SUBMIT).empty());
}

// A report belongs to the image it was made for: choosing another image,
// by the dialog or by a drop, takes it off the page until the next trace.
TEST_F(ImageTraceWorkflowTest, ANewImageDiscardsTheReportUntilItsOwnTraceEnds)
{
    const QString other = write_test_image(env_.dir().file(QStringLiteral("work/other.png")), 7);
    // The second round starts with the other image still loaded from the first, which is why the
    // trace at its top has to choose image_ again.
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "picked");
        trace_to_end();  // picks image_ again first
        ASSERT_TRUE(page_->export_pdf_button()->isEnabled());
        if (dropped) {
            EXPECT_TRUE(drop_files(*page_->thumb(), {other}));
            QApplication::processEvents();
        } else {
            prompter_.answer_path(other);
            page_->thumb()->clicked();
        }
        // The new path is taken over at once, while everything derived from the old image is
        // cleared: report, stored result, buttons, preview and progress.
        EXPECT_EQ(workflow().file_path(), other);
        EXPECT_TRUE(workflow().current_report_md().isEmpty());
        EXPECT_TRUE(workflow().last_result().empty());
        EXPECT_FALSE(page_->export_pdf_button()->isEnabled());
        EXPECT_FALSE(page_->manual_review_button()->isEnabled());
        EXPECT_TRUE(page_->report_preview()->isHidden());
        EXPECT_TRUE(page_->preview_title()->isHidden());
        EXPECT_EQ(page_->progress()->value(), 0);
        EXPECT_EQ(console_lines().last(), QStringLiteral("[本地] 已载入图片: other.png"));

        // Its own trace brings a report back.
        prompter_.answer_button(QMessageBox::Ok);
        page_->start_button()->click();
        wait_for_trace_end();
        EXPECT_TRUE(page_->export_pdf_button()->isEnabled());
        EXPECT_FALSE(workflow().current_report_md().isEmpty());
    }
}

// Adds an output folder and the report font to the trace fixture. Exports run on a worker of their
// own, and the inherited TearDown() looks only for a running trace, so these tests call
// wait_for_export_end() themselves before they end.
class ImageTraceExportTest : public ImageTraceWorkflowTest {
protected:
    // Builds the success message for a file, with the absolute path in the platform's notation, so
    // a test can tell exactly which file the box names.
    static QString saved_text(const QString& written)
    {
        return QStringLiteral("保存成功\n\n") + QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath());
    }

    void SetUp() override
    {
        // The base part creates the page and has to run first, since overriding SetUp() replaces
        // it. A fatal failure in here keeps the test body from running.
        ImageTraceWorkflowTest::SetUp();
        report::register_chinese_font();
        ASSERT_TRUE(out_.isValid());
    }
    QTemporaryDir out_;
};

TEST_F(ImageTraceExportTest, WithoutAReportTheExportOnlyWarns)
{
    prompter_.answer_button(QMessageBox::Ok);
    // No path answer is queued, because the missing report must be noticed before a file name is
    // asked for.
    workflow().export_pdf();
    wait_for_export_end();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Warning);
    EXPECT_TRUE(prompter_.calls()[0].text.startsWith(QStringLiteral("暂无可导出的报告内容。")));
}

TEST_F(ImageTraceExportTest, TheReportIsSavedAsALockedPdf)
{
    trace_to_end();
    const QString chosen = out_.filePath(QStringLiteral("诊断"));  // no suffix typed
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    page_->export_pdf_button()->click();
    // The report is written on a worker: the window answers meanwhile.
    EXPECT_NE(workflow().export_worker(), nullptr);
    wait_for_export_end();
    const QString written = chosen + QStringLiteral(".pdf");
    ASSERT_TRUE(QFileInfo(written).isFile());
    EXPECT_EQ(prompter_.calls().back().kind, Kind::Information);
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("报告已导出"));
    EXPECT_EQ(prompter_.calls().back().text, saved_text(written));
    // A finished trace leaves the progress at 100 and a successful export sets it back to 0,
    // whereas a cancelled one leaves it alone.
    EXPECT_EQ(page_->progress()->value(), 0);
    EXPECT_TRUE(console_lines().last().startsWith(QStringLiteral("[系统] 报告已导出。")));
    // The button is hidden after a trace alone; a successful export is what brings it up.
    EXPECT_FALSE(page_->new_trace_button()->isHidden());

    // An outside tool judges the file, so its structure, permissions and text are checked
    // independently of the code that wrote it.
    const QString check = run_tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), written}).out;
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();
    const QString encryption = run_tool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), written}).out;
    EXPECT_TRUE(encryption.contains(QStringLiteral("modify anything: not allowed"))) << encryption.toStdString();
    const QString text = run_tool(QStringLiteral("pdftotext"), {written, QStringLiteral("-")}).out;
    EXPECT_TRUE(text.contains(QStringLiteral("报告生成时间："))) << text.toStdString();
    // Reduces the first Markdown line to its heading text: for "## Title", indexOf() gives 2 and
    // mid(3) gives "Title". Without a space, indexOf() gives -1 and mid(0) keeps the whole line.
    const QString first_line = workflow().current_report_md().section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(text.contains(first_line.mid(first_line.indexOf(QLatin1Char(' ')) + 1))) << text.toStdString();
}

TEST_F(ImageTraceExportTest, AnUnconfirmedNameNeverReplacesAnExistingFile)
{
    trace_to_end();
    // The dialog adds ".pdf" only to a name without a suffix (and then asks
    // before replacing); "report.txt" becomes "report.txt.pdf" unasked.
    const QString chosen = out_.filePath(QStringLiteral("report.txt"));
    write_bytes(chosen + QStringLiteral(".pdf"), "keep me");
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    workflow().export_pdf();
    wait_for_export_end();
    EXPECT_EQ(read_bytes(chosen + QStringLiteral(".pdf")), QByteArray("keep me"));
    // "report.txt.pdf" is taken, so the number goes before the added suffix, giving
    // "report.txt_2.pdf".
    const QString moved_on = out_.filePath(QStringLiteral("report.txt_2.pdf"));
    EXPECT_TRUE(read_bytes(moved_on).startsWith("%PDF-"));
    // The box names the file that was written, not the one asked for.
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("报告已导出"));
    EXPECT_EQ(prompter_.calls().back().text, saved_text(moved_on));
}

TEST_F(ImageTraceExportTest, AFullDiskIsNamedAndLeavesNoFileBehind)
{
    trace_to_end();
    struct Case {
        const char* answer;     // the save dialog's answer
        const char* existing;   // a file there before, or ""
        const char* target;     // the file the export tries to write
    };
    // In the second row the answer "诊断.txt" leads to "诊断.txt.pdf", which exists, so the export
    // moves on to "诊断.txt_2.pdf" and fails there. The third row ends in ".pdf" already, so the
    // existing file itself is the target.
    const Case cases[] = {
        // Not confirmed (".pdf" added unasked): staged under a temporary name, removed again.
        {"新报告.txt", "", "新报告.txt.pdf"},
        {"诊断.txt", "诊断.txt.pdf", "诊断.txt_2.pdf"},
        // Confirmed: the old file is replaced only by a complete report.
        {"old.pdf", "old.pdf", "old.pdf"},
    };
    for (const Case& c : cases) {
        // A fresh file system for each case, so that neither files nor free space carry over.
        // Where it cannot be mounted the test is skipped, not failed.
        SmallFileSystem fs;
        if (!fs.mounted())
            GTEST_SKIP() << fs.skip_message();
        QStringList before;
        if (*c.existing != '\0') {
            write_bytes(fs.file(QString::fromUtf8(c.existing)), "keep me");
            before.append(QString::fromUtf8(c.existing));
        }
        // Filled after the existing file is written, as there would be no room for it otherwise.
        // The expected list starts with "filler" because the listing below is sorted by name.
        fs.fill();
        before.prepend(QStringLiteral("filler"));

        prompter_.answer_path(fs.file(QString::fromUtf8(c.answer)));
        prompter_.answer_button(QMessageBox::Ok);
        workflow().export_pdf();
        wait_for_export_end();
        const FakePrompter::Call& box = prompter_.calls().back();
        EXPECT_EQ(box.kind, Kind::Critical) << c.answer;
        EXPECT_EQ(box.title, QStringLiteral("磁盘空间不足")) << c.answer;
        const QString target = QDir::toNativeSeparators(fs.file(QString::fromUtf8(c.target)));
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("\n\n技术信息：无法写入报告文件 ") + target +
                                      QStringLiteral(": 磁盘空间不足（No space left on device）")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("换一个磁盘或文件夹"))) << box.text.toStdString();
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // show up.
        EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before) << c.answer;
        if (*c.existing != '\0') {
            EXPECT_EQ(read_bytes(fs.file(QString::fromUtf8(c.existing))), QByteArray("keep me")) << c.answer;
        }
    }
    // None of the exports succeeded, so the button that a success reveals is still hidden.
    EXPECT_TRUE(page_->new_trace_button()->isHidden());
}

TEST_F(ImageTraceExportTest, AFileSystemThatTakesNoNewFileIsAFullDiskToo)
{
    trace_to_end();
    // The limit is on inodes, not bytes: once they are used up, creating a file fails with the
    // same "No space left on device" although space may remain.
    SmallFileSystem fs(64, "nr_inodes=4");
    if (!fs.mounted())
        GTEST_SKIP() << fs.skip_message();
    QStringList before = fs.use_up_files();
    ASSERT_FALSE(before.isEmpty());
    // Sorted to match the name order of the directory listing at the end.
    before.sort();
    // The name is not confirmed: the report is staged under a temporary name first.
    prompter_.answer_path(fs.file(QStringLiteral("报告.txt")));
    prompter_.answer_button(QMessageBox::Ok);
    workflow().export_pdf();
    wait_for_export_end();
    const FakePrompter::Call& box = prompter_.calls().back();
    EXPECT_EQ(box.title, QStringLiteral("磁盘空间不足"));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\n\n技术信息：无法写入报告文件 ") +
                                  QDir::toNativeSeparators(fs.file(QStringLiteral("报告.txt.pdf"))) +
                                  QStringLiteral(": 磁盘空间不足（No space left on device）")))
        << box.text.toStdString();
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

TEST_F(ImageTraceExportTest, AConfirmedNameIsReplacedAndAFailureShowsItsHeadline)
{
    trace_to_end();
    // The upper-case suffix counts as a PDF name: nothing is appended, and the chosen file itself
    // is replaced.
    const QString chosen = out_.filePath(QStringLiteral("report.PDF"));
    write_bytes(chosen, "old");
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    workflow().export_pdf();
    wait_for_export_end();
    EXPECT_TRUE(read_bytes(chosen).startsWith("%PDF-"));

    // A folder where the file should go cannot be written.
    const QString blocked = out_.filePath(QStringLiteral("blocked.pdf"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    prompter_.answer_path(blocked);
    prompter_.answer_button(QMessageBox::Ok);
    workflow().export_pdf();
    wait_for_export_end();
    EXPECT_EQ(prompter_.calls().back().kind, Kind::Critical);
    EXPECT_FALSE(prompter_.calls().back().title.isEmpty());
    // The box keeps the technical detail in a paragraph of its own, after the advice. The exact
    // headline is left open and just has to be present.
    EXPECT_TRUE(prompter_.calls().back().text.contains(QStringLiteral("\n\n技术信息：")));
    EXPECT_TRUE(page_->new_trace_button()->isHidden() == false);  // from the first export
}

TEST_F(ImageTraceExportTest, CancellingTheSaveDialogChangesNothing)
{
    trace_to_end();
    const QString before = console();
    // An empty path stands for a cancelled dialog. No button answer is queued, since no box may
    // follow.
    prompter_.answer_path(QString());
    workflow().export_pdf();
    wait_for_export_end();
    EXPECT_EQ(console(), before);
    EXPECT_TRUE(page_->new_trace_button()->isHidden());
    EXPECT_EQ(page_->progress()->value(), 100);
}

}  // namespace
}  // namespace tessivo::test
