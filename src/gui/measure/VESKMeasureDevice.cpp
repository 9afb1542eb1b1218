// The measuring window's device: configuring and opening the measuring table and the motor,
// starting and stopping a measurement, and what the device reports.
#include <QCoreApplication>

#include "measure/VESKMeasureForm.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

// ---------------------------------------------------------------------------------------------
// Configuring and opening the measuring table and the motor.

void TfrmVESKMeasure::openStepper() {
  StepperOK = JoystickOK = false;
  if (stepper_) stepper_->Close();
  if (!Preferences().Motor.UseMotor) return;
  if (!stepper_) {
    stepper_ = std::make_unique<TISELStepper>();
    stepper_->SetProcessMessages([] { QCoreApplication::processEvents(); });
  }
  // The controller answers its initialisation within a second or is reported as failing; the
  // joystick has no state of its own to ask for and stays "failure".
  StepperOK = motorPortOverride_.isEmpty() ? stepper_->Open(Preferences().Motor.COMPort)
                                           : stepper_->OpenDevice(S(motorPortOverride_));
  refreshStatus();
}

void TfrmVESKMeasure::ConfigureDevice() {
  device_->Close();
  deviceLost_ = false;
  protocolErrors_ = 0;
  lastProtocolError_.clear();
  bool isDevice = ConfigureFromSettings(*device_);
  if (counterOverride_ >= 0) {
    int32_t kind = DeviceModelKind(counterOverride_);
    device_->KFactor = DeviceModelKFactor(counterOverride_);
    device_->BaudRate = DeviceModelBaudRate(counterOverride_);
    device_->MeasurementType = KindMeasurementType(kind);
    isDevice = kind != 0;
  }
  device_->DeviceName = S(portOverride_);
  // The port numbers of the settings count the serial ports the system has now.
  if (portOverride_.isEmpty() && isDevice) UpdateCOMPortList();
  devicePath_ = portOverride_.isEmpty() ? Q(PortDeviceName(device_->COMPort)) : portOverride_;
  CounterOK = isDevice && device_->Open();
  if (CounterOK && device_->MeasurementType == mtKavron) device_->SetLight(255);
  if (isDevice) deviceTimer_->start();
  else deviceTimer_->stop();
  refreshStatus();
}

// ---------------------------------------------------------------------------------------------
// Running and stopped.

void TfrmVESKMeasure::StartMeasurement(bool askHeader) {
  if (MeasurementRunning) return;
  Series.Options = TMeasureSeriesOptions::FromPreferences();
  Series.Start();
  int showHeader = Preferences().Measure.ShowHeader;
  if (askHeader && (showHeader == 1 || showHeader == 3)) editHeader();
  setRunning(true);
  device_->StartMeasuring();
}

void TfrmVESKMeasure::StopMeasurement() {
  device_->StopMeasuring();
  if (!MeasurementRunning) {
    setRunning(false);
    return;
  }
  setRunning(false);
  int showHeader = Preferences().Measure.ShowHeader;
  if (showHeader == 2 || showHeader == 3) editHeader();
}

void TfrmVESKMeasure::setRunning(bool running) {
  MeasurementRunning = running;
  borderRequested_ = false;
  ActionStartMeasurement->setChecked(running);
  ActionStopMeasurement->setChecked(!running);
  Series.Stop();  // ends an insertion
  updateConfinement();
  refreshStatus();
  refreshPosition();
}

// ---------------------------------------------------------------------------------------------
// Device events.

void TfrmVESKMeasure::RequestBorder() {
  if (!MeasurementRunning) return;
  if (device_->RequestPosition()) {
    AddBorderAt(Series.CurrentPosition());
    return;
  }
  // The device answers with a reading followed by switch 1; that switch adds the border even
  // when the table switches are not in use.
  borderRequested_ = device_->Opened();
}

void TfrmVESKMeasure::positionEvent(double position) {
  if (Series.PositionReceived(position)) {
    // Counters stream their readings: only the figures and the position bar follow them.
    refreshPosition();
    refreshPositionBar();
  }
}

void TfrmVESKMeasure::switchEvent(int sw) {
  bool requested = borderRequested_ && sw == 1;
  borderRequested_ = false;
  if (!Preferences().Measure.UseExternalSwitch && !requested) return;
  switch (sw) {
    case 1:
      if (MeasurementRunning) AddBorderAt(Series.CurrentPosition());
      break;
    case 2: ActionSetPositionToNextRingStart->trigger(); break;
    case 3:
      if (MeasurementRunning) ActionDeleteLastMeasurement->trigger();
      break;
  }
}

void TfrmVESKMeasure::distanceEvent(double distance) {
  if (MeasurementRunning) AddBorderAt(Series.LastBorder() + distance);
}

void TfrmVESKMeasure::ringEvent(double leftToRight, double rightToLeft) {
  double width = Preferences().Measure.TableMovement == 1 ? rightToLeft : leftToRight;
  Series.SetCurrentPosition(Series.LastBorder() + width);
  refreshPosition();
  refreshPositionBar();
}

void TfrmVESKMeasure::errorEvent(int nr, const std::string& message) {
  // A port that does not open shows in the status bar; protocol errors are counted there.
  if (nr == 1) return;
  ++protocolErrors_;
  lastProtocolError_ = Q(message);
  refreshStatus();
}

void TfrmVESKMeasure::checkDevice() {
  if (device_->Opened()) {
    if (!device_->Port().LineGone()) return;
    // The device went away: close the port so that a returning device can be opened again;
    // the series stays as it is.
    device_->Close();
    deviceLost_ = true;
    CounterOK = false;
    borderRequested_ = false;
    refreshStatus();
    return;
  }
  // Not (or no longer) open: a device plugged in (again) is taken up.
  if (portOverride_.isEmpty()) {
    UpdateCOMPortList();
    devicePath_ = Q(PortDeviceName(device_->COMPort));
  }
  if (device_->Open()) {
    deviceLost_ = false;
    CounterOK = true;
    if (device_->MeasurementType == mtKavron) device_->SetLight(255);
    if (MeasurementRunning) device_->StartMeasuring();
    refreshStatus();
  } else {
    device_->Close();
  }
}

}  // namespace vesk::gui
