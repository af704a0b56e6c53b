#include "gui/workers/server_request_worker.h"

#include <exception>
#include <utility>

namespace tessivo::gui {

ServerRequestWorker::ServerRequestWorker(const api_client::PayApiClient& api_client, Request request,
                                         QObject* parent)
    : QThread(parent), api_client_(api_client), request_(std::move(request))
{
}

void ServerRequestWorker::run()
{
    try {
        const utils::Json reply = request_(api_client_, [this] { return isInterruptionRequested(); });
        emit replied(reply);
    } catch (const std::exception& failure) {
        emit failed(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit failed(QStringLiteral("未知错误"));
    }
}

}  // namespace tessivo::gui
