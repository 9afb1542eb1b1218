// Signal statistics and series quality control, against the numbers dplR 1.8.0 gives for two
// real sites (computed from its own spline indices, so these tests do not depend on the last
// digits of our detrending).
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "PeerReference.h"
#include "TestSupport.h"
#include "base/Progress.h"
#include "base/Text.h"
#include "math/Detrending.h"
#include "math/ChronologyStatistics.h"
#include "math/Distributions.h"
#include "formats/VESKFileFormats.h"
#include "math/SignalStatistics.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The statistic of a row by its dplR name.
double Field(const TSignalStatistics& s, const std::string& name) {
  // Maps each dplR row name to a member pointer, split by type because real statistics are doubles
  // and counts are 32-bit integers.
  static const std::map<std::string, double TSignalStatistics::*> reals = {
      {"rbar.tot", &TSignalStatistics::RbarTot}, {"rbar.wt", &TSignalStatistics::RbarWt},
      {"rbar.bt", &TSignalStatistics::RbarBt},   {"c.eff", &TSignalStatistics::CEff},
      {"rbar.eff", &TSignalStatistics::RbarEff}, {"eps", &TSignalStatistics::Eps},
      {"snr", &TSignalStatistics::Snr}};
  static const std::map<std::string, int32_t TSignalStatistics::*> counts = {
      {"start.year", &TSignalStatistics::StartYear}, {"mid.year", &TSignalStatistics::MidYear},
      {"end.year", &TSignalStatistics::EndYear},     {"n.cores", &TSignalStatistics::NCores},
      {"n.trees", &TSignalStatistics::NTrees},       {"n", &TSignalStatistics::N},
      {"n.tot", &TSignalStatistics::NTot},           {"n.wt", &TSignalStatistics::NWt},
      {"n.bt", &TSignalStatistics::NBt}};
  if (auto it = reals.find(name); it != reals.end()) return s.*(it->second);
  // An unknown name throws std::out_of_range from at(), so a peer row this map lacks fails the
  // test instead of being skipped.
  return s.*(counts.at(name));
}

// Relative for the signal-to-noise ratio (it grows with the number of trees), absolute otherwise.
double Tolerance(const std::string& name, double expected) {
  // For example an expected SNR of 500 allows 5e-6, while 20 gets the 1e-6 floor because 2e-7 is
  // smaller.
  return name == "snr" ? std::max(1e-6, std::fabs(expected) * 1e-8) : 1e-6;
}

// Parameterised by site name; each test loads that site's peer files, and the suite is
// instantiated for ca533 and co021.
class SignalPeerSites : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SignalPeerSites, SignalStatisticsOfTheWholePeriodMatchThePeer) {
  const TSite site = LoadSite(PeerFile(GetParam(), "rwi-spline.tsv"));
  for (auto [method, file] : {std::pair{cmPearson, "stats-pearson.tsv"}, std::pair{cmSpearman, "stats-spearman.tsv"}}) {
    TSignalOptions options;
    options.Method = method;
    std::vector<TSignalStatistics> out;
    std::string error;
    ASSERT_TRUE(SignalStatistics(site, options, out, error)) << error;
    // Without a window length the statistics cover the whole period as a single row.
    ASSERT_EQ(out.size(), 1u);
    for (const auto& row : ReadTsv(PeerFile(GetParam(), file))) {
      // Skips the header row and any row too short to hold a name and a value.
      if (row.size() < 2 || row[0] == "name") continue;
      const double expected = Number(row[1]);
      ExpectNear(expected, Field(out[0], row[0]), Tolerance(row[0], expected), std::string(file) + " " + row[0]);
    }
  }
}

