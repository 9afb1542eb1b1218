// Felling dates from sapwood, checked against the numbers of the reference R package
// (fellingdater 1.0.2) in the shared data: the fits of every data set and distribution, the
// intervals of single timbers and the combination of the example groups.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "graphs/FellingGraphLayout.h"
#include "math/FellingDate.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// A tab-separated table of the shared data as rows of named cells.
std::vector<std::map<std::string, std::string>> ReadTsv(const std::string& name) {
  // Reads the named file in the sapwood folder of the shared data; its first line gives the column
  // names.
  auto lines = read_lines(SharedData("sapwood/" + name));
  EXPECT_TRUE(lines.has_value()) << name;
  std::vector<std::map<std::string, std::string>> rows;
  // A missing or empty file yields no rows; the expectation above has already failed in the
  // missing case.
  if (!lines || lines->empty()) return rows;
  const auto heads = split((*lines)[0], '\t');
  for (size_t i = 1; i < lines->size(); ++i) {
    // Blank lines are skipped; a row shorter than the heading gets only its present cells, and
    // extra cells beyond the heading are dropped.
    if ((*lines)[i].empty()) continue;
    const auto cells = split((*lines)[i], '\t');
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < heads.size() && c < cells.size(); ++c) row[heads[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// Text that does not parse, such as NA, becomes NaN, so a numeric comparison against it fails
// instead of passing.
double Num(const std::string& s) { return parse_double(s).value_or(NAN); }

// Looks up the data set by name and parses the distribution. A failure records a test failure and
// falls back to lognormal, or to an empty model when the set is unknown.
TSapwoodModel ModelOf(const std::string& dataSet, const std::string& density) {
  const TSapwoodDataSet* data = FindSapwoodDataSet(dataSet);
  EXPECT_NE(data, nullptr) << dataSet;
  auto d = ParseSapwoodDensity(density);
  EXPECT_TRUE(d.has_value()) << density;
  return data ? SapwoodModel(*data, d.value_or(sdLognormal)) : TSapwoodModel{};
}

// Builds a group from an example table: name, last ring year, a sapwood count unless NA, and a
// waney edge when the cell is TRUE. at() and value() throw on a missing column or an unparsable
// number.
std::vector<TFellingSeries> ExampleGroup(const std::string& example) {
  std::vector<TFellingSeries> group;
  for (const auto& row : ReadTsv(example + ".tsv")) {
    TFellingSeries s;
    s.Name = row.at("series");
    s.Last = parse_int64(row.at("last")).value();
    if (row.at("n_sapwood") != "NA") s.SapwoodRings = parse_int32(row.at("n_sapwood")).value();
    s.WaneyEdge = row.at("waneyedge") == "TRUE";
    group.push_back(s);
  }
  return group;
}

// No count means the sapwood is unknown, which is not the same as a count of zero; waney defaults
// to false.
TFellingSeries Timber(const std::string& name, int64_t last, std::optional<int32_t> rings, bool waney = false) {
  TFellingSeries s;
  s.Name = name;
  s.Last = last;
  s.SapwoodRings = rings;
  s.WaneyEdge = waney;
  return s;
}

// The model with the parameters the reference printed.
TSapwoodModel ReferenceModel(const std::map<std::string, std::string>& row) {
  // Starts from our own fit, so data set and density match, and then puts in the reference's
  // printed parameters.
  TSapwoodModel m = ModelOf(row.at("dataset"), row.at("densfun"));
  m.Param1 = Num(row.at("param1"));
  m.Param2 = Num(row.at("param2"));
  return m;
}

// Sums trees times log pdf of the ring count over the data set's counts, the log likelihood, where
// higher means a better fit. The model's DataSet must name an existing set.
double LogLikelihood(const TSapwoodModel& m) {
  double s = 0;
  for (const auto& c : FindSapwoodDataSet(m.DataSet)->Counts) s += c.Trees * std::log(m.Pdf(c.Rings));
  return s;
}

// Fitted once, on first use, as a function-local static, and shared by the later tests.
const TSapwoodModel& Hollstein() {
  static const TSapwoodModel m = SapwoodModel(*FindSapwoodDataSet("Hollstein_1980"), sdLognormal);
  return m;
}

}  // namespace

// Set names are kept in first-seen order, so the built-in order must follow the table, and counts
// are kept per set in row order.
TEST(SapwoodData, BuiltInCountsAreThePublishedOnes) {
  std::vector<std::string> names;
  std::map<std::string, std::vector<TSapwoodCount>> expected;
  for (const auto& row : ReadTsv("sapwood-counts.tsv")) {
    if (expected.find(row.at("dataset")) == expected.end()) names.push_back(row.at("dataset"));
    expected[row.at("dataset")].push_back(
        {parse_int32(row.at("n_sapwood")).value(), parse_int32(row.at("count")).value()});
  }
  const auto& sets = SapwoodDataSets();
  ASSERT_EQ(sets.size(), names.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(sets[i].Name, names[i]);
    const auto& want = expected[names[i]];
    ASSERT_EQ(sets[i].Counts.size(), want.size()) << names[i];
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(sets[i].Counts[k].Rings, want[k].Rings) << names[i];
      EXPECT_EQ(sets[i].Counts[k].Trees, want[k].Trees) << names[i];
    }
    EXPECT_FALSE(sets[i].Region.empty());
  }
  // The lookup accepts the name in lower case but not a shortened name; the second built-in set
  // has 490 trees with 6 to 67 sapwood rings.
  EXPECT_EQ(FindSapwoodDataSet("hollstein_1980"), &sets[1]);
  EXPECT_EQ(FindSapwoodDataSet("Hollstein"), nullptr);
  EXPECT_EQ(sets[1].Trees(), 490);
  EXPECT_EQ(sets[1].MinRings(), 6);
  EXPECT_EQ(sets[1].MaxRings(), 67);
}

TEST(SapwoodModel, FitsAndOwnIntervalsOfEveryDataSet) {
  const auto rows = ReadTsv("models.tsv");
  // The table needs exactly one row for each combination of built-in set and distribution.
  ASSERT_EQ(rows.size(), SapwoodDataSets().size() * kSapwoodDensityCount);
  std::vector<std::string> betterThanReference;
  for (const auto& row : rows) {
    const std::string name = row.at("dataset") + " " + row.at("densfun");
    SCOPED_TRACE(name);
    const TSapwoodModel m = ModelOf(row.at("dataset"), row.at("densfun"));
    ASSERT_TRUE(m.Valid);
    const TSapwoodModel reference = ReferenceModel(row);
    const double p1 = reference.Param1, p2 = reference.Param2;
    // Lognormal and normal are compared to a relative 1e-9. Weibull and gamma within 1e-4 pass
    // quietly; beyond that, they must reach a higher likelihood and stay within 0.2%.
    if (m.Density == sdLognormal || m.Density == sdNormal) {
      EXPECT_NEAR(m.Param1, p1, 1e-9 * std::fabs(p1));
      EXPECT_NEAR(m.Param2, p2, 1e-9 * std::fabs(p2));
    } else if (std::fabs(m.Param1 - p1) > 1e-4 * p1 || std::fabs(m.Param2 - p2) > 1e-4 * p2) {
      // The reference fits weibull and gamma with a general optimiser on numerical gradients,
      // which stops short of the maximum where the likelihood is flat along a ridge. Ours lies
      // higher there, and close by.
      betterThanReference.push_back(name);
      EXPECT_GT(LogLikelihood(m), LogLikelihood(reference));
      EXPECT_NEAR(m.Param1, p1, 2e-3 * p1);
      EXPECT_NEAR(m.Param2, p2, 2e-3 * p2);
    }
    // The model's own interval at the default credible mass must match the reference in whole
    // years.
    const TDensityInterval own = SapwoodModelInterval(m, kDefaultCredibleMass);
    ASSERT_TRUE(own.Valid);
    EXPECT_EQ(own.Lower, parse_int64(row.at("hdi_lower")).value());
    EXPECT_EQ(own.Upper, parse_int64(row.at("hdi_upper")).value());
  }
  // Exactly these two gamma fits differ beyond 1e-4, so a change that moves any other fit shows up
  // here.
  EXPECT_EQ(betterThanReference, (std::vector<std::string>{"Sohar_2012_ELL_t gamma", "Sohar_2012_FWE_t gamma"}));
}

TEST(SapwoodModel, FitNeedsUsableCounts) {
  TSapwoodModel m;
  std::string error;
  // A single count gives no spread, so the normal fit fails and fills error.
  EXPECT_FALSE(FitSapwoodModel({{12, 5}}, sdNormal, m, error));
  EXPECT_FALSE(error.empty());
  // A zero count cannot enter a lognormal fit, since log 0 is undefined, while a normal fit takes
  // it: (0*2 + 10*3) / 5 = 6.
  EXPECT_FALSE(FitSapwoodModel({{0, 2}, {10, 3}}, sdLognormal, m, error));
  EXPECT_TRUE(FitSapwoodModel({{0, 2}, {10, 3}}, sdNormal, m, error)) << error;
  EXPECT_NEAR(m.Param1, 6, 1e-12);
  // A weibull and a gamma fit are maxima of the likelihood: nudging a parameter lowers it.
  for (TSapwoodDensity d : {sdWeibull, sdGamma}) {
    ASSERT_TRUE(FitSapwoodModel(SapwoodDataSets()[0].Counts, d, m, error)) << error;
    // LogLikelihood finds the counts through DataSet, so the name is set after the fit.
    m.DataSet = SapwoodDataSets()[0].Name;
    // At a maximum, raising Param1 or lowering Param2 by 0.1% must lower the log likelihood.
    TSapwoodModel a = m, b = m;
    a.Param1 *= 1.001;
    b.Param2 *= 0.999;
    EXPECT_GT(LogLikelihood(m), LogLikelihood(a));
    EXPECT_GT(LogLikelihood(m), LogLikelihood(b));
  }
}

// Every interval twice: under the reference's own parameters the numbers must be the same to
// the printed digits; under our fits the years must be the same, and the probabilities as close
// as the fits are.
TEST(SapwoodInterval, EverySapwoodCountOfTheReference) {
  std::map<std::string, TSapwoodModel> reference;
  for (const auto& row : ReadTsv("models.tsv")) reference[row.at("dataset") + " " + row.at("densfun")] = ReferenceModel(row);
  const auto rows = ReadTsv("intervals.tsv");
  // The table holds four sapwood counts for each model.
  ASSERT_EQ(rows.size(), 4 * reference.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("dataset") + " " + row.at("densfun") + " " + row.at("n_sapwood"));
    const TSapwoodModel fitted = ModelOf(row.at("dataset"), row.at("densfun"));
    const int32_t rings = parse_int32(row.at("n_sapwood")).value();
    const int64_t last = parse_int64(row.at("last")).value();
    // Each row is checked first under the reference parameters, then under our fit.
    const TSapwoodModel* models[] = {&reference.at(row.at("dataset") + " " + row.at("densfun")), &fitted};
    for (const TSapwoodModel* m : models) {
      const TSapwoodInterval r = SapwoodInterval(*m, rings, last, kDefaultCredibleMass);
      // A warning appears exactly when the count exceeds the model's MaxRings.
      EXPECT_EQ(!r.Warning.empty(), rings > m->MaxRings);
      // NA rows are counts the model can hardly produce: no valid interval, an error naming p <
      // .001, and no probability curve.
      if (row.at("lower") == "NA") {
        EXPECT_FALSE(r.Interval.Valid);
        EXPECT_NE(r.Error.find("are very unlikely (p < .001)"), std::string::npos);
        EXPECT_TRUE(r.Probability.empty());
        continue;
      }
      ASSERT_TRUE(r.Interval.Valid) << r.Error;
      EXPECT_EQ(r.Interval.Lower, parse_int64(row.at("lower")).value());
      EXPECT_EQ(r.Interval.Upper, parse_int64(row.at("upper")).value());
      const bool closedForm = m->Density == sdLognormal || m->Density == sdNormal;
      // Only our weibull and gamma fits, whose parameters differ slightly from the reference, get
      // 2e-4; everything else gets 1e-5.
      EXPECT_NEAR(r.Interval.P, Num(row.at("p")), m == &fitted && !closedForm ? 2e-4 : 1e-5);
      // A valid result always carries 101 probability values.
      ASSERT_EQ(r.Probability.size(), 101u);
    }
  }
}

