// The simulator's script reader on arbitrary scripts: no crash, no hang (reads return at once).
#include <cstdint>
#include <string>

#include "measure/DeviceSimulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string script(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Commands that wait are not what this target is about.
  if (script.find("wait") != std::string::npos || script.find("xpect") != std::string::npos ||
      script.find("ring") != std::string::npos || script.find("switch") != std::string::npos)
    return 0;
  vesk::TSimFamily family = static_cast<vesk::TSimFamily>(data[0] % 12);
  std::string sent;
  vesk::TDeviceSimulator sim(
      family, [&](const std::string& b) { sent += b; }, [](int) { return std::string(); },
      [](const std::string&) {});
  sim.RunScript(script);
  return 0;
}
