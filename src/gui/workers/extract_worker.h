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

namespace tessivo::gui {

class WatermarkExtractWorker : public QThread {
    Q_OBJECT

public:
    explicit WatermarkExtractWorker(const QString& file_path, QObject* parent = nullptr);

    const QString& file_path() const { return file_path_; }

signals:
    void log_signal(const QString& line);
    // (decoded text, true) when the read-back ran to its end, whatever the
    // text holds; ("", false) after any failure or a stop request.
    void result_signal(const QString& text, bool success);
    void finished_signal();

protected:
    void run() override;

private:
    // The decoded text; throws with the failure's text.
    QString extract();

    QString file_path_;
};

}  // namespace tessivo::gui
