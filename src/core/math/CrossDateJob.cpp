// The cross-date job: compares the chosen samples with the chosen references,
// groups the accepted positions and ranks each group.
#include <algorithm>
#include <cmath>

#include "base/Progress.h"
#include "base/Text.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

const char* const kTitle = "Cross date";
const char* const kCalculating = "Calculating cross date results";
const char* const kSorting = "Sorting cross date results";

// Does entry j rank before entry i?
bool Better(const TCrossDateResultValue& j, const TCrossDateResultValue& i, int32_t sorting) {
  switch (sorting) {
    case 0:
      if (j.CrossDateIndex != i.CrossDateIndex) return j.CrossDateIndex > i.CrossDateIndex;
      return j.Gleichlaeufigkeit > i.Gleichlaeufigkeit;
    case 1: return j.Gleichlaeufigkeit > i.Gleichlaeufigkeit;
    case 2: return std::fabs(j.CrossCorrelation) > std::fabs(i.CrossCorrelation);
    case 3: return j.TValue > i.TValue;
    case 4: return j.TValueBailliePilcher > i.TValueBailliePilcher;
    case 5: return j.TValueHollstein > i.TValueHollstein;
    default: return false;
  }
}

bool SameKeycode(PDataSet a, PDataSet b) {
  return upper(trim(GetKeyCode(a))) == upper(trim(GetKeyCode(b)));
}

}  // namespace

// How many entries of n a group keeps in the current mode.
static size_t KeptCount(size_t n, const TCrossDateOptions& o) {
  switch (o.CrossDateMode) {
    case 0: return std::min(n, static_cast<size_t>(std::max(o.ListedBestMatchPos, 0)));
    case 1: return std::min<size_t>(n, 5);
    default: return n;
  }
}

void SortAndLimitResults(TCrossDateResult& group, bool showProgress) {
  const TCrossDateOptions& o = Preferences().CrossDate;
  TCrossDateData& d = group.CrossDateData;
  const size_t n = d.size();
  const size_t a = KeptCount(n, o);
  IProgress& progress = Progress();
  if (showProgress) progress.InitProgress(kTitle, kSorting, "", static_cast<int>(a) - 1);
  if (o.ResultSorting >= 0 && o.ResultSorting <= 5) {
    // Exchange passes: place i receives every later entry that beats its
    // current holder, in turn. The resulting order (ties included) is part of
    // what the report shows, so keep exactly this procedure.
    for (size_t i = 0; i < a; ++i) {
      if (showProgress) progress.ChangeProgress(static_cast<int>(i));
      for (size_t j = i + 1; j < n; ++j)
        if (Better(d[j], d[i], o.ResultSorting)) std::swap(d[i], d[j]);
    }
  }
  d.resize(a);
  if (showProgress) progress.ExitProgress();
}

void FreeCrossDateResults(PAllCrossDateResults& results) {
  delete results;
  results = nullptr;
}

bool RunCrossDateJob(PDataStack sampleStack, const TIntegerArray& sampleIndices,
                     PDataStack referenceStack, const TIntegerArray& referenceIndices,
                     PAllCrossDateResults& results, TOperationResult& operationResult) {
  results = nullptr;
  if (!sampleStack || !referenceStack || sampleIndices.empty() || referenceIndices.empty())
    return false;
  const TCrossDateOptions o = Preferences().CrossDate;

  auto pick = [](PDataStack stack, const TIntegerArray& idx) {
    TDataSetArray sets;
    for (int32_t i : idx)
      if (i >= 0 && i < stack->DataSets.Count()) sets.push_back(stack->DataSets[i]);
    return sets;
  };
  const TDataSetArray samples = pick(sampleStack, sampleIndices);
  const TDataSetArray references = pick(referenceStack, referenceIndices);

  auto list = std::make_unique<TAllCrossDateResults>();
  const int32_t grouping = o.ResultGrouping;
  const size_t ns = samples.size(), nr = references.size();
  const size_t pairs = grouping == 5 ? std::min(ns, nr) : ns * nr;

  IProgress& progress = Progress();
  progress.InitProgress(kTitle, kCalculating, "", static_cast<int>(pairs) - 1);
  int32_t position = 0;
  auto step = [&]() {
    progress.ChangeProgressAndStatus(position, sformat("%d / %d", position + 1, static_cast<int>(pairs)));
    ++position;
  };
  auto compare = [&](PDataSet s, PDataSet r, TCrossDateData& data) {
    if (o.CrossDateMode == 1)
      CompareAtShifts(CheckDateShifts(), data, s, r, true);
    else
      CompareAllPositions(data, s, r, true, o);
  };
  auto newGroup = [&](TDataSetArray ss, TDataSetArray rs) -> TCrossDateResult& {
    TCrossDateResult g;
    g.SampleStack = sampleStack;
    g.ReferenceStack = referenceStack;
    g.SampleSets = std::move(ss);
    g.ReferenceSets = std::move(rs);
    list->push_back(std::move(g));
    return list->back();
  };
  // One group per pair (groupings 0, 1 and 5).
  auto pairGroup = [&](PDataSet s, PDataSet r) {
    if (o.CrossDateNoDuplicates && SameKeycode(s, r)) return;
    step();
    TCrossDateResult& g = newGroup({s}, {r});
    compare(s, r, g.CrossDateData);
    SortAndLimitResults(g, false);
  };
  // Pairs appended to a shared group (groupings 2 to 4).
  auto appendPair = [&](PDataSet s, PDataSet r, TCrossDateResult& g) {
    step();
    if (o.CrossDateNoDuplicates && SameKeycode(s, r)) return;
    compare(s, r, g.CrossDateData);
  };
  auto sortGroup = [&](TCrossDateResult& g) {
    progress.ChangeInfo(kSorting);
    SortAndLimitResults(g, false);
    progress.ChangeInfo(kCalculating);
  };

  switch (grouping) {
    case 1:
      for (PDataSet r : references)
        for (PDataSet s : samples) pairGroup(s, r);
      break;
    case 2:
      for (PDataSet s : samples) {
        TCrossDateResult& g = newGroup({s}, references);
        for (PDataSet r : references) appendPair(s, r, g);
        sortGroup(g);
      }
      break;
    case 3:
      for (PDataSet r : references) {
        TCrossDateResult& g = newGroup(samples, {r});
        for (PDataSet s : samples) appendPair(s, r, g);
        sortGroup(g);
      }
      break;
    case 4: {
      TCrossDateResult& g = newGroup(samples, references);
      for (PDataSet s : samples)
        for (PDataSet r : references) appendPair(s, r, g);
      progress.ExitProgress();
      SortAndLimitResults(g, true);
      break;
    }
    case 5:
      for (size_t i = 0; i < pairs; ++i) pairGroup(samples[i], references[i]);
      break;
    default:
      for (PDataSet s : samples)
        for (PDataSet r : references) pairGroup(s, r);
      break;
  }
  if (grouping != 4) progress.ExitProgress();

  if (o.DatingOutput == 0 || o.DatingOutput == 2)
    operationResult.Text1 = BuildCrossDateReport(list.get());
  operationResult.OK = true;
  results = list.release();
  return true;
}

}  // namespace vesk
