#pragma once
// Image dimensions read from a file's header, without decoding any pixels:
// PNG, JPEG, BMP, WebP, TIFF (classic and BigTIFF), the Netpbm family
// (PBM/PGM/PPM/PAM/PFM), Sun raster, Radiance HDR, OpenEXR and JPEG 2000:
// every format the decoder reads. PNG, JPEG and TIFF sizes are turned as
// their recorded orientation says, as the decoder shows them. Used to refuse
// an oversized image before its decoder allocates anything, and to tell an
// image's size without decoding it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessivo::watermark_engine {

struct HeaderDimensions {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t pixels() const { return width * height; }
};

// Reads up to `size` bytes at `offset` into `buffer`; returns the count read
// (short at the end of the data).
using ReadAt = std::function<std::size_t(std::uint64_t offset, unsigned char* buffer, std::size_t size)>;

// The dimensions the header declares, or nothing when the format is not one
// of the above or its header is cut short or malformed.
std::optional<HeaderDimensions> read_header_dimensions(const ReadAt& read_at);
std::optional<HeaderDimensions> read_header_dimensions(const unsigned char* data, std::size_t size);
// Nothing as well when the file cannot be opened.
std::optional<HeaderDimensions> read_header_dimensions(const std::filesystem::path& path);

}  // namespace tessivo::watermark_engine
