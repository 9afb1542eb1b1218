// The measuring window on a real serial line: a socat pty pair, the window's device on one end
// and the device simulator (or raw bytes) on the other.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <filesystem>

#include "GuiTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "measure/DeviceSimulator.h"
#include "measure/VESKMeasureFailureSolution.h"
#include "measure/VESKMeasureForm.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/FloatSpinEdit.h"
#include "test_serial_pty.h"

namespace vesk::gui::test {
namespace {

using vesk::test::TDevSim;
using vesk::test::TPtyPair;
using vesk::test::TRawEnd;

// Passed as the model argument of OpenOn and used below as the counter for the Kavron simulator
// families and raw SimReading bytes.
constexpr int kKavron56 = 12;  // K = 1: counter units are 1/1000 mm
// Used both as the preferred CounterType in SetUp and as the model when a test opens the window
// with an empty port, after which CounterOK is false.
constexpr int kNoCounter = 0;

// Runs the Qt event loop until `done` returns true, so serial reads, timers and queued signals of
// the window get delivered. Each pass processes events for up to 20 ms and then sleeps 2 ms. It
// returns false once more than `ms` milliseconds have passed, and the caller decides how to fail.
// A predicate that is already true returns at once, without processing any events.
bool Pump(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Keys go to a chart, as when the user measures with the focus on the graphs.
QWidget* ChartOf(TfrmVESKMeasure* m) { return m->findChild<QWidget*>("RingChart"); }

// The pointer-to-member picks which per-ring field is collected, in the order of ds.Data. The
// default is Value, the total width; the early/late wood test passes &TDataValue::Earlywood or
// &TDataValue::Latewood.
std::vector<int64_t> Widths(const TDataSet& ds, int64_t TDataValue::* field = &TDataValue::Value) {
  std::vector<int64_t> out;
  for (const auto& v : ds.Data) out.push_back(v.*field);
  return out;
}

class MeasureFormTest : public MainFormTest {
 protected:
  // Every test starts from the same measuring preferences: length unit 0, a beep on each ring and
  // a big beep every tenth, an external switch, and no counter. Tests change these before calling
  // OpenOn.
  void SetUp() override {
    MainFormTest::SetUp();
    auto& m = Preferences().Measure;
    m.ShowHeader = 0;
    m.UseExternalSwitch = true;
    m.LengthUnit = 0;
    m.RingsPerBeep = 1;
    m.RingsPerBigBeep = 10;
    m.CounterType = kNoCounter;
    // The window is obtained from MeasureForm with the main form passed in, and is kept in a
    // QPointer so TearDown can see whether it still exists.
    measure = MeasureForm(form.get());
  }
  // A visible window may ask whether to save on close. DefaultAnswer No answers that question so
  // the close does not wait, and the window is then deleted. If it was already destroyed, the
  // QPointer is null and deleting it does nothing.
  void TearDown() override {
    if (measure && measure->isVisible()) {
      dialog.DefaultAnswer = TDialogAnswer::No;
      measure->close();
    }
    delete measure;
    MainFormTest::TearDown();
  }
  // Stand-alone, device on `port`, measuring.
  void OpenOn(const std::string& port, int model, int tableMovement = 1) {
    // The table movement is stored before the device is opened and measuring starts. Changing it
    // later goes through OptionsChanged, as the table movement test shows.
    Preferences().Measure.TableMovement = tableMovement;
    measure->SetDeviceOverride(Q(port), model);
    measure->ShowStandAlone();
    measure->StartMeasurement();
  }
  // Typed borders: the keyboard input box with Enter.
  void Type(QLineEdit* field, const QString& text) {
    // The inputs act only on Enter, so the text is set first and Return is sent afterwards.
    field->setText(text);
    Key(field, Qt::Key_Return);
  }

  QPointer<TfrmVESKMeasure> measure;
};

// One reading per border; every family reports through its own bytes and events.
TEST_F(MeasureFormTest, SwitchPressesGiveRingWidthsForEveryCounterFamily) {
  // One counter family: the simulator family name, the model number handed to the window, the
  // table movement it needs, and the per-reading command template.
  struct Case {
    const char* family;
    int model;
    int tableMovement;           // the direction in which the family's positions count up
    std::vector<std::string> readings;
    std::string perReading;      // %s = the reading
  };
  // With K = 1 these counts are 1/1000 mm. Borders at 1000, 1250, 1400 and 1730 give the widths
  // 250, 150 and 330 expected below, and the millimetre readings give the same widths.
  const std::vector<std::string> kCounts{"1000", "1250", "1400", "1730"};
  const std::vector<std::string> kMillimetres{"1.0", "1.25", "1.4", "1.73"};
  const std::vector<Case> cases{
      {"kavron-bin", kKavron56, 1, kCounts, "position %s 10; position %s 00"},
      {"kavron-dec", kKavron56, 1, kCounts, "position %s 10; position %s 00"},
      {"kavron-hex", kKavron56, 1, kCounts, "position %s 10; position %s 00"},
      {"velmex", 13, 0, kMillimetres, "position %s"},
      {"heidenhain", 15, 0, kMillimetres, "position %s"},
      {"innsbruck", 16, 0, kMillimetres, "position %s"},
      {"vandermolt-abs", 17, 0, kMillimetres, "position %s"},
      {"irion", 18, 0, {"4", "5", "7", "8"}, "position %s"},
      {"ibrit", 19, 1, kMillimetres, "position %s; switch 1"},
      {"orvek", 14, 1, {"0100", "0025", "0015", "0033"}, "ring %s"},
      {"vandermolt-rel", 20, 0, {"1.0", "0.25", "0.15", "0.33"}, "distance %s"},
  };
  // Each family gets its own pty pair and its own open and close of the window, so no bytes or
  // state carry over from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    OpenOn(pty.A(), c.model, c.tableMovement);
    ASSERT_TRUE(measure->CounterOK);
    // Builds the simulator script by substituting each reading into perReading and appending a 30
    // ms wait. For example, kavron reading "1000" becomes "position 1000 10; position 1000 00;
    // wait 30; ".
    std::string script;
    for (const auto& r : c.readings) {
      QString step = Q(c.perReading);
      script += S(step.replace("%s", Q(r))) + "; wait 30; ";
    }
    TDevSim sim({"--port", pty.B(), "--family", c.family, "--run", script, "--serve", "1500"});
    // Four borders make three rings, so the test waits for three entries in the series.
    bool done = Pump([&] { return measure->Measurement().Data.size() >= 3; });
    EXPECT_TRUE(done) << sim.Output();
    std::vector<int64_t> expected{250, 150, 330};
    // Irion readings 4, 5, 7 and 8 differ by 1, 2 and 1, which the window records as 1000, 2000
    // and 1000.
    if (std::string(c.family) == "irion") expected = {1000, 2000, 1000};
    EXPECT_EQ(Widths(measure->Measurement()), expected);
    // Status panel 4 names the port that was opened, here the window's end of the pty pair.
    EXPECT_EQ(measure->StatusText(4), Q(pty.A()) + " (measurement table) opened");
    dialog.DefaultAnswer = TDialogAnswer::No;
    measure->close();
  }
}

TEST_F(MeasureFormTest, SpaceBarBordersAlternateEarlywoodAndLatewood) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  OpenOn(pty.A(), kKavron56);
  // Switches to early/late wood mode before the first border, so borders alternate between
  // earlywood and latewood ends.
  measure->ActionEarlyLatewood->trigger();
  TRawEnd table(pty.B());
  QStringList letters;
  // The positions trace two rings. Ring 1 runs 1000→1200→1300, giving EW 200 and LW 100; ring 2
  // runs 1300→1550→1600, giving EW 250 and LW 50. Each ring totals 300.
  for (int x : {1000, 1200, 1300, 1550, 1600}) {
    table.Send(SimReading(sfKavronDecimal, x));
    // The test waits until the reading shows in the Position panel, so that the space bar sets the
    // border at that reading rather than at the previous one.
    ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == QString::number(x); }));
    // Records the E/L letter at the end of "Next border" before the border is set, so the list
    // shows what each press is about to record.
    letters << measure->PanelText("Next border").right(1);
    Key(ChartOf(measure), Qt::Key_Space, " ");
  }
  // First border, then EW and LW of ring 1, EW and LW of ring 2.
  EXPECT_EQ(letters, QStringList({"L", "E", "L", "E", "L"}));
  EXPECT_EQ(Widths(measure->Measurement(), &TDataValue::Earlywood), std::vector<int64_t>({200, 250}));
  EXPECT_EQ(Widths(measure->Measurement(), &TDataValue::Latewood), std::vector<int64_t>({100, 50}));
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({300, 300}));
  // After five borders the next one is the earlywood end of ring 3.
  EXPECT_EQ(measure->PanelText("Next border"), "3 E");
  // Esc stops; the space bar then adds nothing.
  Key(ChartOf(measure), Qt::Key_Escape);
  // Esc stops the measurement. Readings still update Position, as the Pump below shows, but the
  // space bar no longer records a border.
  EXPECT_FALSE(measure->MeasurementRunning);
  table.Send(SimReading(sfKavronDecimal, 1900));
  ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == "1900"; }));
  Key(ChartOf(measure), Qt::Key_Space, " ");
  EXPECT_EQ(measure->Measurement().Data.size(), 2u);
}

