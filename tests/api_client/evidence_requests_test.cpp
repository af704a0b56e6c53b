// Evidence upload and certificate lookup against the stand-in server.
#include "api_client/client_identity.h"
#include "api_test_env.h"

#include <functional>

namespace tessivo::api_client::test {
namespace {

// Exercises submit_evidence and fetch_evidence_cert from both sides: the JSON handed to the caller
// and the request the server recorded. An object in the reply passes through untouched, other
// bodies are wrapped in an object that carries the HTTP status as its code, and a failed exchange
// gives code -1. Most failure cases are scripted per path before the call, while the
// upload-then-certificate test relies on the server's own handling and so depends on the order of
// its calls.
class EvidenceRequestsTest : public StandInTest {};

TEST_F(EvidenceRequestsTest, UploadSendsTheTrimmedLowerCaseFingerprintAsAsciiJson)
{
    // Blanks are removed at both ends of each argument, but the one inside the file name stays.
    // Lower-casing applies to the fingerprint.
    const Json reply = client().submit_evidence(QStringLiteral("  ABCDEF0123  "),
                                                QStringLiteral(" \t商品 图.png  "));
    EXPECT_EQ(reply["code"], 200);
    EXPECT_TRUE(reply["data"].contains("evid"));

    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u) << "one path, never repeated";
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/evidence");
    EXPECT_EQ(recorded[0].content_type, "application/json");
    EXPECT_EQ(recorded[0].body,
              R"({"file_hash":"abcdef0123","filename":"\u5546\u54c1 \u56fe.png"})");
    EXPECT_FALSE(recorded[0].has_header(CLIENT_ID_HEADER));
}

TEST_F(EvidenceRequestsTest, UploadWithoutArgumentsStillSendsTwoEmptyTexts)
{
    client().submit_evidence(QString(), QString());
    const auto recorded = server.requests_to("/api/evidence");
    ASSERT_EQ(recorded.size(), 1u);
    // A null QString has to become an empty text, not a JSON null or a missing key.
    EXPECT_EQ(recorded[0].body, R"({"file_hash":"","filename":""})");
}

TEST_F(EvidenceRequestsTest, RepliesAreInterpretedAlikeByBothOperations)
{
    struct Case {
        const char* label;
        ScriptedReply reply;
        Json expected;  // null: only the code and the message prefix are checked
        int code = 0;
        std::string message_prefix = {};
    };
    // 6 characters of tag and 1994 of filler make 2000, of which the first 500 must come back as
    // the message.
    const std::string page = "<html>" + std::string(1994, 'p');
    // Each character takes 3 bytes in UTF-8, so the expected 500 characters are 1500 bytes. A cut
    // at 500 bytes would keep 166 characters and split the next one.
    const std::string wide = repeat("错", 800);
    // The first two rows show that an object wins over the HTTP status: 503 with code 200 inside
    // still answers 200. The last rows but one show that a valid JSON value which is not an object
    // is kept under data.
    const Case cases[] = {
        {"object with another code is returned unchanged",
         ScriptedReply::json({{"code", 500}, {"msg", "链上繁忙"}}), Json{{"code", 500}, {"msg", "链上繁忙"}}},
        {"object with an error status is returned unchanged",
         ScriptedReply::json({{"code", 200}, {"data", {{"evid", "E"}}}}, 503),
         Json{{"code", 200}, {"data", {{"evid", "E"}}}}},
        {"html page of 2000 characters", ScriptedReply::text(page, 502),
         Json{{"code", 502}, {"message", page.substr(0, 500)}}},
        {"text cut counts characters", ScriptedReply::text(wide, 500, "text/plain; charset=utf-8"),
         Json{{"code", 500}, {"message", repeat("错", 500)}}},
        {"empty body", ScriptedReply::empty(200), Json{{"code", 200}, {"message", "非 JSON 响应"}}},
        {"empty array", ScriptedReply::json(Json::array()),
         Json{{"code", 200}, {"message", "响应格式无效"}, {"data", Json::array()}}},
        {"number with 404", ScriptedReply::json(5, 404),
         Json{{"code", 404}, {"message", "响应格式无效"}, {"data", 5}}},
        {"dropped connection", ScriptedReply::dropped(), nullptr, -1, "网络请求失败: "},
    };
    // Pairs the path to script with the call that requests it, so that every case runs against
    // both operations.
    struct Op {
        const char* path;
        std::function<Json(const PayApiClient&)> run;
    };
    const Op ops[] = {
        {"/api/evidence", [](const PayApiClient& c) { return c.submit_evidence("ab", "a.png"); }},
        {"/api/evidence/cert", [](const PayApiClient& c) { return c.fetch_evidence_cert("EV1"); }},
    };
    for (const Op& op : ops) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.path) + ": " + c.label);
            server.script_reply(op.path, c.reply);
            const Json reply = op.run(client());
            if (!c.expected.is_null()) {
                // The whole object is compared, so an unexpected extra key fails as well.
                EXPECT_EQ(reply, c.expected);
            } else {
                EXPECT_EQ(reply["code"], c.code);
                const std::string message = reply["message"];
                // rfind with position 0 can match at the very start and nowhere else, which makes
                // it a prefix test.
                EXPECT_EQ(message.rfind(c.message_prefix, 0), 0u) << message;
                // Some detail has to follow the prefix.
                EXPECT_GT(message.size(), c.message_prefix.size());
                EXPECT_FALSE(reply.contains("data"));
            }
        }
    }
}

