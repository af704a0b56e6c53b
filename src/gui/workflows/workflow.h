#pragma once
// What a workflow of the main window is, and what it may ask of the window.
//
// How a workflow plugs in:
//  1. Write one class under gui/workflows/ that derives from QObject and
//     Workflow and takes the WorkflowHost and the page(s) it serves in its
//     constructor. It keeps its run state, its worker pointers (QPointer,
//     set when it starts a worker, cleared by its own clean-up slot) and its
//     slots; it reaches the window only through the host. One that lives
//     inside its page and never needs the window (ImageTraceWorkflow) takes
//     only the page, and the page stands in for the host below.
//  2. Workers get host.parent_widget() as parent and
//     connect(worker, &QThread::finished, worker, &QObject::deleteLater).
//  3. held_workers() lists every worker pointer it holds, each with how long
//     a close waits for it (NOT_WAITED: left to run and detached).
//  4. MainWindow creates it after building the pages, connects the pages'
//     signals to its slots and adds it to the list its close handling asks.
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

class QWidget;

namespace tessivo::api_client {
class PayApiClient;
}

namespace tessivo::gui {

class Desktop;
class Prompter;

// A close neither interrupts nor waits for such a worker.
inline constexpr int NOT_WAITED = 0;

// One worker a workflow refers to, and the close's wait for it in
// milliseconds. A close requests the interruption of a running worker that
// it waits for; a worker still running after its wait is detached.
struct HeldWorker {
    HeldWorker() = default;
    HeldWorker(QThread* worker, int wait_ms) : thread(worker), stop_wait_ms(wait_ms) {}
    // Any worker class's QPointer, as workflows keep them.
    template <class Worker>
    HeldWorker(const QPointer<Worker>& worker, int wait_ms) : HeldWorker(worker.data(), wait_ms)
    {
    }

    QPointer<QThread> thread;
    int stop_wait_ms = NOT_WAITED;
};

// Takes a worker that still runs out of its object tree and keeps it in the
// process-wide list of detached workers, so that destroying its parent never
// destroys a running thread. Nothing happens to a worker that has ended.
void detach_if_running(QThread* worker);
// Whether a worker detached so (by a closed window, say) still runs; the
// process must then end without destroying it.
bool detached_workers_running();

class Workflow {
public:
    virtual ~Workflow() = default;
    // Every worker pointer the workflow holds now (finished ones included:
    // the close passes over a worker that no longer runs).
    virtual QList<HeldWorker> held_workers() const = 0;
    // The window closes: said before its workers are interrupted, so that a
    // result still on its way starts nothing more.
    virtual void window_closing() {}
};

// The window as the workflows see it.
class WorkflowHost {
public:
    virtual ~WorkflowHost() = default;

    // The main window: parent of the workflows' message boxes, dialogs and workers.
    virtual QWidget* parent_widget() = 0;
    virtual void append_log(const QString& message) = 0;
    virtual void append_log_warning(const QString& message) = 0;
    virtual Prompter& prompts() = 0;
    virtual Desktop& desktop_services() = 0;
    // The window's one server client.
    virtual api_client::PayApiClient& server_client() = 0;
    virtual void go_to_stack_page(int stack_index) = 0;
    // A record was written: the certificate list is read anew and it is logged.
    virtual void on_evidence_saved(const QString& file_hash) = 0;
    // Whether the batch embedding runs (its worker and the single-image
    // run's would both write marked copies).
    virtual bool batch_embedding_running() const = 0;
};

}  // namespace tessivo::gui
