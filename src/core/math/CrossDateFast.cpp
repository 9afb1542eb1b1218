// The fast cross-date engine. Every series is prepared once; at a position the slope and
// signature agreements are counted 64 years to a word over bit planes, and the correlations
// come from exact integer sums (running sums of x and x², the cross products of the overlap
// in 64-bit integers). The straightforward engine computes the correlation in two
// floating-point passes whose rounding we cannot reproduce from sums, so every decision taken
// on a fast value carries a proven bound of the difference between the two; where a
// threshold, a rounded cross date index or a ranking lies inside that bound, the position is
// computed the straightforward way. Positions whose best possible ranking key lies below the
// keys that enough accepted entries already reach are skipped. Results handed out are always
// computed the straightforward way, so they are the same to the last bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "math/CrossDateEngine.h"
#include "math/CrossDateFast.h"
#include "model/VESKHeaderKeys.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VESK_X86_KERNELS 1
#endif

namespace vesk::cdengine {

namespace {

constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;  // unit round-off

// Series whose sums could leave exact 64-bit integer arithmetic go the straightforward way.
constexpr int64_t kMaxAbsValue = int64_t{1} << 26;
constexpr int64_t kMaxLength = int64_t{1} << 20;

// The planes of a sample's shifted copies.
enum TPlane { plSlopeUp, plSlopeDown, plSignatureUp, plSignatureDown };

}  // namespace

void TFastSeries::Build(const IntSeries& v) {
  const size_t n = v.size();
  Sum.assign(n + 1, 0);
  SumSquares.assign(n + 1, 0);
  MaxAbs = 0;
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = v[i];
    Sum[i + 1] = Sum[i] + x;
    SumSquares[i + 1] = SumSquares[i] + x * x;
    MaxAbs = std::max<int64_t>(MaxAbs, x < 0 ? -x : x);
  }
  Short.clear();
  if (MaxAbs < 32768) {
    Short.assign(kZerosBefore + n + kZerosBehind, 0);
    std::copy(v.begin(), v.end(), Short.begin() + kZerosBefore);
  }
}

void TSignPlanes::Build(const IntSeries& signs, size_t length) {
  const size_t words = std::max(signs.size(), length) / 64 + 1;
  Up.assign(words, 0);
  Down.assign(words, 0);
  for (size_t i = 0; i < signs.size(); ++i) {
    if (signs[i] > 0) Up[i / 64] |= uint64_t{1} << (i % 64);
    if (signs[i] < 0) Down[i / 64] |= uint64_t{1} << (i % 64);
  }
}

void TFastSource::Build(bool asSample) {
  const size_t n = Source.Values.size();
  Raw.Build(Source.Values);
  BailliePilcher.Build(Source.BailliePilcher);
  Hollstein.Build(Source.Hollstein);
  Slope.Build(Source.Slope, n);
  ZeroSlopes.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) ZeroSlopes[i + 1] = ZeroSlopes[i] + (Source.Slope[i] == 0 ? 1 : 0);
  const size_t ns = Source.SignatureSlope.size();
  Signature.Build(Source.SignatureSlope, n);  // all 0 for a series without signatures
  ZeroSignatures.assign(ns + 1, 0);
  for (size_t i = 0; i < ns; ++i)
    ZeroSignatures[i + 1] = ZeroSignatures[i] + (Source.SignatureSlope[i] == 0 ? 1 : 0);
  const int64_t maxAbs = MaxAbs();
  Eligible = static_cast<int64_t>(n) <= kMaxLength && maxAbs <= kMaxAbsValue &&
             static_cast<double>(n) * static_cast<double>(maxAbs) * static_cast<double>(maxAbs) < 4.0e18 &&
             (!Source.IsChrono || ns == n);
  Shifted = {};
  if (asSample && Eligible) {
    // Sign i of a copy with shift s sits at bit s + i; the last bit used is 63 + n - 1.
    const int32_t planes = Source.IsChrono ? 4 : 2;
    Shifted.Words = static_cast<int32_t>((n + 63) / 64 + 1);
    Shifted.Bits.assign(static_cast<size_t>(4) * 64 * static_cast<size_t>(Shifted.Words), 0);
    for (int32_t plane = 0; plane < planes; ++plane) {
      const IntSeries& signs = plane < 2 ? Source.Slope : Source.SignatureSlope;
      const int32_t wanted = plane % 2 == 0 ? 1 : -1;
      for (int32_t shift = 0; shift < 64; ++shift) {
        uint64_t* bits = Shifted.Plane(plane, shift);
        for (size_t i = 0; i < n; ++i)
          if (signs[i] == wanted) bits[(shift + i) / 64] |= uint64_t{1} << ((shift + i) % 64);
      }
    }
  }
}

std::shared_ptr<const TFastSource> PrepareFastSample(PDataSet ds, const TCrossDateOptions& o) {
  auto f = std::make_shared<TFastSource>();
  f->Source = PrepareWith(ds, nullptr, o);
  f->Build(true);
  return f;
}

std::shared_ptr<const TFastSource> PrepareFastReference(PDataSet ds, PDataSet sample,
                                                        const TCrossDateOptions& o) {
  auto f = std::make_shared<TFastSource>();
  f->Source = sample ? PrepareReference(ds, sample, o) : PrepareWith(ds, nullptr, o);
  f->Build(false);
  return f;
}

bool TGroupFloor::Get(TRankKey& floor) const {
  std::lock_guard lock(mutex_);
  if (kept_ == 0 || best_.size() < kept_) return false;
  floor = best_.front();
  return true;
}

