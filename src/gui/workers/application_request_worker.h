#pragma once
// Background thread that sends one request for a service (manual review,
// judicial forensics) to the maker's server and reads its answer as
// application_reply.h does. Each run emits exactly one of finished_ok and
// finished_error; the thread's own finished follows. A stop request ends
// the request in progress.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class ApplicationRequestWorker : public QThread {
    Q_OBJECT

signals:
    // The server accepted the request.
    void finished_ok();
    // Why it was not accepted, for the user; network_failure tells a request
    // that never reached the server (no reply came) from one that the server
    // answered and refused or answered with something unusable.
    void finished_error(const QString& message, bool network_failure);

protected:
    // The worker keeps its own copy of the server client. silent_failure is
    // the message of a failure that comes without an error of its own.
    ApplicationRequestWorker(const api_client::PayApiClient& api_client, const QString& silent_failure,
                             QObject* parent);

    void run() final;
    // Sends the request and returns the server's reply.
    virtual utils::Json submit(const api_client::PayApiClient& api_client,
                               const api_client::CancelCheck& cancel) const = 0;

private:
    api_client::PayApiClient api_client_;
    QString silent_failure_;
};

}  // namespace tessivo::gui
