#pragma once
// The largest image the application opens: bounds on the file size and on
// the pixel count the header declares, checked before any decoding so that a
// small file declaring a huge image cannot exhaust memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "utils/image_file_limit.h"
#include "watermark_engine/image_header.h"

namespace tessivo::watermark_engine {

inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 200'000'000;
inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = utils::MAX_IMAGE_FILE_BYTES;

// Throws ValueError "图片过大: <shown_name> (...)" with the size and the limit
// when file_bytes or the declared pixel count is above its bound.
void check_image_limits(std::uint64_t file_bytes, const std::optional<HeaderDimensions>& dimensions,
                        const std::string& shown_name);
// The same for a file on disk, its size and then its header, named
// shown_name in the message. Returns the dimensions the header declares;
// nothing, without an error, when the file cannot be examined or its header
// is not understood, which its reader then reports.
std::optional<HeaderDimensions> check_image_file_limits(const std::filesystem::path& path,
                                                        const std::string& shown_name);

}  // namespace tessivo::watermark_engine
