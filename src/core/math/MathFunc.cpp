/*
 * Implements the integer-series numerics declared in MathFunc.h: window statistics, element-wise
 * arithmetic, power and level transforms, regressions, histograms, kernel smoothing and
 * derivatives. Series routines return a new IntSeries and leave their input alone. Each result
 * element passes through Trunc32, which keeps the low 32 bits of a 64-bit intermediate, or through
 * RoundElement, which maps non-finite or out-of-range doubles to 0. Private helpers are shared:
 * Regress serves both the linear and the exponential fits, ExpTrend serves both trend overloads,
 * and EdgePads with Padded extend the series past its ends for the kernel and derivative filters.
 */
#include "math/MathFunc.h"

#include <algorithm>
#include <cstdlib>

namespace vesk {

namespace {

// Used by IncrementArea to turn radii into ring areas.
constexpr double kPi = 3.1415926535897932385;

// Wraps modulo 2^32 through the unsigned cast, so 2147483648 becomes -2147483648 instead of
// saturating.
inline int32_t Trunc32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Clamps negative lengths to 0 so that IntSeries(Len(n)) never receives a huge size_t; loops on i
// < n then do nothing.
inline int32_t Len(int32_t n) { return n > 0 ? n : 0; }

// Value at a padded index: the series inside, the pads outside.
inline double Padded(const IntSeries& s, int32_t n, int64_t j, double p0, double p1) {
  // j is 64-bit because callers form k + l in int64_t.
  if (j < 0) return p0;
  if (j >= n) return p1;
  return s[static_cast<size_t>(j)];
}

// Weighted mean of the first (or, mirrored, the last) h values, weight h .. 1.
void EdgePads(const IntSeries& s, int32_t n, int32_t h, double& p0, double& p1) {
  // Requires h <= n; both callers keep it so. Example with h = 2 and a series starting 10, 20: p0
  // = (10*2 + 20*1) / 3 = 13.33.
  double a = 0, b = 0;
  for (int32_t j = 0; j < h; ++j) {
    a += static_cast<double>(s[j]) * (h - j);
    b += static_cast<double>(s[n - 1 - j]) * (h - j);
  }
  const double denom = h * (h + 1) / 2.0;
  p0 = a / denom;
  p1 = b / denom;
}

// Sums for the regression routines; x(i) gives the x value of point i.
template <typename XFn>
double Regress(XFn x, const std::vector<double>& y, int32_t n, double& slope, double& offset) {
  // Zeroed first so every early return leaves slope and offset at 0.
  slope = 0;
  offset = 0;
  if (n <= 0) return 0;
  double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x(i), yi = y[i];
    sx += xi;
    sy += yi;
    sxy += xi * yi;
    sxx += xi * xi;
    syy += yi * yi;
  }
  // d and e are n times the sums of squared deviations of x and of y.
  const double d = n * sxx - sx * sx;
  const double e = n * syy - sy * sy;
  // Sums of a constant x or y cancel only up to rounding noise: treat that as 0.
  if (std::fabs(d) <= 1e-12 * n * sxx || std::fabs(e) <= 1e-12 * n * syy) return 0;
  // Example x = 0,1,2 and y = 1,3,5: d = 6, e = 24, num = 12, so slope = 2, offset = (9 - 6) / 3 =
  // 1 and r² = 144 / 144 = 1.
  const double num = n * sxy - sx * sy;
  slope = num / d;
  offset = (sy - slope * sx) / n;
  return num * num / (d * e);
}

template <typename XFn>
double ExpRegress(XFn x, const IntSeries& y, int32_t n, double& shift, double& factor,
                  double& exponent) {
  shift = 0;
  factor = 0;
  exponent = 0;
  if (n <= 0) return 0;
  // Shifting by the smallest y keeps y - shift + 0.1 at least 0.1, so every log is defined; the
  // smallest point maps to ln 0.1.
  shift = SeriesMin(y, 0, n);
  std::vector<double> c(n);
  for (int32_t i = 0; i < n; ++i) c[i] = std::log(y[i] - shift + 0.1);
  // A degenerate log-linear fit gives slope and offset 0, so exponent 0 and factor e^0 = 1.
  double slope = 0, offset = 0;
  const double r2 = Regress(x, c, n, slope, offset);
  exponent = slope;
  // Converts the fitted log intercept back into a multiplier.
  factor = std::exp(offset);
  return r2;
}

template <typename XFn>
IntSeries ExpTrend(XFn x, int32_t n, double factor, double exponent, double offset) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) {
    const double e = std::exp(exponent * x(i));
    // An overflowing exponential gives 0 for that element. A finite but too large sum also gives
    // 0, through RoundElement.
    r[i] = std::isfinite(e) ? RoundElement(offset + factor * e) : 0;
  }
  return r;
}

}  // namespace

