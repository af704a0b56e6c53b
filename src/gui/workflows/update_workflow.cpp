/*
 * Checks for a newer application version in the background and shows the update dialog when the
 * reply calls for one. check_for_updates_silently starts a worker whose queued signals lead either
 * to the dialog or to a log line, so a failed check does not interrupt the user. If the dialog
 * asks to quit, the window is closed and the event loop is ended.
 */
#include "gui/workflows/update_workflow.h"

#include <QCoreApplication>
#include <QWidget>

#include <exception>

#include "api_client/update_check.h"
#include "gui/dialogs/software_update_dialog.h"
#include "gui/main_window_constants.h"
#include "gui/prompter.h"
#include "gui/workers/update_check_worker.h"

namespace tessivo::gui {

namespace {

const QString LOG_TAG = QStringLiteral("[更新] ");

void exit_event_loop(int status)
{
    QCoreApplication::exit(status);
}

}  // namespace

UpdateWorkflow::UpdateWorkflow(WorkflowHost& host, QObject* parent)
    : QObject(parent), host_(host), exit_(exit_event_loop)
{
}

QList<HeldWorker> UpdateWorkflow::held_workers() const
{
    return {{worker_, NOT_WAITED}};
}

void UpdateWorkflow::set_exit_function(ExitFunction exit_function)
{
    // An empty function restores the default, so exit_ can be called without a test.
    exit_ = exit_function ? std::move(exit_function) : ExitFunction(exit_event_loop);
}

UpdateCheckWorker* UpdateWorkflow::worker() const
{
    return worker_;
}

bool UpdateWorkflow::check_running() const
{
    return worker_ && worker_->isRunning();
}

void UpdateWorkflow::check_for_updates_silently()
{
    try {
        // One check at a time: a call during a running check does nothing.
        if (check_running())
            return;
        auto* worker = new UpdateCheckWorker(QString::fromLatin1(CURRENT_VERSION), host_.server_client(),
                                             host_.parent_widget());
        connect(worker, &UpdateCheckWorker::result_ready, this, &UpdateWorkflow::on_update_check_result,
                Qt::QueuedConnection);
        connect(worker, &UpdateCheckWorker::finished_silent, this, &UpdateWorkflow::on_update_check_failed,
                Qt::QueuedConnection);
        connect(worker, &QThread::finished, this, [this, worker] { on_update_check_worker_finished(worker); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker_ = worker;
        worker->start();
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("检查更新失败: ") + QString::fromUtf8(error.what()));
    }
}

void UpdateWorkflow::on_update_check_result(const utils::Json& info)
{
    try {
        const QString current_version = QString::fromLatin1(CURRENT_VERSION);
        if (!api_client::should_prompt_software_update(info, current_version))
            return;
        // Declared outside the block so that it outlives the dialog, which is destroyed before its
        // parent window is closed.
        bool quit = false;
        {
            SoftwareUpdateDialog dialog(info, current_version, host_.parent_widget());
            host_.prompts().exec_dialog(dialog);
            quit = dialog.quit_requested();
        }
        if (quit)
            quit_for_forced_update();
    } catch (const std::exception& error) {
        host_.append_log_warning(LOG_TAG + QStringLiteral("检查更新失败: ") + QString::fromUtf8(error.what()));
    }
}

void UpdateWorkflow::on_update_check_failed()
{
    host_.append_log(LOG_TAG + QStringLiteral("无法连接更新服务器，请确认宝塔已部署最新 app 并重启服务"));
}

void UpdateWorkflow::on_update_check_worker_finished(const UpdateCheckWorker* worker)
{
    // Compares addresses, so that the late finish of an old worker does not clear the pointer to a
    // newer one.
    if (worker_ == worker)
        worker_ = nullptr;
}

void UpdateWorkflow::quit_for_forced_update()
{
    // The window is closed first, while the event loop is still running; exit_ follows even if the
    // window refuses to close.
    if (QWidget* window = host_.parent_widget())
        window->close();
    exit_(0);
}

}  // namespace tessivo::gui
