// Event-driven serial port on POSIX termios, with one event thread per open port.
//
// Threading contract
// ------------------
// The event thread waits for line events (received bytes, output drained, modem-line and
// line-status changes where the driver reports them). For every event mask it hands the
// dispatch over to the owner and blocks until the handlers have returned:
//
//  * Without a dispatcher (the default; command line and tests) the handlers run on the
//    event thread itself.
//  * With a dispatcher (SetDispatcher) the event thread calls it with a small task and waits.
//    The dispatcher must not run the task itself and must not block: it posts the task to the
//    owner's thread (the desktop program queues it to the user-interface thread), which runs
//    it later. Running the task executes the handlers there and releases the event thread.
//    A task that is run after the port was closed, or run twice, does nothing.
//
// Close waits for the event thread to end, so no handler starts after Close returns. Close
// may be called from inside a handler (on either thread).
//
// Where the driver does not support an operation (a pseudo-terminal has no modem lines, no
// line-error counters and no break) the operation reports failure (false, -1) and the port
// keeps working.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vesk {

enum TC32EventState { evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty };

// A set of TC32EventState values (bit n = event n).
class TC32EventType {
 public:
  constexpr TC32EventType() = default;
  constexpr TC32EventType(std::initializer_list<TC32EventState> events) {
    for (auto e : events) bits_ |= 1u << e;
  }
  static constexpr TC32EventType All() {
    return {evBreak, evCTS, evDSR, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty};
  }
  constexpr bool Contains(TC32EventState e) const { return (bits_ >> e) & 1u; }
  constexpr TC32EventType With(TC32EventState e) const { TC32EventType r = *this; r.bits_ |= 1u << e; return r; }
  constexpr TC32EventType Without(TC32EventState e) const { TC32EventType r = *this; r.bits_ &= ~(1u << e); return r; }
  constexpr bool operator==(const TC32EventType&) const = default;

 private:
  uint32_t bits_ = 0;
};

// Bits of the communication event mask, one per event.
constexpr uint32_t EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008,
                   EV_DSR = 0x0010, EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080,
                   EV_RING = 0x0100;
uint32_t EventMaskBit(TC32EventState e);
uint32_t EventMask(TC32EventType events);

// Line-error flags handed to OnErrorSignal.
constexpr int32_t CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008,
                  CE_BREAK = 0x0010;

enum TBaudRate {
  cbr110, cbr300, cbr600, cbr1200, cbr2400, cbr4800, cbr9600, cbr14400, cbr19200, cbr38400,
  cbr56000, cbr57600, cbr115200, cbr128000, cbr256000
};
enum TParity { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits { sb1_0, sb1_5, sb2_0 };
enum TDatabits { da4, da5, da6, da7, da8 };

uint32_t BaudRateValue(TBaudRate b);
// The enumeration value of a rate; false when the rate is not one of the table.
bool BaudRateFromValue(uint32_t rate, TBaudRate& out);

// Queue counts last read from the driver.
struct TC32LineStatus {
  int32_t InQue = 0;
  int32_t OutQue = 0;
};

class TC32Thread;

class TCustomComm32 {
 public:
  using TNotifyEvent = std::function<void(TCustomComm32* sender)>;
  using TOpenEvent = std::function<void(TCustomComm32* sender, int32_t error)>;
  using TCountEvent = std::function<void(TCustomComm32* sender, int32_t count)>;
  using TDispatcher = std::function<void(std::function<void()> task)>;

  TCustomComm32();
  virtual ~TCustomComm32();
  TCustomComm32(const TCustomComm32&) = delete;
  TCustomComm32& operator=(const TCustomComm32&) = delete;

  // Properties.
  std::string DeviceName = "COM2";
  TC32EventType MonitorEvents = TC32EventType::All();
  uint32_t ReadBufferSize = 4096;
  uint32_t WriteBufferSize = 2048;

  TBaudRate BaudRate() const { return baudRate_; }
  TParity Parity() const { return parity_; }
  TStopbits Stopbits() const { return stopbits_; }
  TDatabits Databits() const { return databits_; }
  // Store the value; on an open port also change that one field of the line settings.
  void SetBaudRate(TBaudRate v);
  void SetParity(TParity v);
  void SetStopbits(TStopbits v);
  void SetDatabits(TDatabits v);

  // Events.
  TOpenEvent OnOpen;
  TNotifyEvent OnBreakSignal, OnCTSSignal, OnDSRSignal, OnRingSignal, OnRLSDSignal, OnRxFlagSignal,
      OnTxEmptySignal;
  TCountEvent OnErrorSignal;   // line-error flags (CE_...)
  TCountEvent OnRxCharSignal;  // bytes waiting in the input queue

  // See the threading contract above. Set it before Open.
  void SetDispatcher(TDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  // Called while SendString waits, so that the owner's thread can run posted events.
  // Without one, SendString sleeps a millisecond per pass.
  std::function<void()> ProcessMessages;

  // Status.
  int Handle() const { return handle_; }  // -1 when closed
  bool Enabled() const { return handle_ >= 0; }
  bool CTS();
  bool DSR();
  bool RING();
  bool RLSD();
  // The device behind the open port went away (adapter unplugged, far end of a pty closed).
  bool LineGone() const;
  int32_t LastError() const { return lastError_; }
  const TC32LineStatus& LineStatus() const { return lineStatus_; }
  bool RS232Ready() const { return rs232Ready_; }

  // Operations.
  void Open();
  void Close();
  int32_t Write(const void* buf, int32_t count);
  int32_t Read(void* buf, int32_t count);
  int32_t InQueCount();
  int32_t OutQueCount();
  void PurgeIn();
  void PurgeOut();
  bool DTR(bool state);
  bool RTS(bool state);
  bool BREAK(bool state);

 protected:
  std::atomic<bool> rs232Ready_{false};

 private:
  friend class TC32Thread;
  void Dispatch(uint32_t status);  // runs the handlers of one event mask
  bool ApplyLineSettings();
  bool ModemStatus(int bit);

  int handle_ = -1;
  int32_t lastError_ = 0;
  TBaudRate baudRate_ = cbr9600;
  TParity parity_ = paNone;
  TStopbits stopbits_ = sb1_0;
  TDatabits databits_ = da8;
  TC32LineStatus lineStatus_;
  TDispatcher dispatcher_;
  std::shared_ptr<TC32Thread> thread_;
  std::thread::id threadId_;
  std::thread worker_;
  std::atomic<int64_t> readTotal_{0};   // bytes read since construction
  std::atomic<int32_t> announced_{0};   // queue count of the last RxChar event
};

class TComm32 : public TCustomComm32 {
 public:
  bool Connect() { Open(); return Enabled(); }
  void Disconnect() { Close(); }
  // Writes the text one byte per character and waits up to 5000 ms for the output queue to
  // run empty (the TxEmpty event); true when it did in time.
  bool SendString(const std::string& s);
  // The wait of SendString; tests shorten it.
  int32_t SendTimeoutMs = 5000;
};

}  // namespace vesk
