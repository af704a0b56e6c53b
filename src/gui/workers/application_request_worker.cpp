/*
 * Runs a subclass's submit() on the worker thread and turns its outcome, a reply or an exception,
 * into one signal.
 */
#include "gui/workers/application_request_worker.h"

#include <exception>

#include "gui/workers/application_reply.h"

namespace tessivo::gui {

ApplicationRequestWorker::ApplicationRequestWorker(const api_client::PayApiClient& api_client,
                                                   const QString& silent_failure, QObject* parent)
    : QThread(parent), api_client_(api_client), silent_failure_(silent_failure)
{
}

void ApplicationRequestWorker::run()
{
    try {
        // The check reads the thread's interruption flag each time it is called, so a later stop
        // request is seen too.
        const utils::Json reply = submit(api_client_, [this] { return isInterruptionRequested(); });
        if (application_accepted(reply))
            emit finished_ok();
        else
            emit finished_error(application_refusal_message(reply), api_client::is_network_failure(reply));
    } catch (const std::exception& error) {
        // An exception is not reported as a network failure; only a reply can be.
        emit finished_error(QString::fromUtf8(error.what()), false);
    } catch (...) {
        emit finished_error(silent_failure_, false);
    }
}

}  // namespace tessivo::gui
