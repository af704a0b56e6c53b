#pragma once
// Whether a file is an image the application can use, told before it is
// handed on (uploaded for tracing, say): its header names a known format and
// a size within the limits of image_limits.h, and its pixels decode, so that
// a PNG or BMP cut short is refused as well. A JPEG cut short still decodes
// (the decoder fills in what is missing) and is taken, as the decoder of
// every later step takes it.
#include <QString>

#include "watermark_codec/image_files.h"

namespace tessivo::watermark_codec {

// The size the header declares when the whole image decodes. Throws the
// errors of read_image_dimensions, and NotFoundError
// "无法解码图片 <path>：图片格式不受支持或已损坏" (the decoder's own text as its
// detail) when the pixels do not decode. The pixels are decoded at an eighth
// of their size where the format allows it (JPEG), so no full-size buffer is
// needed for them.
ImageSize check_image_decodes(const QString& file_path);

}  // namespace tessivo::watermark_codec
