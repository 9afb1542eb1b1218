/*
 * Checks the curve model of the math graph: each curve is a TGraphData copy of a data set, built
 * by MakeGraphData, that moves, stretches, gains or loses rings and is cut without touching the
 * data set. Only ApplyCurve and the model's ApplyAverage write back into a stack. Further cases
 * cover the per-year average, axis fitting, zooming and scrolling, the cross-date dating line and
 * result list of TMathGraphModel, and the status and check-list texts. The fixture resets the
 * global preferences around every case, so a changed preference cannot leak into the next one.
 */
#include <gtest/gtest.h>

#include "graphs/MathGraphModel.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "test_math_support.h"

using namespace vesk;
using vesk::test::AddSeries;

namespace {

// Gives n values start, start + step, and so on; Ramp(11) is 100..110 with mean 105.
std::vector<int64_t> Ramp(int n, int64_t start = 100, int64_t step = 1) {
  std::vector<int64_t> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

// A wiggly series: pseudo-random widths so that cross-dating finds one clear position.
std::vector<int64_t> Wiggly(int n, uint32_t seed) {
  std::vector<int64_t> v;
  for (int i = 0; i < n; ++i) {
    // Advances the seed by a multiply and an add with unsigned wraparound, so the same seed always
    // gives the same series.
    seed = seed * 1664525u + 1013904223u;
    // The bits above 16 pick an offset 0..199, so every width lies in 100..299.
    v.push_back(100 + static_cast<int64_t>((seed >> 16) % 200));
  }
  return v;
}

// Builds a visible, movable single curve: the third argument is visibility and the fourth
// fixation, as the hidden and fixed curves below show.
TGraphData CurveOf(PDataSet ds) { return MakeGraphData(ds, gdtSingle, true, false, TGraphOptions{}); }

class MathGraphModelTest : public ::testing::Test {
 protected:
  // Resetting in both SetUp and TearDown keeps changes such as CrossDate.ListedBestMatchPos from
  // reaching other cases.
  void SetUp() override { ResetPreferences(); }
  void TearDown() override { ResetPreferences(); }
  // Each case gets an empty stack; AddSeries appends, so DataSets indices follow the order of the
  // AddSeries calls.
  TDataStack stack;
};

}  // namespace

TEST_F(MathGraphModelTest, MovingAndStretchingCarryTheHeaderDatingAndKeepTheMeanPoint) {
  TGraphData c = CurveOf(AddSeries(stack, "A", 1900, Ramp(11)));
  // AverageX is the mean ring index 0..10, not a year, which is why the mean point below adds it
  // to CurveX(c, 0).
  EXPECT_DOUBLE_EQ(c.AverageX, 5);
  EXPECT_DOUBLE_EQ(c.AverageY, 105);
  // Relative move by 3 years: 1900..1910 becomes 1903..1913.
  ASSERT_TRUE(ShiftCurve(c, true, 3, 0));
  EXPECT_EQ(HeaderDateBegin(c.Header), 1903);
  EXPECT_EQ(HeaderDateEnd(c.Header), 1913);
  // With relative false the start position 1890.4 is rounded for the header to 1890, so 11 rings
  // end in 1900.
  ASSERT_TRUE(ShiftCurve(c, false, 1890.4, 7));  // absolute; the dating rounds
  EXPECT_EQ(HeaderDateEnd(c.Header), 1900);
  EXPECT_DOUBLE_EQ(c.ShiftY, 7);

  // The mean point in drawing coordinates is taken before stretching so the checks below can show
  // that the stretch holds it fixed.
  const double meanX = CurveX(c, 0) + c.AverageX * c.StretchFactorX;
  const double meanY = c.AverageY * c.StretchFactorY + c.ShiftY;
  // Y factor 1.05 with the mean Y 112 (105 + 7) held: ShiftY drops to 112 − 105 × 1.05 = 1.75, so
  // ring 0 is drawn at 105 + 1.75.
  ASSERT_TRUE(StretchCurve(c, true, 1, 1.05, false));
  EXPECT_DOUBLE_EQ(c.AverageX * c.StretchFactorX + c.ShiftX, meanX);
  EXPECT_NEAR(c.AverageY * c.StretchFactorY + c.ShiftY, meanY, 1e-9);
  EXPECT_NEAR(CurveY(c, 0, false), 100 * 1.05 + c.ShiftY, 1e-9);
  EXPECT_FALSE(StretchCurve(c, true, 1, 1.05, true)) << "no stretch on a logarithmic ordinate";

  // Fixed or hidden curves do not move; the logarithmic drawing uses 1.1^ShiftY as factor.
  TGraphData fixed = MakeGraphData(stack.DataSets[0], gdtReference, true, true, TGraphOptions{});
  EXPECT_FALSE(ShiftCurve(fixed, true, 1, 0));
  EXPECT_FALSE(ResetCurve(fixed));
  fixed.ShiftY = 2;
  // ShiftY 2 gives the factor 1.1² = 1.21, so the ring of 100 is drawn at 121.
  EXPECT_NEAR(CurveY(fixed, 0, true), 1.21 * 100, 1e-9);
  TGraphData hidden = MakeGraphData(stack.DataSets[0], gdtSingle, false, false, TGraphOptions{});
  EXPECT_FALSE(ShiftCurve(hidden, true, 1, 0));
}

TEST_F(MathGraphModelTest, RingEditsKeepTheLastYearAndResetRestoresTheDataSetsLastYear) {
  PDataSet ds = AddSeries(stack, "A", 1900, Ramp(10));  // 1900..1909
  TGraphData c = CurveOf(ds);
  // Ten rings 1900..1909 moved by 5 now cover 1905..1914.
  ASSERT_TRUE(ShiftCurve(c, true, 5, 0));  // 1905..1914
  // RingIndexAt maps a year to its ring: 1907 − 1905 = 2; years before the first or after the last
  // ring give −1.
  const int32_t idx = RingIndexAt(c, 1907);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(RingIndexAt(c, 1904), -1);
  EXPECT_EQ(RingIndexAt(c, 1915), -1);

  // Removing keeps the end year 1914, so the begin moves from 1905 to 1906; the ring now at index
  // 2 is the former index 3, value 103.
  ASSERT_TRUE(RemoveRing(c, idx));
  EXPECT_EQ(c.Count(), 9);
  EXPECT_EQ(HeaderDateBegin(c.Header), 1906);
  EXPECT_EQ(HeaderDateEnd(c.Header), 1914);
  EXPECT_EQ(HeaderLength(c.Header), 9);
  EXPECT_EQ(c.Data[2].Value, 103);

  // A new ring takes the rounded mean width, and its earlywood and latewood add up to that width.
  TDataValue fresh = NewRingValue(c);
  EXPECT_EQ(fresh.Value, Round(c.AverageY));
  EXPECT_EQ(fresh.Earlywood + fresh.Latewood, fresh.Value);
  // Index 0 and index Count() are both valid insert positions; with the end held at 1914, eleven
  // rings begin in 1904.
  ASSERT_TRUE(InsertRing(c, 0, fresh));
  ASSERT_TRUE(InsertRing(c, c.Count(), fresh));  // after the last ring
  EXPECT_EQ(c.Count(), 11);
  EXPECT_EQ(HeaderDateEnd(c.Header), 1914) << "inserting keeps the last year";
  // With 11 rings, insert positions run 0..11 and remove positions 0..10, so 12 and 11 are
  // refused.
  EXPECT_FALSE(InsertRing(c, 12, fresh));
  EXPECT_FALSE(RemoveRing(c, 11));

  // O: stretch 1, and the data set's own last year (1909), whatever the ring count now is.
  c.StretchFactorY = 2;
  // The end goes back to the data set's 1909 while the curve keeps its 11 rings, so it begins at
  // 1909 − 10 = 1899.
  ASSERT_TRUE(ResetCurve(c));
  EXPECT_EQ(HeaderDateEnd(c.Header), 1909);
  EXPECT_EQ(HeaderDateBegin(c.Header), 1899);
  EXPECT_DOUBLE_EQ(c.StretchFactorY, 1);
  EXPECT_DOUBLE_EQ(c.ShiftY, 0);
  EXPECT_EQ(ds->Data.size(), 10u) << "the data set itself is untouched";
}

TEST_F(MathGraphModelTest, EarlyLateRuleFollowsTheKindOfSeries) {
  struct Case {
    const char* dataType;
    int64_t value, early, late;
    int64_t wantValue, wantEarly, wantLate;
  } cases[] = {
      {"Earlywood", 50, 7, 8, 50, 50, 0},
      {"Latewood", 50, 7, 8, 50, 0, 50},
      {"EarlyLateWood", 50, 7, 8, 15, 7, 8},
      {"Ringwidth", 50, 7, 8, 50, 7, 8},
  };
  // The DataType header picks the rule: Earlywood puts the whole width into earlywood, Latewood
  // into latewood, EarlyLateWood makes the width their sum 7 + 8 = 15, and Ringwidth changes
  // nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataType);
    THeader h;
    SetHeaderValue(h, "DataType", c.dataType);
    TDataValue v;
    v.Value = c.value;
    v.Earlywood = c.early;
    v.Latewood = c.late;
    ApplyEarlyLateRule(h, v);
    EXPECT_EQ(v.Value, c.wantValue);
    EXPECT_EQ(v.Earlywood, c.wantEarly);
    EXPECT_EQ(v.Latewood, c.wantLate);
  }
}

