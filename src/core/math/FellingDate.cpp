// Felling dates from sapwood: model fits, intervals, the combination of a group and its texts.
#include "math/FellingDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Text.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

// The factor in front of the normal and lognormal densities in TSapwoodModel::Pdf.
constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;
// Marks the years in which an open-ended timber sets no limit; the year-by-year product in
// CombineFellingDates skips NaN, so such a year keeps whatever the other timbers give it.
const double kOpen = std::numeric_limits<double>::quiet_NaN();

// Sums are accumulated in extended precision, as the reference package's are: the highest-
// density threshold then falls on the same year where two years are nearly equal.
using TSum = long double;

// ---- Special functions for the gamma fit ----

double digamma(double x) {
  // Raises x by the recurrence digamma(x) = digamma(x + 1) - 1/x until x >= 10, where the
  // asymptotic series is accurate; r gathers the subtracted terms. Callers pass k > 0 only.
  double r = 0;
  while (x < 10) {
    r -= 1 / x;
    x += 1;
  }
  const double f = 1 / (x * x);
  return r + std::log(x) - 0.5 / x -
         f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f * (1.0 / 240 - f * (1.0 / 132)))));
}

// Same shift for the derivative, using trigamma(x) = trigamma(x + 1) + 1/x², then its asymptotic
// series at x >= 10.
double trigamma(double x) {
  double r = 0;
  while (x < 10) {
    r += 1 / (x * x);
    x += 1;
  }
  const double f = 1 / (x * x);
  return r + 1 / x + f / 2 + f / x * (1.0 / 6 - f * (1.0 / 30 - f * (1.0 / 42 - f * (1.0 / 30))));
}

// Weighted values of the counts.
struct TWeighted {
  // X holds ring counts, W the number of trees with that count, N the sum of W; counts with
  // several entries for one ring number stay as separate entries.
  std::vector<double> X, W;
  double N = 0;
};

// Counts with no trees or a negative number of trees are dropped here, so they never enter a fit
// or N.
TWeighted weighted(const std::vector<TSapwoodCount>& counts) {
  TWeighted w;
  for (const TSapwoodCount& c : counts) {
    if (c.Trees <= 0) continue;
    w.X.push_back(c.Rings);
    w.W.push_back(c.Trees);
    w.N += c.Trees;
  }
  return w;
}

// Divides by N, so it needs at least one entry with trees; FitSapwoodModel checks for two
// different ring numbers before any fit, which guarantees that.
double weighted_mean(const TWeighted& w, double (*f)(double)) {
  TSum s = 0;
  for (size_t i = 0; i < w.X.size(); ++i) s += w.W[i] * f(w.X[i]);
  return static_cast<double>(s / w.N);
}

double identity(double x) { return x; }
double log_of(double x) { return std::log(x); }

// Mean and (maximum-likelihood) standard deviation of f(x).
void mean_and_sd(const TWeighted& w, double (*f)(double), double& mean, double& sd) {
  // The spread divides by N rather than N - 1, the maximum-likelihood estimate used for the normal
  // and lognormal parameters.
  mean = weighted_mean(w, f);
  TSum s = 0;
  for (size_t i = 0; i < w.X.size(); ++i) {
    const double d = f(w.X[i]) - mean;
    s += w.W[i] * d * d;
  }
  sd = std::sqrt(static_cast<double>(s / w.N));
}

// Newton's method on an increasing (or decreasing) function of one positive parameter, kept
// inside a bracket that every step narrows.
template <typename F>
bool solve_positive(F f, double start, double& root) {
  // lo and hi bracket the root; a function value above 0 moves hi down to k, otherwise lo up to k,
  // so the bracket only shrinks.
  double lo = 0, hi = std::numeric_limits<double>::infinity();
  double k = start;
  for (int32_t i = 0; i < 200; ++i) {
    double value, slope;
    f(k, value, slope);
    if (!std::isfinite(value) || !std::isfinite(slope)) return false;
    // The functions used here increase: a positive value means the root is below k.
    if (value > 0)
      hi = k;
    else
      lo = k;
    // A zero slope gives no Newton step, and the bracket test below then replaces it.
    double next = slope != 0 ? k - value / slope : k;
    // A Newton step outside the bracket is replaced by bisection, or by doubling k while no upper
    // bound is known yet; e.g. lo = 2, hi = infinity, k = 2 with a wild step gives next = 4.
    if (!(next > lo && next < hi)) next = std::isfinite(hi) ? (lo + hi) / 2 : 2 * k;
    // Relative test, so the tolerance scales with the size of the shape parameter.
    if (std::fabs(next - k) <= 1e-14 * k) {
      root = next;
      return true;
    }
    k = next;
  }
  // After 200 steps the last estimate is returned as a root.
  root = k;
  return true;
}

