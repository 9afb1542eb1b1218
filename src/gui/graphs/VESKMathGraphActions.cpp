// The math graph's actions, menus, keys and mouse, what the actions do, and the shortcut list.
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/MathChart.h"
#include "graphs/VESKMathGraph.h"
#include "math/MathFunc.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

// ---------------------------------------------------------------------------
// Actions and menus
// ---------------------------------------------------------------------------

void TfrmMathGraph::createActions() {
  // Each action is registered with the window through AddWindowAction. The caption serves as both
  // the text and the hint, and the shortcut is optional.
  auto make = [this](const char* name, const QString& caption, const QKeySequence& key = {}) {
    return AddWindowAction(this, MakeAction(this, name, caption, caption, 0, key));
  };
  ActionApplyGraphChanges = make("ActionApplyGraphChanges", "Apply series changes");
  ActionApplyAllGraphChanges = make("ActionApplyAllGraphChanges", "Apply all series changes");
  ActionApplyAverageGraph = make("ActionApplyAverageGraph", "Apply average series");
  ActionCloseApply = make("ActionCloseApply", "Close graph and apply changes");
  ActionCloseCancel = make("ActionCloseCancel", "Close graph and discard changes");
  // HandleKey also maps Space and Shift+Space to these two actions, so the keys work even when a
  // child control has focus.
  ActionGraphSelectNext = make("ActionGraphSelectNext", "Select next series", QKeySequence(Qt::Key_Space));
  ActionGraphSelectPrevious =
      make("ActionGraphSelectPrevious", "Select previous series", QKeySequence(Qt::SHIFT | Qt::Key_Space));
  ActionRemoveSeries = make("ActionRemoveSeries", "Remove selected series", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  ActionGraphEditHeader = make("ActionGraphEditHeader", "Edit series header", QKeySequence(Qt::CTRL | Qt::Key_H));
  ActionDateSeries = make("ActionDateSeries", "Set series dated", QKeySequence(Qt::Key_D));
  ActionUndateSeries = make("ActionUndateSeries", "Set series undated", QKeySequence(Qt::Key_U));
  ActionSapwoodRings = make("ActionSapwoodRings", "Set series sapwood rings", QKeySequence(Qt::Key_S));
  ActionGraphShowHideGrid = make("ActionGraphShowHideGrid", "Show/hide grid");
  // The grid action is checked here, before its toggled signal is connected further down.
  // Construction therefore never runs the grid lambda or calls replot.
  ActionGraphShowHideGrid->setCheckable(true);
  ActionGraphShowHideGrid->setChecked(true);
  ActionGraphShowHideAverage = make("ActionGraphShowHideAverage", "Show/hide average", QKeySequence(Qt::Key_A));
  // The average action starts unchecked. Its toggled signal later only calls toggleAverage.
  ActionGraphShowHideAverage->setCheckable(true);
  ActionFitGraphXToChart = make("ActionFitGraphXToChart", "Fit selected to abszissa");
  ActionFitGraphYToChart = make("ActionFitGraphYToChart", "Fit selected to ordinate");
  ActionFitGraphXYToChart = make("ActionFitGraphXYToChart", "Fit selected to chart");
  ActionMaximizeChartX = make("ActionMaximizeChartX", "Fit all graphs to abszissa");
  ActionMaximizeChartY = make("ActionMaximizeChartY", "Fit all graphs to ordinate");
  ActionMaximizeChartXY = make("ActionMaximizeChartXY", "Fit all graphs to chart");
  ActionFreezeGraph = make("ActionFreezeGraph", "Freeze graph", QKeySequence(Qt::Key_F));
  ActionFreezeGraph->setCheckable(true);
  ActionCopyToClipboard = make("ActionCopyToClipboard", "Copy", QKeySequence(Qt::CTRL | Qt::Key_Insert));
  ActionExport = make("ActionExport", "Export graph ...");
  ActionPrint = make("ActionPrint", "Print ...", QKeySequence(Qt::CTRL | Qt::Key_P));
  ActionPrinterSetup = make("ActionPrinterSetup", "Printer setup ...");
  ActionInsertBefore = make("ActionInsertBefore", "Insert ring before selected ring");
  ActionInsertAfter = make("ActionInsertAfter", "Insert ring after selected ring");
  ActionModifyRing = make("ActionModifyRing", "Modify ring properties");
  ActionRemoveRing = make("ActionRemoveRing", "Remove selected ring", QKeySequence(Qt::SHIFT | Qt::Key_Delete));

  // Every connection wraps a private method in a lambda. The triggered flag is dropped, and each
  // method reads the window's own state.
  connect(ActionApplyGraphChanges, &QAction::triggered, this, [this] { applySelected(); });
  connect(ActionApplyAllGraphChanges, &QAction::triggered, this, [this] { applyAll(); });
  connect(ActionApplyAverageGraph, &QAction::triggered, this, [this] { applyAverage(); });
  // applyAll runs before closeGraph, so the data sets reach their stacks before the window goes.
  connect(ActionCloseApply, &QAction::triggered, this, [this] {
    applyAll();
    closeGraph();
  });
  connect(ActionCloseCancel, &QAction::triggered, this, [this] { closeGraph(); });
  // SelectNext moves the model's selection, and selectionChanged then brings the chart and lines
  // up to date. Both directions use the same pair of calls.
  connect(ActionGraphSelectNext, &QAction::triggered, this, [this] {
    model_.SelectNext(true);
    selectionChanged();
  });
  connect(ActionGraphSelectPrevious, &QAction::triggered, this, [this] {
    model_.SelectNext(false);
    selectionChanged();
  });
  connect(ActionRemoveSeries, &QAction::triggered, this, [this] { removeSelected(); });
  connect(ActionGraphEditHeader, &QAction::triggered, this, [this] { editHeader(); });
  connect(ActionDateSeries, &QAction::triggered, this, [this] { setDated(true); });
  connect(ActionUndateSeries, &QAction::triggered, this, [this] { setDated(false); });
  connect(ActionSapwoodRings, &QAction::triggered, this, [this] { setSapwood(); });
  // The toggled state drives the x and y grids together, so they are always shown or hidden as
  // one.
  connect(ActionGraphShowHideGrid, &QAction::toggled, this, [this](bool on) {
    chart_->xAxis->grid()->setVisible(on);
    chart_->yAxis->grid()->setVisible(on);
    replot();
  });
  // The new checked state is not passed on. toggleAverage redraws the average and refits both axes
  // without forcing.
  connect(ActionGraphShowHideAverage, &QAction::toggled, this, [this] { toggleAverage(); });
  connect(ActionFitGraphXToChart, &QAction::triggered, this, [this] { fitSelected(true, false); });
  connect(ActionFitGraphYToChart, &QAction::triggered, this, [this] { fitSelected(false, true); });
  connect(ActionFitGraphXYToChart, &QAction::triggered, this, [this] { fitSelected(true, true); });
  connect(ActionMaximizeChartX, &QAction::triggered, this, [this] { fitAll(true, false); });
  connect(ActionMaximizeChartY, &QAction::triggered, this, [this] { fitAll(false, true); });
  connect(ActionMaximizeChartXY, &QAction::triggered, this, [this] { fitAll(true, true); });
  connect(ActionCopyToClipboard, &QAction::triggered, this, [this] { copyToClipboard(); });
  connect(ActionExport, &QAction::triggered, this, [this] { exportGraph(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printerSetup(); });
  // "Before" passes after = false, so insertRing puts the new ring at the index under the mouse.
  // "After" puts it one index later.
  connect(ActionInsertBefore, &QAction::triggered, this, [this] { insertRing(false); });
  connect(ActionInsertAfter, &QAction::triggered, this, [this] { insertRing(true); });
  connect(ActionModifyRing, &QAction::triggered, this, [this] { modifyRing(); });
  connect(ActionRemoveRing, &QAction::triggered, this, [this] { removeRing(); });
  // None of the lines above sets ActionZoomToOverlap, yet createMenus adds it to the View menu.
  // This call must therefore come before createMenus.
  createViewActions();
}

void TfrmMathGraph::createMenus() {
  fileMenu_ = new QMenu("&File", this);
  fileMenu_->addActions({ActionApplyGraphChanges, ActionApplyAllGraphChanges});
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionExport);
  fileMenu_->addSeparator();
  fileMenu_->addActions({ActionPrint, ActionPrinterSetup});
  fileMenu_->addSeparator();
  fileMenu_->addActions({ActionCloseApply, ActionCloseCancel});
  editMenu_ = new QMenu("&Edit", this);
  // history_ is dereferenced here, so the undo history must exist before createMenus runs.
  editMenu_->addActions({history_->UndoAction(), history_->RedoAction()});
  editMenu_->addSeparator();
  editMenu_->addAction(ActionCopyToClipboard);
  editMenu_->addSeparator();
  editMenu_->addActions({ActionGraphSelectNext, ActionGraphSelectPrevious});
  editMenu_->addSeparator();
  editMenu_->addAction(ActionRemoveSeries);
  editMenu_->addSeparator();
  editMenu_->addActions({ActionDateSeries, ActionUndateSeries, ActionGraphEditHeader});
  viewMenu_ = new QMenu("&View", this);
  viewMenu_->addActions({ActionGraphShowHideGrid, ActionGraphShowHideAverage});
  viewMenu_->addSeparator();
  viewMenu_->addActions({ActionFitGraphXToChart, ActionFitGraphYToChart, ActionFitGraphXYToChart});
  viewMenu_->addSeparator();
  viewMenu_->addActions({ActionMaximizeChartX, ActionMaximizeChartY, ActionMaximizeChartXY});
  viewMenu_->addAction(ActionZoomToOverlap);
  // These are the same three menus that MergedMenus returns to the main window.
  for (QMenu* m : {fileMenu_, editMenu_, viewMenu_}) menuBar()->addMenu(m);
  // The main window shows these menus while the graph is active.
  menuBar()->hide();

  // The fixed object name gives the tool bar a stable identity apart from its caption.
  toolBar_ = addToolBar("Math graph");
  toolBar_->setObjectName("MathGraphToolBar");
  toolBar_->addActions({ActionGraphShowHideGrid, ActionGraphShowHideAverage});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionFitGraphXToChart, ActionFitGraphYToChart, ActionFitGraphXYToChart,
                        ActionMaximizeChartX, ActionMaximizeChartY, ActionMaximizeChartXY, ActionFreezeGraph});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionGraphSelectPrevious, ActionGraphSelectNext});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionCopyToClipboard, ActionExport});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionPrint, ActionPrinterSetup});
  toolBar_->addSeparator();
  toolBar_->addAction(ActionGraphEditHeader);
  toolBar_->addSeparator();
  toolBar_->addActions({ActionApplyGraphChanges, ActionApplyAllGraphChanges, ActionApplyAverageGraph});
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The desktop's icons for the standard actions, the program's own for the rest.
  const std::pair<QAction*, const char*> icons[] = {
      {ActionGraphSelectPrevious, "go-previous"}, {ActionGraphSelectNext, "go-next"},
      {ActionCopyToClipboard, "edit-copy"},       {ActionExport, "document-export"},
      {ActionPrint, "document-print"},            {ActionPrinterSetup, "document-page-setup"}};
  // Only these six actions get theme icons here; ApplyToolIcons handles the tool bar after that.
  for (auto [action, name] : icons) action->setIcon(QIcon::fromTheme(name));
  ApplyToolIcons(toolBar_);

  // The pop-up holds the four ring actions. It opens at the year line from a right click or from
  // the Menu key.
  popupMenu_ = new QMenu(this);
  popupMenu_->addActions({ActionInsertBefore, ActionInsertAfter, ActionModifyRing, ActionRemoveRing});
}


// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

bool TfrmMathGraph::HandleKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
  // Keypad is checked separately, so the larger zoom step needs Shift together with a
  // numeric-keypad key. Shift alone on the main keyboard keeps the small step.
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
  const bool keypad = mods & Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Space:
      (shift ? ActionGraphSelectPrevious : ActionGraphSelectNext)->trigger();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // Left/Right give sx = -1/+1 and Up/Down give sy = +1/-1. The key not pressed stays 0, so
      // each key acts on one axis only.
      const int sx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
      const int sy = key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0;
      // Ctrl scrolls the view by 0.25, or 0.75 with Shift. Without Ctrl the selected curve moves
      // instead: Shift+Right calls moveSelected(10, 0), and Right alone calls moveSelected(1, 0).
      if (ctrl) {
        const double f = shift ? 0.75 : 0.25;
        scroll(sx * f, sy * f);
      } else {
        const double step = shift ? 10 : 1;
        moveSelected(sx * step, sy * step);
      }
      return true;
    }
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
      // Steps through the result list, choosing each line as a double click does.
      if (resultList_->count() == 0) return false;
      // With no current row (-1), PageDown starts at row 0 and PageUp finds nothing. ResultLinks
      // is indexed by list row, so it must stay as long as the list.
      int row = resultList_->currentRow();
      const int dir = key == Qt::Key_PageDown ? 1 : -1;
      // Rows whose link is not a result are skipped. For example, with row 0 a header and rows 1
      // and 2 results, PageDown from row 1 opens row 2. At either end nothing happens, but the key
      // is still consumed.
      for (int r = row + dir; r >= 0 && r < resultList_->count(); r += dir)
        if (model_.ResultLinks[static_cast<size_t>(r)].IsResult()) {
          resultList_->setCurrentRow(r);
          DoubleClickResultLine(r);
          break;
        }
      return true;
    }
    // Asterisk and Slash zoom the y axis, and Plus and Minus zoom the x axis. For instance, '/'
    // multiplies by 1/1.05, about 0.952, undoing one '*'.
    case Qt::Key_Asterisk:
      zoom(1, shift && keypad ? 1.1 : 1.05);
      return true;
    case Qt::Key_Slash:
      zoom(1, 1 / (shift && keypad ? 1.1 : 1.05));
      return true;
    case Qt::Key_Plus:
      zoom(shift && keypad ? 1.1 : 1.05, 1);
      return true;
    case Qt::Key_Minus:
      zoom(1 / (shift && keypad ? 1.1 : 1.05), 1);
      return true;
    case Qt::Key_A:
      ActionGraphShowHideAverage->toggle();
      return true;
    // Plain Y shrinks the selected curve by 1/1.05, and Shift+Y stretches it by 1.05. Ctrl+Y is
    // left unclaimed so it can reach redo.
    case Qt::Key_Y:
      if (ctrl) return false;  // Ctrl+Y: redo
      stretchSelected(shift ? 1.05 : 1 / 1.05);
      return true;
    // O resets only the selected curve, while Shift+O resets every curve as one step.
    case Qt::Key_O:
      resetSelected(shift);
      return true;
    // Ctrl with these letters is not claimed, so such combinations fall through to the window's
    // other shortcuts, such as the Edit menu's.
    case Qt::Key_D:
      if (ctrl) return false;
      ActionDateSeries->trigger();
      return true;
    case Qt::Key_U:
      if (ctrl) return false;
      ActionUndateSeries->trigger();
      return true;
    case Qt::Key_S:
      if (ctrl) return false;
      ActionSapwoodRings->trigger();
      return true;
    case Qt::Key_F:
      if (ctrl) return false;
      ActionFreezeGraph->toggle();
      return true;
    case Qt::Key_Z:
      if (ctrl) return false;
      ActionZoomToOverlap->trigger();
      return true;
    // Ctrl+Delete removes the series and Shift+Delete removes the ring. Plain Delete is left to
    // other handlers.
    case Qt::Key_Delete:
      if (ctrl) ActionRemoveSeries->trigger();
      else if (shift) ActionRemoveRing->trigger();
      else return false;
      return true;
    // These three keys act only together with Ctrl, matching the shortcuts given to their actions.
    case Qt::Key_H:
      if (!ctrl) return false;
      ActionGraphEditHeader->trigger();
      return true;
    case Qt::Key_Insert:
      if (!ctrl) return false;
      ActionCopyToClipboard->trigger();
      return true;
    case Qt::Key_P:
      if (!ctrl) return false;
      ActionPrint->trigger();
      return true;
    case Qt::Key_Menu: {
      // The ring pop-up at the year line, for the keyboard.
      if (ringUnderMouse() < 0) return true;
      // The pop-up sits at the pixel column of ringPosition_ and the vertical centre of the plot
      // area, mapped to screen coordinates. The key is consumed even when no ring lies under the
      // year line.
      const double x = chart_->xAxis->coordToPixel(ringPosition_);
      popupMenu_->popup(chart_->mapToGlobal(QPoint(static_cast<int>(x), chart_->axisRect()->center().y())));
      return true;
    }
    // Any key not listed returns false so the caller passes it on; the typed text is not used.
    default:
      (void)text;
      return false;
  }
}

