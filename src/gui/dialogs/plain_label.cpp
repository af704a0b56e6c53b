/*
 * Builds a label owned by its parent and turns off Qt's automatic rich-text detection, so markup
 * in a text appears as typed.
 */
#include "gui/dialogs/plain_label.h"

#include <QLabel>

namespace tessivo::gui {

QLabel* plain_label(const QString& text, const char* object_name, QWidget* parent, bool word_wrap)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(word_wrap);
    return label;
}

}  // namespace tessivo::gui
