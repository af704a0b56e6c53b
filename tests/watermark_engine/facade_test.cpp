/*
 * Exercises the WaterMark facade in process: payload reading in text, bit and image modes,
 * embedding, extraction, file output and the errors each step raises. The usual path is read_img,
 * read_wm, then embed on a writer, followed by extract on a reader that is given the payload size,
 * since the size is not found from the image. Stored payloads are shuffled, so several tests undo
 * the shuffle before comparing. The banner state is shared by the whole process; the fixture
 * closes it before each of its tests, while the banner tests use their own Notes object or allow
 * for either state.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "test_images.h"
#include "utils/errors.h"
#include "watermark_engine/detail/number_text.h"
#include "watermark_engine/notes.h"
#include "watermark_engine/watermark.h"

namespace tessivo::watermark_engine {
namespace {

using testing::TempFolder;
using testing::textured_image;

// Closing the global notes keeps the banner out of these tests' output, whatever order they run
// in.
class EngineFacade : public ::testing::Test {
protected:
    void SetUp() override { engine_notes.close(); }
};

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty vector, which fails a comparison with encoded data.
std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EngineFacade, TextModeBitsDropTheLeadingZeros)
{
    struct Case {
        std::string text;
        std::vector<int> bits;
    };
    // The text is treated as one long number, so just the zeros before its first 1 are lost. "A"
    // is 01000001 and keeps 7 bits, while "abc" keeps 23 of 24, including the zero that starts
    // 'b'.
    const Case cases[] = {
        {"abc", {1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1}},
        {"A", {1, 0, 0, 0, 0, 0, 1}},
        {"ab", {1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_to_bits(c.text), c.bits) << c.text;
        WaterMark wm(77, 1);
        wm.read_wm(c.text, "str");
        EXPECT_EQ(wm.wm_size, static_cast<int>(c.bits.size()));
        EXPECT_EQ(wm.engine_core.wm_size, wm.wm_size);
        // Undoing the shuffle on the stored bits gives the text's bits back.
        std::vector<double> stored(wm.wm_bit.begin(), wm.wm_bit.end());
        // Works in place and takes doubles, because extraction produces averages and not whole
        // bits.
        wm.extract_decrypt(stored);
        EXPECT_EQ(std::vector<int>(stored.begin(), stored.end()), c.bits) << c.text;
    }
}

TEST_F(EngineFacade, BitModeCopiesTheCallersBits)
{
    const std::vector<int> bits = {1, 1, 1, 0, 0, 0, 1, 0, 1, 0};
    WaterMark wm(5, 1);
    wm.read_wm(bits);
    // The shuffle must act on the engine's own copy and leave the caller's vector in its order.
    EXPECT_EQ(bits, (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(wm.wm_bit, wm.engine_core.wm_bit);
    std::vector<int> expected = bits;
    // The seed is the first constructor argument, so a reader needs the same number to restore the
    // order.
    payload_shuffle(expected, 5);
    EXPECT_EQ(wm.wm_bit, expected);
}

TEST_F(EngineFacade, DecryptUndoesTheShuffle)
{
    WaterMark wm(31, 1);
    // Fifty different values show every misplaced element, whereas swapped equal bits would go
    // unnoticed.
    std::vector<double> positions(50);
    for (std::size_t k = 0; k < positions.size(); ++k)
        positions[k] = static_cast<double>(k);
    payload_shuffle(positions, 31);
    wm.extract_decrypt(positions);
    for (std::size_t k = 0; k < positions.size(); ++k)
        EXPECT_EQ(positions[k], static_cast<double>(k));
}

TEST_F(EngineFacade, ImageModeThresholdIsStrictlyAbove128)
{
    TempFolder folder;
    // The two values either side of the limit are what matters: 128 gives 0 and 129 gives 1. PNG
    // is lossless, so they reach the reader unchanged.
    cv::Mat picture = (cv::Mat_<std::uint8_t>(1, 4) << 128, 129, 0, 255);
    ASSERT_TRUE(cv::imwrite(folder.file("wm.png"), picture));
    WaterMark wm(9, 1);
    wm.read_wm(folder.file("wm.png"), "img");
    std::vector<double> stored(wm.wm_bit.begin(), wm.wm_bit.end());
    wm.extract_decrypt(stored);
    EXPECT_EQ(stored, (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(EngineFacade, ErrorMessages)
{
    TempFolder folder;
    const std::string missing = folder.file("missing.png");
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const cv::Mat image = textured_image(64, 64);
    // The wording differs by entry point, although three of the cases concern the same missing
    // file. In the "no wm_shape" case the file is missing too, so the size must be checked before
    // the file is read.
    const Case cases[] = {
        {"empty mode", [] { WaterMark().read_wm("x", ""); }, "mode in ('img','str','bit')"},
        {"unknown mode on bits", [] { WaterMark().read_wm(std::vector<int>{1}, "bits"); }, "mode in ('img','str','bit')"},
        {"no wm_shape", [&] { WaterMark().extract(missing, image, {}, {}, "str"); }, "wm_shape needed"},
        {"unreadable cover", [&] { WaterMark().read_img(missing); }, "image file '" + missing + "' not read"},
        {"unreadable watermark", [&] { WaterMark().read_wm(missing, "img"); }, "file \"" + missing + "\" not read"},
        {"unreadable marked file", [&] { WaterMark().extract(missing, image, {8}, {}, "str"); }, missing + " not read"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached when the call did not throw. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

TEST_F(EngineFacade, EmptyTextIsAValueError)
{
    WaterMark wm;
    EXPECT_THROW(wm.read_wm("", "str"), ValueError);
}

TEST_F(EngineFacade, ZeroBitsAreValueErrorsNotDivisions)
{
    WaterMark writer;
    writer.read_img(textured_image(64, 64));
    // An empty payload is accepted at this point; the error comes from embed.
    writer.read_wm(std::vector<int>{});
    EXPECT_THROW(writer.embed(), ValueError);
    WaterMark reader;
    // An empty file name makes extract use the array passed after it.
    EXPECT_THROW(reader.extract({}, textured_image(64, 64), {0}, {}, "bit"), ValueError);
    // The payload size is the product of the shape, so 4 x 0 is zero bits even though one side is
    // not.
    EXPECT_THROW(reader.extract({}, textured_image(64, 64), {4, 0}, {}, "str"), ValueError);
    WaterMarkCore core;
    // The size is set directly to reach the core's own check, without the facade's check in front
    // of it.
    core.wm_size = 0;
    EXPECT_THROW(core.extract_avg(cv::Mat::zeros(3, 10, CV_64F)), ValueError);
}

TEST_F(EngineFacade, EmbedNeedsAnImageReadForEmbedding)
{
    WaterMark wm;
    wm.read_wm(std::vector<int>{1, 0});
    // A payload alone is not enough: embed has no image to work on yet.
    EXPECT_THROW(wm.embed(), RuntimeError);
    // An extraction lays out only what reading needs; embedding afterwards
    // needs the image read again.
    wm.extract({}, textured_image(64, 64), {2}, {}, "bit");
    wm.read_wm(std::vector<int>{1, 0});
    EXPECT_THROW(wm.embed(), RuntimeError);
    wm.read_img(textured_image(64, 64));
    // The payload from the last read_wm is still in place, so reading the image again is all that
    // was needed.
    EXPECT_NO_THROW(wm.embed());
}

TEST_F(EngineFacade, PayloadThatDoesNotFitIsACapacityError)
{
    WaterMark wm;
    wm.read_img(textured_image(70, 70));
    // Eighty bits exceed the 64 that this image can hold. The message counts 1000 bits to the kb,
    // hence 0.08 and 0.064.
    wm.read_wm(std::vector<int>(80, 1));
    try {
        wm.embed();
        FAIL();
    } catch (const CapacityError& error) {
        EXPECT_STREQ(error.what(), "最多可嵌入0.064kb信息，多于水印的0.08kb信息，溢出");
    }
}

TEST_F(EngineFacade, EmbedWritesWithTheParametersItsSuffixSelects)
{
    TempFolder folder;
    struct Case {
        std::string name;
        std::optional<int> ratio;
        std::string extension;
        std::vector<int> params;
    };
    // The ratio takes effect as JPEG quality for .jpg and as compression level for .png. It is
    // ignored for .bmp and for the upper-case .JPG, where the match is case-sensitive and the
    // encoder's defaults apply.
    const Case cases[] = {
        {"plain.JPG", 50, ".jpg", {}},
        {"quality.jpg", 50, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 50}},
        {"level.png", 9, ".png", {cv::IMWRITE_PNG_COMPRESSION, 9}},
        {"plain.png", std::nullopt, ".png", {}},
        {"other.bmp", 9, ".bmp", {}},
    };
    const cv::Mat cover = textured_image(64, 64);
    for (const Case& c : cases) {
        WaterMark wm;
        wm.read_img(cover);
        wm.read_wm(std::vector<int>{1, 0, 1});
        const cv::Mat marked = wm.embed(folder.file(c.name), c.ratio);
        std::vector<unsigned char> expected;
        // Encoding the returned image with the expected parameters must give the same bytes as the
        // written file, so a wrong or extra parameter shows up as a difference.
        ASSERT_TRUE(cv::imencode(c.extension, marked, expected, c.params));
        EXPECT_EQ(file_bytes(folder.file(c.name)), expected) << c.name;
    }
}

TEST_F(EngineFacade, EmbedWithoutFileNameWritesNothing)
{
    TempFolder folder;
    WaterMark wm;
    wm.read_img(textured_image(64, 64));
    wm.read_wm(std::vector<int>{1, 0});
    const cv::Mat marked = wm.embed();
    // The returned image keeps floating-point samples; conversion to 8 bits is left to the image
    // encoder.
    EXPECT_EQ(marked.type(), CV_32FC3);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(EngineFacade, FailedWriteIsAnErrorAndLeavesNoFile)
{
    TempFolder folder;
    const std::string target = folder.file("no_such_folder/marked.png");
    WaterMark wm;
    wm.read_img(textured_image(64, 64));
    wm.read_wm(std::vector<int>{1, 0, 1});
    EXPECT_THROW(wm.embed(target), IoError);
    EXPECT_FALSE(std::filesystem::exists(target));
    // An unknown suffix fails differently from a missing folder: OpenCV finds no encoder for it
    // and throws its own exception type.
    EXPECT_THROW(wm.embed(folder.file("marked.unknownformat")), cv::Exception);
    // The folder must be completely empty, so a leftover temporary file would fail the test as
    // well.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(EngineFacade, FileWinsOverArrayInExtract)
{
    TempFolder folder;
    WaterMark writer;
    writer.read_img(textured_image(128, 128));
    writer.read_wm("hi", "str");
    writer.embed(folder.file("marked.png"));
    const int size = writer.wm_size;
    WaterMark reader;
    // A third argument of 99 makes a different, unmarked picture. If extract used it in place of
    // the file, "hi" could not come back.
    const cv::Mat unrelated = textured_image(128, 128, 99);
    EXPECT_EQ(std::get<std::string>(reader.extract(folder.file("marked.png"), unrelated, {size}, {}, "str")), "hi");
}

TEST_F(EngineFacade, OtherModesReturnAveragesInPayloadOrder)
{
    const std::vector<int> bits = {1, 0, 0, 1, 1, 1, 0, 0, 1, 0};
    WaterMark writer(4, 4);
    writer.read_img(textured_image(128, 128));
    writer.read_wm(bits);
    const cv::Mat marked = writer.embed();
    WaterMark reader(4, 4);
    // Unlike read_wm, extract does not refuse a mode it does not know: it returns the averages as
    // they are, already unshuffled.
    const auto averages = std::get<std::vector<double>>(reader.extract({}, marked, {10}, {}, "averages"));
    ASSERT_EQ(averages.size(), bits.size());
    // Averages over many blocks need not be exactly 0 or 1, so each is allowed to be off by 0.2.
    for (std::size_t k = 0; k < bits.size(); ++k)
        EXPECT_NEAR(averages[k], bits[k], 0.2) << k;
}

TEST(EngineBitsToText, DecodesPairsOfHexDigits)
{
    // Spells out every byte with its highest bit first and keeps leading zeros, so each byte gives
    // eight values.
    auto bits_of = [](const std::string& bytes) {
        std::vector<double> values;
        for (unsigned char b : bytes)
            for (int s = 7; s >= 0; --s)
                values.push_back((b >> s) & 1);
        return values;
    };
    EXPECT_EQ(bits_to_text(bits_of("abc")), "abc");
    // Invalid UTF-8 becomes U+FFFD, not an error.
    EXPECT_EQ(bits_to_text(bits_of("a\xff" "b")), "a\xEF\xBF\xBD" "b");
    // These are the first two bytes of a three-byte character. The cut-off sequence becomes one
    // replacement character, not one for each byte.
    EXPECT_EQ(bits_to_text(bits_of("\xe6\xb0")), "\xEF\xBF\xBD");
    // A first byte below 0x10 needs an odd number of hex digits.
    EXPECT_THROW(bits_to_text(bits_of("\x05z")), ValueError);
    // Sixteen zero bits make the number 0, which is the single hex digit "0" and so cannot be
    // split into pairs.
    EXPECT_THROW(bits_to_text(std::vector<double>(16, 0.0)), ValueError);
    // 0x10 is the smallest first byte that reads back whole.
    EXPECT_EQ(bits_to_text(bits_of("\x10z")), "\x10z");
}

TEST(EngineShortestFloatText, AlwaysHasAPointOrAnExponent)
{
    // The text is the shortest that reads back as the same double: 0.08 stays short, while 0.1 +
    // 0.2 needs 17 digits. Whole numbers get ".0", and very large or small ones switch to an
    // exponent of at least two digits.
    const std::pair<double, const char*> cases[] = {
        {0.064, "0.064"}, {0.08, "0.08"}, {0.0, "0.0"}, {4.8, "4.8"}, {0.081, "0.081"},
        {100000.0, "100000.0"}, {1e-5, "1e-05"}, {1e16, "1e+16"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(detail::shortest_float_text(value), text);
}

TEST(EngineBanner, PrintedOnceThenNeverAgain)
{
    // A local object has its own shown-or-not state, so this test does not depend on the global
    // one.
    Notes notes;
    std::ostringstream first, second;
    notes.print_notes(first);
    notes.print_notes(second);
    // print_notes adds one newline after the banner text.
    EXPECT_EQ(first.str(), Notes::banner_text() + "\n");
    EXPECT_TRUE(second.str().empty());
    EXPECT_FALSE(notes.show());

    const std::string text = Notes::banner_text();
    EXPECT_EQ(text.rfind("\nWatermark engine, version = 0.4.4\nEmbed and extract with the same engine version\n", 0), 0u);
    EXPECT_NE(text.find("This message only show once. To close it: `watermark_engine.engine_notes.close()`\n"),
              std::string::npos);
    // The text ends in twelve spaces, which an editor or a formatter could easily strip.
    EXPECT_EQ(text.substr(text.size() - 12), std::string(12, ' '));

    Notes closed;
    // Closing before the first print suppresses the banner altogether.
    closed.close();
    std::ostringstream none;
    closed.print_notes(none);
    EXPECT_TRUE(none.str().empty());
}

// This cannot use the EngineFacade fixture, whose SetUp closes the notes and would leave nothing
// to print.
TEST(EngineBanner, FirstEngineOfTheProcessPrintsItSecondDoesNot)
{
    // Each test case runs as its own process under ctest; when run together
    // with others the banner may already be gone, which this also accepts.
    const bool fresh = engine_notes.show();
    ::testing::internal::CaptureStdout();
    // Constructing an engine prints the banner and clears the flag, so the flag has to be read
    // before this line.
    WaterMark first;
    const std::string first_out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    WaterMark second;
    const std::string second_out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first_out, fresh ? Notes::banner_text() + "\n" : "");
    EXPECT_EQ(second_out, "");
    EXPECT_FALSE(engine_notes.show());
}

}  // namespace
}  // namespace tessivo::watermark_engine