bool TfrmMathGraph::event(QEvent* e) {
  // Hints go to the main window; the graph's own status bar keeps its two panels.
  if (ForwardStatusTip(this, e)) return true;
  // Our single-letter and arrow keys come before any shortcut of the frame.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override and returning true makes Qt deliver the four arrows as ordinary key
    // presses. They then reach keyPressEvent or the event filter and cannot fire a shortcut.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up ||
        k->key() == Qt::Key_Down) {
      e->accept();
      return true;
    }
  }
  return QMainWindow::event(e);
}

void TfrmMathGraph::keyPressEvent(QKeyEvent* event) {
  // Handled keys are accepted and stop here; all others go to the base class.
  if (HandleKey(event->key(), event->modifiers(), event->text())) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TfrmMathGraph::eventFilter(QObject* watched, QEvent* event) {
  // When the pointer leaves the chart, the year position is cleared once. ringPositionOK_ keeps
  // repeated Leave events from clearing it again.
  if (watched == chart_ && event->type() == QEvent::Leave && ringPositionOK_) SetRingPosition(-1, false);
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The window sees every key before its controls; the lists take no typed characters.
    if (HandleKey(k->key(), k->modifiers(), k->text())) return true;
    // HandleKey has already taken the arrows, so lists lose their own arrow navigation. Printable
    // characters, Home and End are swallowed here so typing cannot move a list's selection.
    if (qobject_cast<QListWidget*>(watched) && (!k->text().isEmpty() || k->key() == Qt::Key_Home ||
                                                 k->key() == Qt::Key_End))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TfrmMathGraph::chartMouseMove(QMouseEvent* e) {
  // Moving with any button held counts as dragging, so the coming release neither cuts nor opens
  // the pop-up.
  if (e->buttons() != Qt::NoButton) chartScrolled_ = true;
  const bool inside = chart_->axisRect()->rect().contains(e->pos());
  // The pixel is turned into the nearest year, so a pointer at 1834.6 gives 1835. Outside the plot
  // area the year becomes -1 with inside = false.
  SetRingPosition(inside ? static_cast<int32_t>(Round(chart_->xAxis->pixelToCoord(e->pos().x()))) : -1, inside);
}

void TfrmMathGraph::chartMousePress(QMouseEvent*) {
  // Each press clears the drag flag, and focus moves to the chart so the keys that follow reach
  // this window.
  chartScrolled_ = false;
  chart_->setFocus();
}

void TfrmMathGraph::chartMouseRelease(QMouseEvent* e) {
  // Ctrl with the left button cuts before the year and Ctrl with the right button cuts after it. A
  // plain right click opens the ring pop-up only when a ring of the selected curve lies under the
  // pointer.
  if (chartScrolled_) return;
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->button() == Qt::LeftButton) CutAtRingPosition(true);
    if (e->button() == Qt::RightButton) CutAtRingPosition(false);
    return;
  }
  if (e->button() == Qt::RightButton && ringUnderMouse() >= 0) popupMenu_->popup(chart_->mapToGlobal(e->pos()));
}