// Without a device: typed borders, deleting, inserting and re-measuring a ring.
TEST_F(MeasureFormTest, TypedBordersAndRingEditingWithoutDevice) {
  Preferences().Measure.ShowKeyboardInput = true;
  // With LengthUnit 1, typed values are multiplied by ten in the stored widths: 12.5 becomes 125
  // and 10 becomes 100.
  Preferences().Measure.LengthUnit = 1;  // typed in 1/100 mm
  OpenOn("", kNoCounter);
  EXPECT_FALSE(measure->CounterOK);
  EXPECT_EQ(measure->StatusText(4), "COM1 (measurement table) not opened");
  EXPECT_TRUE(measure->RadiusInput()->isVisibleTo(measure));

  Type(measure->RadiusInput(), "10");      // first border at 100
  // The decimal point comes from the current QLocale so that the parse does not depend on the
  // machine's locale.
  Type(measure->DistanceInput(), "12" + QLocale().decimalPoint() + "5");
  Type(measure->DistanceInput(), "20");
  Type(measure->DistanceInput(), "abc");   // not a number: nothing
  // The borders so far lie at 100, 225 and 425. The radius 57 (570) therefore yields a width of
  // 570 − 425 = 145.
  Type(measure->RadiusInput(), "57");      // 570 - 425
  Type(measure->RadiusInput(), "50");      // behind the last border: ignored
  Type(measure->DistanceInput(), "8");
  // The input is emptied once Enter has been handled.
  EXPECT_TRUE(measure->DistanceInput()->text().isEmpty());
  ASSERT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({125, 200, 145, 80}));
  // Shows the newest width first, in the typed unit: 80→8, 145→14.5, 200→20, 125→12.5. Halves
  // round to even, so 14.5 becomes 14 and 12.5 becomes 12.
  EXPECT_EQ(measure->PanelText("Last widths"), "8  14  20  12  ");  // 14.5 and 12.5 to even

  // Deleting the last measurement removes only the last width (80) and plays SND_DELETE.
  measure->ActionDeleteLastMeasurement->trigger();
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({125, 200, 145}));
  EXPECT_EQ(measure->SoundsPlayed().back(), "SND_DELETE");

  // Re-measure ring 2: it keeps its flags and comment.
  measure->Measurement().Data[1].Comment = "crack";
  // SelectRing takes a zero-based index, so index 1 is shown as ring "Number: 2".
  measure->SelectRing(1);
  EXPECT_TRUE(measure->RingInfoText().startsWith("Number: 2"));
  // Re-measuring removes the selected ring's width. The next typed distance goes back into that
  // slot, as 210, with the ring's comment still attached.
  measure->ActionModifyTreeRing->trigger();
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({125, 145}));
  Type(measure->DistanceInput(), "21");
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({125, 210, 145}));
  EXPECT_EQ(measure->Measurement().Data[1].Comment, "crack");

  // Insert a ring earlier than ring 1, chosen with the keys of the Ring menu.
  measure->SelectRing(2);
  // From the last of three rings, the next ring wraps around to index 0.
  measure->findChild<QAction*>("ActionSelectNextRing")->trigger();  // wraps to the first
  EXPECT_EQ(measure->Series.DefaultRing, 0);
  // Inserting earlier puts the typed distance 3 (30) before the selected ring. The header then
  // reports four rings, in the typed unit.
  measure->ActionInsertTreeRingEarlier->trigger();
  Type(measure->DistanceInput(), "3");
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({30, 125, 210, 145}));
  EXPECT_EQ(GetHeaderValue(measure->Measurement().Header, "Length"), "4");
  EXPECT_EQ(GetHeaderValue(measure->Measurement().Header, "Unit"), "1/100 mm");

  // The year of a ring dates the series; its properties are edited in the length unit.
  measure->SelectRing(2);
  // The answer to the year prompt is supplied beforehand. Setting year 1990 on the ring at index 2
  // dates the series so that it begins in 1988.
  files.TextAnswers = {"1990"};
  measure->ActionSetTreeRingYear->trigger();
  EXPECT_EQ(HeaderDateBegin(measure->Measurement().Header), 1988);
  // The modal dialog blocks the trigger below, so its handling is registered first. The dialog
  // shows the stored 210 as 21.0 in the typed unit, and 22.5 is stored back as 225.
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TfrmVESKRingProperties*>(modal);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "VESKWin - Modify ring properties");
    EXPECT_DOUBLE_EQ(dlg->RingWidthField()->Value(), 21.0);
    dlg->RingWidthField()->SetValue(22.5);
    dlg->CommentField()->setText("reaction wood");
    dlg->OkButton()->click();
  });
  measure->ActionSetTreeRingProperties->trigger();
  EXPECT_EQ(measure->Measurement().Data[2].Value, 225);
  EXPECT_EQ(measure->Measurement().Data[2].Comment, "reaction wood");
  EXPECT_TRUE(measure->RingInfoText().contains("Year: 1990"));
}

