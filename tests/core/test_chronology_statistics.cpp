// The chronology statistics of the catalogue from ring-width files to tables: detrending
// inside the operation, the tables' names and number formats, messages, and the command line.
#include <gtest/gtest.h>

#include <cmath>

#include "PeerReference.h"
#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "graphs/ChronologyStatisticsGraphs.h"
#include "math/VESKMathFunctions.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Each test starts with reset preferences and a scripted dialog. Load fills `stack` with one
// Tucson site, and Run puts a catalogue operation's output into `result`.
class ChronologyStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPreferences();
    SetUserDialog(&dialog);
  }
  void TearDown() override { SetUserDialog(nullptr); }

  void Load(const std::string& site) {
    // Starts every load from an empty stack.
    stack = TDataStack{};
    ASSERT_GT(LoadFile(SharedData("tucson/" + site + ".rwl"), &stack, 2), 5);
  }
  // Runs an operation with its catalogue defaults changed by `edit` on every series loaded.
  bool Run(int32_t id, const std::function<void(TVESKMathFunctionParams&)>& edit = {}) {
    // The catalogue defaults are copied into a local value, so `edit` changes only this run's
    // parameters.
    TVESKMathFunctionParams p = *FindMathFunction(id).Params;
    if (edit) edit(p);
    TIntegerArray all;
    // Indices of all series, in stack order.
    for (int32_t i = 0; i < stack.DataSets.Count(); ++i) all.push_back(i);
    // Clears the previous result so that a refused run shows no stale table; the refusal test
    // relies on this when it checks Table1.
    result = TOperationResult{};
    return RunMathOperation(id, &stack, all, nullptr, {}, &p, result, nullptr, {}, nullptr, {});
  }
  // A column of a table by its header (the row header column by TableHeader).
  static std::vector<std::string> Column(const TTableResult& t, const std::string& name) {
    // Cells come back as their printed text via TableCellText. A missing column records a test
    // failure and returns an empty list.
    if (t.TableHeader == name) return t.RowHeader;
    for (size_t c = 0; c < t.ColHeader.size(); ++c)
      if (t.ColHeader[c] == name) {
        std::vector<std::string> out;
        for (const auto& cell : t.TableData[c]) out.push_back(TableCellText(cell));
        return out;
      }
    ADD_FAILURE() << "no column " << name;
    return {};
  }

  TScriptedDialog dialog;
  TDataStack stack;
  TOperationResult result;
};

}  // namespace

TEST_F(ChronologyStatistics, SignalStatisticsOfTheRingWidthsMatchThePeer) {
  for (const char* site : {"ca533", "co021"}) {
    Load(site);
    // Each site is checked twice: List2 index 0 against the Pearson peer file, and index 1 against
    // the Spearman one.
    for (auto [method, file] : {std::pair{0, "stats-pearson.tsv"}, std::pair{1, "stats-spearman.tsv"}}) {
      ASSERT_TRUE(Run(1520, [m = method](TVESKMathFunctionParams& p) { p.List2.Index = m; })) << join(dialog.Texts(), "\n");
      const TTableResult& t = *result.Table1;
      EXPECT_EQ(t.TableHeader, "name");
      EXPECT_EQ(t.ColHeader, std::vector<std::string>{"value"});
      const auto values = Column(t, "value");
      size_t r = 0;
      for (const auto& row : ReadTsv(PeerFile(site, file))) {
        if (row.size() < 2 || row[0] == "name") continue;
        // A peer row beyond the table's rows stops the test instead of indexing past the end.
        ASSERT_LT(r, t.RowHeader.size());
        EXPECT_EQ(t.RowHeader[r], row[0]);
        // The printed figure: 6 decimals for reals, whole numbers for counts, NA.
        const double expected = Number(row[1]);
        // NaN in the peer file must print as NA. Names starting with "n" are counts and compare as
        // text. Other values compare as numbers: snr within 1e-7 of its own value, the rest within
        // 1e-6.
        if (std::isnan(expected))
          EXPECT_EQ(values[r], "NA") << row[0];
        else if (row[0].rfind("n", 0) == 0)
          EXPECT_EQ(values[r], row[1]) << row[0];
        else
          EXPECT_NEAR(t.TableData[0][r].Number, expected, row[0] == "snr" ? expected * 1e-7 : 1e-6)
              << site << " " << file << " " << row[0];
        ++r;
      }
      // Each table must hold thirteen statistic rows in the peer's order.
      EXPECT_EQ(r, 13u);
    }
  }
  // Neither site nor either method may raise any message.
  EXPECT_TRUE(dialog.Messages.empty()) << join(dialog.Texts(), "\n");
}

