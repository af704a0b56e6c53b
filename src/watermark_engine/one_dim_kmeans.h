#pragma once
// Two-centre clustering of one-dimensional values into hard bits.
#include <vector>

namespace tessivo::watermark_engine {

// Centres start at the minimum and the maximum; at most 300 rounds of
// threshold = midpoint, classes by "strictly above", centres = class means,
// ending once the midpoint moves by less than 1e-6. Result: value > threshold.
// All-equal inputs give all false. An empty input is a ValueError.
std::vector<bool> one_dim_kmeans(const std::vector<double>& inputs);

}  // namespace tessivo::watermark_engine
