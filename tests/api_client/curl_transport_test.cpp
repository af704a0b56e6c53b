// The libcurl transport against the stand-in: protocols, redirects,
// time-outs, cancelling, content encoding and request bodies.
#include "api_client/http_transport.h"
#include "api_test_env.h"
#include "utils/app_version.h"

#include <atomic>

namespace tessivo::api_client::test {
namespace {

// Drives CurlTransport::perform against the local server that the fixture inherits, then checks
// both the HttpResponse and the requests the server recorded. Replies are queued per path with
// script_reply before the request is made, and are handed out in that order. The recorded requests
// accumulate within a test, so a check that nothing was sent has to come before the first request
// that is meant to arrive.
class CurlTransportTest : public StandInTest {
protected:
    // Sets just the address, the time-out and the cancel check; the remaining request fields keep
    // their defaults. Tests that need a method, a body or a deadline fill in an HttpRequest
    // themselves.
    HttpResponse get(const std::string& url, double timeout = 5.0, CancelCheck cancel = {})
    {
        HttpRequest request;
        request.url = url;
        request.timeout_seconds = timeout;
        request.cancel = std::move(cancel);
        return transport.perform(request);
    }

    // The path must begin with a slash, because it is appended directly to the base address.
    std::string url(const std::string& path) const { return server.base_url() + path; }