TEST(SapwoodInterval, WarningAndCredibleMass) {
  // 60 exceeds the counts observed for that data set, which gives the warning yet still a valid
  // interval.
  const TSapwoodInterval r = SapwoodInterval(ModelOf("Miles_1997_NM", "lognormal"), 60, 1500, kDefaultCredibleMass);
  EXPECT_EQ(r.Warning,
            "60 lies outside the range of the observed number of sapwood rings for the Miles_1997_NM data set. "
            "Is this a correct value?");
  EXPECT_TRUE(r.Interval.Valid);
  // A larger credible mass widens the interval on both sides; each interval holds at least its
  // mass, and the 0.5 one stays below 0.6.
  const TSapwoodInterval wide = SapwoodInterval(Hollstein(), 10, 1500, 0.99);
  const TSapwoodInterval narrow = SapwoodInterval(Hollstein(), 10, 1500, 0.5);
  EXPECT_LE(wide.Interval.Lower, narrow.Interval.Lower);
  EXPECT_GE(wide.Interval.Upper, narrow.Interval.Upper);
  EXPECT_GE(wide.Interval.P, 0.99);
  EXPECT_GE(narrow.Interval.P, 0.5);
  EXPECT_LT(narrow.Interval.P, 0.6);
  // A negative sapwood count gives no interval.
  EXPECT_FALSE(SapwoodInterval(Hollstein(), -1, 1500, 0.954).Interval.Valid);
}

