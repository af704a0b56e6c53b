// The success dialog of the single-image evidence run: what it shows, what
// show() returns for each way out, the copy buttons and "打开文件夹".
#include "gui/dialogs/single_evidence_success_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "gui/desktop.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"
#include "support/modal_dialog_driver.h"
#include "support/evidence_window_fixture.h"

namespace tessivo::gui {
namespace {

using test::FakeDesktop;
using test::FakePrompter;

// Null when no label has this name; the tests dereference it directly where the label has to
// exist.
QLabel* label(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(name);
}

// Finds a button by its exact text. A copy button changes its text for a while after a press, so a
// test that presses it twice keeps the pointer.
QPushButton* button(QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Provides a real file as the marked copy. It has to exist, because the canonical path of a
// missing file is empty.
class EvidenceSuccessDialog : public ::testing::Test {
protected:
    // Inside the temporary directory, which is removed with the fixture.
    QString copy_path() const { return QDir(dir_.path()).filePath("photo_encrypted.png"); }
    void SetUp() override { test::write_bytes(copy_path(), "marked"); }

    QTemporaryDir dir_;
};

// Looks at a freshly built dialog: the identifier loses its outer blanks, and the file name and
// path come from the copy on disk.
TEST_F(EvidenceSuccessDialog, ShowsTheIdentifierTrimmedAndTheWrittenCopy)
{
    SingleEvidenceSuccessDialog dialog("  EV123456  ", copy_path());
    EXPECT_EQ(dialog.objectName(), "singleEvidenceSuccessDialog");
    EXPECT_EQ(dialog.windowTitle(), "单次存证完成");
    EXPECT_EQ(dialog.minimumWidth(), 500);
    EXPECT_EQ(dialog.maximumWidth(), 560);
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessHeadline")->text(), "至信链存证成功");
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessSub")->text(), "水印已注入并完成上链，加密图已写入您选择的目录。");
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessCertValue")->text(), "EV123456");
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessFileName")->text(), "photo_encrypted.png");
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessTip")->text(),
              "证书生成通常需 1–3 分钟，可在「存证证书管理」查看或下载。");
    // The temporary directory may lie behind a symbolic link, so the expected path is resolved the
    // same way before the comparison.
    const QString full = QDir::toNativeSeparators(QFileInfo(copy_path()).canonicalFilePath());
    EXPECT_EQ(dialog.full_path(), full);
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessPathValue")->toolTip(), full);
    for (const char* text : {"复制", "打开文件夹", "复制路径", "前往存证证书管理", "完成"})
        EXPECT_NE(button(dialog, text), nullptr) << text;
    EXPECT_EQ(button(dialog, "完成")->objectName(), "primaryButton");
    EXPECT_EQ(button(dialog, "前往存证证书管理")->objectName(), "singleEvidenceSuccessLinkBtn");
    // Must start as false, so that closing the dialog in some other way does not lead to the
    // certificate page.
    EXPECT_FALSE(dialog.open_evidence_page());
}

TEST_F(EvidenceSuccessDialog, ServerIdentifierIsShownAsPlainText)
{
    SingleEvidenceSuccessDialog dialog("<b>EV</b><img src=x>", copy_path());
    QLabel* value = label(dialog, "singleEvidenceSuccessCertValue");
    // text() returns the raw string in either format, so this line is what proves the markup is
    // not rendered.
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
    EXPECT_EQ(value->text(), "<b>EV</b><img src=x>");
}

// A server could send an identifier of any length. One input is a single line of 6,291,456
// characters, the other has 300,000 short lines, so both the length and the number of lines need a
// limit.
TEST_F(EvidenceSuccessDialog, AHugeServerIdentifierIsShownBounded)
{
    const QString lines = QStringLiteral("EV\n").repeated(300000);
    for (const QString& id : {QString(6 << 20, QLatin1Char('E')), lines}) {
        SingleEvidenceSuccessDialog dialog(id, copy_path());
        const QString shown = label(dialog, "singleEvidenceSuccessCertValue")->text();
        // Room for 400 characters and the ellipsis.
        EXPECT_LE(shown.size(), 401);
        // At most eight lines. The length limit alone would let about 133 of the three-character
        // lines through.
        EXPECT_LE(shown.count(QLatin1Char('\n')), 7);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026")));
    }
}

TEST_F(EvidenceSuccessDialog, LongPathIsElidedInTheMiddleWithTheWholePathAsTooltip)
{
    // Two folder names of 60 characters make the path too wide for the label. The file does not
    // exist, so the tooltip is expected to show the path as given.
    const QString deep = QDir(dir_.path()).filePath(QString(60, 'd') + "/" + QString(60, 'e') + "/copy.png");
    SingleEvidenceSuccessDialog dialog("EV1", deep);
    QLabel* path = label(dialog, "singleEvidenceSuccessPathValue");
    EXPECT_TRUE(path->text().contains(QChar(0x2026))) << path->text().toStdString();
    // Measured with the label's own font, because the limit is a width in pixels and not a number
    // of characters.
    EXPECT_LE(QFontMetrics(path->font()).horizontalAdvance(path->text()),
              SingleEvidenceSuccessDialog::PATH_ELIDE_WIDTH);
    // Cutting in the middle keeps the file name readable.
    EXPECT_TRUE(path->text().endsWith("copy.png"));
    EXPECT_EQ(path->toolTip(), QDir::toNativeSeparators(deep));

    // A path that fits is shown whole, and the tooltip repeats it.
    SingleEvidenceSuccessDialog short_dialog("EV1", "/a.png");
    EXPECT_EQ(label(short_dialog, "singleEvidenceSuccessPathValue")->text(), QDir::toNativeSeparators("/a.png"));
    EXPECT_EQ(label(short_dialog, "singleEvidenceSuccessPathValue")->toolTip(), QDir::toNativeSeparators("/a.png"));
}

TEST_F(EvidenceSuccessDialog, RelativeOutputPathIsShownAbsolute)
{
    // The given path is kept as it was for output_path(), while the resolved one is made absolute,
    // so the user can find the file.
    SingleEvidenceSuccessDialog dialog("EV1", "some/relative/copy.png");
    EXPECT_EQ(dialog.output_path(), "some/relative/copy.png");
    EXPECT_TRUE(QFileInfo(dialog.resolved_path()).isAbsolute());
    EXPECT_TRUE(dialog.full_path().endsWith(QDir::toNativeSeparators("some/relative/copy.png")));
}

struct WayOut {
    const char* name;
    // Queues the answer on the prompter before show() runs.
    std::function<void(FakePrompter&)> answer;
    // What show() must return: true asks the caller to open the certificate page.
    bool expected;
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

// Joins the fixture, for the file on disk, with the parameter interface, since TestWithParam would
// bring in a second Test base.
class EvidenceSuccessDialogResult : public EvidenceSuccessDialog, public ::testing::WithParamInterface<WayOut> {};

TEST_P(EvidenceSuccessDialogResult, OnlyTheCertificatePageButtonReturnsTrue)
{
    QWidget window;
    FakePrompter prompter;
    GetParam().answer(prompter);
    // The static show() builds, runs and drops the dialog, so its return value is all the caller
    // gets.
    EXPECT_EQ(SingleEvidenceSuccessDialog::show(&window, "EV1", copy_path()), GetParam().expected);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "单次存证完成");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EvidenceSuccessDialogResult,
    ::testing::Values(
        WayOut{"certificate_page", [](FakePrompter& p) { p.answer_dialog_click("前往存证证书管理"); }, true},
        WayOut{"done", [](FakePrompter& p) { p.answer_dialog_click("完成"); }, false},
        WayOut{"escape",
               [](FakePrompter& p) {
                   p.answer_dialog([](QDialog& d) {
                       // A visible dialog is needed for the key press to act as it would for a
                       // user.
                       d.show();
                       QTest::keyClick(&d, Qt::Key_Escape);
                       return d.result();
                   });
               },
               false},
        WayOut{"window_close",
               [](FakePrompter& p) {
                   p.answer_dialog([](QDialog& d) {
                       // Closing a hidden QDialog would not go through reject(), so it is shown
                       // first.
                       d.show();
                       d.close();
                       return d.result();
                   });
               },
               false},
        WayOut{"copy_then_done",
               [](FakePrompter& p) {
                   p.answer_dialog([](QDialog& d) {
                       // Copying must leave both the dialog and its return value alone, so this
                       // way out ends like pressing the finish button by itself.
                       button(d, "复制")->click();
                       button(d, "复制路径")->click();
                       // This action does not show the dialog itself, so being hidden says little;
                       // it counts as closed when it is hidden and also has a result other than 0.
                       EXPECT_FALSE(d.isHidden() && d.result() != 0);
                       button(d, "完成")->click();
                       return d.result();
                   });
               },
               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvidenceSuccessDialog, RealModalRunReturnsTrueForTheCertificatePage)
{
    QWidget window;
    window.show();
    // Here the dialog runs its own modal loop, and the driver presses the button from within it.
    test::ModalDialogDriver driver;
    driver.answer_click("前往存证证书管理");
    EXPECT_TRUE(SingleEvidenceSuccessDialog::show(&window, "EV1", copy_path()));
    EXPECT_EQ(driver.seen_titles(), QStringList{"单次存证完成"});
}

TEST_F(EvidenceSuccessDialog, CopyButtonsPutTheFullTextsOnTheClipboardAndFlash)
{
    // The 80-character name makes the displayed path shortened, which lets the test tell the
    // copied full path from the label's text.
    SingleEvidenceSuccessDialog dialog(" EV777 ", QDir(dir_.path()).filePath(QString(80, 'p') + ".png"));
    QPushButton* copy_id = button(dialog, "复制");
    QPushButton* copy_path_button = button(dialog, "复制路径");
    ASSERT_TRUE(copy_id && copy_path_button);

    // Started before the first press, so the measured time is never shorter than the time since
    // that press.
    QElapsedTimer clock;
    clock.start();
    copy_id->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "EV777");
    EXPECT_EQ(copy_id->text(), "已复制");
    copy_path_button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog.full_path());
    // Guards the test itself: if the label showed the whole path, copying the label's text would
    // pass unnoticed.
    EXPECT_NE(QGuiApplication::clipboard()->text(),
              label(dialog, "singleEvidenceSuccessPathValue")->text());
    EXPECT_EQ(copy_path_button->text(), "已复制");

