#pragma once
// Seeded draws of the engine: 53-bit doubles from MT19937, the per-block
// coefficient permutations and the payload-bit shuffle. Every operation starts
// its own generator, so results depend only on the seed and the sizes.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

namespace tessivo::watermark_engine {

// A uniform double in [0, 1) from two successive outputs a, b:
// ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
double mt_random_double(std::mt19937& generator);

// `size` rows of `block_shape` columns (CV_32S); row k is the argsort of the
// k-th group of `block_shape` doubles drawn from a generator seeded with `seed`.
cv::Mat random_strategy1(std::uint32_t seed, int size, int block_shape);
// `size` copies of row 0 of random_strategy1 with the same seed.
cv::Mat random_strategy2(std::uint32_t seed, int size, int block_shape);

// Fisher-Yates shuffle of positions n-1 .. 1 with masked 32-bit draws and
// rejection, from a generator seeded with `seed`: p[k] is the position whose
// element ends at k.
std::vector<std::int64_t> payload_shuffle_permutation(std::uint32_t seed, std::size_t n);

template <class T>
void payload_shuffle(std::vector<T>& values, std::uint32_t seed)
{
    const auto p = payload_shuffle_permutation(seed, values.size());
    std::vector<T> source = values;
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = source[static_cast<std::size_t>(p[k])];
}

// Permutations of the 16 coefficients of a 4x4 block, row k for block k.
// Tables are shared per seed and grown on demand: a row does not depend on
// how many rows were asked for.
struct BlockPermutations {
    std::shared_ptr<const std::vector<std::uint8_t>> table;  // rows * 16 entries
    int rows = 0;
    const std::uint8_t* row(int k) const { return table->data() + static_cast<std::size_t>(k) * 16; }
};
BlockPermutations block_permutations(std::uint32_t seed, int size);

}  // namespace tessivo::watermark_engine
