// Growth curves, indices, prewhitening and robust means. Each step follows the definitions of
// dplR 1.8.0 closely enough that the results agree with that package's to about 1e-9: the same
// spline system, the same Gauss-Newton path as R's nls, the same Yule-Walker order choice.
#include "math/Detrending.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Text.h"

namespace vesk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Mean(const std::vector<double>& v) {
  if (v.empty()) return kNaN;
  long double s = 0;
  for (double x : v) s += x;
  return static_cast<double>(s / static_cast<long double>(v.size()));
}

// Sum with Neumaier's compensation: the weighted sums of the biweight mean are exact enough
// that the order of the values does not show in the result.
double CompensatedSum(const double* v, size_t n) {
  double sum = 0, c = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = sum + v[i];
    if (std::fabs(sum) >= std::fabs(v[i]))
      c += (sum - t) + v[i];
    else
      c += (v[i] - t) + sum;
    sum = t;
  }
  return sum + c;
}

// Median of the first n values; reorders them. The even case averages the two middle values.
double MedianInPlace(double* v, size_t n) {
  const size_t half = n / 2;
  if (n % 2 == 1) {
    std::nth_element(v, v + half, v + n);
    return v[half];
  }
  std::nth_element(v, v + half - 1, v + n);
  const double upper = *std::min_element(v + half, v + n);
  return (v[half - 1] + upper) / 2.0;
}

// The biweight mean of n finite values; reorders them. The median M and the median absolute
// deviation S give each value u = (x - M) / (9 S + 1e-6); those with |u| <= 1 are weighted by
// (1 - u^2)^2.
double BiweightOfFinite(double* values, size_t n) {
  if (n == 0) return kNaN;
  // A chronology calls this once per year: the scratch space is kept between calls.
  thread_local std::vector<double> scratch;
  scratch.assign(values, values + n);
  const double median = MedianInPlace(scratch.data(), n);
  for (size_t i = 0; i < n; ++i) scratch[i] = std::fabs(values[i] - median);
  const double scale = MedianInPlace(scratch.data(), n) * 9 + 1e-6;
  // scratch now takes the weights, values the weighted values, both packed to the front.
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    const double u = (values[i] - median) / scale;
    if (u >= -1.0 && u <= 1.0) {
      const double w = (1 - u * u) * (1 - u * u);
      scratch[used] = w;
      values[used++] = w * values[i];
    }
  }
  if (used == 0) return kNaN;
  if (used == 1) return values[0] / scratch[0];
  return CompensatedSum(values, used) / CompensatedSum(scratch.data(), used);
}

// ---------------------------------------------------------------------------------------
// Gauss-Newton for a * exp(b t) + k, one evaluation of the model at a time as R's nlsModel
// does it: the fitted values, the forward-difference Jacobian, its Householder QR with the
// rank test of LINPACK's dqrdc2, and the rotated residuals.

class TNegExpModel {
 public:
  explicit TNegExpModel(const std::vector<double>& y)
      : y_(y), n_(y.size()), e_(n_), rhs_(n_), resid_(n_), jac_(3 * n_) {}

  // Evaluates the model at the parameters; false with the reason when R's nls would stop.
  bool Set(const double par[3], std::string& failure) {
    const double a = par[0], b = par[1], k = par[2];
    for (size_t t = 0; t < n_; ++t) {
      e_[t] = std::exp(b * static_cast<double>(t + 1));
      rhs_[t] = a * e_[t] + k;
      if (!std::isfinite(rhs_[t])) return Fail(failure);
    }
    const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
    double moved[3], delta[3];
    for (int j = 0; j < 3; ++j) {
      delta[j] = par[j] == 0 ? eps : std::fabs(par[j]) * eps;
      moved[j] = par[j] + delta[j];
    }
    double* ja = &jac_[0];
    double* jb = &jac_[n_];
    double* jk = &jac_[2 * n_];
    bool finite = true;
    for (size_t t = 0; t < n_; ++t) {
      const double fa = moved[0] * e_[t] + k;
      const double fb = a * std::exp(moved[1] * static_cast<double>(t + 1)) + k;
      const double fk = a * e_[t] + moved[2];
      finite = finite && std::isfinite(fa) && std::isfinite(fb) && std::isfinite(fk);
      ja[t] = (fa - rhs_[t]) / delta[0];
      jb[t] = (fb - rhs_[t]) / delta[1];
      jk[t] = (fk - rhs_[t]) / delta[2];
    }
    if (!finite) return Fail(failure);
    long double dev = 0;
    for (size_t t = 0; t < n_; ++t) {
      resid_[t] = y_[t] - rhs_[t];
      dev += static_cast<long double>(resid_[t]) * resid_[t];
    }
    dev_ = dev;
    if (!Decompose()) {
      failure = "singular gradient";
      return false;
    }
    return true;
  }