int32_t RoundElement(double x) {
  // 9.2e18 stays below the int64 limit of about 9.22e18, so Round never saturates. The 64-bit
  // result is then wrapped to 32 bits, so 4294967297.0 gives 1.
  if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return 0;
  return Trunc32(Round(x));
}

// ---------------------------------------------------------------------------

double SeriesSum(const IntSeries& s, int32_t start, int32_t n) {
  // Does no bounds checking, so the whole window must lie inside s. Accumulates in double so that
  // large windows cannot overflow int32.
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += s[start + i];
  return sum;
}

double SeriesMean(const IntSeries& s, int32_t start, int32_t n) {
  return n > 0 ? SeriesSum(s, start, n) / n : 0.0;
}

int32_t SeriesMin(const IntSeries& s, int32_t start, int32_t n) {
  if (n <= 0) return 0;
  int32_t m = s[start];
  for (int32_t i = 1; i < n; ++i) m = std::min(m, s[start + i]);
  return m;
}

int32_t SeriesMax(const IntSeries& s, int32_t start, int32_t n) {
  if (n <= 0) return 0;
  int32_t m = s[start];
  for (int32_t i = 1; i < n; ++i) m = std::max(m, s[start + i]);
  return m;
}

double SeriesVariance(const IntSeries& s, int32_t start, int32_t n) {
  // Uses the sample divisor n - 1. Example 2, 4, 6: mean 4, q = 8, variance 4.
  if (n < 3) return 0;
  const double mean = SeriesMean(s, start, n);
  double q = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = s[start + i] - mean;
    q += d * d;
  }
  return q / (n - 1);
}

double SeriesStdDev(const IntSeries& s, int32_t start, int32_t n) {
  return std::sqrt(SeriesVariance(s, start, n));
}

// Bounds are inclusive and compared in 64 bits, so limits beyond the int32 range still work.
int32_t CountInRange(const IntSeries& s, int32_t start, int32_t n, int64_t low, int64_t high) {
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t v = s[start + i];
    if (v >= low && v <= high) ++c;
  }
  return c;
}

double CorrelationCoefficient(const IntSeries& a, int32_t startA, const IntSeries& b,
                              int32_t startB, int32_t n) {
  // Cuts the window to what both arrays hold: n = 10, a.size() = 8 and startA = 3 give n = 5. A
  // negative start only enlarges its term and is rejected on the next line.
  n = std::min<int64_t>({n, static_cast<int64_t>(a.size()) - startA,
                         static_cast<int64_t>(b.size()) - startB});
  if (n <= 0 || startA < 0 || startB < 0) return 0;
  const double ma = SeriesMean(a, startA, n), mb = SeriesMean(b, startB, n);
  double sxy = 0, sxx = 0, syy = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = a[startA + i] - ma, y = b[startB + i] - mb;
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
  }
  // A constant window has a zero sum of squares, so this early return avoids a division by zero.
  if (sxx <= 0 || syy <= 0) return 0;
  return sxy / std::sqrt(sxx * syy);
}

// Each step adds |a-b| / (a+b), and the factor 200 / (n-1) turns the mean into a percentage. Pairs
// summing to 0 are skipped but still counted in n - 1. Example 10, 20, 10: each term is 1/3, so
// the result is 100 * 2/3 = 66.7.
double MeanSensitivity(const IntSeries& s, int32_t start, int32_t n) {
  if (n < 3) return 0;
  double sum = 0;
  for (int32_t i = 1; i < n; ++i) {
    const double a = s[start + i], b = s[start + i - 1];
    if (a + b != 0) sum += std::fabs(a - b) / (a + b);
  }
  return 200.0 / (n - 1) * sum;
}

