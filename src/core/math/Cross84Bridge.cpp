/*
 * Runs an external cross-dating program on selected series and turns its report into a text
 * result. RunCross84 writes the series files S0, S1, … and R0, … in a private temporary folder,
 * plus the command stream CROSS84.DAT and a companion CROSS84.BAT. It then starts the argument
 * vector from Cross84Argv with that folder as working directory and CROSS84.DAT as standard input.
 * Afterwards it reads CROSS84.TXT and converts it from code page 1252 to UTF-8. File names and
 * command stream are both numbered by position in the index lists, so they must match.
 */
#include "math/Cross84Bridge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "model/VESKHeaderKeys.h"

extern char** environ;

namespace vesk {

namespace {

// Reads the /proc/self/exe link, so it works only where that link exists; any error gives an empty
// string.
std::string executable_directory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return include_trailing_separator(exe.parent_path().string());
}

// Splits a command at blanks; double quotes keep blanks inside one word.
std::vector<std::string> split_command(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inQuotes = false, haveWord = false;
  for (char c : command) {
    if (c == '"') {
      inQuotes = !inQuotes;
      haveWord = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      if (haveWord) words.push_back(word);
      word.clear();
      haveWord = false;
    } else {
      word += c;
      haveWord = true;
    }
  }
  if (haveWord) words.push_back(word);
  return words;
}

// Returns false when the file cannot be opened or when Commit fails.
bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
  TAtomicFile f;
  if (!f.Open(path)) return false;
  for (const auto& l : lines) f.WriteLine(l);
  return f.Commit();
}

// Folder of the program, with a trailing separator.
std::string program_directory(const TCross84Setup& setup) {
  return setup.ProgramDirectory.empty() ? executable_directory() : include_trailing_separator(setup.ProgramDirectory);
}

// Runs argv in `folder` with `inputFile` as standard input and waits for its end; 0 when it
// ran, else the error that kept it from starting.
int run_and_wait(const std::vector<std::string>& argv, const std::string& folder,
                 const std::string& inputFile) {
  if (argv.empty()) return ENOENT;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input becomes the command file and the working folder becomes the run folder before
  // the program starts; addchdir_np is a glibc extension.
  posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The arguments are copied because posix_spawnp needs non-const char pointers.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH when the first word holds no slash.
  int error = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that could not execute the program ends with exit code 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && !std::filesystem::exists(cargs[0]) &&
        std::string(cargs[0]).find('/') != std::string::npos)
      error = ENOENT;
  }
  return error;
}

// Says which program was looked for and where, and how to point the program at it.
void report_not_run(const std::vector<std::string>& argv, const TCross84Setup& setup, int error) {
  const std::string program = argv.empty() ? std::string() : argv.front();
  std::string text = "The external cross-dating program could not be started: " + program;
  if (error) text += " (" + std::string(std::strerror(error)) + ")";
  text += ".\n";
  // Without a configured command the message names where CROSS84.EXE is expected; with one it
  // repeats the command.
  if (trim(setup.Command).empty())
    text += "It is looked for as CROSS84.EXE in " + program_directory(setup) +
            ". Put it there, or give the command that runs it in the options (General, "
            "\"Cross-dating program command:\").";
  else
    text += "The command comes from the options (General, \"Cross-dating program command:\"): " +
            trim(setup.Command) + ". The program file itself is looked for as " + program_directory(setup) +
            "CROSS84.EXE unless the command names it.";
  UserDialog().Error(text);
}

}  // namespace

std::vector<std::string> Cross84SeriesLines(const TDataSet& ds) {
  std::vector<std::string> lines;
  lines.push_back(GetHeaderValue(ds.Header, "Location"));
  lines.push_back(GetHeaderValue(ds.Header, "KeyCode"));
  lines.push_back(std::to_string(HeaderDateBegin(ds.Header)));
  for (const auto& v : ds.Data) lines.push_back(std::to_string(v.Value));
  lines.push_back("COMMENT");
  return lines;
}

