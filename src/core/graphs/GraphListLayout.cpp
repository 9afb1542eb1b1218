/*
 * Turns the graph list options and page size into a page layout, then answers per-page questions
 * from it: title blocks, charts per page, on-screen height and bitmap size. GraphListLayout runs
 * first; the page, chart-count and total-height functions read its result. The rest are
 * independent helpers for chart proportion, axis ranges, ticks, labels and titles.
 */
#include "graphs/GraphListLayout.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {
// std::nearbyint rounds ties to even in the default rounding mode, so 2.5 gives 2.
int32_t RoundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

TGraphListLayout GraphListLayout(int32_t pageHeight, int32_t titleHeight, int32_t setCount,
                                 bool hasStack, const TGraphListOptions& options) {
  TGraphListLayout l;
  l.TitleHeight = titleHeight;
  l.UsableHeight = options.PrintTitle == 2 ? pageHeight : pageHeight - titleHeight;
  // Mode 1 fixes the chart height as a page percentage and derives the count: page 1000, title 100
  // and GraphsHeight 25 give charts 250 high, so 900 / 250 = 3 per page.
  if (options.GraphMode == 1) {
    l.ChartHeight = std::max(pageHeight * options.GraphsHeight / 100, 10);
    l.GraphsPerPage = std::max(l.UsableHeight / l.ChartHeight, 1);
  } else {
    l.GraphsPerPage = std::max(options.GraphsPerPage, 1);
    l.ChartHeight = std::max(l.UsableHeight / l.GraphsPerPage, 10);
  }
  // Ceiling division: 7 sets at 3 per page give 3 pages.
  l.Pages = hasStack ? std::max((setCount + l.GraphsPerPage - 1) / l.GraphsPerPage, 1) : 1;
  return l;
}

bool GraphListPageHasTitle(int32_t page, int32_t printTitle) {
  return printTitle == 1 || (printTitle == 0 && page == 1);
}

int32_t GraphListChartsOnPage(const TGraphListLayout& layout, int32_t page, int32_t setCount) {
  int32_t first = (page - 1) * layout.GraphsPerPage;
  // The clamp caps a page at GraphsPerPage and yields 0 past the last page: with 7 sets at 3 per
  // page, page 3 holds 1.
  return std::clamp(setCount - first, 0, layout.GraphsPerPage);
}

int32_t GraphListTotalHeight(const TGraphListLayout& layout, int32_t printTitle, int32_t setCount) {
  int32_t charts = layout.ChartHeight * setCount;
  // The title blocks counted here are one per page, none, or only the first page's, matching
  // GraphListPageHasTitle.
  switch (printTitle) {
    case 1: return layout.TitleHeight * layout.Pages + charts;
    case 2: return charts;
    default: return layout.TitleHeight + charts;
  }
}

int32_t GraphListBitmapHeight(int32_t width, bool hasTitle, int32_t titleHeight) {
  int32_t full = RoundToInt(1.5 * std::max(width, 1));
  return hasTitle ? full : std::max(full - titleHeight, 1);
}

std::string GraphListPageFileName(const std::string& fileName, int32_t page) {
  size_t slash = fileName.find_last_of("/\\");
  size_t dot = fileName.rfind('.');
  // A dot before the last slash or backslash belongs to a folder, so nothing is cut: "out.d/pages"
  // and page 2 give "out.d/pages2.bmp".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = fileName.size();
  return fileName.substr(0, dot) + std::to_string(page) + ".bmp";
}

TChartRect GraphListChartRect(const TChartRect& rect, bool fixedScale, double factor, bool center) {
  if (!fixedScale) return rect;
  factor = std::max(factor, 0.001);
  TChartRect chart = rect;
  // Width follows from height; if that is too wide, width is capped and height follows instead. A
  // 400 × 300 rect with factor 2 gives 400 × 200, and centring moves it 50 down.
  chart.Width = RoundToInt(rect.Height * factor);
  if (chart.Width > rect.Width) {
    chart.Width = rect.Width;
    chart.Height = RoundToInt(rect.Width / factor);
  }
  if (center) {
    chart.Left = rect.Left + (rect.Width - chart.Width) / 2;
    chart.Top = rect.Top + (rect.Height - chart.Height) / 2;
  }
  return chart;
}

