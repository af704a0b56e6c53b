#include "gui/workers/cert_download_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

#include "api_client/file_download.h"
#include "gui/desktop.h"
#include "platform/user_dirs.h"

namespace tessivo::gui {

namespace {

constexpr qint64 CHUNK_BYTES = 65536;

class DownloadFailure : public std::runtime_error {
public:
    explicit DownloadFailure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The suffix a certificate of this content is saved under.
QString certificate_suffix(const QString& staged_path)
{
    QFile file(staged_path);
    if (!file.open(QIODevice::ReadOnly))
        throw DownloadFailure(QStringLiteral("无法读取临时文件: ") + file.errorString());
    const QByteArray head = file.read(8);
    if (head.startsWith("\x89PNG"))
        return QStringLiteral(".png");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral(".jpg");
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

// Copies the finished download over the target through a temporary sibling,
// so the target is either its old self or the whole new file.
void move_into_place(const QString& staged_path, const QString& target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadFailure(QStringLiteral("无法创建目录: ") + QDir::toNativeSeparators(folder));
    QFile source(staged_path);
    if (!source.open(QIODevice::ReadOnly))
        throw DownloadFailure(QStringLiteral("无法读取临时文件: ") + source.errorString());
    QSaveFile out(target);
    const auto write_failure = [&] {
        return DownloadFailure(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(target) +
                               QStringLiteral(": ") + out.errorString());
    };
    if (!out.open(QIODevice::WriteOnly))
        throw write_failure();
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(CHUNK_BYTES);
        if (chunk.isEmpty() && !source.atEnd())
            throw DownloadFailure(QStringLiteral("无法读取临时文件: ") + source.errorString());
        if (out.write(chunk) != chunk.size())
            throw write_failure();
    }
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

    QTemporaryDir staging(QDir(platform::user_temp_dir()).filePath(QStringLiteral("cert_download_XXXXXX")));
    if (!staging.isValid())
        throw DownloadFailure(QStringLiteral("无法创建临时文件: ") + staging.errorString());
    const QString staged = staging.filePath(QStringLiteral("certificate.part"));

    api_client::DownloadOptions download;
    download.timeout_seconds = options_.timeout_seconds;
    download.max_bytes = options_.max_bytes;
    download.accepted_prefixes = api_client::certificate_prefixes();
    download.cancel = [this] { return isInterruptionRequested(); };
    const api_client::DownloadResult result = api_client::download_to_file(cert_url_, staged, download);
    if (isInterruptionRequested())
        throw DownloadFailure(QStringLiteral("证书下载已取消"));
    if (!result.ok)
        throw DownloadFailure(result.error);

    const QString target = path_for_suffix(save_path_, certificate_suffix(staged));
    move_into_place(staged, target);
    const QFileInfo saved(target);
    const QString canonical = saved.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? saved.absoluteFilePath() : canonical);
}

}  // namespace tessivo::gui