TEST(HighestDensity, SetOfLargestWeights) {
  // 0.1 + 0.4 + 0.3 = 0.8 of the mass: the two largest reach 0.7, the third is needed for 0.8.
  const std::vector<int64_t> x{1, 2, 3, 4, 5};
  const std::vector<double> p{0.0, 0.1, 0.4, 0.3, 0.2};
  // Taken largest first, 0.4 at year 3 plus 0.3 at year 4 reach 0.7, so the interval is 3 to 4
  // with P exactly 0.7.
  TDensityInterval r = HighestDensityInterval(x, p, 0.7);
  EXPECT_EQ(r.Lower, 3);
  EXPECT_EQ(r.Upper, 4);
  EXPECT_NEAR(r.P, 0.7, 1e-15);
  r = HighestDensityInterval(x, p, 0.8);
  EXPECT_EQ(r.Lower, 3);
  EXPECT_EQ(r.Upper, 5);
  // A mass of 1.0 needs every positive weight, 0.1 to 0.4, so the interval is 2 to 5.
  r = HighestDensityInterval(x, p, 1.0);
  EXPECT_EQ(r.Lower, 2);  // a weight of 0 never belongs to it
  // With no weight at all, no mass can be reached.
  EXPECT_FALSE(HighestDensityInterval(x, {0, 0, 0, 0, 0}, 0.9).Valid);
}

