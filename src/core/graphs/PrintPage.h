// Page arithmetic of the printing component: the sheet of the printer, the borders in
// millimetres and the page inside them, in printer pixels. No toolkit here, so that the rules
// can be tested without a printer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// What the printer reports about itself. All 0 when no printer can be queried.
struct TPrinterDevice {
  int32_t ResolutionXDPI = 0;
  int32_t ResolutionYDPI = 0;
  int32_t PageOffsetXPix = 0;  // where the drawing surface's origin lies on the sheet
  int32_t PageOffsetYPix = 0;
  int32_t PaperWidthPix = 0;   // the whole sheet
  int32_t PaperHeightPix = 0;
  int32_t Colors = 0;
};

// Borders in millimetres, from the printer settings.
struct TPageBorders {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// The measured values of the printing component.
struct TPrinterPageValues {
  int32_t FPrinterPageResolutionXDPI = 0;
  int32_t FPrinterPageResolutionYDPI = 0;
  int32_t FPrinterPageOffsetXPix = 0;
  int32_t FPrinterPageOffsetYPix = 0;
  int32_t FPaperWidthPix = 0;
  int32_t FPaperHeightPix = 0;
  int32_t FPaperWidthMM = 0;
  int32_t FPaperHeightMM = 0;
  int32_t FPageWidthPix = 0;   // inside the borders
  int32_t FPageHeightPix = 0;
  int32_t FPageWidthMM = 0;
  int32_t FPageHeightMM = 0;
  int32_t FPixelOffsetX = 0;   // device position of the page origin
  int32_t FPixelOffsetY = 0;
  int32_t FColors = 0;
};

// Pixels to millimetres and back at a resolution, rounded to the nearest integer (0 without
// resolution).
int32_t PixelsToMM(double pixels, int32_t dpi);
int32_t MMToPixels(double mm, int32_t dpi);

// The sheet and page values of a printer with borders: sheet in mm = round(px × 25.4 / dpi);
// page = sheet minus both borders (0 when the borders are wider than the sheet); the page
// origin lies at the top-left border, less the device's own offset.
TPrinterPageValues ComputePageValues(const TPrinterDevice& device, const TPageBorders& borders);

// The pages a print dialog's choice prints, from 0: every page of `pageCount`; the shown page
// (`shownPage`, from 0; none when it is negative or outside); or pages from..to (from 1,
// clipped to the document).
enum TPrintRange { prAllPages, prSelection, prPageNums };
std::vector<int32_t> ChosenPages(TPrintRange range, int32_t fromPage, int32_t toPage,
                                 int32_t pageCount, int32_t shownPage);

// The file a page of a multi-page picture export goes to: page 0 the name itself, page 1
// "name-2.ext", page 2 "name-3.ext" … (the number before the last extension of the file name).
std::string PageFileName(const std::string& fileName, int32_t pageIndex);

}  // namespace vesk
