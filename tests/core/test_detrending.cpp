// Detrending, prewhitening and robust chronologies: the numeric core on small cases whose
// answers are known, and on two real sites against the values dplR computes from them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "math/Detrending.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

namespace {

// Marks a missing year in every series and table below.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------
// Small cases.

TEST(Detrending, SplineOfAStraightLineIsTheLineAndFollowsTheFrequencyResponse) {
  // A straight line has no curvature for the smoothing spline to penalise, so the fit must
  // reproduce it to rounding error.
  std::vector<double> line;
  for (int i = 0; i < 50; ++i) line.push_back(3.0 - 0.02 * i);
  const auto fit = CubicSmoothingSpline(line, SplineSmoothingParameter(33, 0.5));
  ASSERT_EQ(fit.size(), line.size());
  for (size_t i = 0; i < line.size(); ++i) EXPECT_NEAR(fit[i], line[i], 1e-12);

  // A long cosine of exactly the stiffness' wavelength keeps half its amplitude in the middle
  // of the series, far from the ends; one of twice the wavelength keeps much more.
  auto amplitudeKept = [](int wavelength) {
    // The cosine is 2000 years long, and only years 800 to 1199 are read, so the spline's
    // behaviour near the ends does not affect the measured peak.
    std::vector<double> wave;
    for (int t = 0; t < 2000; ++t) wave.push_back(std::cos(2 * M_PI * t / wavelength));
    const auto smooth = CubicSmoothingSpline(wave, SplineSmoothingParameter(50, 0.5));
    double peak = 0;
    for (int t = 800; t < 1200; ++t) peak = std::max(peak, std::fabs(smooth[static_cast<size_t>(t)]));
    return peak;
  };
  EXPECT_NEAR(amplitudeKept(50), 0.5, 0.01);
  EXPECT_GT(amplitudeKept(100), 0.9);
}

TEST(Detrending, StiffnessAndSmoothingParameter) {
  // Example: 0.67 × 384 = 257.28, floored to 257, and 0.5 × 101 = 50.5 gives 50. 32.7 is truncated
  // to 32. For length 2 the result is 2 rather than floor(1.34) = 1.
  EXPECT_EQ(SplineStiffness(0, 384), 257);  // floor(0.67 n)
  EXPECT_EQ(SplineStiffness(0.5, 101), 50);  // a fraction of the length
  EXPECT_EQ(SplineStiffness(32.7, 500), 32);
  EXPECT_EQ(SplineStiffness(0, 2), 2);
  // Cook and Peters: p = 6 (cos(2 pi/s) - 1)^2 / (cos(2 pi/s) + 2) for a 50 % response.
  const double c = std::cos(2 * M_PI / 32);
  EXPECT_DOUBLE_EQ(SplineSmoothingParameter(32, 0.5), 6 * (c - 1) * (c - 1) / (c + 2));
  // The test requires a 75 percent response to give three times the 50 percent parameter.
  EXPECT_DOUBLE_EQ(SplineSmoothingParameter(32, 0.75), 3 * SplineSmoothingParameter(32, 0.5));
}

TEST(Detrending, DetrendSeriesKeepsMissingYearsAndReplacesZeroWidths) {
  // Present values are 1.2, 0, 1.0, 0.8, 0.9 and 0.7. The zero is replaced by 0.001 before the
  // mean, which is 4.601 / 6 = 0.766833, the figure in the description.
  std::vector<double> w = {NaN, 1.2, 0.0, 1.0, 0.8, 0.9, 0.7, NaN};
  TDetrendParams p;
  p.Method = dtmMean;
  const auto out = DetrendSeries(w, p);
  ASSERT_EQ(out.Curve.size(), w.size());
  EXPECT_TRUE(std::isnan(out.Curve[0]) && std::isnan(out.Index[0]) && std::isnan(out.Index[7]));
  const double mean = (1.2 + 0.001 + 1.0 + 0.8 + 0.9 + 0.7) / 6;
  EXPECT_NEAR(out.Curve[3], mean, 1e-15);
  // Ratio indices divide width by curve, so the replaced zero year gets 0.001 / mean.
  EXPECT_NEAR(out.Index[2], 0.001 / mean, 1e-15);
  EXPECT_EQ(out.Description, "Detrending=Mean mean=0.766833");

  p.Index = dtiDifference;
  p.ZeroWidth = 0.1;  // the same width in hundredths of a millimetre
  // Difference indices subtract the curve from the width, and the larger replacement width also
  // raises the mean used.
  const auto diff = DetrendSeries(w, p);
  EXPECT_NEAR(diff.Index[1], 1.2 - (1.2 + 0.1 + 1.0 + 0.8 + 0.9 + 0.7) / 6, 1e-15);

  p.Method = dtmNone;
  // With no detrending nothing is replaced or divided, so the zero width stays zero in the index.
  const auto none = DetrendSeries(w, p);
  EXPECT_EQ(none.Index[2], 0.0);  // indices made elsewhere stay as they are
  EXPECT_EQ(none.Description, "Detrending=None");
}

TEST(Detrending, CurvesThatAreNotPositiveFallBackToTheMeanWithAWarning) {
  // A series that falls steeply and then stays near zero: the spline swings below zero.
  std::vector<double> w = {9, 8, 0.1, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
  TDetrendParams p;
  // A stiffness of 3 lets the curve go negative here. The description must then begin with the
  // mean method, and all curve values must be equal.
  p.Stiffness = 3;
  const auto out = DetrendSeries(w, p);
  EXPECT_NE(out.Warning.find("spline is not positive everywhere; the series mean is used instead"),
            std::string::npos);
  // rfind from position 0 returns 0 only when the description starts with that text.
  EXPECT_EQ(out.Description.rfind("Detrending=Mean", 0), 0u);
  for (double c : out.Curve) EXPECT_DOUBLE_EQ(c, out.Curve[0]);

  // Too short for a spline.
  const auto shortOne = DetrendSeries({1.0, 2.0, 3.0}, TDetrendParams{});
  // Three values are too few, so the warning must say so.
  EXPECT_NE(shortOne.Warning.find("too few for a spline"), std::string::npos);

  // ModNegExp on a rising series: the exponential cannot fit, the line rises: the mean.
  TDetrendParams m;
  m.Method = dtmModNegExp;
  std::vector<double> rising;
  for (int i = 0; i < 40; ++i) rising.push_back(0.5 + 0.01 * i + 0.05 * std::sin(i));
  const auto mne = DetrendSeries(rising, m);
  EXPECT_EQ(mne.Description.rfind("Detrending=Mean", 0), 0u);
}

TEST(Detrending, ModNegExpRecoversAnExactExponential) {
  std::vector<double> y;
  // The curve is A e^(B t) + K with A = 2, B = -0.03 and K = 0.4. A sine ripple of amplitude 0.05
  // is added so the fit meets noise, and the tolerances allow for it.
  for (int t = 1; t <= 200; ++t) y.push_back(2.0 * std::exp(-0.03 * t) + 0.4 + 0.05 * std::sin(1.7 * t));
  const TNegExpFit fit = FitModNegExp(y);
  ASSERT_TRUE(fit.Converged) << fit.Failure;
  EXPECT_NEAR(fit.A, 2.0, 0.05);
  EXPECT_NEAR(fit.B, -0.03, 0.002);
  EXPECT_NEAR(fit.K, 0.4, 0.02);
  TDetrendParams p;
  p.Method = dtmModNegExp;
  // When the fit converges, the description names ModNegExp and its parameters, starting with a.
  EXPECT_EQ(DetrendSeries(y, p).Description.rfind("Detrending=ModNegExp a=", 0), 0u);
}

TEST(Detrending, ArModelOfAnAutoregressiveSeries) {
  // x_t = 0.6 x_{t-1} + e_t with a fixed pseudo-random e.
  std::vector<double> x(400);
  // A fixed seed makes the series the same on every run, and dividing the 32-bit output by 2^32
  // gives noise in [-0.5, 0.5).
  std::mt19937 generator(12345);
  auto noise = [&generator] { return static_cast<double>(generator()) / 4294967296.0 - 0.5; };
  double prev = 0;
  for (auto& v : x) v = prev = 0.6 * prev + noise();
  // Shifting by 1 changes the level, not the year-to-year dependence.
  for (auto& v : x) v += 1.0;
  const TArModel m = FitArModel(x);
  ASSERT_GE(m.Order, 1);
  // The chosen order must be at least 1, and the first coefficient must lie within 0.1 of 0.6.
  EXPECT_NEAR(m.Coefficients[0], 0.6, 0.1);

  // Leading missing years stay missing, and the first p present years have no value.
  std::vector<double> padded(3, NaN);
  padded.insert(padded.end(), x.begin(), x.end());
  int order = -1;
  const auto white = ArPrewhiten(padded, &order);
  EXPECT_EQ(order, m.Order);
  // Example: with order 1, positions 0 to 3 are NaN (three padding years plus one year without
  // enough predecessors), and position 4 is the first value.
  for (int i = 0; i < 3 + order; ++i) EXPECT_TRUE(std::isnan(white[static_cast<size_t>(i)])) << i;
  EXPECT_TRUE(std::isfinite(white[static_cast<size_t>(3 + order)]));

  // Too short or flat: unchanged, order 0.
  EXPECT_EQ(ArPrewhiten({2.0}, &order), std::vector<double>{2.0});
  EXPECT_EQ(order, 0);
  EXPECT_EQ(ArPrewhiten({1.0, 1.0, 1.0, 1.0}, &order), (std::vector<double>{1, 1, 1, 1}));
}

TEST(Detrending, TukeyBiweightMean) {
  std::vector<double> none;
  // No values, or only NaN, give NaN; a single present value is its own mean.
  EXPECT_TRUE(std::isnan(TukeyBiweightMean(none)));
  std::vector<double> onlyNaN = {NaN, NaN};
  EXPECT_TRUE(std::isnan(TukeyBiweightMean(onlyNaN)));
  std::vector<double> one = {1.25, NaN};
  EXPECT_DOUBLE_EQ(TukeyBiweightMean(one), 1.25);
  // Median 1, MAD 0.1: the outlier lies beyond 9 MADs and gets no weight; the rest are
  // symmetric about the median.
  std::vector<double> v = {0.9, 1.0, 1.1, 1.0, 25.0, 0.95, 1.05};
  EXPECT_NEAR(TukeyBiweightMean(v), 1.0, 1e-12);
  // Weights (1 - u^2)^2 with u = (x - M) / (9 S + 1e-6), worked out by hand.
  std::vector<double> w = {1, 2, 3, 4, 10};
  const double s = 9 * 1 + 1e-6;
  double num = 0, den = 0;
  for (double x : {1.0, 2.0, 3.0, 4.0, 10.0}) {
    const double u = (x - 3) / s;
    if (std::fabs(u) > 1) continue;
    num += (1 - u * u) * (1 - u * u) * x;
    den += (1 - u * u) * (1 - u * u);
  }
  EXPECT_NEAR(TukeyBiweightMean(w), num / den, 1e-14);
}

TEST(Detrending, MeanChronologyCountsTheSeriesOfEachYear) {
  std::vector<TIndexSeries> s = {{1900, {1.0, 2.0, NaN, 4.0}}, {1902, {3.0, 6.0, 1.0}}, {1910, {}}};
  const auto mean = MeanChronology(s, false);
  EXPECT_EQ(mean.FirstYear, 1900);
  // Years run from 1900 to 1904. In 1902 only the second series counts, since the first is NaN
  // there. 1903 has both, 4 and 6, with mean 5. The empty series at 1910 adds no year, so the
  // range ends at 1904.
  EXPECT_EQ(mean.Depth, (std::vector<int32_t>{1, 1, 1, 2, 1}));
  EXPECT_DOUBLE_EQ(mean.Values[3], 5.0);
  const auto robust = MeanChronology(s, true);
  // With only one value in 1902, the robust mean is that value.
  EXPECT_DOUBLE_EQ(robust.Values[2], 3.0);
  // An empty input gives an empty chronology.
  EXPECT_TRUE(MeanChronology({}, true).Values.empty());
}

// ---------------------------------------------------------------------------------------
// Two real sites against dplR 1.8.0.

using TPeerTable = std::map<std::string, std::map<int32_t, double>>;

// series <tab> year <tab> value, one header line; NA is NaN.
TPeerTable ReadPeerIndices(const std::string& file) {
  // The first line is a header and is skipped. Lines with fewer than three tab fields are ignored,
  // and the result is keyed by series, then by year.
  TPeerTable t;
  std::ifstream in(test::SharedData("peer-reference/" + file));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    auto f = split(trim(line), '\t');
    if (f.size() < 3) continue;
    // The year and any non-NA value must parse as numbers, since the parse results are
    // dereferenced directly.
    t[f[0]][*parse_int32(f[1])] = f[2] == "NA" ? NaN : *parse_double(f[2]);
  }
  return t;
}

struct TSiteSeries {
  std::string Key;
  int32_t FirstYear = 0;
  std::vector<double> Widths;  // millimetres, as the peer reads them
};

std::vector<TSiteSeries> LoadSite(const std::string& site) {
  TScriptedDialog dialog;
  // Any dialog raised while loading goes to the scripted dialog for the life of this scope.
  TUserDialogScope scope(&dialog);
  TDataStack stack;
  LoadFile(test::SharedData("tucson/" + site + ".rwl"), &stack, 2);
  std::vector<TSiteSeries> out;
  for (PDataSet ds : stack.DataSets) {
    TSiteSeries s;
    s.Key = trim(GetKeyCode(ds));
    s.FirstYear = HeaderDateBegin(ds->Header);
    // Widths are stored as whole units. A unit of 1/1000 mm divides by 1000 and any other by 100,
    // so 123 becomes 1.23 mm, and a year with zero count becomes NaN.
    const double divisor = iequals(trim(GetUnit(ds)), "1/1000 mm") ? 1000 : 100;
    for (const auto& v : ds->Data) s.Widths.push_back(v.Count > 0 ? static_cast<double>(v.Value) / divisor : NaN);
    out.push_back(std::move(s));
  }
  return out;
}

double RelativeDifference(double ours, double theirs) {
  // The denominator is kept above zero, so a peer value of 0 does not divide by zero.
  return std::fabs(ours - theirs) / std::max(std::fabs(theirs), 1e-300);
}

// The series whose indices all agree within the tolerance; the others are named.
struct TAgreement {
  size_t Series = 0, Agreeing = 0;
  std::vector<std::string> Differing;
};

TAgreement CompareIndices(const std::vector<TSiteSeries>& site, const TPeerTable& peer, const TDetrendParams& p) {
  TAgreement a;
  for (const auto& s : site) {
    auto it = peer.find(s.Key);
    // Series the peer table lacks are skipped and not counted.
    if (it == peer.end()) continue;
    ++a.Series;
    const auto out = DetrendSeries(s.Widths, p);
    double worst = 0;
    size_t compared = 0;
    for (size_t i = 0; i < s.Widths.size(); ++i) {
      auto year = it->second.find(s.FirstYear + static_cast<int32_t>(i));
      // Only years where the peer has a number are compared, and the worst relative difference
      // decides the series.
      if (year == it->second.end() || std::isnan(year->second)) continue;
      worst = std::max(worst, RelativeDifference(out.Index[i], year->second));
      ++compared;
    }
    // A series agrees only if at least one year was compared and no difference exceeds 5e-7.
    // Otherwise its key, worst difference and description are kept for the failure message.
    if (compared > 0 && worst <= 0.5e-6)
      ++a.Agreeing;
    else
      a.Differing.push_back(s.Key + sformat(" (%.3g, %s)", worst, out.Description.c_str()));
  }
  return a;
}

class PeerSites : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Each parameter is a site name. Its series are loaded before every test, and more than 30 are
    // required.
    site = LoadSite(GetParam());
    ASSERT_GT(site.size(), 30u);
  }
  // Peer files live under a folder named after the site.
  std::string Peer(const char* file) const { return std::string(GetParam()) + "/" + file; }
  std::vector<TSiteSeries> site;
};