TEST_P(SignalPeerSites, RunningSignalStatisticsMatchThePeerInEveryWindow) {
  const TSite site = LoadSite(PeerFile(GetParam(), "rwi-spline.tsv"));
  TSignalOptions options;
  options.WindowLength = 50;
  options.WindowOverlap = 25;
  std::vector<TSignalStatistics> out;
  std::string error;
  ASSERT_TRUE(SignalStatistics(site, options, out, error)) << error;
  const auto rows = ReadTsv(PeerFile(GetParam(), "running.tsv"));
  // The peer file has a header row naming the columns plus one row per window, so the window
  // counts must agree before comparing cells.
  ASSERT_EQ(out.size() + 1, rows.size());
  for (size_t r = 1; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[0].size(); ++c) {
      const double expected = Number(rows[r][c]);
      // Every column of every window is compared, including the start, middle and end years, which
      // are matched through the integer fields.
      ExpectNear(expected, Field(out[r - 1], rows[0][c]), Tolerance(rows[0][c], expected),
                 sformat("window %zu %s", r, rows[0][c].c_str()));
    }
}

TEST_P(SignalPeerSites, SeriesIntercorrelationMatchesThePeer) {
  const TSite site = LoadSite(PeerFile(GetParam(), "rwi-spline.tsv"));
  std::vector<bool> member;
  // NormalizedPrewhitened also fills member, which the intercorrelation then uses to choose which
  // series form each master.
  const TSite white = NormalizedPrewhitened(site, [](const std::vector<double>& x) { return ArPrewhiten(x); }, member);
  const auto tests = SeriesIntercorrelation(white, member, cmPearson);
  const auto rows = ReadTsv(PeerFile(GetParam(), "interseries.tsv"));
  ASSERT_EQ(tests.size() + 1, rows.size());
  for (size_t r = 1; r < rows.size(); ++r) {
    // Rows are matched by position, so the peer's series order must equal the site's order; the
    // name check catches a mismatch.
    ASSERT_EQ(site.Series[r - 1].Name, rows[r][0]);
    ExpectNear(Number(rows[r][1]), tests[r - 1].R, 1e-6, rows[r][0]);
    ExpectPValue(Number(rows[r][2]), tests[r - 1].P, rows[r][0]);
  }
}

TEST_P(SignalPeerSites, SegmentCorrelationOfTheRawSeriesMatchesThePeer) {
  TDataStack stack;
  // The raw ring widths from the Tucson file are used with no detrending, so more than five series
  // must load.
  ASSERT_GT(LoadFile(SharedData(std::string("tucson/") + GetParam() + ".rwl"), &stack, 2), 5);
  std::vector<PDataSet> sets;
  for (PDataSet ds : stack.DataSets) sets.push_back(ds);
  std::vector<std::string> warnings;
  TDetrendParams none;
  none.Method = dtmNone;
  const TSite site = SiteOfDataSets(sets, none, warnings);
  std::vector<bool> member;
  const TSite white = NormalizedPrewhitened(site, [](const std::vector<double>& x) { return ArPrewhiten(x); }, member);
  // Spearman correlation on 50-year segments placed on multiples of 100, as the segment test below
  // shows.
  const TSegmentCorrelation seg = SegmentCorrelation(white, member, cmSpearman, 50, 100, 0.05);

  std::map<std::string, size_t> seriesIndex, segmentIndex;
  for (size_t i = 0; i < site.Series.size(); ++i) seriesIndex[site.Series[i].Name] = i;
  for (size_t g = 0; g < seg.Segments.size(); ++g)
    segmentIndex[sformat("%d.%d", seg.Segments[g].First, seg.Segments[g].Last)] = g;
  // Every correlation the peer lists, and none beyond them.
  size_t listed = 0;
  for (const auto& row : ReadTsv(PeerFile(GetParam(), "seg.tsv"))) {
    if (row.size() < 4 || row[0] == "series") continue;
    ASSERT_TRUE(seriesIndex.count(row[0]) && segmentIndex.count(row[1])) << row[0] << " " << row[1];
    const size_t i = seriesIndex[row[0]], g = segmentIndex[row[1]];
    ExpectNear(Number(row[2]), seg.R[i][g], 1e-6, row[0] + " " + row[1]);
    ExpectPValue(Number(row[3]), seg.P[i][g], row[0] + " " + row[1]);
    ++listed;
  }
  size_t ours = 0;
  // Counts every correlation that is not NaN; equality with the listed rows means no segment is
  // computed that the peer left out.
  for (const auto& r : seg.R) ours += static_cast<size_t>(std::count_if(r.begin(), r.end(), [](double v) { return !std::isnan(v); }));
  EXPECT_EQ(ours, listed);
  for (const auto& row : ReadTsv(PeerFile(GetParam(), "seg-overall.tsv"))) {
    if (row.size() < 3 || row[0] == "series") continue;
    ExpectNear(Number(row[1]), seg.Overall[seriesIndex[row[0]]].R, 1e-6, row[0]);
    ExpectPValue(Number(row[2]), seg.Overall[seriesIndex[row[0]]].P, row[0]);
  }
  std::map<std::string, std::string> flags;
  for (size_t i = 0; i < site.Series.size(); ++i) {
    std::vector<std::string> names;
    // Flagged holds segment indices per series, turned into labels and joined with ", " to match
    // the peer's flag file line for line.
    for (int32_t g : seg.Flagged[i])
      names.push_back(sformat("%d.%d", seg.Segments[static_cast<size_t>(g)].First, seg.Segments[static_cast<size_t>(g)].Last));
    if (!names.empty()) flags[site.Series[i].Name] = join(names, ", ");
  }
  std::map<std::string, std::string> expected;
  for (const auto& row : ReadTsv(PeerFile(GetParam(), "seg-flags.txt")))
    if (row.size() >= 2) expected[row[0]] = row[1];
  EXPECT_EQ(flags, expected);
}

