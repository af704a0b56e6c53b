/*
 * Pins down the JSON helpers with tables of inputs and results: which values count as set, how a
 * member is looked up, how a value turns into text or an integer, how a double is written and how
 * deep a parsed text may nest. The text forms follow Python's conventions, such as True, None and
 * 1e-05. json_to_int and parse_bounded_json report unusable input as an empty optional. The
 * nesting tests build their texts with nested(), whose first argument is the depth.
 */
#include "utils/json_helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace tessivo::utils;

TEST(JsonIsSet, Table)
{
    struct Case {
        const char* json;
        bool set;
    };
    // Zero in any of these spellings, empty text, and empty arrays and objects count as unset.
    // Content is not looked into: "0", "false" and [0] are set because they are not empty.
    const Case cases[] = {
        {"null", false}, {"false", false}, {"0", false}, {"0.0", false}, {"-0.0", false},
        {"\"\"", false}, {"[]", false}, {"{}", false},
        {"true", true}, {"1", true}, {"-1", true}, {"18446744073709551615", true}, {"0.5", true},
        {"\" \"", true}, {"\"0\"", true}, {"\"false\"", true}, {"[0]", true}, {"{\"a\":null}", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_is_set(Json::parse(c.json)), c.set) << c.json;
    // JSON text has no NaN, so the value is built directly; it is set, as it does not equal zero.
    EXPECT_TRUE(json_is_set(Json(std::numeric_limits<double>::quiet_NaN())));
}

TEST(JsonMember, AbsentOrNoObjectGivesNull)
{
    const Json object = Json::parse(R"({"a": 1, "b": null})");
    EXPECT_EQ(json_member(object, "a"), Json(1));
    EXPECT_TRUE(json_member(object, "b").is_null());
    EXPECT_TRUE(json_member(object, "c").is_null());
    EXPECT_TRUE(json_member(Json::parse("[1]"), "a").is_null());
    EXPECT_TRUE(json_member(Json("a"), "a").is_null());
    EXPECT_FALSE(json_is_set(json_member(object, "missing")));
}

TEST(JsonTextForm, Table)
{
    struct Case {
        Json value;
        const char* text;
    };
    // Text comes out without quotes, arrays and objects as compact JSON with non-ASCII characters
    // kept. 3.0 keeps its ".0" and so stays apart from the integer 3.
    const Case cases[] = {
        {Json("任务 42"), "任务 42"},
        {Json(""), ""},
        {Json("\uFEFFid"), "\uFEFFid"},  // a leading U+FEFF is text like any other
        {Json(12345), "12345"},
        {Json(-7), "-7"},
        {Json(std::uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {Json(3.0), "3.0"},
        {Json(0.1), "0.1"},
        {Json(-2.5), "-2.5"},
        {Json(true), "True"},
        {Json(false), "False"},
        {Json(nullptr), "None"},
        {Json::parse(R"([1,"a"])"), R"([1,"a"])"},
        {Json::parse(R"({"k":"中"})"), R"({"k":"中"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_text_form(c.value).toStdString(), c.text) << c.value.dump();
}

TEST(JsonToInt, Table)
{
    struct Case {
        Json value;
        std::optional<long long> expected;
    };
    // Numbers are cut towards zero (-2.9 gives -2), but text must hold a whole integer: "1.5"
    // gives nothing although the number 2.9 gives 2. Blanks around it and one sign are allowed.
    // The range is that of long long, so 9223372036854775807 passes and one more is refused
    // instead of wrapping.
    const Case cases[] = {
        {Json(42), 42},
        {Json(-42), -42},
        {Json(true), 1},
        {Json(false), 0},
        {Json(2.9), 2},
        {Json(-2.9), -2},
        {Json(-0.5), 0},
        {Json(1e300), std::nullopt},
        {Json(std::numeric_limits<double>::infinity()), std::nullopt},
        {Json(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Json(std::uint64_t(9223372036854775807ull)), 9223372036854775807ll},
        {Json(std::uint64_t(9223372036854775808ull)), std::nullopt},
        {Json("17"), 17},
        {Json("  -17\t\n"), -17},
        {Json("+17"), 17},
        {Json("\u3000""8\u001f"), 8},
        {Json("007"), 7},
        {Json("\uFEFF12"), std::nullopt},  // U+FEFF is no blank
        {Json(""), std::nullopt},
        {Json("   "), std::nullopt},
        {Json("+"), std::nullopt},
        {Json("-"), std::nullopt},
        {Json("+-1"), std::nullopt},
        {Json("--1"), std::nullopt},
        {Json("1.5"), std::nullopt},
        {Json("1 2"), std::nullopt},
        {Json("0x10"), std::nullopt},
        {Json("99999999999999999999"), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::parse("[1]"), std::nullopt},
        {Json::parse("{}"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_to_int(c.value), c.expected) << c.value.dump();
}

TEST(FloatText, ShortestRoundTripLikeRepr)
{
    struct Case {
        double value;
        const char* text;
    };
    // Among these cases plain digits reach from 0.0001 to 1e15; 0.00001 and 1e16 switch to an
    // exponent of at least two digits. 0.1 + 0.2 needs 17 digits to read back as the same double.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {3.0, "3.0"},
        {0.064, "0.064"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {-2.5e-300, "-2.5e-300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

// nested(2) gives [[1]], and with the object brackets used below it gives {"k":{"k":1}}, so
// `levels` is the nesting depth.
std::string nested(int levels, const std::string& open = "[", const std::string& close = "]")
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

TEST(ParseBoundedJson, AcceptsNestingUpToTheLimit)
{
    // The default limit is 64 levels. In the backslash case the first element is a string of one
    // escaped backslash that ends at the next quote, so the outer array and the 64 inside it make
    // 65. Taking that quote as escaped would hide the brackets from the count.
    const struct {
        const char* label;
        std::string text;
        bool parsed;
    } cases[] = {
        {"64 arrays", nested(64), true},
        {"65 arrays", nested(65), false},
        {"64 objects", nested(64, "{\"k\":", "}"), true},
        {"65 objects", nested(65, "{\"k\":", "}"), false},
        {"brackets in text do not count", "{\"k\": \"" + std::string(1000, '[') + "\"}", true},
        {"an escaped quote keeps the text open", "[\"\\\"" + std::string(100, '{') + "\"]", true},
        {"a backslash pair ends before the quote", "[\"\\\\\", " + nested(64) + "]", false},
        {"unclosed brackets past the limit", std::string(100, '['), false},
        {"no JSON", "<html>", false},
        {"text after the value", "{} x", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_bounded_json(c.text).has_value(), c.parsed);
    }
    EXPECT_EQ(parse_bounded_json(R"({"a": [1, {"b": "x"}]})"), Json::parse(R"({"a": [1, {"b": "x"}]})"));
    // The second argument replaces the default limit: 3 levels pass, 4 do not.
    EXPECT_TRUE(parse_bounded_json(nested(3), 3).has_value());
    EXPECT_FALSE(parse_bounded_json(nested(4), 3).has_value());
}

TEST(ParseBoundedJson, RefusesAHugeNestingWithoutBuildingIt)
{
    // About 200 KB of brackets: building, copying or printing the value
    // recursively would overflow the stack.
    EXPECT_FALSE(parse_bounded_json(nested(100000)).has_value());
    EXPECT_FALSE(parse_bounded_json(nested(100000, "{\"a\":", "}")).has_value());
    // Past its limit the count no longer tells depths apart: for 100000 levels it gives
    // MAX_JSON_DEPTH + 1, which is enough to know that the text is too deep.
    EXPECT_EQ(json_nesting_depth(nested(100000), MAX_JSON_DEPTH), MAX_JSON_DEPTH + 1);
}

}  // namespace
