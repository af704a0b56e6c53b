// The tracing page's manual review request against the stand-in server:
// incomplete forms, an accepted and a refused request, a form closed while
// its request runs, the report excerpt, and how long a form lives.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

#include "api_client/pay_api_client.h"
#include "gui/dialogs/manual_review_dialog.h"
#include "gui/dialogs/manual_review_launcher.h"
#include "gui/pages/image_trace_page.h"
#include "gui/workers/manual_review_worker.h"
#include "local_server/local_server.h"
#include "service_window_fixture.h"
#include "support/evidence_test_helpers.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using local_server::ApplicationFailure;
using test::FakePrompter;
using Kind = test::FakePrompter::Kind;
using Json = utils::Json;

// Runs the launcher on a bare widget, without the tracing page. on_manual_review() opens the form
// modally, and the function queued with answer_dialog() plays the user inside that run: it fills
// and submits the form, may wait for the reply and returns the dialog's result code. The form is
// recorded as a call before the boxes it raises, so in a test with one form the boxes begin at
// index 1.
class ManualReviewFlow : public ::testing::Test {
protected:
    // The report is handed over as a function that reads report_ when it is called, so a test can
    // change the text after the launcher has been built.
    ManualReviewFlow()
        : client_(env_.client()),
          launcher_(page_, client_, [this] { return report_; })
    {
    }
    // Waits for a request still on its way, because its worker uses the client and the server,
    // which are destroyed right after this. settle() then handles what the end of the request left
    // queued.
    void TearDown() override
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !launcher_.request_running(); }, 30000));
        test::settle();
    }

    local_server::LocalServer& server() { return env_.server(); }
    std::size_t applications() { return server().requests_to("/api/quarvo/review/apply").size(); }

    // Fills the form and submits it.
    static void submit(ManualReviewDialog& form, const QString& contact, const QString& appeal)
    {
        form.contact_input()->setText(contact);
        form.appeal_input()->setPlainText(appeal);
        form.submit_button()->click();
    }
    // An unchecked cast: it holds because the launcher's review form is the one dialog these tests
    // open.
    static ManualReviewDialog& as_form(QDialog& dialog) { return static_cast<ManualReviewDialog&>(dialog); }
    // Waits inside the form's modal run until its request has been answered.
    void wait_for_outcome()
    {
        // qWaitFor() keeps the event loop turning, which the results from the worker thread need
        // in order to arrive.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !launcher_.request_running(); }, 15000));
        test::settle();
    }

    test::ServerAppDir env_;
    FakePrompter prompter_;
    QWidget page_;
    QString report_ = QStringLiteral("## 溯源报告\n疑似盗图");
    api_client::PayApiClient client_;
    // Declared last and so destroyed first, before the page and the client it was given.
    ManualReviewLauncher launcher_;
};

TEST_F(ManualReviewFlow, IncompleteFormsWarnAndSendNothing)
{
    prompter_.answer_dialog([](QDialog& dialog) {
        // With both fields empty the contact is asked for first. The second attempt has a contact
        // but an appeal of two spaces, which counts as missing.
        submit(as_form(dialog), QString(), QString());
        submit(as_form(dialog), QStringLiteral("wx"), QStringLiteral("  "));
        return int(QDialog::Rejected);
    });
    prompter_.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    launcher_.on_manual_review();
    // The form itself is the first call, followed by one warning for each of the two attempts.
    ASSERT_EQ(prompter_.calls().size(), 3u);
    EXPECT_EQ(prompter_.calls()[1].text, "请填写联系方式。");
    EXPECT_EQ(prompter_.calls()[2].text, "请填写溯源诉求。");
    EXPECT_EQ(applications(), 0u);
    EXPECT_EQ(launcher_.worker(), nullptr);
}

