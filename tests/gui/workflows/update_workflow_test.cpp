// The silent update check of a main window against the stand-in server: the
// start-up timers, the dialogs of an ordinary and a forced update, quitting
// from a forced update, and the cases that show nothing or only a line.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "gui/dialogs/software_update_dialog.h"
#include "gui/main_window_constants.h"
#include "gui/workers/update_check_worker.h"
#include "local_server/local_server.h"
#include "service_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace tessivo::gui {
namespace {

using test::FakeDesktop;
using test::FakePrompter;
using test::ProbeWorker;
using Json = utils::Json;

const QString NO_INFO_LINE = QStringLiteral("[更新] 无法连接更新服务器，请确认宝塔已部署最新 app 并重启服务");

class UpdateFlow : public test::ServiceWindowTest {
protected:
    int update_requests() { return static_cast<int>(server().requests_to("/api/check_update").size()); }
    int task_queries() { return static_cast<int>(server().requests_to("/api/quarvo/task/query").size()); }
    std::string installer_url() { return server().base_url() + local_server::INSTALLER_PATH; }
    // Lets the start-up check run and end.
    void run_startup_check()
    {
        ASSERT_TRUE(test::wait_until([this] { return update_requests() > 0; })) << "the update check did not start";
        wait_for_answers_used();
    }

    // Lets the window's start-up update timer fire: a timer of the same
    // delay started after the window was built fires after the window's.
    void let_startup_update_timer_fire()
    {
        bool fired = false;
        QTimer::singleShot(UPDATE_CHECK_DELAY_MS, [&fired] { fired = true; });
        ASSERT_TRUE(test::wait_until([&fired] { return fired; })) << "the timer did not fire";
    }

    // A workflow of the window's whose worker a close waits for.
    test::OneWorkerWorkflow probe_workflow_;
};

// A tracing task left unfinished, so that the 1.5 s follow-up asks the server.
class StartupTimers : public UpdateFlow {
protected:
    void before_window() override
    {
        utils::set_pending_quarvo_task(QStringLiteral("TASK-START"));
        // The window starts its timers when it is built, right after this.
        since_start_.start();
    }

    QElapsedTimer since_start_;
};

TEST_F(StartupTimers, EachStartupCheckRunsOnceAfterItsDelay)
{
    EXPECT_EQ(update_requests(), 0) << "nothing runs before the event loop";
    ASSERT_TRUE(test::wait_until([this] { return update_requests() > 0; }));
    EXPECT_GE(since_start_.elapsed(), UPDATE_CHECK_DELAY_MS);
    // The follow-up asks while the event loop waits, and is over when it returns.
    ASSERT_TRUE(test::wait_until([this] { return task_queries() > 0; }));
    EXPECT_GE(since_start_.elapsed(), PENDING_TASK_CHECK_DELAY_MS);
    wait_for_service_requests_end();
    EXPECT_EQ(update_requests(), 1);
    EXPECT_EQ(task_queries(), 1);
    // The stand-in announces the running version: no dialog and no line.
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_FALSE(log_text().contains(QStringLiteral("[更新]")));
}

// Both start-up checks meet a server that drops every connection.
TEST_F(StartupTimers, FailuresInsideTheStartupChecksLeaveTheWindowRunning)
{
    for (const char* path : {"/api/check_update", "/check_update", "/api/quarvo/task/query", "/quarvo/task/query"})
        for (int i = 0; i < 3; ++i)
            server().script_reply(path, local_server::ScriptedReply::dropped());
    window().show();
    ASSERT_TRUE(test::wait_until([this] { return task_queries() > 0 && log_text().contains(NO_INFO_LINE); }));
    wait_for_service_requests_end();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(log_text().count(NO_INFO_LINE), 1);
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_EQ(utils::get_pending_quarvo_task(), "TASK-START");
}

TEST_F(UpdateFlow, NewerOptionalUpdateOffersTheDownloadAndCanBeSkipped)
{
    server().set_update_info(Json{{"version", "1.2"},
                                  {"force_update", false},
                                  {"changelog", "修复问题"},
                                  {"download_url", installer_url()}});
    prompter_.answer_dialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "发现新版本");
        dialog.findChild<QPushButton*>("softwareUpdateDownloadBtn")->click();
        dialog.findChild<QPushButton*>("softwareUpdateSkipBtn")->click();
        return dialog.result();
    });
    run_startup_check();
    EXPECT_EQ(desktop_.targets(FakeDesktop::Kind::OpenUrl),
              std::vector<QString>{QString::fromStdString(installer_url())});
    EXPECT_TRUE(exit_statuses_.empty());
    EXPECT_FALSE(log_text().contains(QStringLiteral("[更新]")));
}

