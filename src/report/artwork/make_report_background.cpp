// Draws the page background of the PDF reports: a portrait certificate frame
// (guilloche band, double rule, circuit traces, medallion, rosette and side
// badges) around a plain white field that holds the text. Run once to
// produce report_background.png, which is compiled into the program:
//   make_report_background <output.png>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>

namespace {

// Renders one fixed-size raster image by painting layers in order on a single painter, later ones
// covering earlier ones. The helpers share that painter and leave their last pen and brush set, so
// each sets what it needs, and the wave band relies on the painter still having no brush.
// Positions are absolute pixels or are measured from the canvas edges, while the emblems scale
// with the radius passed in. The emblems come last because their white fills must hide the band
// and rules behind them. The exit code tells whether the image was saved.
constexpr int WIDTH = 941;
constexpr int HEIGHT = 1672;
// The white field; it covers the report's text frame (142..799 x 218..1493
// in these pixels) with room to spare.
constexpr QRectF FIELD(112, 186, WIDTH - 224, HEIGHT - 372);

const QColor LIGHT_BLUE(170, 204, 238);
const QColor MID_BLUE(88, 140, 206);
const QColor DEEP_BLUE(30, 74, 150);

// Cuts each corner by the same amount along both edges. The cut must not exceed half the shorter
// side, or the straight edges run backwards and cross.
QPainterPath chamfered(const QRectF& r, qreal cut)
{
    QPainterPath path;
    path.moveTo(r.left() + cut, r.top());
    path.lineTo(r.right() - cut, r.top());
    path.lineTo(r.right(), r.top() + cut);
    path.lineTo(r.right(), r.bottom() - cut);
    path.lineTo(r.right() - cut, r.bottom());
    path.lineTo(r.left() + cut, r.bottom());
    path.lineTo(r.left(), r.bottom() - cut);
    path.lineTo(r.left(), r.top() + cut);
    path.closeSubpath();
    return path;
}

// Interleaved sine waves along the rectangle's outline.
void guilloche_band(QPainter& p, const QRectF& outer, qreal depth)
{
    // The distance s runs clockwise from the top left corner, and each branch turns it into an
    // edge point and an inward normal. For the 913 x 1644 rectangle the perimeter is 5114, and s =
    // 1000 lies 87 down the right edge.
    const qreal perimeter = 2 * (outer.width() + outer.height());
    for (int strand = 0; strand < 6; ++strand) {
        QPainterPath path;
        // Six phases 60 degrees apart spread the strands evenly over one full wave.
        const qreal phase = strand * M_PI / 3;
        for (qreal s = 0; s <= perimeter; s += 2) {
            qreal x, y, nx, ny;
            if (s < outer.width()) {
                x = outer.left() + s; y = outer.top(); nx = 0; ny = 1;
            } else if (s < outer.width() + outer.height()) {
                x = outer.right(); y = outer.top() + s - outer.width(); nx = -1; ny = 0;
            } else if (s < 2 * outer.width() + outer.height()) {
                x = outer.right() - (s - outer.width() - outer.height()); y = outer.bottom(); nx = 0; ny = -1;
            } else {
                x = outer.left(); y = outer.bottom() - (s - 2 * outer.width() - outer.height()); nx = 1; ny = 0;
            }
            // The sine is mapped to 0..depth, so a strand swings only inwards: with an outer edge
            // at 14 and depth 26 it stays between 14 and 40.
            const qreal offset = depth * (0.5 + 0.5 * qSin(s / 14.0 + phase));
            const QPointF point(x + nx * offset, y + ny * offset);
            if (s == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.setPen(QPen(strand % 2 ? LIGHT_BLUE : MID_BLUE.lighter(140), 1.1));
        p.drawPath(path);
    }
}

void circuit_traces(QPainter& p)
{
    // The fixed seed gives the same traces on every run. Adding or removing a draw in the loop
    // shifts all the later ones.
    QRandomGenerator random(20240601);
    p.setPen(QPen(MID_BLUE.lighter(130), 1.4));
    for (int i = 0; i < 34; ++i) {
        // The index modulo 4 picks the side: 0 left, 1 top, 2 right, 3 bottom.
        const bool vertical_side = i % 2 == 0;
        QPointF start;
        if (vertical_side)
            start = QPointF(i % 4 == 0 ? 62 : WIDTH - 62, 240 + random.bounded(1180));
        else
            start = QPointF(150 + random.bounded(640), i % 4 == 1 ? 70 : HEIGHT - 70);
        QPointF mid = start;
        QPointF end = start;
        if (vertical_side) {
            // Traces head towards the page centre. From the left edge one runs x = 62, 84, 98, and
            // its end square reaches 101, short of the field at 112.
            const qreal dir = start.x() < WIDTH / 2 ? 1 : -1;
            mid += QPointF(dir * 22, 0);
            end = mid + QPointF(dir * 14, random.bounded(2) ? 18 : -18);
        } else {
            const qreal dir = start.y() < HEIGHT / 2 ? 1 : -1;
            mid += QPointF(0, dir * 24);
            end = mid + QPointF(random.bounded(2) ? 20 : -20, dir * 16);
        }
        p.drawLine(start, mid);
        p.drawLine(mid, end);
        p.fillRect(QRectF(end.x() - 3, end.y() - 3, 6, 6), MID_BLUE);
    }
}

void medallion(QPainter& p, QPointF c, qreal r)
{
    p.setPen(QPen(DEEP_BLUE, 3));
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(MID_BLUE, 1.5));
    p.drawEllipse(c, r - 8, r - 8);
    for (int i = 0; i < 48; ++i) {
        const qreal a = i * 2 * M_PI / 48;
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * (r - 8), c + QPointF(qCos(a), qSin(a)) * (r - 2));
    }
    // Shield with a padlock.
    QPainterPath shield;
    shield.moveTo(c + QPointF(0, -r * 0.62));
    shield.cubicTo(c + QPointF(r * 0.3, -r * 0.5), c + QPointF(r * 0.5, -r * 0.5), c + QPointF(r * 0.5, -r * 0.45));
    shield.cubicTo(c + QPointF(r * 0.5, r * 0.1), c + QPointF(r * 0.3, r * 0.45), c + QPointF(0, r * 0.66));
    // The left half mirrors the right one, with x negated and the curves taken in reverse to close
    // the outline at the top.
    shield.cubicTo(c + QPointF(-r * 0.3, r * 0.45), c + QPointF(-r * 0.5, r * 0.1), c + QPointF(-r * 0.5, -r * 0.45));
    shield.cubicTo(c + QPointF(-r * 0.5, -r * 0.5), c + QPointF(-r * 0.3, -r * 0.5), c + QPointF(0, -r * 0.62));
    p.setPen(Qt::NoPen);
    p.setBrush(DEEP_BLUE);
    p.drawPath(shield);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(c.x() - r * 0.2, c.y() - r * 0.05, r * 0.4, r * 0.32), 3, 3);
    p.setPen(QPen(Qt::white, r * 0.07));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
    // Its middle lies at -0.3r + 0.25r = -0.05r, the top edge of the lock body, where the shackle
    // must end.
    p.drawArc(QRectF(c.x() - r * 0.13, c.y() - r * 0.3, r * 0.26, r * 0.5), 0, 180 * 16);
}

