/*
 * Turns a diagnosis text in a small subset of Markdown into a locked PDF report.
 * markdown_to_report_blocks cleans the text with normalize_quarvo_markdown, sorts its lines into
 * spacing and paragraph blocks, and has inline_markdown_runs split paragraph text into plain, bold
 * and linked runs. export_quarvo_diagnosis_pdf sets the blocks between a title and a legal notice,
 * then renders, locks and writes the document. Blocks name their style by a plain string that is
 * looked up in the sheet from quarvo_styles, so the names must agree in both places.
 */
#include "report/diagnosis_report.h"

#include "report/markdown_text.h"
#include "report/pdf_lock.h"
#include "report/report_file_write.h"
#include "report/report_background.h"
#include "report/report_paths.h"
#include "utils/text_helpers.h"

#include <QDir>
#include <QFileInfo>

namespace tessivo::report {

namespace {

// Announces a link slot in the marked text; the character after it carries the index of the link.
const QChar PLACEHOLDER_MARK(0);
constexpr char16_t SLOT_BASE = 0xE000;
// 6144 slots from 0xE000 end at 0xF7FF, inside Unicode's private use area, so a slot character is
// never a surrogate or an asterisk.
constexpr int MAX_SLOTS = 0x1800;

// Accepts a run of Chinese numerals followed by a separator, such as "一、概述" or "十二.结论". A line of
// numerals alone is no heading.
bool is_cn_section(const QString& line)
{
    static const QString numerals = QStringLiteral("一二三四五六七八九十");
    qsizetype i = 0;
    while (i < line.size() && numerals.contains(line[i]))
        ++i;
    if (i == 0 || i >= line.size())
        return false;
    return line[i] == QChar(u'、') || line[i] == QChar('.') || line[i] == QChar(u'．');
}

bool is_numbered_line(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit())
        ++i;
    // The length test also protects the read of line[i + 1]. White space is required after the
    // dot, so "1. Noise" is a list item while "3.5 mm" and a bare "1." are not.
    if (i == 0 || i + 1 >= line.size() || line[i] != QChar('.'))
        return false;
    return utils::is_white_space(line[i + 1].unicode());
}

ReportBlock space(double pt)
{
    ReportBlock block;
    block.is_space = true;
    block.space_pt = pt;
    return block;
}

ReportBlock paragraph(const QString& style, const QString& line)
{
    ReportBlock block;
    block.style = style;
    block.runs = inline_markdown_runs(line);
    return block;
}

}  // namespace

// Joins the visible text only: bold marking and link targets are lost, and a spacing block gives
// an empty string.
QString ReportBlock::text() const
{
    QString joined;
    for (const TextRun& run : runs)
        joined += run.text;
    return joined;
}

QString normalize_quarvo_markdown(const QString& markdown)
{
    QString text = markdown;
    // CRLF must be replaced first; otherwise each one would become two line feeds and add a blank
    // line, which shows as extra space in the report.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    text = utils::strip_text(text);
    if (text.isEmpty() || !text.startsWith(QLatin1String("```")))
        return text;
    // Unwraps a text that arrives inside a code fence: "```markdown", "# A", "```" becomes "# A".
    // The opening line goes whatever follows its backticks, and closing fences, including one of
    // only two backticks, are removed from the end until other text is met.
    QStringList lines = text.split(QChar('\n'));
    lines.removeFirst();
    while (!lines.isEmpty()) {
        const QString last = utils::strip_text(lines.last());
        if (last != QLatin1String("```") && last != QLatin1String("``"))
            break;
        lines.removeLast();
    }
    return utils::strip_text(lines.join(QChar('\n')));
}

QList<TextRun> inline_markdown_runs(const QString& line)
{
    QString source = line;
    // Removing the mark from the input means that every mark seen later was put there by the loop
    // below, so the index read after it belongs to a stored link. A private use character in the
    // input has no mark before it and stays ordinary text.
    source.remove(PLACEHOLDER_MARK);
    // Each link waits in a slot while the bold runs are found, so that a
    // link inside a bold run is bold and asterisks in a label stay literal.
    QList<MarkdownSegment> links;
    QString marked;
    for (const MarkdownSegment& segment : split_markdown_links(source)) {
        // Once the slots are used up, further links go in as their literal source text and take
        // part in the bold search.
        if (segment.is_link && links.size() < MAX_SLOTS) {
            marked += PLACEHOLDER_MARK;
            marked += QChar(char16_t(SLOT_BASE + links.size()));
            links.append(segment);
        } else {
            marked += segment.is_link ? segment.literal : segment.text;
        }
    }
    QList<TextRun> runs;
    for (const BoldPiece& piece : split_bold_runs(marked)) {
        QString text;
        // Emits the text gathered so far as one run. It has to run before a link is appended, to
        // keep the runs in reading order, and once more at the end of the piece.
        const auto flush = [&] {
            if (!text.isEmpty())
                runs.append(TextRun{text, piece.bold, {}});
            text.clear();
        };
        for (qsizetype i = 0; i < piece.text.size(); ++i) {
            if (piece.text[i] == PLACEHOLDER_MARK && i + 1 < piece.text.size()) {
                // The slot character gives back the index: 0xE002 is links[2]. The extra increment
                // skips it so that it is not printed.
                const MarkdownSegment& link = links[piece.text[i + 1].unicode() - SLOT_BASE];
                ++i;
                // A target that may not be linked is shown as its literal source. It joins the
                // text after the bold search, so its asterisks are not read as markup.
                if (is_linkable_target(link.target)) {
                    flush();
                    runs.append({link.text, piece.bold, encoded_link_target(link.target)});
                } else {
                    text += link.literal;
                }
                continue;
            }
            text += piece.text[i];
        }
        flush();
    }
    return runs;
}

