// The counter protocols take whatever the serial line brings. The first byte chooses the family
// and the switch swap; the rest is the byte stream. Checks that no input crashes the parser,
// that every event is well-formed and that the error count matches the reported errors.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "measure/MeasurementProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vesk::TMeasurementProtocol p;
  p.MeasurementType = static_cast<vesk::TMeasurementType>(data[0] % 10);
  p.ChangeSwitch = data[0] & 0x80;
  p.KFactor = 2.5;
  int32_t reported = 0;
  p.OnErrorEvent = [&](int32_t nr, const std::string& msg) {
    if (nr != 2 || msg.empty()) std::abort();
    ++reported;
  };
  p.OnSwitchEvent = [](int32_t n) {
    if (n < 1 || n > 3) std::abort();
  };
  // A position, distance or ring width that is no finite number would become a ring width.
  p.OnPositionEvent = [](double v) {
    if (!std::isfinite(v)) std::abort();
  };
  p.OnDistanceEvent = [](double v) {
    if (!std::isfinite(v)) std::abort();
  };
  p.OnRingEvent = [](double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) std::abort();
  };
  p.OnSend = [](const std::string& bytes) {
    if (bytes.empty()) std::abort();
  };
  for (size_t i = 1; i < size; ++i) p.ReceiveByte(data[i]);
  // IBRit counts unreadable counter lines without reporting them; all others report each one.
  if (p.MeasurementType != vesk::mtIBRit && p.Errors != reported) std::abort();
  return 0;
}
