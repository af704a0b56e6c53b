// Shared constants: the signature pattern, the image filter and suffixes,
// the input hint texts and the three help texts.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include "gui/widgets/widget_constants.h"
#include "support/qt_printers.h"
#include "utils/text_helpers.h"

namespace tessivo::gui {
namespace {

// Checks the shared widget constants by running them rather than only comparing text. The
// signature pattern is matched against accepted and refused samples, and the image filter is
// compared with the suffix list. The help texts are rendered in a QTextDocument, so their title,
// weight and list items are read from the result as Qt parses it.
TEST(SignaturePattern, AcceptsOneToTenAsciiLettersOrDigits)
{
    // The eleven-letter row probes the upper limit. Full-width digits, Chinese characters and an
    // accented letter show that Unicode letters and digits outside ASCII are refused.
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"TSVO2026", true},    {"A", true},           {"abcdefghij", true}, {"AB12cd34EF", true},
        {"", false},           {"ABCDEFGHIJK", false}, {"TS-VO", false},    {"TS VO", false},
        {"１２３", false},     {"版权", false},        {"Ä", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SECRET_INPUT_VALIDATOR_RE.match(QString::fromUtf8(c.text)).hasMatch(), c.matches)
            << c.text;
    // An invalid QRegularExpression matches nothing, which alone would satisfy the rows that
    // expect false.
    EXPECT_TRUE(SECRET_INPUT_VALIDATOR_RE.isValid());
}

TEST(InputTexts, HintAndPlaceholderAreTheSystemsTexts)
{
    EXPECT_EQ(utils::code_point_count(SECRET_INPUT_HINT), 64);
    EXPECT_TRUE(SECRET_INPUT_HINT.startsWith(QStringLiteral("【隐形版权签名】 请在此输入")));
    EXPECT_TRUE(SECRET_INPUT_HINT.endsWith(QStringLiteral("(限10位内英文/数字，如: TSVO2026)")));
    EXPECT_EQ(SECRET_INPUT_PLACEHOLDER, QStringLiteral("请输入专属防伪序列号 (如: TSVO2026)..."));
    EXPECT_EQ(utils::code_point_count(SECRET_INPUT_PLACEHOLDER), 27);
    // The example signature of both texts passes the pattern.
    EXPECT_TRUE(SECRET_INPUT_VALIDATOR_RE.match(QStringLiteral("TSVO2026")).hasMatch());
}

TEST(ImageTypes, FilterAndSuffixesNameTheSameFiveTypes)
{
    EXPECT_EQ(IMAGE_FILTER, QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    // The two constants keep different orders: the filter has webp before bmp, the suffix list the
    // reverse.
    EXPECT_EQ(IMAGE_SUFFIXES,
              (QStringList{".png", ".jpg", ".jpeg", ".bmp", ".webp"}));
    // The character after the suffix must be a space or the closing bracket, so a longer suffix
    // that merely begins the same way does not count.
    for (const QString& suffix : IMAGE_SUFFIXES)
        EXPECT_TRUE(IMAGE_FILTER.contains(QLatin1Char('*') + suffix + QLatin1Char(' '))
                    || IMAGE_FILTER.contains(QLatin1Char('*') + suffix + QLatin1Char(')')))
            << suffix.toStdString();
}

struct HelpText {
    const char* name;
    const QString* html;
    const char* title;
    int list_items;
};

TEST(HelpTexts, RenderWithBoldTitleAndTheirLists)
{
    const HelpText texts[] = {
        {"signature", &COPYRIGHT_SIGNATURE_HELP_HTML, "💡 什么是隐形版权签名？", 3},
        {"extract", &EXTRACT_EVIDENCE_HELP_HTML, "最佳举证姿势说明", 0},
        {"blockchain", &BLOCKCHAIN_EVIDENCE_HELP_HTML, "🔗 为什么要附加至信链存证？", 3},
    };
    for (const HelpText& t : texts) {
        SCOPED_TRACE(t.name);
        QTextDocument document;
        document.setHtml(*t.html);
        const QTextBlock first = document.firstBlock();
        EXPECT_EQ(first.text(), QString::fromUtf8(t.title));
        // The next check dereferences this iterator, so an empty first block has to end the test
        // here.
        ASSERT_NE(first.begin(), first.end());
        EXPECT_GE(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
        int items = 0;
        // Qt makes a separate block for a list item, so counting blocks that belong to a list
        // counts the items.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.textList())
                ++items;
        }
        EXPECT_EQ(items, t.list_items);
        EXPECT_FALSE(t.html->contains(QStringLiteral("href"))) << "the help texts hold no links";
        EXPECT_TRUE(t.html->contains(QStringLiteral("font-size: 13px")));
        EXPECT_TRUE(t.html->contains(QStringLiteral("color: #334155")));
    }
}

}  // namespace
}  // namespace tessivo::gui
