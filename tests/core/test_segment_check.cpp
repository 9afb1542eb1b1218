/*
 * Tests the segment check, which correlates a sample with a reference in overlapping segments and
 * reports each segment's best shift, correlation and pair count. Further tests cover cutting a
 * segment to the overlap, removing a sample from a mean reference, clamping parameters, and the
 * fixed-width report lines. Series come from fixed seeds so results repeat exactly.
 */
#include <gtest/gtest.h>

#include <random>

#include "math/VESKCofechaMath.h"
#include "model/VESKHeaderKeys.h"
#include "test_math_support.h"

using namespace vesk;

namespace {

// Returns uniform integers from 50 to 250; the same seed always gives the same series.
std::vector<int64_t> noise_series(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(50, 250);
  std::vector<int64_t> v;
  for (int i = 0; i < n; ++i) v.push_back(dist(gen));
  return v;
}

}  // namespace

TEST(SegmentCheck, IdenticalStretchGivesShiftZeroAndFullCorrelationInEverySegment) {
  auto ref = noise_series(100, 7);
  TDataStack samples, refs;
  test::AddSeries(refs, "REF", 1900, ref);
  test::AddSeries(samples, "S", 1900, ref);
  TSegmentCheckParams p;
  p.TakeOutSample = 1;
  // Sample and reference are identical, so every segment must peak at shift 0 with correlation 1
  // and a full 50 pairs.
  auto res = BuildSegmentCheck(samples, {0}, refs, {0}, p);
  ASSERT_EQ(res->Data.size(), 1u);
  const auto& r = res->Data[0];
  EXPECT_NEAR(r.Correlation, 1.0, 1e-12);
  EXPECT_EQ(r.Points, 100);
  // 1900-1949, 1925-1974, 1950-1999 and 1975-2024 (cut by the data to 25 pairs, below 30).
  ASSERT_EQ(r.Interval.size(), 3u);
  int32_t begins[] = {1900, 1925, 1950};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r.Interval[k].CorrelationBegin, begins[k]);
    EXPECT_EQ(r.Interval[k].CorrelationEnd, begins[k] + 49);
    EXPECT_EQ(r.Interval[k].BestShift, 0);
    EXPECT_NEAR(r.Interval[k].BestCorrelation, 1.0, 1e-12);
    EXPECT_EQ(r.Interval[k].BestPoints, 50);
  }
  // The line shows both keys, the interval, shift, overlap, %CC of 100, and the sample's first and
  // last year.
  EXPECT_EQ(FormatSegmentLine(r, r.Interval[0]), "S        REF       [  1900,  1949]      0    50  100   1900   1999 ");

  p.MinOverlap = 20;  // now the cut last segment counts too
  auto more = BuildSegmentCheck(samples, {0}, refs, {0}, p);
  ASSERT_EQ(more->Data[0].Interval.size(), 4u);
  EXPECT_EQ(more->Data[0].Interval[3].CorrelationBegin, 1975);
  EXPECT_EQ(more->Data[0].Interval[3].BestPoints, 25);
}

TEST(SegmentCheck, SampleDatedOneYearTooEarlyShowsShiftPlusOne) {
  auto ref = noise_series(150, 11);
  // The stretch holds reference years 1870–1969 but is dated from 1869. Every segment with at
  // least 40 pairs must find its best fit one year later, at shift +1.
  std::vector<int64_t> stretch(ref.begin() + 20, ref.begin() + 120);  // true years 1870..1969
  TDataStack samples, refs;
  test::AddSeries(refs, "REF", 1850, ref);
  test::AddSeries(samples, "S", 1869, stretch);
  TSegmentCheckParams p;
  p.TakeOutSample = 1;
  auto res = BuildSegmentCheck(samples, {0}, refs, {0}, p);
  const auto& r = res->Data[0];
  ASSERT_FALSE(r.Interval.empty());
  for (const auto& iv : r.Interval) {
    if (iv.BestPoints < 40) continue;  // short edge segments may fit by chance
    EXPECT_EQ(iv.BestShift, 1) << iv.CorrelationBegin;
  }
}