INSTANTIATE_TEST_SUITE_P(Sites, SignalPeerSites, ::testing::Values("ca533", "co021"));

TEST(SignalStatistics, CoresOfOneTreeGiveTheWithinTreeCorrelationAndTheEffectiveCoreCount) {
  TSite site = LoadSite(PeerFile("ca533", "rwi-spline.tsv"));
  std::vector<std::string> names;
  for (const auto& s : site.Series) names.push_back(s.Name);
  // CAM031 and CAM032 are two cores of tree CAM03, and so on.
  const auto trees = TreesByNamePrefix(names, 5);
  // Series whose names share the first five characters are given the same tree number.
  for (size_t i = 0; i < names.size(); ++i) site.Series[i].Tree = trees[i];
  TSignalOptions options;
  std::vector<TSignalStatistics> out;
  std::string error;
  ASSERT_TRUE(SignalStatistics(site, options, out, error)) << error;
  const TSignalStatistics& s = out[0];

  // The same sums taken pair by pair from whole series.
  auto dense = [&site](size_t i) {
    // Spreads a series over the full site span, NaN outside its years, so Correlation sees both
    // series on the same year axis.
    std::vector<double> v(static_cast<size_t>(site.Years), kNaN);
    for (size_t k = 0; k < site.Series[i].Values.size(); ++k)
      v[static_cast<size_t>(site.Series[i].First) + k] = site.Series[i].Values[k];
    return v;
  };
  double wt = 0, bt = 0;
  int32_t nwt = 0, nbt = 0;
  std::map<int32_t, int32_t> wtPerTree;
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) {
      int32_t pairs = 0;
      const double r = Correlation(dense(i), dense(j), cmPearson, &pairs);
      // Pairs with fewer than 30 shared years or an undefined correlation are left out, mirroring
      // the minimum the statistics enforce.
      if (pairs < 30 || std::isnan(r)) continue;
      if (trees[i] == trees[j]) {
        wt += r;
        ++nwt;
        ++wtPerTree[trees[i]];
      } else {
        bt += r;
        ++nbt;
      }
    }
  EXPECT_EQ(s.NWt, nwt);
  EXPECT_EQ(s.NBt, nbt);
  EXPECT_GT(s.NWt, 5);
  EXPECT_NEAR(s.RbarWt, wt / nwt, 1e-12);
  EXPECT_NEAR(s.RbarBt, bt / nbt, 1e-12);
  EXPECT_NEAR(s.RbarTot, (wt + bt) / (nwt + nbt), 1e-12);
  EXPECT_EQ(s.NCores, 34);
  // Tree numbers from TreesByNamePrefix start at 0 and rise in the order series appear, so the
  // last one plus one is the tree count.
  EXPECT_EQ(s.NTrees, trees.back() + 1);
  // Trees of one and of two cores: the effective core count is the harmonic mean.
  double reciprocal = 0;
  // A tree with a within-tree pair counts as two cores (1/2), any other as one (1). For example
  // two trees, one of two cores and one of one, give (0.5 + 1) / 2 = 0.75 and an effective core
  // count of 1/0.75 = 1.33.
  for (int32_t t = 0; t < s.NTrees; ++t) reciprocal += wtPerTree.count(t) ? 0.5 : 1.0;
  reciprocal /= s.N;
  EXPECT_NEAR(s.CEff, 1 / reciprocal, 1e-12);
  // The effective rbar scales the between-tree correlation by the within-tree correlation and the
  // effective core count.
  EXPECT_NEAR(s.RbarEff, s.RbarBt / (s.RbarWt + (1 - s.RbarWt) * reciprocal), 1e-12);
  EXPECT_NEAR(s.Eps, s.N * s.RbarEff / ((s.N - 1) * s.RbarEff + 1), 1e-12);
}

