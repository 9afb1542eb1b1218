// Building chronologies and mean curves.
//
// A chronology is the count-weighted mean of its members year by year; it records how many
// members contribute to each year (Count) and how many of them rise or fall into it
// (IncEdgeCount, DecEdgeCount). Mean curves are the simpler averages of the operation catalogue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

enum TBuildChronoMode { chrmdAll, chrmdSamples, chrmdChrono };

// Opens the header editor on a freshly built chronology; the desktop program installs the
// dialog, the command line and the tests leave the header as built.
using TChronoHeaderEditor = std::function<void(TDataSet& chrono)>;
void SetChronoHeaderEditor(TChronoHeaderEditor editor);

// Adds one member into accumulators of acc.size() years starting at rangeBegin. `weights`
// holds the contribution weight of each year (0 before the first contribution).
// signatureMode: how an unchanged value counts (0 rising, 1 neither, 2 falling).
void AddSeriesToChrono(const TDataSet& member, int32_t rangeBegin, TDataValueArray& acc,
                       std::vector<int64_t>& weights, int32_t signatureMode);

// Builds one chronology from the selected samples (and the existing chronology `chrono`
// when given); see RunChronoJob for destination and in-place work. `headerTemplateIndex`
// picks the selected sample whose header a new chronology starts from (-1: the first).
// Settings: Preferences().Chrono and the working folder. Returns whether a chronology was made.
bool BuildChronology(const TDataStack& sampleStack, const TIntegerArray& sampleIndices, PDataSet chrono,
                     PDataStack destination, bool inPlace, int32_t headerTemplateIndex);

// The file a new chronology is given (a full path): the name of `outputFilename` ("chrono.fh"
// when it names none) in the folder it names, else in the working folder setting, else in the
// folder of the first sample's file, else in the current folder.
std::string ChronoOutputPath(const std::string& outputFilename, const TDataSet* firstSample);

// The chronology job: implements the samples into every selected chronology of
// `chronoStack`, or builds one new chronology when there is no chrono stack. Without a
// destination (and not in place) the chronologies go into a new result stack, result.DataStack1.
bool RunChronoJob(const TDataStack& sampleStack, const TIntegerArray& sampleIndices, PDataStack chronoStack,
                  TOperationResult& result, PDataStack destination, bool inPlace, int32_t headerTemplateIndex);

// Parameters of the mean curves (operations 900 and 901).
struct TMeanCurveParams {
  int32_t TimeMode = 0;      // 0 dated, 1 undated, 2 pith-aligned
  int32_t WeightMode = 0;    // 0 none, 1 weighted by Count
  int32_t OverlapMode = 0;   // 0 max range, 1 common interval, 2 set interval
  int32_t IntervalBegin = 0;
  int32_t IntervalEnd = 0;
};

// Fills `output` (already created with the first input as its template) with the mean of
// the inputs. False (with the message) when the range is empty or not supported.
bool BuildMeanCurve(const std::vector<const TDataSet*>& inputs, TDataSet& output, const TMeanCurveParams& params);

// Operation 900: one mean curve of the given sets, appended to `destination`.
bool RunMeanCurveOneStack(const std::vector<PDataSet>& sets, PDataStack destination, const TMeanCurveParams& params);
// Operation 901: one mean curve for each pair (k-th set of the first list with the k-th of
// the second). Lists of different length ask OK/Cancel first.
bool RunMeanCurveTwoStacks(const std::vector<PDataSet>& sets1, const std::vector<PDataSet>& sets2,
                           PDataStack destination, const TMeanCurveParams& params);

}  // namespace vesk
