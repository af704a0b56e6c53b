// The export error dialog: its parts, its default button, and the technical
// line only when there is a technical detail.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "gui/dialogs/pdf_export_error_dialog.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"
#include "utils/errors.h"

namespace tessivo::test {
namespace {

using gui::PdfExportErrorDialog;

TEST(PdfExportErrorDialogTest, DefaultsShowTheHeadlineAndNoTechnicalLine)
{
    PdfExportErrorDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "报告生成失败");
    EXPECT_EQ(dialog.objectName(), "pdfExportErrorDialog");
    EXPECT_EQ(dialog.findChild<QLabel*>("pdfExportErrorHeadline")->text(), "报告未能生成");
    EXPECT_TRUE(dialog.findChild<QLabel*>("pdfExportErrorDetail")->text().isEmpty());
    // The label must not exist at all, which is stricter than being hidden or empty, and leaves no
    // gap in the layout.
    EXPECT_FALSE(dialog.findChild<QLabel*>("pdfExportErrorTech"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("primaryButton")->text(), "我知道了");
    // Enter closes it, as it closes the other notices.
    EXPECT_TRUE(dialog.findChild<QPushButton*>("primaryButton")->isDefault());

    // The three texts are headline, detail and technical detail. Blanks alone count as no
    // technical detail.
    PdfExportErrorDialog blank(nullptr, {"h", "d", "   "});
    EXPECT_FALSE(blank.findChild<QLabel*>("pdfExportErrorTech"));
}

// The headline is worded for the kind of error, here a file that cannot be written, while the
// original message moves to the technical line.
TEST(PdfExportErrorDialogTest, ShowWordsTheErrorAndKeepsTheMessageSelectable)
{
    FakePrompter prompts;
    QString headline, tech;
    Qt::TextInteractionFlags flags;
    // Label texts and flags are copied out during the run, because the dialog is created inside
    // show() and is not available to the test afterwards.
    prompts.answer_dialog([&](QDialog& dialog) {
        headline = dialog.findChild<QLabel*>("pdfExportErrorHeadline")->text();
        auto* label = dialog.findChild<QLabel*>("pdfExportErrorTech");
        tech = label->text();
        flags = label->textInteractionFlags();
        dialog.findChild<QPushButton*>("primaryButton")->click();
        return dialog.result();
    });
    // The blanks at both ends must be trimmed, and the tag inside must survive unchanged.
    PdfExportErrorDialog::show(nullptr, RuntimeError("  无法写入报告文件 /x.pdf: Permission denied <b> "), prompts);
    EXPECT_EQ(headline, "无法写入目标文件");
    EXPECT_EQ(tech, "无法写入报告文件 /x.pdf: Permission denied <b>");
    // Selectable text lets the user copy the message into a support request.
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

}  // namespace
}  // namespace tessivo::test
