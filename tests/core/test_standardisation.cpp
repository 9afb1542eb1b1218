// The standardisation operations of the catalogue: what they store (thousandths, sample depth,
// headers), their messages, and `vesk math` writing curves, indices and chronologies of a real
// site as dplR computes them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Bundles the scripted dialog that collects messages, the operation's result and its success flag,
// so a test can inspect all three after one RunOp call.
struct TRun {
  TScriptedDialog dialog;
  TOperationResult result;
  bool ok = false;
};

// The dialog scope lasts only for this call, so any message the operation shows is recorded in
// run.dialog.Messages. The parameter block is taken by value, so the caller's copy stays
// unchanged, and its address goes through ArgsFor.
void RunOp(TRun& run, int32_t id, TDataStack& s, TVESKMathFunctionParams params) {
  TUserDialogScope scope(&run.dialog);
  run.ok = RunMathOperation(ArgsFor(id, s, run.result, &params));
}

// Returns a copy of the catalogue's default parameter block for the operation, which a test can
// change freely.
TVESKMathFunctionParams Defaults(int32_t id) { return *FindMathFunction(id).Params; }

// year -> (std, res, depth) of the peer's chronology file; res NaN where it has none.
struct TPeerYear {
  double Std = 0, Res = 0;
  int32_t Depth = 0;
};
// Reads the reference chronology as year -> (std, res, depth). The map is ordered by year, so
// begin() and rbegin() give the first and last year of the reference.
std::map<int32_t, TPeerYear> PeerChronology(const std::string& site) {
  std::map<int32_t, TPeerYear> out;
  std::ifstream in(SharedData("peer-reference/" + site + "/chron.tsv"));
  std::string line;
  // Skips the column-title row.
  std::getline(in, line);
  while (std::getline(in, line)) {
    auto f = split(trim(line), '\t');
    // A residual cell of "NA" is stored as NaN.
    out[*parse_int32(f[0])] = {*parse_double(f[1]), f[2] == "NA" ? std::nan("") : *parse_double(f[2]),
                               *parse_int32(f[3])};
  }
  return out;
}

// Whether rounding to thousandths may go either way for this value.
bool NearTie(double v) { return std::fabs(std::fabs(v * 1000 - std::trunc(v * 1000)) - 0.5) < 1e-5; }

}  // namespace

// The series is in hundredths of a millimetre. Year 1903 (index 2) is marked missing and year 1904
// (index 3) has width zero.
TEST(Standardisation, CurvesAndIndicesKeepYearsAndStoreThousandths) {
  TDataStack s;
  // Hundredths of a millimetre; a missing year (Count 0) in the middle and a zero width.
  PDataSet tree = AddSeries(s, "T1", 1901, {120, 100, 80, 0, 90, 70, 60, 75, 50, 65});
  tree->Data[2].Count = 0;
  TRun byMean;
  // With its defaults, operation 1502 is expected to put the curves on DataStack1 and the indices
  // on DataStack2.
  RunOp(byMean, 1502, s, Defaults(1502));
  ASSERT_TRUE(byMean.ok);
  ASSERT_TRUE(byMean.result.DataStack1 && byMean.result.DataStack2);
  const TDataSet& curve = *byMean.result.DataStack1->DataSets[0];
  const TDataSet& index = *byMean.result.DataStack2->DataSets[0];
  // Nine values: the uncounted 0.80 at index 2 is left out and the zero enters as 0.001 mm. The
  // sum 6.301 gives a mean of about 0.70011 mm, so the curve stores Round(70.011) = 70 and the
  // first index Round(1713.99) = 1714.
  const double mean = (1.20 + 1.00 + 0.001 + 0.90 + 0.70 + 0.60 + 0.75 + 0.50 + 0.65) / 9;  // mm; zero as 0.001 mm
  for (const TDataSet* ds : {&curve, &index}) {
    EXPECT_EQ(HeaderDateBegin(ds->Header), 1901);
    EXPECT_EQ(HeaderDateEnd(ds->Header), 1910);
    EXPECT_EQ(ds->Data[2].Count, 0);  // still without a value
  }
  EXPECT_EQ(curve.Data[0].Value, Round(mean * 100));
  EXPECT_EQ(GetUnit(&curve), "1/100 mm");
  EXPECT_EQ(index.Data[0].Value, Round(1.20 / mean * 1000));
  EXPECT_EQ(index.Data[3].Value, Round(0.001 / mean * 1000));
  EXPECT_EQ(GetHeaderValue(index.Header, "DataType"), "Index");
  EXPECT_EQ(GetUnit(&index), "1/1000 mm");
  // rfind with position 0 only matches at the start, so this checks the comment's prefix.
  EXPECT_EQ(GetHeaderValue(curve.Header, "MathComment").rfind("Detrending=Mean mean=", 0), 0u);

  // Difference indices: thousandths of the series' unit, which stays.
  auto p = Defaults(1502);
  // The second entry of List1 switches to difference indices. The first value is then (1.20 -
  // 0.70011) * 100 * 1000, which rounds to 49989.
  p.List1.Index = 1;
  TRun diff;
  RunOp(diff, 1502, s, p);
  const TDataSet& d = *diff.result.DataStack2->DataSets[0];
  EXPECT_EQ(d.Data[0].Value, Round((1.20 - mean) * 100 * 1000));
  EXPECT_EQ(GetUnit(&d), "1/100 mm");
  EXPECT_NE(GetHeaderValue(d.Header, "MathComment").find("Index=Difference"), std::string::npos);
}

