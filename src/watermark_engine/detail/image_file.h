#pragma once
// Writing image files for the engine and its tools: the image is encoded in
// memory first, written to a temporary sibling and renamed over the target,
// so a failed write leaves no partial file and is reported as an error.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine::detail {

// Encodes `image` in the format the file name's extension selects and writes
// it to `filename`. Unknown extensions raise OpenCV's error; any failure to
// encode or to write raises an IoError naming the file.
void write_image_file(const std::string& filename, const cv::Mat& image, const std::vector<int>& params = {});

}  // namespace tessivo::watermark_engine::detail
