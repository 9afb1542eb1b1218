// The fast cross-date engine's prepared series (inside src/core/math only).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/CrossDateEngine.h"

namespace vesk::cdengine {

// Prefix sums of one value series: the sum and the sum of squares of any window in O(1).
struct TFastSeries {
  std::vector<int64_t> Sum, SumSquares;  // of the first i values
  std::vector<int16_t> Short;            // the values, when they all fit 16 bits
  int64_t MaxAbs = 0;
  void Build(const IntSeries& v);
};

// A series prepared once for every pair it takes part in.
struct TFastSource {
  TCrossDateSource Source;  // exactly what the straightforward engine compares
  TFastSeries Raw, BailliePilcher, Hollstein;
  std::vector<int8_t> Slope, Signature;
  std::vector<int32_t> ZeroSlopes, ZeroSignatures;  // zeros among the first i signs
  bool Eligible = false;  // sums fit exact 64-bit arithmetic
  int64_t MaxAbs() const { return std::max({Raw.MaxAbs, BailliePilcher.MaxAbs, Hollstein.MaxAbs}); }
  void Build();
};

// The source of ds; with a sample, the reference source with the sample taken out where the
// settings ask for it.
std::shared_ptr<const TFastSource> PrepareFastSource(PDataSet ds, PDataSet sample,
                                                     const TCrossDateOptions& o);

// The accepted positions of one pair in position order, each with the values the
// straightforward engine gives; only those that can be among the first `kept` entries of a
// group that holds them (all of them when kept is at least their number).
void FastPairResults(const TFastSource& sample, const TFastSource& reference,
                     const TCrossDateOptions& o, size_t kept, TCrossDateData& out);

}  // namespace vesk::cdengine
