// The tracing history page against the stand-in server: the table drawn
// from a reply, its empty and failure rows, the time rule and the export.
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "api_client/pay_api_client.h"
#include "gui/pages/trace_history_page.h"
#include "local_server/local_server.h"
#include "report/report_font.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_prompter.h"
#include "support/pdf_tools.h"
#include "support/small_file_system.h"
#include "support/wait_until.h"

namespace tessivo::test {
namespace {

using gui::QuarvoHistoryPage;
using local_server::ScriptedReply;
using Json = nlohmann::ordered_json;

// Runs the history page against a local server whose replies are scripted per path, and checks
// what ends up in the table, the summary line and the saved PDF. A test scripts the reply first,
// then triggers the load or export, then waits for the page's worker to finish before reading
// anything. Exports go through a second request for the task's report, with the file dialog and
// message boxes answered by a prompter. Those answers must be queued before the click or the wait
// that opens the dialog. The time conversion is tested apart, without page or server.
constexpr const char* HISTORY = "/api/quarvo/task/history";

// The members are declared in the order they depend on each other: the page uses the client of
// env_, so env_ comes first and is destroyed last.
class TraceHistoryPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_ = std::make_unique<QuarvoHistoryPage>(env_.client());
    }
    void TearDown() override
    {
        // Workers may still be talking to the server, so they are given time to finish before the
        // page goes away, and the page goes before the server does.
        wait_until([this] { return page_->running_workers().isEmpty(); });
        page_.reset();
    }

    // Loads the list once the reply is scripted, and waits for the result.
    void load(const ScriptedReply& reply)
    {
        env_.server().script_reply(HISTORY, reply);
        page_->reload_table();
        // reload_table() disables the refresh button before it returns, so this wait cannot pass
        // on the state from before the load. The button is enabled again after a success and after
        // a failure alike.
        ASSERT_TRUE(wait_until([this] { return page_->refresh_button()->isEnabled(); }));
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = page_->table()->item(row, column);
        // A cell without an item reads as empty text, so a missing item and a blank one look the
        // same to the callers.
        return item ? item->text() : QString();
    }

    ServerAppDir env_;
    FakePrompter prompter_;
    std::unique_ptr<QuarvoHistoryPage> page_;
};

TEST_F(TraceHistoryPageTest, IsBuiltWithItsFourFixedColumns)
{
    QTableWidget* table = page_->table();
    EXPECT_EQ(page_->objectName(), QStringLiteral("quarvoHistoryPage"));
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), QStringLiteral("操作"));
    EXPECT_EQ(table->columnWidth(0), 148);
    EXPECT_EQ(table->columnWidth(1), 72);
    EXPECT_EQ(table->columnWidth(3), 88);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    // Before the first load the line lacks the "（最多 10 条）" part, which tells this state from a
    // loaded but empty list.
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("最近 0 条溯源记录"));
}

