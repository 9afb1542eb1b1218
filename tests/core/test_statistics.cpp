/*
 * Runs statistics operations from the catalogue on small fixed stacks and checks their text
 * reports, either line by line against golden files or through single cells, lines and output
 * sets. The fixture resets preferences and pins the report clock before each test, so the headers
 * of every report repeat exactly. Run executes one operation with a changed copy of its default
 * parameter block and returns the lines of its first text result. ExpectGolden compares those
 * lines with a stored file, and it can write the file instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "math/VESKStatistics.h"
#include "settings/VESKOptions.h"
#include "test_math_support.h"

using namespace vesk;
using vesk::test::AddSeries;
using vesk::test::ArgsFor;

namespace {

// A fixed clock for the report headers.
class Statistics : public ::testing::Test {
 protected:
  // Resets preferences so settings from an earlier test cannot change a report. The fixed clock
  // makes every report header identical on each run.
  void SetUp() override {
    ResetPreferences();
    SetReportClock([] {
      std::tm tm {};
      tm.tm_year = 2026 - 1900;
      tm.tm_mon = 11;
      tm.tm_mday = 12;
      tm.tm_hour = 9;
      tm.tm_min = 5;
      return tm;
    });
  }
  void TearDown() override { SetReportClock(nullptr); }

  // The catalogue's default block of an operation, to be changed by the test.
  static TVESKMathFunctionParams ParamsOf(int32_t id) { return *FindMathFunction(id).Params; }

  // EXPECT_TRUE rather than ASSERT_TRUE lets a failed operation still return. With no text result
  // it returns an empty list, and the comparison that follows then reports the difference.
  static std::vector<std::string> Run(int32_t id, TDataStack& s1, TVESKMathFunctionParams p, TDataStack* s2 = nullptr) {
    TOperationResult result;
    EXPECT_TRUE(RunMathOperation(ArgsFor(id, s1, result, &p, s2))) << id;
    return result.Text1 ? result.Text1->Lines : std::vector<std::string>{};
  }

  // A small fixed stack: two trees and a chronology.
  static void FillStack(TDataStack& s) {
    // TREE01 covers 1901-1912 and its last 4 rings are sapwood. TREE02 covers 1905-1913. CHRON
    // covers 1900-1913 with a depth of 10 in every year.
    PDataSet a = AddSeries(s, "TREE01", 1901, {120, 135, 98, 110, 143, 128, 90, 101, 117, 125, 132, 96});
    SetHeaderInt(a->Header, "SapWoodRings", 4);
    AddSeries(s, "TREE02", 1905, {80, 95, 70, 88, 102, 91, 66, 79, 85});
    PDataSet c = AddSeries(s, "CHRON", 1900, {100, 104, 96, 99, 108, 103, 92, 97, 101, 105, 99, 94, 100, 102}, dstChrono);
    int inc[] = {0, 8, 1, 7, 9, 2, 0, 8, 6, 7, 3, 2, 6, 5};
    for (size_t k = 0; k < c->Data.size(); ++k) {
      c->Data[k].Count = 10;
      c->Data[k].IncEdgeCount = inc[k];
      // Rising and falling counts add up to the depth of 10. The first year has no predecessor, so
      // both are 0.
      c->Data[k].DecEdgeCount = k ? 10 - inc[k] : 0;
    }
  }

  static void ExpectGolden(const std::vector<std::string>& lines, const std::string& name) {
    const std::string path = test::TestData("statistics/" + name);
    auto expected = read_lines(path, false);
    // The lines are written when the golden file is missing or VESK_UPDATE_GOLDEN is set. A
    // missing file still fails the test, so the new file must be looked at before it counts.
    if (!expected || std::getenv("VESK_UPDATE_GOLDEN")) {
      std::ofstream out(path, std::ios::binary);
      for (const auto& l : lines) out << l << "\n";
      if (!expected) FAIL() << "wrote missing golden file " << path;
      return;
    }
    // A size mismatch stops the check here. After that each line is compared and reported with its
    // 1-based number.
    ASSERT_EQ(lines.size(), expected->size()) << name;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], (*expected)[i]) << name << " line " << i + 1;
  }
};

}  // namespace

TEST_F(Statistics, GoldenReports) {
  TDataStack s;
  FillStack(s);
  auto p650 = ParamsOf(650);
  ExpectGolden(Run(650, s, p650), "statistics_text.txt");
  // The second entry of List10 gives the tab-separated layout of the same report.
  p650.List10.Index = 1;
  ExpectGolden(Run(650, s, p650), "statistics_tab.txt");
  ExpectGolden(Run(651, s, ParamsOf(651)), "statistics_chrono.txt");
  auto p652 = ParamsOf(652);
  p652.Param6.Value = 4;
  p652.Param7.Value = 8;
  p652.Param8.Value = 0.3;
  ExpectGolden(Run(652, s, p652), "autocorrelation.txt");
  auto p704 = ParamsOf(704);
  p704.List2.Index = 1;
  ExpectGolden(Run(704, s, p704), "kendall.txt");
  TDataStack refs;
  AddSeries(refs, "REFA", 1898, {90, 99, 101, 95, 104, 100, 97, 93, 99, 103, 96, 98, 101, 95, 97});
  // FAR covers only 1700-1702 and does not overlap the stack. SAME repeats the chronology, so the
  // report includes an exact match.
  AddSeries(refs, "FAR", 1700, {10, 11, 12});
  PDataSet same = AddSeries(refs, "SAME", 1900, {}, dstChrono);
  same->Data = s.DataSets[2]->Data;  // the chronology itself
  // The values were assigned after AddSeries was given none, so length and start year are set by
  // hand.
  SetLengthAndDateBegin(same->Header, static_cast<int32_t>(same->Data.size()), 1900);
  auto p703 = ParamsOf(703);
  p703.List3.Index = 7;
  ExpectGolden(Run(703, s, p703, &refs), "correlation.txt");
}

TEST_F(Statistics, SapwoodAndHeartwoodMeans) {
  TDataStack s;
  std::vector<int64_t> values;
  // 30 values, 10 to 300, where the last 10 are sapwood.
  for (int i = 1; i <= 30; ++i) values.push_back(i * 10);
  PDataSet ds = AddSeries(s, "SW", 1800, values);
  SetHeaderInt(ds->Header, "SapWoodRings", 10);
  auto p = ParamsOf(650);
  p.List10.Index = 1;
  auto lines = Run(650, s, p);
  // The last 10 values 210..300 have the mean 255, the first 20 the mean 105.
  const std::string* row = nullptr;
  for (const auto& l : lines)
    if (l.rfind("SW\t", 0) == 0) row = &l;
  ASSERT_TRUE(row);
  auto cells = split(*row, '\t');
  ASSERT_GE(cells.size(), 9u);
  EXPECT_EQ(cells[3], "20/10");
  EXPECT_EQ(cells[7], "255");
  EXPECT_EQ(cells[8], "105");
}

// Eight values, a minimum overlap of 6, and lags up to 3.
TEST_F(Statistics, AutocorrelationBelowTheMinimumOverlapIsZero) {
  TDataStack s;
  AddSeries(s, "A", 1900, {1, 5, 2, 6, 3, 7, 4, 8});
  auto p = ParamsOf(652);
  p.Param5.Value = 1;
  p.Param6.Value = 3;
  p.Param7.Value = 6;  // lags 3 leaves 5 pairs, fewer than 6
  auto lines = Run(652, s, p);
  std::string row;
  for (const auto& l : lines)
    if (l.find("|         A|") == 0) row = l;
  ASSERT_FALSE(row.empty());
  // Lag 3 leaves 8 - 3 = 5 pairs, below the minimum, so the last column shows 0.00.
  EXPECT_EQ(row.substr(row.size() - 8), "   0.00|");
  EXPECT_NE(row.substr(12, 8), "   0.00|");  // lag 1 leaves 7 pairs
}

TEST_F(Statistics, KendallDownScaleBelowOneDividesByOne) {
  TDataStack s;
  AddSeries(s, "A", 2000, {1, 2, 3});
  AddSeries(s, "B", 2000, {1, 3, 2});
  auto p = ParamsOf(704);
  p.Param5.Value = 0.5;
  auto lines = Run(704, s, p);
  // Column sums 2, 5, 5; mean 4; s = 4 + 1 + 1 = 6; t = 4 * 24 / 12 = 8; w = 0.75.
  bool found = false;
  for (const auto& l : lines)
    if (l.find("w = s/t =  0.750") != std::string::npos) found = true;
  EXPECT_TRUE(found);
}

TEST_F(Statistics, RunningWindowAndAutocorrelationFunction) {
  TDataStack s;
  AddSeries(s, "A", 1900, {1, 2, 3, 4, 5, 6});
  TOperationResult r;
  auto p = ParamsOf(654);
  // A window of 7 does not fit into 6 values, so the operation succeeds but produces no set.
  p.Param2.Value = 7;  // larger than the series: no output set
  EXPECT_TRUE(RunMathOperation(ArgsFor(654, s, r, &p)));
  EXPECT_TRUE(!r.DataStack1 || r.DataStack1->DataSets.empty());

  TOperationResult r2;
  p.Param2.Value = 3;
  p.List1.Index = 1;  // mean
  p.List3.Index = 1;  // centre
  ASSERT_TRUE(RunMathOperation(ArgsFor(654, s, r2, &p)));
  ASSERT_EQ(r2.DataStack1->DataSets.size(), 1u);
  const TDataSet& mean = *r2.DataStack1->DataSets[0];
  // The means of the windows {1,2,3} through {4,5,6} are 2, 3, 4 and 5. The set ends two years
  // before the series does.
  EXPECT_EQ(test::ValuesOfSet(mean), (std::vector<int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(HeaderDateEnd(mean.Header), 1905 - 2);
  EXPECT_EQ(GetHeaderValue(mean.Header, "SeriesType"), "Running window (3) mean");

  TOperationResult r3;
  auto pa = ParamsOf(653);
  pa.Param5.Value = 0;
  pa.Param6.Value = 2;
  pa.Param7.Value = 1;
  ASSERT_TRUE(RunMathOperation(ArgsFor(653, s, r3, &pa)));
  const TDataSet& ac = *r3.DataStack1->DataSets[0];
  // A straight line correlates perfectly with itself at each lag, so all three values are 100.
  EXPECT_EQ(test::ValuesOfSet(ac), (std::vector<int64_t>{100, 100, 100}));
  EXPECT_EQ(HeaderDateBegin(ac.Header), 0);
  EXPECT_EQ(GetHeaderValue(ac.Header, "SeriesType"), "Autocorrelation");
}

TEST_F(Statistics, CrossDateFunctionPositionsAndDating) {
  TDataStack samples, refs;
  std::vector<int64_t> a, b;
  for (int i = 0; i < 50; ++i) a.push_back(100 + (i * 37) % 23);
  for (int i = 0; i < 100; ++i) b.push_back(100 + (i * 29) % 31);
  AddSeries(samples, "S", 1950, a);
  AddSeries(refs, "R", 1900, b);
  auto p = ParamsOf(705);
  p.Param2.Value = 30;
  p.List1.Index = 12;  // overlap
  p.List3.Index = 0;   // date begin
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(705, samples, r, &p, &refs)));
  ASSERT_EQ(r.DataStack1->DataSets.size(), 1u);
  const TDataSet& f = *r.DataStack1->DataSets[0];
  // With a minimum overlap of 30, the 50-year sample can sit anywhere from 20 years before the
  // reference to 70 years into it. That gives 91 positions.
  EXPECT_EQ(f.Data.size(), 91u);
  EXPECT_EQ(f.Keycode, "S_R_OVL");
  EXPECT_EQ(f.Filename, "S_R.fh");
  EXPECT_EQ(GetHeaderValue(f.Header, "DataType"), "Overlap");
  // The first position puts the sample's last 30 years over the reference's first 30, so the
  // sample begins 1900 + 30 - 50 = 1880.
  EXPECT_EQ(HeaderDateBegin(f.Header), 1900 + 30 - 50);
  EXPECT_EQ(f.Data.front().Value, 30);
  // At index 20 the sample starts at 1900 and lies wholly within the reference, so the overlap is
  // all 50 years.
  EXPECT_EQ(f.Data[20].Value, 50);
  EXPECT_EQ(f.Data.back().Value, 30);
  // Signature measures need a chronology: "All" makes only the eight others.
  p.List1.Index = 13;
  TOperationResult all;
  ASSERT_TRUE(RunMathOperation(ArgsFor(705, samples, all, &p, &refs)));
  // R is not a chronology, so the signature measures are left out.
  EXPECT_EQ(all.DataStack1->DataSets.size(), 8u);
}

TEST_F(Statistics, OneLineHeaderAndRegression) {
  TDataStack s;
  PDataSet a = AddSeries(s, "A", 1900, {10, 20, 30});
  SetHeaderValue(a->Header, "Location", "Hill");
  SetDated(a->Header, true);
  auto p = ParamsOf(1400);
  p.List1.Index = 2;
  TOperationResult r;
  ASSERT_TRUE(RunMathOperation(ArgsFor(1400, s, r, &p)));
  EXPECT_EQ(r.Text1->Filename, "onelineheader.txt");
  EXPECT_EQ(r.Text1->Lines[0],
            "Keycode;Length;Date begin;Date end;Dated;Pith;Sapwood rings;Waldkante;Bark;Species code;Location;Project");
  // Header fields the set lacks become empty cells between the semicolons.
  EXPECT_EQ(r.Text1->Lines[1], "A;3;1900;1902;Dated;;;;;;Hill;");
  auto lines = Run(802, s, ParamsOf(802));
  // Values 10, 20 and 30 over 1900-1902 give a slope of 10 per year. The intercept is 10 - 10 *
  // 1900 = -18990 and r = 1.
  EXPECT_EQ(lines.back(), "A\t10.0000\t-18990.0000\t1.00");
}
