#pragma once
// Why a file operation failed, in the application's words. The system gives
// its reason as an error number (std::error_code) or only as its text (Qt's
// QFileDevice::errorString()); both are named here in Chinese, so that a
// message names the file and a reason the user can read, while the
// system's own text is kept for a technical detail only.
#include <QString>

#include <system_error>

namespace tessivo::utils {

// What the failed operation did: a refused permission reads differently.
enum class FileAccess { Read, Write };

// The reason for an error number (errno): "没有写入权限", "只读文件系统",
// "磁盘空间不足", ...; "系统错误" for a number without a reason of its own.
QString file_error_reason(int error_number, FileAccess access);
// The same for an error code of the standard library (std::filesystem);
// codes of the operating system are taken by their portable condition.
QString file_error_reason(const std::error_code& code, FileAccess access);
// The same from the system's text of an error, as Qt's file classes give
// it: the error number whose text it is; "系统错误" for a text of no known
// number.
QString file_error_reason_of_text(const QString& system_text, FileAccess access);

}  // namespace tessivo::utils
