// The graphs of the chronology statistics: EPS and rbar of running windows against the
// window's middle year with the 0.85 line, and the segment correlation of every series as a row
// of cells coloured by correlation with the flagged ones marked. One painter each draws the
// screen, the printout and the exported pages.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>

#include "graphs/ChronologyStatisticsGraphs.h"
#include "widgets/GuiCommon.h"

class QMenu;
class QPainter;
class QScrollArea;
class QToolBar;

namespace vesk::gui {

class IMainWindow;
class TExtPrinter;

// The painters. `area` is in device pixels, `f` the device's pixels per millimetre; the title
// and the line under it head the drawing. The segment painter draws `rows` series from
// `firstRow` on.
void PaintRunningSignal(QPainter& painter, const QRectF& area, const TRunningSignalGraph& graph,
                        const QString& title, const QString& subtitle, double f);
void PaintSegmentCorrelation(QPainter& painter, const QRectF& area, const TSegmentCorrelationGraph& graph,
                             int firstRow, int rows, const QString& title, const QString& subtitle, double f);

class TfrmStatisticsGraphForm : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  // Copies what the table shows; Valid() is false when the table has no graph.
  explicit TfrmStatisticsGraphForm(const TTableResult& table, QWidget* parent = nullptr);
  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_}; }

  bool Valid() const { return valid_; }
  TTableGraph Kind() const { return kind_; }
  const TRunningSignalGraph& Running() const { return running_; }
  const TSegmentCorrelationGraph& Segments() const { return segments_; }

  // The drawing: the whole graph into `area` (screen, clipboard), or page `page` of a printout
  // of `rowsPerPage` series a page (segments; the running graph has one page).
  void Draw(QPainter& painter, const QRectF& area, double f) const;
  void DrawPage(QPainter& painter, const QRectF& pageRect, int page, double f) const;
  int PageCount() const;
  // The pages into a PDF, SVG or PNG file (by extension). False with a one-sentence `error`.
  bool ExportTo(const QString& fileName, QString& error);
  // What the window shows, as a picture.
  QImage Picture() const;
  // The height the screen drawing needs at `f` pixels per millimetre (0: any).
  int NeededHeight(double f) const;

  QAction* ActionExport;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* ActionCopyToClipboard;
  QAction* WindowClose1;

 private:
  void exportGraph();
  void print();

  bool valid_ = false;
  TTableGraph kind_ = tgNone;
  TRunningSignalGraph running_;
  TSegmentCorrelationGraph segments_;
  QString title_, subtitle_;
  TExtPrinter* printer_;
  QScrollArea* scroll_;
  QWidget* area_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
  QToolBar* toolBar_;
};

// Opens the graph of a table that has one as a child window of the main window; nullptr when
// the table has no graph.
TfrmStatisticsGraphForm* ShowStatisticsGraph(IMainWindow* owner, const TTableResult& table);

}  // namespace vesk::gui
