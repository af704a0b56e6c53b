// The report Markdown of a tracing result and its fallback from the layers.
#include <gtest/gtest.h>

#include <QString>

#include "report/trace_report_text.h"

namespace {

using Json = nlohmann::ordered_json;
using tessivo::report::layers_to_markdown;
using tessivo::report::report_markdown_from_result;

// Malformed text makes the parser throw, so a typing error in a case fails that test instead of
// passing as an empty result.
Json parse(const char* text)
{
    return Json::parse(text);
}

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// GoogleTest builds the test name from the name field, which must therefore be unique within the
// suite and made of letters and digits.
struct MarkdownCase {
    const char* name;
    const char* result;
    const char* expected;
};

class ReportMarkdownFromResult : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(ReportMarkdownFromResult, GivesTheExpectedText)
{
    const MarkdownCase& c = GetParam();
    EXPECT_EQ(report_markdown_from_result(parse(c.result)), q(c.expected));
}

// The nested report is tried before the outer object, and its layers count too, so they beat an
// outer report_markdown. Among the text fields the order is report_markdown, llm_markdown,
// markdown. A blank or non-string field is passed over rather than ending the search, and the
// chosen text is trimmed, ideographic space included. A result that is not an object gives an
// empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportMarkdownFromResult,
    ::testing::Values(
        MarkdownCase{"NestedLayersWinOverOuterMarkdown",
                     R"({"report": {"layers": {"ela": "ok"}}, "report_markdown": "outer"})",
                     "## ELA 篡改检测\n\nok"},
        MarkdownCase{"BlankNestedFieldFallsThroughToOuter",
                     R"({"report": {"report_markdown": "  "}, "llm_markdown": " x "})", "x"},
        MarkdownCase{"NumberFieldIsPassedOver", R"({"report_markdown": 5, "markdown": "m"})", "m"},
        MarkdownCase{"OrderOfFields",
                     R"({"markdown": "third", "llm_markdown": "second", "report_markdown": "first"})",
                     "first"},
        MarkdownCase{"IdeographicSpaceIsTrimmed", "{\"markdown\": \"\\u3000正文\\n\"}", "正文"},
        MarkdownCase{"EmptyNestedReportStillFallsBackToOuter",
                     R"({"report": {}, "markdown": "outer"})", "outer"},
        MarkdownCase{"ListResult", R"([{"markdown": "x"}])", ""},
        MarkdownCase{"TextResult", R"("markdown")", ""},
        MarkdownCase{"NullResult", "null", ""},
        MarkdownCase{"NothingUsable", R"({"report": {"layers": {}}, "layers": []})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayersCase {
    const char* name;
    // The layers value itself, without the result object around it.
    const char* layers;
    const char* expected;
};

// Tests the fallback on its own, so that a wrong section shows up apart from the choice between
// fields.
class LayersToMarkdown : public ::testing::TestWithParam<LayersCase> {};

TEST_P(LayersToMarkdown, GivesTheExpectedText)
{
    const LayersCase& c = GetParam();
    EXPECT_EQ(layers_to_markdown(parse(c.layers)), q(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayersToMarkdown,
    ::testing::Values(
        LayersCase{"NotPresentFields", R"({"exif": {}, "ela": 0})", ""},
        LayersCase{"NotAnObject", R"(["exif"])", ""},
        LayersCase{"ExifPrettyWithChineseKey", R"({"exif": {"相机": "X100"}})",
                   "## 一、底层数据与物理指纹分析\n\n{\n  \"相机\": \"X100\"\n}"},
        LayersCase{"WatermarkTextAndElaObjectOnOneLine",
                   R"({"watermark": "none", "ela": {"a": 1}})",
                   "## 盲水印检测\n\nnone\n\n## ELA 篡改检测\n\n{\"a\":1}"},
        LayersCase{"ElaOfWhiteSpaceIsPresentAndKept", R"({"ela": "  "})", "## ELA 篡改检测\n\n  "},
        LayersCase{"ClueKinds",
                   R"({"search_clues": ["text", {"title": "T", "url": "ftp://x"},
                                        {"url": "  https://a.example/p  "}]})",
                   "## 二、全域公网图源追踪\n\n- T\n\n- [未知来源](https://a.example/p)"},
        LayersCase{"CapitalSchemeIsNoLink",
                   R"({"search_clues": [{"title": "T", "url": "HTTP://x"}]})",
                   "## 二、全域公网图源追踪\n\n- T"},
        LayersCase{"SearchTextThenClue",
                   R"({"public_search": "命中 2 处", "search_clues": [{"title": "店", "url": "http://s"}]})",
                   "## 二、全域公网图源追踪\n\n命中 2 处\n\n- [店](http://s)"},
        LayersCase{"EmptyCluesObjectAddsNothing", R"({"search_clues": {}})", ""},
        LayersCase{"NonEmptyCluesObjectAddsHeadingAlone", R"({"search_clues": {"a": 1}})",
                   "## 二、全域公网图源追踪"},
        LayersCase{"TitleBracketsAreEscaped",
                   R"({"search_clues": [{"title": "a](javascript:x) [b", "url": "https://s"}]})",
                   "## 二、全域公网图源追踪\n\n- [a\\](javascript:x) \\[b](https://s)"},
        LayersCase{"OtherValuesOnOneLine",
                   R"({"ela": 0.5, "public_search": true, "search_clues": [{"title": 7, "url": "http://n"}]})",
                   "## ELA 篡改检测\n\n0.5\n\n## 二、全域公网图源追踪\n\nTrue\n\n- [7](http://n)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayersToMarkdownClues, OnlyTheFirstFiveElementsCount)
{
    Json clues = Json::array();
    clues.push_back(42);  // skipped, yet counted among the five
    // Each inner pair starts with a string, so the JSON library builds an object from the braces
    // and not a nested array. With the number in front, the list has seven elements.
    for (int i = 1; i <= 6; ++i)
        clues.push_back({{"title", "c" + std::to_string(i)}, {"url", "https://x/" + std::to_string(i)}});
    const QString text = layers_to_markdown(Json{{"search_clues", clues}});
    // The cut comes before the filter: the first five elements are 42 and c1 to c4, and 42 yields
    // no line, which leaves four links.
    EXPECT_EQ(text.count(QStringLiteral("- [")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("[c4](https://x/4)")));
    EXPECT_FALSE(text.contains(QStringLiteral("c5")));
}

TEST(LayersToMarkdownBounds, AValueNestedTooDeeplyIsLeftOut)
{
    Json layers{{"ela", "ok"}};
    // Creates both keys before taking the address. ordered_json keeps its members in a vector, so
    // adding a key to layers while this pointer is in use could leave it dangling.
    Json* level = &layers["exif"]["deep"];
    for (int i = 0; i < 1000; ++i) {
        *level = Json::array();
        // The null is a placeholder that the next round turns into an array, so each round adds
        // one level, and the last placeholder becomes the core string.
        level->push_back(nullptr);
        level = &level->back();
    }
    *level = "core";
    // The exif section goes missing together with its heading, while the ela section after it is
    // still written.
    EXPECT_EQ(layers_to_markdown(layers), q("## ELA 篡改检测\n\nok"));
    // The result has no text field and no nested report, so the same layers are reached through
    // the outer fallback and the limit must hold there too.
    EXPECT_EQ(report_markdown_from_result(Json{{"layers", layers}}), q("## ELA 篡改检测\n\nok"));
}

}  // namespace
