/*
 * Locates a scaled template in an image by correlating it at many sizes, and pastes a crop back
 * into a black canvas at a known box. An estimate with a scale range stores its pair in my_value,
 * then search_template tries scales through match_template_by_scale and match_template, which
 * caches one result per template size. That path shares my_value and the cache under search_mutex,
 * and set_val has to run before a search. Matching at scale 1 alone and recover_crop use neither.
 */
#include "watermark_engine/recover.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "utils/errors.h"
#include "watermark_engine/detail/image_file.h"

namespace tessivo::watermark_engine::recover {

MyValues my_value;

namespace {

// Callers hold search_mutex while they use the map, as it has no lock of its own.
std::map<std::tuple<int, int, int>, MatchResult>& match_cache()
{
    static std::map<std::tuple<int, int, int>, MatchResult> cache;
    return cache;
}

// First maximum in row-major order (topmost, then leftmost).
MatchResult best_match(const cv::Mat& image, const cv::Mat& templ)
{
    cv::Mat result;
    cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
    MatchResult best;
    bool found = false;
    for (int r = 0; r < result.rows; ++r) {
        const float* p = result.ptr<float>(r);
        for (int c = 0; c < result.cols; ++c) {
            // The found flag lets the first score in even when it is negative; the strict
            // comparison then keeps the earliest of equal scores.
            if (!found || p[c] > best.score) {
                best.score = p[c];
                best.position = cv::Point(c, r);
                found = true;
            }
        }
    }
    if (!found)
        throw ValueError("template matching gave no result");
    return best;
}

cv::Mat read_file(const std::string& filename, int flags)
{
    cv::Mat img = detail::read_image_file(filename, flags);
    if (img.empty())
        throw IoError("image file '" + filename + "' not read");
    return img;
}

}  // namespace

// Recursive because the calls nest: an estimate holds it while set_val, search_template and
// match_template each lock it again on the same thread.
std::recursive_mutex& search_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Assigning a cv::Mat shares its pixels instead of copying them, so they must not be changed in
// place during a search: cached scores would no longer match them.
void MyValues::set_val(const cv::Mat& new_image, const cv::Mat& new_templ)
{
    std::lock_guard lock(search_mutex());
    image = new_image;
    templ = new_templ;
    ++idx;
    // Entries of earlier pairs can never be met again.
    match_cache().clear();
}

std::vector<double> linspace(double start, double stop, int num)
{
    if (num < 0)
        throw ValueError("Number of samples, " + std::to_string(num) + ", must be non-negative.");
    std::vector<double> values(static_cast<std::size_t>(num));
    const int div = num - 1;
    const double delta = stop - start;
    for (int i = 0; i < num; ++i) {
        // One sample gives start alone, and zero samples an empty list. The step == 0 branch
        // divides the index first, for a difference so small that dividing it by div gives zero.
        if (div > 0) {
            const double step = delta / div;
            values[static_cast<std::size_t>(i)] = step == 0 ? (i / static_cast<double>(div)) * delta + start
                                                            : i * step + start;
        } else {
            values[static_cast<std::size_t>(i)] = i * delta + start;
        }
    }
    // Rounding in i * step + start can miss the end by a little, so the last value is set to stop
    // exactly.
    if (num > 1)
        values.back() = stop;
    return values;
}

MatchResult match_template(int w, int h, int idx)
{
    std::lock_guard lock(search_mutex());
    auto& cache = match_cache();
    const auto key = std::make_tuple(w, h, idx);
    if (const auto hit = cache.find(key); hit != cache.end())
        return hit->second;
    cv::Mat resized;
    cv::resize(my_value.templ, resized, cv::Size(w, h));
    const MatchResult result = best_match(my_value.image, resized);
    cache.emplace(key, result);
    return result;
}

// Nearby scales can round to the same size and then share one cached match: a 100 x 50 template
// becomes 50 x 25 at both 0.5 and 0.504.
SearchEntry match_template_by_scale(double scale)
{
    std::lock_guard lock(search_mutex());
    const int w = static_cast<int>(std::nearbyint(my_value.templ.cols * scale));
    const int h = static_cast<int>(std::nearbyint(my_value.templ.rows * scale));
    const MatchResult match = match_template(w, h, my_value.idx);
    return SearchEntry{match.position, match.score, scale};
}

SearchEntry search_template(std::pair<double, double> scale, int search_num)
{
    std::lock_guard lock(search_mutex());
    const cv::Mat& image = my_value.image;
    const cv::Mat& templ = my_value.templ;
    if (image.empty() || templ.empty())
        throw ValueError("search_template needs an image and a template (set_val)");
    double min_scale = scale.first;
    // Cap the scale so that the resized template still fits in the image: 100 image rows and 80
    // template rows allow at most 1.25.
    double max_scale = std::min({scale.second, static_cast<double>(image.rows) / templ.rows,
                                 static_cast<double>(image.cols) / templ.cols});
    const int longer_side = std::max(templ.cols, templ.rows);

    std::vector<SearchEntry> entries;
    std::size_t best_index = 0;
    // The first pass covers the whole range, the second the gap around its best scale. Entries of
    // both stay in the list, so the result is the best over both passes, with the earlier entry
    // kept on a tie.
    for (int pass = 0; pass < 2; ++pass) {
        for (double s : linspace(min_scale, max_scale, search_num))
            entries.push_back(match_template_by_scale(s));
        if (entries.empty())
            throw ValueError("search_template needs search_num of at least 1");
        best_index = 0;
        float best_score = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].score > best_score) {
                best_score = entries[k].score;
                best_index = k;
            }
        }
        // Scales of the first pass are in ascending order, so the neighbours of the best entry
        // bracket it; at either end the entry itself is the bound.
        min_scale = entries[best_index == 0 ? 0 : best_index - 1].scale;
        max_scale = entries[std::min(best_index + 1, entries.size() - 1)].scale;
        // Gives steps of about half a pixel on the longer side. 200 samples over 0.5 to 2 leave a
        // bracket about 0.0151 wide; with a side of 400 that is 6.03 pixels, hence 13 samples. The
        // count is at least 1.
        search_num = 2 * static_cast<int>(std::trunc((max_scale - min_scale) * longer_side)) + 1;
    }
    return entries[best_index];
}

