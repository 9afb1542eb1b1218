// `vesk device`: talk to a measuring table without the desktop program.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "CliCommand.h"
#include "CliOptions.h"
#include "base/Text.h"
#include "measure/MeasurementDevice.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {
namespace {

// Set by the SIGINT and SIGTERM handlers and polled by the read loop. volatile sig_atomic_t is the
// type a signal handler may write and the loop may read.
volatile std::sig_atomic_t g_interrupted = 0;

// Lists the ports known after UpdateCOMPortList, then every counter model with the index that
// --counter takes.
int list_ports_and_models() {
  UpdateCOMPortList();
  std::printf("Serial ports:\n");
  if (COMPortDataList().empty()) std::printf("  (none found)\n");
  // The stable names under /dev/serial/by-id have no number: they are given as --port PATH.
  for (const auto& e : COMPortDataList())
    std::printf("  %s\t%s\t%s\n", e.COMPort.empty() ? "-" : e.COMPort.c_str(), e.Device.c_str(), e.Name.c_str());
  std::printf("Counter models:\n");
  const auto& models = DeviceModels();
  for (size_t i = 0; i < models.size(); ++i) {
    int32_t idx = static_cast<int32_t>(i);
    // Models of Kind 0 are printed by name only. Other models also show their K factor and serial
    // line settings.
    if (models[i].Kind == 0) std::printf("  %2d  %s\n", idx, models[i].Name);
    else
      std::printf("  %2d  %-28s K=%.6g  %s\n", idx, models[i].Name, DeviceModelKFactor(idx), SerialSettingsText(idx).c_str());
  }
  return kExitOk;
}

int run_device(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"--port", "--counter", "--seconds", "--poll"}), {"--list", "--switch-swap"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  if (parsed.Has("--list")) return list_ports_and_models();
  // The command line overrides the Measure settings (COMPort, CounterType, ChangeButtons).
  auto& m = Preferences().Measure;
  std::string port = parsed.Value("--port");
  // An empty or non-numeric --port gives no number, so COMPort and PortPath keep their settings. A
  // path is applied to the device after configuration instead.
  auto portNumber = parse_int32(port);
  if (portNumber) {
    m.COMPort = *portNumber;
    // Clearing PortPath makes a port number given here win over a path from the settings.
    m.PortPath.clear();  // a number given here wins over a path of the settings
  }
  if (parsed.Has("--counter")) {
    auto counter = parse_int32(parsed.Value("--counter"));
    if (!counter) return CliError("--counter takes the index of a counter model (see vesk device --list).");
    m.CounterType = *counter;
  }
  if (parsed.Has("--switch-swap")) m.ChangeButtons = true;
  // -1 means no time limit, and 0 is allowed, which ends the loop on its first pass.
  double seconds = -1;
  if (parsed.Has("--seconds")) {
    auto s = parse_double(parsed.Value("--seconds"));
    if (!s || *s < 0) return CliError("--seconds takes a number of seconds.");
    seconds = *s;
  }
  // 0 means the device is never asked for its position.
  int pollMs = 0;
  if (parsed.Has("--poll")) {
    auto p = parse_int32(parsed.Value("--poll"));
    if (!p || *p <= 0) return CliError("--poll takes milliseconds.");
    pollMs = *p;
  }

  TMeasurementDevice device;
  // ConfigureFromSettings failing is reported as the chosen counter model being no measuring
  // device.
  if (!ConfigureFromSettings(device))
    return CliError(sformat("counter model %d is no measuring device (see vesk device --list).", m.CounterType));
  // A non-numeric --port is taken as a device path. It is set after configuration, so it replaces
  // whatever name the settings gave.
  if (!port.empty() && !portNumber) device.DeviceName = port;

  // The handlers share one mutex, so lines never interleave even if events come from more than one
  // thread. fflush keeps the output live when stdout is a pipe.
  std::mutex out;
  auto print = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(out);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  device.OnPositionEvent = [&](double v) { print(sformat("position %.15g", v)); };
  device.OnDistanceEvent = [&](double v) { print(sformat("distance %.15g", v)); };
  device.OnSwitchEvent = [&](int32_t n) { print(sformat("switch %d", n)); };
  device.OnRingEvent = [&](double a, double b) { print(sformat("ring %.15g %.15g", a, b)); };
  device.OnErrorEvent = [&](int32_t nr, const std::string& msg) { print(sformat("error %d ", nr) + msg); };

  // The message names the port as COM plus a number when no device path is set.
  if (!device.Open())
    return CliError("the port " + (device.DeviceName.empty() ? sformat("COM%d", device.COMPort) : device.DeviceName) +
                    " cannot be opened (missing, busy or not permitted).");
  device.StartMeasuring();
  // The flag is reset before the handlers are installed. The lambdas capture nothing, so they
  // convert to plain signal handler pointers.
  g_interrupted = 0;
  auto oldInt = std::signal(SIGINT, [](int) { g_interrupted = 1; });
  auto oldTerm = std::signal(SIGTERM, [](int) { g_interrupted = 1; });
  auto start = std::chrono::steady_clock::now();
  auto lastPoll = start;
  // The loop wakes about every 20 ms to check the time limit, the poll interval and the line. The
  // limit is measured from start, so --seconds 2 stops after about two seconds of 20 ms steps.
  while (!g_interrupted) {
    auto now = std::chrono::steady_clock::now();
    if (seconds >= 0 && std::chrono::duration<double>(now - start).count() >= seconds) break;
    // A position request goes out once per pollMs. For example, --poll 100 sends one about every
    // fifth 20 ms pass.
    if (pollMs > 0 && now - lastPoll >= std::chrono::milliseconds(pollMs)) {
      device.RequestPosition();
      lastPoll = now;
    }
    // The line has ended when the other side hangs up.
    pollfd p{device.Port().Handle(), 0, 0};
    // A timeout of 0 makes poll only look at the handle's state without waiting. Only hang-up,
    // error or invalid-handle states end the loop.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // What the device sent before it went away is still handed out.
      for (int i = 0; i < 50 && device.Port().InQueCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The previous handlers are restored before the port is closed.
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  device.Close();
  return kExitOk;
}

TCliRegistration reg({"device", "read a measuring table: print its positions, switches and rings",
                      "Usage: vesk device [--port PORT] [--counter INDEX] [--switch-swap] [--seconds N] [--poll MS]\n"
                      "       vesk device --list\n\n"
                      "Opens the serial port PORT (a device path such as /dev/ttyUSB0, or a port number\n"
                      "of the list) with the line settings of counter model INDEX and prints every\n"
                      "event as it arrives, one per line:\n"
                      "  position <1/1000 mm>   switch <n>   distance <1/1000 mm>\n"
                      "  ring <left-to-right> <right-to-left>   error <nr> <text>\n"
                      "until N seconds have passed, the line hangs up or Ctrl+C is pressed.\n"
                      "--switch-swap swaps the two table switches; --poll MS asks devices that only\n"
                      "answer requests for their position every MS milliseconds.\n"
                      "--list prints the serial ports found and the counter models.\n"
                      "Without --port, --counter or --switch-swap the Measure settings (COMPort,\n"
                      "CounterType, ChangeButtons) of the options file are used.\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_device});

}  // namespace
}  // namespace vesk::cli