    // The times fit a restore about 1500 ms after the first press. A restore restarted by the
    // second press, at 1000 ms or later, would come at 2500 ms at the earliest. The texts are
    // therefore read after 1700 ms, and the result is dropped if 2400 ms have passed.
    QTest::qWait(1000);
    // A machine too busy to run the event loop on time cannot tell the
    // timers apart: the case says nothing then, rather than fail.
    if (clock.elapsed() >= 1500)
        GTEST_SKIP() << "the event loop was too slow to tell the timers apart";
    copy_id->click();  // a second press does not push the first restore back
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 1700 - clock.elapsed())));
    // Both texts are read before the clock is checked, so a clock under the limit vouches for the
    // moment of reading.
    const QString id_text = copy_id->text();
    const QString path_text = copy_path_button->text();
    if (clock.elapsed() >= 2400)
        GTEST_SKIP() << "the event loop was too slow to tell the timers apart";
    EXPECT_EQ(id_text, "复制");
    EXPECT_EQ(path_text, "复制路径");
}

TEST_F(EvidenceSuccessDialog, EmptyIdentifierCopiesNothing)
{
    // A known text on the clipboard shows whether the press wrote anything, even an empty string.
    QGuiApplication::clipboard()->setText("unchanged");
    SingleEvidenceSuccessDialog dialog("   ", copy_path());
    EXPECT_EQ(label(dialog, "singleEvidenceSuccessCertValue")->text(), "");
    button(dialog, "复制")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
    // Without a copy there must be no "copied" message on the button either.
    EXPECT_EQ(button(dialog, "复制")->text(), "复制");
}

