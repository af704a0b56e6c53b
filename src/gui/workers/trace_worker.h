#pragma once
// Background thread of one image trace: uploads the image to the tracing
// service, records the accepted task as the pending-task marker of the
// settings, polls the task until its report comes or it fails, and reports
// only through its signals. Each run ends with exactly one of
// finished_signal and error_signal; the thread's own finished follows. A
// failed request's error gives the server client's reason once and, on a
// line of its own starting "[详情] ", the HTTP library's text when there is one.
//
// The worker stops early when interruption is requested (the window
// closing): it waits in short slices and aborts a transfer in progress, ends
// with error_signal and keeps the marker, so that the next start can follow
// the task up. It never stops between an accepted submit and writing the
// marker.
#include <QString>
#include <QThread>

#include "api_client/pay_api_client.h"
#include "utils/json_helpers.h"

#include <exception>

namespace tessivo::gui {

// A failure's kind and message, and on a line of its own its technical
// detail when it carries one, for the technical lines of the console.
QString technical_trace(const std::exception& failure);

class QuarvoWorker : public QThread {
    Q_OBJECT

public:
    static constexpr int POLL_INTERVAL_MS = 1000;  // pause after a query that did not end the task
    static constexpr int POLL_MAX_ATTEMPTS = 600;  // most task queries of one trace
    // Most echo lines of the service's commentary one query adds; a further
    // new line gives one "📡 [云端] …" instead.
    static constexpr int ECHO_LINES_PER_POLL = 100;

    // The worker keeps its own copy of the server client.
    QuarvoWorker(const QString& file_path, const api_client::PayApiClient& api_client,
                 QObject* parent = nullptr);

    // Shorter pauses and fewer queries, for tests; set before start().
    void set_poll_interval_ms(int interval_ms) { poll_interval_ms_ = interval_ms; }
    void set_poll_max_attempts(int attempts) { poll_max_attempts_ = attempts; }

    const QString& file_path() const { return file_path_; }
    // The accepted task's identifier; read it once the thread has ended.
    const QString& task_id() const { return task_id_; }

    // A report is ready when one of its Markdown fields holds non-blank text
    // (or another set value), or its layers are a non-empty object.
    static bool report_has_exportable_content(const utils::Json& report);

signals:
    void log_signal(const QString& line);
    void progress_signal(int percent);
    void finished_signal(const nlohmann::ordered_json& report);
    void error_signal(const QString& message);

protected:
    void run() override;

private:
    void trace();
    void poll();
    // Emits the echo lines of the service's growing commentary.
    void echo_cloud_message(const QString& cloud_message);
    // The task's report: the line, full progress, the marker cleared, the report.
    void deliver_report(const QString& line, const utils::Json& report);
    void emit_task_error(const QString& message);
    void emit_interrupted();
    void clear_marker();
    // False when interruption was requested before the pause was over.
    bool pause();
    bool interrupted() const { return isInterruptionRequested(); }

    QString file_path_;
    api_client::PayApiClient api_client_;
    QString task_id_;
    QString last_cloud_message_;
    int poll_interval_ms_ = POLL_INTERVAL_MS;
    int poll_max_attempts_ = POLL_MAX_ATTEMPTS;
    bool ended_ = false;
};

}  // namespace tessivo::gui
