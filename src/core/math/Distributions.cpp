// Probability distributions for the significance tests of the chronology statistics.
#include "math/Distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace vesk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Continued fraction of the incomplete beta function (modified Lentz), valid for
// x < (a + 1) / (a + b + 2) where it converges quickly.
double BetaFraction(double x, double a, double b) {
  const double tiny = 1e-300;
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1;
  double d = 1 - qab * x / qap;
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= 100000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return h;
}

// I_x(a, b) with y = 1 - x given separately, so that neither loses digits near 0 or 1.
double BetaRatio(double x, double y, double a, double b) {
  if (x <= 0) return 0;
  if (y <= 0) return 1;
  const double logFront =
      a * std::log(x) + b * std::log(y) - (std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
  if (x < (a + 1) / (a + b + 2)) return std::exp(logFront) * BetaFraction(x, a, b) / a;
  return 1 - std::exp(logFront) * BetaFraction(y, b, a) / b;
}

// Lower tail P(S < s) of Spearman's statistic S = sum of squared rank differences for n pairs
// without ties, as algorithm AS 89 gives it: exact by enumeration for n <= 9, else the
// Edgeworth series, clipped to [0, 1].
double SpearmanLowerTail(int32_t n, double s) {
  if (n <= 1) return 0;
  if (s <= 0) return 0;
  const double dn = n;
  const double n3 = dn * (dn * dn - 1) / 3;  // the largest value S can take
  if (s > n3) return 1;
  if (n <= 9) {
    // Every permutation of the ranks, counted where S reaches s.
    std::vector<int> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), 1);
    int64_t total = 0, atLeast = 0;
    if (s == n3) {
      atLeast = 1;
      total = 1;
      for (int i = 2; i <= n; ++i) total *= i;
    } else {
      do {
        int64_t sum = 0;
        for (int i = 0; i < n; ++i) {
          const int64_t d = i + 1 - perm[static_cast<size_t>(i)];
          sum += d * d;
        }
        if (s <= static_cast<double>(sum)) ++atLeast;
        ++total;
      } while (std::next_permutation(perm.begin(), perm.end()));
    }
    return static_cast<double>(total - atLeast) / static_cast<double>(total);
  }
  const double c1 = .2274, c2 = .2531, c3 = .1745, c4 = .0758, c5 = .1033, c6 = .3932, c7 = .0879,
               c8 = .0151, c9 = .0072, c10 = .0831, c11 = .0131, c12 = 4.6e-4;
  const double b = 1 / dn;
  const double x = (6 * (s - 1) * b / (dn * dn - 1) - 1) * std::sqrt(dn - 1);
  double y = x * x;
  const double u =
      x * b *
      (c1 + b * (c2 + c3 * b) +
       y * (-c4 + b * (c5 + c6 * b) - y * b * (c7 + c8 * b - y * (c9 - c10 * b + y * b * (c11 - c12 * y)))));
  y = u / std::exp(y / 2);
  const double p = -y + NormalLower(x);
  return std::clamp(p, 0.0, 1.0);
}

}  // namespace

double IncompleteBetaRatio(double x, double a, double b) {
  if (!(a > 0) || !(b > 0) || !(x >= 0) || !(x <= 1)) return kNaN;
  return BetaRatio(x, 1 - x, a, b);
}

double StudentTUpper(double t, double df) {
  if (std::isnan(t) || !(df > 0)) return kNaN;
  if (std::isinf(t)) return t > 0 ? 0 : 1;
  // P(|T| > |t|) = I_{df/(df+t²)}(df/2, 1/2); both arguments of the ratio computed directly.
  const double t2 = t * t;
  const double x = df / (df + t2), y = t2 / (df + t2);
  const double twoSided = BetaRatio(x, y, df / 2, 0.5);
  return t > 0 ? twoSided / 2 : 1 - twoSided / 2;
}

double NormalLower(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double PearsonPValueGreater(double r, int32_t n) {
  if (n < 3 || std::isnan(r)) return kNaN;
  const double df = n - 2;
  if (r >= 1) return 0;
  if (r <= -1) return 1;
  return StudentTUpper(std::sqrt(df) * r / std::sqrt(1 - r * r), df);
}

double SpearmanPValueGreater(double rho, int32_t n, bool ties) {
  if (n < 2 || std::isnan(rho)) return kNaN;
  const double dn = n;
  const double s = (dn * dn * dn - dn) * (1 - rho) / 6;
  if (n <= 1290 && !ties) return SpearmanLowerTail(n, std::nearbyint(s) + 2);
  // Large samples and ties: rho as a correlation, tested with t on n - 2 degrees of freedom.
  if (n < 3) return kNaN;
  const double r = 1 - s / ((dn * (dn * dn - 1)) / 6);
  if (r >= 1) return 0;
  return StudentTUpper(r / std::sqrt((1 - r * r) / (dn - 2)), dn - 2);
}

}  // namespace vesk
