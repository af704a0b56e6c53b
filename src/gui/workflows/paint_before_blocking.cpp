/*
 * Forces pending layout work and an immediate repaint through for one visible window, without
 * entering an event loop.
 */
#include "gui/workflows/paint_before_blocking.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace tessivo::gui {

void paint_before_blocking(QWidget& window)
{
    if (!window.isVisible())
        return;
    // Layout goes first, so the repaint shows the final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

}  // namespace tessivo::gui
