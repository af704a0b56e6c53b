// Certificates from the evidence page: the address lookup (once, then
// cached), the "still generating" notice, viewing through the desktop,
// the temporary PDF when no browser opens, and saving to a chosen file.
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

#include "api_client/certificate_reply.h"
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"
#include "support/evidence_window_fixture.h"
#include "gui/main_window_constants.h"
#include "gui/pages/evidence_management_page.h"
#include "gui/prompter.h"
#include "gui/workflows/certificate_workflow.h"
#include "support/qt_printers.h"
#include "utils/text_helpers.h"

namespace tessivo::test {
namespace {

using gui::CertificateWorkflow;
using gui::EvidenceManagementPage;
using gui::MainWindow;
using Kind = FakePrompter::Kind;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// 64 hex characters, the length of a SHA-256 digest in hex. The log shows the first 24 and an
// ellipsis, so lines about this record carry "a1b2c3d4e5f60718293a4b5c…".
const QString HASH_A = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff00");

// Passes every call on to the test's fake prompter and keeps the default
// suffix each save dialog was given (the fake's record has no place for it).
class SuffixRecordingPrompter final : public gui::Prompter {
public:
    // Installs itself as the program's prompter while it is being built, and keeps what
    // set_prompter returned so that the destructor can put it back. Calls are passed to inner_,
    // not to previous_, so the two need not be the same object.
    explicit SuffixRecordingPrompter(gui::Prompter& inner) : inner_(inner), previous_(gui::set_prompter(this)) {}
    ~SuffixRecordingPrompter() override { gui::set_prompter(previous_); }
    SuffixRecordingPrompter(const SuffixRecordingPrompter&) = delete;
    SuffixRecordingPrompter& operator=(const SuffixRecordingPrompter&) = delete;

