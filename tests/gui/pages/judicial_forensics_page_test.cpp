// The judicial-forensics page: its two tabs, the request it hands on (and
// when it refuses to), the type choice, the busy state and the reset.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/pages/judicial_forensics_page.h"
#include "gui/widgets/styled_check_box.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;

// Takes the contact before the task, while submit_requested sends address, task, type and contact.
// Keep the two orders apart when adding cases.
void fill(JudicialForensicsPage& page, const QString& url, const QString& contact, const QString& task)
{
    page.url_input()->setText(url);
    page.contact_input()->setText(contact);
    page.task_input()->setText(task);
}

TEST(JudicialForensicsPage, OpensOnTheServiceTabWithAnEmptyForm)
{
    JudicialForensicsPage page;
    EXPECT_EQ(page.objectName(), "judicialForensicsPage");
    ASSERT_EQ(page.tabs()->count(), 2);
    EXPECT_EQ(page.tabs()->tabText(0), "服务详情");
    EXPECT_EQ(page.tabs()->tabText(1), "提交取证申请");
    EXPECT_EQ(page.tabs()->currentIndex(), 0);
    EXPECT_EQ(page.service_detail_label()->textFormat(), Qt::RichText);
    EXPECT_TRUE(page.service_detail_label()->text().contains("至信链云端可信环境 · 云端可信数据保全"));
    EXPECT_TRUE(page.url_input()->text().isEmpty());
    EXPECT_TRUE(page.contact_input()->text().isEmpty());
    EXPECT_TRUE(page.task_input()->text().isEmpty());
    // Web capture is the preset type, and reset_form has to come back to it.
    EXPECT_TRUE(page.type_web_checkbox()->isChecked());
    EXPECT_FALSE(page.type_video_checkbox()->isChecked());
    EXPECT_EQ(page.submit_button()->text(), "提交取证申请");
    EXPECT_TRUE(page.submit_button()->isEnabled());
    auto* hint = page.findChild<QLabel*>("judicialForensicsHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "提交后客服将在 2 小时内与您联系，并在至信链云端可信环境完成取证交付。");
    const QList<QLabel*> labels = page.findChildren<QLabel*>("forensicsFieldLabel");
    ASSERT_EQ(labels.size(), 4);
    for (QLabel* label : labels) {
        // Equal minimum and maximum fix the width, so the input fields beside the four labels
        // start at the same place.
        EXPECT_EQ(label->minimumWidth(), JudicialForensicsPage::FIELD_LABEL_WIDTH);
        EXPECT_EQ(label->maximumWidth(), JudicialForensicsPage::FIELD_LABEL_WIDTH);
    }
}

TEST(JudicialForensicsPage, CompleteFormEmitsAddressTaskTypeContactTrimmed)
{
    // Each type gets a new page, so the second pass starts again from the preset web type and
    // needs one click to reach the video type.
    for (const auto& [video, type] : std::vector<std::pair<bool, QString>>{{false, QStringLiteral("截屏")},
                                                                          {true, QStringLiteral("视频")}}) {
        FakePrompter prompter;
        JudicialForensicsPage page;
        QSignalSpy requested(&page, &JudicialForensicsPage::submit_requested);
        // The address is meant to be no URL: the page asks only that the field is not blank and
        // leaves its form unchecked. The blanks around each value test the trimming.
        fill(page, QStringLiteral("  not a web address "), QStringLiteral(" wx_1 "), QStringLiteral(" 盗图 "));
        if (video)
            QTest::mouseClick(page.type_video_checkbox(), Qt::LeftButton);
        page.submit_button()->click();
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested[0][0].toString(), "not a web address");
        // The task comes second and the contact last, unlike the order in which the fields were
        // filled.
        EXPECT_EQ(requested[0][1].toString(), "盗图");
        EXPECT_EQ(requested[0][2].toString(), type);
        EXPECT_EQ(requested[0][3].toString(), "wx_1");
        // A complete form is sent without any dialog in between.
        EXPECT_TRUE(prompter.calls().empty());
    }
}

