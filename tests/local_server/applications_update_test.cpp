// Failing and slow manual-review and judicial-forensics applications, the
// update information and the dummy installer.
#include "server_calls.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessivo::local_server;
using tessivo::local_server::testing::Json;
using tessivo::local_server::testing::LocalServerTest;

namespace {

using ApplicationsTest = LocalServerTest;

// Ties one application form to everything the loops below need: its path without the /api prefix,
// a body the server accepts, and the two LocalServer setters that disturb it. A further form needs
// only another row in ENDPOINTS.
struct Endpoint {
    const char* path;
    Json body;
    void (LocalServer::*set_failure)(ApplicationFailure, const std::string&);
    void (LocalServer::*set_delay)(std::chrono::milliseconds);
};

const Endpoint ENDPOINTS[] = {
    {"/quarvo/review/apply",
     {{"contact_info", "138"}, {"appeal_text", "please"}, {"report_excerpt", ""}},
     &LocalServer::set_review_failure, &LocalServer::set_review_delay},
    {"/evobtain/apply",
     {{"web_url", "https://shop.example/1"}, {"title", "t"}, {"request_type", "截屏"}, {"contact_info", "138"}},
     &LocalServer::set_judicial_failure, &LocalServer::set_judicial_delay},
};

TEST_F(ApplicationsTest, ApplicationsFailAsConfiguredAtBothPaths)
{
    struct Case {
        ApplicationFailure failure;
        std::string message;
        int status;
        bool json;
        std::string msg;
    };
    // With an empty message ErrorCode answers with its default text, and a given message replaces
    // that text. Its HTTP status stays 200, since the error travels in the body.
    const Case cases[] = {
        {ApplicationFailure::ErrorCode, "", 200, true, "服务繁忙，请稍后再试"},
        {ApplicationFailure::ErrorCode, "客服下班了", 200, true, "客服下班了"},
        {ApplicationFailure::Http500, "", 500, false, ""},
        {ApplicationFailure::NotJson, "", 200, false, ""},
    };
    for (const Endpoint& endpoint : ENDPOINTS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(endpoint.path) + " " + std::to_string(static_cast<int>(c.failure)));
            (server.*endpoint.set_failure)(c.failure, c.message);
            // The failure is set once and must hold for both path forms, so it is not used up by
            // the first request.
            for (const std::string prefix : {"/api", ""}) {
                const auto result = client().Post((prefix + endpoint.path).c_str(), {{CLIENT_HEADER, "me"}},
                                                  endpoint.body.dump(), "application/json");
                ASSERT_TRUE(result);
                EXPECT_EQ(result->status, c.status);
                // Parsing with exceptions off turns a body that is no JSON into a discarded value,
                // which the next check compares with the expectation.
                const Json reply = Json::parse(result->body, nullptr, false);
                EXPECT_EQ(!reply.is_discarded(), c.json) << result->body;
                if (c.json) {
                    EXPECT_EQ(reply["code"], 500);
                    EXPECT_EQ(reply["msg"], c.msg);
                }
            }
        }
        (server.*endpoint.set_failure)(ApplicationFailure::None, "");
        // The same body is accepted once the failure is cleared, so the errors above came from the
        // setting and not from the body.
        EXPECT_EQ(post_json(std::string("/api") + endpoint.path, endpoint.body, "me")["code"], 200);
    }
}

TEST_F(ApplicationsTest, SlowApplicationIsAnsweredAfterItsDelay)
{
    for (const Endpoint& endpoint : ENDPOINTS) {
        SCOPED_TRACE(endpoint.path);
        (server.*endpoint.set_delay)(std::chrono::seconds(30));
        httplib::Client impatient = client();
        // The limit is 0 s plus 200,000 µs, that is 0.2 s against a delay of 30 s, so the client
        // gives up first.
        impatient.set_read_timeout(0, 200'000);
        const auto result = impatient.Post((std::string("/api") + endpoint.path).c_str(), {{CLIENT_HEADER, "me"}},
                                           endpoint.body.dump(), "application/json");
        EXPECT_FALSE(result) << "no answer before the delay has passed";

        (server.*endpoint.set_delay)(std::chrono::milliseconds(50));
        // The 50 ms delay replaces the 30 s one and lies well within the 5 s that post_json waits.
        EXPECT_EQ(post_json(std::string("/api") + endpoint.path, endpoint.body, "me")["code"], 200);
    }
}

TEST_F(ApplicationsTest, InstallerIsServedAndTheDefaultUpdatePointsAtIt)
{
    const std::string url = get("/api/check_update?current_version=1.0.0")["download_url"];
    // The default address is built on the running server's own base address, so the download below
    // needs no outside host.
    EXPECT_EQ(url, server.base_url() + INSTALLER_PATH);
    const auto file = client().Get(INSTALLER_PATH);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
    // MZ are the first two bytes of a Windows executable.
    EXPECT_EQ(file->body.substr(0, 2), "MZ");
    EXPECT_EQ(client().Get("/files/installer/Other.exe")->status, 404);
}

}  // namespace