// The reference's example groups: each timber's interval and agreement, and the combined date
// with its sentence.
TEST(FellingCombination, ExampleGroupsOfTheReference) {
  // The combined results are keyed by example name, and four examples are expected.
  std::map<std::string, std::map<std::string, std::string>> combined;
  for (const auto& row : ReadTsv("combine.tsv")) combined[row.at("example")] = row;
  ASSERT_EQ(combined.size(), 4u);
  for (const auto& [example, want] : combined) {
    SCOPED_TRACE(example);
    const auto group = ExampleGroup(example);
    const TFellingResult r = CombineFellingDates(group, Hollstein(), kDefaultCredibleMass);
    // The table has a heading row and then one row per timber; each cell is compared with the
    // reference column of the same heading.
    const auto table = FellingTableRows(group, r);
    const auto expected = ReadTsv(example + "-series.tsv");
    ASSERT_EQ(table.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
      for (size_t c = 0; c < table[0].size(); ++c)
        EXPECT_EQ(table[i + 1][c], expected[i].at(table[0][c])) << table[0][c] << " of " << table[i + 1][0];
    EXPECT_EQ(YearText(r.Lower), want.at("lower"));
    EXPECT_EQ(YearText(r.Upper), want.at("upper"));
    // An NA in the reference means the combination gives no probability.
    if (want.at("p") == "NA")
      EXPECT_FALSE(r.P.has_value());
    else
      EXPECT_NEAR(r.P.value_or(-1), Num(want.at("p")), 1e-5);
    EXPECT_EQ(AgreementText(r.AgreementModel), want.at("A_model"));
    EXPECT_EQ(AgreementText(r.AgreementCritical), want.at("A_c"));
    EXPECT_EQ(r.Summary, want.at("message"));
    // The summary is also the last line of the summary text.
    EXPECT_EQ(FellingSummaryLines(r).back(), want.at("message"));
  }
}

TEST(FellingCombination, OutcomesBeyondTheExamples) {
  // Waney edges that disagree are reported whichever timber comes first.
  TFellingResult r = CombineFellingDates({Timber("a", 1000, std::nullopt, true), Timber("b", 1005, 3, true)},
                                         Hollstein(), 0.954);
  EXPECT_EQ(r.Outcome, fdoMultiple);
  EXPECT_EQ(r.Summary, "multiple felling dates: 1000, 1005");
  EXPECT_EQ(r.FellingDates, (std::vector<int64_t>{1000, 1005}));

  // Timbers whose years do not overlap cannot have been felled together.
  r = CombineFellingDates({Timber("a", 1000, 10), Timber("b", 1300, 10)}, Hollstein(), 0.954);
  EXPECT_EQ(r.Outcome, fdoUnable);
  EXPECT_EQ(r.Summary, "unable to combine these 2 series");
  EXPECT_FALSE(r.AgreementModel.has_value());

  // One timber: its own interval, in full agreement with itself.
  r = CombineFellingDates({Timber("a", 1500, 8)}, Hollstein(), 0.954);
  const TSapwoodInterval own = SapwoodInterval(Hollstein(), 8, 1500, 0.954);
  EXPECT_EQ(r.Lower, own.Interval.Lower);
  EXPECT_EQ(r.Upper, own.Interval.Upper);
  EXPECT_EQ(r.Series[0].Agreement, 100);
  EXPECT_EQ(r.AgreementModel, 100);

  // A count the model cannot place leaves that timber open after its last ring, with the
  // reason; the others still give a range.
  r = CombineFellingDates({Timber("a", 1000, 10), Timber("b", 990, 200)}, Hollstein(), 0.954);
  EXPECT_EQ(r.Outcome, fdoRange);
  EXPECT_FALSE(r.Series[1].Lower.has_value());
  EXPECT_FALSE(r.Series[1].Agreement.has_value());
  EXPECT_NE(r.Series[1].Warning.find("b: 200 lies outside the range"), std::string::npos);
  EXPECT_NE(r.Series[1].Warning.find("very unlikely"), std::string::npos);
  // The unplaced timber's curve ends in NaN, as it has no interval; the span still comes from the
  // others.
  EXPECT_EQ(r.FirstYear, 987);
  EXPECT_EQ(r.LastYear(), 1100);
  EXPECT_TRUE(std::isnan(r.Series[1].Probability.back()));
}

TEST(FellingTexts, RoundingAndNumbers) {
  EXPECT_EQ(RoundDecimals(0.15, 1), 0.1);  // 0.15 is stored a little below 0.15
  EXPECT_EQ(RoundDecimals(2.25, 1), 2.2);  // an exact tie goes to the even neighbour
  EXPECT_EQ(RoundDecimals(2.35, 1), 2.4);
  // Agreement keeps at most one decimal and drops a zero one, and no value prints NA;
  // probabilities keep at most six decimals, and 1 prints without any.
  EXPECT_EQ(AgreementText(122.0), "122");
  EXPECT_EQ(AgreementText(132.34), "132.3");
  EXPECT_EQ(AgreementText(std::nullopt), "NA");
  EXPECT_EQ(ProbabilityText(1.0), "1");
  EXPECT_EQ(ProbabilityText(0.97416412), "0.974164");
}

TEST(FellingSeries, ReadFromTheHeader) {
  TDataSet ds;
  ds.Keycode = "B1";
  SetHeaderValue(ds.Header, "Length", "50");
  SetHeaderValue(ds.Header, "DateEnd", "1488");
  SetHeaderValue(ds.Header, "Dated", "Dated");
  // The spaces around 12 are trimmed before parsing, and wkl counts as a waney edge.
  SetHeaderValue(ds.Header, "SapWoodRings", " 12 ");
  SetHeaderValue(ds.Header, "WaldKante", "wkl");
  std::string warning;
  TFellingSeries s = FellingSeriesOf(ds, warning);
  EXPECT_EQ(s.Name, "B1");
  EXPECT_EQ(s.Last, 1488);
  EXPECT_EQ(s.SapwoodRings, 12);
  EXPECT_TRUE(s.WaneyEdge);
  EXPECT_TRUE(warning.empty());

  // An unsure, dashed or empty edge is no waney edge.
  for (const char* edge : {"WK?", "---", ""}) {
    SetHeaderValue(ds.Header, "WaldKante", edge);
    EXPECT_FALSE(FellingSeriesOf(ds, warning).WaneyEdge) << edge;
  }
  // Zero is a valid count, and an empty entry is no count without a warning; text that is not a
  // number is no count with a warning.
  SetHeaderValue(ds.Header, "SapWoodRings", "0");
  EXPECT_EQ(FellingSeriesOf(ds, warning).SapwoodRings, 0);
  SetHeaderValue(ds.Header, "SapWoodRings", "");
  EXPECT_FALSE(FellingSeriesOf(ds, warning).SapwoodRings.has_value());
  EXPECT_TRUE(warning.empty());
  SetHeaderValue(ds.Header, "SapWoodRings", "ca. 10");
  EXPECT_FALSE(FellingSeriesOf(ds, warning).SapwoodRings.has_value());
  EXPECT_EQ(warning, "B1: the sapwood entry \"ca. 10\" is not a number of rings; the series counts as one without "
                     "sapwood.");

  // The undated copy is left out; its note is the second warning, after the one ds still gives for
  // its sapwood entry "ca. 10".
  TDataSet undated = ds;
  undated.Keycode = "U";
  SetHeaderValue(undated.Header, "Dated", "Undated");
  std::vector<std::string> warnings;
  const auto group = FellingSeriesOfSets({&ds, &undated}, warnings);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].Name, "B1");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "U is not dated and is left out.");
}