TEST(Standardisation, ArPrewhiteningLeavesTheFirstYearsOfTheOrderEmpty) {
  TDataStack s;
  std::vector<int64_t> v;
  // A deterministic series that mixes cycles of 7, 3 and 11 values, so an autoregressive model has
  // structure to fit without random input.
  for (int i = 0; i < 120; ++i) v.push_back(100 + (i % 7) * 9 + (i % 3) * 5 + ((i * 37) % 11));
  AddSeries(s, "AR", 1800, v);
  TRun ar;
  RunOp(ar, 1503, s, Defaults(1503));
  ASSERT_TRUE(ar.ok);
  const TDataSet& index = *ar.result.DataStack2->DataSets[0];
  const std::string comment = GetHeaderValue(index.Header, "MathComment");
  ASSERT_EQ(comment.rfind("Detrending=Ar order=", 0), 0u) << comment;
  const int order = *parse_int32(comment.substr(comment.find("order=") + 6));
  ASSERT_GT(order, 0);
  // Each of the first `order` years lacks the predecessors the model needs, so it has no value.
  // The year right after them has one.
  for (int i = 0; i < order; ++i) EXPECT_EQ(index.Data[static_cast<size_t>(i)].Count, 0) << i;
  EXPECT_EQ(index.Data[static_cast<size_t>(order)].Count, 1);
  // Indices around their own mean of 1000.
  double sum = 0;
  // Only the years that have a value enter the mean, which must lie within 1 of 1000.
  for (size_t i = static_cast<size_t>(order); i < index.Data.size(); ++i) sum += static_cast<double>(index.Data[i].Value);
  EXPECT_NEAR(sum / static_cast<double>(index.Data.size() - static_cast<size_t>(order)), 1000, 1);
}

