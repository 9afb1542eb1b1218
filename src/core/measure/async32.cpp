/*
 * Drives a serial port through Linux termios and reports Windows-style comm events (EV_ bits) to
 * handlers. Open opens the device non-blocking and exclusively, puts it in raw mode, applies the
 * line settings and starts a TC32Thread. That thread's Execute loop polls the descriptor, a wake
 * pipe, the modem lines and the error counters, builds an event mask and hands it to Dispatch.
 * Dispatch runs either on the event thread or, through a dispatcher, on the owner's thread while
 * the event thread waits; it then calls the On... handlers. Read's readTotal_ and Dispatch's
 * announced_ are read by the thread so that RxChar is not announced twice for the same bytes.
 */
#include "measure/async32.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

namespace vesk {

namespace serial_detail {
bool set_custom_baud(int fd, unsigned rate);
}

// Maps one event to its EV_ bit; an enum value not listed gives 0.
uint32_t EventMaskBit(TC32EventState e) {
  switch (e) {
    case evBreak: return EV_BREAK;
    case evCTS: return EV_CTS;
    case evDSR: return EV_DSR;
    case evError: return EV_ERR;
    case evRing: return EV_RING;
    case evRlsd: return EV_RLSD;
    case evRxChar: return EV_RXCHAR;
    case evRxFlag: return EV_RXFLAG;
    case evTxEmpty: return EV_TXEMPTY;
  }
  return 0;
}

uint32_t EventMask(TC32EventType events) {
  uint32_t mask = 0;
  // Steps through the enum as integers from evBreak to evTxEmpty, so every value between them is
  // tested.
  for (int e = evBreak; e <= evTxEmpty; ++e)
    if (events.Contains(static_cast<TC32EventState>(e))) mask |= EventMaskBit(static_cast<TC32EventState>(e));
  return mask;
}

// Indexed directly by the TBaudRate value. 14400, 56000, 128000 and 256000 have no B-constant in
// StandardSpeed and are set through set_custom_baud.
static const uint32_t kBaudRates[] = {110,   300,   600,   1200,   2400,  4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};

uint32_t BaudRateValue(TBaudRate b) {
  // An enum value outside the table gives 9600.
  return (b >= cbr110 && b <= cbr256000) ? kBaudRates[b] : 9600;
}

// Reverse lookup. A rate not in the table, such as 76800, returns false and leaves out unchanged.
bool BaudRateFromValue(uint32_t rate, TBaudRate& out) {
  for (int i = cbr110; i <= cbr256000; ++i)
    if (kBaudRates[i] == rate) {
      out = static_cast<TBaudRate>(i);
      return true;
    }
  return false;
}

namespace {

// 0 means termios has no constant for the rate; callers then take the termios2 path.
speed_t StandardSpeed(uint32_t rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

void ApplyParity(termios& tio, TParity p) {
  // All three parity bits are cleared first, so switching from mark to none leaves no CMSPAR
  // behind.
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (p) {
    case paNone: break;
    case paOdd: tio.c_cflag |= PARENB | PARODD; break;
    case paEven: tio.c_cflag |= PARENB; break;
    case paMark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case paSpace: tio.c_cflag |= PARENB | CMSPAR; break;
  }
}

// termios knows one and two stop bits; 1.5 is what a UART sends for "two" at 5 data bits,
// so both 1.5 and 2 map to CSTOPB.
void ApplyStopbits(termios& tio, TStopbits s) {
  if (s == sb1_0) tio.c_cflag &= ~CSTOPB;
  else tio.c_cflag |= CSTOPB;
}

// Four data bits do not exist on POSIX; they give five.
void ApplyDatabits(termios& tio, TDatabits d) {
  // The old size bits are cleared so they do not combine with the new CS value.
  tio.c_cflag &= ~CSIZE;
  switch (d) {
    case da4:
    case da5: tio.c_cflag |= CS5; break;
    case da6: tio.c_cflag |= CS6; break;
    case da7: tio.c_cflag |= CS7; break;
    case da8: tio.c_cflag |= CS8; break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The event thread.

// One hand-over of an event mask to the owner's thread.
struct TC32Pending {
  std::mutex m;
  std::condition_variable cv;
  // done is set by the closure after Dispatch ran, and cancelled is set by Terminate. Either one
  // releases the waiting event thread, and a closure that runs after either does nothing.
  bool done = false;
  bool cancelled = false;
};

class TC32Thread {
 public:
  TC32Thread(TCustomComm32* port, int fd, TC32EventType events)
      : port_(port), fd_(fd), mask_(EventMask(events)) {
    // A byte written to wake_[1] interrupts the poll in Execute. If pipe2 fails both ends are -1,
    // Wake does nothing and poll ignores the negative descriptor.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // The modem lines and line-error counters are read where the driver has them.
    int bits = 0;
    // Polled only when a modem event is requested and the driver answers TIOCMGET. This first
    // reading is the baseline, so only later changes are reported.
    modemPolling_ = (mask_ & (EV_CTS | EV_DSR | EV_RING | EV_RLSD)) && ::ioctl(fd_, TIOCMGET, &bits) == 0;
    lastModem_ = bits;
    // lastCount_ starts at the driver's current totals, so errors counted before Open are not
    // reported.
    counterPolling_ = (mask_ & (EV_BREAK | EV_ERR)) && ::ioctl(fd_, TIOCGICOUNT, &lastCount_) == 0;
  }
  ~TC32Thread() {
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
  }

  // The last mask handed over; written by the event thread.
  uint32_t Status = 0;

  void Execute(TCustomComm32::TDispatcher dispatcher);

  void Wake() {
    if (wake_[1] >= 0) {
      char c = 1;
      [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }
  }
  // Tells the thread to end; called by Close. When closing from inside a handler that runs on
  // this very thread, the descriptor is closed by the caller right away: the thread must not
  // touch it again.
  void Terminate(bool fdClosedByCaller) {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      fdGone_ = fdClosedByCaller;
      // Releases a HandOver waiting on the owner's thread. Without this, a Close on that thread
      // would block in join while the dispatched closure could never run there.
      if (pending_) {
        std::lock_guard<std::mutex> plock(pending_->m);
        pending_->cancelled = true;
        pending_->cv.notify_all();
      }
    }
    Wake();
  }
  void OutputQueued() {
    // While set, poll times out after 2 ms so TIOCOUTQ is checked until the output queue is empty.
    txPending_ = true;
    Wake();
  }
  // Returns the CE_ flags gathered so far and clears them, so each error reaches one Dispatch.
  int32_t TakeErrors() { return errors_.exchange(0); }

 private:
  bool Stopping() {
    std::lock_guard<std::mutex> lock(m_);
    return stop_;
  }
  void HandOver(uint32_t status, const TCustomComm32::TDispatcher& dispatcher);
  uint32_t PollCounters();
  uint32_t PollModem();

  TCustomComm32* port_;
  int fd_;
  uint32_t mask_;
  int wake_[2] = {-1, -1};
  std::mutex m_;
  bool stop_ = false;
  bool fdGone_ = false;
  std::shared_ptr<TC32Pending> pending_;
  std::atomic<bool> txPending_{false};
  std::atomic<int32_t> errors_{0};
  bool modemPolling_ = false;
  int lastModem_ = 0;
  bool counterPolling_ = false;
  serial_icounter_struct lastCount_{};
};

uint32_t TC32Thread::PollModem() {
  if (!modemPolling_) return 0;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    modemPolling_ = false;
    return 0;
  }
  // XOR with the last snapshot gives the lines that changed in either direction; CTS dropping also
  // reports EV_CTS.
  int changed = bits ^ lastModem_;
  lastModem_ = bits;
  uint32_t status = 0;
  if (changed & TIOCM_CTS) status |= EV_CTS;
  if (changed & TIOCM_DSR) status |= EV_DSR;
  if (changed & TIOCM_CD) status |= EV_RLSD;
  // The ring indicator reports the end of a ring (trailing edge).
  if ((changed & TIOCM_RI) && !(bits & TIOCM_RI)) status |= EV_RING;
  // Bits outside mask_ are dropped, but the snapshot is updated anyway.
  return status & mask_;
}

uint32_t TC32Thread::PollCounters() {
  if (!counterPolling_) return 0;
  serial_icounter_struct now{};
  if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) {
    counterPolling_ = false;
    return 0;
  }
  uint32_t status = 0;
  int32_t flags = 0;
  if (now.brk != lastCount_.brk) {
    status |= EV_BREAK;
    flags |= CE_BREAK;
  }
  if (now.frame != lastCount_.frame) flags |= CE_FRAME;
  if (now.overrun != lastCount_.overrun) flags |= CE_OVERRUN;
  if (now.parity != lastCount_.parity) flags |= CE_RXPARITY;
  if (now.buf_overrun != lastCount_.buf_overrun) flags |= CE_RXOVER;
  // A break alone gives only EV_BREAK. If brk and frame both changed, flags is CE_BREAK|CE_FRAME
  // and status is EV_BREAK|EV_ERR.
  if (flags & ~CE_BREAK) status |= EV_ERR;
  lastCount_ = now;
  // ORed in, so flags from several polls pile up until Dispatch takes them.
  if (flags) errors_ |= flags;
  return status & mask_;
}

void TC32Thread::HandOver(uint32_t status, const TCustomComm32::TDispatcher& dispatcher) {
  Status = status;
  // Without a dispatcher, Dispatch runs on the event thread itself.
  if (!dispatcher) {
    port_->Dispatch(status);
    return;
  }
  auto pending = std::make_shared<TC32Pending>();
  {
    std::lock_guard<std::mutex> lock(m_);
    // stop_ is checked under the lock Terminate uses. Either Terminate sees pending_ and cancels
    // it, or this sees stop_ and skips the hand-over, so no wait is left unreleased.
    if (stop_) return;
    pending_ = pending;
  }
  TCustomComm32* port = port_;
  // The closure holds its own shared_ptr to pending, so it stays valid if the closure runs after
  // the wait ended. The event thread blocks below, so Dispatch calls never overlap the loop.
  dispatcher([pending, port, status] {
    {
      std::lock_guard<std::mutex> lock(pending->m);
      if (pending->done || pending->cancelled) return;
    }
    port->Dispatch(status);
    std::lock_guard<std::mutex> lock(pending->m);
    pending->done = true;
    pending->cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(pending->m);
    pending->cv.wait(lock, [&] { return pending->done || pending->cancelled; });
  }
  std::lock_guard<std::mutex> lock(m_);
  // Cleared so a later Terminate does not cancel a finished hand-over.
  pending_.reset();
}

void TC32Thread::Execute(TCustomComm32::TDispatcher dispatcher) {
  int lastUnread = 0;     // bytes left in the queue by the last RxChar handler
  bool backlog = false;   // the handler left bytes: wait for more instead of polling for input
  while (!Stopping()) {
    // The wake pipe is always watched. The port is watched for input only when RxChar is wanted
    // and there is no backlog; otherwise unread bytes would wake poll again and again.
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, 0, 0}};
    bool wantRx = (mask_ & EV_RXCHAR) != 0;
    if (wantRx && !backlog) fds[1].events = POLLIN;
    // The later assignments win: no timeout, 50 ms for modem or counter polling, 10 ms during a
    // backlog, 2 ms while output drains. Output pending together with modem polling gives 2.
    int timeout = -1;
    if (modemPolling_ || counterPolling_) timeout = 50;
    if (backlog) timeout = 10;
    if (txPending_) timeout = 2;
    int rc = ::poll(fds, 2, timeout);
    // EINTR just retries; any other poll error ends the thread.
    if (rc < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char buf[64];
      // Drains every wake byte so the next poll does not return at once.
      while (::read(wake_[0], buf, sizeof buf) > 0) {
      }
    }
    if (Stopping()) break;
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The other side went away (a pseudo-terminal without its master); wait for it to return
      // instead of spinning.
      if (fds[1].revents & POLLNVAL) break;
      ::poll(fds, 1, 50);
    }
    uint32_t status = 0;
    int waiting = 0;
    // RxChar is raised only when more bytes wait than the handler left. With lastUnread 5, waiting
    // 5 gives nothing and waiting 8 gives an event. When fewer are waiting, the bytes were read
    // elsewhere, so the baseline drops.
    if (wantRx && ::ioctl(fd_, FIONREAD, &waiting) == 0) {
      if (waiting > lastUnread) status |= EV_RXCHAR;
      else if (waiting < lastUnread) lastUnread = waiting;
    }
    if (txPending_) {
      int out = 0;
      // If the driver lacks TIOCOUTQ, tcdrain blocks until everything is sent and the queue counts
      // as empty.
      if (::ioctl(fd_, TIOCOUTQ, &out) != 0) {
        ::tcdrain(fd_);
        out = 0;
      }
      if (out == 0) {
        // Cleared even when EV_TXEMPTY is not in mask_, so the short timeout ends.
        txPending_ = false;
        status |= EV_TXEMPTY & mask_;
      }
    }
    status |= PollModem();
    status |= PollCounters();
    if (status == 0) continue;
    // Snapshot to measure how many bytes the handler reads during the hand-over.
    int64_t readBefore = port_->readTotal_;
    HandOver(status, dispatcher);
    if (Stopping()) break;
    if (status & EV_RXCHAR) {
      // Bytes that were announced but not read by the handler are not announced again; bytes
      // that arrived meanwhile are (FIONREAD exceeds what is left of the announced ones).
      int64_t consumed = port_->readTotal_ - readBefore;
      // Example: Dispatch announced 10 and the handler read 4, so left is 6. Backlog begins, the
      // port is not polled for input and those 6 bytes are not announced again.
      int64_t left = port_->announced_ - consumed;
      lastUnread = left > 0 ? static_cast<int>(left) : 0;
      backlog = lastUnread > 0;
    } else if (backlog) {
      // Without a new RxChar, the backlog shrinks when its bytes were read meanwhile, and ends at
      // zero.
      int waitingNow = 0;
      if (::ioctl(fd_, FIONREAD, &waitingNow) != 0) waitingNow = 0;
      if (waitingNow < lastUnread) lastUnread = waitingNow;
      backlog = lastUnread > 0;
    }
  }
  std::lock_guard<std::mutex> lock(m_);
  // Input is discarded on exit unless the caller has already closed the descriptor.
  if (!fdGone_) ::tcflush(fd_, TCIFLUSH);
}

// ---------------------------------------------------------------------------------------------
// The port.

TCustomComm32::TCustomComm32() = default;

TCustomComm32::~TCustomComm32() { Close(); }

void TCustomComm32::Open() {
  // Reopening first closes the previous descriptor and thread.
  Close();
  lastError_ = 0;
  // O_NONBLOCK keeps open from waiting for carrier and makes read and write return at once.
  int fd = ::open(DeviceName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
  } else if (!::isatty(fd)) {
    lastError_ = ENOTTY;
    ::close(fd);
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Exclusive: a port another program (or another of our ports) holds is busy.
    lastError_ = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
  } else {
    ::ioctl(fd, TIOCEXCL);
    // handle_ is set before ApplyLineSettings, which returns early while it is negative.
    handle_ = fd;
    // Raw mode: no echo, no line editing, no character translation; reads return at once with
    // what is there (the event thread tells when there is something).
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
      ::cfmakeraw(&tio);
      // CLOCAL ignores the modem control lines and CREAD enables the receiver. Software and
      // hardware flow control are switched off just below.
      tio.c_cflag |= CLOCAL | CREAD;
      tio.c_iflag &= ~(IXON | IXOFF | IXANY);
      tio.c_cflag &= ~CRTSCTS;
      tio.c_cc[VMIN] = 0;
      tio.c_cc[VTIME] = 0;
      ::tcsetattr(fd, TCSANOW, &tio);
    }
    // A setting the driver refuses leaves its previous value; the port stays usable.
    ApplyLineSettings();
    // The thread computes its event mask from MonitorEvents once, here.
    thread_ = std::make_shared<TC32Thread>(this, fd, MonitorEvents);
    auto thread = thread_;
    auto dispatcher = dispatcher_;
    // The lambda holds copies of the shared_ptr, so the thread object outlives Close's reset when
    // the worker is detached.
    worker_ = std::thread([thread, dispatcher] { thread->Execute(dispatcher); });
    threadId_ = worker_.get_id();
  }
  // Called on success with 0 and on failure with the errno.
  if (OnOpen) OnOpen(this, lastError_);
}