TEST(SegmentCheck, SegmentCorrelationCutsAtBothStarts) {
  // r is exactly twice s, so any overlap correlates at 1. Here the 10-year segment from 1995 is
  // cut to the sample's years 2000–2004, giving 5 pairs.
  IntSeries s{1, 2, 3, 4, 5}, r{2, 4, 6, 8, 10, 12};
  double c = 0;
  // Segment starting before the sample: cut to the sample's start.
  EXPECT_EQ(SegmentCorrelation(s, r, 2000, 0, 10, 1995, 2000, c), 5);
  EXPECT_NEAR(c, 1.0, 1e-12);
  // Sample later than the reference by one at shift 0: pairs start at reference index 1.
  EXPECT_EQ(SegmentCorrelation(s, r, 2001, 0, 5, 2001, 2000, c), 5);
  // No overlap at all.
  EXPECT_EQ(SegmentCorrelation(s, r, 2100, 0, 5, 2100, 2000, c), 0);
  // Without an overlap, the result is 0 pairs and the correlation is left at 0.
  EXPECT_EQ(c, 0.0);
}

TEST(SegmentCheck, TakingTheSampleOutOfTheReference) {
  TDataStack samples, refs;
  // The reference holds mean 100 with count 3, except count 1 in 1902. The sample covers 1901 to
  // 1903.
  PDataSet ref = test::AddSeries(refs, "C", 1900, {100, 100, 100}, dstTree, 3);
  ref->Data[2].Count = 1;
  PDataSet smp = test::AddSeries(samples, "S", 1901, {40, 70, 90});
  auto out = RemoveSampleFromReference(*smp, *ref);
  EXPECT_EQ(out->Data[0].Value, 100);  // the sample does not cover 1900
  EXPECT_EQ(out->Data[0].Count, 3);
  EXPECT_EQ(out->Data[1].Value, 130);  // (3 * 100 - 40) / 2
  EXPECT_EQ(out->Data[1].Count, 2);
  EXPECT_EQ(out->Data[2].Value, 0);    // count equal to the sample's: the year is empty
  EXPECT_EQ(out->Data[2].Count, 0);
  EXPECT_EQ(ref->Data[1].Value, 100);  // the reference itself is untouched
}

TEST(SegmentCheck, ParametersAreRoundedAndClamped) {
  TDataStack samples, refs;
  test::AddSeries(refs, "R", 1900, noise_series(10, 1));
  test::AddSeries(samples, "S", 1900, noise_series(10, 2));
  // Out-of-range settings are clamped to the smallest usable values shown below. RunSegmentCheck
  // with no sample selected returns false.
  TSegmentCheckParams p{-3, 9, 0, -2, 0};
  auto res = BuildSegmentCheck(samples, {0}, refs, {0}, p);
  EXPECT_EQ(res->SegmentSize, 1);
  EXPECT_EQ(res->LagSize, 0);
  EXPECT_EQ(res->MinOverlap, 1);
  EXPECT_EQ(res->MaxShift, 0);
  EXPECT_TRUE(res->RemoveSampleFromChrono);
  EXPECT_FALSE(RunSegmentCheck(&samples, {}, &refs, {0}, p));
}

TEST(SegmentCheck, LineFormats) {
  EXPECT_EQ(FormatSegmentShortHeader(), "  Sample     Ref.  %CC ");
  EXPECT_EQ(FormatSegmentHeader(), "  Sample     Ref.      Interval     Shift   OVL  %CC  DateL  DateR ");
  // Shifts are right-aligned to the given width, with an explicit sign when non-zero.
  EXPECT_EQ(FormatShift(3, 4), "  +3");
  EXPECT_EQ(FormatShift(-3, 4), "  -3");
  EXPECT_EQ(FormatShift(0, 2), " 0");
  TCofechaResult r;
  TDataSet s, ref;
  SetKeyCode(&s, "ABC");
  SetKeyCode(&ref, "REF1");
  r.SampleSet = &s;
  r.ReferenceSet = &ref;
  // The correlation is shown as a rounded percentage, so 0.556 prints as 56.
  r.Correlation = 0.556;
  EXPECT_EQ(FormatSegmentShortLine(r), "ABC      REF1       56 ");
}
