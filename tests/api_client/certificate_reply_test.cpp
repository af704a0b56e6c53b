// The certificate lookup reply: success code, the address it carries and the
// addresses that count as certificate addresses.
#include "api_client/certificate_reply.h"

#include <gtest/gtest.h>

namespace tessivo::api_client {
namespace {

using utils::Json;

TEST(CertificateReply, NormalizesOnlyAddressesBeginningWithHttp)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTPS://Host/X.pdf  ", "HTTPS://Host/X.pdf"},
        {"http://h/c", "http://h/c"},
        {"\u3000https://h/c\t", "https://h/c"},
        {"httpfoo", "httpfoo"},  // the prefix test only; the callers check the link
        {"host/x.pdf", ""},
        {"ftp://host/x.pdf", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(normalize_local_cert_url(QString::fromUtf8(given)), QString::fromUtf8(expected)) << given;
}

// What the lookup may store: the page opens it in the browser and the report
// downloads it, so both must take it.
TEST(CertificateReply, StoresOnlyWebLinksWithAHost)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://cert.example/c.pdf", true},
        {"HTTP://Host:8080/x?id=1", true},
        {"https://[::1]/x", true},
        {"https://", false},
        {"http:///x", false},
        {"httpfoo", false},
        {"ftp://host/x.pdf", false},
        {"https://host/a b", false},  // not a strict URL: the browser would refuse it
        {"", false},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(is_certificate_web_address(QString::fromUtf8(given)), expected) << given;
}

TEST(CertificateReply, TakesTheFirstSetAddressMember)
{
    const std::pair<Json, const char*> cases[] = {
        {Json{{"code", 200}}, ""},
        {Json{{"data", nullptr}}, ""},
        {Json{{"data", Json::array({"http://h/c"})}}, ""},
        {Json{{"data", "http://h/c"}}, ""},
        {Json{{"data", {{"CertUrl", " http://h/c "}}}}, "http://h/c"},
        {Json{{"data", {{"certUrl", nullptr}, {"cert_url", "x"}}}}, "x"},
        {Json{{"data", {{"certUrl", ""}, {"cert_url", "https://h/b"}}}}, "https://h/b"},
        {Json{{"data", {{"certUrl", "https://a"}, {"cert_url", "https://b"}}}}, "https://a"},
        {Json{{"data", {{"certUrl", false}, {"CertUrl", 0}}}}, ""},
        {Json{{"data", {{"cert_url", 12}}}}, "12"},
        {Json{{"data", {{"certurl", "http://h"}}}}, ""},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_EQ(parse_cert_url_from_api_response(reply), QString::fromUtf8(expected)) << reply.dump();
}

TEST(CertificateReply, SucceedsOnlyForTheNumber200)
{
    EXPECT_TRUE(is_cert_reply_success(Json{{"code", 200}}));
    EXPECT_TRUE(is_cert_reply_success(Json{{"code", 200.0}}));
    EXPECT_FALSE(is_cert_reply_success(Json{{"code", "200"}}));
    EXPECT_FALSE(is_cert_reply_success(Json{{"code", 201}}));
    EXPECT_FALSE(is_cert_reply_success(Json{{"code", true}}));
    EXPECT_FALSE(is_cert_reply_success(Json{{"msg", "ok"}}));
    EXPECT_FALSE(is_cert_reply_success(Json::array({200})));
}

}  // namespace
}  // namespace tessivo::api_client
