// The fast cross-date engine: every series is prepared once, the slope agreements of a
// position are counted over byte signs, and the correlations come from exact integer sums
// (prefix sums of x and x², the cross products of the overlap in 64-bit integers). The
// straightforward engine computes the correlation in two floating-point passes whose
// rounding we cannot reproduce from sums, so every decision taken on a fast value carries a
// proven bound of the difference between the two; where a threshold, a rounded cross date
// index or a ranking lies inside that bound, the position is computed the straightforward
// way. Results handed out are always computed the straightforward way, so they are the same
// to the last bit.
#include <algorithm>
#include <cmath>
#include <limits>

#include "math/CrossDateEngine.h"
#include "math/CrossDateFast.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::cdengine {

namespace {

constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;  // unit round-off

// Series whose sums could leave exact 64-bit integer arithmetic go the straightforward way.
constexpr int64_t kMaxAbsValue = int64_t{1} << 26;
constexpr int64_t kMaxLength = int64_t{1} << 20;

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
}

void TFastSource::Build() {
  const size_t n = Source.Values.size();
  Raw.Build(Source.Values);
  BailliePilcher.Build(Source.BailliePilcher);
  Hollstein.Build(Source.Hollstein);
  Slope.resize(n);
  ZeroSlopes.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    Slope[i] = static_cast<int8_t>(Source.Slope[i]);
    ZeroSlopes[i + 1] = ZeroSlopes[i] + (Source.Slope[i] == 0 ? 1 : 0);
  }
  Signature.resize(Source.SignatureSlope.size());
  ZeroSignatures.assign(Source.SignatureSlope.size() + 1, 0);
  for (size_t i = 0; i < Source.SignatureSlope.size(); ++i) {
    Signature[i] = static_cast<int8_t>(Source.SignatureSlope[i]);
    ZeroSignatures[i + 1] = ZeroSignatures[i] + (Source.SignatureSlope[i] == 0 ? 1 : 0);
  }
  const int64_t maxAbs = MaxAbs();
  Eligible = static_cast<int64_t>(n) <= kMaxLength && maxAbs <= kMaxAbsValue &&
             static_cast<double>(n) * static_cast<double>(maxAbs) * static_cast<double>(maxAbs) < 4.0e18 &&
             (!Source.IsChrono || Signature.size() == n);
}

std::shared_ptr<const TFastSource> PrepareFastSource(PDataSet ds, PDataSet sample,
                                                     const TCrossDateOptions& o) {
  auto f = std::make_shared<TFastSource>();
  f->Source = sample ? PrepareReference(ds, sample, o) : PrepareWith(ds, nullptr, o);
  f->Build();
  return f;
}

namespace {

// ---------------------------------------------------------------------------
// Kernels over an overlap. Cloned for AVX2 where the processor has it; the results are
// exact integers, so the order of the additions does not matter.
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

// Pairs of equal signs and pairs of two zeros.
VESK_VECTOR_CLONES
void CountSignPairs(const int8_t* a, const int8_t* b, int32_t n, int32_t& equal, int32_t& bothZero) {
  uint32_t eq = 0, zz = 0;
  for (int32_t i = 0; i < n; ++i) {
    eq += a[i] == b[i];
    zz += (a[i] | b[i]) == 0;
  }
  equal = static_cast<int32_t>(eq);
  bothZero = static_cast<int32_t>(zz);
}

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

// Widens a range computed in a few floating-point steps outward by a relative 16 units of
// round-off (an exact range stays exact).
TRange Outward(double lo, double hi) {
  if (lo == hi) return {lo, hi};
  return {lo - std::fabs(lo) * 16 * kUnit - std::numeric_limits<double>::denorm_min(),
          hi + std::fabs(hi) * 16 * kUnit + std::numeric_limits<double>::denorm_min()};
}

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
  const __int128 sa = a.Sum[pa + n] - a.Sum[pa], sb = b.Sum[pb + n] - b.Sum[pb];
  const __int128 cxx = static_cast<__int128>(n) * (a.SumSquares[pa + n] - a.SumSquares[pa]) - sa * sa;
  const __int128 cyy = static_cast<__int128>(n) * (b.SumSquares[pb + n] - b.SumSquares[pb]) - sb * sb;
  // A constant window: the straightforward deviations are all exactly 0, the result 0.
  if (cxx <= 0 || cyy <= 0) return c;
  const __int128 cxy = static_cast<__int128>(n) * crossSum - sa * sb;
  const double dxx = static_cast<double>(cxx), dyy = static_cast<double>(cyy);
  const double r = static_cast<double>(cxy) / std::sqrt(dxx * dyy);
  const double ka = 1 + std::fabs(static_cast<double>(sa)) / std::sqrt(dxx);
  const double kb = 1 + std::fabs(static_cast<double>(sb)) / std::sqrt(dyy);
  const double scale = (n + 4.0) * kUnit;
  if (1.5 * scale * ka * ka > 0.01 || 1.5 * scale * kb * kb > 0.01) {
    c.Usable = false;
    return c;
  }
  const double err = 17 * scale * (ka * ka + kb * kb) + 64 * kUnit;
  c.R = {r - err, r + err};
  return c;
}

