#include "gui/workers/cert_download_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "api_client/file_download.h"
#include "gui/desktop.h"
#include "gui/workers/claimed_path.h"
#include "platform/exclusive_file.h"
#include "utils/file_error_reason.h"

namespace tessivo::gui {

namespace {

class DownloadFailure : public std::runtime_error {
public:
    explicit DownloadFailure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The suffix a certificate of this content is saved under; the download
// accepted only the certificate kinds, a PDF, a PNG or a JPEG.
QString certificate_suffix(const QByteArray& body)
{
    const std::vector<std::string> prefixes = api_client::certificate_prefixes();
    const char* const suffixes[] = {".pdf", ".png", ".jpg"};
    for (size_t k = 0; k < prefixes.size() && k < std::size(suffixes); ++k) {
        if (body.startsWith(QByteArrayView(prefixes[k].data(), qsizetype(prefixes[k].size()))))
            return QString::fromLatin1(suffixes[k]);
    }
    return QStringLiteral(".pdf");
}

// The chosen path, its certificate suffix (if any) replaced by the one of
// the content; a name that already carries the right one stays.
QString path_for_suffix(const QString& save_path, const QString& suffix)
{
    const QString lower = save_path.toLower();
    if (lower.endsWith(suffix) || (suffix == QLatin1String(".jpg") && lower.endsWith(QLatin1String(".jpeg"))))
        return save_path;
    for (const char* known : {".pdf", ".png", ".jpg", ".jpeg"}) {
        if (lower.endsWith(QLatin1String(known)))
            return save_path.left(save_path.size() - qsizetype(qstrlen(known))) + suffix;
    }
    return save_path + suffix;
}

// A name ending in suffix that the user has not confirmed: never an
// existing entry, "x.png" first, then "x_2.png", "x_3.png", ... The whole
// body is written to a hidden temporary sibling first and then takes the
// first free name in one step that fails when the name is taken meanwhile,
// so that no empty or partial file ever carries the name. Returns the name.
QString place_unconfirmed(const QString& target, const QString& suffix, const QByteArray& body)
{
    const QString stem = target.left(target.size() - suffix.size());
    const auto name_of = [&](qint64 counter) {
        return counter <= 1 ? target : stem + QLatin1Char('_') + QString::number(counter) + suffix;
    };
    const auto failure = [&](const QString& path, const QString& reason) {
        return DownloadFailure(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(path) +
                               QStringLiteral(": ") + reason);
    };
    QTemporaryFile staged(QFileInfo(target).dir().filePath(QStringLiteral(".") + QFileInfo(target).fileName() +
                                                           QStringLiteral(".XXXXXX.tmp")));
    if (!staged.open() || staged.write(body) != body.size() || !staged.flush())
        throw failure(target, staged.errorString());
    staged.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = name_of(counter);
        if (detail::path_entry_exists(candidate))
            continue;
        const std::error_code error = platform::place_without_replacing(staged.fileName(), candidate);
        if (!error) {
            staged.setAutoRemove(false);  // its temporary name is gone already
            return candidate;
        }
        if (error == std::errc::file_exists || detail::path_entry_exists(candidate))
            continue;
        throw failure(candidate, utils::file_error_reason(error, utils::FileAccess::Write));
    }
}

// Writes the whole body to target through a temporary sibling, so the
// target is either its old self or the whole new file.
void write_certificate(const QString& target, const QByteArray& body)
{
    QSaveFile out(target);
    const auto write_failure = [&] {
        return DownloadFailure(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(target) +
                               QStringLiteral(": ") + out.errorString());
    };
    // Unbuffered: a buffered QSaveFile renames even when its last flush failed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw write_failure();
    if (out.write(body) != body.size())
        throw write_failure();
    if (!out.commit())
        throw write_failure();
}

}  // namespace

EvidenceCertDownloadWorker::EvidenceCertDownloadWorker(const QString& cert_url,
                                                       const QString& save_path, QObject* parent)
    : EvidenceCertDownloadWorker(cert_url, save_path, CertDownloadOptions{}, parent)
{
}

EvidenceCertDownloadWorker::EvidenceCertDownloadWorker(const QString& cert_url,
                                                       const QString& save_path,
                                                       const CertDownloadOptions& options,
                                                       QObject* parent)
    : FileResultWorker({.empty_error = QStringLiteral("证书下载失败"),
                        .unknown_error = QStringLiteral("证书下载失败: 未知错误")},
                       parent),
      cert_url_(cert_url), save_path_(save_path), options_(options)
{
}

QString EvidenceCertDownloadWorker::produce()
{
    const QUrl url(cert_url_, QUrl::StrictMode);
    if (cert_url_.trimmed() != cert_url_ || !is_openable_web_url(url))
        throw DownloadFailure(QStringLiteral("证书地址无效（仅支持带主机名的 http/https 链接）: ") +
                              cert_url_);
    if (save_path_.isEmpty())
        throw DownloadFailure(QStringLiteral("未指定证书保存路径"));

    api_client::DownloadOptions download;
    download.timeout_seconds = options_.timeout_seconds;
    download.max_bytes = options_.max_bytes;
    download.accepted_prefixes = api_client::certificate_prefixes();
    download.cancel = [this] { return isInterruptionRequested(); };
    const api_client::DownloadedBytes result = api_client::download_to_memory(cert_url_, download);
    if (isInterruptionRequested())
        throw DownloadFailure(QStringLiteral("证书下载已取消"));
    if (!result.ok)
        throw DownloadFailure(result.error);

    const QString suffix = certificate_suffix(result.bytes);
    QString target = path_for_suffix(save_path_, suffix);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadFailure(QStringLiteral("无法创建目录: ") + QDir::toNativeSeparators(folder));
    if (target == save_path_) {
        // The name the user confirmed, replacing whatever it held.
        write_certificate(target, result.bytes);
    } else {
        // A name of the certificate's own kind, which nobody confirmed:
        // it takes a free one rather than replace a file of that name.
        target = place_unconfirmed(target, suffix, result.bytes);
    }
    const QFileInfo saved(target);
    const QString canonical = saved.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? saved.absoluteFilePath() : canonical);
}

}  // namespace tessivo::gui
