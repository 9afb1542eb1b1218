// `vesk crossdate`: cross-dates sample series against reference series and prints the report.
#include <cstdio>

#include "CliCommand.h"
#include "CliLoad.h"
#include "CliOptions.h"
#include "math/VESKCrossDateMath.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {
namespace {

int run_crossdate(const std::vector<std::string>& args) {
  // Neither format option is required, and no flags are declared.
  TCliArgs parsed(WithCommonOptions({"--sample-format", "--reference-format", "--engine"}), {});
  // -s and -r collect the file names that follow them into groups. Any name left as positional
  // stood before both groups and is refused.
  parsed.SetGroupOptions({"-s", "-r"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  if (!parsed.Positional().empty())
    return CliError("unexpected argument '" + parsed.Positional()[0] + "' (samples follow -s, references -r)");
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);

  // fast is used unless --engine names reference. Any other name is refused before anything is
  // loaded.
  TCrossDateEngine engine = cdeFast;
  if (parsed.Has("--engine")) {
    const std::string name = parsed.Value("--engine");
    if (name == "reference")
      engine = cdeReference;
    else if (name != "fast")
      return CliError("unknown engine '" + name + "' for --engine (reference or fast)");
  }
  // The engine is set for the whole process before RunCrossDateJob runs.
  SetCrossDateEngine(engine);

  // 0 leaves each file's format to CliLoadFiles. A non-zero value forces that format for the whole
  // group.
  int32_t sampleFormat = 0, referenceFormat = 0;
  if (parsed.Has("--sample-format") &&
      (sampleFormat = CliFormat(parsed.Value("--sample-format"), "--sample-format")) == 0)
    return kExitBadInput;
  if (parsed.Has("--reference-format") &&
      (referenceFormat = CliFormat(parsed.Value("--reference-format"), "--reference-format")) == 0)
    return kExitBadInput;

  const std::vector<std::string> sampleFiles = parsed.Group("-s");
  const std::vector<std::string> referenceFiles = parsed.Group("-r");
  if (sampleFiles.empty()) return CliError("crossdate needs sample files after -s");
  if (referenceFiles.empty()) return CliError("crossdate needs reference files after -r");

  TDataStack samples, references;
  // Each stack is tagged with its role before loading.
  samples.StackType = dsttSamples;
  references.StackType = dsttReferences;
  // The reference load comes before "&& ok", so it runs even when a sample file failed. ok records
  // a failure in either group for the exit code without stopping the job.
  bool ok = CliLoadFiles(sampleFiles, sampleFormat, samples);
  ok = CliLoadFiles(referenceFiles, referenceFormat, references) && ok;
  // A group can load partly and still go on. Only a group with no data set at all stops the
  // command.
  if (samples.DataSets.empty()) return CliError("no sample data set was loaded");
  if (references.DataSets.empty()) return CliError("no reference data set was loaded");

  // The index lists hold every data set of each stack, so every sample is compared with every
  // reference.
  TIntegerArray sampleIndices, referenceIndices;
  for (int32_t i = 0; i < samples.DataSets.Count(); ++i) sampleIndices.push_back(i);
  for (int32_t i = 0; i < references.DataSets.Count(); ++i) referenceIndices.push_back(i);

  PAllCrossDateResults results = nullptr;
  TOperationResult op;
  // results is filled by RunCrossDateJob and op receives the report.
  if (!RunCrossDateJob(&samples, sampleIndices, &references, referenceIndices, results, op))
    return CliError("nothing to cross-date");
  // The result structure is freed at once; only the report text held in op is used afterwards.
  FreeCrossDateResults(results);
  // Text1 can be null; in that case nothing is printed.
  if (op.Text1)
    for (const std::string& line : op.Text1->Lines) std::printf("%s\n", line.c_str());
  // A file that failed to load still gives exit code kExitBadInput even though the report was
  // printed.
  return ok ? kExitOk : kExitBadInput;
}

TCliRegistration reg(
    {"crossdate", "cross-date sample series against reference series",
     std::string("Usage: vesk crossdate [--sample-format F] [--reference-format F] [--engine E]\n"
                 "                      -s FILE... -r FILE...\n\n"
                 "Loads the sample files into a sample stack and the reference files into a\n"
                 "reference stack, compares every sample with every reference by the cross-date\n"
                 "settings (section Crossdate: mode, grouping, sorting, overlaps, thresholds,\n"
                 "output columns) and prints the cross-date report.\n\n"
                 "  --sample-format F     read the sample files in format F (number or short name,\n"
                 "                        see vesk formats); without it by the file extension,\n"
                 "                        Heidelberg where it names none\n"
                 "  --reference-format F  the same for the reference files\n"
                 "  --engine E            fast (the default) or reference: the straightforward\n"
                 "                        computation of every measure at every position; both\n"
                 "                        give the same report\n\n"
                 "Example: vesk crossdate -s tree.fh -r chrono.fh --set Crossdate.MinLeftOverlap=20\n"
                 "With --set Crossdate.DatingOutput=1 nothing is printed. A file that gives no data\n"
                 "set is named on stderr and the exit code is 1.\n\n") +
         kCommonOptionsHelp,
     run_crossdate});

}  // namespace
}  // namespace vesk::cli
