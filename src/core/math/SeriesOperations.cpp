// Catalogue operations that walk the selected sets themselves: reverse, concat, grid
// transform, crop, trim, and moving or copying sets between stacks.
#include <algorithm>

#include "base/UserDialog.h"
#include "math/MathOperationSupport.h"

namespace vesk {

using namespace mathops;

// Only the order of records changes. No length or date is set here, unlike the other operations.
bool ReverseOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    PDataSet ds = NewDataSet(dest, src);
    ds->Data.assign(src->Data.rbegin(), src->Data.rend());
  }
  return true;
}

// b's records follow a's in one set. The end year is the later of the two ends and the length is
// the total, so 50 and 30 records give 80. Formats are then reconciled as in the pairwise runner.
bool ConcatOperation(const TMathOperationArgs& args) {
  if (!args.Result) return false;
  size_t count = 0;
  if (!PairCount(args, count)) return false;
  auto setsA = SelectedSets(args.Source1, args.Indices1);
  auto setsB = SelectedSets(args.Source2, args.Indices2);
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (size_t k = 0; k < count; ++k) {
    const TDataSet& a = *setsA[k];
    const TDataSet& b = *setsB[k];
    PDataSet ds = NewDataSet(dest, &a);
    ds->Data = a.Data;
    ds->Data.insert(ds->Data.end(), b.Data.begin(), b.Data.end());
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()),
                        std::max(SpanOf(a).End, SpanOf(b).End));
    ReconcileDataFormat(*ds, a.DataFormat, b.DataFormat);
  }
  return true;
}

// Each set is resampled to a new record count by linear interpolation between neighbouring
// records. Sets with fewer than two records produce no output set.
bool GridTransformOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  const double size = ParamValue(args.Params, 1);
  const int32_t alignment = ListIndex(args.Params, 3);
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    const int64_t n = static_cast<int64_t>(src->Data.size());
    if (n < 2) continue;
    int64_t len = Round(static_cast<double>(n) * size / 100.0);
    // Any result below 3 becomes 2, which keeps len - 1 above zero in the position formula. For
    // example, 10 records at 50 percent give 5, and at 20 percent the 2 stays 2.
    if (len < 3) len = 2;
    TSpan span = SpanOf(*src);
    PDataSet ds = NewDataSet(dest, src);
    auto lerp = [](double f, int64_t x0, int64_t x1) { return Round((1 - f) * x0 + f * x1); };
    for (int64_t k = 0; k < len; ++k) {
      // Positions spread evenly from the first record to the last: for n = 10 and len = 5 they are
      // 0, 2.25, 4.5, 6.75 and 9.
      double p = static_cast<double>(n - 1) * k / static_cast<double>(len - 1);
      int64_t v = static_cast<int64_t>(p);
      double f = p - v;
      // The last position would need a record past the end. It is therefore taken as the far end
      // of the last pair, with weight 1.
      if (v >= n - 1) {
        v = n - 2;
        f = 1;
      }
      const TDataValue& x0 = src->Data[static_cast<size_t>(v)];
      const TDataValue& x1 = src->Data[static_cast<size_t>(v + 1)];
      TDataValue r;
      r.Value = lerp(f, x0.Value, x1.Value);
      r.Earlywood = lerp(f, x0.Earlywood, x1.Earlywood);
      r.Latewood = lerp(f, x0.Latewood, x1.Latewood);
      // Counts and edge counts are the sums of both neighbours; they are not interpolated.
      r.Count = x0.Count + x1.Count;
      r.DecEdgeCount = x0.DecEdgeCount + x1.DecEdgeCount;
      r.IncEdgeCount = x0.IncEdgeCount + x1.IncEdgeCount;
      r.Flags = JoinTrimmed(x0.Flags, x1.Flags);
      r.Comment = JoinTrimmed(x0.Comment, x1.Comment);
      ds->Data.push_back(r);
    }
    const int32_t newLen = static_cast<int32_t>(len);
    // Alignment 0 keeps the first year. Alignment 1 moves the end back by half the length change,
    // with integer division, so n = 10 and len = 5 move it 2 years. Any other value keeps the last
    // year.
    if (alignment == 0)
      SetLengthAndDateBegin(ds->Header, newLen, span.Begin);
    else if (alignment == 1)
      SetLengthAndDateEnd(ds->Header, newLen, static_cast<int32_t>(span.End - (n - len) / 2));
    else
      SetLengthAndDateEnd(ds->Header, newLen, span.End);
  }
  return true;
}

