// Image upload, task query and task history against the stand-in server.
#include "api_client/client_identity.h"
#include "api_test_env.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>

namespace tessivo::api_client::test {
namespace {

class TracingRequestsTest : public StandInTest {
protected:
    QString image(const QString& name = QStringLiteral("商品 图.png")) const
    {
        // The length is given because the content includes a zero byte, where a plain C string
        // would end. It is 11: the 8 bytes of the PNG signature and three more.
        return app_dir.write_file(name, QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11));
    }

    // The message of the runtime error an upload raises.
    std::string upload_failure(const PayApiClient& c, const QString& path) const
    {
        try {
            c.submit_quarvo_task(path);
        } catch (const RuntimeError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no runtime error";
        // Returns an empty text so that the caller's own checks still run after the failure is
        // recorded.
        return {};
    }
};

TEST_F(TracingRequestsTest, UploadSendsOneFilePartWithTheIdentity)
{
    const QString path = image();
    // Blanks around the path are dropped, while the one inside the file name must survive, as the
    // file_name check below shows.
    const Json reply = client().submit_quarvo_task(QStringLiteral("  ") + path + QStringLiteral(" "));
    EXPECT_EQ(reply["code"], 200);
    EXPECT_EQ(reply["data"]["status"], "pending");

    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].path, "/api/quarvo/task/submit");
    // rfind with position 0 tests for a prefix; the boundary after it is left open.
    EXPECT_EQ(recorded[0].content_type.rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(recorded[0].parts.size(), 1u);
    EXPECT_EQ(recorded[0].parts[0].name, "image");
    EXPECT_EQ(recorded[0].parts[0].file_name, "商品 图.png");
    EXPECT_EQ(recorded[0].parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(recorded[0].parts[0].content, std::string("\x89PNG\r\n\x1a\n\0\1\2", 11));
    EXPECT_EQ(recorded[0].header(CLIENT_ID_HEADER), client_identity());
}

TEST_F(TracingRequestsTest, UploadRefusesBadPathsBeforeSending)
{
    const QString missing = app_dir.file(QStringLiteral("gone.png"));
    struct Case {
        QString path;
        std::string message;
    };
    // Covers a null path, a blank one, a missing file and a folder. The message must quote the
    // path without the blanks that surrounded it.
    const Case cases[] = {
        {QString(), "缺少图片路径"},
        {QStringLiteral(" \t "), "缺少图片路径"},
        {QStringLiteral("  ") + missing + QStringLiteral("  "), "图片文件不存在: " + missing.toStdString()},
        {app_dir.path(), "图片文件不存在: " + app_dir.path().toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            client().submit_quarvo_task(c.path);
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TracingRequestsTest, UnreadableFileRaisesAReadErrorAndSendsNothing)
{
    // A regular file whose reading fails even for a privileged user.
    const QString path = QStringLiteral("/proc/self/mem");
    QFile probe(path);
    // The comma runs readAll first and looks at the error afterwards, since opening this file may
    // succeed and only reading fail. Where it cannot be opened, or reads without an error, the
    // test is skipped.
    if (!probe.open(QIODevice::ReadOnly) || (probe.readAll(), probe.error() == QFileDevice::NoError))
        GTEST_SKIP() << "no unreadable regular file on this system";
    const std::string message = upload_failure(client(), path);
    // Only the start up to the bracket is compared, because the reason that follows depends on the
    // system.
    EXPECT_EQ(message.rfind("无法读取图片文件: /proc/self/mem (", 0), 0u) << message;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TracingRequestsTest, FileOverTheImageSizeLimitIsRefusedBeforeReading)
{
    // Starts as the 11-byte image and is then stretched to one byte over the limit: 256 * 1024 *
    // 1024 + 1 = 268435457.
    QFile file(image(QStringLiteral("big.png")));
    ASSERT_TRUE(file.resize(256LL * 1024 * 1024 + 1));  // sparse: no disk space used
    try {
        client().submit_quarvo_task(file.fileName());
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "图片过大: " + file.fileName().toStdString() + " (268435457 字节, 上限 268435456 字节)");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TracingRequestsTest, UploadInterpretsTheRepliesOfBothPaths)
{
    // first holds the replies for the /api path and second those for the plain path.
    struct Case {
        const char* label;
        std::vector<ScriptedReply> first, second;
        std::optional<Json> result;  // the object returned, else the error message
        std::string message_prefix;
        size_t exact_length;  // of the message when > 0
        bool second_tried;
    };
    // The page is 2000 characters long (6 for the tag and 1994 of filler), so the cut to 500 is
    // visible.
    const std::string page = "<html>" + std::string(1994, 'h');
    // What matters is whether the first reply is a JSON object, not its status: an object with
    // HTTP 500 is final, while an HTML page, a dropped connection or an array leads to the second
    // path. When both fail, the message comes from the second reply.
    const Case cases[] = {
        {"html 404, then an object", {ScriptedReply::text("<h1>404</h1>", 404)},
         {ScriptedReply::json({{"code", 202}, {"data", {{"task_id", "T"}}}})},
         Json{{"code", 202}, {"data", {{"task_id", "T"}}}}, "", 0, true},
        {"object with HTTP 500 is the result", {ScriptedReply::json({{"code", 500}}, 500)}, {},
         Json{{"code", 500}}, "", 0, false},
        {"both refused", {ScriptedReply::dropped()}, {ScriptedReply::dropped()}, std::nullopt,
         "网络请求失败: ", 0, true},
        {"last page is cut to 500 characters", {ScriptedReply::dropped()}, {ScriptedReply::text(page, 502)},
         std::nullopt, page.substr(0, 500), 500, true},
        {"empty body", {ScriptedReply::json(Json::array())}, {ScriptedReply::empty(200)}, std::nullopt,
         "非 JSON 响应", std::string("非 JSON 响应").size(), true},
        {"arrays", {ScriptedReply::json(Json::array())}, {ScriptedReply::json(Json::array())},
         std::nullopt, "响应格式无效", std::string("响应格式无效").size(), true},
    };
    const QString path = image(QStringLiteral("a.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Scripts and recorded requests are cleared so that no case sees what an earlier one left
        // behind.
        server.clear_scripts();
        server.clear_requests();
        for (const auto& r : c.first)
            server.script_reply("/api/quarvo/task/submit", r);
        for (const auto& r : c.second)
            server.script_reply("/quarvo/task/submit", r);
        if (c.result) {
            EXPECT_EQ(client().submit_quarvo_task(path), *c.result);
        } else {
            const std::string message = upload_failure(client(), path);
            EXPECT_EQ(message.rfind(c.message_prefix, 0), 0u) << message;
            if (c.exact_length > 0) {
                // size() counts bytes, and the Chinese characters take three each in UTF-8, so the
                // expected lengths are taken from the strings themselves.
                EXPECT_EQ(message.size(), c.exact_length);
            }
        }
        const auto second = server.requests_to("/quarvo/task/submit");
        EXPECT_EQ(second.size(), c.second_tried ? 1u : 0u);
        for (const auto& r : second)
            EXPECT_EQ(r.parts.at(0).content.size(), 11u) << "the file is read again";
    }
}

TEST_F(TracingRequestsTest, TaskRunsToItsReportThroughQueries)
{
    // Two polls answer 202 and the third 200, so the number and order of the queries below matter.
    server.set_tracing_pending_polls(2);
    const PayApiClient c = client();
    const Json accepted = c.submit_quarvo_task(image());
    const QString task_id = QString::fromStdString(accepted["data"]["task_id"].get<std::string>());
    EXPECT_EQ(c.query_quarvo_task(task_id)["code"], 202);
    // The identifier is trimmed before use; the loop over the recorded queries below confirms that
    // the blank and the newline were not sent.
    EXPECT_EQ(c.query_quarvo_task(QStringLiteral(" ") + task_id + QStringLiteral("\n"))["code"], 202);
    const Json done = c.query_quarvo_task(task_id);
    EXPECT_EQ(done["code"], 200);
    EXPECT_TRUE(done["data"]["report"].contains("report_markdown"));
    EXPECT_TRUE(done["data"]["report"].contains("layers"));

    for (const auto& r : server.requests_to("/api/quarvo/task/query"))
        EXPECT_EQ(r.query, "task_id=" + task_id.toStdString());

    const Json history = c.fetch_quarvo_task_history();
    // ASSERT stops the test here if the list is empty, before the lines below index into it.
    ASSERT_EQ(history["data"]["items"].size(), 1u);
    EXPECT_EQ(history["data"]["items"][0]["task_id"], task_id.toStdString());
    EXPECT_EQ(history["data"]["items"][0]["exportable"], true);
}

TEST_F(TracingRequestsTest, BlankTaskIdentifierAnswers400WithoutSending)
{
    // A null identifier and one made only of blanks are treated alike: the client builds the 400
    // answer itself.
    for (const QString& id : {QString(), QStringLiteral("  \t")})
        EXPECT_EQ(client().query_quarvo_task(id), (Json{{"code", 400}, {"msg", "缺少 task_id"}}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TracingRequestsTest, HistoryLimitIsClampedToOneThroughTen)
{
    // Values outside the range are moved to its nearest end: -5 is sent as 1 and 25 as 10, while 3
    // goes out unchanged.
    const std::pair<int, std::string> cases[] = {
        {0, "1"}, {-5, "1"}, {1, "1"}, {3, "3"}, {10, "10"}, {25, "10"}};
    for (const auto& [limit, sent] : cases) {
        // Needed for the count below, which expects exactly one request per limit.
        server.clear_requests();
        EXPECT_EQ(client().fetch_quarvo_task_history(limit)["code"], 200);
        const auto recorded = server.requests_to("/api/quarvo/task/history");
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].query, "limit=" + sent);
    }
}

TEST_F(TracingRequestsTest, QueryAndHistoryTurnFailuresIntoCodeMinusOne)
{
    struct Case {
        const char* label;
        ScriptedReply first, second;
        Json expected;
    };
    // An object on the second path wins outright. Otherwise the second reply picks the message:
    // arrays are an invalid format, an empty body is no JSON, and plain text is passed on as it
    // is.
    const Case cases[] = {
        {"html then object", ScriptedReply::text("<p>nope</p>", 404), ScriptedReply::json({{"code", 200}}),
         Json{{"code", 200}}},
        {"arrays", ScriptedReply::json(Json::array()), ScriptedReply::json(Json::array()),
         Json{{"code", -1}, {"msg", "响应格式无效"}}},
        {"empty bodies", ScriptedReply::empty(502), ScriptedReply::empty(502),
         Json{{"code", -1}, {"msg", "非 JSON 响应"}}},
        {"text", ScriptedReply::dropped(), ScriptedReply::text("bad gateway", 502),
         Json{{"code", -1}, {"msg", "bad gateway"}}},
    };
    for (const char* kind : {"query", "history"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.label);
            // Gives the plain path, such as /quarvo/task/query; putting "/api" before it gives the
            // path tried first.
            const std::string base = std::string("/quarvo/task/") + kind;
            server.script_reply("/api" + base, c.first);
            server.script_reply(base, c.second);
            const Json reply = std::string(kind) == "query"
                                   ? client().query_quarvo_task(QStringLiteral("T1"))
                                   : client().fetch_quarvo_task_history();
            EXPECT_EQ(reply, c.expected);
        }
    }
}

TEST(TracingRequests, ClosedPortGivesTheErrorTextAndTheUploadRaises)
{
    tessivo::test::TempAppDir dir;
    const QString path = dir.write_file(QStringLiteral("a.png"), "x");
    const PayApiClient client(qs(closed_port_url()), 2.0);
    // Both calls finish while the list is built, before the first check runs.
    for (const Json& reply : {client.query_quarvo_task(QStringLiteral("T")), client.fetch_quarvo_task_history()}) {
        EXPECT_EQ(reply["code"], -1);
        const std::string msg = reply["msg"];
        EXPECT_FALSE(msg.empty());
        // Query and history give the connection error without the prefix that the upload below
        // puts before it.
        EXPECT_EQ(msg.rfind("网络请求失败", 0), std::string::npos) << "the bare error text: " << msg;
    }
    try {
        client.submit_quarvo_task(path);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("网络请求失败: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace tessivo::api_client::test
