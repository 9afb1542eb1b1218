// `vesk chrono`: builds a chronology from sample files, or implements them into a chronology.
#include <cstdio>
#include <filesystem>
#include <map>

#include "CliCommand.h"
#include "CliLoad.h"
#include "CliOptions.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKChronoMath.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::cli {
namespace {

// Characters of the key code field of the formats that have one; 0 for no limit.
size_t KeycodeWidth(int32_t format) {
  // The numbers are registry format numbers as -t gives them; any format not listed leaves key
  // codes uncut.
  switch (format) {
    case 2: return 8;   // Tucson ring widths
    case 3: return 6;   // Tucson chronologies
    case 6:
    case 7: return 5;   // Hemmenhofen
    case 12:
    case 13: return 4;  // Hohenheim
    case 10:            // Goettingen
    case 15: return 8;  // V-Format
    default: return 0;
  }
}

// The first `width` characters of a UTF-8 text (all of it for width 0).
std::string FirstCharacters(const std::string& text, size_t width) {
  if (width == 0) return text;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == width) return text.substr(0, i);
  return text;
}

// One chronology per file, each from all the file's series, keyed by the file's name; all of
// them into one output file (a library to cross-date samples against).
int run_chrono_each(const std::vector<std::string>& files, int32_t from, int32_t to, const std::string& out,
                    bool yes) {
  // Checked before any file is read, so an existing output ends the command before any building
  // work is done.
  if (!yes && file_exists(out)) return CliError(out + " exists; give --yes to overwrite it");
  const size_t width = KeycodeWidth(to);
  TDataStack library;
  library.Name = "Chronologies";
  // Upper-cased keys catch codes that differ only in case; such a clash is reported, but both
  // chronologies stay in the library.
  std::map<std::string, std::string> fileOfKey;  // upper-case key code -> first file
  TConsoleDialog dialog;
  dialog.AssumeYes = yes;
  TUserDialogScope scope(&dialog);
  bool ok = true;
  const bool read = CliForEachFile(files, from, [&](const std::string& file, TDataStack& stack) {
    if (stack.DataSets.empty()) return;  // named on stderr already
    const std::string name = std::filesystem::path(file).stem().string();
    const std::string key = FirstCharacters(name, width);
    // The editor stamps the file's key code on the chronology being built. Because it captures key
    // by reference, it is cleared right after the build, while key is still in scope.
    SetChronoHeaderEditor([&key](TDataSet& ds) { SetHeaderValue(ds.Header, "KeyCode", key); });
    TIntegerArray indices;
    SelectedIndices(&stack, indices);
    // Built from the indices SelectedIndices gives for this file's stack, and appended to library.
    const bool built = BuildChronology(stack, indices, nullptr, &library, false, -1);
    SetChronoHeaderEditor(nullptr);
    if (!built) {
      std::fprintf(stderr, "vesk: %s: no chronology was built\n", file.c_str());
      ok = false;
      return;
    }
    const auto [at, added] = fileOfKey.emplace(upper(key), file);
    // When the file name was longer than the format's key code field, the message adds that the
    // cut made the keys collide.
    if (!added)
      std::fprintf(stderr, "vesk: %s: key code %s is already that of %s%s\n", file.c_str(), key.c_str(),
                   at->second.c_str(),
                   key.size() < name.size() ? sformat(" (%s keeps %zu characters)", FindFileFormat(to)->Name, width).c_str()
                                            : "");
  });
  // A file that could not be read, or built nothing, makes the exit code kExitBadInput, even
  // though OUT is still written from the rest.
  ok = ok && read;
  if (library.DataSets.empty()) return CliError("no chronology was built");
  bool yesToAll = true;
  // A return of 0 from SaveGrouped is taken to mean that nothing was written.
  if (SaveGrouped(out, &library, false, to, yesToAll) == 0) return CliError("could not write " + out);
  return ok ? kExitOk : kExitBadInput;
}

