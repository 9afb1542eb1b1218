// `vesk convert`: series files into another format, grouped, separate or appended.
#include <cstdio>

#include "CliCommand.h"
#include "CliOptions.h"
#include "CliLoad.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {
namespace {

// The files save separate and save grouped would write for the stack.
std::vector<std::string> Targets(const std::string& base, bool split) {
  // With split false the stack goes to the one named file. With split true the extension is cut
  // off and two names are built: if extract_file_ext gives ".x" for "out.x", the result is
  // out_DATA.x and out_HEADER.x. These are the names checked for existing files before save
  // grouped writes.
  if (!split) return {base};
  std::string ext = extract_file_ext(base);
  std::string stem = base.substr(0, base.size() - ext.size());
  return {stem + "_DATA" + ext, stem + "_HEADER" + ext};
}

int run_convert(const std::vector<std::string>& args) {
  // The first list names the options that take a value, the second the bare flags.
  // WithCommonOptions adds the options every command shares, and ApplyCommonOptions acts on them
  // after parsing.
  TCliArgs parsed(WithCommonOptions({"-f", "-t", "-o", "--separate", "--append"}), {"--yes"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  const auto& files = parsed.Positional();
  if (files.empty()) return CliError("convert needs at least one file");
  if (!parsed.Has("-t")) return CliError("convert needs a target format (-t FORMAT)");
  // Each Has adds 0 or 1, so modes counts the output modes given. Exactly one must be present,
  // which is why the mode tests below can fall through to --append without checking for it.
  int modes = parsed.Has("-o") + parsed.Has("--separate") + parsed.Has("--append");
  if (modes != 1) return CliError("convert needs exactly one of -o FILE, --separate DIR and --append FILE");
  // from stays 0 when -f is absent, and 0 is what CliLoadFiles receives as "no forced format". A 0
  // from CliFormat means the name was not accepted, so the command returns kExitBadInput without
  // printing another message here.
  int32_t from = 0, to = CliFormat(parsed.Value("-t"), "-t");
  if (to == 0) return kExitBadInput;
  if (parsed.Has("-f") && (from = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  const TFileFormat& target = *FindFileFormat(to);
  // The output mode chosen above decides which capability of the target format is required.
  const TFormatList list = parsed.Has("-o") ? flSaveGrouped : parsed.Has("--separate") ? flSaveSeparate : flAppend;
  // action is indexed by the TFormatList value, so its entries must stay in the order of that
  // enum's values.
  static const char* const action[] = {"", "save separate files", "save grouped files", "append to files"};
  if (!FormatHas(target, list)) return CliError(std::string("format ") + target.Name + " cannot " + action[list]);

  TDataStack stack;
  // Any failed load refuses the whole conversion here, unlike crossdate, which goes on with what
  // loaded.
  if (!CliLoadFiles(files, from, stack)) return CliError("nothing was converted");
  // Duplicate key codes are refused before anything is written, because separate file names and
  // append replacement both go by key code.
  std::string message = DuplicateKeycodeMessage(&stack);
  if (!message.empty()) return CliError(message);

  // Without --yes, existing targets are refused before saving. With it, AssumeYes answers the save
  // routines' questions, and yesToAll starts out true.
  const bool yes = parsed.Has("--yes");
  TConsoleDialog dialog;
  dialog.AssumeYes = yes;
  TUserDialogScope scope(&dialog);
  bool yesToAll = yes;
  // Only target format 23 with the AccessSplitHeaderData preference set writes the two files that
  // Targets names.
  const bool split = to == 23 && Preferences().FileFormat.AccessSplitHeaderData;

  if (parsed.Has("-o")) {
    std::string out = parsed.Value("-o");
    // "-" skips the file checks and writes into an in-memory writer, passed as both writer
    // arguments, and then copies its bytes to stdout.
    if (out == "-") {
      TStringTextWriter writer;
      // A count of 0 is an error only when there were data sets. For example, 3 data sets and 0
      // written fails, but an empty stack prints nothing and succeeds.
      if (WriteGrouped(writer, writer, &stack, true, to, "-") == 0 && stack.DataSets.Count() > 0)
        return CliError(std::string("no data set could be written as ") + target.Name);
      std::fwrite(writer.Bytes().data(), 1, writer.Bytes().size(), stdout);
      return kExitOk;
    }
    // The extension is settled first, so the existence check and the save both use the same final
    // name.
    out = WithDefaultExtension(out, to);
    // Every target is checked before any save starts, so without --yes one existing file stops the
    // command before anything is written.
    for (const auto& t : Targets(out, split))
      if (!yes && file_exists(t)) return CliError(t + " exists; give --yes to overwrite it");
    // SaveGrouped's result is used as a count, and 0 means the file was not written.
    if (SaveGrouped(out, &stack, true, to, yesToAll) == 0) return CliError("could not write " + out);
    return kExitOk;
  }

  if (parsed.Has("--separate")) {
    std::string dir = parsed.Value("--separate");
    // The folder must already exist; it is not created.
    if (!directory_exists(dir)) return CliError("folder " + dir + " does not exist");
    // Every data set's names are checked before SaveSeparate runs, so one clash leaves the folder
    // untouched.
    for (PDataSet ds : stack.DataSets)
      for (const auto& t : SeparateFileNames(dir, ds->Keycode, to))
        if (!yes && file_exists(t)) return CliError(t + " exists; give --yes to overwrite it");
    int32_t written = SaveSeparate(dir, &stack, true, to, yesToAll);
    // A partial save is an error. For example, 5 data sets with 3 written reports "wrote 3 of 5
    // files" and a failing exit.
    if (written < stack.DataSets.Count())
      return CliError(sformat("wrote %d of %d files", written, stack.DataSets.Count()));
    return kExitOk;
  }

  std::string file = parsed.Value("--append");
  // The default extension is added only when the name as given does not exist. An existing file
  // named without an extension is therefore appended to unchanged.
  if (!file_exists(file)) file = WithDefaultExtension(file, to);
  if (AppendStack(file, &stack, true, to) == 0) return CliError("nothing was appended to " + file);
  return kExitOk;
}

// The registration object is built at static initialisation, which makes run_convert reachable
// under the name convert. The help text is the usage and common-options help.
TCliRegistration reg({"convert", "convert series files into another format",
                      "Usage: vesk convert [-f FORMAT] -t FORMAT (-o FILE | --separate DIR | --append FILE)\n"
                      "                    [--yes] FILE...\n\n"
                      "Loads the files like vesk info, then writes all their data sets in the target\n"
                      "format:\n"
                      "  -o FILE         all data sets into one file; a name without extension gets the\n"
                      "                  format's default one; -o - writes the file's bytes to stdout\n"
                      "  --separate DIR  one file per data set in the folder, named after its key code\n"
                      "                  plus the default extension; the characters / \\ : * ? \" < > |\n"
                      "                  and control characters of a key code become _, and a key code\n"
                      "                  made of points only becomes as many _, so no file lands\n"
                      "                  outside the folder\n"
                      "  --append FILE   merge into an existing file: a data set of the same key code is\n"
                      "                  replaced, new ones are added at the end\n"
                      "  -f FORMAT       format of the input files (default: by extension, else\n"
                      "                  Heidelberg)\n"
                      "  -t FORMAT       target format (number or short name, see vesk formats)\n"
                      "  --yes           overwrite existing files (without it an existing target is\n"
                      "                  refused)\n\n"
                      "Refused when the target format cannot save that way, when a file gives no data\n"
                      "set, and when key codes are duplicated.\n\n" +
                          std::string(kCommonOptionsHelp),
                      run_convert});

}  // namespace
}  // namespace vesk::cli
