// The manual review form: its checks before a request, the busy state and
// the outcome boxes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "gui/dialogs/manual_review_dialog.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;

// Checks the untouched form. The texts matter for later tests too: the busy state has to bring
// back exactly this button text.
TEST(ManualReviewDialog, FormShowsItsFieldsAndButton)
{
    ManualReviewDialog dialog;
    EXPECT_EQ(dialog.objectName(), "manualReviewDialog");
    EXPECT_EQ(dialog.windowTitle(), "申请人工深度研判");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumWidth(), 460);
    auto* heading = dialog.findChild<QLabel*>("manualReviewDialogTitle");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "人工深度研判申请");
    EXPECT_EQ(dialog.contact_input()->placeholderText(), "请留下您的电话或微信，方便专员与您联系");
    EXPECT_TRUE(dialog.contact_input()->isClearButtonEnabled());
    EXPECT_EQ(dialog.appeal_input()->placeholderText(), "请描述您的溯源诉求、争议背景或希望研判的重点…");
    // With rich text off, pasted formatting is dropped and the appeal stays plain text.
    EXPECT_FALSE(dialog.appeal_input()->acceptRichText());
    EXPECT_EQ(dialog.submit_button()->text(), "提交申请");
    EXPECT_EQ(dialog.submit_button()->objectName(), "primaryButton");
}

// The contact is checked before the appeal, so an empty form warns about the contact alone.
// Blanks, tabs and line breaks count as empty in both fields.
TEST(ManualReviewDialog, IncompleteFormsWarnAndSendNothing)
{
    struct Case {
        const char* contact;
        const char* appeal;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"", "", "请填写联系方式。"},
        {"   ", "需要研判", "请填写联系方式。"},
        {"wx_seller", "", "请填写溯源诉求。"},
        {"wx_seller", " \n\t ", "请填写溯源诉求。"},
    };
    for (const Case& item : cases) {
        // Prompter, dialog and spy are new for each case, so the counts below belong to one click.
        FakePrompter prompter;
        ManualReviewDialog dialog;
        QSignalSpy requested(&dialog, &ManualReviewDialog::apply_requested);
        dialog.contact_input()->setText(QString::fromUtf8(item.contact));
        dialog.appeal_input()->setPlainText(QString::fromUtf8(item.appeal));
        // Queued before the click, because the warning is shown and answered while click() is
        // still running.
        prompter.answer_button(QMessageBox::Ok);
        dialog.submit_button()->click();
        // Exactly one warning, even when both fields are empty.
        ASSERT_EQ(prompter.calls().size(), 1u) << item.contact << "|" << item.appeal;
        EXPECT_EQ(prompter.calls()[0].kind, FakePrompter::Kind::Warning);
        EXPECT_EQ(prompter.calls()[0].title, "提示");
        EXPECT_EQ(prompter.calls()[0].text, QString::fromUtf8(item.warning));
        // The warning alone is not enough: the signal that starts the request must stay silent.
        EXPECT_EQ(requested.count(), 0);
    }
}

// Both ends are trimmed but the middle is kept, so "\n 第一行\n第二行  \n" is sent as two lines with the
// break between them.
TEST(ManualReviewDialog, CompleteFormSendsBothTextsTrimmedWithInnerLineBreaks)
{
    FakePrompter prompter;
    ManualReviewDialog dialog;
    // The dialog sends nothing itself; it emits this signal, and the spy records the arguments.
    QSignalSpy requested(&dialog, &ManualReviewDialog::apply_requested);
    dialog.contact_input()->setText(QStringLiteral("  13800000000 "));
    dialog.appeal_input()->setPlainText(QStringLiteral("\n 第一行\n第二行  \n"));
    dialog.submit_button()->click();
    ASSERT_EQ(requested.count(), 1);
    // The first index picks the emission, the second its argument: contact first, then appeal.
    EXPECT_EQ(requested[0][0].toString(), "13800000000");
    EXPECT_EQ(requested[0][1].toString(), "第一行\n第二行");
    // A complete form goes out without a notice; the outcome is reported later through the success
    // or error call.
    EXPECT_TRUE(prompter.calls().empty());
}

// While a request runs, the disabled button prevents a second one, and the fields stay editable.
// Ending the busy state must restore the original text as well as the enabled state.
TEST(ManualReviewDialog, BusyStateOnlyChangesTheButton)
{
    ManualReviewDialog dialog;
    dialog.set_submit_busy(true);
    EXPECT_FALSE(dialog.submit_button()->isEnabled());
    EXPECT_EQ(dialog.submit_button()->text(), "提交中…");
    EXPECT_TRUE(dialog.contact_input()->isEnabled());
    EXPECT_TRUE(dialog.appeal_input()->isEnabled());
    dialog.set_submit_busy(false);
    EXPECT_TRUE(dialog.submit_button()->isEnabled());
    EXPECT_EQ(dialog.submit_button()->text(), "提交申请");
}

TEST(ManualReviewDialog, SuccessNoticeThenTheFormIsAccepted)
{
    FakePrompter prompter;
    ManualReviewDialog dialog;
    // Without this the dialog would be hidden from the start, and the visibility check at the end
    // would prove nothing.
    dialog.show();
    prompter.answer_button(QMessageBox::Ok);
    dialog.show_submit_success();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].kind, FakePrompter::Kind::Information);
    EXPECT_EQ(prompter.calls()[0].title, "提交成功");
    EXPECT_EQ(prompter.calls()[0].text, "您的申请已提交，专员将尽快与您联系");
    // The caller learns of the success from the dialog's result, so the notice must be followed by
    // accept() and not by a mere hide.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// Only a request that never reached the server is told to check the network.
TEST(ManualReviewDialog, ErrorBoxShowsTheMessageWithAdviceThatFitsTheFailure)
{
    // A server message is shown as it came, and an empty one is replaced by a general sentence. A
    // network failure puts the advice first, then a blank line, then the message.
    const struct {
        QString message;
        bool network_failure;
        QString shown;
    } cases[] = {
        {QStringLiteral("今日申请次数已达上限"), false, QStringLiteral("今日申请次数已达上限")},
        {QString(), false, QStringLiteral("申请未能提交，请稍后重试。")},
        {QStringLiteral("网络请求失败: 请求超时，服务器长时间没有响应"), true,
         QStringLiteral("人工研判申请未能提交至服务器，请检查网络后重试。\n\n网络请求失败: 请求超时，服务器长时间没有响应")},
    };
    for (const auto& [message, network_failure, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        FakePrompter prompter;
        ManualReviewDialog dialog;
        dialog.show();
        // Stands for what the user has typed; it is checked again after the error.
        dialog.contact_input()->setText(QStringLiteral("wx"));
        prompter.answer_button(QMessageBox::Ok);
        dialog.show_submit_error(message, network_failure);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].kind, FakePrompter::Kind::Critical);
        EXPECT_EQ(prompter.calls()[0].title, "提交失败");
        EXPECT_EQ(prompter.calls()[0].text, shown);
        // Unlike success, an error keeps the form open with its contents, so the user can try
        // again without retyping.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.contact_input()->text(), "wx");
    }
}

}  // namespace
}  // namespace tessivo::gui