CropEstimate estimate_crop_parameters(const std::string& original_file, const std::string& template_file,
                                      const cv::Mat& ori_img_in, const cv::Mat& tem_img_in,
                                      std::pair<double, double> scale, int search_num)
{
    cv::Mat tem_img = template_file.empty() ? tem_img_in : read_file(template_file, cv::IMREAD_GRAYSCALE);
    cv::Mat ori_img = original_file.empty() ? ori_img_in : read_file(original_file, cv::IMREAD_GRAYSCALE);
    if (tem_img.empty() || ori_img.empty())
        throw ValueError("estimate_crop_parameters needs an image and a template");

    CropEstimate estimate;
    cv::Point position;
    if (scale.first == scale.second && scale.second == 1) {
        const MatchResult match = best_match(ori_img, tem_img);
        position = match.position;
        estimate.score = match.score;
        estimate.scale_infer = 1;
    } else {
        // Held from storing the pair to the end of the search, so another thread cannot replace
        // the pair in between.
        std::lock_guard lock(search_mutex());
        my_value.set_val(ori_img, tem_img);
        const SearchEntry best = search_template(scale, search_num);
        position = best.position;
        estimate.score = best.score;
        estimate.scale_infer = best.scale;
    }
    const int w = static_cast<int>(std::trunc(tem_img.cols * estimate.scale_infer));
    const int h = static_cast<int>(std::trunc(tem_img.rows * estimate.scale_infer));
    // A 100 x 50 template found at (10, 20) with scale 0.5 gives the box (10, 20, 60, 45).
    estimate.box = {position.x, position.y, position.x + w, position.y + h};
    estimate.image_shape = {ori_img.rows, ori_img.cols};
    if (ori_img.channels() > 1)
        estimate.image_shape.push_back(ori_img.channels());
    return estimate;
}

cv::Mat recover_crop(const std::string& template_file, const cv::Mat& tem_img_in, const std::string& output_file_name,
                     const std::optional<Box>& loc, const std::optional<std::vector<int>>& image_o_shape)
{
    const cv::Mat tem_img = template_file.empty() ? tem_img_in : read_file(template_file, cv::IMREAD_COLOR);
    if (!loc || !image_o_shape || image_o_shape->size() < 2)
        throw ValueError("recover_crop needs loc and image_o_shape");
    if (tem_img.empty() || tem_img.channels() != 3)
        throw ValueError("recover_crop needs a three-channel template");
    const auto [x1, y1, x2, y2] = *loc;
    const int rows = (*image_o_shape)[0], cols = (*image_o_shape)[1];
    // The box must have a positive area and lie within the canvas, since the cv::Rect view below
    // cannot reach outside it.
    if (!(x2 > x1 && y2 > y1) || x1 < 0 || y1 < 0 || x2 > cols || y2 > rows)
        throw ValueError("recover_crop needs a box inside the canvas");
    cv::Mat canvas(rows, cols, CV_64FC3, cv::Scalar::all(0));
    cv::Mat resized;
    cv::resize(tem_img, resized, cv::Size(x2 - x1, y2 - y1));
    cv::Mat box_area = canvas(cv::Rect(x1, y1, x2 - x1, y2 - y1));
    // box_area is a view into canvas that already has the size and type of the converted crop, so
    // convertTo writes straight into the canvas without allocating. Values keep their scale.
    resized.convertTo(box_area, CV_64F);
    if (!output_file_name.empty())
        detail::write_image_file(output_file_name, canvas);
    return canvas;
}

}  // namespace tessivo::watermark_engine::recover
