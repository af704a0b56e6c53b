/*
 * Runs one blocking task query on its own thread and turns its outcome, a reply or an exception,
 * into a signal that also carries the task's id.
 */
#include "gui/workers/pending_task_query_worker.h"

#include <exception>

namespace tessivo::gui {

PendingTaskQueryWorker::PendingTaskQueryWorker(const QString& task_id,
                                               const api_client::PayApiClient& api_client,
                                               QObject* parent)
    : QThread(parent), task_id_(task_id), api_client_(api_client)
{
}

void PendingTaskQueryWorker::run()
{
    try {
        const utils::Json reply =
            api_client_.query_quarvo_task(task_id_, [this] { return isInterruptionRequested(); });
        emit replied(task_id_, reply);
    } catch (const std::exception& failure) {
        // An exception leaving run() would end the whole program, so both handlers turn it into
        // failed.
        emit failed(task_id_, QString::fromUtf8(failure.what()));
    } catch (...) {
        emit failed(task_id_, QStringLiteral("未知错误"));
    }
}

}  // namespace tessivo::gui
