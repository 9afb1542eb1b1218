/*
 * The measuring window builds actions, menus, a tool bar, a panel of figures, keyboard input
 * fields and three QCustomPlot charts (border strip, ring widths and a cumulated sum). It then
 * drives the measurement series Series from events of a TMeasurementDevice, whose callbacks are
 * queued onto this window's thread. In embedded mode (ShowFor/Execute) it locks a data stack and
 * hands the series back to it when a new measurement starts or the window closes. In stand-alone
 * mode (ShowStandAlone) it loads and saves Heidelberg files itself and asks before unsaved work is
 * dropped. Edits to the series go through recordSeries as named steps of an undo history, which is
 * cleared whenever a new series starts or a file is loaded.
 */
#include "measure/VESKMeasureForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "measure/MeasureSounds.h"
#include "measure/VESKMeasureFailureSolution.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/HelpDocument.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

const char* const kHeidelbergFilter = "Heidelberg (*.fh)|*.fh";
// Format code passed to the append, load and save calls in this file, so all of them use the
// Heidelberg format.
constexpr int kHeidelberg = 1;

// The file dialogs of the measurement: Heidelberg files in the working folder.
TFileDialogRequest heidelbergRequest(const QString& title) {
  // Only title, filter, suffix and folder are set here; each caller adds the proposed file name or
  // AnyName itself.
  TFileDialogRequest req;
  req.Title = title;
  req.Filter = kHeidelbergFilter;
  req.DefaultSuffix = "fh";
  req.Directory = Q(Preferences().General.WorkingDirectory);
  return req;
}

// A function-local static shared by every measuring window; it stays empty until
// SetOptionsDialogRunner is called, and the runner returns true when the user accepted the
// options.
std::function<bool(QWidget*)>& OptionsRunner() {
  static std::function<bool(QWidget*)> runner;
  return runner;
}

// A number typed by the user: the locale's decimal separator, or a point.
bool ParseUserNumber(const QString& text, double& value) {
  // The locale is tried first; if it rejects the text, parse_double is tried on the trimmed text.
  // When both fail, value is left unchanged and false is returned.
  bool ok = false;
  double v = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok) {
    auto p = parse_double(text.trimmed().toStdString());
    if (!p) return false;
    v = *p;
  }
  value = v;
  return true;
}

