#pragma once
// Background thread that downloads one evidence certificate and saves it to
// a file. Only http and https addresses with a host are fetched; the body is
// received into memory, checked (complete, not empty, within the size
// limit, a PDF or a PNG or JPEG image certificate) and only then written in
// place, so a failure never leaves a partial or wrong file at the target. An
// image certificate is saved under its own suffix beside the chosen name
// ("x.pdf" becomes "x.png"); that name was never confirmed, so it replaces
// nothing: when taken, the next free "x_2.png", "x_3.png", ... is used. Each run
// emits exactly one of finished_ok and finished_error; the thread's own
// finished follows.
#include <QObject>
#include <QString>

#include "gui/workers/file_result_worker.h"

namespace tessivo::gui {

struct CertDownloadOptions {
    // Largest body accepted once decoded, in bytes.
    qint64 max_bytes = 32LL * 1024 * 1024;
    // Limit for connecting and for every wait for more data, not for the whole transfer.
    double timeout_seconds = 120.0;
    // The whole transfer: a certificate of a few megabytes that still
    // trickles in after five minutes is given up.
    double max_seconds = 300.0;
};

class EvidenceCertDownloadWorker : public FileResultWorker {
    Q_OBJECT

public:
    EvidenceCertDownloadWorker(const QString& cert_url, const QString& save_path,
                               QObject* parent = nullptr);
    EvidenceCertDownloadWorker(const QString& cert_url, const QString& save_path,
                               const CertDownloadOptions& options, QObject* parent = nullptr);

    const QString& cert_url() const { return cert_url_; }
    const QString& save_path() const { return save_path_; }
    const CertDownloadOptions& options() const { return options_; }

protected:
    // Downloads and saves; returns the absolute path of the written file,
    // links resolved (its suffix follows the kind of certificate).
    QString produce() override;

private:

    QString cert_url_;
    QString save_path_;
    CertDownloadOptions options_;
};

}  // namespace tessivo::gui
