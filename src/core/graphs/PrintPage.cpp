/*
 * Turns what a printer reports in pixels into sheet and page sizes in millimetres and pixels,
 * picks the zero-based pages a print range covers, and names the files of a multi-page export.
 * ComputePageValues copies the device values and derives the rest from them and the borders, using
 * the two conversion helpers. ChosenPages and PageFileName each stand alone.
 */
#include "graphs/PrintPage.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
constexpr double kMMPerInch = 25.4;

int32_t RoundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
}  // namespace

int32_t PixelsToMM(double pixels, int32_t dpi) {
  // A resolution of 0 (no printer queried) gives 0 instead of dividing by zero; e.g. 2480 px at
  // 300 dpi is 2480 × 25.4 / 300 = 209.97, so 210 mm.
  return dpi == 0 ? 0 : RoundToInt(pixels * kMMPerInch / dpi);
}

int32_t MMToPixels(double mm, int32_t dpi) { return RoundToInt(mm * dpi / kMMPerInch); }

TPrinterPageValues ComputePageValues(const TPrinterDevice& device, const TPageBorders& borders) {
  TPrinterPageValues v;
  v.FPrinterPageResolutionXDPI = device.ResolutionXDPI;
  v.FPrinterPageResolutionYDPI = device.ResolutionYDPI;
  v.FPrinterPageOffsetXPix = device.PageOffsetXPix;
  v.FPrinterPageOffsetYPix = device.PageOffsetYPix;
  v.FPaperWidthPix = device.PaperWidthPix;
  v.FPaperHeightPix = device.PaperHeightPix;
  v.FColors = device.Colors;
  const int32_t dx = device.ResolutionXDPI, dy = device.ResolutionYDPI;
  v.FPaperWidthMM = PixelsToMM(device.PaperWidthPix, dx);
  v.FPaperHeightMM = PixelsToMM(device.PaperHeightPix, dy);
  // The borders become unrounded pixels and only the difference is rounded. E.g. 2480 px with 10 +
  // 10 mm at 300 dpi gives 2480 − 236.22 = 2243.78, so 2244; borders wider than the sheet give 0.
  v.FPageWidthPix = std::max(
      0, RoundToInt(device.PaperWidthPix - (borders.Left + borders.Right) * dx / kMMPerInch));
  v.FPageHeightPix = std::max(
      0, RoundToInt(device.PaperHeightPix - (borders.Top + borders.Bottom) * dy / kMMPerInch));
  v.FPageWidthMM = PixelsToMM(v.FPageWidthPix, dx);
  v.FPageHeightMM = PixelsToMM(v.FPageHeightPix, dy);
  // E.g. a 10 mm left border at 300 dpi is 118 px, and with a device offset of 50 the origin lies
  // at 68.
  v.FPixelOffsetX = MMToPixels(borders.Left, dx) - device.PageOffsetXPix;
  v.FPixelOffsetY = MMToPixels(borders.Top, dy) - device.PageOffsetYPix;
  return v;
}

std::vector<int32_t> ChosenPages(TPrintRange range, int32_t fromPage, int32_t toPage,
                                 int32_t pageCount, int32_t shownPage) {
  std::vector<int32_t> pages;
  switch (range) {
    case prAllPages:
      for (int32_t p = 0; p < pageCount; ++p) pages.push_back(p);
      break;
    case prSelection:
      if (shownPage >= 0 && shownPage < pageCount) pages.push_back(shownPage);
      break;
    case prPageNums:
      // A from-page below 1 starts at 1, and a to-page beyond the document stops at pageCount.
      // From greater than to gives no pages, and each number is shifted to count from 0.
      for (int32_t p = std::max(fromPage, 1); p <= std::min(toPage, pageCount); ++p)
        pages.push_back(p - 1);
      break;
  }
  return pages;
}

std::string PageFileName(const std::string& fileName, int32_t pageIndex) {
  if (pageIndex <= 0) return fileName;
  size_t slash = fileName.find_last_of("/\\");
  size_t dot = fileName.rfind('.');
  // A dot is not an extension when there is none, when it lies in a directory part, or when the
  // file name starts with it. The number then goes at the end: "dir/.cfg" page 1 gives
  // "dir/.cfg-2", and "dir/plot.png" gives "dir/plot-2.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    dot = fileName.size();
  return fileName.substr(0, dot) + "-" + std::to_string(pageIndex + 1) + fileName.substr(dot);
}

}  // namespace vesk