TEST_F(TraceHistoryPageTest, ShowingThePageLoadsTheRowsWithTheirTexts)
{
    const long long when = 1700000000;
    const QString summary250(250, QLatin1Char('s'));
    // The reply mixes forms the page has to tolerate. The code is a string with blanks around it
    // and still counts as 200. Of the six entries, 42 and "text" are not objects and are skipped,
    // which leaves four rows.
    load(ScriptedReply::json(
        {{"code", " 200 "},
         {"data",
          {{"items",
            Json::array({{{"task_id", "task-0001-abc"}, {"status", " SUCCESS "}, {"summary", summary250.toStdString()},
                          {"exportable", true}, {"create_time", when}},
                         42,
                         {{"task_id", "t2"}, {"status", "timeout"}, {"summary", "   "}, {"create_time", std::to_string(when)}},
                         "text",
                         {{"task_id", "  "}, {"exportable", true}, {"create_time", 1700000000.7}},
                         {{"task_id", "t4"}, {"status", "pending"}, {"exportable", 0}, {"create_time", "1700000000.5"}}})}}}}));
    QTableWidget* table = page_->table();
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("最近 4 条溯源记录（最多 10 条）"));
    ASSERT_EQ(table->rowCount(), 4);
    // Worked out in local time, as the page does, so the test holds in whatever time zone it runs.
    const QString minute = QDateTime::fromSecsSinceEpoch(when).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(cell(0, 0), minute);
    EXPECT_EQ(cell(1, 0), minute);
    // The number 1700000000.7 loses its fraction and gives the same minute. The string
    // "1700000000.5" in the next row is not a whole number and gives a dash.
    EXPECT_EQ(cell(2, 0), minute);
    EXPECT_EQ(cell(3, 0), QStringLiteral("—"));
    // " SUCCESS " is trimmed and matched without regard to case. A status without a translation,
    // such as "timeout", is shown as it came, and a missing one becomes a dash.
    EXPECT_EQ(cell(0, 1), QStringLiteral("已完成"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("timeout"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("—"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("排队中"));
    // 250 characters are cut to 200 plus an ellipsis, and the tooltip carries the same shortened
    // text.
    EXPECT_EQ(cell(0, 2), summary250.left(200) + QStringLiteral("\u2026"));
    EXPECT_EQ(table->item(0, 2)->toolTip(), cell(0, 2));
    EXPECT_EQ(cell(1, 2), QStringLiteral("—"));
    // A blank summary and a missing one both show a dash, but differ in the tooltip: empty for the
    // blank one, a dash for the missing one.
    EXPECT_TRUE(table->item(1, 2)->toolTip().isEmpty());
    EXPECT_EQ(cell(2, 2), QStringLiteral("—"));
    EXPECT_EQ(table->item(2, 2)->toolTip(), QStringLiteral("—"));
    ASSERT_NE(table->cellWidget(0, 3), nullptr);
    EXPECT_NE(table->cellWidget(0, 3)->findChild<QPushButton*>(QStringLiteral("tableActionButton")), nullptr);
    // Each of these rows misses the button for its own reason: row 1 has no exportable field, row
    // 2 has a blank task id, and row 3 has exportable set to 0.
    for (int row : {1, 2, 3}) {
        EXPECT_EQ(table->cellWidget(row, 3), nullptr) << row;
        EXPECT_EQ(cell(row, 3), QStringLiteral("—")) << row;
        // Enabled and nothing else, so the dash can be neither selected nor edited.
        EXPECT_EQ(table->item(row, 3)->flags(), Qt::ItemIsEnabled);
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table->rowHeight(row), QuarvoHistoryPage::ROW_MIN_HEIGHT);
}

TEST_F(TraceHistoryPageTest, AnEmptyListShowsOneSpanningHintRow)
{
    load(ScriptedReply::json({{"code", 200}, {"data", {{"items", Json::array()}}}}));
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("最近 0 条溯源记录（最多 10 条）"));
    // The hint takes up a table row of its own, so rowCount() is 1 while the summary counts 0
    // records.
    ASSERT_EQ(page_->table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("暂无溯源历史，完成一次深度溯源后将显示在此"));
    EXPECT_EQ(page_->table()->columnSpan(0, 0), 4);
}

// What a tooltip shows: Qt renders it as rich text when it looks like markup.
QString shown_tooltip(const QString& tip)
{
    // A tip that Qt takes for plain text appears unchanged, so it is compared as it stands.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(TraceHistoryPageTest, ASummaryTooltipShowsMarkupAsTyped)
{
    // One summary with a tag, one with an image source and an ampersand, and one with a lone "<".
    // Passed on raw, the first would be rendered as "x bold?" and lose its tags. All are shorter
    // than 200 characters, so shortening plays no part.
    const QStringList summaries = {QStringLiteral("<b>x</b> bold?"),
                                   QStringLiteral("<img src=\"file:///etc/passwd\"> & more"),
                                   QStringLiteral("a < b, plain")};
    Json items = Json::array();
    for (const QString& summary : summaries)
        items.push_back({{"task_id", "t"}, {"status", "success"}, {"summary", summary.toStdString()}});
    load(ScriptedReply::json({{"code", 200}, {"data", {{"items", items}}}}));
    ASSERT_EQ(page_->table()->rowCount(), summaries.size());
    for (int row = 0; row < summaries.size(); ++row) {
        EXPECT_EQ(cell(row, 2), summaries[row]);
        EXPECT_EQ(shown_tooltip(page_->table()->item(row, 2)->toolTip()), summaries[row]);
    }
}

TEST_F(TraceHistoryPageTest, AReplyWithoutAUsableListIsAnEmptyHistory)
{
    // The data is a bare string, then an object whose items is not an array, then an empty object.
    // With code 200 none of them counts as a failure, and the usual hint row appears.
    for (const Json& data : {Json("items"), Json({{"items", {{"a", 1}}}}), Json::object()}) {
        load(ScriptedReply::json({{"code", 200}, {"data", data}}));
        EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("最近 0 条溯源记录（最多 10 条）")) << data.dump();
        EXPECT_EQ(cell(0, 0), QStringLiteral("暂无溯源历史，完成一次深度溯源后将显示在此"));
    }
}

TEST_F(TraceHistoryPageTest, AFailureAfterAListLeavesOnlyTheFailureRowWithNoButton)
{
    load(ScriptedReply::json({{"code", 200},
                              {"data", {{"items", Json::array({{{"task_id", "a"}, {"status", "success"}, {"exportable", true}},
                                                               {{"task_id", "b"}, {"status", "success"}, {"exportable", true}}})}}}}));
    // Makes sure a button existed, since otherwise its absence after the failure would prove
    // nothing.
    ASSERT_NE(page_->table()->cellWidget(0, 3), nullptr);
    // The failure arrives as a code inside the JSON body, and its message becomes the text of the
    // row.
    load(ScriptedReply::json({{"code", 500}, {"message", "历史服务维护中"}}));
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("加载失败"));
    ASSERT_EQ(page_->table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("历史服务维护中"));
    EXPECT_EQ(page_->table()->columnSpan(0, 0), 4);
    EXPECT_EQ(page_->table()->cellWidget(0, 3), nullptr);
    // Widgets dropped with deleteLater() remain children of the table until this event is handled,
    // and findChildren() would still list them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page_->table()->findChildren<QPushButton*>(QStringLiteral("tableActionButton")).isEmpty());
}

