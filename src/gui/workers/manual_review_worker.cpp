#include "gui/workers/manual_review_worker.h"

#include <exception>

#include "gui/workers/application_reply.h"

namespace tessivo::gui {

ManualReviewApplyWorker::ManualReviewApplyWorker(const QString& contact_info,
                                                 const QString& appeal_text,
                                                 const QString& report_excerpt,
                                                 const api_client::PayApiClient& api_client,
                                                 QObject* parent)
    : QThread(parent),
      contact_info_(contact_info),
      appeal_text_(appeal_text),
      report_excerpt_(report_excerpt),
      api_client_(api_client)
{
}

void ManualReviewApplyWorker::run()
{
    try {
        const utils::Json reply = api_client_.submit_quarvo_manual_review_apply(
            contact_info_, appeal_text_, report_excerpt_, [this] { return isInterruptionRequested(); });
        if (application_accepted(reply))
            emit finished_ok();
        else
            emit finished_error(application_refusal_message(reply));
    } catch (const std::exception& error) {
        emit finished_error(QString::fromUtf8(error.what()));
    } catch (...) {
        emit finished_error(QString());
    }
}

}  // namespace tessivo::gui
