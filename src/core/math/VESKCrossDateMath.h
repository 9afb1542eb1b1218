// Cross-dating: series prepared for comparison, the similarity measures of one
// relative position, the comparison kinds, the cross-date job with its ranked
// result groups, and the text report.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "math/MathFunc.h"
#include "model/VESKDataTypes.h"

namespace vesk {

struct TCrossDateOptions;

// A data set prepared for comparison.
struct TCrossDateSource {
  PDataSet DataSet = nullptr;
  bool IsChrono = false;
  IntSeries Values;
  IntSeries Slope;
  IntSeries BailliePilcher;
  IntSeries Hollstein;
  IntSeries Count;
  IntSeries Increasing;
  IntSeries Decreasing;
  IntSeries SignatureSlope;  // empty unless IsChrono
};

// One sample compared with one reference at one position.
struct TCrossDateResultValue {
  PDataSet SampleSet = nullptr;
  PDataSet ReferenceSet = nullptr;
  int32_t Position = 0;
  std::string SampleHeader;
  std::string ReferenceHeader;
  int32_t PositionLeft = 0;   // 1, 2, ... from the reference's first value, -1, -2, ... before it
  int32_t PositionRight = 0;
  int32_t Overlap = 0;
  double Gleichlaeufigkeit = 0;
  int32_t GleichlaeufigkeitSignificanceLevel = 0;
  double StandardSignatureGlk = 0;
  double SignatureStandardGlk = 0;
  double SignatureSignatureGlk = 0;
  int32_t SampleSignatures = 0;
  int32_t ReferenceSignatures = 0;
  double CrossCorrelation = 0;
  double TValue = 0;
  double TValueBailliePilcher = 0;
  double TValueHollstein = 0;
  double CrossDateIndex = 0;
  int32_t DateBegin = 0;
  int32_t DateEnd = 0;
};

using TCrossDateData = std::vector<TCrossDateResultValue>;
using TDataSetArray = std::vector<PDataSet>;

struct TCrossDateResult {
  TCrossDateData CrossDateData;
  PDataStack SampleStack = nullptr;
  PDataStack ReferenceStack = nullptr;
  TDataSetArray SampleSets;
  TDataSetArray ReferenceSets;
};

using TAllCrossDateResults = std::vector<TCrossDateResult>;
using PAllCrossDateResults = TAllCrossDateResults*;

// ---------------------------------------------------------------------------
// Measures on series windows
// ---------------------------------------------------------------------------
// s[0] = 0, s[i] = Sign(v[i] - v[i-1]).
IntSeries SlopeSigns(const IntSeries& v);
// Gleichlaeufigkeit in percent of n slope pairs (agreeing 1, one flat 1/2).
double GlkPercent(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB, int32_t n);
// 0..3 for a Glk over an overlap of n values.
int32_t GlkSignificance(double glk, int32_t n);
// Share of the non-zero entries of s that agree in sign with a; agree and
// counted receive the two counts.
double SignatureGlkPercent(const IntSeries& a, int32_t startA, const IntSeries& s, int32_t startS,
                           int32_t n, int32_t& agree, int32_t& counted);
// +1 / -1 where most members rise / fall strongly enough, else 0.
IntSeries ChronoSignature(const IntSeries& count, const IntSeries& increasing,
                          const IntSeries& decreasing, int32_t minDensity, int32_t minGlk);
// t-value of the correlation of two windows, at most 100.
double TValueOfWindows(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                       int32_t n);
// scale * v[i] / mean of the window i-h .. i+h (clipped).
IntSeries BailliePilcherSeries(const IntSeries& v, int32_t halfWindow = 2, double scale = 100);
// 100 * log10(v[i+1] / v[i]); all 0 when a value is <= 0.
IntSeries HollsteinSeries(const IntSeries& v);
// The cross date index (0 .. 1000 for t-values up to 100).
double CrossDateIndexOf(double glk, double standardSignatureGlk, double signatureStandardGlk,
                        double signatureSignatureGlk, int32_t agree, int32_t counted,
                        bool sampleIsChrono, bool referenceIsChrono, int32_t overlap,
                        int32_t maxOverlap, double tvBailliePilcher, double tvHollstein,
                        int32_t minSignaturesSGlk);

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------
// Builds a source from the given values (normally ds->Data); with a sample
// and both dated, the sample is taken out of the values first.
TCrossDateSource PrepareCrossDateSource(PDataSet ds, const TDataValueArray& values,
                                        PDataSet sample = nullptr);
TCrossDateSource PrepareCrossDateSource(PDataSet ds, PDataSet sample = nullptr);
void ClearCrossDateSource(TCrossDateSource& source);
// Begin date of a data set by the dating rules of the header.
int32_t DataSetDateBegin(const TDataSet* ds);

// ---------------------------------------------------------------------------
// Comparisons (settings from Preferences().CrossDate)
// ---------------------------------------------------------------------------
bool CompareAtIndices(const TCrossDateSource& sample, const TCrossDateSource& reference,
                      int32_t sampleStart, int32_t referenceStart, int32_t maxOverlap,
                      bool relativePositions, TCrossDateResultValue& result);
bool CompareDataSetsAtIndices(PDataSet sample, PDataSet reference, int32_t sampleStart,
                              int32_t referenceStart, int32_t maxOverlap, bool relativePositions,
                              TCrossDateResultValue& result);
// position: a shift of the sample's dating, or (endDateMode) its end date.
bool CompareAtDate(const TCrossDateSource& sample, const TCrossDateSource& reference,
                   int32_t position, bool endDateMode, TCrossDateResultValue& result);
int32_t CompareAtShifts(const std::vector<int32_t>& shifts, TCrossDateData& results,
                        PDataSet sample, PDataSet reference, bool append);
int32_t CompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                            bool append);
// The same with explicit settings (the routines above pass Preferences()).
int32_t CompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                            bool append, const TCrossDateOptions& options);

