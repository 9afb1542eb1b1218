// Chronologies and statistics of real Tucson site collections, checked against what the
// files imply and against a computation of the classic measures written out here.
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKChronoMath.h"
#include "math/VESKStatistics.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

// Each instance of this parameterised fixture resets preferences, installs a scripted dialog and
// loads one Tucson site file named by the parameter.
class RealSites : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetPreferences();
    SetUserDialog(&dialog);
    // The load must yield more than five data sets, otherwise the test stops here.
    ASSERT_GT(LoadFile(test::SharedData(std::string("tucson/") + GetParam()), &stack, 2), 5);
  }
  // Removes the dialog from the global hook before the fixture's own dialog member is destroyed.
  void TearDown() override { SetUserDialog(nullptr); }
  TScriptedDialog dialog;
  TDataStack stack;
};

}  // namespace

TEST_P(RealSites, ChronologyCountsTheSeriesPresentInEachYear) {
  TIntegerArray all;
  SelectedIndices(&stack, all);
  TOperationResult result;
  // Runs the chronology job on every series of the stack; the chronology is the first data set of
  // the result's first stack.
  ASSERT_TRUE(RunChronoJob(stack, all, nullptr, result, nullptr, false, -1));
  const TDataSet& chrono = *result.DataStack1->DataSets[0];
  const int32_t begin = HeaderDateBegin(chrono.Header);
  ASSERT_EQ(static_cast<int32_t>(chrono.Data.size()), HeaderLength(chrono.Header));
  // For each chronology year, counts the series whose own span covers that year with a positive
  // Count. For example, a year where 12 series have values must show Count 12.
  for (size_t k = 0; k < chrono.Data.size(); ++k) {
    const int32_t year = begin + static_cast<int32_t>(k);
    int32_t depth = 0;
    for (PDataSet ds : stack.DataSets) {
      const int32_t i = year - HeaderDateBegin(ds->Header);
      if (i >= 0 && i < static_cast<int32_t>(ds->Data.size()) && ds->Data[static_cast<size_t>(i)].Count > 0) ++depth;
    }
    ASSERT_EQ(chrono.Data[k].Count, depth) << GetParam() << " year " << year;
    // The increasing and decreasing edge counts together may exceed the depth by at most one.
    EXPECT_LE(chrono.Data[k].IncEdgeCount + chrono.Data[k].DecEdgeCount, depth + 1) << year;
  }
  // Every loaded series must be counted as a member.
  EXPECT_EQ(GetHeaderInt(chrono.Header, "ChronoMemberCount"), stack.DataSets.Count());
}

TEST_P(RealSites, StatisticsTableAgreesWithAnIndependentComputation) {
  TOperationResult result;
  TVESKMathFunctionParams p = *FindMathFunction(650).Params;
  p.List10.Index = 1;  // tab-delimited rows
  TMathOperationArgs args;
  args.MathID = 650;
  args.Source1 = &stack;
  SelectedIndices(&stack, args.Indices1);
  args.Params = &p;
  args.Result = &result;
  ASSERT_TRUE(RunMathOperation(args));
  size_t checked = 0;
  for (const auto& line : result.Text1->Lines) {
    auto cells = split(line, '\t');
    // Only data rows with 16 cells are checked; the header row starts with "NO.".
    if (cells.size() != 16 || cells[0] == "NO.") continue;
    PDataSet ds = nullptr;
    for (PDataSet d : stack.DataSets)
      if (d->Keycode == cells[0]) ds = d;
    ASSERT_TRUE(ds) << cells[0];
    std::vector<double> v;
    for (const auto& d : ds->Data) v.push_back(static_cast<double>(d.Value));
    const double n = static_cast<double>(v.size());
    double sum = 0;
    for (double x : v) sum += x;
    const double mean = sum / n;
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    // Sample standard deviation, with n - 1 as the divisor.
    const double sd = std::sqrt(ss / (n - 1));
    // AR(1): Pearson correlation of the series with itself one year later.
    double ma = 0, mb = 0;
    // Means of the first n - 1 values and of the last n - 1 values, each taken over the n - 1
    // consecutive pairs.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      ma += v[i];
      mb += v[i + 1];
    }
    ma /= n - 1;
    mb /= n - 1;
    double sab = 0, saa = 0, sbb = 0, ms = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      sab += (v[i] - ma) * (v[i + 1] - mb);
      saa += (v[i] - ma) * (v[i] - ma);
      sbb += (v[i + 1] - mb) * (v[i + 1] - mb);
      // Each pair adds 2|b - a| / (a + b); for example, 100 followed by 150 adds 2*50/250 = 0.4.
      // Pairs summing to zero add nothing but still count in the divisor below.
      if (v[i] + v[i + 1] != 0) ms += 2 * std::fabs(v[i + 1] - v[i]) / (v[i] + v[i + 1]);
    }
    const double ar1 = sab / std::sqrt(saa * sbb);
    ms = 100 * ms / (n - 1);
    // The row rounds the mean and MS to integers, STDV to one and AC to two decimals.
    EXPECT_NEAR(std::stod(cells[5]), mean, 0.5 + 1e-9) << cells[0];
    EXPECT_NEAR(std::stod(cells[11]), sd, 0.05 + 1e-9) << cells[0];
    EXPECT_NEAR(std::stod(cells[12]), ar1, 0.005 + 1e-9) << cells[0];
    EXPECT_NEAR(std::stod(cells[13]), ms, 0.5 + 1e-9) << cells[0];
    ++checked;
  }
  // The number of checked rows must equal the number of series, so no series may lack its row.
  EXPECT_EQ(checked, stack.DataSets.size());
}

// Names each instance by the file name before the dot, for example ca533.
INSTANTIATE_TEST_SUITE_P(Tucson, RealSites, ::testing::Values("ca533.rwl", "co021.rwl", "nm580e.rwl"),
                         [](const auto& info) { return split(info.param, '.')[0]; });
