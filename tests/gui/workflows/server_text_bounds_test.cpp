// Texts from the server of hostile size reach the widgets bounded: the
// refusal boxes of manual review and judicial forensics and their log line,
// the tracing console over many polls, the report preview, the history's rows
// and summaries and the update dialog's changelog.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_client/http_transport.h"
#include "api_client/pay_api_client.h"
#include "gui/dialogs/manual_review_dialog.h"
#include "gui/dialogs/manual_review_launcher.h"
#include "gui/dialogs/software_update_dialog.h"
#include "gui/main_window_constants.h"
#include "gui/pages/image_trace_page.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/pages/trace_history_page.h"
#include "gui/widgets/log_panel.h"
#include "gui/workers/trace_history_load_worker.h"
#include "gui/workers/trace_worker.h"
#include "gui/workflows/image_trace_workflow.h"
#include "local_server/local_server.h"
#include "service_window_fixture.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_prompter.h"
#include "support/wait_until.h"
#include "utils/text_helpers.h"

namespace tessivo::test {
namespace {

using local_server::ApplicationFailure;
using local_server::ScriptedReply;
using utils::code_point_count;
using utils::SHOWN_BOX_CHARS;
using utils::SHOWN_BOX_LINES;
using utils::SHOWN_LINE_CHARS;
using Json = nlohmann::ordered_json;

// Sends texts of up to several megabytes through the real client and widgets and checks that what
// is shown keeps to fixed limits on characters, lines, blocks or rows. Two oversized refusals, one
// a single endless line and one a flood of short lines, are shared by most tests, because a limit
// on characters and a limit on lines fail separately. Where a limit is exceeded by one, the extra
// character is the mark showing that the text was cut. The forensics test uses the full window;
// the others build a page or dialog on its own, and those that load data wait for the background
// request before reading the widget.
std::string repeated(const std::string& part, std::size_t times)
{
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// The name labels the failing case in the test output; the text is UTF-8, so its byte length is
// larger than its character count.
struct HostileText {
    const char* name;
    std::string text;
};

// The two refusals measured: 6 MB on one line and 300,000 short lines.
std::vector<HostileText> hostile_refusals()
{
    // The character takes 3 bytes in UTF-8, so 2 × 1024 × 1024 of them make 6 MB. The second text
    // is only 1.2 MB (300,000 × 4 bytes) but ends in a line break and so has 300,001 lines.
    return {{"6 MB on one line", repeated("拒", 2 * 1024 * 1024)},
            {"300,000 short lines", repeated("忙\n", 300000)}};
}

// Counts breaks plus one: an empty text is one line, and "a\n" is two, because the part after the
// last break counts.
qsizetype line_count(const QString& text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

// Every block of a document is one console line at most; the count is bounded.
void expect_bounded_console(const QTextDocument& document, int max_blocks)
{
    // A block is one paragraph of the document, which for a console means one logged line.
    EXPECT_LE(document.blockCount(), max_blocks);
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        longest = std::max(longest, code_point_count(block.text()));
    // Measured in code points, so a character outside the basic plane counts once and not as two
    // halves. The one above the limit is the cut mark.
    EXPECT_LE(longest, SHOWN_LINE_CHARS + 1);
}

// The judicial-forensics refusal: box and log line.
class ForensicsRefusalTexts : public ServiceWindowTest {};

TEST_F(ForensicsRefusalTexts, AHugeRefusalIsShownBounded)
{
    window().go_to_stack_page(gui::NAV_FORENSICS);
    gui::JudicialForensicsPage& page = *window().forensics_page();
    // The box starts with this fixed text, which the limits do not cover. It is stripped below so
    // that the server's part is measured alone.
    const QString headline = QStringLiteral("服务器未受理本次云端可信数据保全申请。\n\n");
    for (const HostileText& c : hostile_refusals()) {
        SCOPED_TRACE(c.name);
        server().set_judicial_failure(ApplicationFailure::ErrorCode, c.text);
        // The fields are filled again in each round, so that the second submission does not depend
        // on what the page keeps after a refusal.
        page.url_input()->setText(QStringLiteral("https://shop.example.com/x"));
        page.contact_input()->setText(QStringLiteral("wx"));
        page.task_input()->setText(QStringLiteral("任务"));
        // Prompts add up over the rounds, so the box of this round is found at the index counted
        // before the click.
        const std::size_t before = prompter_.calls().size();
        prompter_.answer_button(QMessageBox::Ok);
        page.submit_button()->click();
        wait_for_answers_used();
        ASSERT_EQ(prompter_.calls().size(), before + 1);
        const QString text = prompter_.calls()[before].text;
        ASSERT_TRUE(text.startsWith(headline));
        const QString shown = text.mid(headline.size());
        EXPECT_LE(code_point_count(shown), SHOWN_BOX_CHARS + 1);
        // No extra line is allowed here: the cut mark joins the last line and does not start a new
        // one.
        EXPECT_LE(line_count(shown), SHOWN_BOX_LINES);
        EXPECT_TRUE(shown.endsWith(QChar(utils::CUT_MARK)));
        expect_bounded_console(*window().log_panel()->console()->document(), 1000);
        // Three bytes are exactly the first character of either text. A shorter or longer piece
        // could split a character and spoil the comparison.
        EXPECT_TRUE(has_log_line_starting(QStringLiteral("[云端保全] 提交失败: ") +
                                          QString::fromStdString(c.text.substr(0, 3))));
    }
}

// The pages and dialogs on their own, against the stand-in server.
class ServerTextBounds : public ::testing::Test {
protected:
    ServerAppDir env_;
    FakePrompter prompter_;
};

TEST_F(ServerTextBounds, AHugeManualReviewRefusalIsShownBounded)
{
    QWidget page;
    const api_client::PayApiClient client = env_.client();
    gui::ManualReviewLauncher launcher(page, client, [] { return QStringLiteral("## 报告"); });
    for (const HostileText& c : hostile_refusals()) {
        SCOPED_TRACE(c.name);
        env_.server().set_review_failure(ApplicationFailure::ErrorCode, c.text);
        const std::size_t before = prompter_.calls().size();
        // Runs inside the open dialog: it fills the form, submits and keeps the event loop going
        // until the server has refused. Rejected then closes the dialog, which a refusal leaves
        // open.
        prompter_.answer_dialog([&](QDialog& dialog) {
            auto& form = static_cast<gui::ManualReviewDialog&>(dialog);
            form.contact_input()->setText(QStringLiteral("wx"));
            form.appeal_input()->setPlainText(QStringLiteral("复核"));
            form.submit_button()->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher.request_running(); }, 15000));
            settle();
            return int(QDialog::Rejected);
        });
        // Queued before the launch, because on_manual_review() does not return until the dialog
        // has closed. The dialog takes the first answer and the refusal box the second.
        prompter_.answer_button(QMessageBox::Ok);
        launcher.on_manual_review();
        ASSERT_EQ(prompter_.calls().size(), before + 2);
        const QString text = prompter_.calls()[before + 1].text;
        // The whole box is measured this time, as it has no fixed headline in front of the
        // server's text.
        EXPECT_LE(code_point_count(text), SHOWN_BOX_CHARS + 1);
        EXPECT_LE(line_count(text), SHOWN_BOX_LINES);
        EXPECT_TRUE(text.endsWith(QChar(utils::CUT_MARK)));
    }
    settle();
}

TEST_F(ServerTextBounds, TracingMessagesOfEveryPollLeaveABoundedConsole)
{
    const QString image = write_test_image(env_.dir().file(QStringLiteral("work/trace.png")));
    env_.server().set_tracing_cache(false);
    // Far more pending polls than any case here makes, so the task does not finish and the trace
    // ends by running out of polls.
    env_.server().set_tracing_pending_polls(100000);
    // The messages of one list differ from each other, by letter in the first and by leading
    // number in the second, so every poll brings text that has not been shown before.
    std::vector<std::string> four_mb, quarter_mb;
    for (int i = 0; i < 4; ++i)
        four_mb.push_back(std::string(4 * 1024 * 1024, char('a' + i)));
    for (int i = 0; i < 60; ++i)
        quarter_mb.push_back(std::to_string(i) + std::string(256 * 1024, 'q'));
    const struct {
        const char* name;
        std::vector<std::string> messages;
        int max_blocks;
        // Expected exactly. In the last case the second message begins with the first, so only the
        // added lines are new: ECHO_LINES_PER_POLL of them are echoed and a single "…" line stands
        // for the rest.
        int cut_echoes = 0;  // "📡 [云端] …" lines for new lines past the bound
    } cases[] = {
        {"4 MB changing every poll", four_mb, 20},
        {"256 KB changing over 60 polls", quarter_mb, 80},
        {"6 MB on one line", {repeated("溯", 2 * 1024 * 1024)}, 20},
        // The second poll extends the first by 300,000 lines.
        {"300,000 new lines in one poll", {"开始", "开始\n" + repeated("行\n", 300000)},
         gui::QuarvoWorker::ECHO_LINES_PER_POLL + 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All replies are queued before the trace starts and are used up one per poll, in this
        // order.
        for (const std::string& message : c.messages)
            env_.server().script_reply("/api/quarvo/task/query",
                                       ScriptedReply::json({{"code", 202},
                                                            {"data", {{"status", "processing"}, {"message", message}}}}));
        gui::QuarvoPage page(env_.client());
        // The second number equals the count of scripted replies, so the trace times out after the
        // last of them, before the server's own replies could add other messages.
        page.workflow().set_worker_timing(0, int(c.messages.size()));
        page.workflow().start_quarvo_processing(image);
        ASSERT_TRUE(wait_until([&] { return !page.running_trace_worker(); }, 60000));
        settle();
        const QTextDocument& console = *page.console()->document();
        expect_bounded_console(console, c.max_blocks);
        // The time-out has to be the last line: the flood before it must not push the reason for
        // the end out of the console.
        EXPECT_TRUE(console.lastBlock().text().startsWith(QStringLiteral("[错误] 轮询超时")))
            << console.lastBlock().text().toStdString();
        // Each poll's commentary has its echo line, however long.
        int echoes = 0;
        int cut_echoes = 0;
        for (QTextBlock block = console.begin(); block.isValid(); block = block.next()) {
            echoes += block.text().startsWith(QStringLiteral("📡 [云端] ")) ? 1 : 0;
            // A "…" line starts with the same prefix, so it is counted in both totals.
            cut_echoes += block.text() == QStringLiteral("📡 [云端] …") ? 1 : 0;
        }
        // Four messages need at least 4 echoes, while the case of 60 polls needs only 20.
        EXPECT_GE(echoes, std::min<int>(int(c.messages.size()), 20));
        EXPECT_EQ(cut_echoes, c.cut_echoes);
    }
}

TEST_F(ServerTextBounds, TheConsoleKeepsItsLatestBlocksAcrossANewTrace)
{
    gui::QuarvoPage page(env_.client());
    const int blocks = gui::QuarvoPage::CONSOLE_MAX_BLOCKS;
    // The second round shows that the limit still holds after the console was cleared.
    for (int round = 0; round < 2; ++round) {
        page.console()->clear();
        // Three times the limit, so the older two thirds must be dropped. The last line carries
        // the number 3 × blocks - 1, which proves that the newest lines are the ones kept.
        for (int i = 0; i < 3 * blocks; ++i)
            page.append_log(QStringLiteral("行 %1").arg(i));
        EXPECT_EQ(page.console()->document()->blockCount(), blocks) << round;
        EXPECT_EQ(page.console()->document()->lastBlock().text(), QStringLiteral("行 %1").arg(3 * blocks - 1));
    }
    // One message gives a few lines at most, each one console line.
    page.append_log(QString::fromStdString(repeated("错误详情\n", 1000)));
    // Lines are cut one by one: the first keeps SHOWN_LINE_CHARS of its 100,000 characters and
    // gets the mark, while the short second line comes through whole.
    EXPECT_EQ(gui::QuarvoPage::console_text(QString::fromStdString(repeated("x", 100000) + "\n[详情] y")),
              QString(SHOWN_LINE_CHARS, QLatin1Char('x')) + QChar(utils::CUT_MARK) + QStringLiteral("\n[详情] y"));
    expect_bounded_console(*page.console()->document(), blocks);
}

TEST_F(ServerTextBounds, TheReportPreviewShowsTheReportsBeginning)
{
    gui::QuarvoPage page(env_.client());
    for (const HostileText& c : hostile_refusals()) {
        SCOPED_TRACE(c.name);
        page.show_report_preview(QString::fromStdString("## 报告\n" + c.text));
        const QTextDocument& preview = *page.report_preview()->document();
        // Two above the limit: the cut mark, and the closing paragraph separator that a
        // QTextDocument counts even when it is empty.
        EXPECT_LE(preview.characterCount(), gui::QuarvoPage::PREVIEW_MAX_CHARS + 2);
        EXPECT_LE(preview.blockCount(), gui::QuarvoPage::PREVIEW_MAX_LINES);
        // The heading signs are gone because the text is rendered as Markdown. Starting with the
        // heading also shows that the end was cut and not the beginning.
        EXPECT_TRUE(preview.toPlainText().startsWith(QStringLiteral("报告")));
    }
}

constexpr const char* HISTORY = "/api/quarvo/task/history";

TEST_F(ServerTextBounds, TheHistoryShowsTheEntriesItAskedForWithBoundedSummaries)
{
    Json many = Json::array();
    for (int i = 0; i < 85000; ++i)
        many.push_back({{"task_id", "t" + std::to_string(i)}, {"status", "success"},
                        {"summary", "盗图 " + std::to_string(i)}, {"exportable", true}});
    // Below the client's bound on a reply.
    ASSERT_LT(many.dump().size(), std::size_t(api_client::MAX_REPLY_BYTES));
    // The first case tests the number of rows, the second one very long summary, the third many
    // short lines along with an oversized status.
    const struct {
        const char* name;
        Json items;
    } cases[] = {
        {"85,000 items", many},
        {"a 2-million-character summary",
         Json::array({{{"task_id", "t"}, {"status", "success"}, {"summary", repeated("摘", 2000000)}}})},
        {"300,000 summary lines and a 1-million-character status",
         Json::array({{{"task_id", "t"}, {"status", repeated("状", 1000000)}, {"summary", repeated("摘要\n", 300000)}}})},
    };
    const int limit = gui::QuarvoHistoryLoadWorker::HISTORY_LIMIT;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::QuarvoHistoryPage page(env_.client());
        env_.server().script_reply(HISTORY, ScriptedReply::json({{"code", 200}, {"data", {{"items", c.items}}}}));
        page.reload_table();
        ASSERT_TRUE(wait_until([&] { return page.running_workers().isEmpty(); }, 60000));
        settle();
        QTableWidget* table = page.table();
        // 85,000 items give as many rows as the limit allows, a single item gives one. The first
        // cell is printed on failure, since a failed load puts its reason there.
        ASSERT_EQ(table->rowCount(), std::min<int>(limit, int(c.items.size())))
            << (table->rowCount() > 0 && table->item(0, 0) ? table->item(0, 0)->text().toStdString() : std::string());
        // Counts the buttons in the whole table, so entries beyond the limit cannot leave widgets
        // behind without a row.
        EXPECT_LE(int(table->findChildren<QPushButton*>(QStringLiteral("tableActionButton")).size()), limit);
        for (int row = 0; row < table->rowCount(); ++row) {
            ASSERT_NE(table->item(row, 2), nullptr) << row;
            const QString summary = table->item(row, 2)->text();
            EXPECT_LE(code_point_count(summary), gui::QuarvoHistoryPage::SUMMARY_SHOWN + 1) << row;
            EXPECT_LE(line_count(summary), gui::QuarvoHistoryPage::SUMMARY_LINES) << row;
            // The tooltip must hold the shortened text too, or the full summary would come back on
            // hovering.
            EXPECT_EQ(table->item(row, 2)->toolTip(), summary) << row;
            EXPECT_LE(code_point_count(table->item(row, 1)->text()), gui::QuarvoHistoryPage::STATUS_SHOWN + 1);
        }
    }
}

TEST_F(ServerTextBounds, AHugeHistoryRefusalIsOneBoundedRow)
{
    for (const HostileText& c : hostile_refusals()) {
        SCOPED_TRACE(c.name);
        gui::QuarvoHistoryPage page(env_.client());
        env_.server().script_reply(HISTORY, ScriptedReply::json({{"code", 500}, {"msg", c.text}}));
        page.reload_table();
        ASSERT_TRUE(wait_until([&] { return page.running_workers().isEmpty(); }, 60000));
        settle();
        // The refusal takes the place of the entries as the table's only row, and its text follows
        // the same limits as a message box.
        ASSERT_EQ(page.table()->rowCount(), 1);
        const QString shown = page.table()->item(0, 0)->text();
        EXPECT_LE(code_point_count(shown), SHOWN_BOX_CHARS + 1);
        EXPECT_LE(line_count(shown), SHOWN_BOX_LINES);
    }
}

TEST_F(ServerTextBounds, TheUpdateDialogBoundsTheChangelogAndTheVersion)
{
    for (const HostileText& c : hostile_refusals()) {
        SCOPED_TRACE(c.name);
        // The version is as oversized as the changelog, because both come from the server. The
        // dialog is only built and inspected, so the download address is not used here.
        const Json info = {{"version", c.text}, {"changelog", c.text}, {"download_url", "http://127.0.0.1:9/setup.exe"}};
        gui::SoftwareUpdateDialog dialog(info, QStringLiteral("1.0.0"));
        const auto* notes = dialog.findChild<QTextBrowser*>(QStringLiteral("softwareUpdateChangelog"));
        ASSERT_NE(notes, nullptr);
        // 2000 characters plus the cut mark.
        EXPECT_LE(code_point_count(notes->toPlainText()), 2001);
        EXPECT_LE(notes->document()->blockCount(), 40);
        // Goes through every label of the dialog, so the oversized version is caught wherever it
        // is shown. No extra character is allowed here, and two lines are the most a label may
        // take.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            EXPECT_LE(code_point_count(label->text()), SHOWN_BOX_CHARS) << label->objectName().toStdString();
            EXPECT_LE(line_count(label->text()), 2) << label->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace tessivo::test