// Each running window gives what the whole period gives for the series cut to its years,
// for both correlations, with and without tied values (which take another way to the ranks).
TEST(SignalStatistics, RunningWindowsEqualTheWholePeriodOfTheirYears) {
  const TSite site = LoadSite(PeerFile("co021", "rwi-spline.tsv"));
  TSite tied = site;
  for (auto& s : tied.Series)
    for (double& v : s.Values) v = std::round(v * 20) / 20;
  for (const TSite* base : {&site, static_cast<const TSite*>(&tied)})
    for (TCorrelationMethod method : {cmPearson, cmSpearman}) {
      TSignalOptions options;
      options.Method = method;
      options.WindowLength = 50;
      options.WindowOverlap = 25;
      std::vector<TSignalStatistics> running;
      std::string error;
      ASSERT_TRUE(SignalStatistics(*base, options, running, error)) << error;
      size_t compared = 0;
      for (const auto& w : running) {
        TSite cut = *base;
        for (auto& s : cut.Series)
          for (size_t k = 0; k < s.Values.size(); ++k) {
            // A value's calendar year is the site's first year plus the series offset plus its
            // position.
            const int32_t year = cut.FirstYear + s.First + static_cast<int32_t>(k);
            if (year < w.StartYear || year > w.EndYear) s.Values[k] = kNaN;
          }
        TSignalOptions whole;
        whole.Method = method;
        std::vector<TSignalStatistics> out;
        // A window can fail on its own as a whole period, for instance with too few shared years;
        // those windows are skipped and not compared.
        if (!SignalStatistics(cut, whole, out, error)) continue;
        ++compared;
        EXPECT_EQ(out[0].NTot, w.NTot) << w.StartYear;
        EXPECT_EQ(out[0].NCores, w.NCores) << w.StartYear;
        EXPECT_NEAR(out[0].RbarTot, w.RbarTot, 1e-12) << w.StartYear << " " << method;
        EXPECT_NEAR(out[0].Eps, w.Eps, 1e-12) << w.StartYear;
      }
      // Enough windows must pass for the comparison to mean something.
      EXPECT_GT(compared, 25u);
    }
}

TEST(SignalStatistics, StopsWhenTheUserSaysSo) {
  struct TStop : TNullProgress {
    std::vector<std::string> Status;
    // Returning false from the status callback asks the calculation to stop, and each status is
    // recorded to check the first message.
    bool ChangeStatus(const std::string& status) override {
      Status.push_back(status);
      return false;
    }
  } stop;
  // The scope makes stop the active progress object for the rest of this test.
  TProgressScope scope(&stop);
  const TSite site = LoadSite(PeerFile("co021", "rwi-spline.tsv"));
  for (TCorrelationMethod method : {cmPearson, cmSpearman}) {
    TSignalOptions options;
    options.Method = method;
    std::vector<TSignalStatistics> out;
    std::string error = "x";
    EXPECT_FALSE(SignalStatistics(site, options, out, error));
    // Stopping is not an error: the error string, preset to "x", must come back empty, and no
    // partial rows are left.
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(out.empty());
  }
  // co021 has 35 series, and the first status is posted before the first series' correlations.
  EXPECT_EQ(stop.Status.front(), "Correlations of series 1 of 35");
}

