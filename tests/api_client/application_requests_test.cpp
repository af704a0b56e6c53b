// Judicial-forensics and manual-review applications against the stand-in.
#include "api_test_env.h"

#include <functional>

namespace tessivo::api_client::test {
namespace {

struct Application {
    const char* name;
    const char* first_path;
    const char* second_path;
    std::string first_message;
    std::function<Json(const PayApiClient&)> submit;
};

const Application APPLICATIONS[] = {
    {"judicial", "/api/evobtain/apply", "/evobtain/apply", "无法连接云端可信数据保全服务",
     [](const PayApiClient& c) {
         return c.submit_judicial_apply("https://shop.example/1", "店铺", "截屏", "138");
     }},
    {"review", "/api/quarvo/review/apply", "/quarvo/review/apply", "无法连接溯源人工研判服务",
     [](const PayApiClient& c) { return c.submit_quarvo_manual_review_apply("138", "请复核"); }},
};

class ApplicationRequestsTest : public StandInTest {};

TEST_F(ApplicationRequestsTest, RepliesOfBothPathsDecideTheResult)
{
    struct Case {
        const char* label;
        ScriptedReply first, second;
        Json expected;            // null: check code -1 and the message prefix
        std::string prefix = {};
    };
    // An object with the number 200 as code wins whatever its HTTP status; otherwise the second
    // path is asked and its outcome sets the message. An empty or zero msg counts as not set and
    // gives way to message, while msg 7 becomes the text "7".
    const Case cases[] = {
        {"html 404, then success", ScriptedReply::text("<html>404</html>", 404),
         ScriptedReply::json({{"code", 200}, {"msg", "ok"}}), Json{{"code", 200}, {"msg", "ok"}}},
        {"success with an error status", ScriptedReply::json({{"code", 200}}, 500), ScriptedReply::empty(),
         Json{{"code", 200}}},
        {"rejection, then refused", ScriptedReply::json({{"code", 500}, {"msg", "忙"}}),
         ScriptedReply::dropped(), nullptr, "网络请求失败: "},
        {"two rejections", ScriptedReply::json({{"code", 400}, {"msg", "第一"}}),
         ScriptedReply::json({{"code", 400}, {"msg", "第二"}}), Json{{"code", -1}, {"message", "第二"}}},
        {"message when msg is not set", ScriptedReply::json({{"code", 400}, {"msg", ""}, {"message", "说明"}}),
         ScriptedReply::json({{"code", 400}, {"msg", 0}, {"message", "说明二"}}),
         Json{{"code", -1}, {"message", "说明二"}}},
        {"numeric msg", ScriptedReply::json({{"code", 400}}), ScriptedReply::json({{"code", 400}, {"msg", 7}}),
         Json{{"code", -1}, {"message", "7"}}},
        {"text 200 is no success", ScriptedReply::json({{"code", "200"}}),
         ScriptedReply::json({{"code", 200}, {"data", 1}}), Json{{"code", 200}, {"data", 1}}},
        {"html 502 twice", ScriptedReply::text("<html>bad</html>", 502), ScriptedReply::text("<b>x</b>", 502),
         Json{{"code", -1}, {"message", "HTTP 502：非 JSON 响应"}}},
        {"arrays twice", ScriptedReply::json(Json::array()), ScriptedReply::json(Json::array()),
         Json{{"code", -1}, {"message", "HTTP 200：响应格式无效"}}},
    };
    for (const Application& app : APPLICATIONS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(app.name) + ": " + c.label);
            // A success at the first path leaves the second scripted reply unsent, as in the case
            // with an error status, and it must not answer in a later case.
            server.clear_scripts();
            server.script_reply(app.first_path, c.first);
            server.script_reply(app.second_path, c.second);
            const Json reply = app.submit(client());
            // The text after the prefix comes from the failed exchange and may vary, so a case
            // with a null expectation compares just the code and the start of the message.
            if (!c.expected.is_null()) {
                EXPECT_EQ(reply, c.expected);
            } else {
                EXPECT_EQ(reply["code"], -1);
                const std::string message = reply["message"];
                EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
            }
        }
        SCOPED_TRACE(app.name);
        // Objects without any message keep the operation's first message.
        server.script_reply(app.first_path, ScriptedReply::json({{"code", 400}}));
        // A null msg counts as not set, so neither rejection supplies a text and the operation's
        // own message is returned.
        server.script_reply(app.second_path, ScriptedReply::json({{"code", 401}, {"msg", nullptr}}));
        EXPECT_EQ(app.submit(client()), (Json{{"code", -1}, {"message", app.first_message}}));
    }
}

