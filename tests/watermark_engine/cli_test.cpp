// Runs the watermark_engine command line end to end on a generated image.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "crafted_images.h"
#include "test_images.h"

namespace tessivo::watermark_engine {
namespace {

using testing::TempFolder;

// A status of -1 means that the pipe could not be opened or that the program did not exit
// normally, for example because a signal ended it.
struct RunResult {
    int status = -1;
    std::string out;
};

// Wraps text in single quotes so that the shell passes it on unchanged. A single quote cannot be
// escaped inside such quotes, so each one closes the string, adds an escaped quote and reopens it:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Standard output only, or with `with_errors` standard error after it too.
RunResult run_cli(const std::string& arguments, bool with_errors = false)
{
    // Tests that compare the end of standard output need standard error kept apart, while tests
    // that look for error messages need it merged in.
    const std::string command = quoted(WATERMARK_ENGINE_CLI) + " " + arguments + (with_errors ? " 2>&1" : " 2>/dev/null");
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer;
    size_t n;
    // The pipe is read to its end before pclose, since a program with more output than the pipe
    // holds would otherwise not finish normally. Appending by length keeps zero bytes in the
    // output.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. The exit code is valid only after a normal
    // exit.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

const std::string BANNER_START = "\nWatermark engine, version = 0.4.4\n";

TEST(EngineCli, EmbedThenExtractTheSameText)
{
    TempFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.file("cover.png"), testing::textured_image(200, 240)));
    // The password and the size printed by embedding are what extraction needs later, so the
    // commands below repeat 4321 and 15.
    const RunResult embedded = run_cli("--embed --pwd 4321 " + quoted(folder.file("cover.png")) +
                                       " 'ab' " + quoted(folder.file("marked.png")));
    ASSERT_EQ(embedded.status, 0) << embedded.out;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the banner.
    EXPECT_EQ(embedded.out.rfind(BANNER_START, 0), 0u);
    // The size is 15 and not 16 because 'a' is 0x61, whose top bit is 0, and leading zeros of the
    // whole text are dropped.
    EXPECT_NE(embedded.out.find("Embed succeed! to file  " + folder.file("marked.png") +
                                "\nPut down watermark size: 15\n"),
              std::string::npos)
        << embedded.out;

    const RunResult extracted =
        run_cli("--extract --pwd 4321 --wm_shape 15 " + quoted(folder.file("marked.png")));
    ASSERT_EQ(extracted.status, 0) << extracted.out;
    EXPECT_NE(extracted.out.find("Extract succeed! watermark is:\nab\n"), std::string::npos) << extracted.out;

    // The later of --embed and --extract counts.
    const RunResult later = run_cli("--embed --extract -p 4321 --wm_shape 15 " + quoted(folder.file("marked.png")));
    EXPECT_NE(later.out.find("Extract succeed! watermark is:\nab\n"), std::string::npos) << later.out;
    // The arguments fit embedding, so the printed size shows that the earlier --extract was
    // overridden.
    const RunResult embed_last = run_cli("--extract --embed -p 4321 " + quoted(folder.file("cover.png")) + " 'ab' " +
                                         quoted(folder.file("again.png")));
    EXPECT_NE(embed_last.out.find("Put down watermark size: 15\n"), std::string::npos) << embed_last.out;
}

TEST(EngineCli, FailedWriteIsAnErrorWithoutSuccessLine)
{
    TempFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.file("cover.png"), testing::textured_image(128, 128)));
    // The parent folder does not exist, so the write fails although the cover image and the text
    // are usable.
    const std::string target = folder.file("missing_folder/marked.png");
    const RunResult result =
        run_cli("--embed --pwd 1 " + quoted(folder.file("cover.png")) + " 'text' " + quoted(target), true);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out.find("Embed succeed!"), std::string::npos) << result.out;
    // The message must name the target and carry the system's reason. The run merges standard
    // error into the output so that both streams are searched.
    EXPECT_NE(result.out.find("Error: could not write image file '" + target + "': No such file or directory"),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Samples deeper than 8 bits are reduced as the colour decoder does, so the
// marked copy looks like its source instead of being blown out to white.
TEST(EngineCli, SixteenBitColourImagesAreMarkedFaithfully)
{
    TempFolder folder;
    const cv::Mat eight = testing::textured_image(160, 200);
    cv::Mat deep;
    // Multiplying by 257 repeats the byte: 200 becomes 51400, which is 0xC8C8. The range 0 to 255
    // maps onto 0 to 65535, and the high byte is still the original sample.
    eight.convertTo(deep, CV_16U, 257);  // low bytes set too
    ASSERT_TRUE(cv::imwrite(folder.file("deep.png"), deep));
    const RunResult embedded = run_cli("--embed --pwd 9 " + quoted(folder.file("deep.png")) + " 'ab' " +
                                       quoted(folder.file("marked.png")));
    ASSERT_EQ(embedded.status, 0) << embedded.out;
    const cv::Mat marked = cv::imread(folder.file("marked.png"), cv::IMREAD_UNCHANGED);
    // IMREAD_UNCHANGED keeps the stored depth, so this proves that the marked file itself has 8
    // bits per channel.
    ASSERT_EQ(marked.type(), CV_8UC3);
    // The reference is the deep file read as 8-bit colour. An image blown out to white would fall
    // far below 30 dB.
    EXPECT_GT(cv::PSNR(marked, cv::imread(folder.file("deep.png"), cv::IMREAD_COLOR)), 30.0);
    const RunResult extracted = run_cli("--extract --pwd 9 --wm_shape 15 " + quoted(folder.file("marked.png")));
    EXPECT_NE(extracted.out.find("Extract succeed! watermark is:\nab\n"), std::string::npos) << extracted.out;
}

TEST(EngineCli, RefusedImagesNameTheFileAndWriteNothing)
{
    TempFolder folder;
    cv::Mat grey(64, 64, CV_16UC1, cv::Scalar(40000));
    ASSERT_TRUE(cv::imwrite(folder.file("grey16.png"), grey));
    // The file is a few dozen bytes long but declares 900 million pixels, so refusing it must
    // depend on the header and not on the file's size.
    std::ofstream(folder.file("bomb.png"), std::ios::binary) << testing::png_header(30000, 30000);
    std::ofstream(folder.file("huge.png"), std::ios::binary).close();
    // Growing an empty file gives it a length of 3 * 2^30 = 3221225472 bytes without writing them
    // out. The ULL suffix matters because 3 << 30 does not fit in a 32-bit int.
    std::filesystem::resize_file(folder.file("huge.png"), 3ULL << 30);
    const struct {
        std::string file;
        std::string error;  // expected in the output
    } cases[] = {
        {"grey16.png", "Error: "},
        {"bomb.png", "Error: 图片过大: " + folder.file("bomb.png") + " (30000 x 30000 像素"},
        {"huge.png", "Error: 图片过大: " + folder.file("huge.png") + " (3221225472 字节"},
        {"none.png", "Error: image file '" + folder.file("none.png") + "' not read"},
    };
    // The cases share one folder and one output name, so a file left behind by one case would also
    // fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult embedded = run_cli(
            "--embed --pwd 1 " + quoted(folder.file(c.file)) + " 'x' " + quoted(folder.file("out.png")), true);
        EXPECT_NE(embedded.status, 0);
        EXPECT_EQ(embedded.out.find("succeed"), std::string::npos) << embedded.out;
        EXPECT_NE(embedded.out.find(c.error), std::string::npos) << embedded.out;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
        // For the 16-bit grey image the test covers embedding alone; extraction from it is not
        // checked.
        if (c.file == "grey16.png")
            continue;
        const RunResult extracted = run_cli("--extract --pwd 1 --wm_shape 8 " + quoted(folder.file(c.file)), true);
        EXPECT_NE(extracted.status, 0);
        EXPECT_EQ(extracted.out.find("succeed"), std::string::npos) << extracted.out;
    }
}

