/*
 * Splits numbers into a low and a high group by moving a threshold to the midpoint of the two
 * group means until it settles. For {1, 2, 9} it goes from 5 to 5.25 and stays there, giving
 * false, false, true.
 */
#include "watermark_engine/one_dim_kmeans.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/errors.h"

namespace tessivo::watermark_engine {

std::vector<bool> one_dim_kmeans(const std::vector<double>& inputs)
{
    if (inputs.empty())
        throw ValueError("zero-size array to reduction operation minimum which has no identity");
    constexpr int MAX_ITERATIONS = 300;
    constexpr double E_TOL = 1e-6;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    double c0 = *std::min_element(inputs.begin(), inputs.end());
    double c1 = *std::max_element(inputs.begin(), inputs.end());
    double threshold = 0.0;
    for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
        threshold = (c0 + c1) / 2;
        double sum0 = 0, sum1 = 0;
        std::size_t n0 = 0, n1 = 0;
        for (double x : inputs) {
            if (x > threshold) {
                sum1 += x;
                ++n1;
            } else {
                sum0 += x;
                ++n0;
            }
        }
        // The mean of an empty class is undefined (NaN), and so is every
        // threshold after it: the stop test then never holds.
        c0 = n0 ? sum0 / static_cast<double>(n0) : nan;
        c1 = n1 ? sum1 / static_cast<double>(n1) : nan;
        if (std::fabs((c0 + c1) / 2 - threshold) < E_TOL) {
            // Take the midpoint of the means just computed, so the result follows the last centres
            // and not those the round began with.
            threshold = (c0 + c1) / 2;
            break;
        }
    }
    std::vector<bool> result(inputs.size());
    // Against a NaN threshold the comparison is false for every value, which is how all-equal
    // inputs end as all false.
    for (std::size_t k = 0; k < inputs.size(); ++k)
        result[k] = inputs[k] > threshold;
    return result;
}

}  // namespace tessivo::watermark_engine
