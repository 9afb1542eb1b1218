/*
 * Simulates a measuring counter or stepper controller through the injected write, read and log
 * functions. A script goes through RunScript, which splits it into lines and commands, to Run,
 * which checks numbers with CannotSend and sends bytes built by SimReading. Every read goes
 * through Poll, which appends the bytes to inbox_ for Expect and to pending_ for Answer. Answer
 * replies to the requests of the chosen family from position_ and stepperStatus_, which script
 * commands set. Run polls once before each command, and Expect and Serve keep polling while they
 * wait, so requests are also answered during waits.
 */
#include "measure/DeviceSimulator.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cmath>

#include "base/Text.h"
#include "math/MathFunc.h"

namespace vesk {

namespace {
// Script names of the families: ParseSimFamily matches them case-insensitively, and SimFamilyNames
// lists them in this order.
const struct {
  const char* Name;
  TSimFamily Family;
} kFamilies[] = {
    {"kavron-bin", sfKavronBinary}, {"kavron-dec", sfKavronDecimal}, {"kavron-hex", sfKavronHex},
    {"velmex", sfVelmex},           {"orvek", sfOrvek},              {"heidenhain", sfHeidenhain},
    {"innsbruck", sfInnsbruck},     {"vandermolt-abs", sfVandermoltAbs}, {"vandermolt-rel", sfVandermoltRel},
    {"irion", sfIrionVossler},      {"ibrit", sfIBRit},              {"stepper", sfStepper},
};

// Up to 15 significant digits, the text both SimReading and the decimal check use; e.g. 0.1 prints
// as "0.1" and 1e20 as "1e+20".
std::string Number(double x) { return sformat("%.15g", x); }

// Why the family's counter cannot send x, or "" when it can. A script is outside input: a
// number the counter could never send (1e19 on a 24-bit counter, "nan") is refused, not sent
// cut down or as garbage.
std::string CannotSend(TSimFamily family, double x) {
  if (!std::isfinite(x)) return "a finite number is needed";
  // Checks the rounded value, so on the 0..9999 counter 9999.4 passes as 9999, while 9999.6 rounds
  // to 10000 and is refused.
  auto whole = [x](int64_t low, int64_t high) -> std::string {
    const double r = std::nearbyint(x);
    // high + 1 as a double is the first whole number above the range (2^63 for the 64-bit one).
    if (r >= static_cast<double>(low) && r < static_cast<double>(high) + 1) return "";
    return sformat("this counter sends whole numbers from %lld to %lld", static_cast<long long>(low),
                   static_cast<long long>(high));
  };
  // The decimal text of a reading as the counter writes it: no exponent, and no longer than
  // the part of its line the program reads.
  auto decimal = [](const std::string& text, size_t width) -> std::string {
    // Refuses exponent form and text longer than width: for Velmex, 123456.78901 prints as 12
    // characters and is refused at width 11, and 1e20 is refused for its exponent.
    if (text.find_first_of("eE") == std::string::npos && text.size() <= width) return "";
    return sformat("this counter sends decimal numbers of at most %d characters", static_cast<int>(width));
  };
  switch (family) {
    case sfKavronBinary: return whole(-8388608, 8388607);
    case sfKavronDecimal:
    case sfKavronHex: return whole(INT32_MIN, INT32_MAX);
    case sfOrvek: return whole(0, 9999);
    case sfStepper: return whole(0, 0xFFFFFF);
    case sfIrionVossler: return whole(INT64_MIN, INT64_MAX);
    case sfVelmex: return decimal(Number(x), 11);
    // Only the magnitude is measured, because SimReading writes the sign separately.
    case sfHeidenhain: return decimal(sformat("%.4f", std::fabs(x)), 29);
    case sfInnsbruck:
    case sfVandermoltAbs:
    case sfVandermoltRel: return decimal(Number(x), 30);
    case sfIBRit: return decimal(Number(x), 27);
  }
  // Reached only for a value outside the enumeration; such a family accepts any finite number.
  return "";
}
}  // namespace

bool ParseSimFamily(const std::string& name, TSimFamily& out) {
  for (const auto& f : kFamilies)
    if (iequals(name, f.Name)) {
      out = f.Family;
      return true;
    }
  return false;
}

std::string SimFamilyNames() {
  std::vector<std::string> names;
  for (const auto& f : kFamilies) names.push_back(f.Name);
  return join(names, ", ");
}

std::string SimUnescape(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\' || i + 1 == t.size()) {
      out += t[i];
      continue;
    }
    char c = t[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x') {
      int v = 0, digits = 0;
      while (digits < 2 && i + 1 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 1]))) {
        char h = t[++i];
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
        ++digits;
      }
      out += static_cast<char>(v);
    } else out += c;
  }
  return out;
}

