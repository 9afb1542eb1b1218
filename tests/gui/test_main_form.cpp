#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPrinter>
#include <qcustomplot.h>

#include "app/VESKMainForm.h"

TEST(MainForm, IsAnEmptyMultipleDocumentWindowTitledVESKWin) {
  vesk::gui::TfrmMainForm form;
  form.show();
  EXPECT_EQ(form.windowTitle(), "VESKWin");
  ASSERT_NE(form.MdiArea(), nullptr);
  EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
}

// The chart and printing tool chain is usable from the first day: a plot renders into a PDF.
TEST(MainForm, ChartPrintsToPdf) {
  QCustomPlot plot;
  plot.resize(400, 300);
  plot.addGraph();
  plot.graph(0)->setData({1, 2, 3}, {3, 1, 2});
  plot.rescaleAxes();
  QString path = QDir::temp().filePath("vesk_chart_test.pdf");
  ASSERT_TRUE(plot.savePdf(path, 400, 300));
  QFileInfo info(path);
  EXPECT_GT(info.size(), 100);
  QFile::remove(path);
}
