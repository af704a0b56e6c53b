/*
 * Turns an image into a cropped, resized, brightened, partly whitened, speckled, rotated or padded
 * one. The usual path is that take_image picks the file or the given matrix, the pixels are worked
 * on, and write_if_present stores the result before it is returned. Fractions of a side become
 * pixel bounds through truncate and slice, which bring negative and oversized values into range.
 * The one state kept between calls is a process-wide random generator, which shelter_att and
 * salt_pepper_att draw from and seed_random resets, so their output depends on the calls made
 * before them.
 */
#include "watermark_engine/att.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "utils/errors.h"
#include "watermark_engine/detail/image_file.h"
#include "watermark_engine/seeded_random.h"

namespace tessivo::watermark_engine::att {

namespace {

const char* const DEPRECATED = "will be deprecated in the future, use att.cut_att2 instead";
const char* const DEPRECATED_OLD = "will be deprecated in the future";
// Goes to standard output, not to the error stream, when the image is larger than the requested
// original size.
const char* const TOO_LARGE = "裁剪打击后的图片，不可能比原始图片大，检查一下";

// A Mersenne Twister behind a mutex. Both members are touched only under the lock, apart from
// construction.
class SharedGenerator {
public:
    // Starts from system entropy, so the random operations differ from run to run until seed is
    // called.
    SharedGenerator() : generator_(std::random_device{}()) {}

    void seed(std::uint32_t value)
    {
        std::lock_guard lock(mutex_);
        generator_.seed(value);
    }

