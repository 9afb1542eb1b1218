/*
 * Checks the crossdate feature end to end. It compares a text report with a fixed file, checks
 * command-line outputs and errors through the command-line entry point, and dates real site series
 * against a mean built from the other series of the same file. MaskDates blanks the run's date and
 * time so the report can be compared with a fixed file. MeanOfOthers builds a leave-one-out
 * reference chronology in memory, which feeds both the single-position comparison and the full
 * crossdate job. The last test changes global preferences, so it resets them before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

// Replaces everything from the date label to the end of the time value with a fixed pattern. The
// time is taken as six characters, so the cut lands at t + 14: eight for the time label plus six.
// A line missing either label comes back unchanged.
std::string MaskDates(const std::string& line) {
  const size_t d = line.find("DATE:  ");
  const size_t t = line.find("  TIME: ");
  if (d == std::string::npos || t == std::string::npos) return line;
  return line.substr(0, d) + "DATE:  yyyy.mm.dd  TIME: hh.nn." + line.substr(t + 14);
}

// Mean chronology of every set of the stack except one: value, count, and how many members
// rise or fall into each year.
std::unique_ptr<TDataSet> MeanOfOthers(const TDataStack& stack, int32_t skip) {
  // The map keeps years sorted, so the values below are written in ascending year order.
  std::map<int32_t, std::array<int64_t, 4>> years;  // sum, count, rising, falling
  for (int32_t k = 0; k < stack.DataSets.Count(); ++k) {
    if (k == skip) continue;
    const TDataSet* ds = stack.DataSets[k];
    const int32_t begin = DataSetDateBegin(ds);
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      auto& y = years[begin + static_cast<int32_t>(i)];
      y[0] += ds->Data[i].Value;
      y[1] += 1;
      // An edge needs a previous year in the same set, so each set's first year adds to the count
      // but to neither edge tally. Example: set A from 1900 with 10, 12 and set B from 1901 with 8
      // give 1901 a sum of 20, a count of 2 and one rising edge, so its value rounds to 10.
      if (i > 0) {
        const int64_t d = ds->Data[i].Value - ds->Data[i - 1].Value;
        y[2] += d > 0;
        y[3] += d < 0;
      }
    }
  }
  auto mean = MakeDataSet();
  SetKeyCode(mean.get(), "MEAN");
  SetDataFormat(mean.get(), dstChrono);
  for (const auto& [year, y] : years) {
    TDataValue v;
    v.Value = Round(static_cast<double>(y[0]) / y[1]);
    v.Count = static_cast<int32_t>(y[1]);
    v.IncEdgeCount = static_cast<int32_t>(y[2]);
    v.DecEdgeCount = static_cast<int32_t>(y[3]);
    mean->Data.push_back(v);
  }
  // The length is the number of years collected, and the start is the smallest year.
  SetLengthAndDateBegin(mean->Header, static_cast<int32_t>(mean->Data.size()), years.begin()->first);
  SetDated(mean->Header, true);
  return mean;
}

}  // namespace

TEST(CrossDateReport, GoldenReportOfASampleAgainstAChronology) {
  // The expected lines were recomputed independently of this code from the fixture values.
  auto r = test::RunVesk({"crossdate", "-s", test::TestData("crossdate/sample.fh"), "-r",
                          test::TestData("crossdate/reference.fh"), "--set",
                          "Crossdate.MinLeftOverlap=10", "--set", "Crossdate.MinRightOverlap=8",
                          "--set", "Crossdate.MinDensity=3", "--set",
                          "Crossdate.ListedBestMatchPositions=3", "--set",
                          "Crossdate.MinSignaturesSGlk=5"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The report must use plain newlines only.
  EXPECT_EQ(r.Out.find('\r'), std::string::npos);
  const auto got = split_text_lines(r.Out, false);
  const auto expect =
      split_text_lines(test::ReadBytes(test::TestData("crossdate/expected_report.txt")), false);
  // Line counts must match before the loop indexes both vectors by the same position. Only got is
  // masked, so the expected file must already hold the placeholder pattern.
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(MaskDates(got[i]), expect[i]) << "line " << i + 1;
}

TEST(CrossDateReport, CommandLineOutputsAndErrors) {
  const std::string s = test::TestData("crossdate/sample.fh");
  const std::string ref = test::TestData("crossdate/reference.fh");
  // With this dating output setting the run succeeds yet writes nothing to standard output.
  auto quiet = test::RunVesk({"crossdate", "-s", s, "-r", ref, "--set", "Crossdate.DatingOutput=1"});
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Out, "");
  auto plain = test::RunVesk({"crossdate", "-s", s, "-r", ref, "--set", "Crossdate.NoTextResultHeaders=1",
                              "--set", "Crossdate.MinLeftOverlap=15", "--set", "Crossdate.MinEachOverlap=0", "--set",
                              "Crossdate.ListedBestMatchPositions=1", "--set",
                              "Crossdate.OutputColumns=0,16,17", "--set", "FileFormat.MatrixDelimiter=2"});
  EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
  // Suppressed headers, one listed position and delimiter setting 2 together yield a two-line
  // comma-separated table with the three requested columns.
  EXPECT_EQ(plain.Out, "Sample,CDI,DateL\nGS01,164,1905\n");
  test::TTempDir dir;
  const std::string empty = dir.Write("empty.fh", "");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"crossdate", "-s", empty, "-r", ref}, "no sample data set"},
      {{"crossdate", "-s", s, "-r", empty}, "no reference data set"},
      {{"crossdate", "-s", s}, "reference files"},
      {{"crossdate", "-r", ref}, "sample files"},
      {{"crossdate", "-s", s, "-r", ref, "--sample-format", "nosuch"}, ""},
  };
  // Each failure must exit with 1, name the problem on the error stream and write nothing to
  // standard output. The unknown-format case has an empty message, which every error text
  // contains, so for it only the exit code and the empty output are checked.
  for (const auto& c : cases) {
    auto e = test::RunVesk(c.args);
    EXPECT_EQ(e.ExitCode, 1) << c.message;
    EXPECT_NE(e.Err.find(c.message), std::string::npos) << e.Err;
    EXPECT_EQ(e.Out, "");
  }
}

TEST(CrossDateReport, RealSeriesDateAgainstTheMeanOfTheirSite) {
  // Preferences are global, so resetting here and at the end keeps other tests from seeing the
  // listed-position change.
  ResetPreferences();
  TCrossDateOptions& o = Preferences().CrossDate;
  o.ListedBestMatchPos = 1;
  int32_t series = 0, firstAtTrue = 0;
  for (const char* file : {"tucson/ca533.rwl", "tucson/co021.rwl"}) {
    TDataStack stack;
    // The loader must report more than five for each file.
    ASSERT_GT(LoadFiles({test::SharedData(file)}, &stack, 2), 5) << file;
    for (int32_t i = 0; i < stack.DataSets.Count(); ++i) {
      PDataSet sample = stack.DataSets[i];
      // Series shorter than 100 values are neither dated nor counted.
      if (sample->Data.size() < 100) continue;
      auto mean = MeanOfOthers(stack, i);
      TCrossDateSource s = PrepareCrossDateSource(sample);
      TCrossDateSource r = PrepareCrossDateSource(mean.get());
      TCrossDateResultValue at;
      // Offset 0 compares the sample at its recorded date. There Gleichlaeufigkeit must exceed 60,
      // and the larger of the two t values must exceed 5.
      ASSERT_TRUE(CompareAtDate(s, r, 0, false, at));
      EXPECT_GT(at.Gleichlaeufigkeit, 60) << GetKeyCode(sample);
      EXPECT_GT(std::max(at.TValue, at.TValueBailliePilcher), 5) << GetKeyCode(sample);

      TDataStack one, ref;
      // The job gets a copy of the sample, so the loaded stack keeps its own set, while the
      // reference stack takes ownership of the mean.
      one.DataSets.Add(std::make_unique<TDataSet>(*sample));
      ref.DataSets.Add(std::move(mean));
      PAllCrossDateResults results = nullptr;
      TOperationResult op;
      ASSERT_TRUE(RunCrossDateJob(&one, {0}, &ref, {0}, results, op));
      const TCrossDateData& d = (*results)[0].CrossDateData;
      ++series;
      // With one listed position, a first result whose start year equals the sample's own start
      // counts as a correct dating. An empty result list counts as a miss.
      if (!d.empty() && d[0].DateBegin == DataSetDateBegin(sample)) ++firstAtTrue;
      FreeCrossDateResults(results);
    }
  }
  std::printf("true position listed first for %d of %d series\n", firstAtTrue, series);
  EXPECT_GT(series, 40);
  // At least 90 percent must date correctly, checked in integers. With 45 series, 41 are needed,
  // since 410 >= 405 while 400 is not.
  EXPECT_GE(firstAtTrue * 10, series * 9);
  ResetPreferences();
}
