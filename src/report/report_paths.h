#pragma once
// Paths of the files the reports read and write.
#include <QString>

namespace tessivo::report {

// The absolute path with links resolved when the file exists; otherwise the
// cleaned absolute path (a relative path counts from the working directory).
QString absolute_path(const QString& path);

// Creates the missing folders above the file at file_path; existing folders
// are fine. Throws IoError "无法创建文件夹 " + the folder + ": " + the reason:
// "路径中已有同名文件" when a file stands where a folder should be, else
// "Permission denied".
void prepare_output_folder(const QString& file_path);

}  // namespace tessivo::report
