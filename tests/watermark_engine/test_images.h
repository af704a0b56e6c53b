#pragma once
// Synthetic images for the engine tests: smooth gradients with texture, so
// that blocks have distinct singular values, reproducible from a seed.
#include <cstdint>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine::testing {

// An 8-bit BGR image of `rows` x `cols` with gradients and seeded noise.
cv::Mat textured_image(int rows, int cols, std::uint32_t seed = 7);

// A fresh empty folder under the system's temporary folder, removed by the
// destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tessivo::watermark_engine::testing
