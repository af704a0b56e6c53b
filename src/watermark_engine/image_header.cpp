/*
 * Finds the pixel size of an image from its header bytes, without decoding pixels. Two overloads
 * wrap a memory block or a file in a ReadAt callback, which returns how many bytes it delivered;
 * the third matches the leading bytes and picks the format's parser. Parsers seek by offset and
 * give nullopt when a read they depend on falls short. PNG, JPEG and TIFF share the tag reader, so
 * a recorded quarter turn swaps their width and height. Loops over chunks, segments, entries and
 * boxes are capped.
 */
#include "watermark_engine/image_header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace tessivo::watermark_engine {

namespace {

using Bytes = std::array<unsigned char, 32>;

// Reads exactly n (<= 32) bytes at offset, or fails.
bool read_exact(const ReadAt& read_at, std::uint64_t offset, unsigned char* out, std::size_t n)
{
    // A short read counts as failure, so a truncated header gives no size rather than one built
    // from leftover bytes.
    return read_at(offset, out, n) == n;
}

std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t le16(const unsigned char* p) { return (std::uint32_t(p[1]) << 8) | p[0]; }
std::uint32_t be32(const unsigned char* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint32_t le32(const unsigned char* p) { return (le16(p + 2) << 16) | le16(p); }
std::uint32_t le24(const unsigned char* p) { return (std::uint32_t(p[2]) << 16) | le16(p); }

struct TiffTags {
    std::optional<std::uint64_t> width, height, orientation;
};

std::optional<TiffTags> tiff_tags(const ReadAt& read_at);

// A reader of `size` bytes from `start` on.
ReadAt window(const ReadAt& read_at, std::uint64_t start, std::uint64_t size)
{
    // The lambda holds read_at by reference, so the returned reader must not outlive it; the
    // callers here use it up within a single expression. Offsets become relative to start and
    // reads are cut at size: a window of 10 bytes asked for 8 at offset 6 delivers at most 4.
    return [&read_at, start, size](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
        if (offset >= size)
            return 0;
        return read_at(start + offset, out, static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset)));
    };
}

// Orientations 5 to 8 turn the picture by a quarter; the decoder shows it so.
HeaderDimensions oriented(HeaderDimensions size, std::optional<std::uint64_t> orientation)
{
    // Orientation 6 on a 4000 x 3000 image reports 3000 x 4000; a missing or out-of-range value
    // changes nothing.
    if (orientation && *orientation >= 5 && *orientation <= 8)
        std::swap(size.width, size.height);
    return size;
}

std::optional<HeaderDimensions> png(const ReadAt& read_at)
{
    // Signature, IHDR length and type, then width and height.
    Bytes b{};
    if (!read_exact(read_at, 8, b.data(), 16) || std::memcmp(b.data() + 4, "IHDR", 4) != 0)
        return std::nullopt;
    const HeaderDimensions size{be32(b.data() + 8), be32(b.data() + 12)};
    // An "eXIf" chunk before the image data may turn the picture.
    constexpr int MAX_CHUNKS = 4096;
    // The 8-byte signature, then 12 bytes of length, type and checksum around the IHDR data: with
    // its usual 13 bytes the next chunk starts at 33.
    std::uint64_t offset = 8 + 12 + be32(b.data());
    for (int k = 0; k < MAX_CHUNKS; ++k) {
        // The size is already known, so a failed read ends only the search for an orientation.
        if (!read_exact(read_at, offset, b.data(), 8))
            break;
        const std::uint32_t length = be32(b.data());
        if (std::memcmp(b.data() + 4, "IDAT", 4) == 0 || std::memcmp(b.data() + 4, "IEND", 4) == 0)
            break;
        if (std::memcmp(b.data() + 4, "eXIf", 4) == 0) {
            // The chunk's data starts after its length and type, and holds a bare TIFF structure
            // without the Exif prefix that JPEG uses.
            const auto tags = tiff_tags(window(read_at, offset + 8, length));
            return oriented(size, tags ? tags->orientation : std::nullopt);
        }
        // The 64-bit sum keeps a length near 2^32 from wrapping the offset back into the file.
        offset += 12 + std::uint64_t(length);
    }
    return size;
}

