/*
 * Checks how WaterMarkCore lays out an image for marking: the size of its half-scale bands, the
 * grid of 4x4 blocks, the number of bits that fit, and which arrays are shared or kept. Marking
 * follows one order throughout: read_img_arr builds the bands, read_wm sets the bits, and embed or
 * embed_rounded returns the marked image, while init_block_index can be called directly to test
 * capacity alone. Reading goes through the extract methods instead. Several tests run two cores
 * side by side, since different ways of holding the data must give the same pixels.
 */
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "test_images.h"
#include "utils/errors.h"
#include "watermark_engine/watermark_core.h"

namespace tessivo::watermark_engine {
namespace {

using testing::textured_image;

// One image size with the layout expected from it. The band is half the image rounded up and the
// grid counts whole 4x4 blocks in the band: 71 gives 36 and then 9, while 70 gives 35 and then 8,
// with three band rows left over.
struct LayoutCase {
    int rows, cols;
    int ca_h, ca_w, grid_rows, grid_cols;
    bool fits_80_bits;
    const char* capacity_message;  // for 80 bits, when they do not fit
};

class EngineLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EngineLayoutTable, SizesAndCapacity)
{
    const LayoutCase& c = GetParam();
    WaterMarkCore core;
    core.read_img_arr(textured_image(c.rows, c.cols));
    EXPECT_EQ(core.img_shape, std::make_pair(c.rows, c.cols));
    EXPECT_EQ(core.ca_shape, std::make_pair(c.ca_h, c.ca_w));
    EXPECT_EQ(core.ca_block_shape[0], c.grid_rows);
    EXPECT_EQ(core.ca_block_shape[1], c.grid_cols);
    EXPECT_EQ(core.ca[0].rows, c.ca_h);
    EXPECT_EQ(core.ca[0].cols, c.ca_w);
    // Only the number of bits matters for the capacity, not their values.
    core.read_wm(std::vector<int>(80, 1));
    if (c.fits_80_bits) {
        EXPECT_NO_THROW(core.init_block_index());
        EXPECT_EQ(core.block_num, c.grid_rows * c.grid_cols);
        // The part covered by blocks can be smaller than the band: for 481 x 640 it is 240 x 320
        // inside a band of 241 x 320.
        EXPECT_EQ(core.part_shape, std::make_pair(4 * c.grid_rows, 4 * c.grid_cols));
    } else {
        try {
            core.init_block_index();
            FAIL() << "80 bits should not fit";
        } catch (const CapacityError& error) {
            EXPECT_EQ(std::string(error.what()), c.capacity_message);
        }
        // The block count is set even when the call throws.
        EXPECT_EQ(core.block_num, c.grid_rows * c.grid_cols);
    }
}

// 71 x 71 gives 81 blocks, just enough for 80 bits, and 70 x 70 gives 64, shown as 0.064kb. At 6 x
// 6 the band is 3 x 3, which holds no block, so the capacity is printed as 0.0.
INSTANTIATE_TEST_SUITE_P(
    EngineSizes, EngineLayoutTable,
    ::testing::Values(LayoutCase{71, 71, 36, 36, 9, 9, true, ""},
                      LayoutCase{70, 70, 35, 35, 8, 8, false, "最多可嵌入0.064kb信息，多于水印的0.08kb信息，溢出"},
                      LayoutCase{6, 6, 3, 3, 0, 0, false, "最多可嵌入0.0kb信息，多于水印的0.08kb信息，溢出"},
                      LayoutCase{481, 640, 241, 320, 60, 80, true, ""}),
    [](const auto& info) { return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols); });

// The block count must be strictly greater than the number of bits: with 81 blocks, 81 bits throw
// and 80 pass. The second read_wm replaces the bits without the image being read again.
TEST(EngineCapacity, EqualCountFailsOneFewerPasses)
{
    WaterMarkCore core;
    core.read_img_arr(textured_image(71, 71));  // 81 blocks
    core.read_wm(std::vector<int>(81, 0));
    EXPECT_THROW(core.init_block_index(), CapacityError);
    core.read_wm(std::vector<int>(80, 0));
    EXPECT_NO_THROW(core.init_block_index());
}