// Weibull: the shape k solves sum(w x^k ln x) / sum(w x^k) - 1/k - mean(ln x) = 0, which
// increases with k; the scale follows as mean(x^k)^(1/k).
bool fit_weibull(const TWeighted& w, double& shape, double& scale) {
  double meanLog, sdLog;
  mean_and_sd(w, log_of, meanLog, sdLog);
  // All values equal leave no spread in the logs, and the start value 1.2 / sdLog would divide by
  // zero.
  if (!(sdLog > 0)) return false;
  double maxLog = -std::numeric_limits<double>::infinity();
  for (double x : w.X) maxLog = std::max(maxLog, std::log(x));
  auto g = [&](double k, double& value, double& slope) {
    TSum s0 = 0, s1 = 0, s2 = 0;
    for (size_t i = 0; i < w.X.size(); ++i) {
      const double l = std::log(w.X[i]);
      // Every x^k is scaled by the largest x^k so exp cannot overflow for large k; the scale
      // factor cancels in the ratios s1/s0 and s2/s0.
      const double e = w.W[i] * std::exp(k * (l - maxLog));  // x^k scaled by the largest
      s0 += e;
      s1 += e * l;
      s2 += e * l * l;
    }
    const double a = static_cast<double>(s1 / s0), b = static_cast<double>(s2 / s0);
    // a is the x^k-weighted mean of ln x; value is the shape equation above.
    value = a - 1 / k - meanLog;
    // The derivative of a in k is the x^k-weighted variance of ln x, b - a², and 1/k² comes from
    // -1/k; both are positive, so the function increases.
    slope = b - a * a + 1 / (k * k);
  };
  // A wider spread of log ring counts gives a smaller starting shape.
  if (!solve_positive(g, 1.2 / sdLog, shape)) return false;
  TSum s = 0;
  for (size_t i = 0; i < w.X.size(); ++i) s += w.W[i] * std::exp(shape * (std::log(w.X[i]) - maxLog));
  // Undoes the scaling: mean(x^k) = exp(k * maxLog) * s / N, so its k-th root is exp(maxLog + ln(s
  // / N) / k).
  scale = std::exp(maxLog + std::log(static_cast<double>(s / w.N)) / shape);
  return std::isfinite(scale) && scale > 0;
}

// Gamma: the shape k solves ln k - digamma(k) = ln(mean x) - mean(ln x); the rate is k / mean.
bool fit_gamma(const TWeighted& w, double& shape, double& rate) {
  const double mean = weighted_mean(w, identity);
  const double s = std::log(mean) - weighted_mean(w, log_of);
  // By Jensen's inequality s > 0 whenever the ring numbers differ; s = 0 or NaN stops the fit.
  if (!(s > 0)) return false;
  // Written as an increasing function: digamma(k) - ln k + s.
  auto g = [&](double k, double& value, double& slope) {
    value = digamma(k) - std::log(k) + s;
    slope = trigamma(k) - 1 / k;
  };
  // A closed-form approximate solution of the shape equation, used as Newton's starting point.
  const double start = (3 - s + std::sqrt((s - 3) * (s - 3) + 24 * s)) / (12 * s);
  if (!solve_positive(g, start, shape)) return false;
  // Param2 of a gamma model is a rate, which Pdf multiplies by x.
  rate = shape / mean;
  return std::isfinite(rate) && rate > 0;
}

std::string density_error(const char* what) { return std::string("The sapwood counts ") + what + "."; }

}  // namespace

