#include <gtest/gtest.h>

#include <cmath>

#include "graphs/GraphModuleLayout.h"
#include "model/VESKHeaderKeys.h"
#include "TestSupport.h"

namespace vesk {
namespace {

using test::Val;

std::unique_ptr<TDataSet> Series(int32_t dateBegin, std::vector<int64_t> values,
                                 THeader extra = {}) {
  auto ds = MakeDataSet();
  for (int64_t v : values) ds->Data.push_back(Val(v));
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), dateBegin);
  for (const std::string& line : extra) ds->Header.push_back(line);
  return ds;
}

TEST(GraphModuleLayout, LinePointsSplitExactlyAtTheMarkValue) {
  // 10 -> 30 crosses 20 half way: one extra point in the colour of the side it leaves.
  auto p = LineGraphPoints({10, 30, 20, 20, 5}, 1900, true, 20);
  // A value on the mark has a side of its own: 30 -> 20 and 20 -> 5 change sides too, and the
  // extra point then sits on the value itself.
  std::vector<TGraphPoint> want = {
      {1900, 10, false},   // the first point is always upper
      {1900.5, 20, true},  // crossing, coloured like 10 (lower)
      {1901, 30, false},
      {1902, 20, false},
      {1902, 20, false},   // equal to the mark counts as upper
      {1903, 20, false},
      {1903, 20, false},
      {1904, 5, true}};
  EXPECT_EQ(p, want);
  // Without a mark: one point per value, all upper.
  auto plain = LineGraphPoints({10, 30, 5}, 1, false, 0);
  ASSERT_EQ(plain.size(), 3u);
  for (const auto& q : plain) EXPECT_FALSE(q.Lower);
}

TEST(GraphModuleLayout, BarAndPeakPoints) {
  auto bar = BarGraphPoints({5, 15}, 1900, true, 10);
  EXPECT_EQ(bar, (std::vector<TGraphPoint>{{1899.5, 5, true}, {1900.5, 5, true}, {1901.5, 15, false}}));
  auto peak = PeakGraphPoints({5, 10, 15}, 10, true, 10);
  EXPECT_EQ(peak, (std::vector<TGraphPoint>{{10, 5, true}, {11, 10, false}, {12, 15, false}}));
  auto noMark = BarGraphPoints({5}, 1, false, 100);
  EXPECT_FALSE(noMark[1].Lower);
}

