#include "gui/workers/rights_report_worker.h"

#include <QMetaType>

#include <exception>

#include "report/rights_report_export.h"

namespace tessivo::gui {

RightsReportWorker::RightsReportWorker(RightsReportJob job, QObject* parent)
    : QThread(parent), job_(std::move(job))
{
    qRegisterMetaType<report::TraceAssessment>();
}

void RightsReportWorker::run()
{
    try {
        report::RightsReportInputs inputs{
            .original_path = job_.original_path,
            .suspect_path = job_.suspect_path,
            .original_sha = job_.original_sha,
            .suspect_sha = job_.suspect_sha,
            .generated_at = job_.generated_at,
            .evidence = job_.evidence,
            .chain_state = job_.chain_state,
            .progress_callback = [this](int percent, const QString& message) { emit progress_signal(percent, message); },
            .cancel = [this] { return isInterruptionRequested(); },
        };
        const report::TraceAssessment assessment = report::export_rights_report_pdf(job_.save_path, inputs);
        emit finished_ok(assessment, job_.save_path);
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QString());
    }
}

}  // namespace tessivo::gui
