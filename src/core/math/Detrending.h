// Standardisation of ring-width series as dendroclimatology publishes it: growth curves
// (cubic smoothing spline, modified negative exponential, mean), indices, autoregressive
// prewhitening and the robust mean of many index series per year. Everything here is plain
// double precision on vectors, defined step by step the way dplR (1.8.0) computes it, so that
// our numbers can be compared with that package's to the last printed digit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

enum TDetrendMethod { dtmSpline, dtmModNegExp, dtmMean, dtmAr, dtmNone };
enum TDetrendIndex { dtiRatio, dtiDifference };

struct TDetrendParams {
  TDetrendMethod Method = dtmSpline;
  double Stiffness = 0;  // years; 0 = floor(0.67 n); 0 < s <= 1 = that fraction of n
  double FrequencyResponse = 0.5;
  TDetrendIndex Index = dtiRatio;
  // The value a zero ring width is replaced with before fitting (0.001 mm in millimetres;
  // callers working in another unit give that width in their unit).
  double ZeroWidth = 0.001;
};

struct TDetrendOutcome {
  std::vector<double> Curve;  // fitted curve, same length as the input
  std::vector<double> Index;  // indices, unrounded; NaN where there is none
  std::string Description;    // e.g. "Detrending=Spline nyrs=257 f=0.5"
  std::string Warning;        // empty, or why the curve fell back to the mean
};

// One series of ring widths (any unit; NaN = missing year) as dplR's detrend.series would.
// Missing years are left out of the fit (the remaining values are taken as consecutive
// years) and keep NaN in the curve and the indices.
TDetrendOutcome DetrendSeries(const std::vector<double>& widths, const TDetrendParams& params);

// AR prewhitening as dplR's ar.func: Yule-Walker, order by AIC up to 10*log10(n) (at most
// n-1), residuals plus the series mean; the first p values (p = the order) and missing years
// are NaN. A series too short or too flat for a model (fewer than two values, no variance)
// comes back unchanged with order 0.
std::vector<double> ArPrewhiten(const std::vector<double>& x, int* orderOut = nullptr);

// Tukey biweight robust mean (C = 9, epsilon 1e-6) of the finite values; NaN when there are
// none. May reorder the values.
double TukeyBiweightMean(std::vector<double>& values);

// ---------------------------------------------------------------------------------------
// The steps behind DetrendSeries, for callers that need one of them alone.

// The stiffness in years that a stiffness parameter means for a series of n values:
// 0 = floor(0.67 n), 0 < s <= 1 = floor(s n), otherwise s truncated to whole years.
int32_t SplineStiffness(double stiffness, size_t n);

// The Cook and Peters smoothing parameter for a stiffness of s years and a frequency
// response f at that wavelength: ((1/(1-f) - 1) * 6 * (cos(2 pi/s) - 1)^2) / (cos(2 pi/s) + 2).
double SplineSmoothingParameter(int32_t stiffness, double frequencyResponse);

// The cubic smoothing spline of consecutive values (no NaN) with the given smoothing
// parameter, solved in O(n) as one banded system. Fewer than four values, or a parameter
// that is not finite and positive or zero, give an empty result.
std::vector<double> CubicSmoothingSpline(const std::vector<double>& y, double smoothingParameter);

// y = a * exp(b * t) + k over t = 1 .. n, fitted by Gauss-Newton least squares with R's
// nls rules (forward-difference Jacobian, step halving down to 1/1024, relative-offset
// convergence below 1e-5, at most 50 iterations).
struct TNegExpFit {
  bool Converged = false;
  double A = 0, B = 0, K = 0;
  int32_t Iterations = 0;
  std::string Failure;  // why the fit stopped without converging
};
TNegExpFit FitModNegExp(const std::vector<double>& y);

// The autoregressive model of a series (no NaN) by Yule-Walker with the order chosen by AIC.
struct TArModel {
  int32_t Order = 0;
  std::vector<double> Coefficients;  // phi_1 .. phi_p
  double Mean = 0;
};
TArModel FitArModel(const std::vector<double>& x);

// A series of indices placed in years, for building chronologies.
struct TIndexSeries {
  int32_t FirstYear = 0;
  std::vector<double> Values;  // NaN = no value in that year
};

// The mean of many index series year by year over the union of their years: the Tukey
// biweight robust mean or the arithmetic mean of the values present, with the sample depth.
// Empty when no series has a value or the years span kMaxChronologyYears or more.
constexpr int64_t kMaxChronologyYears = 1000000;
struct TMeanChronology {
  int32_t FirstYear = 0;
  std::vector<double> Values;  // NaN where no series has a value
  std::vector<int32_t> Depth;
};
TMeanChronology MeanChronology(const std::vector<TIndexSeries>& series, bool biweight);

}  // namespace vesk