// The engine behind CompareAllPositions, SortAndLimitResults and RunCrossDateJob. Both give
// the same accepted positions, the same measure values to the last bit and the same order;
// the reference engine computes every measure at every position straightforwardly, the fast
// one (the default) prepares every series once, counts slopes and correlates from exact sums,
// recomputes a position the straightforward way only where that could change a decision,
// ranks in O(n log n) and spreads the pairs over the processor's cores.
enum TCrossDateEngine { cdeReference, cdeFast };
TCrossDateEngine CrossDateEngine();
void SetCrossDateEngine(TCrossDateEngine engine);

// The shifts "Check dates" compares at: -10, -1, 0, 1, 10.
const std::vector<int32_t>& CheckDateShifts();

// ---------------------------------------------------------------------------
// Job, ranking and report
// ---------------------------------------------------------------------------
bool RunCrossDateJob(PDataStack sampleStack, const TIntegerArray& sampleIndices,
                     PDataStack referenceStack, const TIntegerArray& referenceIndices,
                     PAllCrossDateResults& results, TOperationResult& operationResult);
void SortAndLimitResults(TCrossDateResult& group, bool showProgress);
void FreeCrossDateResults(PAllCrossDateResults& results);

// The report; now is the time printed in the banner and closing line.
std::unique_ptr<TTextResult> BuildCrossDateReport(const TAllCrossDateResults* results,
                                                  std::time_t now = std::time(nullptr));

// Output columns 0..18 as stored in OutputColumns.
constexpr int32_t kCrossDateColumnCount = 19;
std::string CrossDateColumnCaption(int32_t column);
std::string CrossDateColumnHeader(int32_t column);
std::string FormatCrossDateColumn(const TCrossDateResultValue& value, int32_t column);
// "1,5,x" -> {1, 5, 0}; numbers outside 0..18 are dropped, an empty text gives none.
std::vector<int32_t> ParseOutputColumns(const std::string& text);

// The columns of the math graph's result list: those of OutputColumns, with the sample and
// reference key codes first (the list names every pair); the short columns (keys, CDI, date
// end) when OutputColumns chooses none.
std::vector<int32_t> ResultListColumns(const std::string& outputColumns);

// Line formats of the math graph.
std::string FormatShortResultHeader();
std::string FormatShortResultLine(const TCrossDateResultValue& value);
std::string FormatColumnHeaderLine();  // columns of Preferences().CrossDate.OutputColumns
std::string FormatColumnResultLine(const TCrossDateResultValue& value);
std::string FormatColumnHeaderLine(const std::vector<int32_t>& columns);
std::string FormatColumnResultLine(const TCrossDateResultValue& value,
                                   const std::vector<int32_t>& columns);

}  // namespace vesk
