#include "utils/app_dirs.h"

#include "platform/user_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#ifndef TESSIVO_PACKAGED
#define TESSIVO_PACKAGED 0
#endif

namespace tessivo::utils {

namespace {

namespace fs = std::filesystem;

std::mutex layout_mutex;
std::optional<detail::AppLayout> layout_override;

detail::AppLayout current_layout()
{
    std::lock_guard lock(layout_mutex);
    return layout_override.value_or(detail::AppLayout{});
}

// Through UTF-8 both ways, so that names outside the system's 8-bit code
// page survive on Windows too.
fs::path to_fs_path(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), std::size_t(utf8.size())));
}

QString from_fs_path(const fs::path& path)
{
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), qsizetype(utf8.size()));
}

QString join_path(const QString& root, const QString& relative)
{
    if (relative.isEmpty())
        return root;
    return from_fs_path(to_fs_path(root) / to_fs_path(relative));
}

QString built_in_development_root()
{
#ifdef TESSIVO_SOURCE_ROOT
    return QString::fromUtf8(TESSIVO_SOURCE_ROOT "/resources");
#else
    return QDir::currentPath();
#endif
}

QString built_in_installed_data_dir()
{
#ifdef TESSIVO_BUNDLE_DIR
    return QString::fromUtf8(TESSIVO_BUNDLE_DIR);
#else
    return QDir::currentPath();
#endif
}

// The final component of a relative path, ignoring "." components and
// trailing separators ("gui/" names "gui").
QString last_component(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (*it != QLatin1String("."))
            return *it;
    }
    return {};
}

// The per-user data folder. Asking the system for it creates the folder and
// sets its mode, so it is asked once per process for each environment that
// names the folder (and again only when the folder has gone), not on every
// settings or database call.
QString user_data_folder()
{
    static std::mutex mutex;
    static std::map<QString, QString> known;  // naming environment -> folder
    QString key;
    for (const char* name : {"XDG_DATA_HOME", "HOME", "APPDATA"})
        key += qEnvironmentVariable(name) + QLatin1Char('\n');
    std::lock_guard lock(mutex);
    const auto it = known.find(key);
    if (it != known.end() && QFileInfo(it->second).isDir())
        return it->second;
    const QString folder = detail::resolved_path(platform::user_data_dir());
    known[key] = folder;
    return folder;
}

bool is_dir_writable(const QString& dir)
{
    const QFileInfo info(dir);
    return !dir.isEmpty() && info.isDir() && info.isWritable();
}

}  // namespace

namespace detail {

void set_app_layout(const AppLayout& layout)
{
    std::lock_guard lock(layout_mutex);
    layout_override = layout;
}

void reset_app_layout()
{
    std::lock_guard lock(layout_mutex);
    layout_override.reset();
}

QString resolved_path(const QString& path)
{
    const fs::path raw = to_fs_path(path.isEmpty() ? QStringLiteral(".") : path);
    std::error_code error;
    fs::path absolute = fs::absolute(raw, error);
    if (error)
        absolute = raw;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    QString text = from_fs_path(resolved);
    // weakly_canonical keeps a trailing separator ("dir/./" gives "dir/");
    // dropping it lets equal folders compare equal.
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString module_root()
{
    const AppLayout layout = current_layout();
    if (is_bundled_app())
        return resolved_path(layout.installed_data_dir.value_or(built_in_installed_data_dir()));
    return resolved_path(layout.development_root.value_or(built_in_development_root()));
}

std::vector<QString> resource_search_roots()
{
    std::vector<QString> roots;
    const auto add = [&roots](const QString& root) {
        for (const QString& known : roots) {
            if (QDir::cleanPath(known) == QDir::cleanPath(root))
                return;
        }
        roots.push_back(root);
    };
    if (const std::optional<QString> bundle = get_bundle_dir())
        add(*bundle);
    add(get_app_dir());
    if (!is_bundled_app())
        add(module_root());
    return roots;
}

}  // namespace detail

bool is_bundled_app()
{
    return current_layout().packaged.value_or(TESSIVO_PACKAGED != 0);
}

QString get_app_dir()
{
    const QString override_dir = qEnvironmentVariable("TESSIVO_APP_DIR");
    if (!override_dir.isEmpty())
        return detail::resolved_path(override_dir);
    if (!is_bundled_app())
        return detail::module_root();

    const std::optional<QString> exe_override = current_layout().executable_dir;
    const QString exe_dir = exe_override ? detail::resolved_path(*exe_override) : platform::executable_dir();
    if (is_dir_writable(exe_dir))
        return exe_dir;
    return user_data_folder();
}

std::optional<QString> get_bundle_dir()
{
    // Linux has no packaging runtime that unpacks the program at start, so
    // an installed build's data folder is the one fixed at build time.
    if (!is_bundled_app())
        return std::nullopt;
    return detail::module_root();
}

QString get_resource_path(const QString& relative_path)
{
    const QString relative = relative_path.isEmpty() ? QStringLiteral(".") : relative_path;
    if (to_fs_path(relative).is_absolute())
        return detail::resolved_path(relative);

    const QString name = last_component(relative);
    const QString candidates[] = {
        relative,
        join_path(QStringLiteral("assets"), name),
        join_path(QStringLiteral("gui"), name),
        join_path(QStringLiteral("gui/icons"), name),
        join_path(QStringLiteral("gui"), relative),
    };

    std::vector<QString> roots = detail::resource_search_roots();
    if (roots.empty())
        roots.push_back(detail::module_root());
    for (const QString& root : roots) {
        for (const QString& candidate : candidates) {
            const QString path = detail::resolved_path(join_path(root, candidate));
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return detail::resolved_path(join_path(roots.front(), relative));
}

}  // namespace tessivo::utils