void TfrmMathGraph::CutAtRingPosition(bool before) {
  // Without a valid year position nothing happens.
  if (!ringPositionOK_) return;
  TCurveEditRecorder recorder(model_, S(before ? StepText("937", "cut before %1", ringPosition_)
                                               : StepText("938", "cut after %1", ringPosition_)));
  // All curves are watched before any cut, so every cut curve belongs to the single step recorded
  // below.
  recorder.WatchAll();
  bool any = false;
  for (size_t i = 0; i < model_.Graph.size(); ++i) {
    TGraphData& c = model_.Graph[i];
    // Curves that CutBefore/CutAfter leave unchanged are skipped. Each changed one has its values
    // recomputed in the model and is redrawn at once.
    if (!(before ? CutBefore(c, ringPosition_) : CutAfter(c, ringPosition_))) continue;
    any = true;
    model_.CurveValuesChanged(static_cast<int32_t>(i));
    drawCurve(static_cast<int32_t>(i));
  }
  record(recorder);
  // The shared update runs only when some curve was cut; it is passed -1 rather than one curve's
  // index.
  if (any) curveChanged(-1, false);
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

TGraphData* TfrmMathGraph::selectedCurve() {
  // Null when nothing is selected or the index lies outside Graph, so every caller checks the
  // result first.
  if (model_.Selected < 0 || model_.Selected >= static_cast<int32_t>(model_.Graph.size())) return nullptr;
  return &model_.Graph[static_cast<size_t>(model_.Selected)];
}

int32_t TfrmMathGraph::ringUnderMouse() const {
  // -1 when no year is under the pointer or nothing is selected. Otherwise the result is the
  // selected curve's ring index at that year, which callers treat as none when negative.
  if (!ringPositionOK_ || model_.Selected < 0) return -1;
  return RingIndexAt(model_.Graph[static_cast<size_t>(model_.Selected)], ringPosition_);
}

void TfrmMathGraph::moveSelected(double dx, double dy) {
  TGraphData* c = selectedCurve();
  if (!c) return;
  // The recorder is made before the change so it can see what the change does. Move, stretch,
  // reset, header, dating and sapwood watch with false, while the ring edits use the default.
  TCurveEditRecorder recorder(model_, S(curveText("930", "move %1")));
  recorder.Watch(model_.Selected, false);
  // If ShiftCurve reports no change, the function returns before recording, so no undo step is
  // kept.
  if (!ShiftCurve(*c, true, dx, dy)) return;
  record(recorder);
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::stretchSelected(double fy) {
  TGraphData* c = selectedCurve();
  if (!c) return;
  TCurveEditRecorder recorder(model_, S(curveText("931", "stretch %1")));
  recorder.Watch(model_.Selected, false);
  // Only the y axis is scaled (x factor 1). The model's logarithmic flag goes along to
  // StretchCurve.
  if (!StretchCurve(*c, true, 1, fy, model_.Logarithmic())) return;
  record(recorder);
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::resetSelected(bool all) {
  if (!all) {
    TGraphData* c = selectedCurve();
    if (!c) return;
    TCurveEditRecorder recorder(model_, S(curveText("932", "reset %1")));
    recorder.Watch(model_.Selected, false);
    if (!ResetCurve(*c)) return;
    record(recorder);
    curveChanged(model_.Selected, false);
    return;
  }
  TCurveEditRecorder recorder(model_, S(StepText("933", "reset all series")));
  // All curves are watched before the loop. Only the indices that ResetCurve changed are collected
  // and updated after the single step is recorded.
  recorder.WatchAll(false);
  std::vector<int32_t> changed;
  for (size_t i = 0; i < model_.Graph.size(); ++i)
    if (ResetCurve(model_.Graph[i])) changed.push_back(static_cast<int32_t>(i));
  record(recorder);
  for (int32_t i : changed) curveChanged(i, false);
}

void TfrmMathGraph::removeSelected() {
  const int32_t i = model_.Selected;
  // A hidden or unselected curve cannot be removed.
  if (i < 0 || !model_.Graph[static_cast<size_t>(i)].Visible) return;
  // The data set and type are copied before the removal changes Graph. They are needed afterwards
  // to find the keycode in the right list.
  const PDataSet removedSet = model_.Graph[static_cast<size_t>(i)].DataSet;
  const TGraphDataType removedType = model_.Graph[static_cast<size_t>(i)].DataType;
  auto step = TCurveRemoval::Remove(model_, i, S(curveText("943", "remove series %1")));
  if (!step) return;
  history_->Record(std::move(step));
  // series_ may hold null for a hidden curve. The entry is erased so series_ stays parallel to
  // Graph.
  if (QCPGraph* g = series_[static_cast<size_t>(i)]) chart_->removeGraph(g);
  series_.erase(series_.begin() + i);
  // The lists of keycodes follow.
  QListWidget* list = removedType == gdtReference ? referenceList_ : sampleList_;
  // Only the first list item whose text equals the removed set's keycode is deleted.
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->text() == Q(GetKeyCode(removedSet))) {
      delete list->takeItem(r);
      break;
    }
  // Indices after the removed curve have shifted, so every remaining curve is restyled before
  // marks, average and axes are redrawn.
  for (size_t k = 0; k < series_.size(); ++k) styleCurve(static_cast<int32_t>(k));
  drawMarks();
  drawAverage();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  refreshStacks();
  updateStatus();
  updateDatingLine();
  replot();
}

void TfrmMathGraph::editHeader() {
  TGraphData* c = selectedCurve();
  if (!c || !mainForm_) return;
  TCurveEditRecorder recorder(model_, S(curveText("908", "edit header of %1")));
  recorder.Watch(model_.Selected, false);
  if (!mainForm_->EditHeader(c->Header)) return;
  c = selectedCurve();  // the editor ran an event loop
  if (!c) return;
  // The curve's x shift follows the header's begin date, so a changed date moves the curve.
  c->ShiftX = HeaderDateBegin(c->Header);
  record(recorder);
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::setDated(bool dated) {
  TGraphData* c = selectedCurve();
  if (!c) return;
  TCurveEditRecorder recorder(model_, S(dated ? curveText("940", "set %1 dated") : curveText("941", "set %1 undated")));
  recorder.Watch(model_.Selected, false);
  // Only the header changes here, so the status is updated without redrawing. record keeps no step
  // when the flag was already set.
  vesk::SetDated(c->Header, dated);
  record(recorder);
  updateStatus();
}

void TfrmMathGraph::setSapwood() {
  TGraphData* c = selectedCurve();
  if (!c || !ringPositionOK_) return;
  TCurveEditRecorder recorder(model_, S(curveText("939", "set sapwood rings of %1")));
  recorder.Watch(model_.Selected, false);
  // The sapwood start is the ring under the year position. When SetSapwoodFromRing changes
  // nothing, no step is kept.
  if (!SetSapwoodFromRing(*c, RingIndexAt(*c, ringPosition_))) return;
  record(recorder);
  updateStatus();
}

void TfrmMathGraph::toggleAverage() {
  drawAverage();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  replot();
}

void TfrmMathGraph::insertRing(bool after) {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  // Hidden, fixed or unselected curves and positions off the curve are refused before any dialog
  // opens.
  if (!c || idx < 0 || !c->Visible || c->Fixed) return;
  // The ring dialog is created once, on first use, and reused for later inserts and modifications.
  if (!ringDialog_) ringDialog_ = new TfrmVESKRingProperties(this);
  TDataValue value = NewRingValue(*c);
  if (!ringDialog_->Execute("Insert ring", value, 1, IsEarlyLateWood(c->Header))) return;
  c = selectedCurve();  // the dialog ran an event loop
  if (!c) return;
  // The recorder is made only after the dialog is confirmed, so a cancelled dialog leaves no undo
  // step.
  TCurveEditRecorder recorder(model_, S(curveText("934", "insert ring in %1")));
  recorder.Watch(model_.Selected);
  ApplyEarlyLateRule(c->Header, value);
  // With a ring index of 4, "after" inserts at 5 and "before" inserts at 4.
  if (!InsertRing(*c, after ? idx + 1 : idx, value)) return;
  record(recorder);
  curveChanged(model_.Selected, true);
}

void TfrmMathGraph::modifyRing() {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  if (!c || idx < 0 || !c->Visible || c->Fixed) return;
  if (!ringDialog_) ringDialog_ = new TfrmVESKRingProperties(this);
  TDataValue value = c->Data[static_cast<size_t>(idx)];
  if (!ringDialog_->Execute("Modify ring width and comment", value, 1, IsEarlyLateWood(c->Header))) return;
  c = selectedCurve();
  // The index was taken before the dialog and is checked again, since the curve may have fewer
  // rings by now.
  if (!c || idx >= c->Count()) return;
  TCurveEditRecorder recorder(model_, S(curveText("936", "modify ring of %1")));
  recorder.Watch(model_.Selected);
  // The header's early/late-wood rule is applied to the value before it replaces the ring.
  ApplyEarlyLateRule(c->Header, value);
  c->Data[static_cast<size_t>(idx)] = value;
  record(recorder);
  curveChanged(model_.Selected, true);
}

void TfrmMathGraph::removeRing() {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  // A selected curve and a ring under the year line are the only conditions checked here.
  if (!c || idx < 0) return;
  TCurveEditRecorder recorder(model_, S(curveText("935", "remove ring of %1")));
  recorder.Watch(model_.Selected);
  if (!RemoveRing(*c, idx)) return;
  record(recorder);
  curveChanged(model_.Selected, true);
}

void TfrmMathGraph::applySelected() {
  // Without a selection, "Apply" does nothing.
  if (model_.Selected < 0) return;
  applyRecorded(false);
}

void TfrmMathGraph::applyAll() { applyRecorded(true); }

void TfrmMathGraph::applyAverage() {
  TStackEditRecorder recorder(S(StepText("946", "apply average series")));
  // The stack is watched and, when the average data set is already part of it, that set too. This
  // lets undo restore both.
  recorder.Watch(model_.SampleStack);
  if (model_.AverageDataSet && model_.SampleStack &&
      model_.SampleStack->DataSets.IndexOf(model_.AverageDataSet) >= 0)
    recorder.WatchSet(model_.SampleStack, model_.AverageDataSet);
  // When ApplyAverage fails, nothing is recorded; otherwise the stack's refresh callback, if set,
  // runs before the step is kept.
  if (!model_.ApplyAverage()) return;
  if (model_.SampleStack && model_.SampleStack->Refresh) model_.SampleStack->Refresh();
  history_->Record(recorder.Finish());
}

void TfrmMathGraph::closeGraph() {
  // Inside an MDI frame the frame is closed; a separate window closes itself.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TfrmMathGraph::RefreshFromSettings() {
  const TGraphOptions& o = graphOptions();
  for (TGraphData& c : model_.Graph) {
    // Half and full chronologies get the chronology colour and line width, and every other curve
    // gets the defaults. A curve without a data set counts as a non-chronology.
    const bool chrono = c.DataSet && (GetDataFormat(c.DataSet) == dstHalfChrono || GetDataFormat(c.DataSet) == dstChrono);
    c.Color = chrono ? o.ChronoColor : o.DefaultColor;
    c.Size = chrono ? o.ChronoLineSize : o.StandardLineSize;
  }
  const bool cofecha = model_.GraphFunction == gfCofecha;
  // Plain sample graphs have no header line. The segment check and cross-dating use different
  // column headers.
  if (model_.GraphFunction != gfSamples)
    resultLines_[0]->setText(Q(cofecha ? FormatSegmentHeader() : FormatColumnHeaderLine()));
  // The selected result line is rebuilt from the current row with the new settings.
  ClickResultLine(resultList_->currentRow());
  applyColors();
  drawAll();
  drawAverage();
  updateDatingLine();
  // Both axes are refitted by force, ignoring a frozen view and discarding the current window,
  // unlike the unforced refits after single edits.
  adjustXAxis(true, true, false);
  adjustYAxis(true, true, false);
  updateStatus();
  replot();
}


// ---------------------------------------------------------------------------
// Shortcut list
// ---------------------------------------------------------------------------

TfrmMathGraphShortcuts::TfrmMathGraphShortcuts(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("frmMathGraphShortcuts");
  setWindowTitle("VESKWin - Math graph shortcuts");
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("ShortcutText");
  text->setReadOnly(true);
  text->setFont(fixedFont());
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  // The text lines come from MathGraphShortcutLines and are shown unwrapped in a fixed font.
  for (const std::string& l : MathGraphShortcutLines()) lines << Q(l);
  text->setPlainText(lines.join('\n'));
  auto* close = new QPushButton("&Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  const QFontMetrics fm(text->font());
  // The size fits 72 characters and 28 lines plus a 60 px margin each way. For example, an 8 px
  // character and 16 px line spacing give 636 × 508.
  resize(fm.horizontalAdvance(QString(72, 'x')) + 60, fm.lineSpacing() * 28 + 60);
}

QString TfrmMathGraphShortcuts::Text() const {
  // Finds the text view by the object name set in the constructor.
  return findChild<QPlainTextEdit*>("ShortcutText")->toPlainText();
}

TfrmMathGraphShortcuts* TfrmMathGraphShortcuts::Open(QWidget* mainWindow) {
  // The QPointer becomes null once the dialog is destroyed, so a new one is created then;
  // otherwise the existing one is reused.
  static QPointer<TfrmMathGraphShortcuts> instance;
  if (!instance) instance = new TfrmMathGraphShortcuts(mainWindow);
  // The dialog is centred on the main window's frame each time it is opened. Without a main window
  // it is neither parented nor moved.
  if (mainWindow) {
    const QRect frame = mainWindow->frameGeometry();
    instance->move(frame.center() - QPoint(instance->width() / 2, instance->height() / 2));
  }
  instance->show();
  instance->raise();
  instance->activateWindow();
  return instance;
}


}  // namespace vesk::gui