// ---- Data sets ----

int32_t TSapwoodDataSet::Trees() const {
  int32_t n = 0;
  // A negative tree count adds nothing rather than reducing the total.
  for (const TSapwoodCount& c : Counts) n += std::max(c.Trees, 0);
  return n;
}

int32_t TSapwoodDataSet::MinRings() const {
  int32_t m = std::numeric_limits<int32_t>::max();
  for (const TSapwoodCount& c : Counts)
    if (c.Trees > 0) m = std::min(m, c.Rings);
  // 0 when no count has any trees.
  return m == std::numeric_limits<int32_t>::max() ? 0 : m;
}

int32_t TSapwoodDataSet::MaxRings() const {
  int32_t m = 0;
  for (const TSapwoodCount& c : Counts)
    if (c.Trees > 0) m = std::max(m, c.Rings);
  // Also 0 when no count has any trees.
  return m;
}

// ---- Models ----

const char* SapwoodDensityName(TSapwoodDensity density) {
  switch (density) {
    case sdLognormal: return "lognormal";
    case sdNormal: return "normal";
    case sdWeibull: return "weibull";
    case sdGamma: return "gamma";
  }
  // Reached only for a value outside the enumeration, which is named as lognormal.
  return "lognormal";
}

std::optional<TSapwoodDensity> ParseSapwoodDensity(std::string_view name) {
  // Tries each density by index, so the enumeration must run 0 .. kSapwoodDensityCount - 1 in
  // order; the match ignores case and surrounding blanks.
  for (int32_t i = 0; i < kSapwoodDensityCount; ++i) {
    const auto d = static_cast<TSapwoodDensity>(i);
    if (iequals(trim(name), SapwoodDensityName(d))) return d;
  }
  return std::nullopt;
}

double TSapwoodModel::Pdf(double x) const {
  // Param1/Param2 are meanlog/sdlog, mean/sd, shape/scale or shape/rate, by density; an unfitted
  // model gives 0 everywhere.
  if (x < 0 || !Valid) return 0;
  switch (Density) {
    case sdLognormal: {
      if (x == 0) return 0;
      const double y = (std::log(x) - Param1) / Param2;
      return kInvSqrt2Pi * std::exp(-0.5 * y * y) / (x * Param2);
    }
    case sdNormal: {
      const double y = (x - Param1) / Param2;
      return kInvSqrt2Pi * std::exp(-0.5 * y * y) / Param2;
    }
    case sdWeibull: {
      // At x = 0 the Weibull density is 0 for shape > 1, 1/scale for shape 1, and unbounded below
      // 1.
      if (x == 0) return Param1 > 1 ? 0 : Param1 == 1 ? 1 / Param2 : std::numeric_limits<double>::infinity();
      // t = (x/scale)^(shape-1), so t * (x/scale) is (x/scale)^shape in the exponent.
      const double t = std::pow(x / Param2, Param1 - 1);
      return Param1 * t * std::exp(-t * (x / Param2)) / Param2;
    }
    case sdGamma: {
      if (x == 0) return Param1 > 1 ? 0 : Param1 == 1 ? Param2 : std::numeric_limits<double>::infinity();
      // Evaluated in logs so large shapes or rates do not overflow before the division by
      // Gamma(shape).
      return std::exp((Param1 - 1) * std::log(x) - Param2 * x + Param1 * std::log(Param2) - std::lgamma(Param1));
    }
  }
  return 0;
}

