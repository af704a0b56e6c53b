// The stand-in server, exercised over HTTP with an independent client.
#include "server_calls.h"

#include "utils/app_version.h"

#include <gtest/gtest.h>

#include <thread>

using tessivo::local_server::CertificateFormat;
using tessivo::local_server::CLIENT_HEADER;
using tessivo::local_server::LocalServer;
using tessivo::local_server::ScriptedReply;
using tessivo::local_server::testing::Json;
using tessivo::local_server::testing::LocalServerTest;

namespace {

// Submits once at each path form, so the rising block height shows that both forms draw on one
// sequence.
TEST_F(LocalServerTest, EvidenceGetsIdentifierTransactionAndGrowingBlockHeight)
{
    const Json first = post_json("/api/evidence", {{"file_hash", "ab12"}, {"filename", "a.png"}});
    const Json second = post_json("/evidence", {{"file_hash", "cd34"}, {"filename", "b.png"}});
    for (const Json& reply : {first, second}) {
        EXPECT_EQ(reply["code"], 200);
        EXPECT_FALSE(reply["data"]["evid"].get<std::string>().empty());
        EXPECT_EQ(reply["data"]["tx_id"].get<std::string>().size(), 66u);
    }
    EXPECT_NE(first["data"]["evid"], second["data"]["evid"]);
    EXPECT_LT(first["data"]["block_height"].get<long long>(),
              second["data"]["block_height"].get<long long>());
    // Without a file_hash the submission is refused through the code in the body.
    EXPECT_EQ(post_json("/api/evidence", {{"filename", "a.png"}})["code"], 400);
}

TEST_F(LocalServerTest, CertificateAddressAppearsAfterTheConfiguredLookups)
{
    // With 3, three lookups give an empty address and the fourth gives the real one. With 0 the
    // inner loop is skipped and the first lookup must already succeed.
    for (int ready_after : {0, 1, 3}) {
        SCOPED_TRACE(ready_after);
        server.set_certificate_ready_after(ready_after);
        // Each round submits new evidence, and lookups are counted per identifier. With one shared
        // count, the lookup of the round with 0 would already satisfy the round with 1.
        const std::string ev_id = submit_evidence();
        for (int i = 0; i < ready_after; ++i) {
            const Json reply = get("/api/evidence/cert?evId=" + ev_id);
            EXPECT_EQ(reply["code"], 200);
            EXPECT_EQ(reply["data"]["certUrl"], "");
        }
        // The last lookup uses the other path form, which must carry on the same count.
        const Json ready = get("/evidence/cert?evId=" + ev_id);
        EXPECT_EQ(ready["data"]["certUrl"],
                  server.base_url() + "/files/cert/" + ev_id + ".pdf");
    }
    EXPECT_EQ(get("/api/evidence/cert?evId=unknown")["code"], 404);
}

TEST_F(LocalServerTest, CertificateFilesAreServedInEachFormat)
{
    struct Case {
        CertificateFormat format;
        std::string suffix;
        std::string content_type;
        // The leading bytes that mark the file type, so that the content itself is checked and not
        // only its declared type.
        std::string magic;
    };
    const Case cases[] = {
        {CertificateFormat::Pdf, ".pdf", "application/pdf", "%PDF-"},
        {CertificateFormat::Png, ".png", "image/png", "\x89PNG"},
        {CertificateFormat::Jpeg, ".jpg", "image/jpeg", "\xff\xd8\xff"},
    };
    // Registers an identifier without a submission, which lets the test spell out the expected
    // addresses.
    server.add_evidence("EV-known");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The format belongs to the server and not to the evidence, so the same identifier yields
        // a different address in each round.
        server.set_certificate_format(c.format);
        const std::string url = get("/api/evidence/cert?evId=EV-known")["data"]["certUrl"];
        ASSERT_EQ(url, server.base_url() + "/files/cert/EV-known" + c.suffix);
        // The client already knows host and port, so the base address is cut off and only a path
        // such as /files/cert/EV-known.pdf remains.
        const auto file = client().Get(url.substr(server.base_url().size()).c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->get_header_value("Content-Type"), c.content_type);
        EXPECT_EQ(file->body.substr(0, c.magic.size()), c.magic);
    }
    // The configured format is JPEG by now, yet the PDF is still served, so the ending in the path
    // decides what comes back.
    const auto pdf = client().Get("/files/cert/EV-known.pdf");
    ASSERT_TRUE(pdf);
    // A complete PDF closes with this marker, so its presence shows that the file was not cut
    // short.
    EXPECT_NE(pdf->body.find("%%EOF"), std::string::npos);
    EXPECT_EQ(client().Get("/files/cert/EV-other.pdf")->status, 404);
}

