/*
 * Test helpers for temporary folders, reading files, running the command-line program in a child
 * process, and taking the Value and Count columns of a set. A static object, built before any test
 * runs, creates a temporary folder and points XDG_CONFIG_HOME at it. Every spawned command
 * inherits this setting through environ. RunVesk redirects the child's output into files of its
 * own temporary folder and reads them back before that folder is removed.
 */
#include "TestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Handed to posix_spawn so that the child sees the XDG_CONFIG_HOME set below.
extern char** environ;

namespace vesk::test {

namespace {
// The whole test program, and every command it runs, uses a configuration folder of its own,
// so that no remembered options file of the person running the tests leaks into the results.
struct TPrivateConfigFolder {
  TTempDir dir;
  TPrivateConfigFolder() { ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }
} g_privateConfig;
}  // namespace

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vesktest.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, which is why the writable string data is
  // passed.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string p = File(name);
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  return p;
}

// A file that cannot be opened yields an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TRunResult RunVesk(const std::vector<std::string>& args) {
  TTempDir dir;
  std::string outPath = dir.File("out"), errPath = dir.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Standard input comes from /dev/null, so the program can never wait for typed input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> all{VESK_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into the strings of all, which outlive the spawn call.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRunResult r;
  if (posix_spawn(&pid, VESK_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Stays -1 when spawning fails or the child ends by a signal.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Both files are read before dir goes out of scope and deletes them.
  r.Out = ReadBytes(outPath);
  r.Err = ReadBytes(errPath);
  return r;
}

TDataValue Val(int64_t value, int32_t count) {
  TDataValue v;
  v.Value = value;
  v.Count = count;
  return v;
}

std::vector<int64_t> Values(const TDataSet* ds) {
  std::vector<int64_t> out;
  for (const auto& v : ds->Data) out.push_back(v.Value);
  return out;
}

std::vector<int32_t> Counts(const TDataSet* ds) {
  std::vector<int32_t> out;
  for (const auto& v : ds->Data) out.push_back(v.Count);
  return out;
}

std::string SharedData(const std::string& relative) { return std::string(VESK_SHARED_DATA_DIR) + "/" + relative; }
std::string TestData(const std::string& relative) { return std::string(VESK_TEST_DATA_DIR) + "/" + relative; }

}  // namespace vesk::test
