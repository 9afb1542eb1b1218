// The chronology statistics of the catalogue as table results: names and number formats are
// those of dplR's rwi.stats, rwi.stats.running, interseries.cor and corr.rwl.seg, so that
// results can be compared column by column. Reals have 6 decimals, p-values 6 significant
// digits, counts and years are whole numbers, NA marks a value there is none of.
#include "math/ChronologyStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/MathOperationSupport.h"
#include "math/Standardisation.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

using namespace mathops;

namespace {

// Runs the four chronology statistics operations and turns their results into table results.
// ChronologyStatisticsOperation picks one by its ID. Each operation reads its whole-number
// parameters through WholeParam and builds a detrended site of the selected sets through
// SelectedSite and SiteOfDataSets. It then calls the statistics routines and fills a TTableResult
// whose TableData is stored column by column, one vector per column header. The detrending
// parameters always follow the operation's own parameters, so their first index differs per
// operation. NaN marks a missing value throughout and prints as NA.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reals get six fixed decimals and p-values six significant digits, so a p of 0.0000123 prints as
// 1.23e-05 rather than 0.000012.
std::string RealText(double v) { return std::isnan(v) ? "NA" : sformat("%.6f", v); }
std::string PValueText(double p) { return std::isnan(p) ? "NA" : sformat("%.6g", p); }

// Each cell keeps its number beside its text; a missing value is NA in the text and stays NaN in
// Number.
TTableResultValue RealCell(double v) {
  TTableResultValue c;
  c.Text = RealText(v);
  c.Number = v;
  return c;
}

TTableResultValue PValueCell(double p) {
  TTableResultValue c;
  c.Text = PValueText(p);
  c.Number = p;
  return c;
}

// Counts also fill Value, the only cell kind here that does.
TTableResultValue CountCell(int32_t n) {
  TTableResultValue c;
  c.Value = n;
  c.Text = std::to_string(n);
  c.Number = n;
  return c;
}

// A cell with empty text and no number set, used where a series does not reach a segment.
TTableResultValue EmptyCell() {
  TTableResultValue c;
  c.Text = "";
  return c;
}

// The detrending a statistic works on, from the list "Detrending:" and the spline's
// stiffness and frequency response parameters.
bool DetrendingOf(const TVESKMathFunctionParams& p, int stiffnessParam, TDetrendParams& out, std::string& text) {
  // The list index picks the method in this order: 0 spline, 1 modified negative exponential, 2
  // mean, 3 none. The clamp sends an index out of range to the nearest end, so -1 means spline and
  // 7 means none.
  static const TDetrendMethod kMethods[] = {dtmSpline, dtmModNegExp, dtmMean, dtmNone};
  out.Method = kMethods[std::clamp(p.List1.Index, 0, 3)];
  // Only a spline reads the two parameters at stiffnessParam and the one after it; a failing
  // SplineParams returns false and leaves text unchanged.
  if (out.Method == dtmSpline &&
      !SplineParams(p.Param(stiffnessParam)->Value, p.Param(stiffnessParam + 1)->Value, out))
    return false;
  switch (out.Method) {
    case dtmSpline:
      // Up to 1 the stiffness is a share of the length and above 1 it is years; 0 or less means
      // the 67 % default. With 32 and a frequency response of 0.5 this gives "spline of 32 years,
      // frequency response 0.5", and 40.7 shows as 40 years because the cast truncates.
      text = "spline of " +
             (out.Stiffness <= 0  ? std::string("67 % of each series' length")
              : out.Stiffness <= 1 ? sformat("%g of each series' length", out.Stiffness)
                                   : sformat("%d years", static_cast<int32_t>(out.Stiffness))) +
             sformat(", frequency response %g", out.FrequencyResponse);
      break;
    case dtmModNegExp: text = "modified negative exponential"; break;
    case dtmMean: text = "mean"; break;
    default: text = "none"; break;
  }
  text = "Detrending: " + text;
  return true;
}

// A whole-number parameter, or an error naming it.
bool WholeParam(const TVESKMathFunctionParams& p, int k, int32_t minimum, int32_t& out) {
  const TVESKMathFunctionDoubleParam* d = p.Param(k);
  const double v = d->Value;
  // The range test runs on the unrounded value, so 7.4 passes and becomes 7, while 2.9 fails a
  // minimum of 3 although it would round to 3. NaN and infinities fail too.
  if (!std::isfinite(v) || v < minimum || v > 100000) {
    UserDialog().Error(sformat("\"%s\" must be a whole number of at least %d.", d->Caption.c_str(), minimum));
    return false;
  }
  out = static_cast<int32_t>(Round(v));
  return true;
}

// The selected sets that hold values, detrended into a site; false (with a message) when
// fewer than two series are left.
bool SelectedSite(const TMathOperationArgs& args, int stiffnessParam, TSite& site, std::string& detrending) {
  // Sets whose every value has a zero count are dropped before the count of two is checked, so
  // three selected sets with one empty set still pass.
  std::vector<PDataSet> sets;
  for (PDataSet ds : SelectedSets(args.Source1, args.Indices1))
    if (std::any_of(ds->Data.begin(), ds->Data.end(), [](const TDataValue& v) { return v.Count > 0; }))
      sets.push_back(ds);
  if (sets.size() < 2) {
    UserDialog().Error("Select at least two series with values.");
    return false;
  }
  // The span is gathered in 64 bits so that last minus first cannot overflow, even for extreme
  // header years.
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (PDataSet ds : sets) {
    const TSpan span = SpanOf(*ds);
    first = std::min<int64_t>(first, span.Begin);
    last = std::max<int64_t>(last, span.End);
  }
  // Years this far apart can only come from broken headers.
  if (last - first >= kMaxChronologyYears) {
    UserDialog().Error(sformat("The selected data sets span %d years or more; no statistics were computed.",
                               static_cast<int32_t>(kMaxChronologyYears)));
    return false;
  }
  TDetrendParams params;
  if (!DetrendingOf(*args.Params, stiffnessParam, params, detrending)) return false;
  std::vector<std::string> warnings;
  // SiteOfDataSets adds one warning for each series whose detrending reported one; they are passed
  // on together with the set count once the whole site exists.
  site = SiteOfDataSets(sets, params, warnings);
  ReportFallbacks(warnings, sets.size());
  return true;
}

// List index 1 selects Spearman; every other index, including any out of range, gives Pearson.
TCorrelationMethod MethodOf(const TVESKMathFunctionParams& p) { return p.List2.Index == 1 ? cmSpearman : cmPearson; }
const char* MethodName(TCorrelationMethod m) { return m == cmSpearman ? "Spearman" : "Pearson"; }

std::vector<std::string> NamesOf(const TSite& site) {
  std::vector<std::string> names;
  for (const auto& s : site.Series) names.push_back(s.Name);
  return names;
}

// The statistics of one period as the cells of a row, in dplR's order after the years.
std::vector<TTableResultValue> StatisticCells(const TSignalStatistics& s) {
  // These 13 cells must keep the order and number of kStatisticNames, which serve as column
  // headers in the running table and as row headers in the whole-period table.
  return {CountCell(s.NCores), CountCell(s.NTrees), CountCell(s.N),     CountCell(s.NTot), CountCell(s.NWt),
          CountCell(s.NBt),    RealCell(s.RbarTot), RealCell(s.RbarWt), RealCell(s.RbarBt), RealCell(s.CEff),
          RealCell(s.RbarEff), RealCell(s.Eps),     RealCell(s.Snr)};
}
const std::vector<std::string> kStatisticNames = {"n.cores", "n.trees", "n",     "n.tot",    "n.wt", "n.bt", "rbar.tot",
                                                  "rbar.wt", "rbar.bt", "c.eff", "rbar.eff", "eps",  "snr"};

bool SignalStatisticsOperation(const TMathOperationArgs& args, bool running) {
  const TVESKMathFunctionParams& p = *args.Params;
  TSignalOptions options;
  options.Method = MethodOf(p);
  int32_t treeCharacters = 0;
  // Running takes window length, window overlap, minimum overlap and tree characters at 3 to 6,
  // with detrending from 7. The whole-period form takes minimum overlap and tree characters at 3
  // and 4, with detrending from 5. The first failing check stops with its own message.
  if (running) {
    if (!WholeParam(p, 3, 3, options.WindowLength) || !WholeParam(p, 4, 0, options.WindowOverlap) ||
        !WholeParam(p, 5, 3, options.MinOverlap) || !WholeParam(p, 6, 0, treeCharacters))
      return false;
  } else if (!WholeParam(p, 3, 3, options.MinOverlap) || !WholeParam(p, 4, 0, treeCharacters)) {
    return false;
  }
  TSite site;
  std::string detrending;
  if (!SelectedSite(args, running ? 7 : 5, site, detrending)) return false;
  // These tree numbers replace the one-tree-per-series default set by SiteOfDataSets.
  const auto trees = TreesByNamePrefix(NamesOf(site), treeCharacters);
  for (size_t i = 0; i < site.Series.size(); ++i) site.Series[i].Tree = trees[i];
  std::vector<TSignalStatistics> stats;
  std::string error;
  // A failure with an empty error string returns false without a message here.
  if (!SignalStatistics(site, options, stats, error)) {
    if (!error.empty()) UserDialog().Error(error);
    return false;
  }

  auto table = std::make_unique<TTableResult>();
  table->Status = sformat("%zu series, ", site.Series.size()) + detrending + ", " + MethodName(options.Method) +
                  sformat(" correlation over at least %d common years", options.MinOverlap) +
                  (treeCharacters > 0 ? sformat(", trees by the first %d characters of the key code", treeCharacters)
                                      : std::string(", every series its own tree"));
  if (running) {
    table->Caption = "Running signal statistics";
    table->Status += sformat(", windows of %d years overlapping by %d", options.WindowLength, options.WindowOverlap);
    table->TableHeader = "start.year";
    table->ColHeader = {"mid.year", "end.year"};
    table->ColHeader.insert(table->ColHeader.end(), kStatisticNames.begin(), kStatisticNames.end());
    // Each window appends one cell to each of the 15 columns (mid year, end year and 13
    // statistics), and its start year becomes the row header.
    table->TableData.resize(table->ColHeader.size());
    for (const auto& s : stats) {
      table->RowHeader.push_back(std::to_string(s.StartYear));
      std::vector<TTableResultValue> cells = {CountCell(s.MidYear), CountCell(s.EndYear)};
      for (auto& c : StatisticCells(s)) cells.push_back(std::move(c));
      for (size_t c = 0; c < cells.size(); ++c) table->TableData[c].push_back(std::move(cells[c]));
    }
    table->Graph = tgRunningSignal;
  } else {
    table->Caption = "Signal statistics";
    table->TableHeader = "name";
    table->ColHeader = {"value"};
    table->RowHeader = kStatisticNames;
    // The whole-period table is a single column of 13 rows, taken from the first statistics entry.
    table->TableData = {StatisticCells(stats.front())};
  }
  table->Title = "";
  args.Result->Table1 = std::move(table);
  return true;
}

bool IntercorrelationOperation(const TMathOperationArgs& args) {
  const TVESKMathFunctionParams& p = *args.Params;
  const TCorrelationMethod method = MethodOf(p);
  TSite site;
  std::string detrending;
  // Detrending parameters start at index 3 here, because no whole-number parameters come first.
  if (!SelectedSite(args, 3, site, detrending)) return false;
  std::vector<bool> member;
  // Series are normalized and AR-prewhitened before they are correlated; the member flags filled
  // here go with the prewhitened site into SeriesIntercorrelation.
  const TSite prewhitened = NormalizedPrewhitened(
      site, [](const std::vector<double>& x) { return ArPrewhiten(x); }, member);
  const auto tests = SeriesIntercorrelation(prewhitened, member, method);

  auto table = std::make_unique<TTableResult>();
  table->Caption = "Series intercorrelation";
  table->Status = sformat("%zu series, ", site.Series.size()) + detrending + ", " + MethodName(method) +
                  " correlation of each AR-prewhitened series with the biweight mean of the others";
  table->TableHeader = "series";
  table->ColHeader = {"res.cor", "p.val"};
  table->TableData.resize(2);
  // Row i of tests belongs to site.Series[i]. The mean row averages only non-NaN r, so r of 0.5,
  // NaN and 0.3 give 0.4; with no r at all the mean is NA, and its p-value is always NA.
  double sum = 0;
  int32_t count = 0;
  for (size_t i = 0; i < tests.size(); ++i) {
    table->RowHeader.push_back(site.Series[i].Name);
    table->TableData[0].push_back(RealCell(tests[i].R));
    table->TableData[1].push_back(PValueCell(tests[i].P));
    if (!std::isnan(tests[i].R)) {
      sum += tests[i].R;
      ++count;
    }
  }
  table->RowHeader.push_back("mean");
  table->TableData[0].push_back(RealCell(count > 0 ? sum / count : kNaN));
  table->TableData[1].push_back(PValueCell(kNaN));
  args.Result->Table1 = std::move(table);
  return true;
}

bool SegmentCorrelationOperation(const TMathOperationArgs& args) {
  const TVESKMathFunctionParams& p = *args.Params;
  const TCorrelationMethod method = MethodOf(p);
  int32_t segmentLength = 0, binFloor = 0;
  // Segment length (at least 4) is read at 3 and bin floor (at least 0) at 4, then the critical p
  // from Param5 and the detrending from 6. A length of 50 passes the evenness test; 51 does not.
  if (!WholeParam(p, 3, 4, segmentLength) || !WholeParam(p, 4, 0, binFloor)) return false;
  if (segmentLength % 2) {
    UserDialog().Error("The segment length must be an even number of years.");
    return false;
  }
  const double critical = p.Param5.Value;
  // The negated form also rejects NaN, which a test of critical <= 0 || critical >= 1 would let
  // through.
  if (!(critical > 0 && critical < 1)) {
    UserDialog().Error("The critical p must lie between 0 and 1.");
    return false;
  }
  TSite site;
  std::string detrending;
  if (!SelectedSite(args, 6, site, detrending)) return false;
  // Segments are laid over the site's whole year range, from the first to the last year of all
  // series; an empty list ends with a message naming that range.
  const auto segments =
      CorrelationSegments(site.FirstYear, site.FirstYear + site.Years - 1, segmentLength, binFloor);
  if (segments.empty()) {
    UserDialog().Error(sformat("The years %d to %d hold no segment of %d years.", site.FirstYear,
                               site.FirstYear + site.Years - 1, segmentLength));
    return false;
  }
  std::vector<bool> member;
  const TSite prewhitened = NormalizedPrewhitened(
      site, [](const std::vector<double>& x) { return ArPrewhiten(x); }, member);
  const TSegmentCorrelation result = SegmentCorrelation(prewhitened, member, method, segmentLength, binFloor, critical);

  // A segment's name is its first and last year joined by a dot, e.g. 1950.1999.
  auto segmentName = [](const TSegment& s) { return sformat("%d.%d", s.First, s.Last); };
  // The same builder makes the r table and the p-value table, so both share rows, columns, blank
  // cells and marks: one column per segment, one row per series.
  auto makeTable = [&](const char* caption, bool pValues) {
    auto table = std::make_unique<TTableResult>();
    table->Caption = caption;
    table->TableHeader = "series";
    for (const auto& s : result.Segments) table->ColHeader.push_back(segmentName(s));
    table->TableData.resize(result.Segments.size());
    for (size_t i = 0; i < site.Series.size(); ++i) {
      const TSiteSeries& s = site.Series[i];
      // The years the series has values in, before prewhitening.
      int32_t first = INT32_MAX, last = INT32_MIN;
      // Value k falls in year site first year + series offset + k, so 1900, 20 and 5 give 1925.
      // NaN values are skipped, so leading and trailing gaps narrow the covered range.
      for (size_t k = 0; k < s.Values.size(); ++k)
        if (!std::isnan(s.Values[k])) {
          first = std::min(first, site.FirstYear + s.First + static_cast<int32_t>(k));
          last = std::max(last, site.FirstYear + s.First + static_cast<int32_t>(k));
        }
      table->RowHeader.push_back(s.Name);
      for (size_t g = 0; g < result.Segments.size(); ++g) {
        const TSegment& seg = result.Segments[g];
        TTableResultValue cell;
        // A segment counts as covered only when it lies wholly inside that range; a series with no
        // values keeps first above last and gets only blank cells.
        if (seg.First < first || seg.Last > last)
          cell = EmptyCell();  // the series does not cover the segment
        else if (pValues)
          cell = PValueCell(result.P[i][g]);
        else
          cell = RealCell(result.R[i][g]);
        // Marking does not depend on coverage, so a flagged segment is marked even on a blank
        // cell.
        cell.Marked = std::find(result.Flagged[i].begin(), result.Flagged[i].end(), static_cast<int32_t>(g)) !=
                      result.Flagged[i].end();
        table->TableData[g].push_back(std::move(cell));
      }
    }
    return table;
  };
  auto table = makeTable("Segment correlation", false);
  const char* rName = method == cmSpearman ? "rho" : "r";
  table->Status = sformat("%zu series, ", site.Series.size()) + detrending + ", " + MethodName(method) +
                  sformat(" correlation with the biweight mean of the others in segments of %d years lagged by %d",
                          segmentLength, segmentLength / 2);
  table->Graph = tgSegmentCorrelation;
  auto& lines = table->Lines;
  lines.push_back(sformat("Segments of %d years lagged by %d years, the first beginning at a multiple of %d; %s "
                          "correlation of each AR-prewhitened series with the biweight mean of the others.",
                          segmentLength, segmentLength / 2, binFloor, MethodName(method)));
  lines.push_back(sformat("Flagged segments (p > %g):", critical));
  bool anyFlag = false;
  // Only series with a flagged segment get a line: the name, a tab, then the comma-joined segment
  // names. If no series has one, the single line reads none.
  for (size_t i = 0; i < site.Series.size(); ++i) {
    if (result.Flagged[i].empty()) continue;
    std::vector<std::string> names;
    for (int32_t g : result.Flagged[i]) names.push_back(segmentName(result.Segments[static_cast<size_t>(g)]));
    lines.push_back(site.Series[i].Name + "\t" + join(names, ", "));
    anyFlag = true;
  }
  if (!anyFlag) lines.push_back("none");
  lines.push_back("");
  lines.push_back("Overall correlation:");
  lines.push_back(std::string("series\t") + rName + "\tp");
  for (size_t i = 0; i < site.Series.size(); ++i)
    lines.push_back(site.Series[i].Name + "\t" + RealText(result.Overall[i].R) + "\t" +
                    PValueText(result.Overall[i].P));
  // Table2 copies its Status from table before table is moved into Table1; swapping the last two
  // statements would read a moved-from pointer.
  args.Result->Table2 = makeTable("Segment correlation p-values", true);
  args.Result->Table2->Status = table->Status;
  args.Result->Table1 = std::move(table);
  return true;
}

}  // namespace

