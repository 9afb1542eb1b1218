// Optimal and determined trend: the fitted trend into one destination, the residual
// around a centre value into the other.
#include <algorithm>

#include "math/MathOperationSupport.h"

namespace vesk {

using namespace mathops;

namespace {

int32_t Len(const IntSeries& a) { return static_cast<int32_t>(a.size()); }

// One output series with the source's value records where it has them; an output longer
// than the source keeps the source's first year, since the trend is evaluated from x = 1.
void AddTrendSet(PDataStack dest, const TDataSet& src, const IntSeries& values) {
  PDataSet ds = NewDataSet(dest, &src);
  for (size_t b = 0; b < values.size(); ++b) {
    TDataValue v = b < src.Data.size() ? src.Data[b] : PlainValue(0);
    v.Value = values[b];
    ds->Data.push_back(v);
  }
  const TSpan span = SpanOf(src);
  const int32_t n = static_cast<int32_t>(values.size());
  if (values.size() > src.Data.size())
    SetLengthAndDateBegin(ds->Header, n, span.Begin);
  else
    SetLengthAndDateEnd(ds->Header, n, span.End);
}

// The optimal fit of one series; writes the fitted coefficients into the block as the
// values shown next time.
IntSeries OptimalTrend(const IntSeries& a, TVESKMathFunctionParams& p) {
  const int32_t n = Len(a);
  double factor = 1, exponent = 1, slope = 1, offset = 0, r2 = 0;
  IntSeries t;
  switch (p.List1.Index) {
    case 1:
      r2 = ExponentialRegression(1, 1, a, n, offset, factor, exponent);
      t = ExponentialTrend(1, 1, n, factor, exponent, offset);
      break;
    case 2:
      r2 = LinearRegression(1, 1, a, n, slope, offset);
      t = LinearTrend(1, 1, n, slope, offset);
      break;
    default: t = KernelSmooth(a, n, static_cast<int32_t>(Round(p.Param9.Value))); break;
  }
  p.Param4.PreValue = factor;
  p.Param5.PreValue = exponent;
  p.Param6.PreValue = slope;
  p.Param7.PreValue = offset;
  p.Param8.PreValue = r2;
  return t;
}

IntSeries DeterminedTrend(const IntSeries& a, int32_t longest, const TVESKMathFunctionParams& p) {
  switch (p.List1.Index) {
    case 1: return ExponentialTrend(1, 1, longest, p.Param4.Value, p.Param5.Value, p.Param7.Value);
    case 2: return LinearTrend(1, 1, longest, p.Param6.Value, p.Param7.Value);
    default: return KernelSmooth(a, Len(a), static_cast<int32_t>(Round(p.Param9.Value)));
  }
}

}  // namespace

bool TrendOperation(const TMathOperationArgs& args, bool determined) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  TVESKMathFunctionParams& p = *args.Params;
  int32_t longest = 0;
  for (PDataSet src : sources) longest = std::max(longest, static_cast<int32_t>(src->Data.size()));
  if (determined) p.Param10.Value = longest;
  PDataStack trendStack = Destination(args.Destination1, args.Result->DataStack1);
  PDataStack residualStack = Destination(args.Destination2, args.Result->DataStack2);
  // New result stacks say which of the two they are.
  if (!args.Destination1) trendStack->KindName = "Trend stack";
  if (!args.Destination2) residualStack->KindName = "Residual stack";
  for (PDataSet src : sources) {
    const IntSeries a = ValuesOf(*src);
    const int64_t c = p.List2.Index == 1 ? Round(p.Param3.Value) : Round(SeriesMean(a, 0, Len(a)));
    const IntSeries t = determined ? DeterminedTrend(a, longest, p) : OptimalTrend(a, p);
    // The optimal residual covers the years both have; the determined one runs over the
    // whole trend with 0 beyond the series.
    IntSeries residual(determined ? t.size() : std::min(t.size(), a.size()), 0);
    for (size_t i = 0; i < residual.size() && i < a.size() && i < t.size(); ++i)
      residual[i] = static_cast<int32_t>(a[i] + c - t[i]);
    AddTrendSet(trendStack, *src, t);
    AddTrendSet(residualStack, *src, residual);
  }
  return true;
}

}  // namespace vesk
