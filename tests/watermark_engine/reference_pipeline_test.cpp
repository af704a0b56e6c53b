// The tuned engine (strips, batched single-precision Jacobi, rank-two update)
// against a plain implementation of the same steps: whole-image colour
// conversion and border, the Haar formulas, OpenCV's dct/idct and full
// cv::SVD per block, and the inverse path.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "test_images.h"
#include "watermark_engine/seeded_random.h"
#include "watermark_engine/watermark_core.h"

namespace tessivo::watermark_engine {
namespace {

using testing::textured_image;

// The four half-size results of one Haar step: a holds the scaled sums, the other three the
// differences between rows, between columns and across the diagonals.
struct Bands {
    cv::Mat a, h, v, d;
};

// Both sides of x must be even, as a last odd row or column would be left out; yuv_planes pads for
// that. A cell of 10, 20 over 30, 40 gives a = 50, h = -20, v = -10 and d = 0.
Bands haar(const cv::Mat& x)
{
    const int rows = x.rows / 2, cols = x.cols / 2;
    Bands out{cv::Mat(rows, cols, CV_32F), cv::Mat(rows, cols, CV_32F), cv::Mat(rows, cols, CV_32F),
              cv::Mat(rows, cols, CV_32F)};
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const float a = x.at<float>(2 * i, 2 * j), b = x.at<float>(2 * i, 2 * j + 1);
            const float c = x.at<float>(2 * i + 1, 2 * j), d = x.at<float>(2 * i + 1, 2 * j + 1);
            out.a.at<float>(i, j) = (a + b + c + d) / 2;
            out.h.at<float>(i, j) = (a + b - c - d) / 2;
            out.v.at<float>(i, j) = (a - b + c - d) / 2;
            out.d.at<float>(i, j) = (a - b - c + d) / 2;
        }
    return out;
}

// Undoes haar with the same signs and the same division by 2: from 50, -20, -10 and 0 the first
// pixel is (50 - 20 - 10 + 0) / 2 = 10 and the second (50 - 20 + 10 - 0) / 2 = 20.
cv::Mat inverse_haar(const Bands& bands)
{
    cv::Mat x(bands.a.rows * 2, bands.a.cols * 2, CV_32F);
    for (int i = 0; i < bands.a.rows; ++i)
        for (int j = 0; j < bands.a.cols; ++j) {
            const float A = bands.a.at<float>(i, j), H = bands.h.at<float>(i, j);
            const float V = bands.v.at<float>(i, j), D = bands.d.at<float>(i, j);
            x.at<float>(2 * i, 2 * j) = (A + H + V + D) / 2;
            x.at<float>(2 * i, 2 * j + 1) = (A + H - V - D) / 2;
            x.at<float>(2 * i + 1, 2 * j) = (A - H + V - D) / 2;
            x.at<float>(2 * i + 1, 2 * j + 1) = (A - H - V + D) / 2;
        }
    return x;
}

std::vector<cv::Mat> yuv_planes(const cv::Mat& image)
{
    cv::Mat as_float, yuv, padded;
    image.convertTo(as_float, CV_32F);
    cv::cvtColor(as_float, yuv, cv::COLOR_BGR2YUV);
    // The remainders are 1 for an odd side and 0 for an even one, so both sides end up even.
    cv::copyMakeBorder(yuv, padded, 0, image.rows % 2, 0, image.cols % 2, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    std::vector<cv::Mat> planes;
    cv::split(padded, planes);
    return planes;
}

// The gathered DCT of a block, laid out 4x4.
cv::Mat gathered_dct(const cv::Mat& block, const int* shuffler)
{
    cv::Mat f;
    cv::dct(block, f);
    cv::Mat g(4, 4, CV_32F);
    // Position m of the result takes coefficient shuffler[m]. The embedding undoes this by writing
    // position m back to shuffler[m].
    for (int m = 0; m < 16; ++m)
        g.at<float>(m) = f.at<float>(shuffler[m]);
    return g;
}

// Moves s to a quarter or three quarters of the step interval it falls in. With s = 100 and step
// 36 the interval is number 2, so bit 0 gives 2.25 x 36 = 81 and bit 1 gives 2.75 x 36 = 99. Their
// remainders, 9 and 27, lie on either side of 18, a quarter step away from the nearest point where
// the reading would flip.
double level(double s, double step, int bit)
{
    return (std::floor(s / step) + 0.25 + 0.5 * bit) * step;
}

cv::Mat reference_embed(const cv::Mat& image, const std::vector<int>& bits, std::uint32_t seed, double d1,
                        double d2)
{
    const std::vector<cv::Mat> planes = yuv_planes(image);
    // Half the padded plane, in whole blocks of 4: an image of 67 x 93 is padded to 68 x 94, has a
    // band of 34 x 47 and holds 8 x 11 blocks.
    const int rows = planes[0].rows / 2 / 4, cols = planes[0].cols / 2 / 4;
    const cv::Mat shuffle = random_strategy1(seed, rows * cols, 16);
    std::vector<cv::Mat> rebuilt;
    for (const cv::Mat& plane : planes) {
        Bands bands = haar(plane);
        for (int k = 0; k < rows * cols; ++k) {
            // The bits repeat along the blocks, counted row by row, and start afresh in each of
            // the three planes, so a bit is carried many times.
            const int bit = bits[static_cast<std::size_t>(k) % bits.size()];
            const cv::Rect box(4 * (k % cols), 4 * (k / cols), 4, 4);
            const int* shuffler = shuffle.ptr<int>(k);
            const cv::Mat g = gathered_dct(bands.a(box).clone(), shuffler);
            cv::Mat w, u, vt;
            cv::SVD::compute(g, w, u, vt);
            w.at<float>(0) = static_cast<float>(level(w.at<float>(0), d1, bit));
            // A second step of 0 turns the second singular value off; it then stays as it was, and
            // the reading side uses the first value alone.
            if (d2 != 0)
                w.at<float>(1) = static_cast<float>(level(w.at<float>(1), d2, bit));
            const cv::Mat h = u * cv::Mat::diag(w) * vt;
            // The matrix starts uninitialised, so each row of the shuffle has to be a permutation
            // of 0 to 15 for every coefficient to be filled.
            cv::Mat f(4, 4, CV_32F);
            for (int m = 0; m < 16; ++m)
                f.at<float>(shuffler[m]) = h.at<float>(m);
            cv::Mat x;
            cv::idct(f, x);
            // The target is a view into the band with the same size and type, so the copy changes
            // the band itself, from which inverse_haar then rebuilds the plane.
            x.copyTo(bands.a(box));
        }
        rebuilt.push_back(inverse_haar(bands));
    }
    cv::Mat yuv, bgr;
    cv::merge(rebuilt, yuv);
    // Cuts off the row and column added for odd sizes before converting back to BGR.
    cv::cvtColor(yuv(cv::Rect(0, 0, image.cols, image.rows)), bgr, cv::COLOR_YUV2BGR);
    // Marking can push values outside the 0 to 255 range, and they are clipped here while still
    // floating point.
    cv::min(bgr, 255.0, bgr);
    cv::max(bgr, 0.0, bgr);
    return bgr;
}

// 3 x block_num estimates, read the plain way.
cv::Mat reference_estimates(const cv::Mat& image, std::uint32_t seed, double d1, double d2)
{
    const std::vector<cv::Mat> planes = yuv_planes(image);
    const int rows = planes[0].rows / 2 / 4, cols = planes[0].cols / 2 / 4;
    const cv::Mat shuffle = random_strategy1(seed, rows * cols, 16);
    cv::Mat estimates(3, rows * cols, CV_64F);
    for (int c = 0; c < 3; ++c) {
        const Bands bands = haar(planes[static_cast<std::size_t>(c)]);
        for (int k = 0; k < rows * cols; ++k) {
            const cv::Rect box(4 * (k % cols), 4 * (k / cols), 4, 4);
            cv::Mat w;
            cv::SVD::compute(gathered_dct(bands.a(box).clone(), shuffle.ptr<int>(k)), w, cv::SVD::NO_UV);
            // The counterpart of level: a remainder above half a step reads as 1, otherwise as 0.
            auto bit = [](double s, double step) { return std::fmod(s, step) > step / 2 ? 1 : 0; };
            const int b0 = bit(w.at<float>(0), d1);
            // The first value weighs three times as much as the second, so a lone first bit gives
            // 0.75, a lone second bit 0.25 and both together 1.
            estimates.at<double>(c, k) = d2 == 0 ? b0 : (3.0 * b0 + bit(w.at<float>(1), d2)) / 4.0;
        }
    }
    return estimates;
}

struct PipelineCase {
    const char* name;
    int rows, cols;
    double d1, d2;
    std::string mode;
};

class EngineReferencePipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(EngineReferencePipeline, EmbedAndEstimatesMatchThePlainComputation)
{
    const PipelineCase& c = GetParam();
    const cv::Mat image = textured_image(c.rows, c.cols, 31);
    // 37 bits do not divide the block counts evenly, so the last repetition is cut short. The
    // formula yields the fixed pattern 1, 0, 0, 0, 1 over and over.
    std::vector<int> bits(37);
    for (std::size_t k = 0; k < bits.size(); ++k)
        bits[k] = static_cast<int>((k * 7 + 3) % 5 % 2);
    const std::uint32_t seed = 4711;

    WaterMarkCore core(seed, c.mode);
    // The steps are set before the image is read, and the reference gets the same seed and steps;
    // a difference in either would place or quantise the values differently.
    core.d1 = c.d1;
    core.d2 = c.d2;
    core.read_img_arr(image);
    core.read_wm(bits);
    const cv::Mat marked = core.embed();
    const cv::Mat expected = reference_embed(image, bits, seed, c.d1, c.d2);
    ASSERT_EQ(marked.type(), CV_32FC3);
    ASSERT_EQ(marked.size(), expected.size());
    // Float rounding of two different SVD routines, nothing more.
    EXPECT_LT(cv::norm(marked, expected, cv::NORM_INF), 0.02) << c.name;

    // The 8-bit rebuild rounds strip by strip exactly as converting the whole float image.
    WaterMarkCore rounding(seed, c.mode);
    rounding.d1 = c.d1;
    rounding.d2 = c.d2;
    rounding.read_img_arr(image);
    rounding.read_wm(bits);
    cv::Mat converted;
    marked.convertTo(converted, CV_8U);
    const cv::Mat rounded = rounding.embed_rounded();
    ASSERT_EQ(rounded.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(rounded, converted, cv::NORM_INF), 0.0) << c.name;

    // The reading core is a new one that knows just the seed, the steps and the number of bits,
    // not the original image.
    WaterMarkCore reader(seed, c.mode);
    reader.d1 = c.d1;
    reader.d2 = c.d2;
    reader.wm_size = static_cast<int>(bits.size());
    const cv::Mat raw = reader.extract_raw(marked);
    const cv::Mat reference = reference_estimates(marked, seed, c.d1, c.d2);
    ASSERT_EQ(raw.size(), reference.size());
    // The estimates can only be 0, 0.25, 0.5, 0.75 or 1, so small rounding differences between the
    // two SVD routines vanish and exact equality can be asked for.
    EXPECT_EQ(cv::norm(raw, reference, cv::NORM_INF), 0.0) << c.name;
}

// The cases cover padding on both sides, on neither and on the rows alone, the branch without a
// second step, and a wide image in the multithreading mode, whose grid is 5 x 187 blocks.
INSTANTIATE_TEST_SUITE_P(
    EngineSizes, EngineReferencePipeline,
    ::testing::Values(PipelineCase{"odd_codec_steps", 67, 93, 60, 30, "common"},
                      PipelineCase{"even_default_steps", 64, 96, 36, 20, "common"},
                      PipelineCase{"d2_off", 65, 64, 36, 0, "common"},
                      PipelineCase{"wide_strips_threads", 41, 1500, 60, 30, "multithreading"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::watermark_engine
