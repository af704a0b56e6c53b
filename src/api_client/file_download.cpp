/*
 * Streams the body of an HTTP download into a file or into memory and refuses it as soon as a rule
 * is broken. Both public functions check the link, then hand a Sink to transfer(), which sets up
 * libcurl and runs the exchange. libcurl passes each piece to the Sink, which checks status, size
 * and leading bytes and records its own reason for stopping. After the exchange transfer() turns
 * that reason or libcurl's code into one Failure, and only an empty one lets the caller commit the
 * file or hand out the bytes.
 */
#include "api_client/file_download.h"

#include "api_client/curl_options.h"
#include "api_client/transfer_error.h"
#include "api_client/url_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace tessivo::api_client {
namespace {

QString too_large_text()
{
    return QStringLiteral("下载的文件超过大小上限");
}

QString wrong_kind_text()
{
    return QStringLiteral("下载的内容不是所需的文件类型");
}

QString invalid_address_text()
{
    return QStringLiteral("下载地址无效（只支持 http 或 https 链接）");
}

// Receives the body of one download, into a file (target set) or into memory.
struct Sink {
    CURL* handle = nullptr;
    QString target;  // empty: the body is kept in memory
    const DownloadOptions* options = nullptr;
    // Length of the longest accepted prefix, the number of bytes needed to settle the kind; 0
    // accepts any content.
    size_t longest_prefix = 0;
    bool opened = false;
    std::unique_ptr<QSaveFile> file;
    QByteArray memory;
    std::string head;  // the first bytes, kept until the kind is known
    bool kind_checked = false;
    long long written = 0;
    // The Sink's own reason for ending the transfer; transfer() reports it ahead of libcurl's
    // code.
    QString failure;

    bool head_accepted() const
    {
        // A head shorter than a prefix compares unequal to it, so a 3-byte body cannot pass as
        // "%PDF-".
        const auto& prefixes = options->accepted_prefixes;
        return prefixes.empty() ||
               std::any_of(prefixes.begin(), prefixes.end(),
                           [this](const std::string& p) { return head.compare(0, p.size(), p) == 0; });
    }

    bool open_target()
    {
        // Runs when the first body bytes arrive, with the status already known. An error page is
        // refused here, before a folder or file is created.
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            failure = QStringLiteral("服务器返回错误状态 HTTP %1").arg(status);
            return false;
        }
        opened = true;
        if (target.isEmpty())
            return true;
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            failure = QStringLiteral("无法创建文件夹: %1").arg(QDir::toNativeSeparators(folder));
            return false;
        }
        file = std::make_unique<QSaveFile>(target);
        // Unbuffered: a failed write shows in write(), never only in a
        // commit() that renames the file all the same.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            failure = file->errorString();
            return false;
        }
        return true;
    }

    bool write(const char* data, size_t size)
    {
        if (!opened && !open_target())
            return false;
        written += static_cast<long long>(size);
        // Counts the bytes actually delivered, which also covers a reply that declares no length.
        // A body of exactly max_bytes passes.
        if (written > options->max_bytes) {
            failure = too_large_text();
            return false;
        }
        if (!kind_checked) {
            // Takes only the bytes still missing: with a longest prefix of 8, 6 bytes held and a
            // piece of 100, it adds 2. The inner min keeps the unsigned subtraction from wrapping.
            head.append(data, std::min(size, longest_prefix - std::min(longest_prefix, head.size())));
            if (head.size() >= longest_prefix) {
                kind_checked = true;
                if (!head_accepted()) {
                    failure = wrong_kind_text();
                    return false;
                }
            }
        }
        if (!file) {
            memory.append(data, static_cast<qsizetype>(size));
            return true;
        }
        if (file->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
            failure = file->errorString();
            return false;
        }
        return true;
    }
};

// libcurl ends the transfer when the returned count differs from n, so 0 reports a refusal. An
// empty piece returns 0 as its correct count and leaves the Sink unopened.
size_t write_piece(char* data, size_t size, size_t count, void* sink)
{
    const size_t n = size * count;
    if (n == 0)
        return 0;
    return static_cast<Sink*>(sink)->write(data, n) ? n : 0;
}

struct Failure {
    QString text;    // empty when the transfer succeeded
    QString detail;  // the HTTP library's text, when it failed the transfer
};

