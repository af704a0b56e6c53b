// The single-image evidence road through the main window, against the
// stand-in server: inputs on the page, the folder dialog, the embedding
// worker, the chain step with its records, messages and the success dialog.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_window_fixture.h"
#include "gui/main_window_constants.h"
#include "gui/pages/batch_embed_page.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/pages/single_evidence_page.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/log_panel.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workflows/batch_embed_workflow.h"
#include "gui/workflows/single_evidence_workflow.h"
#include "support/qt_printers.h"
#include "support/read_only_folder.h"
#include "utils/fingerprint.h"
#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::test {
namespace {

using gui::SingleEvidencePage;
using Kind = FakePrompter::Kind;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The log shortens this value to its first 18 characters while the record must keep all 66, so the
// checks can tell the two forms apart.
const QString TX_HASH = QStringLiteral("0x9f2c4e6a8b0d1f3e5c7a9b1d3f5e7c9a1b3d5f7e9c1a3b5d7f9e1c3a5b7d9f1e");

// Tests drive the real page and window. They queue the answers to the dialogs first, then submit,
// then wait for the run's end, because the folder dialog is answered inside the submit click while
// the embedding and the upload go on after it. What a run left behind is then read from four
// places: the prompter's calls, the log, the evidence database and the server's request list.
class SingleEvidenceRoad : public EvidenceWindowTest {
protected:
    // A test that never called on_each_log_line leaves the connection empty, and disconnecting an
    // empty connection merely returns false.
    void TearDown() override
    {
        // The action may refer to the test's own variables, gone by now.
        QObject::disconnect(log_line_action_);
        // Comes after the disconnect, so that a log line written while the window goes down can no
        // longer reach the action.
        EvidenceWindowTest::TearDown();
    }

    SingleEvidencePage& page() { return *window().single_evidence_page(); }

    // Another name gives a second input path, which the batch test uses to keep its image apart
    // from the one of the single run.
    QString source_image(const QString& name = QStringLiteral("product.png"))
    {
        return write_test_image(work_path(name), 3);
    }

    // Returns the same folder each time, and mkpath accepts one that exists, so tests call this
    // again after the run to locate the copy. A second run into it therefore meets the first run's
    // file and has to take another name.
    QString output_dir()
    {
        const QString dir = work_path(QStringLiteral("out"));
        QDir().mkpath(dir);
        return dir;
    }

    // A failed ASSERT in a helper leaves only the helper: the test records the failure and goes on
    // to its next statement.
    void select(const QString& image) { ASSERT_TRUE(drop_files(*page().drop_zone(), {image})); }

    // The click toggles the box, so it must be unchecked before the call; calling this twice
    // without clearing the page would switch the signature off again.
    void type_signature(const QString& text)
    {
        page().signature_check_box()->click();
        QTest::keyClicks(page().signature_input(), text);
    }

    // Returns with the run merely started, or already refused. Tests of a full run must wait
    // afterwards, while tests of a refusal can check at once, since the refusals are decided
    // within the click.
    void submit() { page().submit_button()->click(); }

    // The cast allows comparison with plain int literals without mixing signed and unsigned.
    int evidence_requests() { return static_cast<int>(server().requests_to("/api/evidence").size()); }

    // Runs action with each line as it is written to the log, on the window's
    // thread before the writer goes on. The chain step writes a line after
    // each record it stores, the pending one before it asks the server.
    void on_each_log_line(const std::function<void(const QString&)>& action)
    {
        // The console is both sender and context object, so the connection also ends if the
        // console is destroyed. The action is copied into the slot and may outlive the caller's
        // function object, but what it captured by reference must live until TearDown. Call this
        // once per test: a second call overwrites the kept connection, and TearDown disconnects
        // just the one it finds there.
        QTextEdit* console = window().log_panel()->console();
        log_line_action_ = QObject::connect(console, &QTextEdit::textChanged, console, [console, action] {
            action(console->document()->lastBlock().text());
        });
    }

