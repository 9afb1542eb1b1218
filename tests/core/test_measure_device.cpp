// The measuring device end to end: the device simulator on one end of a pty pair, the device
// on the other, every protocol family once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "measure/MeasurementDevice.h"
#include "test_measure_events.h"
#include "test_serial_pty.h"

namespace vesk {
namespace {

using test::Recorder;
using test::TDevSim;
using test::TPtyPair;

// One simulator run: family picks the simulator's protocol, model is the device model index handed
// to Configure, script is passed as --run, and events is the complete, ordered list the recorder
// must hold afterwards.
struct TE2ECase {
  const char* family;
  int model;
  std::string script;
  std::vector<std::string> events;
  bool request = false;  // the device answers position requests only
  // Copied into dev.ChangeSwitch; in the second kavron-bin case it makes the script's "switch 1"
  // arrive as the event "switch 2".
  bool changeSwitch = false;
};

// Polls the recorder every 10 ms until it holds at least n events or ms milliseconds pass, and
// returns false on timeout; reaching n is enough, so callers still compare the exact list
// afterwards.
bool WaitFor(Recorder& rec, size_t n, int ms = 4000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (rec.Snapshot().size() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Takes the K factor, baud rate and protocol from the device model tables; the protocol comes from
// the model's kind, not from the index itself.
void Configure(TMeasurementDevice& dev, int model) {
  dev.KFactor = DeviceModelKFactor(model);
  dev.BaudRate = DeviceModelBaudRate(model);
  dev.MeasurementType = KindMeasurementType(DeviceModelKind(model));
}

TEST(MeasurementDeviceE2E, EveryFamily) {
  // Readings are scaled by the model's K factor: model 1 has K 10, so "position -5" arrives as
  // -50; models 13, 15 and 18 have K 1000, so "set 1.5" is answered as -1500 once the Velmex
  // parser negates it.
  const std::vector<TE2ECase> cases = {
      {"kavron-bin", 1, "position 100; switch 1; position -5 01",
       {"position 1000", "position 1000", "switch 1", "position 1000", "position -50", "switch 2"}},
      {"kavron-bin", 1, "switch 1", {"position 0", "switch 2", "position 0"}, false, true},
      {"kavron-bin", 12, "raw 80 01 80 00 00 05", {"error 2 No data sync", "position 5"}},
      {"kavron-dec", 12, "position 12345 01", {"position 12345", "switch 2"}},
      {"kavron-hex", 5, "position -16 11", {"position -10", "switch 1", "switch 2"}},
      {"velmex", 13, "set 1.5; wait 2000", {"position -1500", "switch 1"}, true},
      {"heidenhain", 15, "set 2.25; wait 2000", {"position -2250", "switch 1"}, true},
      {"irion", 18, "set 123; wait 2000", {"position -123000", "switch 1"}, true},
      {"innsbruck", 16, "position 0.5", {"position -500", "switch 1"}},
      {"vandermolt-abs", 17, "position -0.125", {"position 125", "switch 1"}},
      {"vandermolt-rel", 20, "distance 0.25", {"distance 250", "switch 2"}},
      {"ibrit", 19, "text M D 1\\r; expect DAD 2\\rFTRG ON\\rDAP 1,ON\\r; position 2.5; switch",
       {"position 2500", "switch 1"}},
      {"orvek", 14, "expect \\x10\\x06\\x11; ring 0250; switch 2; ring 0000",
       {"ring 97500 2500", "switch 1", "switch 2", "ring 0 0", "switch 1"}},
  };
  for (const auto& c : cases) {
    // Failures name the family and script, since every case runs inside this one test.
    SCOPED_TRACE(std::string(c.family) + " " + c.script);
    // A new pty pair and device per case, so no bytes or protocol state carry over from the
    // previous case.
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TMeasurementDevice dev;
    dev.DeviceName = pty.A();
    dev.ChangeSwitch = c.changeSwitch;
    Configure(dev, c.model);
    // withSend is false: bytes the device writes, such as request commands, are not part of the
    // expected events.
    Recorder rec(dev, false);
    ASSERT_TRUE(dev.Open());
    EXPECT_TRUE(dev.StartMeasuring());
    // The device is already open and measuring when the simulator is launched on the other end.
    TDevSim sim({"--port", pty.B(), "--family", c.family, "--run", c.script});
    if (c.request) {
      // Gives the simulator time to start before the request is written to the port.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(dev.RequestPosition());  // the answer comes as an event
    }
    EXPECT_TRUE(WaitFor(rec, c.events.size()));
    EXPECT_EQ(sim.Wait(), 0) << sim.Output();
    // Once the count is reached, the extra 50 ms lets any surplus events arrive, so the exact
    // comparison below also catches events beyond the expected ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.Snapshot(), c.events);
    dev.Close();
  }
}

// kavron-bin sends on its own; "wait 600" keeps the simulator running while the lamp commands are
// written, and its output lists each command it received as a "light N" line.
TEST(MeasurementDeviceE2E, LampCommandAndRequestsOnASelfSendingCounter) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TMeasurementDevice dev;
  dev.DeviceName = pty.A();
  Configure(dev, 1);
  ASSERT_TRUE(dev.Open());
  TDevSim sim({"--port", pty.B(), "--family", "kavron-bin", "--run", "wait 600"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(dev.RequestPosition());  // it sends on its own: nothing to ask
  EXPECT_TRUE(dev.SetLight(255));
  EXPECT_TRUE(dev.SetLight(0));
  EXPECT_EQ(sim.Wait(), 0);
  std::string out = sim.Output();
  // The lamp-on line must come before the lamp-off line, matching the order of the two SetLight
  // calls.
  size_t on = out.find("light 255\n"), off = out.find("light 0\n");
  EXPECT_NE(on, std::string::npos) << out;
  EXPECT_NE(off, std::string::npos) << out;
  EXPECT_LT(on, off) << out;
  dev.Close();
  EXPECT_FALSE(dev.SetLight(255));  // nothing is sent to a closed port
  // After Close, RequestPosition fails too, unlike the true it returned while the port was open.
  EXPECT_FALSE(dev.RequestPosition());
}

// Both failures are reported as error 1 events that carry the port name.
TEST(MeasurementDeviceE2E, OpeningAMissingPortReportsError1) {
  test::TTempDir dir;
  TMeasurementDevice dev;
  Recorder rec(dev, false);
  dev.DeviceName = dir.File("gone");
  EXPECT_FALSE(dev.Open());
  EXPECT_FALSE(dev.Opened());
  // With no device name, Open falls back to COMPort and names it COM999 in the error.
  dev.DeviceName.clear();
  dev.COMPort = 999;
  EXPECT_FALSE(dev.Open());
  EXPECT_EQ(rec.Snapshot(), (std::vector<std::string>{"error 1 Opening " + dir.File("gone") + " failed",
                                                      "error 1 Opening COM999 failed"}));
  EXPECT_EQ(dev.Errors, 1);  // counted since the last Open
  // StartMeasuring fails while no port is open.
  EXPECT_FALSE(dev.StartMeasuring());
}

// Open is called twice without Close; the second call picks up model 16 (Innsbruck, K 1000), so
// "position 1" arrives as -1000.
TEST(MeasurementDeviceE2E, ReopeningAppliesTheNewFamily) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TMeasurementDevice dev;
  dev.DeviceName = pty.A();
  Configure(dev, 1);
  Recorder rec(dev, false);
  ASSERT_TRUE(dev.Open());
  Configure(dev, 16);
  ASSERT_TRUE(dev.Open());
  TDevSim sim({"--port", pty.B(), "--family", "innsbruck", "--run", "position 1"});
  EXPECT_TRUE(WaitFor(rec, 2));
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_EQ(rec.Snapshot(), (std::vector<std::string>{"position -1000", "switch 1"}));
}

// Runs the command-line tool, which prints one event per line; the simulator starts in a thread
// 500 ms later, so it comes up after the tool has started.
TEST(DeviceCommand, PrintsEventsFromTheSimulator) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::thread simThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TDevSim sim({"--port", pty.B(), "--family", "kavron-dec", "--run", "position 7 10; text bad\\r"});
    sim.Wait();
  });
  auto r = test::RunVesk({"device", "--port", pty.A(), "--counter", "1", "--switch-swap", "--seconds", "2"});
  simThread.join();
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // Model 1's K 10 turns 7 into 70, --switch-swap turns the script's switch code into switch 2,
  // and the text line "bad" gives a decode error.
  EXPECT_EQ(r.Out, "position 70\nswitch 2\nerror 2 Data decode error\n");

