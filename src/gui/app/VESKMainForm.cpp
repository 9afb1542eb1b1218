/*
 * The program frame is a multi-window area that holds the data stack windows and the result
 * windows, with the program's menus and tool bar and DataStackList, the open stacks that the stack
 * windows and every operation work on. The constructor sets the language, builds the actions and
 * menus, and creates the dialogs that live for the whole run. The first show runs startup, which
 * opens three stacks and loads the start files. The math, data, cross-date and chrono commands run
 * their dialogs and hand the TOperationResult to ProcessOperationResult, which opens stack, text
 * and table windows for it. Closing the frame and destroying it both take down the other windows
 * before the stack windows, so that stacks are no longer held when their windows close.
 */
#include "app/VESKMainForm.h"

#include <cstdio>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include "app/VESKDataStackForm.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "graphs/VESKGraphs.h"
#include "graphs/VESKMathGraph.h"
#include "graphs/VESKStatisticsGraphs.h"
#include "math/VESKChronoForm.h"
#include "math/VESKCrossDateForm.h"
#include "math/VESKMathForm.h"
#include "math/VESKResultForms.h"
#include "measure/VESKMeasureForm.h"
#include "model/VESKHeaderForm.h"
#include "settings/HelpDocument.h"
#include "settings/MultiLanguage.h"
#include "settings/TranslateForm.h"
#include "settings/VESKOptions.h"
#include "settings/VESKOptionsForm.h"
#include "widgets/GuiCommon.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"
#include "widgets/VESKProgressForm.h"

namespace vesk::gui {

TfrmMainForm::TfrmMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMainForm");
  setWindowTitle("VESKWin");
  SetUpIconTheme();
  // The language texts of the program; the settings are loaded before the main window exists,
  // so every window can translate itself on creation.
  InstallLanguageResources();
  SetLanguageSource("LNG_VSK");
  // The preferences are read before this point, so the chosen language is in force when the first
  // window is built.
  SelectLanguage(Preferences().General.Language);
  // An icon the application already set is kept; the program icon is used only when none is set.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
  setWindowIcon(QApplication::windowIcon());
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setBackground(palette().brush(QPalette::Dark));
  setCentralWidget(mdi_);
  createActions();
  createMenus();
  statusBar()->setSizeGripEnabled(true);
  // Every change of active child rebuilds the bar, so the merged menus always belong to the window
  // in front.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { rebuildMenuBar(); });

  // The windows that live for the whole run.
  math_ = new TfrmVESKMath(this);
  headerEditor_ = new TfrmVESKHeader(this);
  // The options dialog is given the header editor, so the header editor must exist before it.
  options_ = new TfrmVESKOptions(this, headerEditor_);
  // The measuring window opens the same dialog, modal, on its "Measure" page.
  TfrmVESKMeasure::SetOptionsDialogRunner(
      [this](QWidget*) { return options_->Execute(TfrmVESKOptions::pgMeasure); });
  crossDate_ = new TfrmVESKCrossDate(this);
  chrono_ = new TfrmVESKChrono(this);
  progress_ = new TfrmVESKProgress(this);
  // Operation 702 shows its results in a math graph.
  SetCheckResultsViewer([this](std::unique_ptr<TCofechaResults> results, PDataStack samples,
                               const TIntegerArray& sampleIndices, PDataStack references,
                               const TIntegerArray& referenceIndices) {
    // The results are moved into the math graph, which owns them from then on; note the argument
    // order, samples first and references last.
    ShowCheckResultsGraph(this, samples, sampleIndices, std::move(results), referenceIndices, references);
  });

  // The client area is 992 × 704 plus the heights of the menu bar, status bar and tool bar.
  // toolBar_ is created in createMenus, so this must come after that call.
  resize(992, 704 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height() +
                  toolBar_->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Centres the frame on the primary screen's free area; without a screen it stays where the
    // toolkit puts it.
    move(area.center() - rect().center());
  }
}

