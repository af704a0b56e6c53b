// Closing the main window: bounded waits for the workers that can stop, and
// no running worker is ever destroyed with the window.
#include "gui/main_window.h"

// The window owns these; its destructor below needs their complete types.
#include "api_client/pay_api_client.h"
#include "gui/workflows/batch_embed_workflow.h"
#include "gui/workflows/certificate_workflow.h"
#include "gui/workflows/extract_workflow.h"
#include "gui/workflows/rights_report_workflow.h"
#include "gui/workflows/single_evidence_workflow.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>

namespace tessivo::gui {

namespace {

QMutex& detached_mutex()
{
    static QMutex mutex;
    return mutex;
}

QList<QPointer<QThread>>& detached_workers()
{
    static QList<QPointer<QThread>> workers;
    return workers;
}

bool is_running(const QThread* worker)
{
    return worker && worker->isRunning();
}

void interrupt_and_wait(QThread* worker, int wait_ms)
{
    if (wait_ms == NOT_WAITED || !is_running(worker))
        return;
    worker->requestInterruption();
    worker->wait(QDeadlineTimer(wait_ms));
}

}  // namespace

void detach_if_running(QThread* worker)
{
    if (!is_running(worker))
        return;
    worker->setParent(nullptr);
    QMutexLocker lock(&detached_mutex());
    detached_workers().append(worker);
}

bool detached_workers_running()
{
    QMutexLocker lock(&detached_mutex());
    for (const QPointer<QThread>& worker : detached_workers())
        if (is_running(worker.data()))
            return true;
    return false;
}

void MainWindow::stop_workers_for_close()
{
    for (Workflow* workflow : workflows_)
        workflow->window_closing();
    // One after the other, each within its own wait.
    for (const Workflow* workflow : workflows_)
        for (const HeldWorker& held : workflow->held_workers())
            interrupt_and_wait(held.thread, held.stop_wait_ms);
    detach_running_workers();
}

void MainWindow::detach_running_workers()
{
    for (const Workflow* workflow : workflows_)
        for (const HeldWorker& held : workflow->held_workers())
            detach_if_running(held.thread);
}

MainWindow::~MainWindow()
{
    // Also when the window goes without a close (a failed start-up, a test).
    detach_running_workers();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    stop_workers_for_close();
    QMainWindow::closeEvent(event);
}

}  // namespace tessivo::gui
