#pragma once
// Drags and drops sent to a widget as the window system would send them.
#include <QMimeData>
#include <QStringList>

#include <memory>

class QWidget;

namespace tessivo::test {

// A drag's data carrying the items as URLs: local paths as file URLs, an
// item with "://" as the URL it is.
std::unique_ptr<QMimeData> mime_with_urls(const QStringList& items);

// Sends a drag entering target; true when the target accepted it.
bool send_drag_enter(QWidget& target, const QMimeData& mime);
// Sends a drop; true when the target took it. Qt delivers a drop only to a
// widget that accepted the drag's entry.
bool send_drop(QWidget& target, const QMimeData& mime);
// A whole drag: entry, then the drop. Returns whether the drop was taken.
bool drag_and_drop(QWidget& target, const QMimeData& mime);
// Drops local files onto a drop target as a drag would: true when the
// target accepted both the drag's entry and the drop.
bool drop_files(QWidget& target, const QStringList& paths);

}  // namespace tessivo::test
