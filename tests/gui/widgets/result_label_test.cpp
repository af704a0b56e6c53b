// The result label's texts and its `status` looks.
#include <QPalette>

#include <gtest/gtest.h>

#include <optional>

#include "gui/widgets/result_label.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

// Drives a label through set_result, set_extract_result and clear_result, and reads back its text
// and the dynamic property `status`, which a style sheet can select on. set_result changes the
// text alone, set_extract_result sets text and status together, and clear_result brings back the
// waiting text with an empty status. Blank text shows the kEmpty notice instead. Each test builds
// its own labels, so nothing carries over between tests.
const QString kWaiting = QStringLiteral("等待提取数字签名...");
const QString kEmpty = QStringLiteral("（未检测到有效暗号）");

TEST(ResultLabel, StartsWaitingWithItsFontAndNoStatus)
{
    ResultLabel label;
    EXPECT_EQ(label.text(), kWaiting);
    EXPECT_EQ(label.objectName(), QStringLiteral("resultLabel"));
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_EQ(label.font().family(), QStringLiteral("Microsoft YaHei"));
    EXPECT_EQ(label.font().pointSize(), 20);
    EXPECT_EQ(label.font().weight(), QFont::DemiBold);
    // An invalid variant means the property was never set, unlike the empty string that
    // clear_result leaves.
    EXPECT_FALSE(label.property("status").isValid());
}

TEST(ResultLabel, SettersShowTheTextTheirWay)
{
    const struct {
        const char* text;
        const char* plain_shows;   // set_result
        const char* extract_shows; // set_extract_result
    } cases[] = {
        {"TSVO2026", "TSVO2026", "TSVO2026"},
        {"  TSVO2026 ", "  TSVO2026 ", "TSVO2026"},
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {"\t\n\u3000", nullptr, nullptr},
        {"\x1c", nullptr, nullptr},  // the codec's white space includes U+001C
        {"A<b>C", "A<b>C", "A<b>C"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        ResultLabel label;
        label.set_result(text);
        // A nullptr in the table stands for kEmpty. The padded code keeps its spaces here and
        // loses them in set_extract_result.
        EXPECT_EQ(label.text(), c.plain_shows ? QString::fromUtf8(c.plain_shows) : kEmpty)
            << c.text;
        EXPECT_FALSE(label.property("status").isValid()) << "set_result leaves the look";
        // Must follow the status check above, because this call sets the property.
        label.set_extract_result(text, true);
        EXPECT_EQ(label.text(), c.extract_shows ? QString::fromUtf8(c.extract_shows) : kEmpty)
            << c.text;
    }
}

TEST(ResultLabel, ExtractedTextIsNeverMarkup)
{
    ResultLabel label;
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(ResultLabel, StatusFollowsMatchedAlone)
{
    const struct {
        const char* text;
        bool matched;
        const char* status;
    } cases[] = {
        {"TSVO2026", true, "success"},
        {"TSVO2026", false, "failure"},
        {"", true, "success"},
        {"  ", false, "failure"},
    };
    for (const auto& c : cases) {
        ResultLabel label;
        label.set_extract_result(QString::fromUtf8(c.text), c.matched);
        // Blank text with matched true still gives "success", although the label then shows the
        // kEmpty notice.
        EXPECT_EQ(label.property("status").toString(), QString::fromUtf8(c.status)) << c.text;
    }
}

TEST(ResultLabel, ClearRestoresTheWaitingTextWithAnEmptyStatus)
{
    ResultLabel fresh;
    fresh.clear_result();
    // Checked apart from the value, since an invalid variant also converts to an empty string.
    EXPECT_TRUE(fresh.property("status").isValid());
    EXPECT_EQ(fresh.property("status").toString(), QString());
    EXPECT_EQ(fresh.text(), kWaiting);

    ResultLabel failed;
    failed.set_extract_result(QString(), false);
    failed.clear_result();
    EXPECT_EQ(failed.text(), kWaiting);
    EXPECT_EQ(failed.property("status").toString(), QString());
}

TEST(ResultLabel, EveryLookAppliesAtOnce)
{
    ResultLabel label;
    // The plain rule applies while no status exists; the attribute rules are more specific and win
    // once their value matches.
    label.setStyleSheet(QStringLiteral(
        "#resultLabel { color: rgb(1, 1, 1); }"
        "#resultLabel[status=\"success\"] { color: rgb(0, 160, 0); }"
        "#resultLabel[status=\"failure\"] { color: rgb(200, 0, 0); }"
        "#resultLabel[status=\"\"] { color: rgb(90, 90, 90); }"));
    label.ensurePolished();
    // The sheet's text colour lands in the palette, so a look can be read without painting.
    const auto colour = [&label] { return label.palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(), QColor(1, 1, 1));
    label.set_extract_result(QStringLiteral("TSVO2026"), true);
    EXPECT_EQ(colour(), QColor(0, 160, 0));
    label.set_extract_result(QStringLiteral("TSVO2026"), false);
    EXPECT_EQ(colour(), QColor(200, 0, 0));
    label.set_result(QStringLiteral("X"));
    // Still the failure colour: set_result leaves the status of the call before it.
    EXPECT_EQ(colour(), QColor(200, 0, 0));
    label.clear_result();
    EXPECT_EQ(colour(), QColor(90, 90, 90));
}

}  // namespace
}  // namespace tessivo::gui
