/*
 * Hides bits, text and small pictures in synthetic covers and checks that a separately built
 * reader gets them back. Each writer takes the cover through read_img, then the payload through
 * read_wm, then embeds. The reader receives the same constructor numbers and step values, plus the
 * payload's length or shape, which it has no other way to learn. The remaining tests compare the
 * two pool modes, average a hand-made matrix and look at raw estimates block by block.
 * engine_notes is shared by the whole program, so each test that builds a WaterMark closes it
 * first.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "test_images.h"
#include "watermark_engine/notes.h"
#include "watermark_engine/watermark.h"

namespace tessivo::watermark_engine {
namespace {

using testing::TempFolder;
using testing::textured_image;

// Keeps the lowest bit of one generator output per entry. The standard fixes the sequence of
// mt19937, so a seed gives the same payload on every platform.
std::vector<int> random_bits(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<int> bits(n);
    for (int& b : bits)
        b = static_cast<int>(generator() & 1u);
    return bits;
}

// Turns extracted bools into 0 and 1, because vectors of different element types cannot be
// compared with ==.
std::vector<int> as_ints(const std::vector<bool>& bits)
{
    return std::vector<int>(bits.begin(), bits.end());
}

// One row of the parameter table; writer and reader both take mode, d1 and d2 from it. The name
// ends up in the test's name, so it must be unique here and hold no spaces or punctuation other
// than underscores.
struct RoundTripCase {
    const char* name;
    int rows, cols;
    std::string mode;
    double d1, d2;
    bool to_8bit;  // store the marked image as 8-bit before reading
};

class EngineBitRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    void SetUp() override { engine_notes.close(); }
};

TEST_P(EngineBitRoundTrip, EmbeddedBitsReadBack)
{
    const RoundTripCase& c = GetParam();
    const std::vector<int> bits = random_bits(80, 3);
    WaterMark writer(1234, 5678, {4, 4}, c.mode);
    writer.engine_core.d1 = c.d1;
    writer.engine_core.d2 = c.d2;
    writer.read_img(textured_image(c.rows, c.cols));
    writer.read_wm(bits);
    cv::Mat marked = writer.embed();
    ASSERT_EQ(marked.rows, c.rows);
    ASSERT_EQ(marked.cols, c.cols);
    // The marked image is still floating point here, so no rounding loss has occurred yet.
    ASSERT_EQ(marked.type(), CV_32FC3);
    // The conversion rounds to whole numbers and saturates at 0 and 255, which is the loss an
    // 8-bit file would bring. The 36/20 cases skip it and are read from the floats.
    if (c.to_8bit)
        marked.convertTo(marked, CV_8U);

    // A second object, so the payload held by writer cannot slip into the result. Its steps have
    // to be set again because they are not passed through the constructor.
    WaterMark reader(1234, 5678, {4, 4}, c.mode);
    reader.engine_core.d1 = c.d1;
    reader.engine_core.d2 = c.d2;
    EXPECT_EQ(as_ints(reader.extract_bits(marked, 80)), bits);
}

// Sizes that divide evenly by 16 alternate with odd ones such as 131 x 127, where the cover cannot
// be halved evenly. One case sets d2 to 0 on both sides.
INSTANTIATE_TEST_SUITE_P(
    EngineImages, EngineBitRoundTrip,
    ::testing::Values(RoundTripCase{"even_default_steps", 128, 128, "common", 36, 20, false},
                      RoundTripCase{"odd_default_steps", 131, 127, "common", 36, 20, false},
                      RoundTripCase{"odd_codec_steps_8bit", 129, 161, "common", 60, 30, true},
                      RoundTripCase{"even_codec_steps_8bit", 160, 128, "common", 60, 30, true},
                      RoundTripCase{"d2_off", 128, 144, "common", 36, 0, true},
                      RoundTripCase{"threads_odd", 131, 147, "multithreading", 60, 30, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineTextRoundTrip, AbcIn23Bits)
{
    engine_notes.close();
    WaterMark writer(1, 1);
    writer.read_img(textured_image(128, 128));
    writer.read_wm("abc", "str");
    // The bytes 61 62 63 (hex) form the number 0x616263, whose top bit is zero, so 23 of the 24
    // bits are significant.
    EXPECT_EQ(writer.wm_size, 23);
    const cv::Mat marked = writer.embed();
    WaterMark reader(1, 1);
    EXPECT_EQ(reader.extract_text(marked, 23), "abc");
}

TEST(EngineTextRoundTrip, Utf8TextThroughAFile)
{
    engine_notes.close();
    TempFolder folder;
    // The last two characters take three bytes each in UTF-8, so a bit order or length mistake
    // would break them.
    const std::string text = "Tessivo 水印";
    WaterMark writer(21, 4321);
    writer.read_img(textured_image(192, 256));
    writer.read_wm(text, "str");
    const int size = writer.wm_size;
    // PNG is lossless, so the pixels lose precision only by being stored as 8-bit values.
    writer.embed(folder.file("marked.png"));
    WaterMark reader(21, 4321);
    // The image is named by file and the Mat argument left empty; the image test below does the
    // opposite.
    const auto result = reader.extract(folder.file("marked.png"), cv::Mat(), {size}, {}, "str");
    // std::get throws if the variant holds another kind of result, so this also checks that "str"
    // yields text.
    EXPECT_EQ(std::get<std::string>(result), text);
}

TEST(EngineImageRoundTrip, WatermarkImageReadsBackAsImage)
{
    engine_notes.close();
    TempFolder folder;
    cv::Mat logo(16, 20, CV_8U);
    std::mt19937 generator(8);
    for (int r = 0; r < logo.rows; ++r)
        for (int c = 0; c < logo.cols; ++c)
            logo.at<std::uint8_t>(r, c) = (generator() & 1u) ? 255 : 0;
    ASSERT_TRUE(cv::imwrite(folder.file("logo.png"), logo));

    WaterMark writer(3, 4);
    writer.read_img(textured_image(256, 256));
    writer.read_wm(folder.file("logo.png"), "img");
    // One bit per pixel: 16 x 20 = 320.
    EXPECT_EQ(writer.wm_size, 320);
    const cv::Mat marked = writer.embed();

    WaterMark reader(3, 4);
    const auto result = reader.extract({}, marked, {16, 20}, folder.file("out.png"), "img");
    const cv::Mat extracted = std::get<cv::Mat>(result);
    ASSERT_EQ(extracted.rows, 16);
    ASSERT_EQ(extracted.cols, 20);
    // The extracted values are doubles that need not be exactly 0 or 255, so both pictures are
    // compared by the side of 128 they fall on.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(extracted.at<double>(r, c) > 128, logo.at<std::uint8_t>(r, c) > 128) << r << "," << c;
    // imread reports failure by an empty Mat and not by an exception, hence the check before the
    // size.
    const cv::Mat written = cv::imread(folder.file("out.png"), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.rows, 16);
}

// Block results are independent, so the thread pool gives the very same
// marked image and the very same block estimates as the sequential pool.
TEST(EnginePools, ThreadPoolResultsEqualCommonResults)
{
    engine_notes.close();
    const cv::Mat image = textured_image(203, 190);
    const std::vector<int> bits = random_bits(64, 9);
    cv::Mat marked[2];
    cv::Mat raw[2];
    const std::string modes[2] = {"common", "multithreading"};
    for (int m = 0; m < 2; ++m) {
        // Only the threaded run is given a worker count; the common pool gets none.
        WaterMark wm(5, 6, {4, 4}, modes[m], m == 1 ? std::optional<int>(4) : std::nullopt);
        wm.engine_core.d1 = 60;
        wm.engine_core.d2 = 30;
        wm.read_img(image);
        wm.read_wm(bits);
        marked[m] = wm.embed();
        // The core takes only the second of the writer's two numbers, and its steps and wm_size
        // must be set by hand to match.
        WaterMarkCore reader(6, modes[m]);
        reader.d1 = 60;
        reader.d2 = 30;
        reader.wm_size = 64;
        raw[m] = reader.extract_raw(marked[m]);
    }
    // NORM_INF is the largest absolute difference, so 0.0 demands equality in every element, not
    // mere closeness.
    EXPECT_EQ(cv::norm(marked[0], marked[1], cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(raw[0], raw[1], cv::NORM_INF), 0.0);
}

TEST(EngineExtraction, AveragesCoverEveryRepetitionAndPlane)
{
    // block_num 7, wm_size 3: bit 0 averages columns 0, 3, 6 of all three
    // rows (9 entries), bits 1 and 2 six entries each.
    WaterMarkCore core;
    core.wm_size = 3;
    const cv::Mat raw = (cv::Mat_<double>(3, 7) << 1, 0, 0.25, 1, 0, 0.75, 0,  //
                         1, 1, 0, 1, 0, 0, 1,                                    //
                         0.75, 0, 1, 1, 0.25, 1, 1);
    const std::vector<double> averages = core.extract_avg(raw);
    ASSERT_EQ(averages.size(), 3u);
    // The nine entries sum to 7.75. For bit 1 the six sum to 1.25 and for bit 2 to 3, giving an
    // average of 0.5.
    EXPECT_DOUBLE_EQ(averages[0], (1 + 1 + 0 + 1 + 1 + 0.75 + 1 + 1 + 1) / 9.0);
    EXPECT_DOUBLE_EQ(averages[1], (0 + 0 + 1 + 0 + 0 + 0.25) / 6.0);
    EXPECT_DOUBLE_EQ(averages[2], (0.25 + 0.75 + 0 + 0 + 1 + 1) / 6.0);
}

TEST(EngineExtraction, BitsRepeatOverTheBlocksOfAllPlanes)
{
    engine_notes.close();
    // 71 x 71: 81 blocks, so bit 0 sits in blocks 0 and 80 of every plane.
    std::vector<int> bits = random_bits(80, 12);
    WaterMark writer(2, 3);
    writer.read_img(textured_image(71, 71));
    writer.read_wm(bits);
    const cv::Mat marked = writer.embed();
    // With a second step the estimates may be fractions; without one each has to be exactly 0 or
    // 1. Only the reading side changes, the marked image is the same for both.
    for (double d2 : {20.0, 0.0}) {
        WaterMarkCore core(3);
        core.d2 = d2;
        core.wm_size = 80;
        const cv::Mat raw = core.extract_raw(marked);
        // cv::Size is width before height: 81 columns, one per block, and 3 rows, one per plane.
        ASSERT_EQ(raw.size(), cv::Size(81, 3));
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 81; ++k) {
                const double value = raw.at<double>(c, k);
                if (d2 == 0.0) {
                    EXPECT_TRUE(value == 0.0 || value == 1.0);
                }
                // For k below 80 the column is compared with itself; the telling case is k = 80,
                // which must agree with column 0.
                EXPECT_EQ(value >= 0.5, raw.at<double>(c, k % 80) >= 0.5) << c << "," << k;
            }
        }
    }
    WaterMark reader(2, 3);
    // The shape 8 x 10 only supplies the length 80; the bits come back as one flat list.
    const auto shaped = reader.extract({}, marked, {8, 10}, {}, "bit");
    EXPECT_EQ(as_ints(std::get<std::vector<bool>>(shaped)), bits);
    EXPECT_EQ(reader.wm_size, 80);
}

TEST(EngineEmbedding, SameBitsTwiceGiveNearlyTheSameImage)
{
    engine_notes.close();
    const std::vector<int> bits = random_bits(30, 4);
    // Mid-range values, so that no marked pixel is clipped at 0 or 255.
    cv::Mat cover;
    // Halving and adding 60 maps 0..255 to about 60..188, and -1 keeps the 8-bit depth.
    textured_image(96, 96).convertTo(cover, -1, 0.5, 60);
    WaterMark first;
    first.read_img(cover);
    first.read_wm(bits);
    const cv::Mat once = first.embed();
    WaterMark second;
    second.read_img(once);
    second.read_wm(bits);
    const cv::Mat twice = second.embed();
    // The second embedding only corrects the rounding of the colour
    // conversion and the few blocks whose lowered second value fell below
    // the third: a small fraction of the first embedding's change.
    cv::Mat cover32;
    // cv::norm needs both images in the same type, and embed returns 32-bit floats.
    cover.convertTo(cover32, CV_32F);
    const double first_change = cv::norm(once, cover32, cv::NORM_L1);
    const double second_change = cv::norm(once, twice, cv::NORM_L1);
    // L1 sums the absolute change over all pixels, so a few strongly altered blocks are tolerated
    // while a full second change is not.
    EXPECT_LT(second_change, 0.25 * first_change);
}

}  // namespace
}  // namespace tessivo::watermark_engine
