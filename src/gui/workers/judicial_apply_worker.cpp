#include "gui/workers/judicial_apply_worker.h"

#include <exception>

#include "gui/workers/application_reply.h"

namespace tessivo::gui {

JudicialForensicsApplyWorker::JudicialForensicsApplyWorker(const JudicialRequest& request,
                                                           const api_client::PayApiClient& api_client,
                                                           QObject* parent)
    : QThread(parent), request_(request), api_client_(api_client)
{
}

void JudicialForensicsApplyWorker::run()
{
    try {
        const utils::Json reply = api_client_.submit_judicial_apply(
            request_.web_url, request_.title, request_.request_type, request_.contact_info,
            [this] { return isInterruptionRequested(); });
        if (application_accepted(reply))
            emit finished_ok();
        else
            emit finished_error(application_refusal_message(reply));
    } catch (const std::exception& error) {
        emit finished_error(QString::fromUtf8(error.what()));
    } catch (...) {
        emit finished_error(QStringLiteral("提交失败"));
    }
}

}  // namespace tessivo::gui
