// `vesk formats`: the registry of series file formats.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "formats/VESKFileFormats.h"

namespace vesk::cli {
namespace {

// Takes only the common options and refuses any positional argument, then prints one line for each
// format in the registry.
int run_formats(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({}), {});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  if (!parsed.Positional().empty()) return CliError("formats takes no arguments");
  // Formats come in the order FileFormats() gives them; the capability letters are always added in
  // the order L, S, G, A, so a format that can only load and append shows "LA".
  for (const auto& f : FileFormats()) {
    std::string caps;
    if (f.Load) caps += 'L';
    if (f.SaveSeparate) caps += 'S';
    if (f.SaveGrouped) caps += 'G';
    if (f.Append) caps += 'A';
    // A format with none of the four capabilities prints an empty last field after its final tab.
    std::printf("%d\t%s\t%s\t%s\n", f.Number, f.Name, f.Extension, caps.c_str());
  }
  return kExitOk;
}

// The command's full help is this text followed by the shared common-options help, which main
// prints for `vesk formats --help` or `vesk help formats`.
TCliRegistration reg({"formats", "list the series file formats and what each can do",
                      "Usage: vesk formats\n\n"
                      "Prints one line per file format, in the order of the file dialogs: the format\n"
                      "number, its name, the default extension of saved files (empty for none) and its\n"
                      "capabilities, tab-separated. Capabilities: L load, S save separate (one file per\n"
                      "data set), G save grouped (all data sets in one file), A append to a file.\n"
                      "Wherever a command takes a format, give its number or its short name:\n"
                      "heidelberg tucson tucson-crn catras hemmenhofen hemmenhofen-crn birmensdorf csv\n"
                      "table matrix goettingen onecolumn hohenheim hohenheim-crn stanly vformat inra\n"
                      "sheffield belfast xray vol windendro ttools\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_formats});

}  // namespace
}  // namespace vesk::cli
