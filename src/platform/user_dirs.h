#pragma once
// Folders that the operating system assigns: the running executable's folder
// and the per-user data and temporary folders.
#include <QString>

namespace tessivo::platform {

// Absolute folder of the running executable with symbolic links resolved,
// taken from the operating system (usable before a QCoreApplication exists and
// on any thread); empty when the system does not tell.
QString executable_dir();
// The per-user application data folder (created when missing), e.g.
// ~/.local/share/Tessivo on Linux, %APPDATA%\Tessivo on Windows.
QString user_data_dir();
// A per-user folder for temporary files (created when missing, private to the
// user), never a shared predictable path.
QString user_temp_dir();

}  // namespace tessivo::platform