void TGroupFloor::Publish(const std::vector<TRankKey>& lows) {
  std::lock_guard lock(mutex_);
  for (const TRankKey& k : lows) {
    if (best_.size() < kept_) {
      best_.push_back(k);
      std::push_heap(best_.begin(), best_.end(), RankBetter);
    } else if (!best_.empty() && RankBetter(k, best_.front())) {
      std::pop_heap(best_.begin(), best_.end(), RankBetter);
      best_.back() = k;
      std::push_heap(best_.begin(), best_.end(), RankBetter);
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Sign agreements over bit planes
// ---------------------------------------------------------------------------

struct TWordCounts {
  int32_t EqualNonZero = 0, BothZero = 0;  // slopes equal and not 0; slopes both 0
  int32_t StandardSignature = 0, SignatureStandard = 0, SignatureSignature = 0;
};

// The sample's intervals p+1 .. p+m against the reference's q+1 .. q+m. With d = q - p and
// the copy of shift s = d mod 64, sample sign x sits at copy bit x + s and meets reference
// sign x + d, which sits at the same bit of reference word (copy word + (d - s) / 64). The
// window is copy bits s+p+1 .. s+p+m; the first and the last word are masked to it.
// The planes of one window pair.
struct TWordPlanes {
  const uint64_t *SampleUp, *SampleDown, *SampleSignatureUp, *SampleSignatureDown;
  const uint64_t *Up, *Down, *SignatureUp, *SignatureDown;  // the reference's
};

template <bool kSlopes, bool kStandardSignature, bool kSignatureStandard, bool kSignatureSignature>
__attribute__((always_inline)) inline void CountWord(TWordCounts& c, const TWordPlanes& w, int64_t i, int64_t j,
                                                     uint64_t mask) {
  if (kSlopes || kStandardSignature) {
    const uint64_t a = w.SampleUp[i], b = w.SampleDown[i];
    if (kSlopes) {
      const uint64_t e = w.Up[j], f = w.Down[j];
      c.EqualNonZero += std::popcount(((a & e) | (b & f)) & mask);
      c.BothZero += std::popcount(~(a | b | e | f) & mask);
    }
    if (kStandardSignature)
      c.StandardSignature += std::popcount(((a & w.SignatureUp[j]) | (b & w.SignatureDown[j])) & mask);
  }
  if (kSignatureStandard || kSignatureSignature) {
    const uint64_t a = w.SampleSignatureUp[i], b = w.SampleSignatureDown[i];
    if (kSignatureStandard) c.SignatureStandard += std::popcount(((a & w.Up[j]) | (b & w.Down[j])) & mask);
    if (kSignatureSignature)
      c.SignatureSignature += std::popcount(((a & w.SignatureUp[j]) | (b & w.SignatureDown[j])) & mask);
  }
}

// The sample's intervals p+1 .. p+m against the reference's q+1 .. q+m. With d = q - p and
// the copy of shift s = d mod 64, sample sign x sits at copy bit x + s and meets reference
// sign x + d, which sits at the same bit of reference word (copy word + (d - s) / 64). The
// window is copy bits s+p+1 .. s+p+m; the first and the last word are masked to it.
template <bool kSlopes, bool kStandardSignature, bool kSignatureStandard, bool kSignatureSignature>
__attribute__((always_inline)) inline TWordCounts CountWordsBody(const TFastSource& s, const TFastSource& r,
                                                                int32_t p, int32_t q, int32_t m) {
  TWordCounts c;
  const int64_t d = static_cast<int64_t>(q) - p;
  const int32_t shift = static_cast<int32_t>(d & 63);
  const int64_t base = (d - shift) / 64;
  const int64_t lo = shift + static_cast<int64_t>(p) + 1, hi = shift + static_cast<int64_t>(p) + m;
  const int64_t i0 = lo >> 6, i1 = hi >> 6;
  const uint64_t firstMask = ~uint64_t{0} << (lo & 63), lastMask = ~uint64_t{0} >> (63 - (hi & 63));
  const TWordPlanes w{s.Shifted.Plane(plSlopeUp, shift),       s.Shifted.Plane(plSlopeDown, shift),
                      s.Shifted.Plane(plSignatureUp, shift),   s.Shifted.Plane(plSignatureDown, shift),
                      r.Slope.Up.data(),                       r.Slope.Down.data(),
                      r.Signature.Up.data(),                   r.Signature.Down.data()};
  constexpr auto count = CountWord<kSlopes, kStandardSignature, kSignatureStandard, kSignatureSignature>;
  if (i0 == i1) {
    count(c, w, i0, i0 + base, firstMask & lastMask);
    return c;
  }
  count(c, w, i0, i0 + base, firstMask);
  for (int64_t i = i0 + 1; i < i1; ++i) count(c, w, i, i + base, ~uint64_t{0});
  count(c, w, i1, i1 + base, lastMask);
  return c;
}

#ifdef VESK_X86_KERNELS
// The same with the processor's population count where it has one.
template <bool kSlopes, bool kStandardSignature, bool kSignatureStandard, bool kSignatureSignature>
__attribute__((target("popcnt"))) TWordCounts CountWordsPopcnt(const TFastSource& s, const TFastSource& r,
                                                              int32_t p, int32_t q, int32_t m) {
  return CountWordsBody<kSlopes, kStandardSignature, kSignatureStandard, kSignatureSignature>(s, r, p, q, m);
}

bool HavePopcnt() {
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
  return have;
}
#endif

using TCountWords = TWordCounts (*)(const TFastSource&, const TFastSource&, int32_t, int32_t, int32_t);

template <bool kSlopes, bool kStandardSignature, bool kSignatureStandard, bool kSignatureSignature>
TWordCounts CountWordsPlain(const TFastSource& s, const TFastSource& r, int32_t p, int32_t q, int32_t m) {
  return CountWordsBody<kSlopes, kStandardSignature, kSignatureStandard, kSignatureSignature>(s, r, p, q, m);
}

template <bool kStandardSignature, bool kSignatureStandard, bool kSignatureSignature>
TCountWords CountWordsFor() {
#ifdef VESK_X86_KERNELS
  if (HavePopcnt()) return CountWordsPopcnt<true, kStandardSignature, kSignatureStandard, kSignatureSignature>;
#endif
  return CountWordsPlain<true, kStandardSignature, kSignatureStandard, kSignatureSignature>;
}

// The counts a pair needs: the slopes always, the signatures of the chronologies among the two.
TCountWords CountWordsFor(bool sampleIsChrono, bool referenceIsChrono) {
  if (sampleIsChrono && referenceIsChrono) return CountWordsFor<true, true, true>();
  if (referenceIsChrono) return CountWordsFor<true, false, false>();
  if (sampleIsChrono) return CountWordsFor<false, true, false>();
  return CountWordsFor<false, false, false>();
}

// ---------------------------------------------------------------------------
// Sums of products over an overlap, exact in integers
// ---------------------------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VESK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_VECTOR_CLONES
#endif

VESK_VECTOR_CLONES
int64_t DotProduct(const int32_t* a, const int32_t* b, int32_t n) {
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += static_cast<int64_t>(a[i]) * b[i];
  return sum;
}

int64_t DotProduct16Plain(const int16_t* a, const int16_t* b, int32_t n) {
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += static_cast<int32_t>(a[i]) * b[i];
  return sum;
}

#ifdef VESK_X86_KERNELS
alignas(32) const int16_t kTailMask[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// Multiply-add of 16-bit pairs into 32-bit lanes, each lane taking at most `block` chunks
// of 16 values (so its sum stays below 2^31) before it is added into 64-bit lanes. Reads
// whole chunks: the values behind n must be readable (the series carry 16 zeros); the
// values of a behind n are masked to 0.
__attribute__((target("avx2"))) inline __m256i Widened(__m256i total, __m256i acc) {
  total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(acc)));
  return _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(acc, 1)));
}

__attribute__((target("avx2"))) inline __m256i MultiplyAdd(__m256i acc, const int16_t* a, const int16_t* b) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  return _mm256_add_epi32(acc, _mm256_madd_epi16(x, y));
}

// The last 1..15 values of a chunk, the values of a behind them masked to 0.
__attribute__((target("avx2"))) inline __m256i MultiplyAddTail(__m256i acc, const int16_t* a, const int16_t* b,
                                                               int32_t rest) {
  const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailMask + 16 - rest));
  const __m256i x = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), mask);
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  return _mm256_add_epi32(acc, _mm256_madd_epi16(x, y));
}