TEST_F(LocalServerTest, TracingTaskIsPendingWithGrowingMessageThenReports)
{
    for (int pending : {0, 1, 4}) {
        SCOPED_TRACE(pending);
        server.set_tracing_pending_polls(pending);
        // The bytes differ in each round because an image with a finished report is answered at
        // once, which would skip the pending replies.
        const Json accepted = submit_image("/api/quarvo/task/submit",
                                           "image-" + std::to_string(pending), "owner-a");
        ASSERT_EQ(accepted["code"], 200);
        const std::string task_id = accepted["data"]["task_id"];
        ASSERT_FALSE(task_id.empty());
        std::string previous;
        for (int i = 0; i < pending; ++i) {
            const Json reply = get("/quarvo/task/query?task_id=" + task_id, "owner-a");
            EXPECT_EQ(reply["code"], 202);
            const std::string message = reply["data"]["message"];
            // Searching from position 0 only tests whether the message starts with the previous
            // one. At first that is empty and fits anything, so the size check below is what
            // demands some text from the first poll on.
            EXPECT_EQ(message.rfind(previous, 0), 0u) << "the message only grows";
            EXPECT_GT(message.size(), previous.size());
            previous = message;
        }
        // With 4 pending polls this is the fifth query. It uses the other path form, so both forms
        // count towards the same task.
        const Json done = get("/api/quarvo/task/query?task_id=" + task_id, "owner-a");
        EXPECT_EQ(done["code"], 200);
        EXPECT_EQ(done["data"]["status"], "success");
        EXPECT_FALSE(done["data"]["report"]["report_markdown"].get<std::string>().empty());
        EXPECT_TRUE(done["data"]["report"]["layers"].is_object());
        EXPECT_FALSE(done["data"]["report"]["layers"].empty());
    }
}

TEST_F(LocalServerTest, TracingNeedsTheIdentityAndKeepsTasksApart)
{
    // An empty owner sends no identity header at all, which is refused before any task is created.
    EXPECT_EQ(submit_image("/api/quarvo/task/submit", "x", "")["code"], 401);
    // The identity is present here, so the 400 comes from the missing part named "image".
    httplib::MultipartFormDataItems no_image = {{"other", "x", "a.png", "image/png"}};
    EXPECT_EQ(body_of(client().Post("/api/quarvo/task/submit", {{CLIENT_HEADER, "owner-a"}},
                                    no_image))["code"],
              400);
    const std::string task_id = submit_image("/quarvo/task/submit", "img", "owner-a")["data"]["task_id"];
    // A task of another owner looks like one that does not exist, while a query without any
    // identity gives 401.
    EXPECT_EQ(get("/api/quarvo/task/query?task_id=" + task_id, "owner-b")["code"], 404);
    EXPECT_EQ(get("/api/quarvo/task/query?task_id=" + task_id)["code"], 401);
    // The owner's first query is still pending, so the default number of pending polls is at least
    // one.
    EXPECT_EQ(get("/api/quarvo/task/query?task_id=" + task_id, "owner-a")["code"], 202);
}

