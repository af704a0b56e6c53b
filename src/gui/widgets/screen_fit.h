#pragma once
// Keeps a top-level window, frame and title bar included, within the screen
// it opens on.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tessivo::gui {

// The size and minimum size a window takes within the available area of a
// screen (the screen less task bars and docks) when the window manager puts
// frame around it: a window that fits keeps its size; a larger one shrinks
// to the room left inside the frame, and where even its minimum does not fit
// the minimum shrinks with it, so the window opens at the available size and
// its pages scroll rather than being cut by the screen's edge.
struct WindowFit {
    QSize size;
    QSize minimum;
};
WindowFit fit_within(const QSize& size, const QSize& minimum, const QSize& available, const QMargins& frame);

// The top-left corner of a window's frame of frame_size moved the least so
// that the frame lies within available (its top-left edge first where it is
// larger).
QPoint frame_position_within(const QPoint& position, const QSize& frame_size, const QRect& available);

// Fits the window to the available area of its screen by fit_within. Before
// the window is shown its frame is not known yet and the style's title-bar
// height stands for it; the fit is made again, and the frame moved onto the
// screen, once the window is first exposed with the frame the window
// manager gave it.
void fit_to_available_screen(QWidget& window);

}  // namespace tessivo::gui
