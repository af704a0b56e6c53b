/*
 * Lays out the rights report as two pages of a ReportDocument: summary lines with the two images
 * side by side, then a data table and the disclaimer. build_report_elements decodes both images
 * and then adds spaces, paragraphs and tables, so the order of its calls is the order on paper.
 * Small text functions turn the assessment and the chain state into the wording of single lines
 * and cells, and make_styles supplies their looks.
 */
#include "report/rights_report_layout.h"

#include "report/report_constants.h"
#include "report/report_images.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tessivo::report {

namespace {

const QString NO_SIGNATURE = QStringLiteral("（未提取到有效签名）");

// A signature found, a reading that may be wrong, or neither.
QString signature_cell_text(const QString& signature, const QString& uncertain)
{
    if (!signature.isEmpty())
        return signature;
    if (!uncertain.isEmpty())
        return QStringLiteral("疑似签名 ") + uncertain + QStringLiteral("（读取可信度低，可能有误读）");
    return NO_SIGNATURE;
}

TableCell image_cell(const QString& path)
{
    // The drawn size is worked out from the header before decoding, so that the decoder can scale
    // down at once. A 4000 x 3000 image is drawn at 170 x 127.5 pt and needs at most 709 x 532
    // pixels at 300 dpi.
    const QString absolute = require_image_file(path);
    const QSizeF size = compare_image_size(image_file_pixel_size(absolute));
    TableCell cell;
    cell.image = read_image_for_drawing(absolute, size);
    cell.image_size_pt = size;
    return cell;
}

TableCell text_cell(const QString& text, const ParagraphStyle& style, QColor background = {})
{
    TableCell cell;
    cell.text = text;
    cell.style = style;
    cell.background = background;
    return cell;
}

}  // namespace

QSizeF compare_image_size(const QSize& pixels)
{
    // An empty size gets the full square, which also keeps zero out of the divisions below.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return QSizeF(COMPARE_IMAGE_PT, COMPARE_IMAGE_PT);
    // The smaller factor keeps the proportions and fits both sides. It may exceed 1: 85 x 34
    // pixels grow to 170 x 68 pt.
    const double factor = std::min(COMPARE_IMAGE_PT / pixels.width(), COMPARE_IMAGE_PT / pixels.height());
    return QSizeF(pixels.width() * factor, pixels.height() * factor);
}

QString verdict_summary(const TraceAssessment& assessment)
{
    // Cases A and B are verdicts in themselves; any other case needs conclusive to tell "nothing
    // found" from "could not be compared".
    if (assessment.case_id == QLatin1String("A") || assessment.case_id == QLatin1String("B"))
        return QStringLiteral("判定结果：高度疑似盗用");
    // A comparison that could not be made clears no one.
    if (!assessment.conclusive)
        return QStringLiteral("判定结果：无法比对（") + assessment.inconclusive_reason + QStringLiteral("）");
    // Whole percent, with halves going to the even number in the default rounding mode. Two
    // 8-character signatures with 5 matching characters give 0.625: 62% here, but 62.5% in the
    // data table.
    const long long percent = static_cast<long long>(std::nearbyint(assessment.similarity * 100));
    return QStringLiteral("判定结果：未发现侵权（双向特征相似度 ") + QString::number(percent) + QStringLiteral("%）");
}

QString format_similarity_for_report(const TraceAssessment& assessment)
{
    if (!assessment.conclusive)
        return QStringLiteral("无法比对（") + assessment.inconclusive_reason + QStringLiteral("）");
    return QString::number(assessment.similarity * 100, 'f', 1) + QStringLiteral("%（跨维度综合比对）");
}

QString report_serial(const QString& generated_at)
{
    QString digits;
    // Separators drop out, so 12:34:56 gives RX-123456. Digits past the fourteenth are cut, and a
    // text without digits gives RX-000000.
    for (const QChar c : generated_at)
        if (c.isDigit())
            digits.append(c);
    if (digits.isEmpty())
        digits = QStringLiteral("000000");
    return QStringLiteral("RX-") + digits.left(14);
}

