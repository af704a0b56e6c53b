#pragma once
// WaterMark: the entry point of the watermark engine. It turns a payload (a
// watermark image, a text or a bit sequence) into bits, scrambles their order
// with a seeded shuffle, has the engine core mark an image with them, and
// reads marks back into the payload's form.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "watermark_engine/watermark_core.h"

namespace tessivo::watermark_engine {

// What extract returns: the watermark image (mode "img", CV_64F, 0..255),
// the text (mode "str"), the bits (mode "bit") or the averages in payload
// order (any other mode).
using ExtractResult = std::variant<cv::Mat, std::string, std::vector<bool>, std::vector<double>>;

class WaterMark {
public:
    // `block_shape` is accepted and not used; `mode` and `processes` select
    // the core's task pool ("common": sequential, "multithreading": threads).
    explicit WaterMark(std::uint32_t password_wm = DEFAULT_PASSWORD, std::uint32_t password_img = DEFAULT_PASSWORD,
                       std::pair<int, int> block_shape = {4, 4}, const std::string& mode = "common",
                       std::optional<int> processes = std::nullopt);

    // Hands the array to the core and returns it (the same array, no copy).
    cv::Mat read_img(const cv::Mat& img);
    // Reads the file with all its channels; IoError "image file '<name>' not read".
    cv::Mat read_img(const std::string& filename);

    // Mode "img": `wm_content` names a watermark image file; mode "str": it is
    // the text. Mode "bit" needs the bit-sequence overload.
    void read_wm(const std::string& wm_content, const std::string& mode = "img");
    // Mode "bit" (the only mode this overload takes): the bits, values unchanged.
    void read_wm(const std::vector<int>& wm_bits, const std::string& mode = "bit");

    // The marked image (see WaterMarkCore::embed); with a file name it is also
    // written there (".jpg": `compression_ratio` as JPEG quality, ".png": as PNG
    // compression level, other names plainly). A failed write is an IoError.
    cv::Mat embed(const std::string& filename = {}, std::optional<int> compression_ratio = std::nullopt);

    // Reads the payload from the file `filename` (read in colour) or, when the
    // name is empty, from `embed_img`. `wm_shape` (required) gives the number
    // of bits as the product of its entries; mode "img" takes (height, width)
    // and writes the watermark image to `out_wm_name`.
    ExtractResult extract(const std::string& filename, const cv::Mat& embed_img, const std::vector<int>& wm_shape,
                          const std::string& out_wm_name = {}, const std::string& mode = "img");

    // Typed shorthands of extract on an array.
    std::vector<bool> extract_bits(const cv::Mat& embed_img, int wm_size);
    std::string extract_text(const cv::Mat& embed_img, int wm_size);

    // Puts values in shuffled order back into payload order (in place).
    std::vector<double>& extract_decrypt(std::vector<double>& wm_avg) const;
    std::vector<bool>& extract_decrypt(std::vector<bool>& wm_bits) const;

    WaterMarkCore engine_core;
    std::uint32_t password_wm;
    std::vector<int> wm_bit;  // after read_wm: the payload bits in shuffled order
    int wm_size = 0;

private:
    void take_bits(std::vector<int> bits);
};

// Bits of a text as mode "str" makes them: the UTF-8 bytes read as one
// big-endian number, its base-2 digits without leading zeros.
std::vector<int> text_to_bits(const std::string& text);
// The reverse for bits in payload order: values >= 0.5 (true) are 1 digits;
// the number's hexadecimal digits are paired into bytes, decoded as UTF-8
// with U+FFFD for invalid sequences. An odd digit count is a ValueError.
std::string bits_to_text(const std::vector<double>& values);

}  // namespace tessivo::watermark_engine
