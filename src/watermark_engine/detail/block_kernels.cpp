#include "watermark_engine/detail/block_kernels.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/core/hal/intrin.hpp>

namespace tessivo::watermark_engine::detail {

namespace {

struct DctMatrix {
    float c[4][4];
    DctMatrix()
    {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 4; ++k) {
            const double scale = k == 0 ? 0.5 : std::sqrt(0.5);
            for (int n = 0; n < 4; ++n)
                c[k][n] = static_cast<float>(scale * std::cos(pi * (2 * n + 1) * k / 8.0));
        }
    }
};

const DctMatrix& dct_matrix()
{
    static const DctMatrix matrix;
    return matrix;
}

constexpr int MAX_SWEEPS = 20;
// Columns count as orthogonal once their cosine is below this (float work).
constexpr float ORTHOGONALITY_TOL = 1e-6f;

using Lanes = cv::v_float32x4;
constexpr int LANES = Lanes::nlanes;
// Independent groups of lanes interleaved in one pass, to keep the long
// chains of square roots and divisions of several rotations in flight.
constexpr int GROUPS = BATCH / LANES;
static_assert(GROUPS * LANES == BATCH);

// Column j of a batch of 4x4 matrices: w[j][i] holds row i of column j for
// every lane.
struct BatchColumns {
    Lanes w[4][4];
};

// One-sided Jacobi over all lanes: rotates pairs of columns until every pair
// of every lane is orthogonal; the columns then are U * diag(s). The pairs
// (0,1)/(2,3), (0,2)/(1,3) and (0,3)/(1,2) are disjoint and run side by side.
// A lane only turns where its own columns call for it, and a lane that has
// converged stays exactly as it is, so its result does not depend on the
// other blocks of its batch.
void jacobi_batch(BatchColumns (&groups)[GROUPS])
{
    static constexpr int pairs[6][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {0, 3}, {1, 2}};
    const Lanes zero = cv::v_setzero_f32();
    const Lanes one = cv::v_setall_f32(1.0f);
    const Lanes minus_one = cv::v_setall_f32(-1.0f);
    const Lanes two = cv::v_setall_f32(2.0f);
    const Lanes tol_squared = cv::v_setall_f32(ORTHOGONALITY_TOL * ORTHOGONALITY_TOL);
    for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
        Lanes any_rotation = zero;
        for (int pair_index = 0; pair_index < 6; pair_index += 2) {
            for (int group = 0; group < GROUPS; ++group) {
                BatchColumns& m = groups[group];
                for (int half = 0; half < 2; ++half) {
                    const int p = pairs[pair_index + half][0], q = pairs[pair_index + half][1];
                    Lanes alpha = m.w[p][0] * m.w[p][0], beta = m.w[q][0] * m.w[q][0], gamma = m.w[p][0] * m.w[q][0];
                    for (int i = 1; i < 4; ++i) {
                        alpha += m.w[p][i] * m.w[p][i];
                        beta += m.w[q][i] * m.w[q][i];
                        gamma += m.w[p][i] * m.w[q][i];
                    }
                    const Lanes rotate = gamma * gamma > tol_squared * (alpha * beta);
                    any_rotation = any_rotation | rotate;
                    // Lanes that do not rotate divide by one instead of by zero.
                    const Lanes safe_gamma = cv::v_select(rotate, gamma, one);
                    const Lanes zeta = (beta - alpha) / (two * safe_gamma);
                    const Lanes sign = cv::v_select(zeta < zero, minus_one, one);
                    Lanes t = sign / (cv::v_abs(zeta) + cv::v_sqrt(one + zeta * zeta));
                    t = cv::v_select(rotate, t, zero);
                    const Lanes c = one / cv::v_sqrt(one + t * t);
                    const Lanes s = c * t;
                    for (int i = 0; i < 4; ++i) {
                        const Lanes wp = m.w[p][i], wq = m.w[q][i];
                        m.w[p][i] = cv::v_select(rotate, c * wp - s * wq, wp);
                        m.w[q][i] = cv::v_select(rotate, s * wp + c * wq, wq);
                    }
                }
            }
        }
        if (!cv::v_check_any(any_rotation))
            break;
    }
}