TEST_F(LocalServerTest, FailingTracingEndsWithCode500)
{
    server.set_tracing_pending_polls(1);
    server.set_tracing_fails(true);
    const std::string task_id = submit_image("/api/quarvo/task/submit", "img", "me")["data"]["task_id"];
    // A failing task goes through its pending polls first; the failure shows only where the report
    // would have come.
    EXPECT_EQ(get("/api/quarvo/task/query?task_id=" + task_id, "me")["code"], 202);
    const Json failed = get("/api/quarvo/task/query?task_id=" + task_id, "me");
    EXPECT_EQ(failed["code"], 500);
    EXPECT_EQ(failed["data"]["status"], "failed");
}

TEST_F(LocalServerTest, KnownImageIsAnsweredAtOnceUnlessTheCacheIsOff)
{
    // No pending polls, so a single query is enough to finish the task.
    server.set_tracing_pending_polls(0);
    const std::string task_id = submit_image("/api/quarvo/task/submit", "same", "me")["data"]["task_id"];
    // A task finishes when it is queried, not when it is submitted. Without this query there would
    // be no report yet for the second submission to reuse.
    ASSERT_EQ(get("/api/quarvo/task/query?task_id=" + task_id, "me")["code"], 200);

    // The reply to the submission itself already carries the finished status and the report, so a
    // caller must not expect every accepted submission to be pending.
    const Json again = submit_image("/api/quarvo/task/submit", "same", "me");
    EXPECT_EQ(again["code"], 200);
    EXPECT_EQ(again["data"]["status"], "success");
    EXPECT_TRUE(again["data"]["report"].contains("report_markdown"));

    server.set_tracing_cache(false);
    // With the cache off the same bytes start a new task, although a report for them exists.
    EXPECT_EQ(submit_image("/api/quarvo/task/submit", "same", "me")["data"]["status"], "pending");
}

TEST_F(LocalServerTest, HistoryListsTheCallersNewestTasks)
{
    server.set_tracing_pending_polls(0);
    std::vector<std::string> mine;
    // Twelve tasks exceed the limit of ten used below, and their bytes differ so that each
    // submission returns a task of its own.
    for (int i = 0; i < 12; ++i)
        mine.push_back(submit_image("/api/quarvo/task/submit", "m" + std::to_string(i), "me")["data"]["task_id"]);
    submit_image("/api/quarvo/task/submit", "theirs", "someone-else");
    get("/api/quarvo/task/query?task_id=" + mine.back(), "me");

    const Json all = get("/api/quarvo/task/history?limit=10", "me");
    ASSERT_EQ(all["code"], 200);
    const Json& items = all["data"]["items"];
    // The checks below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(items.size(), 10u);
    // Newest first: mine[11] was submitted last. It is also the only one queried, hence finished
    // and exportable, whereas mine[10] has had no query and is not.
    EXPECT_EQ(items[0]["task_id"], mine[11]);
    EXPECT_EQ(items[0]["status"], "success");
    EXPECT_EQ(items[0]["exportable"], true);
    EXPECT_EQ(items[1]["task_id"], mine[10]);
    EXPECT_EQ(items[1]["exportable"], false);
    for (const Json& item : items) {
        EXPECT_TRUE(item["create_time"].is_number_integer());
        EXPECT_TRUE(item["summary"].is_string());
    }
    EXPECT_EQ(get("/quarvo/task/history?limit=3", "me")["data"]["items"].size(), 3u);
    EXPECT_EQ(get("/api/quarvo/task/history?limit=10", "someone-else")["data"]["items"].size(), 1u);
    // An owner without tasks gets an empty list and no error; only a missing identity is refused.
    EXPECT_EQ(get("/api/quarvo/task/history?limit=10", "nobody")["data"]["items"].size(), 0u);
    EXPECT_EQ(get("/api/quarvo/task/history?limit=10")["code"], 401);
}

