// Painted looks, geometry and hit area of the self-painted check box.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>

#include "gui/widgets/styled_check_box.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

// A background no look of the box uses, so that fill, outline and
// background can be told apart in a grab.
const QColor kBackground(255, 0, 255);

// The largest difference in any one channel, alpha ignored: (255, 0, 255) against (250, 3, 255)
// gives 5. The tolerances in the tests below are in this unit.
int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The mean of each channel, rounded down: the colour expected where a pen covers half a pixel.
// #E5E7EB over the background gives (242, 115, 245).
QColor blend(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                  (a.blue() + b.blue()) / 2);
}

// The smallest distance of any pixel in the region to `colour`.
int closest_in(const QImage& image, const QRect& region, const QColor& colour)
{
    // Starts above 255, the largest possible distance, so an empty region returns 1000 and cannot
    // pass for a match. QRect's bottom() and right() are the last row and column inside it, hence
    // the <= in the loops.
    int best = 1000;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            best = std::min(best, distance(image.pixelColor(x, y), colour));
    return best;
}

// Fixes everything the pixel positions depend on: font size in pixels, widget size and background.
// The tests can then probe fixed coordinates in the grabbed image.
class StyledCheckBoxPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setColor without a colour group sets all of them, so the disabled box gets the same
        // background as the enabled one.
        QPalette palette = box.palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            palette.setColor(role, kBackground);
        box.setPalette(palette);
        QFont font = box.font();
        font.setPixelSize(16);
        box.setFont(font);
        box.setFixedSize(140, 24);
    }

    QImage grab_image()
    {
        // On a scaled display the grab has more pixels than the widget's logical size. It is
        // scaled back so that the coordinates in the tests still hold.
        QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (image.width() != box.width())
            image = image.scaled(box.size());
        return image;
    }

    // The letter H gives straight stems, which leave pixels of the pure text colour to look for.
    StyledCheckBox box{QStringLiteral("HHHH")};
};

