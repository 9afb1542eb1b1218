/*
 * These are helpers for the serial tests, built on child processes and pseudo-terminals. TPtyPair
 * starts socat so that two linked ptys appear as the symlinks A and B in a temporary folder, and
 * it waits until both exist. TRawEnd opens one end raw and non-blocking so a test can send and
 * receive bytes by hand. TTaskQueue collects the tasks posted by a port's dispatcher under a mutex
 * and runs them on the test thread. TDevSim starts the CLI's devsim command with its output
 * captured in files; it shares Spawn and Stop with TPtyPair.
 */
#include "test_serial_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace vesk::test {

namespace {
bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}
// The child's stdin comes from /dev/null, and its stdout and stderr go to `outFile` and
// `outFile`.err, truncated each time. posix_spawnp searches PATH for argv[0], and any failure
// gives -1.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (outFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  // argv borrows the strings' buffers, so `args` must stay alive until posix_spawnp returns.
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
// Sends SIGTERM, then waits for the child so it is reaped. Setting pid to -1 makes a second Stop
// do nothing, and a pid of -1 from a failed Spawn is ignored.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int st = 0;
  ::waitpid(pid, &st, 0);
  pid = -1;
}
}  // namespace

TPtyPair::TPtyPair() : a_(dir_.File("A")), b_(dir_.File("B")) {
  // "-d -d" makes socat log more into socat.log. `raw,echo=0` on both ends lets every byte pass
  // unchanged and without echo.
  pid_ = Spawn({"socat", "-d", "-d", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_}, dir_.File("socat.log"));
  if (pid_ <= 0) return;
  // socat creates the links asynchronously, so this polls every 10 ms for up to 500 × 10 ms = 5 s;
  // Ok() stays false if either link never appears.
  for (int i = 0; i < 500 && !(Exists(a_) && Exists(b_)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ok_ = Exists(a_) && Exists(b_);
}

TPtyPair::~TPtyPair() { Stop(pid_); }

TRawEnd::TRawEnd(const std::string& path) {
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. O_NONBLOCK lets
  // Send and Receive wait with poll instead of blocking.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ >= 0) {
    // cfmakeraw turns off line editing and character translation, so binary data arrives
    // unchanged; failures here are ignored, and a failed open simply leaves fd_ at -1.
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
}

TRawEnd::~TRawEnd() {
  if (fd_ >= 0) ::close(fd_);
}

// Loops until every byte is written. When write takes nothing (for example EAGAIN on the
// non-blocking descriptor), it waits up to 10 ms for room and tries again, with no overall time
// limit.
void TRawEnd::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
}

// Polls in 10 ms steps and reads up to 512 bytes at a time. A single read can push the result past
// `want`, and whatever has arrived is returned when the time runs out.
std::string TRawEnd::Receive(size_t want, int timeoutMs) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) {
      char buf[512];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  }
  return got;
}

// The returned callable captures `this`, so the queue must outlive every port that holds it.
// Posting takes the mutex, so any thread may call it.
std::function<void(std::function<void()>)> TTaskQueue::Dispatcher() {
  return [this](std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_);
    tasks_.push_back(std::move(task));
  };
}

// Each task is taken out under the lock but run with the lock released, so a task, or the port's
// thread meanwhile, can post new tasks; this loop picks those up too. It returns only when the
// queue is empty, then sleeps 1 ms so that polling callers do not spin.
void TTaskQueue::ProcessMessages() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `done` is tested before each round, and the deadline only after a false result. So a condition
// that has become true is reported as success even when the time is up; false means the time ran
// out first.
bool TTaskQueue::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ProcessMessages();
  }
  return true;
}

TDevSim::TDevSim(const std::vector<std::string>& args) {
  // VESK_CLI_PATH has to be defined when this file is compiled.
  std::vector<std::string> all{VESK_CLI_PATH, "devsim"};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = Spawn(all, dir_.File("out"));
}

TDevSim::~TDevSim() { Stop(pid_); }

// Once the child has been reaped, pid_ becomes -1 and the exit code is kept in status_, so later
// calls return it at once. A child ended by a signal gives -1, and a time-out leaves the child
// running for the destructor to stop.
int TDevSim::Wait(int timeoutMs) {
  if (pid_ <= 0) return status_;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Stdout comes first, followed by stderr, with nothing between them.
std::string TDevSim::Output() const { return ReadBytes(dir_.File("out")) + ReadBytes(dir_.File("out.err")); }

}  // namespace vesk::test
