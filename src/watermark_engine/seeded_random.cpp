#include "watermark_engine/seeded_random.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <mutex>
#include <numeric>

#include "utils/errors.h"

namespace tessivo::watermark_engine {

double mt_random_double(std::mt19937& generator)
{
    const std::uint32_t a = static_cast<std::uint32_t>(generator()) >> 5;
    const std::uint32_t b = static_cast<std::uint32_t>(generator()) >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

namespace {

// Fills `out` with the argsort of `width` fresh draws; ties keep index order.
template <class Index>
void draw_argsort_row(std::mt19937& generator, int width, std::vector<double>& values, Index* out)
{
    for (int m = 0; m < width; ++m)
        values[static_cast<std::size_t>(m)] = mt_random_double(generator);
    std::vector<int> order(static_cast<std::size_t>(width));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return values[static_cast<std::size_t>(x)] < values[static_cast<std::size_t>(y)]; });
    for (int m = 0; m < width; ++m)
        out[m] = static_cast<Index>(order[static_cast<std::size_t>(m)]);
}

void draw_argsort16(std::mt19937& generator, std::uint8_t* out)
{
    std::array<double, 16> values;
    for (double& v : values)
        v = mt_random_double(generator);
    // Insertion sort of the indices: small, stable and allocation-free.
    std::array<std::uint8_t, 16> order;
    for (int m = 0; m < 16; ++m) {
        int pos = m;
        while (pos > 0 && values[order[static_cast<std::size_t>(pos - 1)]] > values[static_cast<std::size_t>(m)]) {
            order[static_cast<std::size_t>(pos)] = order[static_cast<std::size_t>(pos - 1)];
            --pos;
        }
        order[static_cast<std::size_t>(pos)] = static_cast<std::uint8_t>(m);
    }
    std::copy(order.begin(), order.end(), out);
}

void check_sizes(int size, int block_shape)
{
    if (size < 0 || block_shape < 0)
        throw ValueError("negative dimensions are not allowed");
}

}  // namespace

cv::Mat random_strategy1(std::uint32_t seed, int size, int block_shape)
{
    check_sizes(size, block_shape);
    cv::Mat result(size, block_shape, CV_32S);
    std::mt19937 generator(seed);
    std::vector<double> values(static_cast<std::size_t>(block_shape));
    for (int k = 0; k < size; ++k)
        draw_argsort_row(generator, block_shape, values, result.ptr<int>(k));
    return result;
}

cv::Mat random_strategy2(std::uint32_t seed, int size, int block_shape)
{
    check_sizes(size, block_shape);
    cv::Mat result(size, block_shape, CV_32S);
    std::mt19937 generator(seed);
    std::vector<double> values(static_cast<std::size_t>(block_shape));
    std::vector<int> row(static_cast<std::size_t>(block_shape));
    draw_argsort_row(generator, block_shape, values, row.data());
    for (int k = 0; k < size; ++k)
        std::copy(row.begin(), row.end(), result.ptr<int>(k));
    return result;
}

std::vector<std::int64_t> payload_shuffle_permutation(std::uint32_t seed, std::size_t n)
{
    std::vector<std::int64_t> positions(n);
    std::iota(positions.begin(), positions.end(), std::int64_t{0});
    if (n < 2)
        return positions;
    std::mt19937 generator(seed);
    for (std::size_t i = n - 1; i >= 1; --i) {
        std::uint64_t mask = i;
        mask |= mask >> 1;
        mask |= mask >> 2;
        mask |= mask >> 4;
        mask |= mask >> 8;
        mask |= mask >> 16;
        mask |= mask >> 32;
        std::uint64_t j;
        do {
            j = static_cast<std::uint64_t>(generator()) & mask;
        } while (j > i);
        std::swap(positions[i], positions[static_cast<std::size_t>(j)]);
    }
    return positions;
}

BlockPermutations block_permutations(std::uint32_t seed, int size)
{
    check_sizes(size, 16);
    struct Entry {
        std::shared_ptr<const std::vector<std::uint8_t>> table;
        int rows = 0;
        std::mt19937 generator;  // positioned after the last row drawn
    };
    static std::mutex mutex;
    static std::map<std::uint32_t, Entry> cache;

    std::lock_guard lock(mutex);
    auto found = cache.find(seed);
    if (found == cache.end()) {
        // A handful of seeds at most stay cached.
        if (cache.size() >= 8)
            cache.clear();
        found = cache.emplace(seed, Entry{std::make_shared<std::vector<std::uint8_t>>(), 0, std::mt19937(seed)}).first;
    }
    Entry& entry = found->second;
    if (entry.rows < size) {
        // Rows depend only on the seed and their index: the table grows by
        // drawing on from where it stopped. Tables handed out earlier stay
        // untouched, since a grown table is a new copy. A table that grows
        // again takes a quarter more than asked for, so that images of
        // slightly different sizes in turn (a read-back over recorded sizes)
        // do not each hold a copy of their own.
        const long long headroom = entry.rows == 0 ? 0 : size / 4LL;
        const int rows =
            static_cast<int>(std::max<long long>(size, std::min<long long>(INT_MAX / 16, size + headroom)));
        auto table = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(rows) * 16);
        std::copy(entry.table->begin(), entry.table->end(), table->begin());
        for (int k = entry.rows; k < rows; ++k)
            draw_argsort16(entry.generator, table->data() + static_cast<std::size_t>(k) * 16);
        entry.table = std::move(table);
        entry.rows = rows;
    }
    return BlockPermutations{entry.table, size};
}

}  // namespace tessivo::watermark_engine
