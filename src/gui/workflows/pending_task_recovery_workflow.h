#pragma once
// The start-up follow-up of a tracing task that was still running when the
// application last closed: the remembered task is queried once, on a worker
// so that the window keeps responding however long the server takes. A
// finished task is forgotten and the user told where its report is, a task
// still queued or running stays remembered with a hint, a query that fails
// (no usable reply, or an error) leaves one warning line, and a failed task
// stays remembered silently. Each line goes to the window's log and to the
// tracing page's console, since the start page shows no log panel. Skipped
// while a trace of this session runs or a query is under way. The marker is
// cleared only while it still holds the task that was queried, so a newer
// task's marker is never lost.
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/workflows/workflow.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class PendingTaskQueryWorker;
class QuarvoPage;

class PendingTaskRecoveryWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    static constexpr int START_DELAY_MS = 1500;

    PendingTaskRecoveryWorkflow(WorkflowHost& host, QuarvoPage& page, QObject* parent = nullptr);

    // A close interrupts the query and waits for it briefly.
    QList<HeldWorker> held_workers() const override;

    PendingTaskQueryWorker* worker() const;
    bool query_running() const;

public slots:
    // Starts the query of the remembered task, if any; never throws.
    void recover_pending_quarvo_task();

private:
    void on_replied(const QString& task_id, const nlohmann::ordered_json& reply);
    void on_failed(const QString& message);
    void on_worker_finished(const PendingTaskQueryWorker* worker);
    void log(const QString& line);
    void log_warning(const QString& line);

    WorkflowHost& host_;
    QuarvoPage& page_;
    QPointer<PendingTaskQueryWorker> worker_;
};

}  // namespace tessivo::gui
