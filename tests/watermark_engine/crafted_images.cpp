#include "crafted_images.h"

#include <array>

namespace tessivo::watermark_engine::testing {

namespace {

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data)
{
    return be32(std::uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

}  // namespace

std::string png_header(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type)
{
    const std::string ihdr = be32(width) + be32(height) + char(bit_depth) + char(colour_type) + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
}

std::string jpeg_with_orientation(const std::string& jpeg, int orientation)
{
    // Big-endian TIFF block with one directory entry: tag 0x0112, SHORT, 1.
    const std::string tiff = std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18)
                             + char(0) + char(orientation) + std::string(2, '\0') + std::string(4, '\0');
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

}  // namespace tessivo::watermark_engine::testing
