// What the user reads of a failed exchange, and what stays for the log.
#include "api_client/http_transport.h"
#include "api_client/transfer_error.h"
#include "api_test_env.h"

namespace tessivo::api_client::test {
namespace {

using detail::describe_transfer_error;

TEST(TransferError, CommonFailuresGetAShortReasonAndKeepTheLibraryText)
{
    // Each row pairs a libcurl code with the exact text the user should read; the loop below
    // passes the same library text for every row, so only the code can decide the reason.
    const std::pair<CURLcode, const char*> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, "请求超时，服务器长时间没有响应"},
        {CURLE_COULDNT_CONNECT, "无法连接到服务器（连接被拒绝或服务器不可达）"},
        {CURLE_COULDNT_RESOLVE_HOST, "找不到服务器（无法解析主机名）"},
        {CURLE_SSL_CONNECT_ERROR, "安全连接（TLS）建立失败"},
        {CURLE_PEER_FAILED_VERIFICATION, "服务器证书校验失败"},
        {CURLE_GOT_NOTHING, "服务器没有返回任何数据"},
    };
    for (const auto& [code, text] : cases) {
        // The trace adds the curl code to a failure report, since the expectations in the loop
        // look the same for every row.
        SCOPED_TRACE(code);
        const auto error = describe_transfer_error(code, "library words");
        EXPECT_EQ(error.text, text);
        EXPECT_EQ(error.detail, "library words");
        // When the library supplies no text of its own, the detail falls back to
        // curl_easy_strerror for the code, so the log entry is not left blank.
        EXPECT_EQ(describe_transfer_error(code, "").detail, curl_easy_strerror(code));
    }
    // A rare failure keeps the library's text for the user too.
    EXPECT_EQ(describe_transfer_error(CURLE_FUNCTION_NOT_FOUND, "odd").text, "odd");
    // 8 * 1024 * 1024 is 8388608 bytes and reads as 8 MiB; 1000 is less than one MiB and is given
    // in bytes.
    EXPECT_EQ(detail::reply_too_large(8LL * 1024 * 1024).text, "服务器回复过大（超过 8 MiB）");
    EXPECT_EQ(detail::reply_too_large(1000).text, "服务器回复过大（超过 1000 字节）");
}

class TransferErrorsFromTheWire : public StandInTest {
protected:
    // Goes through the real CurlTransport, so the codes and library texts come from libcurl itself
    // and are not made up as in the table test above.
    HttpResponse get(const std::string& url, double timeout = 5.0)
    {
        HttpRequest request;
        request.url = url;
        request.timeout_seconds = timeout;
        return CurlTransport().perform(request);
    }
};

TEST_F(TransferErrorsFromTheWire, EachCommonFailureReadsInChinese)
{
    const std::string port = std::to_string(server.port());
    // The reply is held back for 3000 ms while the time-out row allows 1.0 second, so the client
    // gives up first.
    server.script_reply("/slow", ScriptedReply::empty().after(std::chrono::milliseconds(3000)));
    const struct {
        const char* label;
        std::string url;
        double timeout;
        const char* text;
    } cases[] = {
        {"time-out", server.base_url() + "/slow", 1.0, "请求超时，服务器长时间没有响应"},
        {"refused", closed_port_url() + "/x", 5.0, "无法连接到服务器（连接被拒绝或服务器不可达）"},
        {"TLS to a plain server", "https://127.0.0.1:" + port + "/x", 5.0, "安全连接（TLS）建立失败"},
        {"no host", "http:///x", 5.0, "服务器地址无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HttpResponse r = get(c.url, c.timeout);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.text);
        EXPECT_FALSE(r.error_detail.empty());
        // The detail must differ from the reason, otherwise the log would hold nothing beyond what
        // the user already saw.
        EXPECT_NE(r.error_detail, r.error);
    }
}

TEST_F(TransferErrorsFromTheWire, ClientRepliesCarryTheReasonAndTheDetail)
{
    const PayApiClient unreachable(qs(closed_port_url()), 5.0);
    // A failed submission puts the reason under "message" behind a prefix and sets code -1,
    // whereas the task query below puts the bare reason under "msg".
    const Json reply = unreachable.submit_evidence("ab", "a.png");
    EXPECT_EQ(reply["code"], -1);
    EXPECT_EQ(reply["message"], "网络请求失败: 无法连接到服务器（连接被拒绝或服务器不可达）");
    EXPECT_NE(reply["detail"].get<std::string>().find("127.0.0.1"), std::string::npos) << reply.dump();

    const Json query = unreachable.query_quarvo_task("T1");
    EXPECT_EQ(query["msg"], "无法连接到服务器（连接被拒绝或服务器不可达）");
    EXPECT_TRUE(query["detail"].is_string());

    // A reply from the server carries no detail of its own.
    server.script_reply("/api/evidence", ScriptedReply::text("<html>", 502));
    // The exchange itself succeeded here, although with status 502 and a body that is not JSON, so
    // there is no library text to hand on.
    EXPECT_FALSE(client().submit_evidence("ab", "a.png").contains("detail"));
}

}  // namespace
}  // namespace tessivo::api_client::test