TEST_F(TraceHistoryPageTest, FailureTextsComeFromTheReplyOrTheDefault)
{
    // This reply has no code and no usable message, so the row falls back to the default text.
    load(ScriptedReply::json({{"msg", ""}}));
    EXPECT_EQ(cell(0, 0), QStringLiteral("加载失败"));
    // Scripted for the path without "/api" too, so a request to either path gets the same 503
    // page.
    env_.server().script_reply("/quarvo/task/history", ScriptedReply::text("<html>down</html>", 503));
    load(ScriptedReply::text("<html>down</html>", 503));
    // The body is HTML and not JSON. The exact wording is left open; the row just has to say
    // something.
    EXPECT_FALSE(cell(0, 0).isEmpty());
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("加载失败"));
}

TEST_F(TraceHistoryPageTest, WhileALoadRunsNoSecondOneStarts)
{
    // The delay keeps the first load running while the checks and the further attempts below take
    // place.
    env_.server().script_reply(HISTORY, ScriptedReply::json({{"code", 200}, {"data", {{"items", Json::array()}}}})
                                            .after(std::chrono::milliseconds(400)));
    page_->reload_table();
    EXPECT_EQ(page_->summary_label()->text(), QStringLiteral("正在加载…"));
    EXPECT_FALSE(page_->refresh_button()->isEnabled());
    // Showing the page and calling reload_table() again are both tried during the load. The single
    // request counted at the end shows that neither sent another.
    page_->show();
    QApplication::processEvents();
    page_->reload_table();
    ASSERT_TRUE(wait_until([this] { return page_->refresh_button()->isEnabled(); }));
    EXPECT_EQ(env_.server().requests_to(HISTORY).size(), 1u);
}