// d sums the absolute step changes. e equals n² times the population variance, so the result is
// 50·d / (n·sd). Example 10, 20, 10: d = 20, e = 200, result 70.7.
double RelativeMeanSensitivity(const IntSeries& s, int32_t start, int32_t n) {
  if (n < 3) return 0;
  double s1 = 0, s2 = 0, d = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = s[start + i];
    s1 += v;
    s2 += v * v;
    if (i > 0) d += std::fabs(v - s[start + i - 1]);
  }
  const double e = n * s2 - s1 * s1;
  if (e <= 0) return 0;
  return 50.0 * d / std::sqrt(e);
}

// Steps are differenced in 64 bits so extreme values cannot overflow. Example 1, 2, 3, 2: the step
// signs 1, 1, -1 change at steps 1 and 3, so the result is 2/3 * 100 = 66.7.
double TendencyChanges(const IntSeries& s, int32_t start, int32_t n) {
  if (n < 2) return 0;
  int32_t count = 0;
  int32_t prev = 0;  // slope sign of element 0
  for (int32_t i = 1; i < n; ++i) {
    const int32_t cur = Sign(static_cast<int64_t>(s[start + i]) - s[start + i - 1]);
    if (cur != prev) ++count;
    prev = cur;
  }
  return static_cast<double>(count) / (n - 1) * 100.0;
}

// Runs exponent multiplications, so the cost grows linearly with the exponent.
int64_t IntPower(int64_t base, int32_t exponent) {
  int64_t r = 1;
  for (int32_t i = 0; i < exponent; ++i) r *= base;
  return r;
}

// ---------------------------------------------------------------------------

IntSeries AddSeries(const IntSeries& a, int32_t sa, const IntSeries& b, int32_t sb, int32_t n) {
  IntSeries r(Len(n));
  // Adds in 64 bits and then keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648.
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(int64_t(a[sa + i]) + b[sb + i]);
  return r;
}

IntSeries SubtractSeries(const IntSeries& a, int32_t sa, const IntSeries& b, int32_t sb, int32_t n) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(int64_t(a[sa + i]) - b[sb + i]);
  return r;
}

IntSeries MultiplySeries(const IntSeries& a, int32_t sa, const IntSeries& b, int32_t sb, int32_t n) {
  IntSeries r(Len(n));
  // The product of two int32 values always fits in int64 before the wrap.
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(int64_t(a[sa + i]) * b[sb + i]);
  return r;
}

IntSeries DivideSeries(const IntSeries& a, int32_t sa, const IntSeries& b, int32_t sb, int32_t n) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i)
    r[i] = b[sb + i] == 0 ? 0 : RoundElement(static_cast<double>(a[sa + i]) / b[sb + i]);
  return r;
}

IntSeries AddConstant(const IntSeries& s, int32_t n, double c) {
  IntSeries r(Len(n));
  // c is rounded once with ties to even, so adding 2.5 adds 2. A non-finite c adds nothing.
  const int64_t k = std::isfinite(c) ? Round(c) : 0;
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(s[i] + k);
  return r;
}

IntSeries SubtractConstant(const IntSeries& s, int32_t n, double c) {
  IntSeries r(Len(n));
  const int64_t k = std::isfinite(c) ? Round(c) : 0;
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(s[i] - k);
  return r;
}

IntSeries MultiplyConstant(const IntSeries& s, int32_t n, double c) {
  IntSeries r(Len(n));
  // Unlike add and subtract, this rounds each product rather than c itself.
  for (int32_t i = 0; i < n; ++i) r[i] = RoundElement(c * s[i]);
  return r;
}

IntSeries DivideConstant(const IntSeries& s, int32_t n, double c) {
  IntSeries r(Len(n));
  // The early return yields n value-initialised zeros.
  if (c == 0) return r;
  for (int32_t i = 0; i < n; ++i) r[i] = RoundElement(s[i] / c);
  return r;
}

int32_t ApplyConstant(const IntSeries& s, int32_t n, int32_t kind, double c, IntSeries& result) {
  switch (kind) {
    case 2: result = AddConstant(s, n, c); break;
    case 3: result = SubtractConstant(s, n, c); break;
    case 4: result = MultiplyConstant(s, n, c); break;
    case 5: result = DivideConstant(s, n, c); break;
    default: result.clear(); return 0;
  }
  return static_cast<int32_t>(result.size());
}

// ---------------------------------------------------------------------------

IntSeries SquareSeries(const IntSeries& s, int32_t n) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(int64_t(s[i]) * s[i]);
  return r;
}