TEST_F(MathGraphModelTest, CutsBeforeAndAfterAYear) {
  struct Case {
    bool before;
    int32_t year;
    bool changed;
    int32_t length, begin, end;
  } cases[] = {
      {true, 1905, true, 5, 1905, 1909},   // starts at the year
      {true, 1900, false, 10, 1900, 1909}, // nothing before the first year
      {true, 1950, true, 0, 1910, 1910},   // everything cut: empty
      {false, 1905, true, 6, 1900, 1905},  // ends at the year
      {false, 1909, false, 10, 1900, 1909},
      {false, 1850, true, 0, 1900, 1900},
  };
  // CutBefore keeps the rings from the year on, CutAfter those up to it; cutting all rings of
  // 1900..1909 leaves 0 rings with begin and end both at 1910 or both at 1900.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.year);
    // A new curve for each case, because a cut changes the curve it works on.
    TGraphData g = CurveOf(AddSeries(stack, "A", 1900, Ramp(10)));
    g.Fixed = true;  // cuts work on fixed curves too
    EXPECT_EQ(c.before ? CutBefore(g, c.year) : CutAfter(g, c.year), c.changed);
    EXPECT_EQ(g.Count(), c.length);
    EXPECT_EQ(HeaderDateBegin(g.Header), c.begin);
    EXPECT_EQ(HeaderDateEnd(g.Header), c.end);
    if (c.length > 0) {
      // Ramp starts at 100 with step 1, so the first kept ring is 100 plus its year offset, such
      // as 105 for 1905.
      EXPECT_EQ(g.Data.front().Value, 100 + (c.begin - 1900));
    }
  }
}

