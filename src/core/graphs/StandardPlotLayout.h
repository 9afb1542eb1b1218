// Millimetre arithmetic of the standard plot: the year axis rounded to decades, the ticks, the
// length of the plot and the sheets it needs, the vertical placement and the value axis
// (linear or logarithmic). The window draws with these numbers on screen and on paper alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/VESKOptions.h"

namespace vesk {

// Length, first and last year of a data set as its header gives them.
struct TPlotSpan {
  int32_t Length = 0;
  int32_t DateBegin = 0;
  int32_t DateEnd = 0;
};

// The year axis of one page.
struct TPlotYearAxis {
  int32_t FirstYear = 0;  // down to a multiple of 10
  int32_t LastYear = 0;   // up to a multiple of 10
  int32_t Length = 0;     // years on the axis
  int32_t Ticks = 0;      // the last tick's number; ticks run 0 … Ticks
  double GraphLengthMM = 0;
  double PlotWidthMM = 0;  // graph plus a left border on both sides
};

// The axis of a page showing `spans` (one data set, or all of them together: greatest length,
// earliest first year, latest last year).
TPlotYearAxis StandardPlotYearAxis(const std::vector<TPlotSpan>& spans,
                                   const TStandardPlotOptions& options);

// Pages of the plot: one per data set in mode 0 (at least one), otherwise one.
int32_t StandardPlotPageCount(int32_t curvePlot, int32_t dataSetCount);

// Sheets of paper a plot W mm long is printed on, side by side.
int32_t StandardPlotSheetCount(double plotWidthMM, double paperWidthMM);

// Border above the graph on a page of that height, mm.
double StandardPlotBorderY(double pageHeightMM, double graphHeightMM);

// Height of a value above the bottom line in pixels, for a graph `graphHeightPix` high (the
// whole graph, not a band: mode 2 divides by the number of bands here).
int32_t StandardPlotValueHeight(double value, const TStandardPlotOptions& options,
                                double graphHeightPix);

// How far a data set's band lies above the bottom line in mode 2: the first data set is in
// the top band, and after `bands` data sets the top band comes again.
int32_t StandardPlotBandOffset(int32_t graphHeightPix, int32_t index, int32_t bands);

// The help line values of the comma list; entries that are not integers are skipped.
std::vector<int32_t> StandardPlotHelpLines(const std::string& text);

// What "&Apply" makes of the minimum: at least 1 on a logarithmic axis.
int32_t StandardPlotMinimum(int32_t minimum, bool logarithmic);

// Labelled long tick? (every MajorTicks-th tick; every tick when MajorTicks is below 1)
bool StandardPlotMajorTick(int32_t tick, int32_t majorTicks);

}  // namespace vesk
