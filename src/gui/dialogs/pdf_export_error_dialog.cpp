/*
 * Words a failed export and shows it in the shared notice frame. The static show() formats the
 * exception, builds the dialog on the stack from the resulting texts and hands it to the prompter,
 * so the dialog lasts no longer than the call.
 */
#include "gui/dialogs/pdf_export_error_dialog.h"

#include "gui/dialogs/notice_dialog_frame.h"
#include "gui/prompter.h"
#include "report/pdf_export_error.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {

const QString PdfExportErrorDialog::DEFAULT_HEADLINE = QStringLiteral("报告未能生成");

PdfExportErrorDialog::PdfExportErrorDialog(QWidget* parent, const Texts& texts) : QDialog(parent)
{
    // No tip is given, so the frame leaves that label out. The technical text is stripped first:
    // one of blanks only becomes empty and its label is dropped too.
    build_notice_dialog(*this, {.dialog_name = "pdfExportErrorDialog",
                                .window_title = QStringLiteral("报告生成失败"),
                                .minimum_width = 500,
                                .icon = QStringLiteral("×"),
                                .icon_name = "pdfExportErrorIcon",
                                .headline = texts.headline.isEmpty() ? DEFAULT_HEADLINE : texts.headline,
                                .headline_name = "pdfExportErrorHeadline",
                                .detail = texts.detail,
                                .detail_name = "pdfExportErrorDetail",
                                .tech = utils::strip_text(texts.tech_detail),
                                .tech_name = "pdfExportErrorTech",
                                .section_spacing = 16});
}

void PdfExportErrorDialog::show(QWidget* parent, const std::exception& error, Prompter& prompts)
{
    const report::PdfExportErrorText text = report::format_pdf_export_error(error);
    PdfExportErrorDialog dialog(parent, {text.headline, text.detail, text.tech_detail});
    prompts.exec_dialog(dialog);
}

}  // namespace tessivo::gui