    // Set by on_each_log_line and cut in TearDown, before the window is taken down.
    QMetaObject::Connection log_line_action_;
};

TEST_F(SingleEvidenceRoad, WholeRoadMarksAnchorsRecordsAndOpensTheCertificatePage)
{
    // The bytes are read before the run so that the original can be compared afterwards: the mark
    // must go into a copy and leave the user's file as it was.
    const QString image = source_image();
    const QByteArray source_bytes = read_bytes(image);
    const QString out = output_dir();
    server().script_reply("/api/evidence",
                          local_server::ScriptedReply::json(
                              {{"code", 200},
                               {"msg", "ok"},
                               {"data", {{"evid", "EV-ROAD-1"}, {"tx_id", TX_HASH.toStdString()},
                                         {"block_height", 77}}}}));
    // Uses the identifier the scripted reply hands out, so that the certificate steps at the end
    // of the test ask for one the server knows.
    server().add_evidence("EV-ROAD-1");

    // The record's certificate id each time it changed, read at the log lines.
    QStringList seen_ids;
    // Comparing with the last entry folds repeats: lines logged before the record exists add
    // nothing, several lines during the pending state add one "PENDING", and the first line after
    // the update adds "EV-ROAD-1".
    on_each_log_line([&seen_ids](const QString&) {
        for (const auto& record : evidence::list_evidence_records())
            if (seen_ids.isEmpty() || seen_ids.last() != record.cert_id())
                seen_ids << record.cert_id();
    });

    select(image);
    type_signature(QStringLiteral("ab12"));
    // Queued in the order the run asks: the folder during the submit click, then the button of the
    // success dialog. The button picked here is what later brings the certificate page to the
    // front.
    prompter_.answer_path(out).answer_dialog_click(QStringLiteral("前往存证证书管理"));
    // Collects the values as they come, because the bar is hidden again by the time the run has
    // ended and could not show that it passed 60 and 100.
    std::vector<int> progress;
    QObject::connect(page().progress_bar(), &QProgressBar::valueChanged,
                     [&progress](int value) { progress.push_back(value); });

    submit();
    // The workflow holds its workers (the embedding, then the evidence
    // request), and a close would wait for them.
    const auto held = window().single_evidence_workflow().held_workers();
    // Two entries are expected right after the click, although the evidence request can start only
    // when the embedding is done. That is why just the front entry is checked for a live thread.
    ASSERT_EQ(held.size(), 2);
    EXPECT_TRUE(held.front().thread);
    EXPECT_EQ(held.front().thread, window().single_evidence_workflow().worker());
    EXPECT_EQ(held.front().stop_wait_ms, gui::WORKER_STOP_WAIT_MS);
    // These states hold only during the run, so they are read before the wait; the same getters
    // are checked for the opposite once it is over.
    EXPECT_TRUE(page().workflow_locked());
    EXPECT_FALSE(page().submit_button()->isEnabled());
    EXPECT_FALSE(page().accepts_drop_selection());
    EXPECT_FALSE(page().progress_bar()->isHidden());
    wait_for_single_run_end();

    // The marked copy: written beside nothing it replaced, carrying the payload.
    const QString copy = QDir(out).filePath(QStringLiteral("product_encrypted.png"));
    // An ASSERT, because the fingerprint computed from this file is the key for the request,
    // record and log checks that follow.
    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(read_bytes(image), source_bytes);
    // Computed by the test from the file on disk, so a fingerprint taken from the source image or
    // from other bytes than those saved would not match.
    const QString hash = utils::sha256_file(copy);
    // The typed "ab12" comes back as "AB12000000": upper case, and filled up with zeros to ten
    // characters.
    EXPECT_EQ(watermark_codec::extract_watermark_from_image(copy, std::nullopt, hash), "AB12000000");

    // The request carried the copy's fingerprint and name.
    const auto requests = server().requests_to("/api/evidence");
    ASSERT_EQ(requests.size(), 1u);
    const Json body = Json::parse(requests.front().body);
    EXPECT_EQ(body.value("file_hash", ""), hash.toStdString());
    EXPECT_EQ(body.value("filename", ""), "product_encrypted.png");

    // First the pending record, then the confirmed one in its place.
    EXPECT_EQ(seen_ids, (QStringList{"PENDING", "EV-ROAD-1"}));
    ASSERT_EQ(evidence::count_evidence_records(), 1);
    const auto record = evidence::get_evidence_by_hash(hash);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->file_name(), "product_encrypted.png");
    EXPECT_EQ(record->cert_id(), "EV-ROAD-1");
    EXPECT_EQ(record->tx_hash(), TX_HASH);
    EXPECT_EQ(record->block_height(), 77);
    // Anchoring stores no certificate address. It stays empty until the certificate is viewed from
    // the table, which is checked further down.
    EXPECT_EQ(record->cert_url(), "");
    EXPECT_EQ(record->image_width(), 128);
    EXPECT_EQ(record->image_height(), 128);
    EXPECT_EQ(record->wm_payload(), "AB12000000");
    // The value depends on the clock, so only its length is compared.
    EXPECT_EQ(record->timestamp().size(), 19);

