#include "gui/dialogs/pdf_export_error_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs/plain_label.h"
#include "gui/prompter.h"
#include "report/pdf_export_error.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

const QString PdfExportErrorDialog::DEFAULT_HEADLINE = QStringLiteral("报告未能生成");

PdfExportErrorDialog::PdfExportErrorDialog(QWidget* parent, const Texts& texts) : QDialog(parent)
{
    setObjectName(QStringLiteral("pdfExportErrorDialog"));
    setWindowTitle(QStringLiteral("报告生成失败"));
    setModal(true);
    setMinimumWidth(500);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 22);
    root->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = plain_label(QStringLiteral("×"), "pdfExportErrorIcon", this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(48, 48);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(
        plain_label(texts.headline.isEmpty() ? DEFAULT_HEADLINE : texts.headline, "pdfExportErrorHeadline", this));
    column->addWidget(plain_label(texts.detail, "pdfExportErrorDetail", this, true));
    header->addLayout(column, 1);
    root->addLayout(header);

    const QString tech = utils::strip_text(texts.tech_detail);
    if (!tech.isEmpty()) {
        auto* tech_label = plain_label(tech, "pdfExportErrorTech", this, true);
        tech_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        root->addWidget(tech_label);
    }

    auto* button = new QPushButton(QStringLiteral("我知道了"), this);
    button->setObjectName(QStringLiteral("primaryButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(button);
}

void PdfExportErrorDialog::show(QWidget* parent, const std::exception& error, Prompter& prompts)
{
    const report::PdfExportErrorText text = report::format_pdf_export_error(error);
    PdfExportErrorDialog dialog(parent, {text.headline, text.detail, text.tech_detail});
    prompts.exec_dialog(dialog);
}

}  // namespace tessivo::gui