// ---- The command line ----

namespace {

// The example group as one Heidelberg file, every timber a data set of ten rings.
std::string GroupFile(const TTempDir& dir, const std::string& example) {
  // Each timber gets a header with key, last year and dated flag, a sapwood line only when the
  // count is known, WKE or --- for the edge, and ten made-up values; lines end in CR LF.
  std::string text;
  for (const auto& row : ReadTsv(example + ".tsv")) {
    text += "HEADER:\r\nKeyCode=" + row.at("series") + "\r\nDataFormat=Tree\r\nLength=10\r\nDateEnd=" +
            row.at("last") + "\r\nDated=Dated\r\n";
    if (row.at("n_sapwood") != "NA") text += "SapWoodRings=" + row.at("n_sapwood") + "\r\n";
    text += std::string("WaldKante=") + (row.at("waneyedge") == "TRUE" ? "WKE" : "---") + "\r\n";
    text += "DATA:Tree\r\n10 20 30 40 50 60 70 80 90 100\r\n";
  }
  // The returned name is what the command receives as a file argument.
  return dir.Write(example + ".fh", text);
}

}  // namespace

TEST(FellingCommand, GroupsPrintTheReferenceTables) {
  TTempDir dir;
  std::map<std::string, std::map<std::string, std::string>> combined;
  for (const auto& row : ReadTsv("combine.tsv")) combined[row.at("example")] = row;
  for (const auto& [example, want] : combined) {
    SCOPED_TRACE(example);
    const auto r = RunVesk({"felling", GroupFile(dir, example)});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Output is the series table exactly as the reference file, then lower, upper, p, A_model, A_c
    // and the message, one per line.
    const auto lines = split(r.Out, '\n');
    const auto expected = read_lines(SharedData("sapwood/" + example + "-series.tsv")).value();
    ASSERT_GE(lines.size(), expected.size() + 6);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    const size_t s = expected.size();
    EXPECT_EQ(lines[s], "felling.lower\t" + want.at("lower"));
    EXPECT_EQ(lines[s + 1], "felling.upper\t" + want.at("upper"));
    // Only the label of p is fixed; its value is compared numerically unless the reference gives
    // NA.
    EXPECT_EQ(lines[s + 2].substr(0, 2), "p\t");
    if (want.at("p") != "NA") {
      EXPECT_NEAR(Num(lines[s + 2].substr(2)), Num(want.at("p")), 1e-5);
    }
    EXPECT_EQ(lines[s + 3], "A_model\t" + want.at("A_model"));
    EXPECT_EQ(lines[s + 4], "A_c\t" + want.at("A_c"));
    EXPECT_EQ(lines[s + 5], want.at("message"));
  }
}