TEST(JudicialForensicsPage, BlankFieldsShowTheHintAndEmitNothing)
{
    struct Case {
        const char* url;
        const char* contact;
        const char* task;
        const char* detail_start;
    };
    // Blanks alone count as empty. A missing address or contact shares one hint, a missing task
    // has its own, and a form with all three missing gets a general one.
    const std::vector<Case> cases = {
        {"  ", "c", "t", "请完整填写侵权网址与联系方式"},
        {"a", " ", "t", "请完整填写侵权网址与联系方式"},
        {"a", "c", "   ", "请填写任务名称"},
        {"", "", "", "请补充以下必填项后再提交（客服将在 2 小时内与您对接）"},
    };
    for (const Case& item : cases) {
        FakePrompter prompter;
        JudicialForensicsPage page;
        QSignalSpy requested(&page, &JudicialForensicsPage::submit_requested);
        fill(page, QString::fromUtf8(item.url), QString::fromUtf8(item.contact), QString::fromUtf8(item.task));
        QString detail;
        // The detail text is read while the dialog is open, since its label may be gone once the
        // click returns. If no dialog appears, the text stays empty and the check of its start
        // fails.
        prompter.answer_dialog([&](QDialog& dialog) {
            detail = dialog.findChild<QLabel*>("forensicsHintDetail")->text();
            return int(QDialog::Rejected);
        });
        page.submit_button()->click();
        EXPECT_EQ(requested.count(), 0) << item.url << "|" << item.contact << "|" << item.task;
        EXPECT_TRUE(detail.startsWith(QString::fromUtf8(item.detail_start))) << detail.toStdString();
        // The refused input stays in the form exactly as typed, blanks included, so the user can
        // complete it.
        EXPECT_EQ(page.url_input()->text(), QString::fromUtf8(item.url));
    }
}

TEST(JudicialForensicsPage, TypeBoxesAreExclusiveAndOneIsAlwaysChosen)
{
    JudicialForensicsPage page;
    page.show();
    // Real mouse clicks are used because the rule concerns what a user can do to the boxes.
    QTest::mouseClick(page.type_video_checkbox(), Qt::LeftButton);
    EXPECT_TRUE(page.type_video_checkbox()->isChecked());
    EXPECT_FALSE(page.type_web_checkbox()->isChecked());
    EXPECT_EQ(page.selected_forensics_type(), "视频");
    // Clicking the chosen box again must not clear it, or the form would be left without a type.
    QTest::mouseClick(page.type_video_checkbox(), Qt::LeftButton);
    EXPECT_TRUE(page.type_video_checkbox()->isChecked());
    QTest::mouseClick(page.type_web_checkbox(), Qt::LeftButton);
    EXPECT_TRUE(page.type_web_checkbox()->isChecked());
    EXPECT_FALSE(page.type_video_checkbox()->isChecked());
    // The same word is sent as the type in submit_requested.
    EXPECT_EQ(page.selected_forensics_type(), "截屏");
}

TEST(JudicialForensicsPage, BusyStateAndResetForm)
{
    JudicialForensicsPage page;
    page.set_submit_busy(true);
    EXPECT_FALSE(page.submit_button()->isEnabled());
    EXPECT_EQ(page.submit_button()->text(), "提交中…");
    // Ending the busy state has to bring back both the enabled button and its original caption.
    page.set_submit_busy(false);
    EXPECT_TRUE(page.submit_button()->isEnabled());
    EXPECT_EQ(page.submit_button()->text(), "提交取证申请");

    fill(page, QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("t"));
    // Moves the choice away from the preset, so that the check after the reset can tell a restored
    // type from an untouched one.
    page.type_video_checkbox()->setChecked(true);
    page.reset_form();
    EXPECT_TRUE(page.url_input()->text().isEmpty());
    EXPECT_TRUE(page.contact_input()->text().isEmpty());
    EXPECT_TRUE(page.task_input()->text().isEmpty());
    EXPECT_TRUE(page.type_web_checkbox()->isChecked());
    EXPECT_FALSE(page.type_video_checkbox()->isChecked());
}

TEST(JudicialForensicsPage, OwnStyleRulesReachOnlyThisPage)
{
    const QString sheet = JudicialForensicsPage::build_stylesheet();
    EXPECT_EQ(sheet, JudicialForensicsPage::build_stylesheet());
    int rules = 0;
    // Splitting at the closing braces leaves "selector { body" in each piece, and the part before
    // the opening brace is the selector. This works because style sheet rules are not nested.
    for (const QString& rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        // Blank text after the last rule gives an empty selector. It is skipped so that it does
        // not count as a rule.
        const QString selector = rule.section(QLatin1Char('{'), 0, 0).trimmed();
        if (selector.isEmpty())
            continue;
        ++rules;
        // The blank after the object name makes it a descendant selector, so the rule matches
        // widgets inside this page and leaves the rest of the window alone.
        EXPECT_TRUE(selector.startsWith("#judicialForensicsPage ")) << selector.toStdString();
    }
    // The exact number keeps the loop from passing on an empty sheet; adding or removing a rule
    // means changing it.
    EXPECT_EQ(rules, 9);
    JudicialForensicsPage page;
    EXPECT_EQ(page.styleSheet(), sheet);
}

}  // namespace
}  // namespace tessivo::gui
