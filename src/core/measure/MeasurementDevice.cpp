/*
 * Holds the counter model table and the serial settings of each device kind, and drives a
 * measuring device's serial port. A settings index selects a model row, whose kind selects a kind
 * row and measurement type. ConfigureFromSettings copies the port, K-factor, baud rate and type
 * into a TMeasurementDevice. Open sets the line from the family defaults, with a nonzero BaudRate
 * taking precedence, and opens the port. Received bytes go one at a time to ReceiveByte, and the
 * request and light methods send only while the port is open.
 */
#include "measure/MeasurementDevice.h"

#include "base/Text.h"
#include "settings/VESKOptions.h"

namespace vesk {

const std::vector<TDeviceModel>& DeviceModels() {
  // The settings store the row index as CounterType, so rows must keep their positions and new
  // ones go at the end; row 0, kind 0, means no device.
  static const std::vector<TDeviceModel> models = {
      {"None", 0, 1, 1, 1.0},
      {"KAVRON 4 (500/5.0mm/x1)", 1, 500, 1, 5.0},
      {"KAVRON 4 (500/2.5mm/x1)", 1, 500, 1, 2.5},
      {"KAVRON 4 (500/5.0mm/x4)", 1, 500, 4, 5.0},
      {"KAVRON 4 (500/2.5mm/x4)", 1, 500, 4, 2.5},
      {"KAVRON 4 (1000/2.5mm/x4)", 1, 1000, 4, 2.5},
      {"KAVRON 4 (2000/5.0mm/x4)", 1, 2000, 4, 5.0},
      {"KAVRON 4 (1000/42.0mm/x4)", 1, 1000, 4, 42.0},
      {"KAVRON 4 (540/42.0mm/x10)", 1, 540, 10, 42.0},
      {"KAVRON 4 (1000/5.0mm/x4)", 1, 1000, 4, 5.0},
      {"KAVRON 4 (2000/2.5mm/x4)", 1, 2000, 4, 2.5},
      {"KAVRON 4 (2048/42.0mm/x4)", 1, 2048, 4, 42.0},
      {"KAVRON 5/6", 1, 1000, 1, 1.0},
      {"Velmex", 2, 1, 1, 1.0},
      {"Orvek (9600bps)", 3, 100, 1, 1.0},
      {"Heidenhain", 4, 1, 1, 1.0},
      {"Innsbruck (Selvandri)", 5, 1, 1, 1.0},
      {"Vandermolt (absolute)", 6, 1, 1, 1.0},
      {"NE 202 (Irion & Vossler)", 7, 1, 1, 1.0},
      {"KAVRON 1 (IBRit)", 8, 1, 1, 1.0},
      {"Vandermolt (relative)", 9, 1, 1, 1.0},
      {"KAVRON 4 (500/1mm/x1)", 1, 500, 1, 1.0},
      {"Orvek (600bps)", 10, 100, 1, 1.0},
  };
  return models;
}

const std::vector<TDeviceKind>& DeviceKinds() {
  // Per kind number: measurement type, baud rate, data bits, parity and stop bits.
  // SerialSettingsText prints kind 4 as "2400,7,E,2". Kinds 3 and 10 share the Orvek type and
  // differ only in baud rate.
  static const std::vector<TDeviceKind> kinds = {
      {1, mtKavron, 1200, 8, 'N', 1},        {2, mtVelmexAbs, 9600, 8, 'N', 2},
      {3, mtOrvek, 9600, 8, 'N', 1},         {4, mtHeidenhain, 2400, 7, 'E', 2},
      {5, mtInnsbruck, 2400, 7, 'E', 1},     {6, mtVandermoltAbs, 1200, 7, 'E', 1},
      {7, mtIrionVossler, 4800, 7, 'E', 1},  {8, mtIBRit, 9600, 8, 'N', 1},
      {9, mtVandermoltRel, 1200, 7, 'E', 1}, {10, mtOrvek, 600, 8, 'N', 1},
  };
  return kinds;
}

static const TDeviceModel* Model(int32_t index) {
  const auto& m = DeviceModels();
  // An out-of-range index gives null, which the callers turn into kind 0, factor 0 or baud rate 0.
  return index >= 0 && index < static_cast<int32_t>(m.size()) ? &m[static_cast<size_t>(index)] : nullptr;
}

const TDeviceKind* FindDeviceKind(int32_t kind) {
  for (const auto& k : DeviceKinds())
    if (k.Kind == kind) return &k;
  return nullptr;
}

int32_t DeviceModelKind(int32_t index) {
  const TDeviceModel* m = Model(index);
  return m ? m->Kind : 0;
}

double DeviceModelKFactor(int32_t index) {
  const TDeviceModel* m = Model(index);
  // For pitch 5.0, 500 pulses and multiplier 4, the factor is 1000·5.0/(500·4) = 2.5.
  return m ? 1000.0 * m->Pitch / (static_cast<double>(m->Pulses) * m->Multiplier) : 0.0;
}

int32_t DeviceModelBaudRate(int32_t index) {
  const TDeviceKind* k = FindDeviceKind(DeviceModelKind(index));
  return k ? k->BaudRate : 0;
}

std::string SerialSettingsText(int32_t index) {
  const TDeviceKind* k = FindDeviceKind(DeviceModelKind(index));
  if (!k) return "none";
  return sformat("%d,%d,%c,%d", k->BaudRate, k->DataBits, k->Parity, k->StopBits);
}

std::string DeviceModelListText() {
  std::string out;
  const auto& models = DeviceModels();
  for (size_t i = 0; i < models.size(); ++i) {
    if (i) out += ",";
    out += "\"";
    out += models[i].Name;
    // Names are quoted and comma-separated, and each gets its factor with three decimals except
    // for kind 0.
    if (models[i].Kind != 0) out += sformat(" --> Factor:%.3f", DeviceModelKFactor(static_cast<int32_t>(i)));
    out += "\"";
  }
  return out;
}

TMeasurementType KindMeasurementType(int32_t kind) {
  const TDeviceKind* k = FindDeviceKind(kind);
  // An unknown kind, kind 0 included, falls back to the Kavron type.
  return k ? k->MeasurementType : mtKavron;
}

bool FamilyLineSettings(TMeasurementType type, TFamilyLineSettings& out) {
  switch (type) {
    case mtKavron: out = {1200, da8, paNone, sb1_0}; return true;
    case mtVelmexAbs: out = {9600, da8, paNone, sb2_0}; return true;
    case mtOrvek: out = {9600, da8, paNone, sb1_0}; return true;
    case mtHeidenhain: out = {2400, da7, paEven, sb2_0}; return true;
    case mtInnsbruck: out = {2400, da7, paEven, sb1_0}; return true;
    case mtVandermoltAbs:
    case mtVandermoltRel: out = {1200, da7, paEven, sb1_0}; return true;
    case mtIrionVossler: out = {4800, da7, paEven, sb1_0}; return true;
    case mtIBRit: out = {9600, da8, paNone, sb1_0}; return true;
    // The relative Velmex type has no line settings, so Open leaves the port's own settings as
    // they are.
    case mtVelmexRel: return false;
  }
  return false;
}

bool ConfigureFromSettings(TMeasurementDevice& device) {
  const auto& m = Preferences().Measure;
  int32_t kind = DeviceModelKind(m.CounterType);
  device.COMPort = m.COMPort;
  device.DeviceName = m.PortPath;
  device.KFactor = DeviceModelKFactor(m.CounterType);
  device.BaudRate = DeviceModelBaudRate(m.CounterType);
  device.ChangeSwitch = m.ChangeButtons;
  device.MeasurementType = KindMeasurementType(kind);
  // Settings are copied even for "None", which returns false.
  return kind != 0;
}

// ---------------------------------------------------------------------------------------------

TMeasurementDevice::TMeasurementDevice() {
  OnSend = [this](const std::string& bytes) { SendToDevice(bytes); };
  port_.OnRxCharSignal = [this](TCustomComm32* port, int32_t count) {
    // Read exactly what was announced, a byte at a time into the parser.
    for (int32_t i = 0; i < count; ++i) {
      uint8_t b = 0;
      if (port->Read(&b, 1) != 1) break;
      // Bytes for the relative Velmex type are read and discarded.
      if (MeasurementType != mtVelmexRel) ReceiveByte(b);
    }
  };
}

TMeasurementDevice::~TMeasurementDevice() { Close(); }

void TMeasurementDevice::SendToDevice(const std::string& bytes) {
  // Nothing is written while the port is closed.
  if (opened_) port_.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool TMeasurementDevice::Open() {
  // Also used on an open device after the settings changed: start over with the new ones.
  if (opened_ || port_.Enabled()) Close();
  ResetReceiveState();
  TFamilyLineSettings line{};
  if (FamilyLineSettings(MeasurementType, line)) {
    // A nonzero BaudRate wins over the family default, which is how the 600 baud Orvek gets its
    // rate. A rate BaudRateFromValue does not know leaves the port's rate unchanged.
    uint32_t rate = static_cast<uint32_t>(BaudRate > 0 ? BaudRate : line.BaudRate);
    TBaudRate b = cbr9600;
    if (BaudRateFromValue(rate, b)) port_.SetBaudRate(b);
    port_.SetDatabits(line.Databits);
    port_.SetParity(line.Parity);
    port_.SetStopbits(line.Stopbits);
  }
  // An explicit device path wins over the port number.
  std::string path = DeviceName.empty() ? PortDeviceName(COMPort) : DeviceName;
  if (!path.empty()) {
    port_.DeviceName = path;
    port_.Open();
  }
  opened_ = port_.Enabled();
  if (!opened_) {
    ReportError(1, DeviceName.empty() ? sformat("Opening COM%d failed", COMPort) : "Opening " + DeviceName + " failed");
    return false;
  }
  // Drops bytes left from before the open.
  port_.PurgeIn();
  port_.PurgeOut();
  // Without modem lines (USB adapters without them, pseudo-terminals) these fail harmlessly.
  port_.DTR(true);
  port_.RTS(true);
  return opened_;
}

void TMeasurementDevice::Close() {
  // Stops first, while opened_ still lets the Orvek stop bytes out.
  StopMeasuring();
  if (port_.Enabled()) {
    port_.DTR(false);
    port_.RTS(false);
  }
  opened_ = false;
  port_.Close();
}

bool TMeasurementDevice::StartMeasuring() {
  // Only the Orvek counter gets a start sequence; for the others the result only reports whether
  // the port is open.
  if (opened_ && MeasurementType == mtOrvek) SendToDevice(std::string("\x10\x06\x11", 3));
  return opened_;
}

void TMeasurementDevice::StopMeasuring() {
  if (opened_ && MeasurementType == mtOrvek) SendToDevice(std::string("\x15\x11", 2));
}

bool TMeasurementDevice::RequestPosition() {
  if (!opened_) return false;
  switch (MeasurementType) {
    case mtKavron:
    // Kavron and IBRit get no request and return true. The requested families send one and return
    // false, as closed ports and the other types do.
    case mtIBRit: return true;
    case mtVelmexAbs: SendToDevice("P-\r"); return false;
    case mtHeidenhain: SendToDevice("\x02"); return false;
    case mtIrionVossler: SendToDevice("\x02" "0001\x03"); return false;
    default: return false;
  }
}

bool TMeasurementDevice::SetLight(uint8_t value) {
  if (!opened_ || MeasurementType != mtKavron) return false;
  std::string cmd = "SETLI\n";
  cmd += static_cast<char>(value);
  // The value byte follows "SETLI\n" directly, as the simulator's Kavron families expect.
  SendToDevice(cmd);
  return true;
}

}  // namespace vesk
