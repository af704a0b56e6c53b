/*
 * Finds font files for the reports and picks font families for the interface. For files, the
 * folder list is cut down to existing folders, indexed by file name, matched against the preferred
 * names and then extended by what fontconfig lists. For families, fixed name lists feed both the
 * toolkit's substitutions and the search for a monospace font that fits a width. Nothing is
 * cached, so a request for report fonts reads the environment and walks the folders again.
 */
#include "platform/fonts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>

#ifdef TESSIVO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tessivo::platform {

namespace {

QStringList default_font_dirs()
{
#ifdef _WIN32
    QString windows = qEnvironmentVariable("WINDIR");
    if (windows.isEmpty())
        windows = "C:/Windows";
    return {QDir::fromNativeSeparators(windows) + "/Fonts"};
#else
    // Per-user folders are listed before system ones, and index_font_files() keeps the first hit,
    // so a user's own copy of a font file hides the system's.
    const QString home = QDir::homePath();
    QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
    if (data_home.isEmpty() || !QDir::isAbsolutePath(data_home))
        data_home = home + "/.local/share";
    // The last one is the Windows font folder as Windows Subsystem for Linux mounts it.
    return {data_home + "/fonts", home + "/.fonts", "/usr/local/share/fonts", "/usr/share/fonts",
            "/mnt/c/Windows/Fonts"};
#endif
}

bool font_dirs_overridden()
{
    // Being set is enough: an empty value also counts as a replacement and leaves no folders at
    // all, rather than bringing back the defaults.
    return qEnvironmentVariableIsSet(FONT_DIRS_ENV);
}

// Every file below the folders, keyed by its lower-cased file name; the
// first folder wins for a name found twice.
QHash<QString, QString> index_font_files(const QStringList& dirs)
{
    QHash<QString, QString> by_name;
    for (const QString& dir : dirs) {
        // Subfolders are entered, but symbolic links to folders are not followed, which also rules
        // out endless loops.
        QDirIterator it(dir, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString key = it.fileName().toLower();
            if (!by_name.contains(key))
                by_name.insert(key, QFileInfo(path).absoluteFilePath());
        }
    }
    return by_name;
}

#ifdef TESSIVO_HAVE_FONTCONFIG
// TrueType fonts with Chinese glyphs according to fontconfig, asked through
// its library (no helper process). With replaced font folders, fontconfig
// gets a private configuration that knows only those.
QStringList fontconfig_cjk_files(const QStringList& dirs)
{
    // Null stands for fontconfig's current default configuration in FcFontList. It stays null
    // unless the folders are replaced, so the clean-up below destroys only a private configuration
    // and never the shared one.
    FcConfig* config = nullptr;
    if (font_dirs_overridden()) {
        config = FcConfigCreate();
        if (!config)
            return {};
        for (const QString& dir : dirs)
            FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(QFile::encodeName(dir).constData()));
    } else if (!FcInit()) {
        return {};
    }
    QStringList files;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh:fontformat=TrueType"));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    FcFontSet* found = (pattern && wanted) ? FcFontList(config, pattern, wanted) : nullptr;
    if (found) {
        for (int i = 0; i < found->nfont; ++i) {
            FcChar8* file = nullptr;
            // The string belongs to the pattern inside found, so it has to be copied into a
            // QString before the font set is destroyed.
            if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            const QFileInfo info(QFile::decodeName(reinterpret_cast<const char*>(file)));
            if (info.isFile())
                files << info.absoluteFilePath();
        }
        FcFontSetDestroy(found);
    }
    if (wanted)
        FcObjectSetDestroy(wanted);
    if (pattern)
        FcPatternDestroy(pattern);
    if (config)
        FcConfigDestroy(config);
    files.removeDuplicates();
    files.sort();  // fontconfig's order is not stable between runs
    return files;
}
#else
QStringList fontconfig_cjk_files(const QStringList&)
{
    return {};
}
#endif

}  // namespace