TEST_F(EvidenceRequestsTest, CertificateLookupSendsTheTrimmedIdentifierAsOneValue)
{
    server.add_evidence("a b&c=d");
    const Json reply = client().fetch_evidence_cert(QStringLiteral("  a b&c=d \n"));
    EXPECT_EQ(reply["code"], 200);
    const auto recorded = server.requests_to("/api/evidence/cert");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    // The inner space becomes +, & becomes %26 and = becomes %3D. Left as it is, the & would end
    // the value after "a b" and start a second parameter.
    EXPECT_EQ(recorded[0].query, "evId=a+b%26c%3Dd");
    EXPECT_EQ(recorded[0].query_value("evId"), "a b&c=d");
    EXPECT_TRUE(recorded[0].body.empty());
}

TEST_F(EvidenceRequestsTest, BlankIdentifierAnswers400WithoutSending)
{
    // U+3000 is the ideographic space, which counts as blank just like the ASCII ones.
    for (const QString& id : {QString(), QStringLiteral("   "), QStringLiteral("\u3000\t")}) {
        EXPECT_EQ(client().fetch_evidence_cert(id), (Json{{"code", 400}, {"message", "缺少 evId"}}));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EvidenceRequestsTest, UploadThenCertificateFollowsTheServersReadiness)
{
    // With 1 the first lookup finds the certificate not ready and gets an empty address, and the
    // second gets the link. The two lookups below therefore cannot be swapped or merged.
    server.set_certificate_ready_after(1);
    const PayApiClient c = client();
    const Json evidence = c.submit_evidence(QStringLiteral("ff"), QStringLiteral("a.png"));
    const QString ev_id = QString::fromStdString(evidence["data"]["evid"].get<std::string>());
    EXPECT_EQ(c.fetch_evidence_cert(ev_id)["data"]["certUrl"], "");
    const std::string url = c.fetch_evidence_cert(ev_id)["data"]["certUrl"];
    EXPECT_EQ(url, server.base_url() + "/files/cert/" + ev_id.toStdString() + ".pdf");
}

TEST_F(EvidenceRequestsTest, UnreachableOrUnusableAddressAnswersCodeMinusOne)
{
    const std::string port = std::to_string(server.port());
    const std::string addresses[] = {
        closed_port_url(),
        "127.0.0.1:" + port,            // no scheme: no fallback, no guessing
        "localhost:" + port + "/api",   // "localhost" read as the scheme
        "ftp://127.0.0.1:" + port,
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const PayApiClient c(qs(address), 2.0);
        // Both calls run while the list is being built, before the first reply is checked.
        for (const Json& reply : {c.submit_evidence(QStringLiteral("a"), QStringLiteral("b")),
                                  c.fetch_evidence_cert(QStringLiteral("EV1"))}) {
            EXPECT_EQ(reply["code"], -1);
            const std::string message = reply["message"];
            EXPECT_EQ(message.rfind("网络请求失败: ", 0), 0u) << message;
            EXPECT_GT(message.size(), std::string("网络请求失败: ").size());
        }
    }
    // Three of the addresses carry the live server's port, so a client that guessed a scheme or
    // fell back to HTTP would have left a request here.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tessivo::api_client::test
