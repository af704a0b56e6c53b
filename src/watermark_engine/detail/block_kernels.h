#pragma once
// Fixed-size kernels for one 4x4 block of a wavelet band: orthonormal DCT-II,
// coefficient reordering, singular values by one-sided Jacobi rotations and
// the quantisation of the two largest singular values. No allocation.
#include <cstddef>
#include <cstdint>

namespace tessivo::watermark_engine::detail {

// out = C * in * C^T (row-major 4x4), the orthonormal DCT-II.
void dct4x4(const float* in, float* out);
// out = C^T * in * C, its inverse.
void idct4x4(const float* in, float* out);

// Singular values of the row-major 4x4 matrix g, descending, computed in
// single precision by the same rotations as the batch kernels.
void singular_values4x4(const double* g, double* s);

// Blocks handled together by the batch kernels below (one per SIMD lane).
inline constexpr int BATCH = 8;

// Up to BATCH blocks at once: block b starts at top_lefts[b], its rows
// `stride` floats apart. A block's result does not depend on the others in
// its batch.
void embed_blocks(float* const* top_lefts, std::size_t stride, const std::uint8_t* const* shufflers,
                  const double* bits, int count, double d1, double d2);
void estimate_blocks(const float* const* top_lefts, std::size_t stride, const std::uint8_t* const* shufflers,
                     int count, double d1, double d2, double* estimates);

// Quantises the block at `top_left` (rows `stride` floats apart) in place:
// DCT, gather through `shuffler` (null: no reordering), move the largest
// singular value to (floor(s/d1) + 0.25 + 0.5*bit) * d1 and, when `d2` is not
// 0, the second largest likewise with d2; undo the reordering and invert the DCT.
void embed_block(float* top_left, std::size_t stride, const std::uint8_t* shuffler, double bit,
                 double d1, double d2);

// 1 when the floored remainder of value / step exceeds half a step, else 0.
int quantised_bit(double value, double step);

// The block's estimate: b0 = (s0 mod d1 > d1/2); with d2 = 0 just b0, else
// (3*b0 + b1)/4 with b1 = (s1 mod d2 > d2/2). `shuffler` null: no reordering.
double estimate_block(const float* top_left, std::size_t stride, const std::uint8_t* shuffler,
                      double d1, double d2);

}  // namespace tessivo::watermark_engine::detail
