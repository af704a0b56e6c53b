// The judicial-forensics submission of a main window against the stand-in
// server: incomplete forms, an accepted and a refused request, a second
// submission while one runs, and the log line of an accepted one.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "gui/main_window_constants.h"
#include "gui/pages/judicial_forensics_page.h"
#include "gui/widgets/styled_check_box.h"
#include "gui/workers/judicial_apply_worker.h"
#include "local_server/local_server.h"
#include "service_window_fixture.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using local_server::ApplicationFailure;
using test::FakePrompter;
using Kind = test::FakePrompter::Kind;
using Json = utils::Json;

// Fills in and submits the forensics form of a main window, then checks the request that reached
// the local server, the dialogs shown, the log and the state of the form. The server's delay or
// failure is set before submitting, and so are the scripted answers to the dialogs, because a
// dialog takes its answer as soon as it opens. Submitting returns while the request may still be
// running. Tests that need the outcome therefore wait until the queued answers have been used up
// before they look at it.
class ForensicsFlow : public test::ServiceWindowTest {
protected:
    JudicialForensicsPage& page() { return *window().forensics_page(); }
    void open_page() { window().go_to_stack_page(NAV_FORENSICS); }
    void fill(const QString& url, const QString& contact, const QString& task)
    {
        page().url_input()->setText(url);
        page().contact_input()->setText(contact);
        page().task_input()->setText(task);
    }
    // Clicks submit and lets the queued request reach the workflow.
    void submit()
    {
        page().submit_button()->click();
        test::settle();
    }
    // Counts requests on this one path only.
    std::size_t applications() { return server().requests_to("/api/evobtain/apply").size(); }
};

TEST_F(ForensicsFlow, PageStandsBelowItsHeader)
{
    open_page();
    EXPECT_EQ(window().page_stack()->currentIndex(), NAV_FORENSICS);
    // Labels are collected from the whole stack slot and not from the page alone, so a header
    // placed outside the page is found too.
    QWidget* slot = window().page_stack()->widget(NAV_FORENSICS);
    QStringList texts;
    for (QLabel* label : slot->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("云端可信数据保全"));
    EXPECT_TRUE(texts.contains("高价值云端可信数据保全 · 云端可信环境自动化取证"));
    EXPECT_TRUE(page().isAncestorOf(page().submit_button()));
}

TEST_F(ForensicsFlow, IncompleteFormShowsTheHintAndSendsNothing)
{
    open_page();
    // The contact is two spaces, which must count as empty. The hint then lists that one field,
    // since the other two are filled.
    fill(QStringLiteral("https://shop.example.com/item/1"), QStringLiteral("  "), QStringLiteral("盗图"));
    QString detail;
    // The text is copied out while the dialog is open, because the dialog need not exist once it
    // has been answered.
    prompter_.answer_dialog([&](QDialog& dialog) {
        detail = dialog.findChild<QLabel*>("forensicsHintDetail")->text();
        return int(QDialog::Accepted);
    });
    submit();
    EXPECT_EQ(detail, "请完整填写侵权网址与联系方式，以便客服在 2 小时内与您对接。\n  · 联系方式（手机号或微信号）");
    EXPECT_EQ(applications(), 0u);
    EXPECT_EQ(page().submit_button()->text(), "提交取证申请");
}

TEST_F(ForensicsFlow, AcceptedRequestShowsSuccessResetsTheFormAndLogs)
{
    // The delay holds the reply back long enough for the disabled button and its busy text to be
    // seen after submitting.
    server().set_judicial_delay(std::chrono::milliseconds(400));
    open_page();
    const QString url = QStringLiteral("https://shop.example.com/item/1");
    fill(url, QStringLiteral("13800000000"), QStringLiteral("某店铺盗图取证"));
    // Picks a type other than the one the form returns to, so the request body and the later reset
    // can each be checked.
    page().type_video_checkbox()->setChecked(true);
    prompter_.answer_dialog([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "judicialForensicsSuccessDialog");
        // The form is reset and logged only once the dialog is closed.
        EXPECT_EQ(page().url_input()->text(), url);
        EXPECT_FALSE(has_log_line_starting("[云端保全] 已提交"));
        return int(QDialog::Accepted);
    });
    submit();
    EXPECT_FALSE(page().submit_button()->isEnabled());
    EXPECT_EQ(page().submit_button()->text(), "提交中…");
    // Returns once the success dialog has taken its answer. The reset form and the log line are
    // the work that follows that dialog.
    wait_for_answers_used();
    ASSERT_EQ(applications(), 1u);
    const Json body = Json::parse(server().requests_to("/api/evobtain/apply")[0].body);
    EXPECT_EQ(body.value("web_url", ""), url.toStdString());
    EXPECT_EQ(body.value("title", ""), "某店铺盗图取证");
    EXPECT_EQ(body.value("request_type", ""), "视频");
    EXPECT_EQ(body.value("contact_info", ""), "13800000000");
    EXPECT_TRUE(page().url_input()->text().isEmpty());
    EXPECT_TRUE(page().contact_input()->text().isEmpty());
    EXPECT_TRUE(page().task_input()->text().isEmpty());
    EXPECT_TRUE(page().type_web_checkbox()->isChecked());
    EXPECT_TRUE(page().submit_button()->isEnabled());
    EXPECT_EQ(page().submit_button()->text(), "提交取证申请");
    // The ellipsis follows the address even though this one is short enough to be logged whole.
    EXPECT_TRUE(has_log_line_starting("[云端保全] 已提交 · 某店铺盗图取证 · 视频 · " + url + "\u2026"));
}

