#include "report/markdown_text.h"

#include "utils/text_helpers.h"

#include <QUrl>

namespace tessivo::report {

namespace {

bool is_line_boundary(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E:
    case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool is_label_escapable(QChar c)
{
    return c == QChar('\\') || c == QChar('[') || c == QChar(']');
}

// The first "]" at or after from (just past the "[" of a label) that no
// backslash escapes, or -1. A "]" is escaped when an odd run of backslashes
// stands right before it; the run cannot reach back over the "[".
qsizetype unescaped_close(const QString& line, qsizetype from)
{
    for (qsizetype close = line.indexOf(QChar(']'), from); close >= 0; close = line.indexOf(QChar(']'), close + 1)) {
        qsizetype run = 0;
        while (close - run - 1 >= from && line[close - run - 1] == QChar('\\'))
            ++run;
        if (run % 2 == 0)
            return close;
    }
    return -1;
}

// A label with its escapes undone: "\[", "\]" and "\\" stand for "[", "]"
// and "\"; any other backslash stays as it is.
QString unescape_label(const QString& label)
{
    QString text;
    text.reserve(label.size());
    for (qsizetype k = 0; k < label.size(); ++k) {
        if (label[k] == QChar('\\') && k + 1 < label.size() && is_label_escapable(label[k + 1]))
            ++k;
        text.append(label[k]);
    }
    return text;
}

}  // namespace

QStringList split_markdown_lines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!is_line_boundary(text[i]))
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == QChar('\r') && i + 1 < n && text[i + 1] == QChar('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QList<MarkdownSegment> split_markdown_links(const QString& line)
{
    QList<MarkdownSegment> segments;
    const qsizetype n = line.size();
    qsizetype plain_start = 0;  // start of the text not yet handed out
    // A label holds no unescaped "]" and a target no ")", so the first of
    // each after a "[" is its only candidate. Both are found once and looked
    // for again only when the scan has passed them, which keeps long lines
    // of brackets linear.
    qsizetype next_close = -1;
    qsizetype next_paren = -1;
    qsizetype i = line.indexOf(QChar('['));
    while (i >= 0) {
        if (next_close <= i) {
            next_close = unescaped_close(line, i + 1);
            if (next_close < 0)
                break;
        }
        const qsizetype close = next_close;
        if (close > i + 1 && close + 1 < n && line[close + 1] == QChar('(')) {
            if (next_paren < close + 2) {
                next_paren = line.indexOf(QChar(')'), close + 2);
                if (next_paren < 0)
                    break;
            }
            const qsizetype end = next_paren;
            if (end > close + 2) {
                if (i > plain_start)
                    segments.append(MarkdownSegment{line.mid(plain_start, i - plain_start), {}, false, {}});
                MarkdownSegment link;
                link.is_link = true;
                const QString label = line.mid(i + 1, close - i - 1);
                link.text = unescape_label(label);
                link.target = utils::strip_text(line.mid(close + 2, end - close - 2));
                link.literal = QStringLiteral("[") + label + QStringLiteral("](") + link.target +
                               QStringLiteral(")");
                segments.append(link);
                plain_start = end + 1;
                i = line.indexOf(QChar('['), plain_start);
                continue;
            }
        }
        i = line.indexOf(QChar('['), i + 1);
    }
    if (plain_start < n)
        segments.append(MarkdownSegment{line.mid(plain_start), {}, false, {}});
    return segments;
}

QList<BoldPiece> split_bold_runs(const QString& text)
{
    QList<BoldPiece> pieces;
    QString plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.mid(i, 2) == QLatin1String("**")) {
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 3);
            if (close >= 0) {
                if (!plain.isEmpty())
                    pieces.append({plain, false});
                plain.clear();
                pieces.append({text.mid(i + 2, close - i - 2), true});
                i = close + 2;
                continue;
            }
        }
        plain.append(text[i]);
        ++i;
    }
    if (!plain.isEmpty())
        pieces.append({plain, false});
    return pieces;
}

bool is_linkable_target(const QString& target)
{
    return target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"));
}

QString encoded_link_target(const QString& target)
{
    return QString::fromLatin1(QUrl(target, QUrl::TolerantMode).toEncoded());
}

}  // namespace tessivo::report
