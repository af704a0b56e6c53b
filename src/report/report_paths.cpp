/*
 * Turns the reports' paths into absolute ones and creates the folder a report is written to,
 * blaming a failure on the nearest existing part of the path.
 */
#include "report/report_paths.h"

#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

namespace tessivo::report {

QString absolute_path(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void prepare_output_folder(const QString& file_path)
{
    const QString folder = QFileInfo(QDir::cleanPath(QFileInfo(file_path).absoluteFilePath())).absolutePath();
    if (QDir().mkpath(folder))
        return;
    // The reason is named by the nearest part of the path that exists.
    QString existing = folder;
    // The parent of the root is the root itself, which ends the climb when nothing on the way
    // exists. If /a/b is a file, a folder /a/b/c stops at /a/b.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QString reason =
        QFileInfo(existing).isDir() ? QStringLiteral("Permission denied") : QStringLiteral("路径中已有同名文件");
    throw IoError(("无法创建文件夹 " + QDir::toNativeSeparators(folder) + ": " + reason).toStdString());
}

}  // namespace tessivo::report
