#include "report/report_file_write.h"

#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace tessivo::report {

namespace {

bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& data)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(absolute);
    const QString folder = QFileInfo(absolute).absolutePath();
    const auto fail = [&](const QString& reason) {
        // Linux words the reason in the user's language; a refused write is
        // always named in English so that it is recognised.
        const bool refused = !writable(folder) || (QFileInfo::exists(absolute) && !writable(absolute));
        throw IoError(("无法写入报告文件 " + shown + ": " + (refused ? QStringLiteral("Permission denied") : reason))
                          .toStdString());
    };
    QSaveFile file(absolute);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit())
        fail(file.errorString());
}

}  // namespace tessivo::report
