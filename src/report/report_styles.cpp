/*
 * Builds the keyed style table from which the report layout picks the look of its paragraphs and
 * table cells.
 */
#include "report/report_styles.h"

namespace tessivo::report {

StyleSheet make_styles()
{
    StyleSheet styles;
    const auto add = [&styles](const QString& key, ParagraphStyle style) { styles.insert(key, style); };
    // Values follow the member order of ParagraphStyle: 32 pt type on 38 pt leading, nothing
    // before, 30 pt after; the shorter lists leave spacing at 0.
    add(QStringLiteral("title"), {QStringLiteral("ReportTitle"), 32, 38, Qt::AlignHCenter, QColor("#0f172a"), 0, 30});
    add(QStringLiteral("body"), {QStringLiteral("ReportBody"), 14, 22, Qt::AlignLeft, QColor("#334155")});
    add(QStringLiteral("cell"), {QStringLiteral("ReportCell"), 11, 16, Qt::AlignLeft, QColor("#1e293b")});
    add(QStringLiteral("cell_header"),
        {QStringLiteral("ReportCellHeader"), 12, 18, Qt::AlignHCenter, QColor("#0f172a")});
    add(QStringLiteral("caption"), {QStringLiteral("ReportCaption"), 11, 14, Qt::AlignHCenter, QColor("#0f172a")});
    add(QStringLiteral("legal"), {QStringLiteral("ReportLegal"), 10, 14, Qt::AlignHCenter, QColor("#969696")});
    return styles;
}

}  // namespace tessivo::report