// CR, LF and backslash get short escapes, and other control bytes and bytes from 0x7F up get \xHH.
// The text therefore reads back through SimUnescape into the same bytes; a tab comes out as \x09.
std::string SimEscape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) out += sformat("\\x%02x", c);
    else out += static_cast<char>(c);
  }
  return out;
}

// Builds one reading frame per family; the whole-number families round x first.
std::string SimReading(TSimFamily family, double x, bool s1, bool s2) {
  switch (family) {
    case sfKavronBinary: {
      // Keeps the low 24 bits of the two's complement, so -1 becomes 0xFFFFFF.
      auto v = static_cast<uint32_t>(static_cast<int32_t>(Round(x))) & 0xFFFFFFu;
      uint8_t b1 = (v >> 16) & 0xFF, b2 = (v >> 8) & 0xFF, b3 = v & 0xFF;
      // Each data byte carries 7 bits, and their top bits move into header bits 2, 1 and 0. Bit
      // 0x80 marks the header, and the switches sit at 0x08 and 0x10. For -1 the header is 0x87,
      // followed by three 0x7F bytes.
      uint8_t header = 0x80 | (s2 ? 0x10 : 0) | (s1 ? 0x08 : 0) | ((b1 & 0x80) ? 4 : 0) | ((b2 & 0x80) ? 2 : 0) |
                       ((b3 & 0x80) ? 1 : 0);
      std::string out;
      out += static_cast<char>(header);
      out += static_cast<char>(b1 & 0x7F);
      out += static_cast<char>(b2 & 0x7F);
      out += static_cast<char>(b3 & 0x7F);
      return out;
    }
    // E.g. 1234 with switch 1 pressed gives "1234;10\r".
    case sfKavronDecimal: return sformat("%lld;%d%d\r", static_cast<long long>(Round(x)), s1 ? 1 : 0, s2 ? 1 : 0);
    case sfKavronHex:
      // The 32-bit pattern as eight hex digits, then one switch digit; -1 with no switch gives
      // "FFFFFFFF0\r".
      return sformat("%08X%X\r", static_cast<uint32_t>(static_cast<int32_t>(Round(x))), (s1 ? 1 : 0) | (s2 ? 2 : 0));
    case sfVelmex: return " " + Number(x) + "\r";
    // E.g. -2.5 gives "-    2.5000 mm\r", with the number right-aligned in ten characters.
    case sfHeidenhain: return (x < 0 ? "-" : "+") + sformat("%10.4f", std::fabs(x)) + " mm\r";
    case sfInnsbruck:
    case sfVandermoltAbs:
    case sfVandermoltRel: return Number(x) + "\r";
    case sfIrionVossler: return sformat("\x02" "0001R %lld\x03", static_cast<long long>(Round(x)));
    case sfIBRit: return "C1 " + Number(x) + "\r";
    // Four digits with zero padding, e.g. 42 gives "0042".
    case sfOrvek: return sformat("%04lld", static_cast<long long>(Round(x)));
    // Status '0', six hex digits for the first axis, then twelve zeros: the 19-character record
    // TISELStepper::GetPosition reads. 256 gives "0000100" followed by the zeros.
    case sfStepper: return sformat("0%06X000000000000", static_cast<uint32_t>(Round(x)) & 0xFFFFFFu);
  }
  return "";
}

TDeviceSimulator::TDeviceSimulator(TSimFamily family, std::function<void(const std::string&)> write,
                                   std::function<std::string(int)> read, std::function<void(const std::string&)> log)
    : family_(family), write_(std::move(write)), read_(std::move(read)), log_(std::move(log)) {}

// Reads once. An empty read does nothing; otherwise the bytes are logged, kept in both buffers and
// answered at once.
void TDeviceSimulator::Poll(int timeoutMs) {
  std::string got = read_(timeoutMs);
  if (got.empty()) return;
  log_("recv " + SimEscape(got));
  inbox_ += got;
  pending_ += got;
  Answer();
}

