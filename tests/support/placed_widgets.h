#pragma once
// The widgets a layout places, for tests of how a page lays itself out.
#include <QList>

class QLayout;
class QWidget;

namespace tessivo::test {

// The visible widgets that the layout and the layouts nested in it place.
QList<QWidget*> placed_widgets(const QLayout* layout);

}  // namespace tessivo::test
