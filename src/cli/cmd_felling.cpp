// `vesk felling`: felling dates from sapwood, for a group of timbers, for one timber, and the
// sapwood models themselves.
#include <cstdio>

#include "CliCommand.h"
#include "CliLoad.h"
#include "CliOptions.h"
#include "base/Text.h"
#include "math/FellingDate.h"
#include "settings/VESKOptions.h"

namespace vesk::cli {
namespace {

// Warnings go to stderr, so stdout holds only the tab-separated table.
void warn(const std::string& text) { std::fprintf(stderr, "vesk: warning: %s\n", text.c_str()); }

// Cells are joined with tabs on one line.
void print_row(const std::vector<std::string>& cells) { std::printf("%s\n", join(cells, "\t").c_str()); }

// Prints one row per sapwood data set and density function. An empty onlyDataSet means all data
// sets, and the name match ignores case. A set onlyDensity keeps only that distribution.
int run_models(const std::string& onlyDataSet, const std::optional<TSapwoodDensity>& onlyDensity, double credMass) {
  print_row({"dataset", "densfun", "param1", "param2", "hdi_lower", "hdi_upper", "n", "min", "max", "region"});
  for (const TSapwoodDataSet& data : SapwoodDataSets()) {
    if (!onlyDataSet.empty() && !iequals(onlyDataSet, data.Name)) continue;
    for (int32_t d = 0; d < kSapwoodDensityCount; ++d) {
      const auto density = static_cast<TSapwoodDensity>(d);
      if (onlyDensity && *onlyDensity != density) continue;
      const TSapwoodModel m = SapwoodModel(data, density);
      // The interval uses the requested credible mass. If it is not valid, both bounds print as NA
      // while the fitted parameters still print.
      const TDensityInterval own = SapwoodModelInterval(m, credMass);
      print_row({data.Name, SapwoodDensityName(density), sformat("%.10g", m.Param1), sformat("%.10g", m.Param2),
                 own.Valid ? std::to_string(own.Lower) : "NA", own.Valid ? std::to_string(own.Upper) : "NA",
                 std::to_string(data.Trees()), std::to_string(data.MinRings()), std::to_string(data.MaxRings()),
                 data.Region});
    }
  }
  return kExitOk;
}

// Requires --interval of 0 or more and a --last year. The result is a header row and one data row,
// with a model warning going to stderr.
int run_interval(const TCliArgs& parsed, const TSapwoodModel& model, double credMass) {
  const auto rings = parse_int32(parsed.Value("--interval"));
  if (!rings || *rings < 0) return CliError("--interval needs a number of sapwood rings (0 or more)");
  if (!parsed.Has("--last")) return CliError("--interval needs the year of the last ring (--last YEAR)");
  const auto last = parse_int32(parsed.Value("--last"));
  if (!last) return CliError("--last needs a year, not '" + parsed.Value("--last") + "'");
  // SapwoodInterval combines the model, the number of sapwood rings, the last ring's year and the
  // credible mass into lower and upper years with probability P.
  const TSapwoodInterval r = SapwoodInterval(model, *rings, *last, credMass);
  if (!r.Warning.empty()) warn(r.Warning);
  print_row({"lower", "upper", "p"});
  // The header and an NA row are printed even when there is no interval, so the table shape stays
  // fixed. The command then exits with r.Error.
  if (!r.Interval.Valid) {
    print_row({"NA", "NA", "NA"});
    return CliError(r.Error);
  }
  print_row({std::to_string(r.Interval.Lower), std::to_string(r.Interval.Upper), ProbabilityText(r.Interval.P)});
  return kExitOk;
}

// Loads every file into one stack and treats each dated series as a timber of one group.
int run_group(const TCliArgs& parsed, const TSapwoodModel& model, double credMass) {
  if (parsed.Positional().empty()) return CliError("felling needs series files (or --interval, or --models)");
  int32_t format = 0;
  if (parsed.Has("-f") && (format = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  TDataStack stack;
  // A failed file does not stop the group. loaded only sets the exit code at the end.
  const bool loaded = CliLoadFiles(parsed.Positional(), format, stack);
  std::vector<const TDataSet*> sets;
  // The pointers refer into stack, which lives until the function returns.
  for (PDataSet ds : stack.DataSets) sets.push_back(ds);
  std::vector<std::string> warnings;
  // Series that cannot be used, such as undated ones, are left out of group and reported through
  // warnings.
  const std::vector<TFellingSeries> group = FellingSeriesOfSets(sets, warnings);
  for (const std::string& w : warnings) warn(w);
  // If every series was left out there is nothing to combine, so this is an error even when all
  // files loaded.
  if (group.empty()) return CliError("no dated series to find a felling date for");
  const TFellingResult result = CombineFellingDates(group, model, credMass);
  for (const TFellingSeriesResult& s : result.Series)
    if (!s.Warning.empty()) warn(s.Warning);
  // The per-timber table comes first, then the summary lines of the combined result.
  for (const auto& row : FellingTableRows(group, result)) print_row(row);
  for (const std::string& line : FellingSummaryLines(result)) std::printf("%s\n", line.c_str());
  return loaded ? kExitOk : kExitBadInput;
}

// Settings are read only after ApplyCommonOptions, so overrides given with the common options are
// already in them.
int run_felling(const std::vector<std::string>& args) {
  TCliArgs parsed(WithCommonOptions({"--model", "--densfun", "--cred-mass", "--interval", "--last", "-f"}),
                  {"--models"});
  if (!parsed.Parse(args)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  const TFellingOptions& settings = Preferences().Felling;

  // --model and --densfun fall back to the Felling settings when absent.
  const std::string dataSet = parsed.Value("--model", settings.SapwoodModel);
  const std::string density = parsed.Value("--densfun", settings.DensityFunction);
  double credMass = settings.CredibleMass;
  // A given --cred-mass must pass ValidCredibleMass. Without it the setting is checked the same
  // way, with a message naming the setting instead.
  if (parsed.Has("--cred-mass")) {
    const auto v = parse_double(parsed.Value("--cred-mass"));
    if (!v || !ValidCredibleMass(*v))
      return CliError("--cred-mass needs a number between 0 and 1, not '" + parsed.Value("--cred-mass") + "'");
    credMass = *v;
  } else if (!ValidCredibleMass(credMass)) {
    return CliError("the setting Felling.CredibleMass must lie between 0 and 1");
  }

  // --models only lists the fitted models and ignores --interval and --last. The data set name is
  // checked only when --model was given, because otherwise all data sets are listed.
  if (parsed.Has("--models")) {
    if (parsed.Has("--model") && !FindSapwoodDataSet(dataSet))
      return CliError("unknown sapwood data set '" + dataSet + "'");
    std::optional<TSapwoodDensity> only;
    // only is assigned inside the condition, so it holds the parsed distribution only when
    // --densfun was given and recognised.
    if (parsed.Has("--densfun") && !(only = ParseSapwoodDensity(density)))
      return CliError("unknown distribution '" + density + "' for --densfun (lognormal, normal, weibull or gamma)");
    if (!parsed.Positional().empty()) return CliError("--models takes no files");
    return run_models(parsed.Has("--model") ? dataSet : std::string(), only, credMass);
  }

  TSapwoodModel model;
  // NamedSapwoodModel fills error when the data set or distribution name is unknown. The hint to
  // --models is appended to that message.
  if (!NamedSapwoodModel(dataSet, density, model, error)) return CliError(error + " See vesk felling --models.");
  if (parsed.Has("--interval")) {
    if (!parsed.Positional().empty()) return CliError("--interval takes no files");
    return run_interval(parsed, model, credMass);
  }
  // --last without --interval is refused instead of being ignored by the group run.
  if (parsed.Has("--last")) return CliError("--last belongs to --interval");
  return run_group(parsed, model, credMass);
}

// Registers the command with its usage text, followed by the common-options help.
TCliRegistration reg(
    {"felling", "felling dates from sapwood, for one timber or a group",
     std::string(
         "Usage: vesk felling [--model NAME] [--densfun D] [--cred-mass M] [-f FORMAT] FILE...\n"
         "       vesk felling --interval N --last YEAR [--model NAME] [--densfun D] [--cred-mass M]\n"
         "       vesk felling --models [--model NAME] [--densfun D] [--cred-mass M]\n\n"
         "Estimates when the trees were felled from the sapwood rings left on the timbers,\n"
         "with a distribution fitted to published counts of sapwood rings.\n\n"
         "With files: every dated series of the files is one timber of a group felled\n"
         "together. Its header gives the last ring (DateEnd), the sapwood rings counted\n"
         "(SapWoodRings; absent: none counted) and the waney edge (WaldKante WKE, WKL or\n"
         "WKX). Prints a tab-separated table with the columns series, last, n_sapwood,\n"
         "waneyedge, lower, upper (each timber's own interval) and agr_index (its agreement\n"
         "with the group, in %), then the lines felling.lower, felling.upper, p (the\n"
         "probability of that interval), A_model (the group's agreement; below A_c = 60 %\n"
         "the timbers hardly share one felling date) and the result as a sentence: a range,\n"
         "an exact date, an earliest possible date (no sapwood anywhere), multiple felling\n"
         "dates (waney edges that disagree) or that the series cannot be combined.\n\n"
         "  --model NAME     sapwood data set (see --models; default: the setting\n"
         "                   Felling.SapwoodModel, Hollstein_1980)\n"
         "  --densfun D      distribution fitted to it: lognormal (default), normal,\n"
         "                   weibull or gamma (setting Felling.DensityFunction)\n"
         "  --cred-mass M    probability the intervals hold, between 0 and 1 (default\n"
         "                   0.954, setting Felling.CredibleMass)\n"
         "  -f FORMAT        read every file in this format (default: by content, else by\n"
         "                   extension, else Heidelberg)\n"
         "  --interval N     the interval of one timber with N sapwood rings whose last\n"
         "                   ring grew in --last YEAR: prints lower, upper and p\n"
         "  --models         the data sets with the fitted parameters of each distribution\n"
         "                   (lognormal: meanlog, sdlog; normal: mean, sd; weibull: shape,\n"
         "                   scale; gamma: shape, rate), their own interval of sapwood rings,\n"
         "                   the number of trees and the fewest and most rings observed\n\n"
         "A count beyond the most sapwood rings of the data set is warned about on stderr; a\n"
         "count the model gives almost no probability has no interval (NA). Undated series\n"
         "are left out with a warning. Exit code 1 when a file gave no data set or the\n"
         "interval of --interval could not be computed.\n\n") +
         kCommonOptionsHelp,
     run_felling});

}  // namespace
}  // namespace vesk::cli
