#pragma once
// Downloading a file the server pointed at (an evidence certificate) into a
// local path or into memory: only http and https addresses with a host, and
// the body kept only when it is complete, non-empty, within the size limit
// and of an accepted kind. A file download streams to a temporary file
// beside the target and moves it into place only then.
#include "api_client/http_transport.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace tessivo::api_client {

struct DownloadOptions {
    double timeout_seconds = 120.0;          // connection set-up and each wait for data
    // The whole download: one that trickles on past this ends with a clear
    // message; 0 sets no bound.
    double max_seconds = 300.0;
    long long max_bytes = 32LL * 1024 * 1024;  // larger bodies fail
    // Byte prefixes of acceptable content ("%PDF-"); empty accepts any content.
    std::vector<std::string> accepted_prefixes;
    CancelCheck cancel;
};

struct DownloadResult {
    bool ok = false;
    QString saved_path;  // absolute, symbolic links resolved (when ok)
    QString error;       // why it failed (when not ok)
    QString detail;      // the HTTP library's text of a failed transfer, for log lines
};

struct DownloadedBytes {
    bool ok = false;
    QByteArray bytes;  // the whole body (when ok)
    QString error;     // why it failed (when not ok)
    QString detail;    // the HTTP library's text of a failed transfer, for log lines
};

// Byte prefixes of the certificate documents the server hands out: PDF, PNG, JPEG.
std::vector<std::string> certificate_prefixes();

// Whether a link from the server may be opened or downloaded: http or https
// with a host.
bool is_web_link(const QString& url);

// Downloads url into save_path, creating missing folders once the server has
// answered with a success status. On failure an existing file at save_path
// keeps its content and no partial file is left behind.
DownloadResult download_to_file(const QString& url, const QString& save_path,
                                const DownloadOptions& options = {});

// Downloads url into memory under the same rules and failure texts as
// download_to_file.
DownloadedBytes download_to_memory(const QString& url, const DownloadOptions& options = {});

}  // namespace tessivo::api_client
