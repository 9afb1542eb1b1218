// Signal statistics of a site collection and the quality control of its series: mean
// inter-series correlation (rbar) with its within- and between-tree parts, effective core
// count, expressed population signal and signal-to-noise ratio, for the whole period or in
// running windows; each series' correlation with the robust mean of the others; and the
// correlation of each series with that master in overlapping segments.
//
// The quantities and their names are those dendrochronologists compare between programs
// (rbar.tot, eps, snr ...). Everything is double precision; NaN stands for "no value".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

// One series of a site: its values from row First of the site on, NaN where it has none.
struct TSiteSeries {
  std::string Name;
  int32_t Tree = 0;  // series of one tree share the number (0, 1, 2 ... in order of first use)
  int32_t First = 0;
  std::vector<double> Values;
};

// Series placed on the common rows of a site; row 0 is FirstYear.
struct TSite {
  int32_t FirstYear = 0;
  int32_t Years = 0;
  std::vector<TSiteSeries> Series;
};

// Trees by the first `characters` characters of each name (every series its own tree when
// characters <= 0), numbered in order of first appearance.
std::vector<int32_t> TreesByNamePrefix(const std::vector<std::string>& names, int32_t characters);

enum TCorrelationMethod { cmPearson, cmSpearman };

// The statistics of one period. Counts are whole numbers; NaN where there is none.
struct TSignalStatistics {
  int32_t StartYear = 0, MidYear = 0, EndYear = 0;
  int32_t NCores = 0, NTrees = 0, N = 0, NTot = 0, NWt = 0, NBt = 0;
  double RbarTot = 0, RbarWt = 0, RbarBt = 0, CEff = 0, RbarEff = 0, Eps = 0, Snr = 0;
};

struct TSignalOptions {
  TCorrelationMethod Method = cmPearson;
  int32_t MinOverlap = 30;  // common years a pair needs for its correlation
  // Running windows; WindowLength 0 means the whole period as one window.
  int32_t WindowLength = 0;
  int32_t WindowOverlap = 0;
};

// Whole period, or windows placed where they hold the most values of years with at least two
// trees (later windows preferred on a tie), advancing by length - overlap. Zero values count
// as missing. False with a message when the site cannot give the statistics, or with an empty
// one when the user stopped the computation in the progress window.
bool SignalStatistics(const TSite& site, const TSignalOptions& options, std::vector<TSignalStatistics>& out,
                      std::string& error);

// The first row of the first running window (see above), or -1 when none fits.
int32_t RunningWindowFirstRow(const TSite& site, int32_t windowLength, int32_t windowOverlap, int32_t minOverlap);

// Correlation of two equally long vectors over the positions where both have values, with the
// number of those positions; NaN when fewer than 2 or a side is constant.
double Correlation(const std::vector<double>& x, const std::vector<double>& y, TCorrelationMethod method,
                   int32_t* pairs = nullptr);

// The Tukey biweight mean (C = 9) of the other members of every year, each member taken out
// in turn: result[i][k] is the mean of row First_i + k over every member except i (NaN where
// no other member has a value). `member` marks the series that make up the master; a series
// that is no member gets the mean of all members.
std::vector<std::vector<double>> LeaveOneOutBiweightMeans(const TSite& site, const std::vector<bool>& member);

// A correlation with its one-sided p-value (r > 0).
struct TCorrelationTest {
  double R = 0;
  double P = 0;
  int32_t N = 0;
};
TCorrelationTest CorrelationTest(const double* x, const double* y, int32_t n, TCorrelationMethod method);

// The prewhitening applied before series are compared with their master: each series divided
// by its mean, then the autoregressive residuals plus the mean. Series with fewer than four
// values are left out of the masters (member false).
using TPrewhitening = std::function<std::vector<double>(const std::vector<double>&)>;
TSite NormalizedPrewhitened(const TSite& site, const TPrewhitening& prewhiten, std::vector<bool>& member);

// Each series against the biweight mean of all others, over the years both have.
std::vector<TCorrelationTest> SeriesIntercorrelation(const TSite& prewhitened, const std::vector<bool>& member,
                                                     TCorrelationMethod method);

// Segments of a segment correlation: the first starts at the first multiple of binFloor at or
// after the first year (at the first year when binFloor is 0), each lagged by half a segment,
// the last ending by the site's last year.
struct TSegment {
  int32_t First = 0, Last = 0;  // years
};
std::vector<TSegment> CorrelationSegments(int32_t firstYear, int32_t lastYear, int32_t segmentLength,
                                          int32_t binFloor);

struct TSegmentCorrelation {
  std::vector<TSegment> Segments;
  // Per series and segment; NaN where the series or its master lacks a year of the segment.
  std::vector<std::vector<double>> R, P;
  std::vector<TCorrelationTest> Overall;   // over every year the series and its master share
  std::vector<std::vector<int32_t>> Flagged;  // segments with p > the critical value
};
TSegmentCorrelation SegmentCorrelation(const TSite& prewhitened, const std::vector<bool>& member,
                                       TCorrelationMethod method, int32_t segmentLength, int32_t binFloor,
                                       double criticalP);

}  // namespace vesk