bool FitSapwoodModel(const std::vector<TSapwoodCount>& counts, TSapwoodDensity density, TSapwoodModel& model,
                     std::string& error) {
  // Resets every field so a failed fit leaves no parameters from an earlier one.
  model = TSapwoodModel{};
  model.Density = density;
  const TWeighted w = weighted(counts);
  int32_t distinct = 0;
  for (size_t i = 0; i < w.X.size(); ++i) {
    // Counts a value as new only if no earlier entry holds it; e.g. rings 10, 12, 10 give distinct
    // = 2.
    if (i == 0 || std::find(w.X.begin(), w.X.begin() + i, w.X[i]) == w.X.begin() + i) ++distinct;
    if (w.X[i] < 0) {
      error = density_error("hold a negative number of rings");
      return false;
    }
    // Only the normal distribution is defined at 0 rings; the log in the other three fits needs x
    // > 0.
    if (w.X[i] == 0 && density != sdNormal) {
      error = density_error("hold 0 rings, which the distribution cannot take");
      return false;
    }
  }
  if (distinct < 2) {
    error = density_error("need at least two different numbers of rings");
    return false;
  }
  for (const TSapwoodCount& c : counts)
    if (c.Trees > 0) {
      // The first count with trees sets MinRings, since Trees is still 0 at that point.
      model.MinRings = model.Trees == 0 ? c.Rings : std::min(model.MinRings, c.Rings);
      model.MaxRings = std::max(model.MaxRings, c.Rings);
      model.Trees += c.Trees;
    }
  bool ok = true;
  switch (density) {
    case sdLognormal: mean_and_sd(w, log_of, model.Param1, model.Param2); break;
    case sdNormal: mean_and_sd(w, identity, model.Param1, model.Param2); break;
    case sdWeibull: ok = fit_weibull(w, model.Param1, model.Param2); break;
    case sdGamma: ok = fit_gamma(w, model.Param1, model.Param2); break;
  }
  // A non-positive second parameter cannot be a spread, scale or rate, so the model stays invalid.
  if (!ok || !std::isfinite(model.Param1) || !std::isfinite(model.Param2) || model.Param2 <= 0) {
    error = std::string("The ") + SapwoodDensityName(density) + " distribution could not be fitted to the sapwood counts.";
    return false;
  }
  model.Valid = true;
  return true;
}

TSapwoodModel SapwoodModel(const TSapwoodDataSet& data, TSapwoodDensity density) {
  TSapwoodModel model;
  std::string error;
  // The error text is dropped; callers see failure only as Valid being false, and DataSet is set
  // either way.
  FitSapwoodModel(data.Counts, density, model, error);
  model.DataSet = data.Name;
  return model;
}

bool NamedSapwoodModel(const std::string& dataSet, const std::string& density, TSapwoodModel& model,
                       std::string& error) {
  const TSapwoodDataSet* data = FindSapwoodDataSet(dataSet);
  if (!data) {
    error = "Unknown sapwood data set \"" + dataSet + "\".";
    return false;
  }
  const auto d = ParseSapwoodDensity(density);
  if (!d) {
    error = "Unknown distribution \"" + density + "\" (lognormal, normal, weibull or gamma).";
    return false;
  }
  // Fitting goes through SapwoodModel, so the error text here names the data set rather than
  // repeating the fit's own message.
  model = SapwoodModel(*data, *d);
  if (!model.Valid) {
    error = std::string("The ") + SapwoodDensityName(*d) + " distribution could not be fitted to " + data->Name + ".";
    return false;
  }
  return true;
}

// ---- Intervals ----

TDensityInterval HighestDensityInterval(const std::vector<int64_t>& x, const std::vector<double>& p,
                                        double credMass) {
  // Keeps only years with positive probability, sorts their probabilities from high to low and
  // adds them until credMass of the total is reached; the last value added is the threshold. The
  // interval runs from the first to the last kept year at or above it, spanning any lower years
  // between. Example: p = .1, .4, .3, .2 with credMass .5 sorts to .4, .3, ...; .4 + .3 reaches
  // .5, so the threshold is .3 and the interval covers positions 1 and 2 with P = .7.
  TDensityInterval result;
  std::vector<size_t> positive;
  for (size_t i = 0; i < p.size() && i < x.size(); ++i)
    if (p[i] > 0) positive.push_back(i);
  if (positive.empty()) return result;
  std::vector<double> sorted;
  TSum total = 0;
  for (size_t i : positive) {
    sorted.push_back(p[i]);
    total += p[i];
  }
  std::sort(sorted.begin(), sorted.end(), std::greater<double>());
  const double target = static_cast<double>(total) * credMass;
  // If rounding keeps the running sum below the target, every positive year counts.
  double threshold = sorted.back();
  TSum running = 0;
  for (double v : sorted) {
    running += v;
    if (static_cast<double>(running) >= target) {
      threshold = v;
      break;
    }
  }
  size_t first = 0, last = 0;
  bool any = false;
  for (size_t k = 0; k < positive.size(); ++k)
    if (p[positive[k]] >= threshold) {
      if (!any) first = k;
      last = k;
      any = true;
    }
  TSum inside = 0;
  // P adds every positive probability inside the span, including those below the threshold.
  for (size_t k = first; k <= last; ++k) inside += p[positive[k]];
  result.Valid = true;
  // Lower and Upper come from the first and last positions, so x must ascend for Lower <= Upper.
  result.Lower = x[positive[first]];
  result.Upper = x[positive[last]];
  result.P = static_cast<double>(inside);
  return result;
}

