// The measuring device: a counter on the measuring table that reports the table position and
// the switch presses over a serial line. The protocol itself is in MeasurementProtocol.h; this
// adds the port, the device model tables and the discovery of the system's serial ports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measure/MeasurementProtocol.h"
#include "measure/async32.h"

namespace vesk {

// ---- Device models (the CounterType setting is an index into this table) ----

struct TDeviceModel {
  const char* Name;
  int32_t Kind;        // row of the kind table, 0 = no device
  int32_t Pulses;      // counter pulses per revolution
  int32_t Multiplier;
  double Pitch;        // spindle pitch, mm
};
struct TDeviceKind {
  int32_t Kind;
  TMeasurementType MeasurementType;
  int32_t BaudRate;
  int32_t DataBits;
  char Parity;  // 'N' or 'E'
  int32_t StopBits;
};

const std::vector<TDeviceModel>& DeviceModels();  // 23 rows
const std::vector<TDeviceKind>& DeviceKinds();    // kinds 1 to 10
int32_t DeviceModelKind(int32_t index);           // 0 out of range
double DeviceModelKFactor(int32_t index);         // 1000 x pitch / (pulses x multiplier); 0 out of range
int32_t DeviceModelBaudRate(int32_t index);       // default rate of its kind; 0 for no kind
const TDeviceKind* FindDeviceKind(int32_t kind);
// "1200,8,N,1", or "none" when the model has no kind.
std::string SerialSettingsText(int32_t index);
// Every model name in double quotes, comma-separated, with " --> Factor:" and the K factor for
// models that are devices.
std::string DeviceModelListText();

// ---- Serial ports of the system ----

struct TCOMPortDataEntry {
  std::string Name;     // friendly name
  std::string COMPort;  // "COM" + number; empty for the stable names, which have no number
  int32_t COMNumber = 0;
  std::string Device;   // device path, e.g. /dev/ttyUSB0
};
using TCOMPortDataList = std::vector<TCOMPortDataEntry>;

// The shared list; filled by UpdateCOMPortList.
TCOMPortDataList& COMPortDataList();
// Lists the serial devices under the tty class folder of sysfs (the parameters exist for tests):
// real serial hardware, USB serial adapters and modems, Bluetooth serial links, and USB adapters
// and modems that are only in the device folder. Port numbers count from 1 in a stable order:
// built-in ports, USB adapters, USB modems, others. Then, without a number, the stable names
// under <devDir>/serial/by-id.
void UpdateCOMPortList(const std::string& sysClassTty = "/sys/class/tty", const std::string& devDir = "/dev");
TCOMPortDataList DiscoverSerialPorts(const std::string& sysClassTty = "/sys/class/tty",
                                     const std::string& devDir = "/dev");
// The device path of port number n (n-th entry of the list), "" when there is none. A text
// that is not a number but a path is taken as it is.
std::string PortDeviceName(int32_t number);
// Text for the port selector of the options dialog.
std::string PortListText(int32_t port, const std::string& text1, const std::string& text2, bool refresh);
// First run of decimal digits in the text, or the default.
int32_t PortNumberFromText(const std::string& text, int32_t def);
// The port selector's list when a device may also be chosen by its path: the current choice
// first (the path when one is set, else as PortListText), the numbered ports, then the stable
// names under /dev/serial/by-id, each as its path.
std::string PortChoiceListText(int32_t port, const std::string& path, const std::string& text1,
                               const std::string& text2, bool refresh);
// Reads a chosen or typed port text: a path ("/dev/...", or a bare "ttyUSB0" under /dev) sets
// `path` and keeps the port number at `defaultPort`; any other text gives its number as
// PortNumberFromText does and an empty path.
void ParsePortChoice(const std::string& text, int32_t defaultPort, int32_t& port, std::string& path);
// "COM3", or the path when one is set.
std::string PortLabel(int32_t port, const std::string& path);

// ---- The device ----

class TMeasurementDevice : public TMeasurementProtocol {
 public:
  TMeasurementDevice();
  ~TMeasurementDevice();

  int32_t COMPort = 1;
  // A device path to use instead of the port number (command line, tests).
  std::string DeviceName;
  int32_t BaudRate = 0;  // <= 0: the family's default
  bool Opened() const { return opened_; }

  // Hands the port's events to the owner's thread; see async32.h.
  void SetDispatcher(TCustomComm32::TDispatcher dispatcher) { port_.SetDispatcher(std::move(dispatcher)); }

  bool Open();
  void Close();
  bool StartMeasuring();
  void StopMeasuring();
  bool RequestPosition();
  bool SetLight(uint8_t value);

  TComm32& Port() { return port_; }

 private:
  void SendToDevice(const std::string& bytes);
  TComm32 port_;
  std::atomic<bool> opened_{false};  // also read by the event thread
};

// Line settings of a family: default rate, data bits, parity, stop bits.
struct TFamilyLineSettings {
  int32_t BaudRate;
  TDatabits Databits;
  TParity Parity;
  TStopbits Stopbits;
};
bool FamilyLineSettings(TMeasurementType type, TFamilyLineSettings& out);

// Sets port, K factor, baud rate, switch swap and family from the Measure settings (COMPort,
// CounterType, ChangeButtons). False when the counter model is "None": no device to open.
bool ConfigureFromSettings(TMeasurementDevice& device);
TMeasurementType KindMeasurementType(int32_t kind);  // mtKavron for an unknown kind

}  // namespace vesk