TEST(SignalStatistics, RefusesWhatCannotGiveStatistics) {
  TSite site;
  site.Years = 100;
  TSiteSeries a;
  a.Values.assign(100, 1.0);
  for (size_t k = 0; k < 100; ++k) a.Values[k] = 1 + 0.1 * std::sin(static_cast<double>(k));
  site.Series.push_back(a);
  std::vector<TSignalStatistics> out;
  std::string error;
  // A single series belongs to only one tree, so there is nothing to compare between trees.
  EXPECT_FALSE(SignalStatistics(site, {}, out, error));
  EXPECT_NE(error.find("two trees"), std::string::npos);

  TSiteSeries b = a;
  b.Tree = 1;
  // Series a covers years 0 to 99, so b at 80 with 20 values overlaps it only in years 80 to 99.
  b.First = 80;  // only 20 common years
  b.Values.resize(20);
  site.Series.push_back(b);
  EXPECT_FALSE(SignalStatistics(site, {}, out, error));
  EXPECT_NE(error.find("at least 30"), std::string::npos) << error;

  site.Series[1].First = 40;
  // Now b covers years 40 to 99, 60 shared years, enough for a correlation.
  site.Series[1].Values = std::vector<double>(a.Values.begin(), a.Values.begin() + 60);
  TSignalOptions options;
  options.WindowLength = 120;
  options.WindowOverlap = 60;
  EXPECT_FALSE(SignalStatistics(site, options, out, error));
  EXPECT_NE(error.find("longer than the 100 years"), std::string::npos) << error;
  options.WindowLength = 50;
  // An overlap equal to the window length would never advance the window, so it is refused.
  options.WindowOverlap = 50;
  EXPECT_FALSE(SignalStatistics(site, options, out, error));
  options.WindowOverlap = 25;
  ASSERT_TRUE(SignalStatistics(site, options, out, error)) << error;
  // Windows lie inside the site and advance by 25 years.
  for (size_t w = 0; w < out.size(); ++w) {
    EXPECT_GE(out[w].StartYear, 0);
    EXPECT_LE(out[w].EndYear, 99);
    if (w) {
      EXPECT_EQ(out[w].StartYear - out[w - 1].StartYear, 25);
    }
  }
}

TEST(Distributions, StudentAndNormalTailsKeepTheirDigitsFarOut) {
  // Reference values of the t and normal distributions (upper tails).
  struct Case {
    double t, df, p;
  } cases[] = {{2.0, 10, 0.03669401738537018}, {0.5, 3, 0.3257239824240755}, {-1.0, 5, 0.8183912661754387},
               {25.0, 500, 2.150429759761466e-90}, {0.0, 7, 0.5},            {3.5, 1, 0.08858553278290475}};
  // Tolerances are relative (p times 1e-8), so the 2.15e-90 case checks digits deep in the tail,
  // not just closeness to zero.
  for (const auto& c : cases) EXPECT_NEAR(StudentTUpper(c.t, c.df), c.p, c.p * 1e-8) << c.t << " " << c.df;
  EXPECT_NEAR(NormalLower(-1.959963984540054), 0.025, 1e-15);
  // For a = 2 and b = 3 the ratio is a binomial sum: 6(0.09)(0.49) + 4(0.027)(0.7) + 0.0081 =
  // 0.3483. An x outside [0, 1] gives NaN.
  EXPECT_NEAR(IncompleteBetaRatio(0.3, 2, 3), 0.3483, 1e-12);
  EXPECT_TRUE(std::isnan(IncompleteBetaRatio(1.5, 2, 3)));
}