TDensityInterval SapwoodModelInterval(const TSapwoodModel& model, double credMass) {
  std::vector<int64_t> x;
  std::vector<double> p;
  // The model's own interval over 1 to 100 rings.
  for (int32_t rings = 1; rings <= 100; ++rings) {
    x.push_back(rings);
    p.push_back(model.Pdf(rings));
  }
  return HighestDensityInterval(x, p, credMass);
}

// Probabilities of rings + k sapwood rings in all, for k = 0 .. kFellingYearsAfterLast,
// renormalised to sum 1; k rings missing means felling k years after the last ring.
TSapwoodInterval SapwoodInterval(const TSapwoodModel& model, int32_t rings, int64_t lastYear, double credMass) {
  TSapwoodInterval result;
  if (rings < 0) {
    result.Error = "The number of sapwood rings cannot be negative.";
    return result;
  }
  if (!model.Valid) {
    result.Error = "The sapwood model could not be fitted.";
    return result;
  }
  // Only counts above the largest observed count draw a warning; counts below the smallest do not.
  if (rings > model.MaxRings)
    result.Warning = sformat("%d lies outside the range of the observed number of sapwood rings for the %s data set. "
                             "Is this a correct value?",
                             rings, model.DataSet.c_str());
  std::vector<int64_t> x;
  std::vector<double> p;
  TSum sum = 0;
  for (int32_t k = 0; k <= kFellingYearsAfterLast; ++k) {
    x.push_back(static_cast<int64_t>(rings) + k);
    p.push_back(model.Pdf(rings + k));
    sum += p.back();
  }
  const double total = static_cast<double>(sum);
  // The sum is of densities at whole ring numbers, not a tail area; a count far beyond the model's
  // mass, or a non-finite sum, is refused.
  if (!(total >= 0.001) || !std::isfinite(total)) {
    result.Error = sformat("Sapwood numbers of >= %d are very unlikely (p < .001). This value falls outside the range "
                           "of the chosen sapwood model.",
                           rings);
    return result;
  }
  for (double& v : p) v /= total;
  result.Interval = HighestDensityInterval(x, p, credMass);
  if (result.Interval.Valid) {
    // Shifts ring numbers to years: rings + k maps to lastYear + k, e.g. 10 rings with last ring
    // 1500 put k = 3 at 1503.
    result.Interval.Lower += lastYear - rings;
    result.Interval.Upper += lastYear - rings;
  }
  // Probability[k] belongs to year lastYear + k; CombineFellingDates places it from the series'
  // last year on.
  result.Probability = std::move(p);
  return result;
}

// ---- Groups ----

TFellingSeries FellingSeriesOf(const TDataSet& ds, std::string& warning) {
  warning.clear();
  TFellingSeries s;
  s.Name = ds.Keycode;
  s.Last = HeaderDateEnd(ds.Header);
  // An unparsable or negative entry leaves SapwoodRings empty, and the series then counts as one
  // without sapwood.
  const std::string sapwood = trim(GetHeaderValue(ds.Header, "SapWoodRings"));
  if (!sapwood.empty()) {
    const auto rings = parse_int32(sapwood);
    if (rings && *rings >= 0)
      s.SapwoodRings = *rings;
    else
      warning = sformat("%s: the sapwood entry \"%s\" is not a number of rings; the series counts as one without "
                        "sapwood.",
                        s.Name.c_str(), sapwood.c_str());
  }
  const std::string edge = trim(GetHeaderValue(ds.Header, "WaldKante"));
  // Only these three codes, in any case, count as a waney edge.
  s.WaneyEdge = iequals(edge, "WKE") || iequals(edge, "WKL") || iequals(edge, "WKX");
  return s;
}

