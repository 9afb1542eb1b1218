// `vesk info`: one line per data set of the files.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "CliLoad.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::cli {
namespace {

// Takes -f as a value option and --with-file as a flag, and needs at least one file name.
int run_info(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"-f"}), {"--with-file"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  if (parsed.Positional().empty()) return CliError("info needs at least one file");
  int32_t format = 0;
  // format stays 0 when -f is absent, and 0 is passed on as "no fixed format"; CliFormat returning
  // 0 counts as a bad -f, and the command exits with kExitBadInput without printing a message of
  // its own.
  if (parsed.Has("-f") && (format = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  const bool withFile = parsed.Has("--with-file");
  // The callback runs once for each loaded file and prints every data set of that file's stack,
  // prefixed with the file name and a tab only when --with-file was given.
  bool ok = CliForEachFile(parsed.Positional(), format, [withFile](const std::string& file, TDataStack& stack) {
    for (PDataSet ds : stack.DataSets) {
      if (withFile) std::printf("%s\t", file.c_str());
      std::printf("%s\n", OneLineHeader(ds->Header).c_str());
    }
  });
  // The result of CliForEachFile decides the exit code: false gives kExitBadInput (1), true gives
  // kExitOk.
  return ok ? kExitOk : kExitBadInput;
}

TCliRegistration reg({"info", "one line about every data set of series files",
                      "Usage: vesk info [-f FORMAT] [--with-file] FILE...\n\n"
                      "Loads the files and prints the one-line header of every data set: key code,\n"
                      "location, species, pith, sapwood rings, waldkante, length, first and last year.\n\n"
                      "  -f FORMAT  read every file in this format (number or short name, see\n"
                      "             vesk formats); without it each file is read in the format its\n"
                      "             content shows (named on stderr where the extension names\n"
                      "             another), else in the one its extension names, else as\n"
                      "             Heidelberg\n"
                      "  --with-file  print the file name and a tab before each line\n\n"
                      "A file that gives no data set is named on stderr and the exit code is 1.\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_info});

}  // namespace
}  // namespace vesk::cli
