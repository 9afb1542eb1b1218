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
  Short.clear();
  if (MaxAbs < 32768) Short.assign(v.begin(), v.end());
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

// The same for values that fit 16 bits and sums that fit 32 (multiply-add of pairs).
VESK_VECTOR_CLONES
int32_t DotProduct16(const int16_t* a, const int16_t* b, int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// Pairs of equal signs and pairs of two zeros; byte counters over blocks of 255 keep the
// vector lanes narrow.
VESK_VECTOR_CLONES
void CountSignPairs(const int8_t* a, const int8_t* b, int32_t n, int32_t& equal, int32_t& bothZero) {
  int32_t eq = 0, zz = 0;
  for (int32_t from = 0; from < n; from += 255) {
    const int32_t to = std::min(n, from + 255);
    uint8_t e = 0, z = 0;
    for (int32_t i = from; i < to; ++i) {
      e += a[i] == b[i];
      z += (a[i] | b[i]) == 0;
    }
    eq += e;
    zz += z;
  }
  equal = eq;
  bothZero = zz;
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

// TValueOfWindows from the correlation it computes.
double TValueOfCorrelation(double correlation, int32_t n) {
  if (n <= 0) return 0;
  const double r = std::fabs(correlation);
  if (r >= 1) return 100;
  const double t = r * std::sqrt(std::max(n - 2, 0) / (1 - r * r));
  return std::min(t, 100.0);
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
  const double mid = (a.Lo + a.Hi) / 2, halfWidth = (a.Hi - a.Lo) / 2;
  TRange t;
  if (n > 2 && a.Hi < 1 && halfWidth <= 1e-3 * (1 - a.Hi * a.Hi)) {
    // One evaluation in the middle; the slope g / (1 - x²) grows by less than 1 % over so
    // narrow a range, so twice the slope in the middle bounds the change.
    const double inverse = 1 / (1 - mid * mid);
    const double g = std::sqrt((n - 2) * inverse);
    const double change = 2 * g * inverse * halfWidth;
    t = Outward(mid * g - change, mid * g + change);
  } else {
    t = Outward(TOfCorrelation(std::max(a.Lo, 0.0), n), TOfCorrelation(a.Hi, n));
    if (a.Hi >= 1) t.Hi = 100;
  }
  t.Lo = std::min(t.Lo, 100.0);
  t.Hi = std::min(t.Hi, 100.0);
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
    share_.resize(static_cast<size_t>(maxOverlap_) + 1);
    for (int32_t n = 0; n <= maxOverlap_; ++n) share_[n] = CrossDateIndexShare(n, maxOverlap_);
  }

  // Accepted positions, in position order, keeping every one that could be among the
  // first `kept` of a group holding them; all with straightforwardly computed values.
  void Run(size_t kept, TCrossDateData& out) {
    if (ls_ == 0 || lr_ == 0) return;
    fast_ = s_.Eligible && r_.Eligible &&
            static_cast<double>(s_.MaxAbs()) * static_cast<double>(r_.MaxAbs()) *
                    static_cast<double>(std::min(ls_, lr_)) <
                9.0e18;
    TPositionWindow w;
    for (int64_t k = 0; k < ls_ + lr_ - 1; ++k) {
      if (!AllPositionsWindow(k, ls_, lr_, r0_, o_, w)) continue;
      if (fast_)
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
    const int32_t p = static_cast<int32_t>(c.W.p), q = static_cast<int32_t>(c.W.q);
    const int32_t n = static_cast<int32_t>(c.W.overlap);
    if (fast_)
      ExactMeasure(p, q, n, res);
    else
      Measure(s_.Source, r_.Source, p, q, n, res, o_, false);
    exact_.push_back(std::move(res));
    return static_cast<int32_t>(exact_.size() - 1);
  }

  // Gleichlaeufigkeit of m intervals, exactly as GlkPercent counts it.
  double Glk(int32_t p, int32_t q, int32_t m) const {
    if (m <= 0) return 0;
    int32_t equal = 0, bothZero = 0;
    CountSignPairs(s_.Slope.data() + p + 1, r_.Slope.data() + q + 1, m, equal, bothZero);
    const int32_t za = s_.ZeroSlopes[p + 1 + m] - s_.ZeroSlopes[p + 1];
    const int32_t zb = r_.ZeroSlopes[q + 1 + m] - r_.ZeroSlopes[q + 1];
    const int32_t half = za + zb - 2 * bothZero;
    return std::min(100.0, (100.0 * equal + 50.0 * half) / m);
  }

  // SignatureGlkPercent of sign window a against the counted window b from startB.
  static double SignatureGlk(const int8_t* a, const std::vector<int8_t>& b, const std::vector<int32_t>& zerosB,
                             int32_t startB, int32_t m, int32_t& agree, int32_t& counted) {
    agree = 0;
    counted = 0;
    if (m <= 0) return 0.0;
    int32_t equal = 0, bothZero = 0;
    CountSignPairs(a, b.data() + startB, m, equal, bothZero);
    counted = m - (zerosB[startB + m] - zerosB[startB]);
    agree = equal - bothZero;
    if (counted == 0 || m < 2) return 0.0;
    return std::min(100.0, 100.0 * agree / counted);
  }

  // Measure (without thresholds) of the straightforward engine, value for value.
  void ExactMeasure(int32_t p, int32_t q, int32_t n, TCrossDateResultValue& res) const {
    const int32_t m = n - 1;
    const bool sChrono = s_.Source.IsChrono, rChrono = r_.Source.IsChrono;
    res.Gleichlaeufigkeit = Glk(p, q, m);
    res.GleichlaeufigkeitSignificanceLevel = GlkSignificance(res.Gleichlaeufigkeit, n);
    int32_t agree = 0, counted = 0;
    if (sChrono && rChrono)
      res.SignatureSignatureGlk =
          SignatureGlk(s_.Signature.data() + p + 1, r_.Signature, r_.ZeroSignatures, q + 1, m, agree, counted);
    if (rChrono)
      res.StandardSignatureGlk =
          SignatureGlk(s_.Slope.data() + p + 1, r_.Signature, r_.ZeroSignatures, q + 1, m, agree, counted);
    if (sChrono)
      res.SignatureStandardGlk =
          SignatureGlk(s_.Signature.data() + p + 1, r_.Slope, r_.ZeroSlopes, q + 1, m, agree, counted);
    res.SampleSignatures = agree;
    res.ReferenceSignatures = counted;
    double r[3];
    ExactCorrelations(s_, r_, p, q, n, r);
    res.CrossCorrelation = 100 * r[0];
    res.TValue = TValueOfCorrelation(r[0], n);
    res.TValueBailliePilcher = TValueOfCorrelation(r[1], n);
    res.TValueHollstein = TValueOfCorrelation(r[2], n);
    res.CrossDateIndex = CrossDateIndexOf(res.Gleichlaeufigkeit, res.StandardSignatureGlk,
                                          res.SignatureStandardGlk, res.SignatureSignatureGlk, agree, counted,
                                          sChrono, rChrono, n, maxOverlap_, res.TValueBailliePilcher,
                                          res.TValueHollstein, o_.MinSignaturesSGlk);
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

    const double glk = Glk(p, q, m);
    note(Known(glk >= o_.MinGleichlaeufigkeit));
    if (rejected()) return;
    int32_t agree = 0, counted = 0;
    double ssg = 0, sg = 0, s_g = 0;
    if (sChrono && rChrono) {
      ssg = SignatureGlk(s_.Signature.data() + p + 1, r_.Signature, r_.ZeroSignatures, q + 1, m, agree, counted);
      note(Known(ssg >= o_.MinSignatureSignatureGlk));
      if (rejected()) return;
    }
    if (rChrono) {
      sg = SignatureGlk(s_.Slope.data() + p + 1, r_.Signature, r_.ZeroSignatures, q + 1, m, agree, counted);
      note(Known(sg >= o_.MinSignatureGlk));
      if (rejected()) return;
    }
    if (sChrono) {
      s_g = SignatureGlk(s_.Signature.data() + p + 1, r_.Slope, r_.ZeroSlopes, q + 1, m, agree, counted);
      note(Known(s_g >= o_.MinSignatureGlk));
      if (rejected()) return;
    }

    TCandidate c{k, w, {}, {}, -1};
    const int32_t sorting = o_.ResultSorting;
    // The t-values of the index series and the cross date index.
    bool open = false;
    auto tRange = [&](const TFastSeries& a, const IntSeries& av, const TFastSeries& b,
                      const IntSeries& bv) {
      const int64_t cross =
          !a.Short.empty() && !b.Short.empty() && a.MaxAbs * b.MaxAbs * n < (int64_t{1} << 31)
              ? DotProduct16(a.Short.data() + p, b.Short.data() + q, n)
              : DotProduct(av.data() + p, bv.data() + q, n);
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
    const double base = CrossDateIndexBaseOfShare(glk, sg, s_g, ssg, agree, counted, sChrono, rChrono,
                                                  share_[n], o_.MinSignaturesSGlk);
    TRange cdi;
    {
      const TRange sum = tvbp.Exact() && tvh.Exact()
                             ? TRange{tvbp.Lo + tvh.Lo, tvbp.Lo + tvh.Lo}
                             : Outward(tvbp.Lo + tvh.Lo, tvbp.Hi + tvh.Hi);
      // Exact sums take the index's own divisions; a range may multiply by 1/20 and widen.
      TRange pre;
      if (sum.Exact())
        pre.Lo = pre.Hi = base * sum.Lo / 2 / 10;
      else
        pre = base >= 0 ? Outward(base * sum.Lo * 0.05, base * sum.Hi * 0.05)
                        : Outward(base * sum.Hi * 0.05, base * sum.Lo * 0.05);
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
      note(AtLeast(AbsRange(cc), thresholdCC_));
      if (andMode || !anyPass || sorting == 3) {
        tv = TValueRange(raw.R, n);
        note(AtLeast(tv, o_.MinTValue));
      }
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
  bool fast_ = false;  // the sums of this pair fit exact integer arithmetic
  std::vector<double> share_;  // the cross date index's share of every overlap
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
