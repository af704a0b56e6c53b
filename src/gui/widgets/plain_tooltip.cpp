/*
 * Escapes text only when Qt's own markup test would read it as rich text; other text passes
 * unchanged.
 */
#include "gui/widgets/plain_tooltip.h"

#include <QTextDocument>

namespace tessivo::gui {

QString plain_tooltip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<span style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</span>");
}

}  // namespace tessivo::gui
