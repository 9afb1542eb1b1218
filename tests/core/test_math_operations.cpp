/*
 * Runs math operations by numeric id through RunMathOperation, with arguments from ArgsFor and
 * parameter blocks copied from the operation's defaults and edited per case. RunOp turns the
 * result stack into values and begin and end years, so the tables compare plain numbers. Cases
 * cover per-series routines, routines with their own loop (trimming, cutting, grid transform), the
 * value distribution, concatenation, moving and copying between stacks with lock and save checks,
 * and the derivation and indexation routines called directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/UserDialog.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// A copy of an operation's default block with some values changed.
TVESKMathFunctionParams Block(int32_t id, const std::function<void(TVESKMathFunctionParams&)>& edit = {}) {
  // Operations without a default block give a null Params; the default-built block stands in for
  // them.
  auto* p = FindMathFunction(id).Params;
  // The block is copied, so an edit never reaches the shared defaults.
  TVESKMathFunctionParams b = p ? *p : TVESKMathFunctionParams{};
  if (edit) edit(b);
  return b;
}

struct TRun {
  bool ok = false;
  std::vector<std::vector<int64_t>> values;
  std::vector<int32_t> begins, ends;
};

// When no result stack is made, because the run failed or wrote into a destination, the vectors
// stay empty.
TRun RunOp(int32_t id, TDataStack& s, TVESKMathFunctionParams* p, TDataStack* s2 = nullptr) {
  TOperationResult r;
  TRun out;
  out.ok = RunMathOperation(ArgsFor(id, s, r, p, s2));
  if (r.DataStack1)
    for (PDataSet ds : r.DataStack1->DataSets) {
      out.values.push_back(ValuesOfSet(*ds));
      out.begins.push_back(HeaderDateBegin(ds->Header));
      out.ends.push_back(HeaderDateEnd(ds->Header));
    }
  return out;
}

}  // namespace

// Per-series operations on one series 1900..1904 of 10, 20, 30, 20, 10.
TEST(MathOperations, PerSeriesTable) {
  // Most expectations trace to the input mean 18, such as 2 × 18 − 10 = 26 for the mirror and 10 −
  // 18 = −8 for 104. The others are 10000 / 30 = 333 for 203, running sums 10, 30, 60, 80, 90
  // divided by 10 for 500, and year-to-year differences for 502. Halves go to the even neighbour,
  // as 12.5 → 12 for 105 and 2.5 → 2, 7.5 → 8 for 108 show.
  struct Case {
    int32_t id;
    std::function<void(TVESKMathFunctionParams&)> edit;
    std::vector<int64_t> expected;
    int32_t begin;
  } cases[] = {
      {0, {}, {10, 20, 30, 20, 10}, 1900},  // reverse of a palindrome
      {1, {}, {26, 16, 6, 16, 26}, 1900},   // mirror about Round(18) = 18
      {1, [](auto& p) { p.List1.Index = 1; p.Param2.Value = 2.5; }, {-6, -16, -26, -16, -6}, 1900},
      {104, {}, {-8, 2, 12, 2, -8}, 1900},
      {105, [](auto& p) { p.Param1.Value = 2.5; }, {12, 22, 32, 22, 12}, 1900},
      {108, [](auto& p) { p.Param1.Value = 4; }, {2, 5, 8, 5, 2}, 1900},  // 2.5 -> 2, 7.5 -> 8
      {108, [](auto& p) { p.Param1.Value = 0; }, {0, 0, 0, 0, 0}, 1900},
      {201, {}, {100, 400, 900, 400, 100}, 1900},
      {203, {}, {1000, 500, 333, 500, 1000}, 1900},
      {500, [](auto& p) { p.Param1.Value = 10; }, {1, 3, 6, 8, 9}, 1900},
      {502, {}, {0, 10, 10, -10, -10}, 1900},
      {502, [](auto& p) { p.List1.Index = 2; }, {100, 110, 110, 90, 90}, 1900},
      {506, [](auto& p) { p.Param1.Value = 1; }, {1, 11, 21, 11, 1}, 1900},
      {509, [](auto& p) { p.Param1.Value = 2; }, {19, 20, 21, 20, 19}, 1900},  // e = 0.1
      {803, [](auto& p) { p.Param1.Value = 0; }, {10, 20, 30, 20, 10}, 1900},
      {401, [](auto& p) { p.List2.Index = 1; p.Param3.Value = 100; }, {100, 100, 80, 100, 100}, 1900},
      {604, [](auto& p) { p.Param2.Value = 10; }, {20, 20, 15, 7, 5}, 1900},
      {606, [](auto& p) { p.Param2.Value = 1; p.Param3.Value = 1; }, {101, 401, 901, 401, 101}, 1900},
      {607, [](auto& p) { p.Param2.Value = 100; }, {0, 50, 100, 50, 0}, 1900},
      // Hollstein: n-1 values ending at the source's end date (100 * log10 of the ratios).
      {504, {}, {30, 18, -18, -30}, 1901},
      {503, {}, {50, 100, 167, 100, 50}, 1900},
  };
  // Every case ends in 1904 because per-series results keep the source's end year; only Hollstein,
  // one value shorter, begins in 1901.
  for (const auto& c : cases) {
    TDataStack s;
    AddSeries(s, "A", 1900, {10, 20, 30, 20, 10});
    auto p = Block(c.id, c.edit);
    TRun r = RunOp(c.id, s, &p);
    ASSERT_TRUE(r.ok) << c.id;
    ASSERT_EQ(r.values.size(), 1u) << c.id;
    EXPECT_EQ(r.values[0], c.expected) << c.id;
    EXPECT_EQ(r.begins[0], c.begin) << c.id;
    EXPECT_EQ(r.ends[0], 1904) << c.id;
  }
}

TEST(MathOperations, DispatchFailures) {
  TDataStack s;
  AddSeries(s, "A", 1900, {1, 2});
  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  // Ids 655 and −1 fail without a message; only the unknown 4242 reports "not available".
  EXPECT_FALSE(RunOp(655, s, nullptr).ok);
  EXPECT_FALSE(RunOp(-1, s, nullptr).ok);
  EXPECT_TRUE(dlg.Messages.empty());
  EXPECT_FALSE(RunOp(4242, s, nullptr).ok);
  EXPECT_EQ(dlg.Texts(), (std::vector<std::string>{"Math operation not available!"}));
  // Operation 105 needs a parameter block, so a null block fails the run.
  EXPECT_FALSE(RunOp(105, s, nullptr).ok);  // no parameter block

  // A previous result is thrown away before the run.
  TOperationResult r;
  r.Text1 = std::make_unique<TTextResult>();
  // The run fails, yet the earlier Text1 is already gone, which shows the clearing comes first.
  EXPECT_FALSE(RunMathOperation(ArgsFor(655, s, r)));
  EXPECT_FALSE(r.Text1);
}

TEST(MathOperations, OwnLoopTable) {
  struct Case {
    int32_t id;
    std::function<void(TVESKMathFunctionParams&)> edit;
    std::vector<int64_t> input;
    bool ok;
    std::vector<std::vector<int64_t>> expected;
    int32_t begin, end;
  } cases[] = {
      // Trim 3 and 2 of 10 values from 1900 leaves 5 values from 1903.
      {513, [](auto& p) { p.Param1.Value = 3; p.Param2.Value = 2; }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true,
       {{4, 5, 6, 7, 8}}, 1903, 1907},
      {513, [](auto& p) { p.Param1.Value = 3; p.Param2.Value = 7; }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, {}, 0, 0},
      {513, [](auto& p) { p.Param1.Value = -1; }, {1, 2, 3}, false, {}, 0, 0},
      {512, [](auto& p) { p.Param2.Value = 3; }, {1, 2, 3, 4, 5}, true, {{3, 4, 5}}, 1902, 1904},
      {512, [](auto& p) { p.Param2.Value = 3; p.List3.Index = 0; }, {1, 2, 3, 4, 5}, true, {{1, 2, 3}}, 1900, 1902},
      {512, [](auto& p) { p.Param2.Value = 9; }, {1, 2, 3}, true, {{1, 2, 3}}, 1900, 1902},
      // By sum from the end: the shortest tail whose sum reaches the limit.
      {512, [](auto& p) { p.Param2.Value = 9; p.List1.Index = 1; }, {5, 5, 4, 3, 2}, true, {{4, 3, 2}}, 1902, 1904},
      {512, [](auto& p) { p.Param2.Value = 10; p.List1.Index = 1; p.List3.Index = 0; }, {5, 5, 4, 3, 2}, true,
       {{5, 5}}, 1900, 1901},
      {512, [](auto& p) { p.Param2.Value = 0.4; }, {1, 2}, false, {}, 0, 0},
      // Grid transform: 50 % of 11 values gives Round(5.5) = 6 values, centred.
      {511, [](auto& p) { p.Param1.Value = 50; }, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, true,
       {{0, 20, 40, 60, 80, 100}}, 1903, 1908},
      {511, [](auto& p) { p.Param1.Value = 200; p.List3.Index = 0; }, {0, 10, 20}, true,
       {{0, 4, 8, 12, 16, 20}}, 1900, 1905},
      {511, [](auto& p) { p.Param1.Value = 10; p.List3.Index = 2; }, {0, 10, 20}, true, {{0, 20}}, 1901, 1902},
      {511, {}, {7}, true, {}, 0, 0},
  };
  for (const auto& c : cases) {
    TDataStack s;
    AddSeries(s, "A", 1900, c.input);
    auto p = Block(c.id, c.edit);
    TRun r = RunOp(c.id, s, &p);
    EXPECT_EQ(r.ok, c.ok) << c.id;
    EXPECT_EQ(r.values, c.expected) << c.id;
    // Dates are only compared when exactly one set came out.
    if (r.values.size() != 1) continue;
    EXPECT_EQ(r.begins[0], c.begin) << c.id;
    EXPECT_EQ(r.ends[0], c.end) << c.id;
  }
}

TEST(MathOperations, GridTransformCombinesRecords) {
  TDataStack s;
  PDataSet ds = AddSeries(s, "A", 1900, {10, 20, 30}, dstChrono);
  ds->Data[0].Flags = "a";
  ds->Data[1].Flags = "b";
  ds->Data[1].Count = 4;
  ds->Data[1].Earlywood = 6;
  auto p = Block(511, [](auto& b) { b.Param1.Value = 100; });
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(511, s, r, &p)));
  const auto& out = r.DataStack1->DataSets[0]->Data;
  ASSERT_EQ(out.size(), 3u);
  // Merged records join their flags with a space.
  EXPECT_EQ(out[0].Flags, "a b");
  EXPECT_EQ(out[0].Count, 5);
  EXPECT_EQ(out[0].Earlywood, 0);  // f = 0 at the first point
  EXPECT_EQ(out[2].Earlywood, 0);
  EXPECT_EQ(out[2].Value, 30);
}

TEST(MathOperations, ValueDistribution) {
  TDataStack s;
  AddSeries(s, "A", 1900, {3, 4, 7, 12});
  auto p = Block(3, [](auto& b) { b.Param1.Value = 5; });
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(3, s, r, &p)));
  const TDataSet& h = *r.DataStack1->DataSets[0];
  // Classes 0..4, 5..9, 10..14 over 0..15, counts at the class middles.
  ASSERT_EQ(h.Data.size(), 16u);
  EXPECT_EQ(h.Data[2].Value, 2);
  EXPECT_EQ(h.Data[7].Value, 1);
  EXPECT_EQ(h.Data[12].Value, 1);
  EXPECT_EQ(HeaderDateEnd(h.Header), 15);
  EXPECT_TRUE(IsDated(h.Header));
  EXPECT_EQ(h.DataFormat, dstTree);
}

TEST(MathOperations, ConcatJoinsValues) {
  TDataStack s1, s2;
  AddSeries(s1, "A", 1900, {1, 2}, dstChrono);
  AddSeries(s2, "B", 1950, {3}, dstHalfChrono);
  // Concatenation needs no block; the joined series ends in the second series' last year, 1950.
  TRun r = RunOp(2, s1, nullptr, &s2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.values, (std::vector<std::vector<int64_t>>{{1, 2, 3}}));
  EXPECT_EQ(r.ends[0], 1950);
}

TEST(MathOperations, MoveAndCopy) {
  struct Case {
    int32_t id;
    bool intoItself;
    int32_t sourceLeft, destCount;
  } cases[] = {
      {1200, false, 1, 2},  // move only: destination emptied
      {1201, false, 1, 4},  // move and append
      {1202, false, 3, 2},
      {1203, false, 3, 4},
      {1200, true, 2, 2},   // moving into the source itself keeps the moved sets
      {1203, true, 5, 5},
  };
  for (const auto& c : cases) {
    TDataStack src, dest;
    src.Name = "Data stack 1";
    AddSeries(src, "A", 1900, {1, 2});
    AddSeries(src, "B", 1900, {3});
    AddSeries(src, "C", 1900, {4});
    AddSeries(dest, "X", 1900, {1});
    AddSeries(dest, "Y", 1900, {1});
    TOperationResult r;
    auto args = ArgsFor(c.id, src, r);
    args.Indices1 = {0, 2};
    args.Destination1 = c.intoItself ? &src : &dest;
    ASSERT_TRUE(RunMathOperation(args)) << c.id;
    EXPECT_EQ(src.DataSets.Count(), c.sourceLeft) << c.id;
    if (!c.intoItself) {
      EXPECT_EQ(dest.DataSets.Count(), c.destCount) << c.id;
    }
    // With a destination the sets go there and no result stack is made.
    EXPECT_FALSE(r.DataStack1);
  }

  // Copies are exact; a refused save check or a locked source stop the operation.
  TDataStack src, dest;
  src.Name = "Data stack 1";
  PDataSet a = AddSeries(src, "A", 1900, {1, 2});
  a->Filename = "/x/a.fh";
  a->Changed = false;
  AddSeries(dest, "X", 1900, {1});
  TOperationResult r;
  // Without a destination the copy lands in a new result stack, with the file name and Changed
  // flag kept.
  ASSERT_TRUE(RunMathOperation(ArgsFor(1202, src, r)));
  const TDataSet& copy = *r.DataStack1->DataSets[0];
  EXPECT_EQ(copy.Filename, "/x/a.fh");
  EXPECT_FALSE(copy.Changed);
  EXPECT_EQ(copy.Data, a->Data);

  // A save check that returns false stops the move before either stack changes.
  dest.SaveCheck = [] { return false; };
  auto args = ArgsFor(1200, src, r);
  args.Destination1 = &dest;
  EXPECT_FALSE(RunMathOperation(args));
  EXPECT_EQ(src.DataSets.Count(), 1);
  EXPECT_EQ(dest.DataSets.Count(), 1);

  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  src.Locked = 1;
  EXPECT_FALSE(RunMathOperation(ArgsFor(1201, src, r)));
  EXPECT_EQ(dlg.Texts(),
            (std::vector<std::string>{"Data stack 1 is in use.\nMoving datasets from the data stack is not possible."}));

  // A destination another window holds is not emptied; appending to it is allowed.
  src.Locked = 0;
  dest.SaveCheck = nullptr;
  dest.Name = "Data stack 2";
  dest.Locked = 1;
  TScriptedDialog locked;
  TUserDialogScope lockedScope(&locked);
  // 1200 and 1202 empty the destination first, so a locked destination refuses them; 1203 only
  // appends and is allowed.
  for (int32_t id : {1200, 1202}) {
    auto into = ArgsFor(id, src, r);
    into.Destination1 = &dest;
    EXPECT_FALSE(RunMathOperation(into)) << id;
  }
  EXPECT_EQ(src.DataSets.Count(), 1);
  EXPECT_EQ(dest.DataSets.Count(), 1);
  EXPECT_EQ(locked.Texts(), (std::vector<std::string>(2, "Data stack 2 is in use.\nChanging the data stack is not possible.")));
  auto append = ArgsFor(1203, src, r);
  append.Destination1 = &dest;
  EXPECT_TRUE(RunMathOperation(append));
  EXPECT_EQ(dest.DataSets.Count(), 2);
}

TEST(MathOperations, DerivationShiftAndPreTrend) {
  const IntSeries a = {10, 14, 30, 22, 18, 25, 40, 33};
  TVESKMathFunctionParams p = Block(402, [](auto& b) { b.List1.Index = 1; b.Param2.Value = 100; });
  // The smoothed first derivative moves one year later around the centre.
  const IntSeries d = SmoothedFirstDerivative(a, 8, 2);
  IntSeries r = DerivationRoutine(402, a, p);
  ASSERT_EQ(r.size(), a.size());
  // With List1 index 1 the centre is Param2 100; each derivative value sits one year later, and
  // the first year repeats d[0].
  EXPECT_EQ(r[0], 100 + d[0]);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i], 100 + d[i - 1]) << i;
  // Centre from the mean: Round(24) = 24.
  p.List1.Index = 0;
  // List1 index 0 takes the centre from the mean: (10 + 14 + 30 + 22 + 18 + 25 + 40 + 33) / 8 =
  // 24.
  EXPECT_EQ(DerivationRoutine(403, a, p)[3], 24 + SmoothedSecondDerivative(a, 8, 4)[3]);

  // A straight line minus its linear pre-trend leaves only the offset.
  TVESKMathFunctionParams ix = Block(600, [](auto& b) { b.List1.Index = 3; b.Param3.Value = 7; });
  // A straight line minus its fitted line is 0, plus the offset Param3 7.
  EXPECT_EQ(IndexationRoutine(600, {10, 20, 30, 40, 50}, ix), (IntSeries{7, 7, 7, 7, 7}));
  EXPECT_EQ(IndexationRoutine(603, {10, 20, 30, 40, 50}, ix), (IntSeries{0, 0, 0, 0, 0}));  // d = 0: no ratio
  ix.List1.Index = 0;
  EXPECT_EQ(IndexationRoutine(603, {5}, ix), (IntSeries{0}));
}
