// The standard plot window: options applied, pages, and paper that is true to scale.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QCheckBox>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "graphs/ExtPrinter.h"
#include "graphs/VESKStandardPlotForm.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/FloatSpinEdit.h"

namespace vesk::gui::test {
namespace {

// Each test gets a stack named "Data stack 1" and A4 portrait paper; the sheet counts checked
// below assume sheets 210 mm wide, which is A4 in portrait.
class StandardPlotTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    stack.Name = "Data stack 1";
    TExtPrinter printer;
    printer.Printer()->setPageSize(QPageSize(QPageSize::A4));
    printer.Printer()->setPageOrientation(QPageLayout::Portrait);
  }
  void TearDown() override {
    // The form is destroyed before the base fixture tears down, so it gives up its lock on the
    // stack first; the first test shows Locked dropping back to 0 when the form goes.
    form.reset();
    GuiTest::TearDown();
  }
  // Adds a dated series whose values cycle through value, value+1 … value+6 (100 to 106 by
  // default), each with a count of 1. The keycode goes both on the data set and into its header.
  PDataSet AddSeries(const std::string& keycode, int length, int dateBegin, int value = 100) {
    PDataSet ds = NewDataSet(&stack, nullptr);
    ds->Keycode = keycode;
    SetHeaderKeyCode(ds->Header, keycode);
    SetLengthAndDateBegin(ds->Header, length, dateBegin);
    SetDated(ds->Header, true);
    for (int i = 0; i < length; ++i) {
      TDataValue v;
      v.Value = value + i % 7;
      v.Count = 1;
      ds->Data.push_back(v);
    }
    return ds;
  }
  // Assigning to the unique_ptr destroys any form opened before, so calling this again in a loop
  // re-reads the current preferences.
  void Open() { form = std::make_unique<TfrmVESKStandardPlotForm>(&stack); }
  QString File(const std::string& name) const { return QString::fromStdString(Path(name)); }

  TDataStack stack;
  std::unique_ptr<TfrmVESKStandardPlotForm> form;
};

TEST_F(StandardPlotTest, OpensOnTheSelectedDataSetsAndKeepsTheStackInUse) {
  // B is unselected, so only A and C reach the form's list, and each of them makes one page:
  // 0001/0002.
  AddSeries("A", 125, 1853);
  AddSeries("B", 40, 1900)->Selected = false;
  AddSeries("C", 60, 1920);
  Open();
  EXPECT_EQ(form->windowTitle(), "VESKWin - Standard plot [Data stack 1]");
  EXPECT_EQ(stack.Locked, 1);
  ASSERT_EQ(form->DataSetList.size(), 2u);
  EXPECT_EQ(form->DataSetList[1]->Keycode, "C");
  EXPECT_EQ(form->PageLabel->text(), "0001/0002");
  form.reset();
  EXPECT_EQ(stack.Locked, 0);
}

// Three series of 50 rings begin in 1900, 1910 and 1920. With the options in place before Apply,
// each takes a page of its own.
TEST_F(StandardPlotTest, ApplyStoresTheOptionsAndLaysOutAgain) {
  for (int i = 0; i < 3; ++i) AddSeries("S" + std::to_string(i), 50, 1900 + 10 * i);
  Open();
  EXPECT_EQ(form->PageLabel->text(), "0001/0003");
  // The scroll bar counts pages from 1, while CurrentPage counts from 0, so value 3 is page index
  // 2.
  form->PageScrollBar->setValue(3);
  EXPECT_EQ(form->PageLabel->text(), "0003/0003");
  EXPECT_EQ(form->CurrentPage(), 2);

  form->CurvePlot->setCurrentIndex(2);
  form->GraphsAtPage->setValue(3);
  form->OrdinateLogarithmic->setChecked(true);
  form->OrdinateMinimum->setValue(0);
  form->GraphHeight->SetValue(120);
  form->AbscissaDated->setChecked(true);
  form->Title->setText("Site A");
  form->OrdinateHelpLines->setFocus();
  // The cursor goes to the end so the keys append to the text already there. The result shows the
  // field held 100, and of "20,5x0" only the x is dropped.
  form->OrdinateHelpLines->end(false);
  for (QChar c : QString("20,5x0"))  // the letter is not accepted
    Key(form->OrdinateHelpLines, c.isDigit() ? Qt::Key_0 + c.digitValue() : c == ',' ? Qt::Key_Comma : Qt::Key_X, c);
  EXPECT_EQ(form->OrdinateHelpLines->text(), "10020,50");
  form->ApplyButton->click();

  const TStandardPlotOptions& o = Preferences().StandardPlot;
  // Apply raised the minimum from 0 to 1 in the widget itself, not only in the stored options.
  EXPECT_EQ(form->OrdinateMinimum->value(), 1);  // a logarithmic axis starts at 1 at least
  EXPECT_EQ(o.OrdinateMinimum, 1);
  EXPECT_EQ(o.CurvePlot, 2);
  EXPECT_EQ(o.GraphsAtPage, 3);
  EXPECT_DOUBLE_EQ(o.GraphHeight, 120);
  EXPECT_TRUE(o.AbscissaDated);
  EXPECT_EQ(o.Title, "Site A");
  EXPECT_EQ(o.OrdinateHelpLines, "10020,50");
  EXPECT_EQ(form->PageLabel->text(), "0001/0001");  // all in one page now
  // The shared axis runs from the earliest begin, 1900, to 1970. The latest series, begun in 1920
  // with 50 rings, ends in 1969.
  EXPECT_EQ(form->PageAxis(0).FirstYear, 1900);
  EXPECT_EQ(form->PageAxis(0).LastYear, 1970);
}

