#pragma once
// The rights-protection report from an original image and a suspect copy:
// the assessment, pages 1 and 2 on the background, the chain certificate,
// locked and written to save_path in one atomic replace.
#include "api_client/http_transport.h"
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "report/pdf_lock.h"
#include "report/report_file_write.h"
#include "report/trace_assessment.h"
#include "utils/errors.h"

#include <QByteArray>
#include <QMetaType>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tessivo::report {

struct RightsReportInputs {
    QString original_path;
    QString suspect_path;
    QString original_sha;
    QString suspect_sha;
    QString generated_at;
    std::optional<evidence::EvidenceRecord> evidence = std::nullopt;
    std::optional<evidence::EvidenceChainState> chain_state = std::nullopt;
    ProgressCallback progress_callback = {};
    // Stops the certificate lookup and download early (the report then goes
    // without the certificate).
    api_client::CancelCheck cancel = {};
    // Merges and locks the laid-out report with the certificate documents;
    // lock_report_pdf when empty (tests put a failing one here).
    std::function<LockedReport(const QByteArray&, const QList<QByteArray>&)> locker = {};
};

// A report stopped (its cancel check answered true) before it was written:
// nothing was written, and a file at the destination stays as it was.
struct ReportCancelled : RuntimeError {
    ReportCancelled() : RuntimeError("报告生成已取消，未写入文件") {}
};

// What was written.
struct RightsReportResult {
    TraceAssessment assessment;
    int page_count = 0;  // pages of the written file
    bool certificate_included = false;
    // Why a confirmed record's certificate is not in the file; empty otherwise.
    QString certificate_note;
    QString saved_path;  // absolute
};

// The report of an assessment already made: progress 80 (layout) and 95
// (locking). Nothing reaches save_path until the locked document is
// complete; on any failure an existing file there stays as it was. A report
// cancelled on the way (a certificate lookup or merge cut short) is not
// written: ReportCancelled. Every error reaches the caller.
RightsReportResult write_rights_report_pdf(const QString& save_path, const RightsReportInputs& inputs,
                                           const TraceAssessment& assessment);
// The same to a destination; the result's saved_path is the file written.
RightsReportResult write_rights_report_pdf(const ReportDestination& destination, const RightsReportInputs& inputs,
                                           const TraceAssessment& assessment);

// The assessment (progress 10, 40, 70), then write_rights_report_pdf.
RightsReportResult export_rights_report_pdf(const QString& save_path, const RightsReportInputs& inputs);

}  // namespace tessivo::report

Q_DECLARE_METATYPE(tessivo::report::RightsReportResult)