std::vector<TFellingSeries> FellingSeriesOfSets(const std::vector<const TDataSet*>& sets,
                                                std::vector<std::string>& warnings) {
  std::vector<TFellingSeries> series;
  for (const TDataSet* ds : sets) {
    if (!ds) continue;
    // Undated series are reported and skipped, so the returned vector can be shorter than sets.
    if (DatedState(ds->Header) == "Undated") {
      warnings.push_back(ds->Keycode + " is not dated and is left out.");
      continue;
    }
    std::string warning;
    series.push_back(FellingSeriesOf(*ds, warning));
    if (!warning.empty()) warnings.push_back(warning);
  }
  return series;
}

TFellingResult CombineFellingDates(const std::vector<TFellingSeries>& series, const TSapwoodModel& model,
                                   double credMass) {
  TFellingResult r;
  r.DataSet = model.DataSet;
  r.Density = model.Density;
  r.CredMass = credMass;
  const size_t n = series.size();
  if (n == 0) {
    // Without series no grid can be built, so the result carries only its summary.
    r.Summary = "unable to combine these 0 series";
    return r;
  }
  int64_t minLast = series[0].Last, maxLast = series[0].Last;
  for (const TFellingSeries& s : series) {
    minLast = std::min(minLast, s.Last);
    maxLast = std::max(maxLast, s.Last);
  }
  // The grid starts three years before the earliest last ring and ends kFellingYearsAfterLast
  // years after the latest; e.g. last rings 1500 and 1510 give FirstYear 1497 and 14 +
  // kFellingYearsAfterLast years.
  r.FirstYear = minLast - 3;
  const size_t years = static_cast<size_t>(maxLast + kFellingYearsAfterLast - r.FirstYear + 1);
  auto index = [&](int64_t year) { return static_cast<size_t>(year - r.FirstYear); };

  // The heartwood-sapwood boundary alone: the fewest rings the model expects to be missing.
  const TSapwoodInterval none = SapwoodInterval(model, 0, 0, credMass);
  // With 0 rings and year 0 the interval stays in ring numbers, so Lower is the smallest number of
  // missing rings inside the model's interval.
  const bool knowsMissing = none.Interval.Valid;
  const int64_t fewestMissing = none.Interval.Lower;

  // Each timber's own interval and its probability over the group's years.
  enum TKind { kWaney, kSapwood, kOpenEnd };
  std::vector<TKind> kind(n);
  r.Series.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TFellingSeries& s = series[i];
    TFellingSeriesResult& out = r.Series[i];
    out.Probability.assign(years, 0.0);
    std::optional<TSapwoodInterval> interval;
    if (s.SapwoodRings) {
      interval = SapwoodInterval(model, *s.SapwoodRings, s.Last, credMass);
      if (!interval->Warning.empty()) out.Warning = s.Name + ": " + interval->Warning;
      if (!interval->Error.empty())
        out.Warning += (out.Warning.empty() ? "" : " ") + s.Name + ": " + interval->Error;
    }
    if (s.WaneyEdge) {
      kind[i] = kWaney;
      out.Upper = s.Last;
      // A waney edge puts all probability on its last year and 0 on every other year.
      out.Probability[index(s.Last)] = 1;
    } else if (interval && interval->Interval.Valid) {
      kind[i] = kSapwood;
      out.Lower = interval->Interval.Lower;
      out.Upper = interval->Interval.Upper;
      // Fits the grid because Last <= maxLast and the interval has kFellingYearsAfterLast + 1
      // entries.
      for (size_t k = 0; k < interval->Probability.size(); ++k) out.Probability[index(s.Last) + k] = interval->Probability[k];
    } else {
      // No sapwood (or a count the model cannot place): felled in its last year or later.
      kind[i] = kOpenEnd;
      // The earliest date is given only when there is no sapwood entry; a count the model refuses
      // leaves Lower empty.
      if (!s.SapwoodRings && knowsMissing) out.Lower = s.Last + fewestMissing;
      // Years before the last ring stay 0, later years are NaN, so an open end only rules out
      // years before its last ring.
      for (size_t k = index(s.Last); k < years; ++k) out.Probability[k] = kOpen;
    }
  }

  r.Combined.assign(years, 1.0);
  const bool onlyOpenEnds = std::all_of(kind.begin(), kind.end(), [](TKind k) { return k == kOpenEnd; });
  if (onlyOpenEnds) {
    r.Outcome = fdoEarliest;
    // With nothing but open ends no probabilities exist: years before the latest last ring are 0,
    // later ones NaN.
    for (size_t k = 0; k < years; ++k) r.Combined[k] = k < index(maxLast) ? 0 : kOpen;
    r.Lower = maxLast + (knowsMissing ? fewestMissing : 0);
    r.Summary = sformat("earliest possible felling date: %lld", static_cast<long long>(*r.Lower));
    return r;
  }

  bool anyWaney = false;
  for (size_t k = 0; k < years; ++k) {
    double product = 1;
    for (size_t i = 0; i < n; ++i) {
      const double v = r.Series[i].Probability[k];
      // A year with only NaN entries keeps the product 1.
      if (!std::isnan(v)) product *= v;
    }
    r.Combined[k] = product;
  }
  // A lone series is already a distribution (its sapwood probabilities sum to 1, a waney edge is 1
  // in one year), so only groups are renormalised or overridden.
  if (n > 1) {
    // A waney edge fixes the year: where any timber has one, that year is certain, whatever
    // the others say (their disagreement shows in their agreement indices).
    std::vector<bool> waneyYear(years, false);
    for (size_t i = 0; i < n; ++i)
      if (kind[i] == kWaney) {
        waneyYear[index(series[i].Last)] = true;
        anyWaney = true;
      }
    if (anyWaney) {
      // A waney series is 0 outside its own year, so with waney edges every other year's product
      // is already 0, and the sum becomes the number of different waney years.
      for (size_t k = 0; k < years; ++k)
        if (waneyYear[k]) r.Combined[k] = 1;
    } else {
      TSum sum = 0;
      for (double v : r.Combined) sum += v;
      const double total = static_cast<double>(sum);
      if (total > 0)
        for (double& v : r.Combined) v /= total;
    }
  }

  TSum sum = 0;
  for (double v : r.Combined) sum += v;
  const double total = static_cast<double>(sum);
  // A zero sum means no year fits every timber.
  if (total == 0) {
    r.Outcome = fdoUnable;
    r.Summary = sformat("unable to combine these %zu series", n);
    return r;
  }
  // Reached only with two or more different waney years, each holding exactly 1.
  if (total >= 2) {
    r.Outcome = fdoMultiple;
    std::vector<std::string> dates;
    for (size_t k = 0; k < years; ++k)
      if (r.Combined[k] == 1) {
        r.FellingDates.push_back(r.FirstYear + static_cast<int64_t>(k));
        dates.push_back(std::to_string(r.FellingDates.back()));
      }
    r.Summary = "multiple felling dates: " + join(dates, ", ");
    return r;
  }

  std::vector<int64_t> x(years);
  for (size_t k = 0; k < years; ++k) x[k] = r.FirstYear + static_cast<int64_t>(k);
  // The combined distribution sums to 1 here, so P is the probability inside the interval.
  const TDensityInterval hdi = HighestDensityInterval(x, r.Combined, credMass);
  r.Lower = hdi.Lower;
  r.Upper = hdi.Upper;
  r.P = hdi.P;
  if (hdi.Lower == hdi.Upper) {
    r.Outcome = fdoExact;
    r.Summary = sformat("exact felling date:  %lld", static_cast<long long>(hdi.Upper));
  } else {
    r.Outcome = fdoRange;
    r.Summary = sformat("felling date range:  %lld  -  %lld", static_cast<long long>(hdi.Lower),
                        static_cast<long long>(hdi.Upper));
  }

  // Agreement: how much of each timber's probability the combined date keeps.
  double product = 1;
  for (size_t i = 0; i < n; ++i) {
    if (kind[i] == kOpenEnd) continue;
    TSum shared = 0, own = 0;
    // own is the series' probability squared; shared weighs it by the combined distribution.
    for (size_t k = 0; k < years; ++k) {
      const double v = r.Series[i].Probability[k];
      shared += v * r.Combined[k];
      own += v * v;
    }
    // The ratio is in percent; a waney series has own = 1, so its agreement is 100 times the
    // combined value in its year.
    const double a = RoundDecimals(static_cast<double>(shared) / static_cast<double>(own) * 100, 1);
    r.Series[i].Agreement = a;
    product *= a / 100;
  }
  // The product of agreements is shrunk by the root sqrt(n), with n counting open ends too; e.g.
  // 80 and 90 for two series give 100 * 0.72^(1/1.414), about 79.3.
  r.AgreementModel = RoundDecimals(100 * std::pow(product, 1 / std::sqrt(static_cast<double>(n))), 1);
  r.AgreementCritical = kCriticalAgreement;
  return r;
}