// A sunken, framed figure whose text can be selected with the mouse, so a shown value can be
// copied.
QLabel* PanelLabel(QWidget* parent, int minWidth) {
  auto* l = new QLabel(parent);
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(minWidth);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace

void TfrmVESKMeasure::SetOptionsDialogRunner(std::function<bool(QWidget*)> runner) {
  OptionsRunner() = std::move(runner);
}

TfrmVESKMeasure::TfrmVESKMeasure(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmVESKMeasure");
  // Closing only hides the window, so the single instance kept by MeasureForm survives and can be
  // shown again; Execute waits on visibility for this reason.
  setAttribute(Qt::WA_DeleteOnClose, false);
  device_ = std::make_unique<TMeasurementDevice>();
  sounds_ = std::make_unique<TMeasureSounds>();
  // Events of the port's reader thread are queued to this window's thread.
  QPointer<TfrmVESKMeasure> self(this);
  // The QPointer check drops tasks once the window is gone, and the queued invocation runs each
  // task later on the GUI thread instead of the port's thread.
  device_->SetDispatcher([self](std::function<void()> task) {
    if (self) QMetaObject::invokeMethod(self.data(), std::move(task), Qt::QueuedConnection);
  });
  device_->OnPositionEvent = [this](double p) { positionEvent(p); };
  device_->OnSwitchEvent = [this](int32_t sw) { switchEvent(sw); };
  device_->OnDistanceEvent = [this](double d) { distanceEvent(d); };
  device_->OnRingEvent = [this](double a, double b) { ringEvent(a, b); };
  device_->OnErrorEvent = [this](int32_t nr, const std::string& msg) { errorEvent(nr, msg); };

  // The order matters: createMenus puts history_'s undo and redo actions into the Edit menu, and
  // createCharts lays the charts into the chartArea_ that createWidgets creates.
  createActions();
  createHistory();
  createMenus();
  createWidgets();
  createCharts();
  // Calls checkDevice every 500 ms while the timer runs; finishClosing stops it.
  deviceTimer_ = new QTimer(this);
  deviceTimer_->setInterval(500);
  connect(deviceTimer_, &QTimer::timeout, this, [this] { checkDevice(); });
  // An application-wide filter, so Space and Escape pressed in any child widget, and the Close
  // event of the parent window, reach eventFilter. The destructor removes it again.
  qApp->installEventFilter(this);
  resize(1000, 700);
  // A series exists even before the window is first shown.
  Series.NewSeries(Preferences().Header.HeaderPattern);
}

TfrmVESKMeasure::~TfrmVESKMeasure() {
  qApp->removeEventFilter(this);
  // Gives back a mouse grab that measuring with the mouse may still hold.
  if (confined_) releaseMouse();
  device_->Close();
}

// ---------------------------------------------------------------------------------------------
// Building the window.

void TfrmVESKMeasure::createActions() {
  // Each action is added to the window with a window-wide shortcut context, so its key works even
  // when the action is not in a visible menu.
  auto make = [this](const char* name, const char* caption, const QKeySequence& key = {}) {
    QAction* a = MakeAction(this, name, caption, caption, 0, key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
  };
  ActionNewMeasurement = make("ActionNewMeasurement", "New measurement", QKeySequence("Ctrl+N"));
  ActionLoadMeasurement = make("ActionLoadMeasurement", "Load measurement ...", QKeySequence("Ctrl+O"));
  ActionSaveMeasurement = make("ActionSaveMeasurement", "Save measurement", QKeySequence("Ctrl+S"));
  ActionSaveMeasurementAs = make("ActionSaveMeasurementAs", "Save measurement as ...");
  ActionAppendMeasurement = make("ActionAppendMeasurement", "Append measurement to ...");
  ActionExit = make("ActionExit", "Exit", QKeySequence("Ctrl+E"));
  ActionOptions = make("ActionOptions", "Options");
  ActionStartMeasurement = make("ActionStartMeasurement", "Start measurement", QKeySequence("Ctrl+A"));
  ActionStopMeasurement = make("ActionStopMeasurement", "Stop measurement", QKeySequence("Ctrl+T"));
  ActionSetOrigin = make("ActionSetOrigin", "Set origin", QKeySequence(Qt::Key_Home));
  ActionSetPositionManually =
      make("ActionSetPositionManually", "Set position manually", QKeySequence("Ctrl+P"));
  ActionSetPositionToNextRingStart = make("ActionSetPositionToNextRingStart",
                                          "Set position to next ring start", QKeySequence(Qt::Key_End));
  ActionDeleteLastMeasurement =
      make("ActionDeleteLastMeasurement", "Delete last measurement", QKeySequence(Qt::Key_Delete));
  ActionEditHeader = make("ActionEditHeader", "Edit measurement header", QKeySequence("Ctrl+H"));
  ActionRingwidth = make("ActionRingwidth", "Ringwidth measure");
  ActionEarlyLatewood = make("ActionEarlyLatewood", "Early-/Latewood measure");
  ActionEarlywood = make("ActionEarlywood", "Earlywood measure");
  ActionLatewood = make("ActionLatewood", "Latewood measure");
  ActionShowNumber = make("ActionShowNumber", "Show ring number(s)");
  ActionShowYears = make("ActionShowYears", "Show ring year(s)");
  ActionShowSum = make("ActionShowSum", "Show cumulated graph");
  ActionUseMouse = make("ActionUseMouse", "Use mouse", QKeySequence("Ctrl+M"));
  ActionLightOn = make("ActionLightOn", "Set light on");
  ActionLightOff = make("ActionLightOff", "Set light off");
  ActionEnglishHelp = make("ActionEnglishHelp", "English help");
  ActionFailureSolution = make("ActionFailureSolution", "Failure solution");

  ActionSetTreeRingYear = make("ActionSetTreeRingYear", "Set tree ring year value");
  ActionSetTreeRingProperties = make("ActionSetTreeRingProperties", "Set tree ring properties");
  ActionDeleteTreeRing = make("ActionDeleteTreeRing", "Delete tree ring");
  ActionModifyTreeRing = make("ActionModifyTreeRing", "Modify tree ring");
  ActionInsertTreeRingEarlier =
      make("ActionInsertTreeRingEarlier", "Insert tree ring earlier than this ring");
  ActionInsertTreeRingLater = make("ActionInsertTreeRingLater", "Insert tree ring later than this ring");
  ActionSetPositionToTreeRingStart =
      make("ActionSetPositionToTreeRingStart", "Set position to tree ring start");
  ActionSetPositionToTreeRingEnd = make("ActionSetPositionToTreeRingEnd", "Set position to tree ring end");

  for (QAction* a : {ActionStartMeasurement, ActionStopMeasurement, ActionShowNumber, ActionShowYears,
                     ActionShowSum, ActionUseMouse, ActionRingwidth, ActionEarlyLatewood,
                     ActionEarlywood, ActionLatewood})
    a->setCheckable(true);
  // Ring numbers and years are mutually exclusive; QActionGroup is exclusive by default.
  auto* showGroup = new QActionGroup(this);
  showGroup->addAction(ActionShowNumber);
  showGroup->addAction(ActionShowYears);
  dataTypeGroup_ = new QActionGroup(this);
  // ExclusiveOptional lets all four data-type actions be unchecked, which updateDataTypeActions
  // needs when the header's DataType matches none of them.
  dataTypeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : {ActionRingwidth, ActionEarlyLatewood, ActionEarlywood, ActionLatewood})
    dataTypeGroup_->addAction(a);

  // In embedded mode the current series is handed back to the data stack before it is replaced. In
  // stand-alone mode a Cancel in the save question keeps the current series.
  connect(ActionNewMeasurement, &QAction::triggered, this, [this] {
    StopMeasurement();
    if (StandAlone) {
      if (!askToSave()) return;
    } else {
      handOver();
    }
    newSeries();
    Refresh();
  });
  connect(ActionLoadMeasurement, &QAction::triggered, this, [this] {
    if (!StandAlone) return;
    StopMeasurement();
    TFileDialogRequest req = heidelbergRequest("Load measurement");
    req.FileName = loadFileName_;
    QStringList files = FileDialogs().OpenFiles(this, req, false);
    if (files.isEmpty()) return;
    // The save question comes only after a file was chosen, so cancelling the file dialog asks
    // nothing.
    if (!askToSave()) return;
    LoadMeasurementFrom(files.front());
  });
  connect(ActionSaveMeasurement, &QAction::triggered, this, [this] {
    if (!StandAlone) return;
    StopMeasurement();
    // A measurement that was never saved has no file name and goes through Save As instead.
    if (Measurement().Filename.empty()) ActionSaveMeasurementAs->trigger();
    else SaveMeasurementTo(Q(Measurement().Filename), true);
  });
  connect(ActionSaveMeasurementAs, &QAction::triggered, this, [this] {
    if (!StandAlone) return;
    StopMeasurement();
    TFileDialogRequest req = heidelbergRequest("Save measurement");
    // Proposes the name of the last save or load, else the measurement's own file name.
    req.FileName = saveFileName_.isEmpty() ? Q(Measurement().Filename) : saveFileName_;
    QString file = FileDialogs().SaveFile(this, req);
    if (file.isEmpty()) return;
    // The next Load dialog then starts at the file just written.
    if (SaveMeasurementTo(file, false)) loadFileName_ = file;
  });
  connect(ActionAppendMeasurement, &QAction::triggered, this, [this] {
    if (!StandAlone) return;
    StopMeasurement();
    TFileDialogRequest req = heidelbergRequest("Append measurement");
    req.AnyName = true;
    QStringList files = FileDialogs().OpenFiles(this, req, false);
    if (files.isEmpty()) return;
    // The series is copied into a temporary stack, appended to the chosen file and the stack is
    // disposed of. The measurement takes the file's name and counts as saved only when at least
    // one data set was written.
    PDataStack temp = NewDataStack();
    Series.HandOver(temp, nullptr);
    int32_t written = temp->DataSets.empty() ? 0 : AppendStack(S(files.front()), temp, true, kHeidelberg);
    DisposeDataStack(temp);
    if (written > 0) {
      Measurement().Filename = S(files.front());
      Measurement().Changed = false;
    }
  });
  connect(ActionExit, &QAction::triggered, this, [this] {
    StopMeasurement();
    close();
  });
  connect(ActionOptions, &QAction::triggered, this, [this] {
    if (!OptionsRunner()) {
      NotAvailableYet("Options");
      return;
    }
    // A copy taken before the dialog is compared with the settings after it. For example, changing
    // only the table movement gives OptionsChanged(false, true), and the device is not configured
    // again.
    const TMeasureOptions before = Preferences().Measure;
    if (!OptionsRunner()(this)) return;
    const TMeasureOptions& after = Preferences().Measure;
    OptionsChanged(before.CounterType != after.CounterType || before.COMPort != after.COMPort,
                   before.TableMovement != after.TableMovement);
  });
  connect(ActionStartMeasurement, &QAction::triggered, this, [this] { StartMeasurement(); });
  connect(ActionStopMeasurement, &QAction::triggered, this, [this] { StopMeasurement(); });
  connect(ActionSetOrigin, &QAction::triggered, this, [this] { SetCurrentPosition(0); });
  connect(ActionSetPositionManually, &QAction::triggered, this, [this] {
    // The position is shown in the display unit, and the entry is divided by unitFactor to get
    // back the internal value. With a factor of 1000, typing 2.5 sets the position to 0.0025.
    QString value = inUnit(Series.CurrentPosition());
    if (!FileDialogs().InputText(this, "Set position manually", "Please enter new position:", value)) return;
    double v = 0;
    if (!ParseUserNumber(value, v)) return;
    SetCurrentPosition(v / unitFactor());
  });
  connect(ActionSetPositionToNextRingStart, &QAction::triggered, this,
          [this] { SetCurrentPosition(Series.LastBorder()); });
  connect(ActionDeleteLastMeasurement, &QAction::triggered, this, [this] {
    // The delete sound plays only when a measurement was actually removed; the returned step text
    // names the step in the undo history.
    recordSeries([this] {
      if (Series.DeleteLastMeasurement()) playSound("SND_DELETE");
      return StepText("952", "delete last measurement");
    });
    Refresh();
  });
  connect(ActionEditHeader, &QAction::triggered, this, [this] { editHeader(); });
  connect(ActionRingwidth, &QAction::triggered, this, [this] { SetDataType("Ringwidth"); });
  connect(ActionEarlyLatewood, &QAction::triggered, this, [this] { SetDataType("EarlyLateWood"); });
  connect(ActionEarlywood, &QAction::triggered, this, [this] { SetDataType("Earlywood"); });
  connect(ActionLatewood, &QAction::triggered, this, [this] { SetDataType("Latewood"); });
  connect(ActionShowNumber, &QAction::triggered, this, [this] {
    ShowYear = false;
    refreshCharts();
  });
  connect(ActionShowYears, &QAction::triggered, this, [this] {
    ShowYear = true;
    refreshCharts();
  });
  connect(ActionShowSum, &QAction::triggered, this, [this](bool on) {
    // Stored in the preferences, so the next showing of the window restores the chart's
    // visibility.
    Preferences().Measure.ShowSum = on;
    sumChart_->setVisible(on);
    refreshCharts();
  });
  // Connected to toggled rather than triggered, so setChecked in prepareShowing also updates the
  // mouse confinement.
  connect(ActionUseMouse, &QAction::toggled, this, [this] { updateConfinement(); });
  connect(ActionLightOn, &QAction::triggered, this, [this] { device_->SetLight(255); });
  connect(ActionLightOff, &QAction::triggered, this, [this] { device_->SetLight(0); });
  connect(ActionEnglishHelp, &QAction::triggered, this, [this] {
    // The help document differs between stand-alone and embedded use.
    OpenHelpDocument(StandAlone ? "VESKWin-b-en.pdf" : "VESKWin-p-en.pdf");
  });
  connect(ActionFailureSolution, &QAction::triggered, this, [this] {
    // The one shared failure-solution window, owned by this window's top-level window; raise
    // brings it forward when it was already open.
    auto* w = MeasureFailureSolution(this);
    w->show();
    w->raise();
  });

  connect(ActionSetTreeRingYear, &QAction::triggered, this, [this] { setTreeRingYear(); });
  connect(ActionSetTreeRingProperties, &QAction::triggered, this, [this] { setTreeRingProperties(); });
  // ringAction codes: 0 delete, 1 modify, 2 insert earlier, 3 insert later, 4 go to the ring
  // start, 5 go to the ring end.
  connect(ActionDeleteTreeRing, &QAction::triggered, this, [this] { ringAction(0); });
  connect(ActionModifyTreeRing, &QAction::triggered, this, [this] { ringAction(1); });
  connect(ActionInsertTreeRingEarlier, &QAction::triggered, this, [this] { ringAction(2); });
  connect(ActionInsertTreeRingLater, &QAction::triggered, this, [this] { ringAction(3); });
  connect(ActionSetPositionToTreeRingStart, &QAction::triggered, this, [this] { ringAction(4); });
  connect(ActionSetPositionToTreeRingEnd, &QAction::triggered, this, [this] { ringAction(5); });
}

void TfrmVESKMeasure::createMenus() {
  fileMenu_ = menuBar()->addMenu("&File");
  fileMenu_->addAction(ActionNewMeasurement);
  fileMenu_->addAction(ActionLoadMeasurement);
  fileMenu_->addAction(ActionSaveMeasurement);
  fileMenu_->addAction(ActionSaveMeasurementAs);
  fileMenu_->addAction(ActionAppendMeasurement);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionExit);
  editMenu_ = menuBar()->addMenu("&Edit");
  // history_ must already exist, which createHistory ensures in the constructor.
  editMenu_->addActions({history_->UndoAction(), history_->RedoAction()});
  measureMenu_ = menuBar()->addMenu("&Measure");
  measureMenu_->addAction(ActionStartMeasurement);
  measureMenu_->addAction(ActionStopMeasurement);
  measureMenu_->addSeparator();
  measureMenu_->addAction(ActionSetOrigin);
  measureMenu_->addAction(ActionSetPositionManually);
  measureMenu_->addAction(ActionSetPositionToNextRingStart);
  measureMenu_->addAction(ActionDeleteLastMeasurement);
  measureMenu_->addSeparator();
  measureMenu_->addAction(ActionEditHeader);
  measureMenu_->addAction(ActionRingwidth);
  measureMenu_->addAction(ActionEarlyLatewood);
  measureMenu_->addSeparator();
  measureMenu_->addAction(ActionUseMouse);
  measureMenu_->addAction(ActionLightOn);
  measureMenu_->addAction(ActionLightOff);
  measureMenu_->addSeparator();
  measureMenu_->addAction(ActionOptions);
  viewMenu_ = menuBar()->addMenu("&View");
  viewMenu_->addAction(ActionShowNumber);
  viewMenu_->addAction(ActionShowYears);
  viewMenu_->addAction(ActionShowSum);
  // The ring pop-up menu is also a menu of the window, with keys to walk through the rings, so
  // that rings can be edited without the mouse.
  QMenu* rings = menuBar()->addMenu("&Ring");
  QAction* previous = rings->addAction("Select previous ring");
  previous->setObjectName("ActionSelectPreviousRing");
  previous->setShortcut(QKeySequence("Ctrl+Left"));
  QAction* next = rings->addAction("Select next ring");
  next->setObjectName("ActionSelectNextRing");
  next->setShortcut(QKeySequence("Ctrl+Right"));
  connect(previous, &QAction::triggered, this, [this] {
    int n = Series.RingCount();
    // Wraps around: with no selection (-1) or the first ring selected, the last ring is chosen.
    // With 5 rings and DefaultRing 0 the selection moves to ring 4.
    if (n > 0) SelectRing(Series.DefaultRing <= 0 ? n - 1 : Series.DefaultRing - 1);
  });
  connect(next, &QAction::triggered, this, [this] {
    int n = Series.RingCount();
    // Wraps around the other way. With 5 rings, DefaultRing 2 moves to 3, and DefaultRing 4 or -1
    // moves to 0.
    if (n > 0) SelectRing(Series.DefaultRing < 0 || Series.DefaultRing >= n - 1 ? 0 : Series.DefaultRing + 1);
  });
  rings->addSeparator();
  helpMenu_ = menuBar()->addMenu("&Help");
  helpMenu_->addAction(ActionEnglishHelp);
  helpMenu_->addAction(ActionFailureSolution);

  ringMenu_ = new QMenu(this);
  ringMenu_->addAction(ActionSetTreeRingYear);
  ringMenu_->addAction(ActionSetTreeRingProperties);
  ringMenu_->addSeparator();
  ringMenu_->addAction(ActionDeleteTreeRing);
  ringMenu_->addAction(ActionModifyTreeRing);
  ringMenu_->addAction(ActionInsertTreeRingEarlier);
  ringMenu_->addAction(ActionInsertTreeRingLater);
  ringMenu_->addSeparator();
  ringMenu_->addAction(ActionSetPositionToTreeRingStart);
  ringMenu_->addAction(ActionSetPositionToTreeRingEnd);
  // The same QAction objects are added, so the Ring menu and the pop-up share state and shortcuts.
  for (QAction* a : ringMenu_->actions()) rings->addAction(a);

  toolBar_ = addToolBar("Measure");
  toolBar_->setObjectName("MeasureToolBar");
  // Text-only buttons show the actions' iconText, set short in the table below.
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* a : {ActionNewMeasurement, ActionLoadMeasurement, ActionSaveMeasurement})
    toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActionStartMeasurement, ActionStopMeasurement}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActionSetOrigin, ActionSetPositionToNextRingStart, ActionDeleteLastMeasurement})
    toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActionEditHeader, ActionRingwidth, ActionEarlyLatewood}) toolBar_->addAction(a);
  // Short button texts so that the tool bar fits; menus and tips keep the full captions.
  const std::pair<QAction*, const char*> shortTexts[] = {
      {ActionNewMeasurement, "New"}, {ActionLoadMeasurement, "Load"}, {ActionSaveMeasurement, "Save"},
      {ActionStartMeasurement, "Start"}, {ActionStopMeasurement, "Stop"}, {ActionSetOrigin, "Origin"},
      {ActionSetPositionToNextRingStart, "Next ring start"}, {ActionDeleteLastMeasurement, "Delete last"},
      {ActionEditHeader, "Header"}, {ActionRingwidth, "Ringwidth"}, {ActionEarlyLatewood, "Early-/Latewood"}};
  // The tooltip keeps the full caption plus the key, for example "New measurement (Ctrl+N)".
  // Actions without a shortcut get just the caption.
  for (const auto& [a, text] : shortTexts) {
    a->setIconText(text);
    QString key = a->shortcut().toString(QKeySequence::NativeText);
    a->setToolTip(a->text() + (key.isEmpty() ? QString() : " (" + key + ")"));
  }
}

