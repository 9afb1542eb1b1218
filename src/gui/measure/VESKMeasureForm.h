// The measuring window: a tree-ring series is measured on the measuring table. The user marks
// every ring border (table switch, space bar, mouse or typed values); the series editing of the
// core turns the borders into ring widths, and the window shows the series, the table position
// and the selected ring live.
//
// Two modes: opened from a data stack window ("New measurement", "Modify measurement") it is
// modal and hands the series back to that stack; stand-alone it loads and saves Heidelberg
// files itself.
//
// The device runs its reader thread in the core; its events are queued to this window's
// thread, so every handler below runs on the user-interface thread.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "measure/ISELStepperInterface.h"
#include "measure/MeasurementDevice.h"
#include "measure/MeasurementSeries.h"
#include "model/VESKDataTypes.h"
#include "widgets/UnsavedWork.h"

class QAction;
class QActionGroup;
class QCustomPlot;
class QCPCurve;
class QCPGraph;
class QCPItemLine;
class QCPItemRect;
class QCPItemStraightLine;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QTimer;
class QToolBar;

namespace vesk::gui {

class TEditHistory;
class TfrmVESKHeader;
class TfrmVESKRingProperties;
class TMeasureSounds;

class TfrmVESKMeasure : public QMainWindow, public IUnsavedWork {
  Q_OBJECT
 public:
  explicit TfrmVESKMeasure(QWidget* parent = nullptr);
  ~TfrmVESKMeasure() override;

  // Data-stack mode, modal: measures a new data set of the stack (`ds` nullptr) or `ds`; on
  // closing the series is handed to the stack. Always true.
  bool Execute(PDataStack stack, PDataSet ds);
  // The same without waiting for the window to close (the window is still modal). False when
  // the window holds a stand-alone series that the user did not let go.
  bool ShowFor(PDataStack stack, PDataSet ds);
  // Stand-alone mode with its own file actions; a window already open is only raised.
  void ShowStandAlone();

  // Overrides for this run (desktop command line, tests): a serial device path used instead of
  // the port number, and a counter model used instead of the CounterType setting (-1: none).
  void SetDeviceOverride(const QString& path, int counterModel);
  // The same for the stepper-motor controller (used when the UseMotor setting is on).
  void SetMotorPortOverride(const QString& path) { motorPortOverride_ = path; }

  // The options dialog, once one exists; returns true when it was closed with OK. Without one
  // "Options" says that it is not available.
  static void SetOptionsDialogRunner(std::function<bool(QWidget* parent)> runner);

  // ---- State ----
  PDataStack DataStack = nullptr;
  PDataSet DataSet = nullptr;
  bool StandAlone = true;
  bool ShowYear = false;
  bool MeasurementRunning = false;
  bool CounterOK = false;
  bool ChartScrolled = false;
  bool StepperOK = false, JoystickOK = false;
  TMeasurementSeries Series;  // the measurement and the position fields
  TDataSet& Measurement() { return Series.Measurement; }
  TMeasurementDevice& Device() { return *device_; }
  // The device went away while the window was open; it is reopened when it comes back.
  bool DeviceLost() const { return deviceLost_; }

  // ---- Actions ----
  QAction *ActionNewMeasurement, *ActionLoadMeasurement, *ActionSaveMeasurement,
      *ActionSaveMeasurementAs, *ActionAppendMeasurement, *ActionExit, *ActionOptions,
      *ActionStartMeasurement, *ActionStopMeasurement, *ActionSetOrigin,
      *ActionSetPositionManually, *ActionSetPositionToNextRingStart,
      *ActionDeleteLastMeasurement, *ActionEditHeader, *ActionRingwidth, *ActionEarlyLatewood,
      *ActionEarlywood, *ActionLatewood, *ActionShowNumber, *ActionShowYears, *ActionShowSum,
      *ActionUseMouse, *ActionLightOn, *ActionLightOff, *ActionEnglishHelp,
      *ActionFailureSolution;
  // Ring pop-up menu.
  QAction *ActionSetTreeRingYear, *ActionSetTreeRingProperties, *ActionDeleteTreeRing,
      *ActionModifyTreeRing, *ActionInsertTreeRingEarlier, *ActionInsertTreeRingLater,
      *ActionSetPositionToTreeRingStart, *ActionSetPositionToTreeRingEnd;
  QMenu* RingPopupMenu() const { return ringMenu_; }
  TfrmVESKRingProperties* RingPropertiesDialog();
  // Edit > Undo / Redo of the series: measured borders, deleted, inserted and modified rings.
  TEditHistory* History() const { return history_; }

  // ---- Operations (what the actions, keys, mouse and device do) ----
  // Adds a border at x (1/1000 mm, relative to the origin); plays its sound. True when added.
  bool AddBorderAt(double x);
  // Current position := p, or waits for the first reading; plays the position sound.
  void SetCurrentPosition(double p);
  // Space bar, left mouse button: a border at the current position now, or once the device
  // answers the position request.
  void RequestBorder();
  // askHeader false: without the header editor of the ShowHeader setting (command line).
  void StartMeasurement(bool askHeader = true);
  void StopMeasurement();
  // Stand-alone saving into `file` in the Heidelberg format; true when written.
  bool SaveMeasurementTo(const QString& file, bool yesToAll);
  bool LoadMeasurementFrom(const QString& file);
  // Applies the settings after the options dialog closed with OK.
  void OptionsChanged(bool counterChanged, bool tableMovementChanged);
  // Reconfigures and reopens the device from the settings (and the overrides).
  void ConfigureDevice();
  void SetDataType(const char* dataType);
  void SelectRing(int index);
  void Refresh();

