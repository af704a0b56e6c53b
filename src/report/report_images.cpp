#include "report/report_images.h"

#include "report/report_constants.h"
#include "report/report_paths.h"
#include "utils/errors.h"
#include "watermark_codec/image_limits.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace tessivo::report {

namespace {

std::string unreadable(const QString& path)
{
    return ("无法读取图片: " + QDir::toNativeSeparators(path)).toStdString();
}

bool rotated(const QImageReader& reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// The size from the header, orientation applied; invalid when the header
// cannot be read.
QSize shown_size(QImageReader& reader)
{
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && rotated(reader))
        size.transpose();
    return size;
}

bool within_pixel_limit(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 &&
           static_cast<long long>(size.width()) * size.height() <= MAX_IMAGE_PIXELS;
}

// Reads the whole image, scaled on decoding when it is much larger than
// needed (JPEG decodes scaled directly).
QImage read_scaled(QImageReader& reader, const QSizeF& drawn_pt)
{
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!within_pixel_limit(stored))
        return {};
    if (drawn_pt.isValid() && !drawn_pt.isEmpty()) {
        // Worked out upright, as limit_image_resolution would, and turned
        // back: the decoder scales the image as it is stored.
        const bool turned = rotated(reader);
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize wanted = max_pixels_for(drawn_pt);
        if (shown.width() > wanted.width() || shown.height() > wanted.height()) {
            // A line of pixels keeps one: scaled to nothing, it would not decode.
            const QSize scaled = shown.scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            reader.setScaledSize(turned ? scaled.transposed() : scaled);
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.hasAlphaChannel()) {
        // Transparent parts show the white page, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    return image;
}

}  // namespace

QSize max_pixels_for(const QSizeF& drawn_pt)
{
    return QSize(static_cast<int>(std::ceil(drawn_pt.width() / 72.0 * MAX_IMAGE_DPI - 1e-9)),
                 static_cast<int>(std::ceil(drawn_pt.height() / 72.0 * MAX_IMAGE_DPI - 1e-9)));
}

QString require_image_file(const QString& path)
{
    const QString absolute = absolute_path(path);
    if (!QFileInfo(absolute).isFile())
        throw NotFoundError(unreadable(absolute));
    // File size and declared pixel count, from the header only.
    watermark_codec::check_image_file_limits(absolute);
    // The report draws the image with this reader: one it cannot read is
    // refused before any work is done.
    QImageReader reader(absolute);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw ValueError(unreadable(absolute));
    if (!within_pixel_limit(size))
        throw ValueError(("图片过大: " + QDir::toNativeSeparators(absolute)).toStdString());
    return absolute;
}

QSize image_file_pixel_size(const QString& path)
{
    QImageReader reader(path);
    const QSize size = shown_size(reader);
    if (!size.isValid() || size.isEmpty())
        throw ValueError(unreadable(path));
    return size;
}

QImage read_image_for_drawing(const QString& path, const QSizeF& drawn_pt)
{
    QImageReader reader(path);
    QImage image = read_scaled(reader, drawn_pt);
    if (image.isNull())
        throw ValueError(unreadable(path));
    return limit_image_resolution(image, drawn_pt);
}

QSize image_bytes_pixel_size(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return shown_size(reader);
}

QImage decode_image_bytes(const QByteArray& bytes, const QSizeF& drawn_pt)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = read_scaled(reader, drawn_pt);
    return image.isNull() ? image : limit_image_resolution(image, drawn_pt);
}

QImage limit_image_resolution(const QImage& image, const QSizeF& drawn_pt)
{
    const QSize most = max_pixels_for(drawn_pt);
    if (image.width() <= most.width() && image.height() <= most.height())
        return image;
    return image.scaled(image.size().scaled(most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace tessivo::report
