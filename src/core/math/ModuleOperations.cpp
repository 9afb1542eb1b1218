// The catalogue entries served by the chronology, statistics, segment-check and external
// program modules: parameters are read from the operation's block and handed on.
#include "math/Cross84Bridge.h"
#include "math/MathOperationSupport.h"
#include "math/VESKChronoMath.h"
#include "math/VESKCofechaMath.h"
#include "math/VESKStatistics.h"
#include "settings/VESKOptions.h"

namespace vesk {

using mathops::ListIndex;
using mathops::ParamValue;
using mathops::SelectedSets;

// Both a result block and a parameter block are required. List slots 1 to 3 give the time, weight
// and overlap modes, and slots 4 and 5 give the interval years, rounded. Operation 901 takes the
// two-stack path with the second selection, which may be empty; every other number uses the first
// selection alone.
bool MeanCurveOperation(const TMathOperationArgs& args) {
  if (!args.Result || !args.Params) return false;
  const auto* p = args.Params;
  TMeanCurveParams mp;
  mp.TimeMode = ListIndex(p, 1);
  mp.WeightMode = ListIndex(p, 2);
  mp.OverlapMode = ListIndex(p, 3);
  mp.IntervalBegin = static_cast<int32_t>(Round(ParamValue(p, 4)));
  mp.IntervalEnd = static_cast<int32_t>(Round(ParamValue(p, 5)));
  auto sets1 = SelectedSets(args.Source1, args.Indices1);
  if (sets1.empty()) return false;
  PDataStack dest = mathops::Destination(args.Destination1, args.Result->DataStack1);
  bool ok = args.MathID == 901
                ? RunMeanCurveTwoStacks(sets1, SelectedSets(args.Source2, args.Indices2), dest, mp)
                : RunMeanCurveOneStack(sets1, dest, mp);
  // The outcome is stored in the result block as well as returned.
  args.Result->OK = ok;
  return ok;
}

bool StatisticsOperation(const TMathOperationArgs& args) {
  // Paired numbers share a routine and differ only in the flag passed. Unknown numbers return
  // false.
  switch (args.MathID) {
    case 650: return StatisticsTableOperation(args, false);
    case 651: return StatisticsTableOperation(args, true);
    case 652: return AutocorrelationOperation(args, true);
    case 653: return AutocorrelationOperation(args, false);
    case 654: return RunningWindowOperation(args);
    case 703: return CorrelationTableOperation(args);
    case 704: return KendallOperation(args);
    case 705: return CrossDateFunctionOperation(args);
    case 802: return RegressionTableOperation(args);
    case 1400: return OneLineHeaderOperation(args);
    default: return false;
  }
}

// Unlike the others, no result block is needed. Slot 1 is a list and slots 2 to 5 are doubles. The
// outcome is stored only when a result block exists.
bool SegmentCrossdateCheckOperation(const TMathOperationArgs& args) {
  if (!args.Params) return false;
  const auto* p = args.Params;
  TSegmentCheckParams sp;
  sp.SegmentSize = ParamValue(p, 2);
  sp.LagSize = ParamValue(p, 3);
  sp.MinOverlap = ParamValue(p, 4);
  sp.MaxShift = ParamValue(p, 5);
  sp.TakeOutSample = ListIndex(p, 1);
  bool ok = RunSegmentCheck(args.Source1, args.Indices1, args.Source2, args.Indices2, sp);
  if (args.Result) args.Result->OK = ok;
  return ok;
}

bool ExternalCrossdateOperation(const TMathOperationArgs& args) {
  if (!args.Result) return false;
  TCross84Setup setup;
  // The external program runs in the working directory taken from the general preferences.
  setup.WorkingDirectory = Preferences().General.WorkingDirectory;
  return RunCross84(args.Source1, args.Indices1, args.Source2, args.Indices2, *args.Result, setup);
}

}  // namespace vesk
