// The printing component: pages to PDF, SVG and PNG through one drawing callback, true to scale
// inside the borders of the printer settings.
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "graphs/ExtPrinter.h"

namespace vesk::gui::test {
namespace {

// Fixture shared by the printer tests. Each test gets an A4 portrait printer, and a drawing
// callback that logs, for every call, the page index and the page rectangle it was handed.
class ExtPrinterTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    printer.Printer()->setPageSize(QPageSize(QPageSize::A4));
    printer.Printer()->setPageOrientation(QPageLayout::Portrait);
    // InitPrinter runs only after the page size and orientation are set, so the values it derives
    // come from a 210 x 297 mm sheet, as BordersComeFromTheSettingsAndShapeThePage expects.
    printer.InitPrinter();
  }
  // Each page: a 100 mm line 10 mm below the page origin and one short line per page index.
  TExtPrinter::TDrawPage draw = [this](QPainter& p, const QRectF& page, int index) {
    // Converts millimetres to device units: logical DPI over 25.4 mm per inch. At 96 dpi f is
    // about 3.78, so the 100 mm line spans about 378 units.
    double f = p.device()->logicalDpiX() / 25.4;
    pagesDrawn.push_back(index);
    pageRects.push_back(page);
    // A pen of width 0 is Qt's cosmetic pen, one device pixel wide at any scale, so the lines read
    // back from SVG are plain strokes.
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(QPointF(0, 10 * f), QPointF(100 * f, 10 * f));
    // Draws index + 1 upright ticks, 5 mm long, at x = 0, 1, … index mm. Page 2 gets three ticks,
    // so a file's tick count tells which page it holds.
    for (int i = 0; i <= index; ++i) p.drawLine(QPointF(i * f, 20 * f), QPointF(i * f, 25 * f));
  };
  TExtPrinter printer;
  std::vector<int> pagesDrawn;
  std::vector<QRectF> pageRects;
};

TEST_F(ExtPrinterTest, BordersComeFromTheSettingsAndShapeThePage) {
  // With top 20, bottom 15, left 10 and right 25, the usable page is 210 - 10 - 25 = 175 mm wide
  // and 297 - 20 - 15 = 262 mm high.
  Preferences().Printer = {20, 15, 10, 25};  // top, bottom, left, right
  printer.BordersFromSettings();
  EXPECT_EQ(printer.BorderLeft(), 10);
  EXPECT_EQ(printer.BorderRight(), 25);
  const TPrinterPageValues& v = printer.Values();
  EXPECT_EQ(v.FPaperWidthMM, 210);
  EXPECT_EQ(v.FPaperHeightMM, 297);
  EXPECT_EQ(v.FPageWidthMM, 175);
  EXPECT_EQ(v.FPageHeightMM, 262);
  EXPECT_EQ(printer.GetPageRect().topLeft(), QPoint(v.FPixelOffsetX, v.FPixelOffsetY));
  // At 500 mm the left border is wider than the 210 mm sheet, and the page width in pixels is
  // expected to stay at 0 rather than go negative.
  printer.SetBorderLeft(500);  // wider than the sheet
  EXPECT_EQ(printer.Values().FPageWidthPix, 0);
}

TEST_F(ExtPrinterTest, SvgPagesAreTrueToScaleInsideTheBorders) {
  Preferences().Printer = {20, 15, 10, 25};
  printer.BordersFromSettings();
  QString file = QString::fromStdString(Path("pages.svg"));
  QString error;
  ASSERT_TRUE(printer.ExportToFile(file, 3, draw, error)) << error.toStdString();
  EXPECT_EQ(pagesDrawn, (std::vector<int>{0, 1, 2}));
  // SVG output is one file per page, named with "-n" after the stem and counted from 1. The third
  // page is therefore pages-3.svg.
  QStringList names = TExtPrinter::ExportFileNames(file, 3);
  ASSERT_EQ(names.size(), 3);
  EXPECT_TRUE(names[2].endsWith("/pages-3.svg"));
  for (int page = 0; page < 3; ++page) {
    TSvgDrawing d = ReadSvgDrawing(names[page]);
    EXPECT_NEAR(d.WidthMM, 210, 0.1);
    EXPECT_NEAR(d.HeightMM, 297, 0.1);
    // Only the 100 mm line is expected here. first is its distance from the sheet's top edge, and
    // second is its length, both in millimetres.
    auto h = d.HorizontalLines(50);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].first, 20 + 10, 0.05);  // top border + 10 mm
    EXPECT_NEAR(h[0].second, 100, 0.05);
    EXPECT_EQ(d.VerticalLines(4).size(), static_cast<size_t>(page + 1));
    // The tick drawn at page x = 0 lands 10 mm from the sheet edge, so the page origin sits on the
    // left border.
    EXPECT_NEAR(d.VerticalLines(4).front().first, 10, 0.05);  // left border
  }
  // Converts the page width from SVG units back to millimetres. It must match the 175 mm left
  // between the borders.
  EXPECT_NEAR(pageRects[0].width() * 25.4 / TExtPrinter::kSvgResolution, 175, 0.1);
}