void TCustomComm32::Close() {
  // Closing a closed port does nothing.
  if (handle_ < 0) return;
  bool onEventThread = std::this_thread::get_id() == threadId_;
  if (thread_) {
    thread_->Terminate(onEventThread);
    // A thread cannot join itself, so a Close from a handler detaches it. Terminate told it the
    // descriptor is gone, so it skips tcflush.
    if (onEventThread) worker_.detach();
    else if (worker_.joinable()) worker_.join();
  }
  thread_.reset();
  // Reset so a later Close is not taken to run on a finished event thread.
  threadId_ = {};
  ::close(handle_);
  handle_ = -1;
}

bool TCustomComm32::ApplyLineSettings() {
  if (handle_ < 0) return false;
  termios tio{};
  if (::tcgetattr(handle_, &tio) != 0) return false;
  ApplyParity(tio, parity_);
  ApplyStopbits(tio, stopbits_);
  ApplyDatabits(tio, databits_);
  uint32_t rate = BaudRateValue(baudRate_);
  speed_t sp = StandardSpeed(rate);
  if (sp) {
    ::cfsetispeed(&tio, sp);
    ::cfsetospeed(&tio, sp);
  }
  if (::tcsetattr(handle_, TCSANOW, &tio) != 0) return false;
  // Standard attributes are set first; for a rate without a B-constant, termios2 then sets the
  // speed.
  return sp ? true : serial_detail::set_custom_baud(handle_, rate);
}

