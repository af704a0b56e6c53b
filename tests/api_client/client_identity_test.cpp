// The installation identity: made once, kept in the settings, and what the
// stand-in uses to keep one installation's tasks from another's.
#include "api_client/client_identity.h"
#include "api_test_env.h"

#include <set>
#include <thread>

namespace tessivo::api_client::test {
namespace {

// Checks that client_identity() makes an identifier on first use, stores it under
// CLIENT_ID_CONFIG_KEY and returns the stored value afterwards. Each scenario opens a TempAppDir
// before it touches the settings, and a second directory plays the part of another installation.
// The last test carries the identity through a PayApiClient to a local server, where a task must
// be visible to the installation that submitted it and hidden from the other.
TEST(ClientIdentity, IsMadeOnceAndKeptInTheSettings)
{
    tessivo::test::TempAppDir dir;
    utils::save_app_config({{"verify_api_url", "http://keep.me"}});
    const std::string id = client_identity();
    EXPECT_GE(id.size(), 16u);
    EXPECT_EQ(client_identity(), id);
    const Json config = utils::load_app_config();
    EXPECT_EQ(config[CLIENT_ID_CONFIG_KEY], id);
    EXPECT_EQ(config["verify_api_url"], "http://keep.me") << "other settings survive";

    // Opened while the first directory still exists, so the newest one has to supply the settings.
    tessivo::test::TempAppDir other_installation;
    EXPECT_NE(client_identity(), id);
}

TEST(ClientIdentity, UnusableStoredValuesAreReplaced)
{
    // The line-break value has 27 characters, more than the 21 of the value kept below, so length
    // alone cannot be the reason it is replaced.
    const Json values[] = {5, "", "short", "with\r\nline-break-0123456789", Json::array(), nullptr};
    for (const Json& value : values) {
        SCOPED_TRACE(value.dump());
        tessivo::test::TempAppDir dir;
        utils::save_app_config({{CLIENT_ID_CONFIG_KEY, value}});
        const std::string id = client_identity();
        EXPECT_NE(Json(id), value);
        EXPECT_EQ(id.find_first_of("\r\n "), std::string::npos);
        EXPECT_EQ(utils::load_app_config()[CLIENT_ID_CONFIG_KEY], id);
    }
    tessivo::test::TempAppDir dir;
    utils::save_app_config({{CLIENT_ID_CONFIG_KEY, "0123456789abcdef-kept"}});
    EXPECT_EQ(client_identity(), "0123456789abcdef-kept");
}

TEST(ClientIdentity, ConcurrentFirstUseAgreesOnOneIdentifier)
{
    tessivo::test::TempAppDir dir;
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand, so each thread writes its own element through a
    // stable reference, without a lock.
    for (std::string& id : ids)
        threads.emplace_back([&id] { id = client_identity(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(utils::load_app_config()[CLIENT_ID_CONFIG_KEY], ids[0]);
}

TEST(ClientIdentity, HistoryShowsOnlyThisInstallationsTasks)
{
    global_http_init();
    local_server::LocalServer server;
    server.start();
    // Built before either directory and used under both, so the identity cannot be fixed when the
    // client is constructed.
    const PayApiClient client(qs(server.base_url()), 5.0);
    std::string mine;
    {
        tessivo::test::TempAppDir dir;
        const QString image = dir.write_file(QStringLiteral("a.png"), "abc");
        mine = client.submit_quarvo_task(image)["data"]["task_id"];
        const Json history = client.fetch_quarvo_task_history();
        ASSERT_EQ(history["data"]["items"].size(), 1u);
        EXPECT_EQ(history["data"]["items"][0]["task_id"], mine);
        EXPECT_EQ(client.query_quarvo_task(QString::fromStdString(mine))["code"], 202);
    }
    tessivo::test::TempAppDir other_installation;
    EXPECT_TRUE(client.fetch_quarvo_task_history()["data"]["items"].empty());
    EXPECT_EQ(client.query_quarvo_task(QString::fromStdString(mine))["code"], 404);
}

}  // namespace
}  // namespace tessivo::api_client::test
