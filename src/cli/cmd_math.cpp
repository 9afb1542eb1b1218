// `vesk math`: the operation catalogue on series files.
#include <cstdio>

#include "CliCommand.h"
#include "CliLoad.h"
#include "CliOptions.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKCofechaMath.h"
#include "math/VESKMathFunctions.h"

namespace vesk::cli {
namespace {

// %.10g keeps up to ten significant digits and drops trailing zeros, so 2.5 prints as "2.5" and
// 0.000000000001 as "1e-12".
std::string FormatNumber(double v) {
  std::string s = sformat("%.10g", v);
  return s;
}

// "Param2 "Mirror value:" 0; List1 "Mirror mode:" 0 (Mean,Constant)"
std::string ParameterSummary(const TVESKMathFunctionParams& p) {
  // Builds one "; "-joined summary from the operation's numeric slots first, then its choice
  // slots; an operation whose block has none of these gives an empty string.
  std::vector<std::string> parts;
  // Numeric slots are reached as mpsParam1 + k - 1, so k = 3 maps to the third numeric slot; only
  // slots the block reports with Has are listed.
  for (int k = 1; k <= 10; ++k)
    if (p.Has(static_cast<TVESKMathParamSlot>(mpsParam1 + k - 1)))
      parts.push_back(sformat("Param%d \"%s\" %s", k, p.Param(k)->Caption.c_str(),
                              FormatNumber(p.Param(k)->PreValue).c_str()));
  // Only choice lists 1, 2, 3 and 10 are looked at, and List10 is mapped to its own slot rather
  // than to an offset from mpsList1.
  const std::pair<int, TVESKMathParamSlot> lists[] = {{1, mpsList1}, {2, mpsList2}, {3, mpsList3}, {10, mpsList10}};
  for (const auto& [k, slot] : lists)
    if (p.Has(slot)) {
      const auto* l = p.ListParam(k);
      // The number shown is the default choice index (PreIndex, counted from 0), followed by all
      // the choices in order.
      parts.push_back(sformat("List%d \"%s\" %d (%s)", k, l->Caption.c_str(), l->PreIndex,
                              join(SplitListChoices(l->List), ", ").c_str()));
    }
  return join(parts, "; ");
}

// Prints a header row, then one row for each catalogue index from 0 to MathFunctionCount - 1 that
// IsMathFunctionOffered accepts; entries it rejects are left out.
int ListCatalogue() {
  std::printf("MathID\tFormID\tCategory\tName\tSources/Destinations\tParameters\n");
  for (int32_t i = 0; i < MathFunctionCount; ++i) {
    auto e = GetMathFunction(i);
    if (!IsMathFunctionOffered(e)) continue;
    // Sources and destinations print as "1/2" style counts; an operation with no parameter block
    // gets an empty Parameters column.
    std::printf("%d\t%d\t%s\t%s\t%d/%d\t%s\n", e.MathID, e.FormID, e.Category.c_str(), e.Name.c_str(), e.Sources,
                e.Destinations, e.Params ? ParameterSummary(*e.Params).c_str() : "");
  }
  return kExitOk;
}

// "Param3=2.5" or "List1=1" / "List1=Constant" into the block; false with an error text.
bool SetParameter(TVESKMathFunctionParams& p, const std::string& text, bool list, std::string& error) {
  // The same parser serves --param (prefix Param, numeric value) and --list (prefix List, index or
  // choice text).
  const char* prefix = list ? "List" : "Param";
  // When there is no '=', substr(0, npos) takes the whole text as the name, and the check below
  // then rejects it.
  size_t eq = text.find('=');
  std::string name = trim(text.substr(0, eq));
  // The prefix test ignores case, so "param3=2.5" is accepted like "Param3=2.5".
  if (eq == std::string::npos || !istarts_with(name, prefix)) {
    error = sformat("%s needs %sN=VALUE, not '%s'", list ? "--list" : "--param", prefix, text.c_str());
    return false;
  }
  // k is the number after the prefix; "Param=1" or "ParamX=1" leaves k empty, which is then
  // reported as an unknown parameter.
  auto k = parse_int32(name.substr(std::string(prefix).size()));
  std::string value = trim(text.substr(eq + 1));
  if (!list) {
    // *k is only read once d is non-null, which needs k; the Has test refuses a slot that Param(k)
    // can return but this operation does not use.
    auto* d = k ? p.Param(*k) : nullptr;
    if (!d || !p.Has(static_cast<TVESKMathParamSlot>(mpsParam1 + *k - 1))) {
      error = "the operation has no parameter " + name;
      return false;
    }
    auto v = parse_double(value);
    if (!v) {
      error = "'" + value + "' is not a number for " + name;
      return false;
    }
    // Both the working value and the default shown to the operation are set to the given number.
    d->Value = d->PreValue = *v;
    return true;
  }
  // For a missing k the slot is set to mpsCount, but the !l test already short-circuits before Has
  // is called; k = 10 picks mpsList10, and other numbers are offset from mpsList1.
  auto* l = k ? p.ListParam(*k) : nullptr;
  TVESKMathParamSlot slot = !k ? mpsCount : *k == 10 ? mpsList10 : static_cast<TVESKMathParamSlot>(mpsList1 + *k - 1);
  if (!l || !p.Has(slot)) {
    error = "the operation has no choice parameter " + name;
    return false;
  }
  // A numeric value is taken as an index first; otherwise the text is matched against the choices
  // ignoring case, and the first match wins. For choices Mean and Constant, "1" and "constant"
  // both give 1, while "2" is refused as out of range.
  auto choices = SplitListChoices(l->List);
  auto index = parse_int32(value);
  for (size_t i = 0; !index && i < choices.size(); ++i)
    if (iequals(choices[i], value)) index = static_cast<int32_t>(i);
  if (!index || *index < 0 || *index >= static_cast<int32_t>(choices.size())) {
    error = "'" + value + "' is no choice of " + name + " (" + join(choices, ", ") + ")";
    return false;
  }
  // Sets both the chosen index and the default index, in the same way as for numeric parameters.
  l->Index = l->PreIndex = *index;
  return true;
}

// TableData is stored by column. The number of rows is the larger of the row-header count and the
// longest column, and missing cells print as empty strings: two row headers with columns of 3 and
// 1 values give 3 rows, the third with an empty header.
void PrintTable(const TTableResult& t) {
  if (!t.Title.empty()) std::printf("%s\n", t.Title.c_str());
  // The first header cell is TableHeader, which sits above the column of row headers.
  std::vector<std::string> header = {t.TableHeader};
  header.insert(header.end(), t.ColHeader.begin(), t.ColHeader.end());
  std::printf("%s\n", join(header, "\t").c_str());
  size_t rows = t.RowHeader.size();
  for (const auto& col : t.TableData) rows = std::max(rows, col.size());
  for (size_t r = 0; r < rows; ++r) {
    std::vector<std::string> cells = {r < t.RowHeader.size() ? t.RowHeader[r] : ""};
    for (const auto& col : t.TableData) cells.push_back(r < col.size() ? TableCellText(col[r]) : "");
    std::printf("%s\n", join(cells, "\t").c_str());
  }
  if (!t.Text.empty()) std::printf("%s\n", t.Text.c_str());
  for (const auto& line : t.Lines) std::printf("%s\n", line.c_str());
}

void PrintText(const TTextResult& t) {
  // The text is printed as is, and a newline is added only when it does not already end with one;
  // back() is reached only when the text is non-empty.
  if (!t.Text.empty()) std::printf("%s%s", t.Text.c_str(), t.Text.back() == '\n' ? "" : "\n");
  for (const auto& line : t.Lines) std::printf("%s\n", line.c_str());
}

// Cuts the extension (as extract_file_ext returns it) off the end and puts the tag between the
// stem and that extension.
std::string InsertBeforeExtension(const std::string& file, const std::string& tag) {
  std::string ext = extract_file_ext(file);
  return file.substr(0, file.size() - ext.size()) + tag + ext;
}

int run_math(const std::vector<std::string>& args) {
  // --list is declared as a value option, while --list-operations is the flag that the rewrite
  // below produces.
  TCliArgs parsed(WithCommonOptions({"-f", "--format-1", "--format-2", "-t", "-o", "--param", "--list"}),
                  {"--yes", "--list-operations"});
  // `--list` alone lists the catalogue; with a value it sets a choice parameter.
  std::vector<std::string> adjusted = args;
  // A bare "--list", last or followed by a token with no '=', becomes the catalogue flag; "--list
  // List1=2" stays a choice setting. In "--list 3", the 3 becomes a positional argument, but the
  // catalogue branch returns before positionals are checked.
  for (size_t i = 0; i < adjusted.size(); ++i)
    if (adjusted[i] == "--list" && (i + 1 >= adjusted.size() || adjusted[i + 1].find('=') == std::string::npos))
      adjusted[i] = "--list-operations";
  // Per the help, the words after -1 and -2 are collected as the files of source stacks 1 and 2.
  parsed.SetGroupOptions({"-1", "-2"});
  if (!parsed.Parse(adjusted)) return CliError(parsed.Error());
  std::string error;
  if (!ApplyCommonOptions(parsed, error)) return CliError(error);
  // The catalogue request is handled before the operation-number check, so it needs no ID.
  if (parsed.Has("--list-operations")) return ListCatalogue();

  if (parsed.Positional().size() != 1) return CliError("math needs one operation number (see vesk math --list)");
  auto id = parse_int32(parsed.Positional()[0]);
  if (!id) return CliError("'" + parsed.Positional()[0] + "' is not an operation number");
  TVESKMathFunctionData entry = FindMathFunction(*id);
  if (!IsMathFunctionOffered(entry)) return CliError(sformat("there is no operation %d (see vesk math --list)", *id));

  // Parameters are edited in a local copy of the entry's block; an operation without a block gets
  // an empty one, which is never passed to the operation.
  TVESKMathFunctionParams params = entry.Params ? *entry.Params : TVESKMathFunctionParams{};
  // All --param values are applied before any --list value, and the first one that fails ends the
  // command with its error text.
  for (const auto& v : parsed.Values("--param"))
    if (!SetParameter(params, v, false, error)) return CliError(error);
  for (const auto& v : parsed.Values("--list"))
    if (!SetParameter(params, v, true, error)) return CliError(error);

  // from 0 means the format is found per file; to starts at format 1, which the help names as the
  // Heidelberg default.
  int32_t from = 0, to = 1;
  if (parsed.Has("-f") && (from = CliFormat(parsed.Value("-f"), "-f")) == 0) return kExitBadInput;
  // The two source stacks may come in different formats; -f sets both.
  int32_t from1 = from, from2 = from;
  if (parsed.Has("--format-1") && (from1 = CliFormat(parsed.Value("--format-1"), "--format-1")) == 0)
    return kExitBadInput;
  if (parsed.Has("--format-2") && (from2 = CliFormat(parsed.Value("--format-2"), "--format-2")) == 0)
    return kExitBadInput;
  if (parsed.Has("-t") && (to = CliFormat(parsed.Value("-t"), "-t")) == 0) return kExitBadInput;
  // Every result is written with WriteGrouped or SaveGrouped, so the target format must be able to
  // save grouped files; this is checked before any loading.
  if (!FormatHas(*FindFileFormat(to), flSaveGrouped))
    return CliError(std::string("format ") + FindFileFormat(to)->Name + " cannot save grouped files");

  const auto files1 = parsed.Group("-1"), files2 = parsed.Group("-2");
  if (files1.empty()) return CliError("math needs the files of source stack 1 (-1 FILE...)");
  // Files after -2 are required only for operations with two sources; for one-source operations
  // they are still loaded, but stack 2 is not handed to the operation.
  if (entry.Sources >= 2 && files2.empty())
    return CliError(sformat("operation %d needs the files of source stack 2 (-2 FILE...)", *id));
  TDataStack stack1, stack2;
  stack1.Name = "Data stack 1";
  stack2.Name = "Data stack 2";
  if (!CliLoadFiles(files1, from1, stack1)) return CliError("source stack 1 could not be loaded");
  if (!files2.empty() && !CliLoadFiles(files2, from2, stack2)) return CliError("source stack 2 could not be loaded");
  // Every loaded data set is selected so that SelectedIndices returns all the indices of both
  // stacks.
  for (PDataSet ds : stack1.DataSets) ds->Selected = true;
  for (PDataSet ds : stack2.DataSets) ds->Selected = true;
  TIntegerArray idx1, idx2;
  SelectedIndices(&stack1, idx1);
  SelectedIndices(&stack2, idx2);

  const bool yes = parsed.Has("--yes");
  const std::string out = parsed.Has("-o") ? parsed.Value("-o") : "-";
  std::vector<std::string> targets;
  // The first target is -o with the format's default extension, and the second adds "_2" before
  // the extension. Only the first Destinations targets are checked for overwriting: with -o res
  // and one destination, only the first file is checked.
  if (out != "-") {
    targets.push_back(WithDefaultExtension(out, to));
    targets.push_back(InsertBeforeExtension(targets[0], "_2"));
    for (size_t i = 0; i < targets.size() && i < static_cast<size_t>(entry.Destinations); ++i)
      if (!yes && file_exists(targets[i])) return CliError(targets[i] + " exists; give --yes to overwrite it");
  }

  // The console dialog answers the operation's questions with Yes/OK when --yes is given; the
  // scope installs it while the operation runs.
  TConsoleDialog dialog;
  dialog.AssumeYes = yes;
  TUserDialogScope scope(&dialog);
  // The segment check shows its results in the math graph; here its intervals are listed.
  bool segmentsShown = false;
  // The segment-check viewer is replaced with one that prints a header line and one line for each
  // interval of each result, and it records that output was produced.
  SetCheckResultsViewer([&segmentsShown](std::unique_ptr<TCofechaResults> results, PDataStack, const TIntegerArray&,
                                         PDataStack, const TIntegerArray&) {
    std::printf("%s\n", FormatSegmentHeader().c_str());
    for (const auto& r : results->Data)
      for (const auto& interval : r.Interval) std::printf("%s\n", FormatSegmentLine(r, interval).c_str());
    segmentsShown = true;
  });
  TOperationResult result;
  // Stack 2 and the parameter block are passed only when the operation uses them; a false return
  // means there is no result.
  if (!RunMathOperation(*id, &stack1, idx1, entry.Sources >= 2 ? &stack2 : nullptr, idx2,
                        entry.Params ? &params : nullptr, result, nullptr, {}, nullptr, {}))
    return CliError(sformat("operation %d (%s) produced no result", *id, entry.Name.c_str()));

  // All text results print before any table, each in the order 1, 2, 3.
  for (const auto* text : {result.Text1.get(), result.Text2.get(), result.Text3.get()})
    if (text) PrintText(*text);
  for (const auto* table : {result.Table1.get(), result.Table2.get(), result.Table3.get()})
    if (table) PrintTable(*table);

  // The warning goes to stderr only when there are no result stacks, no first text, no first table
  // and no segment listing.
  if (!result.DataStack1 && !result.DataStack2 && !result.DataStack3 && !result.Text1 && !result.Table1 &&
      !segmentsShown)
    std::fprintf(stderr, "vesk: the operation gave no data sets\n");
  // Overwriting was already cleared above, so SaveGrouped is told to overwrite without asking.
  bool yesToAll = true;  // existing targets were refused above unless --yes was given
  const TDataStack* stacks[] = {result.DataStack1.get(), result.DataStack2.get(), result.DataStack3.get()};
  for (size_t i = 0; i < 3; ++i) {
    TDataStack* stack = const_cast<TDataStack*>(stacks[i]);
    if (!stack) continue;
    // An empty result stack is reported on stderr and skipped; it does not change the exit code.
    if (stack->DataSets.empty()) {
      std::fprintf(stderr, "vesk: result stack %zu holds no data sets\n", i + 1);
      continue;
    }
    // Without -o, each non-empty result stack is rendered into memory in format `to` and written
    // to stdout one after another.
    if (out == "-") {
      TStringTextWriter writer;
      WriteGrouped(writer, writer, stack, false, to, "-");
      std::fwrite(writer.Bytes().data(), 1, writer.Bytes().size(), stdout);
      continue;
    }
    // Stacks 1 and 2 use the prepared targets; stack 3 gets "_3" inserted before the extension of
    // the first target.
    std::string target = i < targets.size() ? targets[i] : InsertBeforeExtension(targets[0], sformat("_%zu", i + 1));
    // SaveGrouped returning 0 counts as a write failure and stops the remaining stacks.
    if (SaveGrouped(target, stack, false, to, yesToAll) == 0) return CliError("could not write " + target);
  }
  return kExitOk;
}

TCliRegistration reg(
    {"math", "run an operation of the math and data operation catalogue",
     std::string("Usage: vesk math --list\n"
                 "       vesk math ID [-f FORMAT] -1 FILE... [-2 FILE...] [--param ParamN=VALUE]...\n"
                 "                 [--list ListN=CHOICE]... [-o FILE] [-t FORMAT] [--yes]\n\n"
                 "--list alone prints the catalogue: operation number, 1 math or 2 data operation,\n"
                 "category, name, source and destination stacks, and the parameters with their\n"
                 "defaults (choices are counted from 0).\n\n"
                 "With an operation number, loads the files after -1 into source stack 1 and those\n"
                 "after -2 into source stack 2 (operations on two stacks), selects all their data\n"
                 "sets and runs the operation into new data stacks:\n"
                 "  --param ParamN=VALUE  set a numeric parameter (repeatable)\n"
                 "  --list ListN=CHOICE   set a choice parameter by its index or its text\n"
                 "  -f FORMAT             format of the input files (default: by content, else by\n"
                 "                        extension, else Heidelberg)\n"
                 "  --format-1 FORMAT     format of the files of source stack 1 only\n"
                 "  --format-2 FORMAT     format of the files of source stack 2 only\n"
                 "  -o FILE               write the first result stack to FILE and the second to FILE\n"
                 "                        with _2 before the extension (default: standard output)\n"
                 "  -t FORMAT             format of the result files (default Heidelberg)\n"
                 "  --yes                 answer the operation's questions with Yes/OK (otherwise\n"
                 "                        No/Cancel) and overwrite existing result files\n\n"
                 "Text results go to standard output, table results as tab-separated lines.\n"
                 "Messages of the operation go to standard error.\n") +
         kCommonOptionsHelp,
     run_math});

}  // namespace
}  // namespace vesk::cli
