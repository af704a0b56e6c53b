#pragma once
// Brings a widget of a scrolled page body into view.
class QWidget;

namespace tessivo::gui {

// Once the pending layout has run, scrolls the nearest scroll area that
// holds the widget so that the widget is in view; nothing when no scroll
// area holds it.
void reveal_in_scroll_area(QWidget* widget);

}  // namespace tessivo::gui