TEST_F(MathGraphModelTest, AverageIsTheTruncatedMeanPerYearWithGapsFilled) {
  // 1900-1950 and 1940-2000: the overlap holds the truncated mean of both.
  std::vector<TGraphData> curves = {CurveOf(AddSeries(stack, "A", 1900, std::vector<int64_t>(51, 101))),
                                    CurveOf(AddSeries(stack, "B", 1940, std::vector<int64_t>(61, 200)))};
  double lo, hi;
  // The visible span runs from 1900, the first curve's start, to 2000, the second curve's end.
  ASSERT_TRUE(VisibleXSpan(curves, lo, hi));
  // One slot per year 1900..2000 gives 101 slots; slot 40 is 1940, where both curves count: (101 +
  // 200) / 2 = 150.5 truncates to 150.
  TAverageCurve avg = ComputeAverage(curves, lo, hi);
  EXPECT_DOUBLE_EQ(avg.ShiftX, 1900);
  ASSERT_EQ(avg.Data.size(), 101u);
  EXPECT_EQ(avg.Data[39].Value, 101);
  EXPECT_EQ(avg.Data[40].Value, 150);  // (101 + 200) / 2 truncated
  EXPECT_EQ(avg.Data[40].Count, 2);
  EXPECT_EQ(avg.Data[50].Value, 150);
  EXPECT_EQ(avg.Data[51].Value, 200);
  EXPECT_EQ(avg.Data[51].Count, 1);

  // Negative means truncate toward zero; a hidden curve does not count.
  std::vector<TGraphData> neg = {CurveOf(AddSeries(stack, "N", 1900, {-3})),
                                 CurveOf(AddSeries(stack, "M", 1900, {0})),
                                 CurveOf(AddSeries(stack, "H", 1900, {1000}))};
  neg[2].Visible = false;
  // The mean of −3 and 0 is −1.5, which truncates to −1 rather than −2; the hidden 1000 would
  // otherwise raise it.
  EXPECT_EQ(ComputeAverage(neg, 1900, 1900).Data[0].Value, -1);

  // Inner gap 1903..1905 between 10 (1902) and 50 (1906): 20, 30, 40; outer slots copy.
  std::vector<TGraphData> gap = {CurveOf(AddSeries(stack, "G1", 1901, {10, 10})),
                                 CurveOf(AddSeries(stack, "G2", 1906, {50}))};
  // Ten slots 1899..1908: G1 gives 10 in 1901 and 1902 and G2 gives 50 in 1906, so the gap is
  // filled in steps of (50 − 10) / 4 = 10; 1899, 1900, 1907 and 1908 copy the nearest value.
  TAverageCurve g = ComputeAverage(gap, 1899, 1908);
  std::vector<int64_t> got;
  for (const auto& v : g.Data) got.push_back(v.Value);
  EXPECT_EQ(got, (std::vector<int64_t>{10, 10, 10, 10, 20, 30, 40, 50, 50, 50}));
  // Filled slots, outer (1899) and inner (1903), both report Count 1.
  EXPECT_EQ(g.Data[0].Count, 1);
  EXPECT_EQ(g.Data[4].Count, 1);
}

