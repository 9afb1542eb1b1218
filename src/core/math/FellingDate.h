// Felling dates from sapwood: the published sapwood-ring counts built into the program, the
// distributions fitted to them, the felling-date interval of one timber and the combined felling
// date of a group of timbers felled together, with the agreement of each timber.
//
// The numbers follow the R package fellingdater, so that a laboratory gets the same dates
// from us as from it:
// - A model is a distribution (lognormal, normal, weibull, gamma) fitted by maximum likelihood
//   to the sapwood-ring counts of one data set.
// - A timber whose last measured ring is year L and that shows s sapwood rings was felled in
//   year y (L .. L + 100) with a probability proportional to the model's density at s + y - L.
//   Its interval is the highest-density set of those years holding the credible mass.
// - A group: the product of the timbers' probabilities. A timber with waney edge was felled in
//   its last year; one without counted sapwood only rules out the years before its last ring.
// - The agreement index of a timber is 100 * sum(p_i * p_comb) / sum(p_i^2) (in percent,
//   rounded to 0.1); the group's is 100 * (prod(A_i / 100))^(1 / sqrt(n)), judged against 60 %.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// ---- Sapwood data sets ----

struct TSapwoodCount {
  int32_t Rings = 0;  // number of sapwood rings
  int32_t Trees = 0;  // number of trees observed with that many
};

struct TSapwoodDataSet {
  std::string Name;    // the name users know it by, e.g. "Hollstein_1980"
  std::string Region;  // where the timbers come from
  std::vector<TSapwoodCount> Counts;
  int32_t Trees() const;     // number of observations
  int32_t MinRings() const;  // fewest and most sapwood rings observed
  int32_t MaxRings() const;
};

// The data sets built into the program, in a fixed order.
const std::vector<TSapwoodDataSet>& SapwoodDataSets();
// The data set of a name (letter case ignored); nullptr when there is none.
const TSapwoodDataSet* FindSapwoodDataSet(std::string_view name);
inline constexpr const char* kDefaultSapwoodDataSet = "Hollstein_1980";

// ---- Models ----

enum TSapwoodDensity { sdLognormal, sdNormal, sdWeibull, sdGamma };
inline constexpr int32_t kSapwoodDensityCount = 4;
// "lognormal", "normal", "weibull", "gamma".
const char* SapwoodDensityName(TSapwoodDensity density);
// The density of a name (letter case ignored); nullopt when there is none.
std::optional<TSapwoodDensity> ParseSapwoodDensity(std::string_view name);

struct TSapwoodModel {
  std::string DataSet;
  TSapwoodDensity Density = sdLognormal;
  // lognormal: meanlog, sdlog; normal: mean, sd; weibull: shape, scale; gamma: shape, rate.
  double Param1 = 0, Param2 = 0;
  int32_t Trees = 0, MinRings = 0, MaxRings = 0;
  bool Valid = false;
  // The fitted density at a number of sapwood rings (0 for a negative number).
  double Pdf(double rings) const;
};

// Fits the distribution to sapwood counts by maximum likelihood: closed form for lognormal and
// normal, Newton's method on the profile likelihood for weibull and gamma. False with `error`
// when the counts hold fewer than two distinct values (or a zero count for the lognormal,
// weibull and gamma, which need positive values).
bool FitSapwoodModel(const std::vector<TSapwoodCount>& counts, TSapwoodDensity density, TSapwoodModel& model,
                     std::string& error);
// The model of a built-in data set (the built-in counts always fit).
TSapwoodModel SapwoodModel(const TSapwoodDataSet& data, TSapwoodDensity density);

// The model of a data set and a distribution named as the settings and the command line name
// them (letter case ignored). False with a one-sentence `error` for a name that is unknown.
bool NamedSapwoodModel(const std::string& dataSet, const std::string& density, TSapwoodModel& model,
                       std::string& error);
// A credible mass must lie strictly between 0 and 1.
inline bool ValidCredibleMass(double mass) { return mass > 0 && mass < 1; }

// ---- Intervals ----

// An interval of whole numbers (rings or years) and the probability it holds.
struct TDensityInterval {
  bool Valid = false;
  int64_t Lower = 0, Upper = 0;
  double P = 0;
};

// The highest-density interval of weights p at the points x (ascending): the largest weights,
// taken until their sum reaches credMass of the total, give a threshold; the interval runs from
// the first to the last point whose weight reaches it, P is the weight from the one to the
// other. Points of weight 0 never belong to it. Invalid when no weight is positive.
TDensityInterval HighestDensityInterval(const std::vector<int64_t>& x, const std::vector<double>& p,
                                        double credMass);

// The model's own interval of sapwood rings: the highest-density interval of its density over
// 1 .. 100 rings.
TDensityInterval SapwoodModelInterval(const TSapwoodModel& model, double credMass);

