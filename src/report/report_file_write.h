#pragma once
// Writing a finished report file (or another finished download the user
// saves, a certificate) in one step.
#include <QByteArray>
#include <QString>

#include <functional>

namespace tessivo::report {

// The reason a write names when the target's file system has no room left.
inline constexpr const char* DISK_FULL_REASON = "磁盘空间不足（No space left on device）";

// The kind of file a failure names by default.
inline constexpr const char* REPORT_FILE_KIND = "报告文件";

// Replaces path with data at once (temporary sibling + rename): on failure the
// old file stays as it was and no temporary file is left. Throws IoError
// "无法写入" + kind + " " + the native absolute path + ": " + the reason; a
// refused write says "Permission denied", a full file system DISK_FULL_REASON.
void write_file_atomically(const QString& path, const QByteArray& data,
                           const QString& kind = QString::fromUtf8(REPORT_FILE_KIND));

// Where a finished report goes.
struct ReportDestination {
    QString path;
    // The user confirmed replacing path. Otherwise nothing existing is
    // replaced: the report takes the first free name of path, "<stem>_2<suffix>",
    // "<stem>_3<suffix>", ...
    bool replace = true;
};

// The n-th name write_report_file tries for a destination that replaces
// nothing: path itself for 1, "<stem>_<n><suffix>" from 2 on.
QString numbered_report_path(const QString& path, int counter);

// Writes data to the destination and returns the absolute path written. A
// replacing destination is write_file_atomically. Otherwise the complete
// data is written to a hidden temporary sibling first and then takes the
// first free name in one step that fails when the name is taken meanwhile
// (the next one is tried then): no empty or partial file ever carries a
// report's name, and a failure leaves no temporary file. Throws IoError as
// write_file_atomically does.
QString write_report_file(const ReportDestination& destination, const QByteArray& data,
                          const QString& kind = QString::fromUtf8(REPORT_FILE_KIND));

}  // namespace tessivo::report