TfrmMainForm::~TfrmMainForm() {
  // Makes rebuildMenuBar return at once while child windows are deleted and activation signals
  // still fire.
  destroying_ = true;
  SetCheckResultsViewer(nullptr);
  // Child windows go first, while this window is still whole: a stack window hands its
  // stack back on destruction.
  // Windows that use a stack (graphs) release it before the stack windows dispose of theirs.
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (!qobject_cast<TfrmDataStackForm*>(sub->widget())) delete sub;
  // The list is read again, because the first pass removed the other windows; what remains are the
  // stack windows.
  for (QMdiSubWindow* sub : mdi_->subWindowList()) delete sub;
  SetCheckResultsViewer(nullptr);
  // Each stack still listed at this point is disposed of here, and the list is then emptied.
  for (PDataStack stack : DataStackList) DisposeDataStack(stack);
  DataStackList.clear();
}

void TfrmMainForm::createActions() {
  // Each action is also added to the main window itself, and the helper returns it so it can be
  // stored in its field.
  auto make = [this](const char* name, const char* caption, const char* hint, int tag,
                     const QKeySequence& key = {}) {
    QAction* a = MakeAction(this, name, caption, hint, tag, key);
    addAction(a);
    return a;
  };
  ActionNewWorkingStack =
      make("ActionNewWorkingStack", "New working data stack", "New working data stack", 12);
  ActionNewSampleStack =
      make("ActionNewSampleStack", "New sample data stack", "New sample data stack", 13);
  ActionNewReferenceStack =
      make("ActionNewReferenceStack", "New reference data stack", "New reference data stack", 14);
  ActionExit = make("ActionExit", "Exit", "Exit", 15, QKeySequence("Ctrl+E"));
  ActionData = make("ActionData", "&Data", "Data operation browser", 20);
  ActionCrossDate = make("ActionCrossDate", "Cross date", "Cross date", 31);
  ActionBuildChronoFromSamples = make("ActionBuildChronoFromSamples",
                                      "Build new chrono from samples",
                                      "Build new chrono from samples", 32);
  ActionImplementSamplesToChrono =
      make("ActionImplementSamplesToChrono", "Implement samples into chrono",
           "Implement samples into existing chrono", 33);
  ActionChrono = make("ActionChrono", "Build chrono", "Build chrono", 34);
  ActionMath = make("ActionMath", "&Math", "Math operation browser", 40);
  ActionOptions = make("ActionOptions", "&Options", "Options", 50);
  WindowCascade1 = make("WindowCascade1", "Cascade", "Cascade", 61);
  WindowTileHorizontal1 = make("WindowTileHorizontal1", "Tile horizontal", "Tile horizontal", 62);
  WindowTileVertical1 = make("WindowTileVertical1", "Tile vertical", "Tile vertical", 63);
  WindowArrangeAll1 = make("WindowArrangeAll1", "Arrange all", "Arrange all", 64);
  WindowMinimizeAll1 = make("WindowMinimizeAll1", "Minimize all", "Minimize all", 65);
  WindowCloseAll1 = make("WindowCloseAll1", "Close all", "Close all", 66);
  ActionEnglischHelp = make("ActionEnglischHelp", "Englisch help", "Englisch help", 71);
  ActionGermanHelp = make("ActionGermanHelp", "German help", "German help", 72);
  ActionMathGraphShortCuts = make("ActionMathGraphShortCuts", "Math graph shortcuts",
                                  "Math graph shortcuts", 73, QKeySequence(Qt::Key_F1));
  ActionAbout = make("ActionAbout", "About ...", "About VESKWin", 75);

  // A new stack takes the lowest free number from 1 and goes to the end of the list.
  connect(ActionNewWorkingStack, &QAction::triggered, this,
          [this] { AddDataStack(nullptr, dsttUnknown, 1, false); });
  connect(ActionNewSampleStack, &QAction::triggered, this,
          [this] { AddDataStack(nullptr, dsttSamples, 1, false); });
  connect(ActionNewReferenceStack, &QAction::triggered, this,
          [this] { AddDataStack(nullptr, dsttReferences, 1, false); });
  connect(ActionExit, &QAction::triggered, this, [this] { Exit(); });
  connect(ActionCrossDate, &QAction::triggered, this, [this] { crossDate(); });
  // Form ID 1 is the math browser and 2 the data browser; mathOperations uses the active stack
  // only for 1.
  connect(ActionMath, &QAction::triggered, this, [this] { mathOperations(1); });
  connect(ActionData, &QAction::triggered, this, [this] { mathOperations(2); });
  connect(ActionBuildChronoFromSamples, &QAction::triggered, this, [this] { buildChrono(chrmdSamples); });
  connect(ActionImplementSamplesToChrono, &QAction::triggered, this, [this] { buildChrono(chrmdChrono); });
  connect(ActionChrono, &QAction::triggered, this, [this] { buildChrono(chrmdAll); });
  connect(ActionOptions, &QAction::triggered, this, [this] {
    // Refreshes the open result windows after the dialog, so they show the changed settings.
    options_->Execute(TfrmVESKOptions::pgGeneral);
    UpdateResultWindows();
  });
  connect(ActionMathGraphShortCuts, &QAction::triggered, this,
          [this] { TfrmMathGraphShortcuts::Open(this); });
  connect(WindowCascade1, &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
  connect(WindowTileHorizontal1, &QAction::triggered, this, [this] { tileHorizontal(); });
  connect(WindowTileVertical1, &QAction::triggered, this, [this] { tileVertical(); });
  connect(WindowArrangeAll1, &QAction::triggered, this, [this] {
    // Minimised windows line up along the bottom edge of the frame.
    int x = 0;
    // Lines up only minimised windows, left to right along the bottom, starting again at x = 0
    // when the next one would pass the right edge. For example, in a 500-pixel viewport with
    // 200-pixel windows, x goes 0, 200, and then 400 + 200 > 500, so the third window goes back to
    // 0, over the first.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
      if (!sub->isMinimized()) continue;
      QSize s = sub->size();
      if (x + s.width() > mdi_->viewport()->width()) x = 0;
      sub->move(x, mdi_->viewport()->height() - s.height());
      x += s.width();
    }
  });
  connect(WindowMinimizeAll1, &QAction::triggered, this, [this] {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) sub->showMinimized();
  });
  connect(WindowCloseAll1, &QAction::triggered, this, [this] { CloseAll(); });
  connect(ActionEnglischHelp, &QAction::triggered, this,
          [this] { OpenHelpDocument("VESKWin-p-en.pdf"); });
  connect(ActionGermanHelp, &QAction::triggered, this,
          [this] { OpenHelpDocument("VESKWin-p-de.pdf"); });
  connect(ActionAbout, &QAction::triggered, this, [this] { about(); });
}