  // The counter model may come from the settings instead.
  std::thread simThread2([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TDevSim sim({"--port", pty.B(), "--family", "kavron-dec", "--run", "position 7 10"});
    sim.Wait();
  });
  // Model 12 taken from the settings has K 1 and no swap, so the same reading gives 7 and switch
  // 1.
  auto r2 = test::RunVesk({"device", "--port", pty.A(), "--set", "Measure.CounterType=12", "--seconds", "2"});
  simThread2.join();
  EXPECT_EQ(r2.ExitCode, 0) << r2.Err;
  EXPECT_EQ(r2.Out, "position 7\nswitch 1\n");

  // Counter 0 is the "None" model: the tool refuses it with exit code 1.
  auto bad = test::RunVesk({"device", "--port", pty.A(), "--counter", "0"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("no measuring device"), std::string::npos) << bad.Err;
  test::TTempDir dir;
  // With a missing port the open error still goes to standard output as an event line, and the
  // exit code is 1.
  auto missing = test::RunVesk({"device", "--port", dir.File("none"), "--counter", "1", "--seconds", "0"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Out, "error 1 Opening " + dir.File("none") + " failed\n");
  auto list = test::RunVesk({"device", "--list"});
  EXPECT_EQ(list.ExitCode, 0);
  // --list prints the model table; index 22 is the 600 bps counter that the table test also
  // checks.
  EXPECT_NE(list.Out.find("22  Orvek (600bps)"), std::string::npos) << list.Out;
}

}  // namespace
}  // namespace vesk