TEST_F(ChronologyStatistics, RunningStatisticsAndIntercorrelationFromTheRingWidths) {
  Load("co021");
  ASSERT_TRUE(Run(1521));
  const TTableResult& running = *result.Table1;
  EXPECT_EQ(running.Graph, tgRunningSignal);
  const auto rows = ReadTsv(PeerFile("co021", "running.tsv"));
  // The peer file has one header row more than the table has rows; its first row gives the table
  // header and column names in order.
  ASSERT_EQ(running.RowHeader.size() + 1, rows.size());
  EXPECT_EQ(running.TableHeader, rows[0][0]);
  for (size_t c = 1; c < rows[0].size(); ++c) {
    ASSERT_EQ(running.ColHeader[c - 1], rows[0][c]);
    for (size_t r = 1; r < rows.size(); ++r) {
      const double expected = Number(rows[r][c]);
      const TTableResultValue& cell = running.TableData[c - 1][r - 1];
      // A NaN peer value must appear as the text NA, not as a number.
      if (std::isnan(expected))
        EXPECT_EQ(*cell.Text, "NA");
      else
        EXPECT_NEAR(cell.Number, expected, rows[0][c] == "snr" ? expected * 1e-7 : 1e-6) << rows[0][c] << " " << r;
    }
  }
  // The printed text of the first cell in column 11 is its number with six decimals.
  EXPECT_EQ(*running.TableData[11][0].Text, sformat("%.6f", running.TableData[11][0].Number));  // eps

  ASSERT_TRUE(Run(1522));
  const TTableResult& inter = *result.Table1;
  EXPECT_EQ(inter.TableHeader, "series");
  EXPECT_EQ(inter.ColHeader, (std::vector<std::string>{"res.cor", "p.val"}));
  const auto peer = ReadTsv(PeerFile("co021", "interseries.tsv"));
  ASSERT_EQ(inter.RowHeader.size(), peer.size());  // the series and "mean"
  double sum = 0;
  // Starting at 1 skips the peer header row, so table row r-1 matches peer row r. The table's last
  // row is the extra "mean".
  for (size_t r = 1; r < peer.size(); ++r) {
    EXPECT_EQ(inter.RowHeader[r - 1], peer[r][0]);
    EXPECT_NEAR(inter.TableData[0][r - 1].Number, Number(peer[r][1]), 1e-6) << peer[r][0];
    ExpectPValue(Number(peer[r][2]), inter.TableData[1][r - 1].Number, peer[r][0]);
    // P-values print in %.6g form.
    EXPECT_EQ(*inter.TableData[1][r - 1].Text, sformat("%.6g", inter.TableData[1][r - 1].Number));
    sum += Number(peer[r][1]);
  }
  EXPECT_EQ(inter.RowHeader.back(), "mean");
  // The mean row is the average of the peer correlations over the peer.size() - 1 series.
  EXPECT_NEAR(inter.TableData[0].back().Number, sum / static_cast<double>(peer.size() - 1), 1e-6);
  // The mean row has no p-value, so it prints NA.
  EXPECT_EQ(*inter.TableData[1].back().Text, "NA");
}

TEST_F(ChronologyStatistics, SegmentCorrelationTablesAndListing) {
  Load("ca533");
  ASSERT_TRUE(Run(1523));
  const TTableResult& rho = *result.Table1;
  const TTableResult& p = *result.Table2;
  EXPECT_EQ(rho.Graph, tgSegmentCorrelation);
  EXPECT_EQ(rho.TableHeader, "series");
  // Columns are 50-year segments named first.last, each starting 25 years after the previous one,
  // as 1525.1574 is followed by 1550.1599.
  EXPECT_EQ(rho.ColHeader.front(), "700.749");
  EXPECT_EQ(rho.ColHeader.back(), "1925.1974");
  EXPECT_EQ(p.ColHeader, rho.ColHeader);
  const auto series = rho.RowHeader;
  // Looks a cell up by series and segment name; if either name is missing, find yields an index
  // equal to the size and at() throws.
  auto cell = [&](const TTableResult& t, const std::string& name, const std::string& segment) {
    const size_t r = static_cast<size_t>(std::find(series.begin(), series.end(), name) - series.begin());
    const size_t c = static_cast<size_t>(std::find(t.ColHeader.begin(), t.ColHeader.end(), segment) - t.ColHeader.begin());
    return t.TableData.at(c).at(r);
  };
  // CAM011 covers 1530-1983: empty before, figures inside, its flagged segments marked.
  EXPECT_EQ(*cell(rho, "CAM011", "1575.1624").Text, "0.783049");
  // The p table keeps the compact exponent form in its text.
  EXPECT_EQ(*cell(p, "CAM011", "1600.1649").Text, "6.79342e-09");
  EXPECT_TRUE(cell(rho, "CAM011", "1900.1949").Marked);
  EXPECT_TRUE(cell(p, "CAM011", "1925.1974").Marked);
  EXPECT_FALSE(cell(rho, "CAM011", "1875.1924").Marked);
  // Empty where the series does not cover the segment; NA where the prewhitening took its
  // first years.
  EXPECT_EQ(*cell(rho, "CAM011", "1525.1574").Text, "");
  EXPECT_EQ(*cell(rho, "CAM011", "1550.1599").Text, "NA");
  // Lines carry a text listing: the flagged segments of each series, then each series' overall rho
  // and p.
  const std::string listing = join(rho.Lines, "\n");
  EXPECT_NE(listing.find("Flagged segments (p > 0.05):\nCAM011\t1900.1949, 1925.1974\nCAM051\t1375.1424\n"),
            std::string::npos)
      << listing;
  // CAM011's overall p prints as 0.
  EXPECT_NE(listing.find("series\trho\tp\nCAM011\t0.525791\t0\n"), std::string::npos) << listing;
}