TEST_P(PeerSites, SplineAndMeanIndicesAgreeForEverySeries) {
  for (auto [method, file] : {std::pair{dtmSpline, "rwi-spline.tsv"}, std::pair{dtmMean, "rwi-mean.tsv"}}) {
    TDetrendParams p;
    p.Method = method;
    const auto a = CompareIndices(site, ReadPeerIndices(Peer(file)), p);
    // Every loaded series must appear in the peer table, and every one must agree.
    EXPECT_EQ(a.Series, site.size()) << file;
    EXPECT_TRUE(a.Differing.empty()) << file << ": " << join(a.Differing, "; ");
  }
}

TEST_P(PeerSites, ModNegExpIndicesAgreeWhereTheFitConvergesAlike) {
  TDetrendParams p;
  p.Method = dtmModNegExp;
  const auto a = CompareIndices(site, ReadPeerIndices(Peer("rwi-mne.tsv")), p);
  EXPECT_EQ(a.Series, site.size());
  // At least 97 percent must agree; with 34 series that is 32.98, so 33 are needed.
  EXPECT_GE(static_cast<double>(a.Agreeing), 0.97 * static_cast<double>(a.Series)) << join(a.Differing, "; ");
  if (!a.Differing.empty()) std::printf("ModNegExp differs for %s\n", join(a.Differing, "; ").c_str());
}

