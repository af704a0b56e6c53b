// The main window frame: sidebar, page stack, log panel, splitter and close.
#include "support/qt_printers.h"
#include "api_client/pay_api_client.h"
#include "gui/log_splitter_rules.h"
#include "gui/main_window.h"
#include "gui/main_window_constants.h"
#include "gui/theme.h"
#include "gui/widgets/log_panel.h"
#include "gui/widgets/work_surface.h"
#include "support/fake_prompter.h"
#include "support/probe_worker.h"
#include "support/temp_app_dir.h"
#include "utils/app_dirs.h"
#include "utils/app_version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace tessivo::gui;
using tessivo::test::OneWorkerWorkflow;
using tessivo::test::ProbeWorker;

// Lets queued zero-delay timers (the deferred splitter layouts) run.
void settle()
{
    // Several rounds, because an event handled in one round can queue the next piece of work.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// The members' order matters: app_dir_ is set up before window_ is built and outlives it, so the
// window works with the temporary application folder for its whole life.
class MainWindowTest : public ::testing::Test {
protected:
    // Not part of SetUp, because some tests look at the window before its first show.
    void show_window()
    {
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        settle();
    }

    tessivo::test::OfflineAppDir app_dir_;
    MainWindow window_;
};

TEST_F(MainWindowTest, FreshWindowOpensOnTheTracingPageWithoutLog)
{
    EXPECT_EQ(window_.windowTitle(), "Tessivo");
    EXPECT_EQ(window_.minimumSize(), QSize(1024, 720));
    EXPECT_EQ(window_.size(), QSize(1200, 900));
    // The splitter is first divided when the window is shown, so the flag must still be false here
    // and true after show_window.
    EXPECT_FALSE(window_.content_splitter_initialized());
    show_window();

    EXPECT_EQ(window_.page_stack()->count(), NAV_PAGE_COUNT);
    EXPECT_EQ(window_.page_stack()->currentIndex(), NAV_QUARVO);
    EXPECT_FALSE(window_.log_panel()->isVisible());
    // Menu rows and stack indexes are separate orders: row 0 of the menu is the page with stack
    // index NAV_QUARVO.
    EXPECT_TRUE(window_.nav_buttons().at(0)->isChecked());
    EXPECT_TRUE(window_.content_splitter_initialized());
    // On the tracing page the work surface has the splitter to itself.
    EXPECT_EQ(window_.work_surface()->height(), window_.content_splitter()->height());
}

TEST_F(MainWindowTest, SidebarListsEveryPageInMenuOrder)
{
    const QList<QPushButton*>& buttons = window_.nav_buttons();
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ(buttons.size(), static_cast<int>(NAV_MENU_ENTRIES.size()));
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), QString::fromUtf8(NAV_MENU_ENTRIES[i].label));
        EXPECT_EQ(buttons[i]->objectName(), "navButton");
        EXPECT_TRUE(buttons[i]->isCheckable());
        EXPECT_EQ(buttons[i]->height(), NAV_BUTTON_HEIGHT);
        // The group's ids are menu rows, which is what idClicked later reports.
        EXPECT_EQ(window_.nav_group()->id(buttons[i]), i);
    }
    auto* sidebar = window_.findChild<QWidget*>("sidebar");
    ASSERT_NE(sidebar, nullptr);
    // Equal minimum and maximum widths fix the sidebar's width.
    EXPECT_EQ(sidebar->minimumWidth(), SIDEBAR_WIDTH);
    EXPECT_EQ(sidebar->maximumWidth(), SIDEBAR_WIDTH);

    auto* placeholder = window_.findChild<QPushButton*>("navButtonDisabled");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QString::fromUtf8("视频暗水印注入"));
    EXPECT_FALSE(placeholder->isEnabled());
    EXPECT_FALSE(placeholder->isCheckable());
    // QButtonGroup returns -1 for a button it does not hold, so the placeholder can never select a
    // page.
    EXPECT_EQ(window_.nav_group()->id(placeholder), -1);
    auto* hint = window_.findChild<QLabel*>("navV2Hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QString::fromUtf8("V2.0 升级中"));

    auto* version = window_.findChild<QLabel*>("versionLabel");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("v") + QString::fromLatin1(tessivo::utils::APP_VERSION));
}

