// The graph list window: pages, scrolling, exports page by page.
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QScrollBar>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "graphs/ExtPrinter.h"
#include "graphs/VESKGraphs.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::gui::test {
namespace {

// Opens a graph list window on a stack the fixture owns. The window sits in a unique_ptr, so a
// test can close it and check the stack's lock count.
class GraphListTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    stack.Name = "Data stack 1";
    // Sets A4 portrait on the printer's QPrinter before any window opens.
    TExtPrinter printer;
    printer.Printer()->setPageSize(QPageSize(QPageSize::A4));
    printer.Printer()->setPageOrientation(QPageLayout::Portrait);
  }
  void TearDown() override {
    // The window is destroyed before the base teardown. Destroying it releases its lock on the
    // stack (see the end of PagesOfTheSelectedSetsAndTheStackInUse).
    form.reset();
    GuiTest::TearDown();
  }
  void AddSeries(int count, bool selected = true) {
    for (int n = 0; n < count; ++n) {
      PDataSet ds = NewDataSet(&stack, nullptr);
      // Keycodes count the whole stack, so a second call continues S8, S9 rather than starting
      // again at S1.
      ds->Keycode = "S" + std::to_string(stack.DataSets.Count());
      ds->Selected = selected;
      SetHeaderKeyCode(ds->Header, ds->Keycode);
      // Every series is 30 rings long. The start year restarts at 1900 on each call.
      SetLengthAndDateBegin(ds->Header, 30, 1900 + n);
      for (int i = 0; i < 30; ++i) {
        TDataValue v;
        // Because 37 and 50 share no factor, i = 0 … 29 give 30 different remainders below 50. The
        // values therefore lie between 100 and 149.
        v.Value = 100 + (i * 37) % 50;
        v.Count = 1;
        ds->Data.push_back(v);
      }
    }
  }
  void Open() {
    form = std::make_unique<TfrmVESKGraphs>(&stack, nullptr, 0);
    form->resize(400, 500);
    // The window is shown and pending events processed before LayOut, so the layout uses the
    // area's actual size.
    form->show();
    QApplication::processEvents();
    form->LayOut();
  }
  QString File(const std::string& name) const { return QString::fromStdString(Path(name)); }

  TDataStack stack;
  std::unique_ptr<TfrmVESKGraphs> form;
};

TEST_F(GraphListTest, PagesOfTheSelectedSetsAndTheStackInUse) {
  AddSeries(7);
  AddSeries(2, false);
  Open();
  EXPECT_EQ(form->windowTitle(), "VESKWin - Graph list [ Samples:Data stack 1 ]");
  EXPECT_EQ(stack.Locked, 1);
  EXPECT_EQ(form->SampleSets.size(), 7u);
  EXPECT_EQ(form->DefaultGraphsPerPage, 3);
  // Seven selected series at three graphs a page give 3 pages. The two unmarked series are left
  // out.
  EXPECT_EQ(form->DefaultMaxPages, 3);
  form->Area->repaint();
  EXPECT_EQ(form->StatusText(), "Page: 1/3");
  // Scrolling to the end shows the last page.
  form->ScrollBar->setValue(form->ScrollBar->maximum());
  form->Area->repaint();
  EXPECT_EQ(form->StatusText(), "Page: 3/3");
  // Scrolling covers the title plus seven chart heights, minus the height the area shows at once.
  EXPECT_EQ(form->ScrollBar->maximum(),
            form->DefaultTitleHeight + 7 * form->DefaultChartHeight - form->Area->height());

  // A changed selection shows after the window is prepared again.
  stack.DataSets[0]->Selected = false;
  form->Prepare();
  EXPECT_EQ(form->SampleSets.size(), 6u);
  // Six series at three a page give 2 pages.
  EXPECT_EQ(form->DefaultMaxPages, 2);
  form.reset();
  EXPECT_EQ(stack.Locked, 0);
}

TEST_F(GraphListTest, BitmapsOnePerPageShorterWithoutTitle) {
  AddSeries(7);
  Open();
  QString error;
  ASSERT_TRUE(form->ExportTo(File("pages.bmp"), error)) << error.toStdString();
  // Bitmap pages are numbered straight after the stem, with no dash: pages1.bmp, pages2.bmp, ….
  QImage first(File("pages1.bmp")), third(File("pages3.bmp"));
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(third.isNull());
  EXPECT_EQ(first.width(), form->Area->width());
  // A bitmap page is as wide as the drawing area and 1.5 times as high. With a 400 px area that is
  // 600 px.
  EXPECT_EQ(first.height(), qRound(1.5 * form->Area->width()));
  EXPECT_EQ(third.height(), first.height() - form->DefaultTitleHeight);  // title on page 1 only
  EXPECT_FALSE(QFileInfo::exists(File("pages4.bmp")));

  // "Export graphs ..." with the PDF entry and a name without extension.
  files.SaveAnswers.push_back({File("chosen"), 3});
  form->ActionExport->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Export graph");
  EXPECT_EQ(PdfPageCount(File("chosen.pdf")), 3);
  EXPECT_TRUE(dialog.Messages.empty());
}