QStringList font_dirs()
{
    QStringList dirs;
    if (font_dirs_overridden()) {
        const QString list = qEnvironmentVariable(FONT_DIRS_ENV);
        // Separated by a colon on Unix and a semicolon on Windows; empty parts are dropped, so
        // "/a::/b" gives two folders.
        dirs = list.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    } else {
        dirs = default_font_dirs();
    }
    QStringList existing;
    for (const QString& dir : dirs) {
        const QFileInfo info(dir);
        if (info.isDir())
            existing << info.absoluteFilePath();
    }
    existing.removeDuplicates();
    return existing;
}

QStringList report_font_candidates(const QString& configured_file)
{
    QStringList candidates;
    if (!configured_file.trimmed().isEmpty()) {
        const QFileInfo info(configured_file.trimmed());
        if (info.isFile())
            candidates << info.absoluteFilePath();
    }
    const QStringList dirs = font_dirs();
    const QHash<QString, QString> by_name = index_font_files(dirs);
    // The outer order is the preference: a Windows font from any folder comes before a WenQuanYi
    // one. Names are lower-cased to match the keys of the index, so "MSYH.TTC" on disk is found
    // too.
    for (const QStringList* names : {&WINDOWS_REPORT_FONT_FILES, &WQY_REPORT_FONT_FILES}) {
        for (const QString& name : *names) {
            const auto found = by_name.constFind(name.toLower());
            if (found != by_name.constEnd())
                candidates << found.value();
        }
    }
    // Skipped only when the replaced list leaves no folder. Without a replacement fontconfig goes
    // by its own configuration, so it is asked even if dirs is empty.
    if (!font_dirs_overridden() || !dirs.isEmpty())
        candidates << fontconfig_cjk_files(dirs);
    // The first occurrence stays, so a configured file that is also found by name keeps its place
    // at the front.
    candidates.removeDuplicates();
    return candidates;
}

QStringList ui_font_families()
{
    return {"Microsoft YaHei", "PingFang SC",        "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
            "Noto Sans CJK SC", "Source Han Sans SC", "Droid Sans Fallback"};
}

QStringList monospace_font_families()
{
    return {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Menlo",
            "WenQuanYi Micro Hei Mono", "WenQuanYi Zen Hei Mono"};
}

QFont fitting_monospace_font(const QString& sample, int max_width, int point_size)
{
    const auto width_of = [&sample](const QFont& font) {
        return QFontMetricsF(font).horizontalAdvance(sample);
    };
    QList<QFont> installed;
    for (const QString& family : monospace_font_families()) {
        // The WenQuanYi "Mono" faces give Chinese glyphs double width: not
        // fixed pitch, and their "…" is a wide one.
        if (!QFontDatabase::hasFamily(family) || !QFontDatabase::isFixedPitch(family))
            continue;
        QFont font(family);
        font.setPointSize(point_size);
        // The first family that fits wins, even if a later one is narrower; installed therefore
        // collects only families that were too wide at point_size.
        if (width_of(font) <= max_width)
            return font;
        installed << font;
    }
    if (installed.isEmpty()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(point_size);
        installed << font;
    }
    QFont narrowest = installed.first();
    for (const QFont& font : installed) {
        // The strict comparison keeps the earlier, preferred family when two are equally wide.
        if (width_of(font) < width_of(narrowest))
            narrowest = font;
    }
    // With point_size 9 this tries 8.5, 8 and 7.5; the floor of 7 is then set below without
    // measuring.
    for (double size = point_size - 0.5; size > MIN_FITTED_MONO_POINT_SIZE; size -= 0.5) {
        narrowest.setPointSizeF(size);
        if (width_of(narrowest) <= max_width)
            return narrowest;
    }
    narrowest.setPointSize(MIN_FITTED_MONO_POINT_SIZE);
    return narrowest;
}

void install_font_substitutions()
{
    const QStringList ui = ui_font_families();
    // The first family is the name being substituted and the rest are its fallbacks, so reordering
    // either list changes which requested name gets resolved.
    QFont::insertSubstitutions(ui.first(), ui.mid(1));
    const QStringList mono = monospace_font_families();
    QFont::insertSubstitutions(mono.first(), mono.mid(1));
}

}  // namespace tessivo::platform
