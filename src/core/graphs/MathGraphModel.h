// The arithmetic of the math graph, without any window: the curves with their header and value
// copies, moving, stretching, resetting, ring editing and cutting, the average curve, applying
// the copies to the data sets, the axis ranges, the status texts, the dating line and the
// result lists. The window only wires keys, mouse and chart to this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "math/VESKCofechaMath.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKDataTypes.h"
#include "settings/VESKOptions.h"

namespace vesk {

enum TGraphFunction { gfSamples, gfSampleReference, gfCrossDate, gfCofecha };
enum TGraphDataType { gdtSingle, gdtSample, gdtReference };

// One curve: copies of a data set's header and values, and how it is placed on the chart.
struct TGraphData {
  PDataSet DataSet = nullptr;  // not owned
  THeader Header;
  TDataValueArray Data;
  TColor Color = 0;
  int32_t Size = 1;
  bool Fixed = false;
  bool Visible = true;
  TGraphDataType DataType = gdtSingle;
  double StretchFactorX = 1;
  double StretchFactorY = 1;
  double ShiftX = 0;
  double ShiftY = 0;
  double AverageX = 0;
  double AverageY = 0;
  int32_t MarkMinIndex = 1;   // exclusive
  int32_t MarkMaxIndex = -1;  // inclusive; no interval when Min > Max

  int32_t Count() const { return static_cast<int32_t>(Data.size()); }
};

struct TResultLink {
  int32_t ListIndex = -1;
  int32_t ArrayIndex = -1;
  bool IsResult() const { return ListIndex >= 0 && ArrayIndex >= 0; }
};

struct TAxisRange {
  double Min = 0;
  double Max = 1;
  bool operator==(const TAxisRange&) const = default;
};

// ---------------------------------------------------------------------------
// One curve
// ---------------------------------------------------------------------------
// A curve of a data set as it is added: copies, colour and width by data format, placed at the
// data set's first year.
TGraphData MakeGraphData(PDataSet ds, TGraphDataType type, bool visible, bool fixed,
                         const TGraphOptions& options);
// Recomputes AverageX (mean index) and AverageY (mean value).
void UpdateCurveAverages(TGraphData& curve);
// Where value i is drawn.
inline double CurveX(const TGraphData& c, int32_t i) { return i * c.StretchFactorX + c.ShiftX; }
double CurveY(const TGraphData& c, int32_t i, bool logarithmic);
// The value index under a year (the stretch is ignored); -1 when there is no ring there.
int32_t RingIndexAt(const TGraphData& curve, int32_t year);
// Round(ShiftX): the curve's first year.
int32_t CurveDateBegin(const TGraphData& curve);

// Each returns false (and changes nothing) when the curve may not be changed so.
bool ShiftCurve(TGraphData& curve, bool relative, double dx, double dy);
bool StretchCurve(TGraphData& curve, bool relative, double fx, double fy, bool logarithmic);
// Back to stretch 1 and the data set's own last year, ShiftY 0.
bool ResetCurve(TGraphData& curve);
// Sets the header copy's dating so that the curve ends at dateEnd (result lists).
void MoveCurveToDateEnd(TGraphData& curve, int32_t dateEnd);

// Ring editing on a visible, unfixed curve.
TDataValue NewRingValue(const TGraphData& curve);
// After the dialog: earlywood, latewood and the sum follow the curve's kind.
void ApplyEarlyLateRule(const THeader& header, TDataValue& value);
bool InsertRing(TGraphData& curve, int32_t index, const TDataValue& value);
bool RemoveRing(TGraphData& curve, int32_t index);
// Every curve, fixed and hidden ones too: cut away the rings before / after the year.
bool CutBefore(TGraphData& curve, int32_t year);
bool CutAfter(TGraphData& curve, int32_t year);
// S: the rings from index to the last become the sapwood count.
bool SetSapwoodFromRing(TGraphData& curve, int32_t index);

// Writes the copies into the data set; true when anything changed.
bool ApplyCurve(TGraphData& curve);

// ---------------------------------------------------------------------------
// The average of the visible curves
// ---------------------------------------------------------------------------
struct TAverageCurve {
  double ShiftX = 0;
  TDataValueArray Data;  // one slot per year from ShiftX
};
// Over the years lo .. hi (the smallest and largest x of the drawn curves).
TAverageCurve ComputeAverage(const std::vector<TGraphData>& curves, double lo, double hi);
// The x span of the points of the visible curves; false when there are none.
bool VisibleXSpan(const std::vector<TGraphData>& curves, double& lo, double& hi);
bool CurveXSpan(const TGraphData& curve, double& lo, double& hi);
bool CurveYSpan(const TGraphData& curve, bool logarithmic, double& lo, double& hi);

// ---------------------------------------------------------------------------
// Axes
// ---------------------------------------------------------------------------
// The range that lets the data lo .. hi fill sizePercent of the axis.
TAxisRange FitAxisRange(double lo, double hi, int32_t sizePercent, bool logarithmic);
TAxisRange ZoomAxisRange(TAxisRange r, double factor);
TAxisRange ScrollAxisRange(TAxisRange r, double fraction);
TAxisRange LogarithmicRange(TAxisRange r);
// A window zoomed in around the selected curve keeps that curve in view: a curve that fits
// stays whole in the window (moved as little as needed), a longer one fills the window.
TAxisRange KeepInView(TAxisRange window, TAxisRange curve);
// A window moved from `before` to `after` (scrolling, dragging) goes no farther than `margin`
// beyond the data's span; a window already beyond it is not pulled back.
TAxisRange LimitToData(TAxisRange before, TAxisRange after, TAxisRange data, double margin);
// The years two curves have in common; nullopt when they do not overlap.
std::optional<TAxisRange> OverlapSpan(const TGraphData& a, const TGraphData& b);

struct TAxisSettings {
  bool Range = true;  // fitted
  int32_t Size = 95;
  int32_t FitTo = 1;  // 0 selected, 1 all
  bool AutoFit = true;
  int32_t LimitLow = 0, LimitHigh = 200;
  int32_t CenterTo = 0;  // 0 none, 1 selected, 2 all
  bool AutoShift = false;
};
TAxisSettings AbscissaSettings(const TGraphOptions& o);
TAxisSettings OrdinateSettings(const TGraphOptions& o);

// What one axis management call decides; nullopt leaves the axis as it is.
struct TAxisInputs {
  bool force = false, ignoreFreeze = false, keepWindow = false, frozen = false;
  bool logarithmic = false;
  TAxisRange current;
  std::optional<TAxisRange> selectedSpan;  // data span of the selected curve
  std::optional<TAxisRange> allSpan;       // data span of all drawn curves
};
std::optional<TAxisRange> ManageAxis(const TAxisSettings& s, const TAxisInputs& in);

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------
std::string CurveStatusText(const TGraphData& curve);
std::string RingStatusText(const TGraphData* selected, bool inside, int32_t year);
const std::vector<std::string>& MathGraphShortcutLines();

// Result list lines with their links.
void BuildCrossDateListLines(const TAllCrossDateResults& list, const TCrossDateOptions& options,
                             std::vector<std::string>& lines, std::vector<TResultLink>& links);
void BuildCheckListLines(const TCofechaResults& results, std::vector<std::string>& lines,
                         std::vector<TResultLink>& links);
std::string FormatCheckIntervalLine(const TCofechaInterval& interval);

// ---------------------------------------------------------------------------
// The state of one math graph
// ---------------------------------------------------------------------------
class TMathGraphModel {
 public:
  TGraphFunction GraphFunction = gfSamples;
  std::vector<TGraphData> Graph;
  TGraphData Average;
  TAverageCurve AverageValues;
  PDataStack SampleStack = nullptr;
  PDataStack ReferenceStack = nullptr;
  TIntegerArray Samples, References;
  std::unique_ptr<TAllCrossDateResults> CrossDateList;
  std::unique_ptr<TCofechaResults> CofechaResults;
  std::vector<std::string> ResultLines;
  std::vector<TResultLink> ResultLinks;
  TResultLink CofechaIndex;
  int32_t Selected = -1;
  int32_t SampleCurve = -1;     // curve of SampleSource, -1 when none
  int32_t ReferenceCurve = -1;  // curve of ReferenceSource, -1 when none
  std::optional<TCrossDateSource> SampleSource, ReferenceSource;
  PDataSet AverageDataSet = nullptr;  // created by the first "Apply average series"