void TfrmMainForm::createMenus() {
  vesMenu_ = new QMenu("&VESK", this);
  SetTag(vesMenu_, 10);
  newStackMenu_ = vesMenu_->addMenu("New data stack");
  SetTag(newStackMenu_, 11);
  newStackMenu_->addAction(ActionNewWorkingStack);
  newStackMenu_->addAction(ActionNewSampleStack);
  newStackMenu_->addAction(ActionNewReferenceStack);
  vesMenu_->addSeparator();
  QAction* measure = vesMenu_->addAction("Measurement ...");
  measure->setObjectName("ActionMeasureStandAlone");
  measure->setStatusTip("Measure a series on the measuring table and keep it in its own file");
  connect(measure, &QAction::triggered, this, [this] { MeasureForm(this)->ShowStandAlone(); });
  vesMenu_->addSeparator();
  vesMenu_->addAction(ActionExit);

  chronoMenu_ = new QMenu("&Chrono", this);
  SetTag(chronoMenu_, 30);
  chronoMenu_->addAction(ActionCrossDate);
  chronoMenu_->addSeparator();
  chronoMenu_->addAction(ActionBuildChronoFromSamples);
  chronoMenu_->addAction(ActionImplementSamplesToChrono);
  chronoMenu_->addAction(ActionChrono);

  windowMenu_ = new QMenu("&Window", this);
  SetTag(windowMenu_, 60);
  // The list of open windows is rebuilt every time the menu opens, so it is current. It is also
  // filled once now, so the menu holds its fixed commands from the start.
  connect(windowMenu_, &QMenu::aboutToShow, this, [this] { fillWindowMenu(); });
  fillWindowMenu();

  helpMenu_ = new QMenu("&Help", this);
  SetTag(helpMenu_, 70);
  helpMenu_->addAction(ActionEnglischHelp);
  helpMenu_->addAction(ActionGermanHelp);
  helpMenu_->addAction(ActionMathGraphShortCuts);
  helpMenu_->addSeparator();
  helpMenu_->addAction(ActionAbout);

  // The menu bar shows text only; these twins of the tool-bar actions carry no picture.
  for (auto [twin, action] : {std::pair{&dataMenuItem_, ActionData}, {&mathMenuItem_, ActionMath}}) {
    *twin = new QAction(action->text(), this);
    (*twin)->setStatusTip(action->statusTip());
    SetTag(*twin, Tag(action));
    connect(*twin, &QAction::triggered, action, &QAction::trigger);
  }
  // This is where toolBar_ first exists; the constructor reads its height afterwards.
  toolBar_ = addToolBar("VESKWin");
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(20, 20));
  for (QAction* a : {ActionNewWorkingStack, ActionNewSampleStack, ActionNewReferenceStack})
    toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1})
    toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionData);
  toolBar_->addAction(ActionMath);
  toolBar_->addSeparator();
  for (QAction* a : {ActionCrossDate, ActionBuildChronoFromSamples, ActionImplementSamplesToChrono})
    toolBar_->addAction(a);
  ApplyToolIcons(toolBar_);
  // The bar is built last, because it needs every menu and twin action above.
  rebuildMenuBar();
}

