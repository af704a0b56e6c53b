/*
 * Assembles the window and then acts as the host its workflows call back into. Construction runs
 * in a fixed order: server client, sidebar and pages, workflows, start page, then two delayed
 * checks. After that, a page's signal goes straight to its workflow, and the workflow reaches the
 * log, the message boxes and the certificate list through the methods here. Most of those methods
 * only forward, so they depend on the members set during construction.
 */
#include "gui/main_window.h"

#include "api_client/pay_api_client.h"
#include "gui/assets/assets.h"
#include "gui/desktop.h"
#include "gui/main_window_constants.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/dialogs/manual_review_launcher.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/prompter.h"
#include "gui/widgets/help_dialog.h"
#include "gui/widgets/log_panel.h"
#include "gui/workflows/batch_embed_workflow.h"
#include "gui/workflows/certificate_workflow.h"
#include "gui/workflows/extract_workflow.h"
#include "gui/workflows/forensics_workflow.h"
#include "gui/workflows/image_trace_workflow.h"
#include "gui/workflows/pending_task_recovery_workflow.h"
#include "gui/workflows/rights_report_workflow.h"
#include "gui/workflows/single_evidence_workflow.h"
#include "gui/workflows/update_workflow.h"
#include "utils/text_helpers.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace tessivo::gui {

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    setWindowTitle(QStringLiteral("Tessivo"));
    setMinimumSize(1024, 720);
    resize(1200, 900);

    const QIcon icon = assets::app_window_icon();
    if (!icon.isNull())
        setWindowIcon(icon);

    // Must exist before build_content(), which dereferences it to construct the tracing page.
    api_client_ = std::make_unique<api_client::PayApiClient>();

    auto* central = new QWidget(this);
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setCentralWidget(central);

    QWidget* sidebar = build_sidebar();
    QWidget* content = build_content();
    root->addWidget(sidebar);
    // The stretch of 1 gives spare width to the content, so widening the window leaves the sidebar
    // as it is.
    root->addWidget(content, 1);
    // Comes after build_content() because it dereferences the page pointers set there, and before
    // the timers, which need recovery_ and updates_.
    build_workflows();

    go_to_stack_page(NAV_QUARVO);
    // Both timers fire from the event loop, and each names its workflow as the receiver, so a call
    // still pending when that workflow is destroyed is dropped.
    QTimer::singleShot(PendingTaskRecoveryWorkflow::START_DELAY_MS, recovery_,
                       &PendingTaskRecoveryWorkflow::recover_pending_quarvo_task);
    QTimer::singleShot(UPDATE_CHECK_DELAY_MS, updates_, &UpdateWorkflow::check_for_updates_silently);
}

void MainWindow::build_workflows()
{
    single_evidence_ = std::make_unique<SingleEvidenceWorkflow>(*this, *single_evidence_widget_);
    connect(single_evidence_widget_, &SingleEvidencePage::submit_clicked, single_evidence_.get(),
            &SingleEvidenceWorkflow::on_single_evidence_submit);
    add_workflow(*single_evidence_);

    certificates_ = std::make_unique<CertificateWorkflow>(*this, *evidence_table_);
    connect(evidence_table_, &EvidenceManagementPage::view_certificate_requested, certificates_.get(),
            &CertificateWorkflow::on_view_certificate);
    connect(evidence_table_, &EvidenceManagementPage::download_certificate_requested,
            certificates_.get(), &CertificateWorkflow::on_download_certificate);
    add_workflow(*certificates_);

    batch_embed_ = std::make_unique<BatchEmbedWorkflow>(*this, *embed_page_);
    add_workflow(*batch_embed_);
    extract_ = std::make_unique<ExtractWorkflow>(*this, *extract_page_);
    add_workflow(*extract_);
    rights_report_ = std::make_unique<RightsReportWorkflow>(*this, *rights_report_widget_);
    add_workflow(*rights_report_);

    // This workflow and manual_review() come from the tracing page; the window only records their
    // addresses.
    add_workflow(quarvo_page_->workflow());
    recovery_ = new PendingTaskRecoveryWorkflow(*this, *quarvo_page_, this);
    add_workflow(*recovery_);
    add_workflow(quarvo_page_->manual_review());

    forensics_ = new ForensicsWorkflow(*this, *forensics_widget_, this);
    // Queued, so the handler starts from the event loop once the page's emitting code has
    // returned; the connections above run inside the emit.
    connect(forensics_widget_, &JudicialForensicsPage::submit_requested, forensics_,
            &ForensicsWorkflow::on_judicial_forensics_submit, Qt::QueuedConnection);
    add_workflow(*forensics_);
    updates_ = new UpdateWorkflow(*this, this);
    add_workflow(*updates_);
}

