// The generic runners of the catalogue: per series, pairwise and sum, and their helpers.
#include <algorithm>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/MathOperationSupport.h"

namespace vesk {
namespace mathops {

// Begin is counted back from the header's end date by SpanOffset of the record count. The runners
// below read element i of Data as the year Begin + i.
TSpan SpanOf(const TDataSet& ds) {
  TSpan s;
  s.Length = static_cast<int32_t>(ds.Data.size());
  s.End = HeaderDateEnd(ds.Header);
  s.Begin = s.End - SpanOffset(s.Length);
  return s;
}

// A given stack is used as it is. Otherwise NewResultStack fills the caller's slot, and the stack
// is handed out as a plain pointer while the slot keeps holding it.
PDataStack Destination(PDataStack given, TDataStackPtr& resultSlot) {
  if (given) return given;
  NewResultStack(resultSlot);
  return resultSlot.get();
}

// There is one element per record, in Data order, so index i of the result lines up with Data[i].
// The upper 32 bits of each value are dropped.
IntSeries ValuesOf(const TDataSet& ds) {
  IntSeries v;
  v.reserve(ds.Data.size());
  for (const auto& d : ds.Data) v.push_back(static_cast<int32_t>(d.Value));
  return v;
}

// The result follows the order of the indices and repeats a set when an index repeats. A null
// stack gives an empty list.
std::vector<PDataSet> SelectedSets(PDataStack stack, const TIntegerArray& indices) {
  std::vector<PDataSet> out;
  if (!stack) return out;
  for (int32_t i : indices)
    if (i >= 0 && i < stack->DataSets.Count()) out.push_back(stack->DataSets[static_cast<size_t>(i)]);
  return out;
}

// Both selections are rebuilt only to count them. An empty side returns false without a dialog.
// With 3 and 5 selected, count becomes 3 and the user is asked; Cancel returns false.
bool PairCount(const TMathOperationArgs& args, size_t& count) {
  size_t n1 = SelectedSets(args.Source1, args.Indices1).size();
  size_t n2 = SelectedSets(args.Source2, args.Indices2).size();
  count = std::min(n1, n2);
  if (count == 0) return false;
  if (n1 != n2) {
    std::string text = "Number of datasets differs.\nTaking only the first " + std::to_string(count) +
                       " selected datasets.";
    if (UserDialog().OkCancel(text) == TDialogAnswer::Cancel) return false;
  }
  return true;
}

TDataValue PlainValue(int64_t value) {
  TDataValue v;
  v.Value = value;
  v.Count = 1;
  return v;
}

// Equal formats leave the set untouched. A tree on either side wins over a half chronology. Two
// other differing formats also leave the set untouched.
void ReconcileDataFormat(TDataSet& result, TDataSetFormat a, TDataSetFormat b) {
  if (a == b) return;
  if (a == dstTree || b == dstTree) {
    SetDataFormat(&result, dstTree);
    for (auto& d : result.Data) {
      d.Count = 1;
      d.DecEdgeCount = d.IncEdgeCount = 0;
    }
  } else if (a == dstHalfChrono || b == dstHalfChrono) {
    SetDataFormat(&result, dstHalfChrono);
    for (auto& d : result.Data) d.DecEdgeCount = d.IncEdgeCount = 0;
  }
}

// A null block and a missing slot both give 0, the same as a parameter set to 0. ListIndex
// likewise reads a missing list as index 0.
double ParamValue(const TVESKMathFunctionParams* p, int k) {
  const auto* d = p ? p->Param(k) : nullptr;
  return d ? d->Value : 0.0;
}

int32_t ListIndex(const TVESKMathFunctionParams* p, int k) {
  const auto* l = p ? p->ListParam(k) : nullptr;
  return l ? l->Index : 0;
}

}  // namespace mathops

using namespace mathops;

// Each output set starts as a copy of the source records, so every field except Value is kept.
// When the routine returns fewer values, the records are cut to that count and the end year stays.
// For example, 10 records with 9 outputs give 9 records ending in the source's last year. Extra
// outputs are ignored.
bool RunPerSeriesOperation(const TMathOperationArgs& args, const TSeriesRoutine& routine) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    IntSeries out = routine(ValuesOf(*src));
    TSpan span = SpanOf(*src);
    size_t n = std::min(out.size(), src->Data.size());
    PDataSet ds = NewDataSet(dest, src);
    ds->Data.assign(src->Data.begin(), src->Data.begin() + static_cast<std::ptrdiff_t>(n));
    for (size_t i = 0; i < n; ++i) ds->Data[i].Value = out[i];
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(n), span.End);
  }
  return true;
}

