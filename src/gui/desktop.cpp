#include "gui/desktop.h"

#include <QDesktopServices>
#include <QFileInfo>

#include "platform/file_manager.h"

namespace tessivo::gui {

namespace {

Desktop* installed_desktop = nullptr;

QtDesktop& production_desktop()
{
    static QtDesktop instance;
    return instance;
}

}  // namespace

Desktop::~Desktop() = default;

bool is_openable_web_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool QtDesktop::open_url(const QUrl& url)
{
    if (!is_openable_web_url(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool QtDesktop::open_file(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool QtDesktop::reveal_file(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The platform layer asks the file manager to select the file, passing
    // the path only as data, and falls back to opening the folder.
    return platform::reveal_in_file_manager(QFileInfo(path).absoluteFilePath());
}

Desktop& desktop()
{
    return installed_desktop ? *installed_desktop : production_desktop();
}

Desktop* set_desktop(Desktop* replacement)
{
    Desktop* previous = installed_desktop;
    installed_desktop = replacement;
    return previous;
}

}  // namespace tessivo::gui
