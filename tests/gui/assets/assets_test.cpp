/*
 * Checks how named image files become pixmaps and the window icon, in the found, missing and
 * undecodable cases. The fixture points the resource lookup at temporary directories, so a test
 * first writes the files it wants found and then calls the loader. The chain under test runs from
 * name to path, from path to pixmap, and from pixmap to scaled pixmap or icon. The last test
 * leaves the fixture out and reads the real logo instead.
 */
#include "gui/assets/assets.h"
#include "utils/app_dirs.h"

#include "support/temp_app_dir.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable sizes in failure messages.
void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << "x" << size.height();
}

namespace {

using namespace tessivo::gui::assets;
using tessivo::utils::detail::AppLayout;

// A development run whose only resource roots are a temporary application
// directory and an empty development root, so the real logo stays out.
class GuiAssets : public ::testing::Test {
protected:
    // The directories are members, so they exist before this body runs and still exist when the
    // destructor body resets the layout.
    GuiAssets() { tessivo::utils::detail::set_app_layout({.packaged = false, .development_root = empty_root.path()}); }
    ~GuiAssets() override { tessivo::utils::detail::reset_app_layout(); }

    // A failed save ends this helper but not the calling test, because ASSERT_TRUE merely returns
    // from the function it stands in.
    void write_image(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(app.file(name), "PNG"));
    }

    QTemporaryDir empty_root;
    tessivo::test::TempAppDir app;
};

TEST_F(GuiAssets, ResolveAssetIsTheResourceLookup)
{
    // Comparing with the lookup itself, for a name that exists and one that does not, leaves open
    // which path a missing file yields.
    write_image("logo.png", 4, 4);
    EXPECT_EQ(resolve_asset("logo.png"), tessivo::utils::get_resource_path("logo.png"));
    EXPECT_EQ(resolve_asset("missing.png"), tessivo::utils::get_resource_path("missing.png"));
}

TEST_F(GuiAssets, LoadPixmapIsNullForMissingOrUndecodableFiles)
{
    write_image("wide.png", 100, 50);
    app.write_file("broken.png", "not an image");
    EXPECT_EQ(load_pixmap("wide.png").size(), QSize(100, 50));
    EXPECT_TRUE(load_pixmap("missing.png").isNull());
    // This file exists, so the lookup succeeds and the decoding is what fails.
    EXPECT_TRUE(load_pixmap("broken.png").isNull());
    EXPECT_TRUE(load_pixmap("").isNull());
}

TEST_F(GuiAssets, ScaledPixmapSizes)
{
    write_image("wide.png", 100, 50);
    struct Case {
        int width;
        // No value means "derive the height from the width". That differs from 0 or a negative
        // height, which the cases below treat as a box 1 high.
        std::optional<int> height;
        QSize expected;  // an invalid size means a null pixmap
    };
    // Width 7 shows both steps: 3.5 rounds to a box of 7 x 4, and a 2:1 image fitted into it is
    // limited by the width, giving 7 x 3.
    const Case cases[] = {
        // Width only: box height = round-half-even(50 * w / 100), at least 1,
        // then Qt's aspect fit into the box.
        {5, std::nullopt, QSize(4, 2)},    // 2.5 -> 2
        {9, std::nullopt, QSize(8, 4)},    // 4.5 -> 4
        {7, std::nullopt, QSize(7, 3)},    // 3.5 -> 4
        {1, std::nullopt, QSize(1, 1)},    // 0.5 -> 0 -> 1
        {200, std::nullopt, QSize(200, 100)},
        {40, 40, QSize(40, 20)},
        {10, 0, QSize(2, 1)},              // box 10 x 1
        {10, -5, QSize(2, 1)},
        {0, std::nullopt, QSize()},
        {-3, 40, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << (c.height ? *c.height : -999));
        const QPixmap scaled = scaled_pixmap("wide.png", c.width, c.height);
        // A default QSize is -1 x -1 and therefore invalid, which is how the last two cases ask
        // for a null pixmap.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(scaled.isNull());
            continue;
        }
        EXPECT_EQ(scaled.size(), c.expected);
        // The fit variant takes a plain height, so the width-only cases cannot be repeated with
        // it.
        if (c.height) {
            EXPECT_EQ(scaled_pixmap_fit("wide.png", c.width, *c.height).size(), c.expected);
        }
    }
    EXPECT_TRUE(scaled_pixmap("missing.png", 10).isNull());
    EXPECT_TRUE(scaled_pixmap_fit("missing.png", 10, 10).isNull());
}

TEST_F(GuiAssets, WindowIconIsNullWithoutALogo)
{
    EXPECT_TRUE(app_window_icon().isNull());
}

TEST_F(GuiAssets, WindowIconHoldsSixSizes)
{
    // The source is larger than the largest icon size, so 256 x 256 also has to come from scaling
    // down.
    write_image("logo.png", 300, 300);
    const QIcon icon = app_window_icon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> expected = {QSize(16, 16), QSize(24, 24), QSize(32, 32),
                                   QSize(48, 48), QSize(64, 64), QSize(256, 256)};
    // Lists compare element by element, so the order from small to large is checked too.
    EXPECT_EQ(icon.availableSizes(), expected);
}

TEST_F(GuiAssets, WindowIconFromAnUndecodableLogoUsesItsPath)
{
    app.write_file("logo.png", "not an image");
    const QIcon icon = app_window_icon();
    EXPECT_TRUE(icon.availableSizes().isEmpty());
}

// A plain TEST keeps the normal layout, which lets the lookup reach the logo in the development
// tree. An installed build is skipped.
TEST(GuiAssetsBuiltIn, ShippedLogoGivesAFullIcon)
{
    tessivo::test::TempAppDir app;
    if (tessivo::utils::is_bundled_app())
        GTEST_SKIP() << "installed build";
    EXPECT_EQ(load_pixmap("logo.png").size(), QSize(256, 256));
    EXPECT_EQ(app_window_icon().availableSizes().size(), 6);
}

}  // namespace
