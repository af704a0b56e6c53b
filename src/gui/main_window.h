#pragma once
// The application's one main window: a fixed-width sidebar of pages on the
// left, on the right a work surface holding the page stack above the shared
// run-log panel, divided by a vertical splitter.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "evidence/evidence_chain_state.h"
#include "evidence/evidence_record.h"
#include "utils/json_helpers.h"

class QButtonGroup;
class QCloseEvent;
class QPushButton;
class QShowEvent;
class QSplitter;
class QStackedWidget;

namespace tessivo::api_client {
class PayApiClient;
}

namespace tessivo::gui {

class EvidenceManagementPage;
class LogPanel;
class SingleEvidencePage;
class WorkSurface;

// The run under way on the single-image evidence page, from its start until
// the page is reset.
struct SingleEvidenceRun {
    QString image_path;   // the source image as the page submitted it
    QString file_hash;    // fingerprint of the marked copy, lower case; "" until reported
    QString output_dir;   // the folder the user chose
    QString output_path;  // first the predicted name, then the path the worker reported
    bool embed_ok = false;  // the worker reported the copy as written
    QString wm_seed;      // the payload resolved when the run started
};

// What a certificate action works with: the identifier and cached address to
// use, the record as the database holds it now, and its chain state.
struct CertActionContext {
    QString ev_id;
    QString cert_url;
    std::optional<evidence::EvidenceRecord> record;
    evidence::EvidenceChainState state = evidence::EvidenceChainState::NONE;
};

// A usable address (no error), a failure to show (error), or neither: the
// certificate is not ready yet.
struct CertUrlResolution {
    QString url;
    std::optional<QString> error;
};

// The background workers the window holds while they run. A pointer is set
// when a workflow starts its worker and cleared by that workflow's clean-up;
// a worker that has finished but is still referred to counts as not running.
struct MainWindowWorkers {
    QPointer<QThread> embed;           // batch watermark embedding
    QPointer<QThread> single_embed;    // embedding of a single-image evidence run
    QPointer<QThread> extract;         // watermark extraction
    QPointer<QThread> rights_report;   // rights-protection report
    QPointer<QThread> cert_download;   // certificate saved where the user chose
    QPointer<QThread> cert_view;       // certificate fetched for viewing
    QPointer<QThread> update_check;    // silent update check
    QPointer<QThread> judicial_apply;  // judicial-forensics request
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Makes the page with this stack index current: marks its sidebar
    // button, switches the stack, shows the log panel only below the pages
    // that run local work and re-divides the work area once the switch has
    // reached the layout.
    void go_to_stack_page(int stack_index);

    // One plain line in the log panel; text from workers and the server is
    // never read as markup.
    void append_log(const QString& message);
    // One red warning line; its markup characters are shown literally.
    void append_log_warning(const QString& message);

    // The window's one server client, made from the settings at construction.
    api_client::PayApiClient& api_client() const { return *api_client_; }
    MainWindowWorkers& workers() { return workers_; }

    QStackedWidget* page_stack() const { return stack_; }
    LogPanel* log_panel() const { return log_panel_; }
    WorkSurface* work_surface() const { return work_surface_; }
    QSplitter* content_splitter() const { return content_splitter_; }
    QButtonGroup* nav_group() const { return nav_group_; }
    const QList<QPushButton*>& nav_buttons() const { return nav_buttons_; }
    bool content_splitter_initialized() const { return content_splitter_initialized_; }

    // Work-area layout for a page: the log panel's minimum height and the
    // splitter's stretch factors always, the sizes once the splitter has a
    // height.
    void apply_log_panel_layout_for_stack(int stack_index);
    // Applies the layout of the current page.
    void sync_content_splitter_sizes();
    // Gives the work surface the whole splitter (tracing page).
    void expand_work_surface_for_quarvo();

    SingleEvidencePage* single_evidence_page() const { return single_evidence_widget_; }
    EvidenceManagementPage* evidence_page() const { return evidence_table_; }
    const std::optional<SingleEvidenceRun>& single_workflow() const { return single_workflow_; }

    // Certificate address rules.
    // The trimmed certUrl / CertUrl / cert_url of the reply's data, or "".
    static QString parse_cert_url_from_api_response(const utils::Json& reply);
    // The trimmed address when it begins with "http" in any case, else "".
    static QString normalize_local_cert_url(const QString& cert_url);
    static QString cert_not_ready_message();
    // "存证证书_" + the identifier's first six characters (of "unknown" when
    // empty), each one that is no letter, digit, "_" or "-" made "_", + ".pdf".
    static QString default_cert_save_name(const QString& ev_id);
    // The file a certificate is fetched into for viewing, in the per-user
    // temporary folder (created on every call).
    static QString temp_cert_path(const QString& ev_id);

