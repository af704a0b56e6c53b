#pragma once
// Bounds on the images the application opens, for every layer that reads
// image files: the file size and the pixel count its header declares are
// checked before anything is decoded.
#include <QFile>
#include <QString>
#include <optional>

#include "watermark_engine/image_limits.h"

namespace tessivo::watermark_codec {

using watermark_engine::MAX_IMAGE_FILE_BYTES;
using watermark_engine::MAX_IMAGE_PIXELS;

// Throws ValueError "图片过大: <path> (...)" naming the size and its limit when
// the file is larger than MAX_IMAGE_FILE_BYTES or its header declares more
// than MAX_IMAGE_PIXELS pixels (watermark_engine::check_image_file_limits,
// with the path as the messages show it). A file that does not exist or whose
// header is not understood passes; its reader reports the failure.
void check_image_file_limits(const QString& path);
// The dimensions the header of an open file declares (see
// watermark_engine::read_header_dimensions).
std::optional<watermark_engine::HeaderDimensions> read_header_dimensions(QFile& file);

}  // namespace tessivo::watermark_codec
