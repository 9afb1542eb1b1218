/*
 * Unit tests for the cross-date measures and for the comparisons built on them. The low-level
 * functions turn a series into slope signs or relative series and score two windows by
 * Gleichlaeufigkeit, signature agreement, t-value and cross-date index. A series is first prepared
 * as a source, optionally taking a dated sample out of a chronology. It is then compared at one
 * index pair, at one date or shift, or at every position under the overlap, date and threshold
 * options. The fixture resets the global settings before and after every test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

// Settings are global: every test starts from the defaults and leaves them so.
struct CrossDateMeasures : ::testing::Test {
  void SetUp() override { ResetPreferences(); }
  void TearDown() override { ResetPreferences(); }
};

// Builds an undated tree series starting at 0 by default; every value has count 1.
std::unique_ptr<TDataSet> Series(const std::string& key, const IntSeries& values,
                                 TDataSetFormat format = dstTree, int dateBegin = 0,
                                 bool dated = false) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  for (int32_t v : values) {
    TDataValue dv;
    dv.Value = v;
    dv.Count = 1;
    ds->Data.push_back(dv);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), dateBegin);
  SetDated(ds->Header, dated);
  return ds;
}

// n values between 100 and 299 from a fixed recurrence, the same for the same seed.
IntSeries Wiggle(int n, int seed) {
  IntSeries v;
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v.push_back(100 + static_cast<int32_t>((x >> 16) % 200));
  }
  return v;
}

}  // namespace

TEST_F(CrossDateMeasures, SeriesTransforms) {
  // The first sign is 0, then each step's direction: 5 to 7 is 1, 7 to 7 is 0, 7 to 2 is -1.
  EXPECT_EQ(SlopeSigns({5, 7, 7, 2}), (IntSeries{0, 1, 0, -1}));
  EXPECT_EQ(SlopeSigns({}), IntSeries{});
  // Window of 5 clipped at the ends: element 0 = 100*10*3/(10+20+30).
  EXPECT_EQ(BailliePilcherSeries({10, 20, 30, 40, 50}), (IntSeries{50, 80, 100, 114, 125}));
  // The last value's clipped window is 0, 0, 7, with mean 7/3, so it becomes 100*7*3/7 = 300.
  EXPECT_EQ(BailliePilcherSeries({0, 0, 7}), (IntSeries{0, 0, 300}));
  EXPECT_EQ(BailliePilcherSeries({0, 0, 0}), (IntSeries{0, 0, 0}));  // sum 0: the value itself
  // Expected values follow 100*log10 of successive ratios: 1000/100 gives 100 and 10/1000 gives
  // -200, with as many values out as in; a zero value gives all zeros.
  EXPECT_EQ(HollsteinSeries({100, 1000, 10}), (IntSeries{100, -200, -200}));
  EXPECT_EQ(HollsteinSeries({100, 0, 10}), (IntSeries{0, 0, 0}));
  EXPECT_EQ(HollsteinSeries({5}), (IntSeries{0}));
}

TEST_F(CrossDateMeasures, GlkAndItsSignificance) {
  struct Case {
    IntSeries a, b;
    double glk;
  } cases[] = {
      {{1, 1, -1, -1}, {1, 1, -1, -1}, 100},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 100},   // both flat
      {{0, 0, 0, 0}, {1, -1, 1, 1}, 50},   // one flat
      {{1, 1, 1, 1}, {-1, -1, -1, -1}, 0},
      {{1, -1, 0, 1}, {1, 1, 1, 1}, 62.5},
  };
  // A step counts 1 when both slopes agree, 0.5 when exactly one is flat, and 0 otherwise: in the
  // last case 1+0+0.5+1 = 2.5 of 4 gives 62.5.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(GlkPercent(c.a, 0, c.b, 0, 4), c.glk);
  EXPECT_EQ(GlkPercent({1}, 0, {1}, 0, 0), 0);

  struct Sig {
    double glk;
    int32_t level;
  } sig[] = {{58.2, 0}, {58.225, 1}, {61.62, 1}, {61.63, 2}, {65.44, 2}, {65.45, 3}, {100, 3}};
  // For n = 100 the level rises just above Glk 58.2, 61.62 and 65.44; with n = 0 it is always 0.
  for (auto s : sig) EXPECT_EQ(GlkSignificance(s.glk, 100), s.level) << s.glk;
  EXPECT_EQ(GlkSignificance(100, 0), 0);
}

TEST_F(CrossDateMeasures, SignatureGlkAndChronoSignatures) {
  int32_t agree = -1, counted = -1;
  // One agreement among three counted positions gives 100/3; agree and counted are returned
  // through the out parameters.
  EXPECT_DOUBLE_EQ(SignatureGlkPercent({1, -1, 1, 0}, 0, {1, 1, 0, -1}, 0, 4, agree, counted),
                   100.0 / 3);
  EXPECT_EQ(agree, 1);
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(SignatureGlkPercent({1, 1}, 0, {0, 0}, 0, 2, agree, counted), 0);
  EXPECT_EQ(SignatureGlkPercent({1}, 0, {1}, 0, 1, agree, counted), 0);  // n < 2
  // count, inc, dec with density 4 and 75 %.
  EXPECT_EQ(ChronoSignature({4, 4, 4, 3, 8, 8}, {3, 1, 2, 3, 6, 4}, {1, 3, 2, 0, 2, 4}, 4, 75),
            (IntSeries{1, -1, 0, 0, 1, 0}));
}

TEST_F(CrossDateMeasures, TValueAndCrossDateIndex) {
  // Perfect correlation is expected as 100, and a flat series as 0.
  EXPECT_EQ(TValueOfWindows({1, 2, 3}, 0, {2, 4, 6}, 0, 3), 100);  // r = 1
  EXPECT_EQ(TValueOfWindows({1, 2, 3}, 0, {5, 5, 5}, 0, 3), 0);
  EXPECT_EQ(TValueOfWindows({1}, 0, {1}, 0, 0), 0);
  // r = 0.8 over 4 values: 0.8 * sqrt(2 / 0.36).
  EXPECT_NEAR(TValueOfWindows({1, 2, 3, 4}, 0, {1, 3, 2, 4}, 0, 4), 0.8 * std::sqrt(2 / 0.36), 1e-9);

  EXPECT_EQ(CrossDateIndexOf(100, 0, 0, 0, 0, 0, false, false, 50, 50, 100, 100, 10), 1000);
  // Half overlap: (60 - 50 + 50 * sqrt(0.25)) * 5 / 2 / 10 = 8.75 -> 9.
  EXPECT_EQ(CrossDateIndexOf(60, 0, 0, 0, 0, 0, false, false, 25, 100, 4, 1, 10), 9);
  EXPECT_EQ(CrossDateIndexOf(0, 0, 0, 0, 0, 0, false, false, 1, 100, 10, 10, 10), 0);  // negative
  // Reference chronology with more than 10 counted signatures: Glk and SGlk averaged.
  EXPECT_EQ(CrossDateIndexOf(60, 80, 0, 0, 5, 11, false, true, 100, 100, 10, 10, 10), 70);
  // With exactly ten counted signatures, not more than ten, only the Glk of 60 counts.
  EXPECT_EQ(CrossDateIndexOf(60, 80, 0, 0, 5, 10, false, true, 100, 100, 10, 10, 10), 60);
}

TEST_F(CrossDateMeasures, IdenticalSeriesMatchPerfectly) {
  const IntSeries v = Wiggle(60, 1);
  auto a = Series("A", v), b = Series("B", v);
  TCrossDateResultValue r;
  // Sample and reference are compared at their first values; the positions are expected one-based,
  // 1 to 60.
  ASSERT_TRUE(CompareDataSetsAtIndices(a.get(), b.get(), 0, 0, 1000, true, r));
  EXPECT_EQ(r.Overlap, 60);
  EXPECT_DOUBLE_EQ(r.Gleichlaeufigkeit, 100);
  EXPECT_EQ(r.GleichlaeufigkeitSignificanceLevel, 3);
  EXPECT_NEAR(r.CrossCorrelation, 100, 1e-9);
  EXPECT_EQ(r.TValue, 100);
  EXPECT_EQ(r.TValueBailliePilcher, 100);
  EXPECT_EQ(r.TValueHollstein, 100);
  EXPECT_EQ(r.CrossDateIndex, 1000);
  EXPECT_EQ(r.SampleHeader, "A");
  EXPECT_EQ(r.ReferenceHeader, "B");
  EXPECT_EQ(r.PositionLeft, 1);
  EXPECT_EQ(r.PositionRight, 60);
}

TEST_F(CrossDateMeasures, CompareAtIndicesPositionsAndEmptyOverlap) {
  auto s = PrepareCrossDateSource(Series("S", {1, 2, 3, 4}).release());
  auto ref = Series("R", {5, 6, 7, 8, 9, 10});
  auto r = PrepareCrossDateSource(ref.get());
  // own takes the sample's data set so it is freed at the end of the test; ref keeps its own.
  std::unique_ptr<TDataSet> own(s.DataSet);
  TCrossDateResultValue res;
  struct Case {
    int32_t p, q, max;
    bool relative;
    bool ok;
    int32_t pos, left, right, overlap;
  } cases[] = {
      {0, 2, 99, true, true, 2, 3, 6, 4},
      // Sample starts two values before the reference; the right position counts the
      // overlap from the sample's first value.
      {2, 0, 99, true, true, -2, -2, -1, 2},
      {0, 0, 3, false, true, 0, 1, 3, 3},      // overlap cut by the maximum
      {0, 6, 99, true, false, 6, 7, 6, 0},     // nothing overlaps
      {4, 0, 99, false, false, 0, 1, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAtIndices(s, r, c.p, c.q, c.max, c.relative, res), c.ok) << c.p << "/" << c.q;
    EXPECT_EQ(res.Position, c.pos);
    EXPECT_EQ(res.PositionLeft, c.left);
    EXPECT_EQ(res.PositionRight, c.right);
    EXPECT_EQ(res.Overlap, c.overlap);
    if (!c.ok) {
      EXPECT_EQ(res.Gleichlaeufigkeit, 0);
    }
  }
  // One value: no intervals, no correlation.
  auto one = PrepareCrossDateSource(Series("O", {5}).release());
  std::unique_ptr<TDataSet> ownOne(one.DataSet);
  // The single value lies on reference index 3, giving overlap 1 but no interval for Glk or
  // correlation.
  ASSERT_TRUE(CompareAtIndices(one, r, 0, 3, 99, true, res));
  EXPECT_EQ(res.Overlap, 1);
  EXPECT_EQ(res.Gleichlaeufigkeit, 0);
  EXPECT_EQ(res.GleichlaeufigkeitSignificanceLevel, 0);
  EXPECT_EQ(res.TValue, 0);
}

TEST_F(CrossDateMeasures, CompareAtDateInShiftAndEndDateMode) {
  auto sample = Series("S", {3, 1, 4}, dstTree, 1999);
  auto ref = Series("R", {1, 2, 3, 4, 5, 6, 7, 8}, dstTree, 2000);
  auto s = PrepareCrossDateSource(sample.get());
  auto r = PrepareCrossDateSource(ref.get());
  TCrossDateResultValue res;
  // Shift 0: begins one value before the reference.
  ASSERT_TRUE(CompareAtDate(s, r, 0, false, res));
  EXPECT_EQ(res.PositionLeft, -1);
  EXPECT_EQ(res.PositionRight, 2);
  EXPECT_EQ(res.Overlap, 2);
  EXPECT_EQ(res.DateBegin, 1999);
  EXPECT_EQ(res.DateEnd, 2001);
  // End date 2007: last sample value on the last reference value.
  ASSERT_TRUE(CompareAtDate(s, r, 2007, true, res));
  EXPECT_EQ(res.Position, 2007);
  EXPECT_EQ(res.PositionLeft, 6);
  EXPECT_EQ(res.PositionRight, 8);
  EXPECT_EQ(res.Overlap, 3);
  // Far outside: invalid, zero overlap, dates still filled.
  EXPECT_FALSE(CompareAtDate(s, r, -10, false, res));
  EXPECT_EQ(res.Overlap, 0);
  EXPECT_EQ(res.DateBegin, 1989);
  EXPECT_EQ(res.CrossDateIndex, 0);
}

TEST_F(CrossDateMeasures, SampleIsTakenOutOfADatedChronology) {
  auto sample = Series("S", {10, 20, 20}, dstTree, 2001, true);
  auto chrono = Series("C", {100, 100, 100, 100}, dstChrono, 2000, true);
  // Counts 3, 1, 2, 5; rises and falls per year.
  const int32_t counts[] = {3, 1, 2, 5}, inc[] = {0, 1, 2, 3}, dec[] = {0, 0, 0, 2};
  for (int i = 0; i < 4; ++i) {
    chrono->Data[i].Count = counts[i];
    chrono->Data[i].IncEdgeCount = inc[i];
    chrono->Data[i].DecEdgeCount = dec[i];
  }
  Preferences().Chrono.ChronoSignatureMode = 2;  // a flat step counts as falling
  TCrossDateSource src = PrepareCrossDateSource(chrono.get(), sample.get());
  // 2001: count 1 -> everything 0. 2002: (2*100 - 20) / 1. 2003: (5*100 - 20) / 4.
  EXPECT_EQ(src.Values, (IntSeries{100, 0, 180, 120}));
  EXPECT_EQ(src.Count, (IntSeries{3, 0, 1, 4}));
  EXPECT_EQ(src.Increasing, (IntSeries{0, 0, 1, 3}));  // 2002: rise 10 -> 20
  EXPECT_EQ(src.Decreasing, (IntSeries{0, 0, 0, 1}));  // 2003: flat, counted as falling
  EXPECT_TRUE(src.IsChrono);
  EXPECT_EQ(src.SignatureSlope.size(), 4u);
  // Undated sample: nothing is taken out.
  SetDated(sample->Header, false);
  EXPECT_EQ(PrepareCrossDateSource(chrono.get(), sample.get()).Values,
            (IntSeries{100, 100, 100, 100}));
  ClearCrossDateSource(src);
  EXPECT_EQ(src.DataSet, nullptr);
  EXPECT_TRUE(src.Values.empty());
}

TEST_F(CrossDateMeasures, AllPositionsNumberingOverlapLimitsAndDates) {
  auto sample = Series("S", Wiggle(5, 2));
  auto ref = Series("R", Wiggle(7, 3), dstTree, 1000);
  TCrossDateOptions& o = Preferences().CrossDate;
  o.MinLeftOverlap = 1;
  o.MinRightOverlap = 1;
  o.MatchConditions = 1;
  o.MinGleichlaeufigkeit = 0;  // every position passes the Glk test
  TCrossDateData d;
  // With minimum overlaps of 1, a 5-value sample and a 7-value reference meet at 5+7-1 = 11
  // positions; position 0 puts the sample's last value on the reference's first, 1000, so it
  // begins in 996.
  ASSERT_EQ(CompareAllPositions(d, sample.get(), ref.get(), false), 11);
  EXPECT_EQ(d[0].Position, 0);
  EXPECT_EQ(d[0].PositionLeft, -4);
  EXPECT_EQ(d[0].PositionRight, 1);
  EXPECT_EQ(d[0].Overlap, 1);
  EXPECT_EQ(d[0].DateBegin, 996);
  EXPECT_EQ(d[0].DateEnd, 1000);
  EXPECT_EQ(d[4].PositionLeft, 1);
  EXPECT_EQ(d[4].Overlap, 5);
  EXPECT_EQ(d[10].PositionLeft, 7);
  EXPECT_EQ(d[10].PositionRight, 11);
  EXPECT_EQ(d[10].Overlap, 1);

  // Left and right minimum overlap; with MinEachOverlap off the left one serves both ends.
  struct Case {
    int32_t left, right;
    bool each;
    int32_t first, count;
  } cases[] = {{3, 1, true, 2, 9}, {3, 5, true, 2, 5}, {3, 5, false, 2, 7}, {6, 1, true, 0, 0}};
  for (const auto& c : cases) {
    o.MinLeftOverlap = c.left;
    o.MinRightOverlap = c.right;
    o.MinEachOverlap = c.each;
    ASSERT_EQ(CompareAllPositions(d, sample.get(), ref.get(), false), c.count) << c.left << c.right;
    if (c.count) {
      EXPECT_EQ(d[0].Position, c.first);
    }
  }
  o.MinLeftOverlap = o.MinRightOverlap = 1;
  // Position p begins in 996+p and ends in 1000+p; begin years 998 to 1001 and end years up to
  // 1004 leave p 2, 3 and 4.
  o.RestrictDateBegin = true;
  o.MinDateBegin = 998;
  o.MaxDateBegin = 1001;
  o.RestrictDateEnd = true;
  o.MinDateEnd = 0;
  o.MaxDateEnd = 1004;
  d.resize(2);
  // Appends after what is there.
  ASSERT_EQ(CompareAllPositions(d, sample.get(), ref.get(), true), 3);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[2].DateBegin, 998);
  EXPECT_EQ(d[4].DateBegin, 1000);
}

TEST_F(CrossDateMeasures, ThresholdsInAndOrMode) {
  const IntSeries ref = Wiggle(80, 4);
  // The sample is reference values 20 to 59, so the true position puts it on one-based reference
  // value 21.
  const IntSeries sv(ref.begin() + 20, ref.begin() + 60);
  auto sample = Series("S", sv);
  auto reference = Series("R", ref);
  TCrossDateOptions& o = Preferences().CrossDate;
  o.MinLeftOverlap = o.MinRightOverlap = 20;
  TCrossDateData d;
  // AND: the true position is the only one to pass every test.
  o.MatchConditions = 0;
  o.MinGleichlaeufigkeit = 90;
  o.MinTValue = 8;
  o.MinCrossCorrelation = 0.9;
  o.MinValueDateIndex = 500;
  ASSERT_EQ(CompareAllPositions(d, sample.get(), reference.get(), false), 1);
  EXPECT_EQ(d[0].PositionLeft, 21);
  EXPECT_GT(d[0].CrossDateIndex, 500);
  // An impossible last threshold rejects every position in AND mode.
  o.MinValueDateIndex = 2000;
  EXPECT_EQ(CompareAllPositions(d, sample.get(), reference.get(), false), 0);
  // OR: one passed test is enough; the impossible CDI does not matter.
  o.MatchConditions = 1;
  ASSERT_EQ(CompareAllPositions(d, sample.get(), reference.get(), false), 1);
  EXPECT_EQ(d[0].PositionLeft, 21);
  // OR with a Glk threshold every position meets: all positions, every measure computed.
  o.MinGleichlaeufigkeit = 0;
  const int32_t all = CompareAllPositions(d, sample.get(), reference.get(), false);
  // 40+80-1 = 119 positions, less 19 at each end where the overlap stays below 20, gives 81.
  EXPECT_EQ(all, 40 + 80 - 1 - 19 - 19);
  int32_t withTv = 0;
  // Most positions are expected to get a positive Hollstein t-value, showing the measures are
  // computed even for positions that pass only the Glk test.
  for (const auto& r : d) withTv += r.TValueHollstein > 0;
  EXPECT_GT(withTv, all / 2);
}
