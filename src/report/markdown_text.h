#pragma once
// The pieces of Markdown that the diagnosis reports understand, shared by
// the PDF and the HTML rendering: line splitting, links and bold runs.
#include <QList>
#include <QString>
#include <QStringList>

namespace tessivo::report {

// Lines split at LF, CR LF, CR, VT, FF, U+001C..U+001E, U+0085, U+2028 and
// U+2029; a final line break adds no empty line.
QStringList split_markdown_lines(const QString& text);

// A piece of one line: plain text or a Markdown link "[label](target)"
// (label without an unescaped "]", target without ")", both non-empty).
// Inside a label "\[", "\]" and "\\" stand for "[", "]" and "\", so that
// any title can be written as a label; elsewhere a backslash is plain text.
struct MarkdownSegment {
    QString text;    // the text, or the link's label with its escapes undone
    QString target;  // the link's target trimmed (empty for text)
    bool is_link = false;
    QString literal;  // the link as written (escapes kept), target trimmed
};
QList<MarkdownSegment> split_markdown_links(const QString& line);

// The stretch cut into non-bold and bold parts at "**inner**" (shortest
// non-empty inner text, left to right).
struct BoldPiece {
    QString text;
    bool bold = false;
};
QList<BoldPiece> split_bold_runs(const QString& text);

// Whether a link target may become a link: "http://" or "https://" (lower
// case), and its percent-encoded form.
bool is_linkable_target(const QString& target);
QString encoded_link_target(const QString& target);

}  // namespace tessivo::report
