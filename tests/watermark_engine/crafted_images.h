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

// `png` (a complete PNG file) with an eXIf chunk recording `orientation`
// after its header chunk.
std::string png_with_orientation(const std::string& png, int orientation);

// An uncompressed 8-bit RGB TIFF of width x height recording `orientation`.
std::string tiff_with_orientation(int width, int height, int orientation);

}  // namespace tessivo::watermark_engine::testing
