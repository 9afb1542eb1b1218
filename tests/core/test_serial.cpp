// The serial port on real pseudo-terminal pairs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "measure/async32.h"
#include "test_serial_pty.h"

namespace vesk {
namespace {

using test::TPtyPair;
using test::TRawEnd;
using test::TTaskQueue;

// Counts the entries of /proc/self/task, one per thread of this process, skipping the "." and ".."
// entries; if the directory cannot be opened the count stays 0, so thread checks only mean
// something where that folder exists.
int ThreadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Reads once into a buffer sized to `count` and shrinks it to what Read returned; a zero or
// negative result gives an empty string, and a short read simply gives fewer bytes.
std::string ReadAll(TCustomComm32& port, int32_t count) {
  std::string buf(static_cast<size_t>(count), '\0');
  int32_t n = port.Read(buf.data(), count);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

// The error code comes only through OnOpen: a missing path reports ENOENT, and an existing regular
// file reports ENOTTY. After that the closed port must tolerate a double Close, answer false to
// line queries, return -1 from Write, and `neverOpened` checks that destroying an unopened port is
// harmless.
TEST(Comm32, FailedOpenReportsTheErrorAndClosedPortIsHarmless) {
  test::TTempDir dir;
  TComm32 port;
  int32_t reported = -1;
  port.OnOpen = [&](TCustomComm32*, int32_t error) { reported = error; };
  port.DeviceName = dir.File("nothing-here");
  EXPECT_FALSE(port.Connect());
  EXPECT_EQ(reported, ENOENT);
  EXPECT_FALSE(port.Enabled());
  // A file that is not a terminal is no port either.
  port.DeviceName = dir.Write("plain", "x");
  EXPECT_FALSE(port.Connect());
  EXPECT_EQ(reported, ENOTTY);
  port.Close();
  port.Close();
  EXPECT_FALSE(port.CTS());
  EXPECT_FALSE(port.DTR(true));
  EXPECT_EQ(port.Write("a", 1), -1);
  TComm32 neverOpened;  // destroyed without ever opening
}

TEST(Comm32, PortIsExclusive) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TComm32 first, second;
  first.DeviceName = second.DeviceName = pty.A();
  ASSERT_TRUE(first.Connect());
  int32_t reported = 0;
  second.OnOpen = [&](TCustomComm32*, int32_t error) { reported = error; };
  // The first port still holds the device, so the second Connect must fail and report a non-zero
  // error through OnOpen.
  EXPECT_FALSE(second.Connect());
  EXPECT_NE(reported, 0);
  first.Close();
  // Once the first port has closed, the same device opens again, so the exclusive hold ends with
  // Close.
  EXPECT_TRUE(second.Connect());
}

// All 256 byte values go out in one burst. Because the queue is not run during the 200 ms sleep,
// only the single event posted with the first byte is waiting; it reads the count when it finally
// runs, so `counts` must be exactly {256}. A second event would mean an event was posted per byte,
// or that the count was taken at posting time.
TEST(Comm32, BurstGivesOneRxCharCoveringAllWaitingBytes) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  TTaskQueue ui;
  TComm32 port;
  port.DeviceName = pty.A();
  port.SetDispatcher(ui.Dispatcher());
  std::vector<int32_t> counts;
  std::string received;
  // The handler runs on the test thread inside RunUntil, so `counts` and `received` need no lock
  // here.
  port.OnRxCharSignal = [&](TCustomComm32* sender, int32_t count) {
    counts.push_back(count);
    received += ReadAll(*sender, count);
  };
  ASSERT_TRUE(port.Connect());
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  far.Send(all);
  // The user-interface thread is busy while the burst arrives; the event handed over with the
  // first byte reads the queue count only when it runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(ui.RunUntil([&] { return received.size() >= all.size(); }));
  // The condition never holds, so this runs the queue for the full 100 ms, giving any stray second
  // RxChar event time to show up in `counts`.
  ui.RunUntil([] { return false; }, 100);
  EXPECT_EQ(counts, std::vector<int32_t>{256});
  EXPECT_EQ(received, all);  // every byte value passes unchanged
}

// Connect on a port that is already open replaces its event thread, so the thread count stays at
// before + 1 after three calls. One byte sent afterwards must give exactly one event, since a
// leftover thread would report it twice. After Close the count is back to its starting value.
TEST(Comm32, ReopeningReplacesTheEventThread) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  TComm32 port;
  port.DeviceName = pty.A();
  std::atomic<int> events{0};
  port.OnRxCharSignal = [&](TCustomComm32* sender, int32_t count) {
    ReadAll(*sender, count);
    ++events;
  };
  int before = ThreadCount();
  ASSERT_TRUE(port.Connect());
  EXPECT_EQ(ThreadCount(), before + 1);
  ASSERT_TRUE(port.Connect());
  ASSERT_TRUE(port.Connect());
  EXPECT_EQ(ThreadCount(), before + 1);
  far.Send("x");
  // Waits up to 200 × 5 ms = 1 s for the first event, then 100 ms more so a duplicate event would
  // be counted.
  for (int i = 0; i < 200 && events == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events, 1);
  port.Close();
  EXPECT_EQ(ThreadCount(), before);
}

