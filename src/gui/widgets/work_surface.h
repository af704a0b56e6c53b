#pragma once
// The card that holds the main work area: a frame on a soft drop shadow
// (SoftShadowEffect). Its background and border come from the style sheet
// ("workSurface").
#include <QFrame>

namespace tessivo::gui {

class WorkSurface : public QFrame {
    Q_OBJECT
public:
    explicit WorkSurface(QWidget* parent = nullptr);
};

}  // namespace tessivo::gui