TEST_F(MainWindowTest, ClickingEachButtonSelectsItsPageAndLogVisibility)
{
    show_window();
    // Twice round, so every page is also reached from every other kind.
    for (int round = 0; round < 2; ++round) {
        for (int menu_index = 0; menu_index < window_.nav_buttons().size(); ++menu_index) {
            const NavMenuEntry& entry = NAV_MENU_ENTRIES[menu_index];
            // A real mouse click exercises the whole path from button through group to page stack
            // and log panel.
            QTest::mouseClick(window_.nav_buttons()[menu_index], Qt::LeftButton);
            settle();
            SCOPED_TRACE(entry.label);
            EXPECT_EQ(window_.page_stack()->currentIndex(), entry.stack_index);
            EXPECT_EQ(window_.log_panel()->isVisible(), shows_log_panel(entry.stack_index));
            // The buttons exclude each other: the one just clicked is checked and all the others
            // are not.
            for (int other = 0; other < window_.nav_buttons().size(); ++other)
                EXPECT_EQ(window_.nav_buttons()[other]->isChecked(), other == menu_index);
        }
    }
}

TEST_F(MainWindowTest, LogPanelShowsExactlyBelowTheLocalWorkPages)
{
    // Indexed by stack index and written out by hand. The click test takes its expectation from
    // shows_log_panel, so a mistake in that function itself would only show here.
    const bool expected[NAV_PAGE_COUNT] = {
        /*NAV_EMBED*/ true, /*NAV_EXTRACT*/ true, /*NAV_RIGHTS*/ true, /*NAV_EVIDENCE*/ true,
        /*NAV_FORENSICS*/ false, /*NAV_SINGLE*/ true, /*NAV_LEGAL*/ false, /*NAV_QUARVO*/ false};
    show_window();
    for (int stack_index = 0; stack_index < NAV_PAGE_COUNT; ++stack_index) {
        window_.go_to_stack_page(stack_index);
        settle();
        EXPECT_EQ(window_.log_panel()->isVisible(), expected[stack_index]) << "page " << stack_index;
    }
}

TEST_F(MainWindowTest, ClickOutsideTheMenuChangesNothing)
{
    show_window();
    // Moves to menu row 1 first, a page with a log. That state differs from the fresh window's, so
    // a fall back to the start page would be noticed as well.
    QTest::mouseClick(window_.nav_buttons()[1], Qt::LeftButton);
    settle();
    // Just below the range, just past its end, and far outside.
    for (int menu_index : {-1, static_cast<int>(NAV_MENU_ENTRIES.size()), 100}) {
        // The signal is emitted directly because no button in the group carries such an id.
        emit window_.nav_group()->idClicked(menu_index);
        settle();
        EXPECT_EQ(window_.page_stack()->currentIndex(), NAV_EMBED);
        EXPECT_TRUE(window_.nav_buttons()[1]->isChecked());
        EXPECT_TRUE(window_.log_panel()->isVisible());
    }
}

TEST_F(MainWindowTest, PageSwitchDividesTheSplitterByThePageRules)
{
    show_window();
    QSplitter* splitter = window_.content_splitter();
    EXPECT_EQ(splitter->handleWidth(), CONTENT_SPLITTER_HANDLE_WIDTH);
    struct Step {
        int stack_index;
        int log_min;
        int work_stretch;
    };
    // The order of the steps counts, since a page without a log leaves minimum and stretch
    // untouched: NAV_QUARVO and NAV_LEGAL keep 148 and 5 from NAV_SINGLE, and NAV_FORENSICS keeps
    // 180 and 3 from NAV_EVIDENCE.
    const Step steps[] = {
        {NAV_EMBED, 180, 3}, {NAV_SINGLE, 148, 5}, {NAV_QUARVO, 148, 5},  // tracing keeps the last
        {NAV_LEGAL, 148, 5}, {NAV_EVIDENCE, 180, 3}, {NAV_FORENSICS, 180, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stack_index);
        window_.go_to_stack_page(step.stack_index);
        settle();
        EXPECT_EQ(window_.log_panel()->minimumHeight(), step.log_min);
        EXPECT_EQ(window_.work_surface()->sizePolicy().verticalStretch(), step.work_stretch);
        EXPECT_EQ(window_.log_panel()->sizePolicy().verticalStretch(), 1);
        // A hidden panel takes no space in the splitter, so the rule's sizes can only be compared
        // where the log shows.
        if (shows_log_panel(step.stack_index)) {
            // Computed from the splitter's actual height, so the test does not depend on how much
            // room the rest of the frame takes.
            const QList<int> expected = split_sizes_for_layout(
                splitter->height(), splitter->handleWidth(), log_panel_layout_for_stack(step.stack_index));
            EXPECT_EQ(splitter->sizes(), expected);
        }
    }
}