    // The dialogs: the folder, then the success dialog; nothing else.
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::ExistingDirectory);
    EXPECT_EQ(prompter_.calls()[0].title, "请选择加密图片的保存目录");
    // The dialog is opened without a proposed starting folder.
    EXPECT_EQ(prompter_.calls()[0].dir, "");
    EXPECT_EQ(prompter_.calls()[1].kind, Kind::Dialog);
    EXPECT_EQ(prompter_.calls()[1].text, "singleEvidenceSuccessDialog");

    // The log tells the road in order.
    const QString log = log_text();
    const QStringList expected_in_order = {
        "[单次存证] 保存目录: " + QDir::toNativeSeparators(out),
        QStringLiteral("[单次存证] 步骤 1/2：隐藏水印注入（载荷 'AB12000000'）\u2026"),
        "[注入] 开始处理: product.png...",
        "[单次存证] 步骤 2/2：至信链上链 · 加密图 product_encrypted.png · 指纹 " + hash.left(16) + "\u2026",
        "[单次存证] 已登记本地排队记录 · " + hash.left(16) + "\u2026 · product_encrypted.png",
        "[单次存证] 上链成功 · evId EV-ROAD-1 · Tx " + TX_HASH.left(18) + "\u2026",
        "[单次存证] 加密图路径: " + QDir::toNativeSeparators(copy),
        "[单次存证] 用户从完成弹窗前往存证证书管理",
        "[存证] 记录已入库，原图指纹: " + hash.left(16) + "\u2026",
    };
    // Search position for the ordered check. It moves behind each line found, so a line that
    // exists only earlier in the log counts as out of order. A missing line leaves it where it
    // was, so the later lines are still looked for and one gap does not report them all as failed.
    qsizetype from = 0;
    for (const QString& line : expected_in_order) {
        const qsizetype at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString() << "\n" << log.toStdString();
        if (at >= 0)
            from = at + line.size();
    }
    // A successful run must not log a warning, even one that would not have changed its result.
    EXPECT_FALSE(log.contains("[警告]")) << log.toStdString();

    // The worker's progress reached the page.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 60), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 100), progress.end());

    // The page is back at rest with its inputs cleared; the certificate page shows the record.
    EXPECT_FALSE(page().workflow_locked());
    // The lock and the cleared inputs belong together: after a success the page accepts a new
    // image, and a leftover selection or signature would slip into the next run.
    EXPECT_TRUE(page().submit_button()->isEnabled());
    EXPECT_TRUE(page().drop_zone()->file_paths().isEmpty());
    EXPECT_FALSE(page().signature_check_box()->isChecked());
    EXPECT_TRUE(page().signature_input()->text().isEmpty());
    EXPECT_TRUE(page().progress_bar()->isHidden());
    EXPECT_EQ(page().status_label()->text(), SingleEvidencePage::DEFAULT_READY_STATUS);
    EXPECT_EQ(window().page_stack()->currentIndex(), gui::NAV_EVIDENCE);
    auto* table = window().evidence_page()->table();
    // An ASSERT, because item and cellWidget return null for a row that does not exist and the
    // next lines dereference them.
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, gui::EvidenceManagementPage::COL_NAME)->text(), "product_encrypted.png");

    // On along the road: view and download the certificate from its row.
    auto buttons = table->cellWidget(0, gui::EvidenceManagementPage::COL_ACTION)->findChildren<QPushButton*>();
    // The order matters: the first button views the certificate, the second downloads it.
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    wait_for_cert_transfer_end();  // the lookup runs on a worker
    const QString cert_url = QString::fromStdString(server().base_url()) + "/files/cert/EV-ROAD-1.pdf";
    EXPECT_EQ(desktop_.targets(FakeDesktop::Kind::OpenUrl), std::vector<QString>{cert_url});
    // Viewing also writes the address into the record, which the download below relies on.
    EXPECT_EQ(evidence::get_evidence_by_hash(hash)->cert_url(), cert_url);

    // Given without a suffix on purpose: the file is expected at this path with ".pdf" added.
    const QString saved = work_path(QStringLiteral("certs/road"));
    prompter_.answer_path(saved);
    // Fetched again because viewing changed the record, so the row's widgets may have been rebuilt
    // and the earlier pointers may be stale.
    buttons = table->cellWidget(0, gui::EvidenceManagementPage::COL_ACTION)->findChildren<QPushButton*>();
    buttons[1]->click();
    wait_for_cert_transfer_end();
    EXPECT_TRUE(read_bytes(saved + ".pdf").startsWith("%PDF-"));
    EXPECT_TRUE(log_text().contains("[存证] 下载成功: "));
    // Two clicks but one lookup: the download takes the address that viewing stored and does not
    // ask the server for it again.
    EXPECT_EQ(server().requests_to("/api/evidence/cert").size(), 1u);
}

// ---- the reply table -------------------------------------------------------

struct ReplyCase {
    // Becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    // A function, so the reply is built when its case runs and not while the table is set up.
    std::function<local_server::ScriptedReply()> reply;
    // Decides which closing box is answered and which half of the checks applies.
    bool anchored;
    QString warning_line;  // the red line's start; empty for success
    QString box_text;      // the "上链失败" box text; empty for success
    // Read for anchored cases only, like the height below; the refused cases keep the defaults, as
    // their record has to stay pending.
    QString cert_id = {};
    qint64 block_height = 0;
};

// Each case runs as a test of its own with a fresh fixture, so a record left by one reply cannot
// satisfy the checks of another.
class SingleEvidenceReplies : public SingleEvidenceRoad, public ::testing::WithParamInterface<ReplyCase> {};