void TfrmVESKMeasure::createWidgets() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  // The panel of figures.
  auto* panel = new QWidget(central);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  // Each entry fills one member label pointer and one grid column. The label's object name is the
  // caption without spaces, for example "NextBorder".
  struct {
    const char* caption;
    QLabel** label;
    int width;
  } figures[] = {{"Next border", &nextBorder_, 70}, {"Next year", &nextYear_, 70},
                 {"Position", &position_, 90},      {"Distance", &distance_, 80},
                 {"Radius", &radius_, 80}};
  int col = 0;
  for (auto& f : figures) {
    auto* caption = new QLabel(f.caption, panel);
    *f.label = PanelLabel(panel, f.width);
    (*f.label)->setObjectName(QString(f.caption).remove(' '));
    (*f.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption, 0, col);
    grid->addWidget(*f.label, 1, col);
    ++col;
  }
  position_->setStyleSheet("font-weight: bold;");
  auto* lastCaption = new QLabel("Last widths", panel);
  lastWidths_ = PanelLabel(panel, 200);
  lastWidths_->setObjectName("LastWidths");
  grid->addWidget(lastCaption, 0, col);
  grid->addWidget(lastWidths_, 1, col);
  // Only the last-widths column takes the spare width.
  grid->setColumnStretch(col, 1);
  layout->addWidget(panel);

  // The keyboard input box.
  keyboardBox_ = new QWidget(central);
  auto* kb = new QHBoxLayout(keyboardBox_);
  kb->setContentsMargins(0, 0, 0, 0);
  // One validator is shared by both fields; it lets through digits, signs, comma and point, and
  // keyboardInput parses the number itself.
  auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9+,.\\-]*"), this);
  auto makeInput = [&](const char* caption, QLineEdit** field, QLabel** unit, bool isRadius) {
    auto* l = new QLabel(caption, keyboardBox_);
    *field = new QLineEdit(keyboardBox_);
    (*field)->setValidator(validator);
    (*field)->setMaximumWidth(120);
    *unit = new QLabel(keyboardBox_);
    l->setBuddy(*field);
    kb->addWidget(l);
    kb->addWidget(*field);
    kb->addWidget(*unit);
    kb->addSpacing(16);
    QLineEdit* f = *field;
    // Return sends the field to keyboardInput; isRadius decides whether the value is an absolute
    // position or a distance from the last border.
    connect(f, &QLineEdit::returnPressed, this, [this, f, isRadius] { keyboardInput(f, isRadius); });
  };
  makeInput("Radius:", &radiusInput_, &radiusUnit_, true);
  makeInput("Distance:", &distanceInput_, &distanceUnit_, false);
  radiusInput_->setObjectName("RadiusInput");
  distanceInput_->setObjectName("DistanceInput");
  kb->addStretch(1);
  layout->addWidget(keyboardBox_);

  chartArea_ = new QWidget(central);
  chartArea_->setObjectName("ChartArea");
  // Needed because, while the mouse is confined, the grab sends mouse events to chartArea_ and
  // eventFilter handles them there.
  chartArea_->installEventFilter(this);
  layout->addWidget(chartArea_, 1);

  ringInfo_ = new QLabel(central);
  ringInfo_->setObjectName("RingInfo");
  ringInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(ringInfo_);
  setCentralWidget(central);

  for (int i = 0; i < 4; ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
    // The fourth panel stretches over the rest of the status bar.
    statusBar()->addWidget(status_[i], i == 3 ? 1 : 0);
  }
  status_[0]->setMinimumWidth(260);
  status_[1]->setMinimumWidth(140);
  status_[2]->setMinimumWidth(140);
}