    CertActionContext resolve_cert_action_context(const QString& ev_id, const QString& file_hash,
                                                  const QString& local_cert_url) const;
    CertUrlResolution ensure_cert_url(const QString& ev_id, const QString& file_hash,
                                      const QString& local_cert_url,
                                      const std::optional<evidence::EvidenceRecord>& record);
    // True while a certificate transfer of either kind runs.
    bool cert_worker_busy() const;

public slots:
    // Help buttons of the pages: each runs its help dialog modally.
    void on_secret_input_help_clicked();
    void on_blockchain_evidence_help_clicked();
    void on_extract_evidence_help_clicked();
    void on_single_evidence_signature_help_clicked();

    // The single-image evidence page asked for a run with this image.
    void on_single_evidence_submit(const QString& image_path);
    // A record was written: refreshes the certificate list and logs it.
    void on_evidence_saved(const QString& file_hash);
    // The certificate page's row buttons.
    void on_view_certificate(const QString& ev_id, const QString& file_hash,
                             const QString& local_cert_url);
    void on_download_certificate(const QString& ev_id, const QString& file_hash,
                                 const QString& tx_hash, const QString& local_cert_url);

protected:
    void showEvent(QShowEvent* event) override;
    // Stops background work within bounded waits and closes; never refused.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_sidebar();
    QWidget* build_content();
    // Page builders; each returns a new parentless page.
    static QWidget* page_header(const QString& title, const QString& desc);
    QWidget* page_single_evidence();
    QWidget* page_evidence();
    // Re-reads the certificate list; a database error becomes a red log line.
    void reload_evidence_table();
    void on_nav_clicked(int menu_index);
    void on_content_splitter_moved(int pos, int index);

    // The tracing page's running task, once that page reports one.
    QThread* tracing_page_worker() const;
    void stop_workers_for_close();
    // Takes every worker that still runs out of the window's object tree.
    void detach_running_workers();

    // Single-image evidence run.
    void execute_single_evidence_workflow(const QString& image_path, const QString& output_dir);
    void on_single_embed_progress(int percent);
    void on_single_embed_file_done(const QString& file_hash, const QString& output_path, bool success);
    void on_single_watermark_finished();
    void reconcile_single_embed_state(SingleEvidenceRun& ctx);
    void run_single_evidence_chain_step();
    // The chain step proper; reset_page returns the page to idle (keeping or
    // clearing its inputs) and marks it reset.
    void single_evidence_chain_step_body(const std::function<void(bool)>& reset_page);
    void reset_single_evidence_ui(bool clear_inputs = false);
    void cleanup_single_embed_worker();

    // Certificates.
    QString local_evidence_cert_url(const QString& file_hash, const QString& local_cert_url) const;
    CertUrlResolution fetch_evidence_cert_from_cloud(const QString& ev_id, const QString& file_hash);
    // The record's certificate address, looked up when needed, or none after
    // telling the user why there is none yet (lookup failed, still being
    // generated, or not a usable link).
    std::optional<QString> usable_cert_url(const CertActionContext& ctx, const QString& file_hash);
    void show_cert_generating_dialog();
    void clear_evidence_table_focus();
    // Refuses an address that is not an http(s) link with a host, with a
    // message; true when refused.
    bool refuse_unusable_cert_url(const QString& address);
    void start_cert_view_download(const QString& cert_url, const QString& ev_id);
    void open_local_cert_file(const QString& path);
    void on_cert_view_ok(const QString& saved_path);
    void on_cert_view_error(const QString& message);
    void on_cert_view_finished();
    void on_cert_download_ok(const QString& saved_path);
    void on_cert_download_error(const QString& message);
    void on_cert_download_finished();

    std::unique_ptr<api_client::PayApiClient> api_client_;
    MainWindowWorkers workers_;
    bool content_splitter_initialized_ = false;

    QButtonGroup* nav_group_ = nullptr;
    QList<QPushButton*> nav_buttons_;
    QStackedWidget* stack_ = nullptr;
    WorkSurface* work_surface_ = nullptr;
    LogPanel* log_panel_ = nullptr;
    QSplitter* content_splitter_ = nullptr;
    QWidget* quarvo_page_ = nullptr;
    SingleEvidencePage* single_evidence_widget_ = nullptr;
    EvidenceManagementPage* evidence_table_ = nullptr;
    std::optional<SingleEvidenceRun> single_workflow_;
};

// Whether a worker that a closed window left running (and detached from it)
// is still running; the process must then end without destroying it.
bool detached_workers_running();

}  // namespace tessivo::gui
