#pragma once
// The small round "i" button beside a hint or an action that opens its help.
#include <QString>

class QPushButton;
class QWidget;

namespace tessivo::gui {

// A 20 x 20 "i" button (object name secretInputInfoBtn, which the style
// sheet draws round) with a pointing-hand cursor and the given tooltip.
QPushButton* info_button(const QString& tool_tip, QWidget* parent);

}  // namespace tessivo::gui
