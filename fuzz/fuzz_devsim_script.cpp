// The simulator's script reader on arbitrary scripts: no crash, no hang (reads return at once).
#include <cstdint>
#include <string>

#include "base/Text.h"
#include "measure/DeviceSimulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string script(reinterpret_cast<const char*>(data) + 1, size - 1);
  vesk::TSimFamily family = static_cast<vesk::TSimFamily>(data[0] % 12);
  // Commands that wait (for time, or for an answer nobody sends here) are not what this target
  // is about: wait and expect, and on the ring-width counter ring and switch, which wait for
  // the program's acknowledgement. The script reader drops every CR and reads verbs in any
  // case, so the filter looks at the script the same way: "SWITCH 2" and "wa\rit 20000" wait too.
  const std::string seen = vesk::lower(vesk::replace_all(script, "\r", ""));
  for (const char* waits : {"wait", "expect", "ring", "switch"})
    if (seen.find(waits) != std::string::npos &&
        (family == vesk::sfOrvek || std::string(waits) == "wait" || std::string(waits) == "expect"))
      return 0;
  std::string sent;
  vesk::TDeviceSimulator sim(
      family, [&](const std::string& b) { sent += b; }, [](int) { return std::string(); },
      [](const std::string&) {});
  sim.RunScript(script);
  return 0;
}