TEST(EngineCapacity, MessageNumbersUseShortestFloatText)
{
    WaterMarkCore core;
    // The band of 241 x 320 holds 60 x 80 blocks. With as many bits as blocks both numbers read
    // 4.8, without trailing zeros.
    core.read_img_arr(textured_image(481, 640));  // 4800 blocks
    core.read_wm(std::vector<int>(4800, 0));
    try {
        core.init_block_index();
        FAIL();
    } catch (const CapacityError& error) {
        EXPECT_STREQ(error.what(), "最多可嵌入4.8kb信息，多于水印的4.8kb信息，溢出");
    }
}

TEST(EngineLayout, BlockIndexIsRowByRow)
{
    WaterMarkCore core;
    core.read_img_arr(textured_image(16, 24));  // band 8 x 12, grid 2 x 3
    // A single bit keeps the capacity check satisfied, as the grid has only 6 blocks.
    core.read_wm({1});
    core.init_block_index();
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(core.block_index, expected);
}

// The bands are the one-level Haar transform of the YUV planes (OpenCV's
// float conversion on the 0..255 scale), with YUV zeros beyond odd edges.
TEST(EngineLayout, BandsAreHaarOfYuvWithZeroBorder)
{
    const cv::Mat image = textured_image(9, 11);
    WaterMarkCore core;
    core.read_img_arr(image);
    cv::Mat as_float, yuv, padded;
    image.convertTo(as_float, CV_32F);
    cv::cvtColor(as_float, yuv, cv::COLOR_BGR2YUV);
    // 9 x 11 is odd both ways, so one zero row and one zero column make it 10 x 12, which halves
    // to a band of 5 x 6. The zeros are added after the colour conversion, so they are zeros in
    // all three YUV planes.
    cv::copyMakeBorder(yuv, padded, 0, 1, 0, 1, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    ASSERT_EQ(core.ca_shape, std::make_pair(5, 6));
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 6; ++j) {
                // The four values are one 2x2 cell of the padded plane. Dividing their sum by 2
                // and not 4 means that a flat area of 100 gives 200 in the band.
                const float a = padded.at<cv::Vec3f>(2 * i, 2 * j)[c];
                const float b = padded.at<cv::Vec3f>(2 * i, 2 * j + 1)[c];
                const float cc = padded.at<cv::Vec3f>(2 * i + 1, 2 * j)[c];
                const float d = padded.at<cv::Vec3f>(2 * i + 1, 2 * j + 1)[c];
                EXPECT_NEAR(core.ca[c].at<float>(i, j), (a + b + cc + d) / 2, 1e-3);
                EXPECT_NEAR(core.hvd[c][0].at<float>(i, j), (a + b - cc - d) / 2, 1e-3);
                EXPECT_NEAR(core.hvd[c][1].at<float>(i, j), (a - b + cc - d) / 2, 1e-3);
                EXPECT_NEAR(core.hvd[c][2].at<float>(i, j), (a - b - cc + d) / 2, 1e-3);
                EXPECT_EQ(core.ca_block[c].at<float>(i, j), core.ca[c].at<float>(i, j));
            }
        }
    }
    // The block grid is a copy: marking it leaves the band alone.
    EXPECT_NE(core.ca_block[0].data, core.ca[0].data);
}

// A read shares one array for band and grid; reading an image for marking
// afterwards, at the same size, must separate them again.
TEST(EngineLayout, ReadingForMarkingAfterAReadBackKeepsTheBandApart)
{
    const cv::Mat image = textured_image(64, 64);
    WaterMarkCore core;
    // The extraction leaves the core with band and grid sharing memory, the state that the next
    // read_img_arr has to undo.
    core.extract(image, 4);
    EXPECT_EQ(core.ca_block[0].data, core.ca[0].data);
    core.read_img_arr(image);
    for (int c = 0; c < 3; ++c)
        EXPECT_NE(core.ca_block[c].data, core.ca[c].data);
    // The copy must be a clone: a plain Mat assignment would share the pixels and change together
    // with the band, hiding the very error looked for.
    const cv::Mat band = core.ca[0].clone();
    core.read_wm({1, 0, 1, 1});
    core.embed();
    EXPECT_EQ(cv::norm(band, core.ca[0], cv::NORM_INF), 0.0);
}

struct AlphaCase {
    const char* name;
    // Written to a single pixel of an otherwise opaque plane, so 254 shows that one pixel below
    // 255 is enough to keep the plane.
    int lowest_alpha;
    bool keeps_alpha;
};