// DCT of the block and the gather g[m] = f[shuffler[m]] (no shuffler: none).
void load_shuffled(const float* top_left, std::size_t stride, const std::uint8_t* shuffler, float* g)
{
    float x[16];
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s)
            x[r * 4 + s] = top_left[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(s)];
    float f[16];
    dct4x4(x, f);
    if (shuffler) {
        for (int m = 0; m < 16; ++m)
            g[m] = f[shuffler[m]];
    } else {
        std::copy(f, f + 16, g);
    }
}

// Loads the gathered matrices of the batch as columns; unused lanes are zero.
void load_batch(const float* const* top_lefts, std::size_t stride, const std::uint8_t* const* shufflers, int count,
                float (&g)[BATCH][16], BatchColumns (&groups)[GROUPS])
{
    for (int b = 0; b < BATCH; ++b) {
        if (b < count)
            load_shuffled(top_lefts[b], stride, shufflers[b], g[b]);
        else
            std::fill(g[b], g[b] + 16, 0.0f);
    }
    for (int group = 0; group < GROUPS; ++group) {
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                float lanes[LANES];
                for (int l = 0; l < LANES; ++l)
                    lanes[l] = g[group * LANES + l][i * 4 + j];
                groups[group].w[j][i] = cv::v_load(lanes);
            }
        }
    }
}

// order = indices of the four values, largest first; ties keep index order.
void sort_descending_indices(const double* values, int* order)
{
    for (int m = 1; m < 4; ++m) {
        const int index = order[m];
        int pos = m;
        while (pos > 0 && values[order[pos - 1]] < values[index]) {
            order[pos] = order[pos - 1];
            --pos;
        }
        order[pos] = index;
    }
}

void sort_descending(double* s)
{
    for (int m = 1; m < 4; ++m) {
        const double value = s[m];
        int pos = m;
        while (pos > 0 && s[pos - 1] < value) {
            s[pos] = s[pos - 1];
            --pos;
        }
        s[pos] = value;
    }
}

double quantise(double value, double step, double bit)
{
    // Singular values are float32 quantities; the new level is stored as one.
    const double q = std::floor(static_cast<double>(static_cast<float>(value)) / step);
    return static_cast<double>(static_cast<float>((q + 0.25 + 0.5 * bit) * step));
}