// Multiply-add of 16-bit pairs into 32-bit lanes, each lane taking at most `block` chunks
// of 16 values (so its sum stays below 2^31) before it is added into 64-bit lanes. Reads
// whole chunks: the values behind n must be readable (the series carry zeros behind).
__attribute__((target("avx2"))) int64_t DotProduct16Avx2(const int16_t* a, const int16_t* b, int32_t n,
                                                          int64_t block) {
  __m256i total = _mm256_setzero_si256();
  const int64_t chunks = (n + 15) / 16;
  if (chunks <= block) {
    // Two lanes sets, together never more than `block` chunks a lane.
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
      acc0 = MultiplyAdd(acc0, a + i, b + i);
      acc1 = MultiplyAdd(acc1, a + i + 16, b + i + 16);
    }
    if (i + 16 <= n) {
      acc0 = MultiplyAdd(acc0, a + i, b + i);
      i += 16;
    }
    if (i < n) acc1 = MultiplyAddTail(acc1, a + i, b + i, n - i);
    total = Widened(total, _mm256_add_epi32(acc0, acc1));
  } else {
    const int32_t whole = n & ~15;
    int32_t i = 0;
    int64_t taken = 0;
    __m256i acc = _mm256_setzero_si256();
    for (; i < whole; i += 16) {
      if (taken == block) {
        total = Widened(total, acc);
        acc = _mm256_setzero_si256();
        taken = 0;
      }
      acc = MultiplyAdd(acc, a + i, b + i);
      ++taken;
    }
    if (i < n) {
      if (taken == block) {
        total = Widened(total, acc);
        acc = _mm256_setzero_si256();
      }
      acc = MultiplyAddTail(acc, a + i, b + i, n - i);
    }
    total = Widened(total, acc);
  }
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  return _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
}

// The sums of a against b from 0, 1, 2 and 3 at once (one load of a for four products);
// the same lane bound as above.
__attribute__((target("avx2"))) void DotProducts16x4Avx2(const int16_t* a, const int16_t* b, int32_t n,
                                                          int64_t out[4]) {
  __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    for (int j = 0; j < 4; ++j)
      acc[j] = _mm256_add_epi32(
          acc[j], _mm256_madd_epi16(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + j))));
  }
  if (i < n) {
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailMask + 16 - (n - i)));
    const __m256i x = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), mask);
    for (int j = 0; j < 4; ++j)
      acc[j] = _mm256_add_epi32(
          acc[j], _mm256_madd_epi16(x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + j))));
  }
  for (int j = 0; j < 4; ++j) {
    const __m256i total = Widened(_mm256_setzero_si256(), acc[j]);
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    out[j] = _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
  }
}

bool HaveAvx2() {
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return have;
}
#endif

}  // namespace

namespace {

// The sums of products of one pair of series, with the kernel their values allow.
class TProducts {
 public:
  TProducts(const TFastSeries& a, const IntSeries& av, const TFastSeries& b, const IntSeries& bv)
      : a32_(av.data()), b32_(bv.data()), lengthB_(static_cast<int32_t>(bv.size())) {
    if (a.Short.empty() || b.Short.empty()) return;
    a16_ = a.Values();
    b16_ = b.Values();
#ifdef VESK_X86_KERNELS
    if (HaveAvx2()) {
      // A lane adds two products of at most MaxAbs_a * MaxAbs_b per chunk.
      const int64_t pair = 2 * a.MaxAbs * b.MaxAbs;
      block_ = pair == 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::max() / pair;
      vector_ = true;
    }
#endif
  }
  // The sums of a from pa against b from pb, pb+1, pb+2 and pb+3, each over n values.
  // pb may lie up to 3 before the reference, and pb + 3 + n up to 3 behind it: those values
  // count as 0.
  void Four(int32_t pa, int32_t pb, int32_t n, int64_t out[4]) const {
#ifdef VESK_X86_KERNELS
    if (vector_ && n > 0 && (n + 15) / 16 <= block_) return DotProducts16x4Avx2(a16_ + pa, b16_ + pb, n, out);
#endif
    if (a16_) {
      for (int j = 0; j < 4; ++j) out[j] = DotProduct16Plain(a16_ + pa, b16_ + pb + j, n);
      return;
    }
    // 32-bit values carry no zeros around them: only the part on the reference.
    for (int j = 0; j < 4; ++j) {
      const int32_t from = std::max(0, -(pb + j)), to = std::min(n, lengthB_ - (pb + j));
      out[j] = to > from ? DotProduct(a32_ + pa + from, b32_ + pb + j + from, to - from) : 0;
    }
  }
  int64_t operator()(int32_t pa, int32_t pb, int32_t n) const {
    if (n <= 0) return 0;
#ifdef VESK_X86_KERNELS
    if (vector_) return DotProduct16Avx2(a16_ + pa, b16_ + pb, n, block_);
#endif
    if (a16_) return DotProduct16Plain(a16_ + pa, b16_ + pb, n);
    return DotProduct(a32_ + pa, b32_ + pb, n);
  }

 private:
  const int32_t *a32_, *b32_;
  int32_t lengthB_;
  const int16_t *a16_ = nullptr, *b16_ = nullptr;
  int64_t block_ = 0;
  bool vector_ = false;
};

}  // namespace

int64_t FastCrossProduct(const TFastSeries& a, const IntSeries& av, int32_t pa, const TFastSeries& b,
                         const IntSeries& bv, int32_t pb, int32_t n) {
  return TProducts(a, av, b, bv)(pa, pb, n);
}

void FastCrossProducts4(const TFastSeries& a, const IntSeries& av, int32_t pa, const TFastSeries& b,
                        const IntSeries& bv, int32_t pb, int32_t n, int64_t out[4]) {
  TProducts(a, av, b, bv).Four(pa, pb, n, out);
}

