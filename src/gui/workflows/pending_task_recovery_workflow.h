#pragma once
// The start-up follow-up of a tracing task that was still running when the
// application last closed: the remembered task is queried once; a finished
// task is forgotten and the user told where its report is, a task still
// queued or running stays remembered with a hint, anything else stays
// remembered silently. Skipped while a trace of this session runs. The
// marker is cleared only while it still holds the task that was queried, so
// a newer task's marker is never lost.
#include <QObject>
#include <QString>

#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class QuarvoPage;

class PendingTaskRecoveryWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    static constexpr int START_DELAY_MS = 1500;

    PendingTaskRecoveryWorkflow(WorkflowHost& host, const QuarvoPage& page,
                                QObject* parent = nullptr);

    // It runs on the GUI thread and starts no worker.
    QList<HeldWorker> held_workers() const override { return {}; }

public slots:
    void recover_pending_quarvo_task();

private:
    WorkflowHost& host_;
    const QuarvoPage& page_;
};

}  // namespace tessivo::gui
