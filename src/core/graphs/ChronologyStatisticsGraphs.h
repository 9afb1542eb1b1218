// What the graphs of the chronology statistics show, read from their tables: EPS and rbar of
// running windows against the window's middle year, and the segment correlation of each series
// as a row of cells along the years. The desktop paints these; the arithmetic of axes, rows,
// pages and colours is here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// The EPS level above which a chronology is taken to be reliable.
constexpr double kReliableEps = 0.85;

struct TRunningSignalGraph {
  std::vector<double> MidYear, Eps, Rbar;  // per window; NaN where the table says NA
  double FirstYear = 0, LastYear = 0;      // the start of the first window, the end of the last
  double Low = 0, High = 1;                // the value axis: [min(0, lowest value), 1]
  std::vector<double> YearTicks, ValueTicks;
};
// False when the table is not a running signal table (no mid.year, eps or rbar.tot column).
bool RunningSignalGraphOf(const TTableResult& table, TRunningSignalGraph& graph);

struct TSegmentCell {
  int32_t Row = 0;               // series
  int32_t Segment = 0;
  int32_t First = 0, Last = 0;   // years
  double R = 0;                  // NaN: covered, but no correlation
  bool Flagged = false;
  bool Upper = false;            // every other segment in the upper half of its row
};

struct TSegmentCorrelationGraph {
  std::vector<std::string> Series;
  std::vector<TSegmentCell> Cells;  // the segments each series covers
  int32_t FirstYear = 0, LastYear = 0;
  std::vector<double> YearTicks;
};
// False when the table is not a segment correlation table (no columns named first.last).
bool SegmentCorrelationGraphOf(const TTableResult& table, TSegmentCorrelationGraph& graph);

// Rows of series on one printed page of the segment graph: all of them up to 40, else pages
// of equal size.
int32_t SegmentRowsPerPage(int32_t series);

// The fill of a cell as 0xRRGGBB: from pale yellow at 0 through green to dark blue at 1,
// negative correlations in red, grey where there is none.
uint32_t CorrelationFill(double r);

}  // namespace vesk
