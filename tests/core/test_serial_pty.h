// Pseudo-terminal pairs for the serial tests: socat links two ptys, the port under test opens
// one end and the test (or the device simulator) the other.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace vesk::test {

class TPtyPair {
 public:
  TPtyPair();
  ~TPtyPair();
  bool Ok() const { return ok_; }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }

 private:
  TTempDir dir_;
  std::string a_, b_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// A raw, non-blocking descriptor on a pty end, for playing the far side by hand.
class TRawEnd {
 public:
  explicit TRawEnd(const std::string& path);
  ~TRawEnd();
  bool Ok() const { return fd_ >= 0; }
  void Send(const std::string& bytes);
  // Collects what arrives until `want` bytes are there or the time is up.
  std::string Receive(size_t want, int timeoutMs = 2000);

 private:
  int fd_ = -1;
};

// Stands in for the desktop program's user-interface thread: the port's dispatcher posts
// tasks here and the test thread runs them in ProcessMessages.
class TTaskQueue {
 public:
  std::function<void(std::function<void()>)> Dispatcher();
  void ProcessMessages();
  // Runs posted tasks until the condition holds or the time is up.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 3000);

 private:
  std::mutex m_;
  std::deque<std::function<void()>> tasks_;
};

// Runs `vesk devsim` with the arguments in the background; the destructor ends it.
class TDevSim {
 public:
  explicit TDevSim(const std::vector<std::string>& args);
  ~TDevSim();
  // Waits for the simulator to finish its script; its exit code, or -1 on time-out.
  int Wait(int timeoutMs = 10000);
  std::string Output() const;

 private:
  TTempDir dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace vesk::test