void MainWindow::add_workflow(Workflow& workflow)
{
    // Keeps a bare pointer and does not look for duplicates: a workflow added twice is listed
    // twice.
    workflows_.append(&workflow);
}

Prompter& MainWindow::prompts()
{
    return prompter();
}

Desktop& MainWindow::desktop_services()
{
    return desktop();
}

// Dereferences batch_embed_, so it is valid only once build_workflows() has run; the two getters
// below have the same precondition.
bool MainWindow::batch_embedding_running() const
{
    return batch_embed_->running();
}

const std::optional<SingleEvidenceRun>& MainWindow::single_workflow() const
{
    return single_evidence_->run();
}

bool MainWindow::cert_worker_busy() const
{
    return certificates_->cert_worker_busy();
}

// A second way in for callers that hold the window; the page's own submit signal is connected to
// the workflow directly and does not pass through here.
void MainWindow::on_single_evidence_submit(const QString& image_path)
{
    single_evidence_->on_single_evidence_submit(image_path);
}

void MainWindow::on_view_certificate(const QString& ev_id, const QString& file_hash,
                                     const QString& local_cert_url)
{
    certificates_->on_view_certificate(ev_id, file_hash, local_cert_url);
}

void MainWindow::on_download_certificate(const QString& ev_id, const QString& file_hash,
                                         const QString& tx_hash, const QString& local_cert_url)
{
    certificates_->on_download_certificate(ev_id, file_hash, tx_hash, local_cert_url);
}

void MainWindow::reload_evidence_table()
{
    // Before build_workflows() creates certificates_, a reload request is simply ignored.
    if (certificates_)
        certificates_->reload_evidence_table();
}

void MainWindow::on_evidence_saved(const QString& file_hash)
{
    reload_evidence_table();
    // A 64-character hash is logged as its first 16 characters and an ellipsis, which is appended
    // whatever the length.
    append_log(QStringLiteral("[存证] 记录已入库，原图指纹: ") + utils::left_code_points(file_hash, 16) +
               QStringLiteral("\u2026"));
}

void MainWindow::append_log(const QString& message)
{
    // build_content() sets log_panel_ only after building the pages, so nothing may log while a
    // page is being constructed.
    log_panel_->append(message);
}

void MainWindow::append_log_warning(const QString& message)
{
    log_panel_->append_warning(message);
}

void MainWindow::on_secret_input_help_clicked()
{
    const auto dialog = CopyrightSignatureHelpDialog::for_watermark_signature(this);
    prompter().exec_dialog(*dialog);
}

void MainWindow::on_blockchain_evidence_help_clicked()
{
    const auto dialog = CopyrightSignatureHelpDialog::for_blockchain_evidence(this);
    prompter().exec_dialog(*dialog);
}

void MainWindow::on_extract_evidence_help_clicked()
{
    const auto dialog = CopyrightSignatureHelpDialog::for_extract_evidence(this);
    prompter().exec_dialog(*dialog);
}

// Opens the same help as on_secret_input_help_clicked(), so a change to for_watermark_signature()
// shows on both pages.
void MainWindow::on_single_evidence_signature_help_clicked()
{
    const auto dialog = CopyrightSignatureHelpDialog::for_watermark_signature(this);
    prompter().exec_dialog(*dialog);
}

}  // namespace tessivo::gui