TEST_F(ManualReviewFlow, AcceptedRequestShowsTheNoticeAndClosesTheForm)
{
    // A QPointer turns null when its object is deleted, which is how the test sees later whether
    // the form is gone.
    QPointer<ManualReviewDialog> form;
    prompter_.answer_dialog([&](QDialog& dialog) {
        form = &as_form(dialog);
        submit(*form, QStringLiteral(" wx_seller "), QStringLiteral("请复核\n第二行"));
        // Read before the event loop runs again, so the busy text must be set within the click.
        EXPECT_EQ(form->submit_button()->text(), "提交中…");
        wait_for_outcome();
        return dialog.result();
    });
    prompter_.answer_button(QMessageBox::Ok);
    launcher_.on_manual_review();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].kind, Kind::Information);
    EXPECT_EQ(prompter_.calls()[1].title, "提交成功");
    EXPECT_EQ(applications(), 1u);
    const Json body = Json::parse(server().requests_to("/api/quarvo/review/apply")[0].body);
    // The spaces around the contact were trimmed before sending, while the line break inside the
    // appeal is kept.
    EXPECT_EQ(body.value("contact_info", ""), "wx_seller");
    EXPECT_EQ(body.value("appeal_text", ""), "请复核\n第二行");
    EXPECT_EQ(body.value("report_excerpt", ""), report_.toStdString());
    test::settle();
    EXPECT_TRUE(form.isNull()) << "a finished form stays behind";
}

TEST_F(ManualReviewFlow, RefusedRequestKeepsTheFormForAnotherTry)
{
    server().set_review_failure(ApplicationFailure::ErrorCode, "专员繁忙");
    prompter_.answer_dialog([&](QDialog& dialog) {
        ManualReviewDialog& form = as_form(dialog);
        submit(form, QStringLiteral("wx"), QStringLiteral("复核"));
        wait_for_outcome();
        EXPECT_TRUE(form.submit_button()->isEnabled());
        EXPECT_EQ(form.submit_button()->text(), "提交申请");
        EXPECT_EQ(form.contact_input()->text(), "wx");
        // Still 0, the initial value: the failed request has not accepted the form, so the same
        // one can be used again.
        EXPECT_EQ(form.result(), 0);
        server().set_review_failure(ApplicationFailure::None);
        // Clicks without typing anything, so the second request depends on the fields having kept
        // their text.
        form.submit_button()->click();
        wait_for_outcome();
        return dialog.result();
    });
    prompter_.answer_button(QMessageBox::Ok).answer_button(QMessageBox::Ok);
    launcher_.on_manual_review();
    ASSERT_EQ(prompter_.calls().size(), 3u);
    EXPECT_EQ(prompter_.calls()[1].kind, Kind::Critical);
    EXPECT_EQ(prompter_.calls()[1].text, "专员繁忙");
    EXPECT_EQ(prompter_.calls()[2].title, "提交成功");
    EXPECT_EQ(applications(), 2u);
}

