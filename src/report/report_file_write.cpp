#include "report/report_file_write.h"

#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

#include <unistd.h>

namespace tessivo::report {

namespace {

bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// What a failed step left behind, taken right after it: errno is the only
// trace of a short write (Qt reports no error for it), and QSaveFile forgets
// its error text once it has given up.
struct Failure {
    int error_number = 0;
    QFileDevice::FileError error = QFileDevice::NoError;
    QString text;
};

Failure failure_of(const QSaveFile& file, int error_number)
{
    return {error_number, file.error(), file.errorString()};
}

// Qt reports ENOSPC during a write as a resource error. A file system with
// less room than the data needs is full as well, whatever the error said
// (some file systems fail a write without a telling errno).
bool out_of_space(const Failure& failure, bool while_writing, const QString& folder, qint64 needed)
{
    if (failure.error_number == ENOSPC)
        return true;
    if (while_writing && failure.error == QFileDevice::ResourceError)
        return true;
    QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < needed;
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& data)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(absolute);
    const QString folder = QFileInfo(absolute).absolutePath();
    const auto fail = [&](const Failure& failure, bool while_writing) {
        // Linux words the reason in the user's language; a refused write and
        // a full disk are always named the same way so that they are
        // recognised.
        QString reason = failure.text;
        if (!writable(folder) || (QFileInfo::exists(absolute) && !writable(absolute)))
            reason = QStringLiteral("Permission denied");
        else if (out_of_space(failure, while_writing, folder, data.size()))
            reason = QString::fromUtf8(DISK_FULL_REASON);
        throw IoError(("无法写入报告文件 " + shown + ": " + reason).toStdString());
    };
    // Unbuffered: every byte reaches the file system in write(), so that a
    // failure shows there. A buffered QSaveFile flushes its last bytes in
    // commit() and renames the file even when that flush failed.
    QSaveFile file(absolute);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(failure_of(file, errno), false);
    errno = 0;
    if (file.write(data) != data.size()) {
        const Failure failure = failure_of(file, errno);
        file.cancelWriting();
        fail(failure, true);
    }
    errno = 0;
    if (!file.commit())
        fail(failure_of(file, errno), true);
}

}  // namespace tessivo::report
