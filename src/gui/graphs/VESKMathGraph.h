// The math graph: the interactive dating display. Curves of one or two data stacks over a
// common year axis, moved, stretched and edited on copies, with the cross-dating measures of
// the sample's current position and the result lists of a cross-date job or a segment check.
// All arithmetic lives in graphs/MathGraphModel; this window wires keys, mouse and chart to it.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <memory>
#include <vector>

#include "graphs/MathGraphEdit.h"
#include "graphs/MathGraphModel.h"
#include "widgets/GuiCommon.h"

class QCPGraph;
class QCustomPlot;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QSplitter;
class QToolBar;

namespace vesk::gui {

class IMainWindow;
class TEditHistory;
class TfrmVESKRingProperties;
class TExtPrinter;
class TMathChart;

class TfrmMathGraph : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  // Raises the Locked count of the stacks shown; the destructor lowers it again.
  TfrmMathGraph(IMainWindow* mainForm, TGraphFunction function, PDataStack samples,
                const TIntegerArray& sampleIndices, PDataStack references,
                const TIntegerArray& referenceIndices, std::unique_ptr<TAllCrossDateResults> list,
                std::unique_ptr<TCofechaResults> checkResults);
  ~TfrmMathGraph() override;

  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_, viewMenu_}; }

  // Colours, widths and fonts again from the settings; recomputes the lines and refits.
  void RefreshFromSettings();

  TMathGraphModel& Model() { return model_; }
  const TMathGraphModel& Model() const { return model_; }
  QCustomPlot* Chart() const;
  QListWidget* ResultList() const { return resultList_; }
  QListWidget* SampleList() const { return sampleList_; }
  QListWidget* ReferenceList() const { return referenceList_; }
  // The three lines below the chart: column header, selected result, current dating.
  QString ResultHeaderLine() const;
  QString SelectedResultLine() const;
  QString DatingLine() const;
  QString StatusText(int panel) const;
  bool AverageShown() const;
  bool Frozen() const;
  int32_t RingPosition() const { return ringPosition_; }

  // What the mouse does, for callers without a pointer: the pointer over a year of the plot
  // area (outside: inside = false), and the button releases with their meaning.
  void SetRingPosition(int32_t year, bool inside = true);
  void ClickResultLine(int line);        // second result line
  void DoubleClickResultLine(int line);  // move the sample to the result
  void ClickSampleList(int row);
  void ClickReferenceList(int row);
  void CutAtRingPosition(bool before);
  // Draws every curve again (after the caller changed the curves of the model) and refits.
  void Redraw();
  // Handles a key as the window does; true when it meant something here.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text = {});

  // The chart into a file by its extension (.png, .bmp, .pdf, .svg); false with a reason.
  bool ExportChart(const QString& file, QString& error);
  // The printout (one page with the printer settings' borders) into a .pdf, .svg or .png file.
  bool PrintToFile(const QString& file, QString& error);
  // Edit > Undo / Redo: every change of the curves before "Apply", and "Apply" itself.
  TEditHistory* History() const { return history_; }

  QAction* ActionApplyGraphChanges;
  QAction* ActionApplyAllGraphChanges;
  QAction* ActionApplyAverageGraph;
  QAction* ActionCloseApply;
  QAction* ActionCloseCancel;
  QAction* ActionGraphSelectNext;
  QAction* ActionGraphSelectPrevious;
  QAction* ActionRemoveSeries;
  QAction* ActionGraphEditHeader;
  QAction* ActionDateSeries;
  QAction* ActionUndateSeries;
  QAction* ActionSapwoodRings;
  QAction* ActionGraphShowHideGrid;
  QAction* ActionGraphShowHideAverage;
  QAction* ActionFitGraphXToChart;
  QAction* ActionFitGraphYToChart;
  QAction* ActionFitGraphXYToChart;
  QAction* ActionMaximizeChartX;
  QAction* ActionMaximizeChartY;
  QAction* ActionMaximizeChartXY;
  QAction* ActionFreezeGraph;
  QAction* ActionCopyToClipboard;
  QAction* ActionExport;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* ActionInsertBefore;
  QAction* ActionInsertAfter;
  QAction* ActionModifyRing;
  QAction* ActionRemoveRing;
  // Z: the year axis on the years the selected sample and its reference have in common.
  QAction* ActionZoomToOverlap;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TMathChart;
  void createActions();
  void createMenus();
  void buildLayout();
  void applyColors();
  void fillLists();

  // Drawing.
  void drawCurve(int32_t i);
  void drawAll();
  void drawMarks();
  void drawAverage();
  void styleCurve(int32_t i);
  void replot();

  // The usual updates after a curve changed (valuesChanged: its rings, not only its place).
  void curveChanged(int32_t i, bool valuesChanged);
  void select(int32_t i);
  void selectionChanged();
  void showPairUpdates();
  void adjustXAxis(bool force, bool ignoreFreeze, bool keepWindow);
  void adjustYAxis(bool force, bool ignoreFreeze, bool keepWindow);
  void fitSelected(bool x, bool y);
  void fitAll(bool x, bool y);
  void scroll(double dx, double dy);
  void zoom(double fx, double fy);
  // The view (VESKMathGraphView.cpp): zooming keeps the selected curve in view, scrolling and
  // dragging stop a margin beyond the data, Z zooms to the overlap, the result list's columns.
  void createViewActions();
  void zoomToOverlap();
  TAxisRange keptInView(TAxisRange window) const;
  TAxisRange limitedToData(bool x, TAxisRange before, TAxisRange after) const;
  void limitDragging();
  void setResultListTitle();
  void setXRange(TAxisRange r);
  void setYRange(TAxisRange r);
  void updateStatus();
  void updateDatingLine();
  void refreshStacks();

  // Actions.
  TGraphData* selectedCurve();
  int32_t ringUnderMouse() const;
  void moveSelected(double dx, double dy);
  void stretchSelected(double fy);
  void resetSelected(bool all);
  void removeSelected();
  void editHeader();
  void setDated(bool dated);
  void setSapwood();
  void toggleAverage();
  void insertRing(bool after);
  void modifyRing();
  void removeRing();
  void applySelected();
  void applyAll();
  void applyAverage();
  void copyToClipboard();
  void exportGraph();
  void print();
  void drawPage(QPainter& painter, const QRectF& pageRect);
  void printerSetup();
  void closeGraph();

  // Undo (VESKMathGraphUndo.cpp).
  void createHistory();
  // The step text naming the selected curve.
  QString curveText(const char* key, const char* english) const;
  // Keeps what the recorder saw change as one step (nothing when nothing changed).
  void record(TCurveEditRecorder& recorder);
  // The data sets of the curves (all, or the selected one) into their stacks, as one step.
  void applyRecorded(bool all);
  // After a step was taken back or done again: the chart, lists and lines show the curves.
  void afterUndo(const TEditStep& step);
  void chartMouseMove(QMouseEvent* event);
  void chartMousePress(QMouseEvent* event);
  void chartMouseRelease(QMouseEvent* event);

  IMainWindow* mainForm_;
  TMathGraphModel model_;
  TMathChart* chart_ = nullptr;
  std::vector<QCPGraph*> series_;  // one per curve of the model, same order; null while hidden
  QCPGraph* averageSeries_ = nullptr;
  QCPGraph* markSeries_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QWidget* resultPanel_ = nullptr;
  QWidget* listPanel_ = nullptr;
  QWidget* referencePanel_ = nullptr;
  QWidget* linesPanel_ = nullptr;
  QLabel* resultTitle_ = nullptr;
  QListWidget* resultList_ = nullptr;
  QListWidget* sampleList_ = nullptr;
  QListWidget* referenceList_ = nullptr;
  QLabel* resultLines_[3] = {nullptr, nullptr, nullptr};
  QLabel* status_[2] = {nullptr, nullptr};
  QToolBar* toolBar_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  TfrmVESKRingProperties* ringDialog_ = nullptr;
  TExtPrinter* printer_ = nullptr;
  int32_t ringPosition_ = -1;
  bool ringPositionOK_ = false;
  bool chartScrolled_ = false;
  bool syncingAxes_ = false;
  TEditHistory* history_ = nullptr;
  bool recording_ = false;  // edits are recorded once the window is open
};

// The math graph on the selected data sets of a stack, after cross-dating (with the result
// list, which it takes over, or none), and on the results of the segment check (operation
// 702). Each opens a new child window of the main window (without one: a window of its own);
// nullptr when a needed stack is missing.
TfrmMathGraph* ShowStackGraph(IMainWindow* mainForm, PDataStack stack);
TfrmMathGraph* ShowDatingGraph(IMainWindow* mainForm, PDataStack samples, const TIntegerArray& sampleIndices,
                               std::unique_ptr<TAllCrossDateResults> list, const TIntegerArray& referenceIndices,
                               PDataStack references);
TfrmMathGraph* ShowCheckResultsGraph(IMainWindow* mainForm, PDataStack samples, const TIntegerArray& sampleIndices,
                                     std::unique_ptr<TCofechaResults> results, const TIntegerArray& referenceIndices,
                                     PDataStack references);

// The single shortcut list window ("VESKWin - Math graph shortcuts"), opened with F1.
class TfrmMathGraphShortcuts : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMathGraphShortcuts(QWidget* parent = nullptr);
  // Shows the one instance, centred on the main window.
  static TfrmMathGraphShortcuts* Open(QWidget* mainWindow);
  QString Text() const;
};

}  // namespace vesk::gui
