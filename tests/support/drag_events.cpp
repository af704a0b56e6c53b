/*
 * Builds URL mime data and hands synthetic drag events to a widget through
 * QApplication::sendEvent, which returns only after the event has been handled, so each function
 * can report the outcome at once. The two whole-drag helpers send the entry first and then the
 * drop, over the same mime object.
 */
#include "support/drag_events.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tessivo::test {

std::unique_ptr<QMimeData> mime_with_urls(const QStringList& items)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& item : items)
        urls.append(item.contains(QStringLiteral("://")) ? QUrl(item) : QUrl::fromLocalFile(item));
    mime->setUrls(urls);
    return mime;
}

bool send_drag_enter(QWidget& target, const QMimeData& mime)
{
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that a true result can come only from the handling of the event.
    event.setAccepted(false);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

bool send_drop(QWidget& target, const QMimeData& mime)
{
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

bool drag_and_drop(QWidget& target, const QMimeData& mime)
{
    send_drag_enter(target, mime);
    return send_drop(target, mime);
}

bool drop_files(QWidget& target, const QStringList& paths)
{
    const auto mime = mime_with_urls(paths);
    // A refused entry ends the && early: no drop is sent.
    return send_drag_enter(target, *mime) && send_drop(target, *mime);
}

}  // namespace tessivo::test
