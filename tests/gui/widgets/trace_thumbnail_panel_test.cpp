// The tracing page's thumbnail picker: what a click and a drop offer, the
// switched-off state and the preview it shows.
#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/widgets/trace_thumbnail_panel.h"
#include "support/drag_events.h"
#include "support/evidence_test_helpers.h"

namespace tessivo::test {
namespace {

using gui::QuarvoThumbPanel;

// Sends a drag enter and, when it is taken, a drop; true when the drop was accepted.
bool drop_urls(QuarvoThumbPanel& panel, const QList<QUrl>& urls, bool* enter_accepted = nullptr)
{
    // Shared by both events, so it has to live until the drop has been handled.
    QMimeData mime;
    mime.setUrls(urls);
    const bool entered = send_drag_enter(panel, mime);
    if (enter_accepted)
        *enter_accepted = entered;
    // Called whatever the enter returned, and its answer alone is the result. A test that cares
    // about the enter reads it through enter_accepted.
    return send_drop(panel, mime);
}

// An image file of one colour in the format its suffix names, from pixels of
// the given format, recording the given EXIF orientation (JPEG only).
QString write_image(const QTemporaryDir& dir, const QString& name, int width, int height,
                    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone,
                    QImage::Format format = QImage::Format_RGB888)
{
    QImage image(width, height, format);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    // With no format given, the writer chooses it from the file name's suffix.
    QImageWriter writer(path);
    // Records the turn as metadata only; the pixels are stored in the given width and height.
    writer.setTransformation(orientation);
    // A failed write is reported but does not stop the test, and the path is returned all the
    // same.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// Each test gets a new panel and a new directory, which is deleted with its files when the test
// ends.
class TraceThumbnailPanelTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QuarvoThumbPanel panel_;
};

TEST_F(TraceThumbnailPanelTest, StartsAsAnEmptySquarePicker)
{
    EXPECT_EQ(panel_.size(), QSize(280, 280));
    EXPECT_EQ(panel_.objectName(), QStringLiteral("quarvoThumbPanel"));
    EXPECT_EQ(panel_.preview()->objectName(), QStringLiteral("quarvoThumb"));
    // The preview fills the whole panel, so the panel's clicks and drops happen over the label.
    EXPECT_EQ(panel_.preview()->geometry(), QRect(0, 0, 280, 280));
    EXPECT_EQ(panel_.preview()->text(), QStringLiteral("点击或拖拽上传图片"));
    EXPECT_TRUE(panel_.acceptDrops());
    EXPECT_EQ(panel_.cursor().shape(), Qt::PointingHandCursor);
}

// None of the three files is ever created, so the choice can only rest on the names. The text file
// is passed over, the upper-case suffix counts, and the second image is ignored.
TEST_F(TraceThumbnailPanelTest, ADropOffersTheFirstLocalImageOnly)
{
    QSignalSpy selected(&panel_, &QuarvoThumbPanel::file_selected);
    const QString text = dir_.filePath(QStringLiteral("notes.txt"));
    const QString jpeg = dir_.filePath(QStringLiteral("shoe.JPG"));
    const QString png = dir_.filePath(QStringLiteral("second.png"));
    EXPECT_TRUE(drop_urls(panel_, {QUrl::fromLocalFile(text), QUrl::fromLocalFile(jpeg),
                                   QUrl::fromLocalFile(png)}));
    // Stops the test when nothing was emitted, since at(0) below needs an entry.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), jpeg);
}

TEST_F(TraceThumbnailPanelTest, DropsWithoutALocalFileAreRefusedSilently)
{
    QSignalSpy selected(&panel_, &QuarvoThumbPanel::file_selected);
    bool entered = false;
    EXPECT_FALSE(drop_urls(panel_, {QUrl(QStringLiteral("https://example.com/a.png"))}, &entered));
    EXPECT_TRUE(entered);  // any URL may be dragged in; the file test comes with the drop
    EXPECT_EQ(selected.count(), 0);
}

// Without an image suffix among them, the first local file still goes to
// the page, which judges its content and says why it refuses it.
TEST_F(TraceThumbnailPanelTest, ADropWithoutAnImageSuffixOffersTheFirstLocalFile)
{
    QSignalSpy selected(&panel_, &QuarvoThumbPanel::file_selected);
    const QString text = dir_.filePath(QStringLiteral("notes.txt"));
    // A name that is only a dot and a suffix does not count as an image, so it gives no reason to
    // pass over notes.txt. The web address ahead of both is skipped as not local.
    const QString hidden = dir_.filePath(QStringLiteral(".png"));
    EXPECT_TRUE(drop_urls(panel_, {QUrl(QStringLiteral("https://example.com/a.png")), QUrl::fromLocalFile(text),
                                   QUrl::fromLocalFile(hidden)}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), text);
}

TEST_F(TraceThumbnailPanelTest, SwitchedOffItIgnoresClicksAndDropsAndKeepsItsPreview)
{
    panel_.set_image_path(write_image(dir_, QStringLiteral("a.png"), 100, 50));
    // Kept to compare cache keys later: equal keys mean that the label still holds the same
    // pixmap, not a newly decoded one.
    const QPixmap before = panel_.preview()->pixmap();
    panel_.set_interaction_enabled(false);
    EXPECT_FALSE(panel_.acceptDrops());
    EXPECT_EQ(panel_.cursor().shape(), Qt::ArrowCursor);
    // Switching off is separate from QWidget's enabled state, which stays on; QLabel draws its
    // pixmap greyed when disabled.
    EXPECT_TRUE(panel_.isEnabled());
    QSignalSpy clicked(&panel_, &QuarvoThumbPanel::clicked);
    QSignalSpy selected(&panel_, &QuarvoThumbPanel::file_selected);
    QTest::mouseClick(&panel_, Qt::LeftButton);
    // Starts as the opposite of the expected answer, so the check below proves that the panel's
    // refusal was written to it.
    bool entered = true;
    EXPECT_FALSE(drop_urls(panel_, {QUrl::fromLocalFile(dir_.filePath(QStringLiteral("b.png")))}, &entered));
    EXPECT_FALSE(entered);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(panel_.preview()->pixmap().cacheKey(), before.cacheKey());

    panel_.set_interaction_enabled(true);
    QTest::mouseClick(&panel_, Qt::LeftButton);
    // Exactly one: the click made while switched off was dropped, not held back for later.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TraceThumbnailPanelTest, OnlyTheLeftButtonClicks)
{
    QSignalSpy clicked(&panel_, &QuarvoThumbPanel::clicked);
    QTest::mouseClick(&panel_, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
}

// An image to write and the pixmap size its preview must have. Width and height are those of the
// stored pixels, before any recorded turn.
struct PreviewCase {
    const char* name;
    const char* file_name;
    int width;
    int height;
    QImageIOHandler::Transformations orientation;
    QSize shown;
    QImage::Format format = QImage::Format_RGB888;
};

class TraceThumbnailPreview : public ::testing::TestWithParam<PreviewCase> {
protected:
    // As the application sets it at start-up.
    static void SetUpTestSuite() { gui::allow_image_decodes_within_pixel_limit(); }
};

// The longer side becomes 260 and the other follows in proportion, for small images too: 100 x 50
// is enlarged 2.6 times to 260 x 130.
TEST_P(TraceThumbnailPreview, FitsTheImageInto260Pixels)
{
    QTemporaryDir dir;
    QuarvoThumbPanel panel;
    const PreviewCase& c = GetParam();
    panel.set_image_path(
        write_image(dir, QString::fromUtf8(c.file_name), c.width, c.height, c.orientation, c.format));
    EXPECT_EQ(panel.preview()->pixmap().size(), GetParam().shown);
    // The picture replaces the prompt, so no text may remain.
    EXPECT_TRUE(panel.preview()->text().isEmpty());
}

// For 7000 x 5000 the height is 5000 * 260 / 7000 = 185.7, cut to 185. The turned JPEG is stored
// as 100 x 50 but stands 50 x 100, which gives 130 x 260.
INSTANTIATE_TEST_SUITE_P(Sizes, TraceThumbnailPreview,
                         ::testing::Values(
                             PreviewCase{"Wide", "img.png", 100, 50, QImageIOHandler::TransformationNone,
                                         QSize(260, 130)},
                             PreviewCase{"Tall", "img.png", 1000, 2000, QImageIOHandler::TransformationNone,
                                         QSize(130, 260)},
                             // 35 megapixels: decoded whole it would need more memory than Qt's
                             // image reader grants one image.
                             PreviewCase{"ManyMegapixels", "img.png", 7000, 5000,
                                         QImageIOHandler::TransformationNone, QSize(260, 185)},
                             // 16 bits a channel: 200 MB decoded whole, beyond Qt's reader's
                             // 128 MB, though well within the engine's pixel limit.
                             PreviewCase{"SixteenBitChannels", "img.png", 5000, 5000,
                                         QImageIOHandler::TransformationNone, QSize(260, 260),
                                         QImage::Format_RGBA64},
                             // Stored wide, recorded as turned by a quarter: shown upright.
                             PreviewCase{"ExifRotated", "img.jpg", 100, 50,
                                         QImageIOHandler::TransformationRotate90, QSize(130, 260)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceThumbnailPanelTest, NoUsableFileShowsThePlaceholderOrTheNotice)
{
    // Starts from a working preview, so the checks for a null pixmap prove that the old picture is
    // removed.
    panel_.set_image_path(write_image(dir_, QStringLiteral("a.png"), 20, 20));
    const QString fake = dir_.filePath(QStringLiteral("fake.png"));
    write_bytes(fake, "not an image");
    // The file exists and has an image suffix but cannot be decoded, which gives the notice rather
    // than the prompt.
    panel_.set_image_path(fake);
    EXPECT_EQ(panel_.preview()->text(), QStringLiteral("无法预览该图片"));
    EXPECT_TRUE(panel_.preview()->pixmap().isNull());
    // An empty path, a missing file and a directory all count as no file. The first of them
    // follows the failed decode, so the prompt must also replace the notice.
    for (const QString& path : {QString(), dir_.filePath(QStringLiteral("missing.png")), dir_.path()}) {
        panel_.set_image_path(path);
        EXPECT_EQ(panel_.preview()->text(), QStringLiteral("点击或拖拽上传图片"));
        EXPECT_TRUE(panel_.preview()->pixmap().isNull());
    }
}

// A test of the name alone; no file is opened. Letter case is ignored and only the last suffix
// counts, so "x.tar.jpeg" passes. The suffix must belong to the last path component and have a
// name before it, which rules out "/a.png/file" and "/a/.png".
TEST(TraceThumbnailImageTest, RecognisesImageSuffixes)
{
    EXPECT_TRUE(QuarvoThumbPanel::is_image_path(QStringLiteral("/a/b.WEBP")));
    EXPECT_TRUE(QuarvoThumbPanel::is_image_path(QStringLiteral("x.tar.jpeg")));
    EXPECT_FALSE(QuarvoThumbPanel::is_image_path(QStringLiteral("/a/.png")));
    EXPECT_FALSE(QuarvoThumbPanel::is_image_path(QStringLiteral("/a.png/file")));
    EXPECT_FALSE(QuarvoThumbPanel::is_image_path(QStringLiteral("image.gif")));
}

}  // namespace
}  // namespace tessivo::test