// Every case takes the same path up to the server's answer. The copy and its record must therefore
// exist whatever the reply was, and only what comes after the answer differs.
TEST_P(SingleEvidenceReplies, EachReplyGetsItsMessageAndLeavesTheRightRecord)
{
    const ReplyCase& c = GetParam();
    server().script_reply("/api/evidence", c.reply());
    const QString image = source_image();
    select(image);
    prompter_.answer_path(output_dir());
    // Both outcomes ask for the folder first, then end in different boxes: the success dialog,
    // closed by the text of its button, or a warning closed with OK.
    if (c.anchored)
        prompter_.answer_dialog_click(QStringLiteral("完成"));
    else
        prompter_.answer_button(QMessageBox::Ok);
    submit();
    wait_for_single_run_end();

    const QString copy = QDir(output_dir()).filePath(QStringLiteral("product_encrypted.png"));
    ASSERT_TRUE(QFileInfo(copy).isFile());
    // Found through the fingerprint of the copy in both outcomes, since the pending record is
    // stored under it before the server is asked.
    const auto record = evidence::get_evidence_by_hash(utils::sha256_file(copy));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->file_name(), "product_encrypted.png");
    // No signature was typed here, so the payload is the default one.
    EXPECT_EQ(record->wm_payload(), "WM00000000");
    if (c.anchored) {
        EXPECT_EQ(record->cert_id(), c.cert_id);
        EXPECT_EQ(record->block_height(), c.block_height);
        EXPECT_FALSE(log_text().contains("上链失败"));
        // Declining the certificate page still refreshes the list.
        EXPECT_TRUE(has_log_line_starting("[存证] 记录已入库，原图指纹: "));
        // The row appears although the user stayed on the current page, so the table is filled
        // without being opened.
        EXPECT_EQ(window().evidence_page()->table()->rowCount(), 1);
        EXPECT_NE(window().page_stack()->currentIndex(), gui::NAV_EVIDENCE);
        // Success clears the inputs.
        EXPECT_TRUE(page().drop_zone()->file_paths().isEmpty());
    } else {
        // A refused reply must not leak into the record. "CodeAsText", for one, carries a full set
        // of data with "E1" and "T1", yet the identifier stays "PENDING" and the hash empty.
        EXPECT_EQ(record->cert_id(), "PENDING");
        EXPECT_EQ(record->tx_hash(), "");
        // Only the start is compared, because the line for an incomplete reply goes on with the
        // reply's own content after the opening brace.
        EXPECT_TRUE(has_log_line_starting(c.warning_line)) << log_text().toStdString();
        ASSERT_EQ(prompter_.calls().size(), 2u);
        EXPECT_EQ(prompter_.calls()[1].kind, Kind::Warning);
        EXPECT_EQ(prompter_.calls()[1].title, "上链失败");
        // The reason first, then what exists and how the anchoring is completed.
        EXPECT_TRUE(prompter_.calls()[1].text.startsWith(c.box_text + "\n\n加密图已保存：" + QDir::toNativeSeparators(copy) + "\n"))
            << prompter_.calls()[1].text.toStdString();
        // Must be the last warning, so the path of the saved copy is what the user reads at the
        // end of the log.
        EXPECT_EQ(warning_lines().last(), "[单次存证] 加密图已保存，但区块链存证未完成: " + QDir::toNativeSeparators(copy));
        // A failure keeps the inputs for another try.
        EXPECT_EQ(page().drop_zone()->file_paths(), QStringList{image});
    }
    // Holds for both outcomes: a run that left the page locked would block any further attempt.
    EXPECT_FALSE(page().workflow_locked());
    EXPECT_EQ(page().status_label()->text(), SingleEvidencePage::DEFAULT_READY_STATUS);
}

// The status is that of HTTP and stays 200 unless given, while the "code" inside the body is set
// by each case. "ServerErrorWithMarkup" is thus a normal HTTP answer whose body reports 500.
local_server::ScriptedReply json_reply(const Json& value, int status = 200)
{
    return local_server::ScriptedReply::json(value, status);
}

// Complete data, so a case that uses it and is still refused is refused for its code alone.
const Json GOOD_DATA = {{"evid", "E1"}, {"tx_id", "T1"}, {"block_height", 5}};