TEST(GraphModuleLayout, SignatureYears) {
  TDataValueArray d(3);
  for (auto& v : d) v.Count = 10;
  d[1].IncEdgeCount = 8; d[1].DecEdgeCount = 2;  // 80 percent
  d[2].IncEdgeCount = 1; d[2].DecEdgeCount = 9;  // 90 percent
  d[0].IncEdgeCount = 10;                        // the first year never counts
  EXPECT_EQ(SignatureYearIndices(d, 4, 70), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(SignatureYearIndices(d, 4, 90), (std::vector<int32_t>{2}));
  EXPECT_TRUE(SignatureYearIndices(d, 11, 0).empty());  // too few series
  EXPECT_TRUE(SignatureYearIndices(d, 0, 0).empty());   // replication 0 turns it off
}

TEST(GraphModuleLayout, Pages) {
  using P = TGraphPage;
  // Fixed 4 with references on every page: 2 samples + the 2 references, three times.
  EXPECT_EQ(LayoutPages(5, 2, true, 4, true),
            (std::vector<P>{{{0, 1}, {0, 1}}, {{2, 3}, {0, 1}}, {{4}, {0, 1}}}));
  // Without: samples then references, four at a time.
  EXPECT_EQ(LayoutPages(5, 2, true, 4, false), (std::vector<P>{{{0, 1, 2, 3}, {}}, {{4}, {0, 1}}}));
  // The page size grows to hold every reference and one sample.
  EXPECT_EQ(LayoutPages(2, 3, true, 2, true), (std::vector<P>{{{0}, {0, 1, 2}}, {{1}, {0, 1, 2}}}));
  EXPECT_EQ(LayoutPages(3, 1, false, 2, false), (std::vector<P>{{{0, 1, 2}, {0}}}));
  EXPECT_EQ(LayoutPages(0, 0, true, 3, false).size(), 1u);  // at least one page
}

TEST(GraphModuleLayout, BandsAndBeamBands) {
  EXPECT_EQ(BandExtent(0, 3), (TPercentExtent{1, 32}));
  EXPECT_EQ(BandExtent(2, 3), (TPercentExtent{67, 99}));
  EXPECT_EQ(AllInOneBeamExtent(false, 3, 1), (TPercentExtent{1, 74}));
  EXPECT_EQ(AllInOneBeamExtent(true, 3, 1), (TPercentExtent{76, 99}));
  EXPECT_EQ(CoreBeamExtent(true, 0, 4), (TPercentExtent{1, 99}));
}

TEST(GraphModuleLayout, StatisticsAndAxes) {
  auto a = Series(1900, {10, 20, 30});
  auto b = Series(1905, {40, 50, 60, 70, 80});
  auto c = Series(1890, {1, 2});
  TDataSetPropertiesArray s = StackProperties({a.get(), b.get()});
  EXPECT_EQ(s.DataSet[0].MeanValue, 20);
  EXPECT_EQ(s.DataSet[1].MaxRadius, 300);  // total radial length
  EXPECT_EQ(s.Common.MinValue, 10);
  EXPECT_EQ(s.Common.MaxValue, 80);
  EXPECT_EQ(s.Common.MeanValue, 40);  // (20 + 60) / 2
  EXPECT_EQ(s.Common.MinRadius, 60);
  const TDatingProperties& d = s.Dating;
  EXPECT_EQ((std::vector<int32_t>{d.DateBegin, d.DateEnd, d.Count, d.CommonBegin, d.CommonEnd, d.CommonOverlap}),
            (std::vector<int32_t>{1900, 1909, 5, 1905, 1902, 3}));

  TDataSetProperties common;
  TDatingProperties dating;
  MergeProperties(s, StackProperties({c.get()}), common, dating);
  EXPECT_EQ(common.MinValue, 1);
  EXPECT_EQ(common.MeanValue, 27);  // (40 × 2 + 2 × 1) / 3 rounded
  EXPECT_EQ(dating.DateBegin, 1890);
  EXPECT_EQ(dating.CommonOverlap, 2);
  MergeProperties(TDataSetPropertiesArray{}, s, common, dating);
  EXPECT_EQ(common.MaxValue, 80);

  int32_t lo = 0, hi = 0;
  YearAxisRange(true, true, true, true, 0, 0, d, lo, hi);
  EXPECT_EQ(hi, 1906);  // common 1905 .. 1902 is empty: the maximum is raised to minimum + 1
  YearAxisRange(true, false, true, false, 0, 1950, d, lo, hi);
  EXPECT_EQ(lo, 1900); EXPECT_EQ(hi, 1950);
  YearAxisRange(false, true, true, true, 0, 0, d, lo, hi);
  EXPECT_EQ(lo, 1); EXPECT_EQ(hi, 3);  // undated common overlap: the shortest length
  ValueAxisRange(true, true, 0, 0, true, -5, 80, lo, hi);
  EXPECT_EQ(lo, 1); EXPECT_EQ(hi, 80);
  ValueAxisRange(false, false, 50, 10, false, 0, 0, lo, hi);
  EXPECT_EQ(hi, 51);
  RadiusAxisRange(true, true, 0, 0, false, true, s.Common, lo, hi);
  EXPECT_EQ(lo, 0); EXPECT_EQ(hi, 60);

  // Automatic ends leave room around the extremes; fixed ends stay where the user put them.
  double lower = 0, upper = 0;
  ShownValueRange(1, 29, true, true, false, lower, upper);
  EXPECT_DOUBLE_EQ(lower, 1 - 0.84);
  EXPECT_DOUBLE_EQ(upper, 29 + 0.84);
  ShownValueRange(0, 200, false, true, false, lower, upper);
  EXPECT_DOUBLE_EQ(lower, 0);
  EXPECT_DOUBLE_EQ(upper, 206);
  ShownValueRange(1, 1000, true, true, true, lower, upper);
  EXPECT_DOUBLE_EQ(lower, 1);  // a logarithmic axis starts at 1 at the least
  EXPECT_NEAR(upper, 1000 * std::pow(10.0, 0.09), 1e-9);
  ShownValueRange(10, 20, false, false, false, lower, upper);
  EXPECT_DOUBLE_EQ(lower, 10);
  EXPECT_DOUBLE_EQ(upper, 20);
}

TEST(GraphModuleLayout, MarkValues) {
  TDataSetProperties own, common;
  own.MeanValue = 100; own.MinValue = 5; own.MaxCount = 9;
  common.MeanValue = 70; common.MinCount = 2;
  struct Case { int choice; bool counts; bool set; double value; };
  for (Case c : {Case{maNone, false, false, 0}, Case{maMean, false, true, 100}, Case{maMinimum, false, true, 5},
                 Case{maMaximum, true, true, 9}, Case{maZero, false, true, 0}, Case{maCustom, false, true, 33},
                 Case{maComMean, false, true, 70}, Case{maComMinimum, true, true, 2}, Case{42, false, true, 0}}) {
    double v = -1;
    EXPECT_EQ(MarkValue(c.choice, 33, own, common, c.counts, v), c.set) << c.choice;
    if (c.set) {
      EXPECT_EQ(v, c.value) << c.choice;
    }
  }
}

TEST(GraphModuleLayout, GridBeamMarks) {
  auto ds = Series(1851, std::vector<int64_t>(50, 100),
                   {"SapWoodRings=15", "WaldKante= wke ", "Pith=p"});
  int32_t year = 0;
  ASSERT_TRUE(SapwoodStartYear(ds->Header, 1900, year));
  EXPECT_EQ(year, 1885);
  EXPECT_EQ(WaldkanteMark(ds->Header), wkmWKE);
  EXPECT_TRUE(HasPithMark(ds->Header));
  for (auto [text, mark] : std::vector<std::pair<std::string, TWaldkanteMark>>{
           {"WKX", wkmWKX}, {"WKL", wkmWKL}, {"---", wkmDash}, {"wk?", wkmQuestion}, {"WK", wkmNone}}) {
    SetHeaderValue(ds->Header, "WaldKante", text);
    EXPECT_EQ(WaldkanteMark(ds->Header), mark) << text;
  }
  SetHeaderValue(ds->Header, "SapWoodRings", "x");
  EXPECT_FALSE(SapwoodStartYear(ds->Header, 1900, year));
  EXPECT_EQ(GraphFirstYear(ds.get(), true), 1851);
  EXPECT_EQ(GraphFirstYear(ds.get(), false), 1);
}

TEST(GraphModuleLayout, BeamRows) {
  int32_t y0 = 0, y1 = 0, top = 0, bottom = 0, shared = -1;
  BeamSlot(100, 300, 1, 4, y0, y1);
  EXPECT_EQ(y0, 150); EXPECT_EQ(y1, 200);
  // All in one, 80 percent: margin 200 × 20 div 800 = 5.
  GridBeamRows(y0, y1, 200, 4, 80, true, shared, top, bottom);
  EXPECT_EQ(top, 155); EXPECT_EQ(bottom, 195);
  // Own bands: the first beam sets the height, the next one keeps it.
  GridBeamRows(0, 100, 100, 1, 50, false, shared, top, bottom);
  EXPECT_EQ(shared, 50); EXPECT_EQ(top, 25); EXPECT_EQ(bottom, 75);
  GridBeamRows(0, 40, 40, 1, 50, false, shared, top, bottom);
  EXPECT_EQ(bottom - top, 50);
  EXPECT_EQ(CoreBeamMargin(400, 2, 60), 40);
}

TEST(GraphModuleLayout, CoreBeamTicks) {
  std::vector<int64_t> widths(25);
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = static_cast<int64_t>(i + 1);
  auto ticks = CoreBeamTicks(widths, 5, 10, false);
  std::vector<std::pair<int32_t, bool>> kinds;
  for (const auto& t : ticks) kinds.push_back({t.Ring + 1, t.Big});
  // Big ticks after rings 1, 11, 21; the others after rings 6 and 16.
  EXPECT_EQ(kinds, (std::vector<std::pair<int32_t, bool>>{{1, true}, {6, false}, {11, true}, {16, false}, {21, true}}));
  EXPECT_EQ(ticks[0].Radius, 1);
  EXPECT_EQ(ticks[1].Radius, 21);  // 1 + 2 + ... + 6: the beam is the sum of its ring widths
  // Aligned at the bark the boundaries are counted from the last ring.
  auto bark = CoreBeamTicks(widths, 5, 10, true);
  EXPECT_EQ(bark[0].Radius, 25);
  EXPECT_EQ(bark[1].Radius, 25 + 24 + 23 + 22 + 21 + 20);
  EXPECT_TRUE(CoreBeamTicks({7}, 1, 10, false).empty());
}

TEST(GraphModuleLayout, OptionLines) {
  std::vector<std::string> lines = {"SamplesLineWidth=2", "GraphTitle=A=B"};
  std::string v;
  ASSERT_TRUE(FindOptionLine(lines, "graphtitle", v));
  EXPECT_EQ(v, "A=B");
  StoreOptionLine(lines, "GraphTitle", "");
  StoreOptionLine(lines, "GraphSubtitle", "x");
  EXPECT_EQ(lines, (std::vector<std::string>{"SamplesLineWidth=2", "GraphTitle=", "GraphSubtitle=x"}));
  EXPECT_FALSE(FindOptionLine(lines, "Missing", v));
}

}  // namespace
}  // namespace vesk
