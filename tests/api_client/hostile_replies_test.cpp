// Replies built to hurt the client: brackets nested far deeper than any
// reply, and bodies that grow far past the limit once decoded.
#include "api_client/file_download.h"
#include "api_client/http_transport.h"
#include "api_test_env.h"
#include "utils/errors.h"
#include "utils/json_helpers.h"

#include <zlib.h>

#include <stdexcept>

namespace tessivo::api_client::test {
namespace {

// gzip of a prefix followed by zero_bytes zeros, built in pieces.
std::string gzip_of_zeros(const std::string& prefix, long long zero_bytes)
{
    // Zeroed fields matter: null allocator pointers make zlib use its own defaults, and
    // deflateInit2 reads them.
    z_stream stream{};
    // 15 is the largest window size, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own format.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out;
    char buffer[1 << 16];
    // Compresses one piece and appends whatever comes out. A completely filled buffer means more
    // output may be waiting, so deflate is called again until it leaves some room. The const_cast
    // is needed for the type of next_in; deflate only reads the input.
    const auto feed = [&](const char* data, size_t size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(prefix.data(), prefix.size(), Z_NO_FLUSH);
    // One block of 1 MiB is fed again and again, so the full run of zeros is never held in memory.
    const std::string zeros(1 << 20, '\0');
    // For 100,000,000 zeros this takes 96 rounds: 95 full blocks and a last one of 385,280 bytes.
    // The final subtraction takes left below zero, which ends the loop.
    for (long long left = zero_bytes; left > 0; left -= static_cast<long long>(zeros.size()))
        feed(zeros.data(), static_cast<size_t>(std::min<long long>(left, zeros.size())), Z_NO_FLUSH);
    // Finishing without new input flushes what zlib still holds and writes the gzip trailer;
    // without it the stream would be cut short.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// The body must already be gzip data, since this only adds the header that tells the client to
// decode it.
ScriptedReply gzip_reply(const std::string& body)
{
    // A content type the stand-in does not compress again.
    ScriptedReply reply = ScriptedReply::text(body, 200, "application/octet-stream");
    reply.headers.emplace_back("Content-Encoding", "gzip");
    return reply;
}

// 100 MB of zeros: about 100 KB on the wire.
const std::string& bomb()
{
    // Built on first use and then shared by the tests, as compressing 100 MB for each of them
    // would be slow.
    static const std::string body = gzip_of_zeros("", 100LL * 1000 * 1000);
    return body;
}

std::string deep_brackets(int levels)
{
    // Three levels give "[[[]]]", so the text is well-formed JSON at any depth of one or more and
    // can be refused only for its nesting.
    return std::string(levels, '[') + std::string(levels, ']');
}

class HostileReplies : public StandInTest {
protected:
    std::string url(const std::string& path) const { return server.base_url() + path; }

    // Scripts the reply under both the /api path and the plain path for the task and judicial
    // operations, so a client that falls back to the second path meets the same reply again.
    void script_everywhere(const ScriptedReply& reply)
    {
        for (const char* path : {"/api/evidence", "/api/evidence/cert", "/api/quarvo/task/submit",
                                 "/quarvo/task/submit", "/api/quarvo/task/query", "/quarvo/task/query",
                                 "/api/evobtain/apply", "/evobtain/apply"})
            server.script_reply(path, reply);
    }

    QString image() const { return app_dir.write_file(QStringLiteral("a.png"), "\x89PNG\r\n\x1a\nxx"); }
};

TEST_F(HostileReplies, CompressedBombIsCutOffAtTheReplyLimit)
{
    // Shows that the bomb is small on the wire, far below 8 MiB, so the failure below must come
    // from counting decoded bytes.
    ASSERT_LT(bomb().size(), 200u * 1000);
    server.script_reply("/bomb", gzip_reply(bomb()));
    HttpRequest request;
    request.url = url("/bomb");
    request.timeout_seconds = 5;
    const HttpResponse r = CurlTransport().perform(request);
    EXPECT_FALSE(r.ok);
    // Nothing of the body decoded before the cut-off may reach the caller.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.error, "服务器回复过大（超过 8 MiB）");
    EXPECT_FALSE(r.error_detail.empty());
}

TEST_F(HostileReplies, ReplyLimitCountsDecodedBytes)
{
    const std::string body = gzip_of_zeros("", 1000);
    // The limit is inclusive: 1000 decoded bytes pass with a limit of 1000 and fail with 999, when
    // the body must come back empty.
    for (const auto& [limit, ok] : {std::pair{1000LL, true}, std::pair{999LL, false}}) {
        SCOPED_TRACE(limit);
        server.script_reply("/z", gzip_reply(body));
        HttpRequest request;
        request.url = url("/z");
        request.max_body_bytes = limit;
        const HttpResponse r = CurlTransport().perform(request);
        EXPECT_EQ(r.ok, ok) << r.error;
        EXPECT_EQ(r.body.size(), ok ? 1000u : 0u);
    }
}

TEST_F(HostileReplies, EveryOperationTurnsABombIntoANetworkFailure)
{
    const PayApiClient c = client();
    // The transport's own text with the prefix that evidence, judicial and upload failures put
    // before it. A task query reports the bare text under "msg" instead.
    const std::string too_large = "网络请求失败: 服务器回复过大（超过 8 MiB）";
    script_everywhere(gzip_reply(bomb()));
    const Json evidence = c.submit_evidence("ab", "a.png");
    EXPECT_EQ(evidence["code"], -1);
    EXPECT_EQ(evidence["message"], too_large);
    EXPECT_TRUE(evidence.contains("detail"));

    script_everywhere(gzip_reply(bomb()));
    EXPECT_EQ(c.fetch_evidence_cert("EV1")["message"], too_large);

    script_everywhere(gzip_reply(bomb()));
    EXPECT_EQ(c.submit_judicial_apply("https://x", "t", "r", "c")["message"], too_large);

    script_everywhere(gzip_reply(bomb()));
    const Json query = c.query_quarvo_task("T1");
    EXPECT_EQ(query["code"], -1);
    EXPECT_EQ(query["msg"], "服务器回复过大（超过 8 MiB）");

    script_everywhere(gzip_reply(bomb()));
    try {
        c.submit_quarvo_task(image());
        // Reached only when the upload returns normally, so a missing exception fails the test.
        ADD_FAILURE() << "no error";
    } catch (const tessivo::RuntimeError& e) {
        EXPECT_EQ(e.what(), too_large);
        EXPECT_FALSE(e.detail().empty());
    }
}

TEST_F(HostileReplies, CertificateDownloadsKeepTheirOwnLimit)
{
    // A certificate that decodes to 100 MB: the download stops at 32 MiB.
    server.script_reply("/c.pdf", gzip_reply(gzip_of_zeros("%PDF-1.4\n", 100LL * 1000 * 1000)));
    DownloadOptions options;
    options.timeout_seconds = 5;
    options.accepted_prefixes = certificate_prefixes();
    const DownloadedBytes got = download_to_memory(qs(url("/c.pdf")), options);
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.bytes.isEmpty());
    EXPECT_EQ(got.error, QStringLiteral("下载的文件超过大小上限"));
    // Pins the default limit of 33,554,432 bytes, since the test never sets it and relies on 100
    // MB being over it.
    EXPECT_EQ(options.max_bytes, 32LL * 1024 * 1024);
}

TEST_F(HostileReplies, DeeplyNestedRepliesAreNoJson)
{
    // The text is 200,000 characters long, far below the reply size limit, so only the depth can
    // stop it.
    const std::string deep = deep_brackets(100000);
    const PayApiClient c = client();

    script_everywhere(ScriptedReply::text(deep, 200, "application/json"));
    const Json evidence = c.submit_evidence("ab", "a.png");
    // With no JSON to read a code from, the evidence call reports the HTTP status, here 200, and
    // the first 500 characters of the body as its message.
    EXPECT_EQ(evidence["code"], 200);
    EXPECT_EQ(evidence["message"], std::string(500, '['));

    script_everywhere(ScriptedReply::text(deep, 200, "application/json"));
    EXPECT_EQ(c.fetch_evidence_cert("EV1")["message"], std::string(500, '['));

    script_everywhere(ScriptedReply::text(deep, 200, "application/json"));
    const Json query = c.query_quarvo_task("T1");
    EXPECT_EQ(query["code"], -1);
    // A task query cuts the body at 300 characters, not at the 500 used for evidence.
    EXPECT_EQ(query["msg"], std::string(300, '['));

    script_everywhere(ScriptedReply::text(deep, 200, "application/json"));
    EXPECT_EQ(c.submit_judicial_apply("https://x", "t", "r", "c")["message"], "HTTP 200：非 JSON 响应");

    script_everywhere(ScriptedReply::text(deep, 200, "application/json"));
    EXPECT_THROW(c.submit_quarvo_task(image()), tessivo::RuntimeError);

    // Nesting within the limit is still an ordinary reply.
    const std::string inside = R"({"code": 200, "data": )" + deep_brackets(utils::MAX_JSON_DEPTH - 1) + "}";
    // The outer object is itself one level, so MAX_JSON_DEPTH - 1 brackets inside it bring the
    // reply exactly to the limit.
    server.script_reply("/api/evidence", ScriptedReply::text(inside, 200, "application/json"));
    EXPECT_EQ(c.submit_evidence("ab", "a.png")["code"], 200);
}

TEST_F(HostileReplies, DeeplyNestedUpdateInformationIsIgnored)
{
    write_config({{"update_check_url", server.base_url() + "/api/check_update"}});
    // Version 9.9 is newer than the 1.0 asked about, so the nesting is the only reason to ignore
    // this information.
    const std::string deep = R"({"version": "9.9", "x": )" + deep_brackets(100000) + "}";
    for (const char* path : {"/api/check_update", "/check_update"})
        server.script_reply(path, ScriptedReply::text(deep, 200, "application/json"));
    EXPECT_FALSE(client().fetch_update_info("1.0").has_value());
}

}  // namespace
}  // namespace tessivo::api_client::test
