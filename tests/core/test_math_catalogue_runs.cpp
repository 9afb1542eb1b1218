// Every offered operation of the catalogue on a tree series, a half chronology and a
// chronology: no crash, and results whose length and end date follow the runner's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/UserDialog.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Groups operations by what their result should look like in length and dates.
enum class TRule { PerSeries, Pairwise, Concat, Sum, Histogram, Trend, Standardise, Copy, Split, Module };

// The module set is checked first, so its ids stay out of the ranges below; for example, 1502
// falls in 1500 to 1503 and is Standardise, while 1510 is Module. 1104 is matched after the Copy
// range and is handled like the pairwise operations.
TRule RuleOf(int32_t id) {
  static const std::set<int32_t> module = {650, 651, 652, 653, 654, 702, 703, 704, 705, 802, 900, 901, 1300, 1400, 1510,
                                           1520, 1521, 1522, 1523};
  if (module.count(id)) return TRule::Module;  // computed by modules of their own
  if (id >= 100 && id <= 103) return TRule::Pairwise;
  if (id == 2) return TRule::Concat;
  if (id == 4 || id == 5) return TRule::Sum;
  if (id == 3) return TRule::Histogram;
  if (id == 800 || id == 801) return TRule::Trend;
  if (id >= 1500 && id <= 1503) return TRule::Standardise;
  if (id >= 1200 && id <= 1203) return TRule::Copy;
  if (id == 1104) return TRule::Pairwise;  // early and late wood over the union of their years
  if (id == 1103) return TRule::Split;
  return TRule::PerSeries;
}

// Gives three series: Tree with 12 values from 1900 + shift, Half with 10 from 1905 + shift, and
// Chrono with 15 from 1895 + shift. With shift 0 they cover 1900–1911, 1905–1914 and 1895–1909.
// Only the chronologies get counts, alternating 3 and 4; only Chrono gets edge counts, 1 and 2.
void Fill(TDataStack& s, int32_t shift) {
  PDataSet tree = AddSeries(s, "Tree", 1900 + shift, {120, 80, 95, 130, 60, 70, 88, 101, 99, 140, 75, 66});
  // The fourth tree value carries a flag, so operations meet flagged data.
  tree->Data[3].Flags = "x";
  PDataSet half = AddSeries(s, "Half", 1905 + shift, {50, 52, 49, 60, 61, 58, 40, 45, 47, 55}, dstHalfChrono);
  PDataSet chrono =
      AddSeries(s, "Chrono", 1895 + shift, {100, 110, 90, 95, 105, 120, 80, 85, 99, 101, 97, 102, 108, 111, 93}, dstChrono);
  for (PDataSet ds : {half, chrono})
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      ds->Data[i].Count = 3 + static_cast<int32_t>(i % 2);
      ds->Data[i].IncEdgeCount = ds->DataFormat == dstChrono ? 1 : 0;
      ds->Data[i].DecEdgeCount = ds->DataFormat == dstChrono ? 2 : 0;
    }
  SetHeaderValue(tree->Header, "SeriesStart", "Earlywood");
}

// Finds the first source whose key code begins the output's key, so derived keys that start with
// "Tree" map back to the Tree series.
const TDataSet* SourceFor(const TDataStack& s, const std::string& key) {
  for (PDataSet ds : s.DataSets)
    if (key.rfind(ds->Keycode, 0) == 0) return ds;
  return nullptr;
}

}  // namespace

// One test per catalogue position, from 0 to MathFunctionCount - 1.
class CatalogueRun : public ::testing::TestWithParam<int32_t> {};

