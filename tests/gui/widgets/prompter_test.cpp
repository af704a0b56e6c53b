// The prompter seam: the fake's queued answers and its failures instead of
// hangs, and the production prompter driven through real modal windows.
#include <QDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "gui/prompter.h"
#include "support/fake_prompter.h"
#include "support/modal_dialog_driver.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;
using test::ModalDialogDriver;
using Kind = FakePrompter::Kind;

// A small application dialog with two buttons and a choice it remembers.
class ChoiceDialog : public QDialog {
public:
    // Both buttons accept the dialog, so the result code alone cannot tell them apart. The
    // unticked flag does.
    ChoiceDialog()
    {
        setObjectName(QStringLiteral("choiceDialog"));
        setWindowTitle(QStringLiteral("请选择"));
        // Passing the dialog installs the layout on it. The buttons are its children too, so
        // nothing here needs a delete.
        auto* layout = new QVBoxLayout(this);
        auto* untick = new QPushButton(QStringLiteral("取消勾选"), this);
        auto* fill = new QPushButton(QStringLiteral("去填写"), this);
        layout->addWidget(untick);
        layout->addWidget(fill);
        connect(untick, &QPushButton::clicked, this, [this] {
            // Set before accept(), which ends a running exec(), so the caller finds the flag in
            // place when exec() returns.
            unticked = true;
            accept();
        });
        connect(fill, &QPushButton::clicked, this, &QDialog::accept);
    }
    bool unticked = false;
};

TEST(FakePrompter, InstallsItselfAndRestoresThePrevious)
{
    // Remembers the prompter that is current while no fake exists, to compare with at the end.
    Prompter* production = &prompter();
    {
        FakePrompter outer;
        EXPECT_EQ(&prompter(), &outer);
        {
            // Fakes nest like scopes: the inner one must restore the outer one, not the production
            // prompter.
            FakePrompter inner;
            EXPECT_EQ(&prompter(), &inner);
        }
        EXPECT_EQ(&prompter(), &outer);
    }
    EXPECT_EQ(&prompter(), production);
    EXPECT_NE(dynamic_cast<QtPrompter*>(production), nullptr);
}

TEST(FakePrompter, AnswersInQueueOrderAndRecordsEachCall)
{
    FakePrompter fake;
    // All kinds of answer share one queue and are used up from the front. A path answer serves a
    // save dialog as well as a folder dialog, so the calls below must come in exactly this order.
    fake.answer_button(QMessageBox::Yes)
        .answer_path(QStringLiteral("/out/report.pdf"))
        .answer_paths({QStringLiteral("/a.png"), QStringLiteral("/b.png")})
        .answer_path(QStringLiteral("/out"))
        .answer_button(QMessageBox::Ok);

    EXPECT_EQ(prompter().question(nullptr, QStringLiteral("确认"), QStringLiteral("继续？")),
              QMessageBox::Yes);
    EXPECT_EQ(prompter().save_file_name(nullptr, QStringLiteral("保存报告"), QStringLiteral("/out"),
                                        QStringLiteral("PDF (*.pdf)")),
              QStringLiteral("/out/report.pdf"));
    EXPECT_EQ(prompter().open_file_names(nullptr, QStringLiteral("选择图片"), QString(), QString()),
              (QStringList{"/a.png", "/b.png"}));
    EXPECT_EQ(prompter().existing_directory(nullptr, QStringLiteral("输出目录"), QString()),
              QStringLiteral("/out"));
    EXPECT_EQ(prompter().warning(nullptr, QStringLiteral("提示"), QStringLiteral("请先选择图片")),
              QMessageBox::Ok);

    // Fatal because the loop below indexes the record up to 4.
    ASSERT_EQ(fake.calls().size(), 5u);
    const Kind kinds[] = {Kind::Question, Kind::SaveFileName, Kind::OpenFileNames,
                          Kind::ExistingDirectory, Kind::Warning};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fake.calls()[i].kind, kinds[i]) << i;
        EXPECT_TRUE(fake.calls()[i].answered) << i;
    }
    EXPECT_EQ(fake.calls()[0].title, QStringLiteral("确认"));
    EXPECT_EQ(fake.calls()[0].text, QStringLiteral("继续？"));
    // question() was called without buttons, so this records its default set, Yes and No.
    EXPECT_EQ(fake.calls()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(fake.calls()[1].dir, QStringLiteral("/out"));
    EXPECT_EQ(fake.calls()[1].filter, QStringLiteral("PDF (*.pdf)"));
    // An empty queue at this point also matters for the fake's end, which fails the test when
    // answers are left over.
    EXPECT_EQ(fake.pending_answers(), 0u);
}

