// The measuring table on any serial device: a path typed into the options, the command line's
// device for every measuring window of a run, and the stand-alone series handed to a stack.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>

#include "GuiTestSupport.h"
#include "measure/VESKMeasureForm.h"
#include "model/VESKHeaderKeys.h"
#include "test_serial_pty.h"

namespace vesk::gui::test {
namespace {

using vesk::test::TDevSim;
using vesk::test::TPtyPair;

constexpr int kKavron56 = 12;  // K = 1: counter units are 1/1000 mm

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

std::vector<int64_t> Widths(const TDataSet& ds) {
  std::vector<int64_t> out;
  for (const auto& v : ds.Data) out.push_back(v.Value);
  return out;
}

class MeasurePortTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    auto& m = Preferences().Measure;
    m.ShowHeader = 0;
    m.UseExternalSwitch = true;
    m.LengthUnit = 0;
    m.TableMovement = 1;
    m.CounterType = 0;
    SetRememberedOptionFile(Path("vesk.opt"));
  }
  void TearDown() override {
    TfrmVESKMeasure::SetRunDeviceOverride("", -1);
    if (TfrmVESKMeasure* m = MeasureForm(nullptr, false)) {
      dialog.DefaultAnswer = TDialogAnswer::No;
      if (m->isVisible()) m->close();
      delete m;
    }
    MainFormTest::TearDown();
  }
  // "New measurement" of Data stack 1 with the table on the far end of `pty`: three borders from
  // the device simulator, then Exit hands the series to the stack.
  void MeasureThroughTheStackWindow(const TPtyPair& pty, QString& status) {
    QTimer::singleShot(100, [&] {
      TfrmVESKMeasure* m = MeasureForm(nullptr, false);
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(Pump([m] { return m->isVisible() && m->CounterOK; }));
      status = m->StatusText(4);
      m->StartMeasurement(false);
      TDevSim sim({"--port", pty.B(), "--family", "kavron-dec", "--run",
                   "position 1000 10; wait 30; position 1000 00; wait 30; position 1250 10; wait 30; "
                   "position 1250 00; wait 30; position 1400 10; wait 30; position 1400 00; wait 30",
                   "--serve", "1500"});
      EXPECT_TRUE(Pump([m] { return m->Measurement().Data.size() >= 2; })) << sim.Output();
      m->ActionExit->trigger();
    });
    Window(0)->ActionNewMeasurement->trigger();
  }
};

}  // namespace

TEST_F(MeasurePortTest, PathTypedIntoTheOptionsIsTheDeviceOfNewMeasurement) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  Preferences().Measure.COMPort = 3;
  TfrmVESKOptions* options = form->OptionsForm();
  options->Prepare(TfrmVESKOptions::pgMeasure);
  auto* port = options->findChild<QComboBox*>("Measure.COMPort");
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->isEditable());
  EXPECT_EQ(port->itemText(0), "COM3");
  EXPECT_EQ(port->itemText(1), "Available:");
  port->setEditText(QString::fromStdString(pty.A()));
  options->findChild<QComboBox*>("Measure.CounterType")->setCurrentIndex(kKavron56);
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Measure.PortPath, pty.A());
  EXPECT_EQ(Preferences().Measure.COMPort, 3);  // kept for the options files that only know it
  EXPECT_TRUE(options->CounterChanged());
  // Shown again: the path is the current choice.
  options->Prepare(TfrmVESKOptions::pgMeasure);
  EXPECT_EQ(port->currentText().toStdString(), pty.A());

  QString status;
  MeasureThroughTheStackWindow(pty, status);
  EXPECT_EQ(status.toStdString(), pty.A() + " (measurement table) opened");
  ASSERT_EQ(Stack(0)->DataSets.size(), 1u);
  EXPECT_EQ(Widths(*Stack(0)->DataSets[0]), (std::vector<int64_t>{250, 150}));

  // Choosing a numbered port again forgets the path.
  options->Prepare(TfrmVESKOptions::pgMeasure);
  port->setCurrentIndex(0);
  port->setEditText("COM2 Communications port (/dev/ttyS1)");
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Measure.PortPath, "");
  EXPECT_EQ(Preferences().Measure.COMPort, 2);
}

TEST_F(MeasurePortTest, CommandLineDeviceHoldsForEveryMeasuringWindowOfTheRun) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // veskwin --port PATH --counter 12, whatever view: the settings say "no counter".
  TfrmVESKMeasure::SetRunDeviceOverride(QString::fromStdString(pty.A()), kKavron56);
  QString status;
  MeasureThroughTheStackWindow(pty, status);
  EXPECT_EQ(status.toStdString(), pty.A() + " (measurement table) opened");
  ASSERT_EQ(Stack(0)->DataSets.size(), 1u);
  EXPECT_EQ(Widths(*Stack(0)->DataSets[0]), (std::vector<int64_t>{250, 150}));
  QString error;
  EXPECT_FALSE(TfrmVESKMeasure::CounterOverrideValid(23, error));
  EXPECT_EQ(error, "--counter 23 is not a counter model (see vesk device --list)");
  EXPECT_TRUE(TfrmVESKMeasure::CounterOverrideValid(-1, error));
}

TEST_F(MeasurePortTest, StandAloneSeriesProposesItsKeycodeAndGoesToAChosenStack) {
  Preferences().Measure.ShowKeyboardInput = true;
  TfrmVESKMeasure* m = MeasureForm(form.get());
  m->ShowStandAlone();
  EXPECT_TRUE(m->ActionHandOverToStack->isVisible());
  m->StartMeasurement(false);
  for (const char* r : {"0", "310", "450"}) {
    m->RadiusInput()->setText(r);
    Key(m->RadiusInput(), Qt::Key_Return);
  }
  SetKeyCode(&m->Measurement(), "OAK 7/2");
  files.SaveAnswers = {{QString::fromStdString(Path("first.fh")), 1}};
  m->ActionSaveMeasurementAs->trigger();
  ASSERT_FALSE(files.Requests.empty());
  // Once saved, the series' own file; a new series proposes its key code beside it.
  EXPECT_EQ(files.Requests.back().FileName.toStdString(), Path("") + "OAK 7_2.fh");
  EXPECT_EQ(m->ProposedFileName().toStdString(), Path("first.fh"));

  // Hand over: the stacks of the main window are offered; the series lands in the chosen one.
  m->StartMeasurement(false);
  m->RadiusInput()->setText("500");
  Key(m->RadiusInput(), Qt::Key_Return);
  files.ChoiceAnswers = {2};
  m->ActionHandOverToStack->trigger();
  ASSERT_EQ(files.Choices.size(), 1u);
  EXPECT_EQ(files.Choices[0].second.size(), 3);
  EXPECT_EQ(files.Choices[0].second[2].toStdString(), StackCaption(Stack(2)));
  ASSERT_EQ(Stack(2)->DataSets.size(), 1u);
  EXPECT_EQ(Widths(*Stack(2)->DataSets[0]), (std::vector<int64_t>{310, 140, 50}));
  EXPECT_TRUE(Stack(2)->DataSets[0]->Changed);
  EXPECT_EQ(Window(2)->Grid()->item(0, 1)->text(), "OAK 7/2");
  // The series is kept in the stack now: closing asks nothing.
  dialog.Messages.clear();
  EXPECT_TRUE(m->close());
  EXPECT_TRUE(dialog.Messages.empty());
}

}  // namespace vesk::gui::test
