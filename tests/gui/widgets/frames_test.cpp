// The work surface card and the operation guide strip.
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/widgets/operation_guide.h"
#include "gui/widgets/soft_shadow_effect.h"
#include "gui/widgets/work_surface.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

TEST(WorkSurface, IsANamedCardOnASoftShadow)
{
    WorkSurface surface;
    EXPECT_EQ(surface.objectName(), QStringLiteral("workSurface"));
    // dynamic_cast needs only a polymorphic class, so the check does not depend on the effect
    // having its own Qt meta-object.
    auto* shadow = dynamic_cast<SoftShadowEffect*>(surface.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // setGraphicsEffect() hands the effect to the widget, which is why it counts as a child below
    // and needs no delete.
    EXPECT_EQ(shadow->parent(), &surface);
    EXPECT_EQ(shadow->shadow().corner_radius, 12);
    EXPECT_EQ(shadow->shadow().offset_y, 4);
    EXPECT_EQ(shadow->shadow().alpha, 26);
    EXPECT_EQ(surface.children().size(), 1) << "the shadow is its only child";
    EXPECT_EQ(surface.layout(), nullptr) << "the owner gives it a layout";
}

// The shadow shows below the card, fading out; the card itself is drawn as
// it is.
TEST(WorkSurface, CastsAShadowThatFadesOut)
{
    QWidget page;
    // Page and card are both pure white, so a pixel that is not white can only come from the
    // shadow.
    page.setStyleSheet(QStringLiteral("QWidget { background: #ffffff; } QFrame#workSurface { background: #ffffff; }"));
    page.resize(300, 200);
    auto* surface = new WorkSurface(&page);
    // The card covers x 40 to 239 and y 40 to 139. Row 141 is therefore just under its bottom
    // edge, and row 170 is 31 rows below it.
    surface->setGeometry(40, 40, 200, 100);
    const QImage shot = page.grab().toImage();
    // Samples column 140, the middle of the card's width, away from the rounded corners. White
    // gives 255 - 255 = 0, and a darker pixel gives a larger number.
    const auto darkness = [&](int y) { return 255 - qGray(shot.pixel(140, y)); };
    EXPECT_EQ(darkness(90), 0) << "inside the card";
    EXPECT_GT(darkness(141), 0) << "just below the card";
    EXPECT_GT(darkness(141), darkness(150)) << "fading";
    EXPECT_EQ(darkness(170), 0) << "past the shadow";
}

TEST(OperationGuide, ShowsItsHintInAWrappingLabel)
{
    const struct {
        const char* given;   // nullptr: the default text
        const char* shown;
    } cases[] = {
        {nullptr, "操作三步曲：拖入图片 → 输入防伪暗号 → 一键加密"},
        {"两步：上传原图与疑似盗图 → 生成报告", "两步：上传原图与疑似盗图 → 生成报告"},
    };
    for (const auto& c : cases) {
        // A null text selects the constructor without arguments, so the first case checks the
        // built-in hint and the second a text handed in.
        const auto guide = c.given ? std::make_unique<OperationGuide>(QString::fromUtf8(c.given))
                                   : std::make_unique<OperationGuide>();
        EXPECT_EQ(guide->objectName(), QStringLiteral("operationGuide"));
        auto* label = guide->findChild<QLabel*>(QStringLiteral("guideText"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(label->wordWrap());
        auto* layout = qobject_cast<QVBoxLayout*>(guide->layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->contentsMargins(), QMargins(14, 10, 14, 10));
        ASSERT_EQ(layout->count(), 1);
        EXPECT_EQ(layout->itemAt(0)->widget(), label);
    }
}

TEST(OperationGuide, ANarrowGuideWrapsInsteadOfWidening)
{
    OperationGuide guide;
    // The width is fixed before show(), so the first layout pass already has to fit the label into
    // 160 pixels.
    guide.setFixedWidth(160);
    guide.show();
    auto* label = guide.findChild<QLabel*>(QStringLiteral("guideText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(guide.width(), 160);
    // 28 is the left and right layout margin together, 14 + 14, which leaves at most 132 pixels
    // for the label.
    EXPECT_LE(label->width(), 160 - 28);
    // In whole pixels, more than 2 * height - 1 means at least two full text lines, which proves
    // that the hint wrapped.
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height() - 1);
    guide.hide();
}

}  // namespace
}  // namespace tessivo::gui