TEST_F(LocalServerTest, ApplicationsAreAcceptedAtBothPaths)
{
    // The empty report_excerpt is deliberate input: a review is accepted without one.
    const Json review = {{"contact_info", "138"}, {"appeal_text", "please"}, {"report_excerpt", ""}};
    const Json judicial = {{"web_url", "https://shop.example/1"}, {"title", "t"},
                           {"request_type", "截屏"}, {"contact_info", "138"}};
    for (const std::string prefix : {"/api", ""}) {
        EXPECT_EQ(post_json(prefix + "/quarvo/review/apply", review, "me")["code"], 200);
        EXPECT_EQ(post_json(prefix + "/evobtain/apply", judicial, "me")["code"], 200);
    }
    EXPECT_EQ(post_json("/api/quarvo/review/apply", review)["code"], 401);
    // The identity is given, so it is the empty web_url that leads to 400.
    EXPECT_EQ(post_json("/api/evobtain/apply", {{"web_url", ""}, {"contact_info", "1"}}, "me")["code"], 400);
}

TEST_F(LocalServerTest, UpdateInformationIsConfigurable)
{
    // Without configuration the server offers the application's own version.
    EXPECT_EQ(get("/api/check_update?current_version=1.0.0")["version"], tessivo::utils::APP_VERSION);
    const Json info = {{"version", "2.1.0"}, {"force_update", true},
                       {"download_url", "https://example.invalid/setup.exe"}, {"changelog", "新"}};
    server.set_update_info(info);
    // The configured object is returned whole, with nothing added. Comparing ordered_json values
    // also compares the order of the keys.
    EXPECT_EQ(get("/check_update?current_version=1.0.0"), info);
    server.set_update_info(std::nullopt);
    // No information is a real HTTP status 404 here, not a code in a body.
    EXPECT_EQ(client().Get("/api/check_update")->status, 404);
}

TEST_F(LocalServerTest, ScriptedRepliesWinInOrderThenBuiltInBehaviourResumes)
{
    // Holds a script together with what the client must see of it. An empty content_type means
    // that the header is not checked.
    struct Case {
        ScriptedReply reply;
        int status;
        std::string body;
        std::string content_type;
    };
    const Case cases[] = {
        {ScriptedReply::text("<html>missing</html>", 404), 404, "<html>missing</html>", "text/html; charset=utf-8"},
        {ScriptedReply::text("plain words", 200, "text/plain"), 200, "plain words", "text/plain"},
        {ScriptedReply::json(Json::array({1, 2})), 200, "[1,2]", "application/json"},
        {ScriptedReply::json({{"code", 500}}, 500), 500, "{\"code\":500}", "application/json"},
        {ScriptedReply::empty(204), 204, "", ""},
        {ScriptedReply::empty(200).after(std::chrono::milliseconds(50)), 200, "", "text/plain"},
    };
    // All scripts are queued before the first request, so the loop below also proves that they are
    // used up in order, one per request.
    for (const Case& c : cases)
        server.script_reply("/api/check_update", c.reply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto result = client().Get("/api/check_update");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->body, c.body);
        if (!c.content_type.empty()) {
            EXPECT_EQ(result->get_header_value("Content-Type"), c.content_type);
        }
    }
    // The queue is empty now, so the built-in answer is back without a call to clear_scripts().
    EXPECT_EQ(get("/api/check_update")["version"], tessivo::utils::APP_VERSION);
    // A script for one path leaves the other form alone.
    server.script_reply("/api/check_update", ScriptedReply::empty(503));
    // This request goes to the other form and leaves the 503 in the queue. Without clear_scripts()
    // it would answer the next request to the /api form.
    EXPECT_EQ(client().Get("/check_update")->status, 200);
    server.clear_scripts();
    EXPECT_EQ(client().Get("/api/check_update")->status, 200);
    // Any path can be scripted, also one the server does not know.
    server.script_reply("/elsewhere", ScriptedReply::json({{"ok", true}}, 201));
    EXPECT_EQ(client().Get("/elsewhere")->status, 201);
    // The script served one request, after which the path is unknown again.
    EXPECT_EQ(client().Get("/elsewhere")->status, 404);
}

