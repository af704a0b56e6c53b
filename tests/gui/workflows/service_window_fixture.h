#pragma once
// A main window against the stand-in server for the service pages' flows:
// both the server address and the update address point at the stand-in, a
// tracing task can be remembered before the window starts, and the window's
// requests to the forensics, review and update services can be awaited.
#include <QTest>
#include <QThread>

#include <atomic>

#include "gui/dialogs/manual_review_launcher.h"
#include "gui/pages/image_trace_page.h"
#include "gui/workflows/forensics_workflow.h"
#include "gui/workflows/update_workflow.h"
#include "support/evidence_window_fixture.h"
#include "utils/app_config.h"

namespace tessivo::test {

class ServiceWindowTest : public EvidenceWindowTest {
protected:
    void SetUp() override
    {
        const nlohmann::ordered_json config = {
            {"verify_api_url", server().base_url()},
            {"update_check_url", server().base_url() + "/api/check_update"}};
        env_.dir().write_file("config.json", QByteArray::fromStdString(config.dump(2)));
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

    std::vector<int> exit_statuses_;
};

// A worker that runs until it is interrupted or released.
class ProbeWorker : public QThread {
public:
    explicit ProbeWorker(bool honours_interruption, QObject* parent = nullptr)
        : QThread(parent), honours_(honours_interruption)
    {
    }
    void release() { released_ = true; }
    bool saw_interruption() const { return saw_interruption_; }

protected:
    void run() override
    {
        while (!released_) {
            if (isInterruptionRequested()) {
                saw_interruption_ = true;
                if (honours_)
                    return;
            }
            QThread::msleep(5);
        }
    }

private:
    const bool honours_;
    std::atomic<bool> released_{false};
    std::atomic<bool> saw_interruption_{false};
};

}  // namespace tessivo::test