TEST_P(CatalogueRun, ResultFollowsRunnerRule) {
  auto entry = GetMathFunction(GetParam());
  if (!IsMathFunctionOffered(entry)) GTEST_SKIP() << entry.Name << " is not offered";
  const int32_t id = entry.MathID;
  TDataStack s1, s2;
  Fill(s1, 0);
  Fill(s2, 3);
  // Works on a copy of the parameters, because the catalogue's block is shared and the change for
  // 801 would otherwise outlive this test.
  TVESKMathFunctionParams params = entry.Params ? *entry.Params : TVESKMathFunctionParams{};
  if (id == 801) params.List1.Index = 2;  // a fitted line over the longest series
  // For 1104, stack 1 is marked as earlywood and stack 2 as latewood, so the pair can be combined.
  if (id == 1104) {
    for (PDataSet ds : s1.DataSets) SetHeaderValue(ds->Header, "DataType", "Earlywood");
    for (PDataSet ds : s2.DataSets) SetHeaderValue(ds->Header, "DataType", "Latewood");
  }
  TScriptedDialog dlg;
  // Every question an operation asks is answered Yes, so none of them stops the run.
  dlg.DefaultAnswer = TDialogAnswer::Yes;
  TUserDialogScope scope(&dlg);
  TOperationResult r;
  // The second stack goes in only for operations with two sources.
  auto args = ArgsFor(id, s1, r, entry.Params ? &params : nullptr, entry.Sources >= 2 ? &s2 : nullptr);
  const bool ok = RunMathOperation(args);
  const TRule rule = RuleOf(id);
  // Module operations only need to finish, so their result is not checked here.
  if (rule == TRule::Module) return;  // runs without a crash; what it computes is tested with its module
  ASSERT_TRUE(ok) << id << " " << entry.Name;
  EXPECT_EQ(r.OK, ok);
  ASSERT_TRUE(r.DataStack1) << id;
  const auto& out = r.DataStack1->DataSets;
  for (PDataSet ds : out) {
    // Every output must keep its header length and data format in step with its data.
    EXPECT_EQ(HeaderLength(ds->Header), ds->Data.size()) << id << " " << ds->Keycode;
    EXPECT_EQ(ds->DataFormat, HeaderDataFormat(ds->Header)) << id;
  }
  switch (rule) {
    case TRule::Copy:
      EXPECT_EQ(out.Count(), 3) << id;
      // 1200 and 1201 leave source stack 1 empty; 1202 and 1203 leave its three sets in place.
      EXPECT_EQ(s1.DataSets.Count(), id <= 1201 ? 0 : 3) << id;
      break;
    case TRule::PerSeries:
    case TRule::Split:
      // A split must give at least one set, and a per-series operation one per source. Each output
      // must map back to its source, be no longer than it, and keep its end year.
      EXPECT_GE(out.Count(), rule == TRule::Split ? 1 : 3) << id;
      for (PDataSet ds : out) {
        const TDataSet* src = SourceFor(s1, ds->Keycode);
        ASSERT_NE(src, nullptr) << id << " " << ds->Keycode;
        EXPECT_LE(ds->Data.size(), src->Data.size()) << id << " " << ds->Keycode;
        EXPECT_EQ(HeaderDateEnd(ds->Header), HeaderDateEnd(src->Header)) << id << " " << ds->Keycode;
      }
      break;
    case TRule::Pairwise:
    case TRule::Concat:
      ASSERT_EQ(out.Count(), 3) << id;
      for (int k = 0; k < 3; ++k) {
        const TDataSet& a = *s1.DataSets[static_cast<size_t>(k)];
        const TDataSet& b = *s2.DataSets[static_cast<size_t>(k)];
        // A concatenation has both lengths summed. A pairwise result spans from a's begin to b's
        // end; for Tree that is 1914 - 1900 + 1 = 15 years, ending where b ends.
        size_t expected = rule == TRule::Concat ? a.Data.size() + b.Data.size()
                                                : static_cast<size_t>(HeaderDateEnd(b.Header) - HeaderDateBegin(a.Header) + 1);
        EXPECT_EQ(out[static_cast<size_t>(k)]->Data.size(), expected) << id;
        EXPECT_EQ(HeaderDateEnd(out[static_cast<size_t>(k)]->Header), HeaderDateEnd(b.Header)) << id;
      }
      break;
    case TRule::Sum:
      ASSERT_GE(out.Count(), 1) << id;
      for (PDataSet ds : out) {
        // The results cover the whole of stack 1: from Chrono's begin in 1895 to Half's end in
        // 1914.
        EXPECT_EQ(HeaderDateBegin(ds->Header), 1895) << id;
        EXPECT_EQ(HeaderDateEnd(ds->Header), 1914) << id;
      }
      break;
    case TRule::Histogram:
      ASSERT_EQ(out.Count(), 3) << id;
      for (PDataSet ds : out) {
        EXPECT_GE(HeaderDateEnd(ds->Header), 1);
        EXPECT_EQ(ds->DataFormat, dstTree);
      }
      break;
    case TRule::Trend: {
      ASSERT_TRUE(r.DataStack2) << id;
      ASSERT_EQ(r.DataStack2->DataSets.Count(), 3);
      for (int k = 0; k < 3; ++k) {
        const TDataSet& src = *s1.DataSets[static_cast<size_t>(k)];
        for (const auto* stack : {r.DataStack1.get(), r.DataStack2.get()}) {
          const TDataSet& ds = *stack->DataSets[static_cast<size_t>(k)];
          EXPECT_EQ(HeaderDateBegin(ds.Header), HeaderDateBegin(src.Header)) << id;
          // 800 keeps each source's length. 801, with List1 index 2, gives 15 values, the length
          // of Chrono, the longest series in stack 1.
          EXPECT_EQ(ds.Data.size(), id == 800 ? src.Data.size() : 15u) << id;
        }
      }
      break;
    }
    case TRule::Standardise:
      // Curves and indices over the source's years, one of each per source.
      ASSERT_TRUE(r.DataStack2) << id;
      for (const auto* stack : {r.DataStack1.get(), r.DataStack2.get()}) {
        ASSERT_EQ(stack->DataSets.Count(), 3) << id;
        for (int k = 0; k < 3; ++k) {
          const TDataSet& src = *s1.DataSets[static_cast<size_t>(k)];
          const TDataSet& ds = *stack->DataSets[static_cast<size_t>(k)];
          EXPECT_EQ(ds.Data.size(), src.Data.size()) << id;
          EXPECT_EQ(HeaderDateBegin(ds.Header), HeaderDateBegin(src.Header)) << id;
        }
      }
      break;
    case TRule::Module: break;
  }
}