// From the rotated columns of one lane: the two largest singular values with
// unit, mutually orthogonal left and right vectors, also where the block has
// repeated or zero singular values.
void top_two_triplets(const float (&w)[4][4], const float* g, double* s, double (&u)[2][4], double (&v)[2][4])
{
    double norms[4];
    int order[4] = {0, 1, 2, 3};
    for (int j = 0; j < 4; ++j) {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += static_cast<double>(w[j][i]) * w[j][i];
        norms[j] = std::sqrt(sum);
    }
    sort_descending_indices(norms, order);

    const double tiny = 1e-6 * std::max(norms[order[0]], 1.0);
    for (int k = 0; k < 2; ++k) {
        const int j = order[k];
        s[k] = norms[j];
        double* uk = u[k];
        bool usable = norms[j] > tiny;
        if (usable)
            for (int i = 0; i < 4; ++i)
                uk[i] = w[j][i] / norms[j];
        if (k == 1 && usable) {
            double dot = 0;
            for (int i = 0; i < 4; ++i)
                dot += uk[i] * u[0][i];
            double len = 0;
            for (int i = 0; i < 4; ++i) {
                uk[i] -= dot * u[0][i];
                len += uk[i] * uk[i];
            }
            len = std::sqrt(len);
            usable = len > 1e-3;
            if (usable)
                for (int i = 0; i < 4; ++i)
                    uk[i] /= len;
        }
        if (!usable) {
            // Any unit vector orthogonal to the ones before will do: the
            // block has no energy in this direction.
            if (k == 0) {
                for (int i = 0; i < 4; ++i)
                    uk[i] = i == 0 ? 1.0 : 0.0;
            } else {
                int axis = 0;
                for (int i = 1; i < 4; ++i)
                    if (std::fabs(u[0][i]) < std::fabs(u[0][axis]))
                        axis = i;
                double len = 0;
                for (int i = 0; i < 4; ++i) {
                    uk[i] = (i == axis ? 1.0 : 0.0) - u[0][axis] * u[0][i];
                    len += uk[i] * uk[i];
                }
                len = std::sqrt(len);
                for (int i = 0; i < 4; ++i)
                    uk[i] /= len;
            }
        }

        // The right vector: G^T u = s v. Where the block has no energy in
        // this direction any unit vector orthogonal to the ones before works.
        double* vk = v[k];
        double len = 0;
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int r = 0; r < 4; ++r)
                sum += static_cast<double>(g[r * 4 + c]) * uk[r];
            vk[c] = sum;
        }
        if (k == 1) {
            double dot = 0;
            for (int i = 0; i < 4; ++i)
                dot += vk[i] * v[0][i];
            for (int i = 0; i < 4; ++i)
                vk[i] -= dot * v[0][i];
        }
        for (int i = 0; i < 4; ++i)
            len += vk[i] * vk[i];
        len = std::sqrt(len);
        if (len > tiny) {
            for (int i = 0; i < 4; ++i)
                vk[i] /= len;
        } else {
            const double* previous = k == 1 ? v[0] : nullptr;
            int axis = 0;
            if (previous)
                for (int i = 1; i < 4; ++i)
                    if (std::fabs(previous[i]) < std::fabs(previous[axis]))
                        axis = i;
            double length = 0;
            for (int i = 0; i < 4; ++i) {
                vk[i] = (i == axis ? 1.0 : 0.0) - (previous ? previous[axis] * previous[i] : 0.0);
                length += vk[i] * vk[i];
            }
            length = std::sqrt(length);
            for (int i = 0; i < 4; ++i)
                vk[i] /= length;
        }
    }
}

}  // namespace

void dct4x4(const float* in, float* out)
{
    const auto& c = dct_matrix().c;
    float tmp[4][4];
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 4; ++n)
            tmp[k][n] = c[k][0] * in[0 * 4 + n] + c[k][1] * in[1 * 4 + n] + c[k][2] * in[2 * 4 + n] +
                        c[k][3] * in[3 * 4 + n];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            out[k * 4 + l] = tmp[k][0] * c[l][0] + tmp[k][1] * c[l][1] + tmp[k][2] * c[l][2] + tmp[k][3] * c[l][3];
}

void idct4x4(const float* in, float* out)
{
    const auto& c = dct_matrix().c;
    float tmp[4][4];
    for (int n = 0; n < 4; ++n)
        for (int l = 0; l < 4; ++l)
            tmp[n][l] = c[0][n] * in[0 * 4 + l] + c[1][n] * in[1 * 4 + l] + c[2][n] * in[2 * 4 + l] +
                        c[3][n] * in[3 * 4 + l];
    for (int n = 0; n < 4; ++n)
        for (int m = 0; m < 4; ++m)
            out[n * 4 + m] = tmp[n][0] * c[0][m] + tmp[n][1] * c[1][m] + tmp[n][2] * c[2][m] + tmp[n][3] * c[3][m];
}

void singular_values4x4(const double* g, double* s)
{
    // The batch kernel with this one matrix in its first lane.
    BatchColumns m[GROUPS];
    for (int group = 0; group < GROUPS; ++group)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                float lanes[LANES] = {};
                if (group == 0)
                    lanes[0] = static_cast<float>(g[i * 4 + j]);
                m[group].w[j][i] = cv::v_load(lanes);
            }
    jacobi_batch(m);
    for (int j = 0; j < 4; ++j) {
        float column[4][LANES];
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            cv::v_store(column[i], m[0].w[j][i]);
            sum += static_cast<double>(column[i][0]) * column[i][0];
        }
        s[j] = std::sqrt(sum);
    }
    sort_descending(s);
}