TEST(FellingCommand, IntervalsModelsAndMistakes) {
  // One timber, exactly as the reference lists it.
  auto r = RunVesk({"felling", "--interval", "17", "--last", "1500", "--model", "Miles_1997_SC", "--densfun", "normal"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::string want;
  for (const auto& row : ReadTsv("intervals.tsv"))
    if (row.at("dataset") == "Miles_1997_SC" && row.at("densfun") == "normal" && row.at("n_sapwood") == "17")
      want = row.at("lower") + "\t" + row.at("upper") + "\t" + row.at("p");
  EXPECT_EQ(r.Out, "lower\tupper\tp\n" + want + "\n");

  // The settings give the defaults; a count the model cannot place has no interval.
  r = RunVesk({"felling", "--interval", "40", "--last", "1500", "--set", "Felling.SapwoodModel=Wazny_1990"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "lower\tupper\tp\nNA\tNA\tNA\n");
  EXPECT_NE(r.Err.find("warning: 40 lies outside the range of the observed number of sapwood rings for the Wazny_1990"),
            std::string::npos);
  EXPECT_NE(r.Err.find("very unlikely"), std::string::npos);

  // The models: the reference's table in its first six columns.
  r = RunVesk({"felling", "--models", "--model", "pilcher_1987"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  auto lines = split(r.Out, '\n');
  ASSERT_EQ(lines.size(), 6u);  // heading, four distributions, the empty end
  EXPECT_EQ(lines[0], "dataset\tdensfun\tparam1\tparam2\thdi_lower\thdi_upper\tn\tmin\tmax\tregion");
  const auto cells = split(lines[1], '\t');
  ASSERT_EQ(cells.size(), 10u);
  // The model name is accepted in lower case; the columns n, min and max give the number of trees
  // and the smallest and largest count.
  EXPECT_EQ(cells[0] + " " + cells[1] + " " + cells[4] + " " + cells[5], "Pilcher_1987 lognormal 15 41");
  EXPECT_NEAR(Num(cells[2]), 3.252389027, 1e-9);
  EXPECT_EQ(cells[6] + " " + cells[7] + " " + cells[8], "116 12 49");
  r = RunVesk({"felling", "--models"});
  // Without a model, every combination is listed: heading, one row each, and the empty piece after
  // the final newline.
  EXPECT_EQ(split(r.Out, '\n').size(), 2 + SapwoodDataSets().size() * kSapwoodDensityCount);

  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"felling"}, "needs series files"},
      {{"felling", "--model", "Nobody_2000", "x.fh"}, "Unknown sapwood data set \"Nobody_2000\""},
      {{"felling", "--densfun", "cauchy", "x.fh"}, "Unknown distribution \"cauchy\""},
      {{"felling", "--cred-mass", "1", "x.fh"}, "--cred-mass needs a number between 0 and 1"},
      {{"felling", "--set", "Felling.CredibleMass=0", "x.fh"}, "Felling.CredibleMass must lie between 0 and 1"},
      {{"felling", "--interval", "-3", "--last", "1500"}, "--interval needs a number of sapwood rings"},
      {{"felling", "--interval", "3"}, "needs the year of the last ring"},
      {{"felling", "--interval", "3", "--last", "soon"}, "--last needs a year"},
      {{"felling", "--models", "--densfun", "beta"}, "unknown distribution 'beta'"},
  };
  // Each mistake must give exit code 1 and name the problem on the error stream.
  for (const Case& c : cases) {
    r = RunVesk(c.args);
    EXPECT_EQ(r.ExitCode, 1) << c.mentions;
    EXPECT_NE(r.Err.find(c.mentions), std::string::npos) << r.Err;
  }
}

TEST(FellingCommand, UndatedSeriesAreLeftOutAndMissingFilesNamed) {
  TTempDir dir;
  const std::string dated = dir.Write("dated.fh",
                                      "HEADER:\r\nKeyCode=D1\r\nLength=3\r\nDateEnd=1500\r\nDated=Dated\r\n"
                                      "SapWoodRings=12\r\nDATA:Tree\r\n1 2 3\r\n");
  const std::string undated = dir.Write("undated.fh",
                                        "HEADER:\r\nKeyCode=U1\r\nLength=3\r\nDated=Undated\r\nDATA:Tree\r\n1 2 3\r\n");
  // The dated series is still tabled, while the undated one and the missing file are reported and
  // make the exit code 1.
  auto r = RunVesk({"felling", dated, undated, dir.File("missing.fh")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("U1 is not dated and is left out."), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("missing.fh"), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("D1\t1500\t12\tFALSE\t"), std::string::npos) << r.Out;
  // With only undated series there is nothing to combine.
  r = RunVesk({"felling", undated});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("no dated series"), std::string::npos);
}

// ---- The graph's frame ----

TEST(FellingGraph, FrameHoldsWhatIsDrawn) {
  const auto group = ExampleGroup("trs_example1");
  TFellingResult r = CombineFellingDates(group, Hollstein(), kDefaultCredibleMass);
  TFellingGraphFrame f = FellingGraphFrame(group, r);
  EXPECT_EQ(f.FirstYear, 997);
  EXPECT_GE(f.LastYear, 1036 + 3);  // the latest interval limit (trs_05)
  EXPECT_LT(f.LastYear, 1080);      // not the empty tail of the hundred years
  EXPECT_FALSE(f.CombinedCertain);
  double top = 0;
  for (double p : r.Combined) top = std::max(top, p);
  // The frame's top is 1.1 times the tallest combined probability, leaving a tenth of headroom
  // above the peak.
  EXPECT_NEAR(f.MaxProbability, top * 1.1, 1e-12);  // the combined density is the tallest
  EXPECT_EQ(FellingCurveKind(group[0], r.Series[0]), fckDensity);

  const auto mixed = ExampleGroup("trs_example2");
  r = CombineFellingDates(mixed, Hollstein(), kDefaultCredibleMass);
  f = FellingGraphFrame(mixed, r);
  EXPECT_TRUE(f.CombinedCertain);
  EXPECT_EQ(FellingCurveKind(mixed[2], r.Series[2]), fckOpen);   // no sapwood
  EXPECT_EQ(FellingCurveKind(mixed[4], r.Series[4]), fckWaney);
  EXPECT_LT(f.MaxProbability, 0.5);  // the certain year does not squash the densities

  const auto none = ExampleGroup("trs_example5");
  r = CombineFellingDates(none, Hollstein(), kDefaultCredibleMass);
  f = FellingGraphFrame(none, r);
  EXPECT_EQ(f.MaxProbability, 1);
  EXPECT_GE(f.LastYear, 1011);  // the earliest possible felling date
}