TEST(FakePrompter, AnUnexpectedModalFailsTheTestWithASafeAnswer)
{
    // No or Cancel is chosen when the box offers it, even if the default is Yes or Ok.
    // Save/Discard has neither, so its default Save is used. Retry/Ignore has no default either
    // and gives Retry.
    const struct {
        const char* name;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
        QMessageBox::StandardButton safe;
    } cases[] = {
        {"yes/no", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
        {"ok/cancel", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
        {"ok", QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok},
        {"save/discard", QMessageBox::Save | QMessageBox::Discard, QMessageBox::Save,
         QMessageBox::Save},
        {"retry/ignore", QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton,
         QMessageBox::Retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrompter fake;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        // The macro needs exactly one non-fatal failure holding this text, and it swallows that
        // failure. No failure, or a second one, makes the test fail.
        EXPECT_NONFATAL_FAILURE(answer = prompter().question(nullptr, QStringLiteral("标题"),
                                                             QStringLiteral("正文"), c.buttons,
                                                             c.default_button),
                                "unexpected question box title=\"标题\"");
        EXPECT_EQ(answer, c.safe);
        ASSERT_EQ(fake.calls().size(), 1u);
        // The call is recorded even though no answer was queued, and the flag tells the two cases
        // apart.
        EXPECT_FALSE(fake.calls().front().answered);
    }
}

TEST(FakePrompter, UnexpectedFileDialogsAndDialogsAreCancelled)
{
    FakePrompter fake;
    // Starts with a filler text, so an empty string afterwards proves that the call returned one.
    QString path = QStringLiteral("unchanged");
    QStringList paths{QStringLiteral("unchanged")};
    EXPECT_NONFATAL_FAILURE(path = prompter().open_file_name(nullptr, "c", {}, {}), "open-file dialog");
    EXPECT_TRUE(path.isEmpty());
    EXPECT_NONFATAL_FAILURE(paths = prompter().open_file_names(nullptr, "c", {}, {}), "open-files dialog");
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_NONFATAL_FAILURE(path = prompter().existing_directory(nullptr, "c", {}), "folder dialog");
    EXPECT_TRUE(path.isEmpty());

    ChoiceDialog dialog;
    // -1 is neither Rejected (0) nor Accepted (1), so the check below cannot pass on the starting
    // value.
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = prompter().exec_dialog(dialog), "application dialog");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.unticked);
}

TEST(FakePrompter, AnAnswerOfAnotherKindFailsAndStaysQueued)
{
    FakePrompter fake;
    // Queued for a file dialog, but a question comes first. The fake must report the mismatch
    // instead of skipping ahead or turning a path into a button.
    fake.answer_path(QStringLiteral("/a.png"));
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    EXPECT_NONFATAL_FAILURE(
        answer = prompter().question(nullptr, QStringLiteral("确认"), QStringLiteral("继续？")),
        "next queued answer is for another kind");
    EXPECT_EQ(answer, QMessageBox::No);
    // Shows that the mismatch did not use the answer up. It also empties the queue, so the fake's
    // end adds no failure of its own.
    EXPECT_EQ(prompter().open_file_name(nullptr, {}, {}, {}), QStringLiteral("/a.png"));
}

TEST(FakePrompter, AButtonTheBoxDoesNotOfferFails)
{
    FakePrompter fake;
    // The kind is right here, but information() is called without buttons and Yes is not in its
    // default set. Unlike a mismatch of kind, this uses the answer up, as no leftover is reported
    // at the end.
    fake.answer_button(QMessageBox::Yes);
    EXPECT_NONFATAL_FAILURE(prompter().information(nullptr, QStringLiteral("t"), QStringLiteral("x")),
                            "does not offer");
}

TEST(FakePrompter, AnswersNeverAskedForFailAtTheEnd)
{
    // The failure comes from the fake's destructor, so the fake has to live and die inside the
    // braces given to the macro. An empty path still counts as a queued answer, which makes two.
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompter fake;
            fake.answer_button(QMessageBox::Ok).answer_path(QString());
        },
        "2 queued answer(s) were never asked for");
    // Discarded answers do not fail.
    FakePrompter fake;
    fake.answer_button(QMessageBox::Ok);
    // Without this call the destructor would report the unused Ok answer when the test ends.
    fake.discard_pending_answers();
}

