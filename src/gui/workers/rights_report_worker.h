#pragma once
// Background thread of one rights report: the two-way watermark comparison
// and the locked PDF export, off the window's thread. It takes every input in
// its constructor, touches no widget and ends with exactly one of
// finished_ok or error, after any number of progress_signal. A stop request
// ends the certificate lookup or download early (the report then goes
// without the certificate).
#include <QObject>
#include <QString>
#include <QThread>

#include <optional>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "report/trace_assessment.h"

namespace tessivo::gui {

struct RightsReportJob {
    QString save_path;
    QString original_path;
    QString suspect_path;
    QString original_sha;
    QString suspect_sha;
    QString generated_at;
    std::optional<evidence::EvidenceRecord> evidence = std::nullopt;
    std::optional<evidence::EvidenceChainState> chain_state = std::nullopt;
};

class RightsReportWorker : public QThread {
    Q_OBJECT

public:
    explicit RightsReportWorker(RightsReportJob job, QObject* parent = nullptr);

    const RightsReportJob& job() const { return job_; }

signals:
    // The report was written, locked and saved at saved_path.
    void finished_ok(const tessivo::report::TraceAssessment& assessment, const QString& saved_path);
    // The analysis or the export failed; the error's text (may be empty).
    void error(const QString& message);
    void progress_signal(int percent, const QString& message);

protected:
    void run() override;

private:
    RightsReportJob job_;
};

}  // namespace tessivo::gui
