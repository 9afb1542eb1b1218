/*
 * Checks the integer series routines directly: rounding, window statistics, element-wise
 * arithmetic, power and level transforms, regressions, value classes, smoothing and derivatives.
 * Most routines take a series with a start index and a count, or only a length, and return a new
 * IntSeries, so each expectation is a hand-worked number. Rounding with ties to even runs through
 * every routine shown that rounds, so many expected values hinge on .5 cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathFunc.h"

using namespace vesk;

TEST(MathRound, TiesGoToTheEvenNeighbour) {
  struct Case {
    double x;
    int64_t r;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.49, 1}, {-0.51, -1}};
  for (auto c : cases) EXPECT_EQ(Round(c.x), c.r) << c.x;
  // Total: out of range saturates, not a number is 0, the ends of the range stay exact.
  struct Edge {
    double x;
    int64_t r;
  } edges[] = {{1e19, INT64_MAX},
               {-1e19, INT64_MIN},
               {HUGE_VAL, INT64_MAX},
               {-HUGE_VAL, INT64_MIN},
               {std::nan(""), 0},
               {-std::nan(""), 0},
               {9223372036854774784.0, 9223372036854774784},
               {-9223372036854775808.0, INT64_MIN}};
  // 9223372036854774784.0 is the largest double below 2^63, and -2^63 equals INT64_MIN, so both
  // convert exactly.
  for (auto e : edges) EXPECT_EQ(Round(e.x), e.r) << e.x;
  // The same rule inside the routines that round.
  EXPECT_EQ(DivideSeries({5, -5, 7}, 0, {2, 2, 2}, 0, 3), (IntSeries{2, -2, 4}));
  EXPECT_EQ(MultiplyConstant({5, 7, -5}, 3, 0.5), (IntSeries{2, 4, -2}));
  EXPECT_EQ(AddConstant({10}, 1, 2.5), (IntSeries{12}));
  EXPECT_EQ(SubtractConstant({10}, 1, 3.5), (IntSeries{6}));
}

// Windows are given as start and count: s from 1 for 4 is 1, 2, 3, 4. That gives sum 10 and
// variance (2.25 + 0.25 + 0.25 + 2.25) / 3 = 5/3, divided by count - 1. An empty window gives mean
// 0, and start 5 with count 1 reads the last element, 9.
TEST(MathWindowStatistics, WindowsAndDegenerateCounts) {
  const IntSeries s{9, 1, 2, 3, 4, 9};
  EXPECT_EQ(Sign(-3), -1);
  EXPECT_EQ(Sign(0.0), 0);
  EXPECT_EQ(Sign(int64_t(7)), 1);
  EXPECT_DOUBLE_EQ(SeriesSum(s, 1, 4), 10);
  EXPECT_DOUBLE_EQ(SeriesMean(s, 1, 4), 2.5);
  EXPECT_DOUBLE_EQ(SeriesMean(s, 1, 0), 0);
  EXPECT_EQ(SeriesMin(s, 1, 4), 1);
  EXPECT_EQ(SeriesMax(s, 1, 4), 4);
  EXPECT_EQ(SeriesMin(s, 5, 1), 9);
  EXPECT_DOUBLE_EQ(SeriesVariance(s, 1, 4), 5.0 / 3);
  EXPECT_DOUBLE_EQ(SeriesStdDev(s, 1, 4), std::sqrt(5.0 / 3));
  // Two values give 0, not the two-point variance.
  EXPECT_DOUBLE_EQ(SeriesVariance(s, 1, 2), 0);
  EXPECT_DOUBLE_EQ(SeriesStdDev(s, 0, 2), 0);
  // Bounds are inclusive, so 2, 3 and 4 count; in the second call the 9s at both ends lie outside
  // the window.
  EXPECT_EQ(CountInRange(s, 0, 6, 2, 4), 3);
  EXPECT_EQ(CountInRange(s, 1, 3, 9, 9), 0);
  EXPECT_EQ(IntPower(3, 4), 81);
  EXPECT_EQ(IntPower(-2, 3), -8);
  EXPECT_EQ(IntPower(5, 0), 1);
}

TEST(MathWindowStatistics, CorrelationCutsTheCountAndIgnoresConstantWindows) {
  const IntSeries a{1, 2, 3, 4, 5};
  const IntSeries b{0, 10, 20, 30, 40, 50};
  // The arguments are the first series and its start, then the second series and its start, then
  // n; b from 1 is 10 to 50, a perfect line against a.
  EXPECT_NEAR(CorrelationCoefficient(a, 0, b, 1, 5), 1.0, 1e-12);
  const IntSeries down{5, 4, 3, 2, 1};
  EXPECT_NEAR(CorrelationCoefficient(a, 0, down, 0, 5), -1.0, 1e-12);
  // n larger than the values present is cut silently: b from 3 has 3 values.
  EXPECT_NEAR(CorrelationCoefficient(a, 0, b, 3, 99), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(CorrelationCoefficient(a, 0, IntSeries{7, 7, 7, 7, 7}, 0, 5), 0);
  // Both means are 2.5, the deviation products sum to 4 and each sum of squares is 5, so r = 4 /
  // 5.
  EXPECT_NEAR(CorrelationCoefficient({1, 2, 3, 4}, 0, {1, 3, 2, 4}, 0, 4), 0.8, 1e-12);
}

TEST(MathWindowStatistics, SensitivityAndTendency) {
  // The zero pair counts in the divisor: 200 / 2 * (0 + 1).
  EXPECT_DOUBLE_EQ(MeanSensitivity({0, 0, 10}, 0, 3), 100);
  EXPECT_DOUBLE_EQ(MeanSensitivity({10, 30, 10}, 0, 3), 100 * (0.5 + 0.5));
  EXPECT_DOUBLE_EQ(MeanSensitivity({10, 30}, 0, 2), 0);
  // S1 = 6, S2 = 14, D = 2, E = 3*14 - 36 = 6.
  EXPECT_DOUBLE_EQ(RelativeMeanSensitivity({1, 2, 3}, 0, 3), 50 * 2 / std::sqrt(6.0));
  // For 4, 4, 4, E = 3*48 - 144 = 0 and the result is 0.
  EXPECT_DOUBLE_EQ(RelativeMeanSensitivity({4, 4, 4}, 0, 3), 0);
  struct Case {
    IntSeries v;
    double r;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 25},          // only the leading flat-to-rising change
      {{1, 2, 1, 2, 1}, 100},         // 0->1, 1->-1, -1->1, 1->-1
      {{3, 3, 3}, 0},                 // all flat
      {{5, 4}, 100},                  // leading 0 against falling
      {{5}, 0},
  };
  // Each series gets one tendency per value: a leading 0, then the signs of the differences. The
  // result is 100 times the share of neighbouring tendencies that differ; 1 to 5 changes once in
  // four steps, which gives 25.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TendencyChanges(c.v, 0, (int32_t)c.v.size()), c.r);
}

TEST(MathElementWise, ArithmeticOnWindowsAndConstants) {
  const IntSeries a{0, 10, 20, 30};
  const IntSeries b{3, 0, 4};
  EXPECT_EQ(AddSeries(a, 1, b, 0, 3), (IntSeries{13, 20, 34}));
  EXPECT_EQ(SubtractSeries(a, 1, b, 0, 3), (IntSeries{7, 20, 26}));
  EXPECT_EQ(MultiplySeries(a, 1, b, 0, 3), (IntSeries{30, 0, 120}));
  // The first series is read from index 1, so the pairs are 10/3, 20/0 and 30/4. These give 3, 0
  // for the zero divisor, and 7.5 rounded to the even 8.
  EXPECT_EQ(DivideSeries(a, 1, b, 0, 3), (IntSeries{3, 0, 8}));  // 0 where divisor is 0
  EXPECT_EQ(DivideConstant({10, 20}, 2, 0), (IntSeries{0, 0}));
  EXPECT_EQ(DivideConstant({10, 25}, 2, 10), (IntSeries{1, 2}));
  IntSeries r;
  struct Case {
    int32_t kind;
    IntSeries expect;
  } cases[] = {{2, {13, 23}}, {3, {7, 17}}, {4, {30, 60}}, {5, {3, 7}}, {1, {}}, {6, {}}};
  // Kinds 2 to 5 add, subtract, multiply and divide by 3, with 20 / 3 rounding to 7. Kinds 1 and 6
  // return 0 and must leave r empty, even though the previous case filled it.
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyConstant({10, 20}, 2, c.kind, 3, r), (int32_t)c.expect.size()) << c.kind;
    EXPECT_EQ(r, c.expect) << c.kind;
  }
}

TEST(MathPowerTransforms, SignsScalesAndFailedElements) {
  const IntSeries s{-3, 0, 2};
  EXPECT_EQ(SquareSeries(s, 3), (IntSeries{9, 0, 4}));
  EXPECT_EQ(CubeSeries(s, 3), (IntSeries{-27, 0, 8}));
  EXPECT_EQ(SignedSquareSeries(s, 3), (IntSeries{-9, 0, 4}));
  // Roots are taken of value times the scale 2: sqrt(16) = 4 and sqrt(24) rounds to 5, and
  // negative input gives 0. The signed variant turns -8 into -sqrt(16).
  EXPECT_EQ(SquareRootSeries({-4, 0, 8, 12}, 4, 2), (IntSeries{0, 0, 4, 5}));
  EXPECT_EQ(SignedSquareRootSeries({-8, 0, 8}, 3, 2), (IntSeries{-4, 0, 4}));
  EXPECT_EQ(InverseSeries({4, 0, -8, 400}, 4, 100), (IntSeries{25, 0, -12, 0}));  // 12.5 -> 12, 0.25 -> 0
}

TEST(MathLevelTransforms, LevelsRangeDeviationAndRunningSums) {
  const IntSeries s{7, 1, 3, 5};
  // The window 1, 3, 5 is shifted, not scaled, to put its minimum, maximum or mean on the target.
  EXPECT_EQ(SetMinimum(s, 1, 3, 100), (IntSeries{100, 102, 104}));
  EXPECT_EQ(SetMaximum(s, 1, 3, 100), (IntSeries{96, 98, 100}));
  EXPECT_EQ(SetMean(s, 1, 3, 0), (IntSeries{-2, 0, 2}));
  // e = 10 / 4, mean 3: Round(2.5) + 3, Round(7.5) + 3, Round(12.5) + 3.
  EXPECT_EQ(SetRange(s, 1, 3, 10), (IntSeries{5, 11, 15}));
  EXPECT_EQ(SetRange({4, 4, 5, 4}, 0, 2, 10), (IntSeries{4, 4}));  // constant: Round(mean)
  // sd of {1,3,5} = 2; target 4 doubles the deviations around mean 3.
  EXPECT_EQ(SetStdDev({1, 3, 5}, 3, 4), (IntSeries{-1, 3, 7}));
  EXPECT_TRUE(SetStdDev({2, 2, 2}, 3, 4).empty());
  // Mirroring reflects about the target: 2 * 10 - 1 = 19 and 20 - 5 = 15.
  EXPECT_EQ(MirrorSeries({1, 5}, 2, 10), (IntSeries{19, 15}));
  double last = -1;
  // The last unrounded running value, 5, comes back through the pointer; 2.5 and 3.5 round to 2
  // and 4.
  EXPECT_EQ(CumulateSeries({1, 2, 3}, 3, 4, 2, &last), (IntSeries{2, 4, 5}));  // 2.5, 3.5, 5
  EXPECT_DOUBLE_EQ(last, 5);
  EXPECT_EQ(CumulateSeries({1, 2, 3}, 3, 4, 0, &last), (IntSeries{0, 0, 0}));
  // The first element has no predecessor and gets the base 100; the rest get 100 plus their step,
  // +3 and -2.
  EXPECT_EQ(NeighborDifferences({5, 8, 6}, 3, 100), (IntSeries{100, 103, 98}));
  // Rings 1 and 2 from radius 0: pi*1 and pi*(9-1).
  EXPECT_EQ(IncrementArea({1, 2}, 2, 1, 0), (IntSeries{3, 25}));
  EXPECT_EQ(IncrementArea({1, 2}, 2, 100, 10), (IntSeries{1, 2}));  // pi*21/100, pi*48/100
  EXPECT_TRUE(IncrementArea({1, 2}, 2, 0, 0).empty());
}

TEST(MathRegression, LinearAndExponentialFitsAndTrends) {
  double slope = 9, offset = 9;
  const IntSeries y{5, 7, 9, 11};
  // Positions start at 1 with step 1, and y = 2x + 3 fits exactly, so the returned value is 1.
  EXPECT_NEAR(LinearRegression(1, 1, y, 4, slope, offset), 1.0, 1e-12);
  EXPECT_NEAR(slope, 2, 1e-12);
  EXPECT_NEAR(offset, 3, 1e-12);
  EXPECT_NEAR(LinearRegression(IntSeries{0, 2, 4, 6}, y, 4, slope, offset), 1.0, 1e-12);
  EXPECT_NEAR(slope, 1, 1e-12);
  EXPECT_NEAR(offset, 5, 1e-12);
  // Constant y is degenerate: everything 0.
  EXPECT_EQ(LinearRegression(0, 1, IntSeries{4, 4, 4}, 3, slope, offset), 0);
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(offset, 0);
  // Positions 0, 2, 4 give 0.5, 3 and 5.5, which round to the even 0 and 6.
  EXPECT_EQ(LinearTrend(0, 2, 3, 1.25, 0.5), (IntSeries{0, 3, 6}));  // 0.5, 3, 5.5
  EXPECT_EQ(LinearTrend(IntSeries{10, 20}, 2, 0.5, 0), (IntSeries{5, 10}));

  double shift = 1, factor = 1, exponent = 1;
  EXPECT_EQ(ExponentialRegression(0, 1, IntSeries{}, 0, shift, factor, exponent), 0);
  EXPECT_EQ(shift, 0);
  EXPECT_EQ(factor, 0);
  const IntSeries growth{100, 110, 130, 170, 250};  // shift 100: ln(0.1), ln(10.1), ...
  const double r2 = ExponentialRegression(0, 1, growth, 5, shift, factor, exponent);
  // Here the shift comes out as the smallest value, 100, just as a constant series of 7 gives 7.
  EXPECT_EQ(shift, 100);
  EXPECT_GT(r2, 0.5);
  EXPECT_GT(exponent, 0);
  EXPECT_GT(factor, 0);
  // Constant y: shift is set; the degenerate log-linear fit has slope and offset 0, which
  // makes exponent 0 and factor e^0 = 1.
  EXPECT_EQ(ExponentialRegression(0, 1, IntSeries{7, 7, 7}, 3, shift, factor, exponent), 0);
  EXPECT_EQ(shift, 7);
  EXPECT_EQ(exponent, 0);
  EXPECT_EQ(factor, 1);
  EXPECT_EQ(ExponentialTrend(1, 1, 3, factor, exponent, shift), (IntSeries{8, 8, 8}));
  // 2 * 2^x + 10 at x = 0, 1, 2 gives 12, 14 and 18; at x = 1000 the power overflows and that
  // element becomes 0.
  EXPECT_EQ(ExponentialTrend(0, 1, 3, 2, std::log(2.0), 10), (IntSeries{12, 14, 18}));
  EXPECT_EQ(ExponentialTrend(0, 1000, 2, 1, 1, 5), (IntSeries{6, 0}));  // e^1000 overflows
}

TEST(MathRegression, ValueDistributionPlacesClassCounts) {
  int32_t classes = 0;
  // low 10, high 19 (10 cells), width 4: classes 10-13, 14-17, 18-21.
  const IntSeries h = ValueDistribution({10, 11, 14, 18, 19, 25, 9}, 7, 10, 19, 4, classes);
  EXPECT_EQ(classes, 3);
  EXPECT_EQ(h, (IntSeries{0, 0, 2, 0, 0, 0, 1, 0, 0, 2}));  // index 2, 6, and 10 -> last
  EXPECT_EQ(ValueDistribution({1}, 1, 5, 4, 1, classes), IntSeries{});
  EXPECT_EQ(classes, 0);
}

TEST(MathSmoothing, KernelSmoothPadsAndCopies) {
  const IntSeries s{10, 20, 30, 40, 50};
  // A bandwidth of 0, or one equal to the length, returns the series unchanged.
  EXPECT_EQ(KernelSmooth(s, 5, 0), s);
  EXPECT_EQ(KernelSmooth(s, 5, 5), s);
  const IntSeries flat{7, 7, 7, 7, 7, 7};
  EXPECT_EQ(KernelSmooth(flat, 6, 2), flat);
  // b = 1: h = 2, weights 0, 0.5625, 0.75, 0.5625, 0 (W = 1.875);
  // P0 = (10*2 + 20) / 3 = 13.33, P1 = (50*2 + 40) / 3 = 46.67.
  const IntSeries k = KernelSmooth(s, 5, 1);
  const double w = 1.875;
  EXPECT_EQ(k[0], Round((0.5625 * 40.0 / 3 + 0.75 * 10 + 0.5625 * 20) / w));
  EXPECT_EQ(k[2], 30);
  EXPECT_EQ(k[4], Round((0.5625 * 40 + 0.75 * 50 + 0.5625 * 140.0 / 3) / w));
}

TEST(MathSmoothing, DerivativesAndTheirMinimumBandwidths) {
  IntSeries ramp;
  for (int i = 0; i < 10; ++i) ramp.push_back(10 * i);
  // Bandwidth 1 for the first derivative and 3 for the second give empty results, while 2 and 4
  // below produce values.
  EXPECT_TRUE(SmoothedFirstDerivative(ramp, 10, 1).empty());
  EXPECT_TRUE(SmoothedSecondDerivative(ramp, 10, 3).empty());
  // s = 2: weights l=-2..2: 0, -1.40625, 0, 1.40625, 0 (odd); in the interior the sum is
  // 1.40625 * (v[k+1] - v[k-1]) = 28.125 -> 28.
  const IntSeries d1 = SmoothedFirstDerivative(ramp, 10, 2);
  ASSERT_EQ(d1.size(), 10u);
  EXPECT_EQ(d1[5], 28);
  // Second-derivative weights: constant series give sum of weights * value.
  const IntSeries flat(8, 100);
  const IntSeries d2 = SmoothedSecondDerivative(flat, 8, 4);
  double sw = 0;
  // sw sums the second-derivative weights for bandwidth 4, so every output on the flat 100s must
  // be Round(sw * 100).
  for (int l = -4; l <= 4; ++l) sw += 39.38 * l * l / 16.0 - 6.563 - 32.81 * l * l * l * l / 256.0;
  ASSERT_EQ(d2.size(), 8u);
  for (int32_t v : d2) EXPECT_EQ(v, Round(sw * 100));
  // The differences 3 and -2 times 0.5 give 1.5 and -1 on the base 100. The first element repeats
  // the first difference, and 1.5 rounds to 2.
  EXPECT_EQ(DirectFirstDerivative({1, 4, 2}, 3, 100, 0.5), (IntSeries{102, 102, 99}));  // 1.5, -1
  EXPECT_TRUE(DirectFirstDerivative({1}, 1, 0, 1).empty());
  // The second differences are 1 - 8 + 2 = -5 and 4 - 4 + 2 = 2, and each end copies its
  // neighbour; two values give an empty result.
  EXPECT_EQ(DirectSecondDerivative({1, 4, 2, 2}, 4, 0, 1), (IntSeries{-5, -5, 2, 2}));
  EXPECT_TRUE(DirectSecondDerivative({1, 2}, 2, 0, 1).empty());
}
