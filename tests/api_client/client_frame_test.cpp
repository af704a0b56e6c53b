// Construction, origins, the GET loop over candidate paths, time-outs and
// the identity header of every request.
#include "api_client/client_identity.h"
#include "api_client/pay_api_client.h"
#include "api_test_env.h"
#include "fake_transport.h"
#include "utils/errors.h"

#include <chrono>
#include <functional>

namespace tessivo::api_client::test {
namespace {

const std::string FALLBACK_ORIGIN = origin_of(split_url(DEFAULT_VERIFY_API_URL));

TEST(ServerAddress, ComesFromTheSettingsOrTheBuiltInAddress)
{
    struct Case {
        const char* label;
        std::optional<QByteArray> file;  // config.json bytes; none: no file
        QString expected;
    };
    const QString builtin = QString::fromUtf8(DEFAULT_VERIFY_API_URL);
    // Only a string with something left after trimming replaces the built-in address, and the trim
    // also removes the ideographic blank U+3000. A value of another type, a damaged file or a top
    // level that is no object falls back without an error.
    const Case cases[] = {
        {"no file", std::nullopt, builtin},
        {"trimmed", QByteArray(R"({"verify_api_url": "  http://h.example:81/x \t"})"),
         QStringLiteral("http://h.example:81/x")},
        {"ideographic blanks", QByteArray("{\"verify_api_url\": \"\u3000http://h.example\u3000\"}"),
         QStringLiteral("http://h.example")},
        {"number", QByteArray(R"({"verify_api_url": 5})"), builtin},
        {"true", QByteArray(R"({"verify_api_url": true})"), builtin},
        {"empty", QByteArray(R"({"verify_api_url": ""})"), builtin},
        {"blank", QByteArray(R"({"verify_api_url": "   "})"), builtin},
        {"damaged file", QByteArray("{not json"), builtin},
        {"not an object", QByteArray(R"(["http://h.example"])"), builtin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case keeps one case's config.json from being read by the next.
        tessivo::test::TempAppDir dir;
        if (c.file)
            dir.write_file(QStringLiteral("config.json"), *c.file);
        EXPECT_EQ(resolve_verify_api_url(), c.expected);
        EXPECT_EQ(PayApiClient().verify_url(), c.expected);
    }
}

TEST(ServerAddress, GivenAddressIsKeptUnchangedAndReadOnlyOnce)
{
    tessivo::test::TempAppDir dir;
    utils::save_app_config({{"verify_api_url", "http://from.settings"}});
    // An address passed in keeps its blanks, unlike one from the settings, which is trimmed.
    EXPECT_EQ(PayApiClient(QStringLiteral(" http://given ")).verify_url(), QStringLiteral(" http://given "));
    // An empty string counts as no address given, so the settings decide.
    EXPECT_EQ(PayApiClient(QString()).verify_url(), QStringLiteral("http://from.settings"));
    // The settings are read while the client is built: the address saved afterwards does not reach
    // this client, so a changed setting needs a new one.
    const PayApiClient client;
    utils::save_app_config({{"verify_api_url", "http://changed.later"}});
    EXPECT_EQ(client.verify_url(), QStringLiteral("http://from.settings"));
    EXPECT_EQ(client.timeout(), 10.0);
    EXPECT_EQ(PayApiClient(std::nullopt, 2.5).timeout(), 2.5);
}

TEST(PayBaseHost, KeepsSchemeAndAuthorityOrFallsBack)
{
    struct Case {
        const char* verify_url;
        std::string expected;
    };
    // The scheme is lower-cased but the host keeps its case, and user info and port stay in the
    // origin. The scheme itself is not restricted, so ftp passes. Without both a scheme and an
    // authority the fallback applies; "localhost:8080" has no "//" and therefore no authority.
    const Case cases[] = {
        {"https://Host.example:8443/a/b?q=1#frag", "https://Host.example:8443"},
        {"HTTPS://h.example", "https://h.example"},
        {"http://user:pw@h.example:81/", "http://user:pw@h.example:81"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"ftp://h.example/x", "ftp://h.example"},
        {"h.example/api", FALLBACK_ORIGIN},
        {"localhost:8080", FALLBACK_ORIGIN},
        {"http://", FALLBACK_ORIGIN},
        {"//h.example/x", FALLBACK_ORIGIN},
        {" \x01https://h.example/x", "https://h.example"},   // leading controls and blanks go
        {"http://h.ex\tam\nple/", "http://h.example"},       // tabs and line breaks go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verify_url);
        EXPECT_EQ(PayApiClient(QString::fromUtf8(c.verify_url))._pay_base_host(), c.expected);
    }
}

TEST(PayBaseHost, UnbalancedBracketRaisesAValueErrorFromEveryRequest)
{
    tessivo::test::TempAppDir dir;
    auto fake = std::make_shared<FakeTransport>();
    // The first address lacks the closing bracket and the second the opening one.
    for (const char* url : {"http://[::1/x", "http://::1]/x"}) {
        const PayApiClient client(QString::fromUtf8(url), 10.0, fake);
        EXPECT_THROW(client._pay_base_host(), ValueError);
        EXPECT_THROW(client.submit_evidence(QStringLiteral("a"), QStringLiteral("b")), ValueError);
        EXPECT_THROW(client.fetch_evidence_cert(QStringLiteral("a")), ValueError);
        EXPECT_THROW(client.query_quarvo_task(QStringLiteral("a")), ValueError);
        EXPECT_THROW(client.fetch_quarvo_task_history(), ValueError);
        // The empty arguments play no part: the address alone makes the call throw.
        EXPECT_THROW(client.submit_judicial_apply({}, {}, {}, {}), ValueError);
        EXPECT_THROW(client.submit_quarvo_manual_review_apply({}, {}), ValueError);
    }
    // The error comes before anything is handed to the transport.
    EXPECT_TRUE(fake->requests().empty());
}

// Each operation, run on a client, with the paths it may ask for.
struct Operation {
    const char* name;
    std::function<void(const PayApiClient&)> run;
    // Zero leaves the client's own time-out in force, however short it is.
    double floor;          // the least time-out it uses
    bool carries_identity;  // sends the installation's identity header
};

std::vector<Operation> operations(const QString& image_path)
{
    // The path is captured by copy because the operations are run after this function has
    // returned.
    return {
        {"submit_evidence", [](const PayApiClient& c) { c.submit_evidence("ab", "a.png"); }, 0, false},
        {"fetch_evidence_cert", [](const PayApiClient& c) { c.fetch_evidence_cert("EV1"); }, 0, false},
        {"submit_quarvo_task", [image_path](const PayApiClient& c) { c.submit_quarvo_task(image_path); }, 30, true},
        {"query_quarvo_task", [](const PayApiClient& c) { c.query_quarvo_task("t1"); }, 15, true},
        {"fetch_quarvo_task_history", [](const PayApiClient& c) { c.fetch_quarvo_task_history(); }, 15, true},
        {"submit_judicial_apply", [](const PayApiClient& c) { c.submit_judicial_apply("u", "t", "截屏", "c"); }, 0, true},
        {"submit_quarvo_manual_review_apply", [](const PayApiClient& c) { c.submit_quarvo_manual_review_apply("c", "a"); }, 0, true},
        {"fetch_update_info", [](const PayApiClient& c) { c.fetch_update_info("1.0.0"); }, 0, false},
    };
}

// Replies that make every operation try all of its candidate paths.
void queue_failures(FakeTransport& fake)
{
    // An array is valid JSON but not an object, so even with status 200 it sends the operation on
    // to its next path. Replies left over do no harm, since each use has a transport of its own.
    for (int i = 0; i < 3; ++i)
        fake.queue_json(200, "[]");
}

TEST(TimeOuts, EachRequestUsesItsFloorOrTheClientsTimeOut)
{
    tessivo::test::TempAppDir dir;
    const QString image = dir.write_file(QStringLiteral("a.png"), "png");
    // The values lie on different sides of the floors 15 and 30. With 20.5 the upload waits 30 but
    // the task query 20.5; with 0.5 the query is raised to 15, while an operation with floor 0
    // keeps 0.5.
    for (const double client_timeout : {10.0, 45.0, 20.5, 0.5}) {
        for (const Operation& op : operations(image)) {
            SCOPED_TRACE(std::string(op.name) + " with " + std::to_string(client_timeout));
            auto fake = std::make_shared<FakeTransport>();
            queue_failures(*fake);
            const PayApiClient client(QStringLiteral("http://127.0.0.1:9"), client_timeout, fake);
            try {
                op.run(client);
            } catch (const RuntimeError&) {
                // the upload raises when no path gave an object
            }
            const auto requests = fake->requests();
            // Without this check, an operation that sent nothing would pass, because the loop
            // below would have nothing to compare.
            ASSERT_FALSE(requests.empty());
            // Exact comparison of the doubles works because the larger value is passed on
            // unchanged.
            for (const HttpRequest& r : requests)
                EXPECT_EQ(r.timeout_seconds, std::max(client_timeout, op.floor)) << r.url;
        }
    }
}

// However many paths an operation tries, its time-out bounds them together:
// every exchange of one call carries the same deadline, the time-out after
// the call began, while each exchange keeps the time-out as its connect and
// stall limit.
TEST(TimeOuts, OneDeadlineBoundsAllPathsOfAnOperation)
{
    tessivo::test::TempAppDir dir;
    const QString image = dir.write_file(QStringLiteral("a.png"), "png");
    for (const double client_timeout : {10.0, 0.5}) {
        for (const Operation& op : operations(image)) {
            SCOPED_TRACE(std::string(op.name) + " with " + std::to_string(client_timeout));
            auto fake = std::make_shared<FakeTransport>();
            queue_failures(*fake);
            const PayApiClient client(QStringLiteral("http://127.0.0.1:9"), client_timeout, fake);
            // The client reads the clock somewhere between this reading and the one after the
            // call, so its deadline must lie between the two readings plus the time-out. For a
            // client time-out of 0.5 and a floor of 15, that is 15 seconds after each.
            const auto before = std::chrono::steady_clock::now();
            try {
                op.run(client);
            } catch (const RuntimeError&) {
            }
            const auto after = std::chrono::steady_clock::now();
            const auto requests = fake->requests();
            ASSERT_FALSE(requests.empty());
            const double total = std::max(client_timeout, op.floor);
            // The clock counts in whole ticks, so fractional seconds such as 0.5 need an explicit
            // cast before they can be added to a time point.
            const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(total));
            for (const HttpRequest& r : requests) {
                ASSERT_TRUE(r.deadline.has_value()) << r.url;
                // Equal deadlines show that a later path gets only the time that is left, not a
                // fresh allowance.
                EXPECT_EQ(*r.deadline, *requests.front().deadline) << r.url;
                EXPECT_GE(*r.deadline, before + span) << r.url;
                EXPECT_LE(*r.deadline, after + span) << r.url;
                EXPECT_EQ(r.timeout_seconds, total) << r.url;
            }
        }
    }
    // A second call starts with a deadline of its own.
    auto fake = std::make_shared<FakeTransport>();
    const PayApiClient client(QStringLiteral("http://127.0.0.1:9"), 10.0, fake);
    client.fetch_evidence_cert("EV1");
    client.fetch_evidence_cert("EV1");
    const auto requests = fake->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Equality is allowed because both calls may begin within the same clock tick.
    EXPECT_GE(*requests[1].deadline, *requests[0].deadline);
}

// A server that accepts and never answers costs the operation's time-out
// once: no other path is asked after a time-out, while a path that answered
// badly still moves on to the next.
TEST(TimeOuts, ASilentServerIsAskedOnce)
{
    tessivo::test::TempAppDir dir;
    const QString image = dir.write_file(QStringLiteral("a.png"), "png");
    for (const Operation& op : operations(image)) {
        // The update check may ask another address, within the same deadline.
        if (std::string(op.name) == "fetch_update_info")
            continue;
        SCOPED_TRACE(op.name);
        auto fake = std::make_shared<FakeTransport>();
        // More than one silent reply is queued so that an operation which wrongly went on would
        // meet another time-out and show up in the request count.
        for (int i = 0; i < 3; ++i) {
            HttpResponse silent;
            silent.error = "请求超时，服务器长时间没有响应";
            // The flag tells a time-out from other request errors, after which the next path is
            // still asked, as the dropped reply in the GET loop cases shows.
            silent.timed_out = true;
            fake->queue(silent);
        }
        const PayApiClient client(QStringLiteral("http://127.0.0.1:9"), 10.0, fake);
        try {
            op.run(client);
        } catch (const RuntimeError&) {
        }
        EXPECT_EQ(fake->requests().size(), 1u);
    }
    // The counterpart: replies that arrive but are unusable must not stop the walk through the
    // paths.
    auto answered = std::make_shared<FakeTransport>();
    queue_failures(*answered);
    PayApiClient(QStringLiteral("http://127.0.0.1:9"), 10.0, answered).fetch_quarvo_task_history();
    EXPECT_GT(answered->requests().size(), 1u);
}

TEST(NetworkFailure, IsAReplyMadeHereForAnExchangeWithoutReply)
{
    // A network failure needs both the number -1 as code and a detail that is not empty. A
    // rejection with code -1 but no detail is not one, nor is a reply with the text "-1" or a
    // server reply that happens to carry a detail.
    const std::pair<Json, bool> cases[] = {
        {Json{{"code", -1}, {"message", "网络请求失败: x"}, {"detail", "Couldn't connect"}}, true},
        {Json{{"code", -1}, {"message", "名额已满"}}, false},
        {Json{{"code", -1}, {"message", "m"}, {"detail", ""}}, false},
        {Json{{"code", 500}, {"detail", "server text"}}, false},
        {Json{{"code", "-1"}, {"detail", "x"}}, false},
        {Json::array(), false},
    };
    for (const auto& [reply, network] : cases)
        EXPECT_EQ(is_network_failure(reply), network) << reply.dump();
}

class TimeOutsOnTheWire : public StandInTest {};

// A silent server holds the operation for its time-out once, not once per
// path: the path after a timed-out one is never asked.
TEST_F(TimeOutsOnTheWire, ASilentServerUsesUpTheTimeOutOnce)
{
    // The delay of 20 seconds is far beyond the limits of 0.5 used below, so the client gives up
    // long before a reply is due.
    for (const char* path : {"/api/x", "/x"})
        server.script_reply(path, ScriptedReply::json({{"code", 200}}).after(std::chrono::seconds(20)));
    // The 0.5 passed to the loop counts here, not the 10 seconds of the client.
    const GetJsonResult result = client(10.0)._get_json_candidates({"/api/x", "/x"}, {}, 0.5);
    EXPECT_FALSE(result.body.has_value());
    EXPECT_EQ(result.message, "请求超时，服务器长时间没有响应");
    EXPECT_EQ(server.requests_to("/api/x").size(), 1u);
    EXPECT_TRUE(server.requests_to("/x").empty());

    server.script_reply("/api/evidence/cert", ScriptedReply::json({{"code", 200}}).after(std::chrono::seconds(20)));
    // The certificate lookup has no floor, so the client's 0.5 seconds apply unchanged.
    const Json reply = client(0.5).fetch_evidence_cert("EV1");
    EXPECT_EQ(reply["code"], -1);
    EXPECT_EQ(reply["message"], "网络请求失败: 请求超时，服务器长时间没有响应");
    // The time-out reply must also carry a detail, or callers could not tell it from a rejection
    // by the server.
    EXPECT_TRUE(is_network_failure(reply));
}

TEST(TimeOuts, GetLoopTimeOutReplacesTheClientsOwn)
{
    tessivo::test::TempAppDir dir;
    // One value lies above the client's 10 seconds and one below. Both must arrive as given,
    // because the loop takes its argument as it is and does not pick the larger; applying a floor
    // is left to the operations.
    for (const double given : {15.0, 5.0}) {
        auto fake = std::make_shared<FakeTransport>();
        queue_failures(*fake);
        const PayApiClient client(QStringLiteral("http://127.0.0.1:9"), 10.0, fake);
        client._get_json_candidates({"/api/x", "/x"}, {}, given);
        const auto requests = fake->requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const HttpRequest& r : requests)
            EXPECT_EQ(r.timeout_seconds, given);
    }
    auto fake = std::make_shared<FakeTransport>();
    // With no time-out argument the loop uses the client's own 7 seconds.
    PayApiClient(QStringLiteral("http://127.0.0.1:9"), 7.0, fake)._get_json_candidates({"/a"}, {});
    EXPECT_EQ(fake->requests().at(0).timeout_seconds, 7.0);
}

TEST(Identity, RemoteServiceRequestsCarryItInAHeaderOnly)
{
    tessivo::test::TempAppDir dir;
    const QString image = dir.write_file(QStringLiteral("a.png"), "png");
    const std::string id = client_identity();
    for (const Operation& op : operations(image)) {
        SCOPED_TRACE(op.name);
        auto fake = std::make_shared<FakeTransport>();
        queue_failures(*fake);
        try {
            op.run(PayApiClient(QStringLiteral("http://127.0.0.1:9"), 10.0, fake));
        } catch (const RuntimeError&) {
        }
        for (const HttpRequest& r : fake->requests()) {
            bool found = false;
            // Each header found must be the identity header, so an operation that does not carry
            // it must send an empty header list.
            for (const auto& [name, value] : r.headers) {
                EXPECT_EQ(name, CLIENT_ID_HEADER);
                EXPECT_EQ(value, id);
                found = true;
            }
            EXPECT_EQ(found, op.carries_identity) << r.url;
            // The identity must not leak into the address or the body. An empty identity would
            // fail here too, since an empty string is found at position 0.
            EXPECT_EQ(r.url.find(id), std::string::npos) << r.url;
            EXPECT_EQ(r.body.find(id), std::string::npos);
        }
    }
}

class GetLoopTest : public StandInTest {};

TEST_F(GetLoopTest, InterpretsTheRepliesOfEachCandidate)
{
    struct Case {
        const char* label;
        std::vector<ScriptedReply> first, second;
        int status;
        std::optional<Json> body;
        std::string message;
        bool second_tried;
    };
    const std::string page(1000, 'x');
    // The character takes three bytes in UTF-8, so the text has 3000 bytes. Cutting to 300
    // characters keeps 900 bytes, where a cut at 300 bytes would keep just 100 characters.
    const std::string wide = repeat("中", 1000);
    // An object ends the loop whatever its HTTP status, and that status is returned with it.
    // Anything else moves on to the next path. If no candidate gives an object, the status is 0,
    // even after a 502, the body is absent and the message describes the last candidate, so a
    // dropped first exchange leaves no trace once the second answers with an empty body.
    const Case cases[] = {
        {"html 404 then object", {ScriptedReply::text("<html>404</html>", 404)},
         {ScriptedReply::json({{"code", 200}, {"data", {{"items", Json::array()}}}})}, 200,
         Json{{"code", 200}, {"data", {{"items", Json::array()}}}}, "", true},
        {"object with 500 ends the loop", {ScriptedReply::json({{"code", 500}, {"msg", "busy"}}, 500)},
         {ScriptedReply::json({{"code", 200}})}, 500, Json{{"code", 500}, {"msg", "busy"}}, "", false},
        {"object with 404 ends the loop", {ScriptedReply::json({{"code", 404}}, 404)}, {}, 404,
         Json{{"code", 404}}, "", false},
        {"arrays", {ScriptedReply::json(Json::array())}, {ScriptedReply::json(Json::array({1}))}, 0,
         std::nullopt, "响应格式无效", true},
        {"scalar values", {ScriptedReply::json(7)}, {ScriptedReply::json(nullptr)}, 0,
         std::nullopt, "响应格式无效", true},
        {"request error then empty body", {ScriptedReply::dropped()}, {ScriptedReply::empty()}, 0,
         std::nullopt, "非 JSON 响应", true},
        {"long text is cut to 300 characters", {ScriptedReply::empty(500)},
         {ScriptedReply::text(page, 502)}, 0, std::nullopt, page.substr(0, 300), true},
        {"cut counts characters, not bytes", {ScriptedReply::empty(500)},
         {ScriptedReply::text(wide, 200, "text/plain; charset=utf-8")}, 0, std::nullopt,
         repeat("中", 300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // When the first path ends the loop, the reply scripted for the second is never fetched.
        // Clearing scripts and requests keeps it out of the next case and lets the counts below
        // cover this case alone.
        server.clear_scripts();
        server.clear_requests();
        for (const auto& r : c.first)
            server.script_reply("/api/loop", r);
        for (const auto& r : c.second)
            server.script_reply("/loop", r);
        const GetJsonResult result = client()._get_json_candidates({"/api/loop", "/loop"}, {});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(server.requests_to("/api/loop").size(), 1u);
        EXPECT_EQ(server.requests_to("/loop").size(), c.second_tried ? 1u : 0u);
    }
}

TEST_F(GetLoopTest, SendsFormEncodedParametersInOrder)
{
    server.script_reply("/api/q", ScriptedReply::json({{"code", 200}}));
    client()._get_json_candidates({"/api/q", "/q"},
                                  {{"task_id", "a b&c=d/中"}, {"limit", "10"}, {"x~_.-", "*"}});
    const auto recorded = server.requests_to("/api/q");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    // A blank becomes "+", while "&", "=" and "/" are escaped so that they cannot split the query.
    // The Chinese character is escaped as its three UTF-8 bytes, and "~_.-" stays plain although
    // "*" does not.
    EXPECT_EQ(recorded[0].query, "task_id=a+b%26c%3Dd%2F%E4%B8%AD&limit=10&x~_.-=%2A");
    EXPECT_EQ(recorded[0].query_value("task_id"), "a b&c=d/中");
}

TEST_F(GetLoopTest, TrailingSlashesOfTheOriginAreDropped)
{
    server.script_reply("/api/q", ScriptedReply::json({{"code", 200}}));
    // The path and query of the configured address are dropped, so the request goes to /api/q
    // directly under the origin.
    const PayApiClient c(qs(server.base_url() + "/ignored/path?x=1"), 5.0);
    EXPECT_EQ(c._get_json_candidates({"/api/q"}, {}).status, 200);
    EXPECT_EQ(server.requests_to("/api/q").size(), 1u);
}

TEST(GetLoop, ClosedPortGivesTheErrorTextOfTheLastCandidate)
{
    tessivo::test::TempAppDir dir;
    const PayApiClient client(qs(closed_port_url()), 2.0);
    const GetJsonResult result = client._get_json_candidates({"/api/q", "/q"}, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.body);
    // The wording depends on the transport, so the test asks only that there is a text.
    EXPECT_FALSE(result.message.empty());
}

TEST(GetLoop, AddressWithoutSchemeUsesTheFallbackOrigin)
{
    tessivo::test::TempAppDir dir;
    auto fake = std::make_shared<FakeTransport>();
    // No scheme means no usable origin, so the whole address is set aside, its host and path
    // included, and the requests go to the fallback.
    const PayApiClient client(QStringLiteral("h.example/api"), 10.0, fake);
    client.query_quarvo_task(QStringLiteral("t"));
    client.fetch_quarvo_task_history(3);
    const auto requests = fake->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, FALLBACK_ORIGIN + "/api/quarvo/task/query?task_id=t");
    EXPECT_EQ(requests[1].url, FALLBACK_ORIGIN + "/api/quarvo/task/history?limit=3");
}

}  // namespace
}  // namespace tessivo::api_client::test
