/*
 * Drives the shared runners RunPerSeriesOperation, RunPairwiseOperation and RunSumOperation with
 * small routines given as lambdas. Each runner takes the selected sets from ArgsFor and builds
 * result sets with dates, records and data format. With no destination the sets go to a new result
 * stack in r.DataStack1. Scripted dialogs record the warnings, answer them and stop the run on
 * Cancel.
 */
#include <gtest/gtest.h>

#include "base/UserDialog.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Reads b at every index of a, so b must be at least as long as a.
IntSeries AddPair(const IntSeries& a, const IntSeries& b) {
  IntSeries r;
  for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] + b[i]);
  return r;
}

}  // namespace

TEST(MathRunners, PerSeriesKeepsRecordsAndEndDate) {
  TDataStack s;
  PDataSet src = AddSeries(s, "A", 1900, {10, 20, 30, 40});
  src->Data[3].Flags = "x";
  src->Data[3].Comment = "c";
  src->Data[2].Earlywood = 7;
  AddSeries(s, "B", 1950, {1});
  TOperationResult r;
  auto args = ArgsFor(504, s, r);
  // A routine with one value fewer drops the first year.
  ASSERT_TRUE(RunPerSeriesOperation(args, [](const IntSeries& v) {
    return IntSeries(v.begin() + (v.empty() ? 0 : 1), v.end());
  }));
  ASSERT_TRUE(r.DataStack1);
  ASSERT_EQ(r.DataStack1->DataSets.Count(), 2);
  const TDataSet& out = *r.DataStack1->DataSets[0];
  EXPECT_EQ(ValuesOfSet(out), (std::vector<int64_t>{20, 30, 40}));
  // Records are taken by index, not by year: out.Data[2] is source record 2 (earlywood 7, no
  // flags), while source record 3 with its flags is lost.
  EXPECT_EQ(out.Data[2].Flags, "");  // records follow the index, values the routine
  EXPECT_EQ(out.Data[1].Earlywood, 0);
  EXPECT_EQ(out.Data[2].Earlywood, 7);
  EXPECT_EQ(HeaderDateBegin(out.Header), 1901);
  EXPECT_EQ(HeaderDateEnd(out.Header), 1903);
  EXPECT_EQ(out.Keycode, "A");
  // B's single value yields an empty series, and its set is still added.
  EXPECT_TRUE(r.DataStack1->DataSets[1]->Data.empty());

  // Into an existing stack: no result stack; nothing selected: false.
  TDataStack dest;
  TOperationResult r2;
  auto into = ArgsFor(504, s, r2);
  into.Destination1 = &dest;
  ASSERT_TRUE(RunPerSeriesOperation(into, [](const IntSeries& v) { return v; }));
  EXPECT_FALSE(r2.DataStack1);
  EXPECT_EQ(dest.DataSets.Count(), 2);
  into.Indices1.clear();
  // With no set selected there is nothing to run, so the result is false.
  EXPECT_FALSE(RunPerSeriesOperation(into, [](const IntSeries& v) { return v; }));
}