TSignCounts CountSignWindows(const TFastSource& s, const TFastSource& r, int32_t p, int32_t q, int32_t m) {
  TSignCounts out;
  if (m <= 0) return out;
  const TWordCounts c = CountWordsFor<true, true, true>()(s, r, p, q, m);
  const int32_t za = s.ZeroSlopes[p + 1 + m] - s.ZeroSlopes[p + 1];
  const int32_t zb = r.ZeroSlopes[q + 1 + m] - r.ZeroSlopes[q + 1];
  out.Equal = c.EqualNonZero + c.BothZero;
  out.Half = za + zb - 2 * c.BothZero;
  out.StandardSignature = c.StandardSignature;
  out.SignatureStandard = c.SignatureStandard;
  out.SignatureSignature = c.SignatureSignature;
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// Three-valued decisions and intervals
// ---------------------------------------------------------------------------

enum TDecision { dFail, dPass, dOpen };

struct TRange {
  double Lo = 0, Hi = 0;
  bool Exact() const { return Lo == Hi; }
};

TDecision AtLeast(const TRange& r, double threshold) {
  if (r.Lo >= threshold) return dPass;
  if (r.Hi < threshold) return dFail;
  return dOpen;
}

TDecision Known(bool pass) { return pass ? dPass : dFail; }

// Where the straightforward correlation of two windows can lie, from exact sums. The
// straightforward routine takes the means (exact sums divided by n), subtracts them from
// every value, and sums products and squares in order. With u the unit round-off, the mean
// deviations carry an error below u(|X_i| + |mean|), and the ordered sums one below n u times
// the sum of the magnitudes. Writing kappa = 1 + |sum| / sqrt(n Sxx - sum²) for each window,
// the correlation moves by less than 1.7 (n + 4) u (kappaA² + kappaB²) + 4u as long as the
// relative errors of the variance sums stay below 1 %; we allow ten times that. Outside that
// condition the range is left open (the caller computes the position straightforwardly).
struct TCorrelation {
  TRange R;
  bool Usable = true;
};

TCorrelation CorrelationRange(const TFastSeries& a, int32_t pa, const TFastSeries& b, int32_t pb,
                              int32_t n, int64_t crossSum) {
  TCorrelation c;
  const int64_t sa = a.Sum[pa + n] - a.Sum[pa], sb = b.Sum[pb + n] - b.Sum[pb];
  const int64_t qa = a.SumSquares[pa + n] - a.SumSquares[pa], qb = b.SumSquares[pb + n] - b.SumSquares[pb];
  // In doubles the differences below lose at most 3u kappa² relative each, well inside the
  // allowance for the straightforward routine's own error. Equal products round equally, so
  // a positive difference means a window that is not constant.
  const double dn = n, dsa = static_cast<double>(sa), dsb = static_cast<double>(sb);
  const double dxx = dn * static_cast<double>(qa) - dsa * dsa;
  const double dyy = dn * static_cast<double>(qb) - dsb * dsb;
  if (!(dxx > 0) || !(dyy > 0)) {
    // A constant window: the straightforward deviations are all exactly 0, the result 0.
    if (static_cast<__int128>(n) * qa == static_cast<__int128>(sa) * sa ||
        static_cast<__int128>(n) * qb == static_cast<__int128>(sb) * sb)
      return c;
    c.Usable = false;
    return c;
  }
  // kappa² <= 2 (1 + sum² / Sxx) for each window; one division for both.
  const double inverse = 1 / (dxx * dyy);
  const double kappas = 2 * (2 + (dsa * dsa * dyy + dsb * dsb * dxx) * inverse);
  const double scale = (n + 4.0) * kUnit;
  if (1.5 * scale * kappas > 0.01) {
    c.Usable = false;
    return c;
  }
  const double r = (dn * static_cast<double>(crossSum) - dsa * dsb) * std::sqrt(inverse);
  const double err = 17 * scale * kappas + 64 * kUnit;
  c.R = {r - err, r + err};
  return c;
}

// The correlations of CorrelationCoefficient for the raw, Baillie-Pilcher and Hollstein
// windows at once, each with the very same operations in the same order (the means from
// exact sums equal the routine's running double sums, which stay exact below 2^53).
void ExactCorrelations(const TFastSource& s, const TFastSource& r, int32_t p, int32_t q, int32_t n,
                       double out[3]) {
  const int32_t* a[3] = {s.Source.Values.data() + p, s.Source.BailliePilcher.data() + p, s.Source.Hollstein.data() + p};
  const int32_t* b[3] = {r.Source.Values.data() + q, r.Source.BailliePilcher.data() + q, r.Source.Hollstein.data() + q};
  const TFastSeries* fa[3] = {&s.Raw, &s.BailliePilcher, &s.Hollstein};
  const TFastSeries* fb[3] = {&r.Raw, &r.BailliePilcher, &r.Hollstein};
  double ma[3], mb[3];
  for (int k = 0; k < 3; ++k) {
    ma[k] = static_cast<double>(fa[k]->Sum[p + n] - fa[k]->Sum[p]) / n;
    mb[k] = static_cast<double>(fb[k]->Sum[q + n] - fb[k]->Sum[q]) / n;
  }
  double sxy0 = 0, sxx0 = 0, syy0 = 0, sxy1 = 0, sxx1 = 0, syy1 = 0, sxy2 = 0, sxx2 = 0, syy2 = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x0 = a[0][i] - ma[0], y0 = b[0][i] - mb[0];
    const double x1 = a[1][i] - ma[1], y1 = b[1][i] - mb[1];
    const double x2 = a[2][i] - ma[2], y2 = b[2][i] - mb[2];
    sxy0 += x0 * y0;
    sxx0 += x0 * x0;
    syy0 += y0 * y0;
    sxy1 += x1 * y1;
    sxx1 += x1 * x1;
    syy1 += y1 * y1;
    sxy2 += x2 * y2;
    sxx2 += x2 * x2;
    syy2 += y2 * y2;
  }
  out[0] = sxx0 <= 0 || syy0 <= 0 ? 0 : sxy0 / std::sqrt(sxx0 * syy0);
  out[1] = sxx1 <= 0 || syy1 <= 0 ? 0 : sxy1 / std::sqrt(sxx1 * syy1);
  out[2] = sxx2 <= 0 || syy2 <= 0 ? 0 : sxy2 / std::sqrt(sxx2 * syy2);
}

// The t-value of TValueOfWindows for a correlation magnitude x, with its very operations.
// Each is a correctly rounded operation that keeps order (x·x, 1 - y, c / y, sqrt, x·y,
// min), so the result never falls when x grows: the t-values at the ends of a range of the
// correlation's magnitude bound the straightforward t-value exactly, without widening.
double TOfCorrelation(double x, int32_t n) {
  if (n <= 0) return 0;
  if (x >= 1) return 100;
  const double t = x * std::sqrt(std::max(n - 2, 0) / (1 - x * x));
  return std::min(t, 100.0);
}

TRange AbsRange(const TRange& r) {
  if (r.Lo >= 0) return r;
  if (r.Hi <= 0) return {-r.Hi, -r.Lo};
  return {0, std::max(-r.Lo, r.Hi)};
}

TRange TValueRange(const TRange& r, int32_t n) {
  const TRange a = AbsRange(r);
  return {TOfCorrelation(a.Lo, n), TOfCorrelation(a.Hi, n)};
}

// 100 * r as the straightforward engine stores it (a product that keeps order).
TRange CrossCorrelationRange(const TRange& r) { return {100 * r.Lo, 100 * r.Hi}; }

// The sums of four windows pairs, for their t-value bounds at once.
struct TBoundLanes {
  alignas(32) double N[4], SumA[4], SumB[4], SquaresA[4], SquaresB[4], Cross[4];
};

// The largest t-value the straightforward routine can give for a window pair: the upper end
// of TValueRange(CorrelationRange(..)), or 100 where the range is left open.
double TValueHighOfSums(double dn, double dsa, double dsb, double qa, double qb, double cross) {
  const double dxx = dn * qa - dsa * dsa;
  const double dyy = dn * qb - dsb * dsb;
  if (!(dxx > 0) || !(dyy > 0)) return 100;
  const double inverse = 1 / (dxx * dyy);
  const double kappas = 2 * (2 + (dsa * dsa * dyy + dsb * dsb * dxx) * inverse);
  const double scale = (dn + 4.0) * kUnit;
  if (1.5 * scale * kappas > 0.01) return 100;
  const double r = (dn * cross - dsa * dsb) * std::sqrt(inverse);
  const double err = 17 * scale * kappas + 64 * kUnit;
  return TOfCorrelation(std::max(std::fabs(r - err), std::fabs(r + err)), static_cast<int32_t>(dn));
}