TEST_F(MathGraphModelTest, AxisFittingZoomingScrollingAndManagement) {
  // The data 1900..2000 fill 80 % of the axis: 100 / 0.8 = 125 around the centre 1950 gives
  // 1887.5..2012.5.
  EXPECT_EQ(FitAxisRange(1900, 2000, 80, false), (TAxisRange{1887.5, 2012.5}));
  EXPECT_EQ(FitAxisRange(5, 5, 95, false), (TAxisRange{5, 6}));       // degenerate data
  EXPECT_EQ(FitAxisRange(-10, 10, 100, true), (TAxisRange{1, 10}));   // log: low end 1
  // Zoom factor 2 halves the width around the centre 50; the scroll −0.25 moves the range back by
  // a quarter of its width 100.
  EXPECT_EQ(ZoomAxisRange({0, 100}, 2), (TAxisRange{25, 75}));
  EXPECT_EQ(ScrollAxisRange({0, 100}, -0.25), (TAxisRange{-25, 75}));
  // A range below 1 is moved up to start at 1: −5..−4 becomes 1..2.
  EXPECT_EQ(LogarithmicRange({-5, -4}), (TAxisRange{1, 2}));

  TAxisSettings fitted;  // fitted, all curves, auto-fit
  fitted.Size = 80;
  TAxisInputs in;
  in.current = {0, 10};
  in.allSpan = TAxisRange{1900, 2000};
  in.selectedSpan = TAxisRange{1950, 1960};
  // Fitting to all curves uses allSpan and the size 80, so it gives the same 1887.5..2012.5 as
  // FitAxisRange above.
  EXPECT_EQ(ManageAxis(fitted, in), (TAxisRange{1887.5, 2012.5}));
  // A frozen axis is not changed unless ignoreFreeze is set.
  in.frozen = true;
  EXPECT_FALSE(ManageAxis(fitted, in)) << "frozen";
  in.ignoreFreeze = true;
  EXPECT_TRUE(ManageAxis(fitted, in));
  fitted.FitTo = 0;
  in.selectedSpan.reset();
  EXPECT_FALSE(ManageAxis(fitted, in)) << "fit to the selected curve needs one";

  // A fixed window 0..200 (width 200) with centring: around the middle 1950 of allSpan it gives
  // 1850..2050.
  TAxisSettings fixedWindow;
  fixedWindow.Range = false;
  fixedWindow.LimitLow = 0;
  fixedWindow.LimitHigh = 200;
  fixedWindow.CenterTo = 2;
  TAxisInputs shift;
  shift.force = true;
  shift.current = {10, 20};
  shift.allSpan = TAxisRange{1900, 2000};
  EXPECT_EQ(ManageAxis(fixedWindow, shift), (TAxisRange{1850, 2050}));
  // keepWindow keeps the current width 10 (10..20), so the centred range is 1945..1955.
  shift.keepWindow = true;
  EXPECT_EQ(ManageAxis(fixedWindow, shift), (TAxisRange{1945, 1955}));
  fixedWindow.CenterTo = 0;
  EXPECT_FALSE(ManageAxis(fixedWindow, shift)) << "no centring: only set when freezing is ignored";
  shift.ignoreFreeze = true;
  // Without centring, ignoring the freeze sets the current range 10..20 unchanged.
  EXPECT_EQ(ManageAxis(fixedWindow, shift), (TAxisRange{10, 20}));
}

