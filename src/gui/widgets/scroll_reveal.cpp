#include "gui/widgets/scroll_reveal.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace tessivo::gui {

void reveal_in_scroll_area(QWidget* widget)
{
    // A widget just shown has its place only after the layout has run.
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        for (QWidget* ancestor = target ? target->parentWidget() : nullptr; ancestor;
             ancestor = ancestor->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(ancestor)) {
                scroll->ensureWidgetVisible(target);
                return;
            }
        }
    });
}

}  // namespace tessivo::gui
