/*
 * Runs catalogue math operations through RunMathOperation on small stacks and checks the result
 * values, headers and dialog texts. Each case fills a TDataStack with AddSeries and passes all its
 * sets through ArgsFor. It then reads DataStack1 of the TOperationResult, and also DataStack2 for
 * trends. A TScriptedDialog installed for a scope answers the prompts and records the messages,
 * and parameter blocks are copied with Block, edited and passed by pointer.
 */
#include <gtest/gtest.h>

#include "base/UserDialog.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Copies the block FindMathFunction returns for the id, or a value-initialised block when it has
// none, so each test edits its own copy.
TVESKMathFunctionParams Block(int32_t id) {
  auto* p = FindMathFunction(id).Params;
  return p ? *p : TVESKMathFunctionParams{};
}

}  // namespace

// Case 1001 divides by ten with ties to even, so 15 and 25 both give 2. The expected values also
// turn non-zero inputs that would round to 0 into one of their own sign: 1 stays 1 and -4 gives
// -1. Case 1000 multiplies by ten from the default unit.
TEST(MathTransforms, UnitConversion) {
  struct Case {
    int32_t id;
    const char* unit;
    std::vector<int64_t> input, expected;
    const char* newUnit;
  } cases[] = {
      {1001, "1/1000 mm", {1, -4, 0, 15, 25, -25}, {1, -1, 0, 2, 2, -2}, "1/100 mm"},
      {1000, "", {1, -4, 0}, {10, -40, 0}, "1/1000 mm"},
  };
  for (const auto& c : cases) {
    TDataStack s;
    PDataSet ds = AddSeries(s, "A", 1900, c.input);
    if (*c.unit) SetUnit(ds, c.unit);
    TOperationResult r;
    ASSERT_TRUE(RunMathOperation(ArgsFor(c.id, s, r)));
    const TDataSet& out = *r.DataStack1->DataSets[0];
    EXPECT_EQ(ValuesOfSet(out), c.expected) << c.id;
    EXPECT_EQ(GetUnit(&out), c.newUnit);
    EXPECT_EQ(HeaderDateEnd(out.Header), HeaderDateEnd(ds->Header));
  }

  // Early/late wood: parts scaled separately, the value is their sum.
  TDataStack s;
  PDataSet ew = AddSeries(s, "EL", 1900, {0});
  SetUnit(ew, "1/1000 mm");
  SetHeaderValue(ew->Header, "DataType", "EarlyLateWood");
  ew->Data[0].Earlywood = 14;
  ew->Data[0].Latewood = 14;
  AddSeries(s, "Already", 1900, {5});  // 1/100 mm by default
  TScriptedDialog dlg;
  // Answering No to the prompt about Already drops that set from the results.
  dlg.Answers = {TDialogAnswer::No};
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(1001, s, r)));
  ASSERT_EQ(r.DataStack1->DataSets.Count(), 1);  // the set already in 1/100 mm was skipped
  // Each part of 14 becomes Round(1.4) = 1, so the value is 2; scaling the total 28 would give 3.
  EXPECT_EQ(r.DataStack1->DataSets[0]->Data[0].Value, 2);
  EXPECT_EQ(dlg.Messages.at(0).Kind, TDialogKind::YesNo);
  EXPECT_EQ(dlg.Messages.at(0).Text,
            "Already seems to be already in then specified resolution.\nConvert this dataset anyway?");
}

// Converting to chrono rebuilds the edge counts from the values 5, 7, 7, 6. The rise into year two
// counts as increasing, while the flat year three and the fall into year four count as decreasing.
// Tree sources get count 1, half chrono sources keep theirs, and leaving chrono clears both edge
// counts.
TEST(MathTransforms, DataFormatChanges) {
  struct Case {
    int32_t id;
    TDataSetFormat from, to;
    std::vector<int32_t> counts, inc, dec;
  } cases[] = {
      {1101, dstTree, dstChrono, {1, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}},
      {1101, dstHalfChrono, dstChrono, {3, 3, 3, 3}, {0, 1, 0, 0}, {0, 0, 1, 1}},
      {1100, dstChrono, dstTree, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1102, dstChrono, dstHalfChrono, {3, 3, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1101, dstChrono, dstChrono, {3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}},  // unchanged format keeps counts
  };
  for (const auto& c : cases) {
    TDataStack s;
    PDataSet ds = AddSeries(s, "A", 1900, {5, 7, 7, 6}, c.from);
    for (auto& d : ds->Data) d.Count = 3, d.IncEdgeCount = 2, d.DecEdgeCount = 1;
    TOperationResult r;
    ASSERT_TRUE(RunMathOperation(ArgsFor(c.id, s, r)));
    const TDataSet& out = *r.DataStack1->DataSets[0];
    EXPECT_EQ(out.DataFormat, c.to);
    EXPECT_EQ(HeaderDataFormat(out.Header), c.to);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out.Data[i].Count, c.counts[i]) << c.id << " " << i;
      EXPECT_EQ(out.Data[i].IncEdgeCount, c.inc[i]) << c.id << " " << i;
      EXPECT_EQ(out.Data[i].DecEdgeCount, c.dec[i]) << c.id << " " << i;
    }
  }
  TDataStack s;
  AddSeries(s, "T", 1900, {1}, dstTable);
  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  // The table set is refused with a message, yet the run still reports success and produces no
  // first result stack.
  EXPECT_TRUE(RunMathOperation(ArgsFor(1100, s, r)));
  EXPECT_EQ(dlg.Texts(), (std::vector<std::string>{"T has an invalid data type.\nSkipping dataset."}));
  EXPECT_FALSE(r.DataStack1);
}

