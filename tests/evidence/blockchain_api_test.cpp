// Anchoring a fingerprint through the stand-in server: the request sent and
// how every kind of reply turns into a result or an error.
#include "evidence/blockchain_api.h"
#include "local_server/local_server.h"
#include "support/temp_app_dir.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tessivo::evidence {
namespace {

using local_server::LocalServer;
using local_server::ScriptedReply;
using Json = nlohmann::ordered_json;

constexpr const char* EVIDENCE_PATH = "/api/evidence";
// The fingerprint has 64 lower-case hex digits. The first test sends it in upper case with blanks
// around it and expects this form to arrive.
const QString HASH = "ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12";

class BlockchainUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is started before its base URL is read and written into the settings.
        server_.start();
        const Json config = {{"verify_api_url", server_.base_url()}};
        app_dir_.write_file("config.json", QByteArray::fromStdString(config.dump(2)));
    }

    // Members are destroyed in reverse order, so the server goes away before the directory that
    // holds the settings.
    tessivo::test::TempAppDir app_dir_;
    LocalServer server_;
};

TEST_F(BlockchainUpload, SendsTheFingerprintAndNameAndReturnsTheAnchoredEvidence)
{
    // The result is stamped in whole seconds, so a bound taken now could lie after it. If the test
    // starts at 10:00:05.700, the stamp may read 10:00:05; one second less gives 10:00:04.700,
    // which still comes before it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Both arguments carry blanks, and the hash is in upper case, to show that they are cleaned
    // before sending. The name holds non-ASCII characters and must survive the trip through JSON.
    const BlockchainUploadResult result = upload_to_blockchain("  " + HASH.toUpper() + " ", " 图片_encrypted.png ");

    const auto requests = server_.requests_to(EVIDENCE_PATH);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].json, (Json{{"file_hash", HASH.toStdString()}, {"filename", "图片_encrypted.png"}}));

    EXPECT_TRUE(result.cert_id.startsWith("EV")) << result.cert_id.toStdString();
    EXPECT_TRUE(result.tx_hash.startsWith("0x")) << result.tx_hash.toStdString();
    EXPECT_GT(result.block_height, 0);
    EXPECT_EQ(result.cert_url, "");
    const QDateTime stamped = QDateTime::fromString(result.timestamp, "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(stamped.isValid()) << result.timestamp.toStdString();
    EXPECT_LE(before, stamped);
}

TEST_F(BlockchainUpload, TimestampIsTakenWhenTheReplyIsAccepted)
{
    // The delay of 1100 ms is longer than the one-second resolution of the stamp. A request sent
    // at 10:00:05.000 is answered after 10:00:06.100, so a stamp taken on acceptance reads at
    // least 10:00:06.
    server_.script_reply(EVIDENCE_PATH,
                         ScriptedReply::json({{"code", 200}, {"data", {{"evid", "E"}, {"tx_id", "T"}}}})
                             .after(std::chrono::milliseconds(1100)));
    const QDateTime sent = QDateTime::currentDateTime();
    // Formatting and parsing again drops the milliseconds, so both sides of the comparison are
    // whole seconds.
    const QDateTime sent_second = QDateTime::fromString(sent.toString("yyyy-MM-dd HH:mm:ss"), "yyyy-MM-dd HH:mm:ss");
    const BlockchainUploadResult result = upload_to_blockchain(HASH, "a.png");
    EXPECT_GT(QDateTime::fromString(result.timestamp, "yyyy-MM-dd HH:mm:ss"), sent_second);
}

// One reply body with the three values expected from it; a height of 0 is expected wherever the
// reply gives none that can be read.
struct AcceptedReply {
    const char* name;
    Json reply;
    QString cert_id;
    QString tx_hash;
    qint64 block_height;
};

// GoogleTest finds this overload through the namespace of the type and prints the name; without
// it, failure output would show the raw bytes of the struct.
void PrintTo(const AcceptedReply& c, std::ostream* out)
{
    *out << c.name;
}

// TEST_P needs both a fixture and a parameter source; deriving from both keeps the running server
// and the settings of BlockchainUpload.
class AcceptedEvidenceReply : public BlockchainUpload, public ::testing::WithParamInterface<AcceptedReply> {};

TEST_P(AcceptedEvidenceReply, ReadsIdentifierHashAndHeight)
{
    server_.script_reply(EVIDENCE_PATH, ScriptedReply::json(GetParam().reply));
    const BlockchainUploadResult result = upload_to_blockchain(HASH, "a.png");
    EXPECT_EQ(result.cert_id, GetParam().cert_id);
    EXPECT_EQ(result.tx_hash, GetParam().tx_hash);
    EXPECT_EQ(result.block_height, GetParam().block_height);
    EXPECT_EQ(result.cert_url, "");
}

// Wraps the data in the envelope of an accepted reply, so the rows below spell out only the part
// that varies.
Json ok(Json data)
{
    return {{"code", 200}, {"data", std::move(data)}};
}

