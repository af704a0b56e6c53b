// The workers of the service requests against the stand-in server: the
// judicial-forensics and manual-review applications and the update check.
// Each run ends with exactly one of its outcome signals (the update check
// with none when its address cannot be used).
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "api_client/pay_api_client.h"
#include "gui/workers/application_reply.h"
#include "gui/workers/judicial_apply_worker.h"
#include "gui/workers/manual_review_worker.h"
#include "gui/workers/update_check_worker.h"
#include "local_server/local_server.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using local_server::ApplicationFailure;
using local_server::ScriptedReply;
using Json = utils::Json;
using test::run_to_end;

// One application worker's outcome: "ok", or "error:" and the message.
template <typename Worker>
QStringList outcomes(Worker& worker)
{
    // Both spies are connected before the run, because a QSignalSpy only records what is emitted
    // after its construction. They keep every emission, so a worker that signals twice shows up as
    // two entries.
    QSignalSpy ok(&worker, &Worker::finished_ok);
    QSignalSpy error(&worker, &Worker::finished_error);
    run_to_end(worker);
    QStringList seen;
    // Successes are listed before errors, whatever order they were emitted in. The tests therefore
    // rely on the number of entries and their text, not on the order between the two signals.
    for (int i = 0; i < ok.count(); ++i)
        seen << QStringLiteral("ok");
    for (const QList<QVariant>& args : error)
        seen << QStringLiteral("error:") + args[0].toString();
    return seen;
}

// Googletest builds a new fixture for each test, so every test has its own env_ and with it its
// own server state. Within one test, the workers share that server, and failures or scripts set on
// it carry over from one call to the next.
class ServiceWorkers : public ::testing::Test {
protected:
    local_server::LocalServer& server() { return env_.server(); }
    api_client::PayApiClient client()
    {
        return env_.client();
    }
    // The worker lives only for this call. Calling it again in a loop starts a fresh worker with a
    // fresh client against the same server.
    QStringList judicial(const JudicialRequest& request)
    {
        JudicialForensicsApplyWorker worker(request, client());
        return outcomes(worker);
    }
    QStringList review(const QString& excerpt = QStringLiteral("报告摘要"))
    {
        ManualReviewApplyWorker worker(QStringLiteral("wx_seller"), QStringLiteral("请复核"), excerpt, client());
        return outcomes(worker);
    }

    test::ServerAppDir env_;
};

// The blanks around web_url are deliberate: the acceptance test expects the address to arrive
// without them, while the other three values arrive as written here.
const JudicialRequest REQUEST{.web_url = QStringLiteral(" https://shop.example.com/item/1 "),
                              .title = QStringLiteral("盗图取证"),
                              .request_type = QStringLiteral("截屏"),
                              .contact_info = QStringLiteral("13800000000")};

TEST_F(ServiceWorkers, AcceptedJudicialRequestSendsTheFourValues)
{
    // Joining with '|' checks text and count at once: a single success gives "ok", two would give
    // "ok|ok" and no signal an empty string.
    EXPECT_EQ(judicial(REQUEST).join('|'), "ok");
    const auto requests = server().requests_to("/api/evobtain/apply");
    ASSERT_EQ(requests.size(), 1u);
    const Json body = Json::parse(requests[0].body);
    // The default "" lets an absent key fail the comparison instead of throwing. The expected
    // address is the trimmed form of REQUEST.web_url.
    EXPECT_EQ(body.value("web_url", ""), "https://shop.example.com/item/1");
    EXPECT_EQ(body.value("title", ""), "盗图取证");
    EXPECT_EQ(body.value("request_type", ""), "截屏");
    EXPECT_EQ(body.value("contact_info", ""), "13800000000");
}

