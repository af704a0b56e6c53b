#pragma once
// Background thread that sends one request for a manual in-depth review of
// a tracing result: the user's contact, the request text and an excerpt of
// the report on display. Each run emits exactly one of finished_ok and
// finished_error; the thread's own finished follows.
#include <QString>

#include "gui/workers/application_request_worker.h"

namespace tessivo::gui {

class ManualReviewApplyWorker : public ApplicationRequestWorker {
    Q_OBJECT

public:
    // The worker keeps its own copy of the server client.
    ManualReviewApplyWorker(const QString& contact_info, const QString& appeal_text,
                            const QString& report_excerpt,
                            const api_client::PayApiClient& api_client, QObject* parent = nullptr);

    const QString& contact_info() const { return contact_info_; }
    const QString& appeal_text() const { return appeal_text_; }
    const QString& report_excerpt() const { return report_excerpt_; }

protected:
    utils::Json submit(const api_client::PayApiClient& api_client,
                       const api_client::CancelCheck& cancel) const override;

private:
    QString contact_info_;
    QString appeal_text_;
    QString report_excerpt_;
};

}  // namespace tessivo::gui