TEST_F(EvidenceSuccessDialog, OpenFolderShowsTheCopyInTheFileManager)
{
    // Records the requests instead of opening a file manager on the machine that runs the tests.
    FakeDesktop desktop;
    FakePrompter prompter;
    SingleEvidenceSuccessDialog dialog("EV1", copy_path());
    button(dialog, "打开文件夹")->click();
    ASSERT_EQ(desktop.calls().size(), 1u);
    // The file itself is revealed, not merely its folder opened, and success needs no notice.
    EXPECT_EQ(desktop.calls()[0].kind, FakeDesktop::Kind::RevealFile);
    EXPECT_EQ(desktop.calls()[0].target, dialog.full_path());
    EXPECT_TRUE(prompter.calls().empty());
}

struct FolderFallback {
    const char* name;
    // Also prepares what the case needs on disk, since it runs before the dialog is built.
    std::function<QString(const QString& dir)> target;   // the output path given
    std::function<QString(const QString& dir)> opened;   // folder asked to open, "" for none
    // Cases that stop after the two functions take these defaults: the folder opens and no warning
    // follows.
    bool folder_opens = true;                            // what the desktop answers that request
    const char* warning = "";                            // the warning's text before the path, "" for none
};

void PrintTo(const FolderFallback& c, std::ostream* os) { *os << c.name; }

class OpenFolderFallback : public EvidenceSuccessDialog, public ::testing::WithParamInterface<FolderFallback> {};