inline constexpr double kDefaultCredibleMass = 0.954;
// The years a felling date is looked for after the last measured ring.
inline constexpr int32_t kFellingYearsAfterLast = 100;

// The felling-date interval of one timber with `rings` sapwood rings and the last ring in
// `lastYear`.
struct TSapwoodInterval {
  TDensityInterval Interval;  // in years; invalid when the count is too unlikely (Error)
  // Probability of felling in each of the years lastYear .. lastYear + 100 (sums to 1); empty
  // when the interval is invalid.
  std::vector<double> Probability;
  std::string Warning;  // the count lies beyond the most sapwood rings of the data set
  std::string Error;    // the model gives the count almost no probability (< 0.001)
};
TSapwoodInterval SapwoodInterval(const TSapwoodModel& model, int32_t rings, int64_t lastYear, double credMass);

// ---- Groups of timbers ----

struct TFellingSeries {
  std::string Name;
  int64_t Last = 0;                      // year of the last measured ring
  std::optional<int32_t> SapwoodRings;   // none: no sapwood counted
  bool WaneyEdge = false;                // the last ring lay under the bark
};

// What a timber's header says: key code, last year, `SapWoodRings` (absent or not a whole
// number >= 0: none counted) and `WaldKante` ("WKE", "WKL" or "WKX": waney edge). `warning`
// names a sapwood entry that is not a count.
TFellingSeries FellingSeriesOf(const TDataSet& ds, std::string& warning);
// The timbers of data sets, in order. A data set whose header says it is undated is left out
// with a warning; the warnings of FellingSeriesOf are added too.
std::vector<TFellingSeries> FellingSeriesOfSets(const std::vector<const TDataSet*>& sets,
                                                std::vector<std::string>& warnings);

enum TFellingOutcome {
  fdoRange,     // "felling date range:  L  -  U"
  fdoExact,     // "exact felling date:  Y"
  fdoEarliest,  // "earliest possible felling date: Y" (no sapwood, no waney edge anywhere)
  fdoMultiple,  // "multiple felling dates: Y1, Y2, ..." (waney edges that disagree)
  fdoUnable     // "unable to combine these N series"
};

struct TFellingSeriesResult {
  std::optional<int64_t> Lower, Upper;  // the timber's own interval (a waney edge: Upper alone)
  std::optional<double> Agreement;      // A_i in percent, rounded to 0.1
  // Probability of each year of the group's years (TFellingResult::FirstYear on); NaN where a
  // timber without sapwood leaves the year open.
  std::vector<double> Probability;
  std::string Warning;  // with the timber's name
};

struct TFellingResult {
  std::string DataSet;
  TSapwoodDensity Density = sdLognormal;
  double CredMass = kDefaultCredibleMass;
  int64_t FirstYear = 0;         // the group's years: first last ring - 3 .. last last ring + 100
  std::vector<double> Combined;  // the combined probability of each year (NaN: open)
  std::vector<TFellingSeriesResult> Series;
  TFellingOutcome Outcome = fdoUnable;
  std::optional<int64_t> Lower, Upper;
  std::optional<double> P;
  std::optional<double> AgreementModel, AgreementCritical;
  std::vector<int64_t> FellingDates;  // the disagreeing waney-edge years
  std::string Summary;                // the sentence of the outcome
  int64_t LastYear() const { return FirstYear + static_cast<int64_t>(Combined.size()) - 1; }
};

inline constexpr double kCriticalAgreement = 60;

// Combines the timbers of a group (at least one) under the model.
TFellingResult CombineFellingDates(const std::vector<TFellingSeries>& series, const TSapwoodModel& model,
                                   double credMass);

// ---- Texts ----

// A number rounded to `digits` decimals the way the reference package rounds (the nearer of
// the two neighbours, ties to the even one).
double RoundDecimals(double x, int32_t digits);
// An agreement index as "122" or "132.3"; "NA" for none.
std::string AgreementText(std::optional<double> value);
// A probability with six significant digits ("0.974164", "1"); "NA" for none.
std::string ProbabilityText(std::optional<double> value);
// A year, or "NA".
std::string YearText(std::optional<int64_t> value);

// The table of a group: the heading row "series", "last", "n_sapwood", "waneyedge", "lower",
// "upper", "agr_index", then one row per timber.
std::vector<std::vector<std::string>> FellingTableRows(const std::vector<TFellingSeries>& series,
                                                       const TFellingResult& result);
// The group's lines "felling.lower", "felling.upper", "p", "A_model", "A_c" (name, tab, value)
// and the sentence.
std::vector<std::string> FellingSummaryLines(const TFellingResult& result);

}  // namespace vesk