// The seven values from 1904 alternate between parts. Starting with earlywood, the pairs (1,2),
// (3,4), (5,6) and the lone 7 give rings 3, 7, 11, 7. Starting with latewood, 1 is a ring on its
// own and each earlywood joins the next latewood. The latewood set ends a year early when it has
// one part fewer.
TEST(MathTransforms, SplitAlternatingAndEarlyLate) {
  struct Case {
    const char* seriesStart;
    int32_t startChoice;
    std::vector<int64_t> ring, early, late;
    int32_t lateEnd;
  } cases[] = {
      // 7 measurements starting with early wood: 4 rings, the last one the unpaired early wood.
      {"Earlywood", 0, {3, 7, 11, 7}, {1, 3, 5, 7}, {2, 4, 6}, 1909},
      {"", 1, {3, 7, 11, 7}, {1, 3, 5, 7}, {2, 4, 6}, 1909},
      {"Latewood", 0, {1, 5, 9, 13}, {2, 4, 6}, {1, 3, 5, 7}, 1910},
  };
  for (const auto& c : cases) {
    TDataStack s;
    PDataSet ds = AddSeries(s, "K", 1904, {1, 2, 3, 4, 5, 6, 7});
    SetHeaderValue(ds->Header, "SeriesStart", c.seriesStart);
    auto p = Block(1103);
    // List1 supplies the start when the header has none; index 1 splits like an Earlywood header.
    p.List1.Index = c.startChoice;
    // With List2 at 3 the run returns the ring, earlywood and latewood sets in that order.
    p.List2.Index = 3;
    TOperationResult r;
    ASSERT_TRUE(RunMathOperation(ArgsFor(1103, s, r, &p)));
    ASSERT_EQ(r.DataStack1->DataSets.Count(), 3);
    const TDataSet& ring = *r.DataStack1->DataSets[0];
    const TDataSet& early = *r.DataStack1->DataSets[1];
    const TDataSet& late = *r.DataStack1->DataSets[2];
    EXPECT_EQ(ValuesOfSet(ring), c.ring);
    EXPECT_EQ(ValuesOfSet(early), c.early);
    EXPECT_EQ(ValuesOfSet(late), c.late);
    EXPECT_EQ(HeaderDateEnd(ring.Header), 1910);
    EXPECT_EQ(HeaderDateEnd(early.Header), 1910);
    EXPECT_EQ(HeaderDateEnd(late.Header), c.lateEnd);
    EXPECT_EQ(early.Keycode, "KEW");
    EXPECT_EQ(GetKeyCode(&late), "KLW");
    EXPECT_TRUE(IsLatewood(late.Header));
    EXPECT_EQ(GetHeaderValue(ring.Header, "DataType"), "Ringwidth");
  }

  // One record per ring with both parts; refusals with their messages.
  TDataStack s;
  PDataSet el = AddSeries(s, "EL", 1900, {5, 7});
  // The lower-case DataType is still taken as early/late wood, so the two parts of each ring
  // become the two output series.
  SetHeaderValue(el->Header, "DataType", "earlylatewood");
  el->Data[0].Earlywood = 2, el->Data[0].Latewood = 3;
  el->Data[1].Earlywood = 3, el->Data[1].Latewood = 4;
  SetHeaderValue(AddSeries(s, "LW1", 1900, {1})->Header, "DataType", "Latewood");
  AddSeries(s, "NoStart", 1900, {1, 2});
  auto p = Block(1103);
  // With List2 at 4 only the earlywood and latewood sets are expected, here 2, 3 and 3, 4.
  p.List2.Index = 4;
  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(1103, s, r, &p)));
  ASSERT_EQ(r.DataStack1->DataSets.Count(), 2);
  EXPECT_EQ(ValuesOfSet(*r.DataStack1->DataSets[0]), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(ValuesOfSet(*r.DataStack1->DataSets[1]), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(r.DataStack1->DataSets[1]->Data[0].Earlywood, 0);
  EXPECT_EQ(dlg.Texts(), (std::vector<std::string>{
                             "Dataset LW1 is a latewood series.\nSkipping dataset.",
                             "No ring start information in dataset NoStart available.\nSkipping dataset. Please "
                             "choose datasets ring start manually!"}));
}

// Earlywood K from 1901 and latewood KLW from 1900 merge over 1900 to 1903. 1900 has only latewood
// 1, 1901 and 1902 sum 2 + 1 and 3 + 1, and 1903 has only earlywood 4 with count 1. Bad is a
// ringwidth set and is skipped with a message.
TEST(MathTransforms, CombineEarlyAndLatewood) {
  TDataStack se, sl;
  SetHeaderValue(AddSeries(se, "K", 1901, {2, 3, 4})->Header, "DataType", "Earlywood");
  SetHeaderValue(AddSeries(sl, "KLW", 1900, {1, 1, 1})->Header, "DataType", "Latewood");
  SetHeaderValue(AddSeries(se, "Bad", 1900, {1})->Header, "DataType", "Ringwidth");
  SetHeaderValue(AddSeries(sl, "L2", 1900, {1})->Header, "DataType", "Latewood");
  TScriptedDialog dlg;
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(1104, se, r, nullptr, &sl)));
  ASSERT_EQ(r.DataStack1->DataSets.Count(), 1);
  const TDataSet& out = *r.DataStack1->DataSets[0];
  EXPECT_EQ(ValuesOfSet(out), (std::vector<int64_t>{1, 3, 4, 4}));
  EXPECT_EQ(out.Data[0].Earlywood, 0);
  EXPECT_EQ(out.Data[3].Latewood, 0);
  EXPECT_EQ(out.Data[3].Count, 1);
  EXPECT_EQ(HeaderDateBegin(out.Header), 1900);
  EXPECT_EQ(HeaderDateEnd(out.Header), 1903);
  EXPECT_EQ(out.Keycode, "K");
  EXPECT_TRUE(IsEarlyLateWood(out.Header));
  EXPECT_TRUE(StartsWithLatewood(out.Header));
  EXPECT_TRUE(EndsWithEarlywood(out.Header));
  EXPECT_EQ(dlg.Texts(), (std::vector<std::string>{"Dataset Bad is not an earlywood series.\nSkipping dataset."}));
}

