/*
 * Sizes and places a window in two passes, because its frame is unknown until it is shown. The
 * first pass works with the frame known so far or an estimated title bar. If no real frame is
 * known after it, a watcher on the native window waits for one and runs the same fit again. Both
 * passes go through apply_fit(), which takes its numbers from the two pure functions fit_within()
 * and frame_position_within().
 */
#include "gui/widgets/screen_fit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tessivo::gui {

namespace {

// The frame the window manager puts around the window; empty while the
// window has not been shown with one.
QMargins frame_margins(const QWidget& window)
{
    if (!window.isVisible())
        return {};
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void apply_fit(QWidget& window, const QMargins& frame)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const WindowFit fit = fit_within(window.size(), window.minimumSize(), available.size(), frame);
    // The minimum goes down before the resize, since Qt would hold the new size at the old
    // minimum.
    if (fit.minimum != window.minimumSize())
        window.setMinimumSize(fit.minimum);
    if (fit.size != window.size())
        window.resize(fit.size);
    // A maximized or full-screen window has its place set by the window manager, and a hidden one
    // has no frame position yet.
    if (window.isVisible() && !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QSize outer = fit.size.grownBy(frame);
        const QPoint position = frame_position_within(window.pos(), outer, available);
        if (position != window.pos())
            window.move(position);
    }
}

// Fits the window again when it is first exposed with its frame known, then
// goes away. A platform without frames (no window manager) never gives one:
// the fit made before showing stands.
class FrameFitWatcher : public QObject {
public:
    FrameFitWatcher(QWidget& window, QWindow& handle)
        : QObject(&handle)
        , window_(&window)
    {
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move) {
            const QMargins frame = window_ ? frame_margins(*window_) : QMargins();
            if (!window_ || !frame.isNull() || ++events_seen_ >= GIVE_UP_AFTER_EVENTS) {
                // The filter goes first because apply_fit() may move the window and so raise
                // further events here; deleteLater() is used because this object is still handling
                // one.
                watched->removeEventFilter(this);
                if (window_ && !frame.isNull())
                    apply_fit(*window_, frame);
                deleteLater();
            }
        }
        return false;
    }

private:
    static constexpr int GIVE_UP_AFTER_EVENTS = 8;
    QPointer<QWidget> window_;
    int events_seen_ = 0;
};

}  // namespace

WindowFit fit_within(const QSize& size, const QSize& minimum, const QSize& available, const QMargins& frame)
{
    // With size 1200x900, minimum 1000x800, available 1366x768 and a 30-pixel title bar, room is
    // 1366x738, least 1000x738 and the size 1200x738. A frame larger than the screen leaves room
    // at zero, not negative.
    const QSize room = available.shrunkBy(frame).expandedTo(QSize(0, 0));
    const QSize least = minimum.boundedTo(room);
    return {size.boundedTo(room).expandedTo(least), least};
}

QPoint frame_position_within(const QPoint& position, const QSize& frame_size, const QRect& available)
{
    // QRect::right() is the last column inside, hence the 1. The outer max lets the left edge win
    // when the frame is wider than the area.
    const int x = std::max(available.left(), std::min(position.x(), available.right() + 1 - frame_size.width()));
    const int y = std::max(available.top(), std::min(position.y(), available.bottom() + 1 - frame_size.height()));
    return {x, y};
}

void fit_to_available_screen(QWidget& window)
{
    QMargins frame = frame_margins(window);
    if (frame.isNull())
        frame.setTop(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    apply_fit(window, frame);
    if (frame_margins(window).isNull()) {
        window.winId();  // the native window the watcher listens to
        if (QWindow* handle = window.windowHandle())
            new FrameFitWatcher(window, *handle);
    }
}

}  // namespace tessivo::gui