// 100 * r as the straightforward engine stores it.
TRange CrossCorrelationRange(const TRange& r) { return Outward(100 * r.Lo, 100 * r.Hi); }

TRange AbsRange(const TRange& r) {
  if (r.Lo >= 0) return r;
  if (r.Hi <= 0) return {-r.Hi, -r.Lo};
  return {0, std::max(-r.Lo, r.Hi)};
}

// The t-value of TValueOfWindows for a correlation magnitude x; it grows with x.
double TOfCorrelation(double x, int32_t n) {
  if (x >= 1) return 100;
  const double t = x * std::sqrt(std::max(n - 2, 0) / (1 - x * x));
  return std::min(t, 100.0);
}

TRange TValueRange(const TRange& r, int32_t n) {
  const TRange a = AbsRange(r);
  if (a.Exact()) return {TOfCorrelation(a.Lo, n), TOfCorrelation(a.Lo, n)};
  TRange t = Outward(TOfCorrelation(std::max(a.Lo, 0.0), n), TOfCorrelation(a.Hi, n));
  t.Hi = std::min(t.Hi, 100.0);
  if (a.Hi >= 1) t.Hi = 100;
  return t;
}

// ---------------------------------------------------------------------------
// One pair
// ---------------------------------------------------------------------------

struct TCandidate {
  int64_t K = 0;
  TPositionWindow W;
  TRankKey Lo, Hi;  // the ranking key lies between (equal when known exactly)
  int32_t Exact = -1;  // index of the straightforwardly computed result, or -1
};

class TPairScan {
 public:
  TPairScan(const TFastSource& s, const TFastSource& r, const TCrossDateOptions& o)
      : s_(s), r_(r), o_(o), ls_(static_cast<int64_t>(s.Source.Values.size())),
        lr_(static_cast<int64_t>(r.Source.Values.size())),
        r0_(DataSetDateBegin(r.Source.DataSet)) {
    StartResult(s.Source, r.Source, blank_);
    thresholdCC_ = 100 * o.MinCrossCorrelation;
    maxOverlap_ = static_cast<int32_t>(std::min(ls_, lr_));
  }

  // Accepted positions, in position order, keeping every one that could be among the
  // first `kept` of a group holding them; all with straightforwardly computed values.
  void Run(size_t kept, TCrossDateData& out) {
    if (ls_ == 0 || lr_ == 0) return;
    const bool fast = s_.Eligible && r_.Eligible &&
                      static_cast<double>(s_.MaxAbs()) * static_cast<double>(r_.MaxAbs()) *
                              static_cast<double>(std::min(ls_, lr_)) <
                          9.0e18;
    TPositionWindow w;
    for (int64_t k = 0; k < ls_ + lr_ - 1; ++k) {
      if (!AllPositionsWindow(k, ls_, lr_, r0_, o_, w)) continue;
      if (fast)
        ScanPosition(k, w);
      else
        AddExact(k, w);
    }
    Select(kept);
    for (const TCandidate& c : candidates_) out.push_back(std::move(exact_[ExactIndex(c)]));
  }

 private:
  int32_t ExactIndex(const TCandidate& c) {
    if (c.Exact >= 0) return c.Exact;
    TCrossDateResultValue res = blank_;
    SetPositionFields(res, c.K, ls_, c.W);
    Measure(s_.Source, r_.Source, static_cast<int32_t>(c.W.p), static_cast<int32_t>(c.W.q),
            static_cast<int32_t>(c.W.overlap), res, o_, false);
    exact_.push_back(std::move(res));
    return static_cast<int32_t>(exact_.size() - 1);
  }

