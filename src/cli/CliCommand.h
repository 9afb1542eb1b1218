// Sub-commands of `vesk`. Each command lives in its own source file and registers itself
// with a static TCliRegistration; main() only dispatches.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesk::cli {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitInternal = 2;

struct TCliCommand {
  std::string Name;
  std::string Summary;  // one line for `vesk --help`
  std::string Help;     // full text for `vesk <command> --help`
  std::function<int(const std::vector<std::string>& args)> Run;
};

std::vector<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const std::string& name);

struct TCliRegistration {
  explicit TCliRegistration(TCliCommand command);
};

// Reports a usage or input error on stderr as one sentence and returns kExitBadInput.
int CliError(const std::string& message);

// A small option scanner: options may come in any order between the file arguments.
// `--name value` and `--name=value` are both accepted for options that take a value.
class TCliArgs {
 public:
  // Options that take a value, and flags that do not (both with their leading dashes).
  TCliArgs(std::vector<std::string> valueOptions, std::vector<std::string> flags);
  // False (with Error()) on an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args);
  bool Has(const std::string& option) const;
  // Last value given for an option, or the fallback.
  std::string Value(const std::string& option, const std::string& fallback = "") const;
  // Every value given for a repeatable option, in order.
  std::vector<std::string> Values(const std::string& option) const;
  // Arguments that are not options, in order; with `--` everything after it.
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& Error() const { return error_; }
  // Files that follow an option such as `-s`, up to the next option.
  std::vector<std::string> Group(const std::string& option) const;

 private:
  std::vector<std::string> valueOptions_, flags_, positional_;
  std::vector<std::pair<std::string, std::string>> given_;
  std::vector<std::pair<std::string, std::vector<std::string>>> groups_;
  std::vector<std::string> groupOptions_;
  std::string error_;

 public:
  // Options after which every following plain argument belongs to the option (-s A B -r C).
  void SetGroupOptions(std::vector<std::string> options) { groupOptions_ = std::move(options); }
};

}  // namespace vesk::cli