class TraceHistoryExportTest : public TraceHistoryPageTest {
protected:
    void SetUp() override
    {
        // Creates the page; without this call page_ would be null in the export tests.
        TraceHistoryPageTest::SetUp();
        // The reports written here contain Chinese text, which one of the tests reads back out of
        // the PDF.
        report::register_chinese_font();
        ASSERT_TRUE(out_.isValid());
    }

    // One exportable row for this task id, and its export button.
    QPushButton* row_button(const std::string& task_id)
    {
        // The returned button lives as long as this row does. Another load rebuilds the table and
        // destroys it, so call this once and reuse the pointer.
        load(ScriptedReply::json({{"code", 200},
                                  {"data", {{"items", Json::array({{{"task_id", task_id}, {"status", "success"},
                                                                     {"exportable", true}}})}}}}));
        QWidget* cell = page_->table()->cellWidget(0, 3);
        return cell ? cell->findChild<QPushButton*>(QStringLiteral("tableActionButton")) : nullptr;
    }

    static QString saved_text(const QString& written)
    {
        // Success boxes name the absolute path with native separators, so the expected text is
        // built the same way from the file really written.
        return QStringLiteral("保存成功\n\n") + QDir::toNativeSeparators(QFileInfo(written).absoluteFilePath());
    }

    void wait_for_export()
    {
        ASSERT_TRUE(wait_until([this] { return page_->running_workers().isEmpty(); }));
        // Handles events still queued when the worker list runs empty, so the closing box has been
        // recorded before the test reads the calls.
        QApplication::processEvents();
    }

    QTemporaryDir out_;
};

TEST_F(TraceHistoryExportTest, ATaskIsFetchedAgainAndSavedAsALockedPdf)
{
    QPushButton* button = row_button("0123456789abcdef");
    ASSERT_NE(button, nullptr);
    // The history row carries no report text, so the export asks for the task again by its id.
    env_.server().script_reply("/api/quarvo/task/query", ScriptedReply::json(
        {{"code", 200}, {"data", {{"status", "success"}, {"report", {{"report_markdown", "## 历史结论\n\n相似图源 3 处"}}}}}}));
    const QString chosen = out_.filePath(QStringLiteral("history"));
    // Answers are queued in the order the prompts appear: the save dialog during the click, the
    // closing box once the worker is done.
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    wait_for_export();
    const auto& calls = prompter_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, FakePrompter::Kind::SaveFileName);
    EXPECT_EQ(calls[0].title, QStringLiteral("保存技术分析报告"));
    // The proposed name takes the first eight characters of the id: 0123456789abcdef gives
    // 01234567.
    EXPECT_EQ(calls[0].dir, QStringLiteral("Tessivo_历史_01234567.pdf"));
    EXPECT_EQ(calls[0].filter, QStringLiteral("PDF Files (*.pdf)"));
    const QString written = chosen + QStringLiteral(".pdf");
    EXPECT_EQ(calls[1].kind, FakePrompter::Kind::Information);
    EXPECT_EQ(calls[1].title, QStringLiteral("报告已导出"));
    EXPECT_EQ(calls[1].text, saved_text(written));
    // The "-" sends the text to standard output. No password is passed, so the file opens without
    // one; the lock covers changes to it.
    EXPECT_TRUE(run_tool(QStringLiteral("pdftotext"), {written, QStringLiteral("-")}).out.contains(QStringLiteral("相似图源 3 处")));
    EXPECT_TRUE(run_tool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), written}).out
                    .contains(QStringLiteral("modify anything: not allowed")));
}

