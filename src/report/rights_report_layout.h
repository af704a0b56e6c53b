#pragma once
// What the rights report says and in which order: page 1 (title, number,
// time, verdict, conclusion, chain line, the two images) and page 2 (the data
// table and the disclaimer).
#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "report/report_document.h"
#include "report/trace_assessment.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace tessivo::report {

struct RightsReportContent {
    QString original_path;  // absolute
    QString suspect_path;   // absolute
    TraceAssessment assessment;
    QString original_sha;
    QString suspect_sha;
    QString generated_at;
    std::optional<evidence::EvidenceRecord> evidence;
    evidence::EvidenceChainState chain_state = evidence::EvidenceChainState::NONE;
};

// Lays out pages 1 and 2 into doc. Throws "无法读取图片: " + path for an image
// that is missing or cannot be decoded.
void build_report_elements(ReportDocument& doc, const RightsReportContent& content);

QString verdict_summary(const TraceAssessment& assessment);
QString format_similarity_for_report(const TraceAssessment& assessment);
QString report_serial(const QString& generated_at);
QString blockchain_line(const std::optional<evidence::EvidenceRecord>& evidence,
                        evidence::EvidenceChainState chain_state);
// The drawing of a w x h pixel image in the 170 pt box: the longer side 170 pt.
QSizeF compare_image_size(const QSize& pixels);

}  // namespace tessivo::report
