// A simulated measuring-table counter or stepper controller, for tests and demonstrations: it
// plays one protocol family on a serial line, scripted line by line, and answers the requests
// of the program (position requests, handshakes, controller commands).
//
// Script commands (one per line, or separated by ';'; '#' starts a comment):
//   position X [S1S2]  send a reading of X counter units; S1S2 = switch states, e.g. 10
//   switch N           press table switch N (a pressed and a released reading, "FT", BEL, DEL)
//   ring NNNN          ring-width counter: announce, wait for the acknowledgement, send the reading
//   set X              position used in answers to position requests
//   status N           stepper: the code answered to "@0D" (2 = motor power off)
//   raw HH HH ...      bytes in hexadecimal
//   text STRING        bytes of a text with \r \n \t \\ \xHH escapes
//   expect STRING      wait up to 3 s until these bytes were received (same escapes)
//   wait MS            keep answering for MS milliseconds
// A number the family's counter cannot send is refused: the script stops with the line named.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

enum TSimFamily {
  sfKavronBinary, sfKavronDecimal, sfKavronHex, sfVelmex, sfOrvek, sfHeidenhain, sfInnsbruck,
  sfVandermoltAbs, sfVandermoltRel, sfIrionVossler, sfIBRit, sfStepper
};

bool ParseSimFamily(const std::string& name, TSimFamily& out);
std::string SimFamilyNames();  // for the help text

// Bytes of one reading of a family (what the device sends for position X).
std::string SimReading(TSimFamily family, double x, bool switch1 = false, bool switch2 = false);
// Unescapes \r \n \t \\ \xHH.
std::string SimUnescape(const std::string& text);
std::string SimEscape(const std::string& bytes);

class TDeviceSimulator {
 public:
  // write: sends bytes; read: returns what arrived within the time (may be empty);
  // log: one line per received chunk and per notable event.
  TDeviceSimulator(TSimFamily family, std::function<void(const std::string&)> write,
                   std::function<std::string(int timeoutMs)> read, std::function<void(const std::string&)> log);

  bool RunScript(const std::string& script);
  bool Run(const std::string& command);
  // Receives and answers for the given time.
  void Serve(int ms);
  const std::string& Error() const { return error_; }

 private:
  void Poll(int timeoutMs);
  void Answer();
  bool Expect(const std::string& bytes, int timeoutMs);
  void Send(const std::string& bytes) { write_(bytes); }

  TSimFamily family_;
  std::function<void(const std::string&)> write_;
  std::function<std::string(int)> read_;
  std::function<void(const std::string&)> log_;
  std::string inbox_;    // everything received, for expect
  std::string pending_;  // not yet answered
  double position_ = 0;
  int32_t stepperStatus_ = 0;
  std::string error_;
};

}  // namespace vesk