TGraphListAxisRange GraphListAxisRange(bool useSettings, double dataMin, double dataMax, bool fitted,
                              int32_t size, int32_t low, int32_t high, int32_t centerTo,
                              bool logarithmic) {
  TGraphListAxisRange r;
  r.Logarithmic = useSettings && logarithmic;
  if (!useSettings) return r;
  r.Automatic = false;
  double centre = (dataMin + dataMax) / 2;
  if (fitted) {
    // Data 0..100 at size 80 gives half 62.5 and the range [-12.5, 112.5], so the data fills 80
    // percent of the axis.
    double half = (dataMax - dataMin) * 50 / std::max(size, 1);
    r.Low = centre - half;
    r.High = centre + half;
  } else {
    r.Low = low;
    r.High = std::max(high, low + 1);
    if (centerTo == 1 || centerTo == 2) {
      double half = (r.High - r.Low) / 2;
      r.Low = centre - half;
      r.High = centre + half;
    }
  }
  // std::trunc counts any width below 1 as empty, so [5, 5.6] becomes [5, 6].
  if (std::trunc(r.High - r.Low) <= 0) r.High = r.Low + 1;
  if (r.Logarithmic) {
    r.Low = std::max(r.Low, 1.0);
    r.High = std::max(r.High, 2.0);
    if (r.High <= r.Low) r.High = r.Low * 2;
  }
  return r;
}

std::vector<double> LinearTicks(double low, double high, int32_t maxTicks) {
  std::vector<double> ticks;
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  maxTicks = std::max(maxTicks, 2);
  // The step is the smallest 1, 2, 5 or 10 times a power of ten not below raw, so the ticks never
  // exceed maxTicks. For 0..97 with 6 ticks, raw is 19.4 and the step is 20, giving 0, 20, 40, 60,
  // 80.
  double raw = (high - low) / (maxTicks - 1);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  // The tolerances keep ends that rounding puts just off a step, and a value left near zero by
  // repeated addition is written as 0.
  for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  return ticks;
}

std::vector<double> LogTicks(double low, double high) {
  std::vector<double> ticks;
  if (!(low > 0) || !(high > low)) return ticks;
  int first = static_cast<int>(std::floor(std::log10(low))), last = static_cast<int>(std::ceil(std::log10(high)));
  // Steps 2 and 5 appear only within two decades by floor and ceiling exponents: 3..80 gives 5,
  // 10, 20, 50, while 3..800 gives 10, 100.
  bool fine = last - first <= 2;
  for (int e = first; e <= last; ++e)
    for (double m : {1.0, 2.0, 5.0}) {
      if (m != 1.0 && !fine) continue;
      double v = m * std::pow(10.0, e);
      if (v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9)) ticks.push_back(v);
    }
  return ticks;
}

std::string FormatAxisValue(double value) {
  std::string text = sformat("%.3f", value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string YearAxisTitle(bool dated) { return dated ? "Year" : "Ring"; }

std::string ValueAxisTitle(const THeader& header) {
  const std::string type = trim(GetHeaderValue(header, "DataType"));
  const std::string unit = trim(GetHeaderValue(header, "Unit"));
  struct TKind {
    const char* DataType;
    const char* Title;
  };
  // Widths are in a length unit even when the header does not say which.
  static const TKind widths[] = {{"", "Ring width"},
                                 {"Ringwidth", "Ring width"},
                                 {"EarlyLateWood", "Ring width"},
                                 {"Earlywood", "Earlywood width"},
                                 {"Latewood", "Latewood width"},
                                 {"Weight of ringwidth", "Weight of ring width"}};
  // Width types show their unit, or "1/100 mm" when Unit is empty. "Index" shows no unit. Any
  // other type shows itself with the unit in brackets, or alone.
  for (const TKind& k : widths)
    if (iequals(type, k.DataType)) return std::string(k.Title) + " [" + (unit.empty() ? "1/100 mm" : unit) + "]";
  if (iequals(type, "Index")) return "Index";
  return unit.empty() ? type : type + " [" + unit + "]";
}

std::string GraphListTitleText(const std::string& text, const std::string& placeholder) {
  return text == placeholder ? std::string() : text;
}

}  // namespace vesk