// Answers the requests in what arrived; keeps an incomplete request for later.
void TDeviceSimulator::Answer() {
  switch (family_) {
    case sfVelmex:
      // Each complete request is removed together with everything before it and answered with a
      // reading of position_; an incomplete one stays for the next Poll.
      for (size_t p; (p = pending_.find("P-\r")) != std::string::npos;) {
        pending_.erase(0, p + 3);
        Send(SimReading(family_, position_));
      }
      break;
    case sfHeidenhain:
      for (size_t p; (p = pending_.find('\x02')) != std::string::npos;) {
        pending_.erase(0, p + 1);
        Send(SimReading(family_, position_));
      }
      break;
    case sfIrionVossler:
      for (size_t p; (p = pending_.find("\x02" "0001\x03")) != std::string::npos;) {
        pending_.erase(0, p + 6);
        Send(SimReading(family_, position_));
      }
      break;
    case sfKavronBinary:
    case sfKavronDecimal:
    case sfKavronHex:
      // The light command needs the value byte after "SETLI\n"; until that byte arrives the loop
      // stops and the command waits in pending_. It is only logged, never answered.
      for (size_t p; (p = pending_.find("SETLI\n")) != std::string::npos && p + 6 < pending_.size();) {
        log_(sformat("light %d", static_cast<unsigned char>(pending_[p + 6])));
        pending_.erase(0, p + 7);
      }
      break;
    case sfStepper:
      for (;;) {
        // Single-byte commands first, then CR-terminated text commands.
        if (!pending_.empty() && static_cast<unsigned char>(pending_[0]) >= 252) {
          // Bytes 252 to 255 are the single-byte commands TISELStepper sends; only the first byte
          // of pending_ is checked.
          pending_.erase(0, 1);
          Send("0");
          continue;
        }
        size_t cr = pending_.find('\r');
        if (cr == std::string::npos) break;
        std::string cmd = pending_.substr(0, cr);
        pending_.erase(0, cr + 1);
        // Answers with the status that the status script command or the power commands set.
        if (cmd == "@0D") {
          Send(sformat("%d", stepperStatus_));
        } else if (cmd == "@0B65534,0") {
          stepperStatus_ = 0;
          Send("0");
        } else if (cmd == "@0B65534,1") {
          stepperStatus_ = 2;
          Send("0");
        } else if (cmd == "@0P") {
          Send(SimReading(family_, position_));
        } else if (starts_with(cmd, "@0M ") || starts_with(cmd, "@0A ")) {
          // Only the value before the first comma counts, and an unreadable value counts as 0.
          // E.g. "@0A 100,500" at position 50 gives 150.
          auto parts = split(cmd.substr(4), ',');
          double v = parse_double(parts.empty() ? "" : parts[0]).value_or(0);
          position_ = cmd[2] == 'M' ? v : position_ + v;
          Send("0");
        } else if (cmd == "@0n1" || cmd == "@0R1") {
          position_ = 0;
          Send("0");
        } else if (starts_with(cmd, "@0")) {
          Send("0");
        } else {
          Send("E");
        }
      }
      break;
    default:
      // These families are never asked anything, so whatever arrives is dropped.
      pending_.clear();
      break;
  }
  // Past 4096 unanswered bytes, only the last 64 remain, keeping the tail where a request may
  // still be arriving.
  if (pending_.size() > 4096) pending_.erase(0, pending_.size() - 64);
}

// The check runs before the deadline test, so bytes already received succeed even with timeout 0.
// The match and everything before it are erased, so one arrival satisfies only one expect. Between
// checks, Poll(10) reads and answers requests.
bool TDeviceSimulator::Expect(const std::string& bytes, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t p = inbox_.find(bytes);
    if (p != std::string::npos) {
      inbox_.erase(0, p + bytes.size());
      return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    Poll(10);
  }
}

// Polls at least once, even for 0 ms, in 10 ms reads until the time is over.
void TDeviceSimulator::Serve(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    Poll(10);
  } while (std::chrono::steady_clock::now() < end);
}

// CRs are dropped, lines split on LF and commands on ';', so a ';' inside a text command must be
// written as \x3b. The first failing command stops the script, and its error is prefixed with the
// line number counted from 1.
bool TDeviceSimulator::RunScript(const std::string& script) {
  int number = 0;
  for (const auto& line : split(replace_all(script, "\r", ""), '\n')) {
    ++number;
    for (const auto& cmd : split(line, ';'))
      if (!Run(cmd)) {
        error_ = sformat("line %d: ", number) + error_;
        return false;
      }
  }
  return true;
}