// The seven typed radii set seven borders, and each border plays a sound. With RingsPerBigBeep 3,
// borders 3 and 6 play the big beep.
TEST_F(MeasureFormTest, BeepsFollowTheBorderNumbers) {
  Preferences().Measure.ShowKeyboardInput = true;
  Preferences().Measure.RingsPerBigBeep = 3;
  OpenOn("", kNoCounter);
  for (int i = 1; i <= 7; ++i) Type(measure->RadiusInput(), QString::number(i * 100));
  EXPECT_EQ(measure->SoundsPlayed(), QStringList({"SND_BEEP", "SND_BEEP", "SND_BIGBEEP", "SND_BEEP", "SND_BEEP",
                                                  "SND_BIGBEEP", "SND_BEEP"}));
}

TEST_F(MeasureFormTest, HandOverCreatesOrReplacesTheDataSet) {
  Preferences().Measure.ShowKeyboardInput = true;
  // The stack's series holds 123 and 77 in 1/100 mm and ends in 2000. Handed to the window, it
  // appears as 1230 and 770.
  PDataStack stack = Stack(2);
  PDataSet ds = NewDataSet(stack, nullptr);
  SetHeaderValue(ds->Header, "KeyCode", "OAK1");
  SetHeaderValue(ds->Header, "Unit", "1/100 mm");
  SetHeaderValue(ds->Header, "DateEnd", "2000");
  ds->Data = {vesk::test::Val(123), vesk::test::Val(77)};
  SetLengthAndDateEnd(ds->Header, 2, 2000);

  // Modify: the series comes in as 1/1000 mm and goes back in its own unit.
  measure->ShowFor(stack, ds);
  // Opened for a stack, the window is modal and hides its own Save action.
  EXPECT_TRUE(measure->isModal());
  EXPECT_FALSE(measure->ActionSaveMeasurement->isVisible());
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({1230, 770}));
  measure->StartMeasurement();
  // The value 2500 is typed in LengthUnit 0, set in SetUp. On close the series is written back in
  // that unit, and the end year of 2000 with three rings gives a start year of 1998.
  Type(measure->DistanceInput(), "2500");  // 1/1000 mm
  measure->close();
  ASSERT_EQ(stack->DataSets.size(), 1u);
  EXPECT_EQ(Widths(*ds), std::vector<int64_t>({1230, 770, 2500}));  // the unit of the Start
  EXPECT_EQ(GetHeaderValue(ds->Header, "Unit"), "1/1000 mm");
  EXPECT_EQ(GetHeaderValue(ds->Header, "DateBegin"), "1998");
  EXPECT_TRUE(ds->Changed);

  // New measurement: a new data set at the end, only when it has rings.
  measure->ShowFor(stack, nullptr);
  measure->close();
  EXPECT_EQ(stack->DataSets.size(), 1u);
  measure->ShowFor(stack, nullptr);
  measure->StartMeasurement();
  // Radii 0 and 400 make one ring of 400. After close a fourth data set is not created, and the
  // stack is no longer locked.
  Type(measure->RadiusInput(), "0");
  Type(measure->RadiusInput(), "400");
  measure->close();
  ASSERT_EQ(stack->DataSets.size(), 2u);
  EXPECT_EQ(Widths(*stack->DataSets[1]), std::vector<int64_t>({400}));
  EXPECT_EQ(stack->Locked, 0);

  // Through the data stack window: modal until closed, then the grid shows the new set.
  QTimer::singleShot(200, [this] {
    measure->StartMeasurement();
    Type(measure->RadiusInput(), "0");
    Type(measure->RadiusInput(), "300");
    measure->ActionExit->trigger();
  });
  Window(2)->ActionNewMeasurement->trigger();
  ASSERT_EQ(stack->DataSets.size(), 3u);
  EXPECT_EQ(Widths(*stack->DataSets[2]), std::vector<int64_t>({300}));

  // A stand-alone series not let go keeps the window for itself.
  measure->ShowStandAlone();
  measure->StartMeasurement();
  Type(measure->RadiusInput(), "0");
  Type(measure->RadiusInput(), "500");
  // The stack's new measurement finds an unsaved stand-alone series. Cancel keeps the window and
  // its series, and the stack stays at three sets.
  dialog.Answers = {TDialogAnswer::Cancel};
  Window(2)->ActionNewMeasurement->trigger();
  EXPECT_TRUE(measure->StandAlone);
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({500}));
  EXPECT_EQ(stack->DataSets.size(), 3u);
}

