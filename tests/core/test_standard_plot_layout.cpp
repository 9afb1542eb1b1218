// Millimetre arithmetic of the standard plot.
#include <gtest/gtest.h>

#include "graphs/StandardPlotLayout.h"

namespace vesk {
namespace {

TStandardPlotOptions Options(bool dated, double scaleFactor = 1) {
  TStandardPlotOptions o;
  o.AbscissaDated = dated;
  o.ScaleFactorX = scaleFactor;
  return o;
}

TEST(StandardPlotLayout, YearAxisIsRoundedToDecades) {
  struct Case {
    std::vector<TPlotSpan> spans;
    bool dated;
    double scaleFactor;
    int first, last, length, ticks;
    double widthMM;
  } cases[] = {
      // 1853-1977 dated: 1850 to 1980, ticks 0..130 every 5 mm, 2 × 15 + 650 mm.
      {{{125, 1853, 1977}}, true, 1, 1850, 1980, 130, 130, 680},
      // Undated: the length itself goes up to the next decade.
      {{{125, 1853, 1977}}, false, 1, 1850, 1980, 130, 130, 680},
      {{{120, 1850, 1969}}, false, 1, 1850, 1970, 120, 120, 630},
      // Years before the common era round away from zero at the start.
      {{{119, -123, -5}}, true, 1, -130, 0, 130, 130, 680},
      // Several data sets: earliest start, latest end, longest series.
      {{{50, 1900, 1949}, {80, 1911, 1990}}, true, 1, 1900, 1990, 90, 90, 480},
      {{{50, 1900, 1949}, {80, 1911, 1990}}, false, 1, 1900, 1990, 80, 80, 430},
      // Half a tick per year.
      {{{125, 1853, 1977}}, true, 0.5, 1850, 1980, 130, 65, 355},
      // A 619-year chronology.
      {{{619, 1372, 1990}}, true, 1, 1370, 1990, 620, 620, 3130},
  };
  for (const Case& c : cases) {
    TPlotYearAxis axis = StandardPlotYearAxis(c.spans, Options(c.dated, c.scaleFactor));
    SCOPED_TRACE(c.first);
    EXPECT_EQ(axis.FirstYear, c.first);
    EXPECT_EQ(axis.LastYear, c.last);
    EXPECT_EQ(axis.Length, c.length);
    EXPECT_EQ(axis.Ticks, c.ticks);
    EXPECT_DOUBLE_EQ(axis.PlotWidthMM, c.widthMM);
  }
}

TEST(StandardPlotLayout, PagesAndSheets) {
  EXPECT_EQ(StandardPlotPageCount(0, 7), 7);
  EXPECT_EQ(StandardPlotPageCount(0, 0), 1);
  EXPECT_EQ(StandardPlotPageCount(1, 7), 1);
  EXPECT_EQ(StandardPlotPageCount(2, 7), 1);
  EXPECT_EQ(StandardPlotSheetCount(680, 297), 3);
  EXPECT_EQ(StandardPlotSheetCount(3130, 210), 15);
  EXPECT_EQ(StandardPlotSheetCount(200, 210), 1);
  EXPECT_EQ(StandardPlotSheetCount(200, 0), 1);  // no paper known
  EXPECT_DOUBLE_EQ(StandardPlotBorderY(267, 200), 33.5);
  EXPECT_DOUBLE_EQ(StandardPlotBorderY(180, 200), 0);
}

TEST(StandardPlotLayout, ValueHeights) {
  TStandardPlotOptions log;  // logarithmic 10 … 1000
  TStandardPlotOptions lin;
  lin.OrdinateLogarithmic = false;
  lin.OrdinateMinimum = 0;
  lin.OrdinateMaximum = 400;
  TStandardPlotOptions bands = lin;
  bands.CurvePlot = 2;
  bands.GraphsAtPage = 4;
  TStandardPlotOptions flat = lin;
  flat.OrdinateMaximum = 0;  // an empty range divides by 1
  struct Case {
    const TStandardPlotOptions* options;
    double value;
    int expected;
  } cases[] = {
      {&log, 10, 0},  {&log, 100, 100},  {&log, 1000, 200},
      {&log, 0, -500},  // log of at least 0.0001: far below the graph, never a failure
      {&lin, 100, 50},  {&lin, 400, 200}, {&lin, -40, -20},
      {&bands, 400, 50},  // a quarter of the graph per band
      {&flat, 3, 600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StandardPlotValueHeight(c.value, *c.options, 200), c.expected) << c.value;

  // Mode 2, three bands in a 300-pixel graph: first data set on top, the fourth on top again.
  EXPECT_EQ(StandardPlotBandOffset(300, 0, 3), 200);
  EXPECT_EQ(StandardPlotBandOffset(300, 1, 3), 100);
  EXPECT_EQ(StandardPlotBandOffset(300, 2, 3), 0);
  EXPECT_EQ(StandardPlotBandOffset(300, 3, 3), 200);
  EXPECT_EQ(StandardPlotBandOffset(300, 5, 0), 0);
}

TEST(StandardPlotLayout, HelpLinesTicksAndMinimum) {
  EXPECT_EQ(StandardPlotHelpLines("20,50,abc,2000"), (std::vector<int32_t>{20, 50, 2000}));
  EXPECT_EQ(StandardPlotHelpLines(" 7 ,,3.5, 1e2,99999999999"), (std::vector<int32_t>{7}));
  EXPECT_TRUE(StandardPlotHelpLines("").empty());
  EXPECT_TRUE(StandardPlotMajorTick(20, 10));
  EXPECT_FALSE(StandardPlotMajorTick(25, 10));
  EXPECT_TRUE(StandardPlotMajorTick(25, 0));
  EXPECT_EQ(StandardPlotMinimum(0, true), 1);
  EXPECT_EQ(StandardPlotMinimum(-5, false), -5);
  EXPECT_EQ(StandardPlotMinimum(10, true), 10);
}

}  // namespace
}  // namespace vesk
