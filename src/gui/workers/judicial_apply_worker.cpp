/*
 * Supplies the request-specific part of an ApplicationRequestWorker: the constructor stores the
 * request, and submit() passes its four fields to the server client.
 */
#include "gui/workers/judicial_apply_worker.h"

namespace tessivo::gui {

JudicialForensicsApplyWorker::JudicialForensicsApplyWorker(const JudicialRequest& request,
                                                           const api_client::PayApiClient& api_client,
                                                           QObject* parent)
    : ApplicationRequestWorker(api_client, QStringLiteral("提交失败"), parent), request_(request)
{
}

utils::Json JudicialForensicsApplyWorker::submit(const api_client::PayApiClient& api_client,
                                                 const api_client::CancelCheck& cancel) const
{
    // Handing cancel on lets the client call see a cancellation; nothing in this method checks it.
    return api_client.submit_judicial_apply(request_.web_url, request_.title, request_.request_type,
                                            request_.contact_info, cancel);
}

}  // namespace tessivo::gui