TEST_F(LocalServerTest, DroppedConnectionGivesTheClientAnError)
{
    server.script_reply("/api/evidence", ScriptedReply::dropped());
    const auto result = client().Post("/api/evidence", "{}", "application/json");
    // A dropped connection may show as no result or as an incomplete one, so the check rules out
    // only a full answer: status 200 with a body.
    EXPECT_FALSE(result && result->status == 200 && !result->body.empty());
    // The request is recorded although it got no proper answer, and only once, so the client did
    // not send it again.
    EXPECT_EQ(server.requests_to("/api/evidence").size(), 1u);
}

TEST_F(LocalServerTest, StopDoesNotWaitForADelayedReply)
{
    // The reply is due after 60 s and the caller waits up to 90 s, so within that minute only
    // stop() can end the request.
    server.script_reply("/slow", ScriptedReply::empty().after(std::chrono::seconds(60)));
    // The port is copied into the lambda, so the thread does not touch the server object while the
    // test stops it.
    std::thread caller([port = server.port()] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(90, 0);
        c.Get("/slow");
    });
    // Requests are recorded before their delay runs. Waiting for the record makes sure that stop()
    // meets a reply in progress and not an idle server.
    while (server.requests_to("/slow").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop();
    // A std::thread that is still joinable when destroyed ends the whole program, so the join has
    // to come before the test returns.
    caller.join();
}

TEST_F(LocalServerTest, RequestsAreRecordedWithQueryHeadersAndBodies)
{
    {
        httplib::Client raw = client();
        raw.set_url_encode(false);  // send the query exactly as written
        raw.Get("/api/evidence/cert?evId=a+b%26c%3D&x=%E4%B8%AD", {{"X-Extra", "1"}});
    }
    post_json("/api/evobtain/apply", {{"web_url", "u"}, {"title", "中"}}, "me");
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end and leave an empty string.
    httplib::MultipartFormDataItems items = {{"image", std::string("\x00\x01png", 5), "pic.png",
                                              "application/octet-stream"}};
    client().Post("/api/quarvo/task/submit", {{CLIENT_HEADER, "me"}}, items);

    const auto recorded = server.requests();
    // The three requests were sent one after the other, so their positions in the record are
    // fixed.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].path, "/api/evidence/cert");
    // The raw query is kept as sent, while query_value() decodes it: "a+b%26c%3D" becomes "a
    // b&c=". The split at & has to come before the decoding, or the encoded & would cut the value
    // short.
    EXPECT_EQ(recorded[0].query, "evId=a+b%26c%3D&x=%E4%B8%AD");
    EXPECT_EQ(recorded[0].query_value("evId"), "a b&c=");
    EXPECT_EQ(recorded[0].query_value("x"), "中");
    // Sent as X-Extra and found as x-extra, as header names do not depend on case.
    EXPECT_EQ(recorded[0].header("x-extra"), "1");
    EXPECT_FALSE(recorded[0].has_header(CLIENT_HEADER));

    EXPECT_EQ(recorded[1].method, "POST");
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ(recorded[1].json, (Json{{"web_url", "u"}, {"title", "中"}}));
    EXPECT_EQ(recorded[1].header(CLIENT_HEADER), "me");
    EXPECT_EQ(recorded[1].content_type, "application/json");

    ASSERT_EQ(recorded[2].parts.size(), 1u);
    EXPECT_EQ(recorded[2].parts[0].name, "image");
    EXPECT_EQ(recorded[2].parts[0].file_name, "pic.png");
    EXPECT_EQ(recorded[2].parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(recorded[2].parts[0].content, std::string("\x00\x01png", 5));
    // A multipart request fills parts and leaves json null, so a test can tell the two kinds of
    // body apart.
    EXPECT_TRUE(recorded[2].json.is_null());

    server.clear_requests();
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
