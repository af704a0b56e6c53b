#pragma once
// Simulated attacks on (watermarked) images: cropping, rescaling, brightness,
// occlusion, white noise, rotation and filling a crop back to full size.
// Each operation takes its image from `input_filename` when that is not
// empty (read in colour) and otherwise from `input_img`, returns the attacked
// image and, when an output file name is given, writes it there first; a
// failed write is an error.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine::att {

// ((x1, y1), (x2, y2)) as fractions.
using FractionBox = std::array<std::array<double, 2>, 2>;
// (x1, y1, x2, y2) in whole pixels, x2 and y2 exclusive.
using PixelBox = std::array<int, 4>;

// Seeds the generator that shelter_att and salt_pepper_att draw from (it is
// seeded from the system's entropy otherwise). The generator is shared by the
// whole process and safe to use from several threads; it is not the engine's.
void seed_random(std::uint32_t seed);

// Keeps rows y1..y2 and columns x1..x2 of the box `loc`, or without it of the
// fractional box `loc_r` (x of the width, y of the height); then rescales by
// `scale` unless it is absent, 0 or 1. Neither box: a ValueError.
cv::Mat cut_att3(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                 const std::string& output_file_name = {}, const std::optional<FractionBox>& loc_r = std::nullopt,
                 const std::optional<PixelBox>& loc = std::nullopt, std::optional<double> scale = std::nullopt);
// The same operation under its second name.
cv::Mat cut_att2(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                 const std::string& output_file_name = {}, const std::optional<FractionBox>& loc_r = std::nullopt,
                 const std::optional<PixelBox>& loc = std::nullopt, std::optional<double> scale = std::nullopt);

// Resizes to `out_shape` (width, height) with bilinear interpolation.
cv::Mat resize_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                   const std::string& output_file_name = {}, cv::Size out_shape = cv::Size(500, 500));

// Every value times `ratio`, limited to 255 from above; double precision.
cv::Mat bright_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                   const std::string& output_file_name = {}, double ratio = 0.8);

// `n` white rectangles of `ratio` of the height and width at random places.
cv::Mat shelter_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                    const std::string& output_file_name = {}, double ratio = 0.1, int n = 3);

// Each pixel turns white with probability `ratio`.
cv::Mat salt_pepper_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                        const std::string& output_file_name = {}, double ratio = 0.01);

// Rotation by `angle` degrees about the centre into an image of the same size.
cv::Mat rot_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                const std::string& output_file_name = {}, double angle = 45);

// Deprecated: the top (or left) `ratio` of the rows (or columns), as a view
// that shares its pixels with the input.
cv::Mat cut_att_height(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                       const std::string& output_file_name = {}, double ratio = 0.8);
cv::Mat cut_att_width(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                      const std::string& output_file_name = {}, double ratio = 0.8);

// Deprecated: whitens everything outside the fractional box `loc` (here x is
// a fraction of the height, y of the width), then resizes by `resize` and
// back. Writes whenever `output_file_name` is given, even as empty text.
cv::Mat cut_att(const std::string& input_filename = {}, const std::optional<std::string>& output_file_name = std::nullopt,
                const cv::Mat& input_img = {}, const FractionBox& loc = {{{0.3, 0.1}, {0.7, 0.9}}},
                std::optional<double> resize = 0.6);

// Deprecated: grows the cropped image file to `origin_shape` (height, width,
// ...) by repeating it and writes the result; returns nothing.
void anti_cut_att_old(const std::string& input_filename, const std::string& output_file_name,
                      const std::vector<int>& origin_shape);

// Deprecated: pads with white rows below and white columns on the right up to
// `origin_shape`; the result is double precision once padded. An image larger
// than `origin_shape` is refused with a line on standard output (no result).
std::optional<cv::Mat> anti_cut_att(const std::string& input_filename = {}, const cv::Mat& input_img = {},
                                    const std::string& output_file_name = {},
                                    const std::optional<std::vector<int>>& origin_shape = std::nullopt);

}  // namespace tessivo::watermark_engine::att
