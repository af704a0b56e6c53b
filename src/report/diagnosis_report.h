#pragma once
// The tracing diagnosis report: the tracing service's Markdown laid out as a
// locked A4 PDF on the report background (title, time line, the converted
// body, disclaimer). Usable from any thread once the report font is
// registered. Text from the service is never read as markup: a tag in it
// prints as written, and only http/https link targets become links.
#include "report/report_document.h"
#include "report/report_file_write.h"

#include <QList>
#include <QString>

namespace tessivo::report {

inline constexpr double QUARVO_PDF_BODY_PT = 14;
inline constexpr double QUARVO_PDF_H2_PT = 16;
inline constexpr double QUARVO_PDF_H3_PT = 14;
inline constexpr const char* QUARVO_DIAGNOSIS_LEGAL =
    "免责声明：本报告由「Tessivo」图像溯源引擎依据用户提交的检材自动生成，仅供版权溯源、平台投诉及内部取证参考，"
    "不构成司法机关的正式法律认定意见。";

// One element of the report body: a paragraph of runs in a style
// ("QuarvoBody", "QuarvoH2", "QuarvoH3", "QuarvoBullet") or a vertical space.
struct ReportBlock {
    bool is_space = false;
    double space_pt = 0;
    QString style;
    QList<TextRun> runs;
    QString text() const;  // the runs' texts joined
};

// Unified line ends, surrounding white space removed, and a code fence that
// opens the whole text dropped with its closing fences.
QString normalize_quarvo_markdown(const QString& markdown);
// One line as runs: bold runs, http/https links (percent-encoded targets),
// other links as their literal text.
QList<TextRun> inline_markdown_runs(const QString& line);
QList<ReportBlock> markdown_to_report_blocks(const QString& markdown);
// The paragraph style of a block style name, derived from body.
ParagraphStyle quarvo_style(const QString& name, const ParagraphStyle& body);
// The four block styles by name, derived from the body style of base.
StyleSheet quarvo_styles(const StyleSheet& base);

// Writes the locked report at save_path (folders created); generated_at
// empty means now. Every failure is raised; an existing file at save_path
// stays as it was.
void export_quarvo_diagnosis_pdf(const QString& save_path, const QString& markdown,
                                 const QString& generated_at = QString());
// The same to a destination; returns the path written. Nothing carries the
// report's name before the locked document is complete.
QString export_quarvo_diagnosis_pdf(const ReportDestination& destination, const QString& markdown,
                                    const QString& generated_at = QString());

}  // namespace tessivo::report
