#pragma once
// A worker thread that runs until it is interrupted or released, and a
// workflow that holds one, for tests of how a window or workflow stops the
// workers it holds.
#include <QThread>

#include <atomic>

#include "gui/workflows/workflow.h"

namespace tessivo::test {

class ProbeWorker : public QThread {
public:
    explicit ProbeWorker(bool honours_interruption, QObject* parent = nullptr)
        : QThread(parent), honours_(honours_interruption)
    {
    }
    void release() { released_ = true; }
    // Whether the thread saw an interruption request while it ran (the flag
    // itself reads false once the thread has finished).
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

// A workflow that holds one worker, as each workflow class does. A window
// it is added to must go first.
struct OneWorkerWorkflow final : gui::Workflow {
    QPointer<QThread> worker;
    int wait_ms = gui::NOT_WAITED;
    QList<gui::HeldWorker> held_workers() const override { return {{worker, wait_ms}}; }
};

}  // namespace tessivo::test