TEST_F(MeasureFormTest, StandAloneSeriesSavedAndLoadedBackIsIdentical) {
  Preferences().Measure.ShowKeyboardInput = true;
  form->findChild<QAction*>("ActionMeasureStandAlone")->trigger();  // VESK > Measurement ...
  ASSERT_TRUE(measure->isVisible());
  EXPECT_TRUE(measure->StandAlone);
  EXPECT_EQ(measure->windowTitle(), "VESKWin Basic 4.81c");
  measure->StartMeasurement();
  measure->ActionEarlyLatewood->trigger();
  for (int r : {0, 310, 450, 700, 820}) Type(measure->RadiusInput(), QString::number(r));
  measure->Measurement().Data[0].Flags = "A";
  measure->Measurement().Data[0].Comment = "frost ring";
  // A copy of the series is kept to compare with what comes back from the file.
  TDataSet before = measure->Measurement();

  // Closing with an unsaved series asks first; Cancel keeps the window open.
  dialog.Answers = {TDialogAnswer::Cancel};
  EXPECT_FALSE(measure->close());
  EXPECT_TRUE(measure->isVisible());
  EXPECT_EQ(dialog.Texts().back(), "Save measurement data?");
  dialog.Answers = {TDialogAnswer::Cancel};
  EXPECT_FALSE(form->close());  // ending the program asks too
  EXPECT_TRUE(measure->isVisible());

  std::string file = Path("series.fh");
  // The path is answered to the next save request, so no file dialog is shown.
  files.SaveAnswers = {{Q(file), 1}};
  measure->ActionSaveMeasurementAs->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Save measurement");
  EXPECT_FALSE(measure->Measurement().Changed);
  EXPECT_EQ(measure->Measurement().Filename, file);

  // The menu again only raises the window; a stack's "New measurement" finishes it first.
  form->findChild<QAction*>("ActionMeasureStandAlone")->trigger();
  EXPECT_EQ(measure->Measurement().Data, before.Data);
  // The series was just saved, so starting a new measurement asks nothing and empties it.
  measure->ActionNewMeasurement->trigger();  // saved: no question
  EXPECT_TRUE(measure->Measurement().Data.empty());
  files.OpenAnswers = {{{Q(file)}, 1}};
  measure->ActionLoadMeasurement->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Load measurement");
  const TDataSet& after = measure->Measurement();
  // The reloaded rings, key code and data type equal the saved ones, and the early/late wood mode
  // is restored from the file.
  EXPECT_EQ(after.Data, before.Data);
  EXPECT_EQ(GetKeyCode(&after), GetKeyCode(&before));
  EXPECT_EQ(GetHeaderValue(after.Header, "DataType"), "EarlyLateWood");
  EXPECT_TRUE(measure->ActionEarlyLatewood->isChecked());

  // A changed series: Yes saves to its file before closing.
  Type(measure->RadiusInput(), "1000");
  measure->StartMeasurement();
  Type(measure->RadiusInput(), "1000");
  // Yes saves to the series' own file before closing. Loading that file afterwards shows three
  // entries.
  dialog.Answers = {TDialogAnswer::Yes};
  EXPECT_TRUE(measure->close());
  PDataStack check = NewDataStack();
  LoadFile(file, check, 1);
  ASSERT_EQ(check->DataSets.size(), 1u);
  EXPECT_EQ(check->DataSets[0]->Data.size(), 3u);
  DisposeDataStack(check);
}