// The refused cases fix how a reply is judged. The code must be a number equal to 200, so the text
// "200" fails, and a missing one is logged as None. The message comes from "message", then from
// "msg" if the first is empty, then from a fixed text. A body that is not JSON is shown as it
// came, with the HTTP status as its code. With a good code, data that is no object, or that lacks
// the identifier or the transaction hash, is still a failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleEvidenceReplies,
    ::testing::Values(
        ReplyCase{"CodeAsText", [] { return json_reply({{"code", "200"}, {"data", GOOD_DATA}}); }, false,
                  "[单次存证] 上链失败: 存证失败 (code=200)", "存证失败"},
        ReplyCase{"CodeAsTextWithMessage",
                  [] { return json_reply({{"code", "200"}, {"message", "服务繁忙"}, {"data", GOOD_DATA}}); },
                  false, "[单次存证] 上链失败: 服务繁忙 (code=200)", "服务繁忙"},
        ReplyCase{"ServerErrorWithMarkup",
                  [] { return json_reply({{"code", 500}, {"msg", "<b>busy</b>"}}); }, false,
                  "[单次存证] 上链失败: <b>busy</b> (code=500)", "<b>busy</b>"},
        ReplyCase{"EmptyMessageFallsToMsg",
                  [] { return json_reply({{"code", 403}, {"message", ""}, {"msg", "denied"}}); }, false,
                  "[单次存证] 上链失败: denied (code=403)", "denied"},
        ReplyCase{"NoMessageNoCode", [] { return json_reply({{"data", GOOD_DATA}}); }, false,
                  "[单次存证] 上链失败: 存证失败 (code=None)", "存证失败"},
        ReplyCase{"NotJson", [] { return local_server::ScriptedReply::text("gateway down", 502); }, false,
                  "[单次存证] 上链失败: gateway down (code=502)", "gateway down"},
        ReplyCase{"DataNotAnObject", [] { return json_reply({{"code", 200}, {"data", "ok"}}); }, false,
                  "[单次存证] 上链失败: 响应缺少 data 字段", "服务器响应不完整，请稍后重试。"},
        ReplyCase{"NoTransactionHash",
                  [] { return json_reply({{"code", 200}, {"data", {{"evid", "E1"}}}}); }, false,
                  "[单次存证] 上链失败: 响应不完整 {", "存证响应不完整，请联系客服。"},
        ReplyCase{"NoIdentifier", [] { return json_reply({{"code", 200}, {"data", {{"txHash", "T1"}}}}); },
                  false, "[单次存证] 上链失败: 响应不完整 {", "存证响应不完整，请联系客服。"},
        ReplyCase{"CamelCaseKeysWithoutHeight",
                  [] { return json_reply({{"code", 200}, {"data", {{"evId", "E2"}, {"txHash", "T2"}}}}); },
                  true, {}, {}, "E2", 0},
        ReplyCase{"EmptyFirstKeyAndHeightOfLetters",
                  [] {
                      // An empty "evid" counts as absent, so "evId" supplies "E3". A height that
                      // is no number becomes 0 and does not spoil the anchoring.
                      return json_reply({{"code", 200},
                                         {"data", {{"evid", ""}, {"evId", "E3"}, {"txId", "T3"}, {"blockHeight", "abc"}}}});
                  },
                  true, {}, {}, "E3", 0},
        ReplyCase{"NumericIdentifierAndTextHeight",
                  [] {
                      // A numeric identifier is stored as text, 17 as "17", and a height given as
                      // text is read without its surrounding spaces, " 42 " as 42.
                      return json_reply({{"code", 200}, {"data", {{"evid", 17}, {"tx_id", "T4"}, {"block_height", " 42 "}}}});
                  },
                  true, {}, {}, "17", 42},
        ReplyCase{"FloatCodeAndZeroHeightFallsToTheSecondKey",
                  [] {
                      // 200.0 equals 200 as a number and passes, unlike the text "200". A height
                      // of 0 is treated as not given, so the second key is consulted and yields 7.
                      return json_reply({{"code", 200.0},
                                         {"data", {{"evid", "E5"}, {"tx_id", "T5"}, {"block_height", 0}, {"blockHeight", 7}}}});
                  },
                  true, {}, {}, "E5", 7}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(SingleEvidenceRoad, ServerDownIsAChainFailureWithTheClientsMessage)
{
    // Stopped before the run starts. The embedding needs no server, so the run still gets as far
    // as the chain step and fails there.
    server().stop();
    const QString image = source_image();
    select(image);
    prompter_.answer_path(output_dir()).answer_button(QMessageBox::Ok);
    submit();
    wait_for_single_run_end();
    EXPECT_TRUE(has_log_line_starting("[单次存证] 上链失败: 网络请求失败")) << log_text().toStdString();
    // With no HTTP answer there is no status to report, and -1 takes its place.
    EXPECT_TRUE(log_text().contains("(code=-1)"));
    // The log keeps the network library's own text; the box shows only the short reason.
    EXPECT_TRUE(log_text().contains("(code=-1) · ")) << log_text().toStdString();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].title, "上链失败");
    EXPECT_TRUE(prompter_.calls()[1].text.startsWith("网络请求失败"));
    // The separator comes before the library's own text in the log, so its absence shows that this
    // text did not get into the box.
    EXPECT_FALSE(prompter_.calls()[1].text.contains(" · "));
    const QString copy = QDir::toNativeSeparators(QDir(output_dir()).filePath("product_encrypted.png"));
    // Compared to the end, since this is the user's only instruction for completing the record. It
    // holds because the same image with the same signature setting gives an identical copy, and
    // the fingerprint then leads back to the pending record.
    EXPECT_TRUE(prompter_.calls()[1].text.endsWith(
        "\n\n加密图已保存：" + copy + "\n区块链存证尚未完成，本地记录为待上链。\n\n"
        "补全上链：保持相同的版权签名设置，再次点击「上链存证」提交同一张原图。重新生成的加密图与此前的相同"
        "（指纹一致），原记录即完成上链。"))
        << prompter_.calls()[1].text.toStdString();
    const auto records = evidence::list_evidence_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().cert_id(), "PENDING");
    EXPECT_EQ(page().drop_zone()->file_paths(), QStringList{image});
    EXPECT_FALSE(page().workflow_locked());
}

// A server that takes the upload and stays silent: the request runs on a
// worker, the window goes on answering, and closing it ends the request at
// once without a box.
TEST_F(SingleEvidenceRoad, ASilentServerNeverHoldsTheWindow)
{
    // The delay is twice as long as the 30 seconds allowed below for the worker to go, so a worker
    // that is gone in time was ended by the close and not by a late answer.
    server().script_reply("/api/evidence", local_server::ScriptedReply::empty().after(std::chrono::seconds(60)));
    select(source_image());
    prompter_.answer_path(output_dir());
    submit();
    // The upload worker appears only after the embedding has finished, hence the generous limit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().single_evidence_workflow().upload_worker() != nullptr; },
                                120000));
    // This thread is the window's: that the test runs here shows it is free.
    EXPECT_TRUE(window().single_evidence_workflow().upload_worker()->isRunning());
    EXPECT_TRUE(page().workflow_locked());
    // Closes the window without destroying it, so its workflow can still be asked about the worker
    // afterwards.
    window().close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window().single_evidence_workflow().upload_worker() == nullptr; },
                                30000));
    settle();
    EXPECT_EQ(prompter_.calls().size(), 1u);  // the folder only
    // The pending record was stored before the request, so cutting the request off loses nothing:
    // the image can be submitted again later.
    const auto records = evidence::list_evidence_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().cert_id(), "PENDING");
}