// Network advice only when the request never reached the service.
TEST_F(ManualReviewFlow, TheErrorBoxAdvisesWhatFitsTheFailure)
{
    const struct {
        const char* name;
        std::function<void(local_server::LocalServer&)> arrange;
        QString starts;
    } cases[] = {
        {"refused by the service",
         [](local_server::LocalServer& s) { s.set_review_failure(ApplicationFailure::ErrorCode, "专员繁忙"); },
         QStringLiteral("专员繁忙")},
        {"an error page", [](local_server::LocalServer& s) { s.set_review_failure(ApplicationFailure::Http500); },
         QStringLiteral("HTTP 500")},
        {"no reply at all",
         [](local_server::LocalServer& s) {
             // Clears the HTTP 500 setting of the case before. Both paths are then scripted, so a
             // request to either one gets no reply.
             s.set_review_failure(ApplicationFailure::None);
             s.script_reply("/api/quarvo/review/apply", local_server::ScriptedReply::dropped());
             s.script_reply("/quarvo/review/apply", local_server::ScriptedReply::dropped());
         },
         QStringLiteral("人工研判申请未能提交至服务器，请检查网络后重试。\n\n网络请求失败: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = prompter_.calls().size();
        c.arrange(server());
        prompter_.answer_dialog([&](QDialog& dialog) {
            submit(as_form(dialog), QStringLiteral("wx"), QStringLiteral("复核"));
            wait_for_outcome();
            return int(QDialog::Rejected);
        });
        prompter_.answer_button(QMessageBox::Ok);
        launcher_.on_manual_review();
        ASSERT_EQ(prompter_.calls().size(), before + 2);
        EXPECT_EQ(prompter_.calls()[before + 1].kind, Kind::Critical);
        const QString text = prompter_.calls()[before + 1].text;
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        // Checks both directions: the network advice must appear where the expected start holds it
        // and be absent otherwise. For "专员繁忙" both sides are false.
        EXPECT_EQ(text.contains(QStringLiteral("检查网络")), c.starts.contains(QStringLiteral("检查网络")))
            << text.toStdString();
    }
}

TEST_F(ManualReviewFlow, FormClosedWhileItsRequestRunsStillGetsItsOutcome)
{
    // Long enough for the form to close and the second click to happen while the first request is
    // still waiting for its reply.
    server().set_review_delay(std::chrono::milliseconds(700));
    QPointer<ManualReviewDialog> form;
    prompter_.answer_dialog([&](QDialog& dialog) {
        form = &as_form(dialog);
        submit(*form, QStringLiteral("wx"), QStringLiteral("复核"));
        // Closes the form before the event loop can deliver a reply, so the launcher has to keep
        // the hidden form until the outcome is known.
        dialog.reject();
        return int(QDialog::Rejected);
    });
    launcher_.on_manual_review();
    ASSERT_TRUE(launcher_.request_running());
    ASSERT_FALSE(form.isNull()) << "the form went before its request finished";
    // Another click while the request runs opens no form.
    prompter_.answer_button(QMessageBox::Ok);
    launcher_.on_manual_review();
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].title, "请稍候");
    EXPECT_EQ(prompter_.calls()[1].text, "上一笔申请正在提交中，请稍候。");
    // Queued while the request still runs, ready for the success notice. The wait below ends once
    // that notice has taken the answer.
    prompter_.answer_button(QMessageBox::Ok);
    EXPECT_TRUE(QTest::qWaitFor([this] { return prompter_.pending_answers() == 0; }, 10000));
    wait_for_outcome();
    ASSERT_EQ(prompter_.calls().size(), 3u);
    EXPECT_EQ(prompter_.calls()[2].title, "提交成功");
    EXPECT_TRUE(form.isNull());
}

TEST_F(ManualReviewFlow, ReportExcerptIsTrimmedAndCutToItsFirst4000Characters)
{
    // That is 3999 characters plus one emoji, 4000 in all, but 4001 UTF-16 units in a QString
    // because the emoji takes two. A cut after 4000 units would split it, so the limit must count
    // whole characters. The two characters after it are dropped.
    const QString body = QString(3999, QChar(u'报')) + QStringLiteral("😀") + QStringLiteral("尾巴");
    EXPECT_EQ(ManualReviewLauncher::report_excerpt(QStringLiteral("  \n") + body + QStringLiteral("  ")),
              QString(3999, QChar(u'报')) + QStringLiteral("😀"));
    EXPECT_EQ(ManualReviewLauncher::report_excerpt(QStringLiteral(" \t\n ")), QString());

    // The leading line break would use up one of the 4000 characters if trimming came after the
    // cut.
    report_ = QStringLiteral("\n") + body;
    prompter_.answer_dialog([&](QDialog& dialog) {
        submit(as_form(dialog), QStringLiteral("wx"), QStringLiteral("复核"));
        wait_for_outcome();
        return dialog.result();
    });
    prompter_.answer_button(QMessageBox::Ok);
    launcher_.on_manual_review();
    ASSERT_EQ(applications(), 1u);
    const Json sent = Json::parse(server().requests_to("/api/quarvo/review/apply")[0].body);
    EXPECT_EQ(QString::fromStdString(sent.value("report_excerpt", "")),
              QString(3999, QChar(u'报')) + QStringLiteral("😀"));
}

