// Layout arithmetic of the graph list: charts per page, chart height, pages, which pages carry
// the title block, the scroll height of the screen, page bitmaps, the fixed chart proportion,
// the axis ranges taken from the math graph settings and the ticks of the small charts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"
#include "settings/VESKOptions.h"

namespace vesk {

struct TGraphListLayout {
  int32_t TitleHeight = 0;    // T
  int32_t UsableHeight = 0;   // U
  int32_t ChartHeight = 0;    // C
  int32_t GraphsPerPage = 1;  // g
  int32_t Pages = 1;          // P
};

// The layout of `setCount` charts on pages `pageHeight` high with a title block `titleHeight`
// high; without a stack there is one page.
TGraphListLayout GraphListLayout(int32_t pageHeight, int32_t titleHeight, int32_t setCount,
                                 bool hasStack, const TGraphListOptions& options);

// Whether page `page` (from 1) has the title block: every page (PrintTitle 1), the first only
// (0) or none (2).
bool GraphListPageHasTitle(int32_t page, int32_t printTitle);

// Charts on page `page` (from 1).
int32_t GraphListChartsOnPage(const TGraphListLayout& layout, int32_t page, int32_t setCount);

// Height of all pages one below the other on screen.
int32_t GraphListTotalHeight(const TGraphListLayout& layout, int32_t printTitle, int32_t setCount);

// Height of a page bitmap as wide as `width`: round(1.5 × width), less the title height on a
// page without title block, at least 1.
int32_t GraphListBitmapHeight(int32_t width, bool hasTitle, int32_t titleHeight);

// The bitmap file of page `page` (from 1): the extension of the chosen name replaced by the
// page number and ".bmp" (pages.bmp: pages1.bmp, pages2.bmp …).
std::string GraphListPageFileName(const std::string& fileName, int32_t page);

struct TChartRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TChartRect&) const = default;
};

// The chart inside its rectangle: with a fixed proportion (width / height = factor, at least
// 0.001) it is reduced to keep it, centred or at the top left.
TChartRect GraphListChartRect(const TChartRect& rect, bool fixedScale, double factor, bool center);

// An axis range: automatic (the data's range) or set from the math graph settings.
struct TGraphListAxisRange {
  bool Automatic = true;
  bool Logarithmic = false;
  double Low = 0, High = 0;
};

// A range from the settings: `fitted` centres the data's range so that it fills `size` percent
// of the axis; otherwise the window [low, high] (high at least low + 1), moved so that its
// centre is the data's centre when `centerTo` is 1 or 2. A range whose integer width is not
// positive gets high = low + 1. On a logarithmic axis the range is at least [1, 2] and starts at
// 1 at least.
TGraphListAxisRange GraphListAxisRange(bool useSettings, double dataMin, double dataMax, bool fitted,
                              int32_t size, int32_t low, int32_t high, int32_t centerTo,
                              bool logarithmic);

// Tick values of a linear axis from low to high with a step of 1, 2 or 5 times a power of ten,
// at most `maxTicks` of them (at least 2 ticks when the range allows).
std::vector<double> LinearTicks(double low, double high, int32_t maxTicks);
// Tick values of a logarithmic axis: the powers of ten inside the range, with 2 and 5 times them
// when there are few decades.
std::vector<double> LogTicks(double low, double high);
// An axis value as "###0.###": no thousands separator, at most three decimals, no trailing
// zeros.
std::string FormatAxisValue(double value);

// Axis titles of the series graphs when the settings give none. The year axis: "Year" when it
// shows the dating, "Ring" when it counts the values.
std::string YearAxisTitle(bool dated);
// The value axis: what the values measure, from the header's DataType, and their unit, from
// Unit ("1/100 mm" for widths without one): "Ring width [1/100 mm]", "Index", "Max density".
std::string ValueAxisTitle(const THeader& header);
// The title block of the graph list prints nothing for a text left at its placeholder
// ("Graph list", "- Subtitle -"): only what the user wrote appears on paper.
std::string GraphListTitleText(const std::string& text, const std::string& placeholder);

}  // namespace vesk