  long double Deviance() const { return dev_; }

  // R's relative-offset criterion: the part of the residual in the tangent plane against
  // the part orthogonal to it.
  double Convergence() const {
    long double inPlane = 0, outside = 0;
    for (size_t t = 0; t < n_; ++t) (t < 3 ? inPlane : outside) += static_cast<long double>(qty_[t]) * qty_[t];
    return std::sqrt(static_cast<double>(inPlane) / static_cast<double>(outside));
  }

  // The Gauss-Newton increment: the least-squares solution of J d = resid.
  void Increment(double d[3]) const {
    for (int i = 2; i >= 0; --i) {
      double s = qty_[static_cast<size_t>(i)];
      for (int j = i + 1; j < 3; ++j) s -= r_[i][j] * d[j];
      d[i] = s / r_[i][i];
    }
  }

 private:
  static bool Fail(std::string& failure) {
    failure = "missing value or an infinity produced when evaluating the model";
    return false;
  }

  // Householder QR of the Jacobian (LINPACK's scaled reflections); false when a column has
  // become negligible, below 1e-7 of its original norm, as dqrdc2 judges rank.
  bool Decompose() {
    qr_ = jac_;
    qty_ = resid_;
    for (int l = 0; l < 3; ++l) {
      double* x = &qr_[static_cast<size_t>(l) * n_];
      double original = 0;
      for (size_t t = 0; t < n_; ++t) original += jac_[static_cast<size_t>(l) * n_ + t] * jac_[static_cast<size_t>(l) * n_ + t];
      original = std::sqrt(original);
      if (original == 0) original = 1;
      double norm = 0;
      for (size_t t = static_cast<size_t>(l); t < n_; ++t) norm += x[t] * x[t];
      norm = std::sqrt(norm);
      if (!(norm >= original * 1e-7)) return false;
      if (x[l] != 0) norm = std::copysign(norm, x[l]);
      const double scale = 1.0 / norm;  // LINPACK scales by the reciprocal
      for (size_t t = static_cast<size_t>(l); t < n_; ++t) x[t] *= scale;
      x[l] += 1.0;
      auto reflect = [&](double* c) {
        double dot = 0;
        for (size_t t = static_cast<size_t>(l); t < n_; ++t) dot += x[t] * c[t];
        const double s = -dot / x[l];
        for (size_t t = static_cast<size_t>(l); t < n_; ++t) c[t] += s * x[t];
      };
      for (int j = l + 1; j < 3; ++j) reflect(&qr_[static_cast<size_t>(j) * n_]);
      reflect(qty_.data());
      r_[l][l] = -norm;
      for (int j = l + 1; j < 3; ++j) r_[l][j] = qr_[static_cast<size_t>(j) * n_ + static_cast<size_t>(l)];
    }
    return true;
  }

  const std::vector<double>& y_;
  size_t n_;
  std::vector<double> e_, rhs_, resid_, jac_, qr_, qty_;
  double r_[3][3] = {};
  long double dev_ = 0;
};

// The least-squares straight line over t = 1 .. n: intercept and slope.
bool FitLine(const std::vector<double>& y, double& intercept, double& slope) {
  const size_t n = y.size();
  if (n < 2) return false;
  const double tMean = (static_cast<double>(n) + 1) / 2;
  const double yMean = Mean(y);
  long double sxy = 0, sxx = 0;
  for (size_t t = 0; t < n; ++t) {
    const double dt = static_cast<double>(t + 1) - tMean;
    sxy += static_cast<long double>(dt) * (y[t] - yMean);
    sxx += static_cast<long double>(dt) * dt;
  }
  slope = static_cast<double>(sxy / sxx);
  intercept = yMean - slope * tMean;
  return std::isfinite(slope) && std::isfinite(intercept);
}