QString blockchain_line(const std::optional<evidence::EvidenceRecord>& evidence,
                        evidence::EvidenceChainState chain_state)
{
    // The confirmed line needs the record as well, for its evId; without one the last line is
    // returned.
    if (chain_state == evidence::EvidenceChainState::CONFIRMED && evidence)
        return QStringLiteral("区块链存证：已确权 · evId ") + evidence->cert_id();
    if (chain_state == evidence::EvidenceChainState::PENDING)
        return QStringLiteral("区块链存证：上链确权中（证书生成中）");
    return QStringLiteral("区块链存证：未开启");
}

void build_report_elements(ReportDocument& doc, const RightsReportContent& content)
{
    const StyleSheet styles = make_styles();
    const TraceAssessment& a = content.assessment;
    // Both images are decoded before anything is laid out.
    const TableCell original_image = image_cell(content.original_path);
    // An image that cannot be read throws by this point, before this function has added anything
    // to doc.
    const TableCell suspect_image = image_cell(content.suspect_path);

    doc.add_space(40);
    doc.add_paragraph(QStringLiteral("数字图像溯源技术分析报告"), styles["title"]);
    doc.add_space(16);
    doc.add_paragraph(QStringLiteral("报告编号：") + report_serial(content.generated_at), styles["body"]);
    doc.add_paragraph(QStringLiteral("报告生成时间：") + content.generated_at, styles["body"]);
    doc.add_paragraph(verdict_summary(a), styles["body"]);
    doc.add_paragraph(a.conclusion_detail, styles["body"]);
    doc.add_paragraph(blockchain_line(content.evidence, content.chain_state), styles["body"]);
    doc.add_space(36);

    TableSpec compare;
    compare.column_widths_pt = {COMPARE_COL_W, COMPARE_COL_W};
    compare.rows = {{original_image, suspect_image},
                    {text_cell(QStringLiteral("【原创原图】"), styles["caption"]),
                     text_cell(QStringLiteral("【涉嫌盗图】"), styles["caption"])}};
    compare.padding_top_pt = compare.padding_bottom_pt = 10;
    compare.padding_left_pt = compare.padding_right_pt = 6;
    compare.vertical_alignment = Qt::AlignVCenter;
    doc.add_table(compare);
    doc.add_page_break();

    // styles is const, so the lookup returns a copy, which this reference keeps alive to the end
    // of the function. An unknown key would give a default 10 pt black style, not an error.
    const ParagraphStyle& cell = styles["cell"];
    const QColor header_background("#f1f5f9");
    TableSpec data;
    data.column_widths_pt = {DATA_LABEL_COL_W, DATA_VALUE_COL_W};
    data.header_rows = 1;
    data.rows = {
        {text_cell(QStringLiteral("检测项目"), styles["cell_header"], header_background),
         text_cell(QStringLiteral("分析结果"), styles["cell_header"], header_background)},
        {text_cell(QStringLiteral("原创原图 SHA-256"), cell), text_cell(content.original_sha, cell)},
        {text_cell(QStringLiteral("涉嫌盗图 SHA-256"), cell), text_cell(content.suspect_sha, cell)},
        {text_cell(QStringLiteral("原图隐藏水印签名"), cell),
         text_cell(signature_cell_text(a.ext_original, a.uncertain_original), cell)},
        {text_cell(QStringLiteral("盗图隐藏水印签名"), cell),
         text_cell(signature_cell_text(a.ext_suspect, a.uncertain_suspect), cell)},
        {text_cell(QStringLiteral("特征相似度"), cell), text_cell(format_similarity_for_report(a), cell)},
        {text_cell(QStringLiteral("指纹一致性研判"), cell), text_cell(a.fingerprint_verdict, cell)},
        {text_cell(QStringLiteral("平台申诉话术"), cell), text_cell(a.appeal_text, cell)},
    };
    data.padding_top_pt = data.padding_bottom_pt = data.padding_left_pt = data.padding_right_pt = 8;
    data.vertical_alignment = Qt::AlignTop;
    data.grid_width_pt = 0.5;
    data.grid_color = QColor("#cbd5e1");
    doc.add_table(data);
    doc.add_space(50);
    doc.add_paragraph(QString::fromUtf8(LEGAL_TEXT), styles["legal"]);
}

}  // namespace tessivo::report
