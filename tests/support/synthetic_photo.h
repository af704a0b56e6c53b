#pragma once
// A photograph-like picture for tests and benchmarks: smooth colour
// gradients, blurred blobs and fine grain, so that recompression and scaling
// behave as on real pictures. Header-only, so programs that do not link the
// test support library can use it too.
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tessivo::test {

inline cv::Mat synthetic_photo(int width, int height, std::uint64_t seed, double blob_sigma)
{
    cv::Mat img(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.at<cv::Vec3f>(y, x) = cv::Vec3f(60.f + 120.f * x / width, 40.f + 150.f * y / height,
                                                200.f - 100.f * (x + y) / (width + height));
    cv::RNG rng(seed);
    cv::Mat blobs(height, width, CV_32FC3);
    rng.fill(blobs, cv::RNG::NORMAL, 0, 60);
    cv::GaussianBlur(blobs, blobs, cv::Size(0, 0), blob_sigma);
    cv::Mat grain(height, width, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, 0, 8);
    img += blobs * 4 + grain;
    cv::Mat out;
    img.convertTo(out, CV_8UC3);
    return out;
}

}  // namespace tessivo::test
