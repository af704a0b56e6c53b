// Certificate images: decoded for the size they are drawn at, with the same
// pixels a full decode followed by the 300 dpi limit would give.
#include "report/certificate_attachment.h"
#include "report/report_images.h"
#include "report_fixture.h"
#include "watermark_engine/crafted_images.h"

#include "support/qt_printers.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace tessivo::report::test {
namespace {

using watermark_engine::testing::jpeg_with_orientation;
using watermark_engine::testing::png_header;

// The image decoded whole, orientation applied, then reduced for drawn_pt.
QImage decoded_whole_then_limited(const QByteArray& bytes, const QSizeF& drawn_pt)
{
    QBuffer buffer;
    // The data has to be set while the buffer is closed, as QBuffer ignores setData once it is
    // open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read, or a photograph stored on its side would come out with width and
    // height exchanged.
    reader.setAutoTransform(true);
    return limit_image_resolution(reader.read(), drawn_pt);
}

struct CertCase {
    const char* name;
    QByteArray bytes;
    // The size after the orientation is applied: the JPEG stored as 4000 x 2600 with orientation 6
    // counts as 2600 x 4000.
    QSize shown;
};

TEST(CertificateImage, DecodedAtTheSizeItIsDrawn)
{
    const QByteArray large_jpeg = sample_image_bytes(4000, 2600, "JPEG");
    const CertCase cases[] = {
        {"small PNG kept whole", sample_image_bytes(300, 200, "PNG"), QSize(300, 200)},
        {"tall PNG", sample_image_bytes(1240, 3508, "PNG"), QSize(1240, 3508)},
        {"wide JPEG", large_jpeg, QSize(4000, 2600)},
        // Scaled down to fit, a line of pixels keeps one row.
        {"a PNG one pixel high", sample_image_bytes(65535, 1, "PNG"), QSize(65535, 1)},
        {"JPEG turned upright by its orientation",
         QByteArray::fromStdString(jpeg_with_orientation(large_jpeg.toStdString(), 6)), QSize(2600, 4000)},
    };
    for (const CertCase& c : cases) {
        // The size must be known without a decode and already turned upright, as the drawn size is
        // worked out from it.
        ASSERT_EQ(image_bytes_pixel_size(c.bytes), c.shown) << c.name;
        const QSizeF drawn = cert_image_size(c.shown);
        const QImage image = decode_image_bytes(c.bytes, drawn);
        ASSERT_FALSE(image.isNull()) << c.name;
        // The plain way, a full decode and then the limit, serves as reference for the size.
        EXPECT_EQ(image.size(), decoded_whole_then_limited(c.bytes, drawn).size()) << c.name;
        const QSize most = max_pixels_for(drawn);
        EXPECT_TRUE(image.width() <= most.width() && image.height() <= most.height()) << c.name;
        // Comparing which side is longer catches an image that was reduced correctly but not
        // turned.
        EXPECT_EQ(image.width() > image.height(), c.shown.width() > c.shown.height()) << c.name;
    }
}

class CertificatePage : public ReportTest {};

TEST_F(CertificatePage, BytesThatAreNoUsableImageGiveNothing)
{
    // 20000 x 20000 is 400 million pixels. The size can still be read, but the decode is refused
    // and gives a null image.
    const QByteArray huge = QByteArray::fromStdString(png_header(20000, 20000));
    EXPECT_EQ(image_bytes_pixel_size(huge), QSize(20000, 20000));
    EXPECT_TRUE(decode_image_bytes(huge, cert_image_size(QSize(20000, 20000))).isNull());
    EXPECT_FALSE(image_bytes_pixel_size(QByteArray("not an image")).isValid());
    EXPECT_TRUE(decode_image_bytes(QByteArray("not an image"), QSizeF(100, 100)).isNull());

    ReportDocument doc;
    EXPECT_FALSE(append_cert_image_elements(doc, huge));
    // The bytes begin like a JPEG and then break off. The length is 3 marker bytes plus the 7
    // characters of " broken". False tells the caller that no certificate page came of it.
    EXPECT_FALSE(append_cert_image_elements(doc, QByteArray("\xFF\xD8\xFF broken", 10)));
}

}  // namespace
}  // namespace tessivo::report::test
