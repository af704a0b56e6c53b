/*
 * Trims, counts, cuts and quotes text, and takes file names apart. Loops that must respect code
 * points step by the units code_point_at reports, so a cut never falls inside a surrogate pair.
 * The shown_ functions build on each other: shown_lines bounds each line with shown_line, which is
 * shown_text held to one line. CUT_MARK is added only where something was left out. path_stem and
 * path_suffix split at the same dot, so joined they give the final component again.
 */
#include "utils/text_helpers.h"

#include <QChar>
#include <QStringList>

namespace tessivo::utils {

namespace {

// Code point at index i and the number of UTF-16 units it takes; a lone
// surrogate counts as one code point of its own.
char32_t code_point_at(const QString& text, qsizetype i, qsizetype* units)
{
    const QChar c = text.at(i);
    // U+1F600, stored as D83D DE00, takes two units; a D83D at the very end is returned alone,
    // without reading past the text.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

bool is_printable(char32_t c)
{
    // The plain space is in the category Separator_Space, which the switch rejects, so it has to
    // be let through first.
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString hex_escape(char32_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

// The final component of a path: trailing separators and "." components
// do not count ("dir/a.png/" names "a.png").
QString final_component(const QString& path)
{
#ifdef _WIN32
    // Only Windows treats the backslash as a separator; elsewhere it is an ordinary character of a
    // name.
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
#else
    const QString& normal = path;
#endif
    const QStringList parts = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (*it != QLatin1String("."))
            return *it;
    }
    // Reached for "", "/" and ".", which leave no component.
    return {};
}

// Index of the dot that starts the suffix of name, or -1.
qsizetype suffix_dot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at either end starts no suffix, so ".profile" and "name." have none, while "a.tar.gz"
    // has ".gz".
    if (dot > 0 && dot < name.size() - 1)
        return dot;
    return -1;
}

}  // namespace

bool is_white_space(char32_t c)
{
    // U+200B lies just outside the range ending at U+200A, so strip_text keeps a zero-width space.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

QString strip_text(const QString& text)
{
    // Every character of the set lies in the Basic Multilingual Plane, so a
    // surrogate is never white space and units can be tested one by one.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white_space(text.at(begin).unicode()))
        ++begin;
    // Stopping at begin makes a text of blanks only come out empty.
    while (end > begin && is_white_space(text.at(end - 1).unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

qsizetype code_point_count(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        code_point_at(text, i, &units);
        i += units;
        ++count;
    }
    return count;
}

QString left_code_points(const QString& text, qsizetype n)
{
    qsizetype i = 0;
    // A zero or negative n takes nothing, and an n beyond the end takes the whole text.
    for (qsizetype taken = 0; taken < n && i < text.size(); ++taken) {
        qsizetype units = 1;
        code_point_at(text, i, &units);
        i += units;
    }
    return text.left(i);
}

namespace {

bool is_line_break(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

}  // namespace

QString shown_text(const QString& text, qsizetype max_chars, qsizetype max_lines)
{
    qsizetype i = 0;
    qsizetype taken = 0;
    qsizetype lines = 1;
    while (i < text.size()) {
        qsizetype units = 1;
        const char32_t c = code_point_at(text, i, &units);
        if (is_line_break(c)) {
            // Stops before the break is taken, so the mark follows the last visible character:
            // "a\nb" held to one line becomes "a" and the mark.
            if (lines >= max_lines)
                break;
            ++lines;
            // \r\n is one line break of two code points.
            if (c == U'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                // Both characters are taken or neither: "ab\r\ncd" with max_chars 3 is cut after
                // "ab", not between \r and \n.
                if (taken + 2 > max_chars)
                    break;
                i += 2;
                taken += 2;
                continue;
            }
        }
        // The bound does not count the mark, so a cut text can be one character longer than
        // max_chars.
        if (taken >= max_chars)
            break;
        i += units;
        ++taken;
    }
    if (i >= text.size())
        return text;
    return text.left(i) + QChar(CUT_MARK);
}

QString shown_line(const QString& text, qsizetype max_chars)
{
    return shown_text(text, max_chars, 1);
}

QString shown_lines(const QString& text, qsizetype max_lines, qsizetype line_chars)
{
    QStringList lines;
    qsizetype i = 0;
    while (i < text.size() && lines.size() < max_lines) {
        // Each line is read only as far as its bound.
        qsizetype begin = i;
        qsizetype taken = 0;
        // Takes one code point more than the bound, so that shown_line notices the excess. With
        // line_chars 3, "abcde" is read as "abcd" and shown as "abc" with the mark.
        while (i < text.size() && taken <= line_chars) {
            qsizetype units = 1;
            if (is_line_break(code_point_at(text, i, &units)))
                break;
            i += units;
            ++taken;
        }
        lines.append(shown_line(text.sliced(begin, i - begin), line_chars));
        // Past the bound, the rest of the line is skipped.
        while (i < text.size()) {
            qsizetype units = 1;
            const char32_t c = code_point_at(text, i, &units);
            i += units;
            if (is_line_break(c)) {
                // Without this, the \n of a \r\n would show up as an extra empty line.
                if (c == U'\r' && i < text.size() && text.at(i) == QLatin1Char('\n'))
                    ++i;
                break;
            }
        }
    }
    QString shown = lines.join(QLatin1Char('\n'));
    if (i < text.size())
        shown += QChar(CUT_MARK);
    return shown;
}

QString repr_text(const QString& text)
{
    // Double quotes are used only for a text with a single quote and no double one, such as it's.
    // With both kinds present, single quotes enclose it and the inner ones are escaped.
    const QChar quote = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'))
        ? QLatin1Char('"')
        : QLatin1Char('\'');
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t c = code_point_at(text, i, &units);
        if (c == U'\\' || c == quote.unicode()) {
            out += QLatin1Char('\\');
            out += text.mid(i, units);
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (c < 0x20 || c == 0x7F || !is_printable(c)) {
            out += hex_escape(c);
        } else {
            out += text.mid(i, units);
        }
        i += units;
    }
    out += quote;
    return out;
}

QString path_suffix(const QString& path)
{
    const QString name = final_component(path);
    const qsizetype dot = suffix_dot(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString path_stem(const QString& path)
{
    const QString name = final_component(path);
    const qsizetype dot = suffix_dot(name);
    return dot < 0 ? name : name.left(dot);
}

QString local_time_text(const QDateTime& when)
{
    // Qt gives an empty string for an invalid time.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace tessivo::utils