bool TDeviceSimulator::Run(const std::string& command) {
  std::string line = trim(command);
  // Blank commands and comments succeed without polling.
  if (line.empty() || line[0] == '#') return true;
  size_t sp = line.find(' ');
  std::string verb = lower(line.substr(0, sp));
  std::string rest = sp == std::string::npos ? "" : trim(line.substr(sp + 1));
  auto fail = [&](const std::string& msg) {
    error_ = "\"" + line + "\": " + msg;
    return false;
  };
  // Answers the requests that arrived since the last command before acting on this one.
  Poll(0);
  if (verb == "position" || verb == "distance") {
    auto parts = split(rest, ' ');
    auto x = parse_double(parts.empty() ? "" : parts[0]);
    if (!x) return fail("a number is needed");
    if (std::string why = CannotSend(family_, *x); !why.empty()) return fail(why);
    // An optional last word gives the switch states, first digit for switch 1 and second for
    // switch 2: "position 120 10" presses switch 1 only. Without it, both are released.
    std::string sw = parts.size() > 1 ? parts.back() : "00";
    // The value is also kept for answers to later position requests.
    position_ = *x;
    Send(SimReading(family_, *x, sw.size() > 0 && sw[0] == '1', sw.size() > 1 && sw[1] == '1'));
  } else if (verb == "switch") {
    int n = str_to_int_def(rest, 1);
    switch (family_) {
      case sfKavronBinary:
      case sfKavronDecimal:
      case sfKavronHex:
        // A press is sent as a reading with the switch set, followed by the same reading with both
        // switches released.
        if (n != 1 && n != 2) return fail("the table has switches 1 and 2");
        Send(SimReading(family_, position_, n == 1, n == 2));
        Send(SimReading(family_, position_, false, false));
        break;
      case sfIBRit: Send("FT\r"); break;
      case sfOrvek:
        if (n != 2 && n != 3) return fail("the counter has keys 2 (BEL) and 3 (DEL)");
        Send(n == 2 ? "\x07" : "\x7f");
        // The key counts as pressed only once the program acknowledges it within 3 s.
        if (!Expect("\x13\x11", 3000)) return fail("no acknowledgement");
        break;
      default: return fail("this device has no switch of its own");
    }
  } else if (verb == "ring") {
    if (family_ != sfOrvek) return fail("only the ring-width counter sends rings");
    // Needs exactly four decimal digits, e.g. "ring 0123"; the exchange stops at the first missing
    // answer.
    if (rest.size() != 4 || rest.find_first_not_of("0123456789") != std::string::npos)
      return fail("four digits are needed");
    Send("\x05");
    if (!Expect("\x13\x06", 3000)) return fail("no answer to ENQ");
    Send(rest);
    if (!Expect("\x18\x11", 3000)) return fail("the reading was not acknowledged");
  } else if (verb == "set") {
    auto x = parse_double(rest);
    if (!x) return fail("a number is needed");
    if (std::string why = CannotSend(family_, *x); !why.empty()) return fail(why);
    position_ = *x;
  } else if (verb == "status") {
    auto n = parse_int32(rest);
    if (!n) return fail("a number is needed");
    stepperStatus_ = *n;
  } else if (verb == "raw") {
    std::string bytes;
    for (const auto& h : split(rest, ' ')) {
      if (trim(h).empty()) continue;
      char* end = nullptr;
      std::string t = trim(h);
      long v = std::strtol(t.c_str(), &end, 16);
      // Each word is read in base 16 and must be nothing but digits with a value up to 255: "1ff"
      // is refused as 511, and "zz" as unread text.
      if (*end || v < 0 || v > 255) return fail("bytes are two hexadecimal digits");
      bytes += static_cast<char>(v);
    }
    Send(bytes);
  } else if (verb == "text") {
    Send(SimUnescape(rest));
  } else if (verb == "expect") {
    if (!Expect(SimUnescape(rest), 3000)) return fail("not received");
  } else if (verb == "wait") {
    auto ms = parse_int32(rest);
    // Missing or negative times are refused; 0 still polls once through Serve.
    if (!ms || *ms < 0) return fail("milliseconds are needed");
    Serve(*ms);
  } else {
    return fail("unknown command");
  }
  return true;
}

}  // namespace vesk