TEST_P(PeerSites, BiweightStandardAndResidualChronologiesAgree) {
  std::vector<TIndexSeries> indices, white;
  for (const auto& s : site) {
    // Standard indices use default parameters, and residual indices are those indices after AR
    // prewhitening. Both chronologies use the robust mean.
    indices.push_back({s.FirstYear, DetrendSeries(s.Widths, TDetrendParams{}).Index});
    white.push_back({s.FirstYear, ArPrewhiten(indices.back().Values)});
  }
  const auto std = MeanChronology(indices, true);
  const auto res = MeanChronology(white, true);
  std::ifstream in(test::SharedData("peer-reference/" + Peer("chron.tsv")));
  std::string line;
  std::getline(in, line);
  size_t years = 0;
  while (std::getline(in, line)) {
    auto f = split(trim(line), '\t');
    ASSERT_EQ(f.size(), 4u);
    const int32_t year = *parse_int32(f[0]);
    // The peer columns are year, standard value, residual value and depth. k is unsigned, so a
    // year before our first wraps to a large value and fails the bound check.
    const size_t k = static_cast<size_t>(year - std.FirstYear);
    ASSERT_LT(k, std.Values.size()) << year;
    EXPECT_NEAR(std.Values[k], *parse_double(f[1]), 1e-6) << year;
    EXPECT_EQ(std.Depth[k], *parse_int32(f[3])) << year;
    const int32_t r = year - res.FirstYear;
    // Residual years outside our chronology count as NaN, and NaN is what a peer NA must meet.
    const double ours = r >= 0 && r < static_cast<int32_t>(res.Values.size()) ? res.Values[static_cast<size_t>(r)] : NaN;
    if (f[2] == "NA")
      EXPECT_TRUE(std::isnan(ours)) << year;
    else
      EXPECT_NEAR(ours, *parse_double(f[2]), 1e-6) << year;
    ++years;
  }
  // The peer file must list exactly as many years as our standard chronology holds.
  EXPECT_EQ(years, std.Values.size());
}

// Runs each peer-site test once for each of the two sites.
INSTANTIATE_TEST_SUITE_P(Dplr, PeerSites, ::testing::Values("ca533", "co021"));

}  // namespace
