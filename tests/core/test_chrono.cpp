/*
 * Tests the chronology job RunChronoJob, the per-series accumulator AddSeriesToChrono, and the
 * mean-curve builders BuildMeanCurve and RunMeanCurveTwoStacks. Each test starts from reset
 * preferences and a scripted dialog that records messages and hands out queued answers, so
 * warnings and refusals are checked as text. The expected numbers are traced by hand: the ranges
 * of staggered series, weighted means truncated toward zero or rounded ties-to-even, rise and fall
 * counts, and the member-count and key-code headers.
 */
#include <gtest/gtest.h>

#include "base/UserDialog.h"
#include "math/VESKChronoMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "test_math_support.h"

using namespace vesk;

namespace {

// A dated series (the chronology rules look at the dating of their members).
PDataSet add_series(TDataStack& stack, const std::string& key, int32_t first, std::vector<int64_t> values,
                    TDataSetFormat format = dstTree, int32_t count = 1) {
  // The returned set is the one in the stack, so later edits through it reach what the job reads.
  PDataSet ds = test::AddSeries(stack, key, first, std::move(values), format, count);
  SetDated(ds->Header, true);
  return ds;
}

std::vector<int64_t> ramp(int n, int64_t start = 100) {
  std::vector<int64_t> v;
  // A repeating seven-step saw from start, rising by 3 each year. For example, ramp(3) gives 100,
  // 103, 106, and ramp(8) ends with 100 again.
  for (int i = 0; i < n; ++i) v.push_back(start + (i % 7) * 3);
  return v;
}

class Chrono : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset on both sides so that a preference changed inside a test never leaks into another one.
    ResetPreferences();
    SetUserDialog(&dialog);
  }
  void TearDown() override {
    SetUserDialog(nullptr);
    ResetPreferences();
  }
  TScriptedDialog dialog;
};

}  // namespace

TEST_F(Chrono, ExtendedAndCoreOverlap) {
  // A spans 1900–1949 and B spans 1930–1979. Mode 0 takes the union, 1900–1979, and mode 1 takes
  // only the core where both exist, 1930–1949.
  struct Case {
    int32_t overlapMode;
    int32_t begin, end;
  } cases[] = {{0, 1900, 1979}, {1, 1930, 1949}};
  for (const auto& c : cases) {
    Preferences().Chrono.ChronoOverlapMode = c.overlapMode;
    TDataStack samples;
    add_series(samples, "A", 1900, ramp(50));
    add_series(samples, "B", 1930, ramp(50, 200));
    TOperationResult result;
    // With no chronology stack and no destination, the new chronology goes into result.DataStack1.
    ASSERT_TRUE(RunChronoJob(samples, {0, 1}, nullptr, result, nullptr, false, -1));
    ASSERT_TRUE(result.DataStack1);
    ASSERT_EQ(result.DataStack1->DataSets.size(), 1u);
    const TDataSet& chrono = *result.DataStack1->DataSets[0];
    EXPECT_EQ(HeaderDateBegin(chrono.Header), c.begin);
    EXPECT_EQ(HeaderDateEnd(chrono.Header), c.end);
    EXPECT_EQ(chrono.DataFormat, dstChrono);
    for (size_t k = 0; k < chrono.Data.size(); ++k) {
      int32_t year = c.begin + static_cast<int32_t>(k);
      EXPECT_EQ(chrono.Data[k].Count, (year >= 1930 && year <= 1949) ? 2 : 1) << year;
    }
    EXPECT_EQ(GetHeaderValue(chrono.Header, "ChronoMemberKeycodes"), "A,B");
    EXPECT_EQ(GetHeaderValue(chrono.Header, "ChronoMemberCount"), "2");
    EXPECT_EQ(GetHeaderValue(chrono.Header, "WaldKante"), "---");
    EXPECT_TRUE(IsDated(chrono.Header));
  }
  EXPECT_TRUE(dialog.Messages.empty());
}