TEST_F(ServiceWorkers, JudicialFailuresCarryTheServersOrTheClientsText)
{
    // expected is only a prefix. For the HTTP 500 and non-JSON cases the words after the colon are
    // left open, and only the status number ahead of them is fixed.
    struct Case {
        ApplicationFailure failure;
        const char* message;
        QString expected;
    };
    const std::vector<Case> cases = {
        {ApplicationFailure::ErrorCode, "今日取证名额已满", QStringLiteral("error:今日取证名额已满")},
        {ApplicationFailure::Http500, "", QStringLiteral("error:HTTP 500：")},
        {ApplicationFailure::NotJson, "", QStringLiteral("error:HTTP 200：")},
    };
    for (const Case& item : cases) {
        server().set_judicial_failure(item.failure, item.message);
        const QStringList seen = judicial(REQUEST);
        // This must be an ASSERT, since seen[0] below would be out of range if the worker had
        // ended without a signal.
        ASSERT_EQ(seen.size(), 1) << item.message;
        EXPECT_TRUE(seen[0].startsWith(item.expected)) << seen[0].toStdString();
    }
}

// How a reply reads: only the number 200 accepts; the refusal text is the
// message, else the msg, else the fixed text.
TEST(ApplicationReply, AcceptanceAndRefusalText)
{
    struct Case {
        Json reply;
        bool accepted;
        QString refusal;
    };
    // The refusal text is worked out even for accepted replies, which is why {"code": 200} expects
    // the fixed text. An empty or null message counts as absent: with "" the msg is used, with
    // null and no msg the fixed text. The number 7 is turned into "7", and a reply that is an
    // array is refused with the fixed text.
    const std::vector<Case> cases = {
        {{{"code", 200}}, true, QStringLiteral("提交失败")},
        {{{"code", 200.0}}, true, QStringLiteral("提交失败")},
        {{{"code", "200"}, {"msg", "X"}}, false, QStringLiteral("X")},
        {{{"code", true}}, false, QStringLiteral("提交失败")},
        {{{"code", -1}, {"message", "M"}}, false, QStringLiteral("M")},
        {{{"code", 500}, {"message", ""}, {"msg", "稍后再试"}}, false, QStringLiteral("稍后再试")},
        {{{"code", 500}, {"message", "拒绝"}, {"msg", "别的"}}, false, QStringLiteral("拒绝")},
        {{{"code", 500}, {"message", nullptr}}, false, QStringLiteral("提交失败")},
        {{{"code", 403}, {"message", 7}}, false, QStringLiteral("7")},
        {Json::array(), false, QStringLiteral("提交失败")},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(application_accepted(item.reply), item.accepted) << item.reply.dump();
        EXPECT_EQ(application_refusal_message(item.reply), item.refusal) << item.reply.dump();
    }
}

// The same rules on replies that came through the server client.
TEST_F(ServiceWorkers, ScriptedRepliesReachTheUserAsTheRulesSay)
{
    struct Case {
        Json reply;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{{"code", 200}}, QStringLiteral("ok")},
        {{{"code", "200"}, {"msg", "X"}}, QStringLiteral("error:X")},
        {{{"code", 500}, {"msg", "稍后再试"}}, QStringLiteral("error:稍后再试")},
    };
    for (const Case& item : cases) {
        // Each endpoint is scripted with and without the /api prefix, so the client meets the same
        // reply whichever form it asks for.
        for (const char* path : {"/api/evobtain/apply", "/evobtain/apply", "/api/quarvo/review/apply",
                                 "/quarvo/review/apply"})
            server().script_reply(path, ScriptedReply::json(item.reply));
        const QString judicial_seen = judicial(REQUEST).join('|');
        const QString review_seen = review().join('|');
        // Scripted replies queue up per path. Those under a form of the path that was not asked
        // for would otherwise still be waiting and answer the next case, so they are dropped
        // before the results are compared.
        server().clear_scripts();
        EXPECT_EQ(judicial_seen, item.expected) << item.reply.dump();
        EXPECT_EQ(review_seen, item.expected) << item.reply.dump();
    }
}

