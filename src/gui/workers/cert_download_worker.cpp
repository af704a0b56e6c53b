#include "gui/workers/cert_download_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "api_client/file_download.h"
#include "report/certificate_attachment.h"
#include "report/report_file_write.h"
#include "gui/desktop.h"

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
    download.max_seconds = options_.max_seconds;
    download.max_bytes = options_.max_bytes;
    download.accepted_prefixes = api_client::certificate_prefixes();
    download.cancel = [this] { return isInterruptionRequested(); };
    const api_client::DownloadedBytes result = api_client::download_to_memory(cert_url_, download);
    if (isInterruptionRequested())
        throw DownloadFailure(QStringLiteral("证书下载已取消"));
    if (!result.ok)
        throw DownloadFailure(result.error);
    // A body the server closed early is as short as it got: checked the way
    // a report reads a certificate before it is called a success.
    if (const QString defect = report::certificate_defect(result.bytes); !defect.isEmpty())
        throw DownloadFailure(QStringLiteral("证书下载失败：") + defect);

    const QString suffix = certificate_suffix(result.bytes);
    QString target = path_for_suffix(save_path_, suffix);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadFailure(QStringLiteral("无法创建目录: ") + QDir::toNativeSeparators(folder));
    // The name the user confirmed replaces whatever it held; a name of the
    // certificate's own kind, which nobody confirmed, takes the first free
    // one ("x_2.png", ...) rather than replace a file of that name.
    target = report::write_report_file({.path = target, .replace = target == save_path_}, result.bytes,
                                       QStringLiteral("证书文件"));
    const QFileInfo saved(target);
    const QString canonical = saved.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? saved.absoluteFilePath() : canonical);
}

}  // namespace tessivo::gui
