/*
 * Walks a layout and its nested layouts depth first, gathering visible widgets in item order.
 */
#include "support/placed_widgets.h"

#include <QLayout>
#include <QWidget>

namespace tessivo::test {
namespace {

void collect(const QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // A widget is not entered, even if it has its own layout. Spacers are neither widget nor
        // layout and drop out.
        if (QWidget* widget = item->widget()) {
            if (widget->isVisible())
                out.append(widget);
        } else if (const QLayout* nested = item->layout()) {
            collect(nested, out);
        }
    }
}

}  // namespace

QList<QWidget*> placed_widgets(const QLayout* layout)
{
    QList<QWidget*> out;
    collect(layout, out);
    return out;
}

}  // namespace tessivo::test
