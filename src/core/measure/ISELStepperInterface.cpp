/*
 * Drives a stepper controller over a serial port. Command clears the collected reply, sends a
 * command and waits in WaitReply, while Receive, called from the port's receive event, gathers
 * printable reply bytes under a mutex. Between checks, Pass runs the installed message function or
 * sleeps 1 ms. OpenDevice must succeed before the motion commands; it probes the status and
 * switches motor power on when the controller reports it off.
 */
#include "measure/ISELStepperInterface.h"

#include <chrono>
#include <thread>

#include "base/Text.h"
#include "measure/MeasurementDevice.h"

namespace vesk {

TISELStepper::TISELStepper() {
  ComPort.DeviceName = "COM2";
  ComPort.SetBaudRate(cbr9600);
  ComPort.SetParity(paNone);
  ComPort.SetStopbits(sb1_0);
  ComPort.SetDatabits(da8);
  ComPort.MonitorEvents = TC32EventType::All();
  ComPort.ReadBufferSize = 4096;
  ComPort.WriteBufferSize = 2048;
  // Every receive event of the port lands in Receive with the announced byte count.
  ComPort.OnRxCharSignal = [this](TCustomComm32*, int32_t count) { Receive(count); };
}

TISELStepper::~TISELStepper() { Close(); }

void TISELStepper::SetProcessMessages(std::function<void()> f) {
  processMessages_ = f;
  ComPort.ProcessMessages = std::move(f);
}

void TISELStepper::Receive(int32_t count) {
  // At most 2000 bytes are taken per event.
  if (count > 2000) count = 2000;
  if (count <= 0) return;
  std::string buf(static_cast<size_t>(count), '\0');
  int32_t n = ComPort.Read(buf.data(), count);
  if (n <= 0) return;
  std::lock_guard<std::mutex> lock(m_);
  for (int32_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
    // Printable bytes collect, and a CR clears them, so the input holds only what came after the
    // last CR; other control bytes are dropped.
    if (b >= 32) actualInput += static_cast<char>(b);
    else if (b == 13) actualInput.clear();
  }
}

std::string TISELStepper::ActualInput() const {
  std::lock_guard<std::mutex> lock(m_);
  return actualInput;
}

void TISELStepper::Pass() {
  if (processMessages_) processMessages_();
  else std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TISELStepper::WaitReply(int32_t wait, size_t minLength) {
  if (wait < 0) wait = 5000;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    Pass();
    std::string reply = ActualInput();
    if (reply.size() >= minLength) return reply;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // On timeout the partial reply is returned; a wait of 0 makes exactly one pass.
    if (elapsed.count() >= wait) return reply;
  }
}

int32_t TISELStepper::Command(const std::string& text, int32_t wait, bool addCR) {
  {
    std::lock_guard<std::mutex> lock(m_);
    // Cleared before sending, so a late reply to an earlier command is not read as this one's.
    actualInput.clear();
  }
  ComPort.SendString(addCR ? text + "\r" : text);
  std::string reply = WaitReply(wait, 1);
  // "0" gives 0, while "E" or an empty reply gives -1.
  auto code = parse_int32(reply);
  return code ? *code : -1;
}

bool TISELStepper::Open(int32_t port) {
  std::string path = PortDeviceName(port);
  if (path.empty()) return false;
  return OpenDevice(path);
}

bool TISELStepper::OpenDevice(const std::string& path) {
  ComPort.DeviceName = path;
  if (!ComPort.Connect()) return false;
  int32_t code = Init();
  // Code 2 means the motor power is off. After switching it on, the status is asked again, and
  // only 0 or 1 keep the port open.
  if (code == 2) {
    // The motor power is off: switch it on and ask again.
    StepperPower(true);
    code = Init();
  }
  if (code == 0 || code == 1) return true;
  Close();
  return false;
}

void TISELStepper::Close() { ComPort.Close(); }

int32_t TISELStepper::Init() { return Command("@0D", 1000); }

int32_t TISELStepper::StepperPower(bool enable) {
  // With no reply at all to the status probe, the power command is not sent.
  if (Command("@0D", 1000) == -1 && ActualInput().empty()) return -1;
  return Command(enable ? "@0B65534,0" : "@0B65534,1", 1000);
}

int32_t TISELStepper::MoveAbsolute(int32_t position, int32_t speed, int32_t timeout) {
  return Command(sformat("@0M %d,%d", position, speed), timeout);
}

int32_t TISELStepper::MoveRelative(int32_t steps, int32_t speed, int32_t timeout) {
  return Command(sformat("@0A %d,%d", steps, speed), timeout);
}

int32_t TISELStepper::SetOrigin() { return Command("@0n1", 1000); }

int32_t TISELStepper::DoReference(int32_t timeout) { return Command("@0R1", timeout); }

int32_t TISELStepper::SetReferenceSpeed(int32_t speed) { return Command(sformat("@0d%d", speed), 1000); }

bool TISELStepper::GetPosition(int32_t& position) {
  // This wait ends at the first reply character; the full record is awaited below.
  Command("@0P", 0);
  // The record: status, then six hexadecimal digits per axis.
  std::string reply = WaitReply(1000, 19);
  // Needs at least 19 characters starting with status '0'.
  if (reply.size() <= 18 || reply[0] != '0') return false;
  uint32_t v = 0;
  for (size_t i = 1; i <= 6; ++i) {
    char c = reply[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  // Six hex digits with no sign extension: "0000100..." gives 256 and "0FFFFFF..." gives 16777215.
  position = static_cast<int32_t>(v);
  return true;
}

// A single byte, sent without CR and with no wait; the result is -1 unless a reply arrived during
// the one pass.
int32_t TISELStepper::SelfTest() { return Command(std::string(1, static_cast<char>(252)), 0, false); }
int32_t TISELStepper::Stop() { return Command(std::string(1, static_cast<char>(253)), 0, false); }
int32_t TISELStepper::Reset() { return Command(std::string(1, static_cast<char>(254)), 0, false); }
int32_t TISELStepper::Break() { return Command(std::string(1, static_cast<char>(255)), 0, false); }

}  // namespace vesk
