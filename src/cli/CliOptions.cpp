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
  ResetPreferences();
  TPreferences& prefs = Preferences();
  if (args.Has("--options")) {
    std::string file = args.Value("--options");
    if (!ReadOptionsFile(prefs, file)) {
      error = "options file " + file + " not found";
      return false;
    }
  } else if (std::string remembered = RememberedOptionFile(); !remembered.empty()) {
    if (!ReadOptionsFile(prefs, remembered))
      UserDialog().Warning(OptionFileNotFoundMessage(remembered, true));
  }
  for (const auto& assignment : args.Values("--set")) {
    size_t eq = assignment.find('=');
    size_t dot = assignment.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0 || dot + 1 == eq) {
      error = "--set expects Section.Key=Value, not '" + assignment + "'";
      return false;
    }
    std::string message;
    if (!SetOptionValue(prefs, assignment.substr(0, dot), assignment.substr(dot + 1, eq - dot - 1),
                        assignment.substr(eq + 1), message)) {
      error = "--set " + assignment + ": " + message;
      return false;
    }
  }
  ParseMotorParams(prefs.Motor);
  BuildSpeciesTable(prefs.Header.UseStandardSpeciesCodes, prefs.Header.UseEUSpeciesCodes);
  return true;
}

}  // namespace vesk::cli