void TCustomComm32::SetBaudRate(TBaudRate v) {
  // Stored even while closed; the next Open applies it through ApplyLineSettings.
  baudRate_ = v;
  if (handle_ < 0) return;
  uint32_t rate = BaudRateValue(v);
  speed_t sp = StandardSpeed(rate);
  termios tio{};
  if (sp && ::tcgetattr(handle_, &tio) == 0) {
    ::cfsetispeed(&tio, sp);
    ::cfsetospeed(&tio, sp);
    ::tcsetattr(handle_, TCSANOW, &tio);
  } else if (!sp) {
    serial_detail::set_custom_baud(handle_, rate);
  }
}

void TCustomComm32::SetParity(TParity v) {
  parity_ = v;
  termios tio{};
  if (handle_ >= 0 && ::tcgetattr(handle_, &tio) == 0) {
    ApplyParity(tio, v);
    ::tcsetattr(handle_, TCSANOW, &tio);
  }
}

void TCustomComm32::SetStopbits(TStopbits v) {
  stopbits_ = v;
  termios tio{};
  if (handle_ >= 0 && ::tcgetattr(handle_, &tio) == 0) {
    ApplyStopbits(tio, v);
    ::tcsetattr(handle_, TCSANOW, &tio);
  }
}

void TCustomComm32::SetDatabits(TDatabits v) {
  databits_ = v;
  termios tio{};
  if (handle_ >= 0 && ::tcgetattr(handle_, &tio) == 0) {
    ApplyDatabits(tio, v);
    ::tcsetattr(handle_, TCSANOW, &tio);
  }
}