// The active child's menus sit between "&VESK" and "&Data".
void TfrmMainForm::rebuildMenuBar() {
  if (destroying_) return;
  QMenuBar* bar = menuBar();
  // Clearing takes the menus off the bar only; they are not owned by it and are added again below.
  bar->clear();
  bar->addMenu(vesMenu_);
  // The order on the bar is VESK, then the active child's menus (only a child that implements
  // IMergedMenus adds any), then Data, Chrono, Math, Options, Window and Help.
  if (QMdiSubWindow* sub = mdi_->activeSubWindow())
    if (auto* merged = dynamic_cast<IMergedMenus*>(sub->widget()))
      for (QMenu* menu : merged->MergedMenus()) bar->addMenu(menu);
  bar->addAction(dataMenuItem_);
  bar->addMenu(chronoMenu_);
  bar->addAction(mathMenuItem_);
  bar->addAction(ActionOptions);
  bar->addMenu(windowMenu_);
  bar->addMenu(helpMenu_);
}

void TfrmMainForm::fillWindowMenu() {
  // QMenu::clear deletes the per-window actions that the menu made on earlier openings, so they do
  // not pile up.
  windowMenu_->clear();
  for (QAction* a : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowArrangeAll1,
                     WindowMinimizeAll1, WindowCloseAll1})
    windowMenu_->addAction(a);
  QList<QMdiSubWindow*> subs = mdi_->subWindowList();
  if (!subs.isEmpty()) windowMenu_->addSeparator();
  int n = 0;
  for (QMdiSubWindow* sub : subs) {
    // The windows are numbered in list order with a mnemonic, so the third becomes "&3 " followed
    // by its title.
    QAction* a = windowMenu_->addAction(QString("&%1 %2").arg(++n).arg(sub->windowTitle()));
    a->setCheckable(true);
    a->setChecked(sub == mdi_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, sub] {
      // The window may have closed since the menu was filled, so it is activated only if it is
      // still listed.
      if (mdi_->subWindowList().contains(sub)) mdi_->setActiveSubWindow(sub);
    });
  }
}

void TfrmMainForm::tileHorizontal() {
  // One window above the other, each as wide as the frame.
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (!sub->isMinimized()) subs << sub;
  if (subs.isEmpty()) return;
  QRect area = mdi_->viewport()->rect();
  // The height comes from integer division: a 700-pixel viewport with 3 windows gives 233 each,
  // leaving one empty pixel row at the bottom. Minimised windows keep their place. showNormal
  // comes first so that a maximised window accepts the geometry.
  int h = area.height() / static_cast<int>(subs.size());
  for (int i = 0; i < subs.size(); ++i) {
    subs[i]->showNormal();
    subs[i]->setGeometry(0, i * h, area.width(), h);
  }
}

void TfrmMainForm::tileVertical() {
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (!sub->isMinimized()) subs << sub;
  if (subs.isEmpty()) return;
  QRect area = mdi_->viewport()->rect();
  // Same as tileHorizontal, but in columns; any remainder of the width stays empty on the right.
  int w = area.width() / static_cast<int>(subs.size());
  for (int i = 0; i < subs.size(); ++i) {
    subs[i]->showNormal();
    subs[i]->setGeometry(i * w, 0, w, area.height());
  }
}

