// `vesk options`: the effective settings as an options file.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "base/TextFile.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {
namespace {

// Only --save and the common options are accepted; the effective settings are printed, or written
// to the file when --save is given.
int run_options(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"--save"}), {});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  // A stray argument is refused before ApplyCommonOptions runs, so no --options or --set is
  // applied in that case.
  if (!parsed.Positional().empty()) return CliError("unexpected argument '" + parsed.Positional()[0] + "'");
  std::string error;
  // From here on, Preferences() holds the defaults, the options file and every --set, in the order
  // the help gives.
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  if (parsed.Has("--save")) {
    std::string file = parsed.Value("--save");
    // A --save value whose name is empty once the extension is removed is refused before anything
    // is written.
    if (change_file_ext(file, "").empty()) return CliError("--save needs a file name, not '" + file + "'");
    if (!WriteOptionsFile(Preferences(), file, error))
      return CliError("options file " + file + " could not be written: " + error);
    return kExitOk;
  }
  // Without --save, the same settings are printed as options-file lines on stdout.
  for (const auto& line : OptionsFileLines(Preferences())) std::printf("%s\n", line.c_str());
  return kExitOk;
}

TCliRegistration reg({"options", "print or save the effective settings as an options file",
                      std::string("Usage: vesk options [--options FILE] [--set Section.Key=Value]... "
                                  "[--save FILE]\n\n"
                                  "Prints the settings in force (the defaults, the remembered or given\n"
                                  "options file, then every --set) as an options file: every section and\n"
                                  "key, one per line. With --save FILE they are written into FILE instead\n"
                                  "(other sections of an existing FILE are kept).\n\n") +
                          kCommonOptionsHelp,
                      run_options});

}  // namespace
}  // namespace vesk::cli
