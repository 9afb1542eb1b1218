// The operation catalogue: every mathematical and data operation on series that the
// operation browser and `vesk math` offer, its parameter blocks, and the dispatch that runs
// an operation by its number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "math/Detrending.h"
#include "math/MathFunc.h"
#include "model/VESKDataTypes.h"

namespace vesk {

// One numeric parameter. Min and Max are declared bounds; 0 means unbounded.
struct TVESKMathFunctionDoubleParam {
  std::string Caption;
  double Value = 0;     // handed to the operation
  double PreValue = 0;  // shown when the browser opens
  double Min = 0;
  double Max = 0;
};

// One choice parameter; List is comma text with choices quoted where they contain blanks.
struct TVESKMathFunctionListParam {
  std::string Caption;
  std::string List;
  int32_t Index = 0;     // handed to the operation
  int32_t PreIndex = 0;  // shown when the browser opens
};

// The fourteen parameter slots, in the order the browser lays them out.
enum TVESKMathParamSlot {
  mpsParam1, mpsParam2, mpsParam3, mpsParam4, mpsParam5,
  mpsParam6, mpsParam7, mpsParam8, mpsParam9, mpsParam10,
  mpsList1, mpsList2, mpsList3, mpsList10,
  mpsCount
};

struct TVESKMathFunctionParams {
  uint32_t Paramtype = 0;  // set of TVESKMathParamSlot bits: the slots shown and used
  TVESKMathFunctionDoubleParam Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8,
      Param9, Param10;
  TVESKMathFunctionListParam List1, List2, List3, List10;

  bool Has(TVESKMathParamSlot slot) const { return (Paramtype >> slot) & 1u; }
  // Param k (1 .. 10) and List k (1, 2, 3, 10); null for any other number.
  TVESKMathFunctionDoubleParam* Param(int k);
  const TVESKMathFunctionDoubleParam* Param(int k) const;
  TVESKMathFunctionListParam* ListParam(int k);
  const TVESKMathFunctionListParam* ListParam(int k) const;
};
using PVESKMathFunctionParams = TVESKMathFunctionParams*;

struct TVESKMathFunctionStackNames {
  std::string SourceStack1, SourceStack2, DestinationStack1, DestinationStack2;
};
using PVESKMathFunctionStackNames = const TVESKMathFunctionStackNames*;

struct TVESKMathFunctionData {
  int32_t FormID = 0;  // 1 math operation, 2 data operation
  std::string Category;
  std::string Name;
  int32_t LockState = 0;  // negative: not offered
  int32_t Sources = 0;
  int32_t Destinations = 0;
  PVESKMathFunctionStackNames StackNames = nullptr;
  PVESKMathFunctionParams Params = nullptr;  // the run-long block shared by every copy
  std::string Info;
  int32_t MathID = -1;
};

constexpr int32_t MathFunctionCount = 86;

// Copies of catalogue entries; the fallback entry ("Unknown", MathID -1) when the position
// is outside the table or no entry has the number.
TVESKMathFunctionData GetMathFunction(int32_t position);
TVESKMathFunctionData FindMathFunction(int32_t mathID);
bool IsMathFunctionOffered(const TVESKMathFunctionData& entry);

// The choices of a list parameter's comma text, unquoted.
std::vector<std::string> SplitListChoices(const std::string& commaText);

// Everything an operation works on. Null destinations mean "New data stack": the operation
// then creates the result stacks in Result.
struct TMathOperationArgs {
  int32_t MathID = -1;
  PDataStack Source1 = nullptr;
  TIntegerArray Indices1;
  PDataStack Source2 = nullptr;
  TIntegerArray Indices2;
  PVESKMathFunctionParams Params = nullptr;
  TOperationResult* Result = nullptr;
  PDataStack Destination1 = nullptr;
  TIntegerArray DestIndices1;
  PDataStack Destination2 = nullptr;
  TIntegerArray DestIndices2;
};

// Runs one catalogue operation. The result is emptied first; true when the operation
// produced its result.
bool RunMathOperation(int32_t mathID, PDataStack source1, const TIntegerArray& indices1,
                      PDataStack source2, const TIntegerArray& indices2,
                      PVESKMathFunctionParams params, TOperationResult& result,
                      PDataStack destination1, const TIntegerArray& destIndices1,
                      PDataStack destination2, const TIntegerArray& destIndices2);
bool RunMathOperation(TMathOperationArgs args);

// A routine over the Value column of one series.
using TSeriesRoutine = std::function<IntSeries(const IntSeries& values)>;
// A routine over two equally long windows of two series (the overlap of a pair).
using TPairRoutine = std::function<IntSeries(const IntSeries& a, const IntSeries& b)>;

// One new set per selected source set holding the routine's result; the new set ends at
// the source's end date.
bool RunPerSeriesOperation(const TMathOperationArgs& args, const TSeriesRoutine& routine);
// The k-th selected set of source 1 with the k-th of source 2 over the union of their years.
bool RunPairwiseOperation(const TMathOperationArgs& args, const TPairRoutine& routine);
// The year-by-year sum of all selected sets; signMode 0 both signs into two sets, 1 positive
// values only, 2 negative values only, -1 every value.
bool RunSumOperation(const TMathOperationArgs& args, double divisor, int signMode = -1);

// Operations with loops of their own.
bool ReverseOperation(const TMathOperationArgs& args);
bool ConcatOperation(const TMathOperationArgs& args);
bool ValueDistributionOperation(const TMathOperationArgs& args);
bool GridTransformOperation(const TMathOperationArgs& args);
bool CropOperation(const TMathOperationArgs& args);
bool TrimOperation(const TMathOperationArgs& args);
bool MoveCopyOperation(const TMathOperationArgs& args, bool move, bool append);

// Per-series routines with their parameters.
IntSeries DerivationRoutine(int32_t mathID, const IntSeries& a, const TVESKMathFunctionParams& p);
IntSeries IndexationRoutine(int32_t mathID, const IntSeries& a, const TVESKMathFunctionParams& p);

// Trends, unit conversion and data type transforms.
bool TrendOperation(const TMathOperationArgs& args, bool determined);
bool ConvertUnitOperation(const TMathOperationArgs& args, bool toThousandths);
bool ChangeDataFormatOperation(const TMathOperationArgs& args, TDataSetFormat target);
bool SplitEarlyLatewoodOperation(const TMathOperationArgs& args);
bool CombineEarlyLatewoodOperation(const TMathOperationArgs& args);

// Standardisation: curves into destination 1 and indices into destination 2 (1500 .. 1503);
// the standard and the residual chronology (1510).
bool StandardisationOperation(const TMathOperationArgs& args, TDetrendMethod method);
bool StandardChronologyOperation(const TMathOperationArgs& args);

// Operations of the chronology, statistics, segment-check and external-program modules;
// each returns false until its module provides it.
bool MeanCurveOperation(const TMathOperationArgs& args);         // 900, 901
bool StatisticsOperation(const TMathOperationArgs& args);        // 650 .. 654, 703 .. 705, 802, 1400
bool SegmentCrossdateCheckOperation(const TMathOperationArgs& args);  // 702
bool ExternalCrossdateOperation(const TMathOperationArgs& args);      // 1300

}  // namespace vesk
