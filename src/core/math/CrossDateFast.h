// The fast cross-date engine's prepared series (inside src/core/math only).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "math/CrossDateEngine.h"

namespace vesk::cdengine {

// Prefix sums of one value series: the sum and the sum of squares of any window in O(1).
struct TFastSeries {
  std::vector<int64_t> Sum, SumSquares;  // of the first i values
  // The values, when they all fit 16 bits, with zeros before and behind (Values() points at
  // the first value): the kernels read whole chunks, and products of windows that run off the
  // series add nothing.
  std::vector<int16_t> Short;
  static constexpr size_t kZerosBefore = 16, kZerosBehind = 32;
  const int16_t* Values() const { return Short.data() + kZerosBefore; }
  int64_t MaxAbs = 0;
  void Build(const IntSeries& v);
};

// Signs as bit planes, 64 years to a word: bit i of Up is set where sign i is +1, of Down
// where it is -1 (neither: 0).
struct TSignPlanes {
  std::vector<uint64_t> Up, Down;
  void Build(const IntSeries& signs, size_t length);  // planes of at least `length` signs
};

// A sample's planes shifted by every s in 0..63 (sign i at bit s + i), so that a window of
// the sample meets the reference's plain words at word boundaries whatever the position.
struct TShiftedPlanes {
  int32_t Words = 0;  // per copy
  std::vector<uint64_t> Bits;  // [plane][shift][word]: slope up, slope down, signature up, down
  const uint64_t* Plane(int32_t plane, int32_t shift) const { return Bits.data() + Offset(plane, shift); }
  uint64_t* Plane(int32_t plane, int32_t shift) { return Bits.data() + Offset(plane, shift); }
  size_t Offset(int32_t plane, int32_t shift) const {
    return (static_cast<size_t>(plane) * 64 + static_cast<size_t>(shift)) * static_cast<size_t>(Words);
  }
};

// A series prepared once for every pair it takes part in.
struct TFastSource {
  TCrossDateSource Source;  // exactly what the straightforward engine compares
  TFastSeries Raw, BailliePilcher, Hollstein;
  TSignPlanes Slope, Signature;  // Signature: only for chronologies
  TShiftedPlanes Shifted;        // only for samples
  std::vector<int32_t> ZeroSlopes, ZeroSignatures;  // zeros among the first i signs
  bool Eligible = false;  // sums fit exact 64-bit arithmetic
  int64_t MaxAbs() const { return std::max({Raw.MaxAbs, BailliePilcher.MaxAbs, Hollstein.MaxAbs}); }
  void Build(bool asSample);
};

// The source of ds; with a sample, the reference source with the sample taken out where the
// settings ask for it. A sample's source also holds its shifted planes.
std::shared_ptr<const TFastSource> PrepareFastSample(PDataSet ds, const TCrossDateOptions& o);
std::shared_ptr<const TFastSource> PrepareFastReference(PDataSet ds, PDataSet sample,
                                                        const TCrossDateOptions& o);

// The ranking keys that entries of a shared group are known to reach: the `kept`-th best of
// the lower bounds of accepted entries, from any pair of the group. No entry ranked below it
// can be among the group's first `kept`, nor change their order, so pairs compared later
// skip such positions.
class TGroupFloor {
 public:
  explicit TGroupFloor(size_t kept) : kept_(kept) {}
  // False while fewer than `kept` keys are known.
  bool Get(TRankKey& floor) const;
  void Publish(const std::vector<TRankKey>& lows);

 private:
  size_t kept_;
  mutable std::mutex mutex_;
  std::vector<TRankKey> best_;  // a heap with the worst of the best on top
};

// The accepted positions of one pair in position order, each with the values the
// straightforward engine gives; only those that can be among the first `kept` entries of a
// group that holds them (all of them when kept is at least their number). With a group
// floor, positions below the floor are skipped and what the pair learns is published.
void FastPairResults(const TFastSource& sample, const TFastSource& reference,
                     const TCrossDateOptions& o, size_t kept, TCrossDateData& out,
                     TGroupFloor* group = nullptr);

// Counts of one window pair, as the straightforward measures count them (for the tests).
struct TSignCounts {
  int32_t Equal = 0, Half = 0;                  // Gleichlaeufigkeit of the slopes
  int32_t StandardSignature = 0;                // sample slopes agreeing with reference signatures
  int32_t SignatureStandard = 0;                // sample signatures agreeing with reference slopes
  int32_t SignatureSignature = 0;               // signatures agreeing
};
TSignCounts CountSignWindows(const TFastSource& sample, const TFastSource& reference, int32_t p,
                             int32_t q, int32_t m);
// The exact sum of products of two windows of n values, as the fast engine forms it.
int64_t FastCrossProduct(const TFastSeries& a, const IntSeries& av, int32_t pa, const TFastSeries& b,
                         const IntSeries& bv, int32_t pb, int32_t n);
// The same of a from pa against b from pb + j for j = 0 .. 3 at once; b's values before its
// first and behind its last count as 0 (pb may be as low as -3).
void FastCrossProducts4(const TFastSeries& a, const IntSeries& av, int32_t pa, const TFastSeries& b,
                        const IntSeries& bv, int32_t pb, int32_t n, int64_t out[4]);

}  // namespace vesk::cdengine