void TfrmVESKMeasure::createCharts() {
  auto* layout = new QVBoxLayout(chartArea_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto makeChart = [this, layout](const char* name, int stretch) {
    auto* c = new QCustomPlot(chartArea_);
    c->setObjectName(name);
    c->setNoAntialiasingOnDrag(true);
    c->setMouseTracking(true);
    layout->addWidget(c, stretch);
    connect(c, &QCustomPlot::mousePress, this, [this, c](QMouseEvent* e) { chartPress(c, e); });
    connect(c, &QCustomPlot::mouseRelease, this, [this, c](QMouseEvent* e) { chartRelease(c, e); });
    connect(c, &QCustomPlot::mouseMove, this, [this, c](QMouseEvent* e) { chartMove(c, e); });
    // A change of x range while a button is held means the user dragged or zoomed. ChartScrolled
    // then stops the right-button release from opening the ring menu.
    connect(c->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
      if (QApplication::mouseButtons() != Qt::NoButton) ChartScrolled = true;
    });
    return c;
  };
  borderChart_ = makeChart("BorderChart", 1);
  borderChart_->setMinimumHeight(110);
  borderChart_->setMaximumHeight(160);
  // The border strip uses only x: y is fixed to 0..1 and hidden, and drag and zoom act
  // horizontally.
  borderChart_->yAxis->setVisible(false);
  borderChart_->yAxis->setRange(0, 1);
  borderChart_->axisRect()->setRangeDrag(Qt::Horizontal);
  borderChart_->axisRect()->setRangeZoom(Qt::Horizontal);
  marker_ = new QCPItemRect(borderChart_);
  // Placed on the background layer so the ticks and position bar are drawn over it.
  marker_->setLayer("background");
  borderTicks_ = new QCPCurve(borderChart_->xAxis, borderChart_->yAxis);
  partTicks_ = new QCPCurve(borderChart_->xAxis, borderChart_->yAxis);
  positionBar_ = new QCPItemLine(borderChart_);
  // Plot coordinates let the bar's ends be given as a position in measurement units.
  positionBar_->start->setType(QCPItemPosition::ptPlotCoords);
  positionBar_->end->setType(QCPItemPosition::ptPlotCoords);

  ringChart_ = makeChart("RingChart", 3);
  sumChart_ = makeChart("SumChart", 3);
  // Both ring charts get the same three graphs, a marker line and comment ticks. The fixed ticker
  // with step 1 and the multiples strategy keeps tick labels on whole ring numbers or years.
  auto setupRingChart = [](QCustomPlot* c, QCPGraph*& main, QCPGraph*& ew, QCPGraph*& lw,
                           QCPItemStraightLine*& line, QCPCurve*& ticks) {
    ticks = new QCPCurve(c->xAxis, c->yAxis);
    main = c->addGraph();
    ew = c->addGraph();
    lw = c->addGraph();
    for (QCPGraph* g : {main, ew, lw}) g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    line = new QCPItemStraightLine(c);
    // Ring numbers and years: whole numbers only.
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(1.0);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    c->xAxis->setTicker(ticker);
    c->xAxis2->setVisible(false);
    // The empty row 0 takes the title text element added just after each call.
    c->plotLayout()->insertRow(0);
  };
  setupRingChart(ringChart_, widthGraph_, ewGraph_, lwGraph_, ringLine_, commentTicks_);
  setupRingChart(sumChart_, sumGraph_, ewSumGraph_, lwSumGraph_, sumLine_, sumCommentTicks_);
  ringChart_->plotLayout()->addElement(0, 0, new QCPTextElement(ringChart_, "", QFont()));
  sumChart_->plotLayout()->addElement(0, 0, new QCPTextElement(sumChart_, "", QFont()));
}

