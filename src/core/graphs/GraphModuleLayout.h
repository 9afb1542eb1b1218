// The arithmetic of the graph module: statistics that drive its axes, mark values, the points of
// line, bar and peak graphs with their colour split at a mark value, signature years, the vertical
// bands, the pages, and the geometry of grid beams and core beams. The window only draws what
// these functions compute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// The drawing options of one group (samples, references, additional references). Colours are
// kept as the options file keeps them (0x00BBGGRR).
struct TGraphPrefs {
  bool ShowGridGraph = true;
  int32_t LineUpperColor = 0, LineLowerColor = 0;
  int32_t AreaUpperColor = 0xC0C0C0, AreaLowerColor = 0xC0C0C0;
  int32_t BarFrameColor = 0, BarUpperColor = 0x808080, BarLowerColor = 0x808080;
  int32_t PeakUpperColor = 0, PeakLowerColor = 0;
  bool ShowLineGraph = true, ShowAreaGraph = false, ShowBarGraph = false, ShowPeakGraph = false;
  bool BarUseFrameColor = false;
  int32_t LineWidth = 1;
  int32_t LineMarkAxis = 0, LineCustomMarkAxis = 0;
  int32_t BarMarkAxis = 0, BarCustomMarkAxis = 0;
  int32_t PeakWidth = 1, PeakMarkAxis = 0, PeakCustomMarkAxis = 0;
  bool ShowGridBeam = false, GridBeamShowKeycode = true, GridBeamShowDating = true;
  bool GridBeamMarkWaldkante = true, GridBeamMarkSapwood = true, GridBeamMarkPith = true;
  bool GridBeamFill = true;
  int32_t GridBeamSize = 100, GridBeamFrameWidth = 1, GridBeamHeight = 0;
  int32_t GridBeamFrameColor = 0, GridBeamFillColor = 0xFFFFFF, GridBeamWaldkanteColor = 0;
  int32_t GridBeamSapwoodColor = 0xC0C0C0, GridBeamPithColor = 0;
  bool MarkSignatureYears = false;
  int32_t MinimumSignificance = 70, MinimumReplication = 4;
  int32_t MarkLineWidth = 2, MarkLineColor = 0x0000FF;
  bool ShowKeycode = true, ShowDating = false, ShowWaldkante = false, ShowSapwood = false,
       ShowPith = false;
  int32_t CoreBeamSize = 100, CoreBeamRingsPerTick = 1, CoreBeamRingsPerBigTick = 10;
  int32_t CoreBeamFrameWidth = 1, CoreBeamTickWidth = 1, CoreBeamBigTickWidth = 2;
  int32_t CoreBeamFrameColor = 0, CoreBeamFillColor = 0xFFFFFF, CoreBeamTickColor = 0x808080,
          CoreBeamBigTickColor = 0;
  bool CoreBeamUseFillColor = false;
  bool CoreBeamBark = false;  // alignment "Bark": the beam's axis is inverted
};

// The axis and page options. X = years or radius, Y = values, C = replication or the second
// core axis.
struct TChartPrefs {
  int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, MinC = 0, MaxC = 0;
  bool AutoMinY = true, AutoMaxY = true, AutoMinC = true, AutoMaxC = true;
  bool LogX = false, LogY = false, LogC = false;
  bool GridX = true, GridY = true, GridC = false;
  bool DatedX = true, DatedY = false, DatedC = false;
  bool InvertX = false, InvertY = false, InvertC = false;
  std::string LabelX, LabelY, LabelC;
  bool PageAlwaysReference = false, PageFixedNumber = false;
  int32_t PageNumber = 4;
  bool ShowKeycode = false;
};

// Statistics of one data set, or common statistics over several.
struct TDataSetProperties {
  const TDataSet* DataSet = nullptr;
  int32_t MinValue = 0, MaxValue = 0, MeanValue = 0;
  int32_t MinCount = 0, MaxCount = 0, MeanCount = 0;
  int32_t MinRadius = 0, MaxRadius = 0, MeanRadius = 0;
};

struct TDatingProperties {
  int32_t DateBegin = 0, DateEnd = 0, Count = 0;
  int32_t CommonBegin = 0, CommonEnd = 0, CommonOverlap = 0;
};

struct TDataSetPropertiesArray {
  std::vector<TDataSetProperties> DataSet;
  TDataSetProperties Common;
  TDatingProperties Dating;
  int32_t Count = 0;
};

// Extremes and rounded means of Value and Count (means over the header length); the radius
// fields all hold the sum of the values, the series' total radial length.
TDataSetProperties DataSetProperties(const TDataSet* ds);
// Statistics of the given data sets and their common statistics and dating.
TDataSetPropertiesArray StackProperties(const std::vector<const TDataSet*>& sets);
// The statistics over both groups: those of `samples`, merged with `references` when both hold
// data sets (means weighted by the numbers of data sets); those of `references` alone when
// there are no samples.
void MergeProperties(const TDataSetPropertiesArray& samples,
                     const TDataSetPropertiesArray& references, TDataSetProperties& common,
                     TDatingProperties& dating);

// The choices of the "Mark axis:" boxes, by index.
enum TMarkAxis {
  maNone, maMean, maMinimum, maMaximum, maZero, maCustom, maComMean, maComMinimum, maComMaximum
};
// The mark value of a choice; false for "None". `counts`: the replication graph, whose choices
// refer to the count statistics.
bool MarkValue(int32_t choice, int32_t custom, const TDataSetProperties& own,
               const TDataSetProperties& common, bool counts, double& value);