IntSeries CubeSeries(const IntSeries& s, int32_t n) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) {
    const int64_t v = s[i];
    // v*v fits in int64. The third factor is multiplied as unsigned so the wrap is defined, and
    // the low 32 bits kept equal those of the true cube.
    r[i] = Trunc32(static_cast<int64_t>(static_cast<uint64_t>(v * v) * static_cast<uint64_t>(v)));
  }
  return r;
}

IntSeries SignedSquareSeries(const IntSeries& s, int32_t n) {
  IntSeries r(Len(n));
  // Taking llabs of the widened value avoids overflow for INT32_MIN.
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(int64_t(s[i]) * std::llabs(s[i]));
  return r;
}

IntSeries SquareRootSeries(const IntSeries& s, int32_t n, double scale) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) {
    const double x = scale * s[i];
    // A negative scale zeroes the positive values too, since the product turns negative.
    r[i] = x < 0 ? 0 : RoundElement(std::sqrt(x));
  }
  return r;
}

IntSeries SignedSquareRootSeries(const IntSeries& s, int32_t n, double scale) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = s[i];
    // v = 0 keeps the default 0. A negative scale makes the positive branch take the root of a
    // negative number, and that NaN becomes 0. With scale 1, -9 gives -3.
    if (v >= 1) {
      r[i] = RoundElement(std::sqrt(scale * v));
    } else if (v < 0) {
      r[i] = -RoundElement(std::sqrt(std::fabs(scale * v)));
    }
  }
  return r;
}

IntSeries InverseSeries(const IntSeries& s, int32_t n, double scale) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) r[i] = s[i] == 0 ? 0 : RoundElement(scale / s[i]);
  return r;
}

// ---------------------------------------------------------------------------

IntSeries SetMinimum(const IntSeries& s, int32_t start, int32_t n, int64_t target) {
  // Example 5, 8 with target 0 gives 0, 3. The sums are formed in 64 bits and then wrapped.
  IntSeries r(Len(n));
  const int64_t m = SeriesMin(s, start, n);
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(target + s[start + i] - m);
  return r;
}

IntSeries SetMaximum(const IntSeries& s, int32_t start, int32_t n, int64_t target) {
  IntSeries r(Len(n));
  const int64_t m = SeriesMax(s, start, n);
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(target + s[start + i] - m);
  return r;
}

IntSeries SetMean(const IntSeries& s, int32_t start, int32_t n, int64_t target) {
  IntSeries r(Len(n));
  // The mean is rounded before the shift, so the result's mean can differ from target by up to
  // 0.5.
  const int64_t m = Round(SeriesMean(s, start, n));
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(target + s[start + i] - m);
  return r;
}

IntSeries SetRange(const IntSeries& s, int32_t start, int32_t n, double target) {
  IntSeries r(Len(n));
  if (n <= 0) return r;
  const double range = static_cast<double>(SeriesMax(s, start, n)) - SeriesMin(s, start, n);
  const double e = range > 0 ? target / range : 0.0;
  const int64_t m = Round(SeriesMean(s, start, n));
  // Values are scaled without centring first. Example 10, 20 with target 5: e = 0.5, m = 15,
  // result 20, 25.
  for (int32_t i = 0; i < n; ++i) r[i] = Trunc32(RoundElement(s[start + i] * e) + m);
  return r;
}

// Fewer than 3 values give sd 0 and so an empty result. Example 2, 4, 6 with target 4: q = 0.5, m
// = 4, deviations -2, 0, 2 become -4, 0, 4, giving 0, 4, 8. Target 0 makes q infinite, so every
// element becomes m.
IntSeries SetStdDev(const IntSeries& s, int32_t n, double target) {
  const double sd = SeriesStdDev(s, 0, n);
  if (!(sd > 0)) return {};
  const int64_t m = Round(SeriesMean(s, 0, n));
  const double q = sd / target;
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) {
    const int64_t w = s[i] - m;
    const int64_t scaled = q == 0 ? 0 : RoundElement(w / q);
    r[i] = q == 0 ? 0 : Trunc32(scaled + m);
  }
  return r;
}

IntSeries MirrorSeries(const IntSeries& s, int32_t n, double m) {
  IntSeries r(Len(n));
  // Reflects each value about m: with m = 10, a value of 3 gives 17.
  for (int32_t i = 0; i < n; ++i) r[i] = RoundElement(2 * m - s[i]);
  return r;
}

