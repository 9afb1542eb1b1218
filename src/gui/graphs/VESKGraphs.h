// The graph list: one small line chart per selected data set of a stack, laid out on pages of
// a fixed proportion below an optional title block; looked through on screen, printed page by
// page and exported one picture per page.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QRect>

#include "graphs/GraphListLayout.h"
#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"

class QActionGroup;
class QMenu;
class QPainter;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace vesk::gui {

class TExtPrinter;
class IMainWindow;

class TfrmVESKGraphs : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  // Raises the use count of each given stack and prepares the window.
  TfrmVESKGraphs(PDataStack sampleStack, PDataStack referenceStack, int graphType,
                 QWidget* parent = nullptr);
  ~TfrmVESKGraphs() override;
  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_, viewMenu_}; }

  PDataStack SampleStack;
  PDataStack ReferenceStack;
  TIntegerArray SampleSets;
  int GraphType;
  int DefaultTitleHeight = 100;
  int DefaultChartHeight = 100;
  int DefaultGraphsPerPage = 1;
  int DefaultMaxPages = 1;
  int DefaultPage = 1;
  bool ShowGrid = true;
  bool ViewDating = false;

  // Collects the selected data sets again and applies the settings (also after the main
  // window's UpdateResultWindows).
  void Prepare();
  // Lays out for the drawing area's width and resets the scroll position.
  void LayOut();
  void SetShowGrid(bool on);
  void SetViewDating(bool on);

  // The layout of pages `pageHeight` pixels high, at `f` pixels per mm.
  TGraphListLayout PageLayout(int pageHeight, double f) const;
  // The title block's height at `f` pixels per mm.
  int TitleHeight(double f) const;
  // Page `page` (from 1) into `rect` (its top-left corner, its width and the page height).
  void DrawPage(QPainter& painter, const QRect& rect, int page, const TGraphListLayout& layout,
                double f) const;
  void DrawTitleBlock(QPainter& painter, const QRect& rect, double f) const;
  void DrawChart(QPainter& painter, const QRect& rect, PDataSet ds, double f) const;
  // The screen drawing, `height` pixels of the area from the scroll position.
  void PaintArea(QPainter& painter, const QSize& size);

  // A page as on screen (24-bit, as wide as the drawing area).
  QImage PageBitmap(int page) const;
  // Bitmaps (".bmp": name1.bmp, name2.bmp …) or the printing path (".pdf", ".svg", ".png").
  bool ExportTo(const QString& fileName, QString& error);
  QStringList ExportFileNames(const QString& fileName) const;
  QString StatusText() const;

  QAction* ActionShowHideGrid;
  QAction* ActionViewIndex;
  QAction* ActionViewDating;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* ActionCopyToClipboard;
  QAction* ActionExport;
  QAction* WindowClose1;
  QWidget* Area;
  QScrollBar* ScrollBar;
  TExtPrinter* Printer() const { return printer_; }

 private:
  void print();
  void exportGraphs();
  void copyPage();
  PDataSet setAt(int index) const;
  double screenF() const;

  TExtPrinter* printer_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
  QMenu* viewMenu_;
  QToolBar* toolBar_;
  QStatusBar* status_;
  TGraphListLayout layout_;
};

// The caption names of the graph kinds 0 … 7.
QString GraphKindName(int graphType);

// Opens a graph list of `stack` as a child window of the main window.
TfrmVESKGraphs* ShowGraphList(IMainWindow* mainForm, PDataStack stack,
                              PDataStack referenceStack = nullptr, int graphType = 0);

}  // namespace vesk::gui
