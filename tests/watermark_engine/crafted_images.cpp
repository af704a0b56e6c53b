/*
 * Assembles small PNG, TIFF and JPEG byte strings by joining fields in file order, without an
 * image library. PNG pieces go through one chunk builder that adds length and checksum, and the
 * PNG and JPEG orientation functions share one big-endian TIFF block, which they insert into a
 * caller's finished file. The TIFF function writes a whole little-endian file of its own. Strings
 * containing zero bytes are built with explicit lengths, since a plain literal would be cut at the
 * first zero.
 */
#include "crafted_images.h"

#include <array>
#include <iterator>

namespace tessivo::watermark_engine::testing {

namespace {

// Bitwise CRC-32 as PNG uses it: it starts from all ones, takes the lowest bit first and is
// inverted at the end.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction yields a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied just in the first case.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length counts the data alone, whereas the checksum covers type and data but not the length.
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

namespace {

// A SHORT sits at the front of its four-byte value field, hence the two zero bytes after it. The
// last four bytes say that no further directory follows.
std::string orientation_block(int orientation)
{
    // Big-endian TIFF block with one directory entry: tag 0x0112, SHORT, 1.
    return std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18) + char(0) + char(orientation)
           + std::string(2, '\0') + std::string(4, '\0');
}

std::string le16(unsigned v)
{
    return {char(v), char(v >> 8)};
}

std::string le32(std::uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

}  // namespace

std::string png_with_orientation(const std::string& png, int orientation)
{
    // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25.
    constexpr std::size_t AFTER_IHDR = 8 + 25;
    return png.substr(0, AFTER_IHDR) + chunk("eXIf", orientation_block(orientation)) + png.substr(AFTER_IHDR);
}

std::string tiff_with_orientation(int width, int height, int orientation)
{
    const std::string pixels(std::size_t(width) * height * 3, char(90));
    struct Entry {
        unsigned tag, type;
        std::uint32_t value;
    };
    // TIFF wants the entries in ascending tag order. Tag 273, the pixel offset, holds 0 until the
    // loop fills it in.
    const Entry entries[] = {{256, 3, std::uint32_t(width)}, {257, 3, std::uint32_t(height)}, {258, 3, 8},
                             {259, 3, 1}, {262, 3, 2}, {273, 4, 0}, {274, 3, std::uint32_t(orientation)},
                             {277, 3, 3}, {278, 3, std::uint32_t(height)}, {279, 4, std::uint32_t(pixels.size())}};
    const std::uint32_t count = std::size(entries);
    // Header, entry count, entries and the closing zero offset: 8 + 2 + 12 * 10 + 4 = 134, where
    // the pixels start.
    const std::uint32_t data_offset = 8 + 2 + 12 * count + 4;
    std::string out = std::string("II*\0", 4) + le32(8) + le16(count);
    for (const Entry& e : entries) {
        const std::uint32_t value = e.tag == 273 ? data_offset : e.value;
        out += le16(e.tag) + le16(e.type) + le32(1) + (e.type == 3 ? le16(value) + le16(0) : le32(value));
    }
    return out + le32(0) + pixels;
}

std::string jpeg_with_orientation(const std::string& jpeg, int orientation)
{
    const std::string body = std::string("Exif\0\0", 6) + orientation_block(orientation);
    // The segment length includes its own two bytes but not the marker: 6 + 26 + 2 = 34.
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

}  // namespace tessivo::watermark_engine::testing
