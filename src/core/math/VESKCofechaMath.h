// Segment check of a dating: each sample is compared with each reference in overlapping
// segments of fixed length, and for every segment the shift with the best correlation is kept.
// A dating error shows as segments whose best shift is not 0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "math/MathFunc.h"
#include "model/VESKDataTypes.h"

namespace vesk {

struct TCofechaInterval {
  int32_t CorrelationBegin = 0;
  int32_t CorrelationEnd = 0;
  double BestCorrelation = 0.0;
  int32_t BestShift = 0;
  int32_t BestPoints = 0;
};

struct TCofechaResult {
  PDataSet SampleSet = nullptr;
  PDataSet ReferenceSet = nullptr;
  double Correlation = 0.0;  // whole overlap at shift 0
  int32_t Points = 0;
  std::vector<TCofechaInterval> Interval;  // in segment order; segments without any shift absent
};

struct TCofechaResults {
  bool RemoveSampleFromChrono = false;
  int32_t SegmentSize = 50;
  int32_t LagSize = 25;
  int32_t MinOverlap = 30;
  int32_t MaxShift = 10;
  std::vector<TCofechaResult> Data;
};
using PCofechaResults = TCofechaResults*;

// The parameters as the operation gets them (rounded and clamped when the check runs).
struct TSegmentCheckParams {
  double SegmentSize = 50;
  double LagSize = 25;
  double MinOverlap = 30;
  double MaxShift = 10;
  int32_t TakeOutSample = 0;  // list index: 0 "Yes", 1 "No"
};

// Correlation of a segment at a shift; a shift j compares the sample's year t - j with the
// reference's year t. Returns the number of pairs (0 when there are none, then r is 0).
int32_t SegmentCorrelation(const IntSeries& sample, const IntSeries& reference, int32_t sampleBegin, int32_t shift,
                           int32_t segmentLength, int32_t segmentStart, int32_t referenceBegin, double& r);

// A free-standing copy of the reference with the sample's contribution taken out.
std::unique_ptr<TDataSet> RemoveSampleFromReference(const TDataSet& sample, const TDataSet& reference);

// Runs the check for every selected reference (outer) and sample (inner).
std::unique_ptr<TCofechaResults> BuildSegmentCheck(const TDataStack& samples, const TIntegerArray& sampleIndices,
                                                   const TDataStack& references,
                                                   const TIntegerArray& referenceIndices,
                                                   const TSegmentCheckParams& params);

// Shows results in the math graph; the desktop program installs it and takes ownership.
using TCheckResultsViewer = std::function<void(std::unique_ptr<TCofechaResults> results, PDataStack samples,
                                               const TIntegerArray& sampleIndices, PDataStack references,
                                               const TIntegerArray& referenceIndices)>;
void SetCheckResultsViewer(TCheckResultsViewer viewer);

// The catalogue operation: false when a selection is empty; otherwise the results go to the
// installed viewer (and are dropped when there is none).
bool RunSegmentCheck(PDataStack samples, const TIntegerArray& sampleIndices, PDataStack references,
                     const TIntegerArray& referenceIndices, const TSegmentCheckParams& params);

// List lines of the math graph.
enum TSegmentColumn : uint32_t {
  scSample = 1, scReference = 2, scInterval = 4, scShift = 8, scOverlap = 16, scCorrelation = 32,
  scDateBegin = 64, scDateEnd = 128, scAllSegmentColumns = 255
};
std::string FormatSegmentShortHeader();
std::string FormatSegmentShortLine(const TCofechaResult& result);
std::string FormatSegmentHeader(uint32_t columns = scAllSegmentColumns);
std::string FormatSegmentLine(const TCofechaResult& result, const TCofechaInterval& interval,
                              uint32_t columns = scAllSegmentColumns);
std::vector<std::string> SegmentColumnCaptions();
// A shift with a leading "+" when positive, right-aligned in `width`.
std::string FormatShift(int32_t shift, int32_t width);

}  // namespace vesk