#ifdef VESK_X86_KERNELS
// The same for four pairs, lane by lane the same operations in the same order (no fused
// multiply-add in this target), so every lane equals TValueHighOfSums.
__attribute__((target("avx2"))) void TValueHighs4Avx2(const TBoundLanes& in, double out[4]) {
  const __m256d dn = _mm256_load_pd(in.N), dsa = _mm256_load_pd(in.SumA), dsb = _mm256_load_pd(in.SumB);
  const __m256d qa = _mm256_load_pd(in.SquaresA), qb = _mm256_load_pd(in.SquaresB);
  const __m256d cross = _mm256_load_pd(in.Cross);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1), two = _mm256_set1_pd(2);
  const __m256d hundred = _mm256_set1_pd(100);
  const __m256d dxx = _mm256_sub_pd(_mm256_mul_pd(dn, qa), _mm256_mul_pd(dsa, dsa));
  const __m256d dyy = _mm256_sub_pd(_mm256_mul_pd(dn, qb), _mm256_mul_pd(dsb, dsb));
  __m256d usable = _mm256_and_pd(_mm256_cmp_pd(dxx, zero, _CMP_GT_OQ), _mm256_cmp_pd(dyy, zero, _CMP_GT_OQ));
  const __m256d inverse = _mm256_div_pd(one, _mm256_mul_pd(dxx, dyy));
  const __m256d kappas = _mm256_mul_pd(
      two, _mm256_add_pd(two, _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(dsa, dsa), dyy),
                                                          _mm256_mul_pd(_mm256_mul_pd(dsb, dsb), dxx)),
                                            inverse)));
  const __m256d scale = _mm256_mul_pd(_mm256_add_pd(dn, _mm256_set1_pd(4.0)), _mm256_set1_pd(kUnit));
  usable = _mm256_and_pd(usable, _mm256_cmp_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(1.5), scale), kappas),
                                               _mm256_set1_pd(0.01), _CMP_NGT_UQ));
  const __m256d r = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(dn, cross), _mm256_mul_pd(dsa, dsb)),
                                  _mm256_sqrt_pd(inverse));
  const __m256d err = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(17), scale), kappas),
                                    _mm256_set1_pd(64 * kUnit));
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256d x = _mm256_max_pd(_mm256_and_pd(_mm256_sub_pd(r, err), magnitude),
                                  _mm256_and_pd(_mm256_add_pd(r, err), magnitude));
  // TOfCorrelation: 100 from 1 on; x * sqrt(max(n - 2, 0) / (1 - x * x)) capped at 100.
  const __m256d freedom = _mm256_max_pd(_mm256_sub_pd(dn, two), zero);
  const __m256d t = _mm256_min_pd(
      _mm256_mul_pd(x, _mm256_sqrt_pd(_mm256_div_pd(freedom, _mm256_sub_pd(one, _mm256_mul_pd(x, x))))), hundred);
  const __m256d capped = _mm256_blendv_pd(t, hundred, _mm256_cmp_pd(x, one, _CMP_GE_OQ));
  _mm256_storeu_pd(out, _mm256_blendv_pd(hundred, capped, usable));
}
#endif

void TValueHighs4(const TBoundLanes& in, double out[4]) {
#ifdef VESK_X86_KERNELS
  if (HaveAvx2()) return TValueHighs4Avx2(in, out);
#endif
  for (int j = 0; j < 4; ++j)
    out[j] = TValueHighOfSums(in.N[j], in.SumA[j], in.SumB[j], in.SquaresA[j], in.SquaresB[j], in.Cross[j]);
}

// ---------------------------------------------------------------------------
// One pair
// ---------------------------------------------------------------------------

struct TCandidate {
  int64_t K = 0;
  TRankKey Lo, Hi;  // the ranking key lies between (equal when known exactly)
  int32_t Exact = -1;  // index of the straightforwardly computed result, or -1
};

// What is known of one position; each measure is computed when first asked for.
struct TPositionState {
  int32_t P = 0, Q = 0, N = 0, M = 0;
  bool HaveSigns = false, HaveBailliePilcher = false, HaveHollstein = false, HaveIndex = false,
       HaveRaw = false;
  bool Open = false;  // a correlation the bounds cannot place: compute straightforwardly
  double Glk = 0, StandardSignature = 0, SignatureStandard = 0, SignatureSignature = 0, Base = 0;
  int32_t Agree = 0, Counted = 0;
  bool HaveLows = false, HaveIndexLo = false;  // the lower ends below (the upper ones come first)
  TRange AbsBP, AbsH;                          // where |correlation| lies
  TRange TVBP, TVH, CDI, CC, TV;
};

class TPairScan {
 public:
  TPairScan(const TFastSource& s, const TFastSource& r, const TCrossDateOptions& o, TGroupFloor* group)
      : s_(s), r_(r), o_(o), group_(group), ls_(static_cast<int64_t>(s.Source.Values.size())),
        lr_(static_cast<int64_t>(r.Source.Values.size())),
        r0_(DataSetDateBegin(r.Source.DataSet)),
        raw_(s.Raw, s.Source.Values, r.Raw, r.Source.Values),
        bailliePilcher_(s.BailliePilcher, s.Source.BailliePilcher, r.BailliePilcher, r.Source.BailliePilcher),
        hollstein_(s.Hollstein, s.Source.Hollstein, r.Hollstein, r.Source.Hollstein),
        countWords_(CountWordsFor(s.Source.IsChrono, r.Source.IsChrono)) {
    StartResult(s.Source, r.Source, blank_);
    thresholdCC_ = 100 * o.MinCrossCorrelation;
    maxOverlap_ = static_cast<int32_t>(std::min(ls_, lr_));
    share_.resize(static_cast<size_t>(maxOverlap_) + 1);
    for (int32_t n = 0; n <= maxOverlap_; ++n) share_[n] = CrossDateIndexShare(n, maxOverlap_);
    sorting_ = o.ResultSorting >= 0 && o.ResultSorting <= 5 ? o.ResultSorting : 6;
  }

  // Accepted positions, in position order, keeping every one that could be among the
  // first `kept` of a group holding them; all with straightforwardly computed values.
  void Run(size_t kept, TCrossDateData& out) {
    if (ls_ == 0 || lr_ == 0 || kept == 0) return;
    kept_ = kept;
    fast_ = s_.Eligible && r_.Eligible && !s_.Shifted.Bits.empty() &&
            static_cast<double>(s_.MaxAbs()) * static_cast<double>(r_.MaxAbs()) *
                    static_cast<double>(std::min(ls_, lr_)) <
                9.0e18;
    int64_t kFirst = 0, kLast = -1;
    if (fast_) {
      if (!AllPositionsRange(ls_, lr_, r0_, o_, kFirst, kLast)) kLast = kFirst - 1;
      ReadGroupFloor();
      const bool four = sorting_ == 0 || sorting_ == 4 || sorting_ == 5;
      for (int64_t k = kFirst; k <= kLast;) {
        if (sorting_ == 6 && candidates_.size() >= kept_) break;  // only the first `kept` count
        if (group_ && (k & 63) == 0) ReadGroupFloor();
        if (four && haveFloor_ && k + 3 <= kLast) {
          bool open[4];
          ScreenFour(k, open);
          for (int j = 0; j < 4; ++j)
            if (open[j]) ScanPosition(k + j, true);
          k += 4;
        } else {
          ScanPosition(k, false);
          ++k;
        }
      }
    } else {
      TPositionWindow w;
      for (int64_t k = 0; k < ls_ + lr_ - 1; ++k)
        if (AllPositionsWindow(k, ls_, lr_, r0_, o_, w)) AddExact(k);
    }
    Select(kept);
    if (group_) group_->Publish(lows_);
    for (const TCandidate& c : candidates_) out.push_back(std::move(exact_[ExactIndex(c)]));
  }

 private:
  TPositionWindow Window(int64_t k) const {
    TPositionWindow w;
    AllPositionsWindow(k, ls_, lr_, r0_, o_, w);
    return w;
  }

  int32_t ExactIndex(const TCandidate& c) {
    if (c.Exact >= 0) return c.Exact;
    TCrossDateResultValue res = blank_;
    const TPositionWindow w = Window(c.K);
    SetPositionFields(res, c.K, ls_, w);
    const int32_t p = static_cast<int32_t>(w.p), q = static_cast<int32_t>(w.q);
    const int32_t n = static_cast<int32_t>(w.overlap);
    if (fast_)
      ExactMeasure(p, q, n, res);
    else
      Measure(s_.Source, r_.Source, p, q, n, res, o_, false);
    exact_.push_back(std::move(res));
    return static_cast<int32_t>(exact_.size() - 1);
  }

