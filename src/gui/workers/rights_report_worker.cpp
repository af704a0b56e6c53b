#include "gui/workers/rights_report_worker.h"

#include <QMetaType>

#include <exception>
#include <utility>

namespace tessivo::gui {

RightsReportWorker::RightsReportWorker(const QString& save_path, report::RightsReportInputs inputs,
                                       QObject* parent)
    : QThread(parent), save_path_(save_path), inputs_(std::move(inputs))
{
    qRegisterMetaType<report::TraceAssessment>();
    inputs_.progress_callback = [this](int percent, const QString& message) { emit progress_signal(percent, message); };
    inputs_.cancel = [this] { return isInterruptionRequested(); };
}

void RightsReportWorker::run()
{
    try {
        const report::TraceAssessment assessment = report::export_rights_report_pdf(save_path_, inputs_).assessment;
        emit finished_ok(assessment, save_path_);
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QString());
    }
}

}  // namespace tessivo::gui