bool is_jpeg_frame_marker(unsigned char marker)
{
    // C4, C8 and CC lie in the frame range but mark Huffman tables, a reserved extension and
    // arithmetic coding conditioning, so they carry no size.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The orientation an "Exif" block at `start` (of `length` bytes) records.
std::optional<std::uint64_t> exif_orientation(const ReadAt& read_at, std::uint64_t start, std::uint64_t length)
{
    Bytes b{};
    if (length < 6 || !read_exact(read_at, start, b.data(), 6) || std::memcmp(b.data(), "Exif\0\0", 6) != 0)
        return std::nullopt;
    const auto tags = tiff_tags(window(read_at, start + 6, length - 6));
    return tags ? tags->orientation : std::nullopt;
}

std::optional<HeaderDimensions> jpeg(const ReadAt& read_at)
{
    // Walks the marker segments up to the first start-of-frame.
    // A real file has a few dozen segments before its frame; past the cap the
    // header counts as unreadable rather than scanned to the end.
    constexpr int MAX_SEGMENTS = 65536;
    std::uint64_t offset = 2;
    std::optional<std::uint64_t> orientation;
    Bytes b{};
    // Stray and fill bytes use up steps too; every pass either returns or moves the offset forward
    // by at least one byte.
    for (int step = 0; step < MAX_SEGMENTS; ++step) {
        if (!read_exact(read_at, offset, b.data(), 2))
            return std::nullopt;
        if (b[0] != 0xFF) {
            // Stray bytes before a marker, which the decoder skips as well.
            const std::size_t got = read_at(offset, b.data(), b.size());
            // b[0] is not FF, so found lies at least one byte ahead; with no FF in the buffer, all
            // bytes just read are skipped.
            const auto* found = std::find(b.data(), b.data() + got, 0xFF);
            offset += static_cast<std::uint64_t>(found - b.data());
            continue;
        }
        const unsigned char marker = b[1];
        if (marker == 0xFF) {  // fill byte
            offset += 1;
            continue;
        }
        if (marker == 0x00) {  // a stuffed zero outside a scan: stray too
            offset += 2;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            offset += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // end of image or scan before any frame
            return std::nullopt;
        if (!read_exact(read_at, offset + 2, b.data(), 2))
            return std::nullopt;
        const std::uint32_t length = be16(b.data());
        // The length counts its own two bytes, so a smaller value is invalid and would wrap length
        // - 2 below.
        if (length < 2)
            return std::nullopt;
        // An APP1 segment without an orientation, such as one with XMP data, leaves the value
        // empty, so a later one is still tried.
        if (marker == 0xE1 && !orientation)
            orientation = exif_orientation(read_at, offset + 4, length - 2);
        if (is_jpeg_frame_marker(marker)) {
            // Length, precision, height, width.
            if (length < 7 || !read_exact(read_at, offset + 2, b.data(), 7))
                return std::nullopt;
            // Height comes before width in the frame header, so the two are taken in reverse. An
            // orientation counts only if its segment preceded the frame.
            return oriented({be16(b.data() + 5), be16(b.data() + 3)}, orientation);
        }
        // Two marker bytes plus the length: a segment at 2 with length 16 puts the next marker at
        // 20.
        offset += 2 + length;
    }
    return std::nullopt;
}

std::optional<HeaderDimensions> bmp(const ReadAt& read_at)
{
    // The info header follows the 14-byte file header and opens with its own size, which tells the
    // variants apart.
    Bytes b{};
    if (!read_exact(read_at, 14, b.data(), 4))
        return std::nullopt;
    const std::uint32_t info_size = le32(b.data());
    if (info_size == 12) {  // OS/2 core header: 16-bit sizes
        if (!read_exact(read_at, 18, b.data(), 4))
            return std::nullopt;
        return HeaderDimensions{le16(b.data()), le16(b.data() + 2)};
    }
    if (info_size < 16 || !read_exact(read_at, 18, b.data(), 8))
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(b.data()));
    const auto height = static_cast<std::int32_t>(le32(b.data() + 4));  // negative: top-down
    // Widening before the negation matters for -2^31, which has no positive 32-bit counterpart; a
    // height of -1080 gives 1080.
    const auto magnitude = [](std::int32_t v) { return v < 0 ? std::uint64_t(-std::int64_t(v)) : std::uint64_t(v); };
    return HeaderDimensions{magnitude(width), magnitude(height)};
}

std::optional<HeaderDimensions> webp(const ReadAt& read_at)
{
    // The 24 bytes from offset 8 hold the WEBP tag, the first chunk's tag and size, and 12 bytes
    // of its data.
    Bytes b{};
    if (!read_exact(read_at, 8, b.data(), 24) || std::memcmp(b.data(), "WEBP", 4) != 0)
        return std::nullopt;
    const unsigned char* chunk = b.data() + 4;  // file offset 12
    const unsigned char* data = b.data() + 12;  // file offset 20
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A)
            return std::nullopt;
        return HeaderDimensions{le16(data + 6) & 0x3FFF, le16(data + 8) & 0x3FFF};
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (data[0] != 0x2F)
            return std::nullopt;
        const std::uint32_t bits = le32(data + 1);
        // Both sizes are stored less one in 14 bits each, so 639 in the low bits means a width of
        // 640.
        return HeaderDimensions{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0)
        return HeaderDimensions{le24(data + 4) + 1ULL, le24(data + 7) + 1ULL};
    return std::nullopt;
}