QMdiSubWindow* TfrmMainForm::AddChildWindow(QWidget* widget) {
  // The widget's own size is read before wrapping and given to the sub window after translation.
  QSize size = widget->size();
  QMdiSubWindow* sub = mdi_->addSubWindow(widget);
  TranslateForm(widget);
  sub->resize(size);
  // Stack windows keep the placement the area gives them.
  if (!qobject_cast<TfrmDataStackForm*>(widget)) {
    // Result windows open in a cascade from the top left corner, inside the frame.
    QSize area = mdi_->viewport()->size();
    // The offset grows by 24 pixels per window and wraps every 8. The count includes the new
    // window, so a lone window gets 0, the third gets 48 and the ninth is back at 0. The size is
    // then cut to the viewport and the position clamped so that the window stays inside.
    int step = static_cast<int>(mdi_->subWindowList().size() - 1) % 8 * 24;
    sub->resize(std::min(size.width(), area.width()), std::min(size.height(), area.height()));
    sub->move(std::max(0, std::min(step, area.width() - sub->width())),
              std::max(0, std::min(step, area.height() - sub->height())));
  }
  // Closing deletes the sub window and the widget in it; a stack window's destruction is what
  // gives its stack back through DataStackFormDestroyed.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(QApplication::windowIcon());
  // The sub window's title follows the widget's, and the Window menu lists that title.
  connect(widget, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
  widget->show();
  mdi_->setActiveSubWindow(sub);
  return sub;
}

PDataStack TfrmMainForm::AddDataStack(PDataStack stack, TDataStackType kind, int first,
                                      bool insertFirst) {
  // Finds the lowest number not in use from `first` upwards, scanning the list again after each
  // hit. With 1, 2 and 4 taken and first = 1, the numbers 1 and 2 are skipped and 3 is chosen.
  int n = first;
  for (bool found = true; found;) {
    found = false;
    for (PDataStack s : DataStackList)
      if (s->Number == n) {
        ++n;
        found = true;
        break;
      }
  }
  // A stack passed in keeps its type and sort; only a new one gets `kind` and no sorting.
  if (!stack) {
    stack = NewDataStack();
    stack->StackType = kind;
    stack->Sorted = dssNone;
    stack->SortByColumn = dscNone;
  }
  // Even a stack passed in is renamed after its new number, unlocked, and cut loose from any
  // former window and callbacks.
  stack->Number = n;
  stack->Name = "Data stack " + std::to_string(n);
  stack->Locked = 0;
  stack->Form = nullptr;
  stack->Refresh = nullptr;
  stack->SaveCheck = nullptr;
  // Startup inserts its three stacks at the front, in reverse order, so that the list ends up as
  // number 1, 2, 3.
  if (insertFirst)
    DataStackList.insert(DataStackList.begin(), stack);
  else
    DataStackList.push_back(stack);
  // The window receives the address of DataStackList itself, not a copy.
  auto* form = new TfrmDataStackForm(stack, &DataStackList, this);
  AddChildWindow(form);
  return stack;
}

void TfrmMainForm::ProcessOperationResult(TOperationResult& result) {
  // Each result stack is released from the result into a stack window of its own, numbered from 1
  // upwards.
  for (TDataStackPtr* s : {&result.DataStack1, &result.DataStack2, &result.DataStack3})
    if (*s) AddDataStack(s->release(), dsttUnknown, 1, false);
  for (auto* t : {&result.Text1, &result.Text2, &result.Text3})
    if (*t) {
      ShowTextResult(this, **t);
      // Each text is shown and then freed from the result.
      t->reset();
    }
  for (auto* t : {&result.Table1, &result.Table2, &result.Table3})
    if (*t) {
      ShowTableResult(this, **t);
      ShowStatisticsGraph(this, **t);  // tables that are also drawn open their graph beside them
      t->reset();
    }
  // All stacks are redrawn, since an operation may have changed any of them.
  RefreshDataStacks();
}

void TfrmMainForm::RefreshDataStacks() {
  // Only stacks that have a Refresh callback are redrawn.
  for (PDataStack stack : DataStackList)
    if (stack->Refresh) stack->Refresh();
}

void TfrmMainForm::UpdateResultWindows() {
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* text = qobject_cast<TfrmTextResultForm*>(sub->widget())) text->RefreshFromSettings();
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* graphs = qobject_cast<TfrmVESKGraphs*>(sub->widget())) graphs->Prepare();
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* graph = qobject_cast<TfrmMathGraph*>(sub->widget())) graph->RefreshFromSettings();
}

