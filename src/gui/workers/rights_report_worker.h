#pragma once
// Background thread that writes one rights report from an assessment already
// made: the layout, the certificate and the locked PDF, off the window's
// thread. It takes every input in its constructor, touches no widget and
// ends with exactly one of finished_ok, error or cancelled, after any
// number of progress_signal. A stop request ends the certificate lookup,
// download or merge early, and the report is then not written.
#include <QObject>
#include <QString>
#include <QThread>

#include "report/rights_report_export.h"
#include "report/trace_assessment.h"

namespace tessivo::gui {

class RightsReportWorker : public QThread {
    Q_OBJECT

public:
    // The worker reports the progress and takes stop requests itself: the
    // callbacks of `inputs` for both are replaced.
    RightsReportWorker(const QString& save_path, report::RightsReportInputs inputs,
                       report::TraceAssessment assessment, QObject* parent = nullptr);
    // Writes to a destination that may have to take a free name of its own:
    // finished_ok then gives the name taken.
    RightsReportWorker(const report::ReportDestination& destination, report::RightsReportInputs inputs,
                       report::TraceAssessment assessment, QObject* parent = nullptr);

    const QString& save_path() const { return destination_.path; }
    const report::RightsReportInputs& inputs() const { return inputs_; }

signals:
    // The report was written, locked and saved at saved_path.
    void finished_ok(const tessivo::report::RightsReportResult& result, const QString& saved_path);
    // The export failed; the error's text (may be empty).
    void error(const QString& message);
    // A stop request ended the run before the report was written: nothing was.
    void cancelled();
    void progress_signal(int percent, const QString& message);

protected:
    void run() override;

private:
    report::ReportDestination destination_;
    report::RightsReportInputs inputs_;
    report::TraceAssessment assessment_;
};

}  // namespace tessivo::gui