TEST_F(MathGraphModelTest, ZoomKeepsTheSelectedCurveScrollStopsBeyondTheDataAndOverlap) {
  struct {
    TAxisRange window, curve, kept;
  } zooms[] = {
      {{1900, 1950}, {1960, 1980}, {1930, 1980}},  // a short curve comes whole into view
      {{1900, 1950}, {1850, 1880}, {1850, 1900}},
      {{1900, 1950}, {1910, 1920}, {1900, 1950}},  // already in view: no move
      {{1900, 1950}, {1700, 1800}, {1750, 1800}},  // longer than the window: it fills it
      {{1500, 1550}, {1700, 2000}, {1700, 1750}},
  };
  // A curve shorter than the window brings the window just far enough to hold it (1960..1980 gives
  // 1930..1980); a longer one fills the window from its nearer end, 1750..1800 for 1700..1800 on
  // the left and 1700..1750 for 1700..2000 on the right.
  for (const auto& z : zooms) EXPECT_EQ(KeepInView(z.window, z.curve), z.kept);

  const TAxisRange data{1900, 2000};
  struct {
    TAxisRange before, after, limited;
  } scrolls[] = {
      {{1890, 1940}, {1877.5, 1927.5}, {1880, 1930}},  // stops 20 years before the data
      {{1960, 2010}, {1972.5, 2022.5}, {1970, 2020}},  // and 20 beyond
      {{1920, 1970}, {1932.5, 1982.5}, {1932.5, 1982.5}},
      {{1850, 1900}, {1837.5, 1887.5}, {1850, 1900}},  // already beyond: stays, is not pulled back
      {{1850, 1900}, {1862.5, 1912.5}, {1862.5, 1912.5}},  // back toward the data is free
  };
  // With data 1900..2000 and margin 20, a start below 1880 is held at 1880 and an end above 2020
  // at 2020, keeping the width 50; a move further out from a range already outside is refused,
  // while any move back toward the data is taken.
  for (const auto& r : scrolls) EXPECT_EQ(LimitToData(r.before, r.after, data, 20), r.limited);

  TGraphData a, b;
  a.Data.resize(50);
  a.ShiftX = 1900;
  b.Data.resize(50);
  b.ShiftX = 1930;
  // a covers 1900..1949 and b 1930..1979, so the shared years are 1930..1949; b from 1960 shares
  // none.
  EXPECT_EQ(OverlapSpan(a, b), (TAxisRange{1930, 1949}));
  b.ShiftX = 1960;
  EXPECT_FALSE(OverlapSpan(a, b).has_value());
}

