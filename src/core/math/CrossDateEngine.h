// Inside the cross-date engines: the pieces the straightforward engine and the fast engine
// share, the ranking of results and the fast engine's entry points. Not for callers outside
// src/core/math; they use VESKCrossDateMath.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/VESKCrossDateMath.h"
#include "settings/VESKOptions.h"

namespace vesk::cdengine {

// The numbering of positions without 0: 0-based index x becomes x+1 when x >= 0.
inline int32_t NoZero(int64_t x) { return static_cast<int32_t>(x >= 0 ? x + 1 : x); }

// The straightforward engine's steps, shared so that both engines compute a position's
// measures with the very same arithmetic.
TCrossDateSource PrepareWith(PDataSet ds, PDataSet sample, const TCrossDateOptions& o);
TCrossDateSource PrepareReference(PDataSet reference, PDataSet sample, const TCrossDateOptions& o);
void StartResult(const TCrossDateSource& s, const TCrossDateSource& r, TCrossDateResultValue& res);
bool Measure(const TCrossDateSource& s, const TCrossDateSource& r, int32_t p, int32_t q, int32_t n,
             TCrossDateResultValue& res, const TCrossDateOptions& o, bool thresholds);
// The acceptance tests of an all-positions comparison applied to fully computed measures.
bool PassesThresholds(const TCrossDateResultValue& res, const TCrossDateOptions& o, bool sampleIsChrono,
                      bool referenceIsChrono);
// (sum / k - 50 + 50 * sqrt(overlap / max overlap)) of the cross date index.
double CrossDateIndexBase(double glk, double standardSignatureGlk, double signatureStandardGlk,
                          double signatureSignatureGlk, int32_t agree, int32_t counted,
                          bool sampleIsChrono, bool referenceIsChrono, int32_t overlap,
                          int32_t maxOverlap, int32_t minSignaturesSGlk);
// sqrt(overlap / max overlap) of the cross date index.
double CrossDateIndexShare(int32_t overlap, int32_t maxOverlap);
// The base with the share given (the same arithmetic).
inline double CrossDateIndexBaseOfShare(double glk, double standardSignatureGlk, double signatureStandardGlk,
                                        double signatureSignatureGlk, int32_t agree, int32_t counted,
                                        bool sampleIsChrono, bool referenceIsChrono, double share,
                                        int32_t minSignaturesSGlk) {
  double sum = glk;
  int32_t k = 1;
  if (referenceIsChrono && counted > minSignaturesSGlk) {
    sum += standardSignatureGlk;
    ++k;
  }
  if (sampleIsChrono && agree > minSignaturesSGlk) {
    sum += signatureStandardGlk;
    ++k;
  }
  if (sampleIsChrono && referenceIsChrono && counted > minSignaturesSGlk) {
    sum += signatureSignatureGlk;
    ++k;
  }
  return sum / k - 50 + 50 * share;
}
// The cross date index of a base and the two t-values, with the very arithmetic of
// CrossDateIndexOf. For a base >= 0 it never falls when a t-value grows (every step is a
// correctly rounded operation that keeps order), so bounds of the t-values give bounds of
// the index.
inline double CrossDateIndexOfBase(double base, double tvBailliePilcher, double tvHollstein) {
  const double cdi = static_cast<double>(Round(base * (tvBailliePilcher + tvHollstein) / 2 / 10));
  return cdi < 0 ? 0 : cdi;
}

// Position k of an all-positions comparison: start indices, overlap and dates; false when
// the overlap minimums or the date restrictions reject it.
struct TPositionWindow {
  int64_t p = 0, q = 0, overlap = 0, dateBegin = 0, dateEnd = 0;
};
bool AllPositionsWindow(int64_t k, int64_t ls, int64_t lr, int64_t r0, const TCrossDateOptions& o,
                        TPositionWindow& w);
// The positions that AllPositionsWindow accepts form one run kFirst .. kLast; false when
// there is none.
bool AllPositionsRange(int64_t ls, int64_t lr, int64_t r0, const TCrossDateOptions& o, int64_t& kFirst,
                       int64_t& kLast);
void SetPositionFields(TCrossDateResultValue& res, int64_t k, int64_t ls, const TPositionWindow& w);

int32_t ReferenceCompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                                     bool append, const TCrossDateOptions& o);
int32_t FastCompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                                bool append, const TCrossDateOptions& o);
bool RunCrossDateJobFast(PDataStack sampleStack, const TIntegerArray& sampleIndices,
                         PDataStack referenceStack, const TIntegerArray& referenceIndices,
                         PAllCrossDateResults& results, TOperationResult& operationResult);

// Ranking. Entry j ranks before entry i when its key is greater: first by Primary, then by
// Secondary (only "CDI" sorting uses the second, the Glk).
struct TRankKey {
  double Primary = 0;
  double Secondary = 0;
};
inline bool RankBetter(const TRankKey& j, const TRankKey& i) {
  if (j.Primary != i.Primary) return j.Primary > i.Primary;
  return j.Secondary > i.Secondary;
}
TRankKey RankKeyOf(const TCrossDateResultValue& v, int32_t sorting);
// How many of n entries a group keeps in the mode of o.
size_t KeptCount(size_t n, const TCrossDateOptions& o);
// The indices of the first `kept` entries in the order the exchange passes leave them
// (place i receives, in turn, every later entry that ranks before its holder). Sorting 6
// keeps the list order. O(n log n) for any kept count.
std::vector<size_t> ExchangePassOrder(const std::vector<TRankKey>& keys, size_t kept, int32_t sorting);
// The exchange passes themselves, O(kept * n): the definition the above reproduces.
std::vector<size_t> ExchangePassOrderByPasses(const std::vector<TRankKey>& keys, size_t kept,
                                              int32_t sorting);

}  // namespace vesk::cdengine
