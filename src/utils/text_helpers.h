#pragma once
// Text rules that count Unicode code points and trim the payload codec's
// white-space set, plus file-name suffix and stem and local time text.
#include <QDateTime>
#include <QString>

namespace tessivo::utils {

// The white-space set: \t \n \v \f \r, U+001C..U+001F, space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);
QString strip_text(const QString& text);
qsizetype code_point_count(const QString& text);
// The first n code points; never splits a surrogate pair.
QString left_code_points(const QString& text, qsizetype n);

// How much of a text from outside (the server, a file) a widget shows.
// A message box or label: a few lines of a few hundred characters.
inline constexpr qsizetype SHOWN_BOX_CHARS = 400;
inline constexpr qsizetype SHOWN_BOX_LINES = 8;
// One line of a console.
inline constexpr qsizetype SHOWN_LINE_CHARS = 300;
// The mark that ends a text that was cut.
inline constexpr char16_t CUT_MARK = u'\u2026';

// At most max_lines lines and max_chars code points of text (line breaks
// count as code points); a text cut ends with "…", which is not counted.
// A line ends at \n, \r, \r\n, \v, \f, U+0085, U+2028 or U+2029. Reads the
// text only as far as the bounds; never splits a surrogate pair.
QString shown_text(const QString& text, qsizetype max_chars = SHOWN_BOX_CHARS,
                   qsizetype max_lines = SHOWN_BOX_LINES);
// The text on one line: shown_text with a single line, so it ends at the
// first line break.
QString shown_line(const QString& text, qsizetype max_chars = SHOWN_LINE_CHARS);
// The first max_lines lines of text, each cut like shown_line; a line break
// is "\n" in the result. A text with more lines ends with "…".
QString shown_lines(const QString& text, qsizetype max_lines, qsizetype line_chars = SHOWN_LINE_CHARS);
// Quoted the way a repr shows a text: single quotes (double quotes when the
// text holds a single quote and no double quote), escapes for \\, \n, \r, \t
// and other non-printable characters.
QString repr_text(const QString& text);
// Suffix of the final path component from its last dot, dot included
// (".png"); empty when there is no dot, when that dot is the first character
// (".png" has none) or the last one ("name.").
QString path_suffix(const QString& path);
// The final component without its suffix.
QString path_stem(const QString& path);
// "%Y-%m-%d %H:%M:%S" in local time.
QString local_time_text(const QDateTime& when = QDateTime::currentDateTime());

}  // namespace tessivo::utils
