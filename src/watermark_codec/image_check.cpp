#include "watermark_codec/image_check.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace tessivo::watermark_codec {

ImageSize check_image_decodes(const QString& file_path)
{
    // Header, size limits and the usual file errors first, before anything is read whole.
    const ImageSize size = read_image_dimensions(file_path);
    // A reduction that keeps at least one pixel: a 1 x 1 or 65535 x 1 image
    // reduced by eight has none, and would fail as if it did not decode.
    const int shorter = std::min(size.width, size.height);
    const int flags = shorter >= 8   ? cv::IMREAD_REDUCED_COLOR_8
                      : shorter >= 4 ? cv::IMREAD_REDUCED_COLOR_4
                      : shorter >= 2 ? cv::IMREAD_REDUCED_COLOR_2
                                     : cv::IMREAD_COLOR;
    detail::decode_image_file(file_path, flags);
    return size;
}

}  // namespace tessivo::watermark_codec
