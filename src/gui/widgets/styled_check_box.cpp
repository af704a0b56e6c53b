#include "gui/widgets/styled_check_box.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QResizeEvent>

#include <algorithm>
#include <optional>

namespace tessivo::gui {

StyledCheckBox::StyledCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

namespace {

constexpr int TEXT_X = StyledCheckBox::INDICATOR + StyledCheckBox::GAP;
constexpr int TRAILING_SPACE = 4;
constexpr int VERTICAL_SPACE = 6;

}  // namespace

QSize StyledCheckBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(TEXT_X + metrics.horizontalAdvance(text()) + TRAILING_SPACE,
                 std::max(INDICATOR, metrics.height()) + VERTICAL_SPACE);
}

QSize StyledCheckBox::minimumSizeHint() const
{
    if (!word_wrap_)
        return sizeHint();
    // As narrow as the widest piece of text that cannot be broken, as high as one line.
    const QRect narrowest = fontMetrics().boundingRect(QRect(0, 0, 1, QWIDGETSIZE_MAX), text_flags(), text());
    return QSize(TEXT_X + narrowest.width() + TRAILING_SPACE, sizeHint().height());
}

bool StyledCheckBox::hasHeightForWidth() const
{
    return word_wrap_;
}

int StyledCheckBox::heightForWidth(int width) const
{
    if (!word_wrap_)
        return -1;
    return std::max(INDICATOR, text_height(width - TEXT_X)) + VERTICAL_SPACE;
}

void StyledCheckBox::set_word_wrap(bool wrap)
{
    if (wrap == word_wrap_)
        return;
    word_wrap_ = wrap;
    // A wrapping box may grow to the height of its lines, like a wrapping label.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

int StyledCheckBox::text_flags() const
{
    return Qt::AlignVCenter | Qt::AlignLeft | (word_wrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
}

int StyledCheckBox::text_height(int text_width) const
{
    const QFontMetrics metrics = fontMetrics();
    // Text on one line measures as the size hint does.
    if (!word_wrap_ || metrics.horizontalAdvance(text()) <= text_width)
        return metrics.height();
    return metrics.boundingRect(QRect(0, 0, std::max(1, text_width), QWIDGETSIZE_MAX), text_flags(), text())
        .height();
}

int StyledCheckBox::indicator_top(int widget_height)
{
    const int diff = widget_height - INDICATOR;
    // Integer division truncates toward zero; step down for negative odd values.
    return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

void StyledCheckBox::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The box stands beside the first line: centred on the widget while
    // the text takes one line, level with the first line of several.
    const int text_x = TEXT_X;
    const int line_height = fontMetrics().height();
    const int lines_height = text_height(width() - text_x);
    const int y = lines_height > line_height ? (height() - lines_height) / 2 + indicator_top(line_height)
                                             : indicator_top(height());
    const QRect box(0, y, INDICATOR, INDICATOR);
    const bool enabled = isEnabled();
    const bool checked = isChecked();
    const bool hovered = enabled && underMouse();

    QColor fill;
    std::optional<QColor> outline;
    std::optional<QColor> tick;
    QRect drawn = box;
    if (!enabled) {
        if (checked) {
            fill = QColor(QStringLiteral("#94A3B8"));
            tick = QColor(QStringLiteral("#F3F4F6"));
        } else {
            fill = QColor(QStringLiteral("#F3F4F6"));
            outline = QColor(QStringLiteral("#E5E7EB"));
        }
    } else if (checked) {
        fill = QColor(hovered ? QStringLiteral("#1D4ED8") : QStringLiteral("#2563EB"));
        tick = QColor(QStringLiteral("#FFFFFF"));
    } else {
        fill = QColor(QStringLiteral("#FFFFFF"));
        outline = QColor(hovered ? QStringLiteral("#9CA3AF") : QStringLiteral("#D1D5DB"));
        drawn = box.adjusted(0, 0, -1, -1);
    }

    if (outline)
        painter.setPen(QPen(*outline, 1));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(drawn, 4, 4, Qt::AbsoluteSize);

    if (tick)
        draw_check(painter, y, *tick);

    painter.setPen(QColor(enabled ? QStringLiteral("#374151") : QStringLiteral("#9CA3AF")));
    painter.drawText(QRect(text_x, 0, width() - text_x, height()), text_flags(), text());
}

void StyledCheckBox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    // Box layouts place a widget between its minimum and its size hint,
    // neither of which knows the width: keep the minimum at the height the
    // lines take at the width given.
    if (word_wrap_) {
        const int needed = heightForWidth(width());
        if (minimumHeight() != needed)
            setMinimumHeight(needed);
    }
}

void StyledCheckBox::draw_check(QPainter& painter, int y_offset, const QColor& color)
{
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPoint(4, y_offset + 9), QPoint(7, y_offset + 12));
    painter.drawLine(QPoint(7, y_offset + 12), QPoint(12, y_offset + 6));
}

bool StyledCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void StyledCheckBox::enterEvent(QEnterEvent* event)
{
    QCheckBox::enterEvent(event);
    update();
}

void StyledCheckBox::leaveEvent(QEvent* event)
{
    QCheckBox::leaveEvent(event);
    update();
}

}  // namespace tessivo::gui
