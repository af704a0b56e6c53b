#pragma once
// The silent update check: started once shortly after start-up, it asks the
// update service in the background and offers a newer version in the update
// dialog. No information leaves one log line; information without a newer
// version shows nothing. Closing a forced update quits the application: the
// main window is closed through its normal close handling (running work is
// stopped and waited for), then the application ends with status 0 through
// a replaceable exit function.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "gui/workflows/workflow.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class UpdateCheckWorker;

class UpdateWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    // Ends the application with the given status.
    using ExitFunction = std::function<void(int status)>;

    explicit UpdateWorkflow(WorkflowHost& host, QObject* parent = nullptr);

    // The check is neither interrupted nor waited for at close.
    QList<HeldWorker> held_workers() const override;

    // Replaces how the application ends (tests record the status instead);
    // the default asks the application's event loop to exit.
    void set_exit_function(ExitFunction exit_function);

    UpdateCheckWorker* worker() const;
    bool check_running() const;

public slots:
    // Starts the check unless one runs; never throws.
    void check_for_updates_silently();

private:
    void on_update_check_result(const utils::Json& info);
    void on_update_check_failed();
    void on_update_check_worker_finished(const UpdateCheckWorker* worker);
    void quit_for_forced_update();

    WorkflowHost& host_;
    QPointer<UpdateCheckWorker> worker_;
    ExitFunction exit_;
};

}  // namespace tessivo::gui