TEST_F(ChronologyStatistics, ParametersThatCannotWorkAreRefusedWithAMessage) {
  Load("co021");
  struct Case {
    int32_t id;
    std::function<void(TVESKMathFunctionParams&)> edit;
    const char* message;
  } cases[] = {
      {1523, [](TVESKMathFunctionParams& p) { p.Param3.Value = 49; }, "even number"},
      {1523, [](TVESKMathFunctionParams& p) { p.Param5.Value = 1.5; }, "critical p"},
      {1523, [](TVESKMathFunctionParams& p) { p.Param3.Value = 5000; }, "no segment"},
      {1521, [](TVESKMathFunctionParams& p) { p.Param4.Value = 50; }, "overlap of the windows"},
      {1521, [](TVESKMathFunctionParams& p) { p.Param3.Value = 5000; }, "longer than"},
      {1520, [](TVESKMathFunctionParams& p) { p.Param3.Value = 1; }, "Minimum overlap:"},
      {1520, [](TVESKMathFunctionParams& p) { p.Param6.Value = 2; }, "frequency response"},
      {1520, [](TVESKMathFunctionParams& p) { p.Param4.Value = 2; }, "two trees"},  // every series in tree "64"
  };
  // Each case must fail, leave no table and show exactly one message containing its text; messages
  // are cleared first so earlier cases cannot count.
  for (const auto& c : cases) {
    dialog.Messages.clear();
    EXPECT_FALSE(Run(c.id, c.edit)) << c.message;
    EXPECT_FALSE(result.Table1) << c.message;
    ASSERT_EQ(dialog.Messages.size(), 1u) << c.message;
    EXPECT_NE(dialog.Messages[0].Text.find(c.message), std::string::npos) << dialog.Messages[0].Text;
  }
  // A broken header putting a series a million years away.
  dialog.Messages.clear();
  const int32_t begin = HeaderDateBegin(stack.DataSets[0]->Header);
  // Keeps the first series' length but moves its start to 1500000, stretching the site's span past
  // the limit named in the message.
  SetLengthAndDateBegin(stack.DataSets[0]->Header, static_cast<int32_t>(stack.DataSets[0]->Data.size()), 1500000);
  EXPECT_FALSE(Run(1520));
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_NE(dialog.Messages[0].Text.find("span 1000000 years or more"), std::string::npos) << dialog.Messages[0].Text;
  // Restores the original start so the next step sees the site as loaded.
  SetLengthAndDateBegin(stack.DataSets[0]->Header, static_cast<int32_t>(stack.DataSets[0]->Data.size()), begin);
  // One series is not a site.
  dialog.Messages.clear();
  while (stack.DataSets.Count() > 1) stack.DataSets.Delete(1);
  EXPECT_FALSE(Run(1522));
  // Operation 1522 needs at least two series with values, and says so.
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>{"Select at least two series with values."});
}

