#pragma once
// The application's one main window: a fixed-width sidebar of pages on the
// left, on the right a work surface holding the page stack above the shared
// run-log panel, divided by a vertical splitter.
#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>

#include "gui/workflows/workflow.h"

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

class BatchEmbedPage;
class BatchEmbedWorkflow;
class CertificateWorkflow;
class EvidenceManagementPage;
class ExtractPage;
class ExtractWorkflow;
class ForensicsWorkflow;
class JudicialForensicsPage;
class LogPanel;
class PendingTaskRecoveryWorkflow;
class RightsReportWidget;
class RightsReportWorkflow;
class QuarvoPage;
class SingleEvidencePage;
class SingleEvidenceWorkflow;
class UpdateWorkflow;
struct SingleEvidenceRun;
class WorkSurface;

class MainWindow : public QMainWindow, public WorkflowHost {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Adds a workflow to those whose workers a close stops; the window's own
    // are added at construction. The workflow must outlive the window.
    void add_workflow(Workflow& workflow);

    // Makes the page with this stack index current: marks its sidebar
    // button, switches the stack, shows the log panel only below the pages
    // that run local work and re-divides the work area once the switch has
    // reached the layout.
    void go_to_stack_page(int stack_index) override;

    // One plain line in the log panel; text from workers and the server is
    // never read as markup.
    void append_log(const QString& message) override;
    // One red warning line; its markup characters are shown literally.
    void append_log_warning(const QString& message) override;

    // The window's one server client, made from the settings at construction.
    api_client::PayApiClient& api_client() const { return *api_client_; }
    SingleEvidenceWorkflow& single_evidence_workflow() const { return *single_evidence_; }
    CertificateWorkflow& certificate_workflow() const { return *certificates_; }
    BatchEmbedWorkflow& batch_embed_workflow() const { return *batch_embed_; }
    ExtractWorkflow& extract_workflow() const { return *extract_; }
    ForensicsWorkflow& forensics_workflow() const { return *forensics_; }
    UpdateWorkflow& update_workflow() const { return *updates_; }
    PendingTaskRecoveryWorkflow& recovery_workflow() const { return *recovery_; }
    RightsReportWorkflow& rights_report_workflow() const { return *rights_report_; }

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
    QuarvoPage* quarvo_page() const { return quarvo_page_; }
    BatchEmbedPage* batch_embed_page() const { return embed_page_; }
    ExtractPage* extract_page() const { return extract_page_; }
    JudicialForensicsPage* forensics_page() const { return forensics_widget_; }
    RightsReportWidget* rights_report_widget() const { return rights_report_widget_; }
    // The single-image run under way, if any.
    const std::optional<SingleEvidenceRun>& single_workflow() const;
    // True while a certificate transfer of either kind runs.
    bool cert_worker_busy() const;

public slots:
    // Help buttons of the pages: each runs its help dialog modally.
    void on_secret_input_help_clicked();
    void on_blockchain_evidence_help_clicked();
    void on_extract_evidence_help_clicked();
    void on_single_evidence_signature_help_clicked();

    // A record was written: refreshes the certificate list and logs it.
    void on_evidence_saved(const QString& file_hash) override;
    // The pages' requests, handed to their workflows.
    void on_single_evidence_submit(const QString& image_path);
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
    QWidget* page_embed();
    QWidget* page_extract();
    QWidget* page_judicial_forensics();
    QWidget* page_legal_compliance();
    QWidget* page_rights_report();
    // Creates the workflows and connects the pages' requests to them.
    void build_workflows();
    // Re-reads the certificate list; a database error becomes a red log line.
    void reload_evidence_table();
    void on_nav_clicked(int menu_index);
    void on_content_splitter_moved(int pos, int index);

    void stop_workers_for_close();
    // Takes every worker that still runs out of the window's object tree.
    void detach_running_workers();

    // The workflow host as the workflows see it.
    QWidget* parent_widget() override { return this; }
    Prompter& prompts() override;
    Desktop& desktop_services() override;
    api_client::PayApiClient& server_client() override { return *api_client_; }
    bool batch_embedding_running() const override;

    std::unique_ptr<api_client::PayApiClient> api_client_;
    bool content_splitter_initialized_ = false;

    QButtonGroup* nav_group_ = nullptr;
    QList<QPushButton*> nav_buttons_;
    QStackedWidget* stack_ = nullptr;
    WorkSurface* work_surface_ = nullptr;
    LogPanel* log_panel_ = nullptr;
    QSplitter* content_splitter_ = nullptr;
    QuarvoPage* quarvo_page_ = nullptr;
    SingleEvidencePage* single_evidence_widget_ = nullptr;
    EvidenceManagementPage* evidence_table_ = nullptr;
    std::unique_ptr<SingleEvidenceWorkflow> single_evidence_;
    std::unique_ptr<CertificateWorkflow> certificates_;
    BatchEmbedPage* embed_page_ = nullptr;
    ExtractPage* extract_page_ = nullptr;
    std::unique_ptr<BatchEmbedWorkflow> batch_embed_;
    std::unique_ptr<ExtractWorkflow> extract_;
    RightsReportWidget* rights_report_widget_ = nullptr;
    std::unique_ptr<RightsReportWorkflow> rights_report_;
    PendingTaskRecoveryWorkflow* recovery_ = nullptr;  // a child of the window
    JudicialForensicsPage* forensics_widget_ = nullptr;
    ForensicsWorkflow* forensics_ = nullptr;  // a child of the window
    UpdateWorkflow* updates_ = nullptr;       // a child of the window
    // Every workflow whose workers a close stops.
    QList<Workflow*> workflows_;
};

}  // namespace tessivo::gui
