/*
 * Builds the frame: an object name for the style sheet and a shadow effect.
 */
#include "gui/widgets/work_surface.h"

#include "gui/widgets/soft_shadow_effect.h"

namespace tessivo::gui {

WorkSurface::WorkSurface(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("workSurface"));
    // The widget owns its effect, and holds one at a time.
    setGraphicsEffect(new SoftShadowEffect({.corner_radius = 12, .spread = 14, .offset_y = 4, .alpha = 26}, this));
}

}  // namespace tessivo::gui
