// What the application's own server client makes of each state the stand-in
// server can be set to: the replies the tracing, history, review, judicial
// and update code will see.
#include "api_client/pay_api_client.h"
#include "local_server/local_server.h"
#include "support/temp_app_dir.h"
#include "utils/app_config.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <functional>

using namespace tessivo;
using api_client::PayApiClient;
using local_server::ApplicationFailure;
using local_server::HistoryFailure;
using local_server::LocalServer;
using Json = nlohmann::ordered_json;

namespace {

// Gives each test its own running server, settings that point at it and a small file to submit.
// The client is the application's own, so the tests see replies after its translation, not as
// sent.
class ClientViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api_client::global_http_init();
        // The server has to run before its base address is written to the settings below.
        server.start();
        // Both addresses at the stand-in: the update check reads its own from the settings.
        utils::save_app_config({{"verify_api_url", server.base_url()},
                                {"update_check_url", server.base_url() + "/api/check_update"}});
        // QTemporaryFile replaces the XXXXXX with a unique part when it opens the file, and the
        // name keeps its .png ending.
        image.setFileTemplate(app_dir.file("photoXXXXXX.png"));
        ASSERT_TRUE(image.open());
        image.write("not really a picture");
        // The client gets only the file name, so the bytes must have left the write buffer before
        // it reads the file.
        image.flush();
    }

    PayApiClient client() const { return PayApiClient(QString::fromStdString(server.base_url()), 5.0); }

    // Members are destroyed in reverse order, so the image goes before the folder that holds it.
    test::TempAppDir app_dir;
    LocalServer server;
    QTemporaryFile image;
};

TEST_F(ClientViewTest, RefusedSubmitReachesTheClientWithItsCodeAndMessage)
{
    server.set_tracing_refusal(402, "额度用完");
    const Json reply = client().submit_quarvo_task(image.fileName());
    EXPECT_EQ(reply["code"], 402);
    EXPECT_EQ(reply["msg"], "额度用完");
}

TEST_F(ClientViewTest, PendingThenUnreadyThenReport)
{
    // One pending poll and one unready reply give three answers in turn: 202, then 200 with an
    // empty report text, then 200 with the text filled in. Code 200 alone therefore does not mean
    // that there is a report to show.
    server.set_tracing_pending_polls(1);
    server.set_tracing_unready_replies(1);
    const std::string task_id = client().submit_quarvo_task(image.fileName())["data"]["task_id"];
    const QString id = QString::fromStdString(task_id);
    EXPECT_EQ(client().query_quarvo_task(id)["code"], 202);
    const Json unready = client().query_quarvo_task(id);
    EXPECT_EQ(unready["code"], 200);
    EXPECT_EQ(unready["data"]["report"]["report_markdown"], "");
    EXPECT_FALSE(client().query_quarvo_task(id)["data"]["report"]["report_markdown"].get<std::string>().empty());
}

TEST_F(ClientViewTest, FailingHistoryGivesTheMessageToShow)
{
    server.set_history_failure(HistoryFailure::HttpError, "网关错误");
    Json reply = client().fetch_quarvo_task_history(10);
    // A failure at HTTP level reaches the caller as code -1, while an error code in the body, as
    // below, passes through as 500. The message survives in both.
    EXPECT_EQ(reply["code"], -1);
    EXPECT_EQ(reply["msg"], "网关错误");
    server.set_history_failure(HistoryFailure::ErrorCode, "服务繁忙");
    reply = client().fetch_quarvo_task_history(10);
    EXPECT_EQ(reply["code"], 500);
    EXPECT_EQ(reply["msg"], "服务繁忙");
}

TEST_F(ClientViewTest, FailingApplicationsGiveTheMessagesToShow)
{
    struct Endpoint {
        const char* name;
        // Both steps are wrapped in functions because the two submit calls take different
        // arguments, which the shared loop must not see.
        std::function<void(ApplicationFailure, const std::string&)> fail;
        std::function<Json(const PayApiClient&)> submit;
    };
    const Endpoint endpoints[] = {
        {"review", [this](ApplicationFailure f, const std::string& m) { server.set_review_failure(f, m); },
         [](const PayApiClient& c) { return c.submit_quarvo_manual_review_apply("138", "请复核", "# 报告"); }},
        {"judicial", [this](ApplicationFailure f, const std::string& m) { server.set_judicial_failure(f, m); },
         [](const PayApiClient& c) {
             return c.submit_judicial_apply("https://shop.example/1", "任务", "截屏", "138");
         }},
    };
    struct Case {
        ApplicationFailure failure;
        std::string message;
    };
    // For ErrorCode the message is both sent and expected. The other two texts are what the client
    // itself makes of a reply that it cannot read as JSON.
    const Case cases[] = {
        {ApplicationFailure::ErrorCode, "客服繁忙"},
        {ApplicationFailure::Http500, "HTTP 500：非 JSON 响应"},
        {ApplicationFailure::NotJson, "HTTP 200：非 JSON 响应"},
    };
    for (const Endpoint& endpoint : endpoints) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(endpoint.name) + " " + c.message);
            endpoint.fail(c.failure, c.failure == ApplicationFailure::ErrorCode ? c.message : "");
            const Json reply = endpoint.submit(client());
            // Whatever the failure, the client answers with code -1 and puts the text under
            // "message", not under the "msg" that tracing and history replies use.
            EXPECT_EQ(reply["code"], -1);
            EXPECT_EQ(reply["message"], c.message);
        }
        endpoint.fail(ApplicationFailure::None, "");
        EXPECT_EQ(endpoint.submit(client())["code"], 200) << endpoint.name;
    }
}

TEST_F(ClientViewTest, MissingUpdateInformationIsNoneAndOddAddressesPassThrough)
{
    // Sets the information and fetches it at once, so each use below stands for one update check.
    const auto info_of = [this](const std::optional<Json>& info) {
        server.set_update_info(info);
        return client().fetch_update_info("1.1.0");
    };
    EXPECT_FALSE(info_of(std::nullopt));
    // With nothing at the configured address the client also asks the form without /api, once
    // each. The counts hold only because no other check has run yet.
    EXPECT_EQ(server.requests_to("/api/check_update").size(), 1u);
    EXPECT_EQ(server.requests_to("/check_update").size(), 1u);
    // A reply with code 200 but no version in it counts as no information too.
    EXPECT_FALSE(info_of(Json{{"code", 200}, {"msg", "暂无版本信息"}, {"data", Json::object()}}));
    for (const char* address : {"", "ftp://example.invalid/setup.exe"}) {
        const auto info = info_of(Json{{"version", "9.0"}, {"force_update", true}, {"download_url", address}});
        ASSERT_TRUE(info);
        // The client hands the address on unchanged, even an empty or ftp one, so judging it is
        // left to the caller.
        EXPECT_EQ((*info)["download_url"], address);
    }
}

}  // namespace
