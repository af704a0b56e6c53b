#pragma once
// Writing a finished report file in one step.
#include <QByteArray>
#include <QString>

namespace tessivo::report {

// The reason a write names when the target's file system has no room left.
inline constexpr const char* DISK_FULL_REASON = "磁盘空间不足（No space left on device）";

// Replaces path with data at once (temporary sibling + rename): on failure the
// old file stays as it was and no temporary file is left. Throws IoError
// "无法写入报告文件 " + the native absolute path + ": " + the reason; a refused
// write says "Permission denied", a full file system DISK_FULL_REASON.
void write_file_atomically(const QString& path, const QByteArray& data);

}  // namespace tessivo::report
