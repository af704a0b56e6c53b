#pragma once
// Showing a written file in the desktop's file manager.
#include <QString>

namespace tessivo::platform {

// Opens the file manager with file_path selected in its folder. On Linux this
// asks the session's file manager over D-Bus (org.freedesktop.FileManager1
// ShowItems) and, when no file manager answers, opens the folder with the
// desktop's default handler; on Windows it asks the shell. The path is only
// ever passed as data, never as part of a command line. Returns whether a
// file manager or folder view was asked to open; false, with nothing
// opened, when file_path does not exist.
bool reveal_in_file_manager(const QString& file_path);

}  // namespace tessivo::platform