TEST(Distributions, SpearmanPValuesFollowTheExactAndTheEdgeworthDistributions) {
  // n = 5: rho = 0.9 means S = 2; P(S <= 2) = 5/120 over the permutations.
  EXPECT_NEAR(SpearmanPValueGreater(0.9, 5, false), 5.0 / 120, 1e-15);
  // A rho of 1 needs S = 0, reached only by the identity permutation, so 1 of the 120 orderings.
  EXPECT_NEAR(SpearmanPValueGreater(1.0, 5, false), 1.0 / 120, 1e-15);
  EXPECT_NEAR(SpearmanPValueGreater(-1.0, 5, false), 1.0, 1e-15);
  // Larger n: the Edgeworth series; far in the tail it is clipped to 0.
  const double p = SpearmanPValueGreater(0.3, 50, false);
  EXPECT_GT(p, 0.01);
  EXPECT_LT(p, 0.02);
  EXPECT_EQ(SpearmanPValueGreater(0.9, 50, false), 0.0);
  // Ties: the t approximation.
  EXPECT_NEAR(SpearmanPValueGreater(0.3, 50, true), PearsonPValueGreater(0.3, 50), 1e-15);
}

TEST(LeaveOneOut, BiweightMeansEqualTheBiweightMeanOfTheOthers) {
  const TSite site = LoadSite(PeerFile("co021", "rwi-spline.tsv"));
  std::vector<bool> member(site.Series.size(), true);
  // Every other series gets the mean of the members other than itself.
  member[3] = false;  // not part of any master; gets the mean of all members
  const auto means = LeaveOneOutBiweightMeans(site, member);
  // Every seventh row keeps the test quick while still covering the whole span.
  for (int32_t row = 0; row < site.Years; row += 7) {
    for (size_t i = 0; i < site.Series.size(); ++i) {
      const auto& s = site.Series[i];
      const int32_t k = row - s.First;
      if (k < 0 || k >= static_cast<int32_t>(s.Values.size()) || std::isnan(s.Values[static_cast<size_t>(k)]))
        continue;
      std::vector<double> others;
      for (size_t j = 0; j < site.Series.size(); ++j) {
        const auto& o = site.Series[j];
        const int32_t kj = row - o.First;
        // Skips the series itself, non-members and series with no value in this row; NaN values
        // are dropped below.
        if (j == i || !member[j] || kj < 0 || kj >= static_cast<int32_t>(o.Values.size())) continue;
        if (!std::isnan(o.Values[static_cast<size_t>(kj)])) others.push_back(o.Values[static_cast<size_t>(kj)]);
      }
      const double expected = TukeyBiweightMean(others), actual = means[i][static_cast<size_t>(k)];
      // With no other values present, the leave-one-out mean must be NaN as well.
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual));
      else
        EXPECT_NEAR(actual, expected, 1e-12) << s.Name << " row " << row;
    }
  }
}

TEST(SegmentCorrelation, SegmentsStartAtTheBinFloorAndAdvanceByHalfALength) {
  auto names = [](const std::vector<TSegment>& s) {
    std::vector<std::string> out;
    for (const auto& g : s) out.push_back(sformat("%d.%d", g.First, g.Last));
    return join(out, " ");
  };
  // Segments start at the first multiple of 100 not before 626, that is 700, and step by 25, half
  // of 50.
  EXPECT_EQ(names(CorrelationSegments(626, 1983, 50, 100)).substr(0, 29), "700.749 725.774 750.799 775.8");
  EXPECT_EQ(names(CorrelationSegments(1176, 1963, 50, 100)).substr(0, 19), "1200.1249 1225.1274");
  const auto last = CorrelationSegments(626, 1983, 50, 100).back();
  // The last 50-year segment must end by 1983: 1925 to 1974 fits, while 1950 to 1999 would not.
  EXPECT_EQ(last.First, 1925);
  EXPECT_EQ(last.Last, 1974);
  // A bin of 0 starts at the first year itself; with length 40 the step is 20, and 1276 to 1315
  // would pass 1300.
  EXPECT_EQ(names(CorrelationSegments(1176, 1300, 40, 0)), "1176.1215 1196.1235 1216.1255 1236.1275 1256.1295");
  // Negative years work the same way: -100 is the first multiple of 100 not before -155, and -25
  // to 24 would pass 0.
  EXPECT_EQ(names(CorrelationSegments(-155, 0, 50, 100)), "-100.-51 -75.-26 -50.-1");
  // The 41 years from 1900 to 1940 are shorter than one 50-year segment.
  EXPECT_TRUE(CorrelationSegments(1900, 1940, 50, 100).empty());
}