TEST(Comm32, SendStringWaitsForTxEmpty) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  TTaskQueue ui;
  TComm32 port;
  port.DeviceName = pty.A();
  port.SetDispatcher(ui.Dispatcher());
  // SendString waits for TxEmpty. That event is posted to the queue, so the wait has to pump the
  // queue through this hook; without it the handler could not run while SendString is blocked.
  port.ProcessMessages = [&] { ui.ProcessMessages(); };
  int txEmpty = 0;
  port.OnTxEmptySignal = [&](TCustomComm32*) { ++txEmpty; };
  ASSERT_TRUE(port.Connect());
  EXPECT_TRUE(port.SendString("@0D\r"));
  EXPECT_GE(txEmpty, 1);
  EXPECT_EQ(far.Receive(4), "@0D\r");
}

// With evTxEmpty removed from MonitorEvents the signal never comes, so SendString returns false
// only after its 5000 ms limit. The bytes are still written, as the far end shows.
TEST(Comm32, SendStringGivesUpAfter5000msWithoutTxEmptyMonitoring) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  TComm32 port;
  port.DeviceName = pty.A();
  port.MonitorEvents = TC32EventType::All().Without(evTxEmpty);
  ASSERT_TRUE(port.Connect());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.SendString("abc"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  EXPECT_EQ(far.Receive(3), "abc");  // the bytes went out all the same
}

// The settings stored before Connect are applied when the port opens. While the port is open,
// setting one field changes only that field. While it is closed, the value is only stored and
// takes effect on the next Connect.
TEST(Comm32, LineSettingsApplyOnOpenAndFieldByFieldWhileOpen) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TComm32 port;
  port.DeviceName = pty.A();
  port.SetBaudRate(cbr2400);
  port.SetDatabits(da7);
  port.SetParity(paEven);
  port.SetStopbits(sb2_0);
  ASSERT_TRUE(port.Connect());
  termios tio{};
  // A pty keeps the stop bits and the speed; it forces 8 data bits without parity.
  ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
  // The data bits and parity are not checked here, because the pty replaces them.
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B2400));
  // Changing one field while open leaves the others.
  port.SetBaudRate(cbr9600);
  ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  // Changing it while closed only stores it, for the next Open.
  port.Close();
  port.SetBaudRate(cbr1200);
  EXPECT_EQ(port.BaudRate(), cbr1200);
  ASSERT_TRUE(port.Connect());
  ASSERT_EQ(::tcgetattr(port.Handle(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B1200));
}

// A pty has no modem lines, so setting DTR or RTS fails and the status queries read false. None of
// this may disable the port, and plain writes still go through.
TEST(Comm32, ModemLinesFailOnAPtyWithoutBreakingThePort) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  TComm32 port;
  port.DeviceName = pty.A();
  ASSERT_TRUE(port.Connect());
  EXPECT_FALSE(port.DTR(true));
  EXPECT_FALSE(port.RTS(true));
  EXPECT_FALSE(port.CTS());
  EXPECT_FALSE(port.DSR());
  EXPECT_FALSE(port.RLSD());
  EXPECT_TRUE(port.Enabled());
  EXPECT_EQ(port.Write("ok", 2), 2);
  EXPECT_EQ(far.Receive(2), "ok");
}

TEST(Comm32, CloseFromInsideAHandler) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TRawEnd far(pty.B());
  // The same Close-inside-handler path runs twice: first with the handler called on the port's own
  // event thread, then with the handler posted to the queue and run on the test thread.
  for (bool viaQueue : {false, true}) {
    TTaskQueue ui;
    TComm32 port;
    port.DeviceName = pty.A();
    if (viaQueue) port.SetDispatcher(ui.Dispatcher());
    std::atomic<int> calls{0};
    port.OnRxCharSignal = [&](TCustomComm32* sender, int32_t) {
      ++calls;
      sender->Close();
    };
    ASSERT_TRUE(port.Connect());
    far.Send("a");
    // The deadline is 3 s; ProcessMessages sleeps 1 ms each round, so in the direct case this loop
    // waits without spinning and the queue simply stays empty.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (calls == 0 && std::chrono::steady_clock::now() < end) ui.ProcessMessages();
    EXPECT_EQ(calls, 1);
    // Up to 20 more rounds let a Close that finishes asynchronously complete before Enabled is
    // checked.
    for (int i = 0; i < 20 && port.Enabled(); ++i) ui.ProcessMessages();
    EXPECT_FALSE(port.Enabled());
  }
}

}  // namespace
}  // namespace vesk