bool AllPositive(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return x > 0; });
}

const char* const kMeanInstead = "; the series mean is used instead";

// The curve of the values present (consecutive, zeros replaced) by one of the curve methods.
std::vector<double> FitCurve(const std::vector<double>& y, const TDetrendParams& params, std::string& description,
                             std::string& warning) {
  const size_t n = y.size();
  const double mean = Mean(y);
  auto useMean = [&](const std::string& why) {
    if (!why.empty()) warning = why + kMeanInstead;
    description = sformat("Detrending=Mean mean=%.6g", mean);
    return std::vector<double>(n, mean);
  };
  switch (params.Method) {
    case dtmSpline: {
      const int32_t nyrs = SplineStiffness(params.Stiffness, n);
      const double f = params.FrequencyResponse;
      if (n < 4) return useMean(sformat("%zu values are too few for a spline", n));
      std::vector<double> curve;
      if (f >= 1)
        curve = y;  // the spline that passes through every value
      else
        curve = CubicSmoothingSpline(y, SplineSmoothingParameter(nyrs, f));
      if (curve.empty()) return useMean("the spline could not be solved");
      if (!AllPositive(curve)) return useMean("the spline is not positive everywhere");
      description = sformat("Detrending=Spline nyrs=%d f=%g", nyrs, f);
      return curve;
    }
    case dtmModNegExp: {
      const TNegExpFit fit = FitModNegExp(y);
      if (fit.Converged && fit.A > 0 && fit.B < 0) {
        std::vector<double> curve(n);
        for (size_t t = 0; t < n; ++t) curve[t] = fit.A * std::exp(fit.B * static_cast<double>(t + 1)) + fit.K;
        if (curve.back() > 0) {
          description = sformat("Detrending=ModNegExp a=%.6g b=%.6g k=%.6g", fit.A, fit.B, fit.K);
          return curve;
        }
        warning = "the modified negative exponential is not positive everywhere; a straight line is used instead";
      }
      double intercept = 0, slope = 0;
      if (!FitLine(y, intercept, slope) || slope > 0) return useMean("");
      std::vector<double> line(n);
      for (size_t t = 0; t < n; ++t) line[t] = intercept + slope * static_cast<double>(t + 1);
      if (!(line.front() > 0 && line.back() > 0))
        return useMean("the straight line fitted in place of the modified negative exponential is not positive "
                       "everywhere");
      description = sformat("Detrending=Line intercept=%.6g slope=%.6g", intercept, slope);
      return line;
    }
    default: return useMean("");
  }
}

}  // namespace

int32_t SplineStiffness(double stiffness, size_t n) {
  double years = stiffness;
  if (!(stiffness > 0))
    years = std::floor(static_cast<double>(n) * 0.67);
  else if (stiffness <= 1)
    years = stiffness * static_cast<double>(n);
  years = std::trunc(years);
  if (!(years >= 2)) years = 2;  // no shorter wavelength exists in yearly values
  if (years > 1e9) years = 1e9;
  return static_cast<int32_t>(years);
}

double SplineSmoothingParameter(int32_t stiffness, double frequencyResponse) {
  const double c = std::cos(2 * std::numbers::pi / static_cast<double>(stiffness));
  return ((1 / (1 - frequencyResponse) - 1) * 6 * (c - 1) * (c - 1)) / (c + 2);
}