void TCustomComm32::Dispatch(uint32_t status) {
  int32_t errors = thread_ ? thread_->TakeErrors() : 0;
  InQueCount();
  OutQueCount();
  if ((status & EV_BREAK) && OnBreakSignal) OnBreakSignal(this);
  if ((status & EV_CTS) && OnCTSSignal) OnCTSSignal(this);
  if ((status & EV_DSR) && OnDSRSignal) OnDSRSignal(this);
  if ((status & EV_ERR) && OnErrorSignal) OnErrorSignal(this, errors);
  if ((status & EV_RING) && OnRingSignal) OnRingSignal(this);
  if ((status & EV_RLSD) && OnRLSDSignal) OnRLSDSignal(this);
  // InQue at the time of announcement; Execute compares it with readTotal_ to find the bytes left.
  if (status & EV_RXCHAR) announced_ = lineStatus_.InQue;
  if ((status & EV_RXCHAR) && OnRxCharSignal) OnRxCharSignal(this, lineStatus_.InQue);
  if ((status & EV_RXFLAG) && OnRxFlagSignal) OnRxFlagSignal(this);
  if ((status & EV_TXEMPTY) && OnTxEmptySignal) OnTxEmptySignal(this);
  // Set after the TxEmpty handler; SendString waits for it.
  if (status & EV_TXEMPTY) rs232Ready_ = true;
}

