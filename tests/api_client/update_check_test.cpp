// Version comparison, the update address candidates and the update fetch.
#include "api_client/update_check.h"
#include "api_test_env.h"
#include "fake_transport.h"
#include "utils/errors.h"

namespace tessivo::api_client::test {
namespace {

TEST(VersionComparison, FollowsTheVersionKeys)
{
    struct Case {
        QString remote, local;
        bool newer;
    };
    // Both runs of nines are longer than the 20 digits of 18446744073709551615, the largest
    // unsigned 64-bit value, so the rows that use them fail if a piece is forced into a machine
    // integer.
    const QString nines25(25, QLatin1Char('9'));
    const QString nines24(24, QLatin1Char('9'));
    // The rows pin the order of the keys. Pieces compare as numbers, so 1.10.0 beats 1.9.0 and
    // 1.01 equals 1.1. When one key begins with the other, the longer one is newer: 1.2.0 beats
    // 1.2, but not the other way round. A suffix after a hyphen adds nothing over the plain
    // version, while 1.1.0+5 does count as newer than 1.1.0. A leading capital V is not skipped,
    // so V2.0 does not beat 1.1.0.
    const Case cases[] = {
        {"1.10.0", "1.9.0", true},
        {"1.2.0", "1.2", true},
        {"1.2", "1.2.0", false},
        {"1.1.0", "1.1.0", false},
        {"1.01", "1.1", false},
        {"2.0.0-beta", "2.0.0", false},
        {"1.1.0+5", "1.1.0", true},
        {"2.0rc1", "1.9", true},
        {"V2.0", "1.1.0", false},
        {"", "0", false},
        {" 1.2 ", "1.1", true},
        {"1..2", "1.1", true},               // the empty piece counts for nothing
        {QStringLiteral("２.０"), "1.9", true},  // full-width digits count by value
        {"1.0.0", "", true},
        {"0.0", "", true},                   // (0, 0) against (0): the longer key
        {nines25, nines24, true},
        {nines24, "18446744073709551615", true},
        {"18446744073709551616", "18446744073709551615", true},
        {"007", "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.remote + " vs " + c.local).toStdString());
        EXPECT_EQ(is_remote_version_newer(c.remote, c.local), c.newer);
    }
}

// The installed version is 1.1.0 in every row, so only the information object varies. A compulsory
// flag alone does not cause a prompt: the version must be present, not blank and newer. A version
// sent as the number 2 is read like the text "2".
TEST(VersionComparison, PromptNeedsANewerVersion)
{
    struct Case {
        const char* label;
        Json info;
        bool prompt;
    };
    const Case cases[] = {
        {"same version", {{"version", "1.1.0"}}, false},
        {"newer", {{"version", "1.2"}}, true},
        {"older", {{"version", "1.0.9"}}, false},
        {"numeric version", {{"version", 2}}, true},
        {"blank version", {{"version", "  "}}, false},
        {"no version", {{"force_update", true}}, false},
        // A compulsory update to the installed version would never let it start.
        {"forced, same version", {{"version", "1.1.0"}, {"force_update", true}}, false},
        {"forced, newer", {{"version", "1.1.1"}, {"force_update", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(should_prompt_software_update(c.info, QStringLiteral("1.1.0")), c.prompt);
    }
}

// A number forces the update only when it equals one, so 1 and 1.0 do and 2 does not. Text counts
// only as "true", with blanks and letter case ignored; the text "1" does not force anything. Null
// and arrays mean not forced.
TEST(VersionComparison, OnlyTrueOneOrTrueTextForceTheUpdate)
{
    const std::pair<Json, bool> cases[] = {
        {true, true},       {1, true},           {1.0, true},      {"true", true},
        {" True ", true},   {false, false},      {0, false},       {2, false},
        {"yes", false},     {"false", false},    {"1", false},     {nullptr, false},
        {Json::array({1}), false},
    };
    for (const auto& [value, forced] : cases) {
        // The value is dumped as JSON so that a failure report can tell the number 1 from the text
        // "1".
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(update_is_forced({{"version", "9"}, {"force_update", value}}), forced);
    }
    // A missing flag has the same result as false.
    EXPECT_FALSE(update_is_forced({{"version", "9"}}));
}

// The order of the list matters because the fetch tries the candidates from front to back. A
// usable update address comes first, followed by the two standard paths on its origin; without
// one, the origin of the server address is used, and without that the built-in address.
TEST(UpdateCandidates, FollowTheSettings)
{
    // The origin is worked out from the constant, so the expected lists follow if the built-in
    // address changes.
    const std::string builtin_origin = origin_of(split_url(DEFAULT_UPDATE_CHECK_URL));
    struct Case {
        const char* label;
        Json config;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"server address with a port", {{"verify_api_url", "https://h.example:8443/x/y"}},
         {"https://h.example:8443/api/check_update", "https://h.example:8443/check_update"}},
        {"address with its own path", {{"update_check_url", " http://u.example/v1/update "}},
         {"http://u.example/v1/update", "http://u.example/api/check_update", "http://u.example/check_update"}},
        {"trailing slash is removed before comparing", {{"update_check_url", "http://u.example/api/check_update//"}},
         {"http://u.example/api/check_update", "http://u.example/check_update"}},
        {"no scheme: the only candidate", {{"update_check_url", "u.example/update"}}, {"u.example/update"}},
        {"only slashes", {{"update_check_url", "///"}},
         {DEFAULT_UPDATE_CHECK_URL, builtin_origin + "/check_update"}},
        {"number is ignored", {{"update_check_url", 5}, {"verify_api_url", "http://v.example"}},
         {"http://v.example/api/check_update", "http://v.example/check_update"}},
        {"blank is ignored", {{"update_check_url", "  "}, {"verify_api_url", "http://v.example"}},
         {"http://v.example/api/check_update", "http://v.example/check_update"}},
        {"nothing set", Json::object(), {DEFAULT_UPDATE_CHECK_URL, builtin_origin + "/check_update"}},
        {"server address without scheme", {{"verify_api_url", "v.example"}},
         {DEFAULT_UPDATE_CHECK_URL, builtin_origin + "/check_update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets its own application directory, so the settings of one row cannot leak into
        // the next. It has to exist before save_app_config runs.
        tessivo::test::TempAppDir dir;
        utils::save_app_config(c.config);
        EXPECT_EQ(update_check_candidates(), c.expected);
    }
}

TEST(UpdateCandidates, UnsplittableAddressRaisesAValueError)
{
    // The address opens a bracket for an IPv6 host and does not close it, so it cannot be split.
    // Either setting must then raise an error; it is not passed over the way a blank value is.
    for (const char* key : {"verify_api_url", "update_check_url"}) {
        tessivo::test::TempAppDir dir;
        utils::save_app_config({{key, "http://[::1/x"}});
        EXPECT_THROW(update_check_candidates(), ValueError) << key;
    }
}

class UpdateFetchTest : public StandInTest {
protected:
    void use_update_address(const std::string& path)
    {
        write_config({{"update_check_url", server.base_url() + path}});
    }
};

// Each row gives two unusable replies in a row and the third candidate always answers with full
// information. Three recorded requests in the expected order show that neither reply ended the
// search early and that no candidate was asked twice.
TEST_F(UpdateFetchTest, SkipsCandidatesUntilOneGivesUpdateInformation)
{
    use_update_address("/v2/update");
    const Json full = {{"version", "2.0.0"}, {"force_update", false}, {"download_url", "https://d.example/s.exe"},
                       {"changelog", "修复"}};
    struct Case {
        const char* label;
        ScriptedReply first, second;
    };
    // A status of 201 is refused even with a complete body, and so is a complete body sent with
    // 500. With an accepted status, the body must still be an object with a version in it.
    const Case cases[] = {
        {"empty version, then HTTP 201", ScriptedReply::json({{"version", ""}}), ScriptedReply::json(full, 201)},
        {"no version, then an array", ScriptedReply::json({{"changelog", "x"}}), ScriptedReply::json(Json::array())},
        {"error object, then text", ScriptedReply::json(full, 500), ScriptedReply::text("<html/>")},
        {"refused, then empty", ScriptedReply::dropped(), ScriptedReply::empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Scripts and recorded requests are both cleared per row; otherwise the second row would
        // count six requests instead of three.
        server.clear_scripts();
        server.clear_requests();
        server.script_reply("/v2/update", c.first);
        server.script_reply("/api/check_update", c.second);
        server.script_reply("/check_update", ScriptedReply::json(full));
        EXPECT_EQ(client().fetch_update_info(QStringLiteral("1.0.0")), full);
        ASSERT_EQ(server.requests().size(), 3u);
        EXPECT_EQ(server.requests()[0].path, "/v2/update");
        EXPECT_EQ(server.requests()[1].path, "/api/check_update");
        EXPECT_EQ(server.requests()[2].path, "/check_update");
    }
    // With the earlier scripts gone, all three paths now answer with the number 0 as version. It
    // counts as no version, so the list runs out and the result is nullopt.
    server.clear_scripts();
    for (const char* path : {"/v2/update", "/api/check_update", "/check_update"})
        server.script_reply(path, ScriptedReply::json({{"version", 0}}));
    EXPECT_EQ(client().fetch_update_info(QStringLiteral("1.0.0")), std::nullopt);
}

TEST_F(UpdateFetchTest, SendsTheTrimmedVersionAsTheOnlyParameter)
{
    use_update_address("/upd");
    server.script_reply("/upd", ScriptedReply::json({{"version", "1.0.0"}}));
    // The outer blanks and the tab are trimmed, then the value is form-encoded: the inner space
    // becomes "+" and "&" becomes "%26". An unescaped "&" would start a second parameter.
    EXPECT_TRUE(client().fetch_update_info(QStringLiteral("  1.0.0 beta&x\t")));
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].path, "/upd");
    EXPECT_EQ(recorded[0].query, "current_version=1.0.0+beta%26x");
    // The update request must go out without this client header.
    EXPECT_FALSE(recorded[0].has_header("X-Tessivo-Client"));
}

TEST(UpdateFetch, AddressWithAQueryGetsTheQueryAppendedAllTheSame)
{
    tessivo::test::TempAppDir dir;
    utils::save_app_config({{"update_check_url", "http://u.example/upd?channel=beta"}});
    // The fake transport answers from its queue and records the request, so nothing is sent to
    // u.example and the exact URL can be compared.
    auto fake = std::make_shared<FakeTransport>();
    fake->queue_json(200, R"({"version": "2"})");
    EXPECT_TRUE(PayApiClient(std::nullopt, 10.0, fake).fetch_update_info(QStringLiteral("1.0")));
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].url, "http://u.example/upd?channel=beta?current_version=1.0");
}

TEST_F(UpdateFetchTest, BuiltInInformationOfTheStandInIsAccepted)
{
    write_config({{"verify_api_url", server.base_url()}});
    server.set_update_info(Json{{"version", "1.4.0"}, {"force_update", 1}});
    // The client gets no address of its own; the update address comes from the settings written
    // above.
    const auto info = PayApiClient(std::nullopt, 5.0).fetch_update_info(QStringLiteral("1.0.0"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(should_prompt_software_update(*info, QStringLiteral("1.0.0")));
    EXPECT_TRUE(update_is_forced(*info));
    EXPECT_EQ(server.requests().at(0).path, "/api/check_update");
}

// One address lacks the scheme and the other has a single slash after "http:", so it names no
// host. Neither has an origin, so no standard paths are added. The host and port are those of the
// running server: if the address were repaired on the way, a request would show up in its record.
TEST_F(UpdateFetchTest, AddressWithoutSchemeOrHostIsTriedAloneAndFails)
{
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& address : {host + "/api/check_update", "http:/" + host + "/api/check_update"}) {
        SCOPED_TRACE(address);
        write_config({{"update_check_url", address}});
        EXPECT_EQ(update_check_candidates(), std::vector<std::string>{address});
        EXPECT_EQ(client().fetch_update_info(QStringLiteral("1.0.0")), std::nullopt);
        EXPECT_TRUE(server.requests().empty());
    }
}

}  // namespace
}  // namespace tessivo::api_client::test
