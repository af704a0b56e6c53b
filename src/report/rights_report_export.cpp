/*
 * Turns an assessment of two images into a locked PDF on disk. The pages are laid out, the
 * certificate is attached, the document is rendered in memory, then merged and locked. Writing the
 * file comes last, so an exception on the way leaves a file at the destination as it was. The
 * functions that take a plain save_path lead to the one that takes a ReportDestination, which does
 * the work.
 */
#include "report/rights_report_export.h"

#include "report/certificate_attachment.h"
#include "report/pdf_lock.h"
#include "report/report_background.h"
#include "report/report_document.h"
#include "report/report_file_write.h"
#include "report/report_paths.h"
#include "report/rights_report_layout.h"

namespace tessivo::report {

RightsReportResult write_rights_report_pdf(const QString& save_path, const RightsReportInputs& inputs,
                                           const TraceAssessment& assessment)
{
    // A bare path means that an existing file may be replaced.
    return write_rights_report_pdf(ReportDestination{save_path, true}, inputs, assessment);
}

RightsReportResult write_rights_report_pdf(const ReportDestination& destination, const RightsReportInputs& inputs,
                                           const TraceAssessment& assessment)
{
    // A state given by the caller wins; classifying the record is the fallback.
    const evidence::EvidenceChainState chain_state =
        inputs.chain_state ? *inputs.chain_state : evidence::classify_evidence_chain_state(inputs.evidence);

    // Links are resolved first, so a save path that links to an existing file leads to the file
    // behind the link.
    const QString target = absolute_path(destination.path);
    prepare_output_folder(target);
    const QImage background = load_report_background();
    report_progress(inputs.progress_callback, 80, QStringLiteral("正在进行 PDF 排版与证书合并..."));

    ReportDocument doc;
    build_report_elements(doc, {.original_path = absolute_path(inputs.original_path),
                                .suspect_path = absolute_path(inputs.suspect_path),
                                .assessment = assessment,
                                .original_sha = inputs.original_sha,
                                .suspect_sha = inputs.suspect_sha,
                                .generated_at = inputs.generated_at,
                                .evidence = inputs.evidence,
                                .chain_state = chain_state});
    // Must come before render: an image certificate becomes a page of doc, while a PDF certificate
    // comes back as bytes and is merged during locking.
    const CertificateAttachment certificate = attach_blockchain_cert(doc, inputs.evidence, chain_state, inputs.cancel);
    const QByteArray report_pdf = doc.render(background);

    report_progress(inputs.progress_callback, 95, QStringLiteral("正在对报告进行防篡改加密..."));
    QList<QByteArray> appended;
    if (!certificate.pdf.isEmpty())
        appended.append(certificate.pdf);
    const LockedReport locked = inputs.locker ? inputs.locker(report_pdf, appended)
                                              : lock_report_pdf(report_pdf, appended, inputs.cancel);
    // A stop on the way left a report without what it was to hold: the file
    // chosen stays as it was.
    if (inputs.cancel && inputs.cancel())
        throw ReportCancelled();
    const QString saved = write_report_file({target, destination.replace}, locked.data);

    RightsReportResult result;
    result.saved_path = saved;
    result.assessment = assessment;
    result.page_count = locked.page_count;
    // An image page is already part of the rendered report; a PDF counts only if locking left no
    // document out.
    result.certificate_included = certificate.image_page || (!certificate.pdf.isEmpty() && locked.left_out.isEmpty());
    // Only a confirmed record gets a note, and reasons from the merge go before the one from the
    // attachment step.
    if (!result.certificate_included && chain_state == evidence::EvidenceChainState::CONFIRMED && inputs.evidence)
        result.certificate_note = !locked.left_out.isEmpty() ? locked.left_out.join(QStringLiteral("；"))
                                                             : certificate.missing_reason;
    return result;
}

RightsReportResult export_rights_report_pdf(const QString& save_path, const RightsReportInputs& inputs)
{
    const TraceAssessment assessment = run_trace_assessment({.original_path = inputs.original_path,
                                                             .suspect_path = inputs.suspect_path,
                                                             .original_sha = inputs.original_sha,
                                                             .suspect_sha = inputs.suspect_sha,
                                                             .progress_callback = inputs.progress_callback});
    return write_rights_report_pdf(save_path, inputs, assessment);
}

}  // namespace tessivo::report