// One state of the box and the colours it must paint. A nullptr colour means that the part must be
// absent, and this is tested too.
struct LookCase {
    const char* name;
    bool enabled;
    bool checked;
    bool hovered;
    const char* fill;
    const char* outline;  // nullptr: no pen
    bool shrunk;          // outline on the 15 x 15 box
    const char* tick;     // nullptr: no tick
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

class StyledCheckBoxLooks : public StyledCheckBoxPaint,
                            public ::testing::WithParamInterface<LookCase> {};

TEST_P(StyledCheckBoxLooks, PaintsBoxTickAndTextInTheirColours)
{
    const LookCase& c = GetParam();
    box.setEnabled(c.enabled);
    box.setChecked(c.checked);
    // Sets the attribute that underMouse() reads, so the hover look needs no real pointer over the
    // widget.
    box.setAttribute(Qt::WA_UnderMouse, c.hovered);
    const QImage image = grab_image();
    const int y = StyledCheckBox::indicator_top(box.height());
    // (24 - 16) / 2 = 4. Every probe below is placed relative to y, so the test stops here if it
    // is wrong.
    ASSERT_EQ(y, 4);

    const QColor fill(QString::fromLatin1(c.fill));
    // Inside the box, clear of the tick.
    for (const QPoint p : {QPoint(8, y + 2), QPoint(2, y + 8)})
        EXPECT_LE(distance(image.pixelColor(p), fill), 3)
            << "fill at " << p.x() << "," << p.y() << " is "
            << image.pixelColor(p).name().toStdString();

    // On the first stroke of the tick (centre of its pen).
    const QColor at_tick = image.pixelColor(5, y + 10);
    // The tolerance is wider than for the fill because the stroke is antialiased. Without a tick
    // the same pixel must show plain fill.
    if (c.tick)
        EXPECT_LE(distance(at_tick, QColor(QString::fromLatin1(c.tick))), 12)
            << at_tick.name().toStdString();
    else
        EXPECT_LE(distance(at_tick, fill), 3) << at_tick.name().toStdString();

    // The right edge: a 1-pixel pen centred on x = 15 (shrunk box) or
    // x = 16 (full box) half covers the pixels on both sides of it.
    const int edge = c.shrunk ? 15 : 16;
    // A pen centred on x = 15 reaches from 14.5 to 15.5 and so covers half of pixel 15; pixel 16
    // must then be background. For the full box the two pixels are 16 and 17. Without a pen the
    // fill ends at x = 16, so pixel 16 is background as well.
    const QColor beyond = image.pixelColor(edge, y + 8);
    const QColor outside = image.pixelColor(edge + 1, y + 8);
    EXPECT_LE(distance(outside, kBackground), 3) << outside.name().toStdString();
    if (c.outline)
        EXPECT_LE(distance(beyond, blend(QColor(QString::fromLatin1(c.outline)), kBackground)), 16)
            << beyond.name().toStdString();
    else
        EXPECT_LE(distance(beyond, kBackground), 3) << beyond.name().toStdString();

    // The text: its stems carry the text colour exactly.
    const QRect text_area(StyledCheckBox::INDICATOR + StyledCheckBox::GAP, 0,
                          box.width() - 26, box.height());
    // Glyph edges mix with the background, so the test asks for one close pixel, not for all of
    // them.
    EXPECT_LE(closest_in(image, text_area, QColor(QString::fromLatin1(c.text))), 10);
    // Nothing is painted left of the text beyond the box.
    EXPECT_LE(distance(image.pixelColor(20, y + 8), kBackground), 3);
}

// Hovering darkens the fill of a checked box and the outline of an unchecked one; on a disabled
// box it changes nothing. The names become test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    AllLooks, StyledCheckBoxLooks,
    ::testing::Values(
        LookCase{"DisabledChecked", false, true, false, "#94A3B8", nullptr, false, "#F3F4F6", "#9CA3AF"},
        LookCase{"DisabledCheckedHovered", false, true, true, "#94A3B8", nullptr, false, "#F3F4F6", "#9CA3AF"},
        LookCase{"DisabledUnchecked", false, false, false, "#F3F4F6", "#E5E7EB", false, nullptr, "#9CA3AF"},
        LookCase{"DisabledUncheckedHovered", false, false, true, "#F3F4F6", "#E5E7EB", false, nullptr, "#9CA3AF"},
        LookCase{"Checked", true, true, false, "#2563EB", nullptr, false, "#FFFFFF", "#374151"},
        LookCase{"CheckedHovered", true, true, true, "#1D4ED8", nullptr, false, "#FFFFFF", "#374151"},
        LookCase{"Unchecked", true, false, false, "#FFFFFF", "#D1D5DB", true, nullptr, "#374151"},
        LookCase{"UncheckedHovered", true, false, true, "#FFFFFF", "#9CA3AF", true, nullptr, "#374151"}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST_F(StyledCheckBoxPaint, DisabledTextIsNeverInTheEnabledColour)
{
    box.setEnabled(false);
    const QImage image = grab_image();
    const QRect text_area(26, 0, box.width() - 26, box.height());
    // The disabled colour #9CA3AF has red 156 and the background 255, so no mix of the two comes
    // nearer than 101 to the red 55 of #374151. A limit of 20 thus leaves ample room.
    EXPECT_GT(closest_in(image, text_area, QColor(QStringLiteral("#374151"))), 20);
}

TEST_F(StyledCheckBoxPaint, EmptyTextPaintsOnlyTheBox)
{
    box.setText(QString());
    const QImage image = grab_image();
    const QRect text_area(26, 0, box.width() - 26, box.height());
    EXPECT_EQ(closest_in(image, text_area, kBackground), 0);
    // closest_in only proves that some pixel is background; this loop requires it of every pixel,
    // and stops at the first that differs.
    for (int y = 0; y < text_area.height(); ++y)
        for (int x = text_area.left(); x < box.width(); ++x)
            ASSERT_EQ(distance(image.pixelColor(x, y), kBackground), 0) << x << "," << y;
}

// The top is (height - 16) / 2 rounded down. Height 15 gives -0.5 and so -1, where C++ integer
// division would give 0; height 13 gives -1.5 and so -2.
TEST(StyledCheckBoxGeometry, IndicatorTopRoundsTowardNegativeInfinity)
{
    const struct {
        int height;
        int top;
    } cases[] = {{23, 3}, {24, 4}, {16, 0}, {17, 0}, {15, -1}, {14, -1}, {13, -2}, {1, -8}, {0, -8}};
    for (const auto& c : cases)
        EXPECT_EQ(StyledCheckBox::indicator_top(c.height), c.top) << "height " << c.height;
}

TEST(StyledCheckBoxGeometry, SizeHintIsBoxGapTextAndMargins)
{
    for (const QString& text : {QString(), QStringLiteral("同意"), QStringLiteral("附加至信链存证 & more")}) {
        StyledCheckBox box(text);
        const QFontMetrics metrics(box.font());
        // The 30 pixels are what remains of the width when the text is empty. The text is measured
        // with its "&" as an ordinary character, so the hint must leave room for it.
        const QSize expected(30 + metrics.horizontalAdvance(text),
                             std::max(16, metrics.height()) + 6);
        EXPECT_EQ(box.sizeHint(), expected) << text.toStdString();
        EXPECT_EQ(box.minimumSizeHint(), box.sizeHint()) << text.toStdString();
    }
}

TEST(StyledCheckBoxGeometry, TallFontSetsTheHeight)
{
    StyledCheckBox box(QStringLiteral("Agree"));
    QFont font = box.font();
    font.setPixelSize(30);
    box.setFont(font);
    const QFontMetrics metrics(font);
    // Makes sure that the font, not the 16-pixel box, decides the height; otherwise the next check
    // would not test the tall font.
    ASSERT_GT(metrics.height(), 16);
    EXPECT_EQ(box.sizeHint().height(), metrics.height() + 6);
}

TEST(StyledCheckBoxBehaviour, ClicksAnywhereInTheWidgetToggle)
{
    StyledCheckBox box(QStringLiteral("我已阅读并同意"));
    box.setFixedSize(260, 24);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // On the box, on the gap, on the text, right of the text.
    const int points[] = {8, 20, 40, 250};
    // The state carries over from click to click: true, false, true, false. A click that does not
    // toggle fails at its own point.
    bool expected = false;
    for (int x : points) {
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(x, 12));
        expected = !expected;
        EXPECT_EQ(box.isChecked(), expected) << "click at x " << x;
    }
}

TEST(StyledCheckBoxBehaviour, HasPointingCursorAndMouseTracking)
{
    StyledCheckBox box;
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(box.hasMouseTracking());
    EXPECT_TRUE(box.text().isEmpty());
}

// A wrapping box in a column narrower than its text takes the height of
// its lines and stands beside the first one; without wrap nothing changes.
TEST(StyledCheckBoxWrap, TakesTheHeightOfItsLinesInANarrowColumn)
{
    const QString text = QStringLiteral("我已阅读并同意《用户服务协议》与《隐私政策》，承诺合法使用。");
    // The same text without wrap, as the reference for the one-line size.
    StyledCheckBox plain(text);
    EXPECT_FALSE(plain.hasHeightForWidth());
    EXPECT_EQ(plain.minimumSizeHint(), plain.sizeHint());

    QWidget column;
    // Half the one-line width, so the text cannot fit on one line.
    column.setFixedWidth(plain.sizeHint().width() / 2);
    auto* layout = new QVBoxLayout(&column);
    auto* box = new StyledCheckBox(text);
    box->set_word_wrap(true);
    layout->addWidget(box);
    // The stretch takes the spare height of the 300-pixel column, which the box might otherwise be
    // given.
    layout->addStretch(1);
    column.resize(column.width(), 300);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    // Lets pending layout requests run before the geometry is read.
    QApplication::processEvents();

    const int one_line = plain.sizeHint().height();
    EXPECT_TRUE(box->hasHeightForWidth());
    EXPECT_EQ(box->sizeHint(), plain.sizeHint());
    EXPECT_LT(box->minimumSizeHint().width(), column.width());
    // Given the full one-line width, the wrapping box needs no more height than the plain one.
    EXPECT_EQ(box->heightForWidth(plain.sizeHint().width()), one_line);
    EXPECT_GT(box->height(), one_line) << "the text needs more than one line";
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_LE(box->width(), column.width());
}

}  // namespace
}  // namespace tessivo::gui