TEST_F(MathGraphModelTest, ApplyWritesOnlyRealDifferences) {
  PDataSet ds = AddSeries(stack, "A", 1900, Ramp(5));
  // Changed is cleared first so the checks below see whether ApplyCurve sets it.
  ds->Changed = false;
  TGraphData c = CurveOf(ds);
  // An untouched curve differs in nothing, so ApplyCurve returns false and leaves the data set as
  // it was.
  EXPECT_FALSE(ApplyCurve(c));
  EXPECT_FALSE(ds->Changed);
  c.Data[0].Earlywood = 99;  // earlywood alone is not a difference
  EXPECT_FALSE(ApplyCurve(c));

  // Dates, the dated flag and the keycode all reach the data set: 1900..1904 moved by 3 becomes
  // 1903..1907.
  ASSERT_TRUE(ShiftCurve(c, true, 3, 0));
  SetDated(c.Header, true);
  SetHeaderKeyCode(c.Header, "B");
  ASSERT_TRUE(ApplyCurve(c));
  EXPECT_TRUE(ds->Changed);
  EXPECT_EQ(HeaderDateBegin(ds->Header), 1903);
  EXPECT_EQ(HeaderDateEnd(ds->Header), 1907);
  EXPECT_EQ(GetHeaderValue(ds->Header, "Dated"), "Dated");
  EXPECT_EQ(ds->Keycode, "B");

  // A ring comment counts as a difference and is copied to the same index.
  c.Data[1].Comment = "scar";
  ASSERT_TRUE(ApplyCurve(c));
  EXPECT_EQ(ds->Data[1].Comment, "scar");
}

TEST_F(MathGraphModelTest, ApplyAverageCreatesOneMeanCurveAndOverwritesItLater) {
  AddSeries(stack, "A", 1900, std::vector<int64_t>(10, 100));
  AddSeries(stack, "B", 1905, std::vector<int64_t>(10, 300));
  TMathGraphModel m;
  m.SampleStack = &stack;
  m.AddCurves(&stack, {0, 1}, gdtSingle, true, false, TGraphOptions{});
  // The selected curve B gives the mean curve its keycode "B-0".
  m.SelectCurve(1);
  SetDated(m.Graph[0].Header, true);
  // The second ApplyAverage, with A hidden, overwrites the mean set from the first call instead of
  // adding one, so the stack holds 3 sets with only B as member from 1905.
  ASSERT_TRUE(m.ApplyAverage());
  m.Graph[0].Visible = false;
  ASSERT_TRUE(m.ApplyAverage());
  ASSERT_EQ(stack.DataSets.Count(), 3);
  PDataSet avg = stack.DataSets[2];
  EXPECT_EQ(avg->Keycode, "B-0");
  EXPECT_EQ(GetHeaderValue(avg->Header, "SeriesType"), "Mean curve");
  EXPECT_EQ(GetDataFormat(avg), dstHalfChrono);
  EXPECT_EQ(GetHeaderInt(avg->Header, "ChronoMemberCount"), 1);
  EXPECT_EQ(GetHeaderValue(avg->Header, "ChronoMemberKeycodes"), "B");
  EXPECT_TRUE(IsDated(avg->Header));
  EXPECT_EQ(HeaderDateBegin(avg->Header), 1905);
  EXPECT_EQ(avg->Data.size(), 10u);
  // The mean set has no file name and is marked changed.
  EXPECT_TRUE(avg->Filename.empty());
  EXPECT_TRUE(avg->Changed);
}