  // The position computed straightforwardly; kept when accepted.
  void AddExact(int64_t k, const TPositionWindow& w) {
    TCandidate c{k, w, {}, {}, -1};
    c.Exact = ExactIndex(c);
    const TCrossDateResultValue& v = exact_[c.Exact];
    if (!PassesThresholds(v, o_, s_.Source.IsChrono, r_.Source.IsChrono)) {
      exact_.pop_back();
      return;
    }
    c.Lo = c.Hi = RankKeyOf(v, o_.ResultSorting);
    candidates_.push_back(c);
  }

  void ScanPosition(int64_t k, const TPositionWindow& w) {
    const int32_t p = static_cast<int32_t>(w.p), q = static_cast<int32_t>(w.q);
    const int32_t n = static_cast<int32_t>(w.overlap), m = n - 1;
    const bool sChrono = s_.Source.IsChrono, rChrono = r_.Source.IsChrono;
    const bool andMode = o_.MatchConditions == 0;
    bool anyPass = false, anyFail = false, anyOpen = false;
    auto note = [&](TDecision d) {
      anyPass = anyPass || d == dPass;
      anyFail = anyFail || d == dFail;
      anyOpen = anyOpen || d == dOpen;
    };
    auto rejected = [&] { return andMode ? anyFail : false; };

    // Slope agreement, exactly as GlkPercent and SignatureGlkPercent count it.
    double glk = 0;
    if (m > 0) {
      int32_t equal = 0, bothZero = 0;
      CountSignPairs(s_.Slope.data() + p + 1, r_.Slope.data() + q + 1, m, equal, bothZero);
      const int32_t za = s_.ZeroSlopes[p + 1 + m] - s_.ZeroSlopes[p + 1];
      const int32_t zb = r_.ZeroSlopes[q + 1 + m] - r_.ZeroSlopes[q + 1];
      const int32_t half = za + zb - 2 * bothZero;
      glk = std::min(100.0, (100.0 * equal + 50.0 * half) / m);
    }
    note(Known(glk >= o_.MinGleichlaeufigkeit));
    if (rejected()) return;
    // Signature Glk of sign window a against the counted window b.
    int32_t agree = 0, counted = 0;
    auto signatureGlk = [&](const int8_t* a, const int8_t* b, const std::vector<int32_t>& zerosB,
                            int32_t startB) {
      agree = 0;
      counted = 0;
      if (m <= 0) return 0.0;
      int32_t equal = 0, bothZero = 0;
      CountSignPairs(a, b + startB, m, equal, bothZero);
      counted = m - (zerosB[startB + m] - zerosB[startB]);
      agree = equal - bothZero;
      if (counted == 0 || m < 2) return 0.0;
      return std::min(100.0, 100.0 * agree / counted);
    };
    double ssg = 0, sg = 0, s_g = 0;
    if (sChrono && rChrono) {
      ssg = signatureGlk(s_.Signature.data() + p + 1, r_.Signature.data(), r_.ZeroSignatures, q + 1);
      note(Known(ssg >= o_.MinSignatureSignatureGlk));
      if (rejected()) return;
    }
    if (rChrono) {
      sg = signatureGlk(s_.Slope.data() + p + 1, r_.Signature.data(), r_.ZeroSignatures, q + 1);
      note(Known(sg >= o_.MinSignatureGlk));
      if (rejected()) return;
    }
    if (sChrono) {
      s_g = signatureGlk(s_.Signature.data() + p + 1, r_.Slope.data(), r_.ZeroSlopes, q + 1);
      note(Known(s_g >= o_.MinSignatureGlk));
      if (rejected()) return;
    }

    TCandidate c{k, w, {}, {}, -1};
    const int32_t sorting = o_.ResultSorting;
    // The t-values of the index series and the cross date index.
    bool open = false;
    auto tRange = [&](const TFastSeries& a, const IntSeries& av, const TFastSeries& b,
                      const IntSeries& bv) {
      const int64_t cross = DotProduct(av.data() + p, bv.data() + q, n);
      const TCorrelation corr = CorrelationRange(a, p, b, q, n, cross);
      if (!corr.Usable) open = true;
      return corr;
    };
    const TCorrelation bp = tRange(s_.BailliePilcher, s_.Source.BailliePilcher, r_.BailliePilcher,
                                   r_.Source.BailliePilcher);
    const TCorrelation ho =
        tRange(s_.Hollstein, s_.Source.Hollstein, r_.Hollstein, r_.Source.Hollstein);
    if (open) return Resolve(c);
    const TRange tvbp = TValueRange(bp.R, n), tvh = TValueRange(ho.R, n);
    note(AtLeast(tvbp, o_.MinTValue));
    note(AtLeast(tvh, o_.MinTValue));
    if (rejected()) return;
    const double base = CrossDateIndexBase(glk, sg, s_g, ssg, agree, counted, sChrono, rChrono, n,
                                           maxOverlap_, o_.MinSignaturesSGlk);
    TRange cdi;
    {
      const TRange sum = tvbp.Exact() && tvh.Exact()
                             ? TRange{tvbp.Lo + tvh.Lo, tvbp.Lo + tvh.Lo}
                             : Outward(tvbp.Lo + tvh.Lo, tvbp.Hi + tvh.Hi);
      TRange pre = base >= 0 ? TRange{base * sum.Lo / 2 / 10, base * sum.Hi / 2 / 10}
                             : TRange{base * sum.Hi / 2 / 10, base * sum.Lo / 2 / 10};
      if (!sum.Exact()) pre = Outward(pre.Lo, pre.Hi);
      cdi = {std::max(0.0, static_cast<double>(Round(pre.Lo))),
             std::max(0.0, static_cast<double>(Round(pre.Hi)))};
    }
    note(AtLeast(cdi, o_.MinValueDateIndex));
    if (rejected()) return;

    // The raw correlation only where acceptance or the ranking needs it.
    TRange cc, tv;
    const bool needRaw = andMode || !anyPass || sorting == 2 || sorting == 3;
    if (needRaw) {
      const TCorrelation raw = tRange(s_.Raw, s_.Source.Values, r_.Raw, r_.Source.Values);
      if (open) return Resolve(c);
      cc = CrossCorrelationRange(raw.R);
      tv = TValueRange(raw.R, n);
      note(AtLeast(AbsRange(cc), thresholdCC_));
      note(AtLeast(tv, o_.MinTValue));
    }
    if (andMode ? anyFail : anyPass ? false : !anyOpen) return;  // rejected for sure
    if (andMode ? anyOpen : !anyPass) return Resolve(c);         // acceptance undecided

    switch (sorting) {
      case 0:
        if (!cdi.Exact()) return Resolve(c);
        c.Lo = c.Hi = {cdi.Lo, glk};
        break;
      case 1: c.Lo = c.Hi = {glk, 0}; break;
      case 2: {
        const TRange a = AbsRange(cc);
        c.Lo = {a.Lo, 0};
        c.Hi = {a.Hi, 0};
        break;
      }
      case 3: c.Lo = {tv.Lo, 0}; c.Hi = {tv.Hi, 0}; break;
      case 4: c.Lo = {tvbp.Lo, 0}; c.Hi = {tvbp.Hi, 0}; break;
      case 5: c.Lo = {tvh.Lo, 0}; c.Hi = {tvh.Hi, 0}; break;
      default: break;
    }
    candidates_.push_back(c);
  }

