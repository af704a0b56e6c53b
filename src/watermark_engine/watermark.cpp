/*
 * Converts a payload to bits and back around the engine core. On the way in, read_wm makes bits,
 * take_bits shuffles them with password_wm and hands them to engine_core, and embed marks the
 * image read before. On the way out, extract gets one value per bit from the core in shuffled
 * order, extract_decrypt restores payload order with the same password, and the mode decides the
 * form of the result. An image and a payload must both be read before embed; extract needs
 * neither, only the number of bits.
 */
#include "watermark_engine/watermark.h"

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include "utils/errors.h"
#include "watermark_engine/detail/image_file.h"
#include "watermark_engine/detail/number_text.h"
#include "watermark_engine/notes.h"
#include "watermark_engine/one_dim_kmeans.h"
#include "watermark_engine/seeded_random.h"

namespace tessivo::watermark_engine {

namespace {

const char* const MODE_MESSAGE = "mode in ('img','str','bit')";

// Compares case too: ".JPG" does not match ".jpg".
bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Moves element k to place p[k]. With p = {2, 0, 1} the values {a, b, c} become {b, c, a}. The
// copy is needed because writing in place would overwrite elements not yet moved.
template <class T>
void scatter_back(std::vector<T>& values, std::uint32_t seed)
{
    const auto p = payload_shuffle_permutation(seed, values.size());
    const std::vector<T> copy = values;
    for (std::size_t k = 0; k < values.size(); ++k)
        values[static_cast<std::size_t>(p[k])] = copy[k];
}

}  // namespace

// The comma expression prints the notes before the core is constructed and then yields
// password_img.
WaterMark::WaterMark(std::uint32_t password_wm_, std::uint32_t password_img, std::pair<int, int> /*block_shape*/,
                     const std::string& mode, std::optional<int> processes)
    : engine_core((engine_notes.print_notes(), password_img), mode, processes), password_wm(password_wm_)
{
}

cv::Mat WaterMark::read_img(const cv::Mat& img)
{
    engine_core.read_img_arr(img);
    return img;
}

cv::Mat WaterMark::read_img(const std::string& filename)
{
    cv::Mat img = detail::read_image_file(filename, cv::IMREAD_UNCHANGED);
    if (img.empty())
        throw IoError("image file '" + filename + "' not read");
    engine_core.read_img_arr(img);
    return img;
}

// Both read_wm overloads end here. wm_size is what a later extract needs as its bit count; wm_bit
// keeps a copy of the shuffled bits before they are moved into the core.
void WaterMark::take_bits(std::vector<int> bits)
{
    wm_size = static_cast<int>(bits.size());
    payload_shuffle(bits, password_wm);
    wm_bit = bits;
    engine_core.read_wm(std::move(bits));
}

void WaterMark::read_wm(const std::string& wm_content, const std::string& mode)
{
    if (mode != "img" && mode != "str" && mode != "bit")
        throw ValueError(MODE_MESSAGE);
    if (mode == "bit")
        throw ValueError("mode 'bit' needs a sequence of bits");
    std::vector<int> bits;
    if (mode == "img") {
        const cv::Mat picture = detail::read_image_file(wm_content, cv::IMREAD_GRAYSCALE);
        if (picture.empty())
            throw IoError("file \"" + wm_content + "\" not read");
        bits.reserve(picture.total());
        for (int r = 0; r < picture.rows; ++r) {
            const std::uint8_t* p = picture.ptr<std::uint8_t>(r);
            // Pixels go row by row, and 128 still counts as 0 while 129 gives 1.
            for (int c = 0; c < picture.cols; ++c)
                bits.push_back(p[c] > 128 ? 1 : 0);
        }
    } else {
        bits = text_to_bits(wm_content);
    }
    take_bits(std::move(bits));
}

void WaterMark::read_wm(const std::vector<int>& wm_bits, const std::string& mode)
{
    if (mode != "img" && mode != "str" && mode != "bit")
        throw ValueError(MODE_MESSAGE);
    if (mode != "bit")
        throw ValueError("mode '" + mode + "' needs a file name or a text");
    take_bits(wm_bits);
}

cv::Mat WaterMark::embed(const std::string& filename, std::optional<int> compression_ratio)
{
    cv::Mat embed_img = engine_core.embed();
    if (!filename.empty()) {
        std::vector<int> params;
        // The ratio has an effect for these two endings only; with another name it is ignored.
        if (compression_ratio) {
            if (ends_with(filename, ".jpg"))
                params = {cv::IMWRITE_JPEG_QUALITY, *compression_ratio};
            else if (ends_with(filename, ".png"))
                params = {cv::IMWRITE_PNG_COMPRESSION, *compression_ratio};
        }
        detail::write_image_file(filename, embed_img, params);
    }
    return embed_img;
}

ExtractResult WaterMark::extract(const std::string& filename, const cv::Mat& embed_img,
                                 const std::vector<int>& wm_shape, const std::string& out_wm_name,
                                 const std::string& mode)
{
    if (wm_shape.empty())
        throw ValueError("wm_shape needed");
    cv::Mat image = embed_img;
    // A file name takes precedence over embed_img.
    if (!filename.empty()) {
        image = detail::read_image_file(filename, cv::IMREAD_COLOR);
        if (image.empty())
            throw IoError(filename + " not read");
    }
    long long product = 1;
    for (int n : wm_shape) {
        if (n < 0)
            throw ValueError("negative dimensions are not allowed");
        // Capped at one above the largest accepted size, so the next multiplication cannot
        // overflow, while a later 0 still gives 0: {70000, 70000} ends at the cap and is rejected
        // below as too long.
        product = std::min<long long>(product * n, 0x80000000LL);
    }
    if (product == 0)
        throw ValueError("no watermark bits to extract");
    if (product > 0x7fffffffLL)
        throw ValueError("watermark is too long");
    wm_size = static_cast<int>(product);

    if (mode == "img") {
        // Further entries may only be 1: {8, 16, 1} passes and {8, 16, 3} does not. This also
        // makes the averages fill the picture exactly.
        if (wm_shape.size() < 2 || static_cast<long long>(wm_shape[0]) * wm_shape[1] != product)
            throw ValueError("mode 'img' needs wm_shape (height, width)");
        if (out_wm_name.empty())
            throw ValueError("mode 'img' needs out_wm_name");
    }
    // These modes need firm bits, so k-means separates the averages into two groups; the other
    // modes keep the averages themselves.
    if (mode == "str" || mode == "bit") {
        std::vector<bool> bits = engine_core.extract_with_kmeans(image, wm_shape);
        extract_decrypt(bits);
        if (mode == "bit")
            return bits;
        std::vector<double> values(bits.begin(), bits.end());
        return bits_to_text(values);
    }

    std::vector<double> wm_avg = engine_core.extract(image, wm_shape);
    extract_decrypt(wm_avg);
    if (mode == "img") {
        cv::Mat picture(wm_shape[0], wm_shape[1], CV_64F);
        // A single index counts through the picture row by row, the order in which read_wm took
        // the pixels.
        for (std::size_t k = 0; k < wm_avg.size(); ++k)
            picture.at<double>(static_cast<int>(k)) = 255.0 * wm_avg[k];
        detail::write_image_file(out_wm_name, picture);
        return picture;
    }
    return wm_avg;
}

std::vector<bool> WaterMark::extract_bits(const cv::Mat& embed_img, int size)
{
    // The empty file name selects embed_img, and mode "bit" guarantees the variant alternative
    // taken here.
    return std::get<std::vector<bool>>(extract({}, embed_img, {size}, {}, "bit"));
}

std::string WaterMark::extract_text(const cv::Mat& embed_img, int size)
{
    return std::get<std::string>(extract({}, embed_img, {size}, {}, "str"));
}

std::vector<double>& WaterMark::extract_decrypt(std::vector<double>& wm_avg) const
{
    scatter_back(wm_avg, password_wm);
    return wm_avg;
}

std::vector<bool>& WaterMark::extract_decrypt(std::vector<bool>& wm_bits) const
{
    scatter_back(wm_bits, password_wm);
    return wm_bits;
}

// Leading zeros are dropped across the whole text: "A" is 0x41, 01000001, and gives the seven bits
// 1000001. The bit count is therefore not always a multiple of 8.
std::vector<int> text_to_bits(const std::string& text)
{
    std::vector<int> bits;
    bits.reserve(text.size() * 8);
    bool leading = true;
    for (unsigned char byte : text) {
        for (int shift = 7; shift >= 0; --shift) {
            const int bit = (byte >> shift) & 1;
            if (leading && bit == 0)
                continue;
            leading = false;
            bits.push_back(bit);
        }
    }
    if (text.empty())
        throw ValueError("the watermark text is empty");
    if (bits.empty())
        bits.push_back(0);  // a number of value 0 still has the digit 0
    return bits;
}

std::string bits_to_text(const std::vector<double>& values)
{
    // Base-2 digits without leading zeros, padded on the left to whole hex digits.
    std::size_t first_one = 0;
    // Written as a negated comparison so that NaN counts as 0.
    while (first_one < values.size() && !(values[first_one] >= 0.5))
        ++first_one;
    const std::size_t digits = values.size() - first_one;
    const std::size_t hex_digits = digits == 0 ? 1 : (digits + 3) / 4;
    // Bytes need pairs of hex digits. Three digits such as 101 make one hex digit and fail, and so
    // do values without a single 1.
    if (hex_digits % 2 != 0)
        throw ValueError("the watermark bits give an odd number of hexadecimal digits");
    std::string bytes(hex_digits / 2, '\0');
    const std::size_t padded = hex_digits * 4;
    for (std::size_t k = 0; k < digits; ++k) {
        if (values[first_one + k] >= 0.5) {
            // Restores the zeros lost on the left. For 1000001, digits is 7 and padded is 8, so
            // the first 1 lands at position 1 (0x40) and the last at position 7 (0x01), which
            // together give "A".
            const std::size_t position = padded - digits + k;  // bit position from the left
            bytes[position / 8] = static_cast<char>(static_cast<unsigned char>(bytes[position / 8]) |
                                                    (0x80u >> (position % 8)));
        }
    }
    return detail::decode_utf8_replacing(bytes);
}

}  // namespace tessivo::watermark_engine
