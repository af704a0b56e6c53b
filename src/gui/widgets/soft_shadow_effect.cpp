/*
 * Paints a cached shadow picture and then the widget over it. The picture reaches `spread` pixels
 * past the widget on each side and is shifted down by `offset_y`; the bounding rectangle and the
 * drawing position must both use these values, or the shadow is clipped or misplaced.
 */
#include "gui/widgets/soft_shadow_effect.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tessivo::gui {

SoftShadowEffect::SoftShadowEffect(const SoftShadow& shadow, QObject* parent)
    : QGraphicsEffect(parent), shadow_(shadow)
{
}

QRectF SoftShadowEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(-shadow_.spread, -shadow_.spread + shadow_.offset_y, shadow_.spread,
                         shadow_.spread + shadow_.offset_y);
}

void SoftShadowEffect::draw(QPainter* painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Size and pixel ratio suffice as the key because shadow_ stays as constructed. Moving to a
    // screen with another ratio rebuilds the picture.
    if (cached_.isNull() || cached_size_ != source.size() || cached_ratio_ != ratio) {
        cached_ = make_shadow(source.size(), ratio);
        cached_size_ = source.size();
        cached_ratio_ = ratio;
    }
    painter->drawPixmap(QPointF(source.left() - shadow_.spread, source.top() - shadow_.spread + shadow_.offset_y),
                        cached_);
    drawSource(painter);
}

// Rounded rectangles from the outer edge inwards, each a little darker: a
// soft fall-off to the widget's own outline.
QPixmap SoftShadowEffect::make_shadow(const QSizeF& size, qreal ratio) const
{
    const int spread = shadow_.spread;
    const QSizeF whole(size.width() + 2 * spread, size.height() + 2 * spread);
    QImage image((whole * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int step = spread; step > 0; --step) {
        const qreal share = 1.0 - qreal(step) / (spread + 1);
        QColor layer(15, 23, 42);
        // The layers overlap, so their opacity adds up towards the widget. With a spread of 14,
        // share rises from 1/15 at the outermost step to 14/15 at the innermost. A spread of 0
        // skips the loop and so never divides by it.
        layer.setAlphaF(shadow_.alpha / 255.0 * share * share * 2 / spread);
        QPainterPath path;
        path.addRoundedRect(QRectF(spread - step, spread - step, size.width() + 2 * step, size.height() + 2 * step),
                            shadow_.corner_radius + step, shadow_.corner_radius + step);
        p.fillPath(path, layer);
    }
    // Painting must end before the image is handed on for conversion.
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace tessivo::gui
