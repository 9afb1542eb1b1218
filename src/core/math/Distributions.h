// Probability distributions behind the significance tests of the chronology statistics:
// Student's t, the normal distribution and Spearman's rank correlation. Double precision,
// accurate in the far tails (p-values of 1e-100 keep their leading digits).
#pragma once

#include <cstdint>

namespace vesk {

// Regularised incomplete beta function I_x(a, b) for a, b > 0 and 0 <= x <= 1; NaN otherwise.
double IncompleteBetaRatio(double x, double a, double b);

// P(T > t) for Student's t with df > 0 degrees of freedom.
double StudentTUpper(double t, double df);

// P(Z <= z) for the standard normal distribution.
double NormalLower(double z);

// One-sided p-value of a correlation r > 0 from n pairs (Pearson, the t test with n - 2 degrees
// of freedom); NaN when n < 3 or r is not a number.
double PearsonPValueGreater(double r, int32_t n);

// One-sided p-value of Spearman's rho > 0 from n pairs: without ties and for n <= 1290 the
// distribution of S = (n^3 - n)(1 - rho)/6 (exact for n <= 9, else the Edgeworth series of
// Best and Roberts), otherwise the t approximation with n - 2 degrees of freedom.
double SpearmanPValueGreater(double rho, int32_t n, bool ties);

}  // namespace vesk