// The values of the wanted tags in a TIFF structure's first directory (Exif
// blocks are TIFF structures too); absent tags stay empty.

std::optional<TiffTags> tiff_tags(const ReadAt& read_at)
{
    Bytes b{};
    if (!read_exact(read_at, 0, b.data(), 4))
        return std::nullopt;
    // II means little-endian and MM big-endian; the choice drives every later field through u16,
    // u32 and u64.
    const bool little = b[0] == 'I' && b[1] == 'I';
    if (!little && !(b[0] == 'M' && b[1] == 'M'))
        return std::nullopt;
    const auto u16 = [little](const unsigned char* p) { return little ? le16(p) : be16(p); };
    const auto u32 = [little](const unsigned char* p) { return little ? le32(p) : be32(p); };
    const auto u64 = [&](const unsigned char* p) {
        const std::uint64_t a = u32(p), c = u32(p + 4);
        return little ? (c << 32) | a : (a << 32) | c;
    };
    // 42 marks classic TIFF and 43 BigTIFF, which uses an 8-byte directory offset and entry count
    // where classic has 4 and 2 bytes.
    const std::uint32_t version = u16(b.data() + 2);
    if (version != 42 && version != 43)
        return std::nullopt;
    const bool big_tiff = version == 43;
    std::uint64_t ifd = 0, count = 0;
    if (big_tiff) {
        if (!read_exact(read_at, 8, b.data(), 8))
            return std::nullopt;
        ifd = u64(b.data());
        if (!read_exact(read_at, ifd, b.data(), 8))
            return std::nullopt;
        count = u64(b.data());
        ifd += 8;
    } else {
        if (!read_exact(read_at, 4, b.data(), 4))
            return std::nullopt;
        ifd = u32(b.data());
        if (!read_exact(read_at, ifd, b.data(), 2))
            return std::nullopt;
        count = u16(b.data());
        ifd += 2;
    }
    const std::size_t entry_size = big_tiff ? 20 : 12;
    TiffTags tags;
    // The count comes from the file, so it is capped; an entry that cannot be read voids the whole
    // result, even tags already found.
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(count, 4096); ++k) {
        if (!read_exact(read_at, ifd + k * entry_size, b.data(), entry_size))
            return std::nullopt;
        const std::uint32_t tag = u16(b.data());
        std::optional<std::uint64_t>* slot = tag == 256 ? &tags.width
                                           : tag == 257 ? &tags.height
                                           : tag == 274 ? &tags.orientation
                                                        : nullptr;
        if (!slot)
            continue;
        const std::uint32_t type = u16(b.data() + 2);
        // The value sits inside the entry, after tag, type and count: 2 + 2 + 4 bytes, or 2 + 2 +
        // 8 in BigTIFF.
        const unsigned char* value = b.data() + (big_tiff ? 12 : 8);
        if (type == 3)
            *slot = u16(value);
        else if (type == 4)
            *slot = u32(value);
        else if (type == 16 && big_tiff)
            *slot = u64(value);
    }
    return tags;
}

