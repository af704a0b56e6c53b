/*
 * Exercises the image attacks in the att namespace: cropping, resizing, brightening, covering,
 * noise, rotation and padding. Most cases build a small image in memory, pass it with an empty
 * input path and an empty output path, and check the returned matrix by size, depth or exact
 * pixels. The last groups go through files, where a named input replaces the array and the result
 * is read back from disk. The covering and noise attacks draw from one shared random generator, so
 * a test that compares two runs must call seed_random with the same value before each.
 */
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "test_images.h"
#include "utils/errors.h"
#include "watermark_engine/watermark_engine.h"

namespace tessivo::watermark_engine {
namespace {

using testing::TempFolder;
using testing::textured_image;

// A pixel counts only if each of its channels is exactly 255, because inRange uses 255 as both the
// lower and the upper bound.
int white_pixels(const cv::Mat& img)
{
    cv::Mat mask;
    cv::inRange(img, cv::Scalar::all(255), cv::Scalar::all(255), mask);
    return cv::countNonZero(mask);
}

TEST(EngineCutAtt3, FractionalAndPixelBoxes)
{
    const cv::Mat img = textured_image(100, 200);
    struct Case {
        const char* name;
        // Used only when loc is absent; the "box wins" row sets both and expects the pixel box.
        std::optional<att::FractionBox> loc_r;
        // Left, top, right, bottom, with the far edges excluded: {5, 6, 50, 40} gives 45 by 34.
        // Edges past the image are clipped, so 150 to 400 on a 200-wide image leaves 50 columns,
        // and a negative edge counts from the end, so -10 becomes 190.
        std::optional<att::PixelBox> loc;
        // Resize factor applied after the crop; absent, 0 and 1 all keep the cropped size. Halves
        // round to the even number: 5 * 0.5 = 2.5 gives 2, while 7 * 0.5 = 3.5 gives 4.
        std::optional<double> scale;
        cv::Size size;  // width, height
        // Top-left corner of the expected crop in the source, read only for rows that keep their
        // size.
        cv::Point origin;
    };
    const Case cases[] = {
        {"fractions", att::FractionBox{{{0.1, 0.1}, {0.9, 0.9}}}, std::nullopt, std::nullopt, {160, 80}, {20, 10}},
        {"fractions halved", att::FractionBox{{{0.1, 0.1}, {0.9, 0.9}}}, std::nullopt, 0.5, {80, 40}, {0, 0}},
        {"box wins", att::FractionBox{{{0.1, 0.1}, {0.9, 0.9}}}, att::PixelBox{5, 6, 50, 40}, std::nullopt, {45, 34}, {5, 6}},
        {"scale 1 keeps size", std::nullopt, att::PixelBox{0, 0, 30, 20}, 1.0, {30, 20}, {0, 0}},
        {"scale 0 keeps size", std::nullopt, att::PixelBox{0, 0, 30, 20}, 0.0, {30, 20}, {0, 0}},
        {"beyond the edge", std::nullopt, att::PixelBox{150, 0, 400, 10}, std::nullopt, {50, 10}, {150, 0}},
        {"negative counts from the end", std::nullopt, att::PixelBox{-10, 0, 200, 5}, std::nullopt, {10, 5}, {190, 0}},
        {"5 wide halved rounds to even", std::nullopt, att::PixelBox{0, 0, 5, 10}, 0.5, {2, 5}, {0, 0}},
        {"7 wide halved", std::nullopt, att::PixelBox{0, 0, 7, 10}, 0.5, {4, 5}, {0, 0}},
    };
    for (const Case& c : cases) {
        const cv::Mat out = att::cut_att3({}, img, {}, c.loc_r, c.loc, c.scale);
        EXPECT_EQ(out.size(), c.size) << c.name;
        // Resized output is interpolated, so only unscaled crops can be matched pixel for pixel
        // with the source region.
        if (!c.scale || *c.scale == 0 || *c.scale == 1) {
            EXPECT_EQ(cv::norm(out, img(cv::Rect(c.origin, c.size)), cv::NORM_INF), 0.0) << c.name;
        }
    }
    // A box whose right edge lies left of its left edge yields an empty matrix, whereas giving no
    // box at all throws.
    EXPECT_TRUE(att::cut_att2({}, img, {}, std::nullopt, att::PixelBox{20, 0, 10, 5}).empty());
    EXPECT_THROW(att::cut_att3({}, img), ValueError);
}

TEST(EngineResizeAtt, OutShapeIsWidthThenHeight)
{
    EXPECT_EQ(att::resize_att({}, textured_image(50, 60), {}, cv::Size(300, 200)).size(), cv::Size(300, 200));
    EXPECT_EQ(att::resize_att({}, textured_image(50, 60)).size(), cv::Size(500, 500));
}

TEST(EngineBrightAtt, ScalesAndCapsInDoublePrecision)
{
    const cv::Mat img = (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(200, 100, 128), cv::Vec3b(0, 127, 255));
    const cv::Mat up = att::bright_att({}, img, {}, 1.5);
    EXPECT_EQ(up.depth(), CV_64F);
    // 200 * 1.5 = 300 is capped at 255, while 100 and 128 become 150 and 192.
    EXPECT_EQ(up.at<cv::Vec3d>(0, 0), cv::Vec3d(255.0, 150.0, 192.0));
    const cv::Mat doubled = att::bright_att({}, img, {}, 2);
    EXPECT_EQ(doubled.at<cv::Vec3d>(0, 0), cv::Vec3d(255.0, 200.0, 255.0));
    EXPECT_EQ(doubled.at<cv::Vec3d>(0, 1), cv::Vec3d(0.0, 254.0, 255.0));
    // Only the top is capped: a negative factor yields negative values, which the double result
    // can hold.
    EXPECT_EQ(att::bright_att({}, img, {}, -1).at<cv::Vec3d>(0, 0)[0], -200.0);
}

TEST(EngineShelterAtt, WhiteRectanglesFromTheSharedGenerator)
{
    cv::Mat img(100, 80, CV_8UC3, cv::Scalar(10, 20, 30));
    EXPECT_EQ(cv::norm(att::shelter_att({}, img, {}, 0.1, 0), img, cv::NORM_INF), 0.0);
    // At ratio 1.0 a rectangle is as large as the image, so the count is exact without a seed.
    EXPECT_EQ(white_pixels(att::shelter_att({}, img, {}, 1.0, 2)), 100 * 80);

    att::seed_random(5);
    const cv::Mat first = att::shelter_att({}, img, {}, 0.1, 1);
    att::seed_random(5);
    const cv::Mat again = att::shelter_att({}, img, {}, 0.1, 1);
    EXPECT_EQ(cv::norm(first, again, cv::NORM_INF), 0.0);
    // One rectangle of ratio 0.1: 10 rows by 8 columns.
    EXPECT_EQ(white_pixels(first), 80);
    // reshape(1) lays the three channels out as one, since countNonZero accepts only
    // single-channel input.
    EXPECT_EQ(cv::countNonZero(img.reshape(1) == 255), 0);  // the caller's array is untouched
}

TEST(EngineSaltPepperAtt, RatioIsTheShareOfWhitePixels)
{
    const cv::Mat img(60, 50, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(white_pixels(att::salt_pepper_att({}, img, {}, 0)), 0);
    EXPECT_EQ(white_pixels(att::salt_pepper_att({}, img, {}, 1)), 3000);
    att::seed_random(11);
    const cv::Mat some = att::salt_pepper_att({}, img, {}, 0.2);
    att::seed_random(11);
    EXPECT_EQ(cv::norm(some, att::salt_pepper_att({}, img, {}, 0.2), cv::NORM_INF), 0.0);
    // The white count is random around 0.2 * 3000 = 600, hence the tolerance.
    EXPECT_NEAR(white_pixels(some), 600, 120);
}

TEST(EngineSaltPepperAtt, ConcurrentCallsTakeWholeRunsOfDraws)
{
    const cv::Mat img(40, 40, CV_8UC3, cv::Scalar(9, 9, 9));
    // Two sequential runs from this seed give the reference results. After reseeding, each thread
    // must reproduce one of them whole; draws interleaved between the threads would match neither.
    att::seed_random(21);
    const cv::Mat first = att::salt_pepper_att({}, img, {}, 0.3);
    const cv::Mat second = att::salt_pepper_att({}, img, {}, 0.3);
    att::seed_random(21);
    cv::Mat results[2];
    std::thread a([&] { results[0] = att::salt_pepper_att({}, img, {}, 0.3); });
    std::thread b([&] { results[1] = att::salt_pepper_att({}, img, {}, 0.3); });
    a.join();
    b.join();
    const bool in_order = cv::norm(results[0], first, cv::NORM_INF) == 0 && cv::norm(results[1], second, cv::NORM_INF) == 0;
    const bool swapped = cv::norm(results[0], second, cv::NORM_INF) == 0 && cv::norm(results[1], first, cv::NORM_INF) == 0;
    // Either thread may reach the generator first, so both pairings are valid.
    EXPECT_TRUE(in_order || swapped);
}

TEST(EngineRotAtt, SameSizeBlackCorners)
{
    const cv::Mat img = textured_image(60, 100);
    EXPECT_EQ(cv::norm(att::rot_att({}, img, {}, 0), img, cv::NORM_INF), 0.0);
    const cv::Mat turned = att::rot_att({}, img, {}, 90);
    EXPECT_EQ(turned.size(), img.size());
    // A quarter turn of a 100 by 60 picture covers only about the middle 60 columns, so the corner
    // is left black while the centre keeps image content.
    EXPECT_EQ(turned.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_NE(turned.at<cv::Vec3b>(30, 50), cv::Vec3b(0, 0, 0));
}

TEST(EngineCutAttHeightWidth, KeepALeadingShareAsAView)
{
    cv::Mat img = textured_image(101, 50);
    const cv::Mat top = att::cut_att_height({}, img);
    // 101 rows at a share of 0.8 make 80.8, which is cut down to 80.
    EXPECT_EQ(top.rows, 80);
    EXPECT_EQ(top.data, img.data);  // shares the pixels
    EXPECT_EQ(att::cut_att_width({}, img, {}, 0.5).cols, 25);
}

TEST(EngineCutAtt, WhitensOutsideTheBoxAndResizesBack)
{
    cv::Mat img(100, 200, CV_8UC3, cv::Scalar(40, 80, 120));
    // Each corner is a row fraction, then a column fraction: rows 30 to 70 and columns 20 to 180
    // survive, 40 * 160 pixels. The final nullopt turns the resize off, so the counts stay exact.
    const cv::Mat out = att::cut_att({}, std::nullopt, img, {{{0.3, 0.1}, {0.7, 0.9}}}, std::nullopt);
    EXPECT_EQ(white_pixels(out), 100 * 200 - 40 * 160);
    EXPECT_EQ(out.at<cv::Vec3b>(30, 20), cv::Vec3b(40, 80, 120));
    EXPECT_EQ(out.at<cv::Vec3b>(29, 100), cv::Vec3b(255, 255, 255));
    const cv::Mat resized = att::cut_att({}, std::nullopt, img);
    EXPECT_EQ(resized.size(), cv::Size(200, 100));
    // An empty output name still goes to the writer, which fails.
    EXPECT_ANY_THROW(att::cut_att({}, std::string(), img));
}

TEST(EngineAntiCutAtt, PadsWithWhiteOrRefuses)
{
    const cv::Mat crop = textured_image(50, 80);
    // The shape is rows, columns and optionally channels, the reverse of cv::Size, so {100, 120,
    // 3} is 120 wide and 100 high.
    const auto padded = att::anti_cut_att({}, crop, {}, std::vector<int>{100, 120, 3});
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->size(), cv::Size(120, 100));
    EXPECT_EQ(padded->depth(), CV_64F);
    EXPECT_EQ(padded->at<cv::Vec3d>(75, 10), cv::Vec3d(255, 255, 255));
    EXPECT_EQ(padded->at<cv::Vec3d>(10, 100), cv::Vec3d(255, 255, 255));
    EXPECT_EQ(padded->at<cv::Vec3d>(10, 10)[0], crop.at<cv::Vec3b>(10, 10)[0]);
    // Nothing to pad: the input type stays.
    EXPECT_EQ(att::anti_cut_att({}, crop, {}, std::vector<int>{50, 80})->depth(), CV_8U);

    // Each image exceeds the target in one dimension only, so either excess alone must cause the
    // refusal.
    for (const cv::Mat& large : {textured_image(120, 80), textured_image(80, 130)}) {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(att::anti_cut_att({}, large, {}, std::vector<int>{100, 120, 3}).has_value());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "裁剪打击后的图片，不可能比原始图片大，检查一下\n");
    }
    EXPECT_THROW(att::anti_cut_att({}, crop), ValueError);
}

TEST(EngineAntiCutAttOld, RepeatsTheCropAndWrites)
{
    TempFolder folder;
    const cv::Mat crop = textured_image(10, 30);
    ASSERT_TRUE(cv::imwrite(folder.file("crop.png"), crop));
    att::anti_cut_att_old(folder.file("crop.png"), folder.file("full.png"), {100, 70, 3});
    const cv::Mat full = cv::imread(folder.file("full.png"));
    ASSERT_EQ(full.size(), cv::Size(70, 100));
    // The samples sit on both sides of the tile seams and at the far edges, where the last 30-wide
    // tile is cut to 10 columns.
    for (int r : {0, 9, 10, 55, 99})
        for (int c : {0, 29, 30, 69})
            EXPECT_EQ(full.at<cv::Vec3b>(r, c), crop.at<cv::Vec3b>(r % 10, c % 30)) << r << "," << c;
    ::testing::internal::CaptureStdout();
    // A 100 by 70 input cannot fit into 50 by 50, so a message is printed and no file is created.
    att::anti_cut_att_old(folder.file("full.png"), folder.file("never.png"), {50, 50});
    EXPECT_FALSE(::testing::internal::GetCapturedStdout().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.file("never.png")));
}

TEST(EngineAttacks, ReadFromFilesWriteResultsAndReportFailedWrites)
{
    TempFolder folder;
    const cv::Mat img = textured_image(40, 60);
    ASSERT_TRUE(cv::imwrite(folder.file("in.png"), img));
    // The file wins over the array.
    const cv::Mat out = att::resize_att(folder.file("in.png"), textured_image(10, 10), folder.file("out.png"),
                                        cv::Size(30, 20));
    EXPECT_EQ(out.size(), cv::Size(30, 20));
    EXPECT_EQ(cv::norm(cv::imread(folder.file("out.png")), out, cv::NORM_INF), 0.0);
    // Floating-point results are written as rounded 8-bit values.
    const cv::Mat bright = att::bright_att({}, img, folder.file("bright.png"), 0.5);
    cv::Mat expected;
    // convertTo rounds and saturates to 8 bits, the same conversion the written file must show;
    // PNG is lossless, so the match can be exact.
    bright.convertTo(expected, CV_8U);
    EXPECT_EQ(cv::norm(cv::imread(folder.file("bright.png")), expected, cv::NORM_INF), 0.0);

    EXPECT_THROW(att::rot_att({}, img, folder.file("missing/dir/out.png")), IoError);
    EXPECT_THROW(att::rot_att(folder.file("nothing.png")), IoError);
    EXPECT_THROW(att::shelter_att({}, cv::Mat(10, 10, CV_8UC1)), ValueError);
}

TEST(EngineAttacks, PackageTopLevelOffersThem)
{
    const cv::Mat img = textured_image(20, 20);
    EXPECT_EQ(cut_att2({}, img, {}, std::nullopt, att::PixelBox{0, 0, 10, 10}).size(), cv::Size(10, 10));
    // No argument here has a type from att, so the unqualified call compiles only if the enclosing
    // namespace exposes the name.
    EXPECT_EQ(resize_att({}, img, {}, cv::Size(5, 5)).size(), cv::Size(5, 5));
}

}  // namespace
}  // namespace tessivo::watermark_engine