std::vector<double> CubicSmoothingSpline(const std::vector<double>& y, double p) {
  const size_t n = y.size();
  if (n < 4 || !(p >= 0) || !std::isfinite(p)) return {};
  // With Q the second-difference operator (n x n-2) and T the tridiagonal matrix of the
  // spline's moments (4/3 on the diagonal, 1/3 beside it for unit spacing), the spline is
  // y - Q u where (Q'Q + p T) u = Q'y. The matrix is pentadiagonal with constant bands;
  // its LDL' factors and both substitutions take one pass each.
  const size_t m = n - 2;
  const double a0 = 6 + p * (4.0 / 3.0), a1 = -4 + p / 3.0, a2 = 1;
  std::vector<double> d(m), l1(m, 0.0), l2(m, 0.0), u(m);
  for (size_t i = 0; i < m; ++i) {
    double di = a0;
    double b = y[i] - 2 * y[i + 1] + y[i + 2];
    if (i >= 2) {
      l2[i] = a2 / d[i - 2];
      di -= l2[i] * l2[i] * d[i - 2];
      b -= l2[i] * u[i - 2];
    }
    if (i >= 1) {
      l1[i] = (a1 - (i >= 2 ? l2[i] * d[i - 2] * l1[i - 1] : 0.0)) / d[i - 1];
      di -= l1[i] * l1[i] * d[i - 1];
      b -= l1[i] * u[i - 1];
    }
    if (!(di > 0)) return {};  // not positive definite: the parameter is out of any sensible range
    d[i] = di;
    u[i] = b;  // forward substitution, L z = Q'y
  }
  for (size_t i = m; i-- > 0;) {
    double v = u[i] / d[i];
    if (i + 1 < m) v -= l1[i + 1] * u[i + 1];
    if (i + 2 < m) v -= l2[i + 2] * u[i + 2];
    u[i] = v;
  }
  std::vector<double> fit(n);
  for (size_t i = 0; i < n; ++i) {
    double q = 0;
    if (i < m) q += u[i];
    if (i >= 1 && i - 1 < m) q -= 2 * u[i - 1];
    if (i >= 2 && i - 2 < m) q += u[i - 2];
    fit[i] = y[i] - q;
  }
  return fit;
}

TNegExpFit FitModNegExp(const std::vector<double>& y) {
  TNegExpFit fit;
  const size_t n = y.size();
  if (n < 4) {
    fit.Failure = "too few values";
    return fit;
  }
  // Start values as dplR chooses them: the mean of the first tenth, a slow decline, the
  // mean of the last tenth (from index floor(0.9 n), counted from 1).
  const size_t first = std::max<size_t>(1, static_cast<size_t>(std::floor(static_cast<double>(n) * 0.1)));
  const size_t lastFrom = std::max<size_t>(1, static_cast<size_t>(std::floor(static_cast<double>(n) * 0.9)));
  double par[3] = {Mean(std::vector<double>(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(first))), -0.01,
                   Mean(std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(lastFrom - 1), y.end()))};
  TNegExpModel model(y);
  if (!model.Set(par, fit.Failure)) return fit;
  long double dev = model.Deviance();
  constexpr int kMaxIterations = 50;
  constexpr double kTolerance = 1e-5, kMinFactor = 1.0 / 1024;
  double fac = 1;
  for (int i = 0; i < kMaxIterations; ++i) {
    if (model.Convergence() <= kTolerance) {
      fit.Converged = true;
      break;
    }
    double incr[3];
    model.Increment(incr);
    double trial[3];
    while (fac >= kMinFactor) {
      for (int j = 0; j < 3; ++j) trial[j] = par[j] + fac * incr[j];
      if (!model.Set(trial, fit.Failure)) return fit;
      if (model.Deviance() <= dev) {
        dev = model.Deviance();
        std::copy(trial, trial + 3, par);
        fac = std::min(2 * fac, 1.0);
        break;
      }
      fac /= 2;
    }
    fit.Iterations = i + 1;
    if (fac < kMinFactor) {
      fit.Failure = "step factor reduced below 1/1024";
      return fit;
    }
  }
  if (!fit.Converged) fit.Failure = "no convergence in 50 iterations";
  fit.A = par[0];
  fit.B = par[1];
  fit.K = par[2];
  return fit;
}