TEST_F(Chrono, MemberChronologyWeighsByItsCountAndTruncates) {
  TDataStack samples, chronos;
  add_series(samples, "T", 1900, {7, 8});
  PDataSet c = add_series(chronos, "C", 1900, {100, 101}, dstChrono, 10);
  c->Data[1].IncEdgeCount = 6;
  c->Data[1].DecEdgeCount = 4;
  SetHeaderInt(c->Header, "ChronoMemberCount", 10);
  TOperationResult result;
  TDataStack dest;
  // Given a destination stack, the job adds the chronology there.
  ASSERT_TRUE(RunChronoJob(samples, {0}, &chronos, result, &dest, false, -1));
  ASSERT_EQ(dest.DataSets.size(), 1u);
  const TDataSet& out = *dest.DataSets[0];
  // (10 * 100 + 7) / 11 = 91.5 -> 91, (10 * 101 + 8) / 11 = 92.5 -> 92 (toward zero)
  EXPECT_EQ(out.Data[0].Value, 91);
  EXPECT_EQ(out.Data[1].Value, 92);
  // The stored member count of 10 plus the one tree.
  EXPECT_EQ(out.Data[0].Count, 11);
  EXPECT_EQ(out.Data[1].IncEdgeCount, 7);  // 6 from the chronology, 1 from the rising tree
  EXPECT_EQ(out.Data[1].DecEdgeCount, 4);
  EXPECT_EQ(GetHeaderValue(out.Header, "ChronoMemberKeycodes"), "C,T");
  EXPECT_EQ(GetHeaderValue(out.Header, "ChronoMemberCount"), "11");
  EXPECT_EQ(chronos.DataSets[0]->Data[0].Value, 100);  // not in place: the source is untouched
}

TEST_F(Chrono, UnchangedValueCountsByTheSignatureMode) {
  // Three equal values 5, 5, 5. In 2001, mode 0 counts a rise, mode 1 counts nothing, and mode 2
  // counts a fall.
  struct Case {
    int32_t mode;
    int32_t inc, dec;
  } cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 0, 1}};
  for (const auto& c : cases) {
    TDataValueArray acc(3);
    std::vector<int64_t> weights(3, 0);
    TDataStack s;
    PDataSet ds = add_series(s, "X", 2000, {5, 5, 5});
    // The accumulator and weights cover three years starting at 2000.
    AddSeriesToChrono(*ds, 2000, acc, weights, c.mode);
    EXPECT_EQ(acc[0].IncEdgeCount + acc[0].DecEdgeCount, 0);  // the first year has no previous value
    EXPECT_EQ(acc[1].IncEdgeCount, c.inc) << c.mode;
    EXPECT_EQ(acc[1].DecEdgeCount, c.dec) << c.mode;
  }
}

TEST_F(Chrono, ValuesOutsideTheRangeStillServeAsPreviousValue) {
  TDataValueArray acc(2);
  std::vector<int64_t> weights(2, 0);
  TDataStack s;
  // The series spans 1999–2001, while the accumulator covers only 2000–2001.
  PDataSet ds = add_series(s, "X", 1999, {1, 9, 3});
  AddSeriesToChrono(*ds, 2000, acc, weights, 1);
  EXPECT_EQ(acc[0].Value, 9);
  EXPECT_EQ(acc[0].IncEdgeCount, 1);  // 1 -> 9, although 1999 lies outside
  // 9 -> 3 in 2001 is a fall.
  EXPECT_EQ(acc[1].DecEdgeCount, 1);
}

TEST_F(Chrono, GapsAreCountedAsRuns) {
  TDataStack samples;
  // Three five-year series ten years apart leave 1905–1909 and 1915–1919 empty, which is the two
  // runs in the warning.
  add_series(samples, "A", 1900, ramp(5));
  add_series(samples, "B", 1910, ramp(5));
  add_series(samples, "C", 1920, ramp(5));
  TOperationResult result;
  // The last argument picks set 1, B, as the header template.
  ASSERT_TRUE(RunChronoJob(samples, {0, 1, 2}, nullptr, result, nullptr, false, 1));
  const TDataSet& out = *result.DataStack1->DataSets[0];
  // Index 7 is the year 1907, inside the first gap.
  EXPECT_EQ(out.Data[7].Value, 0);
  EXPECT_EQ(out.Data[7].Count, 0);
  EXPECT_EQ(out.Keycode, "B");  // the chosen template's header, key code included
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_EQ(dialog.Messages[0].Text, "Chronology B contains 2 interval(s) without any values.");
}