// Fitted values are written back into the PreValue fields of p, so they are read after the run.
// The line through 1, 2, 3, 4 is exact, so every residual equals the 50 set in Param3.
TEST(MathTransforms, Trends) {
  // Optimal linear trend of 1, 2, 3, 4: slope 1, offset 0, residual the centre everywhere.
  TDataStack s;
  AddSeries(s, "A", 1900, {1, 2, 3, 4});
  TVESKMathFunctionParams p = Block(800);
  p.List1.Index = 2;
  p.Param3.Value = 50;
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(800, s, r, &p)));
  EXPECT_DOUBLE_EQ(p.Param6.PreValue, 1);
  EXPECT_NEAR(p.Param7.PreValue, 0, 1e-9);
  EXPECT_DOUBLE_EQ(p.Param8.PreValue, 1);
  EXPECT_DOUBLE_EQ(p.Param4.PreValue, 1);  // untouched start values
  EXPECT_EQ(ValuesOfSet(*r.DataStack1->DataSets[0]), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(ValuesOfSet(*r.DataStack2->DataSets[0]), (std::vector<int64_t>{50, 50, 50, 50}));

  // Determined trend over the longest series: the shorter one gets zeros beyond its end and
  // keeps its first year.
  AddSeries(s, "B", 1950, {10, 10});
  // 801 applies slope 2 and offset 1 at positions 1 to 4, giving 3, 5, 7, 9, and Param10 receives
  // the longest length, 4. With List2 at 0 the residuals add the series' rounded mean, so for B 10
  // - 3 + 10 = 17 and 10 - 5 + 10 = 15. Past the end of B they are 0 with count 1.
  p.Param6.Value = 2;
  p.Param7.Value = 1;
  p.List2.Index = 0;
  // Reusing r replaces the earlier result stacks, so they hold exactly A and B.
  ASSERT_TRUE(RunMathOperation(ArgsFor(801, s, r, &p)));
  EXPECT_DOUBLE_EQ(p.Param10.Value, 4);
  ASSERT_EQ(r.DataStack1->DataSets.Count(), 2);
  const TDataSet& trend = *r.DataStack1->DataSets[1];
  const TDataSet& residual = *r.DataStack2->DataSets[1];
  EXPECT_EQ(ValuesOfSet(trend), (std::vector<int64_t>{3, 5, 7, 9}));
  EXPECT_EQ(ValuesOfSet(residual), (std::vector<int64_t>{17, 15, 0, 0}));
  EXPECT_EQ(HeaderDateBegin(residual.Header), 1950);
  EXPECT_EQ(residual.Data[3].Count, 1);
  EXPECT_EQ(ValuesOfSet(*r.DataStack2->DataSets[0]), (std::vector<int64_t>{0, -1, -2, -3}));  // centre Round(2.5) = 2

  TOperationResult none;
  // Without a parameter block the trend operation fails.
  EXPECT_FALSE(RunMathOperation(ArgsFor(800, s, none)));  // no parameters
}