// The toolkit's own save dialog: the type chosen decides the extension of a bare name.
TEST_F(GraphListTest, ChosenFileTypeDecidesTheFormatOfANameWithoutExtension) {
  AddSeries(4);
  Open();
  // Passing nullptr leaves the fake dialogs out, so the real QFileDialog opens and is driven by
  // the handler below.
  TFileDialogsScope toolkitDialogs{nullptr};
  WhenModal([this](QWidget* modal) {
    auto* dlg = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dlg, nullptr);
    // Takes the first filter whose text contains "PDF".
    const QString pdf = dlg->nameFilters().filter("PDF").value(0);
    ASSERT_FALSE(pdf.isEmpty());
    dlg->selectNameFilter(pdf);
    dlg->selectFile(File("typed"));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  form->ActionExport->trigger();
  // Four series at three a page give 2 PDF pages, and no bitmap is written under either name.
  EXPECT_EQ(PdfPageCount(File("typed.pdf")), 2);
  EXPECT_FALSE(QFileInfo::exists(File("typed.bmp")));
  EXPECT_FALSE(QFileInfo::exists(File("typed1.bmp")));
  EXPECT_TRUE(dialog.Messages.empty());

  // Every export dialog names its types this way; the rule itself, case by case.
  TFileDialogRequest request;
  // Filter indexes count from 1 over the pairs: 1 is bitmap, 2 is PDF, 3 is all files.
  request.Filter = "Windows Bitmap (*.bmp)|*.bmp|PDF document (*.pdf)|*.pdf|All files (*.*)|*.*";
  request.DefaultSuffix = "bmp";
  struct {
    const char* chosen;
    int filter;
    const char* written;
  } rows[] = {
      {"/a/pages", 2, "/a/pages.pdf"},   {"/a/pages", 1, "/a/pages.bmp"}, {"/a/pages.", 2, "/a/pages.pdf"},
      {"/a/pages.png", 2, "/a/pages.png"}, {"/a/pages", 3, "/a/pages.bmp"}, {"/a.b/pages", 2, "/a.b/pages.pdf"},
  };
  for (const auto& r : rows) {
    request.FilterIndex = r.filter;
    EXPECT_EQ(WithChosenTypeSuffix(r.chosen, request), r.written) << r.chosen << " " << r.filter;
  }
  request.DefaultSuffix.clear();  // the data stack's saves apply their own rule
  // With no DefaultSuffix a bare name comes back unchanged, even though filter 3 is still chosen.
  EXPECT_EQ(WithChosenTypeSuffix("/a/pages", request), "/a/pages");
}

// Axes that say what they show, a title block without placeholder texts, and a curve that
// stays inside its graph when the values go beyond the ordinate's fixed range.
TEST_F(GraphListTest, AxisTitlesEmptyPlaceholdersAndCurvesClippedToTheGraph) {
  AddSeries(2);
  // Only the second series gets this unit. The first keeps 1/100 mm, so both axis titles should
  // appear.
  SetHeaderValue(stack.DataSets[1]->Header, "Unit", "1/1000 mm");
  Preferences().GraphList.ViewDating = true;
  Open();
  QString error;
  ASSERT_TRUE(form->ExportTo(File("titles.svg"), error)) << error.toStdString();
  QStringList texts;
  for (const TSvgText& t : ReadSvgDrawing(File("titles.svg")).Texts) texts << t.Text;
  EXPECT_TRUE(texts.contains("Year"));
  EXPECT_TRUE(texts.contains("Ring width [1/100 mm]"));
  EXPECT_TRUE(texts.contains("Ring width [1/1000 mm]"));
  // Neither the window's name nor the subtitle placeholder is printed when no title has been set.
  EXPECT_FALSE(texts.contains("Graph list"));
  EXPECT_FALSE(texts.contains("- Subtitle -"));
  // Titles of the settings win; a title of the user's is printed.
  Preferences().GraphList.AbscissaLabel = "Calendar year";
  Preferences().GraphList.Title = "Tauber oaks";
  // Prepare is run again so the changed labels reach the drawing.
  form->Prepare();
  ASSERT_TRUE(form->ExportTo(File("own.svg"), error));
  texts.clear();
  for (const TSvgText& t : ReadSvgDrawing(File("own.svg")).Texts) texts << t.Text;
  EXPECT_TRUE(texts.contains("Calendar year"));
  EXPECT_TRUE(texts.contains("Tauber oaks"));
  EXPECT_FALSE(texts.contains("Year"));

  // Values 100 … 149 on an ordinate fixed at 0 … 120: the series (red) never above the top of
  // the value axis line (green).
  auto& g = Preferences().Graph;
  g.OrdinateRange = false;
  g.OrdinateLimitLow = 0;
  g.OrdinateLimitHigh = 120;
  g.OrdinateCenterTo = 0;
  auto& o = Preferences().GraphList;
  o.Ordinate = 1;
  // Colours are given with red in the low byte, so 0x0000FF draws red and 0x00FF00 draws green, as
  // isSeries and isAxis expect.
  o.SeriesColor = 0x0000FF;
  o.AxisColor = 0x00FF00;
  // The grid is hidden so its lines cannot be mistaken for the axis or the series.
  form->SetShowGrid(false);
  QImage image(600, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    form->DrawChart(painter, image.rect(), stack.DataSets[0], 3.0);
  }
  // Loose colour limits also accept antialiased edge pixels.
  auto isAxis = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
  auto isSeries = [](QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; };
  // The column with the most green pixels is taken to be the value axis. More than 100 such pixels
  // show it was found.
  int axisColumn = -1, most = 0;
  for (int x = 0; x < image.width(); ++x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += isAxis(image.pixelColor(x, y));
    if (n > most) most = n, axisColumn = x;
  }
  ASSERT_GT(most, 100);
  int top = 0;
  while (top < image.height() && !isAxis(image.pixelColor(axisColumn, top))) ++top;
  int above = 0, inside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = axisColumn + 1; x < image.width(); ++x)
      if (isSeries(image.pixelColor(x, y))) (y < top ? above : inside)++;
  EXPECT_GT(inside, 100);
  EXPECT_EQ(above, 0);
}