TEST_F(MainWindowTest, LayoutBeforeTheFirstShowOnlySetsMinimumAndStretch)
{
    // The splitter has no height of its own yet (never laid out).
    QSplitter* splitter = window_.content_splitter();
    splitter->resize(splitter->width(), 0);
    window_.apply_log_panel_layout_for_stack(NAV_SINGLE);
    EXPECT_EQ(window_.log_panel()->minimumHeight(), LOG_PANEL_MIN_SINGLE);
    EXPECT_EQ(window_.work_surface()->sizePolicy().verticalStretch(), WORK_STRETCH_SINGLE);
    const QList<int> before = splitter->sizes();
    // Without a height there is nothing to divide, so the call must leave the sizes as they were.
    window_.expand_work_surface_for_quarvo();
    EXPECT_EQ(splitter->sizes(), before);
}

TEST_F(MainWindowTest, LaterShowsDoNotRedivideTheSplitter)
{
    show_window();
    window_.go_to_stack_page(NAV_EMBED);
    settle();
    QSplitter* splitter = window_.content_splitter();
    // The sizes leave out the handle, so their sum is what setSizes can hand out again.
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    // Acts as the user's drag. 250 lies above this page's log minimum of 180, so the minimum does
    // not push it up.
    splitter->setSizes({total - 250, 250});
    // Read back rather than assumed, since the splitter may adjust the sizes it is given.
    const QList<int> chosen = splitter->sizes();
    window_.hide();
    settle();
    window_.show();
    settle();
    EXPECT_EQ(splitter->sizes(), chosen);
}

TEST_F(MainWindowTest, PlainLogLinesAreNeverMarkup)
{
    const QString lines[] = {
        "[系统] <b>bold?</b> & <span style=\"color:red\">x</span>",
        "<img src=\"file:///etc/passwd\">",
        "[错误] worker said a<b",
    };
    QTextEdit* console = window_.log_panel()->console();
    for (const QString& line : lines) {
        window_.append_log(line);
        // Each append makes a new last block. Its plain text equals the whole line only if the
        // tags were kept as characters; parsed markup would have vanished from it.
        EXPECT_EQ(console->document()->lastBlock().text(), line);
    }
    // On export, literal text has its angle bracket escaped, whereas a real image would appear as
    // a tag.
    EXPECT_TRUE(console->toHtml().contains("&lt;img"));
}

TEST_F(MainWindowTest, WarningLinesAreRedAndLiteral)
{
    QTextEdit* console = window_.log_panel()->console();
    window_.append_log_warning("[警告] a<b & c>d");
    const QTextBlock block = console->document()->lastBlock();
    EXPECT_EQ(block.text(), QString::fromUtf8("[警告] a<b & c>d"));
    // The colour belongs to the characters and not to the console, so it is read from the first
    // fragment of the line.
    const QTextCharFormat format = block.begin().fragment().charFormat();
    EXPECT_EQ(format.foreground().color(), QColor("#D9363E"));
    // A plain line after a warning does not take on its colour.
    window_.append_log("[系统] next");
    const QTextBlock plain = console->document()->lastBlock();
    EXPECT_NE(plain.begin().fragment().charFormat().foreground().color(), QColor("#D9363E"));
}

TEST_F(MainWindowTest, EachHelpSlotRunsItsOwnHelpDialog)
{
    struct HelpCase {
        void (MainWindow::*slot)();
        const char* title;
    };
    // The first and last slots are expected to show the same title; the dialogs are told apart by
    // title only.
    const HelpCase cases[] = {
        {&MainWindow::on_secret_input_help_clicked, "版权签名说明"},
        {&MainWindow::on_blockchain_evidence_help_clicked, "至信链存证说明"},
        {&MainWindow::on_extract_evidence_help_clicked, "最佳举证姿势说明"},
        {&MainWindow::on_single_evidence_signature_help_clicked, "版权签名说明"},
    };
    for (const HelpCase& c : cases) {
        // A new prompter for each case starts the call count at zero, so exactly one dialog per
        // slot can be checked.
        tessivo::test::FakePrompter prompter;
        QDialog* shown = nullptr;
        // The dialog is examined in the callback because it exists only while the slot runs. The
        // returned value stands in for the user's answer.
        prompter.answer_dialog([&](QDialog& dialog) {
            shown = &dialog;
            EXPECT_EQ(dialog.parentWidget(), &window_);
            EXPECT_TRUE(dialog.isModal());
            return static_cast<int>(QDialog::Accepted);
        });
        (window_.*c.slot)();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].kind, tessivo::test::FakePrompter::Kind::Dialog);
        EXPECT_EQ(prompter.calls()[0].title, QString::fromUtf8(c.title));
        // Only shows that the callback ran. The dialog is already destroyed, so the pointer must
        // not be followed.
        EXPECT_NE(shown, nullptr);
        // The dialog is gone afterwards and the page is unchanged.
        EXPECT_TRUE(window_.findChildren<QDialog*>().isEmpty());
        EXPECT_EQ(window_.page_stack()->currentIndex(), NAV_QUARVO);
    }
}

