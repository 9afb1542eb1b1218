#include "settings/HelpDocument.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "settings/VESKOptions.h"

extern char** environ;

namespace vesk {

namespace {

std::string& viewer_command() {
  static std::string command = "xdg-open";
  return command;
}

std::string not_found_message(const std::string& address) {
  return "VESKWin help file (" + address + ") not found.\nPlease reinstall VESKWin program.";
}

std::string no_viewer_message(const std::string& address) {
  return "No PDF reader is installed correctly to show the VESKWin help file (" + address +
         ").\nPlease install a PDF reader.";
}

std::string failed_message(const std::string& address) {
  return "Opening VESKWin help file (" + address + ") was failed.\nPlease reinstall the PDF reader.";
}

// The viewer launcher exits with 3 when no program for the type is known (xdg-open's code
// for "a required tool could not be found").
constexpr int kExitNoViewer = 3;

}  // namespace

void SetHelpViewerCommand(const std::string& program) { viewer_command() = program; }

bool OpenHelpDocument(const std::string& name) {
  std::string folder = ProgramFolder();
  if (folder.empty()) folder = "./";
  std::string path = include_trailing_separator(folder) + name;
  // Absolute POSIX paths already start with the separator of the address.
  std::string address = (path.rfind('/', 0) == 0 ? "file://" : "file:///") + path;
  if (!file_exists(path)) {
    UserDialog().Error(not_found_message(address));
    return false;
  }

  std::vector<std::string> args = {viewer_command(), path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, viewer_command().c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    UserDialog().Error(rc == ENOENT ? no_viewer_message(address) : failed_message(address));
    return false;
  }

  // The launcher usually returns at once after handing the document on. Wait briefly for its
  // verdict; one that keeps running (some desktops wait for the viewer) is left to a reaper.
  int status = 0;
  for (int i = 0; i < 40; ++i) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      bool noViewer = WIFEXITED(status) && WEXITSTATUS(status) == kExitNoViewer;
      UserDialog().Error(noViewer ? no_viewer_message(address) : failed_message(address));
      return false;
    }
    if (done < 0) return true;  // reaped elsewhere
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::thread([pid] {
    int s = 0;
    ::waitpid(pid, &s, 0);
  }).detach();
  return true;
}

}  // namespace vesk
