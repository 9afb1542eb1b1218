// The catalogue of operations as one table, with its parameter blocks.
#include <array>
#include <utility>

#include "base/Text.h"
#include "math/VESKMathFunctions.h"

namespace vesk {

// The one switch lives in the const overload; this overload calls it through std::as_const and
// removes const from the pointer it returns, which points into *this, an object the caller holds
// as non-const.
TVESKMathFunctionDoubleParam* TVESKMathFunctionParams::Param(int k) {
  return const_cast<TVESKMathFunctionDoubleParam*>(std::as_const(*this).Param(k));
}

// Maps slot numbers 1 to 10 onto the fields Param1 to Param10; any other number, 0 and negatives
// included, gives nullptr, so callers that dereference the result must pass a number in 1..10.
const TVESKMathFunctionDoubleParam* TVESKMathFunctionParams::Param(int k) const {
  switch (k) {
    case 1: return &Param1;
    case 2: return &Param2;
    case 3: return &Param3;
    case 4: return &Param4;
    case 5: return &Param5;
    case 6: return &Param6;
    case 7: return &Param7;
    case 8: return &Param8;
    case 9: return &Param9;
    case 10: return &Param10;
    default: return nullptr;
  }
}

// Same forwarding as the non-const Param above, so the list numbering is kept in one place.
TVESKMathFunctionListParam* TVESKMathFunctionParams::ListParam(int k) {
  return const_cast<TVESKMathFunctionListParam*>(std::as_const(*this).ListParam(k));
}

// Only lists 1, 2, 3 and 10 exist: numbers 4 to 9 and anything else give nullptr, so a list slot
// in the table below must use one of those four numbers.
const TVESKMathFunctionListParam* TVESKMathFunctionParams::ListParam(int k) const {
  switch (k) {
    case 1: return &List1;
    case 2: return &List2;
    case 3: return &List3;
    case 10: return &List10;
    default: return nullptr;
  }
}

namespace {

// One slot of a parameter block as the table below writes it: Param k ("P") or List k ("L").
struct TSlotDef {
  // 'P' selects Param k in MakeParams; any other character is taken as a list, and the table
  // writes 'L' for those.
  char Kind;
  int Number;
  const char* Caption;
  double Default;            // value, or the default index of a list
  // Comma text of the choices, used only for list slots; SplitListChoices splits it, with quotes
  // around choices that hold spaces or commas.
  const char* List = nullptr;
};

// Builds a block from a default-constructed one: for each slot it fills caption and value (or list
// and index) and sets that slot's bit in Paramtype, so the bit mask tells which slots a block
// uses. The pointer from Param or ListParam is used without a check, so each Number must be one
// those functions map.
TVESKMathFunctionParams MakeParams(std::initializer_list<TSlotDef> slots) {
  TVESKMathFunctionParams p;
  for (const auto& s : slots) {
    if (s.Kind == 'P') {
      auto* d = p.Param(s.Number);
      d->Caption = s.Caption;
      d->Value = d->PreValue = s.Default;
      // Param k sets bit mpsParam1 + k - 1; for example {'P', 2, ...} sets bit mpsParam1 + 1.
      // Value and PreValue start equal at the default.
      p.Paramtype |= 1u << (mpsParam1 + s.Number - 1);
    } else {
      auto* l = p.ListParam(s.Number);
      l->Caption = s.Caption;
      l->List = s.List;
      // The default is stored as a double in TSlotDef and truncated here to a zero-based index, so
      // 1 with kAlignment starts on "Center".
      l->Index = l->PreIndex = static_cast<int32_t>(s.Default);
      // List 10 uses its own bit mpsList10 instead of mpsList1 + 9, while lists 1 to 3 use
      // mpsList1 + k - 1.
      p.Paramtype |= 1u << (s.Number == 10 ? mpsList10 : mpsList1 + s.Number - 1);
    }
  }
  return p;
}

const char* const kMeanConstant = "Mean,Constant";
const char* const kTimeMode = "Dated,Undated";
// Three choices, "Max range", "Common interval" and "Set interval"; each is quoted because it
// contains a space.
const char* const kOverlapMode = "\"Max range\",\"Common interval\",\"Set interval\"";
const char* const kAlignment = "Begin,Center,End";
const char* const kPreTrend = "None,?point-MA,Exp-Reg,Lin-Reg";
const char* const kIndexKind = "Ratio,Difference";
const char* const kDetrending = "Spline,\"Modified negative exponential\",Mean,None";

// Parameter blocks live for the whole run: what the user enters stays for the next use.
struct TBlocks {
  // Default member initialisers run in declaration order when the first Blocks() call builds the
  // object; those calling the static helpers declared further down still compile, because a class
  // body is complete inside member initialisers.
  TVESKMathFunctionParams Mirror = MakeParams({{'P', 2, "Mirror value:", 0}, {'L', 1, "Mirror mode:", 0, kMeanConstant}});
  TVESKMathFunctionParams ValueDistribution = MakeParams({{'P', 1, "Width of classes:", 1}});
  TVESKMathFunctionParams Sum = MakeParams({{'P', 1, "Divide sum by:", 1}});
  TVESKMathFunctionParams SignedSum = MakeParams(
      {{'P', 2, "Divide sum by:", 1}, {'L', 1, "Sign mode:", 0, "Both,Positive,Negative"}});
  TVESKMathFunctionParams AddConstant = MakeParams({{'P', 1, "Constant:", 0}});
  TVESKMathFunctionParams SubtractConstant = MakeParams({{'P', 1, "Constant:", 0}});
  TVESKMathFunctionParams MultiplyConstant = MakeParams({{'P', 1, "Constant:", 1}});
  TVESKMathFunctionParams DivideConstant = MakeParams({{'P', 1, "Constant:", 1}});
  TVESKMathFunctionParams Inverse = MakeParams({{'P', 1, "Scale factor:", 10000}});
  TVESKMathFunctionParams SquareRoot = MakeParams({{'P', 1, "Scale factor:", 1000}});
  TVESKMathFunctionParams SignedSquareRoot = MakeParams({{'P', 1, "Scale factor:", 1000}});
  // Two separate blocks, one for the first and one for the second derivation, so the values
  // entered for one do not change the other.
  TVESKMathFunctionParams DirectDerivation[2] = {DirectDerivationBlock(), DirectDerivationBlock()};
  TVESKMathFunctionParams SmoothedDerivation[2] = {SmoothedDerivationBlock(), SmoothedDerivationBlock()};
  TVESKMathFunctionParams Cumulate = MakeParams({{'P', 1, "Divide results by:", 100}, {'P', 2, "Start value:", 0}});
  TVESKMathFunctionParams IncrementArea = MakeParams({{'P', 1, "Divide values by:", 10000}, {'P', 2, "Start value:", 0}});
  TVESKMathFunctionParams NeighborDifferences = MakeParams(
      {{'P', 2, "Center value:", 100}, {'L', 1, "Centering mode:", 0, "None,Mean,Constant"}});
  TVESKMathFunctionParams SetMinimum = MakeParams({{'P', 1, "Set minimum to:", 0}});
  TVESKMathFunctionParams SetMaximum = MakeParams({{'P', 1, "Set maximum to:", 0}});
  TVESKMathFunctionParams SetMean = MakeParams({{'P', 1, "Set mean to:", 0}});
  TVESKMathFunctionParams SetRange = MakeParams({{'P', 1, "Set max-min to:", 0}});
  TVESKMathFunctionParams SetStdDev = MakeParams({{'P', 1, "Set st. deviation to:", 0}});
  TVESKMathFunctionParams GridTransform = MakeParams({{'P', 1, "Size [%]:", 100},
                                                      {'L', 2, "Interpolation:", 0, "Linear"},
                                                      {'L', 3, "Result alignment:", 1, kAlignment}});
  // Defaults: type index 0 ("Rings") with 50 as the ring count, alignment index 1 ("from end").
  TVESKMathFunctionParams Crop = MakeParams({{'P', 2, "Rings/Sum value:", 50},
                                             {'L', 1, "Type:", 0, "Rings,Sum"},
                                             {'L', 3, "Alignment:", 1, "\"from begin\",\"from end\""}});
  TVESKMathFunctionParams Trim = MakeParams({{'P', 1, "Cut rings from begin:", 0}, {'P', 2, "Cut rings from end:", 0}});
  // One block per index formula, so each of the eight entries with MathID 600 to 607 keeps its own
  // scale, offset and pre-trend.
  std::array<TVESKMathFunctionParams, 8> Indexation = {IndexationBlock(), IndexationBlock(), IndexationBlock(),
                                                       IndexationBlock(), IndexationBlock(), IndexationBlock(),
                                                       IndexationBlock(), IndexationBlock()};
  // The chrono variant adds the significance slots Param6 to Param9 on top of the plain statistics
  // block.
  TVESKMathFunctionParams StatisticsTable = StatisticsBlock(false);
  TVESKMathFunctionParams StatisticsTableChrono = StatisticsBlock(true);
  // Only the table carries the marker limit in Param8; the function block has Param3 to Param7
  // alone.
  TVESKMathFunctionParams AutocorrelationTable = AutocorrelationBlock(true);
  TVESKMathFunctionParams AutocorrelationFunction = AutocorrelationBlock(false);
  // Statistic index 5 starts on "Autocorrelation", counting from "Minimum" as 0; alignment index 1
  // is "Center".
  TVESKMathFunctionParams RunningWindow = MakeParams(
      {{'P', 2, "Running window:", 50}, {'P', 4, "Autocorrelation lag:", 1}, {'P', 5, "Min sign. density:", 4},
       {'P', 6, "High sign. level [%]:", 100}, {'P', 7, "Mean sign. level [%]:", 90},
       {'P', 8, "Low sign. level [%]:", 75},
       {'L', 1, "Statistical params:", 5,
        "Minimum,Mean,Maximum,Variance,\"Std. deviation\",Autocorrelation,\"Mean sens.\",\"Rel. mean sens.\","
        "\"Tendency chg.\",\"Glk\",\"Weighted glk\",\"Signature glk\",All"},
       {'L', 3, "Result alignment:", 1, kAlignment}});
  // Correlation index 0 starts on "Glk"; the last choice, "All", is index 7.
  TVESKMathFunctionParams CorrelationTable = MakeParams(
      {{'P', 4, "Interval begin:", 1}, {'P', 5, "Interval end:", 100}, {'P', 6, "(S)Glk marker limit:", 70},
       {'P', 7, "TV marker limit:", 5}, {'P', 8, "CDI marker limit:", 100}, {'P', 9, "CC marker limit:", 0.6},
       {'L', 1, "Time mode:", 0, kTimeMode}, {'L', 2, "Overlap mode:", 0, kOverlapMode},
       {'L', 3, "Correlation:", 0,
        "Glk,SGlk,\"T-Value BP\",\"T-Value H\",\"T-Value\",\"Crossdate index\",\"Cross correlation\",All"}});
  TVESKMathFunctionParams Kendall = MakeParams(
      {{'P', 3, "Interval begin:", 1}, {'P', 4, "Interval end:", 100}, {'P', 5, "Down scale factor:", 10},
       {'L', 1, "Time mode:", 0, kTimeMode}, {'L', 2, "Overlap mode:", 0, kOverlapMode}});
  TVESKMathFunctionParams CrossdateCheck = MakeParams(
      {{'P', 2, "Segment size:", 50}, {'P', 3, "Lag size:", 25}, {'P', 4, "Minimum overlap:", 30},
       {'P', 5, "Maximum shift:", 10}, {'L', 1, "Take out sample:", 0, "Yes,No"}});
  // Result dating index 1 starts on "Date end"; crossdate parameter index 0 is "CDI".
  TVESKMathFunctionParams CrossdateFunction = MakeParams(
      {{'P', 2, "Minimum overlap:", 30}, {'P', 4, "Scale factor:", 100},
       {'L', 1, "Crossdate param:", 0,
        "CDI,Glk,GSL,SGlk,\"Sample sig.\",\"Ref. sig.\",\"Cross cor.\",\"T-Value\",\"T-Value BP\",\"T-Value H\","
        "\"Sig.-st.-Glk\",\"Sig.-sig.-Glk\",Overlap,All"},
       {'L', 3, "Result dating:", 1, "\"Date begin\",\"Date end\",Zero,One"}});
  // Optimal and determined trend share one block: the determined trend starts from the
  // last optimal fit. Param10 (hidden) holds the length the determined trend used.
  TVESKMathFunctionParams Trend = MakeTrendBlock();
  TVESKMathFunctionParams RegressionTable = MakeParams(
      {{'P', 3, "Interval begin:", 1}, {'P', 4, "Interval end:", 100},
       {'L', 1, "Time mode:", 0, kTimeMode}, {'L', 2, "Overlap mode:", 0, kOverlapMode}});
  TVESKMathFunctionParams Smooth = MakeParams({{'P', 1, "Bandwidth:", 5}});
  // Two separate blocks built by the same helper, so the one-stack and two-stack means remember
  // their settings apart.
  TVESKMathFunctionParams MeanOneStack = MeanCurveBlock();
  TVESKMathFunctionParams MeanTwoStacks = MeanCurveBlock();
  // Standardisation: every curve method chooses ratio or difference indices.
  TVESKMathFunctionParams Spline = MakeParams({{'P', 1, "Stiffness:", 0}, {'P', 2, "Frequency response:", 0.5},
                                               {'L', 3, "Index:", 0, kIndexKind}});
  TVESKMathFunctionParams NegExp = MakeParams({{'L', 1, "Index:", 0, kIndexKind}});
  TVESKMathFunctionParams MeanIndex = MakeParams({{'L', 1, "Index:", 0, kIndexKind}});
  TVESKMathFunctionParams ArIndex = MakeParams({{'L', 1, "Index:", 0, kIndexKind}});
  // Defaults: spline detrending, biweight robust mean, residual chronology "Yes"; stiffness 0 and
  // frequency response 0.5 sit in Param4 and Param5 because Lists 1 to 3 are taken.
  TVESKMathFunctionParams StandardChronology = MakeParams(
      {{'L', 1, "Detrending:", 0, kDetrending},
       {'L', 2, "Mean:", 0, "\"Biweight robust mean\",\"Arithmetic mean\""},
       {'L', 3, "Residual chronology:", 0, "Yes,No"},
       {'P', 4, "Stiffness:", 0}, {'P', 5, "Frequency response:", 0.5}});
  TVESKMathFunctionParams Split = MakeParams(
      {{'L', 1, "Series starts with:", 0, "Auto,Earlywood,Latewood"},
       {'L', 2, "Output:", 0, "Ringwidth,Earlywood,Latewood,All,EW+LW"}});
  TVESKMathFunctionParams OneLineHeader = MakeParams({{'L', 1, "Delimiter:", 0, "Comma,Tab,Semicolon,Pipe"}});
  // Chronology statistics: each detrends the selected series itself; the spline's stiffness
  // and frequency response follow the other parameters.
  TVESKMathFunctionParams SignalStats = ChronologyStatisticsBlock(
      0, 0, {{'P', 3, "Minimum overlap:", 30}, {'P', 4, "Tree id characters:", 0}}, 5);
  // Window slots use Param3 to Param6, so stiffness goes to Param7 and frequency response to
  // Param8.
  TVESKMathFunctionParams RunningSignalStats = ChronologyStatisticsBlock(
      0, 0,
      {{'P', 3, "Window length:", 50}, {'P', 4, "Overlap:", 25}, {'P', 5, "Minimum overlap:", 30},
       {'P', 6, "Tree id characters:", 0}},
      7);
  // No extra slots, so stiffness is Param3 and frequency response Param4.
  TVESKMathFunctionParams Intercorrelation = ChronologyStatisticsBlock(0, 0, {}, 3);
  // Detrending index 3 ("None") and correlation index 1 ("Spearman") as defaults; stiffness lands
  // in Param6 and frequency response in Param7, after the three segment slots.
  TVESKMathFunctionParams SegmentCorrelations = ChronologyStatisticsBlock(
      3, 1, {{'P', 3, "Segment length:", 50}, {'P', 4, "Bin floor:", 100}, {'P', 5, "Critical p:", 0.05}}, 6);

