#include "gui/workers/cert_download_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "api_client/http_transport.h"
#include "gui/desktop.h"
#include "platform/user_dirs.h"

namespace tessivo::gui {

namespace {

constexpr qint64 CHUNK_BYTES = 65536;
// A PDF reader accepts the signature anywhere in the first kilobyte.
constexpr qint64 PDF_SIGNATURE_WINDOW = 1024;

class DownloadFailure : public std::runtime_error {
public:
    explicit DownloadFailure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

struct Transfer {
    QTemporaryFile* file = nullptr;
    qint64 written = 0;
    qint64 max_bytes = 0;
    bool too_large = false;
    bool write_failed = false;
    const QThread* thread = nullptr;
    bool cancelled = false;
};

size_t write_chunk(char* data, size_t size, size_t count, void* target)
{
    auto& transfer = *static_cast<Transfer*>(target);
    const auto length = static_cast<qint64>(size * count);
    if (length == 0)
        return 0;
    if (transfer.written + length > transfer.max_bytes) {
        transfer.too_large = true;
        return 0;
    }
    if (transfer.file->write(data, length) != length) {
        transfer.write_failed = true;
        return 0;
    }
    transfer.written += length;
    return static_cast<size_t>(length);
}

int check_interruption(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(target);
    if (transfer.thread && transfer.thread->isInterruptionRequested()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

struct EasyHandle {
    CURL* handle = curl_easy_init();
    ~EasyHandle()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

QString size_text(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    return QString::number(bytes) + QStringLiteral(" 字节");
}

bool has_pdf_signature(QTemporaryFile& file)
{
    if (!file.seek(0))
        return false;
    return file.read(PDF_SIGNATURE_WINDOW).contains("%PDF-");
}

// Copies the finished download over the target through a temporary sibling,
// so the target is either its old self or the whole new file.
void move_into_place(QTemporaryFile& source, const QString& target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadFailure(QStringLiteral("无法创建目录: ") + QDir::toNativeSeparators(folder));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw DownloadFailure(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(target) +
                              QStringLiteral(": ") + out.errorString());
    if (!source.seek(0))
        throw DownloadFailure(QStringLiteral("无法读取临时文件: ") + source.errorString());
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(CHUNK_BYTES);
        if (chunk.isEmpty() && !source.atEnd())
            throw DownloadFailure(QStringLiteral("无法读取临时文件: ") + source.errorString());
        if (out.write(chunk) != chunk.size())
            throw DownloadFailure(QStringLiteral("无法写入文件: ") +
                                  QDir::toNativeSeparators(target) + QStringLiteral(": ") +
                                  out.errorString());
    }
    if (!out.commit())
        throw DownloadFailure(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(target) +
                              QStringLiteral(": ") + out.errorString());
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
    : QThread(parent), cert_url_(cert_url), save_path_(save_path), options_(options)
{
}

void EvidenceCertDownloadWorker::run()
{
    QString saved;
    QString failure;
    try {
        saved = download();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = QStringLiteral("证书下载失败");
    } catch (...) {
        failure = QStringLiteral("证书下载失败: 未知错误");
    }
    if (failure.isEmpty())
        emit finished_ok(saved);
    else
        emit finished_error(failure);
}

QString EvidenceCertDownloadWorker::download()
{
    const QUrl url(cert_url_, QUrl::StrictMode);
    if (cert_url_.trimmed() != cert_url_ || !is_openable_web_url(url))
        throw DownloadFailure(QStringLiteral("证书地址无效（仅支持带主机名的 http/https 链接）: ") +
                              cert_url_);
    if (save_path_.isEmpty())
        throw DownloadFailure(QStringLiteral("未指定证书保存路径"));

    const QString temp_folder = platform::user_temp_dir();
    QTemporaryFile staging(QDir(temp_folder).filePath(QStringLiteral("cert_download_XXXXXX.part")));
    if (!staging.open())
        throw DownloadFailure(QStringLiteral("无法创建临时文件: ") + staging.errorString());

    api_client::global_http_init();
    EasyHandle easy;
    if (!easy.handle)
        throw DownloadFailure(QStringLiteral("无法创建下载请求"));
    CURL* h = easy.handle;
    Transfer transfer;
    transfer.file = &staging;
    transfer.max_bytes = std::max<qint64>(options_.max_bytes, 0);
    transfer.thread = this;

    const QByteArray address = url.toEncoded();
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const double timeout = std::isfinite(options_.timeout_seconds) && options_.timeout_seconds > 0
                               ? options_.timeout_seconds
                               : 0.001;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000.0)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(CHUNK_BYTES));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.max_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_chunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_interruption);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (transfer.cancelled)
        throw DownloadFailure(QStringLiteral("证书下载已取消"));
    if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        throw DownloadFailure(QStringLiteral("证书文件超过大小上限（%1），已停止下载")
                                  .arg(size_text(transfer.max_bytes)));
    if (transfer.write_failed)
        throw DownloadFailure(QStringLiteral("无法写入临时文件: ") + staging.errorString());
    if (rc != CURLE_OK)
        throw DownloadFailure(QString::fromUtf8(error_buffer[0] ? error_buffer
                                                                : curl_easy_strerror(rc)));
    if (!staging.flush())
        throw DownloadFailure(QStringLiteral("无法写入临时文件: ") + staging.errorString());
    if (transfer.written == 0)
        throw DownloadFailure(QStringLiteral("服务器返回的证书文件为空"));
    if (options_.require_pdf && !has_pdf_signature(staging))
        throw DownloadFailure(QStringLiteral("服务器返回的内容不是 PDF 证书文件"));

    move_into_place(staging, save_path_);
    const QFileInfo saved(save_path_);
    const QString canonical = saved.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? saved.absoluteFilePath() : canonical);
}

}  // namespace tessivo::gui