// Revealing the file fails in each case, so the dialog falls back to opening a folder. If no
// folder exists or the desktop refuses it, a warning gives the path for the user to open by hand.
TEST_P(OpenFolderFallback, WithoutAFileManagerOpensTheFolderOrWarns)
{
    FakeDesktop desktop;
    desktop.set_result(FakeDesktop::Kind::RevealFile, false);
    desktop.set_result(FakeDesktop::Kind::OpenFile, GetParam().folder_opens);
    FakePrompter prompter;
    // Resolved once here, so the expected folder and the one requested can be compared even if the
    // temporary directory is reached through a link.
    const QString root = QFileInfo(dir_.path()).canonicalFilePath();
    const QString opened = GetParam().opened(root);
    const QString warning = QString::fromUtf8(GetParam().warning);
    // An answer is queued just for the cases that expect a warning, so the others must get by
    // without any prompt.
    if (!warning.isEmpty())
        prompter.answer_button(QMessageBox::Ok);
    SingleEvidenceSuccessDialog dialog("EV1", GetParam().target(root));
    button(dialog, "打开文件夹")->click();

    const auto opens = desktop.targets(FakeDesktop::Kind::OpenFile);
    if (opened.isEmpty()) {
        EXPECT_TRUE(opens.empty());
    } else {
        // One attempt is enough: a refused folder leads to the warning, not to another try.
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(QFileInfo(opens[0]).canonicalFilePath(), opened);
    }
    if (warning.isEmpty()) {
        EXPECT_TRUE(prompter.calls().empty());
    } else {
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].kind, FakePrompter::Kind::Warning);
        EXPECT_EQ(prompter.calls()[0].title, "无法打开");
        // The warning names the folder that was tried, or the path of the copy if there was no
        // folder to try.
        const QString shown = opened.isEmpty() ? dialog.full_path() : QDir::toNativeSeparators(opened);
        EXPECT_EQ(prompter.calls()[0].text, warning + shown);
    }
    EXPECT_TRUE(dialog.isHidden() || dialog.result() == 0);  // never closes the dialog
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFolderFallback,
    ::testing::Values(
        FolderFallback{"existing_file_opens_its_folder",
                       [](const QString& d) { return QDir(d).filePath("photo_encrypted.png"); },
                       [](const QString& d) { return d; }},
        FolderFallback{"existing_folder_opens_itself",
                       [](const QString& d) {
                           // The folder is created here, so the output path points to a directory
                           // and not to a file.
                           QDir(d).mkpath("sub");
                           return QDir(d).filePath("sub");
                       },
                       [](const QString& d) { return QDir(d).filePath("sub"); }},
        FolderFallback{"folder_the_desktop_cannot_open_warns",
                       [](const QString& d) { return QDir(d).filePath("photo_encrypted.png"); },
                       [](const QString& d) { return d; }, false,
                       "系统未能打开保存目录（没有可用的文件管理器），请手动打开：\n"},
        FolderFallback{"deleted_file_warns_with_the_path_itself",
                       [](const QString& d) { return QDir(d).filePath("gone/deleted.png"); },
                       [](const QString&) { return QString(); }, true, "未找到保存目录：\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the local-file links QDesktopServices would hand to the desktop.
class FileUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler slot by its name, so the class needs Q_OBJECT and the slot declaration,
    // and the generated moc file is included at the end.
    FileUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "catch_url"); }
    // Unregistered before the object goes away, so that no later link is sent to a destroyed
    // receiver.
    ~FileUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    // Just stores the link; nothing is opened.
    void catch_url(const QUrl& url) { urls.append(url); }
};

// The production desktop, not a fake: a marked copy deleted after the run
// is not shown by opening the folder it was in.
TEST_F(EvidenceSuccessDialog, DeletedCopyWarnsWithTheRealDesktop)
{
    // Makes sure no fake desktop is in place, since the test is about the real one.
    ASSERT_EQ(dynamic_cast<QtDesktop*>(&desktop()), &desktop());
    // Points at a socket path that does not exist, so a request over the session bus cannot reach
    // a running file manager.
    const test::ScopedEnv no_session_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    FileUrlCatcher catcher;
    FakePrompter prompter;
    prompter.answer_button(QMessageBox::Ok);
    // Built while the copy still exists, as after a real run, and the file is removed afterwards.
    // The dialog must notice that at the click and not rely on what it found when it was built.
    SingleEvidenceSuccessDialog dialog("EV1", copy_path());
    ASSERT_TRUE(QFile::remove(copy_path()));

    // Checks the desktop on its own first: a missing file has to be reported as a failure, because
    // that is what sends the dialog to its warning.
    EXPECT_FALSE(desktop().reveal_file(copy_path()));
    button(dialog, "打开文件夹")->click();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "无法打开");
    EXPECT_EQ(prompter.calls()[0].text, "未找到保存目录：\n" + dialog.full_path());
    // The folder still exists, so opening it would have worked; it must not happen, as the copy is
    // no longer there. front() is evaluated just when the check fails, and then the list is not
    // empty.
    EXPECT_TRUE(catcher.urls.isEmpty()) << catcher.urls.front().toString().toStdString();
}

}  // namespace
}  // namespace tessivo::gui

#include "single_evidence_success_dialog_test.moc"