  // Undecided on fast values: the position the straightforward way.
  void Resolve(TCandidate c) { AddExact(c.K, c.W); }

  // Keeps the candidates that can be among the first `kept` of a group holding them: with
  // K the kept-th best key of this pair, every entry below K has kept better entries in any
  // such group, and it cannot change the order of better ones either. Ranges that straddle
  // are computed straightforwardly.
  void Select(size_t kept) {
    const int32_t sorting = o_.ResultSorting;
    if (sorting < 0 || sorting > 5) {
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
        c.Lo = c.Hi = RankKeyOf(exact_[c.Exact], sorting);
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
  int64_t ls_, lr_, r0_;
  TCrossDateResultValue blank_;
  double thresholdCC_ = 0;
  int32_t maxOverlap_ = 0;
  std::vector<TCandidate> candidates_;
  TCrossDateData exact_;
};

}  // namespace

void FastPairResults(const TFastSource& sample, const TFastSource& reference,
                     const TCrossDateOptions& o, size_t kept, TCrossDateData& out) {
  TPairScan(sample, reference, o).Run(kept, out);
}

int32_t FastCompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                                bool append, const TCrossDateOptions& o) {
  if (!append) results.clear();
  const auto s = PrepareFastSource(sample, nullptr, o);
  const auto r = PrepareFastSource(reference, o.ExtractSampleFromReference ? sample : nullptr, o);
  const size_t before = results.size();
  FastPairResults(*s, *r, o, std::numeric_limits<size_t>::max(), results);
  return static_cast<int32_t>(results.size() - before);
}

}  // namespace vesk::cdengine