TEST_F(ForensicsFlow, LoggedAddressIsCutAfter48Characters)
{
    open_page();
    // The address up to its last slash has 25 characters, and 23 more make exactly 48, the longest
    // that is logged uncut.
    const QString exact = QStringLiteral("https://shop.example.com/") + QString(23, QLatin1Char('a'));
    const QString longer = exact + QStringLiteral("/more/and/more");
    ASSERT_EQ(exact.size(), 48);
    for (const QString& url : {exact, longer}) {
        fill(url, QStringLiteral("wx"), QStringLiteral("任务"));
        prompter_.answer_dialog(int(QDialog::Accepted));
        submit();
        wait_for_answers_used();
    }
    const QString line = "[云端保全] 已提交 · 任务 · 截屏 · " + exact + "\u2026";
    // Both submissions must log the very same line. The list count compares whole lines, so one
    // extra character in either would lower it to 1.
    EXPECT_EQ(log_text().split(QLatin1Char('\n')).count(line), 2);
    // The first 49 characters are the exact address plus one slash, so finding them would mean the
    // cut came one character too late.
    EXPECT_FALSE(log_text().contains(longer.left(49)));
}

TEST_F(ForensicsFlow, RefusedRequestWarnsLogsRedAndKeepsTheForm)
{
    // The server answers here, but with an error code and a reason of its own, and that reason
    // must appear in both the warning and the log.
    server().set_judicial_failure(ApplicationFailure::ErrorCode, "今日取证名额已满");
    open_page();
    fill(QStringLiteral("https://shop.example.com/x"), QStringLiteral("wx"), QStringLiteral("任务"));
    prompter_.answer_button(QMessageBox::Ok);
    submit();
    wait_for_answers_used();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Warning);
    EXPECT_EQ(prompter_.calls()[0].title, "提交失败");
    EXPECT_EQ(prompter_.calls()[0].text, "服务器未受理本次云端可信数据保全申请。\n\n今日取证名额已满");
    EXPECT_TRUE(has_log_line_starting("[云端保全] 提交失败: 今日取证名额已满"));
    // The entries stay after a refusal, so the user can submit again without typing them anew.
    EXPECT_EQ(page().url_input()->text(), "https://shop.example.com/x");
    EXPECT_EQ(page().task_input()->text(), "任务");
    EXPECT_TRUE(page().submit_button()->isEnabled());
    EXPECT_EQ(page().submit_button()->text(), "提交取证申请");
}

TEST_F(ForensicsFlow, UnreachableServerGivesTheClientsText)
{
    server().set_judicial_failure(ApplicationFailure::Http500);
    open_page();
    fill(QStringLiteral("https://shop.example.com/x"), QStringLiteral("wx"), QStringLiteral("任务"));
    prompter_.answer_button(QMessageBox::Ok);
    submit();
    wait_for_answers_used();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    // The blank line separates the general advice from the client's own text, which here names the
    // HTTP status because no reason is given.
    EXPECT_TRUE(prompter_.calls()[0].text.contains("\n\nHTTP 500")) << prompter_.calls()[0].text.toStdString();
}

