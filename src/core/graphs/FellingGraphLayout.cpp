/*
 * Decides how each timber of a felling-date result is drawn and sets the graph's axes. The frame
 * first finds the highest probability among the density curves, and of the combined curve unless
 * that curve is a set of certain years. It then stretches the year axis over every last ring,
 * interval limit, felling date and visibly nonzero probability, with three years of margin.
 */
#include "graphs/FellingGraphLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk {

TFellingCurveKind FellingCurveKind(const TFellingSeries& series, const TFellingSeriesResult& result) {
  // A waney edge wins over everything else. A single NaN probability makes the curve open, and so
  // does an empty one.
  if (series.WaneyEdge) return fckWaney;
  for (double p : result.Probability)
    if (std::isnan(p)) return fckOpen;
  return result.Probability.empty() ? fckOpen : fckDensity;
}

TFellingGraphFrame FellingGraphFrame(const std::vector<TFellingSeries>& series, const TFellingResult& result) {
  TFellingGraphFrame frame;
  frame.FirstYear = result.FirstYear;
  const int64_t axisEnd = result.LastYear();
  // When certain, the combined curve counts toward neither the probability height nor the year
  // reach.
  frame.CombinedCertain = result.Outcome == fdoMultiple ||
                          std::any_of(series.begin(), series.end(), [](const TFellingSeries& s) { return s.WaneyEdge; });

  // The highest probability drawn as a density.
  double top = 0;
  for (size_t i = 0; i < series.size() && i < result.Series.size(); ++i)
    if (FellingCurveKind(series[i], result.Series[i]) == fckDensity)
      for (double p : result.Series[i].Probability) top = std::max(top, p);
  if (!frame.CombinedCertain)
    for (double p : result.Combined)
      if (!std::isnan(p)) top = std::max(top, p);

  int64_t last = frame.FirstYear + 3;
  auto reach = [&](int64_t year) { last = std::max(last, year); };
  const double visible = top / 500;
  auto reachVisible = [&](const std::vector<double>& p) {
    for (size_t k = 0; k < p.size(); ++k)
      if (!std::isnan(p[k]) && p[k] > visible && p[k] > 0) reach(result.FirstYear + static_cast<int64_t>(k));
  };
  for (size_t i = 0; i < series.size() && i < result.Series.size(); ++i) {
    reach(series[i].Last);
    const TFellingSeriesResult& r = result.Series[i];
    if (r.Lower) reach(*r.Lower);
    if (r.Upper) reach(*r.Upper);
    if (FellingCurveKind(series[i], r) == fckDensity) reachVisible(r.Probability);
  }
  if (!frame.CombinedCertain) reachVisible(result.Combined);
  if (result.Lower) reach(*result.Lower);
  if (result.Upper) reach(*result.Upper);
  for (int64_t year : result.FellingDates) reach(year);
  // The end is three years past the farthest point reached, capped by the result's last year or by
  // FirstYear + 1 if that is later: first 1500, reach 1540 and axis end 1600 give 1543.
  frame.LastYear = std::min(last + 3, std::max(axisEnd, frame.FirstYear + 1));
  // This adds a tenth of headroom, and gives 1 when no probability is positive.
  frame.MaxProbability = top > 0 ? top * 1.1 : 1;
  return frame;
}

}  // namespace vesk