    // Holds one entry per save dialog in the order they were asked for, repeats included, so its
    // size is also the number of save dialogs.
    const std::vector<QString>& default_suffixes() const { return suffixes_; }

    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton default_button) override
    {
        return inner_.information(parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override
    {
        return inner_.warning(parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override
    {
        return inner_.critical(parent, title, text, buttons, default_button);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override
    {
        return inner_.question(parent, title, text, buttons, default_button);
    }
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override
    {
        return inner_.open_file_name(parent, caption, dir, filter);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override
    {
        return inner_.open_file_names(parent, caption, dir, filter);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                           const QString& default_suffix = QString()) override
    {
        // Recorded before the call is passed on, so a dialog the fake answers as cancelled is
        // counted too.
        suffixes_.push_back(default_suffix);
        return inner_.save_file_name(parent, caption, dir, filter, default_suffix);
    }
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        return inner_.existing_directory(parent, caption, dir);
    }
    int exec_dialog(QDialog& dialog) override { return inner_.exec_dialog(dialog); }

private:
    // Not owned: the wrapped prompter must outlive this object, which holds when the recorder is a
    // local of a test and the fake belongs to the fixture.
    gui::Prompter& inner_;
    gui::Prompter* previous_;
    std::vector<QString> suffixes_;
};

// Adds to the window fixture what certificate tests share: records written straight into the
// evidence store, clicks on a table row, and counts of what reached the local server and the fake
// desktop. Tests either click a row or call the window's on_view_certificate and
// on_download_certificate directly; the direct calls need no open evidence page.
class CertificateFlow : public EvidenceWindowTest {
protected:
    // The choice of cert_url decides the path a test takes. Left at its default, the record has no
    // stored address and the first view or download has to look it up; with an address given, the
    // lookup is skipped and the request count stays at 0. The default transaction id is 18
    // characters long, so that the log has something to shorten: it shows "0xfeedbeef001122…", the
    // first 16.
    void add_record(const QString& hash, const QString& cert_id, const QString& cert_url = QString(),
                    const QString& tx = QStringLiteral("0xfeedbeef00112233"))
    {
        evidence::insert_evidence_record({.file_hash = hash,
                                          .file_name = QStringLiteral("shoe_encrypted.png"),
                                          .cert_id = cert_id,
                                          .tx_hash = tx,
                                          .timestamp = QStringLiteral("2026-12-01 10:00:00"),
                                          .block_height = 3,
                                          .cert_url = cert_url});
    }

    QString base() { return env_.base_url(); }
    // The exact address the local server is expected to hand out for an id. Tests compare it as a
    // whole string with what was opened and what was stored, so it has to change together with the
    // server's paths.
    QString cert_file_url(const QString& ev_id) { return base() + "/files/cert/" + ev_id + ".pdf"; }

    // Call it after the records are inserted: the tests that click do so by row number and count
    // on the record being in row 0.
    void open_evidence_page()
    {
        window().go_to_stack_page(gui::NAV_EVIDENCE);
        settle();
    }

    // Clicks "查看" (0) or "下载" (1) of a table row.
    void click_row_button(int row, int which)
    {
        // The ASSERT lines below return from this helper alone, not from the test that called it.
        // After a failure here the test runs on, and its later checks may fail merely as a
        // consequence.
        QTableWidget* table = window().evidence_page()->table();
        QWidget* cell = table->cellWidget(row, EvidenceManagementPage::COL_ACTION);
        ASSERT_NE(cell, nullptr);
        const auto buttons = cell->findChildren<QPushButton*>();
        // The buttons are picked by position, and findChildren gives them in the order of the
        // cell's children. The count check keeps the index valid for 0 and 1; a third button or a
        // changed order in the page would need a change here.
        ASSERT_EQ(buttons.size(), 2);
        buttons[which]->click();
        // A lookup runs on a worker; its answer comes back to this thread.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window().certificate_workflow().lookup_worker(); }, 30000));
        settle();
    }

    // Counted at the server, so a lookup answered from the stored address leaves the number
    // unchanged. That is how the tests tell a cached answer from a fresh one.
    int lookups() { return static_cast<int>(server().requests_to("/api/evidence/cert").size()); }
    std::vector<QString> opened_urls() const { return desktop_.targets(FakeDesktop::Kind::OpenUrl); }
};

// The record starts without an address. The first click asks the server, stores the answer and
// opens it; the second finds the stored address and goes straight to the desktop.
TEST_F(CertificateFlow, ConfirmedRecordIsLookedUpOnceStoredAndThenOpenedWithoutARequest)
{
    server().add_evidence("EV-1");
    add_record(HASH_A, "EV-1");
    open_evidence_page();
    click_row_button(0, 0);
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(opened_urls(), std::vector<QString>{cert_file_url("EV-1")});
    // Read back from the store rather than from the page, since the stored address is what spares
    // the second click its request.
    EXPECT_EQ(evidence::get_evidence_by_hash(HASH_A)->cert_url(), cert_file_url("EV-1"));
    EXPECT_TRUE(has_log_line_starting("[存证] 查询证书 · evId EV-1 · 指纹 " + HASH_A.left(24) + "\u2026"));
    EXPECT_TRUE(has_log_line_starting("[存证] 查看证书 · evId EV-1 · 状态 confirmed"));
    EXPECT_TRUE(has_log_line_starting("[存证] 已在浏览器中打开证书链接（在线预览，不会保存到本地）: " +
                                      cert_file_url("EV-1")));

    click_row_button(0, 0);
    // Still 1 after the second click, while the number of opened links has gone up to 2: the
    // address came from the store.
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(opened_urls().size(), 2u);
    // Neither a lookup nor a view that succeeds may put up a box; no answer was queued for one
    // either.
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(CertificateFlow, StillGeneratingNoticeUntilTheServerHasTheCertificate)
{
    server().add_evidence("EV-2");
    // With 2, the first two lookups get no address and the third does. The loop covers lookups 1
    // and 2, each ending in a notice, and the click after it makes lookup 3, which opens the link.
    server().set_certificate_ready_after(2);
    add_record(HASH_A, "EV-2");
    open_evidence_page();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        prompter_.answer_button(QMessageBox::Ok);
        click_row_button(0, 0);
        // The count grows with the attempt, which shows that a "not ready" answer is not
        // remembered and the server is asked again on the next click.
        EXPECT_EQ(lookups(), attempt);
        ASSERT_EQ(prompter_.calls().size(), static_cast<std::size_t>(attempt));
        EXPECT_EQ(prompter_.calls().back().kind, Kind::Information);
        EXPECT_EQ(prompter_.calls().back().title, "证书生成中");
        EXPECT_EQ(prompter_.calls().back().text, CertificateWorkflow::cert_not_ready_message());
        // The stored address must stay empty here. Anything written at this point would be taken
        // for a cached address by the next click and would end the asking.
        EXPECT_EQ(evidence::get_evidence_by_hash(HASH_A)->cert_url(), "");
        EXPECT_TRUE(opened_urls().empty());
    }
    EXPECT_TRUE(has_log_line_starting("[存证] 证书尚未就绪，请稍后在「存证证书管理」中再次点击「查看证书」"));
    click_row_button(0, 0);
    EXPECT_EQ(lookups(), 3);
    EXPECT_EQ(opened_urls(), std::vector<QString>{cert_file_url("EV-2")});
}

TEST_F(CertificateFlow, PendingRecordAsksNothingForViewOrDownload)
{
    evidence::insert_evidence_pending({.file_hash = HASH_A, .file_name = "p_encrypted.png"});
    open_evidence_page();
    // One answer for each click, since viewing and downloading both end in the same box.
    prompter_.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    click_row_button(0, 0);
    click_row_button(0, 1);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    // The store cannot tell an upload under way from one that failed: the
    // text promises no wait, and says how either case ends.
    const QString incomplete = QStringLiteral(
        "该图片的区块链存证尚未完成，还没有存证编号（evId）。\n\n"
        "若加密任务仍在进行：请等它结束后点击「刷新列表」。\n"
        "若上链失败：用同一张原图、相同的暗号重新加密并上链（「隐藏水印注入」中勾选"
        "「附加区块链时间戳存证」，或在「极速快捷存证」中重新提交）。重新生成的加密图与此前的相同"
        "（指纹一致），这条记录即完成上链。");
    for (const auto& box : prompter_.calls()) {
        EXPECT_EQ(box.kind, Kind::Information);
        EXPECT_EQ(box.title, "存证尚未完成");
        EXPECT_EQ(box.text, incomplete);
    }
    EXPECT_TRUE(has_log_line_starting("[存证] 本地记录尚未完成上链，暂不请求证书"));
    // The download button still logs its opening line for a pending record. With no transaction id
    // yet, a dash stands where the shortened id would be.
    EXPECT_TRUE(has_log_line_starting("[存证] 准备下载证书 · evId PENDING · Tx \u2014\u2026 · 状态 pending"));
    EXPECT_EQ(lookups(), 0);
    EXPECT_TRUE(desktop_.calls().empty());
}

// HASH_A is not inserted in this test, so the store has nothing to offer and the address argument
// decides alone: the first call ends in the notice, the second opens what it was given. No lookup
// is made in either case.
TEST_F(CertificateFlow, RowWithoutRecordUsesOnlyTheAddressItPassed)
{
    prompter_.answer_button(QMessageBox::Ok);
    window().on_view_certificate("", HASH_A, "");
    EXPECT_EQ(prompter_.calls().back().title, "证书生成中");
    EXPECT_TRUE(has_log_line_starting("[存证] 查看证书 · evId \u2014 · 状态 none"));
    // The padding is trimmed and the scheme arrives in lower case. Nothing has to listen at this
    // address, because the link goes to the fake desktop and is not fetched.
    window().on_view_certificate("", HASH_A, "  HTTP://127.0.0.1:9/cert.pdf ");
    EXPECT_EQ(opened_urls(), std::vector<QString>{"http://127.0.0.1:9/cert.pdf"});
    EXPECT_EQ(lookups(), 0);
}

// A server that stays silent on a lookup: the window goes on answering, and
// closing it ends the lookup without a box.
TEST_F(CertificateFlow, ASilentLookupNeverHoldsTheWindow)
{
    add_record(HASH_A, "EV-SILENT");
    // The reply is held back for 60 seconds, longer than the 30 seconds waited below. A worker
    // that is gone within that wait was therefore ended by the close and not by the answer.
    server().script_reply("/api/evidence/cert", local_server::ScriptedReply::empty().after(std::chrono::seconds(60)));
    window().on_view_certificate("EV-SILENT", HASH_A, "");
    // This thread is the window's: that the test runs on shows it is free.
    ASSERT_NE(window().certificate_workflow().lookup_worker(), nullptr);
    EXPECT_TRUE(window().certificate_workflow().lookup_worker()->isRunning());
    window().close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window().certificate_workflow().lookup_worker(); }, 30000));
    settle();
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_TRUE(opened_urls().empty());
}

// What the lookup's reply makes of a click on "查看".
TEST_F(CertificateFlow, LookupRepliesTable)
{
    server().add_evidence("EV-3");
    add_record(HASH_A, "EV-3");
    const QString good = base() + "/files/cert/EV-3.pdf";
    // Three outcomes are covered. A code that is not the number 200 is a failure, even the text
    // "200"; a good code without a usable address means the certificate is still being made; an
    // http address without a host is refused with the address shown. Json reads nested braces of
    // key and value pairs as objects, which is why the list has to be spelled Json::array().
    const struct {
        const char* name;
        Json reply;
        QString box_title;  // empty: opened in the browser
        QString box_text;
        bool stored;
    } cases[] = {
        {"code as text", {{"code", "200"}, {"data", {{"certUrl", good.toStdString()}}}}, "证书查询失败",
         "查询证书失败", false},
        {"server error with markup", {{"code", 500}, {"msg", "<i>down</i>"}}, "证书查询失败", "<i>down</i>",
         false},
        {"data is a list", {{"code", 200}, {"data", Json::array()}}, "证书生成中",
         CertificateWorkflow::cert_not_ready_message(), false},
        {"no address scheme", {{"code", 200}, {"data", {{"certUrl", "ftp://host/c.pdf"}}}}, "证书生成中",
         CertificateWorkflow::cert_not_ready_message(), false},
        {"placeholder text", {{"code", 200}, {"data", {{"certUrl", "generating"}}}}, "证书生成中",
         CertificateWorkflow::cert_not_ready_message(), false},
        {"http without host", {{"code", 200}, {"data", {{"certUrl", "http:///c.pdf"}}}}, "证书查询失败",
         "服务器返回的证书地址无效（仅支持带主机名的 http/https 链接）：http:///c.pdf", false},
        {"empty first key, address under cert_url",
         {{"code", 200}, {"data", {{"certUrl", ""}, {"cert_url", " " + good.toStdString() + " "}}}}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the address a former case may have stored. Without this, a case placed after a
        // successful one would open the stored address and its scripted reply would go unused.
        evidence::update_evidence_cert_url(HASH_A, "");
        server().script_reply("/api/evidence/cert", local_server::ScriptedReply::json(c.reply));
        // The fakes keep their records across the loop, so each case compares with the counts
        // taken just before its own call.
        const std::size_t calls = prompter_.calls().size();
        const std::size_t opened = opened_urls().size();
        // An answer is queued only where a box is expected, so that none is left over for a later
        // case to pick up.
        if (!c.box_title.isEmpty())
            prompter_.answer_button(QMessageBox::Ok);
        window().on_view_certificate("EV-3", HASH_A, "");
        wait_for_cert_transfer_end();
        if (c.box_title.isEmpty()) {
            EXPECT_EQ(prompter_.calls().size(), calls);
            ASSERT_EQ(opened_urls().size(), opened + 1);
            // The reply had a space on both sides of the address; it must be gone from what is
            // opened as well as from what is stored.
            EXPECT_EQ(opened_urls().back(), good);
        } else {
            ASSERT_EQ(prompter_.calls().size(), calls + 1);
            EXPECT_EQ(prompter_.calls().back().title, c.box_title);
            EXPECT_EQ(prompter_.calls().back().text, c.box_text);
            EXPECT_EQ(opened_urls().size(), opened);
        }
        // A null QString compares equal to an empty one, so QString() covers the cases that must
        // store nothing.
        EXPECT_EQ(evidence::get_evidence_by_hash(HASH_A)->cert_url(), c.stored ? good : QString());
    }
}

// A lookup reply of hostile size reaches the box and the log bounded.
TEST_F(CertificateFlow, HugeLookupRepliesAreShownBounded)
{
    server().add_evidence("EV-4");
    add_record(HASH_A, "EV-4");
    // The three replies strain different limits: one very long line, a great many short lines, and
    // a long address that is refused and then quoted. A cap on characters alone would not bound
    // the height of the box, hence the separate check on lines.
    const std::string wide(6 * 1024 * 1024, 'w');
    std::string lines;
    for (int i = 0; i < 300000; ++i)
        lines += "忙\n";
    const struct {
        const char* name;
        Json reply;
    } cases[] = {
        {"6 MB message on one line", {{"code", 500}, {"msg", wide}}},
        {"300,000 short message lines", {{"code", 500}, {"msg", lines}, {"detail", lines}}},
        {"6 MB address without host", {{"code", 200}, {"data", {{"certUrl", "http:///" + wide}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No reset of the stored address is needed in this loop: these replies are two failures
        // and one refused address, so each round has to ask the server again.
        server().script_reply("/api/evidence/cert", local_server::ScriptedReply::json(c.reply));
        const std::size_t calls = prompter_.calls().size();
        prompter_.answer_button(QMessageBox::Ok);
        window().on_view_certificate("EV-4", HASH_A, "");
        wait_for_cert_transfer_end();
        ASSERT_EQ(prompter_.calls().size(), calls + 1);
        const QString text = prompter_.calls().back().text;
        // The limit applies to the quoted server text; the extra 100 leaves room for the program's
        // own words around it. Length is counted in code points, not in UTF-16 units.
        EXPECT_LE(utils::code_point_count(text), 100 + utils::SHOWN_BOX_CHARS) << c.name;
        EXPECT_LE(text.count(QLatin1Char('\n')), 2 + utils::SHOWN_BOX_LINES) << c.name;
        // Takes the text after the last line break, so it is the newest log line that gets
        // measured.
        const QString last_line = log_text().section(QLatin1Char('\n'), -1);
        EXPECT_LE(utils::code_point_count(last_line), utils::SHOWN_LINE_CHARS + 1) << c.name;
    }
}

// An unreadable evidence store ends either action quietly: no box, no log
// line, no request, no transfer.
TEST_F(CertificateFlow, StoreErrorEndsTheActionWithoutBoxOrLogLine)
{
    // The record is stored with an address, so with a readable store both actions would have
    // something to work on. The missing table alone makes them stop.
    add_record(HASH_A, "EV-9", base() + "/files/cert/EV-9.pdf");
    // Dropped after the insert and with the window already running, so that the failure is met by
    // the action's own query.
    evidence::detail::connect()->execute("DROP TABLE evidence_records");
    const QString before = log_text();
    window().on_view_certificate("EV-9", HASH_A, "");
    window().on_download_certificate("EV-9", HASH_A, "", "");
    // The whole log is compared, which catches a line of any wording, not just the ones the
    // workflow is known to write.
    EXPECT_EQ(log_text(), before);
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_TRUE(desktop_.calls().empty());
    EXPECT_FALSE(window().cert_worker_busy());
    EXPECT_EQ(lookups(), 0);
}

// The stored address begins with the letters "http" but has another scheme, so a test for that
// prefix alone would let it pass. Unlike an unusable address in a lookup reply, which counts as
// "still generating", a bad stored one is refused with a warning.
TEST_F(CertificateFlow, StoredAddressThatIsNoWebLinkIsRefusedWithAMessage)
{
    add_record(HASH_A, "EV-4", "httpfoo:/local/file.pdf");
    prompter_.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    window().on_view_certificate("EV-4", HASH_A, "");
    window().on_download_certificate("EV-4", HASH_A, "", "");
    ASSERT_EQ(prompter_.calls().size(), 2u);
    for (const auto& call : prompter_.calls()) {
        EXPECT_EQ(call.kind, Kind::Warning);
        EXPECT_EQ(call.title, "证书地址无效");
    }
    EXPECT_TRUE(has_log_line_starting("[存证] 证书地址无效，已拒绝: httpfoo:/local/file.pdf"));
    EXPECT_TRUE(desktop_.calls().empty());
    EXPECT_FALSE(window().cert_worker_busy());
    // A refused stored address does not cause a new lookup: the action ends with the warning.
    EXPECT_EQ(lookups(), 0);
}

// Starts each test with a record whose address is already stored, so viewing goes directly to the
// desktop and then, if that fails, to the temporary file. The two members are built with the
// fixture, before SetUp runs, so the temporary folder is redirected from the start.
class CertificateViewFallback : public CertificateFlow {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below use the server and the evidence store.
        CertificateFlow::SetUp();
        ASSERT_TRUE(runtime_.isValid());
        server().add_evidence("EV-5");
        add_record(HASH_A, "EV-5", cert_file_url("EV-5"));
    }
    // Temporary certificate files go to the per-user temporary folder.
    QTemporaryDir runtime_;
    // Must stay declared after runtime_: its initialiser reads that folder's path, and because
    // members are destroyed in reverse order, this one goes before the folder is deleted.
    ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().toUtf8()};
};

TEST_F(CertificateViewFallback, NoBrowserAndNoMeansTheLinkIsLeftToTheUser)
{
    // Makes the fake desktop report failure when asked to open something, which is what leads to
    // the question box.
    desktop_.set_result(false);
    prompter_.answer_button(QMessageBox::No);
    window().on_view_certificate("EV-5", HASH_A, "");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Question);
    EXPECT_EQ(prompter_.calls()[0].title, "无法打开证书链接");
    // The link has to be the very end of the text, so the user who answers No can still copy it
    // from the box.
    EXPECT_TRUE(prompter_.calls()[0].text.endsWith("链接：\n" + cert_file_url("EV-5")));
    EXPECT_TRUE(has_log_line_starting("[存证] 系统未能直接打开浏览器链接: " + cert_file_url("EV-5")));
    EXPECT_TRUE(has_log_line_starting("[存证] 已取消临时下载"));
    // Answering No must not leave a transfer running in the background.
    EXPECT_FALSE(window().cert_worker_busy());
}

TEST_F(CertificateViewFallback, YesFetchesThePdfIntoTheUserTempFolderAndOpensIt)
{
    desktop_.set_result(false);
    // Yes starts the fetch; the Ok is for the box that follows when the fetched file cannot be
    // opened either.
    prompter_.answer_button(QMessageBox::Yes).answer_button(QMessageBox::Ok);
    window().on_view_certificate("EV-5", HASH_A, "");
    EXPECT_TRUE(window().cert_worker_busy());
    // A close leaves a certificate transfer to run on, without a wait.
    const auto held = window().certificate_workflow().held_workers();
    // The thread is tested for null before it is compared. Otherwise an entry without a thread
    // would match a view_worker() that is null, and the check would pass with no transfer at all.
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [this](const gui::HeldWorker& worker) {
        return worker.thread && worker.thread == window().certificate_workflow().view_worker() &&
               worker.stop_wait_ms == gui::NOT_WAITED;
    }));
    wait_for_cert_transfer_end();
    const QString expected = QDir(runtime_.path()).filePath("tessivo/Tessivo_cert/cert_EV-5.pdf");
    // Also guards the path comparison below: canonicalFilePath gives an empty string for a missing
    // file, and two missing files would compare as equal.
    EXPECT_TRUE(read_bytes(expected).startsWith("%PDF-"));
    const auto files = desktop_.targets(FakeDesktop::Kind::OpenFile);
    ASSERT_EQ(files.size(), 1u);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, and then the two spellings differ for the same file.
    EXPECT_EQ(QFileInfo(files.front()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    // The fake desktop fails the open as well: the user is told where the file is.
    EXPECT_EQ(prompter_.calls().back().title, "无法打开证书");
    EXPECT_TRUE(prompter_.calls().back().text.contains(files.front()));
}

// The reply has status 200, so the status says nothing is wrong. The body is what gives it away,
// and it must be caught before a file is handed to the desktop.
TEST_F(CertificateViewFallback, AnHtmlBodyIsAViewFailureNotAnOpenedFile)
{
    server().script_reply("/files/cert/EV-5.pdf", local_server::ScriptedReply::text("<html>login</html>", 200));
    desktop_.set_result(false);
    prompter_.answer_button(QMessageBox::Yes).answer_button(QMessageBox::Ok);
    window().on_view_certificate("EV-5", HASH_A, "");
    wait_for_cert_transfer_end();
    EXPECT_EQ(prompter_.calls().back().title, "查看证书失败");
    EXPECT_TRUE(prompter_.calls().back().text.startsWith("无法获取证书文件："));
    EXPECT_TRUE(has_log_line_starting("[存证] 查看证书失败: "));
    EXPECT_TRUE(desktop_.targets(FakeDesktop::Kind::OpenFile).empty());
}

TEST_F(CertificateViewFallback, AnImageCertificateIsOpenedUnderItsOwnSuffix)
{
    server().set_certificate_format(local_server::CertificateFormat::Png);
    // Replaces the .pdf address from SetUp. Address and content now both say PNG, so the test
    // shows that .png is kept but not which of the two decided it.
    evidence::update_evidence_cert_url(HASH_A, base() + "/files/cert/EV-5.png");
    desktop_.set_result(false);
    prompter_.answer_button(QMessageBox::Yes).answer_button(QMessageBox::Ok);
    window().on_view_certificate("EV-5", HASH_A, "");
    wait_for_cert_transfer_end();
    const QString expected = QDir(runtime_.path()).filePath("tessivo/Tessivo_cert/cert_EV-5.png");
    // The byte 0x89 opens the PNG signature. The hex escape ends before "P" because that is not a
    // hex digit; a letter from A to F there would be read as part of the escape.
    EXPECT_TRUE(read_bytes(expected).startsWith("\x89PNG"));
    const auto files = desktop_.targets(FakeDesktop::Kind::OpenFile);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(QFileInfo(files.front()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
}

TEST_F(CertificateViewFallback, DownloadWhileAViewTransferRunsOnlyLogsTheRefusal)
{
    // The delay of 800 ms keeps the view transfer running while the download is requested. With an
    // immediate reply it might be over by then, and the refusal would not be reached.
    server().script_reply("/files/cert/EV-5.pdf",
                          local_server::ScriptedReply::text("%PDF-1.4 slow", 200, "application/pdf").after(800ms));
    desktop_.set_result(false);
    prompter_.answer_button(QMessageBox::Yes).answer_button(QMessageBox::Ok);
    window().on_view_certificate("EV-5", HASH_A, "");
    ASSERT_TRUE(window().cert_worker_busy());
    // Taken after the question box has been answered, so an unchanged count means the refused
    // download showed neither a save dialog nor a notice.
    const std::size_t calls = prompter_.calls().size();
    window().on_download_certificate("EV-5", HASH_A, "", "");
    EXPECT_EQ(prompter_.calls().size(), calls);
    EXPECT_TRUE(has_log_line_starting("[存证] 证书任务进行中，请稍候"));
    // Lets the view transfer finish, including the box that takes the queued Ok, before the
    // fixture is torn down.
    wait_for_cert_transfer_end();
}

TEST_F(CertificateFlow, DownloadAsksForAFileAppendsPdfAndSavesTheCertificate)
{
    server().add_evidence("EV-6ABC");
    add_record(HASH_A, "EV-6ABC");
    open_evidence_page();
    const QString target = work_path("saved/证书");
    prompter_.answer_path(target);
    click_row_button(0, 1);
    wait_for_cert_transfer_end();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::SaveFileName);
    EXPECT_EQ(prompter_.calls()[0].title, "保存存证证书");
    // The suggested name uses the first six characters of the id: "EV-6ABC" becomes "EV-6AB".
    EXPECT_EQ(prompter_.calls()[0].dir, "存证证书_EV-6AB.pdf");
    EXPECT_EQ(prompter_.calls()[0].filter, "PDF 文件 (*.pdf);;所有文件 (*.*)");
    // The name was given without a suffix, so the file has to appear under the name with ".pdf"
    // added, which is also the name both log lines report.
    EXPECT_TRUE(read_bytes(target + ".pdf").startsWith("%PDF-"));
    EXPECT_TRUE(has_log_line_starting("[存证] 开始下载证书到: " + QDir::toNativeSeparators(target + ".pdf")));
    EXPECT_TRUE(has_log_line_starting("[存证] 下载成功: " +
                                      QDir::toNativeSeparators(QFileInfo(target + ".pdf").canonicalFilePath())));
    EXPECT_TRUE(has_log_line_starting("[存证] 准备下载证书 · evId EV-6ABC · Tx 0xfeedbeef001122\u2026 · 状态 confirmed"));
    // Downloading needs the address just as viewing does, so a record without one costs a single
    // lookup here too.
    EXPECT_EQ(lookups(), 1);
}

// The save dialog adds ".pdf" to a name typed without a suffix itself, so
// that it asks before "证书" replaces an existing "证书.pdf"; a name with
// another suffix gets ".pdf" afterwards.
TEST_F(CertificateFlow, TheSaveDialogAddsThePdfSuffixBeforeItAsksAboutReplacing)
{
    // Answers are still queued on prompter_, since the recorder passes the calls through. Being a
    // local, it restores the former prompter at the end of the test.
    SuffixRecordingPrompter recorder(prompter_);
    server().add_evidence("EV-10");
    add_record(HASH_A, "EV-10", cert_file_url("EV-10"));
    // The fake returns the typed path as it stands, whereas a real dialog would add the suffix.
    // Both rows therefore rely on the program adding ".pdf" after the dialog: "x.txt" is written
    // as "x.txt.pdf", with its own suffix kept.
    const struct {
        QString typed;
        QString written;
    } cases[] = {
        {work_path("证书"), work_path("证书.pdf")},
        {work_path("x.txt"), work_path("x.txt.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompter_.answer_path(c.typed);
        window().on_download_certificate("EV-10", HASH_A, "", "");
        wait_for_cert_transfer_end();
        EXPECT_TRUE(read_bytes(c.written).startsWith("%PDF-"));
        EXPECT_FALSE(QFileInfo::exists(c.typed));
    }
    // One entry for each of the two cases, given without the dot, as Qt's setDefaultSuffix accepts
    // it.
    EXPECT_EQ(recorder.default_suffixes(), (std::vector<QString>{"pdf", "pdf"}));
}

TEST_F(CertificateFlow, CancelledSaveDialogDownloadsNothing)
{
    add_record(HASH_A, "EV-7", cert_file_url("EV-7"));
    // Qt's file dialogs report a cancel as a null string, and the fake does the same here.
    prompter_.answer_path(QString());
    window().on_download_certificate("EV-7", HASH_A, "", "");
    EXPECT_TRUE(has_log_line_starting("[存证] 已取消下载"));
    EXPECT_FALSE(window().cert_worker_busy());
    // Checked at the server: not even a request for the file may go out before a target has been
    // chosen.
    EXPECT_TRUE(server().requests_to("/files/cert/EV-7.pdf").empty());
}

// A failed download says so, and the file at the target keeps its content.
TEST_F(CertificateFlow, DownloadFailuresAreReportedAndLeaveTheTargetAlone)
{
    const struct {
        const char* name;
        // Run inside the loop and not while the table is built, because three of the cases script
        // the same path. Each reply is thus set up just before the download meant to receive it.
        std::function<void()> arrange;
        QString address_path;
        QString message_part;
    } cases[] = {
        {"unknown certificate (HTTP 404)", [] {}, "/files/cert/NOPE.pdf", "404"},
        {"empty body",
         [this] { server().script_reply("/files/cert/EV-8.pdf", local_server::ScriptedReply::empty()); },
         "/files/cert/EV-8.pdf", "为空"},
        {"an HTML login page instead of the certificate",
         [this] {
             server().script_reply("/files/cert/EV-8.pdf",
                                   local_server::ScriptedReply::text("<html><body>请登录</body></html>", 200,
                                                                     "text/html"));
         },
         "/files/cert/EV-8.pdf", "不是所需的文件类型"},
        {"connection cut midway",
         [this] { server().script_reply("/files/cert/EV-8.pdf", local_server::ScriptedReply::dropped()); },
         "/files/cert/EV-8.pdf", ""},
    };
    server().add_evidence("EV-8");
    const QString target = work_path("mine.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that damage done by one failure cannot be mistaken for
        // that of the next.
        write_bytes(target, "OLD CONTENT");
        // Uses the same hash in each round and relies on the newer address taking effect, as the
        // stored address is what the download fetches.
        evidence::insert_evidence_record({.file_hash = HASH_A, .file_name = "f.png", .cert_id = "EV-8",
                                          .tx_hash = "T", .timestamp = "2026-12-01 10:00:00",
                                          .cert_url = base() + c.address_path});
        c.arrange();
        prompter_.answer_path(target).answer_button(QMessageBox::Ok);
        window().on_download_certificate("EV-8", HASH_A, "", "");
        wait_for_cert_transfer_end();
        EXPECT_EQ(prompter_.calls().back().kind, Kind::Warning);
        EXPECT_EQ(prompter_.calls().back().title, "下载失败");
        EXPECT_TRUE(prompter_.calls().back().text.startsWith("证书下载失败："));
        EXPECT_TRUE(prompter_.calls().back().text.contains(c.message_part)) << prompter_.calls().back().text.toStdString();
        EXPECT_TRUE(has_log_line_starting("[存证] 证书下载失败: "));
        // A download that wrote directly to the target would already have emptied or cut the
        // user's file by the time it failed.
        EXPECT_EQ(read_bytes(target), "OLD CONTENT");
        EXPECT_FALSE(log_text().contains("[存证] 下载成功"));
    }
}

TEST(CertificateNames, SaveNameAndTemporaryFileKeepOnlySafeCharacters)
{
    // Characters that are unfit for a file name become "_" one for one, and then the id is cut: to
    // 6 characters in the save name, to 24 in the temporary one. "a/b c:d" turns into "a_b_c_d",
    // giving "a_b_c_" and "a_b_c_d". Dots, brackets and "#" are replaced as well, while "-" and
    // Chinese characters are kept.
    const struct {
        QString ev_id;
        QString save_name;
        QString temp_name;
    } cases[] = {
        {"EV-123456789", "存证证书_EV-123.pdf", "cert_EV-123456789.pdf"},
        {"a/b c:d", "存证证书_a_b_c_.pdf", "cert_a_b_c_d.pdf"},
        {"", "存证证书_unknow.pdf", "cert_cert.pdf"},
        {"证书编号..x*?", "存证证书_证书编号__.pdf", "cert_证书编号__x__.pdf"},
        {"<>\"\\|?*\t", "存证证书_______.pdf", "cert_________.pdf"},
        {"ev.(1)#", "存证证书_ev__1_.pdf", "cert_ev__1__.pdf"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "存证证书_ABCDEF.pdf", "cert_ABCDEFGHIJKLMNOPQRSTUVWX.pdf"},
        // One "_" for a character outside the basic plane; a letter there is kept.
        {"a\U0001F600\U00020000b", "存证证书_a_\U00020000b.pdf", "cert_a_\U00020000b.pdf"},
    };
    QTemporaryDir runtime;
    // temp_cert_path builds on the per-user folder, so it is pointed at a fresh one that is
    // removed with the test.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ev_id.toStdString());
        EXPECT_EQ(CertificateWorkflow::default_cert_save_name(c.ev_id), c.save_name);
        const QString temp = CertificateWorkflow::temp_cert_path(c.ev_id);
        EXPECT_EQ(QFileInfo(temp).fileName(), c.temp_name);
        EXPECT_TRUE(QFileInfo(temp).absolutePath().startsWith(runtime.path()));
        // Asking for the path also creates its folder: nothing else in this test makes one below
        // the fresh directory.
        EXPECT_TRUE(QFileInfo(QFileInfo(temp).absolutePath()).isDir());
    }
}

TEST(CertificateAddressRules, NormalisingAndParsing)
{
    // Trims the blanks and accepts the scheme in either case, but returns the rest as written: the
    // capitals in "HTTPS" and "Host" survive.
    EXPECT_EQ(api_client::normalize_local_cert_url("  HTTPS://Host/X.pdf  "), "HTTPS://Host/X.pdf");
    EXPECT_EQ(api_client::normalize_local_cert_url("host/x.pdf"), "");
    EXPECT_EQ(api_client::normalize_local_cert_url("ftp://host/x.pdf"), "");
    EXPECT_EQ(api_client::normalize_local_cert_url(""), "");
    EXPECT_EQ(api_client::parse_cert_url_from_api_response({{"code", 200}}), "");
    // The reply has no "code" at all and the address is still found, so judging the code is left
    // to the caller. "CertUrl" is a third accepted spelling of the key, and the value is trimmed.
    EXPECT_EQ(api_client::parse_cert_url_from_api_response({{"data", {{"CertUrl", " http://h/c "}}}}), "http://h/c");
    // A null under the first key is passed over for the next one. The "x" shows that parsing does
    // not check for a web address; that takes a separate step such as normalize_local_cert_url.
    EXPECT_EQ(api_client::parse_cert_url_from_api_response({{"data", {{"certUrl", nullptr}, {"cert_url", "x"}}}}), "x");
}

}  // namespace
}  // namespace tessivo::test
