#pragma once
// Background thread that makes one request of the maker's server off the
// window's thread (the single-image evidence upload, a certificate lookup)
// with its own copy of the server client. Each run emits replied exactly
// once: the client's reply, a network failure included; a request that
// raised answers as a network failure with its message ({"code": -1,
// "message": ...}). The thread's own finished follows. A stop request ends
// the request in progress.
#include <QThread>

#include <functional>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class ServerRequestWorker : public QThread {
    Q_OBJECT

public:
    using Request = std::function<utils::Json(const api_client::PayApiClient&, const api_client::CancelCheck&)>;

    ServerRequestWorker(const api_client::PayApiClient& api_client, Request request, QObject* parent = nullptr);

signals:
    void replied(const nlohmann::ordered_json& reply);

protected:
    void run() override;

private:
    api_client::PayApiClient api_client_;
    Request request_;
};

}  // namespace tessivo::gui