TEST_F(Chrono, MemberCountsAndHalfChronologies) {
  // With this option set, a half chronology stays a half chronology after taking the tree.
  Preferences().Chrono.ChronoHalfToHalf = true;
  TDataStack samples, chronos;
  add_series(samples, "T", 1900, ramp(3));
  PDataSet c1 = add_series(chronos, "C1", 1900, ramp(3), dstHalfChrono);
  SetHeaderInt(c1->Header, "ChronoMemberCount", 12);
  SetHeaderValue(c1->Header, "ChronoMemberKeycodes", "a,b");
  PDataSet c2 = add_series(chronos, "C2", 1900, ramp(3), dstChrono);
  SetHeaderInt(c2->Header, "ChronoMemberCount", 0);
  // In place: each chronology takes the tree.
  TOperationResult result;
  // The in-place flag makes each selected chronology take the tree itself, so no result stack is
  // made.
  ASSERT_TRUE(RunChronoJob(samples, {0}, &chronos, result, nullptr, true, -1));
  EXPECT_FALSE(result.DataStack1);
  EXPECT_EQ(GetHeaderValue(c1->Header, "ChronoMemberCount"), "13");
  EXPECT_EQ(GetHeaderValue(c1->Header, "ChronoMemberKeycodes"), "a,b,T");
  EXPECT_EQ(c1->DataFormat, dstHalfChrono);
  // T rises from 100 to 103 in 1901, but the half chronology records no rise or fall for it.
  EXPECT_EQ(c1->Data[1].IncEdgeCount + c1->Data[1].DecEdgeCount, 0);
  // A stored member count of 0 ends at 2 after the one tree is added.
  EXPECT_EQ(GetHeaderValue(c2->Header, "ChronoMemberCount"), "2");
  EXPECT_EQ(c2->DataFormat, dstChrono);
  EXPECT_TRUE(c1->Changed);
}

TEST_F(Chrono, RefusalsAndErrors) {
  TDataStack samples, chronos;
  chronos.Name = "Data stack 2";
  add_series(samples, "A", 1900, ramp(5));
  PDataSet c = add_series(chronos, "C", 1800, ramp(5));
  TOperationResult result;
  // An empty index list is refused without any message.
  EXPECT_FALSE(RunChronoJob(samples, {}, &chronos, result, nullptr, false, -1));
  EXPECT_TRUE(dialog.Messages.empty());
  c->Selected = false;
  EXPECT_FALSE(RunChronoJob(samples, {0}, &chronos, result, nullptr, false, -1));
  c->Selected = true;
  chronos.Locked = 1;
  // A locked stack refuses the in-place run.
  EXPECT_FALSE(RunChronoJob(samples, {0}, &chronos, result, nullptr, true, -1));
  chronos.Locked = 0;
  Preferences().Chrono.ChronoOverlapMode = 1;
  // A spans 1900–1904 and C spans 1800–1804, so mode 1 finds no common core.
  EXPECT_FALSE(RunChronoJob(samples, {0}, &chronos, result, nullptr, false, -1));
  ASSERT_EQ(dialog.Texts(), (std::vector<std::string>{
                                "Data stack 2 contains no selected data sets.",
                                "Data stack 2 is in use.\nChanging the data stack is not possible.",
                                "Datasets contain no overlapping core."}));
  // The result stack made before the error stays empty.
  ASSERT_TRUE(result.DataStack1);
  EXPECT_TRUE(result.DataStack1->DataSets.empty());
}

TEST_F(Chrono, OutputFileNameAndHeaderEditorHook) {
  Preferences().General.WorkingDirectory = "/data/work";
  TDataStack samples;
  add_series(samples, "A", 1900, ramp(5));
  // The hook runs on the new chronology's header. It is cleared before asserting so other tests
  // run without it.
  SetChronoHeaderEditor([](TDataSet& ds) { SetHeaderValue(ds.Header, "KeyCode", ""); });
  TOperationResult result;
  ASSERT_TRUE(RunChronoJob(samples, {0}, nullptr, result, nullptr, false, -1));
  SetChronoHeaderEditor(nullptr);
  const TDataSet& out = *result.DataStack1->DataSets[0];
  EXPECT_EQ(out.Filename, "/data/work/Chrono.fh");
  // A blanked KeyCode comes back as "unknown".
  EXPECT_EQ(out.Keycode, "unknown");
}

