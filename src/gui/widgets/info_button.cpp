/*
 * Builds the button but connects nothing to its click, so the caller must do that; a non-null
 * parent owns the button.
 */
#include "gui/widgets/info_button.h"

#include <QPushButton>

namespace tessivo::gui {

QPushButton* info_button(const QString& tool_tip, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("i"), parent);
    button->setObjectName(QStringLiteral("secretInputInfoBtn"));
    button->setFlat(false);
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tool_tip);
    return button;
}

}  // namespace tessivo::gui
