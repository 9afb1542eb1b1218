// The graphs of the chronology statistics: opened beside their tables, drawn from them,
// exported page by page; and the table window's text cells.
#include <QFileInfo>
#include <QImage>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "base/Text.h"
#include "formats/VESKFileFormats.h"
#include "graphs/ExtPrinter.h"
#include "graphs/VESKStatisticsGraphs.h"
#include "math/VESKMathFunctions.h"
#include "math/VESKResultForms.h"

namespace vesk::gui::test {
namespace {

// Sets up the main form with A4 portrait paper. It clears the warning the first start shows, so
// later checks on dialog messages see only what the test itself caused.
class StatisticsGraphTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    TExtPrinter printer;
    printer.Printer()->setPageSize(QPageSize(QPageSize::A4));
    printer.Printer()->setPageOrientation(QPageLayout::Portrait);
    dialog.Messages.clear();  // the first-start warning
  }
  // The operation's result on every series of ca533, with the catalogue's parameters.
  TOperationResult Run(int32_t id) {
    // ca533 is read with format 2 into the fixture's own stack, and must yield more than 5 series.
    EXPECT_GT(LoadFile(SharedData("tucson/ca533.rwl"), &site, 2), 5);
    TIntegerArray all;
    for (int32_t i = 0; i < site.DataSets.Count(); ++i) all.push_back(i);
    // The catalogue's parameters are copied, so the run works on its own copy.
    TVESKMathFunctionParams params = *FindMathFunction(id).Params;
    TOperationResult result;
    EXPECT_TRUE(RunMathOperation(id, &site, all, nullptr, {}, &params, result, nullptr, {}, nullptr, {}));
    return result;
  }
  QString File(const char* name) const { return QString::fromStdString(Path(name)); }

  TDataStack site;
};

TEST_F(StatisticsGraphTest, TablesThatAreDrawnOpenTheirGraphBesideThem) {
  TOperationResult result = Run(1523);
  ASSERT_TRUE(result.Table1 && result.Table2);
  // Processing the result must add exactly three sub-windows: the two tables and one graph.
  const int before = form->MdiArea()->subWindowList().size();
  form->ProcessOperationResult(result);
  int tables = 0, graphs = 0;
  TfrmStatisticsGraphForm* graph = nullptr;
  TfrmTableResultForm* table = nullptr;
  // Sub-windows are sorted by widget type. The first table found is kept, and the checks on its
  // grid below read from it.
  for (QMdiSubWindow* sub : form->MdiArea()->subWindowList()) {
    if (auto* g = qobject_cast<TfrmStatisticsGraphForm*>(sub->widget())) {
      ++graphs;
      graph = g;
    }
    if (auto* t = qobject_cast<TfrmTableResultForm*>(sub->widget())) {
      ++tables;
      if (!table) table = t;
    }
  }
  EXPECT_EQ(form->MdiArea()->subWindowList().size(), before + 3);
  EXPECT_EQ(tables, 2);  // correlations and p-values
  ASSERT_EQ(graphs, 1);
  EXPECT_EQ(graph->Kind(), tgSegmentCorrelation);
  EXPECT_EQ(graph->Segments().Series.size(), 34u);

  // The table shows the printed figures; flagged segments stand out.
  ASSERT_NE(table, nullptr);
  QTableWidget* grid = table->Grid();
  int row = -1, column = -1;
  // Row 0 holds the column headers and column 0 the series names. The loops therefore start at 1
  // to find the CAM011 row and the segment columns named first.last year.
  for (int r = 1; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text() == "CAM011") row = r;
  for (int c = 1; c < grid->columnCount(); ++c) {
    if (grid->item(0, c)->text() == "1575.1624") {
      EXPECT_EQ(grid->item(row, c)->text(), "0.783049");
    }
    if (grid->item(0, c)->text() == "1900.1949") column = c;
  }
  ASSERT_GT(column, 0);
  // The 1900–1949 cell of CAM011 is a flagged segment, and flagged cells get the light red
  // background.
  EXPECT_EQ(grid->item(row, column)->background().color(), QColor(255, 225, 225));

  // "Export graph ..." as a PDF of one page (34 series fit on one).
  files.SaveAnswers.push_back({File("segments"), 1});
  graph->ActionExport->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Export graph");
  EXPECT_EQ(PdfPageCount(File("segments.pdf")), 1);
  EXPECT_TRUE(dialog.Messages.empty()) << join(dialog.Texts(), "\n");
}

TEST_F(StatisticsGraphTest, RunningGraphExportsOnePageInEveryFormat) {
  TOperationResult result = Run(1521);
  // The graph window is built straight from the first table, without the main form.
  TfrmStatisticsGraphForm graph(*result.Table1);
  ASSERT_TRUE(graph.Valid());
  EXPECT_EQ(graph.Kind(), tgRunningSignal);
  EXPECT_EQ(graph.PageCount(), 1);
  EXPECT_EQ(graph.Running().MidYear.size(), 51u);
  QString error;
  // Each supported format must produce a non-trivial file of more than 1000 bytes.
  for (const char* name : {"running.pdf", "running.svg", "running.png"}) {
    ASSERT_TRUE(graph.ExportTo(File(name), error)) << name << ": " << error.toStdString();
    EXPECT_GT(QFileInfo(File(name)).size(), 1000) << name;
  }
  EXPECT_EQ(PdfPageCount(File("running.pdf")), 1);
  // An unsupported extension fails, names the accepted ones in the error, and writes nothing.
  EXPECT_FALSE(graph.ExportTo(File("running.bmp"), error));
  EXPECT_NE(error.indexOf(".pdf, .svg or .png"), -1) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(File("running.bmp")));

  // The screen picture: the 0.85 line in red and the EPS curve in blue are there.
  graph.resize(900, 500);
  const QImage picture = graph.Picture();
  int red = 0, blue = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // A pixel counts as red when it has strong red and weak green and blue. It counts as blue
      // when it has strong blue and weak red.
      red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
      blue += c.blue() > 120 && c.red() < 80;
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(blue, 100);
}

TEST_F(StatisticsGraphTest, ManySeriesGoOnSeveralPagesAndTablesWithoutGraphOpenNone) {
  // A hand-built table has 2 segment columns and 85 rows of 0.5. Every seventh row (0, 7, 14 …) is
  // marked.
  TTableResult table;
  table.Caption = "Segment correlation";
  table.Graph = tgSegmentCorrelation;
  table.TableHeader = "series";
  table.ColHeader = {"1800.1849", "1825.1874"};
  table.TableData.resize(2);
  for (int r = 0; r < 85; ++r) {
    table.RowHeader.push_back("S" + std::to_string(r));
    for (auto& column : table.TableData) {
      TTableResultValue cell;
      cell.Text = "0.5";
      cell.Number = 0.5;
      cell.Marked = r % 7 == 0;
      column.push_back(cell);
    }
  }
  TfrmStatisticsGraphForm graph(table);
  ASSERT_TRUE(graph.Valid());
  EXPECT_EQ(graph.PageCount(), 3);  // 85 series as 29 + 29 + 27
  QString error;
  ASSERT_TRUE(graph.ExportTo(File("many.pdf"), error)) << error.toStdString();
  EXPECT_EQ(PdfPageCount(File("many.pdf")), 3);

  // A table without a graph kind opens no graph window.
  table.Graph = tgNone;
  EXPECT_EQ(ShowStatisticsGraph(nullptr, table), nullptr);
  table.Graph = tgRunningSignal;  // but no such columns
  EXPECT_EQ(ShowStatisticsGraph(nullptr, table), nullptr);
}

}  // namespace
}  // namespace vesk::gui::test