TEST_F(TraceHistoryExportTest, AProposedNameKeepsOnlySafeCharactersOfTheTaskId)
{
    QPushButton* button = row_button("../a b");
    ASSERT_NE(button, nullptr);
    prompter_.answer_path(QString());
    button->click();
    // From "../a b" the dots, the slash and the space are dropped, leaving "ab", so the id cannot
    // bring a directory into the name. The dialog opens inside click(), so there is nothing to
    // wait for.
    EXPECT_EQ(prompter_.calls().back().dir, QStringLiteral("Tessivo_历史_ab.pdf"));
}

TEST_F(TraceHistoryExportTest, ASecondExportWhileOneRunsIsRefusedWithABox)
{
    QPushButton* button = row_button("slow-task");
    ASSERT_NE(button, nullptr);
    // The delay keeps the first export running when the second click comes. The text sits under
    // "markdown" here and under "report_markdown" in the locked PDF test; both are accepted.
    env_.server().script_reply("/api/quarvo/task/query",
                               ScriptedReply::json({{"code", 200}, {"data", {{"report", {{"markdown", "x"}}}}}})
                                   .after(std::chrono::milliseconds(600)));
    prompter_.answer_path(out_.filePath(QStringLiteral("one.pdf")));
    button->click();
    // Answers the refusal box. No second path is queued, because the refusal comes before a save
    // dialog would open.
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("请稍候"));
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("正在导出上一份报告…"));
    // This one is for the first export's own success box, which appears during the wait and must
    // find an answer ready.
    prompter_.answer_button(QMessageBox::Ok);
    wait_for_export();
    // The chosen name already ends in .pdf, so no second suffix is added, and the refused click
    // has not disturbed the first export.
    EXPECT_EQ(prompter_.calls().back().text, saved_text(out_.filePath(QStringLiteral("one.pdf"))));
}

TEST_F(TraceHistoryExportTest, ANameTakenMeanwhileMovesOnAndTheBoxNamesTheFileWritten)
{
    QPushButton* button = row_button("taken-task");
    ASSERT_NE(button, nullptr);
    env_.server().script_reply("/api/quarvo/task/query",
                               ScriptedReply::json({{"code", 200}, {"data", {{"report", {{"markdown", "## 结论"}}}}}}));
    // Another suffix: ".pdf" is added after the dialog, which never asked
    // about replacing "history.txt.pdf".
    const QString chosen = out_.filePath(QStringLiteral("history.txt"));
    write_bytes(chosen + QStringLiteral(".pdf"), "keep me");
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    wait_for_export();
    // The counter goes before the added suffix: history.txt.pdf is taken, so the report becomes
    // history.txt_2.pdf.
    const QString moved_on = chosen + QStringLiteral("_2.pdf");
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("报告已导出"));
    EXPECT_EQ(prompter_.calls().back().text, saved_text(moved_on));
    EXPECT_TRUE(read_bytes(moved_on).startsWith("%PDF-"));
    // The file that was there first keeps its bytes.
    EXPECT_EQ(read_bytes(chosen + QStringLiteral(".pdf")), QByteArray("keep me"));
}

TEST_F(TraceHistoryExportTest, AFullDiskIsNamedWithTheFileAndLeavesNothingBehind)
{
    QPushButton* button = row_button("full-task");
    ASSERT_NE(button, nullptr);
    env_.server().script_reply("/api/quarvo/task/query",
                               ScriptedReply::json({{"code", 200}, {"data", {{"report", {{"markdown", "## 结论"}}}}}}));
    // The worker thread starts from this one and so sees the small file system.
    SmallFileSystem fs;
    // Where the small file system cannot be mounted, the test is skipped instead of failing.
    if (!fs.mounted())
        GTEST_SKIP() << fs.skip_message();
    // Filled before the export starts, so the write of the report itself runs out of space.
    fs.fill();
    prompter_.answer_path(fs.file(QStringLiteral("history")));
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    wait_for_export();
    EXPECT_EQ(prompter_.calls().back().kind, FakePrompter::Kind::Critical);
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("导出失败"));
    // The message names the final path, with the added .pdf, and gives the reason in Chinese
    // followed by the system's own text.
    EXPECT_EQ(prompter_.calls().back().text,
              QStringLiteral("无法写入报告文件 ") + QDir::toNativeSeparators(fs.file(QStringLiteral("history.pdf"))) +
                  QStringLiteral(": 磁盘空间不足（No space left on device）"));
    // Hidden files are listed too, so a leftover temporary file would also be noticed; just the
    // filler may remain.
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
}