int run_chrono(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"-f", "-t", "-o", "--key"}), {"--yes", "--each"});
  // Files after -s go to the sample group and files after -c to the chronology group, each until
  // the next option.
  parsed.SetGroupOptions({"-s", "-c"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  auto samples = parsed.Group("-s");
  const auto chronos = parsed.Group("-c");
  const bool each = parsed.Has("--each");
  if (each) {
    // With --each, plain arguments are sample files too; without it they are rejected, because
    // samples must follow -s.
    samples.insert(samples.end(), parsed.Positional().begin(), parsed.Positional().end());
    if (parsed.Has("-c")) return CliError("--each builds new chronologies; it takes no -c");
    if (parsed.Has("--key")) return CliError("--each names each chronology after its file; it takes no --key");
  } else if (!parsed.Positional().empty()) {
    return CliError("unexpected argument " + parsed.Positional()[0] + " (sample files follow -s)");
  }
  if (samples.empty()) return CliError("chrono needs sample files (-s FILE...)");
  if (parsed.Has("-c") && chronos.empty()) return CliError("-c needs a chronology file");
  if (!parsed.Has("-o")) return CliError("chrono needs an output file (-o FILE)");
  // A from of 0 lets each file's format be chosen by content or extension; to defaults to registry
  // number 1.
  int32_t from = 0, to = 1;
  if (parsed.Has("-f") && (from = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  if (parsed.Has("-t") && (to = CliFormat(parsed.Value("-t"), "-t")) == 0) return kExitBadInput;
  // Checked before loading, so an output format that cannot save grouped files fails before any
  // reading.
  if (!FormatHas(*FindFileFormat(to), flSaveGrouped))
    return CliError(std::string("format ") + FindFileFormat(to)->Name + " cannot save grouped files");
  if (each) return run_chrono_each(samples, from, to, WithDefaultExtension(parsed.Value("-o"), to), parsed.Has("--yes"));

  TDataStack sampleStack, chronoStack;
  sampleStack.Name = "Samples";
  chronoStack.Name = "Chronologies";
  // Any file that yields no data set aborts the whole build, unlike --each, which goes on with the
  // other files.
  if (!CliLoadFiles(samples, from, sampleStack)) return CliError("no chronology was built");
  if (!chronos.empty() && !CliLoadFiles(chronos, from, chronoStack)) return CliError("no chronology was built");

  const bool yes = parsed.Has("--yes");
  TConsoleDialog dialog;
  dialog.AssumeYes = yes;
  TUserDialogScope scope(&dialog);
  if (parsed.Has("--key")) {
    const std::string key = parsed.Value("--key");
    // The editor captures key by value and is installed only for this job; it is removed right
    // after RunChronoJob.
    SetChronoHeaderEditor([key](TDataSet& ds) { SetHeaderValue(ds.Header, "KeyCode", key); });
  }
  TIntegerArray sampleIndices;
  SelectedIndices(&sampleStack, sampleIndices);
  TOperationResult result;
  // A null chronology stack builds a new chronology; otherwise the samples are implemented into
  // the loaded chronologies.
  const bool built = RunChronoJob(sampleStack, sampleIndices, chronos.empty() ? nullptr : &chronoStack, result,
                                  nullptr, false, -1);
  SetChronoHeaderEditor(nullptr);
  if (!built || !result.DataStack1 || result.DataStack1->DataSets.empty()) return CliError("no chronology was built");

  std::string out = WithDefaultExtension(parsed.Value("-o"), to);
  // Unlike the --each path, this overwrite check comes after building.
  if (!yes && file_exists(out)) return CliError(out + " exists; give --yes to overwrite it");
  bool yesToAll = true;
  if (SaveGrouped(out, result.DataStack1.get(), false, to, yesToAll) == 0) return CliError("could not write " + out);
  return kExitOk;
}

// Constructed during static initialisation, which registers the command before main() dispatches.
TCliRegistration reg({"chrono", "build a chronology from sample files",
                      std::string("Usage: vesk chrono [-f FORMAT] -s FILE... [-c CHRONO...] -o OUT [-t FORMAT]\n"
                                  "                   [--key CODE] [--yes] [options]\n"
                                  "       vesk chrono --each [-f FORMAT] -o OUT [-t FORMAT] [--yes] FILE...\n\n"
                                  "Builds a new chronology from every data set of the sample files, or, with -c,\n"
                                  "implements the samples into each chronology of the given files, and writes the\n"
                                  "result into OUT. With --each, every file gives a chronology of its own, whose\n"
                                  "key code is the file's name without extension (cut to the key code field of\n"
                                  "the output format), and OUT holds them all: a library to cross-date against\n"
                                  "(vesk crossdate -s SAMPLE -r OUT --set Crossdate.ResultGrouping=2).\n"
                                  "  -s FILE...   sample files\n"
                                  "  --each       one chronology per file (files after -s or as plain arguments)\n"
                                  "  -c FILE...   chronologies to implement the samples into\n"
                                  "  -o OUT       output file (a name without extension gets the format's one)\n"
                                  "  -f FORMAT    format of the input files (default: by extension, else Heidelberg)\n"
                                  "  -t FORMAT    format of the output (default: Heidelberg)\n"
                                  "  --key CODE   key code of the new chronology (default: that of the first sample,\n"
                                  "               or of the chronology)\n"
                                  "  --yes        overwrite an existing output file\n"
                                  "The Chrono settings decide the signature mode, the overlap mode and whether half\n"
                                  "chronologies stay half chronologies, e.g. --set Chrono.OverlapMode=1.\n") +
                          kCommonOptionsHelp,
                      run_chrono});

}  // namespace
}  // namespace vesk::cli