int32_t TCustomComm32::Write(const void* buf, int32_t count) {
  if (handle_ < 0 || count < 0) return -1;
  const char* p = static_cast<const char*>(buf);
  int32_t done = 0;
  // The queue is not unlimited: wait for room, but no longer than a slow line needs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Partial writes continue. On EAGAIN it waits up to 20 ms for room, at most 5 s in all. The
  // result is -1 unless every byte went out, even though some may already be queued.
  while (done < count) {
    ssize_t n = ::write(handle_, p + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    pollfd pfd{handle_, POLLOUT, 0};
    ::poll(&pfd, 1, 20);
  }
  // Any queued byte arms the TxEmpty check, even after a partial failure.
  if (done > 0 && thread_) thread_->OutputQueued();
  return done == count ? done : -1;
}

int32_t TCustomComm32::Read(void* buf, int32_t count) {
  if (handle_ < 0 || count < 0) return -1;
  if (count == 0) return 0;
  ssize_t n = ::read(handle_, buf, static_cast<size_t>(count));
  // EAGAIN means nothing is waiting and returns 0, like an empty read.
  if (n < 0) return errno == EAGAIN ? 0 : -1;
  readTotal_ += n;
  return static_cast<int32_t>(n);
}

int32_t TCustomComm32::InQueCount() {
  int n = 0;
  if (handle_ < 0 || ::ioctl(handle_, FIONREAD, &n) != 0) n = 0;
  lineStatus_.InQue = n;
  return n;
}

int32_t TCustomComm32::OutQueCount() {
  int n = 0;
  if (handle_ < 0 || ::ioctl(handle_, TIOCOUTQ, &n) != 0) n = 0;
  lineStatus_.OutQue = n;
  return n;
}

void TCustomComm32::PurgeIn() {
  if (handle_ >= 0) ::tcflush(handle_, TCIFLUSH);
}

void TCustomComm32::PurgeOut() {
  if (handle_ >= 0) ::tcflush(handle_, TCOFLUSH);
}

bool TCustomComm32::DTR(bool state) {
  int bit = TIOCM_DTR;
  // TIOCMBIS sets the given line and TIOCMBIC clears it.
  return handle_ >= 0 && ::ioctl(handle_, state ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TCustomComm32::RTS(bool state) {
  int bit = TIOCM_RTS;
  return handle_ >= 0 && ::ioctl(handle_, state ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TCustomComm32::BREAK(bool state) {
  return handle_ >= 0 && ::ioctl(handle_, state ? TIOCSBRK : TIOCCBRK) == 0;
}

bool TCustomComm32::ModemStatus(int bit) {
  int bits = 0;
  if (handle_ < 0 || ::ioctl(handle_, TIOCMGET, &bits) != 0) return false;
  return (bits & bit) != 0;
}

bool TCustomComm32::CTS() { return ModemStatus(TIOCM_CTS); }
bool TCustomComm32::DSR() { return ModemStatus(TIOCM_DSR); }
bool TCustomComm32::RING() { return ModemStatus(TIOCM_RI); }
bool TCustomComm32::RLSD() { return ModemStatus(TIOCM_CD); }

bool TCustomComm32::LineGone() const {
  if (handle_ < 0) return false;
  // A pulled USB adapter reports an error or hang-up on its descriptor for good; so does a
  // pseudo-terminal whose other end was closed.
  pollfd p{handle_, 0, 0};
  // Zero timeout makes this a check, not a wait; POLLHUP, POLLERR and POLLNVAL are reported even
  // with no events requested.
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TComm32::SendString(const std::string& s) {
  // Cleared before writing so a TxEmpty from earlier output does not count. The Write result is
  // not checked, so a failed write ends as a timeout.
  rs232Ready_ = false;
  Write(s.data(), static_cast<int32_t>(s.size()));
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (ProcessMessages) ProcessMessages();
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Lateness is tested before readiness, so a TxEmpty seen only after SendTimeoutMs still
    // returns false.
    bool late = elapsed.count() > SendTimeoutMs;
    if (late) return false;
    if (rs232Ready_) return true;
  }
}

}  // namespace vesk
