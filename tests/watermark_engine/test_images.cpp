/*
 * Builds reproducible textured images and makes temporary folders that are removed again with
 * their owner.
 */
#include "test_images.h"

#include <cmath>
#include <random>

namespace tessivo::watermark_engine::testing {

cv::Mat textured_image(int rows, int cols, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> noise(-25, 25);
    cv::Mat image(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            cv::Vec3b& px = image.at<cv::Vec3b>(r, c);
            const double wave = 40.0 * std::sin(r * 0.21) * std::cos(c * 0.17);
            // Integer gradients: with 128 rows, row 64 gives channel 0 a base of 60 + 60 = 120.
            const int base[3] = {60 + (r * 120) / std::max(1, rows), 80 + (c * 100) / std::max(1, cols),
                                 120 + ((r + c) * 60) / std::max(1, rows + cols)};
            // Each channel draws its own noise, in pixel order, so another image size shifts the
            // noise too.
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = cv::saturate_cast<std::uint8_t>(base[ch] + wave + noise(generator));
        }
    }
    return image;
}

TempFolder::TempFolder()
{
    std::random_device device;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("wm_engine_test_" + std::to_string(device()) + std::to_string(device()));
        // create_directory returns false if the folder already exists, and another name is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

}  // namespace tessivo::watermark_engine::testing