TEST_F(Chrono, MeanCurves) {
  TDataStack s;
  PDataSet a = add_series(s, "A", 1900, {10, 20, 30});
  // B carries Count 3 on every year, which the weighted case uses.
  PDataSet b = add_series(s, "B", 1901, {21, 30, 41}, dstTree, 3);
  struct Case {
    TMeanCurveParams params;
    int32_t begin;
    std::vector<int64_t> values;
    std::vector<int32_t> counts;
    bool dated;
  } cases[] = {
      // (20 + 21) / 2 = 20.5 -> 20 (ties to even), (30 + 30) / 2 = 30
      {{0, 0, 0, 0, 0}, 1900, {10, 20, 30, 41}, {1, 2, 2, 1}, true},
      // weighted by Count: (20 + 3 * 21) / 4 = 20.75 -> 21, (30 + 3 * 30) / 4 = 30
      {{0, 1, 1, 0, 0}, 1901, {21, 30}, {4, 4}, true},
      // undated, by position: (10 + 21) / 2 = 15.5 -> 16, 25, 35.5 -> 36
      {{1, 0, 0, 0, 0}, 1, {16, 25, 36}, {2, 2, 2}, false},
      // set interval reaching before the data
      {{0, 0, 2, 1899, 1900}, 1899, {0, 10}, {0, 1}, true},
  };
  for (const auto& c : cases) {
    // Each case builds into a fresh set made from A.
    auto out = MakeDataSet(a);
    ASSERT_TRUE(BuildMeanCurve({a, b}, *out, c.params));
    EXPECT_EQ(HeaderDateBegin(out->Header), c.begin);
    std::vector<int64_t> values;
    std::vector<int32_t> counts;
    for (const auto& v : out->Data) {
      values.push_back(v.Value);
      counts.push_back(v.Count);
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(IsDated(out->Header), c.dated);
    EXPECT_EQ(out->DataFormat, dstHalfChrono);
    EXPECT_EQ(GetHeaderValue(out->Header, "SeriesType"), "Mean curve");
  }
  // Only the set-interval case has an empty year.
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Average of dataset A contains 1 interval(s) without any data.");
}

TEST_F(Chrono, MeanCurveEdgeCases) {
  TDataStack s;
  PDataSet a = add_series(s, "A", 1900, {10, 20, 30});
  PDataSet b = add_series(s, "B", 1950, {5, 6});
  SetHeaderValue(a->Header, "Pith", "P");
  // B's first ring is counted as two rings after the pith when the curve is aligned on the pith.
  SetHeaderInt(b->Header, "MissingRingsBefore", 2);
  // One set reproduces itself with Count 1.
  auto single = MakeDataSet(a);
  ASSERT_TRUE(BuildMeanCurve({a}, *single, {}));
  EXPECT_EQ(single->Data.size(), 3u);
  EXPECT_EQ(single->Data[2].Value, 30);
  EXPECT_EQ(single->Data[2].Count, 1);
  // Pith-aligned: b's first ring sits two rings after the pith.
  auto pith = MakeDataSet(a);
  ASSERT_TRUE(BuildMeanCurve({a, b}, *pith, {2, 0, 0, 0, 0}));
  ASSERT_EQ(pith->Data.size(), 4u);
  EXPECT_EQ(pith->Data[2].Value, 18);  // (30 + 5) / 2 = 17.5 -> 18
  EXPECT_EQ(pith->Data[3].Value, 6);
  EXPECT_FALSE(IsDated(pith->Header));
  auto bad = MakeDataSet(a);
  EXPECT_FALSE(BuildMeanCurve({a, b}, *bad, {2, 0, 1, 0, 0}));
  EXPECT_FALSE(BuildMeanCurve({a, b}, *bad, {0, 0, 1, 0, 0}));  // no common interval
  EXPECT_EQ(dialog.Texts(), (std::vector<std::string>{"Only max range is currently supported!",
                                                      "Average of dataset A contains no overlapping area!"}));
}

TEST_F(Chrono, MeanCurveOfPairsAsksWhenCountsDiffer) {
  TDataStack s1, s2, dest;
  add_series(s1, "A", 1900, {10});
  add_series(s1, "B", 1900, {20});
  add_series(s2, "C", 1900, {30});
  // The answers are used in order: Cancel for the first call, OK for the second.
  dialog.Answers = {TDialogAnswer::Cancel, TDialogAnswer::OK};
  std::vector<PDataSet> a{s1.DataSets[0], s1.DataSets[1]}, b{s2.DataSets[0]};
  EXPECT_FALSE(RunMeanCurveTwoStacks(a, b, &dest, {}));
  EXPECT_TRUE(dest.DataSets.empty());
  EXPECT_TRUE(RunMeanCurveTwoStacks(a, b, &dest, {}));
  ASSERT_EQ(dest.DataSets.size(), 1u);
  // Only A is paired with C: (10 + 30) / 2 = 20, and B is dropped.
  EXPECT_EQ(dest.DataSets[0]->Data[0].Value, 20);
  EXPECT_EQ(dialog.Messages[0].Text, "Number of datasets differs.\nTaking only the first 1 selected datsets.");
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::OkCancel);
}
