#include "gui/main_window.h"

#include "api_client/pay_api_client.h"
#include "gui/assets/assets.h"
#include "gui/main_window_constants.h"
#include "gui/prompter.h"
#include "gui/widgets/help_dialog.h"
#include "gui/widgets/log_panel.h"

#include <QHBoxLayout>
#include <QIcon>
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

    api_client_ = std::make_unique<api_client::PayApiClient>();

    auto* central = new QWidget(this);
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setCentralWidget(central);

    QWidget* sidebar = build_sidebar();
    QWidget* content = build_content();
    root->addWidget(sidebar);
    root->addWidget(content, 1);

    go_to_stack_page(NAV_QUARVO);
}

void MainWindow::append_log(const QString& message)
{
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

void MainWindow::on_single_evidence_signature_help_clicked()
{
    const auto dialog = CopyrightSignatureHelpDialog::for_watermark_signature(this);
    prompter().exec_dialog(*dialog);
}

}  // namespace tessivo::gui