// Pairs are matched by position in the two selections. The destination is created only once a pair
// gets past the checks. When every pair is skipped, no result stack appears, yet true is still
// returned.
bool RunPairwiseOperation(const TMathOperationArgs& args, const TPairRoutine& routine) {
  if (!args.Result) return false;
  size_t count = 0;
  if (!PairCount(args, count)) return false;
  auto setsA = SelectedSets(args.Source1, args.Indices1);
  auto setsB = SelectedSets(args.Source2, args.Indices2);
  PDataStack dest = nullptr;
  for (size_t k = 0; k < count; ++k) {
    const TDataSet& a = *setsA[k];
    const TDataSet& b = *setsB[k];
    TSpan sa = SpanOf(a), sb = SpanOf(b);
    std::string number = std::to_string(k + 1);
    // Years are inclusive, so sets that share only the year 1909 still overlap.
    if (sb.End < sa.Begin || sa.End < sb.Begin) {
      UserDialog().Error("No overlap of datasets " + number + ".\nSkipping datasets.");
      continue;
    }
    if (a.Data.empty() || b.Data.empty()) {
      UserDialog().Error("No data in datasets " + number + ".\nSkipping datasets.");
      continue;
    }
    // Example: a covers 1900-1909 and b 1905-1914. The output spans 1900-1914, and the routine
    // gets the five overlapping pairs 1905-1909. Because the sets overlap, their union has no gap.
    int32_t begin = std::min(sa.Begin, sb.Begin), end = std::max(sa.End, sb.End);
    int32_t ovBegin = std::max(sa.Begin, sb.Begin), ovEnd = std::min(sa.End, sb.End);
    IntSeries va, vb;
    for (int32_t y = ovBegin; y <= ovEnd; ++y) {
      va.push_back(static_cast<int32_t>(a.Data[static_cast<size_t>(y - sa.Begin)].Value));
      vb.push_back(static_cast<int32_t>(b.Data[static_cast<size_t>(y - sb.Begin)].Value));
    }
    IntSeries combined = routine(va, vb);
    if (!dest) dest = Destination(args.Destination1, args.Result->DataStack1);
    PDataSet ds = NewDataSet(dest, &a);
    for (int32_t y = begin; y <= end; ++y) {
      bool inA = y >= sa.Begin && y <= sa.End, inB = y >= sb.Begin && y <= sb.End;
      const TDataValue* da = inA ? &a.Data[static_cast<size_t>(y - sa.Begin)] : nullptr;
      const TDataValue* db = inB ? &b.Data[static_cast<size_t>(y - sb.Begin)] : nullptr;
      // In the overlap the record starts from b's. It joins both flag and comment texts and takes
      // the combined value by its offset from the overlap start, or 0 when the routine returned
      // too few.
      if (da && db) {
        TDataValue v = *db;
        v.Flags = JoinTrimmed(da->Flags, db->Flags);
        v.Comment = JoinTrimmed(da->Comment, db->Comment);
        size_t i = static_cast<size_t>(y - ovBegin);
        v.Value = i < combined.size() ? combined[i] : 0;
        ds->Data.push_back(v);
      } else {
        ds->Data.push_back(da ? *da : *db);
      }
    }
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), end);
    ReconcileDataFormat(*ds, a.DataFormat, b.DataFormat);
  }
  return true;
}

namespace {

// Adds every selected set into one array over the union of their years; signFilter 1 takes
// positive values only, 2 negative values only, anything else every value.
void SumInto(const std::vector<PDataSet>& sets, int32_t begin, std::vector<int64_t>& sum, int signFilter) {
  // Each set lands at its offset from the common first year. Values are narrowed to 32 bits first,
  // as in ValuesOf.
  for (PDataSet ds : sets) {
    TSpan s = SpanOf(*ds);
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      int64_t v = static_cast<int32_t>(ds->Data[i].Value);
      // Zero passes neither sign filter; it is counted only in the unfiltered mode.
      if ((signFilter == 1 && v <= 0) || (signFilter == 2 && v >= 0)) continue;
      sum[static_cast<size_t>(s.Begin - begin) + i] += v;
    }
  }
}

}  // namespace

// Empty sets are dropped before the year range is taken, so they neither widen it nor add values.
// Sign mode 0 writes two sets, positives then negatives; any other mode writes one set with that
// filter. Every output is created from the first selected set, even when that set was dropped as
// empty.
bool RunSumOperation(const TMathOperationArgs& args, double divisor, int signMode) {
  auto all = SelectedSets(args.Source1, args.Indices1);
  if (all.empty() || !args.Result) return false;
  std::vector<PDataSet> sets;
  for (PDataSet ds : all)
    if (!ds->Data.empty()) sets.push_back(ds);
  if (sets.empty()) return false;
  int32_t begin = SpanOf(*sets[0]).Begin, end = SpanOf(*sets[0]).End;
  for (PDataSet ds : sets) {
    begin = std::min(begin, SpanOf(*ds).Begin);
    end = std::max(end, SpanOf(*ds).End);
  }
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  std::vector<int> filters;
  if (signMode == 0) filters = {1, 2};
  else filters = {signMode};
  for (int filter : filters) {
    std::vector<int64_t> sum(static_cast<size_t>(end - begin + 1), 0);
    SumInto(sets, begin, sum, filter);
    PDataSet ds = NewDataSet(dest, all[0]);
    // Example: values 3, -2 and 5 in one year, with mode 0 and divisor 2, give 4 in the positive
    // set and -1 in the negative set. A zero divisor makes every value 0.
    for (int64_t s : sum)
      ds->Data.push_back(PlainValue(divisor == 0 ? 0 : Round(static_cast<double>(s) / divisor)));
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), end);
  }
  return true;
}

}  // namespace vesk