TArModel FitArModel(const std::vector<double>& x) {
  TArModel model;
  const size_t n = x.size();
  model.Mean = Mean(x);
  if (n < 2) return model;
  const int32_t orderMax =
      static_cast<int32_t>(std::min<double>(static_cast<double>(n - 1), std::floor(10 * std::log10(static_cast<double>(n)))));
  if (orderMax < 1) return model;
  std::vector<double> xc(n);
  for (size_t t = 0; t < n; ++t) xc[t] = x[t] - model.Mean;
  // The autocovariances divide by n at every lag. Four partial sums let the processor
  // overlap the additions; the result differs from a running sum only in the last bits.
  std::vector<double> r(static_cast<size_t>(orderMax) + 1);
  for (size_t lag = 0; lag < r.size(); ++lag) {
    const size_t m = n - lag;
    const double* a = xc.data();
    const double* b = xc.data() + lag;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t t = 0;
    for (; t + 4 <= m; t += 4) {
      s0 += a[t] * b[t];
      s1 += a[t + 1] * b[t + 1];
      s2 += a[t + 2] * b[t + 2];
      s3 += a[t + 3] * b[t + 3];
    }
    for (; t < m; ++t) s0 += a[t] * b[t];
    r[lag] = ((s0 + s1) + (s2 + s3)) / static_cast<double>(n);
  }
  if (!(r[0] > 0)) return model;
  // Durbin-Levinson: the coefficients and prediction variance of every order up to the
  // maximum; AIC n log(var) + 2 order picks the order (the first of equal minima).
  std::vector<double> phi, previous, var(r.size());
  var[0] = r[0];
  double bestAic = static_cast<double>(n) * std::log(var[0]);
  std::vector<double> best;
  for (int32_t k = 1; k <= orderMax; ++k) {
    previous = phi;
    double num = r[static_cast<size_t>(k)];
    for (int32_t j = 1; j < k; ++j) num -= previous[static_cast<size_t>(j - 1)] * r[static_cast<size_t>(k - j)];
    const double kk = num / var[static_cast<size_t>(k - 1)];
    phi.assign(static_cast<size_t>(k), 0.0);
    for (int32_t j = 1; j < k; ++j)
      phi[static_cast<size_t>(j - 1)] =
          previous[static_cast<size_t>(j - 1)] - kk * previous[static_cast<size_t>(k - j - 1)];
    phi[static_cast<size_t>(k - 1)] = kk;
    var[static_cast<size_t>(k)] = var[static_cast<size_t>(k - 1)] * (1 - kk * kk);
    const double aic = static_cast<double>(n) * std::log(var[static_cast<size_t>(k)]) + 2.0 * k;
    if (aic < bestAic) {
      bestAic = aic;
      best = phi;
    }
  }
  model.Order = static_cast<int32_t>(best.size());
  model.Coefficients = best;
  return model;
}

std::vector<double> ArPrewhiten(const std::vector<double>& x, int* orderOut) {
  std::vector<size_t> where;
  std::vector<double> present;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::isfinite(x[i])) {
      where.push_back(i);
      present.push_back(x[i]);
    }
  const TArModel model = FitArModel(present);
  if (orderOut) *orderOut = model.Order;
  std::vector<double> out(x.size(), kNaN);
  const size_t p = static_cast<size_t>(model.Order);
  for (size_t t = p; t < present.size(); ++t) {
    double e = present[t] - model.Mean;
    for (size_t i = 1; i <= p; ++i) e -= model.Coefficients[i - 1] * (present[t - i] - model.Mean);
    out[where[t]] = e + model.Mean;
  }
  return out;
}

double TukeyBiweightMean(std::vector<double>& values) {
  size_t n = 0;
  for (double v : values)
    if (std::isfinite(v)) values[n++] = v;
  values.resize(n);
  return BiweightOfFinite(values.data(), n);
}