// A point of a value graph; `Lower` selects the lower colour of the segment leading to it.
struct TGraphPoint {
  double X = 0, Y = 0;
  bool Lower = false;
  bool operator==(const TGraphPoint&) const = default;
};
// Line and filled line: with a mark, an extra point where the curve crosses the mark value.
std::vector<TGraphPoint> LineGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                         bool hasMark, double mark);
// Bar graph as inverted stairs: a step from year - 0.5 to year + 0.5 per value.
std::vector<TGraphPoint> BarGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                        bool hasMark, double mark);
std::vector<TGraphPoint> PeakGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                         bool hasMark, double mark);

// Indices i >= 1 of a chronology's signature years.
std::vector<int32_t> SignatureYearIndices(const TDataValueArray& data, int32_t minimumReplication,
                                          int32_t minimumSignificance);

// The vertical extent of band k of n in percent of the chart height, from the top.
struct TPercentExtent {
  int32_t Start = 0, End = 0;
  bool operator==(const TPercentExtent&) const = default;
};
TPercentExtent BandExtent(int32_t k, int32_t n);
// Graph type 1: the band of the sample beams (`reference` false) or of the reference beams.
TPercentExtent AllInOneBeamExtent(bool reference, int32_t samples, int32_t references);
// Graph type 2: the band of the sample beams or the reference beams of a page.
TPercentExtent CoreBeamExtent(bool reference, int32_t samples, int32_t references);

// One page: indices into the sample and the reference data sets.
struct TGraphPage {
  std::vector<int32_t> Samples, References;
  bool operator==(const TGraphPage&) const = default;
};
std::vector<TGraphPage> LayoutPages(int32_t samples, int32_t references, bool fixedNumber,
                                    int32_t perPage, bool referencesEveryPage);

// Axis ranges. Years: automatic ends from the dating (common overlap or whole span; undated
// 1 and the shortest or longest length); the maximum is at least minimum + 1.
void YearAxisRange(bool dated, bool commonOverlap, bool autoMin, bool autoMax, int32_t fieldMin,
                   int32_t fieldMax, const TDatingProperties& dating, int32_t& minX, int32_t& maxX);
// Values or counts: automatic ends from the data; a logarithmic axis starts at 1 or above.
void ValueAxisRange(bool autoMin, bool autoMax, int32_t fieldMin, int32_t fieldMax, bool log,
                    int32_t dataMin, int32_t dataMax, int32_t& minY, int32_t& maxY);
// The range a value or depth axis shows for [minY, maxY]: an automatic end gets a little room
// (3 percent of the span, of the decades on a logarithmic axis), so that the extreme value is
// drawn inside the band and not on its frame line, where the axis line would cover it.
void ShownValueRange(int32_t minY, int32_t maxY, bool autoMin, bool autoMax, bool log, double& lower,
                     double& upper);
// Radius axis of the core beams: 0 and the smallest ("common") or greatest total radius.
void RadiusAxisRange(bool autoMin, bool autoMax, int32_t fieldMin, int32_t fieldMax, bool log,
                     bool common, const TDataSetProperties& stats, int32_t& minR, int32_t& maxR);

// First year of a series on the year axis: its first year when dated, else 1.
int32_t GraphFirstYear(const TDataSet* ds, bool dated);

// Grid beams. The pixel rows of slot `index` of `count` in a band.
void BeamSlot(int32_t bandTop, int32_t bandBottom, int32_t index, int32_t count, int32_t& y0,
              int32_t& y1);
// The beam inside its slot. All in one (graph type 1): a margin of band height ×
// (100 - size) div (count × 200) at top and bottom. Otherwise the first beam of a group sets
// `sharedHeight` (-1 before) to slot height × size div 100 and every beam is centred.
void GridBeamRows(int32_t y0, int32_t y1, int32_t bandHeight, int32_t count, int32_t size,
                  bool allInOne, int32_t& sharedHeight, int32_t& top, int32_t& bottom);
// The year the sapwood starts (last year - SapWoodRings); false without sapwood rings.
bool SapwoodStartYear(const THeader& header, int32_t lastYear, int32_t& year);
enum TWaldkanteMark { wkmNone, wkmWKX, wkmWKE, wkmWKL, wkmDash, wkmQuestion };
TWaldkanteMark WaldkanteMark(const THeader& header);
bool HasPithMark(const THeader& header);

// Core beams: the ring boundaries with their tick kind, as radii from the aligned end.
struct TCoreTick {
  double Radius = 0;
  bool Big = false;
  int32_t Ring = 0;  // the boundary after ring Ring + 1, counted from the aligned end
  bool operator==(const TCoreTick&) const = default;
};
std::vector<TCoreTick> CoreBeamTicks(const std::vector<int64_t>& widths, int32_t ringsPerTick,
                                     int32_t ringsPerBigTick, bool fromBark);
// Margin of a core beam in its slot: band height × (100 - size) div (count × 200).
int32_t CoreBeamMargin(int32_t bandHeight, int32_t count, int32_t size);

// The name=value lines of the graph module's settings.
bool FindOptionLine(const std::vector<std::string>& lines, const std::string& name,
                    std::string& value);
// Replaces the line of `name` or appends it; an empty value is kept as "name=".
void StoreOptionLine(std::vector<std::string>& lines, const std::string& name,
                     const std::string& value);

}  // namespace vesk
