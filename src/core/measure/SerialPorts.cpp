// Discovery of the system's serial ports from sysfs, and the port numbers of the settings.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "base/Text.h"
#include "measure/MeasurementDevice.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

std::string ReadAttribute(const fs::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return trim(s);
}

// Order of the device families; built-in ports first, as their numbers do not change when
// adapters come and go.
int FamilyRank(const std::string& name) {
  static const char* const prefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ttyXRUSB", "rfcomm"};
  for (int i = 0; i < 6; ++i)
    if (starts_with(name, prefixes[i])) return i;
  return 6;
}

int TrailingNumber(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  return i < name.size() ? str_to_int_def(name.substr(i), 0) : 0;
}

// "FTDI" and "FT232R USB UART" give "FTDI FT232R USB UART"; a product that already names its
// maker stays as it is.
std::string JoinWords(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return istarts_with(b, a) ? b : a + " " + b;
}

// Manufacturer and product of the USB device a tty hangs off, looked up the tree.
std::string UsbName(const fs::path& device) {
  std::error_code ec;
  fs::path p = fs::canonical(device, ec);
  if (ec) return "";
  for (int up = 0; up < 4 && !p.empty(); ++up, p = p.parent_path()) {
    std::string product = ReadAttribute(p / "product");
    if (!product.empty()) return JoinWords(ReadAttribute(p / "manufacturer"), product);
  }
  return "";
}

}  // namespace

TCOMPortDataList DiscoverSerialPorts(const std::string& sysClassTty, const std::string& devDir) {
  struct TFound {
    std::string tty, name;
  };
  std::vector<TFound> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
    std::string tty = entry.path().filename().string();
    fs::path device = entry.path() / "device";
    bool bluetooth = starts_with(tty, "rfcomm");
    if (!bluetooth && !fs::exists(device, ec)) continue;  // virtual terminals, ptys
    std::string name;
    if (bluetooth) {
      name = "Bluetooth serial link";
    } else {
      std::string driver = fs::read_symlink(device / "driver", ec).filename().string();
      if (starts_with(tty, "ttyS")) {
        // The kernel keeps placeholders for ports that have no UART behind them (type 0).
        std::string type = ReadAttribute(entry.path() / "type");
        if (type == "0") continue;
        // Newer kernels hang the UART off a "port" driver of their serial base bus.
        if (driver == "serial8250" || driver == "port" || driver.empty()) name = "Communications port";
      }
      if (name.empty()) name = UsbName(device);
      if (name.empty()) name = starts_with(tty, "ttyACM") ? "USB modem" : driver.empty() ? "Serial port" : driver;
    }
    found.push_back({tty, name});
  }
  // USB adapters and modems whose device file exists without a sysfs entry (a container that
  // was handed the device, a system without sysfs).
  for (const auto& entry : fs::directory_iterator(devDir, ec)) {
    std::string tty = entry.path().filename().string();
    if (!starts_with(tty, "ttyUSB") && !starts_with(tty, "ttyACM")) continue;
    bool known = false;
    for (const TFound& f : found) known = known || f.tty == tty;
    if (!known) found.push_back({tty, starts_with(tty, "ttyACM") ? "USB modem" : "USB serial adapter"});
  }
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    int ra = FamilyRank(a.tty), rb = FamilyRank(b.tty);
    if (ra != rb) return ra < rb;
    int na = TrailingNumber(a.tty), nb = TrailingNumber(b.tty);
    if (na != nb) return na < nb;
    return a.tty < b.tty;
  });
  TCOMPortDataList list;
  for (size_t i = 0; i < found.size(); ++i) {
    TCOMPortDataEntry e;
    e.COMNumber = static_cast<int32_t>(i + 1);
    e.COMPort = sformat("COM%d", e.COMNumber);
    e.Device = devDir + "/" + found[i].tty;
    e.Name = found[i].name + " (" + e.Device + ")";
    list.push_back(std::move(e));
  }
  // The stable names of USB serial devices: they stay the same whatever order the adapters
  // were plugged in. They carry no port number; they are chosen by their path.
  std::vector<std::string> stable;
  for (const auto& entry : fs::directory_iterator(fs::path(devDir) / "serial" / "by-id", ec))
    stable.push_back(entry.path().filename().string());
  std::sort(stable.begin(), stable.end());
  for (const std::string& name : stable) {
    TCOMPortDataEntry e;
    e.Device = devDir + "/serial/by-id/" + name;
    e.Name = name;
    list.push_back(std::move(e));
  }
  return list;
}

TCOMPortDataList& COMPortDataList() {
  static TCOMPortDataList list;
  return list;
}

void UpdateCOMPortList(const std::string& sysClassTty, const std::string& devDir) {
  COMPortDataList() = DiscoverSerialPorts(sysClassTty, devDir);
}

std::string PortDeviceName(int32_t number) {
  if (COMPortDataList().empty()) UpdateCOMPortList();
  for (const auto& e : COMPortDataList())
    if (e.COMNumber == number) return e.Device;
  return "";
}

std::string PortListText(int32_t port, const std::string& text1, const std::string& text2, bool refresh) {
  if (refresh) UpdateCOMPortList();
  std::string out;
  if (port == 0) out = "\"" + text1 + "\",\"" + text2 + "\"";
  else if (port > 0) out = sformat("\"COM%d\",", port) + "\"" + text2 + "\"";
  for (const auto& e : COMPortDataList())
    if (e.COMNumber > 0) out += ",\"" + e.COMPort + " " + e.Name + "\"";
  return out;
}

std::string PortChoiceListText(int32_t port, const std::string& path, const std::string& text1,
                               const std::string& text2, bool refresh) {
  if (refresh) UpdateCOMPortList();
  std::string out = path.empty() ? PortListText(port, text1, text2, false)
                                 : PortListText(-1, text1, text2, false);
  if (!path.empty()) out = "\"" + path + "\",\"" + text2 + "\"" + out;
  for (const auto& e : COMPortDataList())
    if (e.COMNumber <= 0) out += ",\"" + e.Device + "\"";
  return out;
}

void ParsePortChoice(const std::string& text, int32_t defaultPort, int32_t& port, std::string& path) {
  const std::string t = trim(text);
  port = defaultPort;
  path.clear();
  if (starts_with(t, "/")) {
    path = t;
    return;
  }
  if (starts_with(t, "tty") || starts_with(t, "rfcomm")) {
    path = "/dev/" + t;
    return;
  }
  port = PortNumberFromText(t, defaultPort);
}

std::string PortLabel(int32_t port, const std::string& path) {
  return path.empty() ? sformat("COM%d", port) : path;
}

int32_t PortNumberFromText(const std::string& text, int32_t def) {
  size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return def;
  size_t j = i;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  auto v = parse_int32(text.substr(i, j - i));
  return v ? *v : def;
}

}  // namespace vesk