TfrmDataStackForm* TfrmMainForm::FormOf(PDataStack stack) const {
  // Form is cast without any check, so it must be null or the stack's own window; a null stack
  // gives null.
  return stack ? static_cast<TfrmDataStackForm*>(stack->Form) : nullptr;
}

// False when there is no header editor, or when its Execute returns false.
bool TfrmMainForm::EditHeader(THeader& header) { return headerEditor_ && headerEditor_->Execute(header); }

bool TfrmMainForm::HasDataStack(PDataStack stack) const {
  return std::find(DataStackList.begin(), DataStackList.end(), stack) != DataStackList.end();
}

void TfrmMainForm::DataStackFormDestroyed(TfrmDataStackForm* form) {
  // A stack window calls this as it is destroyed. The stack is erased from the list before it is
  // disposed of, so the list never holds a freed stack, and the loop returns at once because erase
  // invalidates the iterator.
  for (auto it = DataStackList.begin(); it != DataStackList.end(); ++it)
    if ((*it)->Form == form) {
      PDataStack stack = *it;
      ForgetStackHistory(stack);
      DataStackList.erase(it);
      DisposeDataStack(stack);
      return;
    }
}

void TfrmMainForm::CloseAll() {
  // Newest windows close first. Non-stack windows close before any stack window, so their holds on
  // stacks are gone by then.
  QList<QMdiSubWindow*> subs = mdi_->subWindowList(QMdiArea::CreationOrder);
  for (auto i = subs.size() - 1; i >= 0; --i)
    if (!qobject_cast<TfrmDataStackForm*>(subs[i]->widget())) subs[i]->close();
  // Closed windows are deleted later; let them go so that their locks are released.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Runs the deletions of the windows just closed before the stack windows are asked.
  QCoreApplication::processEvents();
  subs = mdi_->subWindowList(QMdiArea::CreationOrder);
  for (auto i = subs.size() - 1; i >= 0; --i)
    if (qobject_cast<TfrmDataStackForm*>(subs[i]->widget())) subs[i]->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Exit ends the program the way closing the frame does: one question first, then everything.
void TfrmMainForm::Exit() { close(); }

std::vector<IUnsavedWork*> TfrmMainForm::UnsavedWindows() const {
  // The stacks in the order the dialogs offer them, then the other windows as they were opened.
  std::vector<IUnsavedWork*> out;
  auto add = [&out](QWidget* w) {
    auto* work = dynamic_cast<IUnsavedWork*>(w);
    // A window is listed once, and only if it reports unsaved text. Stack windows are reached both
    // through their stacks and through the sub windows, and this check stops the second listing.
    if (work && !work->UnsavedWork().empty() && std::find(out.begin(), out.end(), work) == out.end())
      out.push_back(work);
  };
  for (PDataStack stack : DataStackList) add(FormOf(stack));
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) add(sub->widget());
  // Measuring windows are found among the frame's children, outside the window area, and come
  // last.
  for (auto* work : findChildren<TfrmVESKMeasure*>())
    if (!work->UnsavedWork().empty()) out.push_back(work);
  return out;
}

std::string UnsavedWorkQuestion(const std::vector<std::string>& items) {
  // Items "a" and "b" give "Not saved to disk:", then "- a" and "- b" on their own lines, a blank
  // line and "Exit anyway?".
  std::string text = "Not saved to disk:";
  for (const auto& item : items) text += "\n- " + item;
  return text + "\n\nExit anyway?";
}

