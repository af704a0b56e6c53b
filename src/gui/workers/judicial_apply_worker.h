#pragma once
// Background thread that sends one judicial-forensics request (the web
// address to preserve, the task's title, the kind of capture, the contact)
// to the maker's server. The values go out as given. Each run emits exactly
// one of finished_ok and finished_error; the thread's own finished follows.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"

namespace tessivo::gui {

struct JudicialRequest {
    QString web_url;
    QString title;
    QString request_type;
    QString contact_info;
};

class JudicialForensicsApplyWorker : public QThread {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    JudicialForensicsApplyWorker(const JudicialRequest& request,
                                 const api_client::PayApiClient& api_client,
                                 QObject* parent = nullptr);

    const JudicialRequest& request() const { return request_; }

signals:
    // The server accepted the request.
    void finished_ok();
    // Why it was not accepted, for the user.
    void finished_error(const QString& message);

protected:
    void run() override;

private:
    JudicialRequest request_;
    api_client::PayApiClient api_client_;
};

}  // namespace tessivo::gui
