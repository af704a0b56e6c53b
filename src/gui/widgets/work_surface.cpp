#include "gui/widgets/work_surface.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>

namespace tessivo::gui {

WorkSurface::WorkSurface(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("workSurface"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 26));
    setGraphicsEffect(shadow);
}

}  // namespace tessivo::gui
