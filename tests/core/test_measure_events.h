// Records the events of a measuring device as short texts ("position 12.5", "switch 1", ...),
// the same lines `vesk device` prints.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Text.h"
#include "measure/MeasurementProtocol.h"

namespace vesk::test {

// Makes sent bytes comparable as text: CR becomes \r, other control bytes and bytes from 0x7F up
// become \x with two lowercase hex digits, and the rest is kept.
inline std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c < 0x20 || c >= 0x7F) out += sformat("\\x%02x", c);
    else out += static_cast<char>(c);
  }
  return out;
}

// The constructor replaces the protocol's callbacks with lambdas that hold this, so the Recorder
// has to stay in place while events can arrive; Add and Snapshot share the mutex because device
// events are added while the test polls.
struct Recorder {
  std::vector<std::string> Events;
  // Read at each position event, so it can be switched off after construction.
  bool PositionsToo = true;
  std::mutex m;

  explicit Recorder(TMeasurementProtocol& p, bool withSend = true) {
    p.OnPositionEvent = [this](double v) {
      if (PositionsToo) Add(sformat("position %.15g", v));
    };
    p.OnDistanceEvent = [this](double v) { Add(sformat("distance %.15g", v)); };
    p.OnSwitchEvent = [this](int32_t n) { Add(sformat("switch %d", n)); };
    p.OnRingEvent = [this](double a, double b) { Add(sformat("ring %.15g %.15g", a, b)); };
    p.OnErrorEvent = [this](int32_t nr, const std::string& msg) { Add(sformat("error %d ", nr) + msg); };
    if (withSend) p.OnSend = [this](const std::string& bytes) { Add("send " + Escaped(bytes)); };
  }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(m);
    Events.push_back(e);
  }
  std::vector<std::string> Snapshot() {
    std::lock_guard<std::mutex> lock(m);
    return Events;
  }
};

}  // namespace vesk::test
