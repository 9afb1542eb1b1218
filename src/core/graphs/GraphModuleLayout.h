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