  static double GlkOf(const TSignCounts& c, int32_t m) {
    return m <= 0 ? 0.0 : std::min(100.0, (100.0 * c.Equal + 50.0 * c.Half) / m);
  }
  // SignatureGlkPercent of agree of counted over m intervals.
  static double SignatureGlkOf(int32_t agree, int32_t counted, int32_t m) {
    if (counted == 0 || m < 2) return 0.0;
    return std::min(100.0, 100.0 * agree / counted);
  }
  int32_t CountedOf(const std::vector<int32_t>& zeros, int32_t start, int32_t m) const {
    return m - (zeros[start + m] - zeros[start]);
  }

  // The Gleichlaeufigkeit and the signature measures, with the agree and counted of the
  // last signature measure, exactly as Measure takes them.
  struct TSignMeasures {
    double Glk = 0, StandardSignature = 0, SignatureStandard = 0, SignatureSignature = 0, Base = 0;
    int32_t Agree = 0, Counted = 0;
  };

  // The Gleichlaeufigkeit and the signature measures of intervals p+1 .. p+m, with the agree
  // and counted of the last signature measure, exactly as Measure takes them, and the base
  // of the cross date index for an overlap of m + 1.
  TSignMeasures SignMeasures(int32_t p, int32_t q, int32_t m) const {
    TSignMeasures x;
    const bool sChrono = s_.Source.IsChrono, rChrono = r_.Source.IsChrono;
    if (m > 0) {
      const TWordCounts c = countWords_(s_, r_, p, q, m);
      const int32_t za = s_.ZeroSlopes[p + 1 + m] - s_.ZeroSlopes[p + 1];
      const int32_t zb = r_.ZeroSlopes[q + 1 + m] - r_.ZeroSlopes[q + 1];
      x.Glk = std::min(100.0, (100.0 * (c.EqualNonZero + c.BothZero) + 50.0 * (za + zb - 2 * c.BothZero)) / m);
      if (sChrono && rChrono) {
        x.Agree = c.SignatureSignature;
        x.Counted = CountedOf(r_.ZeroSignatures, q + 1, m);
        x.SignatureSignature = SignatureGlkOf(x.Agree, x.Counted, m);
      }
      if (rChrono) {
        x.Agree = c.StandardSignature;
        x.Counted = CountedOf(r_.ZeroSignatures, q + 1, m);
        x.StandardSignature = SignatureGlkOf(x.Agree, x.Counted, m);
      }
      if (sChrono) {
        x.Agree = c.SignatureStandard;
        x.Counted = m - zb;
        x.SignatureStandard = SignatureGlkOf(x.Agree, x.Counted, m);
      }
    }
    x.Base = CrossDateIndexBaseOfShare(x.Glk, x.StandardSignature, x.SignatureStandard, x.SignatureSignature,
                                       x.Agree, x.Counted, sChrono, rChrono, share_[m + 1], o_.MinSignaturesSGlk);
    return x;
  }

  void Signs(TPositionState& x) const {
    if (x.HaveSigns) return;
    x.HaveSigns = true;
    const TSignMeasures m = SignMeasures(x.P, x.Q, x.M);
    x.Glk = m.Glk;
    x.StandardSignature = m.StandardSignature;
    x.SignatureStandard = m.SignatureStandard;
    x.SignatureSignature = m.SignatureSignature;
    x.Agree = m.Agree;
    x.Counted = m.Counted;
    x.Base = m.Base;
  }

  // The largest t-value the straightforward routine can give for the windows, or 100 where
  // the bounds cannot place the correlation.
  double TValueHigh(const TProducts& products, const TFastSeries& a, const TFastSeries& b, int32_t p, int32_t q,
                    int32_t n) const {
    TBoundLanes l;
    Gather(products, a, b, p, q, n, l, 0);
    return TValueHighOfSums(l.N[0], l.SumA[0], l.SumB[0], l.SquaresA[0], l.SquaresB[0], l.Cross[0]);
  }

  // Lane j of the bound inputs: the window sums of a from p and b from q over n values.
  static void Gather(const TProducts& products, const TFastSeries& a, const TFastSeries& b, int32_t p, int32_t q,
                     int32_t n, TBoundLanes& l, int j) {
    GatherSums(a, b, p, q, n, l, j);
    l.Cross[j] = static_cast<double>(products(p, q, n));
  }
  static void GatherSums(const TFastSeries& a, const TFastSeries& b, int32_t p, int32_t q, int32_t n,
                         TBoundLanes& l, int j) {
    l.N[j] = n;
    l.SumA[j] = static_cast<double>(a.Sum[p + n] - a.Sum[p]);
    l.SumB[j] = static_cast<double>(b.Sum[q + n] - b.Sum[q]);
    l.SquaresA[j] = static_cast<double>(a.SumSquares[p + n] - a.SumSquares[p]);
    l.SquaresB[j] = static_cast<double>(b.SumSquares[q + n] - b.SumSquares[q]);
  }
  // The four lanes of positions k .. k+3. Their lags q - p are d, d+1, d+2, d+3, and each
  // overlap is every sample index x whose x + lag lies on the reference; the union of the
  // four is x = p3 .. p0 + n0 - 1. Over that union, a product whose reference index runs
  // off the reference meets one of its zeros, so the four sums are the products of the one
  // sample window against the reference from p3 + d, shifted by 0..3 (reaching up to 3
  // values before the reference and 3 behind it).
  static void GatherFour(const TProducts& products, const TFastSeries& a, const TFastSeries& b, const int32_t p[4],
                         const int32_t q[4], const int32_t n[4], TBoundLanes& l) {
    int64_t cross[4];
    products.Four(p[3], p[3] + q[0] - p[0], p[0] + n[0] - p[3], cross);
    for (int j = 0; j < 4; ++j) {
      GatherSums(a, b, p[j], q[j], n[j], l, j);
      l.Cross[j] = static_cast<double>(cross[j]);
    }
  }

  // Positions k .. k+3 screened together (the ranking keys that need the index t-values
  // only); true in `out` for those that may rank above the floor.
  void ScreenFour(int64_t k, bool out[4]) const {
    int32_t p[4], q[4], n[4];
    for (int j = 0; j < 4; ++j) Place(k + j, p[j], q[j], n[j]);
    double bp[4] = {0, 0, 0, 0}, ho[4] = {0, 0, 0, 0};
    TBoundLanes l;
    if (sorting_ == 0 || sorting_ == 4) {
      GatherFour(bailliePilcher_, s_.BailliePilcher, r_.BailliePilcher, p, q, n, l);
      TValueHighs4(l, bp);
    }
    if (sorting_ == 0 || sorting_ == 5) {
      GatherFour(hollstein_, s_.Hollstein, r_.Hollstein, p, q, n, l);
      TValueHighs4(l, ho);
    }
    for (int j = 0; j < 4; ++j) {
      switch (sorting_) {
        case 0: out[j] = !IndexScreenedOut(p[j], q[j], n[j], bp[j], ho[j]); break;
        case 4: out[j] = !Below({bp[j], 0}); break;
        default: out[j] = !Below({ho[j], 0}); break;
      }
    }
  }