TEST_F(MeasureFormTest, DeviceGoingAwayIsReportedAndReconnectionWorks) {
  // The window opens a symlink instead of the pty itself, so a new pty can later appear under the
  // same path.
  std::string link = Path("table");
  auto pty = std::make_unique<TPtyPair>();
  ASSERT_TRUE(pty->Ok());
  std::filesystem::create_symlink(pty->A(), link);
  OpenOn(link, kKavron56);
  ASSERT_TRUE(measure->CounterOK);
  {
    // The raw end lives only in this block and is closed before the pty pair is destroyed.
    TRawEnd table(pty->B());
    for (int x : {1000, 1100, 1300}) table.Send(SimReading(sfKavronBinary, x, true) + SimReading(sfKavronBinary, x));
    ASSERT_TRUE(Pump([&] { return measure->Measurement().Data.size() == 2; }));
  }
  // Destroying the pty pair removes the window's device, and the window reports it as lost.
  pty.reset();  // the cable is pulled
  ASSERT_TRUE(Pump([&] { return measure->DeviceLost(); }));
  EXPECT_EQ(measure->StatusText(4), Q(link) + " (measurement table) not opened");
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({100, 200}));
  // With the device lost there is no reading to take, so the space bar adds no ring.
  Key(ChartOf(measure), Qt::Key_Space, " ");  // nothing to ask: nothing added
  EXPECT_EQ(measure->Measurement().Data.size(), 2u);

  // The link is pointed at a new pty pair. The window reconnects without any action from the test,
  // and CounterOK is polled until that happens.
  pty = std::make_unique<TPtyPair>();  // and plugged in again
  ASSERT_TRUE(pty->Ok());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(pty->A(), link);
  ASSERT_TRUE(Pump([&] { return measure->CounterOK; }));
  EXPECT_EQ(measure->StatusText(4), Q(link) + " (measurement table) opened");
  TRawEnd table(pty->B());
  // The next border at 1450 adds 1450 − 1300 = 150.
  table.Send(SimReading(sfKavronBinary, 1450, true) + SimReading(sfKavronBinary, 1450));
  ASSERT_TRUE(Pump([&] { return measure->Measurement().Data.size() == 3; }));
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({100, 200, 150}));
}

