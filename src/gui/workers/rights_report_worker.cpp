/*
 * Writes the report on its own thread; how the export ends picks the closing signal.
 */
#include "gui/workers/rights_report_worker.h"

#include <QMetaType>

#include <exception>
#include <utility>

namespace tessivo::gui {

// A plain path becomes a destination with replace set, so finished_ok gives back the path that was
// passed.
RightsReportWorker::RightsReportWorker(const QString& save_path, report::RightsReportInputs inputs,
                                       report::TraceAssessment assessment, QObject* parent)
    : RightsReportWorker(report::ReportDestination{save_path, true}, std::move(inputs), std::move(assessment), parent)
{
}

RightsReportWorker::RightsReportWorker(const report::ReportDestination& destination, report::RightsReportInputs inputs,
                                       report::TraceAssessment assessment, QObject* parent)
    : QThread(parent), destination_(destination), inputs_(std::move(inputs)), assessment_(std::move(assessment))
{
    qRegisterMetaType<report::RightsReportResult>();
    // Both callbacks hold this worker's address, so a copy of inputs() must not call them once the
    // worker is gone.
    inputs_.progress_callback = [this](int percent, const QString& message) { emit progress_signal(percent, message); };
    inputs_.cancel = [this] { return isInterruptionRequested(); };
}

void RightsReportWorker::run()
{
    try {
        const report::RightsReportResult result =
            report::write_rights_report_pdf(destination_, inputs_, assessment_);
        // Without replace the name may differ from the one asked for, and only the result knows
        // it.
        emit finished_ok(result, destination_.replace ? destination_.path : result.saved_path);
    } catch (const report::ReportCancelled&) {
        // Kept ahead of the general handlers, which would report a stop as an error.
        emit cancelled();
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QString());
    }
}

}  // namespace tessivo::gui