TSite SiteOfDataSets(const std::vector<PDataSet>& sets, const TDetrendParams& detrend,
                     std::vector<std::string>& warnings) {
  TSite site;
  // No sets give an empty site, with FirstYear and Years at their defaults.
  if (sets.empty()) return site;
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (PDataSet ds : sets) {
    const TSpan span = SpanOf(*ds);
    first = std::min(first, span.Begin);
    last = std::max(last, span.End);
  }
  // Spans 1900–1950 and 1920–1990 give FirstYear 1900 and Years 91, and the second series gets
  // First 20.
  site.FirstYear = first;
  site.Years = last - first + 1;
  for (PDataSet ds : sets) {
    TDetrendOutcome out = DetrendSeries(NaturalValues(*ds), detrend);
    TSiteSeries s;
    s.Name = trim(GetKeyCode(ds));
    if (!out.Warning.empty()) warnings.push_back(s.Name + ": " + out.Warning);
    // By default a series' tree number is its position, so each series is its own tree.
    s.Tree = static_cast<int32_t>(site.Series.size());
    s.First = SpanOf(*ds).Begin - first;
    s.Values = std::move(out.Index);
    // Values are padded with NaN or cut to the data set's own length, so a series spans exactly
    // its data, starting at First.
    s.Values.resize(ds->Data.size(), kNaN);
    site.Series.push_back(std::move(s));
  }
  return site;
}

bool ChronologyStatisticsOperation(const TMathOperationArgs& args) {
  // A missing Result or Params, or an ID outside 1520 to 1523, returns false without a message.
  if (!args.Result || !args.Params) return false;
  switch (args.MathID) {
    case 1520: return SignalStatisticsOperation(args, false);
    case 1521: return SignalStatisticsOperation(args, true);
    case 1522: return IntercorrelationOperation(args);
    case 1523: return SegmentCorrelationOperation(args);
    default: return false;
  }
}

}  // namespace vesk
