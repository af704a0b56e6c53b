/*
 * Compares the sizes that the header reader takes from an image's first bytes with the sizes
 * OpenCV gets by decoding the whole image, then tests the limits built on those sizes. Pictures
 * are encoded in memory, some are altered byte by byte, and each goes through the same two
 * helpers, one asking the reader and one asking the decoder. Further cases feed unknown, cut or
 * randomly damaged bytes, which must yield nothing or an arbitrary answer without reading past the
 * buffer. The limit tests pass sizes directly or through files in a temporary folder and compare
 * the full text of the ValueError.
 */
#include "watermark_engine/image_header.h"
#include "watermark_engine/image_limits.h"

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "crafted_images.h"
#include "test_images.h"
#include "utils/errors.h"

namespace tessivo::watermark_engine {
namespace {

using testing::jpeg_with_orientation;
using testing::png_header;

std::string encoded(const cv::Mat& img, const std::string& ext)
{
    // A failed encoding is recorded but does not stop the caller, which then goes on with whatever
    // the buffer holds.
    std::vector<unsigned char> buffer;
    EXPECT_TRUE(cv::imencode(ext, img, buffer)) << ext;
    return {buffer.begin(), buffer.end()};
}

// The length is passed along with the pointer, so zero bytes inside the image data do not end it
// early.
std::optional<HeaderDimensions> header_of(const std::string& bytes)
{
    return read_header_dimensions(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

cv::Size decoded_size(const std::string& bytes)
{
    // The Mat is a one-row view of the string's own bytes, not a copy, so it must not outlive
    // them. The const_cast is there because the Mat constructor takes a non-const pointer;
    // decoding only reads through it.
    const cv::Mat buffer(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    return cv::imdecode(buffer, cv::IMREAD_COLOR).size();
}

// Every format the header reader knows, checked against OpenCV's own decoder.
TEST(ImageHeader, AgreesWithTheDecoderForEveryKnownFormat)
{
    // 37 rows by 53 columns: as the sides differ, a reader that swaps width and height fails.
    const cv::Mat colour = testing::textured_image(37, 53);
    cv::Mat grey;
    cv::extractChannel(colour, grey, 0);
    cv::Mat wide;
    // Scaling by 256 spreads the 8-bit values over the 16-bit range: 255 becomes 65280, which
    // still fits.
    colour.convertTo(wide, CV_16U, 256);
    cv::Mat real;
    colour.convertTo(real, CV_32F, 1.0 / 255);
    const struct {
        std::string ext;
        cv::Mat img;
    } cases[] = {{".png", colour}, {".png", wide},  {".jpg", colour}, {".jpg", grey},  {".bmp", colour},
                 {".bmp", grey},   {".webp", colour}, {".tiff", colour}, {".tiff", wide}, {".ppm", colour},
                 {".pgm", grey},   {".pbm", grey},  {".pam", colour}, {".pfm", real},  {".sr", colour}};
    const cv::Mat larger = testing::textured_image(70, 90);
    cv::Mat larger_real;
    larger.convertTo(larger_real, CV_32F, 1.0 / 255);
    const struct {
        std::string ext;
        cv::Mat img;
    } more[] = {{".exr", larger_real}, {".hdr", larger_real}, {".jp2", larger}};
    for (const auto& c : more) {
        SCOPED_TRACE(c.ext);
        const std::string bytes = encoded(c.img, c.ext);
        const auto header = header_of(bytes);
        // A missing header ends the test here, because the next lines dereference the optional.
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, std::uint64_t(decoded_size(bytes).width));
        EXPECT_EQ(header->height, std::uint64_t(decoded_size(bytes).height));
    }
    for (const auto& c : cases) {
        // Some extensions occur twice with different pixel types, so the type is needed to tell
        // which case failed.
        SCOPED_TRACE(c.ext + " of type " + std::to_string(c.img.type()));
        const std::string bytes = encoded(c.img, c.ext);
        const auto header = header_of(bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, std::uint64_t(decoded_size(bytes).width));
        EXPECT_EQ(header->height, std::uint64_t(decoded_size(bytes).height));
    }
}

TEST(ImageHeader, LosslessWebPAndTopDownBitmapsAndOrientedJpegs)
{
    const cv::Mat colour = testing::textured_image(21, 34);
    std::vector<unsigned char> buffer;
    // A quality above 100 asks OpenCV for lossless WebP, whose size is stored in a different chunk
    // from that of a lossy picture.
    ASSERT_TRUE(cv::imencode(".webp", colour, buffer, {cv::IMWRITE_WEBP_QUALITY, 101}));
    const auto lossless = header_of({buffer.begin(), buffer.end()});
    ASSERT_TRUE(lossless);
    EXPECT_EQ(lossless->width, 34u);
    EXPECT_EQ(lossless->height, 21u);

    std::string bmp = encoded(colour, ".bmp");
    // A bitmap with a negative height stores its rows from the top down. The cast to unsigned
    // keeps the shifts well defined and gives 0xFFFFFFEB, so the loop writes EB FF FF FF to bytes
    // 22 to 25; the reader has to return the magnitude, 21.
    const std::int32_t top_down = -21;  // little-endian height at offset 22
    for (int k = 0; k < 4; ++k)
        bmp[22 + k] = char(std::uint32_t(top_down) >> (8 * k));
    const auto flipped = header_of(bmp);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->height, 21u);

    // Stray bytes before a marker are skipped, as the decoder skips them.
    const std::string plain = encoded(colour, ".jpg");
    // The APP0 segment starts after the two-byte start marker and its own two-byte marker. Its
    // big-endian length at bytes 4 and 5 counts those two length bytes as well, so 4 plus the
    // length is the first byte after the segment: 00 10 gives 4 + 16 = 20. The uint8 casts stop a
    // byte of 0x80 or more from turning negative.
    const std::size_t after_app0 = 4 + ((std::size_t(std::uint8_t(plain[4])) << 8) | std::uint8_t(plain[5]));
    // The length 4 is spelled out because the literal contains a zero byte. None of the four bytes
    // is 0xFF, so none can pass for the start of a marker.
    const std::string stray =
        plain.substr(0, after_app0) + std::string("\x12\x34\x00\x56", 4) + plain.substr(after_app0);
    // This first proves that the decoder accepts the altered file; without that, the reader's
    // answer would have nothing to agree with.
    ASSERT_EQ(decoded_size(stray), cv::Size(34, 21));
    const auto skipped = header_of(stray);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->width, 34u);

    // Orientations 5 to 8 turn the picture; the decoder applies them.
    const std::string jpeg = encoded(colour, ".jpg");
    const std::string png = encoded(colour, ".png");
    // 1 and 3 keep the sides as they are, while 6 and 8 swap them, so 34 x 21 becomes 21 x 34.
    for (int orientation : {1, 3, 6, 8}) {
        for (const std::string& oriented : {jpeg_with_orientation(jpeg, orientation),
                                            testing::png_with_orientation(png, orientation),
                                            testing::tiff_with_orientation(34, 21, orientation)}) {
            SCOPED_TRACE(oriented.substr(0, 4) + " turned by " + std::to_string(orientation));
            const auto header = header_of(oriented);
            ASSERT_TRUE(header);
            // The expected size comes from the decoder rather than a table, so the reader is held
            // to whatever turning the decoder does for that format.
            const cv::Size decoded = decoded_size(oriented);
            EXPECT_EQ(header->width, std::uint64_t(decoded.width));
            EXPECT_EQ(header->height, std::uint64_t(decoded.height));
            // The area is 714 whichever way the picture is turned, so this also catches a file the
            // decoder could not read, which would give 0.
            EXPECT_EQ(decoded.area(), 34 * 21);
        }
    }
}

TEST(ImageHeader, UnknownCutShortOrEmptyInputGivesNothing)
{
    // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, so the cut to 20
    // bytes below leaves a whole width and no height. The other strings end inside a JPEG segment,
    // before the WebP frame data, and in the middle of a PPM header, or point to a TIFF directory
    // far beyond the end. Their explicit lengths keep the embedded zero bytes.
    const std::string png = png_header(30000, 30000);
    for (const std::string& bytes : {std::string(), std::string("GIF89a\x01\x00\x01\x00", 10), png.substr(0, 20),
                                     std::string("\xFF\xD8\xFF\xE0\x00\x10", 6), std::string("RIFF\0\0\0\0WEBPVP8 ", 16),
                                     std::string("II*\0\xFF\xFF\xFF\x0F", 8), std::string("P6 12", 5)})
        EXPECT_FALSE(header_of(bytes)) << ::testing::PrintToString(bytes);
}

// Damaged headers are hostile input: whatever the bytes, the reader stays
// inside them (the sanitizer build checks) and gives an answer or nothing.
TEST(ImageHeader, DamagedHeadersAreReadSafely)
{
    const cv::Mat colour = testing::textured_image(19, 23);
    std::vector<std::string> files;
    for (const char* ext : {".png", ".jpg", ".bmp", ".webp", ".tiff", ".ppm", ".pam", ".sr", ".jp2"})
        files.push_back(encoded(ext == std::string(".jp2") ? testing::textured_image(70, 90) : colour, ext));
    cv::Mat real;
    colour.convertTo(real, CV_32F, 1.0 / 255);
    files.push_back(encoded(real, ".exr"));
    files.push_back(encoded(real, ".hdr"));
    files.push_back(jpeg_with_orientation(encoded(colour, ".jpg"), 6));
    files.push_back(testing::png_with_orientation(encoded(colour, ".png"), 6));
    files.push_back(testing::tiff_with_orientation(5, 4, 6));
    // The fixed seed repeats the same sequence of cuts and changes on each run, so a failure can
    // be reproduced from the same encoded files.
    std::mt19937 rng(11);
    for (const std::string& original : files) {
        for (int round = 0; round < 300; ++round) {
            // The length kept is between 1 and the smaller of the file size and 200, which
            // concentrates the damage on the header. It is never 0, as the loop below takes a
            // remainder by the size.
            std::string bytes = original.substr(0, 1 + rng() % std::min<std::size_t>(original.size(), 200));
            for (int k = 0; k < 4; ++k)
                bytes[rng() % bytes.size()] = char(rng());
            // A std::string has a terminating zero and may store short text inside itself, so a
            // read one byte past the end could go unnoticed there. The result is thrown away
            // because damaged bytes may still spell a valid header.
            std::vector<unsigned char> exact(bytes.begin(), bytes.end());  // no slack for the sanitizer
            (void)read_header_dimensions(exact.data(), exact.size());
        }
    }
}

TEST(ImageLimits, RefusesHugeDeclaredImagesAndHugeFilesNamingThem)
{
    // 20000 x 10000 is exactly the 200000000 pixels named in the messages below, so the limit
    // itself is still allowed.
    EXPECT_NO_THROW(check_image_limits(1000, HeaderDimensions{20000, 10000}, "ok.png"));
    // The byte limit is inclusive too, and without a header only the file size is judged.
    EXPECT_NO_THROW(check_image_limits(MAX_IMAGE_FILE_BYTES, std::nullopt, "ok.png"));
    // The first case breaks the pixel limit with a small file, the last the byte limit with only
    // 100 pixels. In the second, 2^40 x 2^40 is 2^80, which wraps to 0 in 64 bits; a check that
    // simply multiplied the sides would let it through.
    const struct {
        std::uint64_t bytes;
        HeaderDimensions size;
        std::string text;
    } refused[] = {
        {2'600'000, {30000, 30000}, "图片过大: bomb.png (30000 x 30000 像素, 上限 200000000 像素)"},
        {100, {1ULL << 40, 1ULL << 40}, "图片过大: bomb.png (1099511627776 x 1099511627776 像素, 上限 200000000 像素)"},
        {3ULL << 30, {10, 10}, "图片过大: bomb.png (3221225472 字节, 上限 268435456 字节)"},
    };
    for (const auto& c : refused) {
        try {
            check_image_limits(c.bytes, c.size, "bomb.png");
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.text;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(ImageLimits, ChecksFilesOnDiskFromTheirHeaderAndSize)
{
    testing::TempFolder folder;
    const std::string bomb = folder.file("bomb.png");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the check opens it.
    std::ofstream(bomb, std::ios::binary) << png_header(30000, 30000);
    const std::string sparse = folder.file("sparse.bin");
    std::ofstream(sparse, std::ios::binary).close();
    // resize_file needs an existing file, hence the empty one created first. It extends the file
    // to 3 GiB without the test writing that much data, and as the content is no image, the byte
    // limit has to refuse it.
    std::filesystem::resize_file(sparse, 3ULL << 30);
    const struct {
        std::string path;
        std::string text;  // the message names the file as the caller shows it
    } refused[] = {
        {bomb, "图片过大: shown (30000 x 30000 像素, 上限 200000000 像素)"},
        {sparse, "图片过大: shown (3221225472 字节, 上限 268435456 字节)"},
    };
    for (const auto& c : refused) {
        try {
            check_image_file_limits(c.path, "shown");
            ADD_FAILURE() << c.text;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }

    // The header read is handed back; nothing for a file that cannot be
    // examined or told apart as an image.
    const std::string fine = folder.file("fine.png");
    std::ofstream(fine, std::ios::binary) << png_header(640, 480);
    const std::string text = folder.file("notes.txt");
    std::ofstream(text, std::ios::binary) << "not an image";
    const auto header = check_image_file_limits(fine, "fine.png");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 640u);
    EXPECT_EQ(header->height, 480u);
    EXPECT_FALSE(check_image_file_limits(text, "notes.txt"));
    EXPECT_FALSE(check_image_file_limits(folder.file("missing.png"), "missing.png"));
}

}  // namespace
}  // namespace tessivo::watermark_engine
