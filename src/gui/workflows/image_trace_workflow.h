#pragma once
// The control flow of the image-tracing page: choosing the image, the checks
// before a trace, the busy state, one QuarvoWorker at a time with its log,
// progress and report, the new-trace reset and the PDF export of the report
// on display. It works on the page's widgets and asks through the prompter.
//
// The page is busy exactly while the trace worker runs: every start is
// refused while one runs before anything is unlocked, so nothing can replace
// the image under a running trace.
//
// A chosen file is used only when it is an image that decodes whole within
// the size limits (checked when it is chosen and again before the compliance
// question); a refused one is named in a warning with the reason and changes
// nothing. Choosing an image discards the report on display, so that no
// report is ever exported or reviewed under another image's thumbnail.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/workers/trace_worker.h"
#include "gui/workflows/workflow.h"
#include "utils/json_helpers.h"

namespace tessivo::gui {

class QuarvoPage;

class ImageTraceWorkflow : public QObject, public Workflow {
    Q_OBJECT

public:
    explicit ImageTraceWorkflow(QuarvoPage& page);

    // The trace and report export workers (waited for at close) and the
    // history page's load and export workers (not waited for).
    QList<HeldWorker> held_workers() const override;

    // Poll timing of the workers started from now on (tests shorten it).
    void set_worker_timing(int poll_interval_ms, int poll_max_attempts);

    const QString& file_path() const { return file_path_; }
    const QString& current_report_md() const { return current_report_md_; }
    const utils::Json& last_result() const { return last_result_; }
    // The latest trace worker (null once it has ended and been deleted).
    QuarvoWorker* worker() const { return worker_; }
    // The trace worker while its thread runs, else null.
    QThread* running_worker() const;
    bool trace_running() const { return running_worker() != nullptr; }
    // The report export under way, if any.
    QThread* export_worker() const { return export_worker_; }

    // For the page's destruction: a running worker is asked to stop, given
    // the close wait, and detached if still running.
    void release_workers();

public slots:
    void pick_image_file();
    void load_image_file(const QString& path);
    void set_trace_busy(bool busy);
    void on_start_trace();
    void start_quarvo_processing(const QString& file_path);
    void on_new_trace_session();
    void export_pdf();

private:
    void on_worker_finished(const nlohmann::ordered_json& result);
    void on_worker_error(const QString& message);
    void on_worker_thread_done();
    void leave_busy_if_idle();
    // Whether the file is an image that can be traced; otherwise a warning
    // names the file and says why. A file checked before and unchanged
    // since (same size and modification time) is not decoded again.
    bool image_usable(const QString& path);
    // Forgets the report on display and switches off its actions.
    void discard_report();
    void clear_result_area();
    void log_caught_failure(const QString& prefix, const std::exception& failure);

    QuarvoPage& page_;
    QPointer<QuarvoWorker> worker_;
    QPointer<QThread> export_worker_;
    QString file_path_;
    // The file that image_usable last found usable, as it was then.
    QString checked_path_;
    qint64 checked_size_ = -1;
    QDateTime checked_modified_;
    QString current_report_md_;
    utils::Json last_result_ = utils::Json::object();
    int poll_interval_ms_;
    int poll_max_attempts_;
};

}  // namespace tessivo::gui
