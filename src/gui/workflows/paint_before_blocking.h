#pragma once
// A workflow that is about to block the GUI thread (a server request made on
// it) first brings what it has just shown onto the screen.

class QWidget;

namespace tessivo::gui {

// Lays out and paints the window now, so that a status text or log line set
// just before a blocking call is seen during the wait. Delivers only layout
// requests, no other queued work; does nothing for a hidden window.
void paint_before_blocking(QWidget& window);

}  // namespace tessivo::gui
