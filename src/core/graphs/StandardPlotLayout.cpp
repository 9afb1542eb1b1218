/*
 * Layout arithmetic for a standard plot, with no drawing here. The year axis spans all data sets,
 * widened to whole decades, and is scaled to millimetres. Pages and sheets are counted, the graph
 * is centred vertically, and values are turned into pixel heights on a linear or logarithmic
 * ordinate. Stacked bands are placed, help-line values are parsed from a comma list, and major
 * ticks are chosen. Each function works only on its arguments.
 */
#include "graphs/StandardPlotLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "base/Text.h"

namespace vesk {

namespace {

int32_t RoundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// C++ % truncates toward zero, so negative years need their own step: 23 gives 20, and −15 (r =
// −5) gives −15 + 5 − 10 = −20.
int32_t FloorTo10(int32_t year) {
  int32_t r = year % 10;
  return r < 0 ? year - r - 10 : year - r;
}

// 23 gives 30; −15 (r = −5) gives −10, and exact decades stay as they are.
int32_t CeilTo10(int32_t year) {
  int32_t r = year % 10;
  return r > 0 ? year - r + 10 : year - r;
}

double Log10AtLeast(double v) { return std::log10(std::max(v, 0.0001)); }

}  // namespace

TPlotYearAxis StandardPlotYearAxis(const std::vector<TPlotSpan>& spans,
                                   const TStandardPlotOptions& options) {
  TPlotYearAxis axis;
  // With no spans, the axis keeps its initial values before rounding.
  if (!spans.empty()) {
    axis.Length = spans.front().Length;
    axis.FirstYear = spans.front().DateBegin;
    axis.LastYear = spans.front().DateEnd;
    for (const TPlotSpan& s : spans) {
      axis.Length = std::max(axis.Length, s.Length);
      axis.FirstYear = std::min(axis.FirstYear, s.DateBegin);
      axis.LastYear = std::max(axis.LastYear, s.DateEnd);
    }
  }
  axis.FirstYear = FloorTo10(axis.FirstYear);
  axis.LastYear = CeilTo10(axis.LastYear);
  axis.Length = CeilTo10(axis.Length);
  // A dated abscissa uses the rounded year span instead of the longest series: spans 1903–1987
  // become 1900..1990, length 90.
  if (options.AbscissaDated) axis.Length = axis.LastYear - axis.FirstYear;
  axis.Ticks = RoundToInt(axis.Length * options.ScaleFactorX);
  axis.GraphLengthMM = axis.Length * options.AbscissaScale * options.ScaleFactorX;
  axis.PlotWidthMM = 2 * options.GraphLeftBorder + axis.GraphLengthMM;
  return axis;
}

int32_t StandardPlotPageCount(int32_t curvePlot, int32_t dataSetCount) {
  return curvePlot == 0 ? std::max(dataSetCount, 1) : 1;
}

int32_t StandardPlotSheetCount(double plotWidthMM, double paperWidthMM) {
  if (paperWidthMM <= 0) return 1;
  // The count is the whole widths plus one, so a plot exactly one paper wide takes 2 sheets. E.g.
  // 450 mm on 200 mm paper gives 3 sheets, and the count is capped at 10000.
  double sheets = std::trunc(plotWidthMM / paperWidthMM) + 1;
  return sheets > 10000 ? 10000 : static_cast<int32_t>(std::max(sheets, 1.0));
}

double StandardPlotBorderY(double pageHeightMM, double graphHeightMM) {
  return std::max(pageHeightMM - graphHeightMM, 0.0) / 2;
}

int32_t StandardPlotValueHeight(double value, const TStandardPlotOptions& options,
                                double graphHeightPix) {
  double min = options.OrdinateMinimum, max = options.OrdinateMaximum;
  double fraction;
  // On a log axis, values below 0.0001 are raised to it and the span is at least 0.0001. A linear
  // span is at least 1: min 0, max 200, value 50 at 400 px gives 100 px, and with CurvePlot 2 and
  // 4 graphs per page 25 px.
  if (options.OrdinateLogarithmic)
    fraction = (Log10AtLeast(value) - Log10AtLeast(min)) /
               std::max(Log10AtLeast(max) - Log10AtLeast(min), 0.0001);
  else
    fraction = (value - min) / std::max(max - min, 1.0);
  double height = fraction * graphHeightPix;
  if (options.CurvePlot == 2) height /= std::max(options.GraphsAtPage, 1);
  // The height is clamped to half the int range so that rounding cannot overflow.
  return RoundToInt(std::clamp(height, double(INT_MIN / 2), double(INT_MAX / 2)));
}

int32_t StandardPlotBandOffset(int32_t graphHeightPix, int32_t index, int32_t bands) {
  bands = std::max(bands, 1);
  // Bands count from the top: with height 300 and 3 bands, indices 0, 1 and 2 get 200, 100 and 0,
  // and index 3 wraps to 200.
  return RoundToInt(double(graphHeightPix) * (bands - (index % bands) - 1) / bands);
}

std::vector<int32_t> StandardPlotHelpLines(const std::string& text) {
  std::vector<int32_t> values;
  std::stringstream list(text);
  for (std::string entry; std::getline(list, entry, ',');) {
    entry = trim(entry);
    if (entry.empty()) continue;
    size_t used = 0;
    try {
      long long v = std::stoll(entry, &used);
      // The whole entry must be consumed, so "12a" is skipped, and values outside int32 are
      // dropped. std::stoll throws on text that is not a number and on overflow, and the catch
      // skips the entry.
      if (used == entry.size() && v >= INT32_MIN && v <= INT32_MAX)
        values.push_back(static_cast<int32_t>(v));
    } catch (...) {
      // not an integer: skipped
    }
  }
  return values;
}

int32_t StandardPlotMinimum(int32_t minimum, bool logarithmic) {
  // A logarithmic ordinate cannot start below 1.
  return logarithmic ? std::max(minimum, 1) : minimum;
}

bool StandardPlotMajorTick(int32_t tick, int32_t majorTicks) {
  // A majorTicks below 1 makes every tick major.
  return majorTicks < 1 || tick % majorTicks == 0;
}

}  // namespace vesk
