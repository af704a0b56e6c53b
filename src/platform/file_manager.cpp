/*
 * Opens the desktop's file manager for an existing file in two attempts: a request that selects
 * the file itself and, if that is refused, its plain folder through the default handler. The
 * selecting request is picked at build time, the shell on Windows and a D-Bus call elsewhere. Both
 * take an absolute path and report only whether the request was accepted.
 */
#include "platform/file_manager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif
#else
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace tessivo::platform {

namespace {

#ifdef _WIN32
bool shell_select(const QString& absolute_path)
{
    // A thread already set up for the other COM mode makes this fail; the shell is asked all the
    // same, and CoUninitialize is then skipped because only a successful call may be balanced.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring native = QDir::toNativeSeparators(absolute_path).toStdWString();
    PIDLIST_ABSOLUTE item = nullptr;
    bool shown = false;
    if (SUCCEEDED(SHParseDisplayName(native.c_str(), nullptr, &item, 0, nullptr)) && item) {
        // With a count of zero the item itself is selected in its parent folder.
        shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return shown;
}
#else
constexpr int SHOW_ITEMS_TIMEOUT_MS = 3000;

bool ask_file_manager(const QString& absolute_path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(absolute_path).toString(QUrl::FullyEncoded)} << QString();
    // Blocks the calling thread for up to three seconds; a timeout comes back as an error message,
    // so the caller falls through to opening the folder.
    const QDBusMessage reply = bus.call(call, QDBus::Block, SHOW_ITEMS_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}
#endif

}  // namespace

bool reveal_in_file_manager(const QString& file_path)
{
    if (file_path.trimmed().isEmpty())
        return false;
    // A file that is gone (moved or deleted since it was written) is not
    // stood in for by its old folder: the caller tells the user.
    const QFileInfo info(file_path);
    if (!info.exists())
        return false;
    const QString absolute = info.absoluteFilePath();
#ifdef _WIN32
    if (shell_select(absolute))
        return true;
#else
    if (ask_file_manager(absolute))
        return true;
#endif
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace tessivo::platform