// ---------------------------------------------------------------------------------------------
// Opening and closing.

TfrmVESKMeasure* MeasureForm(QWidget* owner) {
  // One measuring window per run; it is built again only after the previous one was destroyed, for
  // example together with its parent.
  static QPointer<TfrmVESKMeasure> instance;
  if (!instance) instance = new TfrmVESKMeasure(owner ? owner->window() : nullptr);
  return instance;
}

// Always returns true, returning at once when ShowFor refuses. Otherwise a local event loop runs
// until the window is hidden, polled every 50 ms because hiding sends no signal here, or
// destroyed.
bool TfrmVESKMeasure::Execute(PDataStack stack, PDataSet ds) {
  if (!ShowFor(stack, ds)) return true;
  QEventLoop loop;
  QMetaObject::Connection c = connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
    if (!isVisible()) loop.quit();
  });
  poll.start(50);
  loop.exec();
  disconnect(c);
  return true;
}

bool TfrmVESKMeasure::ShowFor(PDataStack stack, PDataSet ds) {
  // The one window may still hold a stand-alone series: that one is finished (and saved, if
  // the user wants) first.
  if (isVisible() && !close()) return false;
  DataStack = stack;
  DataSet = ds;
  StandAlone = false;
  // The lock is taken for the time the window is shown; finishClosing releases it.
  if (DataStack) ++DataStack->Locked;
  // In embedded mode the rest of the application is blocked while measuring.
  setWindowModality(Qt::ApplicationModal);
  prepareShowing();
  show();
  raise();
  activateWindow();
  return true;
}

void TfrmVESKMeasure::ShowStandAlone() {
  // A second stand-alone request keeps the running series instead of resetting it.
  if (isVisible()) {
    // Already measuring: bring the window to the front with its series.
    raise();
    activateWindow();
    return;
  }
  DataStack = nullptr;
  DataSet = nullptr;
  StandAlone = true;
  setWindowModality(Qt::NonModal);
  prepareShowing();
  show();
  raise();
  activateWindow();
}

void TfrmVESKMeasure::SetDeviceOverride(const QString& path, int counterModel) {
  // Only stored here; OpenMeasureView sets them before ShowStandAlone, so they are in place when
  // prepareShowing runs.
  portOverride_ = path;
  counterOverride_ = counterModel;
}