  TMathGraphModel();
  ~TMathGraphModel();

  // Adds one curve per index of the stack.
  void AddCurves(PDataStack stack, const TIntegerArray& indices, TGraphDataType type, bool visible,
                 bool fixed, const TGraphOptions& options);
  bool Logarithmic() const;

  // Selection; each returns the index selected or -1.
  bool SelectCurve(int32_t i);
  int32_t NextVisible(int32_t from, bool forward) const;
  void SelectNext(bool forward);
  int32_t FindCurve(PDataSet ds, TGraphDataType type) const;

  // The sample curve against the reference curve (-1, -1 for none); prepares the sources.
  void ShowPair(int32_t sample, int32_t reference);
  // Rebuilds the sources of a curve whose values changed.
  void CurveValuesChanged(int32_t i);

  // Dating line: the measures of the current sample position; false when there is none.
  bool CompareCurrent(TCrossDateResultValue& result) const;
  std::string DatingLine() const;

  // Result lists.
  void FillResultList();
  std::string ResultLineOf(int32_t line) const;  // second result line for a list line
  // Moves the sample of a list line to its position and shows the pair; false for no result.
  bool ChooseResult(int32_t line);
  // The marked interval of the check sample: the chosen interval's years at the curve's current
  // position. False when no interval is chosen.
  bool UpdateCheckMarks();
  // The segment check line for the current position of the chosen interval.
  std::string CheckLine() const;

  // Removes a visible curve; returns false when it is not.
  bool RemoveCurve(int32_t i);

  // The average over the visible curves, kept in AverageValues and Average.
  void RecomputeAverage();
  // Writes the average into the sample stack's average data set; false without curves.
  bool ApplyAverage();
  // Applies one curve / all curves; returns whether anything changed.
  bool ApplySelected();
  bool ApplyAll();

 private:
  void prepareReference();
  std::unique_ptr<TDataSet> referenceShadow_;
};

}  // namespace vesk