TEST_F(MeasureFormTest, TableMovementChangeKeepsThePositionAndOriginActions) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // With table movement 0, a reading of 500 is shown as −500.
  OpenOn(pty.A(), kKavron56, 0);
  TRawEnd table(pty.B());
  table.Send(SimReading(sfKavronDecimal, 500));
  ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == "-500"; }));
  measure->ActionSetOrigin->trigger();
  EXPECT_EQ(measure->PanelText("Position"), "0");
  // The answer to the position prompt is given beforehand. The unit is then changed and applied
  // through OptionsChanged before the position is set.
  files.TextAnswers = {"2" + QLocale().decimalPoint() + "7"};
  Preferences().Measure.LengthUnit = 3;
  measure->OptionsChanged(false, false);
  measure->ActionSetPositionManually->trigger();
  EXPECT_EQ(measure->PanelText("Position"), "3");  // 2700 µm shown in mm, no decimals
  EXPECT_EQ(measure->StatusText(2), "x: 3 [mm]");
  // Changing the table movement keeps the displayed position at 3. The reading then rises from 500
  // to 1500, so the position moves up by 1 mm to 4.
  Preferences().Measure.TableMovement = 1;
  measure->OptionsChanged(false, true);
  EXPECT_EQ(measure->PanelText("Position"), "3");
  table.Send(SimReading(sfKavronDecimal, 1500));  // the table moves 1 mm the other way now
  ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == "4"; }));
}