// ---- Texts ----

double RoundDecimals(double x, int32_t digits) {
  // Rounds to the nearer of the two neighbours at the given decimals, and an exact tie to the even
  // one: 0.5 gives 0, 1.5 and 2.5 give 2. An x already on the grid has down == up and returns
  // itself.
  if (!std::isfinite(x)) return x;
  const double p10 = std::pow(10.0, digits);
  const double x10 = x * p10;
  const double i10 = std::floor(x10);
  const double down = i10 / p10, up = std::ceil(x10) / p10;
  const double dDown = x - down, dUp = up - x;
  if (dDown < dUp) return down;
  if (dUp < dDown) return up;
  return std::fmod(i10, 2.0) == 0 ? down : up;
}

std::string AgreementText(std::optional<double> value) {
  if (!value) return "NA";
  const double v = RoundDecimals(*value, 1);
  // Whole numbers print without decimals, e.g. 85.0 as "85".
  if (v == std::floor(v)) return sformat("%.0f", v);
  return sformat("%.1f", v);
}

std::string ProbabilityText(std::optional<double> value) {
  if (!value) return "NA";
  // Six significant digits, switching to exponent form for very small or large probabilities.
  return sformat("%.6g", *value);
}

std::string YearText(std::optional<int64_t> value) {
  if (!value) return "NA";
  return std::to_string(*value);
}

