/*
 * Builds text reports and derived series from the selected data sets: statistics tables,
 * autocorrelation, running-window measures, Kendall concordance, regression, a one-line header
 * export, the correlation table and the cross-date function series. Most report operations start
 * with report_setup, which keeps the sets that have values and fixes a TReportInterval through
 * ComputeReportInterval. WindowInInterval then maps each set onto an index window inside that
 * interval, and window_values copies that window for the series measures. Text goes into
 * args.Result->Text1, and new series go into the destination stack or the result's new stack.
 * Banners print the time of the report clock, which SetReportClock can replace to give repeatable
 * text.
 */
#include "math/VESKStatistics.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "base/Text.h"
#include "math/MathOperationSupport.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

using mathops::ListIndex;
using mathops::ParamValue;
using mathops::SelectedSets;
using mathops::ValuesOf;

namespace {

// Process-wide clock for the report banners; it is empty by default, and then now_tm falls back to
// local time.
std::function<std::tm()>& report_clock() {
  static std::function<std::tm()> clock;
  return clock;
}

// Uses the installed clock when one is set, so ReportDateText and ReportTimeText read the same
// source; otherwise converts the current time with POSIX localtime_r.
std::tm now_tm() {
  if (report_clock()) return report_clock()();
  std::time_t t = std::time(nullptr);
  std::tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

// Takes the rounded magnitude, so a negative lag or overlap parameter such as -3 is used as 3.
int32_t rounded_abs(double v) { return static_cast<int32_t>(std::llabs(Round(v))); }

// Keeps a percentage level inside 0..100; a level of 120 counts as 100 and one of -5 as 0.
double clamp_level(double v) { return std::clamp(v, 0.0, 100.0); }

// The lines are moved into the result, so the caller's vector is left empty.
std::unique_ptr<TTextResult> text_result(const std::string& caption, const std::string& filename,
                                         std::vector<std::string> lines) {
  auto t = std::make_unique<TTextResult>();
  t->Caption = caption;
  t->Filename = filename;
  t->Lines = std::move(lines);
  return t;
}

// A row of stars as wide as asked, then the title with date and time; the title line is not padded
// to that width.
void add_banner(std::vector<std::string>& lines, const char* title, size_t stars) {
  lines.push_back(std::string(stars, '*'));
  lines.push_back(std::string("*** ") + title + " ***  DATE:  " + ReportDateText() + "  TIME: " + ReportTimeText() +
                  " ***");
}

// Sets with values, in selection order.
std::vector<PDataSet> sets_with_values(const TMathOperationArgs& args) {
  // Dropping sets that have no values means the interval extremes and windows below never deal
  // with a zero-length series.
  std::vector<PDataSet> out;
  for (PDataSet ds : SelectedSets(args.Source1, args.Indices1))
    if (!ds->Data.empty()) out.push_back(ds);
  return out;
}

// The sets with values and the report interval (List1 time mode, List2 overlap mode and the
// interval begin and end in Param`beginParam` and the next one); false when either is empty.
bool report_setup(const TMathOperationArgs& args, int beginParam, std::vector<PDataSet>& sets, TReportInterval& R) {
  // Both the result and the parameter block are needed; without them nothing is reported and false
  // is returned.
  if (!args.Result || !args.Params) return false;
  const auto* p = args.Params;
  sets = sets_with_values(args);
  // Short-circuit: with no set that has values, ComputeReportInterval is not called and R keeps
  // whatever it held; the caller then stops at the false.
  return !sets.empty() && ComputeReportInterval(sets, ListIndex(p, 1), ListIndex(p, 2), ParamValue(p, beginParam),
                                                ParamValue(p, beginParam + 1), R);
}

// The caller must keep start .. start+count-1 inside ds.Data; WindowInInterval's start and count
// do. Each value is narrowed to int32_t.
IntSeries window_values(const TDataSet& ds, int32_t start, int32_t count) {
  IntSeries w;
  w.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) w.push_back(static_cast<int32_t>(ds.Data[static_cast<size_t>(start + i)].Value));
  return w;
}

// Correlates w[0..n) with w[lag..lag+n) where n = size - lag; 10 values at lag 3 give 7 pairs. A
// negative lag, or a lag at or beyond the size, gives 0.
double lag_correlation(const IntSeries& w, int32_t lag) {
  int32_t n = static_cast<int32_t>(w.size()) - lag;
  if (n <= 0 || lag < 0) return 0.0;
  return CorrelationCoefficient(w, 0, w, lag, n);
}

// A new undated tree series from a template, with the given values.
std::unique_ptr<TDataSet> derived_series(const TDataSet& templateSet, const std::vector<int64_t>& values) {
  // The header comes from the template and the values are replaced. The result is a tree series
  // marked undated, so callers still set its length and dating afterwards.
  auto out = MakeDataSet(&templateSet);
  out->Data.clear();
  for (int64_t v : values) out->Data.push_back(mathops::PlainValue(v));
  SetDataFormat(out.get(), dstTree);
  SetDated(out->Header, false);
  return out;
}

}  // namespace

// Installing an empty function restores the system clock for now_tm.
void SetReportClock(std::function<std::tm()> clock) { report_clock() = std::move(clock); }

std::string ReportDateText() { return report_date_text(now_tm()); }
std::string ReportTimeText() { return report_time_text(now_tm()); }

