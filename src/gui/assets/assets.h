#pragma once
// Resource images for the interface: plain and scaled pixmaps and the
// application icon, found through the resource lookup. GUI thread only.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace tessivo::gui::assets {

// Exactly utils::get_resource_path(filename).
QString resolve_asset(const QString& filename);
// The resource image, or a null pixmap when it is missing or no image.
QPixmap load_pixmap(const QString& filename);
// Scaled smoothly without distortion: to `width` when height is none (the
// height rounded half to even, at least 1), otherwise fitted into
// width x max(1, height). Null when the image is missing or width <= 0.
QPixmap scaled_pixmap(const QString& filename, int width, std::optional<int> height = std::nullopt);
// Fitted into a max_width x max_height box.
QPixmap scaled_pixmap_fit(const QString& filename, int max_width, int max_height);
// The application icon from logo.png at 16, 24, 32, 48, 64 and 256 pixels;
// a null icon when there is no logo file.
QIcon app_window_icon();

}  // namespace tessivo::gui::assets