  // The index part of the screen, from the largest t-values. First with the largest base
  // any agreement can give (the Glk and the signature Glks at 100), which spares counting
  // the signs of most positions; then with the true one.
  bool IndexScreenedOut(int32_t p, int32_t q, int32_t n, double bp, double ho) const {
    if (Below({CrossDateIndexOfBase(50 + 50 * share_[n], bp, ho), 100})) return true;
    const TSignMeasures x = SignMeasures(p, q, n - 1);
    if (x.Base < 0) return Below({0, x.Glk});  // the index is 0 whatever the t-values
    return Below({CrossDateIndexOfBase(x.Base, bp, ho), x.Glk});
  }

  void Place(int64_t k, int32_t& p, int32_t& q, int32_t& n) const {
    p = static_cast<int32_t>(std::max<int64_t>(0, ls_ - 1 - k));
    q = static_cast<int32_t>(std::max<int64_t>(0, k - (ls_ - 1)));
    n = static_cast<int32_t>(std::min(ls_ - p, lr_ - q));
  }

  // Whether the position's best possible ranking key lies below the floor: only what the
  // key needs is computed, and nothing is kept (the few positions that pass compute again).
  bool ScreenedOut(int32_t p, int32_t q, int32_t n) const {
    switch (sorting_) {
      case 0:
        return IndexScreenedOut(p, q, n, TValueHigh(bailliePilcher_, s_.BailliePilcher, r_.BailliePilcher, p, q, n),
                                TValueHigh(hollstein_, s_.Hollstein, r_.Hollstein, p, q, n));
      case 1: return Below({SignMeasures(p, q, n - 1).Glk, 0});
      case 2: {
        const TCorrelation corr = CorrelationRange(s_.Raw, p, r_.Raw, q, n, raw_(p, q, n));
        return corr.Usable && Below({AbsRange(CrossCorrelationRange(corr.R)).Hi, 0});
      }
      case 3: return Below({TValueHigh(raw_, s_.Raw, r_.Raw, p, q, n), 0});
      case 4: return Below({TValueHigh(bailliePilcher_, s_.BailliePilcher, r_.BailliePilcher, p, q, n), 0});
      case 5: return Below({TValueHigh(hollstein_, s_.Hollstein, r_.Hollstein, p, q, n), 0});
      default: return false;
    }
  }

  TRange TRangeOf(const TProducts& products, const TFastSeries& a, const TFastSeries& b, TPositionState& x) const {
    const int64_t cross = products(x.P, x.Q, x.N);
    const TCorrelation corr = CorrelationRange(a, x.P, b, x.Q, x.N, cross);
    if (!corr.Usable) x.Open = true;
    return corr.R;
  }

  void BailliePilcher(TPositionState& x) const {
    if (x.HaveBailliePilcher) return;
    x.HaveBailliePilcher = true;
    x.AbsBP = AbsRange(TRangeOf(bailliePilcher_, s_.BailliePilcher, r_.BailliePilcher, x));
    x.TVBP.Hi = TOfCorrelation(x.AbsBP.Hi, x.N);
  }

  void Hollstein(TPositionState& x) const {
    if (x.HaveHollstein) return;
    x.HaveHollstein = true;
    x.AbsH = AbsRange(TRangeOf(hollstein_, s_.Hollstein, r_.Hollstein, x));
    x.TVH.Hi = TOfCorrelation(x.AbsH.Hi, x.N);
  }

  // The lower ends of the two index t-values.
  void Lows(TPositionState& x) const {
    if (x.HaveLows) return;
    x.HaveLows = true;
    BailliePilcher(x);
    Hollstein(x);
    x.TVBP.Lo = TOfCorrelation(x.AbsBP.Lo, x.N);
    x.TVH.Lo = TOfCorrelation(x.AbsH.Lo, x.N);
  }

  void Raw(TPositionState& x) const {
    if (x.HaveRaw) return;
    x.HaveRaw = true;
    const TRange r = TRangeOf(raw_, s_.Raw, r_.Raw, x);
    x.CC = CrossCorrelationRange(r);
    x.TV = TValueRange(r, x.N);
  }

  // The cross date index from the bounds of the two t-values (it keeps their order for a
  // base >= 0 and is 0 for any other base, the t-values being >= 0).
  // The upper end first, the lower one when asked for.
  void Index(TPositionState& x, bool lower) const {
    if (!x.HaveIndex) {
      x.HaveIndex = true;
      Signs(x);
      if (x.Base < 0) {
        x.CDI = {0, 0};
        x.HaveIndexLo = true;
        return;
      }
      BailliePilcher(x);
      Hollstein(x);
      x.CDI.Hi = CrossDateIndexOfBase(x.Base, x.TVBP.Hi, x.TVH.Hi);
    }
    if (lower && !x.HaveIndexLo) {
      x.HaveIndexLo = true;
      Lows(x);
      x.CDI.Lo = CrossDateIndexOfBase(x.Base, x.TVBP.Lo, x.TVH.Lo);
    }
  }

  // Measure (without thresholds) of the straightforward engine, value for value.
  void ExactMeasure(int32_t p, int32_t q, int32_t n, TCrossDateResultValue& res) const {
    TPositionState x;
    x.P = p;
    x.Q = q;
    x.N = n;
    x.M = n - 1;
    Signs(x);
    res.Gleichlaeufigkeit = x.Glk;
    res.GleichlaeufigkeitSignificanceLevel = GlkSignificance(res.Gleichlaeufigkeit, n);
    res.SignatureSignatureGlk = x.SignatureSignature;
    res.StandardSignatureGlk = x.StandardSignature;
    res.SignatureStandardGlk = x.SignatureStandard;
    res.SampleSignatures = x.Agree;
    res.ReferenceSignatures = x.Counted;
    double r[3];
    ExactCorrelations(s_, r_, p, q, n, r);
    res.CrossCorrelation = 100 * r[0];
    res.TValue = TOfCorrelation(std::fabs(r[0]), n);
    res.TValueBailliePilcher = TOfCorrelation(std::fabs(r[1]), n);
    res.TValueHollstein = TOfCorrelation(std::fabs(r[2]), n);
    res.CrossDateIndex = CrossDateIndexOfBase(x.Base, res.TValueBailliePilcher, res.TValueHollstein);
  }

  // The position computed straightforwardly; kept when accepted.
  void AddExact(int64_t k) {
    TCandidate c{k, {}, {}, -1};
    c.Exact = ExactIndex(c);
    const TCrossDateResultValue& v = exact_[c.Exact];
    if (!PassesThresholds(v, o_, s_.Source.IsChrono, r_.Source.IsChrono)) {
      exact_.pop_back();
      return;
    }
    c.Lo = c.Hi = RankKeyOf(v, o_.ResultSorting);
    Accept(c);
  }

  // An accepted position; its lower key joins the `kept` best known.
  void Accept(const TCandidate& c) {
    candidates_.push_back(c);
    if (sorting_ == 6 || kept_ == 0) return;
    if (lows_.size() < kept_) {
      lows_.push_back(c.Lo);
      std::push_heap(lows_.begin(), lows_.end(), RankBetter);
    } else if (RankBetter(c.Lo, lows_.front())) {
      std::pop_heap(lows_.begin(), lows_.end(), RankBetter);
      lows_.back() = c.Lo;
      std::push_heap(lows_.begin(), lows_.end(), RankBetter);
    } else {
      return;
    }
    if (lows_.size() == kept_) RaiseFloor(lows_.front());
  }

