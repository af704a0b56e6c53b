// The judicial-forensics request's hint and success dialogs: the detail the
// hint gives for each combination of missing values, and what both show.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "gui/dialogs/judicial_forensics_dialog_frame.h"
#include "gui/dialogs/judicial_forensics_hint_dialog.h"
#include "gui/dialogs/judicial_forensics_success_dialog.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;

// Gives a marker text when the label is missing, so a failed comparison tells which object name
// was not found.
QString label_text(const QDialog& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The item lines carry their indent and bullet but no line break. The cases below put the breaks
// between them, so a list does not end in an empty line.
const QString URL_LINE = QStringLiteral("  · 侵权网址");
const QString CONTACT_LINE = QStringLiteral("  · 联系方式（手机号或微信号）");
const QString TASK_LINE = QStringLiteral("  · 任务名称");
const QString TYPE_LINE = QStringLiteral("  · 侵权类型（网页截屏或视频录屏）");
// This sentence and the next one end in a line break, so the first item line can follow directly.
const QString PAIR_SENTENCE = QStringLiteral("请完整填写侵权网址与联系方式，以便客服在 2 小时内与您对接。\n");
const QString LIST_WITH_SLA = QStringLiteral("请补充以下必填项后再提交（客服将在 2 小时内与您对接）：\n");

// The wording depends on what is missing. The task or the type alone has a sentence of its own,
// address and contact without the others use the pair sentence, and any other mix becomes a list.
// The list promises contact within 2 hours only if the address or the contact is among the missing
// values, so "task and type" gets the plain heading.
TEST(JudicialForensicsHint, DetailNamesWhatIsMissing)
{
    struct Case {
        const char* name;
        // Filled in the order address, contact, task, type; an empty string stands for a missing
        // value.
        ForensicsFormValues values;
        QString detail;
    };
    const QString u = QStringLiteral("https://shop.example.com/item/1");
    const QString c = QStringLiteral("13800000000");
    const QString t = QStringLiteral("盗图取证");
    const QString k = QStringLiteral("截屏");
    // Items keep the order address, contact, task, type whichever are missing. "contact and type",
    // for example, lists the contact line before the type line.
    const std::vector<Case> cases = {
        {"nothing", {u, c, t, k}, QString()},
        {"task", {u, c, "", k}, QStringLiteral("请填写任务名称，便于客服识别本次取证工单。")},
        {"type", {u, c, t, ""}, QStringLiteral("请勾选侵权类型：网页截屏 或 视频录屏。")},
        {"address", {"", c, t, k}, PAIR_SENTENCE + URL_LINE},
        {"contact", {u, "", t, k}, PAIR_SENTENCE + CONTACT_LINE},
        {"address and contact", {"", "", t, k}, PAIR_SENTENCE + URL_LINE + "\n" + CONTACT_LINE},
        {"task and type", {u, c, "", ""},
         QStringLiteral("请补充以下必填项后再提交：\n") + TASK_LINE + "\n" + TYPE_LINE},
        {"address and task", {"", c, "", k}, LIST_WITH_SLA + URL_LINE + "\n" + TASK_LINE},
        {"contact and type", {u, "", t, ""}, LIST_WITH_SLA + CONTACT_LINE + "\n" + TYPE_LINE},
        {"all four", {"", "", "", ""},
         LIST_WITH_SLA + URL_LINE + "\n" + CONTACT_LINE + "\n" + TASK_LINE + "\n" + TYPE_LINE},
    };
    // The case name goes into the failure message, because the long texts are hard to tell apart.
    for (const Case& item : cases)
        EXPECT_EQ(JudicialForensicsFormHintDialog::missing_required_detail(item.values), item.detail)
            << item.name;
}

TEST(JudicialForensicsHint, CompleteValuesPassWithoutADialog)
{
    // No answer is queued, since complete values must return true before any dialog is made.
    FakePrompter prompter;
    // Single letters are enough here: what counts for this check is that each value is present,
    // not that it looks like an address or a number.
    EXPECT_TRUE(JudicialForensicsFormHintDialog::show_missing_required(
        nullptr, {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("截屏")}));
    EXPECT_TRUE(prompter.calls().empty());
}

// The return value says whether the form was complete, not how the hint was closed, so even an
// accepted dialog yields false.
TEST(JudicialForensicsHint, MissingValuesShowTheHintAndFailHoweverItCloses)
{
    for (const int result : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        // A new prompter for each pass, so the call count below starts from zero.
        FakePrompter prompter;
        QString headline;
        QString detail;
        // The texts are copied out while the dialog is open and compared afterwards. Had the
        // callback not run, they would still be empty and the comparisons would fail.
        prompter.answer_dialog([&](QDialog& dialog) {
            headline = label_text(dialog, "forensicsHintHeadline");
            detail = label_text(dialog, "forensicsHintDetail");
            EXPECT_EQ(label_text(dialog, "forensicsHintIcon"), "!");
            EXPECT_TRUE(dialog.isModal());
            // Closes with the code of this pass, which stands for either way a user could leave
            // the dialog.
            dialog.done(result);
            return result;
        });
        EXPECT_FALSE(JudicialForensicsFormHintDialog::show_missing_required(
            nullptr, {QStringLiteral("a"), QStringLiteral("c"), QString(), QStringLiteral("截屏")}));
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "请完善信息");
        // For a dialog, the recorded text is its object name, not a message.
        EXPECT_EQ(prompter.calls()[0].text, "judicialForensicsHintDialog");
        EXPECT_EQ(headline, "尚有必填项未完成");
        EXPECT_EQ(detail, "请填写任务名称，便于客服识别本次取证工单。");
    }
}

