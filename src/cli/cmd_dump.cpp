// `vesk dump`: the data sets of the files as Heidelberg text.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "CliLoad.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"

namespace vesk::cli {
namespace {

int run_dump(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"-f"}), {});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  // The files are required as positional arguments.
  if (parsed.Positional().empty()) return CliError("dump needs at least one file");
  int32_t format = 0;
  // format stays 0 without -f, which leaves each file's format to CliForEachFile.
  if (parsed.Has("-f") && (format = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  // The callback runs once per loaded file with that file's stack; the file name is not used. ok
  // is false when any file gave no data set, but the other files are still printed.
  bool ok = CliForEachFile(parsed.Positional(), format, [](const std::string&, TDataStack& stack) {
    for (PDataSet ds : stack.DataSets) {
      // Each data set gets its own writer, so its text is written out before the next one is
      // built.
      TStringTextWriter out;
      WriteHeidelbergHeader(out, *ds, false);
      WriteHeidelbergData(out, *ds, false, false);
      // CRLF line ends from the Heidelberg writer are turned into LF for the printed text.
      std::string text = replace_all(out.Text(), "\r\n", "\n");
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  });
  return ok ? kExitOk : kExitBadInput;
}

TCliRegistration reg({"dump", "print the data sets of series files as Heidelberg text",
                      "Usage: vesk dump [-f FORMAT] FILE...\n\n"
                      "Loads the files like vesk info and prints every data set in the Heidelberg\n"
                      "layout with one value per line (header lines, data line, values with their\n"
                      "flags and comments), UTF-8 text with LF line ends.\n\n"
                      "  -f FORMAT  read every file in this format (number or short name)\n\n"
                      "A file that gives no data set is named on stderr and the exit code is 1.\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_dump});

}  // namespace
}  // namespace vesk::cli
