/*
 * Pins the seeded random helpers to exact, reproducible results, since a writer and a reader must
 * derive the same permutations from the same seed. The expected values are rebuilt from
 * std::mt19937 or from first principles wherever possible. random_strategy1 serves as the
 * reference for random_strategy2 and for block_permutations, whose tables are kept between calls.
 * The payload shuffle is checked both as a list of positions and as applied to values.
 */
#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "watermark_engine/seeded_random.h"

namespace tessivo::watermark_engine {
namespace {

// 5489 is the default seed of std::mt19937. Three calls on one generator also check how far each
// call advances it.
TEST(EngineMtRandomDouble, ReferenceValuesForSeed5489)
{
    std::mt19937 generator(5489);
    EXPECT_DOUBLE_EQ(mt_random_double(generator), 0.8147236863931789);
    EXPECT_DOUBLE_EQ(mt_random_double(generator), 0.9057919370756192);
    EXPECT_DOUBLE_EQ(mt_random_double(generator), 0.1269868162935061);
}

TEST(EngineRandomStrategy1, EveryRowIsAPermutation)
{
    const cv::Mat table = random_strategy1(1234, 50, 16);
    ASSERT_EQ(table.rows, 50);
    ASSERT_EQ(table.cols, 16);
    for (int k = 0; k < table.rows; ++k) {
        std::vector<int> row(table.ptr<int>(k), table.ptr<int>(k) + 16);
        std::sort(row.begin(), row.end());
        // Once sorted, a permutation of 0..15 equals its own indices; a duplicate or a gap would
        // shift some entry.
        for (int m = 0; m < 16; ++m)
            EXPECT_EQ(row[static_cast<std::size_t>(m)], m) << "row " << k;
    }
}

TEST(EngineRandomStrategy1, RowIsTheArgsortOfItsDraws)
{
    std::mt19937 generator(99);
    // Two rows of 16 draws: row k of the table ranks draws 16k to 16k + 15.
    std::vector<double> draws(32);
    for (double& d : draws)
        d = mt_random_double(generator);
    // Neighbouring entries must point to rising draws. If a row starts 5, 2, then draw 5 is the
    // smallest of that row and draw 2 the next.
    const cv::Mat table = random_strategy1(99, 2, 16);
    for (int k = 0; k < 2; ++k)
        for (int m = 1; m < 16; ++m)
            EXPECT_LT(draws[static_cast<std::size_t>(16 * k + table.at<int>(k, m - 1))],
                      draws[static_cast<std::size_t>(16 * k + table.at<int>(k, m))]);
}

TEST(EngineRandomStrategy1, RowsDoNotDependOnSize)
{
    const cv::Mat small = random_strategy1(42, 10, 16);
    const cv::Mat large = random_strategy1(42, 4800, 16);
    // The comparison gives a mask that is nonzero where elements differ, so a count of 0 means the
    // first ten rows are identical.
    EXPECT_EQ(cv::countNonZero(small != large.rowRange(0, 10)), 0);
}

TEST(EngineRandomStrategy1, SeedChangesThePermutations)
{
    const cv::Mat a = random_strategy1(42, 10, 16);
    const cv::Mat b = random_strategy1(43, 10, 16);
    EXPECT_GT(cv::countNonZero(a != b), 0);
}

TEST(EngineRandomStrategy2, RepeatsRowZeroOfStrategy1)
{
    const cv::Mat one = random_strategy1(7, 5, 16);
    const cv::Mat two = random_strategy2(7, 5, 16);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(cv::countNonZero(two.row(k) != one.row(0)), 0);
}

TEST(EngineBlockPermutations, MatchRandomStrategy1AndGrowWithoutChangingRows)
{
    const cv::Mat reference = random_strategy1(2024, 300, 16);
    const BlockPermutations small = block_permutations(2024, 20);
    const BlockPermutations large = block_permutations(2024, 300);
    // Asks for the short table again after the long one, to show that the earlier growth leaves
    // the first rows alone.
    const BlockPermutations again = block_permutations(2024, 20);
    for (int k = 0; k < 300; ++k)
        for (int m = 0; m < 16; ++m) {
            EXPECT_EQ(large.row(k)[m], reference.at<int>(k, m));
            // The two short tables were requested with 20 rows, so they are read no further.
            if (k < 20) {
                EXPECT_EQ(small.row(k)[m], reference.at<int>(k, m));
                EXPECT_EQ(again.row(k)[m], reference.at<int>(k, m));
            }
        }
}

// Sizes that creep up one after another (a read-back over recorded sizes)
// share one grown table instead of a copy each, and every row stays right.
TEST(EngineBlockPermutations, SmallGrowthsShareOneTable)
{
    const cv::Mat reference = random_strategy1(0x5eed2025, 500, 16);
    // No other test here uses this seed, so this request is the first to build its table.
    const BlockPermutations first = block_permutations(0x5eed2025, 300);
    const BlockPermutations grown = block_permutations(0x5eed2025, 301);
    const BlockPermutations near = block_permutations(0x5eed2025, 370);
    const BlockPermutations far = block_permutations(0x5eed2025, 500);
    // One row more than the first table forces a new one. That table must have room for 370 rows
    // but not for 500.
    EXPECT_NE(grown.table, first.table);
    EXPECT_EQ(near.table, grown.table);
    EXPECT_NE(far.table, near.table);
    // Includes the tables handed out before the later growths: they must remain readable and
    // unchanged.
    for (const BlockPermutations* table : {&first, &grown, &near, &far})
        for (int k = 0; k < table->rows; ++k)
            for (int m = 0; m < 16; ++m)
                ASSERT_EQ(table->row(k)[m], reference.at<int>(k, m)) << "row " << k << " of " << table->rows;
}

TEST(EnginePayloadShuffle, IsAPermutationThatDependsOnlyOnSeedAndLength)
{
    // Lengths 0 and 1 leave nothing to swap and must still return a list of that length.
    for (std::size_t n : {0u, 1u, 2u, 3u, 23u, 80u, 257u}) {
        const auto p = payload_shuffle_permutation(11, n);
        ASSERT_EQ(p.size(), n);
        std::vector<std::int64_t> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_EQ(sorted[k], static_cast<std::int64_t>(k));
        EXPECT_EQ(p, payload_shuffle_permutation(11, n));
    }
    EXPECT_NE(payload_shuffle_permutation(11, 80), payload_shuffle_permutation(12, 80));
}

TEST(EnginePayloadShuffle, UsesMaskedDrawsWithRejection)
{
    // Two elements: i = 1, mask 1, so j is the lowest bit of the first
    // output, and j = 0 swaps the two.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 generator(seed);
        const bool swapped = (generator() & 1u) == 0u;
        const auto p = payload_shuffle_permutation(seed, 2);
        EXPECT_EQ(p[0], swapped ? 1 : 0) << seed;
    }
    // Three elements: i = 2 takes draws & 3 until one is at most 2, then i = 1
    // takes the next draw & 1.
    std::mt19937 generator(77);
    std::uint32_t j2;
    do {
        // Masking with 3 can give 3, which is out of range for three elements. Drawing again,
        // instead of taking a remainder, keeps the positions equally likely.
        j2 = generator() & 3u;
    } while (j2 > 2);
    const std::uint32_t j1 = generator() & 1u;
    std::vector<std::int64_t> expected = {0, 1, 2};
    // The swaps run from the last position down. With j2 = 0 and j1 = 0 the list goes 0 1 2, then
    // 2 1 0, then 1 2 0.
    std::swap(expected[2], expected[j2]);
    std::swap(expected[1], expected[j1]);
    EXPECT_EQ(payload_shuffle_permutation(77, 3), expected);
}

TEST(EnginePayloadShuffle, ShuffleMovesValuesLikeThePositions)
{
    std::vector<int> values(40);
    // Each value is 100 plus its starting position, so it tells where it came from.
    std::iota(values.begin(), values.end(), 100);
    payload_shuffle(values, 5);
    // p[k] names the source of element k, not its destination: p[0] = 7 means that 107 now stands
    // first.
    const auto p = payload_shuffle_permutation(5, 40);
    for (std::size_t k = 0; k < 40; ++k)
        EXPECT_EQ(values[k], 100 + p[k]);
}

}  // namespace
}  // namespace tessivo::watermark_engine