TEST(MainWindowServerClient, TakesTheServerAddressFromTheSettings)
{
    tessivo::test::OfflineAppDir app_dir;
    // Written before the window is built, because the client's address is checked straight after
    // construction. The blanks around the address must be trimmed.
    app_dir.write_file("config.json", R"({"verify_api_url": "  http://127.0.0.1:8765/base  ",
                                          "update_check_url": "http://127.0.0.1:9"})");
    MainWindow window;
    EXPECT_EQ(window.api_client().verify_url(), "http://127.0.0.1:8765/base");
}

TEST(MainWindowIcon, MissingIconImageStillOpensWithDefaultIcon)
{
    tessivo::test::OfflineAppDir app_dir;
    // An empty folder as development root, so no icon image can be found.
    QTemporaryDir empty_root;
    tessivo::utils::detail::AppLayout layout;
    layout.packaged = false;
    layout.development_root = empty_root.path();
    // This layout applies to the whole process. The window lives in an inner scope so that it is
    // gone before the layout is reset.
    tessivo::utils::detail::set_app_layout(layout);
    {
        MainWindow window;
        window.show();
        // Non-fatal, because leaving the test here would skip the reset and pass the empty layout
        // on to later tests.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(window.windowIcon().isNull());
    }
    tessivo::utils::detail::reset_app_layout();
}

