#include "gui/widgets/screen_fit.h"

#include <QScreen>
#include <QWidget>

namespace tessivo::gui {

void fit_to_available_screen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QSize available = screen->availableGeometry().size();
    window.resize(window.size().boundedTo(available).expandedTo(window.minimumSize()));
}

}  // namespace tessivo::gui