TEST(FakePrompter, DialogAnswersSetTheDialogsResultAndState)
{
    FakePrompter fake;
    // The three ways to answer a dialog: a plain result code, a click on the button with the given
    // text, and a function that handles the dialog itself.
    fake.answer_dialog(QDialog::Accepted)
        .answer_dialog_click(QStringLiteral("取消勾选"))
        .answer_dialog([](QDialog& dialog) {
            // done() sets the dialog's own result, while the returned value is what exec_dialog()
            // hands back. 7 is neither Accepted nor Rejected, so it must have been passed through.
            dialog.done(7);
            return 7;
        });

    ChoiceDialog first;
    EXPECT_EQ(prompter().exec_dialog(first), QDialog::Accepted);
    EXPECT_EQ(first.result(), QDialog::Accepted);
    // A plain result code presses no button, so the state that a click would change is untouched.
    EXPECT_FALSE(first.unticked);

    ChoiceDialog second;
    EXPECT_EQ(prompter().exec_dialog(second), QDialog::Accepted);
    EXPECT_TRUE(second.unticked);

    ChoiceDialog third;
    EXPECT_EQ(prompter().exec_dialog(third), 7);

    ASSERT_EQ(fake.calls().size(), 3u);
    EXPECT_EQ(fake.calls()[1].kind, Kind::Dialog);
    EXPECT_EQ(fake.calls()[1].title, QStringLiteral("请选择"));
    // For a dialog the record holds the window title as title and the object name as text.
    EXPECT_EQ(fake.calls()[1].text, QStringLiteral("choiceDialog"));
}

TEST(FakePrompter, ClickingAMissingButtonFailsAndRejects)
{
    FakePrompter fake;
    fake.answer_dialog_click(QStringLiteral("没有这个按钮"));
    ChoiceDialog dialog;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = prompter().exec_dialog(dialog), "has no button");
    // A wrong button text must end in a rejection, not in a dialog that waits for someone to press
    // something.
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(QtPrompter, MessageBoxesReturnTheClickedButton)
{
    const struct {
        const char* name;
        QMessageBox::StandardButton click;
    } cases[] = {{"yes", QMessageBox::Yes}, {"no", QMessageBox::No}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared and given its answer before question() is called, because that call does not
        // return until the box is closed.
        ModalDialogDriver driver;
        QString seen_text;
        // ASSERT_NE leaves only this function, not the test. The box would then still be open, and
        // the driver closes it and reports that.
        driver.answer([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            seen_text = box->text();
            // Presses the real button, so the returned value goes through QMessageBox's own
            // handling.
            box->button(c.click)->click();
        });
        EXPECT_EQ(prompter().question(nullptr, QStringLiteral("确认覆盖"), QStringLiteral("文件已存在")),
                  c.click);
        EXPECT_EQ(driver.seen_titles(), QStringList{QStringLiteral("确认覆盖")});
        EXPECT_EQ(seen_text, QStringLiteral("文件已存在"));
    }
}