int quantised_bit(double value, double step)
{
    double remainder = std::fmod(value, step);
    if (remainder != 0.0 && (remainder < 0) != (step < 0))
        remainder += step;
    return remainder > step / 2 ? 1 : 0;
}

void embed_blocks(float* const* top_lefts, std::size_t stride, const std::uint8_t* const* shufflers,
                  const double* bits, int count, double d1, double d2)
{
    float g[BATCH][16];
    BatchColumns m[GROUPS];
    load_batch(top_lefts, stride, shufflers, count, g, m);
    // The rotated columns are U * diag(s); the right vectors follow from G^T U.
    jacobi_batch(m);

    float w_lanes[4][4][BATCH];
    for (int group = 0; group < GROUPS; ++group)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                cv::v_store(w_lanes[j][i] + group * LANES, m[group].w[j][i]);

    for (int b = 0; b < count; ++b) {
        float w[4][4];
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                w[j][i] = w_lanes[j][i][b];
        double s[2], u[2][4], v[2][4];
        top_two_triplets(w, g[b], s, u, v);

        // G' = U diag(s') V^T differs from G only in the two changed singular
        // values: G' = G + (s0' - s0) u0 v0^T + (s1' - s1) u1 v1^T.
        const double delta0 = quantise(s[0], d1, bits[b]) - s[0];
        const double delta1 = d2 != 0.0 ? quantise(s[1], d2, bits[b]) - s[1] : 0.0;
        float h[16];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                h[r * 4 + col] = static_cast<float>(g[b][r * 4 + col] + delta0 * u[0][r] * v[0][col] +
                                                    delta1 * u[1][r] * v[1][col]);
        float f[16];
        if (shufflers[b]) {
            for (int k = 0; k < 16; ++k)
                f[shufflers[b][k]] = h[k];
        } else {
            std::copy(h, h + 16, f);
        }
        float x[16];
        idct4x4(f, x);
        float* top_left = top_lefts[b];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                top_left[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(col)] = x[r * 4 + col];
    }
}

void estimate_blocks(const float* const* top_lefts, std::size_t stride, const std::uint8_t* const* shufflers,
                     int count, double d1, double d2, double* estimates)
{
    float g[BATCH][16];
    BatchColumns m[GROUPS];
    load_batch(top_lefts, stride, shufflers, count, g, m);
    jacobi_batch(m);

    float norms_sq[4][BATCH];
    for (int group = 0; group < GROUPS; ++group)
        for (int j = 0; j < 4; ++j) {
            Lanes sum = m[group].w[j][0] * m[group].w[j][0];
            for (int i = 1; i < 4; ++i)
                sum += m[group].w[j][i] * m[group].w[j][i];
            cv::v_store(norms_sq[j] + group * LANES, sum);
        }
    for (int b = 0; b < count; ++b) {
        double s[4];
        for (int j = 0; j < 4; ++j)
            s[j] = std::sqrt(static_cast<double>(norms_sq[j][b]));
        sort_descending(s);
        const int b0 = quantised_bit(s[0], d1);
        if (d2 == 0.0) {
            estimates[b] = b0;
            continue;
        }
        const int b1 = quantised_bit(s[1], d2);
        estimates[b] = (3.0 * b0 + 1.0 * b1) / 4.0;
    }
}

void embed_block(float* top_left, std::size_t stride, const std::uint8_t* shuffler, double bit, double d1,
                 double d2)
{
    embed_blocks(&top_left, stride, &shuffler, &bit, 1, d1, d2);
}

double estimate_block(const float* top_left, std::size_t stride, const std::uint8_t* shuffler, double d1,
                      double d2)
{
    double estimate = 0;
    estimate_blocks(&top_left, stride, &shuffler, 1, d1, d2, &estimate);
    return estimate;
}

}  // namespace tessivo::watermark_engine::detail
