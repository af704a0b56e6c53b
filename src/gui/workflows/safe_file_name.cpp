/*
 * Filters text for a file name by walking it one code point at a time, so that a surrogate pair is
 * judged, and kept or replaced, as one character.
 */
#include "gui/workflows/safe_file_name.h"

#include <QStringView>

namespace tessivo::gui {

namespace {

bool kept_in_file_name(char32_t code_point)
{
    return QChar::isLetterOrNumber(code_point) || code_point == U'_' || code_point == U'-';
}

}  // namespace

QString safe_file_name_part(const QString& text, const QString& replacement)
{
    QString part;
    part.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        char32_t code_point = text.at(at).unicode();
        qsizetype length = 1;
        // A lone surrogate fails this test, stays one unit long and, being neither letter nor
        // digit, is replaced.
        if (QChar::isHighSurrogate(code_point) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            code_point = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
            length = 2;
        }
        if (kept_in_file_name(code_point))
            part.append(QStringView(text).mid(at, length));
        else
            part.append(replacement);
        at += length;
    }
    return part;
}

}  // namespace tessivo::gui
