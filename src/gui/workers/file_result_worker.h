#pragma once
// Background thread that produces one file (a downloaded certificate, an
// exported report) and tells where it went. Each run emits exactly one of
// finished_ok (the path written) and finished_error; the thread's own
// finished follows.
#include <QString>
#include <QThread>

namespace tessivo::gui {

class FileResultWorker : public QThread {
    Q_OBJECT

signals:
    void finished_ok(const QString& saved_path);
    void finished_error(const QString& message);

protected:
    // The messages of a failure without a text of its own: an error whose
    // text is empty, and anything thrown that is not an std::exception.
    struct SilentFailures {
        QString empty_error;
        QString unknown_error;
    };
    FileResultWorker(const SilentFailures& silent_failures, QObject* parent);

    void run() final;
    // Produces the file and returns its path; a failure throws with the
    // message for the user.
    virtual QString produce() = 0;

private:
    SilentFailures silent_failures_;
};

}  // namespace tessivo::gui