// The same image submitted again after it was anchored: the copy is the
// same, its earliest record stands, and it is not anchored a second time
// (not even asked of the server): the run says so with the evidence number.
TEST_F(SingleEvidenceRoad, AnAnchoredImageIsNotAnchoredAgain)
{
    // The reply leaves out the block height, which an anchored record does not require.
    server().script_reply("/api/evidence", json_reply({{"code", 200}, {"data", {{"evid", "EV-OLD-1"}, {"tx_id", "T1"}}}}));
    const QString image = source_image();
    select(image);
    prompter_.answer_path(output_dir()).answer_dialog_click(QStringLiteral("完成"));
    submit();
    wait_for_single_run_end();
    const QString first = QDir(output_dir()).filePath("product_encrypted.png");
    const auto anchored = evidence::get_evidence_by_hash(utils::sha256_file(first));
    ASSERT_TRUE(anchored);
    ASSERT_EQ(anchored->cert_id(), "EV-OLD-1");
    ASSERT_EQ(evidence_requests(), 1);

    // Needed again because the first run succeeded and cleared the selection.
    select(image);
    QString shown_id;
    // The identifier is read while the dialog is open, as its labels cannot be relied on after it
    // closes. The returned value stands for the dialog's result, here accepted without a move to
    // the certificate page.
    prompter_.answer_path(output_dir()).answer_dialog([&](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->objectName() == QStringLiteral("singleEvidenceSuccessCertValue"))
                shown_id = label->text();
        return int(QDialog::Accepted);
    });
    submit();
    wait_for_single_run_end();
    // The first copy still holds the plain name, so the second run writes a file of its own, with
    // the same content and therefore the same fingerprint.
    const QString second = QDir(output_dir()).filePath("product_encrypted_2.png");
    EXPECT_EQ(utils::sha256_file(second), anchored->file_hash());
    // Still the one request of the first run.
    EXPECT_EQ(evidence_requests(), 1);
    EXPECT_EQ(shown_id, "EV-OLD-1");
    EXPECT_TRUE(has_log_line_starting("[单次存证] 该加密图已有链上存证，不再重复上链 · evId EV-OLD-1 · 存证时间 " +
                                      anchored->timestamp()))
        << log_text().toStdString();
    // Compares the whole record, so the second run may not change any compared field, such as the
    // file name or time of the first copy.
    EXPECT_EQ(evidence::get_evidence_by_hash(anchored->file_hash()), anchored);
}

// ---- refusals and failures before the chain ----------------------------------

TEST_F(SingleEvidenceRoad, VanishedImageShowsFileInvalidAndAsksForNoFolder)
{
    const QString image = source_image();
    select(image);
    // Removed after the selection, so the page still holds a path that was valid when it was
    // dropped.
    QFile::remove(image);
    prompter_.answer_button(QMessageBox::Ok);
    submit();
    // The one call is the warning. The image is checked before the folder is asked for, so the
    // user does not choose a folder for nothing.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Warning);
    EXPECT_EQ(prompter_.calls()[0].title, "文件无效");
    EXPECT_EQ(prompter_.calls()[0].text, "所选图片不存在或无法读取。");
    EXPECT_FALSE(window().single_workflow());
    EXPECT_FALSE(page().workflow_locked());
}

TEST_F(SingleEvidenceRoad, CancelledFolderDialogStartsNothing)
{
    select(source_image());
    // A null path is what a cancelled folder dialog returns.
    prompter_.answer_path(QString());
    submit();
    EXPECT_TRUE(has_log_line_starting("[单次存证] 已取消选择保存目录，任务未启动"));
    // No wait is needed: a cancelled run never creates a worker.
    EXPECT_FALSE(window().single_evidence_workflow().worker());
    EXPECT_FALSE(window().single_workflow());
    EXPECT_FALSE(page().workflow_locked());
}

TEST_F(SingleEvidenceRoad, RunningBatchRefusesAfterTheFolderDialogAndChangesNothing)
{
    // A batch run that a slow chain reply keeps going.
    server().script_reply("/api/evidence",
                          local_server::ScriptedReply::json({{"code", 500}, {"msg", "slow"}}).after(1500ms));
    // The batch is started through its own page with the chain option on, so that its run reaches
    // the delayed reply.
    gui::BatchEmbedPage& batch = *window().batch_embed_page();
    window().go_to_stack_page(gui::NAV_EMBED);
    ASSERT_TRUE(drop_files(*batch.drop_zone(), {source_image(QStringLiteral("batch.png"))}));
    QTest::keyClicks(batch.secret_input(), QStringLiteral("abc"));
    batch.blockchain_check()->click();
    const QString batch_out = work_path(QStringLiteral("batch_out"));
    QDir().mkpath(batch_out);
    prompter_.answer_path(batch_out);
    batch.embed_button()->click();
    // An ASSERT, because without a running batch the single run would simply start and the test
    // would show nothing.
    ASSERT_TRUE(window().batch_embed_workflow().running());
    window().go_to_stack_page(gui::NAV_SINGLE);

    const QString image = source_image();
    select(image);
    const QString out = output_dir();
    prompter_.answer_path(out);
    submit();
    // One folder dialog for the batch and one for the single run: the refusal adds no box and
    // speaks through the log alone.
    EXPECT_EQ(prompter_.calls().size(), 2u);
    EXPECT_TRUE(has_log_line_starting("[单次存证] 批量注入任务进行中，请稍后再试"));
    EXPECT_FALSE(window().single_workflow());
    EXPECT_FALSE(page().workflow_locked());
    EXPECT_EQ(page().drop_zone()->file_paths(), QStringList{image});
    // The folder was chosen but nothing may have been written to it.
    EXPECT_TRUE(QDir(out).isEmpty());
    // Queued now because the batch's box can open only while the wait below runs the event loop.
    prompter_.answer_button(QMessageBox::Ok);  // the batch's outcome: its upload failed
    // The batch has to end within the test, or its worker would still be busy when the window is
    // taken down.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window().batch_embed_workflow().worker(); }, 60000));
}