// Example a = 0, d = 2 and values 1, 2, 3: the sums 1, 3, 6 give 0.5, 1.5 and 3, rounded to 0, 2,
// 3. When d <= 0 the loop is skipped and lastQuotient receives 0.
IntSeries CumulateSeries(const IntSeries& s, int32_t n, double a, double d, double* lastQuotient) {
  IntSeries r(Len(n));
  double q = 0;
  if (d > 0) {
    double sum = a;
    for (int32_t i = 0; i < n; ++i) {
      sum += s[i];
      q = sum / d;
      r[i] = RoundElement(q);
    }
  }
  if (lastQuotient) *lastQuotient = q;
  return r;
}

IntSeries NeighborDifferences(const IntSeries& s, int32_t n, int64_t c) {
  IntSeries r(Len(n));
  if (n <= 0) return r;
  // Element 0 has no predecessor, so it holds c alone.
  r[0] = Trunc32(c);
  for (int32_t i = 1; i < n; ++i) r[i] = Trunc32(c + s[i] - int64_t(s[i - 1]));
  return r;
}

// Values act as ring widths added outward from r0; each element is π(outer² − inner²) / d. Example
// r0 = 0, d = 1 and widths 1, 1: π and 3π, rounded to 3 and 9.
IntSeries IncrementArea(const IntSeries& s, int32_t n, double d, double r0) {
  if (!(d > 0)) return {};
  IntSeries r(Len(n));
  double radius = r0;
  for (int32_t i = 0; i < n; ++i) {
    const double outer = radius + s[i];
    r[i] = RoundElement((outer * outer - radius * radius) * kPi / d);
    radius = outer;
  }
  return r;
}

// ---------------------------------------------------------------------------

double LinearRegression(const IntSeries& x, const IntSeries& y, int32_t n, double& slope,
                        double& offset) {
  // Copies the first n y values as doubles for Regress; x must also hold n values.
  std::vector<double> yd(y.begin(), y.begin() + Len(n));
  return Regress([&](int32_t i) { return static_cast<double>(x[i]); }, yd, n, slope, offset);
}

double LinearRegression(double xStart, double xStep, const IntSeries& y, int32_t n, double& slope,
                        double& offset) {
  std::vector<double> yd(y.begin(), y.begin() + Len(n));
  return Regress([&](int32_t i) { return xStart + i * xStep; }, yd, n, slope, offset);
}

double ExponentialRegression(const IntSeries& x, const IntSeries& y, int32_t n, double& shift,
                             double& factor, double& exponent) {
  return ExpRegress([&](int32_t i) { return static_cast<double>(x[i]); }, y, n, shift, factor,
                    exponent);
}

double ExponentialRegression(double xStart, double xStep, const IntSeries& y, int32_t n,
                             double& shift, double& factor, double& exponent) {
  return ExpRegress([&](int32_t i) { return xStart + i * xStep; }, y, n, shift, factor, exponent);
}

IntSeries LinearTrend(const IntSeries& x, int32_t n, double slope, double offset) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) r[i] = RoundElement(offset + slope * x[i]);
  return r;
}

IntSeries LinearTrend(double xStart, double xStep, int32_t n, double slope, double offset) {
  IntSeries r(Len(n));
  for (int32_t i = 0; i < n; ++i) r[i] = RoundElement(offset + slope * (xStart + i * xStep));
  return r;
}

IntSeries ExponentialTrend(const IntSeries& x, int32_t n, double factor, double exponent,
                           double offset) {
  return ExpTrend([&](int32_t i) { return static_cast<double>(x[i]); }, n, factor, exponent, offset);
}

IntSeries ExponentialTrend(double xStart, double xStep, int32_t n, double factor, double exponent,
                           double offset) {
  return ExpTrend([&](int32_t i) { return xStart + i * xStep; }, n, factor, exponent, offset);
}

