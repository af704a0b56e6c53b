/*
 * Turns Markdown into a complete HTML page, one line at a time. A line's opening mark decides
 * whether it becomes a heading, a list item or a paragraph; its content is then cut into links,
 * bare addresses and bold runs. Escaping comes last, on the smallest pieces, so marks are
 * recognised in the text as received and the tags added here are not escaped again. Nothing is
 * kept between calls, and the only state carried from line to line is whether a list is open.
 */
#include "report/markdown_html.h"

#include "report/diagnosis_report.h"
#include "report/markdown_text.h"
#include "utils/text_helpers.h"

#include <QStringList>

namespace tessivo::report {

namespace {

const QString LINK_STYLE = QStringLiteral("color:#1d4ed8;text-decoration:underline;");

// Splits before escaping: "a **b&c**" gives "a <b>b&amp;c</b>". A "**" without a partner stays as
// text.
QString bold_html(const QString& text)
{
    QString html;
    for (const BoldPiece& piece : split_bold_runs(text))
        html += piece.bold ? QStringLiteral("<b>") + html_escape(piece.text) + QStringLiteral("</b>")
                           : html_escape(piece.text);
    return html;
}

// content_html must already be escaped, and the caller must have checked the scheme. The target is
// percent-encoded first, then escaped so that it fits the quoted attribute.
QString anchor(const QString& target, const QString& content_html)
{
    return QStringLiteral("<a href=\"") + html_escape(encoded_link_target(target)) + QStringLiteral("\" style=\"") +
           LINK_STYLE + QStringLiteral("\">") + content_html + QStringLiteral("</a>");
}

bool is_space_or_lt(QChar c)
{
    return c == QChar('<') || utils::is_white_space(c.unicode());
}

// A text stretch with its bare web addresses linked; a run directly after
// a quote or ">" is left as text.
QString stretch_html(const QString& text)
{
    QString html;
    QString pending;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Near the end mid() returns a shorter string, which cannot match, so text[i + 4] below is
        // in range whenever at_url holds.
        const bool at_url = text.mid(i, 7) == QLatin1String("http://") || text.mid(i, 8) == QLatin1String("https://");
        // At the start of the stretch this is a null character, which equals none of the excluded
        // ones, so an address there is linked.
        const QChar before = i > 0 ? text[i - 1] : QChar();
        if (at_url && before != QChar('"') && before != QChar('\'') && before != QChar('>')) {
            qsizetype end = i + (text[i + 4] == QChar('s') ? 8 : 7);
            while (end < n && !is_space_or_lt(text[end]))
                ++end;
            if (end > i + (text[i + 4] == QChar('s') ? 8 : 7)) {
                // The text before the address goes out first to keep the order. Bold marks are
                // paired within that text alone, so a bold run cannot span an address.
                html += bold_html(pending);
                pending.clear();
                const QString address = text.mid(i, end - i);
                html += anchor(address, html_escape(address));
                i = end;
                continue;
            }
        }
        // For a rejected address only its "h" is taken here; the rest no longer matches at "ttp"
        // and follows as text.
        pending += text[i];
        ++i;
    }
    return html + bold_html(pending);
}

}  // namespace

// One pass over the source, so the "&" of an entity just written is not escaped again: "<a&b>"
// gives "&lt;a&amp;b&gt;". Both quote characters are replaced too, which makes the result usable
// inside attributes.
QString html_escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#x27;"); break;
        default: out += c;
        }
    }
    return out;
}

QString quarvo_md_inline_html(const QString& line)
{
    QString html;
    QString text;
    for (const MarkdownSegment& segment : split_markdown_links(line)) {
        if (segment.is_link && is_linkable_target(segment.target)) {
            html += stretch_html(text);
            text.clear();
            // The label gets bold runs but no address search, since an address in it would put one
            // anchor inside another.
            html += anchor(segment.target, bold_html(segment.text));
        } else {
            text += segment.is_link ? segment.literal : segment.text;
        }
    }
    return html + stretch_html(text);
}

