#pragma once
// Where the operating system keeps its fonts, which font files can carry the
// Chinese text of the PDF reports, and which font families the user interface
// asks for.
#include <QFont>
#include <QString>
#include <QStringList>

namespace tessivo::platform {

// Environment variable that replaces the system's font folders with its own
// list (separated like PATH). Tests use it to control what is installed.
inline constexpr const char* FONT_DIRS_ENV = "TESSIVO_FONT_DIRS";

// The Windows system fonts that the reports were designed with, preferred
// first: Microsoft YaHei, Microsoft YaHei Bold, SimSun.
inline const QStringList WINDOWS_REPORT_FONT_FILES = {"msyh.ttc", "msyhbd.ttc", "simsun.ttc"};
// The WenQuanYi collections that Linux distributions package.
inline const QStringList WQY_REPORT_FONT_FILES = {"wqy-zenhei.ttc", "wqy-microhei.ttc"};

// The font folders to search: the list of FONT_DIRS_ENV when it is set,
// otherwise the Windows font folder on Windows and, elsewhere, the usual
// per-user and system font folders plus a mounted Windows font folder.
// Folders that do not exist are left out.
QStringList font_dirs();

// Existing font files that can serve as the report font, best first, without
// repeats: configured_file (a font file named by the user's settings) when it
// exists; then the Windows file names, then the WenQuanYi file names, each
// looked up in the font folders and their subfolders; then every TrueType
// font with Chinese glyphs that fontconfig knows in those folders. Empty when
// none exists.
QStringList report_font_candidates(const QString& configured_file = {});

// The families the interface asks for: "Microsoft YaHei" first, then fonts
// with Chinese glyphs that free systems ship.
QStringList ui_font_families();
// "Consolas" first, then common monospace families.
QStringList monospace_font_families();
// The smallest size fitting_monospace_font() goes down to.
inline constexpr int MIN_FITTED_MONO_POINT_SIZE = 7;
// A monospace font in which sample is at most max_width pixels wide: the
// first installed fixed-pitch family of monospace_font_families() that fits at
// point_size; when none does, the narrowest of them at the largest size
// (half points, down to MIN_FITTED_MONO_POINT_SIZE) that fits. Families
// differ in width (Consolas is narrower than most free faces), so a
// column sized for one cuts the text in another.
QFont fitting_monospace_font(const QString& sample, int max_width, int point_size);
// Lets the toolkit resolve "Microsoft YaHei" and "Consolas" to the fallbacks
// above where those fonts are not installed. Call once the application
// object exists.
void install_font_substitutions();

}  // namespace tessivo::platform
