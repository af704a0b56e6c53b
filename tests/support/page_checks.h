#pragma once
// Checks of how a page lays itself out, and pictures of it for a person to
// look at. Header-only, so that it needs no place in the support library's
// sources.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/placed_widgets.h"

namespace tessivo::test {

// The least height a placed widget may be given.
enum class HeightFloor {
    // The minimum height the widget asks for.
    MinimumHeight,
    // The height of its minimum size hint as well. Progress bars are spared:
    // the application's style sheet draws them thinner than their hint.
    MinimumSizeHint,
};

inline std::string describe_widget(const QWidget* widget)
{
    return std::string(widget->metaObject()->className()) + "#" + widget->objectName().toStdString();
}

// In every visible widget with a layout at or below root, no two widgets
// that the layout places overlap, and none is squeezed under its floor or to
// no height at all.
inline void expect_laid_out_cleanly(const QWidget* root, const std::string& where,
                                    HeightFloor floor = HeightFloor::MinimumHeight)
{
    QList<const QWidget*> hosts{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        hosts.append(child);
    for (const QWidget* host : hosts) {
        if (!host->isVisible() || !host->layout())
            continue;
        const QList<QWidget*> placed = placed_widgets(host->layout());
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const QWidget* widget = placed[i];
            const QRect a = widget->geometry();
            int least = widget->minimumHeight();
            if (floor == HeightFloor::MinimumSizeHint && !widget->inherits("QProgressBar"))
                least = std::max(least, widget->minimumSizeHint().height());
            EXPECT_GE(a.height(), least) << where << ": " << describe_widget(widget);
            EXPECT_GT(a.height(), 0) << where << ": " << describe_widget(widget);
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(a.intersects(placed[j]->geometry()))
                    << where << ": " << describe_widget(widget) << " overlaps " << describe_widget(placed[j]);
            }
        }
    }
}

// Saves a picture of the widget as <name>.png in the folder "screenshots"
// beside the test program, for a person to look at; nothing is compared.
// The saved file's path, or an empty text when it could not be written.
inline QString keep_picture(QWidget& widget, const QString& name)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget.grab().toImage().save(path, "PNG") ? path : QString();
}

}  // namespace tessivo::test