TEST_F(ApplicationRequestsTest, SuccessAtTheFirstPathSendsOnlyOnce)
{
    for (const Application& app : APPLICATIONS) {
        server.clear_requests();
        EXPECT_EQ(app.submit(client())["code"], 200) << app.name;
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].path, app.first_path);
    }
}

TEST_F(ApplicationRequestsTest, JudicialBodyHoldsTheTrimmedFieldsInOrder)
{
    client().submit_judicial_apply(QStringLiteral(" https://shop.example/item?id=1 "),
                                   QStringLiteral("\t侵权页面 "), QStringLiteral("视频"), QString());
    const auto recorded = server.requests_to("/api/evobtain/apply");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].content_type, "application/json");
    EXPECT_EQ(recorded[0].body,
              R"({"web_url":"https://shop.example/item?id=1","title":"\u4fb5\u6743\u9875\u9762",)"
              R"("request_type":"\u89c6\u9891","contact_info":""})");
}

TEST_F(ApplicationRequestsTest, ReviewExcerptIsTrimmedThenCutTo4000Characters)
{
    // Trimming the three blanks leaves 5000 characters, and the cut then keeps 4000 of the
    // repeated one. Cutting first would leave 3997 of them after the trim.
    const QString excerpt = QStringLiteral("   ") + QString(4999, QChar(0x62a5)) + QStringLiteral("尾");
    client().submit_quarvo_manual_review_apply(QStringLiteral(" wx:abc "), QStringLiteral(" 理由 "), excerpt);
    client().submit_quarvo_manual_review_apply(QStringLiteral("c"), QStringLiteral("a"));
    const auto recorded = server.requests_to("/api/quarvo/review/apply");
    ASSERT_EQ(recorded.size(), 2u);
    const Json& body = recorded[0].json;
    ASSERT_TRUE(body.is_object());
    // Sorted keys would begin with appeal_text, so this check relies on a Json type that keeps
    // members in the order received.
    EXPECT_EQ(std::vector<std::string>({"contact_info", "appeal_text", "report_excerpt"}),
              (std::vector<std::string>{body.begin().key(), std::next(body.begin()).key(),
                                        std::next(body.begin(), 2).key()}));
    EXPECT_EQ(body["contact_info"], "wx:abc");
    EXPECT_EQ(body["appeal_text"], "理由");
    EXPECT_EQ(body["report_excerpt"], QString(4000, QChar(0x62a5)).toStdString());
    // The loop variable is unsigned because a plain char may be signed, and a byte such as 0xE6
    // would then be negative and pass the comparison.
    for (unsigned char c : recorded[0].body)
        ASSERT_LT(c, 0x80) << "the body is pure ASCII";
    EXPECT_EQ(recorded[1].body, R"({"contact_info":"c","appeal_text":"a","report_excerpt":""})");
}

TEST_F(ApplicationRequestsTest, ExcerptCutNeverSplitsASurrogatePair)
{
    QString excerpt;
    // Each of these characters takes two UTF-16 units, so the excerpt has 8002 units but 4001
    // characters. The limit counts characters: a cut at 4000 units would keep only 2000.
    for (int i = 0; i < 4001; ++i)
        excerpt += QString::fromUcs4(U"\U0001F600", 1);
    client().submit_quarvo_manual_review_apply(QStringLiteral("c"), QStringLiteral("a"), excerpt);
    const auto recorded = server.requests_to("/api/quarvo/review/apply");
    ASSERT_EQ(recorded.size(), 1u);
    const std::string sent = recorded[0].json["report_excerpt"];
    EXPECT_EQ(QString::fromStdString(sent).toUcs4().size(), 4000);
}

TEST_F(ApplicationRequestsTest, UnusableAddressesEndInRequestErrors)
{
    for (const std::string& address : {closed_port_url(), "127.0.0.1:" + std::to_string(server.port())}) {
        const PayApiClient c(qs(address), 2.0);
        for (const Application& app : APPLICATIONS) {
            SCOPED_TRACE(address + " " + app.name);
            const Json reply = app.submit(c);
            EXPECT_EQ(reply["code"], -1);
            EXPECT_EQ(reply["message"].get<std::string>().rfind("网络请求失败: ", 0), 0u);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tessivo::api_client::test
