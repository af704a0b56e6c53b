#pragma once
// Background thread that sends one judicial-forensics request (the web
// address to preserve, the task's title, the kind of capture, the contact)
// to the maker's server. The values go out as given. Each run emits exactly
// one of finished_ok and finished_error; the thread's own finished follows.
#include <QString>

#include "gui/workers/application_request_worker.h"

namespace tessivo::gui {

struct JudicialRequest {
    QString web_url;
    QString title;
    QString request_type;
    QString contact_info;
};

class JudicialForensicsApplyWorker : public ApplicationRequestWorker {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    JudicialForensicsApplyWorker(const JudicialRequest& request,
                                 const api_client::PayApiClient& api_client,
                                 QObject* parent = nullptr);

    const JudicialRequest& request() const { return request_; }

protected:
    utils::Json submit(const api_client::PayApiClient& api_client,
                       const api_client::CancelCheck& cancel) const override;

private:
    JudicialRequest request_;
};

}  // namespace tessivo::gui