// generated_at is printed as given; an empty value leaves the time blank.
QString quarvo_markdown_to_html(const QString& markdown, const QString& generated_at)
{
    QStringList body;
    bool in_list = false;
    const auto close_list = [&] {
        if (in_list)
            body.append(QStringLiteral("</ul>"));
        in_list = false;
    };
    for (const QString& raw : split_markdown_lines(markdown)) {
        QString line = raw;
        // Trailing white space goes before the marks are tested, so "## " alone becomes "##" and
        // prints as a paragraph. Leading white space stays, so an indented "- x" is a paragraph as
        // well.
        while (!line.isEmpty() && utils::is_white_space(line.back().unicode()))
            line.chop(1);
        if (utils::strip_text(line).isEmpty()) {
            // A blank line ends the list: "- a", blank, "- b" gives two lists.
            close_list();
        } else if (line.startsWith(QLatin1String("### "))) {
            close_list();
            body.append(QStringLiteral("<h3>") + quarvo_md_inline_html(line.mid(4)) + QStringLiteral("</h3>"));
        } else if (line.startsWith(QLatin1String("## "))) {
            close_list();
            body.append(QStringLiteral("<h2>") + quarvo_md_inline_html(line.mid(3)) + QStringLiteral("</h2>"));
        } else if (line.startsWith(QLatin1String("# "))) {
            close_list();
            body.append(QStringLiteral("<h1>") + quarvo_md_inline_html(line.mid(2)) + QStringLiteral("</h1>"));
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")) ||
                   line.startsWith(QStringLiteral("• "))) {
            // Only the first of consecutive items opens the list.
            if (!in_list)
                body.append(QStringLiteral("<ul>"));
            in_list = true;
            body.append(QStringLiteral("<li>") + quarvo_md_inline_html(line.mid(2)) + QStringLiteral("</li>"));
        } else {
            close_list();
            body.append(QStringLiteral("<p>") + quarvo_md_inline_html(line) + QStringLiteral("</p>"));
        }
    }
    // The text may end inside a list.
    close_list();
    // Reached when the text is empty or has only blank lines.
    if (body.isEmpty())
        body.append(QStringLiteral("<p>报告内容为空</p>"));

    const auto pt = [](double value) { return QString::number(value) + QStringLiteral("pt"); };
    // A "# " heading from the text shares the size of "## ", 16pt, well below the 32pt title. The
    // title's rule wins over the plain h1 rule after it because its class makes it more specific.
    const QString css =
        QStringLiteral("body { font-family: \"Microsoft YaHei\", \"PingFang SC\", sans-serif; font-size: ") +
        pt(QUARVO_PDF_BODY_PT) + QStringLiteral("; line-height: 1.57; color: #334155; }\n") +
        QStringLiteral("h1.report-title { font-size: ") + pt(QUARVO_PDF_TITLE_PT) +
        QStringLiteral("; color: #0f172a; margin: 0 0 12pt; font-weight: bold; text-align: center; }\n") +
        QStringLiteral("h1 { font-size: ") + pt(QUARVO_PDF_H2_PT) +
        QStringLiteral("; color: #0f172a; margin: 12pt 0 6pt; }\n") + QStringLiteral("h2 { font-size: ") +
        pt(QUARVO_PDF_H2_PT) + QStringLiteral("; color: #0f172a; margin: 14pt 0 8pt; }\n") +
        QStringLiteral("h3 { font-size: ") + pt(QUARVO_PDF_H3_PT) +
        QStringLiteral("; color: #1e293b; margin: 10pt 0 6pt; }\n") + QStringLiteral("p, li { font-size: ") +
        pt(QUARVO_PDF_BODY_PT) + QStringLiteral("; }\n") +
        QStringLiteral("ul { margin: 6pt 0 10pt 20pt; padding: 0; }\n") +
        QStringLiteral("li { margin-bottom: 6pt; }\n") +
        QStringLiteral("a { color: #1d4ed8; text-decoration: underline; }\n") +
        QStringLiteral(".meta { color: #64748b; font-size: ") + pt(QUARVO_PDF_META_PT) +
        QStringLiteral("; margin-bottom: 18pt; }\n") + QStringLiteral(".legal { font-size: ") +
        pt(QUARVO_PDF_LEGAL_PT) + QStringLiteral("; color: #969696; margin-top: 24pt; text-align: center; }\n");

    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n") + css +
           QStringLiteral("</style>\n</head>\n<body>\n") +
           QStringLiteral("<h1 class=\"report-title\">Tessivo · 图像深度诊断技术分析报告</h1>\n") +
           QStringLiteral("<p class=\"meta\">报告生成时间：") + html_escape(generated_at) + QStringLiteral("</p>\n") +
           body.join(QChar('\n')) + QStringLiteral("\n<p class=\"legal\">") +
           html_escape(QString::fromUtf8(QUARVO_DIAGNOSIS_LEGAL)) + QStringLiteral("</p>\n</body>\n</html>\n");
}

}  // namespace tessivo::report