TEST(MathRunners, PairwiseUnionOverlapAndMessages) {
  TDataStack s1, s2;
  PDataSet a = AddSeries(s1, "A", 1900, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  PDataSet b = AddSeries(s2, "B", 1905, {100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
  a->Data[6].Flags = "fa";
  b->Data[1].Flags = "fb";
  b->Data[1].Comment = "cb";
  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  ASSERT_TRUE(RunPairwiseOperation(ArgsFor(100, s1, r, nullptr, &s2), AddPair));
  const TDataSet& out = *r.DataStack1->DataSets[0];
  // A covers 1900..1909 and B 1905..1914; the union 1900..1914 sums the overlap 1905..1909 (6 +
  // 100 = 106) and takes each source alone elsewhere.
  EXPECT_EQ(ValuesOfSet(out), (std::vector<int64_t>{1, 2, 3, 4, 5, 106, 107, 108, 109, 110, 100, 100, 100, 100, 100}));
  EXPECT_EQ(HeaderDateBegin(out.Header), 1900);
  EXPECT_EQ(HeaderDateEnd(out.Header), 1914);
  // Year 1906 is A's record 6 and B's record 1: flags are joined, and the comment comes from B.
  EXPECT_EQ(out.Data[6].Flags, "fa fb");
  EXPECT_EQ(out.Data[6].Comment, "cb");
  EXPECT_EQ(out.Keycode, "A");
  EXPECT_TRUE(dlg.Messages.empty());

  // Different counts: warning with OK/Cancel; no overlap and no data are skipped with errors.
  AddSeries(s1, "C", 2000, {1, 2});
  AddSeries(s1, "D", 1900, {});
  AddSeries(s1, "E", 1900, {5});
  AddSeries(s2, "F", 1800, {1, 2});
  AddSeries(s2, "G", 1900, {1, 2});
  struct Case {
    TDialogAnswer answer;
    bool ok;
    int sets;
  } cases[] = {{TDialogAnswer::OK, true, 1}, {TDialogAnswer::Cancel, false, 0}};
  for (const auto& c : cases) {
    TScriptedDialog d;
    d.Answers = {c.answer};
    TUserDialogScope sc(&d);
    TOperationResult rr;
    EXPECT_EQ(RunPairwiseOperation(ArgsFor(100, s1, rr, nullptr, &s2), AddPair), c.ok);
    ASSERT_GE(d.Messages.size(), 1u);
    EXPECT_EQ(d.Messages[0].Kind, TDialogKind::OkCancel);
    EXPECT_EQ(d.Messages[0].Text, "Number of datasets differs.\nTaking only the first 3 selected datasets.");
    if (!c.ok) continue;
    EXPECT_EQ(d.Texts(), (std::vector<std::string>{d.Messages[0].Text,
                                                   "No overlap of datasets 2.\nSkipping datasets.",
                                                   "No data in datasets 3.\nSkipping datasets."}));
    EXPECT_EQ(rr.DataStack1->DataSets.Count(), c.sets);
  }

  // Nothing selected in one source: no pairs, no question.
  TScriptedDialog quiet;
  TUserDialogScope sc(&quiet);
  TOperationResult none;
  auto args = ArgsFor(100, s1, none, nullptr, &s2);
  args.Indices2.clear();
  EXPECT_FALSE(RunPairwiseOperation(args, AddPair));
  EXPECT_TRUE(quiet.Messages.empty());
}

TEST(MathRunners, PairwiseReconcilesDataFormat) {
  struct Case {
    TDataSetFormat a, b, result;
    int32_t count, edges;
  } cases[] = {
      {dstChrono, dstTree, dstTree, 1, 0},
      {dstChrono, dstHalfChrono, dstHalfChrono, 5, 0},
      {dstChrono, dstChrono, dstChrono, 5, 2},
  };
  for (const auto& c : cases) {
    TDataStack s1, s2;
    PDataSet a = AddSeries(s1, "A", 1900, {1, 2}, c.a);
    PDataSet b = AddSeries(s2, "B", 1901, {1, 2}, c.b);
    for (PDataSet ds : {a, b})
      for (auto& d : ds->Data) d.Count = 5, d.IncEdgeCount = 2;
    TOperationResult r;
    ASSERT_TRUE(RunPairwiseOperation(ArgsFor(100, s1, r, nullptr, &s2), AddPair));
    const TDataSet& out = *r.DataStack1->DataSets[0];
    EXPECT_EQ(out.DataFormat, c.result);
    EXPECT_EQ(GetDataFormat(&out), c.result);
    for (const auto& d : out.Data) {
      EXPECT_EQ(d.Count, c.count);
      EXPECT_EQ(d.IncEdgeCount, c.edges);
    }
  }
}

TEST(MathRunners, SumOfAllSeries) {
  TDataStack s;
  AddSeries(s, "A", 1900, {10, -20, 30});
  // The empty set from 1700 does not widen the range, so all results span 1900..1903.
  AddSeries(s, "B", 1902, {5, -5});
  AddSeries(s, "Empty", 1700, {});
  struct Case {
    int mode;
    double divisor;
    std::vector<std::vector<int64_t>> sets;
  } cases[] = {
      {-1, 1, {{10, -20, 35, -5}}},
      {-1, 4, {{2, -5, 9, -1}}},  // 2.5 -> 2, 8.75 -> 9, -1.25 -> -1
      {-1, 0, {{0, 0, 0, 0}}},
      {1, 1, {{10, 0, 35, 0}}},
      {2, 1, {{0, -20, 0, -5}}},
      {0, 1, {{10, 0, 35, 0}, {0, -20, 0, -5}}},
  };
  for (const auto& c : cases) {
    TOperationResult r;
    ASSERT_TRUE(RunSumOperation(ArgsFor(5, s, r), c.divisor, c.mode));
    ASSERT_EQ(r.DataStack1->DataSets.Count(), static_cast<int32_t>(c.sets.size()));
    for (size_t i = 0; i < c.sets.size(); ++i) {
      const TDataSet& out = *r.DataStack1->DataSets[i];
      EXPECT_EQ(ValuesOfSet(out), c.sets[i]) << c.mode << " " << c.divisor;
      EXPECT_EQ(HeaderDateBegin(out.Header), 1900);
      EXPECT_EQ(HeaderDateEnd(out.Header), 1903);
      // Year 1901 has only A's value, so its count is 1.
      EXPECT_EQ(out.Data[1].Count, 1);
    }
  }
  TOperationResult none;
  auto args = ArgsFor(4, s, none);
  args.Indices1.clear();
  EXPECT_FALSE(RunSumOperation(args, 1));
}