// Every sheet of every page goes into the file; pictures one file a sheet.
TEST_F(StandardPlotTest, ExportPrintsEverySheetOfEveryPage) {
  Preferences().StandardPlot.AbscissaDated = true;
  AddSeries("LONG", 125, 1853);  // 680 mm: 4 sheets of 210 mm
  AddSeries("SHORT", 20, 1900);  // 30 + 100 mm: 1 sheet
  // mode is the CurvePlot option and sheets is the expected PDF page count. In mode 0 the two
  // series take sheets of their own (4 + 1). In modes 1 and 2 they fit on the 4 sheets of the
  // longer series.
  struct Case {
    int mode;
    int sheets;
  } cases[] = {{0, 4 + 1}, {1, 4}, {2, 4}};
  for (const Case& c : cases) {
    Preferences().StandardPlot.CurvePlot = c.mode;
    Open();
    QString error;
    QString pdf = File("plot" + std::to_string(c.mode) + ".pdf");
    ASSERT_TRUE(form->ExportTo(pdf, error)) << error.toStdString();
    EXPECT_EQ(PdfPageCount(pdf), c.sheets) << "mode " << c.mode;
    QString svg = File("plot" + std::to_string(c.mode) + ".svg");
    ASSERT_TRUE(form->ExportTo(svg, error)) << error.toStdString();
    // One file is written for each sheet. The name for one sheet more must not exist, so no extra
    // sheet was written.
    QStringList names = TExtPrinter::ExportFileNames(svg, c.sheets);
    for (const QString& name : names) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(TExtPrinter::ExportFileNames(svg, c.sheets + 1).last()));
  }
}

TEST_F(StandardPlotTest, PrintWithoutPrinterWritesEverySheetIntoAPdfFile) {
  // With a printer present, Print would go to it rather than to a file, so the test only runs
  // without printers.
  if (TExtPrinter::HasPrinters()) GTEST_SKIP() << "this machine has printers";
  Preferences().StandardPlot.AbscissaDated = true;
  AddSeries("LONG", 125, 1853);
  AddSeries("SHORT", 20, 1900);
  Open();
  // Queued answer to the save dialog that Print opens when there is no printer.
  files.SaveAnswers.push_back({File("printed.pdf"), 1});
  form->ActionPrint->trigger();
  // These are the same 4 + 1 sheets that exporting gives these two series in mode 0.
  EXPECT_EQ(PdfPageCount(File("printed.pdf")), 5);
  EXPECT_TRUE(dialog.Messages.empty());
}