// The rows fix which key wins: "evid" before "evId" and "tx_id" before "txHash", with an empty
// text or a zero height passed over for the other spelling. A height given as a number is cut to a
// whole one, so 12.9 gives 12, while text must be a whole number once trimmed: " 42 " gives 42 and
// "12.5" gives 0. An unreadable height does not refuse the evidence. The names become test names,
// so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Replies, AcceptedEvidenceReply,
    ::testing::Values(
        AcceptedReply{"CamelCaseKeys", ok({{"evId", "E1"}, {"txHash", "T1"}}), "E1", "T1", 0},
        AcceptedReply{"EmptyEvidFallsToEvId", ok({{"evid", ""}, {"evId", "E2"}, {"tx_id", "T"}}), "E2", "T", 0},
        AcceptedReply{"NumericIdentifier", ok({{"evid", 17}, {"txId", "T"}}), "17", "T", 0},
        AcceptedReply{"TxIdBeforeTxHash", ok({{"evid", "E"}, {"txHash", "H"}, {"tx_id", "X"}}), "E", "X", 0},
        AcceptedReply{"HeightNumber", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", 99}}), "E", "T", 99},
        AcceptedReply{"HeightNotANumber", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", "abc"}}), "E", "T", 0},
        AcceptedReply{"HeightList", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", {1, 2}}}), "E", "T", 0},
        AcceptedReply{"HeightObject", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", {{"n", 1}}}}), "E", "T", 0},
        AcceptedReply{"HeightTextWithBlanks", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", " 42 "}}), "E", "T", 42},
        AcceptedReply{"HeightFraction", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", 12.9}}), "E", "T", 12},
        AcceptedReply{"HeightTextFraction", ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", "12.5"}}), "E", "T", 0},
        AcceptedReply{"ZeroHeightFallsToCamelCase",
                      ok({{"evid", "E"}, {"tx_id", "T"}, {"block_height", 0}, {"blockHeight", 7}}), "E", "T", 7},
        AcceptedReply{"CodeAsWholeFloat", {{"code", 200.0}, {"data", {{"evid", "E"}, {"tx_id", "T"}}}}, "E", "T", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The code inside the JSON body decides, not the HTTP status: code 200 in a reply sent with status
// 500 is accepted.
TEST_F(BlockchainUpload, JsonReplyCountsWhateverItsHttpStatus)
{
    server_.script_reply(EVIDENCE_PATH, ScriptedReply::json(ok({{"evid", "E"}, {"tx_id", "T"}}), 500));
    EXPECT_EQ(upload_to_blockchain(HASH).cert_id, "E");
}

// The reply is kept as a ScriptedReply and not as JSON, because some rows need a text body, an
// empty body or a particular HTTP status.
struct RefusedReply {
    const char* name;
    ScriptedReply reply;
    std::string message;  // exact text of the error
};

void PrintTo(const RefusedReply& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedEvidenceReply : public BlockchainUpload, public ::testing::WithParamInterface<RefusedReply> {};

TEST_P(RefusedEvidenceReply, RaisesWithTheExactMessage)
{
    server_.script_reply(EVIDENCE_PATH, GetParam().reply);
    // Only BlockchainUploadError is caught, so an exception of another type still fails the test.
    try {
        upload_to_blockchain(HASH, "a.png");
        FAIL() << "the reply was accepted";
    } catch (const BlockchainUploadError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// The text comes from "message", then "msg", then a default, and the code follows in brackets,
// written as None when absent. The code must be a number: the text "200" is refused even with
// complete data. A body that is not a JSON object takes the HTTP status as its code, so a 502 page
// is quoted with code=502, but with status 200 it passes the code check and fails for its missing
// data.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedEvidenceReply,
    ::testing::Values(
        RefusedReply{"ServerMsg", ScriptedReply::json({{"code", 500}, {"msg", "busy"}}), "busy (code=500)"},
        RefusedReply{"NoMessage", ScriptedReply::json({{"code", 401}}), "存证失败 (code=401)"},
        RefusedReply{"EmptyMessageFallsToMsg", ScriptedReply::json({{"code", 500}, {"message", ""}, {"msg", "m"}}),
                     "m (code=500)"},
        RefusedReply{"MessageBeforeMsg", ScriptedReply::json({{"code", 403}, {"message", "forbidden"}, {"msg", "m"}}),
                     "forbidden (code=403)"},
        RefusedReply{"CodeAsText", ScriptedReply::json({{"code", "200"}, {"data", {{"evid", "E"}, {"tx_id", "T"}}}}),
                     "存证失败 (code=200)"},
        RefusedReply{"CodeAsTextWithMessage",
                     ScriptedReply::json({{"code", "200"}, {"message", "x"}, {"data", {{"evid", "E"}, {"tx_id", "T"}}}}),
                     "x (code=200)"},
        RefusedReply{"NoCode", ScriptedReply::json({{"msg", "no code"}}), "no code (code=None)"},
        RefusedReply{"DataIsText", ScriptedReply::json({{"code", 200}, {"data", "ok"}}), "存证响应缺少 data 字段"},
        RefusedReply{"DataMissing", ScriptedReply::json({{"code", 200}}), "存证响应缺少 data 字段"},
        RefusedReply{"NoTransactionHash", ScriptedReply::json(ok({{"evid", "E1"}})),
                     "存证响应不完整: {\"evid\":\"E1\"}"},
        RefusedReply{"NoIdentifier", ScriptedReply::json(ok({{"evid", ""}, {"tx_id", "T"}})),
                     "存证响应不完整: {\"evid\":\"\",\"tx_id\":\"T\"}"},
        RefusedReply{"EmptyData", ScriptedReply::json(ok(Json::object())), "存证响应不完整: {}"},
        RefusedReply{"HtmlErrorPage", ScriptedReply::text("Bad gateway", 502), "Bad gateway (code=502)"},
        RefusedReply{"EmptyErrorBody", ScriptedReply::empty(500), "非 JSON 响应 (code=500)"},
        RefusedReply{"JsonListWithError", ScriptedReply::json({1, 2}, 404), "响应格式无效 (code=404)"},
        RefusedReply{"TextWithStatus200", ScriptedReply::text("hello", 200), "存证响应缺少 data 字段"},
        RefusedReply{"JsonListWithStatus200", ScriptedReply::json({1, 2}, 200), "存证响应缺少 data 字段"}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the 800 characters, 500 remain. The code is added after the cut, so a long page cannot push
// it out of the message.
TEST_F(BlockchainUpload, LongErrorPageIsCutTo500Characters)
{
    server_.script_reply(EVIDENCE_PATH, ScriptedReply::text(std::string(800, 'x'), 503));
    try {
        upload_to_blockchain(HASH);
        FAIL() << "the reply was accepted";
    } catch (const BlockchainUploadError& error) {
        EXPECT_EQ(std::string(error.what()), std::string(500, 'x') + " (code=503)");
    }
}

TEST_F(BlockchainUpload, NetworkFailuresRaiseWithCodeMinusOne)
{
    server_.script_reply(EVIDENCE_PATH, ScriptedReply::dropped());
    // The library's wording is left open here; the prefix, some reason and the code -1 at the end
    // are required, and the anchors allow nothing around them.
    const QRegularExpression network_failure("^网络请求失败: .+ \\(code=-1\\)$");
    try {
        upload_to_blockchain(HASH);
        FAIL() << "a dropped connection was accepted";
    } catch (const BlockchainUploadError& error) {
        EXPECT_TRUE(network_failure.match(QString::fromUtf8(error.what())).hasMatch()) << error.what();
    }

    // The settings still name the stopped server's address, so the connection is refused. This
    // gives a failure whose exact reason is known, unlike the dropped connection above.
    server_.stop();
    try {
        upload_to_blockchain(HASH);
        FAIL() << "an upload without a server was accepted";
    } catch (const BlockchainUploadError& error) {
        // A short reason for the user; the library's own text only for the log.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("网络请求失败: 无法连接到服务器（连接被拒绝或服务器不可达） (code=-1)"));
        EXPECT_NE(error.detail().find("127.0.0.1"), std::string::npos) << error.detail();
    }
}

// detail() is the HTTP library's text only: a refusal from the server keeps
// its own "detail" out of it, whatever its type.
TEST_F(BlockchainUpload, ServerRefusalsLeaveTheDetailEmpty)
{
    // The field comes once as text, once beside the code "-1" given as text, and once as an
    // object. The second row must not be mistaken for a network failure, whose code is also -1,
    // and the object must not cause an error of another type.
    const Json replies[] = {
        {{"code", 500}, {"msg", "busy"}, {"detail", "Traceback (most recent call last)"}},
        {{"code", "-1"}, {"detail", "not the library"}},
        {{"code", 403}, {"detail", {{"reason", "quota"}}}},
    };
    for (const Json& reply : replies) {
        SCOPED_TRACE(reply.dump());
        server_.script_reply(EVIDENCE_PATH, ScriptedReply::json(reply));
        try {
            upload_to_blockchain(HASH);
            // ADD_FAILURE lets the loop go on to the remaining replies, whereas FAIL would leave
            // the test at once.
            ADD_FAILURE() << "the reply was accepted";
        } catch (const BlockchainUploadError& error) {
            EXPECT_EQ(error.detail(), "");
        }
    }
}

// A handler for tessivo::RuntimeError must also catch a refused upload, so callers need not know
// the more specific type.
TEST_F(BlockchainUpload, ErrorIsOneOfTheApplicationsRuntimeErrors)
{
    server_.script_reply(EVIDENCE_PATH, ScriptedReply::json({{"code", 500}}));
    EXPECT_THROW(upload_to_blockchain(HASH), tessivo::RuntimeError);
}

}  // namespace
}  // namespace tessivo::evidence
