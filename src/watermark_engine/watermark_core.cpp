/*
 * Hides bits in the 4x4 blocks of an image's one-level Haar approximation band and estimates them
 * again. lay_out converts the image to YUV and fills one band per channel; mark_bands changes its
 * blocks in place, and rebuild_image inverts the transform. Reading uses the same layout, then
 * estimate_laid_out_blocks gives one value per channel and block, and extract_avg averages the
 * repeats of each bit. The steps share ca_block, the shapes, block_num and wm_size as members, so
 * their order matters and one object serves one operation at a time. Within a step the pool's
 * tasks write separate rows or blocks and need no lock.
 */
#include "watermark_engine/watermark_core.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "utils/errors.h"
#include "watermark_engine/detail/block_kernels.h"
#include "watermark_engine/detail/number_text.h"
#include "watermark_engine/one_dim_kmeans.h"

namespace tessivo::watermark_engine {

namespace {

// Image pixels per strip of the colour conversion and the wavelet. Below
// 64K pixels OpenCV converts a strip in the calling thread instead of
// handing it to its own worker threads, which keeps mode "common" sequential
// and the thread pool free of nested parallelism.
constexpr int STRIP_PIXELS = 48 * 1024;
// Blocks per pool task: a multiple of the kernel batch, so that how blocks
// are grouped never depends on the pool.
constexpr std::size_t BLOCK_CHUNK = 64 * detail::BATCH;

// Refuses zero, NaN and infinity; a negative step passes. The callers test d1 only.
void check_step(double step, const char* name)
{
    if (step == 0.0 || !std::isfinite(step))
        throw ValueError(std::string("quantisation step ") + name + " must be a non-zero number");
}

std::size_t product_of(const std::vector<int>& wm_shape)
{
    if (wm_shape.empty())
        throw ValueError("wm_shape needed");
    long long product = 1;
    for (int n : wm_shape) {
        if (n < 0)
            throw ValueError("negative dimensions are not allowed");
        product *= n;
    }
    if (product == 0)
        throw ValueError("no watermark bits to extract");
    // The callers store the result in the int wm_size, so it has to fit one.
    if (product > 0x7fffffff)
        throw ValueError("watermark is too long");
    return static_cast<std::size_t>(product);
}

// Rows r0..r1 of the input as float32 YUV samples on the 0..255 scale.
void yuv_rows(const cv::Mat& input, int r0, int r1, cv::Mat& samples, cv::Mat& yuv)
{
    // The row range is a view and the conversion applies no scale, so only this strip is held as
    // float and 8-bit values keep their size. A fourth channel is dropped by the colour
    // conversion.
    input.rowRange(r0, r1).convertTo(samples, CV_32F);
    cv::cvtColor(samples, yuv, cv::COLOR_BGR2YUV);
}

// One band position of one plane: approximation and the three details.
struct HaarCell {
    // a is half the sum of the four samples, h compares top with bottom, v left with right, and d
    // the two diagonals.
    float a, h, v, d;
};

// The forward transform of the 2x2 cell of plane c at band column j, from
// two rows of interleaved YUV samples; a missing row or column is zeros.
HaarCell forward_haar(const float* top, const float* bottom, int j, int c, bool right_inside)
{
    // A cell spans two pixels of three samples each, hence 6 * j for its left pixel and 3 more for
    // the right one.
    const float a = top[6 * j + c];
    const float b = right_inside ? top[6 * j + 3 + c] : 0.0f;
    const float cc = bottom ? bottom[6 * j + c] : 0.0f;
    const float d = bottom && right_inside ? bottom[6 * j + 3 + c] : 0.0f;
    // Samples 10, 20 above 30, 40 give a = 50, h = -20, v = -10, d = 0. The same sums applied to
    // these four values return the samples, which is how rebuild_image inverts the step.
    return {((a + b) + (cc + d)) / 2, ((a + b) - (cc + d)) / 2, ((a - b) + (cc - d)) / 2,
            ((a - b) - (cc - d)) / 2};
}

}  // namespace

WaterMarkCore::WaterMarkCore(std::uint32_t password_img_, const std::string& mode, std::optional<int> processes)
    : password_img(password_img_), pool(mode, processes)
{
}

// Rounded up, so a last partial chunk gets its own task. block_num must have been set by
// init_block_index for the current image.
std::size_t WaterMarkCore::block_chunks() const
{
    return (static_cast<std::size_t>(block_num) + BLOCK_CHUNK - 1) / BLOCK_CHUNK;
}

namespace {

int band_rows_per_strip(int width)
{
    // A band row stands for two pixel rows. Width 1920 gives 49152 / 3840 = 12 band rows, so 24
    // pixel rows; width 100 would give 245 and is held to 64; widths above 24576 would give 0 and
    // get 1.
    return std::clamp(STRIP_PIXELS / (2 * std::max(1, width)), 1, 64);
}

}  // namespace

// Size of two three-channel float buffers of one full strip, like samples and yuv in the loops
// below. For width 1920 that is 2 * 24 * 1920 * 3 * 4 = 1105920 bytes.
std::size_t strip_work_bytes(int width)
{
    const std::size_t strip_pixels = std::size_t(2 * band_rows_per_strip(width)) * std::size_t(std::max(1, width));
    return 2 * strip_pixels * 3 * sizeof(float);
}

int WaterMarkCore::strip_band_rows() const
{
    return band_rows_per_strip(img_shape.second);
}

// Rounded up for a shorter last strip. Both shapes must already be those of the current image,
// which is why lay_out sets them before it starts the pool.
std::size_t WaterMarkCore::band_strip_count() const
{
    const int rows = strip_band_rows();
    return static_cast<std::size_t>((ca_shape.first + rows - 1) / rows);
}

void WaterMarkCore::read_img_arr(const cv::Mat& img)
{
    lay_out(img, true);
}

// Checks the input, sets the shapes and fills ca_block. With for_marking set it also keeps what
// rebuild_image needs for the details: the hvd bands when keep_unmarked_bands is on, otherwise a
// reference to the input.
void WaterMarkCore::lay_out(const cv::Mat& input, bool for_marking)
{
    // Cleared before the checks: embed picks its output form by whether alpha is empty and
    // rebuild_image its method by whether source is, so values of an earlier image must not
    // remain.
    alpha.release();
    source.release();
    if (input.dims != 2 || input.empty() || input.channels() == 1)
        throw ValueError("image array must have three dimensions (height x width x channels)");
    if (input.channels() != 3 && input.channels() != 4) {
        // Let the colour conversion reject the channel count with its own error.
        cv::Mat probe, yuv;
        input(cv::Rect(0, 0, 1, 1)).convertTo(probe, CV_32F);
        cv::cvtColor(probe, yuv, cv::COLOR_BGR2YUV);
    }
    // The fourth channel is kept only if some value lies below 255. A fully opaque image is
    // treated like one with three channels and gives a three-channel result.
    if (input.channels() == 4) {
        cv::Mat fourth;
        cv::extractChannel(input, fourth, 3);
        double lowest = 0;
        cv::minMaxLoc(fourth, &lowest);
        if (lowest < 255)
            alpha = fourth;
    }

    const int h = input.rows, w = input.cols;
    img_shape = {h, w};
    // Odd sizes round up, but only whole blocks count. A 101 x 67 image has a 51 x 34 band with 12
    // x 8 blocks; band rows 48..50 and columns 32..33 belong to no block and carry no bit.
    const int ca_h = (h + 1) / 2, ca_w = (w + 1) / 2;
    ca_shape = {ca_h, ca_w};
    ca_block_shape = {ca_h / 4, ca_w / 4, 4, 4};

    // Reading leaves the block grid unmarked, so it is the band itself there:
    // one array less per channel for every read-back attempt. A lean marking
    // keeps the grids only and derives the rest from the input again.
    const bool details = for_marking && keep_unmarked_bands;
    // Shares the caller's pixels without a copy, so they must stay unchanged until the image has
    // been rebuilt.
    if (for_marking && !keep_unmarked_bands)
        source = input;
    for (int c = 0; c < 3; ++c) {
        // After a reading, ca and ca_block share one buffer. It must be let go before a marking
        // that keeps details, or create would find the size right, keep the sharing, and the marks
        // would overwrite the unmarked band.
        if (!details || ca[c].data == ca_block[c].data)
            ca[c].release();
        ca_block[c].create(ca_h, ca_w, CV_32F);
        if (details)
            ca[c].create(ca_h, ca_w, CV_32F);
        else if (!for_marking)
            ca[c] = ca_block[c];
        // This view from an earlier marking would otherwise keep an old band buffer alive.
        ca_part[c].release();
        for (int d = 0; d < 3; ++d) {
            if (details)
                hvd[c][d].create(ca_h, ca_w, CV_32F);
            else
                hvd[c][d].release();
        }
    }

    const int strip_rows = strip_band_rows();
    // The buffers are local to the task, and each strip writes only its own band rows.
    pool.for_range(band_strip_count(), [&](std::size_t first, std::size_t last) {
        cv::Mat samples, yuv;
        for (std::size_t strip = first; strip < last; ++strip) {
            const int i0 = static_cast<int>(strip) * strip_rows;
            const int i1 = std::min(ca_h, i0 + strip_rows);
            // The last strip stops at the image edge: with h = 5 the band has 3 rows, and row 2
            // has image row 4 on top and nothing below.
            const int r0 = 2 * i0, r1 = std::min(h, 2 * i1);
            yuv_rows(input, r0, r1, samples, yuv);
            for (int i = i0; i < i1; ++i) {
                const float* top = yuv.ptr<float>(2 * i - r0);
                // The border row below an odd height is YUV zeros.
                const float* bottom = 2 * i + 1 < h ? yuv.ptr<float>(2 * i + 1 - r0) : nullptr;
                // Whole cells of two rows first, cell by cell with no tests,
                // when only the grids are filled; the rest goes through the
                // general loop below.
                const int whole = !details && bottom ? w / 2 : 0;
                // With w = 7 this handles columns 0..2 and leaves column 3, which lacks its right
                // pixel, to the general loop. With an even width nothing is left.
                if (whole > 0) {
                    float* grid[3] = {ca_block[0].ptr<float>(i), ca_block[1].ptr<float>(i),
                                      ca_block[2].ptr<float>(i)};
                    for (int j = 0; j < whole; ++j)
                        for (int c = 0; c < 3; ++c)
                            grid[c][j] = forward_haar(top + 6 * j, bottom + 6 * j, 0, c, true).a;
                }
                for (int c = 0; c < 3; ++c) {
                    float* copy_out = ca_block[c].ptr<float>(i);
                    float* a_out = details ? ca[c].ptr<float>(i) : nullptr;
                    float* h_out = details ? hvd[c][0].ptr<float>(i) : nullptr;
                    float* v_out = details ? hvd[c][1].ptr<float>(i) : nullptr;
                    float* d_out = details ? hvd[c][2].ptr<float>(i) : nullptr;
                    // Starts where the fast loop stopped. whole is 0 when details are kept or the
                    // bottom row is missing, and then the loop covers the full row.
                    for (int j = whole; j < ca_w; ++j) {
                        const HaarCell cell = forward_haar(top, bottom, j, c, 2 * j + 1 < w);
                        copy_out[j] = cell.a;
                        if (details) {
                            a_out[j] = cell.a;
                            h_out[j] = cell.h;
                            v_out[j] = cell.v;
                            d_out[j] = cell.d;
                        }
                    }
                }
            }
        }
    });
}

void WaterMarkCore::read_wm(std::vector<int> bits)
{
    wm_bit = std::move(bits);
    wm_size = static_cast<int>(wm_bit.size());
}

// Derives the block count from the shapes set by lay_out and compares it with wm_size, so both
// must be set first. Marking and reading both pass through here and so share one limit.
void WaterMarkCore::init_block_index()
{
    const int rows = ca_block_shape[0], cols = ca_block_shape[1];
    block_num = rows * cols;
    // There must be strictly fewer bits than blocks. A 512 x 512 image has a 256 x 256 band with
    // 64 x 64 = 4096 blocks and takes at most 4095 bits.
    if (!(wm_size < block_num)) {
        throw CapacityError("最多可嵌入" + detail::shortest_float_text(block_num / 1000.0) + "kb信息，多于水印的" +
                            detail::shortest_float_text(wm_size / 1000.0) + "kb信息，溢出");
    }
    part_shape = {4 * rows, 4 * cols};
    block_index.clear();
    block_index.reserve(static_cast<std::size_t>(block_num));
    // Row by row, so entry k is (k / cols, k % cols), the same numbering the marking and reading
    // loops compute for themselves.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            block_index.emplace_back(i, j);
}

void WaterMarkCore::load_permutations()
{
    permutations_ = block_permutations(password_img, block_num);
    // idx_shuffle is a header over the table in permutations_ with one row of 16 entries per
    // block. It owns nothing, so it is valid only while that table lives, and the const_cast means
    // nobody may write through it.
    if (block_num > 0)
        idx_shuffle = cv::Mat(block_num, 16, CV_8U, const_cast<std::uint8_t*>(permutations_.table->data()));
    else
        idx_shuffle = cv::Mat(0, 16, CV_8U);
}

cv::Mat WaterMarkCore::block_view(int c, int i, int j) const
{
    // cv::Rect takes x before y, so the block column comes first. The result is a view: writing to
    // it changes the band.
    return ca_block[static_cast<std::size_t>(c)](cv::Rect(4 * j, 4 * i, 4, 4));
}

// Writes the bits into ca_block in place, the same bits in each of the three channels.
void WaterMarkCore::mark_bands()
{
    // A reading leaves both the detail bands and source empty, so marking after an extract is
    // refused until read_img_arr is called again.
    if (img_shape.first == 0 || (hvd[0][0].empty() && source.empty()))
        throw RuntimeError("no image has been read for embedding");
    init_block_index();
    // Must come before the loops, which take block numbers modulo wm_size.
    if (wm_size == 0)
        throw ValueError("no watermark bits to embed");
    check_step(d1, "d1");
    load_permutations();

    const int cols = ca_block_shape[1];
    for (int c = 0; c < 3; ++c) {
        float* band = ca_block[c].ptr<float>(0);
        const std::size_t stride = ca_block[c].step1();
        // Tasks get chunk numbers, not block numbers. Channels follow one another, and within a
        // channel the tasks touch different blocks.
        pool.for_range(block_chunks(), [&](std::size_t first, std::size_t last) {
            float* corners[detail::BATCH];
            const std::uint8_t* shufflers[detail::BATCH];
            double bits[detail::BATCH];
            // The last chunk may be partly filled, so its end is cut to block_num; in the same way
            // count cuts the last batch.
            const std::size_t end = std::min(static_cast<std::size_t>(block_num), last * BLOCK_CHUNK);
            for (std::size_t k0 = first * BLOCK_CHUNK; k0 < end; k0 += detail::BATCH) {
                const int count = static_cast<int>(std::min<std::size_t>(detail::BATCH, end - k0));
                for (int b = 0; b < count; ++b) {
                    const std::size_t k = k0 + static_cast<std::size_t>(b);
                    // With 64 columns, block 100 is row 1, column 36, and its corner lies at band
                    // row 4, column 144.
                    const int i = static_cast<int>(k) / cols, j = static_cast<int>(k) % cols;
                    corners[b] = band + static_cast<std::size_t>(4 * i) * stride + static_cast<std::size_t>(4 * j);
                    // Fast mode passes no shuffle and a second step of 0; the reading side does
                    // the same, so fast_mode and the steps must match between marking and reading.
                    shufflers[b] = fast_mode ? nullptr : permutations_.row(static_cast<int>(k));
                    // The bits repeat over the blocks: with wm_size 100, block 250 carries bit 50.
                    // extract_avg relies on this spacing.
                    bits[b] = wm_bit[k % static_cast<std::size_t>(wm_size)];
                }
                detail::embed_blocks(corners, stride, shufflers, bits, count, d1, fast_mode ? 0.0 : d2);
            }
        });
        // A view of the area covered by whole blocks, already marked.
        ca_part[c] = ca_block[c](cv::Rect(0, 0, part_shape.second, part_shape.first));
    }
}

cv::Mat WaterMarkCore::rebuild_image(int depth)
{
    // Inverse wavelet of the marked bands (the rows and columns outside every
    // block kept their unmarked values), back to BGR, clipped to 0..255; an
    // 8-bit result is rounded strip by strip exactly as a whole conversion
    // of the float image would be. Without kept detail bands each strip of
    // the input is transformed again and rebuilt in place.
    const int h = img_shape.first, w = img_shape.second;
    const int ca_w = ca_shape.second;
    // source is set only by a marking without kept bands, so it tells which way the details are
    // obtained.
    const bool derive_details = !source.empty();
    // Each strip reads its own rows of the input before it writes them, so
    // 8-bit samples can go back into the input's buffer.
    const bool in_place = derive_details && depth == CV_8U && source.type() == CV_8UC3;
    // In place, the result shares its pixels with the array given to read_img_arr, so that array
    // becomes the marked image.
    cv::Mat result = in_place ? source : cv::Mat(h, w, CV_MAKETYPE(depth, 3));
    const int strip_rows = strip_band_rows();
    pool.for_range(band_strip_count(), [&](std::size_t first, std::size_t last) {
        cv::Mat samples, yuv, bgr;
        for (std::size_t strip = first; strip < last; ++strip) {
            const int i0 = static_cast<int>(strip) * strip_rows;
            // The same strip division as in lay_out, since both use strip_band_rows.
            const int i1 = std::min(ca_shape.first, i0 + strip_rows);
            const int r0 = 2 * i0, r1 = std::min(h, 2 * i1);
            if (derive_details)
                yuv_rows(source, r0, r1, samples, yuv);
            else
                yuv.create(r1 - r0, w, CV_32FC3);
            for (int i = i0; i < i1; ++i) {
                float* top = yuv.ptr<float>(2 * i - r0);
                float* bottom = 2 * i + 1 < h ? yuv.ptr<float>(2 * i + 1 - r0) : nullptr;
                // Whole cells of two rows first, cell by cell with no tests;
                // a border cell goes through the general loop below.
                const int whole = derive_details && bottom ? w / 2 : 0;
                if (whole > 0) {
                    const float* a_in[3] = {ca_block[0].ptr<float>(i), ca_block[1].ptr<float>(i),
                                            ca_block[2].ptr<float>(i)};
                    for (int j = 0; j < whole; ++j) {
                        float* t = top + 6 * j;
                        float* b = bottom + 6 * j;
                        for (int c = 0; c < 3; ++c) {
                            // All four samples are read into the cell before the assignments below
                            // overwrite them; only the approximation is replaced by the marked
                            // one.
                            const HaarCell cell = forward_haar(t, b, 0, c, true);
                            const float sa = a_in[c][j], sh = cell.h, sv = cell.v, sd = cell.d;
                            // Inverse of forward_haar. With a = 50, h = -20, v = -10, d = 0 this
                            // gives (30 - 10) / 2 = 10, the original top left sample. If marking
                            // raises a by 2, each of the four samples rises by 1.
                            t[c] = ((sa + sh) + (sv + sd)) / 2;
                            t[3 + c] = ((sa + sh) - (sv + sd)) / 2;
                            b[c] = ((sa - sh) + (sv - sd)) / 2;
                            b[3 + c] = ((sa - sh) - (sv - sd)) / 2;
                        }
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    const float* a_in = ca_block[c].ptr<float>(i);
                    const float* h_in = derive_details ? nullptr : hvd[c][0].ptr<float>(i);
                    const float* v_in = derive_details ? nullptr : hvd[c][1].ptr<float>(i);
                    const float* d_in = derive_details ? nullptr : hvd[c][2].ptr<float>(i);
                    for (int j = whole; j < ca_w; ++j) {
                        // At an odd width the last cell has no right pixel, and writing it would
                        // run past the row.
                        const bool right_inside = 2 * j + 1 < w;
                        HaarCell cell;
                        if (derive_details)
                            cell = forward_haar(top, bottom, j, c, right_inside);
                        else
                            cell = {0.0f, h_in[j], v_in[j], d_in[j]};
                        cell.a = a_in[j];
                        const float sa = cell.a, sh = cell.h, sv = cell.v, sd = cell.d;
                        top[6 * j + c] = ((sa + sh) + (sv + sd)) / 2;
                        if (right_inside)
                            top[6 * j + 3 + c] = ((sa + sh) - (sv + sd)) / 2;
                        // The row below an odd height exists only as assumed zeros, so its half of
                        // the inverse is not stored.
                        if (bottom) {
                            bottom[6 * j + c] = ((sa - sh) + (sv - sd)) / 2;
                            if (right_inside)
                                bottom[6 * j + 3 + c] = ((sa - sh) - (sv - sd)) / 2;
                        }
                    }
                }
            }
            cv::Mat out_rows = result.rowRange(r0, r1);
            // bgr then refers to the result's own rows. Size and type already fit, so cvtColor
            // writes straight into them without another buffer.
            if (depth == CV_32F)
                bgr = out_rows;
            cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR);
            if (depth == CV_32F) {
                // Marking can push samples outside the range, and a float result would keep them
                // there.
                for (int r = 0; r < bgr.rows; ++r) {
                    float* p = bgr.ptr<float>(r);
                    for (int x = 0; x < w * 3; ++x)
                        p[x] = std::min(255.0f, std::max(0.0f, p[x]));
                }
            } else {
                // Rounding saturates at 0 and 255: clipping first changes nothing.
                bgr.convertTo(out_rows, depth);
            }
        }
    });
    // mark_bands then finds neither source nor detail bands and throws until an image is read
    // again.
    if (in_place)
        source.release();  // marked now: nothing to derive a second embedding from
    return result;
}

// Joins the marked colours with the kept fourth channel into an 8-bit image. cv::merge needs equal
// depths, so alpha has to be 8-bit as well.
cv::Mat WaterMarkCore::with_alpha(const cv::Mat& marked) const
{
    const int h = marked.rows, w = marked.cols;
    cv::Mat bytes(h, w, CV_8UC3);
    for (int r = 0; r < h; ++r) {
        const float* p = marked.ptr<float>(r);
        std::uint8_t* q = bytes.ptr<std::uint8_t>(r);
        // rebuild_image has already clipped the values to 0..255, so the cast cannot overflow;
        // 199.9 becomes 199.
        for (int x = 0; x < w * 3; ++x)
            q[x] = static_cast<std::uint8_t>(p[x]);  // truncation toward zero
    }
    std::vector<cv::Mat> channels;
    cv::split(bytes, channels);
    channels.push_back(alpha);
    cv::Mat merged;
    cv::merge(channels, merged);
    return merged;
}

// Gives a three-channel float image, or an 8-bit one with four channels when the input had
// transparency.
cv::Mat WaterMarkCore::embed()
{
    mark_bands();
    cv::Mat result = rebuild_image(CV_32F);
    return alpha.empty() ? result : with_alpha(result);
}

cv::Mat WaterMarkCore::embed_rounded()
{
    // With transparency the result comes from with_alpha, so here the values are truncated and not
    // rounded.
    if (!alpha.empty())
        return embed();
    mark_bands();
    return rebuild_image(CV_8U);
}

// Marks a single block with the kernel settings of the current mode, for callers that hold one
// block instead of a whole image.
cv::Mat WaterMarkCore::block_add_wm(const cv::Mat& block, const std::uint8_t* shuffler, int i) const
{
    return fast_mode ? block_add_wm_fast(block, shuffler, i) : block_add_wm_slow(block, shuffler, i);
}

namespace {

// The conversion goes to a new array even when the block is float already, so the functions below
// never change the caller's block, which may be a view of the band.
cv::Mat float_block(const cv::Mat& block)
{
    CV_Assert(block.rows == 4 && block.cols == 4 && block.channels() == 1);
    cv::Mat copy;
    block.convertTo(copy, CV_32F);
    return copy;
}

}  // namespace

cv::Mat WaterMarkCore::block_add_wm_slow(const cv::Mat& block, const std::uint8_t* shuffler, int i) const
{
    if (wm_size == 0)
        throw ValueError("no watermark bits to embed");
    check_step(d1, "d1");
    cv::Mat out = float_block(block);
    // i is the block number and must not be negative; it selects the bit by the same modulo as in
    // mark_bands.
    detail::embed_block(out.ptr<float>(0), out.step1(), shuffler,
                        wm_bit[static_cast<std::size_t>(i) % static_cast<std::size_t>(wm_size)], d1, d2);
    return out;
}

cv::Mat WaterMarkCore::block_add_wm_fast(const cv::Mat& block, const std::uint8_t* /*shuffler*/, int i) const
{
    if (wm_size == 0)
        throw ValueError("no watermark bits to embed");
    check_step(d1, "d1");
    cv::Mat out = float_block(block);
    // A null shuffler and a second step of 0 select the fast form, the pair mark_bands passes in
    // fast mode.
    detail::embed_block(out.ptr<float>(0), out.step1(), nullptr,
                        wm_bit[static_cast<std::size_t>(i) % static_cast<std::size_t>(wm_size)], d1, 0.0);
    return out;
}

// Estimates the bit of one block. It must run in the mode and with the steps used for marking.
double WaterMarkCore::block_get_wm(const cv::Mat& block, const std::uint8_t* shuffler) const
{
    return fast_mode ? block_get_wm_fast(block, shuffler) : block_get_wm_slow(block, shuffler);
}

double WaterMarkCore::block_get_wm_slow(const cv::Mat& block, const std::uint8_t* shuffler) const
{
    check_step(d1, "d1");
    const cv::Mat b = float_block(block);
    return detail::estimate_block(b.ptr<float>(0), b.step1(), shuffler, d1, d2);
}

double WaterMarkCore::block_get_wm_fast(const cv::Mat& block, const std::uint8_t* /*shuffler*/) const
{
    check_step(d1, "d1");
    const cv::Mat b = float_block(block);
    return detail::estimate_block(b.ptr<float>(0), b.step1(), nullptr, d1, 0.0);
}

cv::Mat WaterMarkCore::extract_raw(const cv::Mat& img)
{
    // Reading needs only the approximation bands: the detail bands are not kept.
    lay_out(img, false);
    return estimate_laid_out_blocks();
}

// lay_out keeps no reference to the input when reading, so releasing it here frees the pixels
// before the estimation, provided no one else holds them.
cv::Mat WaterMarkCore::extract_raw(cv::Mat&& img)
{
    lay_out(img, false);
    img.release();
    return estimate_laid_out_blocks();
}

std::vector<bool> WaterMarkCore::extract_with_kmeans(cv::Mat&& img, int size)
{
    // Set before extract_raw, because init_block_index compares wm_size with the number of blocks.
    wm_size = static_cast<int>(product_of({size}));
    return one_dim_kmeans(extract_avg(extract_raw(std::move(img))));
}

// Returns a matrix with one row per channel and one column per block, holding the kernel's
// estimate for each. It reads the bands lay_out has just filled.
cv::Mat WaterMarkCore::estimate_laid_out_blocks()
{
    init_block_index();
    check_step(d1, "d1");
    // Needs the block_num that init_block_index has just computed.
    cv::Mat wm_block_bit = cv::Mat::zeros(3, block_num, CV_64F);
    load_permutations();
    const int cols = ca_block_shape[1];
    for (int c = 0; c < 3; ++c) {
        const float* band = ca_block[c].ptr<float>(0);
        const std::size_t stride = ca_block[c].step1();
        double* out = wm_block_bit.ptr<double>(c);
        pool.for_range(block_chunks(), [&](std::size_t first, std::size_t last) {
            const float* corners[detail::BATCH];
            const std::uint8_t* shufflers[detail::BATCH];
            const std::size_t end = std::min(static_cast<std::size_t>(block_num), last * BLOCK_CHUNK);
            for (std::size_t k0 = first * BLOCK_CHUNK; k0 < end; k0 += detail::BATCH) {
                const int count = static_cast<int>(std::min<std::size_t>(detail::BATCH, end - k0));
                for (int b = 0; b < count; ++b) {
                    const std::size_t k = k0 + static_cast<std::size_t>(b);
                    const int i = static_cast<int>(k) / cols, j = static_cast<int>(k) % cols;
                    corners[b] = band + static_cast<std::size_t>(4 * i) * stride + static_cast<std::size_t>(4 * j);
                    shufflers[b] = fast_mode ? nullptr : permutations_.row(static_cast<int>(k));
                }
                // Results go to the columns of this batch, so tasks write to separate parts of the
                // row.
                detail::estimate_blocks(corners, stride, shufflers, count, d1, fast_mode ? 0.0 : d2, out + k0);
            }
        });
    }
    return wm_block_bit;
}

// Averages what belongs to one bit over its repeats and all rows. The order stays that of the
// marked bits, so a shuffled payload comes out shuffled.
std::vector<double> WaterMarkCore::extract_avg(const cv::Mat& wm_block_bit) const
{
    if (wm_size <= 0)
        throw ValueError("no watermark bits to extract");
    CV_Assert(wm_block_bit.type() == CV_64F);
    const int columns = wm_block_bit.cols;
    std::vector<double> wm_avg(static_cast<std::size_t>(wm_size), 0.0);
    for (int k = 0; k < wm_size; ++k) {
        double sum = 0;
        int count = 0;
        for (int row = 0; row < wm_block_bit.rows; ++row) {
            const double* p = wm_block_bit.ptr<double>(row);
            // Repeats lie wm_size columns apart. With 3 bits and 8 blocks, bit 0 uses columns 0, 3
            // and 6, nine values over three channels, while bit 2 uses 2 and 5 and gets six.
            for (int col = k; col < columns; col += wm_size) {
                sum += p[col];
                ++count;
            }
        }
        // A bit beyond the last column has no value at all and becomes NaN instead of a division
        // by zero.
        wm_avg[static_cast<std::size_t>(k)] = count ? sum / count : std::nan("");
    }
    return wm_avg;
}

std::vector<double> WaterMarkCore::extract(const cv::Mat& img, const std::vector<int>& wm_shape)
{
    // Replaces the count set by read_wm, so read_wm must be called again before the next
    // embedding.
    wm_size = static_cast<int>(product_of(wm_shape));
    const cv::Mat wm_block_bit = extract_raw(img);
    return extract_avg(wm_block_bit);
}

std::vector<double> WaterMarkCore::extract(const cv::Mat& img, int size)
{
    return extract(img, std::vector<int>{size});
}

std::vector<bool> WaterMarkCore::extract_with_kmeans(const cv::Mat& img, const std::vector<int>& wm_shape)
{
    // Turns the averages into two classes instead of comparing them with a fixed limit here.
    return one_dim_kmeans(extract(img, wm_shape));
}

std::vector<bool> WaterMarkCore::extract_with_kmeans(const cv::Mat& img, int size)
{
    return one_dim_kmeans(extract(img, size));
}

}  // namespace tessivo::watermark_engine