// Tests are named by position and id, and a negative id marks an entry that is not offered.
INSTANTIATE_TEST_SUITE_P(AllEntries, CatalogueRun, ::testing::Range(0, MathFunctionCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           const int32_t id = GetMathFunction(info.param).MathID;
                           return "Pos" + std::to_string(info.param) + "_" +
                                  (id < 0 ? std::string("NotOffered") : "Id" + std::to_string(id));
                         });

// Degenerate series: an empty set and one of a single value go through every operation
// without a crash.
TEST(CatalogueRunDegenerate, EmptyAndSingleValueSeries) {
  // Stack 1 holds the empty series first and stack 2 holds it second, so both orders reach
  // two-source operations.
  for (int32_t i = 0; i < MathFunctionCount; ++i) {
    auto entry = GetMathFunction(i);
    if (!IsMathFunctionOffered(entry)) continue;
    TDataStack s1, s2;
    AddSeries(s1, "Empty", 1900, {});
    AddSeries(s1, "One", 1900, {7});
    AddSeries(s2, "One", 1900, {3});
    AddSeries(s2, "Empty", 1900, {});
    TVESKMathFunctionParams params = entry.Params ? *entry.Params : TVESKMathFunctionParams{};
    TScriptedDialog dlg;
    dlg.DefaultAnswer = TDialogAnswer::Yes;
    TUserDialogScope scope(&dlg);
    TOperationResult r;
    // The return value is ignored; only what lands in the result stacks is checked.
    RunMathOperation(ArgsFor(entry.MathID, s1, r, entry.Params ? &params : nullptr, &s2));
    // The autocorrelation function has one value per lag, whatever the series' length.
    if (entry.MathID == 653) continue;
    for (const auto* stack : {r.DataStack1.get(), r.DataStack2.get()}) {
      if (!stack) continue;
      // Neither result stack may hold a set longer than two values.
      for (PDataSet ds : stack->DataSets) EXPECT_LE(ds->Data.size(), 2u) << entry.MathID;
    }
  }
}