std::optional<HeaderDimensions> tiff(const ReadAt& read_at)
{
    const auto tags = tiff_tags(read_at);
    if (!tags || !tags->width || !tags->height)
        return std::nullopt;
    return oriented({*tags->width, *tags->height}, tags->orientation);
}

// Netpbm headers are text: a magic number, then white-space separated
// decimal fields with '#' comments. PAM names its fields instead.
std::optional<HeaderDimensions> netpbm(const ReadAt& read_at, unsigned char kind)
{
    constexpr std::size_t HEADER_LIMIT = 4096;
    std::string text(HEADER_LIMIT, '\0');
    // Reading starts after the two magic characters, and the resize drops the unread tail so
    // tokens cannot run into filler zeros.
    text.resize(read_at(2, reinterpret_cast<unsigned char*>(text.data()), HEADER_LIMIT));
    std::size_t pos = 0;
    // Skips white space and comments, then takes characters up to the next space or #; an empty
    // token means the text has ended.
    const auto next_token = [&]() -> std::string {
        for (;;) {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            if (pos < text.size() && text[pos] == '#') {
                while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                    ++pos;
                continue;
            }
            break;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '#')
            ++pos;
        return text.substr(start, pos - start);
    };
    const auto number = [](const std::string& token) -> std::optional<std::uint64_t> {
        // Eighteen digits stay below 10^18, which fits 64 bits, so stoull cannot throw on a token
        // that passes.
        if (token.empty() || token.size() > 18 || !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(token);
    };
    if (kind == '7') {
        std::optional<std::uint64_t> width, height;
        // Unwanted names and their values are passed over as plain tokens: DEPTH 3 takes two
        // rounds and sets nothing.
        for (std::string token = next_token(); !token.empty() && token != "ENDHDR"; token = next_token()) {
            if (token == "WIDTH")
                width = number(next_token());
            else if (token == "HEIGHT")
                height = number(next_token());
        }
        if (!width || !height)
            return std::nullopt;
        return HeaderDimensions{*width, *height};
    }
    const auto width = number(next_token());
    const auto height = number(next_token());
    if (!width || !height)
        return std::nullopt;
    return HeaderDimensions{*width, *height};
}

// Radiance HDR: text lines up to a blank one, then the resolution line, as
// "-Y height +X width" (the axis named first runs slowest).
std::optional<HeaderDimensions> radiance(const ReadAt& read_at)
{
    constexpr std::size_t HEADER_LIMIT = 65536;
    std::string text(HEADER_LIMIT, '\0');
    text.resize(read_at(0, reinterpret_cast<unsigned char*>(text.data()), HEADER_LIMIT));
    const std::size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return std::nullopt;
    const std::size_t start = blank + 2;
    // The resolution line must end within the bytes read, or the header counts as unreadable.
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
        return std::nullopt;
    char first_axis = 0, second_axis = 0;
    unsigned long long first = 0, second = 0;
    char sign1 = 0, sign2 = 0;
    const std::string line = text.substr(start, std::min<std::size_t>(end - start, 64));
    if (std::sscanf(line.c_str(), "%c%c %llu %c%c %llu", &sign1, &first_axis, &first, &sign2, &second_axis, &second)
        != 6)
        return std::nullopt;
    // -Y 480 +X 640 sets first to 480 and second to 640, so the width is second. The signs are
    // parsed but do not affect the size.
    if (first_axis == 'Y' && second_axis == 'X')
        return HeaderDimensions{second, first};
    if (first_axis == 'X' && second_axis == 'Y')
        return HeaderDimensions{first, second};
    return std::nullopt;
}

// OpenEXR: a list of named attributes; the size is the first part's
// "dataWindow" (a box2i of xMin, yMin, xMax, yMax).
std::optional<HeaderDimensions> openexr(const ReadAt& read_at)
{
    constexpr int MAX_ATTRIBUTES = 1024;
    std::uint64_t offset = 8;
    // Reads a zero-terminated string and leaves offset just past the zero; 256 characters without
    // a terminator fail.
    const auto read_name = [&](std::string& name) {
        name.clear();
        unsigned char c = 0;
        while (name.size() < 256) {
            if (!read_exact(read_at, offset++, &c, 1))
                return false;
            if (c == 0)
                return true;
            name.push_back(static_cast<char>(c));
        }
        return false;
    };
    std::string name, type;
    for (int k = 0; k < MAX_ATTRIBUTES; ++k) {
        if (!read_name(name) || name.empty() || !read_name(type))
            return std::nullopt;
        Bytes b{};
        if (!read_exact(read_at, offset, b.data(), 4))
            return std::nullopt;
        const std::uint32_t size = le32(b.data());
        offset += 4;
        if (name == "dataWindow") {
            if (type != "box2i" || size != 16 || !read_exact(read_at, offset, b.data(), 16))
                return std::nullopt;
            // Corners are signed and inclusive: 0, 0, 1919, 1079 gives 1920 x 1080. The 64-bit
            // type keeps the difference of two extreme corners from overflowing.
            const auto at = [&](int i) { return std::int64_t(static_cast<std::int32_t>(le32(b.data() + 4 * i))); };
            if (at(2) < at(0) || at(3) < at(1))
                return std::nullopt;
            return HeaderDimensions{std::uint64_t(at(2) - at(0) + 1), std::uint64_t(at(3) - at(1) + 1)};
        }
        offset += size;
    }
    return std::nullopt;
}

// A JPEG 2000 codestream's SIZ segment: the reference grid less its offset.
std::optional<HeaderDimensions> jpeg2000_codestream(const ReadAt& read_at, std::uint64_t start)
{
    Bytes b{};
    if (!read_exact(read_at, start, b.data(), 24) || b[0] != 0xFF || b[1] != 0x4F || b[2] != 0xFF || b[3] != 0x51)
        return std::nullopt;
    const std::uint32_t width = be32(b.data() + 8), height = be32(b.data() + 12);
    const std::uint32_t x0 = be32(b.data() + 16), y0 = be32(b.data() + 20);
    // Without this check the unsigned subtraction below could wrap to a huge size.
    if (x0 >= width || y0 >= height)
        return std::nullopt;
    return HeaderDimensions{width - x0, height - y0};
}

// A JP2 file: boxes, the image header box "ihdr" inside the header box "jp2h".
std::optional<HeaderDimensions> jp2(const ReadAt& read_at)
{
    constexpr int MAX_BOXES = 1024;
    // end stays at the largest value until a jp2h box of known length is entered, then limits the
    // walk to that box.
    std::uint64_t offset = 0, end = ~std::uint64_t(0);
    for (int k = 0; k < MAX_BOXES && offset < end; ++k) {
        Bytes b{};
        if (!read_exact(read_at, offset, b.data(), 8))
            return std::nullopt;
        std::uint64_t length = be32(b.data());
        std::uint64_t header = 8;
        // Length 1 announces a 64-bit length after the type; it is stored behind the first 8 bytes
        // so the type in b stays available for the comparisons below.
        if (length == 1) {
            if (!read_exact(read_at, offset + 8, b.data() + 8, 8))
                return std::nullopt;
            length = (std::uint64_t(be32(b.data() + 8)) << 32) | be32(b.data() + 12);
            header = 16;
        }
        if (std::memcmp(b.data() + 4, "ihdr", 4) == 0) {
            if (!read_exact(read_at, offset + header, b.data(), 8))
                return std::nullopt;
            return HeaderDimensions{be32(b.data() + 4), be32(b.data())};
        }
        if (std::memcmp(b.data() + 4, "jp2h", 4) == 0) {  // look inside
            // Length 0 means the box runs to the end of the file, so the limit is left alone. Only
            // the box header is skipped next, which makes the child boxes the next ones visited.
            end = length == 0 ? end : offset + length;
            offset += header;
            continue;
        }
        // A length shorter than the header would place the next box inside this one.
        if (length == 0 || length < header)  // the last box, or a broken one
            return std::nullopt;
        offset += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HeaderDimensions> read_header_dimensions(const ReadAt& read_at)
{
    Bytes b{};
    // Twelve bytes cover the longest signature; each test checks got first, so a short input
    // cannot match on the zero filler.
    const std::size_t got = read_at(0, b.data(), 12);
    const unsigned char* m = b.data();
    if (got >= 8 && std::memcmp(m, "\x89PNG\r\n\x1a\n", 8) == 0)
        return png(read_at);
    if (got >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF)
        return jpeg(read_at);
    if (got >= 2 && m[0] == 'B' && m[1] == 'M')
        return bmp(read_at);
    if (got >= 12 && std::memcmp(m, "RIFF", 4) == 0)
        return webp(read_at);
    if (got >= 4 && (std::memcmp(m, "II", 2) == 0 || std::memcmp(m, "MM", 2) == 0))
        return tiff(read_at);
    if (got >= 2 && m[0] == 'P' && ((m[1] >= '1' && m[1] <= '7') || m[1] == 'f' || m[1] == 'F'))
        return netpbm(read_at, m[1]);
    if (got >= 12 && be32(m) == 0x59A66A95)  // Sun raster
        return HeaderDimensions{be32(m + 4), be32(m + 8)};
    if (got >= 6 && (std::memcmp(m, "#?RGBE", 6) == 0 || (got >= 10 && std::memcmp(m, "#?RADIANCE", 10) == 0)))
        return radiance(read_at);
    if (got >= 4 && std::memcmp(m, "\x76\x2f\x31\x01", 4) == 0)
        return openexr(read_at);
    if (got >= 12 && std::memcmp(m, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0)
        return jp2(read_at);
    if (got >= 4 && std::memcmp(m, "\xFF\x4F\xFF\x51", 4) == 0)
        return jpeg2000_codestream(read_at, 0);
    return std::nullopt;
}

std::optional<HeaderDimensions> read_header_dimensions(const unsigned char* data, std::size_t size)
{
    // data is not copied and must stay valid for this call. Past the end the reader gives 0;
    // otherwise it cuts the count to what is left.
    return read_header_dimensions([data, size](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
        if (offset >= size)
            return 0;
        const std::size_t count = std::min<std::uint64_t>(n, size - offset);
        std::memcpy(out, data + offset, count);
        return count;
    });
}

std::optional<HeaderDimensions> read_header_dimensions(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return read_header_dimensions([&file](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
        // A short read sets the end and fail bits, which would make the next seek fail, so they
        // are cleared first. Parsers may jump back as well as forward, so each read seeks anew.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file)
            return 0;
        file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(file.gcount());
    });
}

}  // namespace tessivo::watermark_engine