TEST(EngineCli, BadInputsEndWithoutWriting)
{
    TempFolder folder;
    ASSERT_TRUE(cv::imwrite(folder.file("cover.png"), testing::textured_image(64, 64)));
    const std::string cover = quoted(folder.file("cover.png"));
    const std::string out = quoted(folder.file("out.png"));
    struct Case {
        const char* name;
        std::string arguments;
        bool success;
        // An empty string is a suffix of every output, so those cases rest on the exit status, the
        // absence of "succeed" and the absence of the output file.
        std::string expected_out;  // what standard output ends with
    };
    // The overlong text is 200 characters, or 1600 bits less one leading zero, far more than a 64
    // x 64 cover can hold. Giving no mode at all is the one case that counts as success.
    const Case cases[] = {
        {"wrong embed count", "--embed --pwd 1 " + cover + " 'x'", false,
         "Error! Usage: \nwatermark_engine --embed --pwd 1234 image.jpg \"watermark text\" embed.png\n"},
        {"wrong extract count", "--extract --pwd 1 --wm_shape 8", false,
         "Error! Usage: \nwatermark_engine --extract --pwd 1234 --wm_shape 111 embed.png\n"},
        {"non-numeric password", "--embed --pwd abc " + cover + " 'x' " + out, false, ""},
        {"missing password", "--embed " + cover + " 'x' " + out, false, ""},
        {"non-numeric size", "--extract --pwd 1 --wm_shape many " + cover, false, ""},
        {"unreadable image", "--embed --pwd 1 " + quoted(folder.file("none.png")) + " 'x' " + out, false, ""},
        {"too long a text", "--embed --pwd 1 " + cover + " '" + std::string(200, 'x') + "' " + out, false, ""},
        {"no mode", "--pwd 7", true, ""},
    };
    for (const Case& c : cases) {
        const RunResult result = run_cli(c.arguments);
        // Failures are compared as zero or non-zero, so the exact exit code is left open.
        EXPECT_EQ(result.status == 0, c.success) << c.name << ": " << result.out;
        const std::string& text = result.out;
        // The length is checked first because the unsigned subtraction would wrap for a shorter
        // output, and compare would then throw std::out_of_range.
        const bool ends = text.size() >= c.expected_out.size() &&
                          text.compare(text.size() - c.expected_out.size(), c.expected_out.size(), c.expected_out) == 0;
        EXPECT_TRUE(ends) << c.name << ": " << text;
        EXPECT_EQ(text.find("succeed"), std::string::npos) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png"))) << c.name;
    }
}

}  // namespace
}  // namespace tessivo::watermark_engine