TEST_F(MathGraphModelTest, DatingLineIsTheCrossDateMeasureOfTheCurrentPosition) {
  TDataStack refs;
  // The reference covers 1800..1919; the sample copies its values 30..89, so placed at 1830 it
  // ends in its true year 1889.
  std::vector<int64_t> ref = Wiggly(120, 7);
  AddSeries(refs, "REF", 1800, ref);
  AddSeries(stack, "S", 1830, std::vector<int64_t>(ref.begin() + 30, ref.begin() + 90));  // true end 1889
  TMathGraphModel m;
  m.GraphFunction = gfSampleReference;
  m.AddCurves(&stack, {0}, gdtSample, true, false, TGraphOptions{});
  m.AddCurves(&refs, {0}, gdtReference, true, true, TGraphOptions{});
  // The dating line stays empty until ShowPair names a sample and a reference.
  EXPECT_EQ(m.DatingLine(), "") << "no pair shown yet";
  m.ShowPair(0, 1);
  EXPECT_EQ(m.Selected, 0);
  // The moves add up: 0, +1 and −7 give end years 1889, 1890 and 1883, and each line must match
  // CompareAtDate at the curve's current end year.
  for (int dx : {0, 1, -7}) {
    SCOPED_TRACE(dx);
    ASSERT_TRUE(ShiftCurve(m.Graph[0], true, dx, 0));
    TCrossDateResultValue expect;
    TCrossDateSource s = PrepareCrossDateSource(stack.DataSets[0]);
    TCrossDateSource r = PrepareCrossDateSource(refs.DataSets[0]);
    ASSERT_TRUE(CompareAtDate(s, r, HeaderDateEnd(m.Graph[0].Header), true, expect));
    EXPECT_EQ(m.DatingLine(), FormatColumnResultLine(expect));
  }
  TCrossDateResultValue now;
  ASSERT_TRUE(m.CompareCurrent(now));
  // After the loop the net move is −6, so the end is 1883.
  EXPECT_EQ(now.DateEnd, 1889 - 6);
  // Moving back by 6 puts the copied values on their true years, where the correlation is 100 %.
  ShiftCurve(m.Graph[0], true, 6, 0);
  ASSERT_TRUE(m.CompareCurrent(now));
  EXPECT_NEAR(now.CrossCorrelation, 100.0, 1e-9);  // in percent
  // A reference cut at its start keeps its years: the measures stay those of the same overlap.
  const std::string before = m.DatingLine();
  ASSERT_TRUE(CutBefore(m.Graph[1], 1820));
  // CurveValuesChanged tells the model that curve 1 lost rings before the next comparison.
  m.CurveValuesChanged(1);
  EXPECT_EQ(m.DatingLine().substr(0, 20), before.substr(0, 20)) << "the same pair";
  ASSERT_TRUE(m.CompareCurrent(now));
  EXPECT_NEAR(now.CrossCorrelation, 100.0, 1e-9);
  // Far outside the reference the comparison is not valid: the line is empty.
  ShiftCurve(m.Graph[0], true, 1000, 0);
  EXPECT_EQ(m.DatingLine(), "");
}

