/*
 * Turns counter bytes into events. ReceiveByte picks a decoder by MeasurementType: KavronByte
 * handles binary frames and text lines, OrvekByte handles a handshake followed by fixed-length
 * counts, and LineByte and LineDone handle the line-based families. Bytes for mtVelmexRel are
 * dropped. Positions are multiplied by KFactor before they reach OnPositionEvent. Switch presses
 * go out as numbers 1 to 3, and answers leave through Send. All decoders share the receive state,
 * which ResetReceiveState clears.
 */
#include "measure/MeasurementProtocol.h"

#include <cmath>

#include "base/Text.h"

namespace vesk {

namespace {
constexpr uint8_t STX = 0x02, ETX = 0x03, ENQ = 0x05, BEL = 0x07, LF = 0x0A, CR = 0x0D, DEL = 0x7F;
// Limit on a KAVRON text line; once it is reached, further bytes are refused with an error.
constexpr size_t kMaxKavronLine = 250;
// Limit on the other families' lines; bytes past it are dropped without an error.
constexpr size_t kMaxLine = 30;

// Returns -1 for any character that is not a hex digit, so callers can reject the line.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsNumberChar(uint8_t b) { return b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9'); }
}  // namespace

void TMeasurementProtocol::ResetReceiveState() {
  DataFormat = tdfNotDetected;
  Errors = 0;
  DataState = 0;
  DataStr.clear();
  ByteCount = 0;
  Value = 0;
  MSB = 0;
  Mask = 0;
  Switch1 = Switch2 = false;
  DefaultInput.clear();
}

void TMeasurementProtocol::ReportError(int32_t nr, const std::string& msg) {
  ++Errors;
  if (OnErrorEvent) OnErrorEvent(nr, msg);
}

void TMeasurementProtocol::ReceiveByte(uint8_t b) {
  switch (MeasurementType) {
    case mtKavron: KavronByte(b); break;
    case mtOrvek: OrvekByte(b); break;
    case mtVelmexRel: break;
    default: LineByte(b); break;
  }
}

// A switch fires when it is pressed now and was not in the previous reading.
void TMeasurementProtocol::SwitchEdges(bool sw1, bool sw2) {
  // Example: ChangeSwitch set and sw1 newly pressed gives Switch(2). A switch that is held down
  // fires only once.
  if (sw1 && !Switch1) Switch(ChangeSwitch ? 2 : 1);
  if (sw2 && !Switch2) Switch(ChangeSwitch ? 1 : 2);
  Switch1 = sw1;
  Switch2 = sw2;
}

void TMeasurementProtocol::KavronByte(uint8_t b) {
  // A byte with the high bit set starts a frame. Data bytes arrive with the high bit clear, so
  // bits 2, 1 and 0 of this header (Mask 4, 2, 1) supply bit 7 of the three data bytes that
  // follow.
  if (b & 0x80) {
    // Header byte of a binary frame.
    if (ByteCount > 0) ReportError(2, "No data sync");
    ByteCount = 1;
    MSB = b;
    Mask = 4;
    Value = 0;
    DataState = 1;
    return;
  }
  if (DataState == 1) {
    if (ByteCount < 1 || ByteCount > 3) {
      ReportError(2, "No data sync");
      ByteCount = 0;
      return;
    }
    // Each data byte shifts in below the earlier ones, with the most significant byte first.
    uint32_t v = (static_cast<uint32_t>(Value) << 8) | b;
    if (MSB & Mask) v |= 0x80;
    Value = static_cast<int32_t>(v);
    Mask /= 2;
    ++ByteCount;
    if (ByteCount == 4) {
      // Sign-extends the 24-bit count: 0xFFFFFE becomes -2.
      if (v & 0x800000) v |= 0xFF000000u;
      Value = static_cast<int32_t>(v);
      Position(Value);
      // The header's bits 3 and 4 carry the two table switches.
      SwitchEdges(MSB & 0x08, MSB & 0x10);
      DataFormat = tdfKAVRON_24bit;
      DataState = 0;
      ByteCount = 0;
    }
    return;
  }
  if (b == CR || b == LF) {
    KavronLine();
    DataStr.clear();
    ByteCount = 0;
    return;
  }
  // An overflowing byte is neither stored nor counted.
  if (DataStr.size() >= kMaxKavronLine) {
    ReportError(2, "Buffer overflow");
    return;
  }
  // A control byte is counted but not stored, so the hex check further down (count 9 and length 9)
  // rejects that line.
  if (b < 0x20) ReportError(2, "Data error");
  else DataStr += static_cast<char>(b);
  ++ByteCount;
}

void TMeasurementProtocol::KavronLine() {
  bool sw1 = false, sw2 = false;
  bool ok = false;
  auto semi = DataStr.find(';');
  if (semi != std::string::npos) {
    // Decimal: counter;S1S2
    if (auto v = parse_int32(std::string_view(DataStr).substr(0, semi))) {
      Value = *v;
      // Example: "123;10" gives 123 with switch 1 pressed and switch 2 released.
      sw1 = semi + 1 < DataStr.size() && DataStr[semi + 1] == '1';
      sw2 = semi + 2 < DataStr.size() && DataStr[semi + 2] == '1';
      DataFormat = tdfKAVRON_DEC;
      ok = true;
    }
  } else if (ByteCount == 9 && DataStr.size() == 9) {
    // Hexadecimal: eight digits of a 32-bit counter, then one digit with the switch bits.
    uint32_t v = 0;
    // Example: "0000FFFF3" gives 65535, and the digit 3 sets both switches.
    ok = true;
    for (int i = 0; i < 8 && ok; ++i) {
      int d = HexDigit(DataStr[static_cast<size_t>(i)]);
      if (d < 0) ok = false;
      else v = (v << 4) | static_cast<uint32_t>(d);
    }
    int s = HexDigit(DataStr[8]);
    if (s < 0) ok = false;
    if (ok) {
      Value = static_cast<int32_t>(v);
      sw1 = s & 1;
      sw2 = s & 2;
      DataFormat = tdfKAVRON_HEX;
    }
  }
  if (!ok) {
    ReportError(2, "Data decode error");
    return;
  }
  Position(Value);
  SwitchEdges(sw1, sw2);
}

void TMeasurementProtocol::LineByte(uint8_t b) {
  // Irion-Vossler lines end at ETX. Every other family ends a line at CR or LF.
  bool terminator = MeasurementType == mtIrionVossler ? b == ETX : (b == CR || b == LF);
  if (terminator) {
    LineDone();
    DefaultInput.clear();
    return;
  }
  bool collect = false;
  switch (MeasurementType) {
    case mtInnsbruck:
    case mtVandermoltAbs:
    // These families keep only signs, digits and points. Irion-Vossler keeps every byte, including
    // the STX that LineDone looks for. The rest keep printable bytes.
    case mtVandermoltRel: collect = IsNumberChar(b); break;
    case mtIrionVossler: collect = true; break;
    default: collect = b >= 0x20; break;
  }
  if (collect && DefaultInput.size() < kMaxLine) DefaultInput += static_cast<char>(b);
}

void TMeasurementProtocol::LineDone() {
  const std::string& line = DefaultInput;
  // "nan", "inf" or a number that overflows once scaled is no reading: it would become a ring
  // width in the measuring window.
  auto reading = [this](std::string_view text) {
    std::optional<double> v = parse_double(text);
    if (v && !std::isfinite(*v * KFactor)) v.reset();
    return v;
  };
  std::optional<double> number;
  switch (MeasurementType) {
    case mtVelmexAbs:
      // The first character is skipped and up to 11 characters after it are parsed. The sign is
      // inverted, and the reading also counts as a press of switch 1.
      if (line.size() <= 1) return;
      number = reading(trim(line.substr(1, 11)));
      if (!number) break;
      Position(-*number);
      Switch(1);
      return;
    case mtHeidenhain: {
      if (line.empty()) return;
      std::string digits;
      // Keeps the first character as the sign, then takes digits, blanks and points up to the
      // first other character. Example: "+ 12.5 mm" becomes "+12.5".
      for (size_t i = 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '.' || (c >= '0' && c <= '9')) digits += c;
        else break;
      }
      number = reading(line.substr(0, 1) + trim(digits));
      if (!number) break;
      Position(-*number);
      Switch(1);
      return;
    }
    case mtInnsbruck:
    case mtVandermoltAbs:
      if (line.empty()) return;
      number = reading(line);
      if (!number) break;
      Position(-*number);
      Switch(1);
      return;
    case mtVandermoltRel:
      if (line.empty()) return;
      number = reading(line);
      if (!number) break;
      // A relative reading becomes a distance, already scaled, together with switch 2 instead of a
      // position.
      if (OnDistanceEvent) OnDistanceEvent(*number * KFactor);
      Switch(2);
      return;
    case mtIrionVossler: {
      auto r = line.find('R');
      // A line needs both an STX and an R. The integer after the R becomes the negated position.
      if (r == std::string::npos || line.find(static_cast<char>(STX)) == std::string::npos) return;
      auto v = parse_int64(trim(line.substr(r + 1)));
      if (!v) break;
      Position(-static_cast<double>(*v));
      Switch(1);
      return;
    }
    case mtIBRit: {
      std::string t = upper(trim(line));
      if (t.size() <= 1) return;
      // "C" lines carry a count from their fourth character on, and "FT" is a switch press. A line
      // that contains "M D 1" is answered with a fixed command string.
      if (t[0] == 'C') {
        auto v = reading(t.size() > 3 ? t.substr(3) : std::string());
        if (v) Position(*v);
        else ++Errors;  // counted, not reported
      } else if (t == "FT") {
        Switch(1);
      } else if (t.find("M D 1") != std::string::npos) {
        Send("DAD 2\rFTRG ON\rDAP 1,ON\r");
      }
      return;
    }
    default: return;
  }
  // Reached only when a case breaks out because its number did not parse.
  ReportError(2, "Data format error");
}

void TMeasurementProtocol::OrvekByte(uint8_t b) {
  // When idle, ENQ is acknowledged and starts a count of 4 bytes. Any other byte gets a different
  // answer, and BEL or DEL also fire switch 2 or 3.
  if (ByteCount <= 0) {
    if (b == ENQ) {
      Send("\x13\x06");
      ByteCount = 4;
      return;
    }
    Send("\x13\x11");
    if (b == BEL) Switch(2);
    else if (b == DEL) Switch(3);
    return;
  }
  DefaultInput += static_cast<char>(b);
  if (--ByteCount > 0) return;
  if (auto n = parse_int32(DefaultInput)) {
    // Both ring widths come from one count. Example: n = 9990 gives 10 from left to right and 9990
    // from right to left, each multiplied by KFactor.
    OnRingEvent ? OnRingEvent(((10000 - *n) % 10000) * KFactor, *n * KFactor) : void();
    Switch(1);
  } else {
    ReportError(2, "Data format error");
  }
  DefaultInput.clear();
  Send(std::string("\x18\x11", 2));
}

}  // namespace vesk
