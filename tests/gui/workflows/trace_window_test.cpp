// The tracing page inside the main window: the start page, every visit on
// the trace panel, a close in the middle of a trace and the follow-up of
// that trace by the next window.
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/pages/image_trace_page.h"
#include "gui/widgets/log_panel.h"
#include "gui/workflows/image_trace_workflow.h"
#include "gui/workers/pending_task_query_worker.h"
#include "gui/workflows/pending_task_recovery_workflow.h"
#include "service_window_fixture.h"
#include "support/wait_until.h"
#include "utils/app_config.h"
#include "utils/text_helpers.h"

namespace tessivo::test {
namespace {

const QString DONE_LINE = QStringLiteral("[溯源] 检测到上次任务已成功完成，可在「溯源历史」中导出报告。");
const QString PENDING_LINE = QStringLiteral("[溯源] 上次仍有任务在云端排队/分析中，请稍后在「溯源历史」查看。");

class TraceWindowTest : public ServiceWindowTest {
protected:
    void before_window() override { image_ = write_test_image(work_path(QStringLiteral("trace.png"))); }

    // Replaces a closed or destroyed window with a new one, as a new start does.
    void open_window()
    {
        window_.reset();
        window_ = std::make_unique<gui::MainWindow>();
    }
    gui::QuarvoPage& page() { return *window().quarvo_page(); }

    QString image_;
};

TEST_F(TraceWindowTest, TheTracingPageIsTheStartPageAndEveryVisitShowsItsTracePanel)
{
    EXPECT_EQ(window_->page_stack()->currentWidget(), &page());
    EXPECT_TRUE(window_->log_panel()->isHidden());
    page().show_history_page();
    window_->go_to_stack_page(gui::NAV_EVIDENCE);
    window_->go_to_stack_page(gui::NAV_QUARVO);
    EXPECT_EQ(page().inner_stack()->currentWidget(), page().trace_panel());
}

TEST_F(TraceWindowTest, ClosingMidTraceEndsWithinTheWaitAndTheNextStartReportsTheTask)
{
    server().set_tracing_pending_polls(100000);
    window().show();
    page().workflow().start_quarvo_processing(image_);
    ASSERT_TRUE(wait_until([] { return !utils::get_pending_quarvo_task().isEmpty(); }));
    const QString task = utils::get_pending_quarvo_task();
    QPointer<QThread> worker = page().running_trace_worker();
    ASSERT_FALSE(worker.isNull());

    window_->close();
    EXPECT_TRUE(worker.isNull() || !worker->isRunning());
    window_.reset();
    EXPECT_FALSE(gui::detached_workers_running());
    EXPECT_EQ(utils::get_pending_quarvo_task(), task);

    // Still running on the service: the marker stays, with a hint.
    open_window();
    ASSERT_TRUE(wait_until([this] { return log_text().contains(PENDING_LINE); }));
    EXPECT_EQ(utils::get_pending_quarvo_task(), task);
    window_.reset();

    // Finished meanwhile: reported and forgotten.
    server().set_tracing_pending_polls(0);
    QElapsedTimer since_start;
    since_start.start();  // before the new window starts its timers
    open_window();
    ASSERT_TRUE(wait_until([this] { return log_text().contains(DONE_LINE); }));
    EXPECT_GE(since_start.elapsed(), gui::PendingTaskRecoveryWorkflow::START_DELAY_MS);
    EXPECT_TRUE(utils::get_pending_quarvo_task().isEmpty());
}

// A server that takes the query but never answers: the window keeps
// handling events while the query waits, and once the query's time-out is
// over one line says that it failed, in the log and in the page's console.
class SilentTraceServerTest : public TraceWindowTest {
protected:
    void before_window() override
    {
        TraceWindowTest::before_window();
        utils::set_pending_quarvo_task(QStringLiteral("task-silent"));
        for (const char* path : {"/api/quarvo/task/query", "/quarvo/task/query"})
            server().script_reply(path, local_server::ScriptedReply::json({{"code", 200}})
                                            .after(std::chrono::minutes(10)));
    }
    gui::PendingTaskRecoveryWorkflow& recovery() { return window().recovery_workflow(); }
    bool query_waiting()
    {
        return recovery().query_running() && !server().requests_to("/api/quarvo/task/query").empty();
    }
};

TEST_F(SilentTraceServerTest, TheWindowStaysResponsiveAndTheFailureIsSaid)
{
    window().show();
    ASSERT_TRUE(wait_until([this] { return query_waiting(); }));
    // Events reach the window while the query waits for its reply.
    bool fired = false;
    QTimer::singleShot(0, window_.get(), [&fired] { fired = true; });
    EXPECT_TRUE(wait_until([&] { return fired; }));
    EXPECT_TRUE(recovery().query_running());
    page().workflow().load_image_file(image_);  // the page takes input meanwhile
    EXPECT_EQ(page().workflow().file_path(), image_);

    ASSERT_TRUE(wait_until([this] { return !recovery().query_running(); }, 60000));
    settle();
    const QString line = QStringLiteral("[溯源] 恢复检查未完成任务失败: 请求超时，服务器长时间没有响应");
    EXPECT_EQ(log_text().split(QLatin1Char('\n')).count(line), 1) << log_text().toStdString();
    EXPECT_EQ(page().console()->toPlainText().split(QLatin1Char('\n')).count(line), 1);
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("task-silent"));
}

TEST_F(SilentTraceServerTest, AClosingWindowStopsTheWaitingQueryAndKeepsTheMarker)
{
    window().show();
    ASSERT_TRUE(wait_until([this] { return query_waiting(); }));
    QPointer<gui::PendingTaskQueryWorker> worker = recovery().worker();
    ASSERT_FALSE(worker.isNull());
    window_->close();
    EXPECT_TRUE(worker.isNull() || !worker->isRunning());
    window_.reset();
    EXPECT_FALSE(gui::detached_workers_running());
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("task-silent"));
}

// A recovery query answered with a huge unusable reply: one bounded line in
// the log and in the page's console, and the marker stays.
class HugeRecoveryReplyTest : public TraceWindowTest {
protected:
    void before_window() override
    {
        TraceWindowTest::before_window();
        utils::set_pending_quarvo_task(QStringLiteral("task-huge"));
        server().script_reply("/api/quarvo/task/query",
                              local_server::ScriptedReply::json({{"code", -1}, {"msg", std::string(6 << 20, 'm')}}));
    }
};

TEST_F(HugeRecoveryReplyTest, TheFailureLineIsBounded)
{
    const QString prefix = QStringLiteral("[溯源] 恢复检查未完成任务失败: ");
    ASSERT_TRUE(wait_until([this, &prefix] { return log_text().contains(prefix); }));
    settle();
    for (const QString& text : {log_text(), page().console()->toPlainText()}) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(prefix); });
        ASSERT_NE(line, lines.end());
        EXPECT_LE(utils::code_point_count(*line), utils::SHOWN_LINE_CHARS + 1);
        EXPECT_TRUE(line->endsWith(QStringLiteral("\u2026")));
    }
    EXPECT_EQ(utils::get_pending_quarvo_task(), QStringLiteral("task-huge"));
}

}  // namespace
}  // namespace tessivo::test