void cube(QPainter& p, QPointF c, qreal s, const QColor& color)
{
    // The three faces meet at c; 0.87 approximates cos 30 degrees, which makes every edge about s
    // long.
    const QPointF top[] = {c + QPointF(0, -s), c + QPointF(s * 0.87, -s / 2), c, c + QPointF(-s * 0.87, -s / 2)};
    const QPointF left[] = {c + QPointF(-s * 0.87, -s / 2), c, c + QPointF(0, s), c + QPointF(-s * 0.87, s / 2)};
    const QPointF right[] = {c, c + QPointF(s * 0.87, -s / 2), c + QPointF(s * 0.87, s / 2), c + QPointF(0, s)};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(color.lighter(150));
    p.drawPolygon(top, 4);
    p.setBrush(color);
    p.drawPolygon(left, 4);
    p.setBrush(color.darker(130));
    p.drawPolygon(right, 4);
}

void rosette(QPainter& p, QPointF c, qreal r)
{
    p.setPen(QPen(DEEP_BLUE, 2));
    p.setBrush(Qt::white);
    QPainterPath petals;
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * 2 * M_PI / 16;
        petals.addEllipse(c + QPointF(qCos(a), qSin(a)) * r * 0.78, r * 0.26, r * 0.26);
    }
    p.drawPath(petals.simplified());
    // The petals span 0.52r to 1.04r from the centre; this disc hides their inner parts and leaves
    // a scalloped rim.
    p.drawEllipse(c, r * 0.75, r * 0.75);
    cube(p, c + QPointF(0, -r * 0.2), r * 0.22, MID_BLUE);
    cube(p, c + QPointF(-r * 0.2, r * 0.15), r * 0.22, DEEP_BLUE);
    cube(p, c + QPointF(r * 0.2, r * 0.15), r * 0.22, MID_BLUE.darker(110));
}

void hex_badge(QPainter& p, QPointF c, qreal r)
{
    QPolygonF hexagon;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts corners at the top and bottom and upright sides left and
        // right.
        const qreal a = M_PI / 6 + i * M_PI / 3;
        hexagon << c + QPointF(qCos(a), qSin(a)) * r;
    }
    p.setPen(QPen(DEEP_BLUE, 2.5));
    p.setBrush(Qt::white);
    p.drawPolygon(hexagon);
    cube(p, c + QPointF(0, -r * 0.28), r * 0.3, MID_BLUE);
    // Drawn second, so it covers the foot of the upper cube where the two overlap.
    cube(p, c + QPointF(0, r * 0.25), r * 0.3, DEEP_BLUE);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes its own options from argc.
    if (argc != 2)
        return 2;
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    guilloche_band(p, QRectF(14, 14, WIDTH - 28, HEIGHT - 28), 26);
    circuit_traces(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(DEEP_BLUE, 3));
    // The cuts shrink with the rectangles (44, 38, 30), which keeps the gaps at the corners close
    // to those along the sides.
    p.drawPath(chamfered(FIELD.adjusted(-22, -22, 22, 22), 44));
    p.setPen(QPen(MID_BLUE, 1.5));
    p.drawPath(chamfered(FIELD.adjusted(-14, -14, 14, 14), 38));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(chamfered(FIELD, 30));

    medallion(p, QPointF(WIDTH / 2.0, 92), 72);
    rosette(p, QPointF(WIDTH / 2.0, HEIGHT - 92), 64);
    hex_badge(p, QPointF(56, HEIGHT / 2.0), 42);
    hex_badge(p, QPointF(WIDTH - 56, HEIGHT / 2.0), 42);
    // Painting must end before the image is converted and saved.
    p.end();
    return image.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[1]), "PNG", 9) ? 0 : 1;
}
