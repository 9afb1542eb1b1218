/*
 * Builds the process-wide preferences that every command reads, from the defaults, then one
 * options file, then the --set assignments, so that later sources override earlier ones.
 */
#include "CliOptions.h"

#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "model/VESKTreeSpecies.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {

const char* const kCommonOptionsHelp =
    "Settings (every command):\n"
    "  --options FILE          load this options file instead of the remembered one\n"
    "  --set Section.Key=Value change one setting after loading (repeatable), with the\n"
    "                          section and key names of the options file\n";

const std::vector<std::string>& CommonValueOptions() {
  static const std::vector<std::string> options = {"--options", "--set"};
  return options;
}

std::vector<std::string> WithCommonOptions(std::vector<std::string> own) {
  own.insert(own.end(), CommonValueOptions().begin(), CommonValueOptions().end());
  return own;
}

bool ApplyCommonOptions(const TCliArgs& args, std::string& error) {
  // Starting from the defaults each time means nothing from an earlier load carries over.
  ResetPreferences();
  TPreferences& prefs = Preferences();
  if (args.Has("--options")) {
    std::string file = args.Value("--options");
    if (!ReadOptionsFile(prefs, file)) {
      error = "options file " + file + " not found";
      return false;
    }
  } else if (std::string remembered = RememberedOptionFile(); !remembered.empty()) {
    // A remembered file that cannot be read only raises a warning, while an explicitly named one
    // is an error.
    if (!ReadOptionsFile(prefs, remembered))
      UserDialog().Warning(OptionFileNotFoundMessage(remembered, true));
  }
  if (!ApplySetAssignments(prefs, args.Values("--set"), error)) return false;
  // Motor parameters and the species table are derived from the final settings, so they come after
  // every --set.
  ParseMotorParams(prefs.Motor);
  BuildSpeciesTable(prefs.Header.UseStandardSpeciesCodes, prefs.Header.UseEUSpeciesCodes);
  return true;
}

}  // namespace vesk::cli
