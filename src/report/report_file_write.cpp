#include "report/report_file_write.h"

#include "platform/exclusive_file.h"
#include "utils/errors.h"
#include "utils/file_error_reason.h"
#include "utils/text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <memory>
#include <system_error>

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

constexpr int MAX_NAME_ATTEMPTS = 10000;

// The hidden name a report or certificate is written under before it takes
// its own: ".<name>.<16 hex>.tmp", the name ending in .pdf, .png or .jpg.
const QRegularExpression& staged_file_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(pdf|png|jpg)\\.[0-9a-f]{16}\\.tmp$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool path_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "无法写入<kind> <path>: <reason>".
IoError write_failure(const QString& kind, const QString& shown_path, const QString& reason)
{
    return IoError((QStringLiteral("无法写入") + kind + QLatin1Char(' ') + shown_path + QStringLiteral(": ") + reason)
                       .toStdString());
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& data, const QString& kind)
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
        throw write_failure(kind, shown, reason);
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

QString numbered_report_path(const QString& path, int counter)
{
    if (counter <= 1)
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    return info.dir().filePath(utils::path_stem(name) + QLatin1Char('_') + QString::number(counter) +
                               utils::path_suffix(name));
}

QString write_report_file(const ReportDestination& destination, const QByteArray& data, const QString& kind)
{
    const QString absolute = QFileInfo(destination.path).absoluteFilePath();
    if (destination.replace) {
        write_file_atomically(absolute, data, kind);
        return absolute;
    }
    const QString folder = QFileInfo(absolute).absolutePath();
    const auto fail = [&](const QString& path, const Failure& failure, bool while_writing) {
        QString reason = failure.text;
        if (!writable(folder))
            reason = QStringLiteral("Permission denied");
        else if (out_of_space(failure, while_writing, folder, data.size()))
            reason = QString::fromUtf8(DISK_FULL_REASON);
        throw write_failure(kind, QDir::toNativeSeparators(path), reason);
    };
    // A failure before the report has a name is told for the name it would
    // take now.
    const auto first_free = [&] {
        for (int counter = 1; counter <= MAX_NAME_ATTEMPTS; ++counter) {
            const QString candidate = numbered_report_path(absolute, counter);
            if (!path_taken(candidate))
                return candidate;
        }
        return absolute;
    };
    // Hidden siblings of reports that a killed export left behind go first;
    // one that a live export still holds stays.
    platform::remove_abandoned_files(folder, staged_file_pattern());
    // The complete report under a fresh hidden name of its own, created
    // exclusively and held locked until it has taken its final name.
    std::unique_ptr<platform::StagedFile> staged;
    for (int attempt = 0; !staged; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp")
                .arg(QFileInfo(absolute).fileName())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        std::error_code error;
        staged = platform::StagedFile::create(candidate, error);
        if (!staged && (attempt >= 16 || error != std::errc::file_exists))
            fail(first_free(), {error.value(), QFileDevice::OpenError, utils::file_error_reason(error, utils::FileAccess::Write)},
                 false);
    }
    // Whatever happens from here, the hidden name goes unless it has become the report's.
    bool placed = false;
    const auto discard = qScopeGuard([&] {
        if (!placed)
            QFile::remove(staged->path());
    });
    errno = 0;
    if (const std::error_code error = staged->write_all(data))
        fail(first_free(), {error.value(), QFileDevice::WriteError, utils::file_error_reason(error, utils::FileAccess::Write)},
             true);
    for (int counter = 1; counter <= MAX_NAME_ATTEMPTS; ++counter) {
        const QString candidate = numbered_report_path(absolute, counter);
        if (path_taken(candidate))
            continue;
        const std::error_code error = platform::place_without_replacing(staged->path(), candidate);
        if (!error) {
            placed = true;
            return candidate;
        }
        if (error == std::errc::file_exists || path_taken(candidate))
            continue;
        fail(candidate, {error.value(), QFileDevice::WriteError, utils::file_error_reason(error, utils::FileAccess::Write)},
             false);
    }
    throw IoError((QStringLiteral("无法写入") + kind + QLatin1Char(' ') + QDir::toNativeSeparators(absolute)).toStdString());
}

}  // namespace tessivo::report