  // ---- What the window shows ----
  QString StatusText(int panel) const;  // panels 1 to 4
  QString PanelText(const QString& name) const;  // "Next border", "Next year", "Position", ...
  QString RingInfoText() const;
  QLineEdit* RadiusInput() const { return radiusInput_; }
  QLineEdit* DistanceInput() const { return distanceInput_; }
  QCustomPlot* BorderChart() const { return borderChart_; }
  QCustomPlot* RingChart() const { return ringChart_; }
  QCustomPlot* SumChart() const { return sumChart_; }
  // The sounds asked for, in order ("SND_BEEP", ...), whether or not the machine can play them.
  const QStringList& SoundsPlayed() const { return soundsPlayed_; }
  bool MouseConfined() const { return confined_; }
  // A stand-alone measurement that is not saved.
  std::string UnsavedWork() const override;
  void SetDiscardConfirmed(bool confirmed) override { discardConfirmed_ = confirmed; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createWidgets();
  void createCharts();
  void prepareShowing();
  void newSeries();
  bool askToSave();  // false: cancelled
  void handOver();
  void finishClosing();
  void setRunning(bool running);
  void updateConfinement();
  void editHeader();
  void updateDataTypeActions();
  void keyboardInput(QLineEdit* field, bool radius);
  bool handleKey(QKeyEvent* event);
  void chartPress(QCustomPlot* chart, QMouseEvent* event);
  void chartRelease(QCustomPlot* chart, QMouseEvent* event);
  void chartMove(QCustomPlot* chart, QMouseEvent* event);
  void switchPress(bool left);
  void popupRingMenu();
  void playSound(const char* name);
  void checkDevice();

  // Device events.
  void positionEvent(double position);
  void switchEvent(int sw);
  void distanceEvent(double distance);
  void ringEvent(double leftToRight, double rightToLeft);
  void errorEvent(int nr, const std::string& message);

  // Ring actions.
  void setTreeRingYear();
  void setTreeRingProperties();
  void ringAction(int what);

  // Drawing.
  void applyColours();
  void refreshCharts();
  void refreshBorderChart();
  void refreshPositionBar();
  void refreshRingCharts();
  void refreshPosition();
  void refreshRingInfo();
  void refreshStatus();
  double unitFactor() const;
  QString unitName() const;
  QString inUnit(double v) const;  // no decimals

  void openStepper();

  // Undo (VESKMeasureUndo.cpp).
  void createHistory();
  // Runs `edit` as one step of the series; it returns the step's text.
  void recordSeries(const std::function<QString()>& edit);

  std::unique_ptr<TMeasurementDevice> device_;
  std::unique_ptr<TISELStepper> stepper_;
  QString motorPortOverride_;
  std::unique_ptr<TMeasureSounds> sounds_;
  QStringList soundsPlayed_;
  QString portOverride_;
  QString devicePath_;  // what the port number stands for on this machine
  int counterOverride_ = -1;
  bool deviceLost_ = false;
  bool borderRequested_ = false;  // a position request of the space bar or mouse is answered
  bool confined_ = false;
  bool pressedWithoutPan_ = false;
  bool closing_ = false;
  bool discardConfirmed_ = false;
  int protocolErrors_ = 0;
  QString lastProtocolError_;
  QString saveFileName_, loadFileName_;
  QTimer* deviceTimer_ = nullptr;
  QPointer<TfrmVESKHeader> headerEditor_;
  QPointer<TfrmVESKRingProperties> ringProperties_;

  QMenu *fileMenu_, *editMenu_, *measureMenu_, *viewMenu_, *helpMenu_, *ringMenu_;
  TEditHistory* history_ = nullptr;
  QToolBar* toolBar_;
  QActionGroup* dataTypeGroup_;
  QLabel *nextBorder_, *nextYear_, *position_, *distance_, *radius_, *lastWidths_;
  QWidget* keyboardBox_;
  QLineEdit *radiusInput_, *distanceInput_;
  QLabel *radiusUnit_, *distanceUnit_;
  QWidget* chartArea_;
  QCustomPlot *borderChart_, *ringChart_, *sumChart_;
  QCPCurve *borderTicks_, *partTicks_;
  QCPItemRect* marker_;
  QCPItemLine* positionBar_;
  std::vector<QCPGraph*> otherGraphs_;
  QCPGraph *widthGraph_, *ewGraph_, *lwGraph_, *sumGraph_, *ewSumGraph_, *lwSumGraph_;
  QCPItemStraightLine *ringLine_, *sumLine_;
  QCPCurve *commentTicks_, *sumCommentTicks_;
  QLabel* ringInfo_;
  QLabel* status_[4];
};

// The one measuring window of the run, created on first use.
TfrmVESKMeasure* MeasureForm(QWidget* owner);

}  // namespace vesk::gui