bool ComputeReportInterval(const std::vector<PDataSet>& sets, int32_t timeMode, int32_t overlapMode,
                           double setBegin, double setEnd, TReportInterval& interval) {
  // Time mode 0 means absolute dates; any other mode uses 1-based positions counted from each
  // set's first value.
  interval.Dated = timeMode == 0;
  interval.OverlapMode = overlapMode;
  // One pass keeps both the union (minBegin .. maxEnd) and the intersection (maxBegin .. minEnd)
  // of the dated ranges, and the shortest and longest lengths for the undated case.
  int32_t minBegin = INT32_MAX, maxEnd = INT32_MIN, maxBegin = INT32_MIN, minEnd = INT32_MAX;
  int32_t minLen = INT32_MAX, maxLen = 0;
  bool any = false;
  for (PDataSet ds : sets) {
    if (ds->Data.empty()) continue;
    any = true;
    int32_t len = static_cast<int32_t>(ds->Data.size());
    int32_t e = HeaderDateEnd(ds->Header), b = e - SpanOffset(len);
    minBegin = std::min(minBegin, b);
    maxEnd = std::max(maxEnd, e);
    maxBegin = std::max(maxBegin, b);
    minEnd = std::min(minEnd, e);
    minLen = std::min(minLen, len);
    maxLen = std::max(maxLen, len);
  }
  // Overlap mode 2 takes the user's bounds as they stand and ignores the sets, even when none of
  // them had values.
  if (overlapMode == 2) {
    interval.First = static_cast<int32_t>(Round(setBegin));
    interval.Last = static_cast<int32_t>(Round(setEnd));
  } else if (!any) {
    return false;
  } else if (interval.Dated) {
    // Mode 1 is the common overlap and mode 0 the full extent: sets 1900..1950 and 1920..1980 give
    // 1920..1950 in mode 1 and 1900..1980 in mode 0.
    interval.First = overlapMode == 1 ? maxBegin : minBegin;
    interval.Last = overlapMode == 1 ? minEnd : maxEnd;
  } else {
    // Undated positions start at 1; mode 1 ends at the shortest length and mode 0 at the longest.
    interval.First = 1;
    interval.Last = overlapMode == 1 ? minLen : maxLen;
  }
  // An empty interval fails. For example, disjoint dated sets in mode 1 give Last < First.
  return interval.Last >= interval.First;
}

std::vector<std::string> ReportIntervalLines(const TReportInterval& interval) {
  std::vector<std::string> lines;
  // Always exactly two lines: the time basis first, then the range. CorrelationTableOperation
  // picks them by index.
  lines.push_back(interval.Dated ? "Time interval refers to absolute dates"
                                 : "Time interval refers to length of series (undated)");
  std::string range = std::to_string(interval.First) + "  -  " + std::to_string(interval.Last);
  if (interval.OverlapMode == 0) lines.push_back("Time interval = maximum interval of all samples = " + range);
  else if (interval.OverlapMode == 1) lines.push_back("Time interval = common overlap of all samples = " + range);
  else lines.push_back("Restricted time interval (maximum range)= " + range);
  return lines;
}

// Converts interval years, or 1-based positions, into a 0-based index window clipped to the set's
// data. A set beginning 1900 with 50 values and interval 1920..2000 gives first 20 and last
// min(100, 49) = 49, so start 20 and count 30. The arithmetic is done in int64_t so extreme user
// bounds cannot overflow.
bool WindowInInterval(const TDataSet& ds, const TReportInterval& interval, int32_t& start, int32_t& count) {
  const int64_t len = static_cast<int64_t>(ds.Data.size());
  int64_t first, last;  // indices
  if (interval.Dated) {
    const int64_t end = HeaderDateEnd(ds.Header), begin = end - SpanOffset(static_cast<int32_t>(len));
    first = std::max<int64_t>(interval.First - begin, 0);
    last = std::min<int64_t>(interval.Last - begin, len - 1);
  } else {
    first = std::max<int64_t>(interval.First - 1, 0);
    last = std::min<int64_t>(interval.Last - 1, len - 1);
  }
  // With no overlap the window is zero, so callers that skip on false never read values outside
  // the set.
  if (last < first) {
    start = count = 0;
    return false;
  }
  start = static_cast<int32_t>(first);
  count = static_cast<int32_t>(last - first + 1);
  return true;
}

// MDEN is the mean member count over all n values of the window. The GLK, WGL and level-class loop
// covers only k = 1 .. n-1 and skips values whose Count is below minDensity, yet GLK still divides
// by n. When minDensity is 0 or less, that loop does not run at all and GLK, WGL and every count
// stay 0.
TChronoWindowStats ChronoWindowStats(const TDataValueArray& data, int32_t start, int32_t n, double minDensity,
                                     double low, double mean, double high) {
  TChronoWindowStats st;
  if (n <= 0) return st;
  low = clamp_level(low);
  mean = clamp_level(mean);
  high = clamp_level(high);
  double density = 0, glkSum = 0, wglSum = 0, weight = 0;
  for (int32_t k = 0; k < n; ++k) density += data[static_cast<size_t>(start + k)].Count;
  st.MDEN = density / n;
  for (int32_t k = 1; k < n && minDensity > 0; ++k) {
    const TDataValue& v = data[static_cast<size_t>(start + k)];
    const double c = v.Count;
    if (c < minDensity) continue;
    // c >= minDensity > 0 here, so the divisions are defined. inc and dec are the percentages of
    // members rising and falling at this value, and t is the larger of the two.
    const double inc = 100.0 * v.IncEdgeCount / c, dec = 100.0 * v.DecEdgeCount / c;
    const double t = std::max(inc, dec);
    glkSum += t;
    wglSum += t * c;
    weight += c;
    // A percentage falls in the highest class it reaches. With high 80, mean 70 and low 60, an inc
    // of 75 counts as MeanInc, and 55 counts in no class.
    auto classify = [&](double value, int32_t& hi, int32_t& me, int32_t& lo) {
      if (value >= high) ++hi;
      else if (value >= mean) ++me;
      else if (value >= low) ++lo;
    };
    classify(inc, st.HighInc, st.MeanInc, st.LowInc);
    classify(dec, st.HighDec, st.MeanDec, st.LowDec);
  }
  st.GLK = glkSum / n;
  st.WGL = weight > 0 ? wglSum / weight : 0.0;
  return st;
}

// ---------------------------------------------------------------------------------------------
// 650, 651
// ---------------------------------------------------------------------------------------------

