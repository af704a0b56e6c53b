#pragma once
// Background thread that reads the hidden signature back from one image:
// it fingerprints the file, lets the codec read the signature calibrated by
// the size recorded under that fingerprint, logs what was read and reports
// it. It touches no widget; finished_signal always ends a run, after
// result_signal. A stop request is honoured between the steps.
#include <QObject>
#include <QString>
#include <QThread>

#include <optional>

#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::gui {

class WatermarkExtractWorker : public QThread {
    Q_OBJECT

public:
    explicit WatermarkExtractWorker(const QString& file_path, QObject* parent = nullptr);

    const QString& file_path() const { return file_path_; }

signals:
    void log_signal(const QString& line);
    // (signature, true, false) for a signature found; (likeliest reading,
    // true, true) for a reading that may be wrong; ("", true, false) when the
    // read-back ran to its end without either; ("", false, false) after any
    // failure or a stop request.
    void result_signal(const QString& text, bool success, bool uncertain);
    void finished_signal();

protected:
    void run() override;

private:
    // Throws with the failure's text.
    watermark_codec::SignatureReadback extract();

    QString file_path_;
};

}  // namespace tessivo::gui