QList<ReportBlock> markdown_to_report_blocks(const QString& markdown)
{
    QList<ReportBlock> blocks;
    for (const QString& raw : split_markdown_lines(normalize_quarvo_markdown(markdown))) {
        const QString line = utils::strip_text(raw);
        // The first matching case wins. The line is already stripped, so nested list items lose
        // their indentation and share one level. Fence lines are dropped, but the lines between
        // them are treated as normal text. Markers without a case of their own, such as "#### ",
        // stay visible in a body paragraph.
        if (line.isEmpty())
            blocks.append(space(6));
        else if (line.startsWith(QLatin1String("```")))
            continue;
        else if (line == QLatin1String("---") || line == QLatin1String("***") || line == QLatin1String("___"))
            blocks.append(space(10));
        else if (line.startsWith(QLatin1String("### ")))
            blocks.append(paragraph(QStringLiteral("QuarvoH3"), line.mid(4)));
        else if (line.startsWith(QLatin1String("## ")))
            blocks.append(paragraph(QStringLiteral("QuarvoH2"), line.mid(3)));
        else if (line.startsWith(QLatin1String("# ")))
            blocks.append(paragraph(QStringLiteral("QuarvoH2"), line.mid(2)));
        else if (is_cn_section(line))
            blocks.append(paragraph(QStringLiteral("QuarvoH2"), line));
        else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")) ||
                 line.startsWith(QStringLiteral("• ")))
            blocks.append(paragraph(QStringLiteral("QuarvoBullet"), QStringLiteral("• ") + line.mid(2)));
        else if (is_numbered_line(line))
            blocks.append(paragraph(QStringLiteral("QuarvoBullet"), line));
        else
            blocks.append(paragraph(QStringLiteral("QuarvoBody"), line));
    }
    // Blank lines produce spacing blocks and count as content here, so this text appears only when
    // no block at all was made.
    if (blocks.isEmpty()) {
        ReportBlock empty;
        empty.style = QStringLiteral("QuarvoBody");
        empty.runs = {TextRun{QStringLiteral("报告内容为空"), false, {}}};
        blocks.append(empty);
    }
    return blocks;
}

ParagraphStyle quarvo_style(const QString& name, const ParagraphStyle& body)
{
    // Starts from a copy of the body style, so whatever is not set below, such as the font,
    // follows the report's common style. An unknown name gets the body measures.
    ParagraphStyle style = body;
    style.name = name;
    if (name == QLatin1String("QuarvoH2")) {
        style.size_pt = QUARVO_PDF_H2_PT;
        style.leading_pt = 22;
        style.space_before_pt = 10;
        style.space_after_pt = 8;
        style.color = QColor("#0f172a");
    } else if (name == QLatin1String("QuarvoH3")) {
        style.size_pt = QUARVO_PDF_H3_PT;
        style.leading_pt = 20;
        style.space_before_pt = 6;
        style.space_after_pt = 6;
        style.color = QColor("#1e293b");
    } else {
        style.size_pt = QUARVO_PDF_BODY_PT;
        style.leading_pt = 22;
        style.space_after_pt = 6;
        if (name == QLatin1String("QuarvoBullet"))
            style.left_indent_pt = 18;
    }
    return style;
}

StyleSheet quarvo_styles(const StyleSheet& base)
{
    const ParagraphStyle body = base.value(QStringLiteral("body"));
    StyleSheet styles;
    // A style name newly used in markdown_to_report_blocks must be added here too, since the
    // export looks block styles up in this sheet.
    for (const char* name : {"QuarvoBody", "QuarvoH2", "QuarvoH3", "QuarvoBullet"})
        styles.insert(QString::fromLatin1(name), quarvo_style(QString::fromLatin1(name), body));
    return styles;
}

void export_quarvo_diagnosis_pdf(const QString& save_path, const QString& markdown, const QString& generated_at)
{
    // This short form replaces an existing file and drops the string that the other overload
    // returns.
    export_quarvo_diagnosis_pdf(ReportDestination{save_path, true}, markdown, generated_at);
}

QString export_quarvo_diagnosis_pdf(const ReportDestination& destination, const QString& markdown,
                                    const QString& generated_at)
{
    // Made absolute and cleaned once, so that the folder prepared here and the file written at the
    // end come from the same path.
    const QString target = QDir::cleanPath(QFileInfo(destination.path).absoluteFilePath());
    prepare_output_folder(target);
    const QString time = generated_at.isEmpty() ? utils::local_time_text() : generated_at;
    const StyleSheet styles = make_styles();
    const StyleSheet block_styles = quarvo_styles(styles);
    const QImage background = load_report_background();

    ReportDocument doc;
    doc.add_space(40);
    doc.add_paragraph(QStringLiteral("Tessivo · 图像深度诊断技术分析报告"), styles["title"]);
    doc.add_space(16);
    doc.add_paragraph(QStringLiteral("报告生成时间：") + time, styles["body"]);
    doc.add_space(20);
    for (const ReportBlock& block : markdown_to_report_blocks(markdown)) {
        if (block.is_space)
            doc.add_space(block.space_pt);
        else
            doc.add_runs(block.runs, block_styles.value(block.style));
    }
    doc.add_space(28);
    doc.add_paragraph(QString::fromUtf8(QUARVO_DIAGNOSIS_LEGAL), styles["legal"]);
    // Locking works on the fully rendered bytes, so all content must be in doc by now. The
    // caller's choice about replacing a file is passed on with the cleaned path.
    return write_report_file({target, destination.replace}, lock_pdf_data(doc.render(background)));
}

}  // namespace tessivo::report
