#pragma once
// Keeps a top-level window within the screen it opens on.
class QWidget;

namespace tessivo::gui {

// Shrinks the window to the available area of its screen (the screen less
// task bars and docks) where it is larger, though never below the window's
// minimum size. A window that fits keeps its size.
void fit_to_available_screen(QWidget& window);

}  // namespace tessivo::gui
