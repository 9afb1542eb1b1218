// The byte-level protocols of the measuring-table counters: bytes in, events out. No port here:
// TMeasurementDevice feeds it from the serial line, the tests and fuzz targets feed it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

// The protocol family. mtVelmexRel has no protocol (no device model selects it).
enum TMeasurementType {
  mtKavron, mtVelmexAbs, mtOrvek, mtHeidenhain, mtInnsbruck, mtVandermoltAbs, mtIrionVossler, mtIBRit,
  mtVandermoltRel, mtVelmexRel
};

// What a KAVRON counter was last seen sending. tdfKAVRON_31bit is never detected.
enum TTableDataFormat { tdfNotDetected, tdfKAVRON_24bit, tdfKAVRON_31bit, tdfKAVRON_DEC, tdfKAVRON_HEX };

using TSwitchEvent = std::function<void(int32_t sw)>;
using TPositionEvent = std::function<void(double position)>;
using TRingEvent = std::function<void(double ringWidthLeftToRight, double ringWidthRightToLeft)>;
using TErrorEvent = std::function<void(int32_t errorNr, const std::string& errorMsg)>;

class TMeasurementProtocol {
 public:
  TMeasurementType MeasurementType = mtKavron;
  TTableDataFormat DataFormat = tdfNotDetected;
  double KFactor = 1.0;      // counter units to 1/1000 mm
  int32_t Errors = 0;        // protocol errors since the last reset
  bool ChangeSwitch = false; // swap the numbers of the two table switches

  TSwitchEvent OnSwitchEvent;
  TPositionEvent OnPositionEvent;
  TPositionEvent OnDistanceEvent;
  TRingEvent OnRingEvent;
  TErrorEvent OnErrorEvent;
  // Bytes the protocol answers with (handshakes, acknowledgements); the device writes them to
  // the port.
  std::function<void(const std::string& bytes)> OnSend;

  // Forgets everything received: the state of a freshly opened port.
  void ResetReceiveState();
  void ReceiveByte(uint8_t b);
  void Receive(const std::string& bytes) {
    for (char c : bytes) ReceiveByte(static_cast<uint8_t>(c));
  }
  // Counts the error and reports it (error number 2 for protocol errors).
  void ReportError(int32_t nr, const std::string& msg);

 protected:
  void Send(const std::string& bytes) {
    if (OnSend) OnSend(bytes);
  }

 private:
  void KavronByte(uint8_t b);
  void KavronLine();
  void SwitchEdges(bool sw1, bool sw2);
  void LineByte(uint8_t b);
  void LineDone();
  void OrvekByte(uint8_t b);
  void Position(double v) {
    if (OnPositionEvent) OnPositionEvent(v * KFactor);
  }
  void Switch(int32_t n) {
    if (OnSwitchEvent) OnSwitchEvent(n);
  }

  // Receive state.
  int32_t DataState = 0;  // 0 text line, 1 inside a binary frame
  std::string DataStr;
  int32_t ByteCount = 0;
  int32_t Value = 0;
  uint8_t MSB = 0;
  uint8_t Mask = 0;
  bool Switch1 = false, Switch2 = false;
  std::string DefaultInput;
};

}  // namespace vesk
