// The tracing page inside the main window: the start page, every visit on
// the trace panel, a close in the middle of a trace and the follow-up of
// that trace by the next window.
#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/pages/image_trace_page.h"
#include "gui/widgets/log_panel.h"
#include "gui/workflows/image_trace_workflow.h"
#include "local_server/local_server.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"
#include "support/wait_until.h"
#include "utils/app_config.h"

namespace tessivo::test {
namespace {

const QString DONE_LINE = QStringLiteral("[溯源] 检测到上次任务已成功完成，可在「溯源历史」中导出报告。");
const QString PENDING_LINE = QStringLiteral("[溯源] 上次仍有任务在云端排队/分析中，请稍后在「溯源历史」查看。");

class TraceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_.point_update_check_at_server();
        image_ = write_test_image(env_.dir().file(QStringLiteral("work/trace.png")));
    }

    void TearDown() override
    {
        window_.reset();
        QApplication::processEvents();
    }

    void open_window() { window_ = std::make_unique<gui::MainWindow>(); }
    gui::QuarvoPage& page() { return *window_->quarvo_page(); }
    QString log_text() const { return window_->log_panel()->console()->toPlainText(); }

    ServerAppDir env_;
    FakePrompter prompter_;
    FakeDesktop desktop_;
    QString image_;
    std::unique_ptr<gui::MainWindow> window_;
};

TEST_F(TraceWindowTest, TheTracingPageIsTheStartPageAndEveryVisitShowsItsTracePanel)
{
    open_window();
    EXPECT_EQ(window_->page_stack()->currentWidget(), &page());
    EXPECT_TRUE(window_->log_panel()->isHidden());
    page().show_history_page();
    window_->go_to_stack_page(gui::NAV_EVIDENCE);
    window_->go_to_stack_page(gui::NAV_QUARVO);
    EXPECT_EQ(page().inner_stack()->currentWidget(), page().trace_panel());
}

TEST_F(TraceWindowTest, ClosingMidTraceEndsWithinTheWaitAndTheNextStartReportsTheTask)
{
    env_.server().set_tracing_pending_polls(100000);
    open_window();
    window_->show();
    page().workflow().start_quarvo_processing(image_);
    ASSERT_TRUE(wait_until([] { return !utils::get_pending_quarvo_task().isEmpty(); }));
    const QString task = utils::get_pending_quarvo_task();
    QPointer<QThread> worker = page().running_trace_worker();
    ASSERT_FALSE(worker.isNull());

    QElapsedTimer clock;
    clock.start();
    window_->close();
    EXPECT_LT(clock.elapsed(), 3000);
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
    env_.server().set_tracing_pending_polls(0);
    open_window();
    QElapsedTimer since_start;
    since_start.start();
    ASSERT_TRUE(wait_until([this] { return log_text().contains(DONE_LINE); }));
    EXPECT_GE(since_start.elapsed(), 1400);
    EXPECT_TRUE(utils::get_pending_quarvo_task().isEmpty());
}

}  // namespace
}  // namespace tessivo::test
