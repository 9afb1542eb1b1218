// The stepper controller interface against a controller on the other end of a pty pair.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "measure/ISELStepperInterface.h"
#include "test_serial_pty.h"

namespace vesk {
namespace {

using test::TDevSim;
using test::TPtyPair;
using test::TRawEnd;

// The test runs once with the simulator reporting status 0 and once with status 2. The power-on
// command must appear in the log exactly when the status is 2, so Init sends it only in that case.
TEST(ISELStepper, OpenInitialisesAndSwitchesThePowerOn) {
  for (int status : {0, 2}) {
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TDevSim sim({"--port", pty.B(), "--family", "stepper", "--run", "status " + std::to_string(status) + "; wait 2500"});
    // The 300 ms pause lets the simulator start on its end of the pair before OpenDevice talks to
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TISELStepper stepper;
    EXPECT_TRUE(stepper.OpenDevice(pty.A())) << status;
    EXPECT_EQ(stepper.Init(), 0);
    stepper.Close();
    sim.Wait();
    std::string log = sim.Output();
    EXPECT_EQ(log.find("@0B65534,0\\r") != std::string::npos, status == 2) << log;
  }
}

// The moves are checked through GetPosition: 4660 absolute, then -660 relative, gives 4000. The
// simulator log writes each CR as a backslash followed by r, which is why the expected strings
// escape it.
TEST(ISELStepper, CommandsAndPositionWithTheSimulator) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TDevSim sim({"--port", pty.B(), "--family", "stepper", "--run", "wait 3000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TISELStepper stepper;
  ASSERT_TRUE(stepper.OpenDevice(pty.A()));
  EXPECT_EQ(stepper.MoveAbsolute(4660, 500, 1000), 0);
  int32_t pos = 0;
  EXPECT_TRUE(stepper.GetPosition(pos));
  EXPECT_EQ(pos, 4660);
  EXPECT_EQ(stepper.MoveRelative(-660, 500, 1000), 0);
  EXPECT_TRUE(stepper.GetPosition(pos));
  EXPECT_EQ(pos, 4000);
  EXPECT_EQ(stepper.SetOrigin(), 0);
  EXPECT_EQ(stepper.SetReferenceSpeed(2000), 0);
  stepper.Close();
  sim.Wait();
  std::string log = sim.Output();
  for (const char* sent : {"@0M 4660,500\\r", "@0A -660,500\\r", "@0n1\\r", "@0d2000\\r"})
    EXPECT_NE(log.find(sent), std::string::npos) << sent << "\n" << log;
}

// Plays the controller by hand: answers each request with the next reply.
class THandController {
 public:
  // The thread works on its own copy of the replies. For each reply it reads one byte at a time
  // with 50 ms waits until the request ends in CR, or until its first byte is 252 or above, which
  // makes a single byte a whole request. It then records the request and answers.
  THandController(const std::string& path, std::vector<std::string> replies) : end_(path) {
    thread_ = std::thread([this, replies] {
      for (const auto& reply : replies) {
        std::string req;
        while (!stop_ && (req.empty() || (req.back() != '\r' && static_cast<unsigned char>(req[0]) < 252)))
          req += end_.Receive(1, 50);
        // When stopped, the thread returns without recording the unfinished request or sending a
        // reply.
        if (stop_) return;
        requests.push_back(req);
        end_.Send(reply);
      }
    });
  }
  // Setting stop_ ends the read loop within one 50 ms wait, so join does not hang when fewer
  // requests came than replies were given.
  ~THandController() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> requests;

 private:
  TRawEnd end_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ComPort is connected directly rather than through OpenDevice. OpenDevice itself exchanges a
// reply with the controller, as the last test shows, so this way every reply below goes to the
// call under test.
TEST(ISELStepper, RepliesAreParsedAsTheControllerSendsThem) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  TISELStepper stepper;
  stepper.ComPort.DeviceName = pty.A();
  ASSERT_TRUE(stepper.ComPort.Connect());
  {
    // A good position reply has 19 characters: status 0 followed by the hex position. The four
    // replies are: a good one, one character short, status 1, and a non-hex G.
    THandController ctl(pty.B(), {"0ABCDEF000000000000", "0ABCDEF00000000000", "1ABCDEF000000000000",
                                  "0ABCDEG000000000000"});
    int32_t pos = -1;
    EXPECT_TRUE(stepper.GetPosition(pos));
    EXPECT_EQ(pos, 0xABCDEF);
    EXPECT_FALSE(stepper.GetPosition(pos));  // 18 characters
    EXPECT_FALSE(stepper.GetPosition(pos));  // status not OK
    EXPECT_FALSE(stepper.GetPosition(pos));  // not hexadecimal
  }
  {
    // A CR discards what came before it; a reply that is no number gives -1.
    THandController ctl(pty.B(), {"9\r1", "E"});
    // In "9\r1" the CR discards the 9, so Init reads 1. "E" is no number, so DoReference gives -1.
    EXPECT_EQ(stepper.Init(), 1);
    EXPECT_EQ(stepper.DoReference(1000), -1);
  }
  {
    THandController ctl(pty.B(), {"5"});
    auto start = std::chrono::steady_clock::now();
    // Stop sends the single byte 253 and returns at once. The reply arrives later and appears in
    // ActualInput after the 100 ms pause.
    stepper.Stop();  // no waiting beyond one pass
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stepper.ActualInput(), "5");
    ASSERT_EQ(ctl.requests.size(), 1u);
    EXPECT_EQ(ctl.requests[0], std::string(1, static_cast<char>(253)));
  }
  // Nobody answers: -1 after the wait.
  auto start = std::chrono::steady_clock::now();
  // With nothing on the other end, Init waits at least a second before giving -1, and StepperPower
  // fails the same way.
  EXPECT_EQ(stepper.Init(), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(stepper.StepperPower(true), -1);
}

// OpenDevice fails both for a missing device and for a controller answering 3, and in the second
// case it leaves the port disabled.
TEST(ISELStepper, OpenFailsWithoutPortOrController) {
  TISELStepper stepper;
  EXPECT_FALSE(stepper.OpenDevice("/nonexistent/tty"));
  TPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  THandController ctl(pty.B(), {"3"});  // a code other than 0 or 1
  EXPECT_FALSE(stepper.OpenDevice(pty.A()));
  EXPECT_FALSE(stepper.ComPort.Enabled());
}

}  // namespace
}  // namespace vesk
