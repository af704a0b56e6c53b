#include "gui/workers/rights_report_worker.h"

#include <QMetaType>

#include <exception>
#include <utility>

namespace tessivo::gui {

RightsReportWorker::RightsReportWorker(const QString& save_path, report::RightsReportInputs inputs,
                                       report::TraceAssessment assessment, QObject* parent)
    : QThread(parent), save_path_(save_path), inputs_(std::move(inputs)), assessment_(std::move(assessment))
{
    qRegisterMetaType<report::RightsReportResult>();
    inputs_.progress_callback = [this](int percent, const QString& message) { emit progress_signal(percent, message); };
    inputs_.cancel = [this] { return isInterruptionRequested(); };
}

void RightsReportWorker::run()
{
    try {
        const report::RightsReportResult result = report::write_rights_report_pdf(save_path_, inputs_, assessment_);
        emit finished_ok(result, save_path_);
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QString());
    }
}

}  // namespace tessivo::gui
