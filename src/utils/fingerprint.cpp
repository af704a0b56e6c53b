/*
 * Streams a file through an OpenSSL digest, so memory use stays at one chunk whatever the file's
 * size. Missing paths and folders are refused before opening, and the digest is finalised only
 * after a read reports the end.
 */
#include "utils/fingerprint.h"

#include "utils/errors.h"
#include "utils/text_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace tessivo::utils {

namespace {

constexpr qint64 READ_CHUNK_BYTES = 1'048'576;

std::string failure_text(const QString& reason, const QString& path)
{
    // Quoting by repr_text escapes a line break in a file name, so the path cannot split the
    // message.
    return (reason + QStringLiteral(": ") + repr_text(path)).toStdString();
}

}  // namespace

QString sha256_file(const QString& file_path)
{
    const QFileInfo info(file_path);
    // QFileInfo follows links, so a link to a missing target is refused here too.
    if (!info.exists())
        throw NotFoundError(failure_text(QStringLiteral("No such file or directory"), file_path));
    if (info.isDir())
        throw NotFoundError(failure_text(QStringLiteral("Is a directory"), file_path));

    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw IoError(failure_text(file.errorString(), file_path));

    // OpenSSL's digest uses the processor's SHA instructions where it has them:
    // several times faster than a portable implementation on a batch of copies.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        throw RuntimeError("SHA-256 is not available");
    std::vector<char> chunk(READ_CHUNK_BYTES);
    for (;;) {
        const qint64 n = file.read(chunk.data(), READ_CHUNK_BYTES);
        // A failed read must not pass for the end, or the hash of a part would be returned as that
        // of the whole file.
        if (n < 0)
            throw IoError(failure_text(file.errorString(), file_path));
        if (n == 0)
            break;
        EVP_DigestUpdate(hash.get(), chunk.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest, &length) != 1)
        throw RuntimeError("SHA-256 is not available");
    // SHA-256 fills 32 bytes of the larger array; the explicit length keeps zero bytes inside the
    // digest from ending it early.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace tessivo::utils
