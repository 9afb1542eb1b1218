// `vesk chrono`: builds a chronology from sample files, or implements them into a chronology.
#include <cstdio>

#include "CliCommand.h"
#include "CliLoad.h"
#include "CliOptions.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKChronoMath.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::cli {
namespace {

int run_chrono(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"-f", "-t", "-o", "--key"}), {"--yes"});
  parsed.SetGroupOptions({"-s", "-c"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  const auto samples = parsed.Group("-s");
  const auto chronos = parsed.Group("-c");
  if (!parsed.Positional().empty()) return CliError("unexpected argument " + parsed.Positional()[0] + " (sample files follow -s)");
  if (samples.empty()) return CliError("chrono needs sample files (-s FILE...)");
  if (parsed.Has("-c") && chronos.empty()) return CliError("-c needs a chronology file");
  if (!parsed.Has("-o")) return CliError("chrono needs an output file (-o FILE)");
  int32_t from = 0, to = 1;
  if (parsed.Has("-f") && (from = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  if (parsed.Has("-t") && (to = CliFormat(parsed.Value("-t"), "-t")) == 0) return kExitBadInput;
  if (!FormatHas(*FindFileFormat(to), flSaveGrouped))
    return CliError(std::string("format ") + FindFileFormat(to)->Name + " cannot save grouped files");

  TDataStack sampleStack, chronoStack;
  sampleStack.Name = "Samples";
  chronoStack.Name = "Chronologies";
  if (!CliLoadFiles(samples, from, sampleStack)) return CliError("no chronology was built");
  if (!chronos.empty() && !CliLoadFiles(chronos, from, chronoStack)) return CliError("no chronology was built");

  const bool yes = parsed.Has("--yes");
  TConsoleDialog dialog;
  dialog.AssumeYes = yes;
  TUserDialogScope scope(&dialog);
  if (parsed.Has("--key")) {
    const std::string key = parsed.Value("--key");
    SetChronoHeaderEditor([key](TDataSet& ds) { SetHeaderValue(ds.Header, "KeyCode", key); });
  }
  TIntegerArray sampleIndices;
  SelectedIndices(&sampleStack, sampleIndices);
  TOperationResult result;
  const bool built = RunChronoJob(sampleStack, sampleIndices, chronos.empty() ? nullptr : &chronoStack, result,
                                  nullptr, false, -1);
  SetChronoHeaderEditor(nullptr);
  if (!built || !result.DataStack1 || result.DataStack1->DataSets.empty()) return CliError("no chronology was built");

  std::string out = WithDefaultExtension(parsed.Value("-o"), to);
  if (!yes && file_exists(out)) return CliError(out + " exists; give --yes to overwrite it");
  bool yesToAll = true;
  if (SaveGrouped(out, result.DataStack1.get(), false, to, yesToAll) == 0) return CliError("could not write " + out);
  return kExitOk;
}

TCliRegistration reg({"chrono", "build a chronology from sample files",
                      std::string("Usage: vesk chrono [-f FORMAT] -s FILE... [-c CHRONO...] -o OUT [-t FORMAT]\n"
                                  "                   [--key CODE] [--yes] [options]\n\n"
                                  "Builds a new chronology from every data set of the sample files, or, with -c,\n"
                                  "implements the samples into each chronology of the given files, and writes the\n"
                                  "result into OUT.\n"
                                  "  -s FILE...   sample files\n"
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