  void RaiseFloor(const TRankKey& key) {
    if (!haveFloor_ || RankBetter(key, floor_)) floor_ = key;
    haveFloor_ = true;
  }

  void ReadGroupFloor() {
    TRankKey key;
    if (group_ && group_->Get(key)) RaiseFloor(key);
  }

  // Whether a position whose key is at most `hi` ranks below `kept` accepted entries.
  bool Below(const TRankKey& hi) const { return haveFloor_ && RankBetter(floor_, hi); }

  // Position k; `screened` when the screen has passed it already.
  void ScanPosition(int64_t k, bool screened) {
    TPositionState x;
    Place(k, x.P, x.Q, x.N);
    x.M = x.N - 1;
    if (!screened && haveFloor_ && ScreenedOut(x.P, x.Q, x.N)) return;

    const bool sChrono = s_.Source.IsChrono, rChrono = r_.Source.IsChrono;
    const bool andMode = o_.MatchConditions == 0;
    bool anyPass = false, anyFail = false, anyOpen = false;
    auto note = [&](TDecision d) {
      anyPass = anyPass || d == dPass;
      anyFail = anyFail || d == dFail;
      anyOpen = anyOpen || d == dOpen;
    };
    auto rejected = [&] { return andMode && anyFail; };

    Signs(x);
    note(Known(x.Glk >= o_.MinGleichlaeufigkeit));
    if (rejected()) return;
    if (sChrono && rChrono) {
      note(Known(x.SignatureSignature >= o_.MinSignatureSignatureGlk));
      if (rejected()) return;
    }
    if (rChrono) {
      note(Known(x.StandardSignature >= o_.MinSignatureGlk));
      if (rejected()) return;
    }
    if (sChrono) {
      note(Known(x.SignatureStandard >= o_.MinSignatureGlk));
      if (rejected()) return;
    }
    BailliePilcher(x);
    Hollstein(x);
    if (x.Open) return AddExact(k);
    Lows(x);
    note(AtLeast(x.TVBP, o_.MinTValue));
    note(AtLeast(x.TVH, o_.MinTValue));
    if (rejected()) return;
    Index(x, true);
    note(AtLeast(x.CDI, o_.MinValueDateIndex));
    if (rejected()) return;

    // The raw correlation only where acceptance or the ranking needs it.
    if (andMode || !anyPass || sorting_ == 2 || sorting_ == 3) {
      Raw(x);
      if (x.Open) return AddExact(k);
      note(AtLeast(AbsRange(x.CC), thresholdCC_));
      note(AtLeast(x.TV, o_.MinTValue));
    }
    if (andMode ? anyFail : anyPass ? false : !anyOpen) return;  // rejected for sure
    if (andMode ? anyOpen : !anyPass) return AddExact(k);        // acceptance undecided

    TCandidate c{k, {}, {}, -1};
    switch (sorting_) {
      case 0: c.Lo = {x.CDI.Lo, x.Glk}; c.Hi = {x.CDI.Hi, x.Glk}; break;
      case 1: c.Lo = c.Hi = {x.Glk, 0}; break;
      case 2: {
        const TRange a = AbsRange(x.CC);
        c.Lo = {a.Lo, 0};
        c.Hi = {a.Hi, 0};
        break;
      }
      case 3: c.Lo = {x.TV.Lo, 0}; c.Hi = {x.TV.Hi, 0}; break;
      case 4: c.Lo = {x.TVBP.Lo, 0}; c.Hi = {x.TVBP.Hi, 0}; break;
      case 5: c.Lo = {x.TVH.Lo, 0}; c.Hi = {x.TVH.Hi, 0}; break;
      default: break;
    }
    Accept(c);
  }

  // Keeps the candidates that can be among the first `kept` of a group holding them: with
  // K the kept-th best key of this pair, every entry below K has kept better entries in any
  // such group, and it cannot change the order of better ones either. Ranges that straddle
  // are computed straightforwardly.
  void Select(size_t kept) {
    if (sorting_ == 6) {
      if (candidates_.size() > kept) candidates_.resize(kept);
      return;
    }
    if (kept == 0) {
      candidates_.clear();
      return;
    }
    auto exactify = [&](TCandidate& c) {
      if (c.Exact < 0 && !(c.Lo.Primary == c.Hi.Primary && c.Lo.Secondary == c.Hi.Secondary)) {
        c.Exact = ExactIndex(c);
        c.Lo = c.Hi = RankKeyOf(exact_[c.Exact], sorting_);
      }
    };
    if (kept < candidates_.size()) {
      // The kept-th best lower end bounds the kept-th best key from below.
      std::vector<TRankKey> lows;
      lows.reserve(candidates_.size());
      for (const TCandidate& c : candidates_) lows.push_back(c.Lo);
      std::nth_element(lows.begin(), lows.begin() + static_cast<std::ptrdiff_t>(kept - 1), lows.end(),
                       [](const TRankKey& a, const TRankKey& b) { return RankBetter(a, b); });
      const TRankKey floor = lows[kept - 1];
      std::erase_if(candidates_, [&](const TCandidate& c) { return RankBetter(floor, c.Hi); });
    }
    for (TCandidate& c : candidates_) exactify(c);
    if (kept < candidates_.size()) {
      std::vector<TRankKey> keys;
      keys.reserve(candidates_.size());
      for (const TCandidate& c : candidates_) keys.push_back(c.Lo);
      std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(kept - 1), keys.end(),
                       [](const TRankKey& a, const TRankKey& b) { return RankBetter(a, b); });
      const TRankKey last = keys[kept - 1];
      std::erase_if(candidates_, [&](const TCandidate& c) { return RankBetter(last, c.Lo); });
    }
  }

  const TFastSource& s_;
  const TFastSource& r_;
  const TCrossDateOptions& o_;
  TGroupFloor* group_;
  int64_t ls_, lr_, r0_;
  TProducts raw_, bailliePilcher_, hollstein_;
  TCountWords countWords_;
  std::vector<double> share_;  // the cross date index's share of every overlap
  TCrossDateResultValue blank_;
  double thresholdCC_ = 0;
  int32_t maxOverlap_ = 0;
  int32_t sorting_ = 0;  // 6 for every value that does not rank
  size_t kept_ = 0;
  bool fast_ = false;  // the sums of this pair fit exact integer arithmetic
  bool haveFloor_ = false;
  TRankKey floor_;               // `kept` accepted entries reach at least this key
  std::vector<TRankKey> lows_;   // the `kept` best lower keys of this pair's accepted positions
  std::vector<TCandidate> candidates_;
  TCrossDateData exact_;
};

}  // namespace

void FastPairResults(const TFastSource& sample, const TFastSource& reference,
                     const TCrossDateOptions& o, size_t kept, TCrossDateData& out, TGroupFloor* group) {
  TPairScan(sample, reference, o, group).Run(kept, out);
}

int32_t FastCompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                                bool append, const TCrossDateOptions& o) {
  if (!append) results.clear();
  const auto s = PrepareFastSample(sample, o);
  const auto r = PrepareFastReference(reference, o.ExtractSampleFromReference ? sample : nullptr, o);
  const size_t before = results.size();
  FastPairResults(*s, *r, o, std::numeric_limits<size_t>::max(), results);
  return static_cast<int32_t>(results.size() - before);
}

}  // namespace vesk::cdengine
