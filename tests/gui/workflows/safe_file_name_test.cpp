// The one rule for name parts taken from server data: letters and digits of
// any script, "_" and "-" stay; anything else becomes the replacement, one
// per character, or is dropped.
#include <gtest/gtest.h>

#include "gui/workflows/safe_file_name.h"
#include "support/qt_printers.h"

namespace tessivo::test {
namespace {

TEST(SafeFileNamePart, KeepsLettersDigitsUnderscoreAndHyphenOnly)
{
    const struct {
        QString text;
        QString replaced;  // with "_"
        QString dropped;
    } cases[] = {
        {"EV-12_ab", "EV-12_ab", "EV-12_ab"},
        {"", "", ""},
        {"a/b c:d", "a_b_c_d", "abcd"},
        {"..\\x*?", "___x__", "x"},
        {"证书编号٣", "证书编号٣", "证书编号٣"},
        {"tab\there\nnew", "tab_here_new", "tabherenew"},
        // Outside the basic plane: an emoji is one character, a letter is kept.
        {"a\U0001F600\U00020000b", "a_\U00020000b", "a\U00020000b"},
        // A lone half of a surrogate pair is no character of a name.
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), "x_y", "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(gui::safe_file_name_part(c.text, QStringLiteral("_")), c.replaced);
        EXPECT_EQ(gui::safe_file_name_part(c.text), c.dropped);
    }
}

}  // namespace
}  // namespace tessivo::test
