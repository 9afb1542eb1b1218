/*
 * Reads chronology statistics tables into graph data by finding columns by their header text. The
 * running signal graph takes five named columns and derives its year span and value floor from
 * them. The segment graph parses every column header as a first.last year pair and makes one cell
 * per covered segment of each series. SegmentRowsPerPage and CorrelationFill are separate helpers
 * for paging and colouring.
 */
#include "graphs/ChronologyStatisticsGraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Text.h"
#include "graphs/GraphListLayout.h"

namespace vesk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The numbers of a column by its header; the row header column by the table header.
bool ColumnNumbers(const TTableResult& t, const std::string& name, std::vector<double>& out) {
  // The row header column matches when the table header carries the name. Otherwise the first
  // column with that header is used, and each cell gives its Number when it has a text and its
  // Value when it does not.
  out.clear();
  if (t.TableHeader == name) {
    for (const auto& text : t.RowHeader) {
      auto v = parse_double(text);
      out.push_back(v ? *v : kNaN);
    }
    return true;
  }
  for (size_t c = 0; c < t.ColHeader.size() && c < t.TableData.size(); ++c)
    if (t.ColHeader[c] == name) {
      for (const auto& cell : t.TableData[c]) out.push_back(cell.Text ? cell.Number : cell.Value);
      return true;
    }
  return false;
}

// "1800.1849" into its years.
bool SegmentYears(const std::string& name, int32_t& first, int32_t& last) {
  // The separator is the first dot after the first character (years may be negative).
  const size_t dot = name.find('.', 1);
  if (dot == std::string::npos) return false;
  auto a = parse_int32(name.substr(0, dot)), b = parse_int32(name.substr(dot + 1));
  // A reversed pair such as "1850.1800" fails, which makes SegmentCorrelationGraphOf refuse the
  // whole table.
  if (!a || !b || *b < *a) return false;
  first = *a;
  last = *b;
  return true;
}

}  // namespace

bool RunningSignalGraphOf(const TTableResult& table, TRunningSignalGraph& graph) {
  graph = TRunningSignalGraph{};
  std::vector<double> start, end;
  // All five columns must exist and mid.year must not be empty; start.year and end.year only set
  // the year span.
  if (!ColumnNumbers(table, "mid.year", graph.MidYear) || !ColumnNumbers(table, "eps", graph.Eps) ||
      !ColumnNumbers(table, "rbar.tot", graph.Rbar) || !ColumnNumbers(table, "start.year", start) ||
      !ColumnNumbers(table, "end.year", end) || graph.MidYear.empty())
    return false;
  graph.FirstYear = *std::min_element(start.begin(), start.end());
  graph.LastYear = *std::max_element(end.begin(), end.end());
  // A span of zero or less widens to one year, so first and last 1900 give 1900 to 1901.
  if (!(graph.LastYear > graph.FirstYear)) graph.LastYear = graph.FirstYear + 1;
  // Low starts at 0 and drops to the tenth below the lowest finite EPS or rbar: -0.23 gives
  // floor(-2.3)/10 = -0.3.
  for (const auto* values : {&graph.Eps, &graph.Rbar})
    for (double v : *values)
      if (std::isfinite(v)) graph.Low = std::min(graph.Low, std::floor(v * 10) / 10);
  graph.YearTicks = LinearTicks(graph.FirstYear, graph.LastYear, 10);
  graph.ValueTicks = LinearTicks(graph.Low, graph.High, 6);
  return true;
}

bool SegmentCorrelationGraphOf(const TTableResult& table, TSegmentCorrelationGraph& graph) {
  graph = TSegmentCorrelationGraph{};
  std::vector<std::pair<int32_t, int32_t>> years;
  for (const auto& name : table.ColHeader) {
    int32_t first = 0, last = 0;
    // A single header that is not a first.last pair refuses the graph.
    if (!SegmentYears(name, first, last)) return false;
    years.push_back({first, last});
  }
  if (years.empty() || table.TableData.size() < years.size()) return false;
  graph.Series = table.RowHeader;
  graph.FirstYear = years.front().first;
  graph.LastYear = years.back().second;
  for (size_t g = 0; g < years.size(); ++g) {
    graph.FirstYear = std::min(graph.FirstYear, years[g].first);
    graph.LastYear = std::max(graph.LastYear, years[g].second);
    const auto& column = table.TableData[g];
    for (size_t r = 0; r < column.size() && r < graph.Series.size(); ++r) {
      const TTableResultValue& cell = column[r];
      if (cell.Text && cell.Text->empty()) continue;  // the series does not cover the segment
      TSegmentCell c;
      c.Row = static_cast<int32_t>(r);
      c.Segment = static_cast<int32_t>(g);
      c.First = years[g].first;
      c.Last = years[g].second;
      c.R = cell.Text ? cell.Number : cell.Value;
      c.Flagged = cell.Marked;
      // Segments 0, 2, 4 and so on go in the upper half of the row; 1, 3, 5 and so on go in the
      // lower half.
      c.Upper = g % 2 == 0;
      graph.Cells.push_back(c);
    }
  }
  // The axis runs to LastYear + 1, the end of the last year.
  graph.YearTicks = LinearTicks(graph.FirstYear, graph.LastYear + 1, 12);
  return true;
}

int32_t SegmentRowsPerPage(int32_t series) {
  constexpr int32_t kMost = 40;
  if (series <= kMost) return std::max(series, 1);
  // First the number of 40-row pages, then an even share of rows per page: 85 series give 3 pages
  // of 29 rows. Counts of zero or less give 1.
  const int32_t pages = (series + kMost - 1) / kMost;
  return (series + pages - 1) / pages;
}

uint32_t CorrelationFill(double r) {
  if (!std::isfinite(r)) return 0xC8C8C8;
  struct TStop {
    double At;
    int R, G, B;
  };
  // Pale yellow, green, blue, dark blue: darker means a stronger agreement.
  static const TStop stops[] = {{0.0, 255, 255, 204}, {0.3, 161, 218, 180}, {0.6, 65, 182, 196},
                                {0.8, 34, 94, 168},   {1.0, 12, 44, 132}};
  if (r < 0) {
    // Against the master: from pale orange to red at -1.
    const double t = std::min(-r, 1.0);
    // Red stays 255 while green falls from 200 to 40 and blue from 150 to 30: r = -0.5 gives
    // 0xFF785A.
    const int g = static_cast<int>(std::lround(200 - 160 * t)), b = static_cast<int>(std::lround(150 - 120 * t));
    return (255u << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  }
  r = std::min(r, 1.0);
  // k stops at the first stop whose At is not below r, and the colour is mixed between stops k-1
  // and k. For r = 0.45 (between 0.3 and 0.6, t = 0.5) this gives 113,200,188 = 0x71C8BC; r = 0
  // gives the first stop exactly.
  size_t k = 1;
  while (k + 1 < std::size(stops) && r > stops[k].At) ++k;
  const TStop& a = stops[k - 1];
  const TStop& b = stops[k];
  const double t = (r - a.At) / (b.At - a.At);
  auto mix = [t](int x, int y) { return static_cast<uint32_t>(std::lround(x + (y - x) * t)); };
  return (mix(a.R, b.R) << 16) | (mix(a.G, b.G) << 8) | mix(a.B, b.B);
}

}  // namespace vesk
