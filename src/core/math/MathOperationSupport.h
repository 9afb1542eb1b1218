// Small helpers shared by the catalogue operations: spans of sets, destinations, value columns.
#pragma once

#include <string>

#include "math/VESKMathFunctions.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::mathops {

// The years a set's values cover: it ends at the header's end date.
struct TSpan {
  int32_t Begin = 0;
  int32_t End = 0;
  int32_t Length = 0;
};
TSpan SpanOf(const TDataSet& ds);

// The destination stack an operation writes into: the given one, or the result stack
// (created on first use) when "New data stack" was chosen.
PDataStack Destination(PDataStack given, TDataStackPtr& resultSlot);

// The Value column as the numeric routines see it (low 32 bits).
IntSeries ValuesOf(const TDataSet& ds);

// The selected sets of a stack by the indices the caller handed in; indices outside the
// stack are ignored.
std::vector<PDataSet> SelectedSets(PDataStack stack, const TIntegerArray& indices);

// Pairs for the two-stack operations; warns and asks when the counts differ. False when
// the user cancels or nothing is selected.
bool PairCount(const TMathOperationArgs& args, size_t& count);

// A data value record holding only a value (Count 1).
TDataValue PlainValue(int64_t value);

// Makes the set a tree series (every Count 1, no edges) or a half chronology (no edges).
void ReconcileDataFormat(TDataSet& result, TDataSetFormat a, TDataSetFormat b);

// Double parameter value (0 when the block or slot is missing) and list index.
double ParamValue(const TVESKMathFunctionParams* p, int k);
int32_t ListIndex(const TVESKMathFunctionParams* p, int k);

}  // namespace vesk::mathops
