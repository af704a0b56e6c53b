#pragma once
// Image files for the engine and its tools. Reading refuses an oversized
// image from its header before decoding it. Writing encodes the image in
// memory first, writes it to a temporary sibling and renames it over the
// target, so a failed write leaves no partial file and is reported as an
// error.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine::detail {

// Reads `filename` with cv::imread and `flags`; an empty array when the file
// cannot be read or decoded or its header does not tell its size (callers
// word that error). Throws ValueError
// "图片过大: ..." past the image limits. Samples deeper than 8 bits are
// brought to 8 bits as the decoder's colour mode does (16-bit samples keep
// their high byte); other sample types raise a ValueError naming the file.
cv::Mat read_image_file(const std::string& filename, int flags);

// Encodes `image` in the format the file name's extension selects and writes
// it to `filename`. Unknown extensions raise OpenCV's error; any failure to
// encode or to write raises an IoError naming the file.
void write_image_file(const std::string& filename, const cv::Mat& image, const std::vector<int>& params = {});

}  // namespace tessivo::watermark_engine::detail