TEST(Standardisation, WrongParametersAndFallbacksAreReported) {
  TDataStack s;
  AddSeries(s, "Good", 1900, {150, 140, 120, 130, 110, 100, 105, 95, 90, 92, 88, 85});
  AddSeries(s, "Steep", 1900, {900, 800, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  auto p = Defaults(1500);
  // A frequency response of 1.5 is outside the range, so the operation fails and shows exactly one
  // message.
  p.Param2.Value = 1.5;
  TRun bad;
  RunOp(bad, 1500, s, p);
  EXPECT_FALSE(bad.ok);
  ASSERT_EQ(bad.dialog.Messages.size(), 1u);
  EXPECT_EQ(bad.dialog.Messages[0].Text, "The frequency response must lie between 0 and 1.");

  p = Defaults(1500);
  // Param1 = 3 fails only the steep series. It gets the mean as a fallback, one warning names it,
  // and both series still yield indices.
  p.Param1.Value = 3;  // a very flexible spline swings below zero after the steep fall
  TRun fallback;
  RunOp(fallback, 1500, s, p);
  ASSERT_TRUE(fallback.ok);
  ASSERT_EQ(fallback.dialog.Messages.size(), 1u);
  EXPECT_EQ(fallback.dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_EQ(fallback.dialog.Messages[0].Text,
            "1 of 2 series could not be detrended as asked:\nSteep: the spline is not positive everywhere; the "
            "series mean is used instead");
  EXPECT_EQ(fallback.result.DataStack2->DataSets.Count(), 2);
}

TEST(Standardisation, ChronologyOfSeriesAMillionYearsApartIsRefused) {
  TDataStack s;
  // The two series start 4000000000 years apart, far past the 1000000-year limit in the expected
  // message.
  AddSeries(s, "Early", -2000000000, {100, 120, 90, 110, 105});
  AddSeries(s, "Late", 2000000000, {100, 120, 90, 110, 105});
  TRun run;
  RunOp(run, 1510, s, Defaults(1510));
  EXPECT_FALSE(run.ok);
  ASSERT_EQ(run.dialog.Messages.size(), 1u);
  EXPECT_EQ(run.dialog.Messages[0].Text, "The selected data sets span 1000000 years or more; no chronology was built.");
}

TEST(Standardisation, ChronologyOfARealSiteIsDplrsRoundedToThousandths) {
  TDataStack s;
  // LoadFile returns the number of sets read, and the site has more than 30.
  ASSERT_GT(LoadFile(SharedData("tucson/ca533.rwl"), &s, 2), 30);
  TRun run;
  RunOp(run, 1510, s, Defaults(1510));
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(run.result.DataStack1 && run.result.DataStack2);
  const TDataSet& std = *run.result.DataStack1->DataSets[0];
  const TDataSet& res = *run.result.DataStack2->DataSets[0];
  const auto peer = PeerChronology("ca533");
  EXPECT_EQ(HeaderDateBegin(std.Header), peer.begin()->first);
  EXPECT_EQ(HeaderDateEnd(std.Header), peer.rbegin()->first);
  // The standard chronology starts with the reference's first year. The residual chronology starts
  // at 631, its first prewhitened value.
  EXPECT_EQ(HeaderDateBegin(res.Header), 631);  // the first year with a prewhitened value
  EXPECT_EQ(std.DataFormat, dstHalfChrono);
  EXPECT_EQ(std.Keycode, "CAMSTD");
  EXPECT_EQ(res.Keycode, "CAMRES");
  EXPECT_EQ(GetHeaderValue(std.Header, "SeriesType"), "Standard chronology");
  EXPECT_EQ(GetHeaderValue(res.Header, "MathComment"), "Detrending=Spline nyrs=0.67n f=0.5 Prewhitening=Ar Mean=Biweight");
  EXPECT_EQ(GetHeaderInt(std.Header, "ChronoMemberCount"), s.DataSets.Count());
  for (const TDataSet* ds : {&std, &res}) {
    const int32_t begin = HeaderDateBegin(ds->Header);
    for (size_t k = 0; k < ds->Data.size(); ++k) {
      const TPeerYear& y = peer.at(begin + static_cast<int32_t>(k));
      const double v = ds == &std ? y.Std : y.Res;
      // Skips reference values within 1e-5 of a half-thousandth, where rounding could go either
      // way. Every other year must equal the reference rounded to thousandths.
      if (!NearTie(v)) {
        EXPECT_EQ(ds->Data[k].Value, Round(v * 1000)) << begin + static_cast<int32_t>(k);
      }
      // Sample depth is compared only for the standard chronology.
      if (ds == &std) {
        EXPECT_EQ(ds->Data[k].Count, y.Depth);
      }
    }
  }

  // Arithmetic mean, no residual chronology: one result.
  auto p = Defaults(1510);
  // The second entries of List2 and List3 choose the arithmetic mean and no residual chronology,
  // so DataStack2 stays empty.
  p.List2.Index = 1;
  p.List3.Index = 1;
  TRun plain;
  RunOp(plain, 1510, s, p);
  ASSERT_TRUE(plain.ok);
  EXPECT_FALSE(plain.result.DataStack2);
  EXPECT_NE(GetHeaderValue(plain.result.DataStack1->DataSets[0]->Header, "MathComment").find("Mean=Arithmetic"),
            std::string::npos);
}

TEST(Standardisation, ChronologyOfIndicesMadeBefore) {
  // Indices stored in thousandths, detrending None: the chronology is their mean.
  TDataStack s;
  for (PDataSet ds : {AddSeries(s, "A1", 1900, {1000, 1200, 800}), AddSeries(s, "A2", 1901, {900, 1000, 1100})})
    SetHeaderValue(ds->Header, "DataType", "Index");
  auto p = Defaults(1510);
  // Per the comment above, List1's fourth entry means no detrending, and List2's second entry
  // means the arithmetic mean.
  p.List1.Index = 3;
  p.List2.Index = 1;
  TRun run;
  RunOp(run, 1510, s, p);
  ASSERT_TRUE(run.ok);
  const TDataSet& c = *run.result.DataStack1->DataSets[0];
  // A1 covers 1900-1902 and A2 covers 1901-1903. 1900 has only A1 (1000), 1901 is (1200 + 900) / 2
  // = 1050, 1902 is (800 + 1000) / 2 = 900, and 1903 has only A2 (1100).
  EXPECT_EQ(ValuesOfSet(c), (std::vector<int64_t>{1000, 1050, 900, 1100}));
  EXPECT_EQ(c.Data[1].Count, 2);
  EXPECT_EQ(GetHeaderValue(c.Header, "DataType"), "Index");
  EXPECT_EQ(c.Keycode, "Chrono" "STD");  // no common beginning of two characters
}

TEST(Standardisation, CommandLineWritesCurvesIndicesAndChronologies) {
  TTempDir dir;
  // Curves are written to rwi.fh and indices to rwi_2.fh, each holding 34 sets.
  auto r = RunVesk({"math", "1500", "-1", SharedData("tucson/ca533.rwl"), "-o", dir.File("rwi.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TDataStack curves, indices;
  ASSERT_EQ(LoadFile(dir.File("rwi.fh"), &curves, 1), 34);
  ASSERT_EQ(LoadFile(dir.File("rwi_2.fh"), &indices, 1), 34);
  EXPECT_EQ(GetHeaderValue(indices.DataSets[0]->Header, "MathComment"), "Detrending=Spline nyrs=304 f=0.5");
  // CAM011 1530: dplR's index 1.196322304.
  EXPECT_EQ(indices.DataSets[0]->Data[0].Value, 1196);

  auto c = RunVesk({"math", "1510", "-1", SharedData("tucson/ca533.rwl"), "-o", dir.File("crn.fh")});
  ASSERT_EQ(c.ExitCode, 0) << c.Err;
  TDataStack std, res;
  ASSERT_EQ(LoadFile(dir.File("crn.fh"), &std, 1), 1);
  ASSERT_EQ(LoadFile(dir.File("crn_2.fh"), &res, 1), 1);
  // 0.371561763 in thousandths is 371.56, which rounds to 372. Only one series covers that year,
  // so the count is 1.
  EXPECT_EQ(std.DataSets[0]->Data[0].Value, 372);  // 626: 0.371561763, one series
  EXPECT_EQ(std.DataSets[0]->Data[0].Count, 1);
  EXPECT_EQ(HeaderDateBegin(res.DataSets[0]->Header), 631);
}