TEST_F(MathGraphModelTest, ResultListLinksAndChoosingMovesTheSample) {
  TDataStack refs;
  // The reference covers 1800..1949; both samples copy parts of it but start at 1000, far from
  // their true years.
  std::vector<int64_t> ref = Wiggly(150, 3);
  AddSeries(refs, "REF", 1800, ref);
  AddSeries(stack, "S1", 1000, std::vector<int64_t>(ref.begin() + 20, ref.begin() + 80));
  AddSeries(stack, "S2", 1000, std::vector<int64_t>(ref.begin() + 50, ref.begin() + 120));
  for (PDataSet ds : stack.DataSets) SetDated(ds->Header, true);
  SetDated(refs.DataSets[0]->Header, true);
  // At most two best positions are listed per sample, which sets the group size below.
  Preferences().CrossDate.ListedBestMatchPos = 2;
  TMathGraphModel m;
  m.GraphFunction = gfCrossDate;
  m.SampleStack = &stack;
  m.ReferenceStack = &refs;
  m.AddCurves(&stack, {0, 1}, gdtSample, true, false, TGraphOptions{});
  m.AddCurves(&refs, {0}, gdtReference, true, true, TGraphOptions{});
  PAllCrossDateResults list = nullptr;
  TOperationResult op;
  ASSERT_TRUE(RunCrossDateJob(&stack, {0, 1}, &refs, {0}, list, op));
  // The job's list is handed to the model's CrossDateList before FillResultList reads it.
  m.CrossDateList.reset(list);
  m.FillResultList();
  // Two groups of at most two lines, a blank line between them; the lines have the columns of
  // OutputColumns (all of them by default).
  ASSERT_EQ(m.ResultLines.size(), 5u);
  EXPECT_EQ(m.ResultLines[0], FormatColumnResultLine((*m.CrossDateList)[0].CrossDateData[0]));
  EXPECT_EQ(m.ResultLines[2], "");
  EXPECT_FALSE(m.ResultLinks[2].IsResult());
  EXPECT_EQ(m.ResultLinks[3].ListIndex, 1);
  EXPECT_EQ(m.ResultLinks[3].ArrayIndex, 0);
  EXPECT_EQ(m.ResultLineOf(2), "");
  EXPECT_FALSE(m.ChooseResult(2));

  // Choosing a result line selects its sample curve, moves it to the result's end year and shows
  // only that pair.
  ASSERT_TRUE(m.ChooseResult(3));
  const TCrossDateResultValue& best = (*m.CrossDateList)[1].CrossDateData[0];
  const int32_t s = m.FindCurve(best.SampleSet, gdtSample);
  EXPECT_EQ(m.Selected, s);
  EXPECT_EQ(HeaderDateEnd(m.Graph[static_cast<size_t>(s)].Header), best.DateEnd);
  EXPECT_EQ(m.ResultLineOf(3), FormatColumnResultLine(best));
  EXPECT_EQ(m.DatingLine(), FormatColumnResultLine(best));
  int visible = 0;
  for (const auto& c : m.Graph) visible += c.Visible;
  EXPECT_EQ(visible, 2) << "only the pair is shown";
}

TEST_F(MathGraphModelTest, StatusTextsAndCheckListLines) {
  PDataSet ds = AddSeries(stack, "CH1", 1900, {10, 20, 30}, dstChrono, 4);
  SetHeaderInt(ds->Header, "ChronoMemberCount", 5);
  ds->Data[1].Flags = "F";
  ds->Data[1].Comment = "frost";
  TGraphData c = CurveOf(ds);
  EXPECT_EQ(CurveStatusText(c),
            "Data type:Chrono  Keycode:CH1  Length:3  Date begin:1900  Date end:1902  Undated");
  // Count 4/5 sets the ring's count 4 against ChronoMemberCount 5.
  EXPECT_EQ(RingStatusText(&c, true, 1901),
            "Date: 1901  Ring: 2|2  Width: 20  Count: 4/5  Flags: F  Comment: frost");
  // A year outside the curve, or no curve, shows only the date; with false nothing is shown.
  EXPECT_EQ(RingStatusText(&c, true, 1899), "Date: 1899");
  EXPECT_EQ(RingStatusText(nullptr, true, 1901), "Date: 1901");
  EXPECT_EQ(RingStatusText(&c, false, 1901), "");

  TCofechaResults results;
  TCofechaResult r;
  r.SampleSet = ds;
  r.ReferenceSet = ds;
  // The printed last column is 100 times the third field: 0.5 gives 50 and −0.123 gives −12.
  r.Interval = {{1900, 1949, 0.5, 2, 50}, {1925, 1974, -0.123, -1, 40}};
  results.Data = {r, r};
  std::vector<std::string> lines;
  std::vector<TResultLink> links;
  BuildCheckListLines(results, lines, links);
  // Each result gives a header line and one line per interval, with a blank line between results:
  // 3 + 1 + 3 = 7.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "[ 1900, 1949]  +2   50");
  EXPECT_EQ(lines[2], "[ 1925, 1974]  -1  -12");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], FormatSegmentShortLine(r));
  EXPECT_FALSE(links[0].IsResult());
  EXPECT_EQ(links[6].ListIndex, 1);
  EXPECT_EQ(links[6].ArrayIndex, 1);
  EXPECT_EQ(MathGraphShortcutLines().size(), 40u);
}
