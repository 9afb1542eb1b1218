// Numeric helpers over integer ring-width series.
//
// Stateless routines on plain integer arrays. Window routines look at the
// values start .. start+n-1 (the caller keeps the window inside the array).
// Routines marked "whole series" always start at index 0 and produce a new
// series of length n; the input is never modified. Integer results are
// produced by Round (ties to the even neighbour). Degenerate input gives the
// neutral result documented per routine; nothing throws.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vesk {

// A series as the numeric routines see it: the low 32 bits of each value.
using IntSeries = std::vector<int32_t>;

// Nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4). Defined for every double:
// beyond the 64-bit range the nearest end of it, and 0 for what is not a number (a value read
// from a file or a script may be anything).
inline int64_t Round(double x) {
  const double r = std::nearbyint(x);
  if (r >= 9223372036854775808.0) return INT64_MAX;
  if (r < -9223372036854775808.0) return INT64_MIN;
  if (std::isnan(r)) return 0;
  return static_cast<int64_t>(r);
}

// Round for a result element: 0 when x is not a finite number that fits
// (a floating-point failure in one element gives 0 for that element).
int32_t RoundElement(double x);

// -1, 0 or 1.
template <typename T>
inline int32_t Sign(T x) {
  return x < T(0) ? -1 : (x > T(0) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Statistics of one window
// ---------------------------------------------------------------------------
double SeriesSum(const IntSeries& s, int32_t start, int32_t n);
double SeriesMean(const IntSeries& s, int32_t start, int32_t n);  // 0 when n = 0
int32_t SeriesMin(const IntSeries& s, int32_t start, int32_t n);  // 0 when n <= 0
int32_t SeriesMax(const IntSeries& s, int32_t start, int32_t n);  // 0 when n <= 0
// Squared deviations / (n-1); 0 when n < 3.
double SeriesVariance(const IntSeries& s, int32_t start, int32_t n);
double SeriesStdDev(const IntSeries& s, int32_t start, int32_t n);
int32_t CountInRange(const IntSeries& s, int32_t start, int32_t n, int64_t low, int64_t high);
// Pearson correlation; n is cut to the values present; 0 for a constant window.
double CorrelationCoefficient(const IntSeries& a, int32_t startA, const IntSeries& b,
                              int32_t startB, int32_t n);
// Mean sensitivity in percent; 0 when n < 3.
double MeanSensitivity(const IntSeries& s, int32_t start, int32_t n);
double RelativeMeanSensitivity(const IntSeries& s, int32_t start, int32_t n);
// Share of sign changes of the slope (leading flat included) in percent; 0 when n < 2.
double TendencyChanges(const IntSeries& s, int32_t start, int32_t n);
int64_t IntPower(int64_t base, int32_t exponent);  // 1 for exponent <= 0

// ---------------------------------------------------------------------------
// Element-wise arithmetic (result element i belongs to input start+i)
// ---------------------------------------------------------------------------
IntSeries AddSeries(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB, int32_t n);
IntSeries SubtractSeries(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                         int32_t n);
IntSeries MultiplySeries(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                         int32_t n);
// Round(a / b); 0 where b = 0.
IntSeries DivideSeries(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                       int32_t n);

// Whole series.
IntSeries AddConstant(const IntSeries& s, int32_t n, double c);       // v + Round(c)
IntSeries SubtractConstant(const IntSeries& s, int32_t n, double c);  // v - Round(c)
IntSeries MultiplyConstant(const IntSeries& s, int32_t n, double c);  // Round(c * v)
IntSeries DivideConstant(const IntSeries& s, int32_t n, double c);    // Round(v / c); all 0 for c = 0
// kind 2 add, 3 subtract, 4 multiply, 5 divide; any other kind gives an empty
// result. Returns the result length (n, or 0 for an unknown kind).
int32_t ApplyConstant(const IntSeries& s, int32_t n, int32_t kind, double c, IntSeries& result);

// ---------------------------------------------------------------------------
// Power transforms (whole series)
// ---------------------------------------------------------------------------
IntSeries SquareSeries(const IntSeries& s, int32_t n);        // v * v
IntSeries CubeSeries(const IntSeries& s, int32_t n);          // v * v * v
IntSeries SignedSquareSeries(const IntSeries& s, int32_t n);  // v * abs(v)
// Round(sqrt(scale * v)); 0 where scale * v < 0.
IntSeries SquareRootSeries(const IntSeries& s, int32_t n, double scale);
// Square root keeping the sign of v.
IntSeries SignedSquareRootSeries(const IntSeries& s, int32_t n, double scale);
// Round(scale / v); 0 where v = 0.
IntSeries InverseSeries(const IntSeries& s, int32_t n, double scale);

// ---------------------------------------------------------------------------
// Level and shape transforms
// ---------------------------------------------------------------------------
IntSeries SetMinimum(const IntSeries& s, int32_t start, int32_t n, int64_t target);  // target + v - min
IntSeries SetMaximum(const IntSeries& s, int32_t start, int32_t n, int64_t target);  // target + v - max
IntSeries SetMean(const IntSeries& s, int32_t start, int32_t n, int64_t target);  // target + v - Round(mean)
// Round(v * e) + Round(mean) with e = target / (max - min), e = 0 for a constant window.
IntSeries SetRange(const IntSeries& s, int32_t start, int32_t n, double target);
// Whole series rescaled to the standard deviation target around its mean;
// empty when the standard deviation is 0.
IntSeries SetStdDev(const IntSeries& s, int32_t n, double target);
// 2 * m - v (whole series).
IntSeries MirrorSeries(const IntSeries& s, int32_t n, double m);
// Running sum a + v[0] + ... + v[i] divided by d and rounded; every element 0
// when d <= 0. lastQuotient (optional) receives the unrounded last quotient.
IntSeries CumulateSeries(const IntSeries& s, int32_t n, double a, double d,
                         double* lastQuotient = nullptr);
// Element 0 is c, element i is c + v[i] - v[i-1].
IntSeries NeighborDifferences(const IntSeries& s, int32_t n, int64_t c);
// Area added by each ring, starting at radius r0, divided by d; empty when d <= 0.
IntSeries IncrementArea(const IntSeries& s, int32_t n, double d, double r0);

// ---------------------------------------------------------------------------
// Regression and trends
// ---------------------------------------------------------------------------
// Least squares y = offset + slope * x; returns r² (all 0 when degenerate).
double LinearRegression(const IntSeries& x, const IntSeries& y, int32_t n, double& slope,
                        double& offset);
double LinearRegression(double xStart, double xStep, const IntSeries& y, int32_t n, double& slope,
                        double& offset);
// Fit y = shift + factor * exp(exponent * x) through ln(y - shift + 0.1);
// shift is the smallest y. Returns r² of the log-linear fit.
double ExponentialRegression(const IntSeries& x, const IntSeries& y, int32_t n, double& shift,
                             double& factor, double& exponent);
double ExponentialRegression(double xStart, double xStep, const IntSeries& y, int32_t n,
                             double& shift, double& factor, double& exponent);
// Round(offset + slope * x).
IntSeries LinearTrend(const IntSeries& x, int32_t n, double slope, double offset);
IntSeries LinearTrend(double xStart, double xStep, int32_t n, double slope, double offset);
// Round(offset + factor * exp(exponent * x)); 0 where the exponential overflows.
IntSeries ExponentialTrend(const IntSeries& x, int32_t n, double factor, double exponent,
                           double offset);
IntSeries ExponentialTrend(double xStart, double xStep, int32_t n, double factor, double exponent,
                           double offset);
// Histogram of the whole series over low .. high in classes of the given
// width; the count of class k sits at index k*width + width/2 (or the last
// index). classes receives the number of classes.
IntSeries ValueDistribution(const IntSeries& s, int32_t n, int64_t low, int64_t high,
                            int32_t classWidth, int32_t& classes);

// ---------------------------------------------------------------------------
// Smoothing and derivatives (whole series)
// ---------------------------------------------------------------------------
// Epanechnikov kernel smoothing with padded ends; a copy unless 0 < b < n.
IntSeries KernelSmooth(const IntSeries& s, int32_t n, int32_t bandwidth);
// Empty when s < 2 (or the series is shorter than s).
IntSeries SmoothedFirstDerivative(const IntSeries& s, int32_t n, int32_t bandwidth);
// Empty when s < 4 (or the series is shorter than s).
IntSeries SmoothedSecondDerivative(const IntSeries& s, int32_t n, int32_t bandwidth);
// c + Round(k * (v[i] - v[i-1])); element 0 repeats element 1; empty when n < 2.
IntSeries DirectFirstDerivative(const IntSeries& s, int32_t n, int64_t c, double k);
// c + Round(k * (v[i+1] + v[i-1] - 2 v[i])); ends repeat their neighbours; empty when n < 3.
IntSeries DirectSecondDerivative(const IntSeries& s, int32_t n, int64_t c, double k);

}  // namespace vesk
