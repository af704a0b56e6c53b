// The tracing, history and seeding behaviours the stand-in server can be set to.
#include "server_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tessivo::local_server;
using tessivo::local_server::testing::Json;
using tessivo::local_server::testing::LocalServerTest;

namespace {

using TracingStatesTest = LocalServerTest;

TEST_F(TracingStatesTest, TaskFinishesOnlyOnceItsPendingSecondsHavePassed)
{
    // No polls are required, so the time alone decides when the task finishes.
    server.set_tracing_pending_polls(0);
    server.set_tracing_pending_seconds(3600);
    const std::string task_id = calls().submit_image("img", "me")["data"]["task_id"];
    std::string previous;
    for (int i = 0; i < 3; ++i) {
        const Json reply = calls().query(task_id, "me");
        EXPECT_EQ(reply["code"], 202);
        const std::string message = reply["data"]["message"];
        // rfind with position 0 matches only at the start, so this tests for a prefix. In the
        // first round previous is empty and any message passes.
        EXPECT_EQ(message.rfind(previous, 0), 0u) << "the message only grows";
        previous = message;
    }
    EXPECT_EQ(calls().history("me")["data"]["items"][0]["status"], "processing");

    // The seconds count from the submission: a shorter wait that has passed ends it.
    server.set_tracing_pending_seconds(0.2);
    // The 300 ms exceed the 0.2 s wait by themselves, so the result does not depend on how long
    // the queries above took.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Json done = calls().query(task_id, "me");
    EXPECT_EQ(done["code"], 200);
    EXPECT_EQ(done["data"]["status"], "success");
    // The final message also starts with the last pending one, so text already shown to a user is
    // extended and not replaced.
    EXPECT_EQ(done["data"]["message"].get<std::string>().rfind(previous, 0), 0u);
}

TEST_F(TracingStatesTest, PendingPollsAndSecondsMustBothHavePassed)
{
    server.set_tracing_pending_polls(2);
    server.set_tracing_pending_seconds(0.05);
    const std::string task_id = calls().submit_image("img", "me")["data"]["task_id"];
    // The 0.05 s are over before the first query, so only the poll count still holds the task
    // back: two replies of 202, then 200.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls().query(task_id, "me")["code"], 202);
    EXPECT_EQ(calls().query(task_id, "me")["code"], 202);
    EXPECT_EQ(calls().query(task_id, "me")["code"], 200);
}

TEST_F(TracingStatesTest, ReportHasTheConfiguredShape)
{
    // The flags say which parts of the report must be filled and whether history offers the task
    // for export. Layers alone are enough for an export.
    struct Case {
        const char* name;
        TracingReport shape;
        bool has_markdown;
        bool has_layers;
        bool exportable;
    };
    const Case cases[] = {
        {"complete", TracingReport::Complete, true, true, true},
        {"layers only", TracingReport::LayersOnly, false, true, true},
        {"empty", TracingReport::Empty, false, false, false},
    };
    server.set_tracing_pending_polls(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_tracing_report(c.shape);
        // Each shape needs an image of its own, because an image traced before is answered from
        // its earlier result.
        const std::string image = std::string("image of ") + c.name;
        const std::string task_id = calls().submit_image(image, "me")["data"]["task_id"];
        const Json polled = calls().query(task_id, "me")["data"]["report"];
        // The same bytes again are answered at submission, without a query. Both ways to a report
        // must give the same shape.
        const Json cached = calls().submit_image(image, "me")["data"]["report"];
        for (const Json& report : {polled, cached}) {
            ASSERT_TRUE(report.is_object());
            // A missing field and an empty one count alike. contains() comes first because reading
            // a missing key of a const Json with [] is undefined.
            EXPECT_EQ(report.contains("report_markdown") && !report["report_markdown"].get<std::string>().empty(),
                      c.has_markdown);
            EXPECT_EQ(report.contains("layers") && !report["layers"].empty(), c.has_layers);
        }
        // Entry 0 is the repeated submission, as history comes newest first; entry 1 is the task
        // that was traced and queried.
        EXPECT_EQ(calls().history("me")["data"]["items"][1]["exportable"], c.exportable);
    }
}

TEST_F(TracingStatesTest, FinishedTaskSendsUnreadyRepliesBeforeItsReport)
{
    // One pending poll and two unready replies give the sequence 202, 200 with an empty report,
    // 200 with an empty report, then 200 with the full one. A client therefore cannot take
    // "success" alone as a sign that the report is there.
    server.set_tracing_pending_polls(1);
    server.set_tracing_unready_replies(2);
    const std::string task_id = calls().submit_image("img", "me")["data"]["task_id"];
    EXPECT_EQ(calls().query(task_id, "me")["code"], 202);
    for (int i = 0; i < 2; ++i) {
        const Json reply = calls().query(task_id, "me");
        EXPECT_EQ(reply["code"], 200);
        EXPECT_EQ(reply["data"]["status"], "success");
        EXPECT_EQ(reply["data"]["report"]["report_markdown"], "");
        EXPECT_TRUE(reply["data"]["report"]["layers"].empty());
    }
    const Json ready = calls().query(task_id, "me");
    EXPECT_FALSE(ready["data"]["report"]["report_markdown"].get<std::string>().empty());
    // Once the report has been handed out it stays available; the unready replies do not start
    // over.
    EXPECT_FALSE(calls().query(task_id, "me")["data"]["report"]["report_markdown"].get<std::string>().empty());
}

TEST_F(TracingStatesTest, SubmitIsRefusedWithTheConfiguredCodeAndMessage)
{
    struct Case {
        int code;
        std::string message;
        std::string expected;
    };
    // An empty message selects the default text for the code, and a given one replaces it.
    const Case cases[] = {
        {402, "", "溯源额度不足，请充值后再试"},
        {403, "", "当前客户端无权使用溯源服务"},
        {402, "余额为零", "余额为零"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        server.set_tracing_refusal(c.code, c.message);
        for (const char* path : {"/api/quarvo/task/submit", "/quarvo/task/submit"}) {
            httplib::MultipartFormDataItems items = {{"image", "img", "a.png", "application/octet-stream"}};
            // The request is posted directly because both the HTTP status and the code in the body
            // are compared, on either path.
            const auto result = client().Post(path, {{CLIENT_HEADER, "me"}}, items);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.code);
            const Json reply = body_of(result);
            EXPECT_EQ(reply["code"], c.code);
            EXPECT_EQ(reply["msg"], c.expected);
        }
    }
    EXPECT_TRUE(calls().history("me")["data"]["items"].empty()) << "a refused submit keeps no task";
    // Code 0 lifts the refusal, and submissions are accepted again.
    server.set_tracing_refusal(0);
    EXPECT_EQ(calls().submit_image("img", "me")["data"]["status"], "pending");
    // A code that is not supported is rejected when it is set, not when a request arrives.
    EXPECT_THROW(server.set_tracing_refusal(500), std::invalid_argument);
}

TEST_F(TracingStatesTest, HistoryFailsAsConfigured)
{
    // One task is kept from the start, so the end of the test can show that the failures lost
    // nothing.
    calls().submit_image("img", "me");
    server.set_history_failure(HistoryFailure::HttpError);
    for (const char* path : {"/api/quarvo/task/history?limit=10", "/quarvo/task/history?limit=10"}) {
        const auto result = client().Get(path, {{CLIENT_HEADER, "me"}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 503);
        // With exceptions turned off, parse returns a discarded value for text that is not JSON.
        // The body must be plain text here, unlike the JSON reply of the ErrorCode failure below.
        EXPECT_TRUE(Json::parse(result->body, nullptr, false).is_discarded()) << result->body;
        EXPECT_EQ(result->body, "溯源历史服务暂不可用");
    }
    server.set_history_failure(HistoryFailure::ErrorCode);
    Json reply = calls().history("me");
    EXPECT_EQ(reply["code"], 500);
    EXPECT_EQ(reply["msg"], "溯源历史加载失败：服务繁忙");
    EXPECT_FALSE(reply.contains("data"));
    server.set_history_failure(HistoryFailure::ErrorCode, "维护中");
    EXPECT_EQ(calls().history("me")["msg"], "维护中");

    server.set_history_failure(HistoryFailure::None);
    reply = calls().history("me");
    EXPECT_EQ(reply["code"], 200);
    EXPECT_EQ(reply["data"]["items"].size(), 1u);
}

TEST_F(TracingStatesTest, SeededHistoryComesOnceForEachNewIdentity)
{
    server.set_history_seed(true);
    // The first request of an identity creates its seed, so this very reply already holds the
    // three entries.
    const Json items = calls().history("first")["data"]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["status"], "pending");
    EXPECT_EQ(items[1]["status"], "failed");
    EXPECT_EQ(items[2]["status"], "success");
    EXPECT_EQ(items[2]["exportable"], true);
    EXPECT_EQ(items[1]["exportable"], false);
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    // The seeded times lie strictly in the past, in whole seconds, so a task submitted now sorts
    // ahead of them.
    EXPECT_LT(items[0]["create_time"].get<long long>(), now);
    EXPECT_GT(items[0]["create_time"], items[1]["create_time"]);
    EXPECT_GT(items[1]["create_time"], items[2]["create_time"]);

    // The finished one hands out its report, the failed one fails; both belong to the caller.
    const Json report = calls().query(items[2]["task_id"], "first");
    EXPECT_EQ(report["code"], 200);
    EXPECT_FALSE(report["data"]["report"]["report_markdown"].get<std::string>().empty());
    EXPECT_EQ(calls().query(items[1]["task_id"], "first")["code"], 500);
    EXPECT_EQ(calls().query(items[2]["task_id"], "someone-else")["code"], 404);

    // A new task comes first; the seed is not repeated.
    const std::string task_id = calls().submit_image("img", "first")["data"]["task_id"];
    const Json after = calls().history("first")["data"]["items"];
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0]["task_id"], task_id);

    // Another identity gets its own seed on its first tracing request of any kind.
    calls().submit_image("other image", "second");
    // The submission was this identity's first request, so three seeded entries and its own task
    // make four.
    EXPECT_EQ(calls().history("second")["data"]["items"].size(), 4u);

    server.set_history_seed(false);
    EXPECT_TRUE(calls().history("third")["data"]["items"].empty());
}

TEST_F(TracingStatesTest, UnusableIdentityIsRefused)
{
    // 129 characters are one over the limit, and the 128 accepted below are exactly at it. The
    // other name is short enough but contains a space.
    for (const std::string& owner : {std::string(129, 'a'), std::string("with space")}) {
        EXPECT_EQ(calls().history(owner)["code"], 400);
        EXPECT_EQ(calls().submit_image("img", owner)["code"], 400);
    }
    EXPECT_EQ(calls().history(std::string(128, 'a'))["code"], 200);
}

}  // namespace
