/*
 * Keeps the registry of sub-commands and the option scanner they share. Each TCliRegistration,
 * built as a static object in a command's source file, appends its command to the one vector
 * CliCommands() owns and re-sorts it by name, so lookups and listings see the commands
 * alphabetically, whatever the order of static initialisation. A TCliArgs is filled by one Parse
 * call and then only read: given_ holds options with their values in argument order, groups_ the
 * plain arguments collected after each group option, and positional_ the rest.
 */
#include "CliCommand.h"

#include <algorithm>
#include <cstdio>

namespace vesk::cli {

// A function-local static, so registrations that run during static initialisation in other files
// find the vector already constructed.
std::vector<TCliCommand>& CliCommands() {
  static std::vector<TCliCommand> commands;
  return commands;
}

const TCliCommand* FindCliCommand(const std::string& name) {
  for (const auto& c : CliCommands())
    if (c.Name == name) return &c;
  return nullptr;
}

TCliRegistration::TCliRegistration(TCliCommand command) {
  auto& all = CliCommands();
  all.push_back(std::move(command));
  // Sorting after every insert keeps the vector ordered by Name throughout static initialisation;
  // a duplicate name is kept, not rejected.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
}

int CliError(const std::string& message) {
  std::fprintf(stderr, "vesk: %s\n", message.c_str());
  return kExitBadInput;
}

TCliArgs::TCliArgs(std::vector<std::string> valueOptions, std::vector<std::string> flags)
    : valueOptions_(std::move(valueOptions)), flags_(std::move(flags)) {}

static bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool TCliArgs::Parse(const std::vector<std::string>& args) {
  std::string currentGroup;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      for (size_t j = i + 1; j < args.size(); ++j) positional_.push_back(args[j]);
      return true;
    }
    // A lone "-" is not an option and falls through as a plain argument. Only double-dash options
    // split at the first '=': "--set=A.B=1" gives name "--set" and value "A.B=1", while "-f=x" is
    // looked up whole and ends as unknown.
    if (a.size() > 1 && a[0] == '-') {
      std::string name = a, value;
      bool inlineValue = false;
      size_t eq = a.find('=');
      if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
      if (contains(groupOptions_, name)) {
        currentGroup = name;
        if (std::none_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == name; }))
          groups_.push_back({name, {}});
        continue;
      }
      // Any option that is not a group option ends the current group, so in "-s A --yes B" the
      // argument B is positional.
      currentGroup.clear();
      // A flag written with "=value" is not taken as a flag; it passes only if the same name is
      // also a value option, and is otherwise reported as unknown.
      if (contains(flags_, name) && !inlineValue) {
        given_.push_back({name, ""});
        continue;
      }
      if (contains(valueOptions_, name)) {
        if (!inlineValue) {
          if (i + 1 >= args.size()) {
            error_ = "option " + name + " needs a value";
            return false;
          }
          value = args[++i];
        }
        given_.push_back({name, value});
        continue;
      }
      error_ = "unknown option " + name;
      return false;
    }
    if (!currentGroup.empty()) {
      for (auto& g : groups_)
        if (g.first == currentGroup) g.second.push_back(a);
    } else {
      positional_.push_back(a);
    }
  }
  return true;
}

// Group options count as given even when no file followed them.
bool TCliArgs::Has(const std::string& option) const {
  return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == option; }) ||
         std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == option; });
}

std::string TCliArgs::Value(const std::string& option, const std::string& fallback) const {
  std::string v = fallback;
  for (const auto& g : given_)
    if (g.first == option) v = g.second;
  return v;
}

std::vector<std::string> TCliArgs::Values(const std::string& option) const {
  std::vector<std::string> out;
  for (const auto& g : given_)
    if (g.first == option) out.push_back(g.second);
  return out;
}

std::vector<std::string> TCliArgs::Group(const std::string& option) const {
  for (const auto& g : groups_)
    if (g.first == option) return g.second;
  return {};
}

}  // namespace vesk::cli