    CurlTransport transport;
};

TEST_F(CurlTransportTest, OnlyHttpAddressesWithASchemeAreUsed)
{
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Most of these carry the running server's port. libcurl by itself guesses a missing scheme
    // and tolerates a wrong number of slashes, so an address repaired that way would reach the
    // server and show up in the recorded requests.
    const std::string addresses[] = {host + "/x", "ftp://" + host + "/x", "file:///etc/hostname",
                                     "://" + host + "/x", "",
                                     // too few slashes: no host of their own
                                     "http:/" + host + "/x", "http:" + host + "/x",
                                     "http:///" + host + "/x", "http:///api/x", "https://"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const HttpResponse r = get(address);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(get(url("/x")).ok);
    // Schemes are compared without regard to case, so the upper-case spelling has to be accepted.
    EXPECT_TRUE(get("HTTP://" + host + "/x").ok);
}

TEST_F(CurlTransportTest, FollowsAtMostThirtyRedirects)
{
    // One ordinary case, the limit itself and the first count beyond it.
    for (const int hops : {1, 30, 31}) {
        SCOPED_TRACE(hops);
        // A chain that is given up early leaves replies queued for the path; clearing them keeps
        // each case independent of the one before.
        server.clear_scripts();
        // Even steps redirect to a relative address and odd ones to a full address, so both forms
        // of Location are followed. With 30 hops the 31st request fetches the JSON queued after
        // the loop.
        for (int i = 0; i < hops; ++i)
            server.script_reply("/hop", ScriptedReply::redirect(i % 2 ? url("/hop") : "/hop"));
        server.script_reply("/hop", ScriptedReply::json({{"done", true}}));
        const HttpResponse r = get(url("/hop"));
        EXPECT_EQ(r.ok, hops <= 30) << r.error;
        if (r.ok) {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, R"({"done":true})");
        }
    }
}

TEST_F(CurlTransportTest, RedirectToAnotherProtocolIsRefused)
{
    // The first request is valid and is answered; the target of the redirect has to fail the
    // exchange, rather than the redirect reply being handed back as a result.
    server.script_reply("/r", ScriptedReply::redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/f"));
    EXPECT_FALSE(get(url("/r")).ok);
}

TEST_F(CurlTransportTest, PostRedirectedWith303BecomesGet)
{
    server.script_reply("/form", ScriptedReply::redirect("/result", 303));
    server.script_reply("/result", ScriptedReply::json({{"ok", 1}}));
    HttpRequest request;
    request.method = "POST";
    request.url = url("/form");
    request.body = "{}";
    request.content_type = "application/json";
    const HttpResponse r = transport.perform(request);
    ASSERT_TRUE(r.ok) << r.error;
    // libcurl repeats a method forced through CURLOPT_CUSTOMREQUEST after a redirect, so a
    // transport that sets POST that way would fail here.
    EXPECT_EQ(server.requests_to("/result").at(0).method, "GET");
}

TEST_F(CurlTransportTest, StalledReplyEndsAfterTheTimeOut)
{
    // The reply comes after 3 seconds and the limit is 1 second, so the request must give up while
    // the server is still silent.
    server.script_reply("/slow", ScriptedReply::empty().after(std::chrono::milliseconds(3000)));
    const HttpResponse r = get(url("/slow"), 1.0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

// The deadline ends an exchange as a time-out even where the connect and
// stall limits would let it go on, and one already past sends nothing.
TEST_F(CurlTransportTest, TheDeadlineEndsTheExchangeAsATimeOut)
{
    HttpRequest passed;
    passed.url = url("/never-sent");
    // A generous 30 seconds, so that the deadline, already 1 ms in the past, is the one limit that
    // can refuse the request.
    passed.timeout_seconds = 30.0;
    passed.deadline = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
    const HttpResponse refused = transport.perform(passed);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "请求超时，服务器长时间没有响应");
    EXPECT_FALSE(refused.error_detail.empty());
    EXPECT_TRUE(server.requests().empty());

    // A server silent for longer than the deadline, but not for the stall limit.
    server.script_reply("/slow", ScriptedReply::empty().after(std::chrono::seconds(20)));
    HttpRequest waiting;
    waiting.url = url("/slow");
    waiting.timeout_seconds = 30.0;
    // The deadline falls after 0.3 seconds, the reply after 20 and the stall limit after 30, so an
    // early end can be put down to the deadline.
    waiting.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    const HttpResponse timed_out = transport.perform(waiting);
    EXPECT_FALSE(timed_out.ok);
    EXPECT_TRUE(timed_out.timed_out);
    EXPECT_EQ(timed_out.error, "请求超时，服务器长时间没有响应");
    // Exactly one request: it did go out, unlike the refused one above, and was not repeated after
    // the time-out.
    EXPECT_EQ(server.requests_to("/slow").size(), 1u);

    // A deadline far enough away changes nothing.
    HttpRequest quick;
    quick.url = url("/quick");
    quick.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    server.script_reply("/quick", ScriptedReply::json({{"a", 1}}));
    EXPECT_TRUE(transport.perform(quick).ok);
}

// A reply that flows steadily is never cut by the deadline, however long it
// takes; only a stall ends it.
TEST_F(CurlTransportTest, AReplyThatFlowsOutlastsTheDeadline)
{
    // Size and throttle together must keep the transfer running past the 2-second deadline, or the
    // test proves nothing. If the throttle counts bytes per second, 40 KiB at 10 KiB takes about 4
    // seconds.
    const std::string body(40 * 1024, 'x');
    server.script_reply("/flowing", ScriptedReply::text(body, 200, "text/plain").throttled(10 * 1024));
    HttpRequest flowing;
    flowing.url = url("/flowing");
    flowing.timeout_seconds = 30.0;
    flowing.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const HttpResponse r = transport.perform(flowing);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body.size(), body.size());
    EXPECT_FALSE(r.timed_out);
}

TEST_F(CurlTransportTest, CancelCheckAbandonsTheTransfer)
{
    server.script_reply("/slow", ScriptedReply::empty().after(std::chrono::seconds(20)));
    std::atomic<int> calls{0};
    // The check answers false three times and true from the fourth call on. A count above 3
    // therefore shows that it is polled repeatedly while no data arrives, not just once at the
    // start.
    const HttpResponse r = get(url("/slow"), 30.0, [&] { return ++calls > 3; });
    EXPECT_FALSE(r.ok);
    EXPECT_GT(calls.load(), 3);
    // Without a cancel request the same transfer completes.
    server.script_reply("/fast", ScriptedReply::json({{"a", 1}}).after(std::chrono::milliseconds(100)));
    EXPECT_TRUE(get(url("/fast"), 5.0, [] { return false; }).ok);
}

TEST_F(CurlTransportTest, CompressedRepliesAreDecoded)
{
    // Two thousand nearly identical entries make a large body that compresses well.
    Json big = Json::array();
    for (int i = 0; i < 2000; ++i)
        big.push_back({{"i", i}, {"text", "重复的内容"}});
    const std::string text = big.dump();
    server.script_reply("/big", ScriptedReply::text(text, 200, "application/json"));
    const HttpResponse r = get(url("/big"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, text);
    // Without gzip on offer the server would have no ground to compress, and the equal body above
    // would say nothing about decoding.
    const std::string accepted = server.requests_to("/big").at(0).header("Accept-Encoding");
    EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
}

TEST_F(CurlTransportTest, CutOffBodyIsARequestError)
{
    server.script_reply("/cut", ScriptedReply::dropped());
    const HttpResponse r = get(url("/cut"));
    EXPECT_FALSE(r.ok);
    // Bytes received before the connection broke must not be passed on as if they were a reply.
    EXPECT_TRUE(r.body.empty());
}

TEST_F(CurlTransportTest, SendsJsonAndMultipartBodiesAsGiven)
{
    HttpRequest json;
    json.method = "POST";
    json.url = url("/json");
    // In the raw string the escape is six ASCII characters, not one Chinese one; the transport
    // must send them without interpreting them.
    json.body = R"({"a":"\u4e2d"})";
    json.content_type = "application/json";
    json.headers = {{"X-Tessivo-Client", "abc"}};
    ASSERT_TRUE(transport.perform(json).ok);

    HttpRequest form;
    form.method = "POST";
    form.url = url("/form");
    // The explicit length of 7 is needed because the first byte is zero, where a plain C string
    // would end. The line break followed by two dashes imitates the start of a multipart boundary,
    // which must stay part of the content.
    const std::string bytes("\0\xff\r\n--x", 7);
    form.parts = {{"image", "名字.png", "application/octet-stream", bytes}};
    ASSERT_TRUE(transport.perform(form).ok);

    const auto sent_json = server.requests_to("/json").at(0);
    EXPECT_EQ(sent_json.body, json.body);
    EXPECT_EQ(sent_json.content_type, "application/json");
    EXPECT_EQ(sent_json.header("X-Tessivo-Client"), "abc");
    // An Expect header would make the client hold the body back while it waits for an interim
    // reply.
    EXPECT_FALSE(sent_json.has_header("Expect"));
    EXPECT_EQ(sent_json.header("User-Agent"), std::string("Tessivo/") + utils::APP_VERSION);

    const auto sent_form = server.requests_to("/form").at(0);
    ASSERT_EQ(sent_form.parts.size(), 1u);
    EXPECT_EQ(sent_form.parts[0].name, "image");
    EXPECT_EQ(sent_form.parts[0].file_name, "名字.png");
    EXPECT_EQ(sent_form.parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(sent_form.parts[0].content, bytes);
}

TEST_F(CurlTransportTest, StatusAndBodyOfErrorRepliesAreKept)
{
    server.script_reply("/e", ScriptedReply::text("<html>gone</html>", 410));
    const HttpResponse r = get(url("/e"));
    // ok means that the exchange completed, whatever the status; judging a 410 is left to the
    // caller.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 410);
    EXPECT_EQ(r.body, "<html>gone</html>");
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
}

}  // namespace
}  // namespace tessivo::api_client::test
