// Layout arithmetic of the graph list.
#include <gtest/gtest.h>

#include "graphs/GraphListLayout.h"

namespace vesk {
namespace {

// Sets mode, charts per page, height percent and title rule on an otherwise default option set.
TGraphListOptions Options(int mode, int perPage, int heightPercent, int printTitle) {
  TGraphListOptions o;
  o.GraphMode = mode;
  o.GraphsPerPage = perPage;
  o.GraphsHeight = heightPercent;
  o.PrintTitle = printTitle;
  return o;
}

TEST(GraphListLayout, ChartsPagesAndTitle) {
  // Each row gives the inputs and the expected usable height, chart height, charts per page, page
  // count and total height. With a 900 pixel page and a 60 pixel title, PrintTitle 0 or 1 leaves
  // 840 and PrintTitle 2 leaves the whole 900. Three charts share that height, 840 / 3 = 280, and
  // 7 sets need ceil(7 / 3) = 3 pages. In mode 1 a chart is 20 % of 900 = 180, so 840 / 180 gives
  // 4 a page. The clamping rows show a chart height of 300 / 50 = 6 raised to 10, and a chart
  // taller than the usable 240 still placed one a page.
  struct Case {
    TGraphListOptions options;
    int pageHeight, title, sets;
    bool stack;
    int usable, chart, perPage, pages, total;
  } cases[] = {
      // Fixed number of charts: 7 sets, 3 a page.
      {Options(0, 3, 20, 0), 900, 60, 7, true, 840, 280, 3, 3, 60 + 7 * 280},
      {Options(0, 3, 20, 1), 900, 60, 7, true, 840, 280, 3, 3, 3 * 60 + 7 * 280},
      {Options(0, 3, 20, 2), 900, 60, 7, true, 900, 300, 3, 3, 7 * 300},
      // No set selected: one page with the title block alone.
      {Options(0, 3, 20, 0), 900, 60, 0, true, 840, 280, 3, 1, 60},
      {Options(0, 3, 20, 0), 900, 60, 0, false, 840, 280, 3, 1, 60},
      // Fixed chart height: 20 % of the page.
      {Options(1, 3, 20, 0), 900, 60, 9, true, 840, 180, 4, 3, 60 + 9 * 180},
      // Charts never lower than 10 pixels, never fewer than one a page.
      {Options(0, 0, 20, 2), 30, 60, 2, true, 30, 30, 1, 2, 60},
      {Options(0, 50, 20, 2), 300, 60, 2, true, 300, 10, 50, 1, 20},
      {Options(1, 3, 100, 0), 300, 60, 2, true, 240, 300, 1, 2, 60 + 600},
  };
  for (const Case& c : cases) {
    TGraphListLayout l = GraphListLayout(c.pageHeight, c.title, c.sets, c.stack, c.options);
    // Names the failing row, since every row shares the same assertions.
    SCOPED_TRACE(testing::Message() << "mode " << c.options.GraphMode << " sets " << c.sets
                                    << " title " << c.options.PrintTitle);
    EXPECT_EQ(l.UsableHeight, c.usable);
    EXPECT_EQ(l.ChartHeight, c.chart);
    EXPECT_EQ(l.GraphsPerPage, c.perPage);
    EXPECT_EQ(l.Pages, c.pages);
    // The title counts once for PrintTitle 0, once per page for PrintTitle 1 (3 × 60), and not at
    // all for PrintTitle 2.
    EXPECT_EQ(GraphListTotalHeight(l, c.options.PrintTitle, c.sets), c.total);
  }
  TGraphListLayout l = GraphListLayout(900, 60, 7, true, Options(0, 3, 20, 0));
  // Pages are counted from 1. Page 3 holds what is left, 7 - 2 × 3 = 1, and a page past the last
  // one holds none.
  EXPECT_EQ(GraphListChartsOnPage(l, 1, 7), 3);
  EXPECT_EQ(GraphListChartsOnPage(l, 3, 7), 1);
  EXPECT_EQ(GraphListChartsOnPage(l, 4, 7), 0);
}

TEST(GraphListLayout, TitlePagesBitmapsAndFileNames) {
  // PrintTitle 0 puts the title on the first page only, 1 on every page, and 2 on none.
  EXPECT_TRUE(GraphListPageHasTitle(1, 0));
  EXPECT_FALSE(GraphListPageHasTitle(2, 0));
  EXPECT_TRUE(GraphListPageHasTitle(5, 1));
  EXPECT_FALSE(GraphListPageHasTitle(1, 2));
  // With the flag false the 60 title pixels are left out, 900 against 840. A height of zero still
  // gives a one pixel bitmap.
  EXPECT_EQ(GraphListBitmapHeight(600, true, 60), 900);
  EXPECT_EQ(GraphListBitmapHeight(600, false, 60), 840);
  EXPECT_EQ(GraphListBitmapHeight(0, false, 60), 1);
  // The page number goes before the extension and ".bmp" is added when there is none. The dot in
  // the folder name "out.d" is not taken for an extension.
  EXPECT_EQ(GraphListPageFileName("out/pages.bmp", 2), "out/pages2.bmp");
  EXPECT_EQ(GraphListPageFileName("out.d/pages", 10), "out.d/pages10.bmp");
}

TEST(GraphListLayout, FixedProportion) {
  const TChartRect rect{0, 0, 600, 200};
  // The rectangle is x, y, width, height. Proportion 2 on a height of 200 gives a width of 400,
  // and centring moves x by (600 - 400) / 2 = 100.
  EXPECT_EQ(GraphListChartRect(rect, true, 2, false), (TChartRect{0, 0, 400, 200}));
  EXPECT_EQ(GraphListChartRect(rect, true, 2, true), (TChartRect{100, 0, 400, 200}));
  // Too wide for the rectangle: the width is kept and the height reduced.
  EXPECT_EQ(GraphListChartRect(rect, true, 6, true), (TChartRect{0, 50, 600, 100}));
  // With the fixed proportion off the rectangle comes back unchanged.
  EXPECT_EQ(GraphListChartRect(rect, false, 2, true), rect);
  EXPECT_EQ(GraphListChartRect(rect, true, 0, false), (TChartRect{0, 0, 0, 200}));  // 0.001
}

TEST(GraphListLayout, AxisRangesFromTheSettings) {
  // When the first flag is false the axis stays automatic and the other numbers are not applied.
  TGraphListAxisRange r = GraphListAxisRange(false, 10, 20, true, 50, 0, 0, 0, true);
  EXPECT_TRUE(r.Automatic);
  EXPECT_FALSE(r.Logarithmic);
  // The data fill half the axis, centred.
  r = GraphListAxisRange(true, 10, 20, true, 50, 0, 0, 0, false);
  EXPECT_FALSE(r.Automatic);
  EXPECT_DOUBLE_EQ(r.Low, 5);
  EXPECT_DOUBLE_EQ(r.High, 25);
  // A fixed window, as it is or around the data's centre.
  r = GraphListAxisRange(true, 1900, 2000, false, 0, 0, 200, 0, false);
  EXPECT_DOUBLE_EQ(r.Low, 0);
  EXPECT_DOUBLE_EQ(r.High, 200);
  // The 200 wide window is centred on the data's centre, 1950, giving 1850..2050.
  r = GraphListAxisRange(true, 1900, 2000, false, 0, 0, 200, 1, false);
  EXPECT_DOUBLE_EQ(r.Low, 1850);
  EXPECT_DOUBLE_EQ(r.High, 2050);
  r = GraphListAxisRange(true, 0, 0, false, 0, 50, 20, 0, false);  // high below low
  EXPECT_DOUBLE_EQ(r.High, 51);
  r = GraphListAxisRange(true, 5, 5, true, 95, 0, 0, 0, false);  // one value: no width
  EXPECT_DOUBLE_EQ(r.High, r.Low + 1);
  // Logarithmic: never below 1, at least up to 2.
  r = GraphListAxisRange(true, 0, 1, false, 0, 0, 1, 0, true);
  EXPECT_TRUE(r.Logarithmic);
  EXPECT_DOUBLE_EQ(r.Low, 1);
  EXPECT_DOUBLE_EQ(r.High, 2);
}

TEST(GraphListLayout, TicksAndLabels) {
  // Steps are round numbers inside the range: 124 years with 4 ticks gives a step of 50, so only
  // 1900 and 1950 fall between 1853 and 1977.
  EXPECT_EQ(LinearTicks(0, 100, 6), (std::vector<double>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(LinearTicks(1853, 1977, 4), (std::vector<double>{1900, 1950}));
  EXPECT_EQ(LinearTicks(-0.3, 0.3, 4), (std::vector<double>{-0.2, 0, 0.2}));
  EXPECT_TRUE(LinearTicks(5, 5, 4).empty());
  // Two decades take 1, 2, 5 steps, while five decades keep only the powers of ten. A range
  // starting at 0 has no logarithmic ticks.
  EXPECT_EQ(LogTicks(10, 1000), (std::vector<double>{10, 20, 50, 100, 200, 500, 1000}));
  EXPECT_EQ(LogTicks(1, 100000), (std::vector<double>{1, 10, 100, 1000, 10000, 100000}));
  EXPECT_TRUE(LogTicks(0, 10).empty());
  // Whole numbers print without decimals and others with at most three. A tiny negative value
  // prints as "0" with no sign.
  EXPECT_EQ(FormatAxisValue(1234567), "1234567");
  EXPECT_EQ(FormatAxisValue(0.5), "0.5");
  EXPECT_EQ(FormatAxisValue(2.0 / 3), "0.667");
  EXPECT_EQ(FormatAxisValue(-0.0001), "0");
}

TEST(GraphListLayout, AxisTitlesAndPlaceholderTitles) {
  struct {
    std::vector<std::string> header;
    const char* title;
  } rows[] = {
      {{}, "Ring width [1/100 mm]"},
      {{"DataType=Ringwidth", "Unit=1/1000 mm"}, "Ring width [1/1000 mm]"},
      {{"DataType=earlywood"}, "Earlywood width [1/100 mm]"},
      {{"DataType=EarlyLateWood", "Unit=mm"}, "Ring width [mm]"},
      {{"DataType=Index", "Unit=1/100 mm"}, "Index"},  // indices have no unit, whatever the header says
      {{"DataType=Max density", "Unit=g/cm3"}, "Max density [g/cm3]"},
      {{"DataType=Pith age"}, "Pith age"},
  };
  for (const auto& r : rows) {
    THeader h;
    for (const auto& line : r.header) h.push_back(line);
    EXPECT_EQ(ValueAxisTitle(h), r.title);
  }
  EXPECT_EQ(YearAxisTitle(true), "Year");
  EXPECT_EQ(YearAxisTitle(false), "Ring");
  const TGraphListOptions defaults;
  // A title equal to its default text yields an empty string, and any other text is kept as it is.
  EXPECT_EQ(GraphListTitleText(defaults.Title, defaults.Title), "");
  EXPECT_EQ(GraphListTitleText(defaults.Subtitle, defaults.Subtitle), "");
  EXPECT_EQ(GraphListTitleText("Oaks of the Tauber valley", defaults.Title), "Oaks of the Tauber valley");
}

}  // namespace
}  // namespace vesk
