#pragma once
// A soft drop shadow under a rounded widget, drawn from a picture made once
// for each size. A blurring effect (QGraphicsDropShadowEffect) blurs the
// whole widget again on every repaint inside it: a progress bar stepping or
// a log line arriving during a batch stalled the window each time. Here a
// repaint costs only what it repaints.
#include <QGraphicsEffect>
#include <QPixmap>

namespace tessivo::gui {

struct SoftShadow {
    qreal corner_radius = 12;  // the widget's own rounding, from the style sheet
    int spread = 14;           // how far the soft edge reaches, in pixels
    int offset_y = 4;
    int alpha = 26;            // of the shadow's colour at the widget's edge
};

class SoftShadowEffect : public QGraphicsEffect {
public:
    SoftShadowEffect(const SoftShadow& shadow, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;
    const SoftShadow& shadow() const { return shadow_; }

protected:
    void draw(QPainter* painter) override;

private:
    QPixmap make_shadow(const QSizeF& size, qreal ratio) const;

    SoftShadow shadow_;
    QPixmap cached_;
    QSizeF cached_size_;
    qreal cached_ratio_ = 0;
};

}  // namespace tessivo::gui
