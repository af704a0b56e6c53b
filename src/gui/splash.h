#pragma once
// The start-up splash image, painted in code so that it needs no file.
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tessivo::gui {

inline constexpr QSize SPLASH_SIZE{450, 280};
inline constexpr const char* SPLASH_BG = "#1e293b";
inline constexpr const char* SPLASH_TITLE_COLOR = "#f8fafc";
inline constexpr const char* SPLASH_SUBTITLE_COLOR = "#94a3b8";
// The status line shown on the splash while the evidence store is prepared.
inline constexpr const char* SPLASH_STATUS_TEXT = "正在初始化安全存证系统...";

// Paints the 450 x 280 splash image (device pixel ratio 1): dark background,
// the product name, a subtitle and a thin blue accent bar near the bottom.
QPixmap make_splash_pixmap();

}  // namespace tessivo::gui