TEST_F(SingleEvidenceRoad, SecondSubmitWhileRunningIsRefusedAndTheFirstGoesOn)
{
    const QString image = source_image();
    select(image);
    prompter_.answer_path(output_dir()).answer_path(output_dir()).answer_dialog_click(QStringLiteral("完成"));
    submit();
    // The button is disabled during a run, so the second submission calls the window's handler
    // directly to reach the guard behind it.
    window().on_single_evidence_submit(image);
    EXPECT_TRUE(has_log_line_starting("[单次存证] 任务进行中，请勿重复提交"));
    wait_for_single_run_end();
    EXPECT_EQ(evidence_requests(), 1);
    // A second run would have left a numbered copy beside the first.
    EXPECT_EQ(QDir(output_dir()).entryList(QDir::Files).size(), 1);
}

// Records the text a label shows each time it is painted.
class PaintedTexts : public QObject {
public:
    // The label is held by reference and must outlive this object. Qt drops the filter by itself
    // when this object is destroyed.
    explicit PaintedTexts(QLabel& label) : label_(label) { label.installEventFilter(this); }
    const QStringList& texts() const { return texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the label handles it, so the text noted is the one
        // about to be drawn.
        if (watched == &label_ && event->type() == QEvent::Paint)
            texts_ << label_.text();
        // False passes the event on; true would swallow it and the label would never be painted.
        return false;
    }

private:
    QLabel& label_;
    QStringList texts_;
};

TEST_F(SingleEvidenceRoad, ChainStatusIsOnScreenBeforeTheBlockingEvidenceRequest)
{
    // A hidden window gets no paint events, and neither does a label on a page that is not in
    // front, hence also the change of page below.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().go_to_stack_page(gui::NAV_SINGLE);
    select(source_image());
    prompter_.answer_path(output_dir()).answer_dialog_click(QStringLiteral("完成"));
    // Installed before the run, as the status is replaced again when the run ends.
    PaintedTexts painted(*page().status_label());
    submit();
    wait_for_single_run_end();
    ASSERT_EQ(evidence_requests(), 1);
    // A status that was set and replaced before the event loop could paint it would be missing
    // here, although the label had held it for a moment.
    EXPECT_TRUE(painted.texts().contains(QStringLiteral("隐藏水印注入完成，正在至信链上链…")))
        << painted.texts().join(" | ").toStdString();
}

TEST_F(SingleEvidenceRoad, TakenNameMovesToTheNextNumberAndTheRecordNamesTheCopy)
{
    const QString out = output_dir();
    // Occupies the name the run would take first, with content that is easy to recognise if it
    // were overwritten.
    write_bytes(QDir(out).filePath("product_encrypted.png"), "someone else's file");
    select(source_image());
    prompter_.answer_path(out).answer_dialog_click(QStringLiteral("完成"));
    submit();
    wait_for_single_run_end();
    EXPECT_EQ(read_bytes(QDir(out).filePath("product_encrypted.png")), "someone else's file");
    const QString copy = QDir(out).filePath("product_encrypted_2.png");
    ASSERT_TRUE(QFileInfo(copy).isFile());
    // Looked up by the fingerprint of the numbered file, so the name check below compares the
    // record with the file it really describes.
    const auto record = evidence::get_evidence_by_hash(utils::sha256_file(copy));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->file_name(), "product_encrypted_2.png");
    EXPECT_TRUE(log_text().contains("[单次存证] 加密图路径: " + QDir::toNativeSeparators(copy)));
}

// Failures of the embedding: no record, no request, the inputs kept; the
// worker's failure names the file and the reason, as an error line.
TEST_F(SingleEvidenceRoad, EmbeddingFailuresStopBeforeTheChain)
{
    // Declared before the table because one of its functions refers to it.
    ReadOnlyFolder read_only;
    // Source and folder are functions so that their files are created when the case runs. The
    // expected error is built from the real paths, as the log line names them in full.
    const struct {
        const char* name;
        std::function<QString()> source;
        std::function<QString()> folder;
        std::function<QString(const QString& source, const QString& folder)> error;
        // Marks a case that depends on a mount this machine may not permit.
        bool needs_read_only = false;
    } cases[] = {
        {"not an image", [this] {
             // The name ends in .png but the content is text, so the page accepts the drop and the
             // failure arises when the worker decodes it.
             const QString path = work_path("fake.png");
             write_bytes(path, "this is no image");
             return path;
         },
         [this] { return output_dir(); },
         [](const QString& source, const QString&) {
             return "[错误] 处理失败 fake.png: 无法解码图片 " + QDir::toNativeSeparators(source) + "：图片格式不受支持或已损坏";
         }},
        {"folder that cannot be created", [this] { return source_image(); },
         [this] {
             // A file stands where a parent folder would be needed, so "plain_file/sub" cannot be
             // created.
             const QString file = work_path("plain_file");
             write_bytes(file, "x");
             return file + "/sub";
         },
         [](const QString&, const QString& folder) {
             return "[错误] 注入任务中止: 无法创建输出目录 " + QDir::toNativeSeparators(folder) +
                    "：路径中有一项是文件而不是文件夹";
         }},
        {"read-only folder", [this] { return source_image(); }, [&read_only] { return read_only.path(); },
         [](const QString&, const QString& folder) {
             return "[错误] 处理失败 product.png: 无法写入 " +
                    QDir::toNativeSeparators(QDir(folder).filePath("product_encrypted.png")) + "：只读文件系统";
         },
         true},
    };
    // All cases share one window, database and server, so an earlier case must leave the page
    // usable for the next, and the zero counts below cover the cases run so far.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out this case alone; GTEST_SKIP would end the test and drop whatever follows.
        if (c.needs_read_only && !read_only.mounted()) {
            std::cout << "skipped: " << read_only.skip_message() << "\n";
            continue;
        }
        const QString source = c.source();
        const QString folder = c.folder();
        ASSERT_TRUE(drop_files(*page().drop_zone(), {source}));
        prompter_.answer_path(folder).answer_button(QMessageBox::Ok);
        // The list of calls grows over the cases, so each is measured from its own start: two more
        // calls, the folder and the warning.
        const std::size_t calls_before = prompter_.calls().size();
        submit();
        wait_for_single_run_end();
        ASSERT_EQ(prompter_.calls().size(), calls_before + 2);
        EXPECT_EQ(prompter_.calls().back().title, "注入失败");
        EXPECT_EQ(prompter_.calls().back().text, "隐藏水印注入未成功，请查看下方日志后重试。");
        EXPECT_TRUE(has_log_line_starting("[单次存证] 隐藏水印注入失败，已终止上链: " +
                                          QFileInfo(source).fileName()));
        EXPECT_TRUE(warning_lines().contains(c.error(source, folder))) << warning_lines().join('\n').toStdString();
        EXPECT_EQ(evidence::count_evidence_records(), 0);
        EXPECT_EQ(evidence_requests(), 0);
        // Also shows that a new drop replaces the image kept from the failed case before it.
        EXPECT_EQ(page().drop_zone()->file_paths(), QStringList{source});
        EXPECT_FALSE(page().workflow_locked());
    }
}

