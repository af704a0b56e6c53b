// The signs of the help and prompt dialogs (💡, 🔗, 🖼) are drawn by the
// colour emoji font, not as empty boxes in the label's text colour.
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QtMath>

#include <gtest/gtest.h>

#include <memory>

#include "gui/dialogs/evidence_image_required_dialog.h"
#include "gui/theme.h"
#include "gui/widgets/help_dialog.h"
#include "support/qt_printers.h"
#include "support/temp_app_dir.h"

namespace tessivo::gui {
namespace {

// Distance in RGB from c to the segment between a and b.
double distance_to_segment(const QColor& c, const QColor& a, const QColor& b)
{
    const double ax = a.red(), ay = a.green(), az = a.blue();
    const double dx = b.red() - ax, dy = b.green() - ay, dz = b.blue() - az;
    const double length = dx * dx + dy * dy + dz * dz;
    double t = length > 0 ? ((c.red() - ax) * dx + (c.green() - ay) * dy + (c.blue() - az) * dz) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = c.red() - (ax + t * dx), ey = c.green() - (ay + t * dy), ez = c.blue() - (az + t * dz);
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

// Pixels of the label that are neither its text colour, its background nor
// a blend of the two: only a colour glyph draws them.
int coloured_pixels(QLabel* label)
{
    label->ensurePolished();
    const QImage image = label->grab().toImage();
    const QColor text = label->palette().color(QPalette::WindowText);
    const QColor background = image.pixelColor(1, image.height() / 2);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (distance_to_segment(image.pixelColor(x, y), text, background) > 40)
                ++count;
        }
    }
    return count;
}

class EmojiRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
            GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
        qApp->setStyleSheet(load_app_stylesheet());
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    test::TempAppDir app_dir_;  // nothing shadows the shipped sheet
};

TEST_F(EmojiRendering, HelpDialogSignsAreColourGlyphs)
{
    const struct {
        const char* name;
        CopyrightSignatureHelpDialog::Ptr dialog;
    } cases[] = {
        {"watermark signature", CopyrightSignatureHelpDialog::for_watermark_signature()},
        {"blockchain evidence", CopyrightSignatureHelpDialog::for_blockchain_evidence()},
    };
    for (const auto& c : cases) {
        auto* icon = c.dialog->findChild<QLabel*>(QStringLiteral("copyrightSignatureHelpIcon"));
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_GT(coloured_pixels(icon), 20) << c.name << ": " << icon->text().toStdString();
    }
}

TEST_F(EmojiRendering, ImageRequiredPromptSignIsAColourGlyph)
{
    EvidenceImageRequiredDialog dialog;
    auto* icon = dialog.findChild<QLabel*>(QStringLiteral("evidenceImageRequiredIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(coloured_pixels(icon), 20);
}

// The check itself: a plain letter in the same label draws no such pixels.
TEST_F(EmojiRendering, APlainLetterIsNotTakenForAColourGlyph)
{
    const auto dialog = CopyrightSignatureHelpDialog::for_extract_evidence();
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("copyrightSignatureHelpIcon"));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->text(), QStringLiteral("i"));
    EXPECT_LT(coloured_pixels(icon), 5);
}

}  // namespace
}  // namespace tessivo::gui