// Built without arguments, the dialog shows a general headline and an empty detail, unlike the run
// above, which passes both.
TEST(JudicialForensicsHint, DefaultTextsAndLayout)
{
    JudicialForensicsFormHintDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "请完善信息");
    EXPECT_EQ(label_text(dialog, "forensicsHintHeadline"), "请补充必填信息");
    EXPECT_EQ(label_text(dialog, "forensicsHintDetail"), "");
    EXPECT_EQ(dialog.minimumWidth(), 460);
    EXPECT_FALSE(dialog.findChild<QLabel*>("forensicsHintHeadline")->wordWrap());
    // The detail can be long or hold several lines, so it must wrap, while the headline stays on
    // one line.
    EXPECT_TRUE(dialog.findChild<QLabel*>("forensicsHintDetail")->wordWrap());
    EXPECT_EQ(dialog.findChild<QLabel*>("forensicsHintIcon")->size(), QSize(48, 48));
    auto* ok = dialog.findChild<QPushButton*>("primaryButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "我知道了");
    // Shown first so that the click closes a visible dialog, as in real use.
    dialog.show();
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(JudicialForensicsSuccess, ShowsTheContactTimeAndTip)
{
    FakePrompter prompter;
    // These expectations run inside show(). They would be skipped silently if no dialog came up,
    // so the call count after it matters as much as they do.
    prompter.answer_dialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "judicialForensicsSuccessDialog");
        EXPECT_EQ(dialog.minimumWidth(), 480);
        EXPECT_EQ(label_text(dialog, "forensicsSuccessIcon"), "✓");
        EXPECT_EQ(label_text(dialog, "forensicsSuccessHeadline"), "申请已成功提交");
        EXPECT_EQ(label_text(dialog, "forensicsSuccessDetail"),
                  "系统已为您分配专属保全通道。客服将在 2 小时内与您联系，并在至信链云端可信环境完成取证交付。");
        EXPECT_EQ(label_text(dialog, "forensicsSuccessTip"), "请保持手机或微信畅通，留意客服来电/消息。");
        return int(QDialog::Accepted);
    });
    JudicialForensicsSuccessDialog::show(nullptr);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "申请已提交");
}

}  // namespace
}  // namespace tessivo::gui