bool CropOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  // A limit below 1 after rounding rejects the whole operation.
  const int64_t limit = Round(ParamValue(args.Params, 2));
  if (limit <= 0) return false;
  const bool bySum = ListIndex(args.Params, 1) == 1;
  const bool fromEnd = ListIndex(args.Params, 3) == 1;
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    const size_t n = src->Data.size();
    size_t keep = 0;
    if (!bySum) {
      keep = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), limit));
    } else {
      int64_t sum = 0;
      // In sum mode, records are counted from the chosen end until the running sum reaches the
      // limit, including the record that crosses it. Values 4, 3, 5 with limit 6 keep 2 records.
      while (keep < n && sum < limit) {
        sum += static_cast<int32_t>(src->Data[fromEnd ? n - 1 - keep : keep].Value);
        ++keep;
      }
    }
    TSpan span = SpanOf(*src);
    PDataSet ds = NewDataSet(dest, src);
    // Cropping from the end keeps the tail and its end year; otherwise the head and its first year
    // are kept.
    if (fromEnd) {
      ds->Data.assign(src->Data.end() - static_cast<std::ptrdiff_t>(keep), src->Data.end());
      SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(keep), span.End);
    } else {
      ds->Data.assign(src->Data.begin(), src->Data.begin() + static_cast<std::ptrdiff_t>(keep));
      SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(keep), span.Begin);
    }
  }
  return true;
}

bool TrimOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  const int64_t cutBegin = Round(ParamValue(args.Params, 1));
  const int64_t cutEnd = Round(ParamValue(args.Params, 2));
  // Negative cuts reject the operation. Sets that the cuts would empty are skipped without output.
  // With 20 records, cuts of 3 and 5 keep 12 records starting 3 years later.
  if (cutBegin < 0 || cutEnd < 0) return false;
  PDataStack dest = Destination(args.Destination1, args.Result->DataStack1);
  for (PDataSet src : sources) {
    const int64_t n = static_cast<int64_t>(src->Data.size());
    const int64_t keep = n - cutBegin - cutEnd;
    if (keep <= 0) continue;
    TSpan span = SpanOf(*src);
    PDataSet ds = NewDataSet(dest, src);
    ds->Data.assign(src->Data.begin() + cutBegin, src->Data.begin() + cutBegin + keep);
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(keep), static_cast<int32_t>(span.Begin + cutBegin));
  }
  return true;
}

bool MoveCopyOperation(const TMathOperationArgs& args, bool move, bool append) {
  PDataStack source = args.Source1;
  auto sources = SelectedSets(source, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  // The source is non-null here because sets were selected from it.
  if (move && source->Locked > 0) {
    UserDialog().Error(source->Name + " is in use.\nMoving datasets from the data stack is not possible.");
    return false;
  }
  // Copies first: emptying a destination that is the source itself must not lose the sets.
  std::vector<std::unique_ptr<TDataSet>> copies;
  for (PDataSet src : sources) {
    auto ds = MakeDataSet(src);
    ds->Selected = src->Selected;
    ds->Changed = src->Changed;
    ds->Data = src->Data;
    ds->Table = src->Table;
    copies.push_back(std::move(ds));
  }
  PDataStack dest = args.Destination1;
  // Without append, the given destination is emptied first. This happens after the lock check and
  // an optional save prompt, which can cancel the operation.
  if (dest && !append) {
    // Windows that show a locked stack hold its sets: emptying it would pull them away.
    if (dest->Locked > 0) {
      UserDialog().Error(dest->Name + " is in use.\nChanging the data stack is not possible.");
      return false;
    }
    if (dest->SaveCheck && !dest->SaveCheck()) return false;
    ClearDataStack(dest);
  }
  // This comparison is made before a missing destination is replaced by the result stack.
  const bool intoItself = dest == source;
  if (!dest) dest = Destination(nullptr, args.Result->DataStack1);
  // Copies go to the end. When appending into the source itself, the original indices therefore
  // still point at the originals.
  for (auto& ds : copies) dest->DataSets.Add(std::move(ds));
  // Moving into the stack it came from without appending leaves the copies in place.
  if (move && !(intoItself && !append)) {
    // Indices are checked, sorted and deduplicated, then removed from the highest down, so each
    // removal leaves the lower indices valid.
    TIntegerArray indices;
    for (int32_t i : args.Indices1)
      if (i >= 0 && i < source->DataSets.Count()) indices.push_back(i);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) RemoveDataSet(source, *it);
  }
  if (move && source->Refresh) source->Refresh();
  // Only a given destination is refreshed; a result stack created here is not.
  if (args.Destination1 && args.Destination1->Refresh) args.Destination1->Refresh();
  return true;
}

}  // namespace vesk
