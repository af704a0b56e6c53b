// The update dialog: what it shows for an ordinary and a forced update, the
// download button's answers to good and unusable addresses, and how each way
// of closing it is read.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <gtest/gtest.h>

#include "gui/dialogs/software_update_dialog.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakeDesktop;
using test::FakePrompter;
using Json = utils::Json;

// A missing label gives a text such as "<no softwareUpdateTitle>" instead of a crash, so a
// comparison fails with the absent label's name in its message and the test goes on.
QString label_text(const QDialog& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Returns null when the dialog has no such button. The forced update test relies on that to prove
// absence; callers that click must know that the button exists.
QPushButton* button(const QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(SoftwareUpdateDialog, OrdinaryUpdateShowsVersionsNotesAndBothButtons)
{
    // Both values carry outer blanks that must not reach the screen: " 1.2 " is shown as "1.2".
    // The line break inside the notes has to survive the trimming. Neither version has a "v" here;
    // the subtitle puts one before each.
    const Json info = {{"version", " 1.2 "}, {"changelog", "  修复若干问题\n新增批量导出  "}};
    SoftwareUpdateDialog dialog(info, QStringLiteral("1.1.0"));
    EXPECT_EQ(dialog.objectName(), "softwareUpdateDialog");
    EXPECT_EQ(dialog.windowTitle(), "发现新版本");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumWidth(), 480);
    EXPECT_FALSE(dialog.force_update());
    EXPECT_EQ(label_text(dialog, "softwareUpdateTitle"), "发现新版本 1.2");
    EXPECT_EQ(label_text(dialog, "softwareUpdateSubtitle"), "当前版本 v1.1.0  →  最新版本 v1.2");
    EXPECT_EQ(label_text(dialog, "softwareUpdateLogLabel"), "更新日志");
    // findChild also finds hidden children, so null means that the hint was not created at all,
    // not merely that it is out of sight.
    EXPECT_EQ(dialog.findChild<QLabel*>("softwareUpdateForceHint"), nullptr);
    auto* notes = dialog.findChild<QTextBrowser*>("softwareUpdateChangelog");
    // The checks below dereference the pointer, so the test has to stop here if the notes are
    // missing.
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->toPlainText(), "修复若干问题\n新增批量导出");
    EXPECT_GE(notes->minimumHeight(), 140);
    EXPECT_LE(notes->maximumHeight(), 220);
    ASSERT_NE(button(dialog, "softwareUpdateDownloadBtn"), nullptr);
    EXPECT_EQ(button(dialog, "softwareUpdateDownloadBtn")->text(), "立即下载更新");
    ASSERT_NE(button(dialog, "softwareUpdateSkipBtn"), nullptr);
    EXPECT_EQ(button(dialog, "softwareUpdateSkipBtn")->text(), "暂不更新");
}

TEST(SoftwareUpdateDialog, ForcedUpdateHasTheHintAndNoSkipButton)
{
    SoftwareUpdateDialog dialog({{"version", "2.0.0"}, {"force_update", true}}, QStringLiteral("1.1.0"));
    EXPECT_TRUE(dialog.force_update());
    EXPECT_EQ(dialog.windowTitle(), "需要更新");
    EXPECT_EQ(label_text(dialog, "softwareUpdateForceHint"), "本次为强制更新，请下载安装新版本后继续使用。");
    EXPECT_EQ(button(dialog, "softwareUpdateSkipBtn"), nullptr);
}

TEST(SoftwareUpdateDialog, OnlyTrueOneOrTheTextTrueForceTheUpdate)
{
    // The rule is narrower than ordinary truthiness: 2 and "yes" do not force the update. The null
    // case has the key with a null value; the dialog built after the loop covers the key being
    // absent.
    const std::vector<std::pair<Json, bool>> cases = {
        {true, true}, {1, true}, {"true", true}, {false, false}, {0, false},
        {"false", false}, {"yes", false}, {nullptr, false}, {2, false},
    };
    for (const auto& [value, forced] : cases) {
        SoftwareUpdateDialog dialog({{"version", "2.0"}, {"force_update", value}}, QStringLiteral("1.1.0"));
        // A failed EXPECT does not end the loop, so the dumped value tells which case went wrong.
        EXPECT_EQ(dialog.force_update(), forced) << value.dump();
    }
    SoftwareUpdateDialog without({{"version", "2.0"}}, QStringLiteral("1.1.0"));
    EXPECT_FALSE(without.force_update());
}