TEST(QtPrompter, InformationWarningAndCriticalShowTheirBox)
{
    using Show = QMessageBox::StandardButton (Prompter::*)(
        QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
        QMessageBox::StandardButton);
    // The three functions share one signature, so a member pointer lets one loop check that each
    // shows its own icon and not that of another.
    const struct {
        const char* title;
        Show show;
        QMessageBox::Icon icon;
    } cases[] = {
        {"信息", &Prompter::information, QMessageBox::Information},
        {"警告", &Prompter::warning, QMessageBox::Warning},
        {"错误", &Prompter::critical, QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ModalDialogDriver driver;
        QMessageBox::Icon seen = QMessageBox::NoIcon;
        driver.answer([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            seen = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        // Buttons and default button are written out because a call through a member pointer
        // cannot use default arguments.
        EXPECT_EQ((prompter().*c.show)(nullptr, QString::fromUtf8(c.title), QStringLiteral("x"),
                                       QMessageBox::Ok, QMessageBox::NoButton),
                  QMessageBox::Ok);
        EXPECT_EQ(seen, c.icon);
    }
}

TEST(QtPrompter, ExecDialogRunsTheDialogModally)
{
    ChoiceDialog dialog;
    ModalDialogDriver driver;
    bool was_modal = false;
    driver.answer([&](QWidget& modal) {
        // Compares addresses, so it proves that the window seen as modal is this very dialog and
        // not one wrapped around it.
        was_modal = &modal == &dialog;
        ModalDialogDriver::click_button(modal, QStringLiteral("取消勾选"));
    });
    EXPECT_EQ(prompter().exec_dialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(was_modal);
    EXPECT_TRUE(dialog.unticked);
}

TEST(ModalDialogDriver, AnUnexpectedModalIsClosedAndFailsTheTest)
{
    ChoiceDialog dialog;
    int result = -1;
    // The driver has no answer queued. It must close the window itself, or exec() would block the
    // test run for good.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDialogDriver driver;
            result = dialog.exec();
        },
        "unexpected modal window \"请选择\"");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ModalDialogDriver, AnExpectedModalThatNeverComesFails)
{
    // The limit is 50 ms and the wait is 200 ms, with qWait() running the event loop so that the
    // driver's timeout can fire. The inner check must hold too: its failure would be a second one,
    // and the macro accepts exactly one.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDialogDriver driver(50);
            driver.answer_close();
            QTest::qWait(200);
            EXPECT_EQ(driver.pending_actions(), 0);
        },
        "did not appear within 50 ms");
}

TEST(ModalDialogDriver, AModalLeftOpenByItsAnswerIsClosed)
{
    ChoiceDialog dialog;
    int result = -1;
    // An answer that does nothing would leave exec() running. The driver has to notice this,
    // report it and close the window, so the result is Rejected.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDialogDriver driver;
            driver.answer([](QWidget&) {});  // looks, but does not answer
            result = dialog.exec();
        },
        "stayed open after its answer");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ModalDialogDriver, AnswersSeveralModalsInTurn)
{
    ModalDialogDriver driver;
    // Answers are matched to windows by order alone: the first goes to the message box, the second
    // to the dialog.
    driver.answer_button(QMessageBox::Cancel).answer_click(QStringLiteral("去填写"));
    EXPECT_EQ(prompter().question(nullptr, QStringLiteral("一"), QStringLiteral("x"),
                                  QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Cancel);
    ChoiceDialog dialog;
    // Runs the dialog directly, not through the prompter, so the driver reacts to any modal window
    // that opens.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.unticked);
    EXPECT_EQ(driver.seen_titles(), (QStringList{QStringLiteral("一"), QStringLiteral("请选择")}));
}

// The real save dialog adds the default suffix itself (Qt's dialog then asks
// before replacing a file that exists under the completed name).
TEST(QtPrompterSaveDialog, AddsTheDefaultSuffix)
{
    // A new, empty directory, so report.pdf cannot exist and no question about replacing it
    // appears.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A longer limit than in the timeout test above: 10000 ms for the file dialog to appear.
    ModalDialogDriver driver(10000);
    driver.answer([](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QStringLiteral("report"));
        // Queued, so it runs from the event loop after this answer has returned. Calling the slot
        // by name goes through the meta-object, which does not apply C++ access rules.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // accept() is protected
    });
    // Uses a QtPrompter of its own, so the result does not depend on which prompter is installed.
    EXPECT_EQ(QtPrompter().save_file_name(nullptr, QStringLiteral("保存报告"), dir.path(),
                                          QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")),
              dir.filePath(QStringLiteral("report.pdf")));
}

TEST(FakePrompter, AddsTheDefaultSuffixLikeTheDialog)
{
    FakePrompter fake;
    // The first name has no suffix and gains .pdf. The second already has one in capitals and must
    // stay as it is, not become report.PDF.pdf.
    fake.answer_path(QStringLiteral("/out/report")).answer_path(QStringLiteral("/out/report.PDF"));
    EXPECT_EQ(prompter().save_file_name(nullptr, QString(), QString(), QString(), QStringLiteral("pdf")),
              QStringLiteral("/out/report.pdf"));
    EXPECT_EQ(prompter().save_file_name(nullptr, QString(), QString(), QString(), QStringLiteral("pdf")),
              QStringLiteral("/out/report.PDF"));
}

}  // namespace
}  // namespace tessivo::gui
