/*
 * Fills the shared notice frame with fixed confirmation texts and runs it as a modal dialog. The
 * contact time comes from the constant that the form's hint also uses, so both promise the same.
 */
#include "gui/dialogs/judicial_forensics_success_dialog.h"

#include "gui/dialogs/judicial_forensics_dialog_frame.h"
#include "gui/prompter.h"

namespace tessivo::gui {

JudicialForensicsSuccessDialog::JudicialForensicsSuccessDialog(QWidget* parent) : QDialog(parent)
{
    build_notice_dialog(
        *this, {.dialog_name = "judicialForensicsSuccessDialog",
                .window_title = QStringLiteral("申请已提交"),
                .minimum_width = 480,
                .icon = QStringLiteral("✓"),
                .icon_name = "forensicsSuccessIcon",
                .headline = QStringLiteral("申请已成功提交"),
                .headline_name = "forensicsSuccessHeadline",
                .detail = QStringLiteral("系统已为您分配专属保全通道。客服将在 ") + FORENSICS_CONTACT_SLA +
                          QStringLiteral("与您联系，并在至信链云端可信环境完成取证交付。"),
                .detail_name = "forensicsSuccessDetail",
                .tip = QStringLiteral("请保持手机或微信畅通，留意客服来电/消息。"),
                .tip_name = "forensicsSuccessTip"});
}

void JudicialForensicsSuccessDialog::show(QWidget* parent)
{
    JudicialForensicsSuccessDialog dialog(parent);
    // The dialog lives on the stack, so it must stay in scope until the modal run returns; how it
    // was closed makes no difference.
    prompter().exec_dialog(dialog);
}

}  // namespace tessivo::gui
