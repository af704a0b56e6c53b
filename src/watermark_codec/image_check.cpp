#include "watermark_codec/image_check.h"

#include <opencv2/imgcodecs.hpp>

namespace tessivo::watermark_codec {

ImageSize check_image_decodes(const QString& file_path)
{
    // Header, size limits and the usual file errors first, before anything is read whole.
    const ImageSize size = read_image_dimensions(file_path);
    detail::decode_image_file(file_path, cv::IMREAD_REDUCED_COLOR_8);
    return size;
}

}  // namespace tessivo::watermark_codec
