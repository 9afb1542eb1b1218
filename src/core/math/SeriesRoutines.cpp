// The per-series routines of the catalogue: arithmetic with constants, powers, level and
// shape transforms, derivations, indexation and smoothing, and the value distribution.
#include <algorithm>
#include <cmath>

#include "math/MathOperationSupport.h"
#include "math/VESKCrossDateMath.h"

namespace vesk {

using namespace mathops;

namespace {

int32_t Len(const IntSeries& a) { return static_cast<int32_t>(a.size()); }
// Rounds first, then narrows to 32 bits.
int32_t Int(double v) { return static_cast<int32_t>(Round(v)); }

// Centre of the derivations: the constant parameter, or the rounded mean of the series.
int64_t Centre(const IntSeries& a, bool constant, double value) {
  return constant ? Round(value) : Round(SeriesMean(a, 0, Len(a)));
}

// The trend t the indexation subtracts, by the "Pre-trend:" choice.
IntSeries PreTrend(const IntSeries& a, int32_t method, double bandwidth) {
  // Choice 1 kernel-smooths with the rounded bandwidth. Choices 2 and 3 fit exponential and linear
  // trends over the whole series. Any other choice gives zeros, so the indices work on the raw
  // values.
  const int32_t n = Len(a);
  switch (method) {
    case 1: return KernelSmooth(a, n, Int(bandwidth));
    case 2: {
      double shift = 0, factor = 0, exponent = 0;
      ExponentialRegression(1, 1, a, n, shift, factor, exponent);
      return ExponentialTrend(1, 1, n, factor, exponent, shift);
    }
    case 3: {
      double slope = 0, offset = 0;
      LinearRegression(1, 1, a, n, slope, offset);
      return LinearTrend(1, 1, n, slope, offset);
    }
    default: return IntSeries(a.size(), 0);
  }
}

}  // namespace

// Operations 400 and 401 take the centre choice from List2 and Param3. They smooth with bandwidth
// Param1 before the derivative and Param5 after it, and pass Param4 to the derivative. Every other
// number takes the centre from List1 and Param2; 402 is the smoothed first derivative and anything
// else the smoothed second.
IntSeries DerivationRoutine(int32_t mathID, const IntSeries& a, const TVESKMathFunctionParams& p) {
  const int32_t n = Len(a);
  if (mathID == 400 || mathID == 401) {
    const int64_t c = Centre(a, p.List2.Index == 1, p.Param3.Value);
    IntSeries s = KernelSmooth(a, n, Int(p.Param1.Value));
    s = mathID == 400 ? DirectFirstDerivative(s, n, c, p.Param4.Value) : DirectSecondDerivative(s, n, c, p.Param4.Value);
    return KernelSmooth(s, Len(s), Int(p.Param5.Value));
  }
  const int64_t c = Centre(a, p.List1.Index == 1, p.Param2.Value);
  if (mathID == 402) {
    IntSeries d = SmoothedFirstDerivative(a, n, 2);
    // The derivative belongs between two years: move it one year later.
    IntSeries r(d.size());
    // Element 0 repeats the first derivative value. With d = 5, 7, 9 and centre 100, the result is
    // 105, 105, 107, and the last derivative value falls away.
    for (size_t i = 0; i < d.size(); ++i) r[i] = static_cast<int32_t>(c + d[i == 0 ? 0 : i - 1]);
    return r;
  }
  IntSeries d = SmoothedSecondDerivative(a, n, 4);
  for (auto& v : d) v = static_cast<int32_t>(v + c);
  return d;
}

IntSeries IndexationRoutine(int32_t mathID, const IntSeries& a, const TVESKMathFunctionParams& p) {
  const size_t n = a.size();
  // s scales and o offsets every index. d is the series minus the pre-trend, with missing trend
  // elements read as 0.
  const double s = p.Param2.Value, o = p.Param3.Value;
  const IntSeries t = PreTrend(a, p.List1.Index, p.Param4.Value);
  std::vector<double> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<double>(a[i]) - (i < t.size() ? t[i] : 0);
  IntSeries r(n, 0);
  switch (mathID) {
    case 600: {
      // Deviations are divided by the mean of the raw series, and a zero mean is replaced by 1.
      double m = SeriesMean(a, 0, Len(a));
      if (m == 0) m = 1;
      for (size_t i = 0; i < n; ++i) r[i] = RoundElement(o + s * d[i] / m);
      break;
    }
    case 601:
      // The ratio uses the raw values over the trend itself. Years with a zero or missing trend
      // give 0.
      for (size_t i = 0; i < n; ++i)
        r[i] = i < t.size() && t[i] != 0 ? RoundElement(o + s * a[i] / static_cast<double>(t[i])) : 0;
      break;
    case 602: {
      double sd = SeriesStdDev(a, 0, Len(a));
      // A zero deviation is replaced by 0.0001 before dividing.
      if (sd == 0) sd = 0.0001;
      for (size_t i = 0; i < n; ++i) r[i] = RoundElement(o + s * d[i] / sd);
      break;
    }
    case 603:
      for (size_t i = 1; i < n; ++i) {
        // Years after a zero deviation, and years whose ratio is not positive, keep 0, since the
        // logarithm needs a positive argument.
        if (d[i - 1] == 0) continue;
        double q = d[i] / d[i - 1];
        if (q > 0) r[i] = RoundElement(o + s * std::log(q));
      }
      break;
    case 604:
      for (size_t i = 1; i < n; ++i)
        if (d[i - 1] != 0) r[i] = RoundElement(o + s * d[i] / d[i - 1]);
      break;
    case 605:
      for (size_t i = 1; i < n; ++i) {
        // The change from the previous year is squared and given its sign through Sign.
        double e = d[i] - d[i - 1];
        r[i] = RoundElement(o + s * Sign(e) * e * e);
      }
      break;
    case 606:
      for (size_t i = 0; i < n; ++i) r[i] = RoundElement(o + s * Sign(d[i]) * d[i] * d[i]);
      break;
    case 607: {
      if (n == 0) break;
      // The deviations are rescaled so the smallest maps to o and the largest to o + s. With d
      // from 2 to 10, s = 100 and o = 0, a deviation of 6 gives 50. A constant series stays all 0.
      auto [mn, mx] = std::minmax_element(d.begin(), d.end());
      if (*mx == *mn) break;
      for (size_t i = 0; i < n; ++i) r[i] = RoundElement(o + s * (d[i] - *mn) / (*mx - *mn));
      break;
    }
    // An unknown number returns an empty series, which the per-series runner turns into a set with
    // no records.
    default: return {};
  }
  // The ratio and difference indices have no value of their own for the first year.
  if ((mathID == 603 || mathID == 604 || mathID == 605) && n > 0) r[0] = n > 1 ? r[1] : 0;
  return r;
}

// The routine the per-series runner applies for an operation number; empty when the
// operation is not a per-series one.
TSeriesRoutine MakeSeriesRoutine(int32_t mathID, const TVESKMathFunctionParams* params) {
  // A missing block reads as a default-constructed one. The block is captured by value, so the
  // routines do not depend on the caller's block after this returns.
  const TVESKMathFunctionParams p = params ? *params : TVESKMathFunctionParams{};
  const double p1 = p.Param1.Value;
  switch (mathID) {
    case 1:
      return [p](const IntSeries& a) {
        // List choice 1 mirrors around the rounded Param2; any other choice mirrors around the
        // rounded mean.
        double m = p.List1.Index == 1 ? Round(p.Param2.Value) : Round(SeriesMean(a, 0, Len(a)));
        return MirrorSeries(a, Len(a), m);
      };
    // The mean is subtracted unrounded, unlike the centres elsewhere.
    case 104: return [](const IntSeries& a) { return SubtractConstant(a, Len(a), SeriesMean(a, 0, Len(a))); };
    case 105: return [p1](const IntSeries& a) { return AddConstant(a, Len(a), p1); };
    case 106: return [p1](const IntSeries& a) { return SubtractConstant(a, Len(a), p1); };
    case 107: return [p1](const IntSeries& a) { return MultiplyConstant(a, Len(a), p1); };
    case 108: return [p1](const IntSeries& a) { return DivideConstant(a, Len(a), p1); };
    case 200: return [](const IntSeries& a) { return SquareSeries(a, Len(a)); };
    case 201: return [](const IntSeries& a) { return SignedSquareSeries(a, Len(a)); };
    case 202: return [](const IntSeries& a) { return CubeSeries(a, Len(a)); };
    case 203: return [p1](const IntSeries& a) { return InverseSeries(a, Len(a), p1); };
    case 204: return [p1](const IntSeries& a) { return SquareRootSeries(a, Len(a), p1); };
    case 205: return [p1](const IntSeries& a) { return SignedSquareRootSeries(a, Len(a), p1); };
    case 400: case 401: case 402: case 403:
      return [p, mathID](const IntSeries& a) { return DerivationRoutine(mathID, a, p); };
    case 500: return [p](const IntSeries& a) { return CumulateSeries(a, Len(a), p.Param2.Value, p.Param1.Value); };
    case 501: return [p](const IntSeries& a) { return IncrementArea(a, Len(a), p.Param1.Value, p.Param2.Value); };
    case 502:
      return [p](const IntSeries& a) {
        IntSeries d = NeighborDifferences(a, Len(a), 0);
        // Choice 1 gives the differences the rounded mean of the original series, and choice 2 the
        // rounded Param2. Any other choice leaves them as they are.
        if (p.List1.Index == 1) return SetMean(d, 0, Len(d), Round(SeriesMean(a, 0, Len(a))));
        if (p.List1.Index == 2) return SetMean(d, 0, Len(d), Round(p.Param2.Value));
        return d;
      };
    case 503: return [](const IntSeries& a) { return BailliePilcherSeries(a, 2, 100); };
    case 504:
      return [](const IntSeries& a) {
        // The last element only repeats its neighbour: drop it, so each value stands at the
        // later year of its pair.
        IntSeries h = HollsteinSeries(a);
        if (!h.empty()) h.pop_back();
        return h;
      };
    case 506: return [p1](const IntSeries& a) { return SetMinimum(a, 0, Len(a), Round(p1)); };
    case 507: return [p1](const IntSeries& a) { return SetMaximum(a, 0, Len(a), Round(p1)); };
    case 508: return [p1](const IntSeries& a) { return SetMean(a, 0, Len(a), Round(p1)); };
    case 509: return [p1](const IntSeries& a) { return SetRange(a, 0, Len(a), static_cast<double>(Round(p1))); };
    case 510: return [p1](const IntSeries& a) { return SetStdDev(a, Len(a), p1); };
    case 600: case 601: case 602: case 603: case 604: case 605: case 606: case 607:
      return [p, mathID](const IntSeries& a) { return IndexationRoutine(mathID, a, p); };
    case 803: return [p1](const IntSeries& a) { return KernelSmooth(a, Len(a), Int(p1)); };
    default: return {};
  }
}

bool ValueDistributionOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  // The class width is the rounded Param1 but never below 1, which keeps the divisions below
  // defined.
  const int64_t w = std::max<int64_t>(1, Round(args.Params->Param1.Value));
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    const IntSeries a = ValuesOf(*src);
    if (a.empty()) continue;
    // The bounds are snapped to multiples of the width. A minimum of 37 and a maximum of 121 with
    // width 10 give 30 and 130.
    const int64_t low = (SeriesMin(a, 0, Len(a)) / w) * w;
    const int64_t high = ((SeriesMax(a, 0, Len(a)) + w - 1) / w) * w;
    int32_t classes = 0;
    const IntSeries h = ValueDistribution(a, Len(a), low, high, static_cast<int32_t>(w), classes);
    PDataSet ds = NewDataSet(dest, src);
    for (int32_t v : h) ds->Data.push_back(PlainValue(v));
    // The x axis of the histogram is the value axis: it "ends" at the upper bound.
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(h.size()), static_cast<int32_t>(high));
    // The histogram is marked dated and stored as a tree series.
    SetDated(ds->Header, true);
    SetDataFormat(ds, dstTree);
  }
  return true;
}

}  // namespace vesk