TEST_F(GraphListTest, NoSelectedSetGivesOnePageWithTheTitle) {
  AddSeries(2, false);
  Open();
  // Even with no marked series there is one page, carrying the title.
  EXPECT_EQ(form->DefaultMaxPages, 1);
  QString error;
  ASSERT_TRUE(form->ExportTo(File("empty.bmp"), error));
  EXPECT_TRUE(QFileInfo::exists(File("empty1.bmp")));
  EXPECT_FALSE(QFileInfo::exists(File("empty2.bmp")));
  ASSERT_TRUE(form->ExportTo(File("empty.pdf"), error));
  EXPECT_EQ(PdfPageCount(File("empty.pdf")), 1);
}

// Through the printing path the layout follows the printer's page: modes and titles decide the
// number of pages.
TEST_F(GraphListTest, PrintedPagesFollowTheMode) {
  AddSeries(7);
  struct Case {
    int mode, perPage, heightPercent, printTitle, pages;
  } cases[] = {{0, 3, 20, 0, 3}, {0, 7, 20, 1, 1}, {1, 3, 25, 2, 2}, {1, 3, 10, 1, 1}};
  for (const Case& c : cases) {
    TGraphListOptions& o = Preferences().GraphList;
    o.GraphMode = c.mode;
    o.GraphsPerPage = c.perPage;
    o.GraphsHeight = c.heightPercent;
    o.PrintTitle = c.printTitle;
    // A new window is built on each pass, so its layout uses that case's settings.
    Open();
    QString pdf = File("list.pdf"), png = File("list.png");
    QString error;
    ASSERT_TRUE(form->ExportTo(pdf, error)) << error.toStdString();
    EXPECT_EQ(PdfPageCount(pdf), c.pages) << "mode " << c.mode << " per page " << c.perPage;
    ASSERT_TRUE(form->ExportTo(png, error));
    QStringList names = form->ExportFileNames(png);
    EXPECT_EQ(names.size(), c.pages);
    for (const QString& name : names) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    // Removes the PNG pages so the next case cannot count files left by this one.
    for (const QString& name : names) QFile::remove(name);
  }
}

TEST_F(GraphListTest, ViewsAndGridFollowTheSettingsAndTheActions) {
  Preferences().GraphList.ViewDating = true;
  Preferences().GraphList.ShowGrid = false;
  AddSeries(1);
  Open();
  EXPECT_TRUE(form->ViewDating);
  EXPECT_TRUE(form->ActionViewDating->isChecked());
  EXPECT_FALSE(form->ActionShowHideGrid->isChecked());
  // Choosing the index view clears the dating view and unchecks its action.
  form->ActionViewIndex->trigger();
  EXPECT_FALSE(form->ViewDating);
  EXPECT_FALSE(form->ActionViewDating->isChecked());
  form->ActionShowHideGrid->trigger();
  EXPECT_TRUE(form->ShowGrid);
}

// The data stack window opens both windows on its stack.
TEST_F(MainFormTest, DataStackWindowOpensGraphListAndStandardPlot) {
  dialog.Messages.clear();  // the first-start warning
  // Each opened window adds one to the stack's lock count, so two windows give 2.
  Window(0)->ActionGraphList->trigger();
  Window(0)->ActionStandardPlot->trigger();
  QStringList titles;
  for (QMdiSubWindow* sub : form->MdiArea()->subWindowList()) titles << sub->widget()->windowTitle();
  EXPECT_TRUE(titles.contains("VESKWin - Graph list [ Samples:Data stack 1 ]"));
  EXPECT_TRUE(titles.contains("VESKWin - Standard plot [Data stack 1]"));
  EXPECT_EQ(Stack(0)->Locked, 2);
  EXPECT_TRUE(dialog.Messages.empty());
}

}  // namespace
}  // namespace vesk::gui::test