// Closing the frame (title bar, window manager, Exit) asks one question naming everything that
// is not saved before anything closes; No keeps every window open.
void TfrmMainForm::closeEvent(QCloseEvent* event) {
  QList<QMdiSubWindow*> stacks, others;
  const QList<QMdiSubWindow*> subs = mdi_->subWindowList(QMdiArea::CreationOrder);
  // Splits the windows, newest first, into stack windows and the others.
  for (auto i = subs.size() - 1; i >= 0; --i)
    (qobject_cast<TfrmDataStackForm*>(subs[i]->widget()) ? stacks : others) << subs[i];
  auto form = [](QMdiSubWindow* sub) { return qobject_cast<TfrmDataStackForm*>(sub->widget()); };
  const std::vector<IUnsavedWork*> unsaved = UnsavedWindows();
  // A refusal withdraws every confirmation given so far, so that closing a single window later
  // asks again; then it ignores the close.
  auto refuse = [&] {
    for (IUnsavedWork* work : unsaved) work->SetDiscardConfirmed(false);
    for (QMdiSubWindow* sub : stacks) form(sub)->SetCloseConfirmed(false);
    event->ignore();
  };
  // 1. The one question.
  if (!unsaved.empty()) {
    std::vector<std::string> items;
    for (IUnsavedWork* work : unsaved) items.push_back(work->UnsavedWork());
    // Any answer but Yes keeps every window open.
    if (UserDialog().YesNo(UnsavedWorkQuestion(items)) != TDialogAnswer::Yes) return refuse();
    for (IUnsavedWork* work : unsaved) work->SetDiscardConfirmed(true);
  }
  // Stack windows are marked as confirmed even when nothing is unsaved, so none of them asks again
  // while closing.
  for (QMdiSubWindow* sub : stacks) form(sub)->SetCloseConfirmed(true);
  // A visible measuring window is closed first, and its refusal stops the exit.
  if (auto* measure = findChild<TfrmVESKMeasure*>(); measure && measure->isVisible() && !measure->close())
    return refuse();
  // 2. The other windows (graphs, results) close first and release their locks; each may refuse.
  for (QMdiSubWindow* sub : others)
    if (!sub->close()) return refuse();
  // Deletes the windows just closed, so that their holds on stacks are gone before the lock check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // 3. A stack still in use by a window outside the frame keeps every stack open.
  for (QMdiSubWindow* sub : stacks)
    if (form(sub)->RefusedIfLocked()) return refuse();
  for (QMdiSubWindow* sub : stacks) sub->close();
  event->accept();
}

void TfrmMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs startup on the first show only.
  if (!startupDone_) {
    startupDone_ = true;
    startup();
  }
}

void TfrmMainForm::startup() {
  const auto& general = Preferences().General;
  QString title = Q(general.ProgramTitle + " " + general.ProgramVersion);
  // The toolkit would append a display name to every window title; the main window alone
  // carries the program title.
  setWindowTitle(title);
  // The language is selected again just before the whole frame is translated.
  SelectLanguage(Preferences().General.Language);
  // The main window and every window it owns (dialogs, tool windows, child windows).
  TranslateForm(this);
  // Each stack is inserted at the front, so the list reads samples (1), references (2), working
  // (3).
  AddDataStack(nullptr, dsttUnknown, 3, true);
  PDataStack references = AddDataStack(nullptr, dsttReferences, 2, true);
  PDataStack samples = AddDataStack(nullptr, dsttSamples, 1, true);
  // Heidelberg files whatever their extension (".txt", ".dat" ...); a file that yields nothing
  // as Heidelberg is read in the format its content shows, else in the one its extension
  // names (".rwl", ".crn" ...). The files that give nothing at all are named in one message.
  QStringList nothingRead;
  // Empties the stack and reads each file on its own, so that each file's failure is known. For
  // example, a ".rwl" file that gives nothing in format 1 is tried in its detected format, or in
  // the format of its extension when detection gives 0. A format of 1 or less leaves nothing else
  // to try, and the file is named.
  auto loadInto = [this, &nothingRead](PDataStack stack, const QStringList& files) {
    if (files.isEmpty()) return;
    TfrmDataStackForm* form = FormOf(stack);
    ClearDataStack(stack);
    for (const QString& file : files) {
      if (form->LoadFiles({file}, 1, false) > 0) continue;
      int format = DetectFormat(S(file));
      if (format == 0) format = FormatOfExtension(S(file));
      if (format <= 1 || form->LoadFiles({file}, format, false) == 0) nothingRead << file;
    }
    // The grid is redrawn once, after all the files.
    form->RefreshGrid();
  };
  loadInto(samples, startFiles_);
  loadInto(references, referenceFiles_);
  // Files from both stacks are named in one message.
  ReportNothingRead(nothingRead);
  // The three start windows share the frame, one below the other.
  tileHorizontal();
  // The form's parent is the sub window that AddChildWindow wrapped around it.
  mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(FormOf(samples)->parentWidget()));
  // The first-start boxes come once the main window is on the screen.
  QTimer::singleShot(0, this, [this] { firstStart(40); });
}

