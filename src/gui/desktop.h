#pragma once
// What the application asks of the desktop: open a web link in the browser,
// open a file with its default program, show a file selected in the file
// manager. Production code calls desktop(); tests install a fake that
// records the calls, so that no test starts a browser or a file manager.
#include <QString>
#include <QUrl>

namespace tessivo::gui {

class Desktop {
public:
    virtual ~Desktop();

    // Opens an http or https link that has a host in the default browser;
    // any other link is refused. Returns false when refused or when the
    // desktop could not open it.
    virtual bool open_url(const QUrl& url) = 0;
    // Opens a local file with the program the desktop associates with it.
    virtual bool open_file(const QString& path) = 0;
    // Shows the file selected in its folder (or at least opens the folder);
    // false for a file that does not exist.
    virtual bool reveal_file(const QString& path) = 0;
};

// The production desktop: QDesktopServices and the platform's file manager.
class QtDesktop final : public Desktop {
public:
    bool open_url(const QUrl& url) override;
    bool open_file(const QString& path) override;
    bool reveal_file(const QString& path) override;
};

// True for an http or https URL with a host: the only links that are opened.
bool is_openable_web_url(const QUrl& url);

// The process-wide desktop: the one installed last, else a QtDesktop.
Desktop& desktop();
// Installs `replacement` (nullptr: back to the production desktop) and
// returns the one it replaces. GUI thread only.
Desktop* set_desktop(Desktop* replacement);

}  // namespace tessivo::gui
