#pragma once
// The engine that hides a bit sequence in one image and reads it back: the
// image goes to YUV, each plane through a one-level Haar transform, and every
// whole 4x4 block of each approximation band carries one bit in the two
// largest singular values of its reordered DCT coefficients.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "watermark_engine/seeded_random.h"
#include "watermark_engine/task_pool.h"

namespace tessivo::watermark_engine {

// The fixed default of both seeds of the engine.
inline constexpr std::uint32_t DEFAULT_PASSWORD = 1;

// Memory one engine thread holds for its row strips (the input's rows as
// float samples and as YUV) while it transforms an image `width` pixels wide.
std::size_t strip_work_bytes(int width);

class WaterMarkCore {
public:
    explicit WaterMarkCore(std::uint32_t password_img = DEFAULT_PASSWORD, const std::string& mode = "common",
                           std::optional<int> processes = std::nullopt);

    // Lays the image out: H x W x 3 or x 4 (8-bit in practice; any depth is
    // taken at its value). A four-channel image with any alpha below 255
    // keeps its alpha plane for the result.
    void read_img_arr(const cv::Mat& img);
    void read_wm(std::vector<int> wm_bit);
    // Sets block_num, part_shape and block_index; CapacityError unless
    // wm_size < block_num.
    void init_block_index();

    // Marks the image: float32 H x W x 3 (B, G, R) clipped to 0..255, or
    // 8-bit H x W x 4 when an alpha plane was kept.
    cv::Mat embed();
    // The same image as 8-bit samples, each rounded to the nearest integer
    // (ties to even) as converting embed()'s result would, without holding
    // the float image; with an alpha plane kept, embed()'s own 8-bit image.
    cv::Mat embed_rounded();

    // One block operation (the 4x4 float32 block, a permutation of 0..15 and
    // the block's index); the engine itself runs them in place over the band.
    cv::Mat block_add_wm(const cv::Mat& block, const std::uint8_t* shuffler, int i) const;
    cv::Mat block_add_wm_slow(const cv::Mat& block, const std::uint8_t* shuffler, int i) const;
    cv::Mat block_add_wm_fast(const cv::Mat& block, const std::uint8_t* shuffler, int i) const;
    double block_get_wm(const cv::Mat& block, const std::uint8_t* shuffler) const;
    double block_get_wm_slow(const cv::Mat& block, const std::uint8_t* shuffler) const;
    double block_get_wm_fast(const cv::Mat& block, const std::uint8_t* shuffler) const;

    // wm_shape: the payload length, or dimensions whose product it is.
    std::vector<double> extract(const cv::Mat& img, const std::vector<int>& wm_shape);
    std::vector<double> extract(const cv::Mat& img, int wm_size);
    std::vector<bool> extract_with_kmeans(const cv::Mat& img, const std::vector<int>& wm_shape);
    std::vector<bool> extract_with_kmeans(const cv::Mat& img, int wm_size);
    // 3 x block_num (CV_64F) block estimates, row c for plane c (Y, U, V).
    cv::Mat extract_raw(const cv::Mat& img);
    // The same for an image handed over: its pixels are let go as soon as
    // they are laid out, when nothing else holds them (a scaled copy made
    // for this reading), instead of for the whole reading.
    cv::Mat extract_raw(cv::Mat&& img);
    std::vector<bool> extract_with_kmeans(cv::Mat&& img, int wm_size);
    std::vector<double> extract_avg(const cv::Mat& wm_block_bit) const;

    // The block (i, j) of plane c's block grid, a 4x4 view onto ca_block[c].
    cv::Mat block_view(int c, int i, int j) const;

    // Settings.
    std::pair<int, int> block_shape{4, 4};
    // When false, read_img_arr keeps neither the unmarked band `ca` nor the
    // detail bands `hvd` but a reference to the input (no copy), and embed
    // derives the details from it again strip by strip: the same marked
    // image with a third of the memory. The input must then stay unchanged
    // until the embedding is done; embed_rounded writes the marked image
    // over an 8-bit three-channel input's own pixels and returns it.
    bool keep_unmarked_bands = true;
    std::uint32_t password_img;
    double d1 = 36;
    double d2 = 20;
    bool fast_mode = false;

    // Layout of the image last read (see read_img_arr).
    std::pair<int, int> img_shape{0, 0};              // (H, W)
    std::pair<int, int> ca_shape{0, 0};               // (ca_h, ca_w)
    std::array<int, 4> ca_block_shape{0, 0, 4, 4};    // (rows, cols, 4, 4)
    cv::Mat alpha;                                    // alpha plane, or empty
    cv::Mat source;                                   // the input, without keep_unmarked_bands
    std::array<cv::Mat, 3> ca;                        // approximation bands (float32), ca_block after a read
    std::array<std::array<cv::Mat, 3>, 3> hvd;        // detail bands per plane
    std::array<cv::Mat, 3> ca_block;                  // separate copies that carry the marks
    std::array<cv::Mat, 3> ca_part;                   // block-covered part of ca_block after embed

    std::vector<int> wm_bit;
    int wm_size = 0;
    int block_num = 0;
    std::pair<int, int> part_shape{0, 0};
    std::vector<std::pair<int, int>> block_index;
    cv::Mat idx_shuffle;  // block_num x 16, CV_8U; row k permutes block k

    AutoPool pool;

private:
    void lay_out(const cv::Mat& img, bool for_marking);
    void load_permutations();
    cv::Mat estimate_laid_out_blocks();
    void mark_bands();
    // The marked image in `depth` (CV_32F, or CV_8U rounded), three channels.
    cv::Mat rebuild_image(int depth);
    cv::Mat with_alpha(const cv::Mat& marked) const;
    int strip_band_rows() const;
    std::size_t band_strip_count() const;
    std::size_t block_chunks() const;

    BlockPermutations permutations_;
};

}  // namespace tessivo::watermark_engine