bool StatisticsTableOperation(const TMathOperationArgs& args, bool chrono) {
  // Parameters: List1 time mode, List2 overlap mode, Param3/Param4 interval bounds, Param5 lag,
  // Param6 minimum density, Param7..Param9 the high, mean and low signature levels, and List10
  // choosing tab-separated (1) or boxed text.
  std::vector<PDataSet> sets;
  TReportInterval R;
  if (!report_setup(args, 3, sets, R)) return false;
  const auto* p = args.Params;
  const int32_t lag = rounded_abs(ParamValue(p, 5));
  const bool tab = ListIndex(p, 10) == 1;
  const double minDensity = ParamValue(p, 6);
  const double H = clamp_level(ParamValue(p, 7)), M = clamp_level(ParamValue(p, 8)), L = clamp_level(ParamValue(p, 9));

  std::vector<std::string> lines;
  add_banner(lines, "INTERNAL STATISTICS TABLE", 70);
  for (auto& l : ReportIntervalLines(R)) lines.push_back(l);

  // The border's segments must match the widths of the heading and of the row format strings
  // below, one border for each table kind.
  const std::string border =
      chrono ? "+----------+------+------+----+----+----+----+----+----+----+----+----+----+---+---+------+------+------+"
               "------+------+-------+---+---+---+"
             : "+----------+------+------+----------+------+------+------+------+------+------+------+------+-------+---+"
               "---+---+";
  lines.push_back(chrono ? "Internal statistical properties of chronologies:"
                         : "Internal statistical properties of time series:");
  if (tab) {
    std::vector<std::string> head{"NO.", "POINTS", "LEN"};
    if (chrono) {
      head.push_back("MDEN");
      for (double level : {H, M, L})
        for (const char* suffix : {"%", "+", "-"}) head.push_back(sformat("%3.0f", level) + suffix);
      for (const char* h : {"GLK", "WGL", "MIN", "MEAN", "MAX", "VAR", "STDV"}) head.push_back(h);
    } else {
      for (const char* h : {"HWP/SWP", "MIN", "MEAN", "MAX", "MEANSW", "MEANHW", "CSUM", "VAR", "STDV"}) head.push_back(h);
    }
    head.push_back("AC(" + std::to_string(lag) + ")");
    for (const char* h : {"MS%", "RMS", "TC%"}) head.push_back(h);
    lines.push_back(join(head, "\t"));
  } else {
    lines.push_back(border);
    if (chrono) {
      std::string h = "|    NO.   |POINTS|  LEN |MDEN|";
      for (double level : {H, M, L}) {
        std::string lv = sformat("%3.0f", level);
        h += lv + "%|" + lv + "+|" + lv + "-|";
      }
      // The lag takes three places, as in the series table, so the heading meets its border.
      h += "GLK|WGL|  MIN | MEAN |  MAX |  VAR | STDV |AC(" + sformat("%3d", lag) + ")|MS%|RMS|TC%|";
      lines.push_back(h);
    } else {
      lines.push_back(
          "|    NO.   |POINTS|  LEN |  HWP/SWP |  MIN | MEAN |  MAX |MEANSW|MEANHW|  CSUM|  VAR | STDV |AC(" +
          sformat("%3d", lag) + ")|MS%|RMS|TC%|");
    }
    lines.push_back(border);
  }

  for (PDataSet ds : sets) {
    int32_t s = 0, m = 0;
    // Sets whose window misses the interval are left out of the table. POINTS is the window length
    // m and LEN the whole series length.
    if (!WindowInInterval(*ds, R, s, m)) continue;
    const IntSeries w = window_values(*ds, s, m);
    const int32_t len = static_cast<int32_t>(ds->Data.size());
    const double mn = SeriesMin(w, 0, m), mean = SeriesMean(w, 0, m), mx = SeriesMax(w, 0, m);
    const double var = SeriesVariance(w, 0, m), sd = SeriesStdDev(w, 0, m);
    // A lag at or beyond the window length gives an autocorrelation of 0.
    const double ac = lag_correlation(w, lag);
    const double ms = MeanSensitivity(w, 0, m), rms = RelativeMeanSensitivity(w, 0, m), tc = TendencyChanges(w, 0, m);
    const std::string lead = tab ? ds->Keycode + "\t" + std::to_string(m) + "\t" + std::to_string(len)
                                 : "|" + sformat("%10.10s", ds->Keycode.c_str()) + "|" + sformat("%6d", m) + "|" +
                                       sformat("%6d", len) + "|";
    auto r0 = [](double v) { return std::to_string(Round(v)); };
    if (chrono) {
      TChronoWindowStats cs;
      // Only true chronologies have member counts; other formats print a default-constructed
      // TChronoWindowStats. The levels are passed in the order low, mean, high.
      if (ds->DataFormat == dstChrono) cs = ChronoWindowStats(ds->Data, s, m, minDensity, L, M, H);
      // Counts are listed in the heading's order: for H, M and L in turn, increasing plus
      // decreasing, then increasing, then decreasing.
      int32_t counts[9] = {cs.HighInc + cs.HighDec, cs.HighInc, cs.HighDec, cs.MeanInc + cs.MeanDec, cs.MeanInc,
                           cs.MeanDec, cs.LowInc + cs.LowDec, cs.LowInc, cs.LowDec};
      if (tab) {
        std::vector<std::string> row{lead, r0(cs.MDEN)};
        for (int32_t c : counts) row.push_back(std::to_string(c));
        for (double v : {cs.GLK, cs.WGL, mn, mean, mx, var}) row.push_back(r0(v));
        row.push_back(sformat("%.1f", sd));
        row.push_back(sformat("%.2f", ac));
        for (double v : {ms, rms, tc}) row.push_back(r0(v));
        lines.push_back(join(row, "\t"));
      } else {
        lines.push_back(lead + sformat("%4.0f|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%3.0f|%3.0f|%6.0f|%6.0f|%6.0f|%6.0f|%6.1f|"
                                       "%7.2f|%3.0f|%3.0f|%3.0f|",
                                       cs.MDEN, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
                                       counts[6], counts[7], counts[8], cs.GLK, cs.WGL, mn, mean, mx, var, sd, ac, ms,
                                       rms, tc));
      }
    } else {
      const bool isChronoFormat = ds->DataFormat == dstChrono || ds->DataFormat == dstHalfChrono;
      // Sapwood ring count from the header; 0 for the chronology formats and for negative header
      // values.
      const int32_t h = isChronoFormat ? 0 : std::max(GetHeaderInt(ds->Header, "SapWoodRings"), 0);
      // Traced with h = 10, s = 0 and m = 50: swCount is 10, so MEANSW averages the last 10 window
      // values and MEANHW the first 40. h - s is clipped to 0 .. m.
      const int32_t swCount = std::min(std::max(h - s, 0), m);
      const double meanSw = SeriesMean(w, m - swCount, swCount);
      const double meanHw = SeriesMean(w, 0, m - swCount);
      const double csum = SeriesSum(w, 0, m);
      if (tab) {
        // HWP/SWP prints the whole length minus the sapwood rings, then the sapwood rings, e.g.
        // 90/10 for 100 values.
        std::vector<std::string> row{lead, std::to_string(len - h) + "/" + std::to_string(h)};
        for (double v : {mn, mean, mx, meanSw, meanHw, csum, var}) row.push_back(r0(v));
        row.push_back(sformat("%.1f", sd));
        row.push_back(sformat("%.2f", ac));
        for (double v : {ms, rms, tc}) row.push_back(r0(v));
        lines.push_back(join(row, "\t"));
      } else {
        lines.push_back(lead + sformat("%5d/%4d|%6.0f|%6.0f|%6.0f|%6.0f|%6.0f|%6.0f|%6.0f|%6.1f|%7.2f|%3.0f|%3.0f|%3.0f|",
                                       len - h, h, mn, mean, mx, meanSw, meanHw, csum, var, sd, ac, ms, rms, tc));
      }
    }
  }
  // Only the boxed form is closed by a border line.
  if (!tab) lines.push_back(border);

  const std::string lagText = std::to_string(lag);
  const std::string msLine = "  MS=Mean sensitivity[%], RMS=Relative mean sensitivity[%], TC=Tendency changes[%]";
  // The legend repeats the level numbers as they were printed in the heading, so its text follows
  // the chosen levels.
  if (chrono) {
    std::string h = sformat("%3.0f", H), m = sformat("%3.0f", M), l = sformat("%3.0f", L);
    lines.push_back("  NO=KeyCode/No, PTS=Number of regarded points, LEN=Length of series, MDEN=Mean density (mean number "
                    "of members),");
    lines.push_back("  " + h + "%=Total number of signatures with internal Glk >= " + h + "[%], " + h +
                    "+=Number of increasing signatures with internal Glk >= " + h + "[%], ");
    lines.push_back("  " + m + "+=Number of increasing signatures with " + m + "[%] <= internal Glk < " + h + "[%],");
    lines.push_back("  " + l + "+=Number of decreasing signatures with " + l + "[%] <= internal Glk < " + m + "[%],");
    lines.push_back("  GLK=Internal gleichlaeufigkeit (=slope equivalence), WGL=Density weighted internal Glk, "
                    "MIN/MEAN/MAX=Minimum/Mean/Maximum value,");
    lines.push_back("  VAR=Variance, STDV=Standard deviation, AC(" + lagText + ")=Auto correlation [lag=" + lagText + "],");
    lines.push_back(msLine);
  } else {
    lines.push_back("  NO=KeyCode/KeyNo, POINTS=Number of regarded points, LEN=Length of series,");
    lines.push_back("  MIN/MEAN/MAX=Minimum/Mean/Maximum value, MEANHW/MEANSW=Mean heartwood/sapwood value,");
    lines.push_back("  CSUM=Cumulated sum, VAR=Variance, STDV=Standard deviation, AC(" + lagText +
                    ")=Auto correlation [lag=" + lagText + "],");
    lines.push_back(msLine);
  }
  // Setting OK together with Text1 marks the report as produced; it is offered as Statistics.txt.
  args.Result->Text1 = text_result(chrono ? "Statistics table chrono result" : "Statistics table result",
                                   "Statistics.txt", std::move(lines));
  args.Result->OK = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// 652, 653
// ---------------------------------------------------------------------------------------------

bool AutocorrelationOperation(const TMathOperationArgs& args, bool asTable) {
  // Parameters: Param3/Param4 interval bounds, Param5 and Param6 the lowest and highest lag,
  // Param7 the minimum number of pairs, Param8 the marker limit. asTable chooses a text table over
  // new series.
  std::vector<PDataSet> sets;
  TReportInterval R;
  if (!report_setup(args, 3, sets, R)) return false;
  const auto* p = args.Params;
  const int32_t minLag = rounded_abs(ParamValue(p, 5)), maxLag = rounded_abs(ParamValue(p, 6));
  const int32_t minOverlap = rounded_abs(ParamValue(p, 7));
  const double marker = ParamValue(p, 8);

  // One coefficient per lag from minLag to maxLag; a lag that leaves fewer than minOverlap pairs
  // gives 0. For a 30-value window with minOverlap 20, lag 10 (20 pairs) is computed, while lag 11
  // (19 pairs) gives 0.
  auto coefficients = [&](const IntSeries& w) {
    std::vector<double> c;
    const int32_t g = static_cast<int32_t>(w.size());
    for (int32_t j = minLag; j <= maxLag; ++j) c.push_back(g - j >= minOverlap ? lag_correlation(w, j) : 0.0);
    return c;
  };

  if (asTable) {
    std::vector<std::string> lines;
    add_banner(lines, "STATISTICS AUTOCORRELATION", 71);
    for (auto& l : ReportIntervalLines(R)) lines.push_back(l);
    std::string border = "+----------+", head = "| No. | Lag|";
    // One 7-wide column per lag, so heading and border grow together.
    for (int32_t j = minLag; j <= maxLag; ++j) {
      border += "-------+";
      head += sformat("%7d|", j);
    }
    lines.push_back(border);
    lines.push_back(head);
    lines.push_back(border);
    for (PDataSet ds : sets) {
      int32_t s = 0, m = 0;
      if (!WindowInInterval(*ds, R, s, m)) continue;
      std::string row = "|" + sformat("%10.10s", ds->Keycode.c_str()) + "|";
      for (double c : coefficients(window_values(*ds, s, m)))
        row += std::string(std::fabs(c) >= marker ? "*" : " ") + sformat("%6.2f", c) + "|";
      lines.push_back(row);
    }
    lines.push_back(border);
    args.Result->Text1 = text_result("Statistics autocorrelation result", "Autocorrelation.txt", std::move(lines));
    args.Result->OK = true;
    return true;
  }

  // An empty lag range is rejected only for series output; the table form simply prints no lag
  // columns.
  if (maxLag < minLag) return false;
  PDataStack dest = mathops::Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet ds : sets) {
    int32_t s = 0, m = 0;
    if (!WindowInInterval(*ds, R, s, m)) continue;
    std::vector<int64_t> values;
    // Coefficients are stored as whole numbers scaled by 100, so 0.437 becomes Round(43.7).
    for (double c : coefficients(window_values(*ds, s, m))) values.push_back(Round(100 * c));
    auto out = derived_series(*ds, values);
    // Position k of the new series belongs to lag minLag + k, and its dating starts at minLag.
    SetLengthAndDateBegin(out->Header, static_cast<int32_t>(values.size()), minLag);
    SetHeaderValue(out->Header, "SeriesType", "Autocorrelation");
    dest->DataSets.Add(std::move(out));
  }
  args.Result->OK = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// 654
// ---------------------------------------------------------------------------------------------

bool RunningWindowOperation(const TMathOperationArgs& args) {
  // Parameters: Param2 window length g, Param4 lag, Param5 minimum density, Param6..Param8 high,
  // mean and low levels, List1 the measure (12 for all twelve), List3 the alignment of the new
  // series.
  if (!args.Result || !args.Params) return false;
  const auto* p = args.Params;
  auto sets = SelectedSets(args.Source1, args.Indices1);
  if (sets.empty()) return false;
  const int32_t g = rounded_abs(ParamValue(p, 2));
  const int32_t lag = rounded_abs(ParamValue(p, 4));
  const double D = ParamValue(p, 5), H = ParamValue(p, 6), M = ParamValue(p, 7), L = ParamValue(p, 8);
  const int32_t choice = ListIndex(p, 1), alignment = ListIndex(p, 3);
  static const char* names[12] = {"minimum", "mean", "maximum", "variance", "standard deviation", "autocorrelation",
                                  "mean sensitivity", "relative mean sensitivity", "tendency changes",
                                  "gleichlaeufigkeit", "weighted gleichlaeufigkeit", "signature gleichlaeufigkeit"};
  PDataStack dest = mathops::Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet ds : sets) {
    const IntSeries v = ValuesOf(*ds);
    const int32_t len = static_cast<int32_t>(v.size());
    // Every full window of g values gives one value: 100 values with g = 11 give 90. Sets shorter
    // than g, or g of 0, are skipped.
    const int32_t windows = len - g + 1;
    if (g <= 0 || windows <= 0) continue;
    for (int32_t stat = 0; stat < 12; ++stat) {
      if (choice != 12 && choice != stat) continue;
      // Measures 9..11 need member counts and are made only for chronologies.
      if (stat >= 9 && ds->DataFormat != dstChrono) continue;
      std::vector<int64_t> values;
      for (int32_t j = 0; j < windows; ++j) {
        double x = 0;
        switch (stat) {
          case 0: x = SeriesMin(v, j, g); break;
          case 1: x = SeriesMean(v, j, g); break;
          case 2: x = SeriesMax(v, j, g); break;
          case 3: x = SeriesVariance(v, j, g); break;
          case 4: x = SeriesStdDev(v, j, g); break;
          case 5: {
            // The lagged pairs may run past the window's end into later values, and they shrink
            // near the series end. With len 100, g 11, lag 5 and j 89, the window gets min(11, 6)
            // = 6 pairs.
            const int32_t pairs = std::min(g, len - j - lag);
            x = pairs > 0 ? 100.0 * CorrelationCoefficient(v, j, v, j + lag, pairs) : 0.0;
            break;
          }
          case 6: x = MeanSensitivity(v, j, g); break;
          case 7: x = RelativeMeanSensitivity(v, j, g); break;
          case 8: x = TendencyChanges(v, j, g); break;
          default: {
            TChronoWindowStats cs = ChronoWindowStats(ds->Data, j, g, D, L, M, H);
            if (stat == 9) x = cs.GLK;
            else if (stat == 10) x = cs.WGL;
            else x = 100.0 * (cs.HighInc + cs.HighDec + cs.MeanInc + cs.MeanDec + cs.LowInc + cs.LowDec) / g;
          }
        }
        values.push_back(Round(x));
      }
      auto out = derived_series(*ds, values);
      std::string name = names[stat];
      if (stat == 5) name += " (lag=" + std::to_string(lag) + ")";
      SetHeaderValue(out->Header, "SeriesType", "Running window (" + std::to_string(g) + ") " + name);
      const int32_t end = HeaderDateEnd(ds->Header), begin = end - SpanOffset(len);
      // Alignment 0 starts at the source's begin, 1 ends at end - (g+1)/2 (end - 6 for g = 11),
      // and 2 ends at the source's end.
      if (alignment == 0) SetLengthAndDateBegin(out->Header, windows, begin);
      else if (alignment == 1) SetLengthAndDateEnd(out->Header, windows, end - (g + 1) / 2);
      else SetLengthAndDateEnd(out->Header, windows, end);
      dest->DataSets.Add(std::move(out));
    }
  }
  args.Result->OK = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// 704
// ---------------------------------------------------------------------------------------------

bool KendallOperation(const TMathOperationArgs& args) {
  // Parameters: Param3/Param4 interval bounds, and Param5 a down-scale factor f for the sums. N is
  // the number of interval points and k the number of sets.
  std::vector<PDataSet> sets;
  TReportInterval R;
  if (!report_setup(args, 3, sets, R)) return false;
  const auto* p = args.Params;
  const int64_t N = static_cast<int64_t>(R.Last) - R.First + 1;
  const int64_t k = static_cast<int64_t>(sets.size());
  const double f = ParamValue(p, 5);

  std::vector<std::string> lines;
  add_banner(lines, "VESK KENDALL COEFFICIENT", 69);
  lines.push_back("Calculation of Kendall coefficient of concordance");
  lines.push_back("");
  lines.push_back("  Table of rank series:");
  // Six characters for each column plus the 12-character row label, so the dashes match the rows.
  const std::string dashes(static_cast<size_t>(N * 6 + 12), '-');
  lines.push_back(dashes);
  std::string head = R.Dated ? "Series\\Years" : "Series\\Index";
  for (int64_t c = 0; c < N; ++c) head += sformat("%6lld", static_cast<long long>(R.First + c));
  lines.push_back(head);
  lines.push_back(dashes);
  std::vector<double> sums(static_cast<size_t>(N), 0.0);
  for (PDataSet ds : sets) {
    std::string row = sformat("%10.10s", ds->Keycode.c_str()) + ": ";
    const int64_t len = static_cast<int64_t>(ds->Data.size());
    const int64_t begin = HeaderDateEnd(ds->Header) - SpanOffset(static_cast<int32_t>(len));
    for (int64_t c = 0; c < N; ++c) {
      // Dated intervals index by year minus the set's begin, undated ones by 1-based position.
      // Points outside the set print "-" and add nothing.
      const int64_t index = R.Dated ? R.First + c - begin : R.First + c - 1;
      if (index < 0 || index >= len) {
        row += "     -";
        continue;
      }
      const int64_t value = ds->Data[static_cast<size_t>(index)].Value;
      row += sformat("%6lld", static_cast<long long>(value));
      // Only positive values enter the column sums.
      if (value > 0) sums[static_cast<size_t>(c)] += static_cast<double>(value);
    }
    lines.push_back(row);
  }
  lines.push_back(dashes);
  std::string sumLine = "Rank sum:   ";
  double nonZeroSum = 0;
  int64_t nonZero = 0;
  for (double s : sums) {
    sumLine += s == 0 ? std::string("     -") : sformat("%6.0f", s);
    if (s != 0) {
      nonZeroSum += s;
      ++nonZero;
    }
  }
  lines.push_back(sumLine);
  lines.push_back("");
  // M averages only the columns with a non-zero sum, yet every column, including empty ones,
  // enters the squared deviations.
  const double M = nonZeroSum / static_cast<double>(std::max<int64_t>(nonZero, 1));
  double s = 0;
  for (double S : sums) s += (S - M) * (S - M);
  // Dividing by at least 1 keeps s finite for any factor; f between -1 and 1 leaves s unscaled.
  s /= std::max(f * f, 1.0);
  // t = k²(N³ - N)/12, at least 1, for example 9 * 990 / 12 = 742.5 for k = 3 and N = 10; w = s/t.
  const double t = std::max(static_cast<double>(k * k) * static_cast<double>(N * N * N - N) / 12.0, 1.0);
  const double w = s / t;
  lines.push_back(sformat("Number of time series                     k = %6lld", static_cast<long long>(k)));
  lines.push_back(sformat("Total number of points                    N = %6lld", static_cast<long long>(N)));
  lines.push_back(sformat("Mean rank sum                               = %6.0f", M));
  lines.push_back(sformat("Down scale factor                           = %6.0f    (rank sums are divided by this factor)", f));
  lines.push_back(sformat("Variance of rank sums                     s = %6.0f", s));
  lines.push_back(sformat("Theoretical maximum variance              t = %6.0f", t));
  lines.push_back(sformat("Kendall coefficient of concordance  w = s/t = %6.3f    w[%%] = %6.2f", w, 100 * w));
  lines.push_back(sformat("chi-square                    k * (N-1) * w = %6.2f    df = N-1 = %lld",
                          static_cast<double>(k) * static_cast<double>(N - 1) * w, static_cast<long long>(N - 1)));
  args.Result->Text1 = text_result("Kendall coefficient result", "KendallCoefficient.txt", std::move(lines));
  args.Result->OK = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// 802, 1400
// ---------------------------------------------------------------------------------------------

bool RegressionTableOperation(const TMathOperationArgs& args) {
  // One line per set with a window in the interval: slope, offset and r² of a straight-line fit
  // over that window.
  std::vector<PDataSet> sets;
  TReportInterval R;
  if (!report_setup(args, 3, sets, R)) return false;
  std::vector<std::string> lines = ReportIntervalLines(R);
  lines.push_back("KEYCODE\tSLOPE\tOFFSET\tR^2");
  for (PDataSet ds : sets) {
    int32_t s = 0, m = 0;
    if (!WindowInInterval(*ds, R, s, m)) continue;
    const IntSeries w = window_values(*ds, s, m);
    const int32_t begin = HeaderDateEnd(ds->Header) - SpanOffset(static_cast<int32_t>(ds->Data.size()));
    // The x of the window's first value: its year when dated (a set beginning 1900 with start 20
    // gives 1920), else its 1-based position; x then grows by 1 per value.
    const double x0 = R.Dated ? static_cast<double>(begin) + s : static_cast<double>(s) + 1;
    double slope = 0, offset = 0;
    const double r2 = LinearRegression(x0, 1.0, w, m, slope, offset);
    lines.push_back(ds->Keycode + "\t" + sformat("%.4f\t%.4f\t%.2f", slope, offset, r2));
  }
  args.Result->Text1 = text_result("Regression table result", "Regression.txt", std::move(lines));
  args.Result->OK = true;
  return true;
}

// Exports chosen header fields, one line per selected set, including sets without values.
bool OneLineHeaderOperation(const TMathOperationArgs& args) {
  if (!args.Result) return false;
  auto sets = SelectedSets(args.Source1, args.Indices1);
  if (sets.empty()) return false;
  const int32_t d = ListIndex(args.Params, 1);
  static const char* delimiters[] = {",", "\t", ";", "|"};
  // List1 chooses comma, tab, semicolon or bar; indices outside 0..3 are clamped, while the file
  // extension is csv only for index 0.
  const std::string delim = delimiters[std::clamp(d, 0, 3)];
  std::vector<std::string> lines;
  lines.push_back(join({"Keycode", "Length", "Date begin", "Date end", "Dated", "Pith", "Sapwood rings", "Waldkante",
                        "Bark", "Species code", "Location", "Project"},
                       delim));
  for (PDataSet ds : sets) {
    int32_t len = 0, b = 0, e = 0;
    // Length, begin and end come from HeaderSpan, not from the stored values.
    HeaderSpan(ds->Header, len, b, e);
    const THeader& h = ds->Header;
    lines.push_back(join({ds->Keycode, std::to_string(len), std::to_string(b), std::to_string(e), DatedState(h),
                          GetHeaderValue(h, "Pith"), GetHeaderValue(h, "SapWoodRings"), GetHeaderValue(h, "WaldKante"),
                          GetHeaderValue(h, "Bark"), GetHeaderValue(h, "Species"), GetHeaderValue(h, "Location"),
                          GetHeaderValue(h, "Project")},
                         delim));
  }
  args.Result->Text1 = text_result("One line header", std::string("onelineheader.") + (d == 0 ? "csv" : "txt"),
                                   std::move(lines));
  args.Result->OK = true;
  return true;
}

}  // namespace vesk

// ---------------------------------------------------------------------------------------------
// 703, 705: measures of the cross-dating module
// ---------------------------------------------------------------------------------------------

#include "math/VESKCrossDateMath.h"

namespace vesk {

namespace {

// One correlation-table measure: its short name, legend line, print format and the parameter
// holding its marker limit.
struct TCorrelationMeasure {
  const char* Short;
  const char* Legend;
  const char* Format;
  int MarkerParam;  // parameter number of the marker limit
};

// Row k matches case k of correlation_measure. The marker limits come from Param6 for the two Glk
// kinds, Param7 for the three t-values, Param8 for CDI and Param9 for CrC.
const TCorrelationMeasure kCorrelationMeasures[7] = {
    {"Glk", "Gleichlaeufigkeit, % of equivalent slope intervals (0<=Glk<=100)", "%7.1f", 6},
    {"SGk", "Signature-Gleichlaeufigkeit, % of equivalent slope signature intervals (0<=SGlk<=100)", "%7.1f", 6},
    {"TBP", "T-Value with Baillie-Pilcher-Standardization (0<=TVBP<=100)", "%7.1f", 7},
    {"TVH", "T-Value with Hollstein-Standardization, \"Wuchswert\" (0<=TVH<=100)", "%7.1f", 7},
    {"TV", "T-Value (0<=TV<=100)", "%7.1f", 7},
    {"CDI", "CrossDateIndex = ((Glk+SGlk)/2-50+50*Sqrt(Overlap/MaxOverlap))*(TVBP+TVH)/20   (0<=CDI<=1000)", "%7.0f", 8},
    {"CrC", "CrossCorrelation (-1<=Crc<=1)", "%7.3f", 9},
};

double correlation_measure(const TCrossDateResultValue& v, int measure) {
  switch (measure) {
    case 0: return v.Gleichlaeufigkeit;
    case 1: return v.StandardSignatureGlk;
    case 2: return v.TValueBailliePilcher;
    case 3: return v.TValueHollstein;
    case 4: return v.TValue;
    case 5: return v.CrossDateIndex;
    // Cross correlation is divided by 100 before it is printed with the %7.3f format of its row.
    default: return v.CrossCorrelation / 100.0;
  }
}

// The same begin derivation from the header end date and the length as in the report routines.
int32_t set_begin(const TDataSet& ds) {
  return HeaderDateEnd(ds.Header) - SpanOffset(static_cast<int32_t>(ds.Data.size()));
}

}  // namespace

// Samples come from source 1 and references from source 2, sets without values dropped. The
// interval spans both groups, with its bounds in Param4 and Param5, and List3 picks the measure (7
// for all).
bool CorrelationTableOperation(const TMathOperationArgs& args) {
  if (!args.Result || !args.Params) return false;
  const auto* p = args.Params;
  std::vector<PDataSet> samples, refs;
  for (PDataSet ds : SelectedSets(args.Source1, args.Indices1))
    if (!ds->Data.empty()) samples.push_back(ds);
  for (PDataSet ds : SelectedSets(args.Source2, args.Indices2))
    if (!ds->Data.empty()) refs.push_back(ds);
  if (samples.empty() || refs.empty()) return false;
  std::vector<PDataSet> all = samples;
  all.insert(all.end(), refs.begin(), refs.end());
  TReportInterval R;
  if (!ComputeReportInterval(all, ListIndex(p, 1), ListIndex(p, 2), ParamValue(p, 4), ParamValue(p, 5), R))
    return false;

  // Every pair once, whatever number of tables follows.
  std::vector<std::vector<TCrossDateResultValue>> cells(samples.size(), std::vector<TCrossDateResultValue>(refs.size()));
  for (size_t si = 0; si < samples.size(); ++si) {
    for (size_t ri = 0; ri < refs.size(); ++ri) {
      const TDataSet& s = *samples[si];
      const TDataSet& r = *refs[ri];
      const int32_t ls = static_cast<int32_t>(s.Data.size()), lr = static_cast<int32_t>(r.Data.size());
      int64_t first, last, sStart, rStart;
      // Dated pairs compare over their own common years, clipped to the report interval only in
      // overlap modes 1 and 2. A sample 1900..1949 (50 values) with a reference 1930..1999 gives
      // 1930..1949: sStart 30, rStart 0 and 20 values.
      if (R.Dated) {
        const int64_t bs = set_begin(s), br = set_begin(r);
        first = std::max(bs, br);
        last = std::min(bs + ls - 1, br + lr - 1);
        if (R.OverlapMode != 0) {
          first = std::max<int64_t>(first, R.First);
          last = std::min<int64_t>(last, R.Last);
        }
        sStart = first - bs;
        rStart = first - br;
      } else {
        // Undated pairs are aligned at their first values and cover positions First .. min(Last,
        // ls, lr).
        first = std::max<int64_t>(R.First, 1);
        last = std::min<int64_t>({static_cast<int64_t>(R.Last), ls, lr});
        sStart = rStart = first - 1;
      }
      TCrossDateResultValue& v = cells[si][ri];
      // A skipped cell keeps Overlap 0, which the printing loop shows as blanks.
      if (last < first) continue;  // no overlap: the cell stays blank
      CompareDataSetsAtIndices(samples[si], refs[ri], static_cast<int32_t>(sStart), static_cast<int32_t>(rStart),
                               static_cast<int32_t>(last - first + 1), false, v);
    }
  }

  const int32_t choice = ListIndex(p, 3);
  std::vector<std::string> lines;
  // The comparisons above are done once; each chosen measure only prints its own banner and table
  // from the stored cells.
  for (int measure = 0; measure < 7; ++measure) {
    if (choice != 7 && choice != measure) continue;
    const TCorrelationMeasure& m = kCorrelationMeasures[measure];
    add_banner(lines, "VESK CORRELATION-TABLE", 67);
    auto intervalLines = ReportIntervalLines(R);
    lines.push_back(intervalLines[0]);
    // The range line is printed only when the interval restricts the pairs, i.e. in overlap modes
    // 1 and 2.
    if (R.OverlapMode != 0) lines.push_back(intervalLines[1]);
    lines.push_back("Correlation value:");
    lines.push_back(std::string(m.Short) + " = " + m.Legend);
    lines.push_back("");
    std::string border = "+" + std::string(14, '-') + "+";
    std::string head = "|No/Len:" + sformat("%3.3s", m.Short) + "/Ovl|";
    for (PDataSet r : refs) {
      border += std::string(14, '-') + "+";
      head += sformat("%8.8s/%5d|", r->Keycode.c_str(), static_cast<int>(r->Data.size()));
    }
    lines.push_back(border);
    lines.push_back(head);
    lines.push_back(border);
    const double limit = ParamValue(p, m.MarkerParam);
    for (size_t si = 0; si < samples.size(); ++si) {
      std::string row = sformat("|%8.8s/%5d|", samples[si]->Keycode.c_str(), static_cast<int>(samples[si]->Data.size()));
      for (size_t ri = 0; ri < refs.size(); ++ri) {
        const TCrossDateResultValue& v = cells[si][ri];
        if (v.Overlap <= 0) {
          row += std::string(14, ' ') + "|";
          continue;
        }
        const double value = correlation_measure(v, measure);
        // Cross correlation is marked by magnitude, so strong negative values are marked too; the
        // other measures only when they reach the limit.
        const bool marked = measure == 6 ? std::fabs(value) >= limit : value >= limit;
        row += std::string(marked ? "*" : " ") + sformat(m.Format, value) + sformat("/%5d|", v.Overlap);
      }
      lines.push_back(row);
    }
    lines.push_back(border);
    lines.push_back("");
  }
  args.Result->Text1 = text_result("Correlation result", "Correlation.txt", std::move(lines));
  args.Result->OK = true;
  return true;
}

namespace {

// Suffix is appended to the new series' key code, and Label goes into its DataType header value.
struct TFunctionMeasure {
  const char* Suffix;
  const char* Label;
};

// Entry k matches case k of function_measure; index 12, overlap, is the default case there.
const TFunctionMeasure kFunctionMeasures[13] = {
    {"_CDI", "CDI"},          {"_Glk", "Gleichlaufigkeit"}, {"_GSL", "GSL"},
    {"_SGlk", "Standard signature Glk"}, {"_SSi", "Sample signatures"}, {"_RSi", "Reference signatures"},
    {"_CC", "Cross correlation"},        {"_TV", "T-Value"},            {"_TVBP", "T-Value BP"},
    {"_TVH", "T-Value H"},               {"_S_G", "Signature standard Glk"},
    {"_SSG", "Signature signature Glk"}, {"_OVL", "Overlap"},
};

double function_measure(const TCrossDateResultValue& v, int measure) {
  switch (measure) {
    case 0: return v.CrossDateIndex;
    case 1: return v.Gleichlaeufigkeit;
    case 2: return v.GleichlaeufigkeitSignificanceLevel;
    case 3: return v.StandardSignatureGlk;
    case 4: return v.SampleSignatures;
    case 5: return v.ReferenceSignatures;
    case 6: return v.CrossCorrelation;
    case 7: return v.TValue;
    case 8: return v.TValueBailliePilcher;
    case 9: return v.TValueHollstein;
    case 10: return v.SignatureStandardGlk;
    case 11: return v.SignatureSignatureGlk;
    default: return v.Overlap;
  }
}

// Series of the signature measures are made only for the pair kinds that the condition names: a
// chronology reference for 3, either side for 4 and 5, a chronology sample for 10, and both for
// 11.
bool function_measure_made(int measure, bool sampleChrono, bool refChrono) {
  switch (measure) {
    case 3: return refChrono;
    case 4: case 5: return sampleChrono || refChrono;
    case 10: return sampleChrono;
    case 11: return sampleChrono && refChrono;
    default: return true;
  }
}

}  // namespace

// Parameters: Param2 minimum overlap o (truncated, at least 1), Param4 scale, List1 the measure
// (13 for all), and List3 the dating of the new series. Each sample and reference pair yields one
// series per measure over every relative position with at least o common values.
bool CrossDateFunctionOperation(const TMathOperationArgs& args) {
  if (!args.Result || !args.Params) return false;
  const auto* p = args.Params;
  auto samples = SelectedSets(args.Source1, args.Indices1);
  auto refs = SelectedSets(args.Source2, args.Indices2);
  if (samples.empty() || refs.empty()) return false;
  const int32_t o = std::max<int32_t>(static_cast<int32_t>(std::trunc(ParamValue(p, 2))), 1);
  const double scale = ParamValue(p, 4);
  const int32_t choice = ListIndex(p, 1), dating = ListIndex(p, 3);
  PDataStack dest = mathops::Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet ref : refs) {
    // A reference is prepared once and used for all samples; each sample is prepared anew for each
    // reference.
    TCrossDateSource refSource = PrepareCrossDateSource(ref);
    const int32_t lr = static_cast<int32_t>(ref->Data.size());
    for (PDataSet smp : samples) {
      const int32_t ls = static_cast<int32_t>(smp->Data.size());
      // The number of shifts with at least o common values: ls 50, lr 80 and o 10 give 111.
      const int32_t positions = ls + lr - 2 * o + 1;
      if (positions <= 0) continue;
      TCrossDateSource smpSource = PrepareCrossDateSource(smp);
      std::vector<TCrossDateResultValue> values(static_cast<size_t>(positions));
      // The first position puts the sample's last o values over the reference's first o. The
      // sample then moves right until its first values meet the reference's first (ps reaches 0),
      // after which qr grows. With ls 50, lr 80 and o 10, the overlap runs 10, 11, … 50 and then
      // falls back to 10 at qr = 70.
      int32_t ps = ls - o, qr = 0;
      for (int32_t i = 0; i < positions; ++i) {
        CompareAtIndices(smpSource, refSource, ps, qr, std::min(ls - ps, lr - qr), true, values[static_cast<size_t>(i)]);
        if (ps > 0) --ps;
        else ++qr;
      }
      const bool smpChrono = smp->DataFormat == dstChrono, refChrono = ref->DataFormat == dstChrono;
      const int32_t refBegin = set_begin(*ref);
      for (int measure = 0; measure < 13; ++measure) {
        if (choice != 13 && choice != measure) continue;
        if (!function_measure_made(measure, smpChrono, refChrono)) continue;
        auto out = MakeDataSet(smp);
        for (const auto& v : values) {
          TDataValue dv;
          // Overlap is stored as it is, and the other measures are multiplied by the scale and
          // rounded.
          dv.Value = measure == 12 ? v.Overlap : Round(scale * function_measure(v, measure));
          out->Data.push_back(dv);
        }
        SetDataFormat(out.get(), dstTree);
        SetDated(out->Header, false);
        SetHeaderValue(out->Header, "Unit", "");
        SetKeyCode(out.get(), smp->Keycode + "_" + ref->Keycode + kFunctionMeasures[measure].Suffix);
        // All measure series of a pair share one file name; only their key codes differ.
        out->Filename = smp->Keycode + "_" + ref->Keycode + ".fh";
        SetHeaderValue(out->Header, "DataType", kFunctionMeasures[measure].Label);
        // Mode 0 dates the first value at the sample's begin for the first position, and mode 1 at
        // its end year: refBegin 1900, ls 50 and o 10 give 1860 and 1909. Mode 2 starts at 0 and
        // any other mode at 1.
        int32_t begin = dating == 0 ? refBegin + o - ls : dating == 1 ? refBegin + o - 1 : dating == 2 ? 0 : 1;
        SetLengthAndDateBegin(out->Header, positions, begin);
        dest->DataSets.Add(std::move(out));
      }
    }
  }
  args.Result->OK = true;
  return true;
}

}  // namespace vesk