void TfrmVESKMeasure::prepareShowing() {
  // Resets the state of one showing, so a reused window starts clean.
  closing_ = false;
  discardConfirmed_ = false;
  ChartScrolled = false;
  // File commands exist only in stand-alone mode; in embedded mode the data stack owns the data.
  for (QAction* a : {ActionLoadMeasurement, ActionSaveMeasurement, ActionSaveMeasurementAs,
                     ActionAppendMeasurement})
    a->setVisible(StandAlone);
  const auto& general = Preferences().General;
  setWindowTitle(QString("VESKWin ") + (StandAlone ? "Basic " : "Measure ") + Q(general.ProgramVersion));
  Series.Options = TMeasureSeriesOptions::FromPreferences();
  Series.PositionGood = false;
  Series.SetToPositionNext = false;
  Series.PositionNext = 0;
  ActionUseMouse->setChecked(Preferences().Measure.UsePCMouse);
  MeasurementRunning = false;
  radiusInput_->clear();
  distanceInput_->clear();
  newSeries();
  // A new series is created first, then filled from the embedded data set, if one was given.
  if (DataSet) Series.TakeOver(*DataSet);
  ConfigureDevice();
  openStepper();
  ActionShowSum->setChecked(Preferences().Measure.ShowSum);
  sumChart_->setVisible(Preferences().Measure.ShowSum);
  keyboardBox_->setVisible(Preferences().Measure.ShowKeyboardInput);
  (ShowYear ? ActionShowYears : ActionShowNumber)->setChecked(true);
  setRunning(false);
  applyColours();
  Refresh();
  updateDataTypeActions();
  // With AutoZero, measuring continues at the last border of the series just taken over.
  if (Preferences().Measure.AutoZero) SetCurrentPosition(Series.LastBorder());
}

void TfrmVESKMeasure::newSeries() {
  Series.NewSeries(Preferences().Header.HeaderPattern);
  // Another series: nothing of the last one can be taken back in this one.
  history_->Clear();
}

std::string TfrmVESKMeasure::UnsavedWork() const {
  const TDataSet& m = Series.Measurement;
  // An empty string means nothing to warn about. For example, three rings and no key code give
  // "New measurement (3 rings)", and one ring with key code K1 gives "Measurement \"K1\" (1
  // ring)".
  if (!isVisible() || !StandAlone || m.Data.empty() || !m.Changed) return {};
  const size_t rings = m.Data.size();
  const std::string count = std::to_string(rings) + (rings == 1 ? " ring" : " rings");
  // A measurement not yet given a key code is named by what it holds.
  if (m.Keycode.empty()) return "New measurement (" + count + ")";
  return "Measurement \"" + m.Keycode + "\" (" + count + ")";
}

bool TfrmVESKMeasure::askToSave() {
  // True means the caller may go on. Nothing is asked in embedded mode, for an empty or unchanged
  // series, or after discarding was confirmed.
  if (!StandAlone || Measurement().Data.empty() || !Measurement().Changed || discardConfirmed_) return true;
  TDialogAnswer a = UserDialog().YesNoCancel("Save measurement data?");
  if (a == TDialogAnswer::Cancel) return false;
  if (a == TDialogAnswer::No) return true;
  // Yes saves, and the answer counts only if the save cleared Changed; a failed save or a
  // cancelled Save As returns false.
  ActionSaveMeasurement->trigger();
  return !Measurement().Changed;
}

void TfrmVESKMeasure::handOver() {
  if (StandAlone || !DataStack) return;
  // DataSet is cleared afterwards, so any later hand-over in this showing passes null.
  Series.HandOver(DataStack, DataSet);
  DataSet = nullptr;
}

void TfrmVESKMeasure::closeEvent(QCloseEvent* event) {
  // A close that arrives while the window is already finishing passes without asking again.
  if (closing_) {
    event->accept();
    return;
  }
  if (!askToSave()) {
    event->ignore();
    return;
  }
  finishClosing();
  event->accept();
}