TEST_F(StandardPlotTest, HelpLinesInsideTheRangeOnly) {
  TStandardPlotOptions& o = Preferences().StandardPlot;
  o.CurvePlot = 1;
  // The x is not a number and 2000 lies above the axis maximum, so neither may draw a line.
  o.OrdinateHelpLines = "20,50,x,2000";
  AddSeries("A", 20, 1900);
  Open();
  QString error;
  ASSERT_TRUE(form->ExportTo(File("help.svg"), error));
  TSvgDrawing d = ReadSvgDrawing(File("help.svg"));
  // Bottom line, top line and the lines at 20 and 50 (2000 lies above the maximum 1000).
  auto lines = d.HorizontalLines(30);
  ASSERT_EQ(lines.size(), 4u);
  std::vector<double> ys;
  for (auto& l : lines) ys.push_back(l.first);
  std::sort(ys.begin(), ys.end());
  // SVG y grows downward, so the largest y is the bottom line of the graph.
  double bottom = ys[3];
  EXPECT_NEAR(bottom - ys[0], o.GraphHeight, 0.1);
  // The axis spans two decades, 10 to 1000, so 20 sits log10(20/10) / 2 ≈ 0.151 of the height
  // above the bottom line.
  EXPECT_NEAR(bottom - ys[2], o.GraphHeight * std::log10(2) / 2, 0.1);  // 20 on 10 … 1000
  EXPECT_NEAR(bottom - ys[1], o.GraphHeight * std::log10(5) / 2, 0.1);  // 50
  std::vector<QString> texts;
  for (auto& t : d.Texts) texts.push_back(t.Text);
  // A help line drawn inside the range has its value as a label; the one left out has none.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "20"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "2000"), texts.end());
}

// Printed through the PDF path: ticks 5 mm apart, the graph as high as set, a 619-year
// chronology on as many sheets as its length needs.
TEST_F(StandardPlotTest, PdfIsTrueToScale) {
  TStandardPlotOptions& o = Preferences().StandardPlot;
  o.AbscissaDated = true;
  o.GraphHeight = 200;
  o.OrdinateHelpLines = "";
  // The Tucson chronology file loads as exactly one data set.
  ASSERT_EQ(LoadFile(SharedData("tucson/Tucson1.crn"), &stack, FormatOfExtension("x.crn")), 1);
  Open();
  TPlotYearAxis axis = form->PageAxis(0);
  EXPECT_EQ(axis.FirstYear, 1370);
  EXPECT_EQ(axis.LastYear, 1990);
  // 3130 mm is the 620 years from 1370 to 1990 at 5 mm each, which makes 3100 mm, plus 30 mm.
  EXPECT_DOUBLE_EQ(axis.PlotWidthMM, 3130);
  QString pdf = File("chrono.pdf");
  QString error;
  ASSERT_TRUE(form->ExportTo(pdf, error)) << error.toStdString();
  std::vector<std::vector<QLineF>> pages = PdfPageLines(pdf);
  // 3130 / 210 = 14.9 sheets, so 15 sheets are needed.
  ASSERT_EQ(pages.size(), 15u);  // trunc(3130 / 210) + 1

  // First sheet: the long ticks and the short marks along the bottom line.
  std::vector<double> ticks;
  double longTick = 0;
  // Vertical lines longer than 1.5 mm count as ticks. The longest of them is kept separately as
  // the long tick.
  for (const QLineF& l : pages[0])
    if (std::abs(l.dx()) < 1e-6 && l.length() > 1.5) {
      ticks.push_back(l.x1());
      longTick = std::max(longTick, l.length());
    }
  std::sort(ticks.begin(), ticks.end());
  // x positions closer than 0.01 mm are merged, so several lines at one position count once.
  ticks.erase(std::unique(ticks.begin(), ticks.end(),
                          [](double a, double b) { return std::abs(a - b) < 0.01; }),
              ticks.end());
  ASSERT_GT(ticks.size(), 30u);
  EXPECT_NEAR(ticks.front(), 15 + 15, 0.2);  // printer border + plot border
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 5, 0.2);
  // The longest vertical line runs the full 200 mm graph height and reaches 3 mm past it at both
  // ends.
  EXPECT_NEAR(longTick, 200 + 2 * 3, 0.2);
  double top = 1e9, bottom = -1e9;
  for (const QLineF& l : pages[0])
    if (std::abs(l.dy()) < 1e-6 && l.length() > 100) {
      top = std::min(top, l.y1());
      bottom = std::max(bottom, l.y1());
    }
  EXPECT_NEAR(bottom - top, 200, 0.2);

  // The next sheet continues where the paper of the first ends.
  std::vector<double> next;
  for (const QLineF& l : pages[1])
    if (std::abs(l.dx()) < 1e-6 && l.length() > 1.5) next.push_back(l.x1());
  std::sort(next.begin(), next.end());
  ASSERT_FALSE(next.empty());
  // Each sheet starts its coordinates afresh. Adding the 210 mm of the first sheet maps the second
  // sheet's first tick back onto the first sheet's scale, where it must fall on the 5 mm grid that
  // starts at the first tick.
  EXPECT_NEAR(std::fmod(next.front() + 210 - ticks.front(), 5.0), 0, 0.2);
}

}  // namespace
}  // namespace vesk::gui::test