TEST(ChronologyStatisticsCommand, PrintsTheNameValueTable) {
  // The command line prints the 1520 table as tab-separated lines: a header, then one name and
  // value per line.
  auto r = RunVesk({"math", "1520", "-1", SharedData("tucson/ca533.rwl")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto lines = split(r.Out, '\n');
  // Thirteen statistic rows plus the header give at least 14 lines.
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "name\tvalue");
  EXPECT_EQ(lines[1], "n.cores\t34");
  EXPECT_EQ(lines[5], "n.wt\t0");
  EXPECT_EQ(lines[7], "rbar.tot\t0.434566");
  EXPECT_EQ(lines[8], "rbar.wt\tNA");
  EXPECT_EQ(lines[12], "eps\t0.963142");

  // Options are given by name: List2 by its item text, Param3 as 100. The segments then become 100
  // years long and start 50 years apart, as in 1200.1299 and 1250.1349.
  auto seg = RunVesk({"math", "1523", "-1", SharedData("tucson/co021.rwl"), "--list", "List2=Pearson", "--param",
                      "Param3=100"});
  ASSERT_EQ(seg.ExitCode, 0) << seg.Err;
  EXPECT_NE(seg.Out.find("series\t1200.1299\t1250.1349\t"), std::string::npos) << seg.Out.substr(0, 200);
  EXPECT_NE(seg.Out.find("series\tr\tp\n"), std::string::npos);
}

TEST_F(ChronologyStatistics, GraphsReadTheirTables) {
  Load("ca533");
  ASSERT_TRUE(Run(1521));
  TRunningSignalGraph running;
  // Each graph reader accepts only its own operation's table; the reader of the other kind returns
  // false for it.
  ASSERT_TRUE(RunningSignalGraphOf(*result.Table1, running));
  ASSERT_EQ(running.MidYear.size(), 51u);
  EXPECT_EQ(running.MidYear.front(), 708);
  EXPECT_EQ(running.FirstYear, 684);
  EXPECT_EQ(running.LastYear, 1983);
  EXPECT_NEAR(running.Eps.front(), 0.405118, 1e-6);
  EXPECT_EQ(running.High, 1);
  EXPECT_LE(running.Low, 0);
  // A table from operation 1521 must be refused by the segment graph reader.
  EXPECT_FALSE(SegmentCorrelationGraphOf(*result.Table1, *std::make_unique<TSegmentCorrelationGraph>()));

  ASSERT_TRUE(Run(1523));
  TSegmentCorrelationGraph seg;
  ASSERT_TRUE(SegmentCorrelationGraphOf(*result.Table1, seg));
  EXPECT_FALSE(RunningSignalGraphOf(*result.Table1, running));
  // The segment graph has one row per series: 34 for ca533.
  EXPECT_EQ(seg.Series.size(), 34u);
  EXPECT_EQ(seg.FirstYear, 700);
  EXPECT_EQ(seg.LastYear, 1974);
  // CAM011 (row 0): cells from 1550.1599 (no correlation) on, two flagged, alternating halves.
  std::vector<TSegmentCell> cam011;
  for (const auto& c : seg.Cells)
    if (c.Row == 0) cam011.push_back(c);
  // From 1550.1599 to 1925.1974 in steps of 25 gives (1925 - 1550) / 25 + 1 = 16 cells.
  ASSERT_EQ(cam011.size(), 16u);
  EXPECT_EQ(cam011.front().First, 1550);
  EXPECT_TRUE(std::isnan(cam011.front().R));
  EXPECT_NEAR(cam011[1].R, 0.783049, 1e-6);
  // Neighbouring cells alternate their Upper value.
  EXPECT_NE(cam011[0].Upper, cam011[1].Upper);
  EXPECT_EQ(std::count_if(cam011.begin(), cam011.end(), [](const TSegmentCell& c) { return c.Flagged; }), 2);
  EXPECT_TRUE(cam011.back().Flagged && cam011.back().Last == 1974);
}

TEST(ChronologyStatisticsGraphs, PagesAndColours) {
  // 34 rows fit one page, 41 rows give 21 per page, 600 rows give 40, and zero rows still give
  // one.
  EXPECT_EQ(SegmentRowsPerPage(34), 34);
  EXPECT_EQ(SegmentRowsPerPage(41), 21);
  EXPECT_EQ(SegmentRowsPerPage(600), 40);
  EXPECT_EQ(SegmentRowsPerPage(0), 1);
  // A missing correlation and the two ends of the scale have fixed fills.
  EXPECT_EQ(CorrelationFill(std::nan("")), 0xC8C8C8u);
  EXPECT_EQ(CorrelationFill(0), 0xFFFFCCu);
  EXPECT_EQ(CorrelationFill(1), 0x0C2C84u);
  // Stronger correlations are darker; negative ones red.
  auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  // Each 0.1 step from 0 up to 1 must give a strictly darker fill.
  for (double r = 0; r < 0.95; r += 0.1) EXPECT_GT(brightness(CorrelationFill(r)), brightness(CorrelationFill(r + 0.1))) << r;
  // The top channel is at full value for a negative correlation.
  EXPECT_EQ(CorrelationFill(-0.5) >> 16, 0xFFu);
}
