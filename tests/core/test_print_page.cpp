// Page arithmetic of the printing component: borders in millimetres, page in printer pixels.
#include <gtest/gtest.h>

#include "graphs/PrintPage.h"

namespace vesk {
namespace {

TEST(PrintPage, BordersCutThePageOutOfTheSheet) {
  // A4 portrait at 600 dpi, the drawing surface starting 50/40 pixels into the sheet.
  TPrinterDevice a4{600, 600, 50, 40, 4960, 7016, 2};
  TPrinterPageValues v = ComputePageValues(a4, {25, 10, 25, 10});
  EXPECT_EQ(v.FPaperWidthMM, 210);
  EXPECT_EQ(v.FPaperHeightMM, 297);
  EXPECT_EQ(v.FPageWidthPix, 4960 - 1181);   // 50 mm = 1181.1 px
  EXPECT_EQ(v.FPageHeightPix, 7016 - 472);   // 20 mm = 472.4 px
  EXPECT_EQ(v.FPageWidthMM, 160);
  EXPECT_EQ(v.FPageHeightMM, 277);
  EXPECT_EQ(v.FPixelOffsetX, 591 - 50);      // 25 mm = 590.6 px
  EXPECT_EQ(v.FPixelOffsetY, 236 - 40);
  EXPECT_EQ(v.FColors, 2);

  // Without borders the page origin is the sheet corner, seen from the drawing surface.
  v = ComputePageValues({600, 600, 30, 30, 4960, 7016, 2}, {0, 0, 0, 0});
  EXPECT_EQ(v.FPageWidthPix, 4960);
  EXPECT_EQ(v.FPixelOffsetX, -30);
}

TEST(PrintPage, ExactInchBordersAndDegenerateDevices) {
  // Borders of 25.4 mm are not integers of the settings, so check the rule with the pixel
  // helpers: an inch is exactly the resolution.
  EXPECT_EQ(MMToPixels(25.4, 600), 600);
  EXPECT_EQ(PixelsToMM(4960 - 2 * 600, 600), 159);  // the 3760-pixel page

  // Borders wider than the sheet: an empty page, never a negative one.
  TPrinterPageValues v = ComputePageValues({300, 300, 0, 0, 2480, 3508, 1}, {150, 200, 150, 200});
  EXPECT_EQ(v.FPageWidthPix, 0);
  EXPECT_EQ(v.FPageHeightPix, 0);
  EXPECT_EQ(v.FPageWidthMM, 0);

  // No printer to ask: every value 0, nothing divides by zero.
  v = ComputePageValues({}, {15, 15, 15, 15});
  EXPECT_EQ(v.FPaperWidthMM, 0);
  EXPECT_EQ(v.FPageWidthPix, 0);
  EXPECT_EQ(v.FPageHeightMM, 0);
  EXPECT_EQ(v.FPixelOffsetX, 0);
}

TEST(PrintPage, ChosenPagesFollowTheDialog) {
  using P = std::vector<int32_t>;
  EXPECT_EQ(ChosenPages(prAllPages, 0, 0, 3, 1), (P{0, 1, 2}));
  EXPECT_EQ(ChosenPages(prSelection, 0, 0, 3, 1), (P{1}));
  EXPECT_EQ(ChosenPages(prSelection, 0, 0, 3, -1), P{});  // a window without a shown page
  EXPECT_EQ(ChosenPages(prPageNums, 2, 9, 4, 0), (P{1, 2, 3}));
  EXPECT_EQ(ChosenPages(prPageNums, 3, 2, 4, 0), P{});
}

TEST(PrintPage, FurtherPagesGetTheirNumberBeforeTheExtension) {
  struct Case {
    const char* file;
    int page;
    const char* expected;
  } cases[] = {
      {"plot.png", 0, "plot.png"},
      {"plot.png", 1, "plot-2.png"},
      {"out/plot.v1.svg", 2, "out/plot.v1-3.svg"},
      {"dir.d/plot", 1, "dir.d/plot-2"},
      {".hidden", 1, ".hidden-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageFileName(c.file, c.page), c.expected) << c.file;
}

}  // namespace
}  // namespace vesk
