// RunMathOperation: the one entry point that runs a catalogue operation by its number.
#include "base/UserDialog.h"
#include "math/ChronologyStatistics.h"
#include "math/MathOperationSupport.h"

namespace vesk {

// Runs a numbered math request. The long-parameter RunMathOperation packs its arguments into a
// TMathOperationArgs. The struct overload then resets the caller's result and calls Dispatch.
// Dispatch switches on MathID to a dedicated operation handler; any number it does not list is
// tried as a per-series routine from MakeSeriesRoutine. The result's OK flag is written from
// Dispatch's return value after the handler has run, so whatever a handler stored in OK is
// replaced. Numbers that match nothing show an error dialog and fail.
TSeriesRoutine MakeSeriesRoutine(int32_t mathID, const TVESKMathFunctionParams* params);

namespace {

// Casts the size to int32_t. The pairwise lambdas take their length from the first series, so the
// second series must hold at least that many values or the element-wise routines read past its
// end.
int32_t Len(const IntSeries& a) { return static_cast<int32_t>(a.size()); }

// Returns the handler's success. Numbers 655 and -1 fail silently; numbers that match nothing fail
// with a dialog.
bool Dispatch(const TMathOperationArgs& args) {
  const int32_t id = args.MathID;
  const TVESKMathFunctionParams* p = args.Params;
  switch (id) {
    case 0: return ReverseOperation(args);
    case 2: return ConcatOperation(args);
    case 3: return ValueDistributionOperation(args);
    // Cases 4 and 5 need the parameter block. When p is null they fail before RunSumOperation
    // runs, because && short-circuits.
    case 4: return p && RunSumOperation(args, p->Param1.Value);
    // Passes Param2 and the List1 choice where case 4 passes Param1 alone.
    case 5: return p && RunSumOperation(args, p->Param2.Value, p->List1.Index);
    case 100:
      return RunPairwiseOperation(args, [](const IntSeries& a, const IntSeries& b) { return AddSeries(a, 0, b, 0, Len(a)); });
    case 101:
      return RunPairwiseOperation(args, [](const IntSeries& a, const IntSeries& b) { return SubtractSeries(a, 0, b, 0, Len(a)); });
    case 102:
      return RunPairwiseOperation(args, [](const IntSeries& a, const IntSeries& b) { return MultiplySeries(a, 0, b, 0, Len(a)); });
    case 103:
      return RunPairwiseOperation(args, [](const IntSeries& a, const IntSeries& b) { return DivideSeries(a, 0, b, 0, Len(a)); });
    case 511: return GridTransformOperation(args);
    case 512: return CropOperation(args);
    case 513: return TrimOperation(args);
    // Ten numbers share one handler, which still sees the exact number through args.MathID.
    case 650: case 651: case 652: case 653: case 654:
    case 703: case 704: case 705: case 802: case 1400:
      return StatisticsOperation(args);
    case 702: return SegmentCrossdateCheckOperation(args);
    case 800: return TrendOperation(args, false);
    case 801: return TrendOperation(args, true);
    case 900: case 901: return MeanCurveOperation(args);
    // The four standardisation numbers differ only in the dtm method constant passed.
    case 1500: return StandardisationOperation(args, dtmSpline);
    case 1501: return StandardisationOperation(args, dtmModNegExp);
    case 1502: return StandardisationOperation(args, dtmMean);
    case 1503: return StandardisationOperation(args, dtmAr);
    case 1510: return StandardChronologyOperation(args);
    case 1520: case 1521: case 1522: case 1523: return ChronologyStatisticsOperation(args);
    case 1000: return ConvertUnitOperation(args, true);
    case 1001: return ConvertUnitOperation(args, false);
    case 1100: return ChangeDataFormatOperation(args, dstTree);
    case 1101: return ChangeDataFormatOperation(args, dstChrono);
    case 1102: return ChangeDataFormatOperation(args, dstHalfChrono);
    case 1103: return SplitEarlyLatewoodOperation(args);
    case 1104: return CombineEarlyLatewoodOperation(args);
    // The two flags give four combinations, one per number from 1200 to 1203.
    case 1200: return MoveCopyOperation(args, true, false);
    case 1201: return MoveCopyOperation(args, true, true);
    case 1202: return MoveCopyOperation(args, false, false);
    case 1203: return MoveCopyOperation(args, false, true);
    case 1300: return ExternalCrossdateOperation(args);
    case 655:
    case -1: return false;
    default: break;
  }
  // A null routine means the number is unknown and falls through to the error.
  if (TSeriesRoutine routine = MakeSeriesRoutine(id, p)) {
    // Operations with parameters need their block.
    if (!p && FindMathFunction(id).Params) return false;
    return RunPerSeriesOperation(args, routine);
  }
  UserDialog().Error("Math operation not available!");
  return false;
}

}  // namespace

// Takes args by value so the long overload can move its local struct in. A null Result fails
// before any work. Result is reset first so no field from an earlier call survives into this one.
bool RunMathOperation(TMathOperationArgs args) {
  if (!args.Result) return false;
  *args.Result = TOperationResult{};
  bool ok = Dispatch(args);
  // Set after Dispatch so the flag always matches the returned value.
  args.Result->OK = ok;
  return ok;
}

bool RunMathOperation(int32_t mathID, PDataStack source1, const TIntegerArray& indices1, PDataStack source2,
                      const TIntegerArray& indices2, PVESKMathFunctionParams params, TOperationResult& result,
                      PDataStack destination1, const TIntegerArray& destIndices1, PDataStack destination2,
                      const TIntegerArray& destIndices2) {
  // Copies every argument into one struct so both overloads share the same dispatch path.
  TMathOperationArgs args;
  args.MathID = mathID;
  args.Source1 = source1;
  args.Indices1 = indices1;
  args.Source2 = source2;
  args.Indices2 = indices2;
  args.Params = params;
  args.Result = &result;
  args.Destination1 = destination1;
  args.DestIndices1 = destIndices1;
  args.Destination2 = destination2;
  args.DestIndices2 = destIndices2;
  return RunMathOperation(std::move(args));
}

}  // namespace vesk