TEST(SoftwareUpdateDialog, ServerTextsAreShownAsPlainText)
{
    const Json info = {{"version", "<b>9</b>"}, {"changelog", "<img src=x onerror=1><a href='file:///etc'>x</a>"}};
    SoftwareUpdateDialog dialog(info, QStringLiteral("1.1.0"));
    // text() returns the raw string whatever the format, so comparing texts alone cannot show that
    // tags stay unrendered. A label left on Qt's automatic format would draw "<b>9</b>" as a bold
    // 9.
    for (const char* name : {"softwareUpdateTitle", "softwareUpdateSubtitle"}) {
        auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(label_text(dialog, "softwareUpdateTitle"), "发现新版本 <b>9</b>");
    // Had the notes been parsed as HTML, toPlainText() would have dropped the tags. Getting them
    // back whole shows that they were inserted as text.
    EXPECT_EQ(dialog.findChild<QTextBrowser*>("softwareUpdateChangelog")->toPlainText(),
              "<img src=x onerror=1><a href='file:///etc'>x</a>");
}

TEST(SoftwareUpdateDialog, MissingOrEmptyNotesReadNoNotes)
{
    // An absent key, an empty text and a null all have to end in the same placeholder.
    for (const Json& info : {Json{{"version", "2"}}, Json{{"version", "2"}, {"changelog", ""}},
                             Json{{"version", "2"}, {"changelog", nullptr}}}) {
        SoftwareUpdateDialog dialog(info, QStringLiteral("1.1.0"));
        EXPECT_EQ(dialog.findChild<QTextBrowser*>("softwareUpdateChangelog")->toPlainText(), "暂无更新说明")
            << info.dump();
    }
}

TEST(SoftwareUpdateDialog, DownloadOpensAWebAddressAndKeepsTheDialogOpen)
{
    // Neither fake is handed to the dialog, yet both see its calls, so they have to be alive when
    // the button is clicked. Declared first, they also outlive the dialog.
    FakePrompter prompter;
    FakeDesktop desktop;
    SoftwareUpdateDialog dialog({{"version", "2"}, {"download_url", "  https://dl.example.com/TessivoSetup.exe "}},
                                QStringLiteral("1.1.0"));
    EXPECT_EQ(dialog.download_url(), "https://dl.example.com/TessivoSetup.exe");
    // isVisible() below can only tell that the dialog stayed open if it was shown before the
    // click.
    dialog.show();
    button(dialog, "softwareUpdateDownloadBtn")->click();
    // Comparing the whole list also proves that the address was opened just once, and with its
    // outer blanks removed.
    EXPECT_EQ(desktop.targets(FakeDesktop::Kind::OpenUrl),
              std::vector<QString>{QStringLiteral("https://dl.example.com/TessivoSetup.exe")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompter.calls().empty());
}

// A desktop without a browser: the warning gives the address to copy.
TEST(SoftwareUpdateDialog, ADownloadTheDesktopCannotOpenWarnsWithTheAddress)
{
    FakePrompter prompter;
    FakeDesktop desktop;
    // The fake still records the address when it reports failure, which is what the count at the
    // end relies on.
    desktop.set_result(false);
    const QString address = QStringLiteral("https://dl.example.com/TessivoSetup.exe");
    // The long address has 39 + 3 + 400 = 442 characters, so it passes the 300 that the warning
    // shows. The expected text is its first 300 characters and an ellipsis, while the 39 character
    // address appears whole.
    const QString long_address = address + QStringLiteral("?k=") + QString(400, QLatin1Char('a'));
    for (const QString& given : {address, long_address}) {
        SoftwareUpdateDialog dialog({{"version", "2"}, {"download_url", given.toStdString()}}, QStringLiteral("1.1.0"));
        dialog.show();
        // The answer has to be in place before the click, because the warning comes up while the
        // click is being handled.
        prompter.answer_button(QMessageBox::Ok);
        button(dialog, "softwareUpdateDownloadBtn")->click();
        ASSERT_FALSE(prompter.calls().empty());
        // The prompter is shared by both passes, so the last call is the one that belongs to this
        // address.
        const auto& call = prompter.calls().back();
        EXPECT_EQ(call.kind, FakePrompter::Kind::Warning);
        EXPECT_EQ(call.title, "无法打开链接");
        const QString intro = QStringLiteral("未能调用默认浏览器打开下载地址，请复制以下链接到浏览器中打开：\n");
        EXPECT_EQ(call.text, given == address ? intro + address : intro + given.left(300) + QStringLiteral("\u2026"));
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(desktop.targets(FakeDesktop::Kind::OpenUrl).size(), 2u);
}

// An address that is missing or cannot be opened as a web page warns; it is
// never handed to the desktop.
TEST(SoftwareUpdateDialog, UnusableDownloadAddressesWarnInsteadOfOpening)
{
    const std::vector<Json> addresses = {
        nullptr, "", "   ", "ftp://dl.example.com/setup.exe", "file:///tmp/setup.exe",
        "javascript:alert(1)", "http://", "dl.example.com/setup.exe", "https:///setup.exe", 42,
    };
    for (const Json& address : addresses) {
        // Fresh fakes for each address keep the exact count of one warning, and the empty desktop
        // log, about this address alone.
        FakePrompter prompter;
        FakeDesktop desktop;
        Json info = {{"version", "2"}};
        // The null entry stands for a missing key: it is left out of the info instead of being
        // stored as null.
        if (!address.is_null())
            info["download_url"] = address;
        SoftwareUpdateDialog dialog(info, QStringLiteral("1.1.0"));
        prompter.answer_button(QMessageBox::Ok);
        // The handler is called directly, so the dialog need not be shown.
        dialog.on_download_clicked();
        ASSERT_EQ(prompter.calls().size(), 1u) << address.dump();
        EXPECT_EQ(prompter.calls()[0].kind, FakePrompter::Kind::Warning);
        EXPECT_EQ(prompter.calls()[0].title, "无法打开链接");
        EXPECT_EQ(prompter.calls()[0].text, "服务端未配置下载地址，请联系客服。");
        EXPECT_TRUE(desktop.calls().empty()) << address.dump();
    }
}

// Each way of closing: it closes the dialog as rejected, and asks to quit
// the application exactly when the update is forced.
TEST(SoftwareUpdateDialog, EachWayOfClosingAndWhetherItAsksToQuit)
{
    using Close = std::function<void(SoftwareUpdateDialog&)>;
    // Usable only with an ordinary update: a forced one has no skip button, and the lookup would
    // give null. The table below therefore has no such pair.
    const Close skip = [](SoftwareUpdateDialog& d) { button(d, "softwareUpdateSkipBtn")->click(); };
    const Close escape = [](SoftwareUpdateDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    // QDialog turns a close into a rejection only while it is visible, which is one reason why the
    // loop shows the dialog first.
    const Close close_button = [](SoftwareUpdateDialog& d) { d.close(); };
    const struct {
        const char* name;
        bool forced;
        Close close;
    } cases[] = {
        {"ordinary, skip button", false, skip},
        {"ordinary, escape", false, escape},
        {"ordinary, close button", false, close_button},
        {"forced, escape", true, escape},
        {"forced, close button", true, close_button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so a quit request from one way of closing cannot carry over
        // to the next.
        SoftwareUpdateDialog dialog({{"version", "2"}, {"force_update", c.forced}}, QStringLiteral("1.1.0"));
        dialog.show();
        c.close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The forced flag is both the input and the expected answer: the way of closing makes no
        // difference to whether quitting is asked for.
        EXPECT_EQ(dialog.quit_requested(), c.forced);
    }
}

}  // namespace
}  // namespace tessivo::gui
