// watermark_engine: hides a text in an image file, or reads it back, with a
// numeric password.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "watermark_engine/watermark.h"

namespace {

// Must stay above the two usage texts: globals in one source file are initialised from top to
// bottom, and both are built from it.
const std::string EXAMPLE_PASSWORD = "1234";
const std::string USAGE1 = "watermark_engine --embed --pwd " + EXAMPLE_PASSWORD + " image.jpg \"watermark text\" embed.png";
const std::string USAGE2 = "watermark_engine --extract --pwd " + EXAMPLE_PASSWORD + " --wm_shape 111 embed.png";

// A whole decimal number, blanks around it allowed; nothing else.
std::optional<long long> parse_whole_number(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over by hand.
    if (*begin == '+')
        ++begin;
    long long value = 0;
    const auto result = std::from_chars(begin, end, value);
    // The parse must end exactly at the last non-blank character: " +42 " gives 42, while "12a"
    // and "1 2" give nothing. A value too large for long long sets ec and is refused as well.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app(USAGE1 + "\n" + USAGE2, "watermark_engine");
    app.get_formatter()->column_width(30);
    std::optional<std::string> work_mode;
    std::optional<std::string> password;
    // Kept as text, like the password, so that parse_whole_number applies its own rules and main
    // prints its own message.
    std::optional<std::string> wm_shape;
    std::vector<std::string> positional;

    CLI::Option* embed_flag = app.add_flag("--embed")->description("Embed watermark into images");
    CLI::Option* extract_flag = app.add_flag("--extract")->description("Extract watermark from images");
    app.add_option("-p,--pwd", password, "password, like " + EXAMPLE_PASSWORD);
    app.add_option("--wm_shape", wm_shape, "Watermark shape, like 120");
    // Accepts any number of positional arguments; each mode checks its own count further down.
    app.add_option("args", positional)->expected(0, -1);
    // On a parse error or a help request this macro returns from main with the library's exit
    // code.
    CLI11_PARSE(app, argc, argv);
    // Both flags set one mode: the one given last on the command line counts
    // (option callbacks would run in declaration order instead).
    for (const CLI::Option* option : app.parse_order()) {
        if (option == embed_flag)
            work_mode = "embed";
        else if (option == extract_flag)
            work_mode = "extract";
    }

    try {
        namespace engine = tessivo::watermark_engine;
        const auto password_value = password ? parse_whole_number(*password) : std::nullopt;
        // The range is tested while the value is still a long long. After the cast below,
        // 4294967296 would have wrapped to 0 and passed unnoticed.
        if (!password_value || *password_value < 0 || *password_value > 0xFFFFFFFFLL) {
            std::cerr << "Error: the password (-p/--pwd) must be a whole number from 0 to 4294967295" << std::endl;
            return 2;
        }
        engine::WaterMark bwm(engine::DEFAULT_PASSWORD, static_cast<std::uint32_t>(*password_value));

        if (work_mode == "embed") {
            if (positional.size() != 3) {
                std::cout << "Error! Usage: " << std::endl << USAGE1 << std::endl;
                return 1;
            }
            // The image and the text are both loaded before embed, which writes the output file.
            bwm.read_img(positional[0]);
            bwm.read_wm(positional[1], "str");
            bwm.embed(positional[2]);
            std::cout << "Embed succeed! to file  " << positional[2] << std::endl;
            // The user has to keep this number, because extraction takes it back as --wm_shape.
            std::cout << "Put down watermark size: " << bwm.wm_bit.size() << std::endl;
        } else if (work_mode == "extract") {
            if (positional.size() != 1) {
                std::cout << "Error! Usage: " << std::endl << USAGE2 << std::endl;
                return 1;
            }
            const auto size = wm_shape ? parse_whole_number(*wm_shape) : std::nullopt;
            // The upper bound is the largest 32-bit int, which keeps the cast in the extract call
            // exact.
            if (!size || *size < 1 || *size > 0x7FFFFFFF) {
                std::cerr << "Error: the watermark size (--wm_shape) must be a positive whole number" << std::endl;
                return 2;
            }
            // Asking for "str" goes with reading the string alternative of the result; any other
            // alternative would make std::get throw, and the handler below would report it.
            const auto text = std::get<std::string>(
                bwm.extract(positional[0], cv::Mat(), {static_cast<int>(*size)}, {}, "str"));
            std::cout << "Extract succeed! watermark is:" << std::endl;
            std::cout << text << std::endl;
        }
    } catch (const std::exception& error) {
        // Failures while working exit with 1, as does a wrong argument count; 2 is kept for a bad
        // password or watermark size.
        std::cerr << "Error: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
