/*
 * Turns a resource file name into a path, then a pixmap, then a scaled pixmap or the window icon.
 * A file that is absent or cannot be decoded travels through the pixmap functions as a null
 * pixmap, so callers test isNull() instead of catching errors.
 */
#include "gui/assets/assets.h"

#include "utils/app_dirs.h"

#include <QFileInfo>
#include <cmath>

namespace tessivo::gui::assets {

namespace {

constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 256};
const char* const LOGO_FILE_NAME = "logo.png";

}  // namespace

QString resolve_asset(const QString& filename)
{
    return utils::get_resource_path(filename);
}

QPixmap load_pixmap(const QString& filename)
{
    const QString path = resolve_asset(filename);
    if (!QFileInfo(path).isFile())
        return QPixmap();
    QPixmap pixmap(path);
    if (pixmap.isNull())
        return QPixmap();
    return pixmap;
}

QPixmap scaled_pixmap(const QString& filename, int width, std::optional<int> height)
{
    const QPixmap source = load_pixmap(filename);
    if (source.isNull() || width <= 0)
        return QPixmap();
    if (!height) {
        if (source.width() <= 0)
            return QPixmap();
        // Computed in floating point so that the fraction survives until rounding. A 200x25 image
        // at width 100 gives 12.5, rounded to 12 in the default rounding mode; a 1000x2 image
        // gives 0.2, which is raised to 1.
        const double exact = double(source.height()) * double(width) / double(source.width());
        const int target_height = std::max(1, int(std::nearbyint(exact)));
        return source.scaled(width, target_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return source.scaled(width, std::max(1, *height), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap scaled_pixmap_fit(const QString& filename, int max_width, int max_height)
{
    return scaled_pixmap(filename, max_width, max_height);
}

QIcon app_window_icon()
{
    const QString path = resolve_asset(QLatin1String(LOGO_FILE_NAME));
    if (!QFileInfo(path).isFile())
        return QIcon();
    const QPixmap source = load_pixmap(QLatin1String(LOGO_FILE_NAME));
    // The file exists but did not load as a pixmap, so the path is left to QIcon's own loading.
    if (source.isNull())
        return QIcon(path);
    QIcon icon;
    for (const int size : ICON_SIZES) {
        const QPixmap scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!scaled.isNull())
            icon.addPixmap(scaled, QIcon::Normal, QIcon::Off);
    }
    return icon;
}

}  // namespace tessivo::gui::assets