    // `count` draws in a row; no other caller's draws come in between.
    std::vector<double> draw(std::size_t count)
    {
        // Allocated before the lock is taken, so other threads wait only for the drawing itself.
        std::vector<double> values(count);
        std::lock_guard lock(mutex_);
        for (double& v : values)
            v = mt_random_double(generator_);
        return values;
    }

private:
    std::mutex mutex_;
    std::mt19937 generator_;
};

SharedGenerator& shared_generator()
{
    // A function-local static is built on first use, and the language makes that construction safe
    // when several threads arrive together.
    static SharedGenerator generator;
    return generator;
}

void warn(const char* text)
{
    // Printed on each call, not just the first, and to the error stream so that standard output
    // stays free for other text.
    std::cerr << "DeprecationWarning: " << text << std::endl;
}

// The file name wins when both inputs are given. A matrix passed in comes back as a second header
// on the same pixels, so a caller that writes into the result must clone it first.
cv::Mat take_image(const std::string& input_filename, const cv::Mat& input_img)
{
    if (!input_filename.empty()) {
        cv::Mat img = detail::read_image_file(input_filename, cv::IMREAD_COLOR);
        if (img.empty())
            throw IoError("image file '" + input_filename + "' not read");
        return img;
    }
    if (input_img.empty())
        throw ValueError("no input image");
    return input_img;
}

void require_colour(const cv::Mat& img, const char* operation)
{
    // Looks at the channel count alone, so it also works on an empty crop, which keeps the type of
    // its source.
    if (img.channels() == 1)
        throw ValueError(std::string(operation) + " needs a three-dimensional image array");
}

void write_if_present(const std::string& output_file_name, const cv::Mat& result)
{
    if (!output_file_name.empty())
        detail::write_image_file(output_file_name, result);
}

// A half-open range start..stop over `length` items clamped like a slice:
// negative bounds count from the end, bounds beyond the ends are clamped.
cv::Range slice(long long start, long long stop, int length)
{
    auto clamp = [length](long long v) {
        if (v < 0)
            v += length;
        // With length 100, -30..-10 becomes 70..90 and 50..400 becomes 50..100.
        return static_cast<int>(std::clamp<long long>(v, 0, length));
    };
    const int a = clamp(start), b = clamp(stop);
    // A reversed range turns into an empty one at its start: 80..20 gives 80..80. Callers can
    // therefore test empty() and need not compare the bounds.
    return b > a ? cv::Range(a, b) : cv::Range(a, a);
}

long long truncate(double value)
{
    // Cuts towards zero, so 7.9 gives 7 and -0.5 gives 0; the latter then means the first item to
    // slice, not one counted from the end.
    return static_cast<long long>(std::trunc(value));
}

int round_half_even(double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

cv::Mat crop(const cv::Mat& img, cv::Range rows, cv::Range cols)
{
    // An empty crop keeps the pixel type and the size of the other side, for example 0 rows by 40
    // columns.
    if (rows.empty() || cols.empty())
        return cv::Mat(rows.size(), cols.size(), img.type());
    // The clone detaches the crop from the source, so later changes to either do not show in the
    // other.
    return img(rows, cols).clone();
}

void fill_white(cv::Mat& img, cv::Range rows, cv::Range cols)
{
    // The sub-matrix is a view, so setTo writes straight into the caller's image. Callers pass a
    // clone to keep the input intact.
    if (!rows.empty() && !cols.empty())
        img(rows, cols).setTo(cv::Scalar::all(255));
}

}  // namespace

void seed_random(std::uint32_t seed)
{
    // Repeatable output needs the same seed and then the same calls in the same order, since each
    // call moves the shared sequence on.
    shared_generator().seed(seed);
}

cv::Mat cut_att3(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                 const std::optional<FractionBox>& loc_r, const std::optional<PixelBox>& loc,
                 std::optional<double> scale)
{
    const cv::Mat img = take_image(input_filename, input_img);
    long long x1, y1, x2, y2;
    // The pixel box takes precedence: when both are given, loc_r is ignored.
    if (loc) {
        x1 = (*loc)[0];
        y1 = (*loc)[1];
        x2 = (*loc)[2];
        y2 = (*loc)[3];
    } else if (loc_r) {
        require_colour(img, "cut_att3 with a fractional box");
        const double h = img.rows, w = img.cols;
        // x scales with the width and y with the height: for an image 200 wide, 0.25 to 0.75 keeps
        // columns 50..150, the last one excluded.
        x1 = truncate(w * (*loc_r)[0][0]);
        y1 = truncate(h * (*loc_r)[0][1]);
        x2 = truncate(w * (*loc_r)[1][0]);
        y2 = truncate(h * (*loc_r)[1][1]);
    } else {
        throw ValueError("cut_att3 needs loc or loc_r");
    }
    cv::Mat result = crop(img, slice(y1, y2, img.rows), slice(x1, x2, img.cols));
    if (scale && *scale != 0 && *scale != 1) {
        require_colour(result, "cut_att3 with a scale");
        cv::Mat resized;
        // The target size is computed from the crop, not from the source: a crop 5 wide at scale
        // 0.5 gives 2.5, which rounds to 2.
        cv::resize(result, resized,
                   cv::Size(round_half_even(result.cols * *scale), round_half_even(result.rows * *scale)));
        result = resized;
    }
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat cut_att2(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                 const std::optional<FractionBox>& loc_r, const std::optional<PixelBox>& loc,
                 std::optional<double> scale)
{
    return cut_att3(input_filename, input_img, output_file_name, loc_r, loc, scale);
}

cv::Mat resize_att(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                   cv::Size out_shape)
{
    const cv::Mat img = take_image(input_filename, input_img);
    cv::Mat result;
    // Writes into a fresh matrix, so the input stays as it was. No scale factors are passed, so
    // out_shape must have both sides above zero.
    cv::resize(img, result, out_shape);
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat bright_att(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                   double ratio)
{
    const cv::Mat img = take_image(input_filename, input_img);
    cv::Mat result;
    // The change to double comes before the limit, so fractions survive and nothing saturates
    // early. At ratio 1.5 a value of 200 becomes 300 and is then cut to 255, while 101 stays
    // 151.5.
    img.convertTo(result, CV_64F, ratio);
    cv::min(result, 255.0, result);
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat shelter_att(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                    double ratio, int n)
{
    cv::Mat result = take_image(input_filename, input_img).clone();
    require_colour(result, "shelter_att");
    const double h = result.rows, w = result.cols;
    // All positions are fetched in one locked draw, two per rectangle, row first and column
    // second. The max keeps a negative n from turning into a huge unsigned count; the loop below
    // then does not run either.
    const std::vector<double> draws = shared_generator().draw(static_cast<std::size_t>(std::max(n, 0)) * 2);
    for (int k = 0; k < n; ++k) {
        // Scaling the draw by 1 - ratio leaves room for the whole rectangle. With ratio 0.25, a
        // draw of 0.5 and 200 rows, tmp is 0.375 and rows 75..125 turn white. Rectangles may
        // overlap.
        double tmp = draws[static_cast<std::size_t>(2 * k)] * (1 - ratio);
        const long long start_height = truncate(tmp * h), end_height = truncate((tmp + ratio) * h);
        tmp = draws[static_cast<std::size_t>(2 * k + 1)] * (1 - ratio);
        const long long start_width = truncate(tmp * w), end_width = truncate((tmp + ratio) * w);
        fill_white(result, slice(start_height, end_height, result.rows), slice(start_width, end_width, result.cols));
    }
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat salt_pepper_att(const std::string& input_filename, const cv::Mat& input_img,
                        const std::string& output_file_name, double ratio)
{
    cv::Mat result = take_image(input_filename, input_img).clone();
    require_colour(result, "salt_pepper_att");
    // Takes one draw per pixel whatever the ratio is. From the same seed, a higher ratio therefore
    // whitens the same pixels and more, and the shared sequence advances equally far.
    const std::vector<double> draws = shared_generator().draw(static_cast<std::size_t>(result.rows) * result.cols);
    const cv::Scalar white = cv::Scalar::all(255);
    std::size_t k = 0;
    for (int r = 0; r < result.rows; ++r) {
        for (int c = 0; c < result.cols; ++c, ++k) {
            // Rect takes x before y, hence c before r. All channels of the pixel are set together.
            if (draws[k] < ratio)
                result(cv::Rect(c, r, 1, 1)).setTo(white);
        }
    }
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat rot_att(const std::string& input_filename, const cv::Mat& input_img, const std::string& output_file_name,
                double angle)
{
    const cv::Mat img = take_image(input_filename, input_img);
    require_colour(img, "rot_att");
    const int rows = img.rows, cols = img.cols;
    // A positive angle turns counter-clockwise, and the scale of 1 keeps the content's size.
    // Corners that leave the frame are lost, and uncovered areas are filled with black by
    // warpAffine's default border.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(cols / 2.0), static_cast<float>(rows / 2.0)),
                                              angle, 1);
    cv::Mat result;
    cv::warpAffine(img, result, m, cv::Size(cols, rows));
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat cut_att_height(const std::string& input_filename, const cv::Mat& input_img,
                       const std::string& output_file_name, double ratio)
{
    warn(DEPRECATED);
    const cv::Mat img = take_image(input_filename, input_img);
    require_colour(img, "cut_att_height");
    const cv::Range rows = slice(0, truncate(img.rows * ratio), img.rows);
    // No clone here: rowRange is a view, and writing to the result also changes a matrix passed as
    // input_img. Pixels read from a file stay alive through the view's reference count.
    const cv::Mat result = rows.empty() ? cv::Mat(0, img.cols, img.type()) : img.rowRange(rows);
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat cut_att_width(const std::string& input_filename, const cv::Mat& input_img,
                      const std::string& output_file_name, double ratio)
{
    warn(DEPRECATED);
    const cv::Mat img = take_image(input_filename, input_img);
    require_colour(img, "cut_att_width");
    const cv::Range cols = slice(0, truncate(img.cols * ratio), img.cols);
    // A view of part of the columns keeps the row stride of the full image, so its rows are not
    // adjacent in memory and must not be read as one block.
    const cv::Mat result = cols.empty() ? cv::Mat(img.rows, 0, img.type()) : img.colRange(cols);
    write_if_present(output_file_name, result);
    return result;
}

cv::Mat cut_att(const std::string& input_filename, const std::optional<std::string>& output_file_name,
                const cv::Mat& input_img, const FractionBox& loc, std::optional<double> resize)
{
    warn(DEPRECATED);
    cv::Mat result = take_image(input_filename, input_img).clone();
    const int h = result.rows, w = result.cols;
    // The first coordinate runs down the rows here, unlike in cut_att3. With the default box, a
    // 100 by 200 image keeps rows 30..70 and columns 20..180.
    const double x1 = h * loc[0][0], y1 = w * loc[0][1], x2 = h * loc[1][0], y2 = w * loc[1][1];
    const cv::Range all_rows(0, h), all_cols(0, w);
    // Four bands, above, below, left and right, cover everything outside the box. They overlap in
    // the corners, which does no harm as all write the same white.
    fill_white(result, slice(0, truncate(x1), h), all_cols);
    fill_white(result, slice(truncate(x2), h, h), all_cols);
    fill_white(result, all_rows, slice(0, truncate(y1), w));
    fill_white(result, all_rows, slice(truncate(y2), w, w));
    if (resize) {
        cv::Mat smaller, back;
        // Shrinking and enlarging again loses fine detail but keeps the dimensions: at 0.6, 100 by
        // 200 goes through 60 by 120.
        cv::resize(result, smaller, cv::Size(static_cast<int>(truncate(w * *resize)), static_cast<int>(truncate(h * *resize))));
        cv::resize(smaller, back, cv::Size(w, h));
        result = back;
    }
    if (output_file_name)
        detail::write_image_file(*output_file_name, result);
    return result;
}

void anti_cut_att_old(const std::string& input_filename, const std::string& output_file_name,
                      const std::vector<int>& origin_shape)
{
    warn(DEPRECATED_OLD);
    if (origin_shape.size() < 2)
        throw ValueError("origin_shape needs the height and the width");
    cv::Mat img = detail::read_image_file(input_filename, cv::IMREAD_COLOR);
    if (img.empty())
        throw IoError("image file '" + input_filename + "' not read");
    cv::Mat result = img.clone();
    // Either side being too large ends the call before anything is written; an equal size passes.
    if (result.rows > origin_shape[0] || result.cols > origin_shape[1]) {
        std::cout << TOO_LARGE << std::endl;
        return;
    }
    while (result.rows < origin_shape[0]) {
        // Copies no more rows than exist, so the height at most doubles per pass: 300 rows reach
        // 1000 as 300, 600, 1000.
        const int extra = std::min(origin_shape[0] - result.rows, result.rows);
        cv::Mat grown;
        cv::vconcat(result, result.rowRange(0, extra), grown);
        result = grown;
    }
    // Runs on the image already grown in height, so the repeated columns also fill the lower right
    // corner.
    while (result.cols < origin_shape[1]) {
        const int extra = std::min(origin_shape[1] - result.cols, result.cols);
        cv::Mat grown;
        cv::hconcat(result, result.colRange(0, extra), grown);
        result = grown;
    }
    detail::write_image_file(output_file_name, result);
}

std::optional<cv::Mat> anti_cut_att(const std::string& input_filename, const cv::Mat& input_img,
                                    const std::string& output_file_name,
                                    const std::optional<std::vector<int>>& origin_shape)
{
    warn(DEPRECATED);
    cv::Mat result = take_image(input_filename, input_img).clone();
    if (!origin_shape || origin_shape->size() < 2)
        throw ValueError("anti_cut_att needs origin_shape (height, width)");
    const int height = (*origin_shape)[0], width = (*origin_shape)[1];
    // Checked before any padding, so the sizes of the white strips computed below cannot be
    // negative.
    if (result.rows > height || result.cols > width) {
        std::cout << TOO_LARGE << std::endl;
        return std::nullopt;
    }
    if (result.rows < height) {
        require_colour(result, "anti_cut_att");
        cv::Mat as_double, grown;
        // Concatenation needs equal types on both sides, so the image is converted to the depth of
        // the white strip. An image that already has the full size skips both steps and keeps its
        // type.
        result.convertTo(as_double, CV_MAKETYPE(CV_64F, result.channels()));
        cv::vconcat(as_double, cv::Mat(height - result.rows, result.cols, CV_64FC3, cv::Scalar::all(255)), grown);
        result = grown;
    }
    // Uses the height reached by the step above, so the strip on the right spans the added rows
    // too.
    if (result.cols < width) {
        require_colour(result, "anti_cut_att");
        cv::Mat as_double, grown;
        result.convertTo(as_double, CV_MAKETYPE(CV_64F, result.channels()));
        cv::hconcat(as_double, cv::Mat(result.rows, width - result.cols, CV_64FC3, cv::Scalar::all(255)), grown);
        result = grown;
    }
    write_if_present(output_file_name, result);
    return result;
}

}  // namespace tessivo::watermark_engine::att