TEST_F(ServiceWorkers, AcceptedReviewSendsContactRequestAndExcerpt)
{
    // Only the outer blanks of the excerpt are removed; the line break inside it has to survive,
    // as the last check shows.
    EXPECT_EQ(review(QStringLiteral("  报告\n第二段  ")).join('|'), "ok");
    const auto requests = server().requests_to("/api/quarvo/review/apply");
    ASSERT_EQ(requests.size(), 1u);
    const Json body = Json::parse(requests[0].body);
    EXPECT_EQ(body.value("contact_info", ""), "wx_seller");
    EXPECT_EQ(body.value("appeal_text", ""), "请复核");
    EXPECT_EQ(body.value("report_excerpt", ""), "报告\n第二段");
}

TEST_F(ServiceWorkers, ReviewFailureCarriesTheServersText)
{
    server().set_review_failure(ApplicationFailure::ErrorCode, "专员已满");
    EXPECT_EQ(review().join('|'), "error:专员已满");
}

TEST_F(ServiceWorkers, UnreachableServerIsAFailureWithTheClientsText)
{
    // The address is taken while the server still runs, and the client below is built from it
    // directly, so the worker calls a place where nothing listens any more.
    const std::string address = server().base_url();
    server().stop();
    ManualReviewApplyWorker worker(QStringLiteral("wx"), QStringLiteral("a"), QString(),
                                   api_client::PayApiClient(QString::fromStdString(address)));
    const QStringList seen = outcomes(worker);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith("error:")) << seen[0].toStdString();
    // "error:" is six characters long, so a longer entry proves that a message follows the prefix.
    EXPECT_GT(seen[0].size(), 6);
}

// The update check: its address comes from the settings.
class UpdateCheckWorkerTest : public ServiceWorkers {
protected:
    void point_update_check_at(const std::string& address) { env_.point_update_check_at(address); }
    struct Outcome {
        std::vector<Json> results;
        int silent = 0;
    };
    // One check is one worker run. An Outcome with no results and silent at 0 means that neither
    // signal came, which the test of the unusable address depends on.
    Outcome check()
    {
        UpdateCheckWorker worker(QStringLiteral("1.1.0"), client());
        // As in outcomes(), the spies have to exist before the run starts, or early signals would
        // be missed.
        QSignalSpy result(&worker, &UpdateCheckWorker::result_ready);
        QSignalSpy silent(&worker, &UpdateCheckWorker::finished_silent);
        run_to_end(worker);
        Outcome outcome;
        for (const QList<QVariant>& args : result)
            outcome.results.push_back(args[0].value<Json>());
        outcome.silent = silent.count();
        return outcome;
    }
};

TEST_F(UpdateCheckWorkerTest, InformationIsHandedOnAsItCame)
{
    env_.point_update_check_at_server();
    const Json info = {{"version", "1.2.0"}, {"force_update", false}, {"changelog", "新功能"},
                       {"download_url", server().base_url() + local_server::INSTALLER_PATH}};
    server().set_update_info(info);
    const Outcome outcome = check();
    ASSERT_EQ(outcome.results.size(), 1u);
    // The whole object is compared, so a field that was dropped, renamed or converted on the way
    // through the worker would fail here.
    EXPECT_EQ(outcome.results[0], info);
    EXPECT_EQ(outcome.silent, 0);
    const auto requests = server().requests_to("/api/check_update");
    ASSERT_EQ(requests.size(), 1u);
}

TEST_F(UpdateCheckWorkerTest, NoInformationIsSilent)
{
    env_.point_update_check_at_server();
    // With nullopt the server has no update to offer. This still ends in a signal, the silent one,
    // unlike an address that cannot be used.
    server().set_update_info(std::nullopt);
    const Outcome outcome = check();
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_EQ(outcome.silent, 1);
}

TEST_F(UpdateCheckWorkerTest, AnAddressThatCannotBeSplitEndsWithoutASignal)
{
    // The bracket that opens the IPv6 host is never closed, so no host can be taken from this
    // address.
    point_update_check_at("http://[::1/api/check_update");
    const Outcome outcome = check();
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_EQ(outcome.silent, 0);
    // The list covers every path, so this shows that the run ended before anything was sent to the
    // server.
    EXPECT_TRUE(server().requests().empty());
}

}  // namespace
}  // namespace tessivo::gui
