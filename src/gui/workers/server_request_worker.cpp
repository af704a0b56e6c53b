/*
 * Runs a request handed in as a function on its own thread and shapes an exception like a reply,
 * so that receivers need one path only.
 */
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
    utils::Json reply;
    try {
        reply = request_(api_client_, [this] { return isInterruptionRequested(); });
    } catch (const std::exception& failure) {
        reply = {{"code", -1}, {"message", failure.what()}};
    } catch (...) {
        reply = {{"code", -1}, {"message", "未知错误"}};
    }
    // Emitted outside the try, so an exception from a directly connected slot cannot cause a
    // second replied.
    emit replied(reply);
}

}  // namespace tessivo::gui
