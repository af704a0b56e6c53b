#pragma once
// Images placed in the reports: checked before they are opened, decoded
// with QtGui only and embedded at no more than 300 dpi of their drawn size.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace tessivo::report {

// The absolute path, links resolved, when it names an existing regular file
// whose header the reports' image reader understands, within the image
// limits; otherwise "无法读取图片: " + that path (NotFoundError for no file),
// or the limit error, which names the file.
QString require_image_file(const QString& path);

// Pixel size as the image is shown (orientation applied), read from the
// header; throws "无法读取图片: " + path when the header cannot be read.
QSize image_file_pixel_size(const QString& path);

// Decodes the image file for a drawing of drawn_pt, at no more than 300 dpi
// of that size. Throws "无法读取图片: " + path when it cannot be decoded.
QImage read_image_for_drawing(const QString& path, const QSizeF& drawn_pt);

// Pixel size of image bytes (a certificate) as shown, read from the header;
// an invalid size when the header cannot be read.
QSize image_bytes_pixel_size(const QByteArray& bytes);

// Decodes image bytes for a drawing of drawn_pt, at no more than 300 dpi of
// that size (a large image is scaled while it is decoded); a null image when
// they are no image, have no size or exceed the pixel limit.
QImage decode_image_bytes(const QByteArray& bytes, const QSizeF& drawn_pt);

// The image reduced (never enlarged) to at most 300 dpi of drawn_pt.
QImage limit_image_resolution(const QImage& image, const QSizeF& drawn_pt);

// Pixels of a drawing of drawn_pt at 300 dpi, rounded up.
QSize max_pixels_for(const QSizeF& drawn_pt);

}  // namespace tessivo::report