class EngineAlphaTable : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(EngineAlphaTable, AlphaPlaneKeptOnlyWhenNotOpaque)
{
    const AlphaCase& c = GetParam();
    cv::Mat colour = textured_image(64, 64);
    std::vector<cv::Mat> channels;
    cv::split(colour, channels);
    channels.push_back(cv::Mat(64, 64, CV_8U, cv::Scalar(255)));
    channels[3].at<std::uint8_t>(10, 20) = static_cast<std::uint8_t>(c.lowest_alpha);
    cv::Mat four;
    cv::merge(channels, four);

    WaterMarkCore core;
    core.read_img_arr(four);
    // An alpha plane that is 255 throughout is dropped, and embed then returns three float
    // channels instead of four 8-bit ones.
    EXPECT_EQ(!core.alpha.empty(), c.keeps_alpha);
    core.read_wm({1, 0, 1, 1});
    const cv::Mat marked = core.embed();
    if (c.keeps_alpha) {
        EXPECT_EQ(marked.type(), CV_8UC4);
        cv::Mat marked_alpha;
        cv::extractChannel(marked, marked_alpha, 3);
        // The comparison marks each differing pixel, so a count of 0 means the alpha plane came
        // back unchanged.
        EXPECT_EQ(cv::countNonZero(marked_alpha != channels[3]), 0);
    } else {
        EXPECT_EQ(marked.type(), CV_32FC3);
    }
    // The 8-bit form is the image with its alpha plane, or the float image rounded.
    WaterMarkCore rounding;
    rounding.read_img_arr(four);
    rounding.read_wm({1, 0, 1, 1});
    // When alpha is dropped the float result is converted to bytes. The type differs, so convertTo
    // allocates a new array and leaves marked as it was.
    cv::Mat expected_bytes = marked;
    if (!c.keeps_alpha)
        marked.convertTo(expected_bytes, CV_8U);
    const cv::Mat rounded = rounding.embed_rounded();
    ASSERT_EQ(rounded.type(), expected_bytes.type());
    EXPECT_EQ(cv::norm(rounded, expected_bytes, cv::NORM_INF), 0.0);
    // The colour planes are the same either way.
    WaterMarkCore plain;
    plain.read_img_arr(colour);
    EXPECT_EQ(cv::norm(plain.ca[0], core.ca[0], cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    EngineAlpha, EngineAlphaTable,
                         ::testing::Values(AlphaCase{"opaque", 255, false}, AlphaCase{"one_pixel_254", 254, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One channel is refused by the engine's own ValueError, whereas two channels surface as OpenCV's
// exception, so a caller has to expect both types.
TEST(EngineLayout, BadArraysAreRejected)
{
    WaterMarkCore core;
    EXPECT_THROW(core.read_img_arr(cv::Mat(32, 32, CV_8UC1, cv::Scalar(9))), ValueError);
    EXPECT_THROW(core.read_img_arr(cv::Mat(32, 32, CV_8UC2, cv::Scalar(9, 9))), cv::Exception);
}

TEST(EngineLayout, PixelsOutsideEveryBlockComeBackUnchanged)
{
    // 481 rows: band row 240 belongs to no block, so image row 480 keeps its values.
    const cv::Mat image = textured_image(481, 64);
    WaterMarkCore core;
    core.read_img_arr(image);
    core.read_wm(std::vector<int>(40, 1));
    const cv::Mat marked = core.embed();
    ASSERT_EQ(marked.rows, 481);
    cv::Mat last_in, last_out;
    image.row(480).convertTo(last_in, CV_32F);
    last_out = marked.row(480);
    // Even unmarked pixels pass through the colour conversion and back in floating point, so they
    // are compared within 1.0 rather than exactly.
    EXPECT_LT(cv::norm(last_in, last_out, cv::NORM_INF), 1.0);
    // ...while the marked rows above do change.
    cv::Mat first_in;
    // Image rows 0 to 7 are band rows 0 to 3, the first row of blocks.
    image.rowRange(0, 8).convertTo(first_in, CV_32F);
    EXPECT_GT(cv::norm(first_in, marked.rowRange(0, 8), cv::NORM_INF), 1.0);
}

// A marking that keeps no unmarked bands derives the details from the input
// again while it rebuilds: the marked image must be the same to the bit, at
// odd and even sizes, as floats and as bytes, with and without alpha.
struct LeanCase {
    const char* name;
    int rows, cols;
    bool with_alpha;
};

class EngineLeanMarkingTable : public ::testing::TestWithParam<LeanCase> {};

TEST_P(EngineLeanMarkingTable, MarksAsTheFullLayoutDoes)
{
    const LeanCase& c = GetParam();
    cv::Mat image = textured_image(c.rows, c.cols);
    if (c.with_alpha) {
        std::vector<cv::Mat> channels;
        cv::split(image, channels);
        // An alpha of 200 is below 255, so the plane is kept and the result has four channels.
        channels.push_back(cv::Mat(c.rows, c.cols, CV_8U, cv::Scalar(200)));
        cv::merge(channels, image);
    }
    const std::vector<int> bits = {1, 0, 1, 1, 0, 0, 1, 0};
    for (const bool rounded : {false, true}) {
        WaterMarkCore full;
        full.read_img_arr(image);
        full.read_wm(bits);
        WaterMarkCore lean;
        // The flag has to be set before read_img_arr, which decides there whether to store the
        // bands.
        lean.keep_unmarked_bands = false;
        // The lean core may write its result over the array it was given, so it gets a clone; the
        // next round reads the untouched image again.
        cv::Mat source = image.clone();
        lean.read_img_arr(source);
        EXPECT_TRUE(lean.ca[0].empty());
        EXPECT_TRUE(lean.hvd[0][0].empty());
        lean.read_wm(bits);
        const cv::Mat expected = rounded ? full.embed_rounded() : full.embed();
        const cv::Mat marked = rounded ? lean.embed_rounded() : lean.embed();
        ASSERT_EQ(marked.type(), expected.type());
        ASSERT_EQ(marked.size(), expected.size());
        EXPECT_EQ(cv::norm(marked, expected, cv::NORM_INF), 0.0) << (rounded ? "bytes" : "floats");
        // Bytes of a colour image go over the input's own; floats and an
        // image with alpha need arrays of their own.
        EXPECT_EQ(marked.data == source.data, rounded && !c.with_alpha);
        // Setting the bits again is accepted, but a second embed must throw: the details would be
        // derived from pixels that already carry the mark.
        if (marked.data == source.data) {
            lean.read_wm(bits);
            EXPECT_THROW(lean.embed(), RuntimeError) << "the input is marked now";
        }
        // The marked coefficients themselves must agree too, not just the pixels rebuilt from
        // them; plane 1 stands for the three.
        EXPECT_EQ(cv::norm(lean.ca_part[1], full.ca_part[1], cv::NORM_INF), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EngineLean, EngineLeanMarkingTable,
    ::testing::Values(LeanCase{"even", 96, 128, false}, LeanCase{"odd_rows_and_columns", 97, 131, false},
                      LeanCase{"translucent", 65, 80, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An extraction does not count as reading an image to mark, so setting the bits afterwards is not
// enough and embed throws.
TEST(EngineLayout, LeanMarkingAfterAReadBackStillNeedsAnImageToMark)
{
    WaterMarkCore core;
    core.keep_unmarked_bands = false;
    core.extract(textured_image(64, 64), 4);
    core.read_wm({1, 0, 1, 1});
    EXPECT_THROW(core.embed(), RuntimeError);
}

// A reading handed its image reads the same and lets the image go.
TEST(EngineLayout, ReadingAHandedOverImageGivesTheSameEstimates)
{
    const cv::Mat image = textured_image(96, 128);
    WaterMarkCore kept;
    // extract_raw takes no bit count, so wm_size is set on the core beforehand.
    kept.wm_size = 8;
    const cv::Mat expected = kept.extract_raw(image);
    WaterMarkCore handed;
    handed.wm_size = 8;
    cv::Mat copy = image.clone();
    const cv::Mat estimates = handed.extract_raw(std::move(copy));
    // An empty Mat after the move shows that the caller's reference was given up, so the pixels
    // are not held by it during the reading.
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(cv::norm(estimates, expected, cv::NORM_INF), 0.0);
    WaterMarkCore clustered;
    // The temporary clone takes the handed-over path, the named image the ordinary one, and both
    // must decode to the same bits.
    EXPECT_EQ(clustered.extract_with_kmeans(image.clone(), 8), WaterMarkCore().extract_with_kmeans(image, 8));
}

}  // namespace
}  // namespace tessivo::watermark_engine