// The order matters: measuring stops and the light is switched off while the port is still open,
// the stack is unlocked and given the series, and only then are the device and stepper closed and
// the mouse released.
void TfrmVESKMeasure::finishClosing() {
  closing_ = true;
  StopMeasurement();
  if (device_->Opened()) device_->SetLight(0);
  if (!StandAlone && DataStack) {
    // Guarded so the lock count never goes below zero.
    if (DataStack->Locked > 0) --DataStack->Locked;
    handOver();
  }
  DataStack = nullptr;
  DataSet = nullptr;
  deviceTimer_->stop();
  device_->Close();
  CounterOK = false;
  if (stepper_) stepper_->Close();
  StepperOK = false;
  if (confined_) {
    releaseMouse();
    confined_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Borders and positions.

bool TfrmVESKMeasure::AddBorderAt(double x) {
  TBorderResult r;
  // r is captured by reference so the result can be read after the step is recorded. The step is
  // "set first border" when there was no first ring and still no ring. Otherwise it is "re-measure
  // ring n" while inserting, else "measure ring n", with n = DefaultRing + 1 (DefaultRing 4 gives
  // ring 5).
  recordSeries([this, x, &r] {
    const bool first = !Series.FirstRing;
    const bool again = Series.Inserting();
    r = Series.AddBorder(x);
    if (first && Series.RingCount() == 0) return StepText("951", "set first border");
    const int ring = Series.DefaultRing + 1;
    return again ? StepText("954", "re-measure ring %1", ring) : StepText("950", "measure ring %1", ring);
  });
  if (!r.Added) return false;
  // The beep level chosen by the series decides which sound plays, if any.
  if (r.Beep == mbBigBeep) playSound("SND_BIGBEEP");
  else if (r.Beep == mbBeep) playSound("SND_BEEP");
  Refresh();
  return true;
}

void TfrmVESKMeasure::SetCurrentPosition(double p) {
  Series.SetCurrentPosition(p);
  playSound("SND_POSITION");
  // Only the position figure and bar are redrawn, not the whole window.
  refreshPosition();
  refreshPositionBar();
}

void TfrmVESKMeasure::keyboardInput(QLineEdit* field, bool radius) {
  double v = 0;
  if (MeasurementRunning && ParseUserNumber(field->text(), v)) {
    double x = v / unitFactor();
    // A radius is an absolute position; a distance is added to the last border. With a last border
    // of 10 and a unit factor of 1000, typing 250 as a distance adds a border at 10.25.
    AddBorderAt(radius ? x : Series.LastBorder() + x);
  }
  // The field is cleared in every case, even when the text did not parse or measuring is stopped.
  field->clear();
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse.

bool TfrmVESKMeasure::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys pressed in this window are handled, and only while it is shown.
    if (w && w->window() == this && isVisible() && handleKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (event->type() == QEvent::Close && watched == parentWidget() && isVisible() && !closing_) {
    // The program ends: a stand-alone series not yet saved is asked for first.
    if (!close()) {
      event->ignore();
      return true;
    }
  } else if (event->type() == QEvent::ApplicationStateChange) {
    updateConfinement();
  } else if (watched == chartArea_ && confined_) {
    if (event->type() == QEvent::MouseMove) {
      // Keep the pointer inside the charts while measuring with the mouse.
      QPoint global = QCursor::pos();
      QRect r(chartArea_->mapToGlobal(QPoint(0, 0)), chartArea_->size());
      QPoint clamped(std::clamp(global.x(), r.left(), r.right()), std::clamp(global.y(), r.top(), r.bottom()));
      if (clamped != global) QCursor::setPos(clamped);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      // Clicks under the grab are passed on as switch presses without a chart.
      if (event->type() == QEvent::MouseButtonPress) chartPress(nullptr, me);
      else chartRelease(nullptr, me);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TfrmVESKMeasure::handleKey(QKeyEvent* event) {
  // Combinations with Ctrl or Alt are left to the shortcuts.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  if (event->key() == Qt::Key_Escape) {
    StopMeasurement();
    return true;
  }
  if (event->key() == Qt::Key_Space) {
    // Auto-repeat is ignored, so holding Space requests one border only.
    if (!event->isAutoRepeat()) RequestBorder();
    return true;
  }
  return false;
}

void TfrmVESKMeasure::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) updateConfinement();
  QMainWindow::changeEvent(event);
}

void TfrmVESKMeasure::updateConfinement() {
  // The grab is wanted only while measuring with the mouse in the active window of an active
  // application, so switching away gives the pointer back.
  bool want = MeasurementRunning && ActionUseMouse->isChecked() && isVisible() && isActiveWindow() &&
              QGuiApplication::applicationState() == Qt::ApplicationActive;
  bool mouseMode = MeasurementRunning && ActionUseMouse->isChecked();
  for (QCustomPlot* c : {borderChart_, ringChart_, sumChart_})
    c->setInteractions(mouseMode ? QCP::Interactions() : QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom));
  // Returning early avoids grabbing or releasing twice.
  if (want == confined_) return;
  confined_ = want;
  if (want) chartArea_->grabMouse(Qt::CrossCursor);
  else chartArea_->releaseMouse();
}

void TfrmVESKMeasure::switchPress(bool left) {
  // ChangeButtons swaps the two switches.
  if (Preferences().Measure.ChangeButtons) left = !left;
  if (left) {
    if (!MeasurementRunning) return;
    // If the device delivers a position at once, the border is added there. Otherwise
    // borderRequested_ is set, but only while the port is open.
    if (device_->RequestPosition()) {
      AddBorderAt(Series.CurrentPosition());
    } else if (!Series.PositionGood && !Series.SetToPositionNext) {
      // No reading yet: the position shown is kept as the waiting position.
      Series.SetCurrentPosition(Series.CurrentPosition());
      borderRequested_ = device_->Opened();
    } else {
      borderRequested_ = device_->Opened();
    }
  } else {
    // The other switch moves to the start of the next ring.
    ActionSetPositionToNextRingStart->trigger();
  }
}

void TfrmVESKMeasure::chartPress(QCustomPlot* chart, QMouseEvent* e) {
  Q_UNUSED(chart);
  ChartScrolled = false;
  pressedWithoutPan_ = true;
  bool mouseMode = MeasurementRunning && ActionUseMouse->isChecked();
  // With Shift or Ctrl held, a press is not a switch, so the right-button release can open the
  // ring menu instead.
  if (mouseMode && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
    if (e->button() == Qt::LeftButton) switchPress(true);
    else if (e->button() == Qt::RightButton) switchPress(false);
  }
}

void TfrmVESKMeasure::chartRelease(QCustomPlot* chart, QMouseEvent* e) {
  Q_UNUSED(chart);
  if (e->button() != Qt::RightButton) return;
  bool mouseMode = MeasurementRunning && ActionUseMouse->isChecked();
  if (mouseMode) {
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) popupRingMenu();
  } else if (!ChartScrolled) {
    popupRingMenu();
  }
}

void TfrmVESKMeasure::chartMove(QCustomPlot* chart, QMouseEvent* e) {
  // Hovering selects rings only outside mouse mode and with no button held.
  if (MeasurementRunning && ActionUseMouse->isChecked()) return;
  if (e->buttons() != Qt::NoButton) return;
  double x = chart->xAxis->pixelToCoord(e->position().x());
  int ring = -1;
  if (chart == borderChart_) {
    ring = Series.RingAtPosition(x / unitFactor());
  } else {
    // On the ring charts x is a year or a ring number starting at 1. With a first year of 1900, x
    // 1903.2 selects ring 3; by number, x 1 selects ring 0.
    double first = ShowYear ? HeaderDateBegin(Measurement().Header) : 1;
    ring = static_cast<int>(std::lround(x - first));
    if (ring < 0 || ring >= Series.RingCount()) ring = -1;
  }
  if (ring >= 0 && ring != Series.DefaultRing) SelectRing(ring);
}

void TfrmVESKMeasure::popupRingMenu() { ringMenu_->popup(QCursor::pos()); }

void TfrmVESKMeasure::SelectRing(int index) {
  // -1 is accepted and clears the selection.
  if (index < -1 || index >= Series.RingCount()) return;
  Series.DefaultRing = index;
  refreshBorderChart();
  refreshRingCharts();
  refreshRingInfo();
}

// ---------------------------------------------------------------------------------------------
// Ring actions.

void TfrmVESKMeasure::setTreeRingYear() {
  int i = Series.DefaultRing;
  if (i < 0 || i >= Series.RingCount()) return;
  QString value = QString::number(Series.RingYear(i));
  if (!FileDialogs().InputText(this, "VESKWin - Modify tree ring year", "Please enter the year of the tree ring",
                               value))
    return;
  bool ok = false;
  // A year that does not parse as a whole number changes nothing.
  int year = value.trimmed().toInt(&ok);
  if (!ok) return;
  recordSeries([this, i, year] {
    Series.SetRingYear(i, year);
    return StepText("958", "set year of ring %1", i + 1);
  });
  Refresh();
}

TfrmVESKRingProperties* TfrmVESKMeasure::RingPropertiesDialog() {
  // Created once and reused.
  if (!ringProperties_) ringProperties_ = new TfrmVESKRingProperties(this);
  return ringProperties_;
}

void TfrmVESKMeasure::setTreeRingProperties() {
  int i = Series.DefaultRing;
  if (i < 0 || i >= Series.RingCount()) return;
  TDataValue v = Measurement().Data[static_cast<size_t>(i)];
  if (!RingPropertiesDialog()->Execute("Modify ring properties", v, unitFactor(), true)) return;
  // Checked again after the dialog, so the edited copy is never written past the end if the series
  // has fewer rings now.
  if (i >= Series.RingCount()) return;
  recordSeries([this, i, &v] {
    Measurement().Data[static_cast<size_t>(i)] = v;
    Measurement().Changed = true;
    return StepText("959", "properties of ring %1", i + 1);
  });
  Refresh();
}

void TfrmVESKMeasure::ringAction(int what) {
  int i = Series.DefaultRing;
  if (i < 0 || i >= Series.RingCount()) return;
  switch (what) {
    case 0:
      recordSeries([this, i] {
        Series.DeleteRing(i);
        return StepText("953", "delete ring %1", i + 1);
      });
      playSound("SND_DELETE");
      break;
    case 1:
      recordSeries([this, i] {
        Series.ModifyRing(i);
        return StepText("955", "modify ring %1", i + 1);
      });
      playSound("SND_DELETE");
      break;
    case 2:
      recordSeries([this, i] {
        Series.InsertRingEarlier(i);
        return StepText("956", "insert a ring before ring %1", i + 1);
      });
      playSound("SND_DELETE");
      break;
    case 3:
      recordSeries([this, i] {
        Series.InsertRingLater(i);
        return StepText("957", "insert a ring after ring %1", i + 1);
      });
      playSound("SND_DELETE");
      break;
    // Cases 4 and 5 only move the position and record no step.
    case 4: SetCurrentPosition(Series.RingSpan(i).Start); break;
    case 5: SetCurrentPosition(Series.RingSpan(i).End); break;
  }
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Header, data type, options.

void TfrmVESKMeasure::editHeader() {
  // The header editor is created once; the header is edited as a copy and written back only when
  // the dialog is accepted.
  if (!headerEditor_) headerEditor_ = new TfrmVESKHeader(this);
  THeader header = Measurement().Header;
  if (!headerEditor_->Execute(header)) return;
  recordSeries([this, &header] {
    Measurement().Header = header;
    // The measurement's Keycode follows the header's KeyCode.
    Measurement().Keycode = GetHeaderValue(Measurement().Header, "KeyCode");
    Measurement().Changed = true;
    return StepText("960", "edit measurement header");
  });
  Refresh();
  updateDataTypeActions();
}

void TfrmVESKMeasure::SetDataType(const char* dataType) {
  recordSeries([this, dataType] {
    SetHeaderValue(Measurement().Header, "DataType", dataType);
    Measurement().Changed = true;
    return StepText("961", "data type %1", QString(dataType));
  });
  Refresh();
  updateDataTypeActions();
}

void TfrmVESKMeasure::updateDataTypeActions() {
  std::string t = trim(GetHeaderValue(Measurement().Header, "DataType"));
  QAction* checked = nullptr;
  // Compared trimmed and without regard to case. A value matching none of these leaves all four
  // actions unchecked.
  if (iequals(t, "Ringwidth")) checked = ActionRingwidth;
  else if (iequals(t, "EarlyLateWood")) checked = ActionEarlyLatewood;
  else if (iequals(t, "Earlywood")) checked = ActionEarlywood;
  else if (iequals(t, "Latewood")) checked = ActionLatewood;
  for (QAction* a : dataTypeGroup_->actions()) a->setChecked(a == checked);
}

void TfrmVESKMeasure::OptionsChanged(bool counterChanged, bool tableMovementChanged) {
  TMeasureSeriesOptions o = TMeasureSeriesOptions::FromPreferences();
  // The series is told of the new table movement while Series.Options still holds the old
  // settings.
  if (tableMovementChanged) Series.TableMovementChanged(o.TableMovement);
  Series.Options = o;
  if (counterChanged) ConfigureDevice();
  device_->ChangeSwitch = Preferences().Measure.ChangeButtons;
  applyColours();
  // Any pending insertion position is dropped.
  Series.InsertRingNumber = -1;
  keyboardBox_->setVisible(Preferences().Measure.ShowKeyboardInput);
  ActionShowSum->setChecked(Preferences().Measure.ShowSum);
  sumChart_->setVisible(Preferences().Measure.ShowSum);
  Refresh();
}

void TfrmVESKMeasure::playSound(const char* name) {
  // Each name played is kept in soundsPlayed_ before it is played.
  soundsPlayed_ << name;
  sounds_->Play(name);
}

// ---------------------------------------------------------------------------------------------
// Stand-alone files.

bool TfrmVESKMeasure::LoadMeasurementFrom(const QString& file) {
  PDataStack temp = NewDataStack();
  // The file is read into a temporary stack, and only its first data set becomes the series; the
  // stack is disposed of in both cases.
  bool ok = LoadFilesReplacing({S(file)}, temp, kHeidelberg) > 0 && !temp->DataSets.empty();
  if (ok) {
    Series.TakeOver(*temp->DataSets.front());
    history_->Clear();
    // Save As then proposes the loaded file.
    saveFileName_ = file;
  }
  DisposeDataStack(temp);
  if (!ok) {
    UserDialog().Error("No measurement found in " + S(QFileInfo(file).fileName()) + ".");
    return false;
  }
  Refresh();
  updateDataTypeActions();
  return true;
}

bool TfrmVESKMeasure::SaveMeasurementTo(const QString& file, bool yesToAll) {
  bool ok = Series.Save(S(file), yesToAll, [](PDataStack stack, const std::string& name, bool all) {
    // SaveGrouped takes the flag by reference, so a copy of the const argument is passed.
    bool flag = all;
    return SaveGrouped(name, stack, true, kHeidelberg, flag);
  });
  if (ok) saveFileName_ = file;
  // The status bar is refreshed whether or not the save succeeded.
  refreshStatus();
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The desktop command line: veskwin --show measure [--port PATH] [--counter INDEX].

namespace {

TOpenedView OpenMeasureView(IMainWindow& mainForm, const TDesktopRequest& request) {
  TOpenedView opened;
  // A negative counter means none was given, and 0 is accepted. Any other index must be a counter
  // model, or the view is refused with an error.
  if (request.counter >= 0 && DeviceModelKind(request.counter) == 0 && request.counter != 0) {
    opened.error = QString("--counter %1 is not a counter model (see vesk device --list)").arg(request.counter);
    return opened;
  }
  TfrmVESKMeasure* form = MeasureForm(mainForm.AsWidget());
  form->SetDeviceOverride(request.port, request.counter);
  form->ShowStandAlone();
  // Measuring starts at once; the false argument is passed to StartMeasurement as it stands.
  form->StartMeasurement(false);
  opened.window = form;
  opened.isDialog = true;
  opened.exportTo = [form](const QString& file, QString& error) {
    // Export refuses an empty measurement and reports a failed write with the file name.
    if (form->Measurement().Data.empty()) {
      error = "the measurement has no rings to save";
      return false;
    }
    if (!form->SaveMeasurementTo(file, true)) {
      error = "cannot write " + file;
      return false;
    }
    return true;
  };
  return opened;
}

// Registration runs during static initialization, so "measure" is known before any command line is
// read; the flag itself is not used.
const bool registered = RegisterDesktopView("measure", &OpenMeasureView);

}  // namespace

}  // namespace vesk::gui