// There is one slot per integer from low to high, and only each class's centre slot holds a count.
// Example low 0, high 9, width 4: classes 0-3, 4-7 and 8-11 land at indices 2, 6 and 9 (10 is
// capped to the last index), so classes = 3.
IntSeries ValueDistribution(const IntSeries& s, int32_t n, int64_t low, int64_t high,
                            int32_t classWidth, int32_t& classes) {
  classes = 0;
  if (high < low) return {};
  const int64_t size = high - low + 1;
  IntSeries r(static_cast<size_t>(size));
  // A non-positive width returns all-zero slots with classes 0.
  if (classWidth <= 0) return r;
  for (int64_t k = 0; k * classWidth < size; ++k) {
    const int64_t lo = low + k * classWidth;
    int64_t idx = k * classWidth + classWidth / 2;
    if (idx > size - 1) idx = size - 1;
    r[static_cast<size_t>(idx)] = CountInRange(s, 0, n, lo, lo + classWidth - 1);
    ++classes;
  }
  return r;
}

// ---------------------------------------------------------------------------

IntSeries KernelSmooth(const IntSeries& s, int32_t n, int32_t bandwidth) {
  // Bandwidths outside 1 .. n-1 return the first n values unchanged.
  if (bandwidth <= 0 || bandwidth >= n) return IntSeries(s.begin(), s.begin() + Len(n));
  // The end points l = ±h get weight 0, so exactly bandwidth values on each side contribute.
  const int32_t h = bandwidth + 1;
  double p0 = 0, p1 = 0;
  EdgePads(s, n, h, p0, p1);
  IntSeries r(n);
  for (int32_t k = 0; k < n; ++k) {
    double w = 0, sum = 0;
    for (int32_t l = -h; l <= h; ++l) {
      // Dividing by the weight sum w normalises the weights, so they need not sum to 1.
      const double wl = 0.75 * (1.0 - static_cast<double>(l) * l / (static_cast<double>(h) * h));
      w += wl;
      sum += wl * Padded(s, n, int64_t(k) + l, p0, p1);
    }
    r[k] = RoundElement(sum / w);
  }
  return r;
}

namespace {

// Unlike KernelSmooth this does not divide by the weight sum; the weight function carries its own
// scale. The pads average bw values, so bw <= n is required, and both callers check it.
template <typename WFn>
IntSeries SmoothedDerivative(const IntSeries& s, int32_t n, int32_t bw, WFn weight) {
  double p0 = 0, p1 = 0;
  EdgePads(s, n, bw, p0, p1);
  IntSeries r(n);
  for (int32_t k = 0; k < n; ++k) {
    double sum = 0;
    for (int32_t l = -bw; l <= bw; ++l) sum += weight(l) * Padded(s, n, int64_t(k) + l, p0, p1);
    r[k] = RoundElement(sum);
  }
  return r;
}

}  // namespace

IntSeries SmoothedFirstDerivative(const IntSeries& s, int32_t n, int32_t bandwidth) {
  // EdgePads reads bandwidth values from each end, which is why n must be at least the bandwidth.
  if (bandwidth < 2 || n < bandwidth) return {};
  const double sd = bandwidth;
  return SmoothedDerivative(s, n, bandwidth, [sd](int32_t li) {
    const double l = li;
    // The weight is odd in l, so a constant series gives 0 everywhere, because its pads equal the
    // same constant.
    return -3.75 * (l * l * l / (sd * sd) - l) / sd;
  });
}

IntSeries SmoothedSecondDerivative(const IntSeries& s, int32_t n, int32_t bandwidth) {
  if (bandwidth < 4 || n < bandwidth) return {};
  const double sd = bandwidth;
  return SmoothedDerivative(s, n, bandwidth, [sd](int32_t li) {
    const double l = li;
    return 39.38 * l * l / (sd * sd) - 6.563 - 32.81 * l * l * l * l / (sd * sd * sd * sd);
  });
}

IntSeries DirectFirstDerivative(const IntSeries& s, int32_t n, int64_t c, double k) {
  if (n < 2) return {};
  IntSeries r(n);
  for (int32_t i = 1; i < n; ++i)
    r[i] = Trunc32(c + RoundElement(k * (static_cast<double>(s[i]) - s[i - 1])));
  r[0] = r[1];
  return r;
}

IntSeries DirectSecondDerivative(const IntSeries& s, int32_t n, int64_t c, double k) {
  if (n < 3) return {};
  IntSeries r(n);
  for (int32_t i = 1; i <= n - 2; ++i)
    r[i] = Trunc32(
        c + RoundElement(k * (static_cast<double>(s[i + 1]) + s[i - 1] - 2.0 * s[i])));
  r[0] = r[1];
  r[n - 1] = r[n - 2];
  return r;
}

}  // namespace vesk