// Sends a press and a release to the centre of `w`. The release carries no held buttons, and
// sendEvent delivers both events at once, without the event loop.
void Click(QWidget* w, Qt::MouseButton button) {
  QPointF local(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, local, w->mapToGlobal(local), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

TEST_F(MeasureFormTest, MouseButtonsActAsTableSwitchesWhileMeasuringWithTheMouse) {
  Preferences().Measure.UsePCMouse = true;
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  OpenOn(pty.A(), kKavron56);
  EXPECT_TRUE(measure->ActionUseMouse->isChecked());
  TRawEnd table(pty.B());
  // Left clicks at 1000 and 1400 act as the switch and record one ring of 400.
  for (int x : {1000, 1400}) {
    table.Send(SimReading(sfKavronDecimal, x));
    ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == QString::number(x); }));
    Click(ChartOf(measure), Qt::LeftButton);
  }
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({400}));
  table.Send(SimReading(sfKavronDecimal, 2000));
  ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == "2000"; }));
  Click(ChartOf(measure), Qt::RightButton);  // back to the start of the next ring
  EXPECT_EQ(measure->PanelText("Position"), "1400");
  EXPECT_EQ(measure->SoundsPlayed().back(), "SND_POSITION");
  Preferences().Measure.ChangeButtons = true;
  table.Send(SimReading(sfKavronDecimal, 2000));  // reading 2000 is now position 1700
  table.Send(SimReading(sfKavronDecimal, 2300));
  ASSERT_TRUE(Pump([&] { return measure->PanelText("Position") == "1700"; }));
  // The right click, with the buttons swapped, sets the border at 1700. That is 300 past the 1400
  // start.
  Click(ChartOf(measure), Qt::RightButton);  // swapped: the border
  EXPECT_EQ(Widths(measure->Measurement()), std::vector<int64_t>({400, 300}));
  // Stopping the measurement releases the mouse.
  measure->ActionStopMeasurement->trigger();
  EXPECT_FALSE(measure->MouseConfined());
  // Stopped, the right button opens the ring menu instead.
  Click(ChartOf(measure), Qt::RightButton);
  EXPECT_TRUE(measure->RingPopupMenu()->isVisible());
  measure->RingPopupMenu()->hide();
  EXPECT_EQ(measure->Measurement().Data.size(), 2u);
}

TEST_F(MeasureFormTest, MotorStateShowsInTheStatusBar) {
  Preferences().Motor.UseMotor = true;
  TPtyPair motor;
  ASSERT_TRUE(motor.Ok());
  // A stepper simulator answers on the motor pty. The measuring table itself has no port, so the
  // status reports the table as not opened, the motor OK and the joystick failed.
  TDevSim controller({"--port", motor.B(), "--family", "stepper", "--serve", "3000"});
  measure->SetMotorPortOverride(Q(motor.A()));
  OpenOn("", kNoCounter);
  EXPECT_EQ(measure->StatusText(4), "COM1 (measurement table) not opened / Motor OK / Joystick failure");
  measure->close();
  // The motor path is reopened on a port that does not exist, so the status reports a motor
  // failure.
  measure->SetMotorPortOverride(Path("no-such-port").c_str());
  OpenOn("", kNoCounter);
  EXPECT_EQ(measure->StatusText(4), "COM1 (measurement table) not opened / Motor failure / Joystick failure");
}

// Once loaded, the window's text contains "not opened". A missing file is reported by its file
// name only.
TEST(MeasureFailureSolutionTest, ShowsTheShippedNotesOrSaysTheFileIsMissing) {
  TfrmVESKMeasureFailureSolution window;
  EXPECT_EQ(window.windowTitle(), "VESKWin - Failure solution");
  EXPECT_TRUE(window.Text().contains("not opened"));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window.TextArea()->isReadOnly());
  window.LoadText("/nonexistent/failure.txt");
  EXPECT_EQ(window.Text(), "File: failure.txt not found!");
}

}  // namespace
}  // namespace vesk::gui::test