std::vector<std::vector<std::string>> FellingTableRows(const std::vector<TFellingSeries>& series,
                                                       const TFellingResult& result) {
  std::vector<std::vector<std::string>> rows;
  // The first row holds the column names.
  rows.push_back({"series", "last", "n_sapwood", "waneyedge", "lower", "upper", "agr_index"});
  for (size_t i = 0; i < series.size(); ++i) {
    const TFellingSeries& s = series[i];
    // result.Series can be shorter than series, as on the empty-group path, and missing entries
    // print NA.
    const TFellingSeriesResult* r = i < result.Series.size() ? &result.Series[i] : nullptr;
    rows.push_back({s.Name, std::to_string(s.Last),
                    s.SapwoodRings ? std::to_string(*s.SapwoodRings) : std::string("NA"),
                    s.WaneyEdge ? "TRUE" : "FALSE", r ? YearText(r->Lower) : "NA", r ? YearText(r->Upper) : "NA",
                    r ? AgreementText(r->Agreement) : "NA"});
  }
  return rows;
}

std::vector<std::string> FellingSummaryLines(const TFellingResult& result) {
  // Tab-separated name and value lines, ending with the summary sentence.
  return {"felling.lower\t" + YearText(result.Lower),
          "felling.upper\t" + YearText(result.Upper),
          "p\t" + ProbabilityText(result.P),
          "A_model\t" + AgreementText(result.AgreementModel),
          "A_c\t" + AgreementText(result.AgreementCritical),
          result.Summary};
}

}  // namespace vesk