TEST_F(ManualReviewFlow, PageDestroyedWhileARequestRunsLeavesItToEnd)
{
    server().set_review_delay(std::chrono::milliseconds(700));
    auto page = std::make_unique<QWidget>();
    // This launcher belongs to the page and is deleted with it. The fixture's own launcher_ takes
    // no part, so TearDown() does not wait for this request and the test has to.
    auto* launcher = new ManualReviewLauncher(*page, client_, [] { return QString(); }, page.get());
    QPointer<ManualReviewApplyWorker> worker;
    prompter_.answer_dialog([&](QDialog& dialog) {
        submit(as_form(dialog), QStringLiteral("wx"), QStringLiteral("复核"));
        worker = launcher->worker();
        return int(QDialog::Rejected);
    });
    launcher->on_manual_review();
    // The test proves something only if the request is still running when the page goes, hence the
    // delay and this fatal check.
    ASSERT_TRUE(worker && worker->isRunning());
    page.reset();  // would abort the process if it took the running request along
    ASSERT_FALSE(worker.isNull());
    // Without a parent the worker is not deleted along with the page. It has to disappear by
    // itself once it ends, as the last check expects.
    EXPECT_EQ(worker->parent(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000)) << "the ended worker stays behind";
}

// The tracing page in the main window: its button opens the form, and the
// window's close handling knows the review request.
class TracingPageReview : public test::ServiceWindowTest {};

TEST_F(TracingPageReview, ButtonOpensAFreshForm)
{
    QPushButton* button = window().quarvo_page()->manual_review_button();
    // Enabled by hand, which spares this test a whole trace.
    button->setEnabled(true);
    for (int click = 0; click < 2; ++click) {
        prompter_.answer_dialog([](QDialog& dialog) {
            auto& form = static_cast<ManualReviewDialog&>(dialog);
            EXPECT_TRUE(form.contact_input()->text().isEmpty());
            EXPECT_TRUE(form.appeal_input()->toPlainText().isEmpty());
            // Left behind on purpose: if the second click showed the same form again, its contact
            // field would hold this text and the check for an empty one would fail.
            form.contact_input()->setText(QStringLiteral("typed"));
            return int(QDialog::Rejected);
        });
        button->click();
    }
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].title, "申请人工深度研判");
    EXPECT_EQ(prompter_.calls()[1].text, "manualReviewDialog");
}

TEST_F(TracingPageReview, CloseNeitherWaitsForNorDestroysARunningRequest)
{
    // The reply has to stay out while the window is closed and then destroyed, since both steps
    // are about a request that is still running.
    server().set_review_delay(std::chrono::milliseconds(1500));
    window().show();
    QPushButton* button = window().quarvo_page()->manual_review_button();
    button->setEnabled(true);
    prompter_.answer_dialog([](QDialog& dialog) {
        auto& form = static_cast<ManualReviewDialog&>(dialog);
        form.contact_input()->setText(QStringLiteral("wx"));
        form.appeal_input()->setPlainText(QStringLiteral("复核"));
        form.submit_button()->click();
        return int(QDialog::Rejected);
    });
    button->click();
    ManualReviewLauncher& launcher = window().quarvo_page()->manual_review();
    // Confirms the starting point: with the request already over, closing would have nothing to
    // wait for and the test would pass without meaning.
    ASSERT_TRUE(launcher.request_running());
    close_without_waiting_for("the review request");
    destroy_window_with_request_running();
}

}  // namespace
}  // namespace tessivo::gui
