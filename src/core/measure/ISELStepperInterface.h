// Stepper-motor controller with the ASCII command set of device 0: commands go out as text and
// CR, the controller answers with a status character or a position record.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "measure/async32.h"

namespace vesk {

class TISELStepper {
 public:
  TISELStepper();
  ~TISELStepper();

  std::string Caption = "ISEL-Stepper Interface";
  TComm32 ComPort;

  // Kept running while an operation waits for its reply (the desktop program processes its
  // events there); also handed to the port for SendString.
  void SetProcessMessages(std::function<void()> f);

  // Port number as in the settings (the n-th serial port of the system).
  bool Open(int32_t port);
  // The same on a device path.
  bool OpenDevice(const std::string& path);
  void Close();

  int32_t Init();
  int32_t StepperPower(bool enable);
  int32_t MoveAbsolute(int32_t position, int32_t speed, int32_t timeout);
  int32_t MoveRelative(int32_t steps, int32_t speed, int32_t timeout);
  int32_t SetOrigin();
  int32_t DoReference(int32_t timeout);
  int32_t SetReferenceSpeed(int32_t speed);
  bool GetPosition(int32_t& position);
  int32_t SelfTest();
  int32_t Stop();
  int32_t Reset();
  int32_t Break();

  // The reply collected so far.
  std::string ActualInput() const;

 private:
  void Receive(int32_t count);
  // Sends text + CR (or the raw bytes for the single-byte commands) and waits up to `wait` ms
  // (negative: 5000) for a reply; the reply read as a number, -1 when empty or not a number.
  int32_t Command(const std::string& text, int32_t wait, bool addCR = true);
  std::string WaitReply(int32_t wait, size_t minLength);
  void Pass();

  mutable std::mutex m_;
  std::string actualInput;
  std::function<void()> processMessages_;
};

}  // namespace vesk
