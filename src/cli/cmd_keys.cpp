// `vesk keys`: the header keys the program knows, with their groups.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::cli {
namespace {

// With KEY arguments it prints each key and its KeyGroup, in argument order, so a repeated key is
// printed again; with no arguments it prints the whole catalogue.
int run_keys(const std::vector<std::string>& args) {
  TCliArgs parsed(CommonValueOptions(), {});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  if (!parsed.Positional().empty()) {
    for (const auto& key : parsed.Positional()) std::printf("%s\t%s\n", key.c_str(), KeyGroup(key).c_str());
    return kExitOk;
  }
  // Catalogue entries are printed in the order HeaderKeyCatalogue() holds them, as name, tab,
  // group.
  for (const auto& e : HeaderKeyCatalogue()) std::printf("%s\t%s\n", e.Name, e.Group);
  return kExitOk;
}

TCliRegistration reg({"keys", "list the known header keys and their groups",
                      "Usage: vesk keys [KEY...]\n\n"
                      "Without arguments, prints every known header key with its group, one per line\n"
                      "(key, tab, group). With keys, prints the group each of them belongs to;\n"
                      "numbered keys such as Comment12 belong to the group of Comment.\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_keys});

}  // namespace
}  // namespace vesk::cli
