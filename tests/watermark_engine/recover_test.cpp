/*
 * Checks the recovery of a cropped and rescaled copy: estimate_crop_parameters finds where the
 * copy lies in the source and at what scale, and recover_crop puts it back into a canvas of the
 * source's size. The tests cut known boxes from textured pictures, so the right answer is known
 * beforehand. Boxes are corner coordinates (left, top, right, bottom), while shapes are rows
 * first. The estimates also touch the shared counter recover::my_value.idx, which is compared
 * before and after a call.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "test_images.h"
#include "utils/errors.h"
#include "watermark_engine/att.h"
#include "watermark_engine/recover.h"

namespace tessivo::watermark_engine {
namespace {

using testing::TempFolder;
using testing::textured_image;

cv::Mat grey(const cv::Mat& colour)
{
    cv::Mat g;
    cv::cvtColor(colour, g, cv::COLOR_BGR2GRAY);
    return g;
}

TEST(EngineLinspace, BothEndsIncluded)
{
    // Four values have three gaps between them, so the step is (2 - 0.5) / 3 = 0.5. A count of 1
    // returns just the start, 0 returns an empty list, and a negative count throws.
    EXPECT_EQ(recover::linspace(0.5, 2, 4), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(recover::linspace(0.8, 0.8, 3), (std::vector<double>{0.8, 0.8, 0.8}));
    EXPECT_EQ(recover::linspace(0.7, 1.3, 1), (std::vector<double>{0.7}));
    EXPECT_TRUE(recover::linspace(0, 1, 0).empty());
    EXPECT_THROW(recover::linspace(0, 1, -1), ValueError);
}

TEST(EngineEstimateCrop, WithoutSearchMatchesAtTheTemplateSize)
{
    const cv::Mat source = grey(textured_image(120, 160, 3));
    // The Rect is given as position and size, the estimate as corners: x 30 and width 50 become 30
    // and 80, y 20 and height 40 become 20 and 60.
    const cv::Mat templ = source(cv::Rect(30, 20, 50, 40)).clone();
    // The counter is shared by the whole program and other tests advance it, so only its change is
    // checked. With bounds of {1, 1} there is no search and it stays put; the search in the next
    // test adds one.
    const int idx_before = recover::my_value.idx;
    const auto estimate = recover::estimate_crop_parameters({}, {}, source, templ, {1, 1});
    EXPECT_EQ(estimate.box, (recover::Box{30, 20, 80, 60}));
    EXPECT_EQ(estimate.scale_infer, 1);
    EXPECT_NEAR(estimate.score, 1.0, 1e-4);
    EXPECT_EQ(estimate.image_shape, (std::vector<int>{120, 160}));
    EXPECT_EQ(recover::my_value.idx, idx_before);

    const auto whole = recover::estimate_crop_parameters({}, {}, source, source, {1, 1});
    EXPECT_EQ(whole.box, (recover::Box{0, 0, 160, 120}));
}

TEST(EngineEstimateCrop, FindsAKnownBoxAndScale)
{
    // The copy is the box (40, 30)-(140, 110) of the source, scaled by 0.8.
    const cv::Mat source = textured_image(160, 200, 5);
    cv::Mat blurred;
    cv::GaussianBlur(source, blurred, cv::Size(5, 5), 1.5);
    const cv::Mat copy = att::cut_att3({}, blurred, {}, std::nullopt, att::PixelBox{40, 30, 140, 110}, 0.8);
    // The box is 100 x 80, and 0.8 of that is 80 x 64.
    ASSERT_EQ(copy.size(), cv::Size(80, 64));

    const int idx_before = recover::my_value.idx;
    const auto estimate = recover::estimate_crop_parameters({}, {}, grey(blurred), grey(copy), {0.5, 2}, 60);
    EXPECT_EQ(recover::my_value.idx, idx_before + 1);
    // The estimate is the factor that brings the copy back to the source's scale, the inverse of
    // the one applied: 1 / 0.8 = 1.25.
    EXPECT_NEAR(estimate.scale_infer, 1.25, 0.02);
    EXPECT_NEAR(estimate.box[0], 40, 2);
    EXPECT_NEAR(estimate.box[1], 30, 2);
    EXPECT_NEAR(estimate.box[2], 140, 3);
    EXPECT_NEAR(estimate.box[3], 110, 3);
    EXPECT_GT(estimate.score, 0.9);

    // Put back into the source's frame: the box holds the copy, the rest is black.
    const cv::Mat rebuilt = recover::recover_crop({}, copy, {}, estimate.box, estimate.image_shape);
    EXPECT_EQ(rebuilt.type(), CV_64FC3);
    EXPECT_EQ(rebuilt.size(), source.size());
    EXPECT_EQ(rebuilt.at<cv::Vec3d>(5, 5), cv::Vec3d(0, 0, 0));
    cv::Mat inside;
    // The compared area lies at least 10 pixels inside the true box, so an estimate that is off by
    // a pixel or two does not bring in the black border.
    rebuilt(cv::Rect(50, 40, 80, 60)).convertTo(inside, CV_8U);
    // The bound is the mean absolute difference per channel value. It is loose because the copy
    // has been resampled twice, down by 0.8 and up again.
    EXPECT_LT(cv::norm(inside, blurred(cv::Rect(50, 40, 80, 60)), cv::NORM_L1) / (80 * 60 * 3), 12.0);
}

TEST(EngineEstimateCrop, EqualBoundsMatchOnceAtThatScale)
{
    const cv::Mat source = grey(textured_image(100, 100, 8));
    const cv::Mat templ = source(cv::Rect(10, 10, 50, 50)).clone();
    const auto estimate = recover::estimate_crop_parameters({}, {}, source, templ, {0.8, 0.8}, 5);
    // Exact equality is possible because the bound is used as it stands, with no search between
    // two values. The template of 50 is matched at 50 x 0.8 = 40 pixels.
    EXPECT_EQ(estimate.scale_infer, 0.8);
    EXPECT_EQ(estimate.box[2] - estimate.box[0], 40);
}

TEST(EngineEstimateCrop, LaterEstimatesDoNotReuseEarlierMatches)
{
    // Two pairs of the same sizes: the second estimate finds its own box.
    const cv::Mat first_source = grey(textured_image(90, 90, 1));
    const cv::Mat second_source = grey(textured_image(90, 90, 2));
    const auto first = recover::estimate_crop_parameters({}, {}, first_source,
                                                         first_source(cv::Rect(5, 7, 40, 40)).clone(), {0.9, 1.1}, 5);
    const auto second = recover::estimate_crop_parameters({}, {}, second_source,
                                                          second_source(cv::Rect(30, 20, 40, 40)).clone(), {0.9, 1.1}, 5);
    EXPECT_EQ(first.box, (recover::Box{5, 7, 45, 47}));
    EXPECT_EQ(second.box, (recover::Box{30, 20, 70, 60}));
}

TEST(EngineEstimateCrop, UnreadableFilesFail)
{
    TempFolder folder;
    // The folder is new and neither file was created in it, so reading them must end in an
    // IoError.
    EXPECT_THROW(recover::estimate_crop_parameters(folder.file("a.png"), folder.file("b.png")), IoError);
}

TEST(EngineRecoverCrop, WritesWhenAskedAndChecksItsBox)
{
    TempFolder folder;
    const cv::Mat copy = textured_image(20, 30);
    const cv::Mat canvas = recover::recover_crop({}, copy, folder.file("rebuilt.png"), recover::Box{10, 5, 40, 25},
                                                 std::vector<int>{50, 60, 3});
    // The box is 30 x 20, the same size as the copy, so no resampling takes place and the pixels
    // must match exactly. The copy is converted to doubles because the canvas holds doubles.
    EXPECT_EQ(cv::norm(canvas(cv::Rect(10, 5, 30, 20)), cv::Mat_<cv::Vec3d>(copy), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::imread(folder.file("rebuilt.png")).size(), cv::Size(60, 50));
    // The right edge of 70 lies beyond the canvas width of 60, so the box is refused. The call
    // after it has a valid box and fails only on writing into a folder that does not exist.
    EXPECT_THROW(recover::recover_crop({}, copy, {}, recover::Box{10, 5, 70, 25}, std::vector<int>{50, 60}),
                 ValueError);
    EXPECT_THROW(recover::recover_crop({}, copy, folder.file("no/such/dir.png"), recover::Box{0, 0, 30, 20},
                                       std::vector<int>{50, 60}),
                 IoError);
}

}  // namespace
}  // namespace tessivo::watermark_engine