TEST_F(UpdateFlow, QuittingAForcedUpdateClosesTheWindowAfterItsWorkersAndEndsWithZero)
{
    server().set_update_info(Json{{"version", "9.0.0"}, {"force_update", true}, {"download_url", ""}});
    window().show();
    auto* probe = new ProbeWorker(true, &window());
    probe_workflow_.worker = probe;
    probe_workflow_.wait_ms = WORKER_STOP_WAIT_MS;
    window().add_workflow(probe_workflow_);
    probe->start();
    bool probe_running_while_dialog_open = false;
    prompter_.answer_dialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "需要更新");
        EXPECT_EQ(dialog.findChild<QPushButton*>("softwareUpdateSkipBtn"), nullptr);
        // An unusable address only warns and the dialog stays.
        dialog.findChild<QPushButton*>("softwareUpdateDownloadBtn")->click();
        probe_running_while_dialog_open = probe->isRunning();
        dialog.reject();  // Escape and the close button end here
        return int(QDialog::Rejected);
    });
    prompter_.answer_button(QMessageBox::Ok);
    run_startup_check();
    EXPECT_TRUE(probe_running_while_dialog_open);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].title, "无法打开链接");
    EXPECT_TRUE(desktop_.calls().empty());
    EXPECT_EQ(exit_statuses_, std::vector<int>{0});
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(probe->saw_interruption());
    EXPECT_TRUE(probe->isFinished()) << "the close did not wait for the running work";
}

TEST_F(UpdateFlow, ForcedUpdateWithoutANewerVersionShowsNothing)
{
    server().set_update_info(Json{{"version", CURRENT_VERSION}, {"force_update", true}});
    run_startup_check();
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_TRUE(exit_statuses_.empty());
    EXPECT_FALSE(log_text().contains(QStringLiteral("[更新]")));
}

TEST_F(UpdateFlow, NoUpdateInformationLeavesOneLine)
{
    server().set_update_info(std::nullopt);
    run_startup_check();
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_EQ(log_text().count(NO_INFO_LINE), 1);
}

TEST_F(UpdateFlow, ABlankVersionPassesTheClientButShowsNothing)
{
    server().set_update_info(Json{{"version", "   "}, {"force_update", true}});
    run_startup_check();
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_FALSE(log_text().contains(NO_INFO_LINE));
}

TEST_F(UpdateFlow, ASecondStartWhileTheCheckRunsDoesNothing)
{
    server().script_reply("/api/check_update",
                          local_server::ScriptedReply::json({{"version", CURRENT_VERSION}})
                              .after(std::chrono::milliseconds(UPDATE_CHECK_DELAY_MS + 900)));
    window().update_workflow().check_for_updates_silently();
    QPointer<UpdateCheckWorker> first = window().update_workflow().worker();
    ASSERT_TRUE(first);
    window().update_workflow().check_for_updates_silently();
    EXPECT_EQ(window().update_workflow().worker(), first.data());
    // The start-up timer fires while the first check still runs: refused too.
    let_startup_update_timer_fire();
    EXPECT_EQ(window().update_workflow().worker(), first.data());
    wait_for_service_requests_end();
    EXPECT_EQ(update_requests(), 1);
}

// An update address that cannot be used never disturbs the start-up.
class UnusableUpdateAddress : public UpdateFlow {
protected:
    void before_window() override
    {
        env_.point_update_check_at("http://[::1/api/check_update");
    }
};

TEST_F(UnusableUpdateAddress, CheckStaysSilentAndTheWindowRunsOn)
{
    window().show();
    let_startup_update_timer_fire();
    wait_for_service_requests_end();
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(server().requests().empty());
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_FALSE(log_text().contains(QStringLiteral("[更新]")));
}

TEST_F(UpdateFlow, CloseLeavesARunningCheckToEndOnItsOwn)
{
    server().script_reply("/api/check_update",
                          local_server::ScriptedReply::json({{"version", CURRENT_VERSION}})
                              .after(std::chrono::milliseconds(1500)));
    window().update_workflow().check_for_updates_silently();
    QPointer<UpdateCheckWorker> worker = window().update_workflow().worker();
    ASSERT_TRUE(worker);
    window().show();
    close_without_waiting_for("the update check");
    EXPECT_FALSE(worker->isInterruptionRequested());
    destroy_window_with_request_running();
}

}  // namespace
}  // namespace tessivo::gui
