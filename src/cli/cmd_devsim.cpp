// `vesk devsim`: a simulated measuring-table counter or stepper controller on a serial line.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CliCommand.h"
#include "CliOptions.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "measure/DeviceSimulator.h"

namespace vesk::cli {
namespace {

int run_devsim(const std::vector<std::string>& args) {
  // Every option takes a value; --run may be given several times.
  TCliArgs parsed(WithCommonOptions({"--port", "--family", "--script", "--run", "--serve"}), {});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  std::string port = parsed.Value("--port");
  // --port is required and opened directly as a file path.
  if (port.empty()) return CliError("--port names the serial device to play the device on.");
  TSimFamily family;
  // ParseSimFamily fills family from the --family text. An empty or unknown name is refused with
  // the list of accepted names.
  if (!ParseSimFamily(parsed.Value("--family"), family))
    return CliError("--family must be one of: " + SimFamilyNames() + ".");
  std::string script;
  if (parsed.Has("--script")) {
    std::string file = parsed.Value("--script");
    auto text = read_file_bytes(file);
    if (!text) return CliError("cannot read the script " + file + ".");
    script = *text;
  }
  // Each --run goes on its own line after the file's script, so the file runs first and the --run
  // values follow in the order given.
  for (const auto& r : parsed.Values("--run")) script += "\n" + r;
  // An absent --serve reads as "0", so there is no serving after the script. Text that is not a
  // number gives -1 and is refused.
  int serveMs = str_to_int_def(parsed.Value("--serve", "0"), -1);
  if (serveMs < 0) return CliError("--serve takes milliseconds.");

  // O_NONBLOCK keeps reads and writes from waiting; the lambdas below do their own waiting with
  // poll. O_NOCTTY keeps the device from becoming the controlling terminal.
  int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return CliError("cannot open " + port + ": " + std::strerror(errno) + ".");
  // The line is put into raw mode so bytes pass unchanged. If the attributes cannot be read, the
  // line is left as it is.
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  // The write lambda loops until every byte is written. On EAGAIN, EINTR or a zero-byte write it
  // waits up to 20 ms for the line to take more. Any other error drops the rest silently.
  auto write = [fd](const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
    }
  };
  // The read lambda waits up to timeoutMs for input. It then reads until read returns 0 or less,
  // which on this non-blocking handle is when nothing more is waiting.
  auto read = [fd](int timeoutMs) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
      char buf[512];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  };
  auto log = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  // The simulator does all of its line traffic and output through these three callbacks, so it
  // does not touch fd itself.
  TDeviceSimulator sim(family, write, read, log);
  bool ok = sim.RunScript(script);
  // Serving happens only after the script ran without error.
  if (ok) sim.Serve(serveMs);
  ::tcdrain(fd);
  ::usleep(100000);  // let the last bytes cross before the line goes away
  ::close(fd);
  // The line is drained and closed before a script error is reported.
  if (!ok) {
    std::fprintf(stderr, "vesk: devsim: %s\n", sim.Error().c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

TCliRegistration reg({"devsim", "simulate a measuring-table counter or stepper controller on a serial line",
                      "Usage: vesk devsim --port PATH --family NAME [--script FILE] [--run COMMANDS]... [--serve MS]\n\n"
                      "Plays a measuring device on the serial device PATH (for example one end of a\n"
                      "pseudo-terminal pair made with socat) and answers the program's requests.\n"
                      "Families: kavron-bin, kavron-dec, kavron-hex, velmex, orvek, heidenhain, innsbruck,\n"
                      "vandermolt-abs, vandermolt-rel, irion, ibrit, stepper.\n"
                      "The script comes from FILE and from every --run (commands separated by ';'):\n"
                      "  position X [S1S2]  a reading of X counter units, S1S2 the switch states (10, 01)\n"
                      "  switch N           press table switch N\n"
                      "  ring NNNN          ring-width counter reading with its handshake\n"
                      "  set X              position given in answers to position requests\n"
                      "  status N           stepper: code answered to @0D (2 = motor power off)\n"
                      "  raw HH HH ...      bytes in hexadecimal\n"
                      "  text STRING        text with \\r \\n \\t \\\\ \\xHH escapes\n"
                      "  expect STRING      wait up to 3 s for these bytes\n"
                      "  wait MS            keep answering for MS milliseconds\n"
                      "A number the family's counter cannot send (beyond its counter's range, longer\n"
                      "than its reading, not a finite number) stops the script with the line named.\n"
                      "After the script it keeps answering for --serve milliseconds. Every received\n"
                      "chunk is printed as `recv <bytes>`.\n",
                      run_devsim});

}  // namespace
}  // namespace vesk::cli