TEST_F(ExtPrinterTest, PdfHoldsEveryPagePngOneFilePerPage) {
  QString pdf = QString::fromStdString(Path("doc.pdf"));
  QString error;
  ASSERT_TRUE(printer.ExportToFile(pdf, 4, draw, error)) << error.toStdString();
  EXPECT_EQ(PdfPageCount(pdf), 4);
  // All four PDF pages go into one file, and no per-page files appear beside it.
  EXPECT_EQ(QDir(QString::fromStdString(Path(""))).entryList(QDir::Files), QStringList{"doc.pdf"});

  QString png = QString::fromStdString(Path("doc.png"));
  ASSERT_TRUE(printer.ExportToFile(png, 2, draw, error));
  QImage second(QString::fromStdString(Path("doc-2.png")));
  ASSERT_FALSE(second.isNull());
  // A PNG covers the whole sheet, so its width is 210 mm in pixels at kPngResolution, allowing 1
  // pixel for rounding.
  EXPECT_NEAR(second.width(), 210 / 25.4 * TExtPrinter::kPngResolution, 1);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("doc-3.png"))));
}

TEST_F(ExtPrinterTest, FailuresAreReportedAndLeaveTheOldFile) {
  QString error;
  EXPECT_FALSE(printer.ExportToFile(QString::fromStdString(Path("doc.bmp")), 1, draw, error));
  EXPECT_TRUE(error.contains(".pdf, .svg or .png")) << error.toStdString();
  // The directory "missing" does not exist, so opening the output fails and the error begins with
  // "Cannot write".
  EXPECT_FALSE(printer.ExportToFile(QString::fromStdString(Path("missing/doc.pdf")), 1, draw, error));
  EXPECT_TRUE(error.startsWith("Cannot write")) << error.toStdString();

  // A document without pages is refused and the file that was there stays.
  QString pdf = QString::fromStdString(Path("keep.pdf"));
  QFile old(pdf);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // Zero pages is refused before the file is touched. The old content stays, and the directory
  // listing shows no leftover files.
  EXPECT_FALSE(printer.ExportToFile(pdf, 0, draw, error));
  QFile kept(pdf);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
  EXPECT_EQ(QDir(QString::fromStdString(Path(""))).entryList(QDir::Files), QStringList{"keep.pdf"});
}

TEST_F(ExtPrinterTest, PrintWithoutPrintersOffersAPdfFile) {
  // The test needs the path taken when no printer exists, so it skips on machines that have one.
  if (TExtPrinter::HasPrinters()) GTEST_SKIP() << "this machine has printers";
  QString pdf = QString::fromStdString(Path("printed"));
  files.SaveAnswers.push_back({pdf, 1});
  // The last argument maps the chosen pages to the sheets to draw. Here each page is doubled, so
  // three pages give six sheets, drawn in the returned order.
  EXPECT_TRUE(printer.Print(nullptr, 3, 0, draw, [](const std::vector<int>& pages) {
    std::vector<int> sheets;
    for (int p : pages) sheets.insert(sheets.end(), {p, p});  // two sheets a page
    return sheets;
  }));
  EXPECT_EQ(PdfPageCount(pdf + ".pdf"), 6);
  EXPECT_EQ(pagesDrawn, (std::vector<int>{0, 0, 1, 1, 2, 2}));
  // Cancelled: nothing printed, no message.
  EXPECT_FALSE(printer.Print(nullptr, 3, 0, draw));
  EXPECT_TRUE(dialog.Messages.empty());
}

}  // namespace
}  // namespace vesk::gui::test
