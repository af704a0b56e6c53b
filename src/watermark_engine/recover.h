#pragma once
// Finding where a cropped and rescaled copy of an image lies in its source,
// and at which scale, by template matching (normalised correlation
// coefficient) over a range of scales; and putting the copy back into the
// source's frame.
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine::recover {

// (x1, y1, x2, y2): column and row of the top-left corner, x2 and y2 exclusive.
using Box = std::array<int, 4>;

// The image that is searched and the template that is matched, with a
// counter that tells the pairs apart in the match cache.
class MyValues {
public:
    void set_val(const cv::Mat& image, const cv::Mat& templ);
    int idx = 0;
    cv::Mat image;
    cv::Mat templ;
};

// The process's search state. Estimates with a search take `search_mutex()`
// for their whole run, so two of them never mix their images.
extern MyValues my_value;
std::recursive_mutex& search_mutex();

struct MatchResult {
    cv::Point position;  // x = column, y = row of the best match
    float score = 0;
};

struct SearchEntry {
    cv::Point position;
    float score = 0;
    double scale = 0;
};

struct CropEstimate {
    Box box{};
    std::vector<int> image_shape;  // rows, columns (and channels for colour)
    float score = 0;
    double scale_infer = 1;
};

// One matching of the template resized to w x h over the image; cached per
// (w, h, idx).
MatchResult match_template(int w, int h, int idx);
// The template scaled by `scale` (sides rounded half to even).
SearchEntry match_template_by_scale(double scale);
// Two passes over evenly spaced scales; the best entry of the second pass.
SearchEntry search_template(std::pair<double, double> scale = {0.5, 2}, int search_num = 200);

// Files (read in greyscale) win over arrays. Scale bounds (1, 1) match once
// at the template's own size.
CropEstimate estimate_crop_parameters(const std::string& original_file = {}, const std::string& template_file = {},
                                      const cv::Mat& ori_img = {}, const cv::Mat& tem_img = {},
                                      std::pair<double, double> scale = {0.5, 2}, int search_num = 200);

// The copy (file read in colour) resized into the box `loc` of a black
// canvas of `image_o_shape` (rows, columns, ...), CV_64FC3; written to
// `output_file_name` when given (a failed write is an error).
cv::Mat recover_crop(const std::string& template_file = {}, const cv::Mat& tem_img = {},
                     const std::string& output_file_name = {}, const std::optional<Box>& loc = std::nullopt,
                     const std::optional<std::vector<int>>& image_o_shape = std::nullopt);

// Evenly spaced values from start to stop, both included (num >= 0).
std::vector<double> linspace(double start, double stop, int num);

}  // namespace tessivo::watermark_engine::recover
