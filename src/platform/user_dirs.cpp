/*
 * Works out where the executable lies and where per-user data and temporary files go. The per-user
 * folders come from environment variables or standard locations and are created when asked for, so
 * those calls can touch the disk; the executable's folder is only looked up.
 */
#include "platform/user_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessivo::platform {

namespace {

// Creates the folder readable by its owner only; a folder that exists keeps
// the mode its owner gave it.
QString ensure_private_dir(const QString& path)
{
    // Only the last folder is restricted to its owner; parents created by mkpath keep the default
    // mode.
    if (!QFileInfo(path).isDir() && QDir().mkpath(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(path).absolutePath();
}

QString home_based(const char* env_name, const QString& fallback_below_home)
{
    const QString value = qEnvironmentVariable(env_name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + "/" + fallback_below_home;
}

}  // namespace

QString executable_dir()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        // A full buffer means the path was cut off: a result of 260 in 260 characters leads to
        // another try with 520.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const QFileInfo exe(QString::fromStdWString(buffer));
#else
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
#endif
    // Resolves links to the real location, and is empty when the file no longer exists.
    const QString canonical = exe.canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    return QFileInfo(canonical).absolutePath();
}

QString user_data_dir()
{
#ifdef _WIN32
    const QString base = qEnvironmentVariable("APPDATA");
    return ensure_private_dir((base.isEmpty() ? QDir::homePath() : base) + "/Tessivo");
#else
    return ensure_private_dir(home_based("XDG_DATA_HOME", ".local/share") + "/Tessivo");
#endif
}

QString user_temp_dir()
{
#ifdef _WIN32
    return ensure_private_dir(QDir::tempPath() + "/Tessivo");
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Used only if it already exists, since ensure_private_dir() would otherwise create the
    // runtime folder itself.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return ensure_private_dir(runtime + "/tessivo");
    return ensure_private_dir(home_based("XDG_CACHE_HOME", ".cache") + "/tessivo/tmp");
#endif
}

}  // namespace tessivo::platform
