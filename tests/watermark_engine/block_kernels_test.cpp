/*
 * Checks the 4x4 block kernels against OpenCV, then checks that a bit written into a block can be
 * read back. Seeded random blocks go through the kernel under test, while cv::dct and cv::SVD
 * compute the same quantity independently, so a kernel is not judged by its own inverse alone. For
 * embedding, the singular values are measured before and after the in-place write, and the
 * expected ones are worked out from the step sizes. The later tests use hand-picked values around
 * the decision thresholds, and the last one goes through WaterMarkCore to compare its slow and
 * fast modes.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "watermark_engine/detail/block_kernels.h"
#include "watermark_engine/seeded_random.h"
#include "watermark_engine/watermark_core.h"

namespace tessivo::watermark_engine {
namespace {

// The same seed gives the same block, so a failure can be repeated. The single index k walks the
// matrix row by row.
cv::Mat random_block(std::uint32_t seed, float low = 0, float high = 400)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(low, high);
    cv::Mat block(4, 4, CV_32F);
    for (int k = 0; k < 16; ++k)
        block.at<float>(k) = value(generator);
    return block;
}

// Singular values of the block's DCT gathered through `shuffler`, by OpenCV.
cv::Mat reference_singular_values(const cv::Mat& block, const std::uint8_t* shuffler)
{
    cv::Mat coefficients;
    cv::dct(block, coefficients);
    cv::Mat gathered(4, 4, CV_64F);
    // This gathers rather than scatters: position m receives the coefficient numbered shuffler[m].
    // Reversing the direction would build another matrix, with other singular values.
    for (int m = 0; m < 16; ++m)
        gathered.at<double>(m) = coefficients.at<float>(shuffler[m]);
    cv::Mat s;
    // cv::SVD returns the values in descending order, so index 0 is the largest and index 1 the
    // second largest, as the callers assume.
    cv::SVD::compute(gathered, s, cv::SVD::NO_UV);
    return s;
}

TEST(EngineBlockKernels, DctMatchesOpenCvAndInverts)
{
    const cv::Mat block = random_block(1);
    cv::Mat expected;
    cv::dct(block, expected);
    float out[16], back[16];
    detail::dct4x4(block.ptr<float>(0), out);
    detail::idct4x4(out, back);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(out[k], expected.at<float>(k), 1e-3);
        EXPECT_NEAR(back[k], block.at<float>(k), 1e-3);
    }
}

TEST(EngineBlockKernels, SingularValuesMatchOpenCv)
{
    // Random matrices, and ones with repeated and zero singular values.
    {
        // Entries 0 and 5 lie on the diagonal of the row-major matrix, so the singular values are
        // 5, 5, 0, 0: a repeated pair and a rank of two in one case.
        const double diagonal[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        double s[4];
        detail::singular_values4x4(diagonal, s);
        EXPECT_NEAR(s[0], 5, 1e-5);
        EXPECT_NEAR(s[1], 5, 1e-5);
        EXPECT_NEAR(s[2], 0, 1e-5);
        const double zero[16] = {};
        detail::singular_values4x4(zero, s);
        EXPECT_EQ(s[0], 0.0);
    }
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        const cv::Mat m = random_block(seed, -300, 300);
        double g[16], s[4];
        for (int k = 0; k < 16; ++k)
            g[k] = m.at<float>(k);
        detail::singular_values4x4(g, s);
        cv::Mat m64, expected;
        m.convertTo(m64, CV_64F);
        cv::SVD::compute(m64, expected, cv::SVD::NO_UV);
        // The tolerance grows with the largest singular value, because rounding error does too.
        // With a largest value of 499 it is 2e-6 * 500 = 0.001.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s[k], expected.at<double>(k), 2e-6 * (1 + expected.at<double>(0)));
    }
}

// One pair of quantisation steps and the bit to write. A d2 of 0 leaves the second singular value
// unmarked.
struct QuantiseCase {
    double d1, d2;
    int bit;
};

class EngineQuantisation : public ::testing::TestWithParam<QuantiseCase> {};

// The largest (and with d2 the second largest) singular value moves to a
// quarter (bit 0) or three quarters (bit 1) of its step above the multiple
// of the step below it; the others stay.
TEST_P(EngineQuantisation, SingularValuesLandOnTheirLevels)
{
    const QuantiseCase& c = GetParam();
    // Each of the 12 rows is a permutation of 0 to 15 and serves as the shuffler of one block.
    const cv::Mat permutations = random_strategy1(3, 12, 16);
    for (int k = 0; k < 12; ++k) {
        std::uint8_t shuffler[16];
        for (int m = 0; m < 16; ++m)
            shuffler[m] = static_cast<std::uint8_t>(permutations.at<int>(k, m));
        cv::Mat block = random_block(100 + static_cast<std::uint32_t>(k));
        const cv::Mat before = reference_singular_values(block, shuffler);
        detail::embed_block(block.ptr<float>(0), 4, shuffler, c.bit, c.d1, c.d2);
        const cv::Mat after = reference_singular_values(block, shuffler);

        // Bit 0 gives 0.25 and bit 1 gives 0.75. With d1 = 36, bit 1 and a largest value of 100,
        // floor(100 / 36) = 2, so the target is 2.75 * 36 = 99.
        const double level = 0.25 + 0.5 * c.bit;
        std::vector<double> expected(before.begin<double>(), before.end<double>());
        expected[0] = (std::floor(expected[0] / c.d1) + level) * c.d1;
        // Without this test a zero d2 would be a divisor.
        if (c.d2 != 0)
            expected[1] = (std::floor(expected[1] / c.d2) + level) * c.d2;
        // A lowered second value may fall below the third.
        std::sort(expected.begin(), expected.end(), std::greater<double>());
        for (int m = 0; m < 4; ++m)
            EXPECT_NEAR(after.at<double>(m), expected[static_cast<std::size_t>(m)], 2e-3) << "block " << k;
        // Both singular values carry the same bit b, and (3*b + b) / 4 is exactly b, so the
        // comparison needs no tolerance.
        EXPECT_EQ(detail::estimate_block(block.ptr<float>(0), 4, shuffler, c.d1, c.d2), c.bit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EngineSteps, EngineQuantisation,
                         ::testing::Values(QuantiseCase{36, 20, 0}, QuantiseCase{36, 20, 1}, QuantiseCase{60, 30, 0},
                                           QuantiseCase{60, 30, 1}, QuantiseCase{36, 0, 1}),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores but no decimal
                             // point, so the steps are cut to integers, as in d1_36_d2_20_bit_0.
                             return "d1_" + std::to_string(static_cast<int>(info.param.d1)) + "_d2_" +
                                    std::to_string(static_cast<int>(info.param.d2)) + "_bit_" +
                                    std::to_string(info.param.bit);
                         });

TEST(EngineBlockKernels, FlatAndEmptyBlocksAreMarkedToo)
{
    std::uint8_t identity[16];
    for (int m = 0; m < 16; ++m)
        identity[m] = static_cast<std::uint8_t>(m);
    // A flat block of 50 has a single non-zero coefficient, 16 * 50 / 4 = 200, and a block of
    // zeros has none. The second singular value therefore starts at 0 in both.
    for (float value : {0.0f, 50.0f}) {
        for (int bit : {0, 1}) {
            cv::Mat block(4, 4, CV_32F, cv::Scalar(value));
            detail::embed_block(block.ptr<float>(0), 4, identity, bit, 60, 30);
            // A division by a zero singular value would show up here as NaN or infinity.
            for (int k = 0; k < 16; ++k)
                ASSERT_TRUE(std::isfinite(block.at<float>(k)));
            const cv::Mat s = reference_singular_values(block, identity);
            // Starting from 0, the second value must land at 0.25 * 30 = 7.5 for bit 0 or 0.75 *
            // 30 = 22.5 for bit 1.
            EXPECT_NEAR(s.at<double>(1), (0.25 + 0.5 * bit) * 30, 1e-3);
            EXPECT_EQ(detail::estimate_block(block.ptr<float>(0), 4, identity, 60, 30), bit);
        }
    }
}

TEST(EngineBlockKernels, ExactlyHalfAStepReadsAsZero)
{
    struct Case {
        double value, step;
        int bit;
    };
    // The remainder decides: 54 mod 36 is 18, exactly half of 36, and reads 0, while 54.001 is
    // just past half and reads 1. A value on a multiple of the step, such as 36, has remainder 0
    // and reads 0.
    const Case cases[] = {{54, 36, 0}, {54.001, 36, 1}, {53.999, 36, 0}, {18, 36, 0}, {35.9, 36, 1},
                          {36, 36, 0}, {45, 30, 0}, {45.5, 30, 1}, {0, 30, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(detail::quantised_bit(c.value, c.step), c.bit) << c.value << " / " << c.step;
}

TEST(EngineBlockKernels, EstimatesTakeFourValuesWithD2)
{
    std::uint8_t identity[16];
    for (int m = 0; m < 16; ++m)
        identity[m] = static_cast<std::uint8_t>(m);
    // diag(s0, s1) in DCT space gives (3*b0 + b1)/4.
    struct Case {
        double s0, s1, expected;
    };
    // With steps 36 and 20, 45 leaves 9 (bit 0) and 63 leaves 27 (bit 1); 5 gives bit 0 and 15
    // gives bit 1. So 45 and 15 give (0 + 1) / 4 = 0.25, and 63 and 5 give 3 / 4 = 0.75.
    const Case cases[] = {{45, 5, 0.0}, {45, 15, 0.25}, {63, 5, 0.75}, {63, 15, 1.0}};
    for (const Case& c : cases) {
        float coefficients[16] = {};
        coefficients[0] = static_cast<float>(c.s0);
        // Index 5 is row 1, column 1, so the coefficient matrix stays diagonal and its singular
        // values are s0 and s1 themselves.
        coefficients[5] = static_cast<float>(c.s1);
        float block[16];
        detail::idct4x4(coefficients, block);
        EXPECT_EQ(detail::estimate_block(block, 4, identity, 36, 20), c.expected) << c.s0 << "," << c.s1;
    }
}

TEST(EngineCoreBlockOperations, SlowUsesTheShufflerFastIgnoresIt)
{
    WaterMarkCore core;
    core.read_wm({1, 0});
    const cv::Mat block = random_block(5);
    const cv::Mat permutations = random_strategy1(8, 1, 16);
    std::uint8_t shuffler[16];
    for (int m = 0; m < 16; ++m)
        shuffler[m] = static_cast<std::uint8_t>(permutations.at<int>(0, m));
    const cv::Mat marked = core.block_add_wm(block, shuffler, 3);  // bit 3 mod 2 = 1, which is 0
    EXPECT_EQ(core.block_get_wm(marked, shuffler), 0.0);
    // Block number 2 wraps to 2 mod 2 = 0 and so takes the first payload bit, 1.
    EXPECT_EQ(core.block_get_wm(core.block_add_wm(block, shuffler, 2), shuffler), 1.0);
    core.fast_mode = true;
    const cv::Mat fast = core.block_add_wm(block, shuffler, 2);  // bit 0, which is 1
    // The block was marked with a shuffler but is read with none, which gives the right bit
    // because fast mode uses no permutation on either side.
    EXPECT_EQ(core.block_get_wm(fast, nullptr), 1.0);
    EXPECT_EQ(core.block_get_wm_slow(fast, nullptr), 1.0);
}

}  // namespace
}  // namespace tessivo::watermark_engine