void TfrmMainForm::firstStart(int patience) {
  // The window system shows the window a little after the toolkit; wait for it (2 s at most).
  if (patience > 0 && windowHandle() && !windowHandle()->isExposed()) {
    QTimer::singleShot(50, this, [this, patience] { firstStart(patience - 1); });
    return;
  }
  // Already open (started into the options view): it stays on its page.
  if (!FirstStartCheck() || options_->isVisible()) return;
  // Modal to the main window without a nested event loop, so that a run of the desktop
  // command line goes on to its picture.
  connect(options_, &QDialog::finished, this, [this] { UpdateResultWindows(); }, Qt::SingleShotConnection);
  options_->Prepare(TfrmVESKOptions::pgMeasure);
  // open() returns at once; the dialog blocks input only to its parent window.
  options_->open();
}

void TfrmMainForm::OpenHelpDocument(const QString& name) { vesk::OpenHelpDocument(S(name)); }

void TfrmMainForm::about() {
  const auto& general = Preferences().General;
  QMessageBox::about(this, "About VESKWin",
                     Q("<h3>" + general.ProgramTitle + "</h3><p>Version " +
                       general.ProgramVersion +
                       "</p><p>Measuring, cross-dating and analysis of tree-ring series.</p>"));
}

void TfrmMainForm::crossDate() {
  TOperationResult result;
  PAllCrossDateResults list = nullptr;
  PDataStack references = nullptr, samples = nullptr;
  // A cancelled dialog leaves nothing to show or process.
  if (!crossDate_->Execute(DataStackList, result, list, references, samples)) return;
  TIntegerArray sampleIndices, referenceIndices;
  SelectedIndices(samples, sampleIndices);
  SelectedIndices(references, referenceIndices);
  // No result list means "Math graph" was pressed. A DatingOutput above 1 frees the list here
  // without showing it; otherwise the graph owns it.
  if (!list) {
    // "Math graph" pressed: the dating display of the chosen series.
    ShowDatingGraph(this, samples, sampleIndices, nullptr, referenceIndices, references);
  } else if (Preferences().CrossDate.DatingOutput > 1) {
    FreeCrossDateResults(list);
  } else {
    // The graph takes the list over.
    ShowDatingGraph(this, samples, sampleIndices, std::unique_ptr<TAllCrossDateResults>(list),
                    referenceIndices, references);
  }
  UpdateResultWindows();
  ProcessOperationResult(result);
}

// Math operations (formID 1) start on the active stack; data operations on the first one.
void TfrmMainForm::mathOperations(int32_t formID) {
  // Only form ID 1 passes the active window's title; data operations get an empty string.
  std::string active;
  if (formID == 1)
    if (QMdiSubWindow* sub = mdi_->activeSubWindow()) active = S(sub->widget()->windowTitle());
  // What the operation does to the open stacks is one step in their windows.
  const std::vector<PDataStack> before = DataStackList;
  TStackEditRecorder recorder("");
  for (PDataStack s : before) recorder.Watch(s);
  TOperationResult result;
  if (math_->Execute(formID, DataStackList, active, result)) ProcessOperationResult(result);
  // The step is named after the last function that the browser of this form ID ran.
  recorder.SetText(FindMathFunction(TfrmVESKMath::LastMathID(formID)).Name);
  bool complete = true;
  std::unique_ptr<TStackEdit> step = recorder.Finish(complete);
  // An incomplete step would leave the older steps unfit, so the histories of the watched stacks
  // are dropped instead.
  if (complete)
    RecordStackEdit(std::move(step));
  else
    for (PDataStack s : before) ForgetStackHistory(s);
}

void TfrmMainForm::buildChrono(int mode) {
  TOperationResult result;
  // The integer mode is passed on as a TBuildChronoMode: chrmdSamples, chrmdChrono or chrmdAll,
  // from the Chrono menu.
  if (!chrono_->Execute(DataStackList, static_cast<TBuildChronoMode>(mode), result)) return;
  UpdateResultWindows();
  ProcessOperationResult(result);
}

}  // namespace vesk::gui