TEST_F(TraceHistoryExportTest, ATaskWithoutReportTextFailsAndWritesNothing)
{
    QPushButton* button = row_button("empty-task");
    ASSERT_NE(button, nullptr);
    // A report text of blanks alone counts as no report at all.
    env_.server().script_reply("/api/quarvo/task/query",
                               ScriptedReply::json({{"code", 200}, {"data", {{"report", {{"markdown", "  "}}}}}}));
    const QString chosen = out_.filePath(QStringLiteral("none.pdf"));
    prompter_.answer_path(chosen);
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    wait_for_export();
    EXPECT_EQ(prompter_.calls().back().kind, FakePrompter::Kind::Critical);
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("导出失败"));
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("该任务暂无可导出的报告正文"));
    EXPECT_FALSE(QFileInfo::exists(chosen));

    // A report that cannot be written: the failure's own text, and no file.
    env_.server().script_reply("/api/quarvo/task/query",
                               ScriptedReply::json({{"code", 200}, {"data", {{"report", {{"markdown", "x"}}}}}}));
    const QString blocked = out_.filePath(QStringLiteral("blocked.pdf"));
    // A directory already holds the chosen name, so the report cannot be written there. It must
    // still be a directory afterwards.
    ASSERT_TRUE(QDir().mkpath(blocked));
    prompter_.answer_path(blocked);
    prompter_.answer_button(QMessageBox::Ok);
    // The same button works again because the list was not reloaded, which also shows that a
    // failed export does not block the next one.
    button->click();
    wait_for_export();
    EXPECT_EQ(prompter_.calls().back().title, QStringLiteral("导出失败"));
    EXPECT_FALSE(prompter_.calls().back().text.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // An error code without a message, so the box shows the page's own text.
    env_.server().script_reply("/api/quarvo/task/query", ScriptedReply::json({{"code", 404}}));
    prompter_.answer_path(out_.filePath(QStringLiteral("gone")));
    prompter_.answer_button(QMessageBox::Ok);
    button->click();
    wait_for_export();
    EXPECT_EQ(prompter_.calls().back().text, QStringLiteral("无法获取报告"));
    EXPECT_FALSE(QFileInfo::exists(out_.filePath(QStringLiteral("gone.pdf"))));
}

TEST(TraceHistoryTimeRule, ShowsMinutesOrADash)
{
    EXPECT_EQ(QuarvoHistoryPage::format_time(0), QStringLiteral("—"));
    EXPECT_EQ(QuarvoHistoryPage::format_time(-5), QStringLiteral("—"));
    // Far beyond any four-digit year, so it gets a dash just as zero and negative values do.
    EXPECT_EQ(QuarvoHistoryPage::format_time(999999999999999LL), QStringLiteral("—"));
    // The local time depends on the time zone, so only the length is checked: yyyy-MM-dd HH:mm has
    // 16 characters.
    EXPECT_EQ(QuarvoHistoryPage::format_time(1700000000).size(), 16);
    // Values that cannot be read as a time become 0, which format_time() shows as a dash. The
    // string "1.5" is among them, while the number 17.9 below is cut to 17.
    for (const Json& value : {Json(nullptr), Json(""), Json(Json::array()), Json(Json::object()), Json("1.5")})
        EXPECT_EQ(QuarvoHistoryPage::create_time_seconds(value), 0) << value.dump();
    EXPECT_EQ(QuarvoHistoryPage::create_time_seconds(Json(" 17 ")), 17);
    EXPECT_EQ(QuarvoHistoryPage::create_time_seconds(Json(17.9)), 17);
}

}  // namespace
}  // namespace tessivo::test