  static TVESKMathFunctionParams DirectDerivationBlock() {
    return MakeParams({{'P', 1, "Pre-smooth bw.:", 0}, {'P', 3, "Center value:", 0}, {'P', 4, "Scale factor:", 1},
                       {'P', 5, "Post-smooth bw.:", 0}, {'L', 2, "Centering mode:", 1, kMeanConstant}});
  }
  static TVESKMathFunctionParams SmoothedDerivationBlock() {
    return MakeParams({{'P', 2, "Center value:", 0}, {'L', 1, "Centering mode:", 1, kMeanConstant}});
  }
  static TVESKMathFunctionParams IndexationBlock() {
    return MakeParams({{'P', 2, "Scale factor:", 100}, {'P', 3, "Offset:", 0}, {'P', 4, "Bandwidth (MA):", 5},
                       {'L', 1, "Pre-trend:", 0, kPreTrend}});
  }
  // Base slots: interval Param3 and Param4, lag Param5, time and overlap modes in Lists 1 and 2,
  // and the delimiter in List 10, which sets bit mpsList10.
  static TVESKMathFunctionParams StatisticsBlock(bool chrono) {
    auto p = MakeParams({{'P', 3, "Interval begin:", 1}, {'P', 4, "Interval end:", 100},
                         {'P', 5, "Autocorrelation lag:", 1}, {'L', 1, "Time mode:", 0, kTimeMode},
                         {'L', 2, "Overlap mode:", 0, kOverlapMode}, {'L', 10, "Delimiter:", 0, "Text,Tab"}});
    if (chrono) {
      auto extra = MakeParams({{'P', 6, "Min sign. density:", 4}, {'P', 7, "High sign. level [%]:", 100},
                               {'P', 8, "Mean sign. level [%]:", 90}, {'P', 9, "Low sign. level [%]:", 75}});
      // Only the four new fields are copied from the second block, so the base block's Param3 to
      // Param5 and its lists stay as they are; OR-ing Paramtype merges the bits of both.
      p.Param6 = extra.Param6;
      p.Param7 = extra.Param7;
      p.Param8 = extra.Param8;
      p.Param9 = extra.Param9;
      p.Paramtype |= extra.Paramtype;
    }
    return p;
  }
  static TVESKMathFunctionParams AutocorrelationBlock(bool withMarker) {
    auto p = MakeParams({{'P', 3, "Interval begin:", 1}, {'P', 4, "Interval end:", 100}, {'P', 5, "Minimum lag:", 1},
                         {'P', 6, "Maximum lag:", 100}, {'P', 7, "Minimum overlap:", 10},
                         {'L', 1, "Time mode:", 0, kTimeMode}, {'L', 2, "Overlap mode:", 0, kOverlapMode}});
    if (withMarker) {
      // A temporary block supplies the filled Param8 but its Paramtype is discarded, so the bit is
      // set here separately.
      p.Param8 = MakeParams({{'P', 8, "AC marker limit:", 0.6}}).Param8;
      p.Paramtype |= 1u << mpsParam8;
    }
    return p;
  }
  // Defaults: trend method index 0 ("?point-MA") with bandwidth 5 in Param9, and centering index 1
  // ("Constant").
  static TVESKMathFunctionParams MakeTrendBlock() {
    return MakeParams({{'P', 3, "Center value:", 0}, {'P', 4, "Scale:", 1}, {'P', 5, "Expo-scale:", 1},
                       {'P', 6, "Linear slope:", 1}, {'P', 7, "Offset:", 0}, {'P', 8, "Reg. coefficient r:", 0},
                       {'P', 9, "Bandwidth:", 5}, {'L', 1, "Trend method:", 0, "?point-MA,Exp-Reg,Lin-Reg"},
                       {'L', 2, "Centering mode:", 1, kMeanConstant}});
  }
  // Builds the caller's slots first, then adds the shared detrending and correlation lists (1 and
  // 2) and stiffness and frequency response at stiffnessParam and stiffnessParam + 1. Those four
  // slots overwrite any caller slot with the same number, so the callers keep their own slots on
  // other numbers; SignalStats, for example, uses Param3 and Param4 and passes 5.
  static TVESKMathFunctionParams ChronologyStatisticsBlock(int detrending, int correlation,
                                                           std::initializer_list<TSlotDef> slots,
                                                           int stiffnessParam) {
    auto p = MakeParams(slots);
    auto common = MakeParams({{'L', 1, "Detrending:", static_cast<double>(detrending), kDetrending},
                              {'L', 2, "Correlation:", static_cast<double>(correlation), "Pearson,Spearman"},
                              {'P', stiffnessParam, "Stiffness:", 0},
                              {'P', stiffnessParam + 1, "Frequency response:", 0.5}});
    p.List1 = common.List1;
    p.List2 = common.List2;
    *p.Param(stiffnessParam) = *common.Param(stiffnessParam);
    *p.Param(stiffnessParam + 1) = *common.Param(stiffnessParam + 1);
    p.Paramtype |= common.Paramtype;
    return p;
  }
  // Time mode here has a third choice, "Pith-aligned", beyond the shared kTimeMode text.
  static TVESKMathFunctionParams MeanCurveBlock() {
    return MakeParams({{'P', 4, "Interval begin:", 1}, {'P', 5, "Interval end:", 100},
                       {'L', 1, "Time mode:", 0, "Dated,Undated,Pith-aligned"},
                       {'L', 2, "Weight mode:", 0, "None,Weighted"}, {'L', 3, "Overlap mode:", 0, kOverlapMode}});
  }
};

// A function-local static, built on first call and kept for the run; catalogue entries hold
// pointers into it, so values edited through an entry are what the next lookup of that operation
// sees.
TBlocks& Blocks() {
  static TBlocks blocks;
  return blocks;
}

// Captions of the up to four stacks an operation shows: the two sources, then the two
// destinations; an empty string leaves that stack uncaptioned.
const TVESKMathFunctionStackNames kSampleReference{"Sample stack", "Reference stack", "", ""};
const TVESKMathFunctionStackNames kCrossdateFunctionNames{"Sample stack", "Reference stack", "Destination Stack", ""};
const TVESKMathFunctionStackNames kTrendNames{"", "", "Destination trend stack", "Destination residual stack"};
const TVESKMathFunctionStackNames kStandardisationNames{"", "", "Destination curve stack", "Destination index stack"};
const TVESKMathFunctionStackNames kChronologyNames{"", "", "Destination standard stack", "Destination residual stack"};
const TVESKMathFunctionStackNames kEarlyLateNames{"Earlywood stack", "Latewood stack", "", ""};

// Fills one catalogue record; by default it has no parameter block, no stack names, empty info
// text and lock state 0, which IsMathFunctionOffered counts as offered.
TVESKMathFunctionData Entry(int32_t form, const char* category, const char* name, int32_t sources,
                            int32_t destinations, int32_t mathID, PVESKMathFunctionParams params = nullptr,
                            PVESKMathFunctionStackNames names = nullptr, const char* info = "",
                            int32_t lockState = 0) {
  TVESKMathFunctionData d;
  d.FormID = form;
  d.Category = category;
  d.Name = name;
  d.LockState = lockState;
  d.Sources = sources;
  d.Destinations = destinations;
  d.StackNames = names;
  d.Params = params;
  d.Info = info;
  d.MathID = mathID;
  return d;
}

const TVESKMathFunctionData& Fallback() {
  // MathID -1 and LockState -1, so IsMathFunctionOffered is false for it and lookups that fail can
  // be told apart from real entries.
  static const TVESKMathFunctionData fallback = Entry(0, "Unknown", "Unknown", 0, 0, -1, nullptr, nullptr, "", -1);
  return fallback;
}

// Built once by the lambda on first call. Positions follow the order of insertion: the first list
// holds 40 entries (positions 0 to 39), the eight indexation entries take 40 to 47, and the rest
// start at 48. Reordering changes which operation a position refers to.
const std::vector<TVESKMathFunctionData>& Catalogue() {
  static const std::vector<TVESKMathFunctionData> table = [] {
    TBlocks& b = Blocks();
    const char* easy = "Easy operations";
    const char* arith = "Arithmetic";
    const char* square = "Square, ...";
    const char* deriv = "Derivation";
    const char* trans = "Transformation";
    const char* index = "Indexation";
    const char* stats = "Internal statistics";
    const char* corr = "Correlations";
    const char* trend = "Trend/regression";
    const char* mean = "Average/mean";
    const char* standard = "Standardisation";
    const char* chronoStats = "Chronology statistics";
    const char* conv = "Convert";
    const char* dtype = "Datatype transform";
    const char* move = "Move and copy datastacks";
    const char* plugins = "User plugins";
    const char* report = "Quick report";
    // Each formula serves as both name and info text, except index 7, whose name is "Corridor
    // index" and whose info is given in the loop below.
    const char* indexNames[8] = {
        "r(i) = scale * (a(i)-t(i)) / mean(a) + offset",
        "r(i) = scale * a(i) / t(i) + offset",
        "r(i) = scale * (a(i)-t(i)) / stdv(a) + offset",
        "r(i) = scale * log( (a(i)-t(i)) / (a(i-1)-t(i-1)) ) + offset",
        "r(i) = scale * (a(i)-t(i)) / (a(i-1)-t(i-1)) + offset",
        "r(i) = scale * ((a(i)-t(i)) - (a(i-1)-t(i-1)))\u00b2 + offset",
        "r(i) = scale * (a(i)-t(i))\u00b2 + offset",
        "Corridor index",
    };
    std::vector<TVESKMathFunctionData> t = {
        Entry(1, easy, "Reverse", 1, 1, 0),
        Entry(1, easy, "Mirror", 1, 1, 1, &b.Mirror),
        Entry(1, easy, "Concat", 2, 1, 2),
        Entry(1, easy, "Value distribution", 1, 1, 3, &b.ValueDistribution),
        Entry(1, easy, "Sum of all series", 1, 1, 4, &b.Sum),
        Entry(1, easy, "Signed sum of all series", 1, 1, 5, &b.SignedSum),
        Entry(1, arith, "Add", 2, 1, 100),
        Entry(1, arith, "Subtract", 2, 1, 101),
        Entry(1, arith, "Multiply", 2, 1, 102),
        Entry(1, arith, "Divide", 2, 1, 103),
        Entry(1, arith, "Macros with 3 Stacks", 0, 0, -1, nullptr, nullptr, "", -1),
        Entry(1, arith, "Subtract mean", 1, 1, 104),
        Entry(1, arith, "Add constant", 1, 1, 105, &b.AddConstant),
        Entry(1, arith, "Subtract constant", 1, 1, 106, &b.SubtractConstant),
        Entry(1, arith, "Multiply with constant", 1, 1, 107, &b.MultiplyConstant),
        Entry(1, arith, "Divide through constant", 1, 1, 108, &b.DivideConstant),
        Entry(1, square, "Square", 1, 1, 200),
        Entry(1, square, "Signed square", 1, 1, 201),
        Entry(1, square, "Cubic", 1, 1, 202),
        Entry(1, square, "Inverse", 1, 1, 203, &b.Inverse),
        Entry(1, square, "Square root", 1, 1, 204, &b.SquareRoot),
        Entry(1, square, "Signed square root", 1, 1, 205, &b.SignedSquareRoot),
        Entry(1, deriv, "First direct derivation", 1, 1, 400, &b.DirectDerivation[0]),
        Entry(1, deriv, "Second direct derivation", 1, 1, 401, &b.DirectDerivation[1]),
        Entry(1, deriv, "First smoothed derivation", 1, 1, 402, &b.SmoothedDerivation[0]),
        Entry(1, deriv, "Second smoothed derivation", 1, 1, 403, &b.SmoothedDerivation[1]),
        Entry(1, trans, "Cumulate (=integrate)", 1, 1, 500, &b.Cumulate),
        Entry(1, trans, "Increment Area", 1, 1, 501, &b.IncrementArea),
        Entry(1, trans, "Neighbor differences", 1, 1, 502, &b.NeighborDifferences),
        Entry(1, trans, "Baillie-Pilcher", 1, 1, 503),
        Entry(1, trans, "Hollstein", 1, 1, 504),
        Entry(1, trans, "Polynom-Index", 1, 1, 505, nullptr, nullptr, "", -1),
        Entry(1, trans, "Set minimum to", 1, 1, 506, &b.SetMinimum),
        Entry(1, trans, "Set maximum to", 1, 1, 507, &b.SetMaximum),
        Entry(1, trans, "Set mean to", 1, 1, 508, &b.SetMean),
        Entry(1, trans, "Set maximum-minimum to", 1, 1, 509, &b.SetRange),
        Entry(1, trans, "Set standard deviation to", 1, 1, 510, &b.SetStdDev),
        Entry(1, trans, "Grid transform", 1, 1, 511, &b.GridTransform),
        Entry(1, trans, "Crop", 1, 1, 512, &b.Crop),
        Entry(1, trans, "Trim", 1, 1, 513, &b.Trim),
    };
    // Entry i gets MathID 600 + i and block Indexation[i]; for example i = 3 gives MathID 603 and
    // the fourth block.
    for (int i = 0; i < 8; ++i)
      t.push_back(Entry(1, index, indexNames[i], 1, 1, 600 + i, &b.Indexation[static_cast<size_t>(i)], nullptr,
                        i == 7 ? "r(i) = scale * (a(i)-t(i) - min(a-t)) / (max(a-t)-min(a-t)) + offset"
                               : indexNames[i]));
    // MathIDs in this part are not ascending (702 follows 704), so lookups go by id and never by
    // order. Both trend entries point to the same b.Trend block.
    std::vector<TVESKMathFunctionData> rest = {
        Entry(1, stats, "Statistics table", 1, 0, 650, &b.StatisticsTable),
        Entry(1, stats, "Statistics table chrono", 1, 0, 651, &b.StatisticsTableChrono),
        Entry(1, stats, "Autocorrelation table", 1, 0, 652, &b.AutocorrelationTable),
        Entry(1, stats, "Autocorrelation function", 1, 1, 653, &b.AutocorrelationFunction),
        Entry(1, stats, "Running window statistics", 1, 1, 654, &b.RunningWindow),
        Entry(1, stats, "Self correlation test", 0, 0, 655, nullptr, nullptr, "", -1),
        Entry(1, corr, "Correlation table", 2, 0, 703, &b.CorrelationTable),
        Entry(1, corr, "Kendall coefficient", 1, 0, 704, &b.Kendall),
        Entry(1, corr, "Crossdate check (Step 1)", 2, 0, 702, &b.CrossdateCheck, &kSampleReference),
        Entry(1, corr, "Crossdate function", 2, 1, 705, &b.CrossdateFunction, &kCrossdateFunctionNames),
        Entry(1, trend, "Optimal trend", 1, 2, 800, &b.Trend, &kTrendNames),
        Entry(1, trend, "Determined trend", 1, 2, 801, &b.Trend, &kTrendNames),
        Entry(1, trend, "Regression table", 1, 0, 802, &b.RegressionTable),
        Entry(1, trend, "Smooth", 1, 1, 803, &b.Smooth),
        Entry(1, mean, "One stack", 1, 1, 900, &b.MeanOneStack),
        Entry(1, mean, "Two stacks", 2, 1, 901, &b.MeanTwoStacks),
        Entry(1, standard, "Spline", 1, 2, 1500, &b.Spline, &kStandardisationNames,
              "Cubic smoothing spline (Cook and Peters) with the given frequency response at a wavelength of the "
              "stiffness in years (0: 67 % of each series' length; up to 1: that fraction of it)."),
        Entry(1, standard, "Modified negative exponential", 1, 2, 1501, &b.NegExp, &kStandardisationNames,
              "a * exp(b * t) + k by nonlinear least squares; else a falling straight line; else the mean."),
        Entry(1, standard, "Mean", 1, 2, 1502, &b.MeanIndex, &kStandardisationNames, "The mean of each series."),
        Entry(1, standard, "AR prewhitening", 1, 2, 1503, &b.ArIndex, &kStandardisationNames,
              "Autoregressive model (Yule-Walker, order by AIC): its predictions, and the residuals plus the mean "
              "as indices; the first years of the model's order have none."),
        Entry(1, standard, "Standard chronology", 1, 2, 1510, &b.StandardChronology, &kChronologyNames,
              "Each series detrended (spline stiffness as for \"Spline\"), then per year the robust or arithmetic "
              "mean of the indices (Count = sample depth); the residual chronology from the AR-prewhitened indices."),
        Entry(1, chronoStats, "Signal statistics", 1, 0, 1520, &b.SignalStats, nullptr,
              "Mean inter-series correlation (rbar, within and between trees), effective core count, expressed "
              "population signal (EPS) and signal-to-noise ratio of the detrended series over the whole period."),
        Entry(1, chronoStats, "Running signal statistics", 1, 0, 1521, &b.RunningSignalStats, nullptr,
              "rbar, EPS and SNR in overlapping windows; EPS of 0.85 or more marks where the chronology is "
              "reliable."),
        Entry(1, chronoStats, "Series intercorrelation", 1, 0, 1522, &b.Intercorrelation, nullptr,
              "Each detrended, AR-prewhitened series against the biweight mean of all others, with the "
              "one-sided p-value."),
        Entry(1, chronoStats, "Segment correlation", 1, 0, 1523, &b.SegmentCorrelations, nullptr,
              "Each prewhitened series against the biweight mean of the others in overlapping segments; "
              "segments whose correlation is not significant are flagged."),
        Entry(2, conv, "Convert 1/100mm to 1/1000mm", 1, 1, 1000),
        Entry(2, conv, "Convert 1/1000mm to 1/100mm", 1, 1, 1001),
        Entry(2, dtype, "To single series", 1, 1, 1100),
        Entry(2, dtype, "To chrono series", 1, 1, 1101),
        Entry(2, dtype, "To half chrono series", 1, 1, 1102),
        Entry(2, dtype, "Split to early/latewood/ringwidth series", 1, 1, 1103, &b.Split),
        Entry(2, dtype, "Combine early and latewood series", 2, 1, 1104, nullptr, &kEarlyLateNames),
        Entry(2, move, "Move only", 1, 1, 1200),
        Entry(2, move, "Move and append", 1, 1, 1201),
        Entry(2, move, "Copy only", 1, 1, 1202),
        Entry(2, move, "Copy and append", 1, 1, 1203),
        Entry(1, plugins, "Cross84", 2, 0, 1300, nullptr, &kSampleReference),
        Entry(2, report, "One line header", 1, 0, 1400, &b.OneLineHeader),
    };
    // Appended after the indexation entries, so this list begins at position 48.
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
  }();
  return table;
}

}  // namespace

// Returns a copy of the record at a zero-based position, or the fallback for any position outside
// 0 .. size - 1; the copy's Params still point at the shared blocks.
TVESKMathFunctionData GetMathFunction(int32_t position) {
  const auto& table = Catalogue();
  if (position < 0 || position >= static_cast<int32_t>(table.size())) return Fallback();
  return table[static_cast<size_t>(position)];
}

// Linear search returning the first entry whose MathID matches; an unknown id gives the fallback.
TVESKMathFunctionData FindMathFunction(int32_t mathID) {
  // Stops -1 from matching the "Macros with 3 Stacks" entry, whose MathID is -1 too.
  if (mathID == -1) return Fallback();  // the number of entries that have none
  for (const auto& e : Catalogue())
    if (e.MathID == mathID) return e;
  return Fallback();
}

// Both tests are needed: "Polynom-Index" and "Self correlation test" have real ids but lock -1,
// while "Macros with 3 Stacks" has id -1.
bool IsMathFunctionOffered(const TVESKMathFunctionData& entry) {
  return entry.MathID != -1 && entry.LockState >= 0;
}

// Splits list text at commas. An item that starts with a quote runs to the closing quote and may
// hold commas; a doubled quote inside it gives one quote; text after the closing quote up to the
// next comma is dropped. Each item goes through trim. For example, "a,\"b, c\",d" gives "a", "b,
// c" and "d".
std::vector<std::string> SplitListChoices(const std::string& commaText) {
  std::vector<std::string> out;
  size_t i = 0;
  // Runs while i <= size, so a trailing comma yields one last empty item: "a," gives "a" and "".
  while (i <= commaText.size()) {
    std::string item;
    if (i < commaText.size() && commaText[i] == '"') {
      ++i;
      while (i < commaText.size()) {
        if (commaText[i] == '"') {
          if (i + 1 < commaText.size() && commaText[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += commaText[i++];
      }
      while (i < commaText.size() && commaText[i] != ',') ++i;
    } else {
      while (i < commaText.size() && commaText[i] != ',') item += commaText[i++];
    }
    out.push_back(trim(item));
    ++i;  // past the comma
    // Once the last item has ended at the end of the text rather than at a comma, i is size + 1
    // and nothing is left to read.
    if (i == commaText.size() + 1) break;
  }
  // Empty text would otherwise produce a single empty item, so it gives no choices instead.
  if (commaText.empty()) out.clear();
  return out;
}

}  // namespace vesk