// Only the worker's own report makes a file the run's copy: a file that turns
// up at the predicted path after a failed embedding is neither reported nor
// anchored.
TEST_F(SingleEvidenceRoad, FileAtThePredictedPathIsNotTakenForAFailedRun)
{
    const QString source = work_path("broken.png");
    write_bytes(source, "this is no image");
    const QString out = output_dir();
    const QString predicted = QDir(out).filePath("broken_encrypted.png");
    auto* console = window().log_panel()->console();
    bool planted = false;
    // Plants the file in the middle of the failing run: the slot runs as the worker's error line
    // is written, before the run goes on to report its failure.
    QObject::connect(console, &QTextEdit::textChanged, [&] {
        // The flag is set before the file is written and is needed because the error line stays in
        // the log, so every later change would match again.
        if (!planted && console->toPlainText().contains("[错误] 处理失败")) {
            planted = true;
            write_test_image(predicted, 9);
        }
    });
    ASSERT_TRUE(drop_files(*page().drop_zone(), {source}));
    prompter_.answer_path(out).answer_button(QMessageBox::Ok);
    submit();
    wait_for_single_run_end();
    // Without these two conditions the checks below would pass on an ordinary failure and prove
    // nothing about the planted file.
    ASSERT_TRUE(planted);
    ASSERT_TRUE(QFileInfo(predicted).isFile());
    EXPECT_EQ(prompter_.calls().back().title, "注入失败");
    EXPECT_EQ(evidence::count_evidence_records(), 0);
    EXPECT_EQ(evidence_requests(), 0);
}

// The chain step anchored the fingerprint but the record could not be
// written: the message keeps the evidence identifier and transaction hash.
TEST_F(SingleEvidenceRoad, FailedFinalRecordShowsTheAnchoredIdentifiers)
{
    server().script_reply("/api/evidence",
                          local_server::ScriptedReply::json(
                              {{"code", 200}, {"data", {{"evid", "EV-LOST-1"}, {"tx_id", "TX-LOST-1"}}}}));
    // The table goes once the pending record is in, before the server is asked.
    on_each_log_line([](const QString& line) {
        // The line appears after the pending record is stored and before the request goes out.
        // Dropping the table at that moment lets the first write succeed and makes the one after
        // the server's answer fail.
        if (line.startsWith(QStringLiteral("[单次存证] 已登记本地排队记录")))
            evidence::detail::connect()->execute("DROP TABLE evidence_records");
    });
    select(source_image());
    prompter_.answer_path(output_dir()).answer_button(QMessageBox::Ok);
    submit();
    wait_for_single_run_end();
    // The request was still sent, so the fingerprint is anchored although no local record can say
    // so.
    EXPECT_EQ(evidence_requests(), 1);

    ASSERT_EQ(prompter_.calls().size(), 2u);
    const auto& box = prompter_.calls()[1];
    EXPECT_EQ(box.kind, Kind::Warning);
    EXPECT_EQ(box.title, "入库失败");
    EXPECT_TRUE(box.text.startsWith("上链已成功，但写入本地档案失败：")) << box.text.toStdString();
    // The box and the log are now the only places that hold these two values, so losing either
    // would cut the user off from the evidence.
    EXPECT_TRUE(box.text.contains("EV-LOST-1"));
    EXPECT_TRUE(box.text.contains("TX-LOST-1"));
    EXPECT_TRUE(has_log_line_starting("[单次存证] 本地入库失败: "));
    EXPECT_TRUE(log_text().contains("evId EV-LOST-1 · Tx TX-LOST-1"));
    // The success line is withheld, since the run as a whole did not succeed.
    EXPECT_FALSE(log_text().contains("上链成功"));
    EXPECT_FALSE(page().workflow_locked());
    // The inputs stay as after other failures, so the image need not be selected again.
    EXPECT_FALSE(page().drop_zone()->file_paths().isEmpty());
}

}  // namespace
}  // namespace tessivo::test