TEST(MainWindowIcon, UsesTheApplicationIconWhenPresent)
{
    tessivo::test::OfflineAppDir app_dir;  // the project's logo.png answers
    MainWindow window;
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST(MainWindowClose, ClosesAtOnceWithoutWorkers)
{
    tessivo::test::OfflineAppDir app_dir;
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    // With no workers to cut loose, closing must not leave any behind.
    EXPECT_FALSE(detached_workers_running());
}

TEST(MainWindowClose, InterruptsAndWaitsForTheWorkersOfEveryWorkflow)
{
    tessivo::test::OfflineAppDir app_dir;
    // The workflows are declared before the window and so outlive it, since it still refers to
    // them while closing.
    OneWorkerWorkflow first;
    OneWorkerWorkflow second;
    auto window = std::make_unique<MainWindow>();
    // Built with true, a probe ends once it is interrupted; those built with false run on until
    // release is called.
    auto* first_worker = new ProbeWorker(true, window.get());
    auto* second_worker = new ProbeWorker(true, window.get());
    first.worker = first_worker;
    second.worker = second_worker;
    // A workflow given a wait time has its worker interrupted and waited for on close; one left at
    // the default is not waited for.
    first.wait_ms = second.wait_ms = tessivo::gui::WORKER_STOP_WAIT_MS;
    window->add_workflow(first);
    window->add_workflow(second);
    first_worker->start();
    second_worker->start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(first_worker->saw_interruption());
    EXPECT_TRUE(second_worker->saw_interruption());
    // Already finished when close returns, which shows that the window waited and did not merely
    // ask.
    EXPECT_TRUE(first_worker->isFinished());
    EXPECT_TRUE(second_worker->isFinished());
    EXPECT_FALSE(detached_workers_running());
    window.reset();  // finished workers go with the window
}

TEST(MainWindowClose, FinishedWorkerStillReferredToIsPassedOver)
{
    tessivo::test::OfflineAppDir app_dir;
    OneWorkerWorkflow workflow;
    workflow.wait_ms = tessivo::gui::WORKER_STOP_WAIT_MS;
    MainWindow window;
    window.add_workflow(workflow);
    auto* worker = new ProbeWorker(true, &window);
    // Released before it starts, so the probe ends by itself and was never interrupted when the
    // window closes.
    worker->release();
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    // The workflow still names a worker that has ended, as it may until its owner clears the
    // pointer.
    workflow.worker = worker;
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(worker->saw_interruption());
    // It remains the window's child, since only a running worker has to be detached, and is
    // deleted along with the window.
    EXPECT_EQ(worker->parent(), &window);
}

TEST(MainWindowClose, NeverDestroysAWorkerThatIsStillRunning)
{
    tessivo::test::OfflineAppDir app_dir;
    // Not waited for at all: the update check. Waited for, but it ignores the
    // request and outlives the wait: the extraction.
    OneWorkerWorkflow update_workflow;
    OneWorkerWorkflow extract_workflow;
    extract_workflow.wait_ms = tessivo::gui::WORKER_STOP_WAIT_MS;
    auto window = std::make_unique<MainWindow>();
    window->add_workflow(update_workflow);
    window->add_workflow(extract_workflow);
    auto* update_check = new ProbeWorker(false, window.get());
    auto* extract = new ProbeWorker(false, window.get());
    // Set after add_workflow and still seen on close, because the window looks at the workflow
    // itself and not at a copy taken when it was added.
    update_workflow.worker = update_check;
    extract_workflow.worker = extract;
    update_check->start();
    extract->start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_TRUE(window->close());
    // Asked to stop but still running after the wait, whereas the update check below is not even
    // asked.
    EXPECT_TRUE(extract->isInterruptionRequested());
    EXPECT_FALSE(update_check->isInterruptionRequested());
    // Both have lost their parent, so destroying the window no longer deletes them.
    EXPECT_EQ(update_check->parent(), nullptr);
    EXPECT_EQ(extract->parent(), nullptr);
    EXPECT_TRUE(detached_workers_running());

    window.reset();  // would abort the process if it took a running thread along
    EXPECT_TRUE(update_check->isRunning());
    EXPECT_TRUE(extract->isRunning());

    // These probes ignore interruption, so only this lets them end.
    update_check->release();
    extract->release();
    ASSERT_TRUE(update_check->wait(5000));
    ASSERT_TRUE(extract->wait(5000));
    EXPECT_FALSE(detached_workers_running());
    // Without a parent nobody else deletes them. The waits above must come first, because
    // destroying a running QThread aborts the process.
    delete update_check;
    delete extract;
}

TEST(MainWindowClose, WindowDestroyedWithoutCloseLeavesRunningWorkersAlone)
{
    tessivo::test::OfflineAppDir app_dir;
    OneWorkerWorkflow workflow;  // a request that a close does not wait for
    auto window = std::make_unique<MainWindow>();
    window->add_workflow(workflow);
    auto* judicial = new ProbeWorker(false, window.get());
    workflow.worker = judicial;
    judicial->start();
    // No close event happens on this path, so the destructor itself has to detach the running
    // worker.
    window.reset();
    EXPECT_TRUE(judicial->isRunning());
    EXPECT_EQ(judicial->parent(), nullptr);
    judicial->release();
    ASSERT_TRUE(judicial->wait(5000));
    delete judicial;
}

TEST(MainWindowScreenshot, GrabsTheShownWindowToAPng)
{
    tessivo::test::OfflineAppDir app_dir;
    // Styled as the application starts it, so the picture shows what users see.
    QApplication::setStyle("Fusion");
    qApp->setStyleSheet(load_app_stylesheet());
    {
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A page with a log panel, so that the two lines added below appear in the picture.
        window.go_to_stack_page(NAV_EMBED);
        settle();
        window.append_log("[系统] 示例日志");
        window.append_log_warning("[警告] 示例警告");
        settle();

        const QImage shot = window.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Kept beside the test program and not in a temporary folder, so the picture remains for
        // viewing after the run.
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("main_window.png");
        ASSERT_TRUE(shot.save(path, "PNG"));
        // Reading the file back shows that a decodable PNG of the full size was written.
        const QImage reread(path);
        EXPECT_EQ(reread.size(), shot.size());

        // The theme reaches the frame: a white sidebar beside the grey content panel.
        EXPECT_EQ(shot.pixelColor(4, shot.height() / 2).rgb(), QColor("#ffffff").rgb());
        // Eight pixels to the right of the fixed-width sidebar and eight from the top, where the
        // content panel's own background shows.
        EXPECT_EQ(shot.pixelColor(SIDEBAR_WIDTH + 8, 8).rgb(), QColor("#f1f5f9").rgb());
    }
    // The style sheet belongs to the application and would otherwise reach the windows of later
    // tests; the styled window is already destroyed by now.
    qApp->setStyleSheet(QString());
}

}  // namespace
