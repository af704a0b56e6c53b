#include "gui/widgets/scroll_reveal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace tessivo::gui {

void reveal_in_scroll_area(QWidget* widget)
{
    // A widget just shown has its place only after the layout has run.
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        // A text that grew (a wrapped status line) has its height only once
        // the layouts it asked for have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