// Runs the whole transfer of url into sink; returns why it failed, or an
// empty text when the body is complete, non-empty and of an accepted kind.
Failure transfer(const QString& url, const DownloadOptions& options, Sink& sink)
{
    global_http_init();
    std::string scheme;
    std::string parse_error;
    // Declared before the easy handle and so destroyed after it, because that handle keeps using
    // the parsed address.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(
        detail::parse_url(url.trimmed().toStdString(), scheme, parse_error), curl_url_cleanup);
    if (!parsed)
        return {invalid_address_text(), QString::fromStdString(parse_error)};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return {QStringLiteral("cannot create an HTTP handle"), {}};

    sink.handle = handle.get();
    sink.options = &options;
    for (const std::string& prefix : options.accepted_prefixes)
        sink.longest_prefix = std::max(sink.longest_prefix, prefix.size());
    sink.kind_checked = sink.longest_prefix == 0;

    char error_buffer[CURL_ERROR_SIZE] = {0};
    detail::apply_common_options(handle.get(), parsed.get(), scheme, options.timeout_seconds,
                                 error_buffer);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_piece);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    // A declared length over the limit ends the transfer before any body.
    curl_easy_setopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::max(options.max_bytes, 0LL)));
    detail::set_cancel_check(handle.get(), &options.cancel);
    // Zero, negative, infinite and NaN values all mean no overall bound. A finite one is capped at
    // 24 hours, which keeps the conversion to long in range.
    const bool bounded = std::isfinite(options.max_seconds) && options.max_seconds > 0;
    if (bounded)
        curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::min(options.max_seconds * 1000.0, 24.0 * 3600 * 1000)));
    const auto started = std::chrono::steady_clock::now();

    const CURLcode rc = curl_easy_perform(handle.get());
    // Comes first because libcurl knows a refusal by the Sink only as a write error.
    if (!sink.failure.isEmpty())
        return {sink.failure, {}};
    if (rc == CURLE_FILESIZE_EXCEEDED)
        return {too_large_text(), {}};
    // The connect and stall limits return the same code, so the elapsed time tells them apart.
    // With 300 s the overall bound is assumed from 297 s on; a stall that ends the transfer at 150
    // s falls through to the general text.
    if (rc == CURLE_OPERATION_TIMEDOUT && bounded &&
        std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(options.max_seconds * 0.99))
        return {QStringLiteral("下载在 %1 秒内未能完成（服务器发送过慢），已停止").arg(std::lround(options.max_seconds)),
                QString::fromUtf8(error_buffer)};
    if (rc != CURLE_OK) {
        const detail::TransferError error = detail::describe_transfer_error(rc, error_buffer);
        return {QString::fromStdString(error.text), QString::fromStdString(error.detail)};
    }
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // Needed besides the test in open_target(): an error reply without a body never reaches the
    // Sink.
    if (status >= 400)
        return {QStringLiteral("服务器返回错误状态 HTTP %1").arg(status), {}};
    if (!sink.opened || sink.written == 0)
        return {QStringLiteral("下载的文件为空"), {}};
    // Catches a body shorter than the longest prefix, for which write() never settled the kind.
    // With a longest prefix of 8, a 6-byte body starting with "%PDF-" is accepted here.
    if (!sink.kind_checked && !sink.head_accepted())
        return {wrong_kind_text(), {}};
    return {};
}

DownloadResult failed(const Failure& failure)
{
    DownloadResult result;
    result.error = failure.text;
    result.detail = failure.detail;
    return result;
}

}  // namespace

std::vector<std::string> certificate_prefixes()
{
    return {"%PDF-", "\x89PNG\r\n\x1a\n", "\xff\xd8\xff"};
}

bool is_web_link(const QString& url)
{
    try {
        const UrlParts parts = split_url(url.trimmed().toStdString());
        if (parts.scheme != "http" && parts.scheme != "https")
            return false;
        // Drops any user part. Without an '@', rfind() returns npos, and npos + 1 wraps to 0,
        // keeping the whole text.
        std::string host = parts.netloc.substr(parts.netloc.rfind('@') + 1);
        // An IPv6 host holds colons itself, so it is cut at the bracket: "[::1]:80" gives "::1".
        // Other hosts end at the first colon, and ":8080" leaves an empty host, which is refused.
        if (!host.empty() && host.front() == '[')
            host = host.substr(1, host.find(']') - 1);
        else
            host = host.substr(0, host.find(':'));
        return !host.empty();
    } catch (const std::exception&) {
        return false;
    }
}

DownloadResult download_to_file(const QString& url, const QString& save_path,
                                const DownloadOptions& options)
{
    if (!is_web_link(url))
        return failed({invalid_address_text(), {}});
    if (save_path.isEmpty())
        return failed({QStringLiteral("缺少保存路径"), {}});

    Sink sink;
    sink.target = QFileInfo(save_path).absoluteFilePath();
    // Nothing of a failed download replaces the target (QSaveFile discards it).
    if (const Failure failure = transfer(url, options, sink); !failure.text.isEmpty())
        return failed(failure);
    // The file exists here: transfer() succeeds only after the Sink was opened, and a non-empty
    // target then always creates it.
    if (!sink.file->commit())
        return failed({sink.file->errorString(), {}});

    DownloadResult result;
    result.ok = true;
    // Asked for after the commit, since the canonical path of a missing file is empty.
    result.saved_path = QFileInfo(sink.target).canonicalFilePath();
    return result;
}

DownloadedBytes download_to_memory(const QString& url, const DownloadOptions& options)
{
    DownloadedBytes result;
    if (!is_web_link(url)) {
        result.error = invalid_address_text();
        return result;
    }
    // The target stays empty, which makes the Sink collect in memory.
    Sink sink;
    const Failure failure = transfer(url, options, sink);
    result.error = failure.text;
    result.detail = failure.detail;
    if (result.error.isEmpty()) {
        result.ok = true;
        result.bytes = std::move(sink.memory);
    }
    return result;
}

}  // namespace tessivo::api_client
