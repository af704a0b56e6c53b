/*
 * Looks up a remembered task through a background query and turns the answer into a log line, a
 * cleared marker or silence. The recovery slot creates the worker and connects its signals before
 * starting it; the reply and failure handlers then run from this object's event loop, where they
 * may touch the page. The worker pointer is the shared state: it blocks a second query, lets the
 * reply handler notice an interruption, and is emptied when the thread finishes.
 */
#include "gui/workflows/pending_task_recovery_workflow.h"

#include <exception>

#include "api_client/pay_api_client.h"
#include "gui/main_window_constants.h"
#include "gui/pages/image_trace_page.h"
#include "gui/workers/pending_task_query_worker.h"
#include "gui/workers/trace_reply.h"
#include "utils/app_config.h"

namespace tessivo::gui {

namespace {

const QString FAILED_PREFIX = QStringLiteral("[溯源] 恢复检查未完成任务失败: ");

}  // namespace

PendingTaskRecoveryWorkflow::PendingTaskRecoveryWorkflow(WorkflowHost& host, QuarvoPage& page,
                                                         QObject* parent)
    : QObject(parent), host_(host), page_(page)
{
}

QList<HeldWorker> PendingTaskRecoveryWorkflow::held_workers() const
{
    return {{worker_, WORKER_STOP_WAIT_MS}};
}

PendingTaskQueryWorker* PendingTaskRecoveryWorkflow::worker() const
{
    return worker_;
}

bool PendingTaskRecoveryWorkflow::query_running() const
{
    // The pointer is tested first because it turns null once the worker object is deleted.
    return worker_ && worker_->isRunning();
}

void PendingTaskRecoveryWorkflow::recover_pending_quarvo_task()
{
    try {
        if (page_.running_trace_worker() || query_running())
            return;
        const QString task = utils::get_pending_quarvo_task();
        if (task.isEmpty())
            return;
        auto* worker = new PendingTaskQueryWorker(task, host_.server_client(), host_.parent_widget());
        connect(worker, &PendingTaskQueryWorker::replied, this, &PendingTaskRecoveryWorkflow::on_replied,
                Qt::QueuedConnection);
        connect(worker, &PendingTaskQueryWorker::failed, this,
                [this](const QString&, const QString& message) { on_failed(message); }, Qt::QueuedConnection);
        // This thread-end handler drops the pointer, and the next connection deletes the worker,
        // so neither the reply nor the failure handler has to release anything.
        connect(worker, &QThread::finished, this, [this, worker] { on_worker_finished(worker); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker_ = worker;
        worker->start();
    } catch (const std::exception& failure) {
        log_warning(FAILED_PREFIX + QString::fromUtf8(failure.what()));
    }
}

void PendingTaskRecoveryWorkflow::on_replied(const QString& task_id, const nlohmann::ordered_json& reply)
{
    try {
        // A window closing meanwhile interrupted the query: nothing more to say.
        if (worker_ && worker_->isInterruptionRequested())
            return;
        // The order of the branches decides mixed replies. Code 200 with status "processing" fails
        // the first two tests and gives the hint to look later; code 500 with status "processing"
        // stops at the second and says nothing; code 200 with an unknown status matches no branch,
        // so the marker stays and nothing is logged.
        const auto code = trace_reply::code_of(reply);
        const QString status = trace_reply::status_of(trace_reply::data_of(reply));
        if (code == 200 && status == QLatin1String("success")) {
            // Clearing comes before the message: if it throws, the warning below is logged in
            // place of the success line.
            utils::clear_pending_quarvo_task_if(task_id);
            log(QStringLiteral("[溯源] 检测到上次任务已成功完成，可在「溯源历史」中导出报告。"));
        } else if (status == QLatin1String("failed") || code == 500) {
            return;
        } else if (code == 202 || !code || status == QLatin1String("pending") ||
                   status == QLatin1String("processing")) {
            log(QStringLiteral("[溯源] 上次仍有任务在云端排队/分析中，请稍后在「溯源历史」查看。"));
        } else if (code == -1) {
            // No usable reply came: the task stays remembered for the next start.
            log_warning(FAILED_PREFIX +
                        trace_reply::text_of_fields(reply, {"msg", "message"}, QStringLiteral("网络请求失败")));
        }
    } catch (const std::exception& failure) {
        log_warning(FAILED_PREFIX + QString::fromUtf8(failure.what()));
    }
}

void PendingTaskRecoveryWorkflow::on_failed(const QString& message)
{
    log_warning(FAILED_PREFIX + message);
}

void PendingTaskRecoveryWorkflow::on_worker_finished(const PendingTaskQueryWorker* worker)
{
    // A new query can start once the old thread has stopped but before its finish signal is
    // handled. The comparison keeps that late signal from clearing the newer worker's pointer.
    if (worker_ == worker)
        worker_ = nullptr;
}

void PendingTaskRecoveryWorkflow::log(const QString& line)
{
    host_.append_log(line);
    page_.append_log(line);
}

void PendingTaskRecoveryWorkflow::log_warning(const QString& line)
{
    host_.append_log_warning(line);
    page_.append_log(line);
}

}  // namespace tessivo::gui
