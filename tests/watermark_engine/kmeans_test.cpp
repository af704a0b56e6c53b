/*
 * Pins how one_dim_kmeans splits a list of numbers into a low group (false) and a high group
 * (true). A table compares whole result vectors, and empty input must throw ValueError.
 */
#include <gtest/gtest.h>

#include "utils/errors.h"
#include "watermark_engine/one_dim_kmeans.h"

namespace tessivo::watermark_engine {
namespace {

TEST(EngineOneDimKmeans, Cases)
{
    struct Case {
        const char* name;
        std::vector<double> inputs;
        std::vector<bool> expected;
    };
    // Only values strictly above the threshold are true: in the last case 0.5 lies halfway between
    // 0 and 1 and stays false. For the same reason equal values, or a single one, give all false.
    const Case cases[] = {
        {"two values", {0.25, 0.75, 0.75, 0.25}, {false, true, true, false}},
        {"all equal", {0.5, 0.5, 0.5}, {false, false, false}},
        {"single", {1.0}, {false}},
        {"noisy", {0.1, 0.9, 0.2, 0.8, 0.55, 0.3}, {false, true, false, true, true, false}},
        {"skewed", {0.0, 0.05, 0.1, 0.15, 1.0}, {false, false, false, false, true}},
        {"value on the threshold is zero", {0.0, 0.5, 1.0}, {false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one_dim_kmeans(c.inputs), c.expected) << c.name;
}

TEST(EngineOneDimKmeans, EmptyInputIsAValueError)
{
    EXPECT_THROW(one_dim_kmeans({}), ValueError);
}

}  // namespace
}  // namespace tessivo::watermark_engine