TDetrendOutcome DetrendSeries(const std::vector<double>& widths, const TDetrendParams& params) {
  TDetrendOutcome out;
  const size_t n = widths.size();
  out.Curve.assign(n, kNaN);
  out.Index.assign(n, kNaN);
  const bool ratio = params.Index == dtiRatio;
  std::vector<size_t> where;
  std::vector<double> y;
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(widths[i])) {
      where.push_back(i);
      y.push_back(widths[i] == 0 && params.Method != dtmNone ? params.ZeroWidth : widths[i]);
    }
  switch (params.Method) {
    case dtmNone:
      out.Description = "Detrending=None";
      for (size_t t = 0; t < y.size(); ++t) {
        out.Curve[where[t]] = ratio ? 1.0 : 0.0;
        out.Index[where[t]] = y[t];
      }
      return out;
    case dtmAr: {
      // The model's one-step predictions are the curve; the residuals plus the series mean
      // (dplR's prewhitened series) become indices around their own mean.
      const TArModel model = FitArModel(y);
      const size_t p = static_cast<size_t>(model.Order);
      out.Description = sformat("Detrending=Ar order=%d", model.Order);
      std::vector<double> white(y.size(), kNaN);
      long double sum = 0;
      size_t count = 0;
      for (size_t t = p; t < y.size(); ++t) {
        double predicted = model.Mean;
        for (size_t i = 1; i <= p; ++i) predicted += model.Coefficients[i - 1] * (y[t - i] - model.Mean);
        out.Curve[where[t]] = predicted;
        white[t] = y[t] - predicted + model.Mean;
        if (ratio && white[t] < 0) {
          out.Warning = "the prewhitened series is not positive everywhere; its negative values are set to 0";
          white[t] = 0;
        }
        sum += white[t];
        ++count;
      }
      const double mean = count ? static_cast<double>(sum / static_cast<long double>(count)) : kNaN;
      for (size_t t = p; t < y.size(); ++t) out.Index[where[t]] = ratio ? white[t] / mean : white[t] - mean;
      return out;
    }
    default: break;
  }
  if (y.empty()) {
    out.Description = params.Method == dtmSpline      ? "Detrending=Spline"
                      : params.Method == dtmModNegExp ? "Detrending=ModNegExp"
                                                      : "Detrending=Mean";
    return out;
  }
  const std::vector<double> curve = FitCurve(y, params, out.Description, out.Warning);
  for (size_t t = 0; t < y.size(); ++t) {
    out.Curve[where[t]] = curve[t];
    out.Index[where[t]] = ratio ? y[t] / curve[t] : y[t] - curve[t];
  }
  return out;
}

TMeanChronology MeanChronology(const std::vector<TIndexSeries>& series, bool biweight) {
  TMeanChronology out;
  bool any = false;
  int32_t first = 0, last = 0;
  for (const auto& s : series) {
    if (s.Values.empty()) continue;
    const int32_t end = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(s.FirstYear) + static_cast<int64_t>(s.Values.size()) - 1, INT32_MAX));
    if (!any || s.FirstYear < first) first = s.FirstYear;
    if (!any || end > last) last = end;
    any = true;
  }
  // Years far apart can only come from broken headers; they would not fit in memory anyway.
  if (!any || static_cast<int64_t>(last) - first >= kMaxChronologyYears) return out;
  const size_t years = static_cast<size_t>(static_cast<int64_t>(last) - first) + 1;
  out.FirstYear = first;
  out.Values.assign(years, kNaN);
  out.Depth.assign(years, 0);
  // Gather the values year by year in one pass over the series: offsets per year first.
  std::vector<size_t> start(years + 1, 0);
  for (const auto& s : series)
    for (size_t i = 0; i < s.Values.size(); ++i)
      if (std::isfinite(s.Values[i])) ++start[static_cast<size_t>(s.FirstYear - first) + i + 1];
  for (size_t y = 0; y < years; ++y) start[y + 1] += start[y];
  std::vector<double> pool(start[years]);
  std::vector<size_t> fill(start.begin(), start.end() - 1);
  for (const auto& s : series)
    for (size_t i = 0; i < s.Values.size(); ++i)
      if (std::isfinite(s.Values[i])) pool[fill[static_cast<size_t>(s.FirstYear - first) + i]++] = s.Values[i];
  for (size_t y = 0; y < years; ++y) {
    const size_t count = start[y + 1] - start[y];
    out.Depth[y] = static_cast<int32_t>(count);
    if (count == 0) continue;
    if (biweight) {
      out.Values[y] = BiweightOfFinite(&pool[start[y]], count);
    } else {
      long double sum = 0;
      for (size_t i = start[y]; i < start[y + 1]; ++i) sum += pool[i];
      out.Values[y] = static_cast<double>(sum / static_cast<long double>(count));
    }
  }
  return out;
}

}  // namespace vesk
