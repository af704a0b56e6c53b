#include "utils/fingerprint.h"

#include "utils/errors.h"
#include "utils/text_helpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace tessivo::utils {

namespace {

constexpr qint64 READ_CHUNK_BYTES = 1'048'576;

std::string failure_text(const QString& reason, const QString& path)
{
    return (reason + QStringLiteral(": ") + repr_text(path)).toStdString();
}

}  // namespace

QString sha256_file(const QString& file_path)
{
    const QFileInfo info(file_path);
    if (!info.exists())
        throw NotFoundError(failure_text(QStringLiteral("No such file or directory"), file_path));
    if (info.isDir())
        throw NotFoundError(failure_text(QStringLiteral("Is a directory"), file_path));

    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw IoError(failure_text(file.errorString(), file_path));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> chunk(READ_CHUNK_BYTES);
    for (;;) {
        const qint64 n = file.read(chunk.data(), READ_CHUNK_BYTES);
        if (n < 0)
            throw IoError(failure_text(file.errorString(), file_path));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.data(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace tessivo::utils