// For 2 samples and 1 reference the lines are CROSS84.TXT, R0, S0, S1, STOP, then eight more STOP
// lines; each reference gets its own block listing every sample.
std::vector<std::string> Cross84CommandLines(int32_t samples, int32_t references) {
  std::vector<std::string> lines{"CROSS84.TXT"};
  for (int32_t r = 0; r < references; ++r) {
    lines.push_back("R" + std::to_string(r));
    for (int32_t s = 0; s < samples; ++s) lines.push_back("S" + std::to_string(s));
    lines.push_back("STOP");
  }
  for (int i = 0; i < 8; ++i) lines.push_back("STOP");
  return lines;
}

// A word holding {program} gets the program path in its place; if no word does, the path is
// appended. So "emu -q" becomes emu, -q, <dir>CROSS84.EXE, and an empty command runs the program
// file alone.
std::vector<std::string> Cross84Argv(const TCross84Setup& setup) {
  std::string program = program_directory(setup) + "CROSS84.EXE";
  std::vector<std::string> words = split_command(trim(setup.Command));
  if (words.empty()) return {program};
  bool named = false;
  for (auto& w : words)
    if (w.find("{program}") != std::string::npos) {
      w = replace_all(w, "{program}", program);
      named = true;
    }
  if (!named) words.push_back(program);
  return words;
}

bool RunCross84(const TDataStack* samples, const TIntegerArray& sampleIndices,
                const TDataStack* references, const TIntegerArray& referenceIndices,
                TOperationResult& result, const TCross84Setup& setup, std::string* runFolder) {
  // runFolder is cleared first so it stays empty on every early return; missing stacks or empty
  // index lists return false without a message.
  if (runFolder) runFolder->clear();
  if (!samples || !references || sampleIndices.empty() || referenceIndices.empty()) return false;

  TPrivateTempFolder run("vesk-cross84.", setup.TempDirectory);
  if (setup.KeepFiles) run.Keep();
  bool ok = run.Ok();
  const std::string& folder = run.Path();
  if (ok && runFolder) *runFolder = folder;

  // Stops at the first invalid index or failed write. Files are named by position in the index
  // list, not by data set index, matching the command stream.
  auto write_series = [&](const TDataStack* stack, const TIntegerArray& indices, const char* prefix) {
    for (size_t i = 0; ok && i < indices.size(); ++i) {
      int32_t idx = indices[i];
      if (idx < 0 || idx >= stack->DataSets.Count()) {
        ok = false;
        break;
      }
      ok = write_lines(folder + prefix + std::to_string(i), Cross84SeriesLines(*stack->DataSets[static_cast<size_t>(idx)]));
    }
  };
  write_series(samples, sampleIndices, "S");
  write_series(references, referenceIndices, "R");
  std::vector<std::string> argv = Cross84Argv(setup);
  if (ok)
    ok = write_lines(folder + "CROSS84.DAT", Cross84CommandLines(static_cast<int32_t>(sampleIndices.size()),
                                                                 static_cast<int32_t>(referenceIndices.size())));
  if (ok) {
    // The batch form of the same call, kept beside the data for whoever runs it by hand.
    ok = write_lines(folder + "CROSS84.BAT",
                     {"@echo off", "type CROSS84.DAT | " + program_directory(setup) + "CROSS84.EXE"});
  }

  // Every failure while creating the folder or writing its files ends with this one general
  // message.
  if (!ok) {
    UserDialog().Error("Error while creating temporary data files!");
    return false;
  }

  if (const int error = run_and_wait(argv, folder, folder + "CROSS84.DAT")) {
    report_not_run(argv, setup, error);
    return false;
  }

  auto bytes = read_file_bytes(folder + "CROSS84.TXT");
  if (!bytes) {
    UserDialog().Error("The external cross-dating program " + join(argv, " ") +
                       " ended without writing its result file CROSS84.TXT.");
    return false;
  }
  // The report keeps its blanks; a CR LF pair ends one line.
  auto lines = split_text_lines(replace_all(cp1252_to_utf8(*bytes), "\r\n", "\n"), false);
  auto text = std::make_unique<TTextResult>();
  text->Caption = "Cross date result";
  // The file name points into the working folder, not into the run folder the report was read
  // from.
  text->Filename = include_trailing_separator(setup.WorkingDirectory) + "CROSS84.TXT";
  text->Lines = std::move(lines);
  result.Text1 = std::move(text);
  result.OK = true;
  return true;
}

}  // namespace vesk
