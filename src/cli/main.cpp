// vesk: the engine of the desktop program on files, from the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CliCommand.h"

using namespace vesk::cli;

// Lists every registered command with its summary, the name padded to ten columns, followed by the
// general options and the exit codes.
static void print_usage() {
  std::printf("Usage: vesk <command> [options] [files]\n\n");
  std::printf("Tree-ring series files: read, convert, cross-date and compute.\n\nCommands:\n");
  for (const auto& c : CliCommands()) std::printf("  %-10s %s\n", c.Name.c_str(), c.Summary.c_str());
  std::printf("\nGeneral options:\n");
  std::printf("  --help       this text; `vesk <command> --help` describes a command\n");
  std::printf("  --version    the program version\n\n");
  std::printf("Exit codes: 0 success, 1 bad input or arguments, 2 internal error.\n");
}

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the command word.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Calling with no arguments prints the usage but exits with the bad-input code 1.
  if (args.empty()) {
    print_usage();
    return kExitBadInput;
  }
  const std::string& first = args[0];
  // Only the word "help" looks at a second argument; "--help formats" prints the general usage
  // instead of the command help.
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && args.size() > 1) {
      if (const TCliCommand* c = FindCliCommand(args[1])) {
        std::printf("%s", c->Help.c_str());
        return kExitOk;
      }
      return CliError("unknown command '" + args[1] + "' (see vesk --help)");
    }
    print_usage();
    return kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::printf("vesk %s\n", VESK_VERSION);
    return kExitOk;
  }
  // An unknown first word that starts with '-' is reported as an option, anything else as a
  // command.
  const TCliCommand* command = FindCliCommand(first);
  if (!command) {
    if (first.rfind("-", 0) == 0) return CliError("unknown option " + first + " (see vesk --help)");
    return CliError("unknown command '" + first + "' (see vesk --help)");
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // A --help or -h anywhere after the command prints that command's help instead of running it,
  // even when it stands where an option value would go.
  for (const auto& a : rest)
    if (a == "--help" || a == "-h") {
      std::printf("%s", command->Help.c_str());
      return kExitOk;
    }
  // Any exception escaping the command is turned into a message on stderr and exit code 2
  // (kExitInternal).
  try {
    return command->Run(rest);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vesk: internal error: %s\n", e.what());
    return kExitInternal;
  } catch (...) {
    std::fprintf(stderr, "vesk: internal error\n");
    return kExitInternal;
  }
}
