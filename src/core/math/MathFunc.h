// Numeric helpers over integer ring-width series.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vesk {

// A series as the numeric routines see it: the low 32 bits of each value.
using IntSeries = std::vector<int32_t>;

// Nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int64_t Round(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

}  // namespace vesk
