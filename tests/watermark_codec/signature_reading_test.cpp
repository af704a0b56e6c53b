// The reading of one attempt from block estimates made up here: which
// payload it takes, and when it stands behind it.
#include "watermark_codec/signature_reading.h"

#include "utils/errors.h"
#include "watermark_codec/payload_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tessivo::watermark_codec {
namespace {

constexpr int BLOCKS_PER_BIT = 40;

struct Plane {
    double gap = 0.4;      // between the levels of zeros and ones, around 0.5
    double spread = 0.3;   // of one block's estimate
};

// Block estimates of payload in three planes, block k carrying bit k mod 80
// in the order of the payload.
cv::Mat estimates_of(const QString& payload, const std::array<Plane, 3>& planes, std::mt19937& rng)
{
    const std::vector<int> bits = text_to_fixed_bit_array(payload);
    cv::Mat estimates(3, WM_PAYLOAD_BITS * BLOCKS_PER_BIT, CV_64F);
    for (int c = 0; c < 3; ++c) {
        std::normal_distribution<double> noise(0.0, planes[c].spread);
        for (int k = 0; k < estimates.cols; ++k) {
            const int bit = bits[static_cast<std::size_t>(k % WM_PAYLOAD_BITS)];
            estimates.at<double>(c, k) = 0.5 + (bit ? 0.5 : -0.5) * planes[c].gap + noise(rng);
        }
    }
    return estimates;
}

const BitUnscatter IN_ORDER = [](std::vector<double>&) {};

TEST(SignatureReading, AClearMarkIsSureAndTheSplitAgrees)
{
    std::mt19937 rng(1);
    const SignatureReading reading = read_signature(estimates_of("M3N7C0F2EE", {}, rng), IN_ORDER);
    EXPECT_EQ(reading.signature, "M3N7C0F2EE");
    EXPECT_EQ(reading.text, "M3N7C0F2EE");
    EXPECT_TRUE(is_sure(reading));
    EXPECT_LT(reading.misread_risk, 1e-9);
}

TEST(SignatureReading, BitsArePutInPayloadOrderFirst)
{
    std::mt19937 rng(2);
    cv::Mat estimates = estimates_of("SHOP202600", {}, rng);
    // Stored reversed within each group of 80, undone by the unscatter.
    cv::Mat scattered = estimates.clone();
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < estimates.cols; ++k)
            scattered.at<double>(c, k) =
                estimates.at<double>(c, k - k % WM_PAYLOAD_BITS + (WM_PAYLOAD_BITS - 1 - k % WM_PAYLOAD_BITS));
    const BitUnscatter reverse = [](std::vector<double>& v) { std::reverse(v.begin(), v.end()); };
    EXPECT_EQ(read_signature(scattered, reverse).signature, "SHOP202600");
}

// A JPEG copy keeps the luminance mark and blurs the colour planes: averaged
// with them, the luminance plane's bits are misread.
TEST(SignatureReading, APlaneOfNoiseDoesNotDrownAClearOne)
{
    std::mt19937 rng(3);
    const cv::Mat estimates = estimates_of("M3N7C0F2EE", {{{0.3, 0.2}, {0.0, 1.6}, {0.0, 1.6}}}, rng);
    const SignatureReading reading = read_signature(estimates, IN_ORDER);
    EXPECT_NE(reading.text, "M3N7C0F2EE");
    EXPECT_EQ(reading.signature, "M3N7C0F2EE");
    EXPECT_TRUE(is_sure(reading)) << reading.misread_risk;
}

TEST(SignatureReading, AFlipOutOfTheCharacterRangeIsMended)
{
    std::mt19937 rng(4);
    cv::Mat estimates = estimates_of("AB12CD34EF", {{{0.4, 0.1}, {0.4, 0.1}, {0.4, 0.1}}}, rng);
    // The top bit of the fourth character reads as a one in every block.
    for (int c = 0; c < 3; ++c)
        for (int k = 3 * 8; k < estimates.cols; k += WM_PAYLOAD_BITS)
            estimates.at<double>(c, k) = 0.7;
    const SignatureReading reading = read_signature(estimates, IN_ORDER);
    EXPECT_FALSE(has_payload_form(reading.text)) << reading.text.toStdString();
    EXPECT_EQ(reading.signature, "AB12CD34EF");
    EXPECT_TRUE(is_sure(reading));
}

// Over many weak marks, from some read exactly to most misread: a sure
// reading is never a wrong one, and noise is neither sure nor uncertain.
TEST(SignatureReading, NoMisreadIsSureAndNoNoiseLooksLikeAMark)
{
    std::mt19937 rng(5);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int sure_right = 0, not_sure = 0;
    for (int round = 0; round < 300; ++round) {
        QString payload;
        for (int k = 0; k < WM_PAYLOAD_CHAR_LEN; ++k)
            payload += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        const double spread = 0.2 + 0.01 * (round % 100);
        const SignatureReading reading =
            read_signature(estimates_of(payload, {{{0.4, spread}, {0.2, spread}, {0.1, spread}}}, rng), IN_ORDER);
        if (is_sure(reading)) {
            EXPECT_EQ(reading.signature, payload) << "risk " << reading.misread_risk << " spread " << spread;
            ++sure_right;
        } else {
            ++not_sure;
        }
        const SignatureReading noise =
            read_signature(estimates_of(payload, {{{0.0, spread}, {0.0, spread}, {0.0, spread}}}, rng), IN_ORDER);
        EXPECT_FALSE(is_sure(noise)) << noise.signature.toStdString();
        EXPECT_FALSE(is_uncertain(noise)) << noise.signature.toStdString() << " risk " << noise.misread_risk;
    }
    // The rounds span the boundary.
    EXPECT_GT(sure_right, 0);
    EXPECT_GT(not_sure, 0);
}

TEST(SignatureReading, FlatEstimatesGiveNoSignatureAndTooFewBlocksAreRefused)
{
    const SignatureReading flat = read_signature(cv::Mat(3, WM_PAYLOAD_BITS * 2, CV_64F, cv::Scalar(0.25)), IN_ORDER);
    EXPECT_EQ(flat.signature, "");
    EXPECT_EQ(flat.misread_risk, 1.0);
    EXPECT_FALSE(is_sure(flat));
    EXPECT_FALSE(is_uncertain(flat));
    EXPECT_THROW(read_signature(cv::Mat(3, WM_PAYLOAD_BITS - 1, CV_64F, cv::Scalar(0.5)), IN_ORDER), ValueError);
}

}  // namespace
}  // namespace tessivo::watermark_codec
