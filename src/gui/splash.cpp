/*
 * Paints the splash picture back to front: the filled background, the accent bar, then two lines
 * of text, each centred in a shifted copy of the image rectangle.
 */
#include "gui/splash.h"

#include <QFont>
#include <QPainter>

namespace tessivo::gui {

QPixmap make_splash_pixmap()
{
    const int w = SPLASH_SIZE.width();
    const int h = SPLASH_SIZE.height();
    QPixmap pixmap(w, h);
    pixmap.setDevicePixelRatio(1.0);
    pixmap.fill(QColor(SPLASH_BG));

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#3b82f6"));
    // With a 450 x 280 image the bar spans x 24 to 426 and y 274 to 277.
    painter.drawRoundedRect(QRectF(24, h - 6, w - 48, 3), 1, 1);

    QFont title_font("Microsoft YaHei", 22);
    title_font.setBold(true);
    painter.setFont(title_font);
    painter.setPen(QColor(SPLASH_TITLE_COLOR));
    // Moves the rectangle without shrinking it, so the text centres on y 112 instead of 140.
    painter.drawText(pixmap.rect().adjusted(0, -28, 0, -28), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Tessivo"));

    QFont subtitle_font("Microsoft YaHei", 11);
    subtitle_font.setWeight(QFont::Normal);
    painter.setFont(subtitle_font);
    painter.setPen(QColor(SPLASH_SUBTITLE_COLOR));
    painter.drawText(pixmap.rect().adjusted(0, 36, 0, 36), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("区块链电子数据保全 · 安全启动"));

    // The painter outlives the return statement, so it must release the pixmap here.
    painter.end();
    return pixmap;
}

}  // namespace tessivo::gui