// The warning advises checking the network only when no reply came.
TEST_F(ForensicsFlow, TheWarningsAdviceFitsTheFailure)
{
    const QString network = QStringLiteral("云端可信数据保全申请未能提交至服务器，请检查网络后重试。\n\n");
    const QString refused = QStringLiteral("服务器未受理本次云端可信数据保全申请。\n\n");
    // Each case sets up the server and names the start of the expected warning. A reply that is
    // not JSON still counts as a refusal, since the server did answer, with status 200.
    const struct {
        const char* name;
        std::function<void(local_server::LocalServer&)> arrange;
        QString starts;
    } cases[] = {
        {"refused for a reason of its own",
         [](local_server::LocalServer& s) { s.set_judicial_failure(ApplicationFailure::ErrorCode, "名额已满"); },
         refused + QStringLiteral("名额已满")},
        {"an error page", [](local_server::LocalServer& s) { s.set_judicial_failure(ApplicationFailure::Http500); },
         refused + QStringLiteral("HTTP 500")},
        {"not JSON", [](local_server::LocalServer& s) { s.set_judicial_failure(ApplicationFailure::NotJson); },
         refused + QStringLiteral("HTTP 200")},
        {"no reply at all",
         [](local_server::LocalServer& s) {
             // The cases share one server, so the failure set by the case before has to be taken
             // back first.
             s.set_judicial_failure(ApplicationFailure::None);
             // Replies are dropped on both paths, so whichever of the two the client asks, nothing
             // comes back.
             s.script_reply("/api/evobtain/apply", local_server::ScriptedReply::dropped());
             s.script_reply("/evobtain/apply", local_server::ScriptedReply::dropped());
         },
         network + QStringLiteral("网络请求失败: ")},
    };
    open_page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompter keeps its calls from case to case. In the third case two are already
        // recorded, so the new warning is the one at index 2.
        const std::size_t before = prompter_.calls().size();
        c.arrange(server());
        fill(QStringLiteral("https://shop.example.com/x"), QStringLiteral("wx"), QStringLiteral("任务"));
        prompter_.answer_button(QMessageBox::Ok);
        submit();
        wait_for_answers_used();
        ASSERT_EQ(prompter_.calls().size(), before + 1);
        EXPECT_EQ(prompter_.calls()[before].kind, Kind::Warning);
        const QString text = prompter_.calls()[before].text;
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
    }
}

TEST_F(ForensicsFlow, SecondSubmissionWhileOneRunsIsRefused)
{
    // Keeps the first request running while the second is attempted.
    server().set_judicial_delay(std::chrono::milliseconds(800));
    open_page();
    fill(QStringLiteral("https://shop.example.com/x"), QStringLiteral("wx"), QStringLiteral("任务"));
    // The order of the answers matters: the notice about the running request comes first and takes
    // the button, then the success dialog of the first request takes the other.
    prompter_.answer_button(QMessageBox::Ok).answer_dialog(int(QDialog::Accepted));
    submit();
    ASSERT_TRUE(window().forensics_workflow().request_running());
    // Goes straight to the workflow with different values, because the page's own button is
    // disabled during a request.
    window().forensics_workflow().on_judicial_forensics_submit(
        QStringLiteral("https://other.example.com"), QStringLiteral("另一个"), QStringLiteral("截屏"),
        QStringLiteral("wx2"));
    ASSERT_GE(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, Kind::Information);
    EXPECT_EQ(prompter_.calls()[0].title, "请稍候");
    EXPECT_EQ(prompter_.calls()[0].text, "上一笔申请正在提交中，请稍候片刻。");
    wait_for_answers_used();
    // The second application was dropped and not put off: by the end of the first, the server has
    // seen one request.
    EXPECT_EQ(applications(), 1u);
    EXPECT_TRUE(has_log_line_starting("[云端保全] 已提交 · 任务 · 截屏 · https://shop.example.com/x\u2026"));
}

TEST_F(ForensicsFlow, CloseNeitherWaitsForNorDestroysARunningRequest)
{
    // The reply has to stay away longer than closing and destroying the window take, or no request
    // would be running by then.
    server().set_judicial_delay(std::chrono::milliseconds(1500));
    window().show();
    open_page();
    fill(QStringLiteral("https://shop.example.com/x"), QStringLiteral("wx"), QStringLiteral("任务"));
    submit();
    // A QPointer turns null when its object is deleted, so the check can tell a destroyed worker
    // from one still running without touching freed memory.
    QPointer<JudicialForensicsApplyWorker> worker = window().forensics_workflow().worker();
    ASSERT_TRUE(worker && worker->isRunning());
    // Closing comes first and destruction second, both with the request under way, since each
    // could block on the worker or take it down.
    close_without_waiting_for("the forensics request");
    destroy_window_with_request_running();
}

}  // namespace
}  // namespace tessivo::gui
