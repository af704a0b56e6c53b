/*
 * Makes one update query on a thread of its own and turns its outcome into at most one signal. A
 * non-empty JSON object gives result_ready, a missing, empty or other value finished_silent, and
 * an exception leaves the run without a signal.
 */
#include "gui/workers/update_check_worker.h"

#include <QDebug>

#include <exception>
#include <optional>

namespace tessivo::gui {

UpdateCheckWorker::UpdateCheckWorker(const QString& current_version,
                                     const api_client::PayApiClient& api_client, QObject* parent)
    : QThread(parent), current_version_(current_version), api_client_(api_client)
{
}

void UpdateCheckWorker::run()
{
    std::optional<utils::Json> info;
    try {
        // The cancel check reads this thread's interruption flag, which is how a stop requested
        // from outside reaches the request.
        info = api_client_.fetch_update_info(current_version_,
                                             [this] { return isInterruptionRequested(); });
    } catch (const std::exception& error) {
        qWarning().noquote() << "update check skipped:" << QString::fromUtf8(error.what());
        return;
    } catch (...) {
        return;
    }
    if (info && info->is_object() && !info->empty())
        emit result_ready(*info);
    else
        emit finished_silent();
}

}  // namespace tessivo::gui
