#pragma once
// Hand-made image headers for the size-limit tests: files that declare huge
// images while holding almost nothing.
#include <cstdint>
#include <string>

namespace tessivo::watermark_engine::testing {

// A PNG signature and an IHDR chunk (with its CRC) declaring width x height,
// followed by an empty IDAT and IEND.
std::string png_header(std::uint32_t width, std::uint32_t height, int bit_depth = 8, int colour_type = 2);

// `jpeg` (a complete JPEG file) with an Exif block recording `orientation`
// inserted after its start marker.
std::string jpeg_with_orientation(const std::string& jpeg, int orientation);

}  // namespace tessivo::watermark_engine::testing
