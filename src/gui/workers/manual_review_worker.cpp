/*
 * Fills in the sending step of an ApplicationRequestWorker for a manual review: three texts are
 * stored at construction and passed on by submit().
 */
#include "gui/workers/manual_review_worker.h"

namespace tessivo::gui {

ManualReviewApplyWorker::ManualReviewApplyWorker(const QString& contact_info,
                                                 const QString& appeal_text,
                                                 const QString& report_excerpt,
                                                 const api_client::PayApiClient& api_client,
                                                 QObject* parent)
    : ApplicationRequestWorker(api_client, QString(), parent),
      contact_info_(contact_info),
      appeal_text_(appeal_text),
      report_excerpt_(report_excerpt)
{
}

// Reads only members set at construction and catches nothing, so an exception from the client
// reaches the caller of submit().
utils::Json ManualReviewApplyWorker::submit(const api_client::PayApiClient& api_client,
                                            const api_client::CancelCheck& cancel) const
{
    return api_client.submit_quarvo_manual_review_apply(contact_info_, appeal_text_, report_excerpt_, cancel);
}

}  // namespace tessivo::gui
