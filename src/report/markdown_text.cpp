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
    QString pending;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (line[i] == QChar('[')) {
            const qsizetype close = line.indexOf(QChar(']'), i + 1);
            if (close > i + 1 && close + 1 < n && line[close + 1] == QChar('(')) {
                const qsizetype end = line.indexOf(QChar(')'), close + 2);
                if (end > close + 2) {
                    if (!pending.isEmpty())
                        segments.append(MarkdownSegment{pending, {}, false, {}});
                    pending.clear();
                    MarkdownSegment link;
                    link.is_link = true;
                    link.text = line.mid(i + 1, close - i - 1);
                    link.target = utils::strip_text(line.mid(close + 2, end - close - 2));
                    link.literal = QStringLiteral("[") + link.text + QStringLiteral("](") + link.target +
                                   QStringLiteral(")");
                    segments.append(link);
                    i = end + 1;
                    continue;
                }
            }
        }
        pending.append(line[i]);
        ++i;
    }
    if (!pending.isEmpty())
        segments.append(MarkdownSegment{pending, {}, false, {}});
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
