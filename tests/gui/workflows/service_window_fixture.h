#pragma once
// A main window against the stand-in server for the service pages' flows:
// both the server address and the update address point at the stand-in, a
// tracing task can be remembered before the window starts, and the window's
// requests to the forensics, review and update services can be awaited.
#include <QList>
#include <QTest>

#include "gui/dialogs/manual_review_launcher.h"
#include "gui/pages/image_trace_page.h"
#include "gui/workflows/forensics_workflow.h"
#include "gui/workflows/update_workflow.h"
#include "support/evidence_window_fixture.h"
#include "support/probe_worker.h"
#include "utils/app_config.h"

namespace tessivo::test {

class ServiceWindowTest : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        env_.point_update_check_at_server();
        before_window();
        EvidenceWindowTest::SetUp();
        window().update_workflow().set_exit_function([this](int status) { exit_statuses_.push_back(status); });
    }

    void TearDown() override
    {
        wait_for_service_requests_end();
        EvidenceWindowTest::TearDown();
    }

    // Runs before the window is built (settings, server knobs).
    virtual void before_window() {}

    bool service_request_running()
    {
        return window().forensics_workflow().request_running() ||
               window().update_workflow().check_running() ||
               window().quarvo_page()->manual_review().request_running();
    }

    void wait_for_service_requests_end()
    {
        if (!window_)
            return;
        EXPECT_TRUE(QTest::qWaitFor([this] { return !service_request_running(); }, 30000))
            << "a service request did not end";
        settle();
    }

    // Waits until every queued answer has been used and the requests ended.
    void wait_for_answers_used(int timeout_ms = 15000)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return prompter_.pending_answers() == 0; }, timeout_ms))
            << prompter_.pending_answers() << " answers were not used";
        wait_for_service_requests_end();
    }

    // The running workers of the service requests, as their workflows hold them.
    QList<gui::HeldWorker> running_service_workers()
    {
        const gui::Workflow* workflows[] = {&window().forensics_workflow(), &window().update_workflow(),
                                            &window().quarvo_page()->manual_review()};
        QList<gui::HeldWorker> running;
        for (const gui::Workflow* workflow : workflows)
            for (const gui::HeldWorker& held : workflow->held_workers())
                if (held.thread && held.thread->isRunning())
                    running << held;
        return running;
    }

    // Closes the window, which must neither wait for nor interrupt the
    // request it runs: its worker is held as one a close leaves alone, and
    // it still runs once the close is over.
    void close_without_waiting_for(const char* request)
    {
        const QList<gui::HeldWorker> running = running_service_workers();
        ASSERT_FALSE(running.isEmpty()) << request << " does not run";
        for (const gui::HeldWorker& held : running)
            EXPECT_EQ(held.stop_wait_ms, gui::NOT_WAITED) << "a close would wait for " << request;
        EXPECT_TRUE(window().close());
        bool one_still_runs = false;
        for (const gui::HeldWorker& held : running) {
            ASSERT_TRUE(held.thread) << "the close destroyed the worker of " << request;
            if (!held.thread->isRunning())
                continue;  // another request (the start-up check) may end meanwhile
            one_still_runs = true;
            EXPECT_FALSE(held.thread->isInterruptionRequested()) << "the close interrupted " << request;
        }
        EXPECT_TRUE(one_still_runs) << "the close waited for " << request;
    }

    // Destroys the closed window while its request still runs (which would
    // abort the process if the window took the request along): the request
    // runs on detached and ends by itself.
    void destroy_window_with_request_running()
    {
        window_.reset();
        EXPECT_TRUE(gui::detached_workers_running());
        EXPECT_TRUE(QTest::qWaitFor([] { return !gui::detached_workers_running(); }, 10000));
        settle();
    }

    std::vector<int> exit_statuses_;
};

}  // namespace tessivo::test
