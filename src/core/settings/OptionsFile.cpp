// The options file: the key table, reading and writing it, the remembered file and the
// start-up load.
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "model/VESKTreeSpecies.h"
#include "settings/IniFile.h"
#include "settings/UserStore.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

// Builds one table entry whose accessor lambda returns a pointer to the named field of a given
// TPreferences. The pointer type taken from &p.field must match the type tag: the readers and
// writers call std::get for the tag's pointer type, and std::get throws std::bad_variant_access on
// a mismatch. Int and Color use int32_t*, Bool uses bool*, Float uses double* and Text uses
// std::string*.
#define OPT(section, key, type, field) \
  TOptionKey { section, key, TOptionType::type, [](TPreferences& p) -> TOptionKey::TField { return &p.field; } }

// These two sections hold free name=value lines instead of table keys. is_line_section maps each
// of them to its string vector in TPreferences.
const char* const kHeaderPatternSection = "HeaderPattern";
const char* const kGraphModuleSection = "GraphModule";

// The table order is the order in which write_record emits keys. The same key name appears under
// several sections, for example COMPort under Measure and Motor, or SampleStack under Crossdate
// and Chrono. Every lookup therefore needs both the section and the key. Keys of one section must
// stay next to each other, because write_record places the line sections after the last Header
// entry.
const std::vector<TOptionKey> kKeys = {
    OPT("General", "WorkingDirectory", Text, General.WorkingDirectory),
    OPT("General", "SampleDirectory", Text, General.SampleDirectory),
    OPT("General", "ReferenceDirectory", Text, General.ReferenceDirectory),
    OPT("General", "Language", Int, General.Language),
    OPT("General", "Cross84Command", Text, General.Cross84Command),
    OPT("General", "UndoMemory", Int, General.UndoMemory),

    OPT("MathGraph", "BackgroundColor", Color, Graph.BackgroundColor),
    OPT("MathGraph", "LabelColor", Color, Graph.LabelColor),
    OPT("MathGraph", "AxisColor", Color, Graph.AxisColor),
    OPT("MathGraph", "GridColor", Color, Graph.GridColor),
    OPT("MathGraph", "DefaultColor", Color, Graph.DefaultColor),
    OPT("MathGraph", "ChronoColor", Color, Graph.ChronoColor),
    OPT("MathGraph", "SelectionColor", Color, Graph.SelectionColor),
    OPT("MathGraph", "AverageColor", Color, Graph.AverageColor),
    OPT("MathGraph", "MarkAreaColor", Color, Graph.MarkAreaColor),
    OPT("MathGraph", "TrendColor", Color, Graph.TrendColor),
    OPT("MathGraph", "CommentColor", Color, Graph.CommentColor),
    OPT("MathGraph", "EarlywoodColor", Color, Graph.EarlywoodColor),
    OPT("MathGraph", "LatewoodColor", Color, Graph.LatewoodColor),
    OPT("MathGraph", "AbscissaRange", Bool, Graph.AbscissaRange),
    OPT("MathGraph", "AbscissaSize", Int, Graph.AbscissaSize),
    OPT("MathGraph", "AbscissaFitTo", Int, Graph.AbscissaFitTo),
    OPT("MathGraph", "AbscissaAutoFit", Bool, Graph.AbscissaAutoFit),
    OPT("MathGraph", "AbscissaLimitLow", Int, Graph.AbscissaLimitLow),
    OPT("MathGraph", "AbscissaLimitHigh", Int, Graph.AbscissaLimitHigh),
    OPT("MathGraph", "AbscissaCenterTo", Int, Graph.AbscissaCenterTo),
    OPT("MathGraph", "AbscissaAutoShift", Bool, Graph.AbscissaAutoShift),
    OPT("MathGraph", "OrdinateScale", Int, Graph.OrdinateScale),
    OPT("MathGraph", "OrdinateRange", Bool, Graph.OrdinateRange),
    OPT("MathGraph", "OrdinateSize", Int, Graph.OrdinateSize),
    OPT("MathGraph", "OrdinateFitTo", Int, Graph.OrdinateFitTo),
    OPT("MathGraph", "OrdinateAutoFit", Bool, Graph.OrdinateAutoFit),
    OPT("MathGraph", "OrdinateLimitLow", Int, Graph.OrdinateLimitLow),
    OPT("MathGraph", "OrdinateLimitHigh", Int, Graph.OrdinateLimitHigh),
    OPT("MathGraph", "OrdinateCenterTo", Int, Graph.OrdinateCenterTo),
    OPT("MathGraph", "OrdinateAutoShift", Bool, Graph.OrdinateAutoShift),
    OPT("MathGraph", "StandardLineSize", Int, Graph.StandardLineSize),
    OPT("MathGraph", "ChronoLineSize", Int, Graph.ChronoLineSize),
    OPT("MathGraph", "AverageLineSize", Int, Graph.AverageLineSize),
    OPT("MathGraph", "ChartFontName", Text, Graph.ChartFontName),
    OPT("MathGraph", "ChartFontColor", Color, Graph.ChartFontColor),
    OPT("MathGraph", "ChartFontSize", Int, Graph.ChartFontSize),

    OPT("Crossdate", "SampleStack", Text, CrossDate.SampleStack),
    OPT("Crossdate", "ReferenceStack", Text, CrossDate.ReferenceStack),
    OPT("Crossdate", "CrossdateMode", Int, CrossDate.CrossDateMode),
    OPT("Crossdate", "ListedBestMatchPositions", Int, CrossDate.ListedBestMatchPos),
    OPT("Crossdate", "ResultGrouping", Int, CrossDate.ResultGrouping),
    OPT("Crossdate", "ResultSorting", Int, CrossDate.ResultSorting),
    OPT("Crossdate", "PrintOneLineHeader", Bool, CrossDate.PrintOneLineHeader),
    OPT("Crossdate", "OutputFile", Text, CrossDate.OutputFile),
    OPT("Crossdate", "DatingOutput", Int, CrossDate.DatingOutput),
    OPT("Crossdate", "NoTextResultHeaders", Bool, CrossDate.NoTextResultHeaders),
    OPT("Crossdate", "UseFastCrossDating", Bool, CrossDate.UseFastCrossDating),
    OPT("Crossdate", "CrossDateNoDuplicates", Bool, CrossDate.CrossDateNoDuplicates),
    OPT("Crossdate", "ExtractSampleFromReference", Bool, CrossDate.ExtractSampleFromReference),
    OPT("Crossdate", "MinLeftOverlap", Int, CrossDate.MinLeftOverlap),
    OPT("Crossdate", "MinRightOverlap", Int, CrossDate.MinRightOverlap),
    OPT("Crossdate", "MinEachOverlap", Bool, CrossDate.MinEachOverlap),
    OPT("Crossdate", "MinDensity", Int, CrossDate.MinDensity),
    OPT("Crossdate", "MinChronoGlk", Float, CrossDate.MinChronoGlk),
    OPT("Crossdate", "MinGleichlaeufigkeit", Float, CrossDate.MinGleichlaeufigkeit),
    OPT("Crossdate", "MinSignatureGlk", Float, CrossDate.MinSignatureGlk),
    OPT("Crossdate", "MinSignatureSignatureGlk", Float, CrossDate.MinSignatureSignatureGlk),
    OPT("Crossdate", "MinTValue", Float, CrossDate.MinTValue),
    OPT("Crossdate", "MinCrossCorrelation", Float, CrossDate.MinCrossCorrelation),
    OPT("Crossdate", "MinSignaturesSGlk", Int, CrossDate.MinSignaturesSGlk),
    OPT("Crossdate", "MinValueDateIndex", Int, CrossDate.MinValueDateIndex),
    OPT("Crossdate", "MatchConditions", Int, CrossDate.MatchConditions),
    OPT("Crossdate", "RestrictDateBegin", Bool, CrossDate.RestrictDateBegin),
    OPT("Crossdate", "MinDateBegin", Int, CrossDate.MinDateBegin),
    OPT("Crossdate", "MaxDateBegin", Int, CrossDate.MaxDateBegin),
    OPT("Crossdate", "RestrictDateEnd", Bool, CrossDate.RestrictDateEnd),
    OPT("Crossdate", "MinDateEnd", Int, CrossDate.MinDateEnd),
    OPT("Crossdate", "MaxDateEnd", Int, CrossDate.MaxDateEnd),
    OPT("Crossdate", "OutputColumns", Text, CrossDate.OutputColumns),

    OPT("Chrono", "SampleStack", Text, Chrono.ChronoSampleStack),
    OPT("Chrono", "ChronoStack", Text, Chrono.ChronoChronoStack),
    OPT("Chrono", "DestinationStack", Text, Chrono.ChronoDestinationStack),
    OPT("Chrono", "SignatureMode", Int, Chrono.ChronoSignatureMode),
    OPT("Chrono", "OutputFilename", Text, Chrono.ChronoOutputFilename),
    OPT("Chrono", "OverlapMode", Int, Chrono.ChronoOverlapMode),
    OPT("Chrono", "HalfToHalf", Bool, Chrono.ChronoHalfToHalf),

    OPT("FileFormat", "HeidelbergAsBlock", Bool, FileFormat.HeidelbergAsDataBlock),
    OPT("FileFormat", "HeidelbergVESKDOSCompatible", Bool, FileFormat.HeidelbergVESKDOSCompatible),
    OPT("FileFormat", "Tucson100KeycodeWidth", Int, FileFormat.Tucson100KeycodeWidth),
    OPT("FileFormat", "Tucson100DateWidth", Int, FileFormat.Tucson100DateWidth),
    OPT("FileFormat", "TucsonChronoKeycodeWidth", Int, FileFormat.TucsonChronoKeycodeWidth),
    OPT("FileFormat", "TucsonChronoDateWidth", Int, FileFormat.TucsonChronoDateWidth),
    OPT("FileFormat", "CatrasCentury", Int, FileFormat.CatrasCentury),
    OPT("FileFormat", "MatrixDelimiter", Int, FileFormat.MatrixDelimiter),
    OPT("FileFormat", "AccessDelimiter", Int, FileFormat.AccessDelimiter),
    OPT("FileFormat", "AccessIncludeKeys", Bool, FileFormat.AccessIncludeKeys),
    OPT("FileFormat", "AccessSplitHeaderData", Bool, FileFormat.AccessSplitHeaderData),

    OPT("GraphList", "Title", Text, GraphList.Title),
    OPT("GraphList", "Subtitle", Text, GraphList.Subtitle),
    OPT("GraphList", "GraphMode", Int, GraphList.GraphMode),
    OPT("GraphList", "GraphsPerPage", Int, GraphList.GraphsPerPage),
    OPT("GraphList", "GraphHeight", Int, GraphList.GraphsHeight),
    OPT("GraphList", "PrintTitle", Int, GraphList.PrintTitle),
    OPT("GraphList", "PrintOneLineHeader", Bool, GraphList.PrintOneLineHeader),
    OPT("GraphList", "TitleFontName", Text, GraphList.TitleFontName),
    OPT("GraphList", "TitleFontColor", Color, GraphList.TitleFontColor),
    OPT("GraphList", "TitleFontSize", Int, GraphList.TitleFontSize),
    OPT("GraphList", "SubTitleFontName", Text, GraphList.SubTitleFontName),
    OPT("GraphList", "SubTitleFontColor", Color, GraphList.SubTitleFontColor),
    OPT("GraphList", "SubTitleFontSize", Int, GraphList.SubTitleFontSize),
    OPT("GraphList", "OneLineHeaderFontName", Text, GraphList.OneLineHeaderFontName),
    OPT("GraphList", "OneLineHeaderFontColor", Color, GraphList.OneLineHeaderFontColor),
    OPT("GraphList", "OneLineHeaderFontSize", Int, GraphList.OneLineHeaderFontSize),
    OPT("GraphList", "ChartFontName", Text, GraphList.ChartFontName),
    OPT("GraphList", "ChartFontColor", Color, GraphList.ChartFontColor),
    OPT("GraphList", "ChartFontSize", Int, GraphList.ChartFontSize),
    OPT("GraphList", "BackgroundColor", Color, GraphList.BackgroundColor),
    OPT("GraphList", "SeriesColor", Color, GraphList.SeriesColor),
    OPT("GraphList", "GridColor", Color, GraphList.GridColor),
    OPT("GraphList", "AxisColor", Color, GraphList.AxisColor),
    OPT("GraphList", "ShowGrid", Bool, GraphList.ShowGrid),
    OPT("GraphList", "ViewDating", Bool, GraphList.ViewDating),
    OPT("GraphList", "AbscissaLabel", Text, GraphList.AbscissaLabel),
    OPT("GraphList", "OrdinateLabel", Text, GraphList.OrdinateLabel),
    OPT("GraphList", "Abscissa", Int, GraphList.Abscissa),
    OPT("GraphList", "Ordinate", Int, GraphList.Ordinate),
    OPT("GraphList", "UseFixedGraphScale", Bool, GraphList.UseFixedGraphScale),
    OPT("GraphList", "GraphScaleFactor", Float, GraphList.GraphScaleFactor),
    OPT("GraphList", "CenterGraph", Bool, GraphList.CenterGraph),

    OPT("Printer", "BorderTop", Int, Printer.BorderTop),
    OPT("Printer", "BorderBottom", Int, Printer.BorderBottom),
    OPT("Printer", "BorderLeft", Int, Printer.BorderLeft),
    OPT("Printer", "BorderRight", Int, Printer.BorderRight),

    OPT("Measure", "LengthUnit", Int, Measure.LengthUnit),
    OPT("Measure", "TableMovement", Int, Measure.TableMovement),
    OPT("Measure", "MeasurementDirection", Int, Measure.MeasurementDirection),
    OPT("Measure", "RingsPerBeep", Int, Measure.RingsPerBeep),
    OPT("Measure", "RingsPerBigBeep", Int, Measure.RingsPerBigBeep),
    OPT("Measure", "ShowHeader", Int, Measure.ShowHeader),
    OPT("Measure", "ShowKeyboardInput", Bool, Measure.ShowKeyboardInput),
    OPT("Measure", "AutoAddFirstBorder", Bool, Measure.AutoAddFirstBorder),
    OPT("Measure", "AutoZero", Bool, Measure.AutoZero),
    OPT("Measure", "COMPort", Int, Measure.COMPort),
    OPT("Measure", "CounterType", Int, Measure.CounterType),
    OPT("Measure", "UseExternalSwitch", Bool, Measure.UseExternalSwitch),
    OPT("Measure", "UsePCMouse", Bool, Measure.UsePCMouse),
    OPT("Measure", "ChangeButtons", Bool, Measure.ChangeButtons),
    OPT("Measure", "MeasurementLength", Int, Measure.MeasurementLength),
    OPT("Measure", "AbscissaRange", Int, Measure.AbscissaRange),
    OPT("Measure", "AbscissaLimitLow", Int, Measure.AbscissaLimitLow),
    OPT("Measure", "AbscissaLimitHigh", Int, Measure.AbscissaLimitHigh),
    OPT("Measure", "OrdinateScale", Int, Measure.OrdinateScale),
    OPT("Measure", "OrdinateRange", Int, Measure.OrdinateRange),
    OPT("Measure", "OrdinateLimitLow", Int, Measure.OrdinateLimitLow),
    OPT("Measure", "OrdinateLimitHigh", Int, Measure.OrdinateLimitHigh),
    OPT("Measure", "ShowEarlyLatewood", Bool, Measure.ShowEarlyLatewood),
    OPT("Measure", "ShowSum", Bool, Measure.ShowSum),
    OPT("Measure", "CopyAsMetafile", Bool, Measure.CopyAsMetafile),

    OPT("Motor", "UseMotor", Bool, Motor.UseMotor),
    OPT("Motor", "COMPort", Int, Motor.COMPort),
    OPT("Motor", "AlternateControl", Bool, Motor.AlternateControl),
    OPT("Motor", "UseJoystick", Bool, Motor.UseJoystick),
    OPT("Motor", "SingleStepUntil", Int, Motor.SingleStepUntil),
    OPT("Motor", "SlowSpeed", Int, Motor.SlowSpeed),
    OPT("Motor", "SlowSteps", Int, Motor.SlowSteps),
    OPT("Motor", "StandardMotorParams", Text, Motor.StandardMotorParams),
    OPT("Motor", "AlternateMotorParams", Text, Motor.AlternateMotorParams),

    OPT("Header", "LockCodeAndNumber", Bool, Header.LockCodeAndNumber),
    OPT("Header", "UseStandardSpeciesCodes", Bool, Header.UseStandardSpeciesCodes),
    OPT("Header", "UseEUSpeciesCodes", Bool, Header.UseEUSpeciesCodes),

    OPT("StandardPlot", "CurvePlot", Int, StandardPlot.CurvePlot),
    OPT("StandardPlot", "GraphsAtPage", Int, StandardPlot.GraphsAtPage),
    OPT("StandardPlot", "CurveColor", Color, StandardPlot.CurveColor),
    OPT("StandardPlot", "CurveWidth", Int, StandardPlot.CurveWidth),
    OPT("StandardPlot", "GraphShowKeycode", Bool, StandardPlot.GraphShowKeycode),
    OPT("StandardPlot", "GraphShowDateEnd", Bool, StandardPlot.GraphShowDateEnd),
    OPT("StandardPlot", "GraphHeight", Float, StandardPlot.GraphHeight),
    OPT("StandardPlot", "GraphLeftBorder", Float, StandardPlot.GraphLeftBorder),
    OPT("StandardPlot", "GraphFontSize", Int, StandardPlot.GraphFontSize),
    OPT("StandardPlot", "GraphFontColor", Color, StandardPlot.GraphFontColor),
    OPT("StandardPlot", "GraphFontName", Text, StandardPlot.GraphFontName),
    OPT("StandardPlot", "AbscissaDated", Bool, StandardPlot.AbscissaDated),
    OPT("StandardPlot", "AbscissaScale", Float, StandardPlot.AbscissaScale),
    OPT("StandardPlot", "OrdinateLogarithmic", Bool, StandardPlot.OrdinateLogarithmic),
    OPT("StandardPlot", "OrdinateMinimum", Int, StandardPlot.OrdinateMinimum),
    OPT("StandardPlot", "OrdinateMaximum", Int, StandardPlot.OrdinateMaximum),
    OPT("StandardPlot", "OrdinateHelpLines", Text, StandardPlot.OrdinateHelpLines),
    OPT("StandardPlot", "TitleText", Text, StandardPlot.Title),
    OPT("StandardPlot", "TitleFontSize", Int, StandardPlot.TitleFontSize),
    OPT("StandardPlot", "TitleFontColor", Color, StandardPlot.TitleFontColor),
    OPT("StandardPlot", "TitleFontName", Text, StandardPlot.TitleFontName),
    OPT("StandardPlot", "SubTitleText", Text, StandardPlot.SubTitle),
    OPT("StandardPlot", "SubTitleFontSize", Int, StandardPlot.SubTitleFontSize),
    OPT("StandardPlot", "SubTitleFontColor", Color, StandardPlot.SubTitleFontColor),
    OPT("StandardPlot", "SubTitleFontName", Text, StandardPlot.SubTitleFontName),
    OPT("StandardPlot", "MajorTicks", Int, StandardPlot.MajorTicks),
    OPT("StandardPlot", "ScaleFactorX", Float, StandardPlot.ScaleFactorX),

    OPT("TextResult", "FontName", Text, TextResult.FontName),
    OPT("TextResult", "FontColor", Color, TextResult.FontColor),
    OPT("TextResult", "FontSize", Int, TextResult.FontSize),

    OPT("Felling", "SapwoodModel", Text, Felling.SapwoodModel),
    OPT("Felling", "DensityFunction", Text, Felling.DensityFunction),
    OPT("Felling", "CredibleMass", Float, Felling.CredibleMass),
};

#undef OPT

// Matches either line section by name, ignoring case. On a match it points lines into prefs and
// returns true. Otherwise it returns false and leaves lines as it was, so callers set lines to
// nullptr first and can test it afterwards.
bool is_line_section(const std::string& section, std::vector<std::string>*& lines, TPreferences& prefs) {
  if (iequals(section, kHeaderPatternSection)) {
    lines = &prefs.Header.HeaderPattern;
    return true;
  }
  if (iequals(section, kGraphModuleSection)) {
    lines = &prefs.GraphModule.Values;
    return true;
  }
  return false;
}

// Writes name=value lines as keys of a section: the name trimmed, lines without a name
// skipped. The section is erased first so that removed lines do not survive.
void write_line_section(TCustomIniFile& ini, const char* section, const std::vector<std::string>& lines) {
  ini.EraseSection(section);
  for (const auto& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the name is trimmed; the value keeps everything after the first '='. For example, "
    // Kind = oak" becomes key "Kind" with value " oak", and "a=b=c" gives key "a" with value
    // "b=c".
    std::string name = trim(std::string_view(line).substr(0, eq));
    if (name.empty()) continue;
    ini.WriteString(section, name, line.substr(eq + 1));
  }
}

// Each table key is written as the same text that OptionValueText returns, in table order. The
// check below is true only for the Header entry whose successor belongs to another section, here
// UseEUSpeciesCodes followed by StandardPlot. The line sections are therefore written once.
void write_record(TCustomIniFile& ini, TPreferences& prefs) {
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const TOptionKey& key = kKeys[i];
    ini.WriteString(key.Section, key.Key, OptionValueText(prefs, key));
    // The two line sections follow "Header" (in a new file; in an old one they move to the end).
    bool lastHeaderKey = std::string_view(key.Section) == "Header" &&
                         (i + 1 == kKeys.size() || std::string_view(kKeys[i + 1].Section) != "Header");
    if (lastHeaderKey) {
      write_line_section(ini, kHeaderPatternSection, prefs.Header.HeaderPattern);
      write_line_section(ini, kGraphModuleSection, prefs.GraphModule.Values);
    }
  }
}

// Parses text into field according to the key's type and returns false on a parse failure. In that
// case nothing is stored, so the field keeps its old value. Text always succeeds. Bool accepts any
// integer: "2" gives true, "0" gives false, and "yes" fails.
bool convert_value(const TOptionKey& key, const std::string& text, TOptionKey::TField field) {
  switch (key.Type) {
    case TOptionType::Text:
      *std::get<std::string*>(field) = text;
      return true;
    case TOptionType::Int:
    case TOptionType::Color: {
      int32_t v;
      if (!TCustomIniFile::ParseIniInteger(text, v)) return false;
      *std::get<int32_t*>(field) = v;
      return true;
    }
    case TOptionType::Bool: {
      int32_t v;
      if (!TCustomIniFile::ParseIniInteger(text, v)) return false;
      *std::get<bool*>(field) = v != 0;
      return true;
    }
    case TOptionType::Float: {
      auto v = ParseLocaleFloat(text);
      if (!v) return false;
      *std::get<double*>(field) = *v;
      return true;
    }
  }
  // Reached only for a type value outside the listed enumerators.
  return false;
}

// Names the expected input form in the invalid-value message of SetOptionValue.
const char* type_name(TOptionType type) {
  switch (type) {
    case TOptionType::Int: return "an integer";
    case TOptionType::Color: return "a colour number";
    case TOptionType::Bool: return "1 or 0";
    case TOptionType::Float: return "a number";
    default: return "a text";
  }
}

// Function-local statics are created on first use, so no other static has to be initialised before
// them. The action is the fallback that SaveCurrentOptions calls when no options file is
// remembered; it stays empty until SetSaveOptionsAction.
std::function<bool()>& save_options_action() {
  static std::function<bool()> action;
  return action;
}

// Receives the dialog caption whenever SetRememberedOptionFile runs, and when StartupLoadOptions
// loads a file. It is called only if set.
std::function<void(const std::string&)>& option_file_listener() {
  static std::function<void(const std::string&)> listener;
  return listener;
}

// Empty until StartupLoadOptions or SetProgramFolder assigns it; both store it with a trailing
// separator.
std::string& program_folder() {
  static std::string folder;
  return folder;
}

}  // namespace

const std::vector<TOptionKey>& OptionKeys() { return kKeys; }

// Linear search, ignoring case in both names; it returns the first match. It returns nullptr for
// an unknown section or key, and also for the two line sections, which have no table entries.
const TOptionKey* FindOptionKey(const std::string& section, const std::string& key) {
  for (const auto& k : kKeys)
    if (iequals(k.Section, section) && iequals(k.Key, key)) return &k;
  return nullptr;
}

// Reads through the key's accessor. Int and Color become decimal text, Bool becomes "1" or "0",
// and Float is formatted by FormatLocaleFloat. RestoreOneOffSettings compares values in this text
// form.
std::string OptionValueText(TPreferences& prefs, const TOptionKey& key) {
  auto field = key.Field(prefs);
  switch (key.Type) {
    case TOptionType::Text: return *std::get<std::string*>(field);
    case TOptionType::Int:
    case TOptionType::Color: return std::to_string(*std::get<int32_t*>(field));
    case TOptionType::Bool: return *std::get<bool*>(field) ? "1" : "0";
    case TOptionType::Float: return FormatLocaleFloat(*std::get<double*>(field));
  }
  return {};
}

// For a line section, any key that is non-empty after trimming is accepted. The first line whose
// trimmed name matches, ignoring case, is replaced; otherwise a new line is appended. For a table
// key, an unknown section and an unknown key get different messages, and the value is parsed by
// its type. On every failure the error text is set, false is returned, and prefs stays as it was.
bool SetOptionValue(TPreferences& prefs, const std::string& section, const std::string& key,
                    const std::string& value, std::string& error) {
  std::vector<std::string>* lines = nullptr;
  if (is_line_section(section, lines, prefs)) {
    std::string name = trim(key);
    if (name.empty()) {
      error = "empty key name in section '" + section + "'";
      return false;
    }
    // For a line without '=', find returns npos and substr takes the whole line. Such a line is
    // compared by its whole trimmed text.
    for (auto& line : *lines)
      if (iequals(trim(std::string_view(line).substr(0, line.find('='))), name)) {
        // The stored line uses the trimmed name as given here, so a match with different case
        // takes the new spelling. For example, " site " with value "A" replaces "Site=B" with
        // "site=A".
        line = name + "=" + value;
        return true;
      }
    lines->push_back(name + "=" + value);
    return true;
  }
  bool sectionKnown = false;
  // Checked separately from FindOptionKey only so that a wrong section and a wrong key in a known
  // section can be reported apart.
  for (const auto& k : kKeys) sectionKnown = sectionKnown || iequals(k.Section, section);
  if (!sectionKnown) {
    error = "unknown options section '" + section + "'";
    return false;
  }
  const TOptionKey* k = FindOptionKey(section, key);
  if (!k) {
    error = "unknown key '" + key + "' in options section '" + section + "'";
    return false;
  }
  if (!convert_value(*k, value, k->Field(prefs))) {
    error = "invalid value '" + value + "' for " + k->Section + "." + k->Key + " (" + type_name(k->Type) +
            " expected)";
    return false;
  }
  // Any Motor key triggers this, not just the two parameter texts, so the motor state parsed from
  // those texts is kept in step after every Motor assignment.
  if (iequals(k->Section, "Motor")) ParseMotorParams(prefs.Motor);
  return true;
}

// Returns false for an empty name or a missing file, without touching prefs. Otherwise it lays
// only the keys present in the file over the current values. Keys that are absent keep what prefs
// held, which after ResetPreferences are the defaults. The two line sections are replaced as a
// whole. It returns true even when some values could not be parsed.
bool ReadOptionsFile(TPreferences& prefs, const std::string& fileName) {
  if (fileName.empty() || !file_exists(fileName)) return false;
  TIniFile ini(fileName);
  for (const auto& key : kKeys) {
    std::string text;
    if (!ini.ValueExists(key.Section, key.Key)) {
      // Older files have no column list: they mean "no extra columns", not the default.
      if (std::string_view(key.Key) == "OutputColumns") prefs.CrossDate.OutputColumns.clear();
      continue;
    }
    // The result is ignored: text that fails to parse leaves the field at its previous value, and
    // no message is given.
    convert_value(key, ini.ReadString(key.Section, key.Key, ""), key.Field(prefs));
  }
  prefs.Header.HeaderPattern = ini.ReadSectionValues(kHeaderPatternSection);
  prefs.GraphModule.Values = ini.ReadSectionValues(kGraphModuleSection);
  // Runs after every key is read, so the parsed motor state matches the final parameter texts.
  ParseMotorParams(prefs.Motor);
  return true;
}

// Runs write_record against an in-memory ini object and returns its lines, so no file is touched.
// The local subclass exists only to reach the base class's content_.
std::vector<std::string> OptionsFileLines(TPreferences& prefs) {
  struct TMemory : TCustomIniFile {
    std::vector<std::string> lines() const { return content_.Lines(); }
  } memory;
  write_record(memory, prefs);
  return memory.lines();
}

// Writes every table key and both line sections, then commits with UpdateFile. It returns true
// only when that succeeds; otherwise error takes the ini object's message.
bool WriteOptionsFile(TPreferences& prefs, const std::string& fileName, std::string& error) {
  TIniFile ini(fileName);
  write_record(ini, prefs);
  if (ini.UpdateFile()) return true;
  error = ini.Error();
  return false;
}

bool LoadOptions(const std::string& fileName) {
  // Values given for one run belong to the options they were given over.
  ClearOneOffSettings();
  return ReadOptionsFile(Preferences(), fileName);
}

// Returns false without a dialog when the name is empty once its extension is removed. What is
// written is a copy of Preferences() with the one-off values put back to their earlier values, so
// values given for this run only do not reach the file, while the live settings keep them.
// RestoreOneOffSettings still updates the global one-off list: records whose value has since
// changed are dropped. Only after a successful write is the current version recorded, so FirstRun
// turns false.
bool SaveOptions(const std::string& fileName) {
  if (change_file_ext(fileName, "").empty()) return false;
  std::string error;
  TPreferences saved = Preferences();
  RestoreOneOffSettings(saved);
  if (!WriteOptionsFile(saved, fileName, error)) {
    UserDialog().Error("Option file " + fileName + " could not be saved.\n" + error);
    return false;
  }
  SetFirstRun(false);
  return true;
}

// Uses the remembered file when there is one. Otherwise it delegates to the registered action, and
// returns false if none is set.
bool SaveCurrentOptions() {
  std::string path = RememberedOptionFile();
  if (!path.empty()) return SaveOptions(path);
  return save_options_action() ? save_options_action()() : false;
}

void SetSaveOptionsAction(std::function<bool()> action) { save_options_action() = std::move(action); }

// The extension is always forced to .opt, so "site.ini" loads "site.opt". When the load fails, the
// remembered file is cleared, which also sends the listener a caption with an empty path. A later
// start then no longer uses it.
bool LoadOptionsAndRemember(const std::string& chosenFile) {
  std::string path = change_file_ext(chosenFile, ".opt");
  if (LoadOptions(path)) {
    SetRememberedOptionFile(path);
    return true;
  }
  UserDialog().Error(OptionFileNotFoundMessage(path, false));
  SetRememberedOptionFile("");
  return false;
}

// An existing file is replaced only after a Yes answer. The path is remembered only once the save
// has succeeded.
bool SaveOptionsAndRemember(const std::string& chosenFile) {
  std::string path = change_file_ext(chosenFile, ".opt");
  if (file_exists(path) &&
      UserDialog().YesNo("Option file " + path + " exists.\nOverwrite file?") != TDialogAnswer::Yes)
    return false;
  if (!SaveOptions(path)) return false;
  SetRememberedOptionFile(path);
  return true;
}

// The result is true whenever the stored LastVersion differs from kProgramVersion, including when
// the store holds no value, since ReadUserSetting then returns "".
bool FirstRun() { return ReadUserSetting("LastVersion") != kProgramVersion; }

// Passing true stores an empty text, which FirstRun then compares against kProgramVersion.
void SetFirstRun(bool value) { WriteUserSetting("LastVersion", value ? "" : kProgramVersion); }

std::string RememberedOptionFile() { return ReadUserSetting("Optionfile"); }

// The store is written first, then the listener gets the caption, even for an empty path.
void SetRememberedOptionFile(const std::string& path) {
  WriteUserSetting("Optionfile", path);
  if (option_file_listener()) option_file_listener()(OptionsDialogCaption(path));
}

std::string OptionsDialogCaption(const std::string& path) { return "VESKWin options - [" + path + "]"; }

void SetOptionFileListener(std::function<void(const std::string&)> listener) {
  option_file_listener() = std::move(listener);
}

const std::string& ProgramFolder() { return program_folder(); }

void SetProgramFolder(const std::string& folder) { program_folder() = include_trailing_separator(folder); }

std::string OptionFileNotFoundMessage(const std::string& path, bool withHint) {
  std::string text = "Option file " + path + " not found.";
  if (withHint) text += "\nPlease check option settings.";
  return text;
}

// Each item must read Section.Key=Value. The first '.' must come before the first '=', and neither
// the section nor the key may be empty. For example, "Motor.COMPort=2" has the dot at 5 and '=' at
// 13, which gives section "Motor", key "COMPort" and value "2". The value may itself contain '.'
// or '='. Processing stops at the first failure, and earlier items stay applied.
bool ApplySetAssignments(TPreferences& prefs, const std::vector<std::string>& assignments,
                         std::string& error) {
  for (const auto& assignment : assignments) {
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
  return true;
}

// Sets the program folder from the current working directory, or "./" if getcwd fails, then resets
// to the defaults. It loads the given file, or else the remembered one. A path that fails to load
// raises an error dialog, and the listener is told only on success. The motor parameters and the
// species table are built even when nothing was loaded, so the defaults are used then. It returns
// whether a file was read.
bool StartupLoadOptions(const std::string& optionsFile) {
  char buf[PATH_MAX];
  program_folder() = ::getcwd(buf, sizeof buf) ? include_trailing_separator(buf) : std::string("./");
  ResetPreferences();
  bool loaded = false;
  std::string path = optionsFile.empty() ? RememberedOptionFile() : optionsFile;
  if (!path.empty()) {
    loaded = LoadOptions(path);
    if (loaded) {
      if (option_file_listener()) option_file_listener()(OptionsDialogCaption(path));
    } else {
      UserDialog().Error(OptionFileNotFoundMessage(path, true));
    }
  }
  // Needed for the case where no file was read, because ReadOptionsFile is the other caller of
  // ParseMotorParams.
  ParseMotorParams(Preferences().Motor);
  BuildSpeciesTable(Preferences().Header.UseStandardSpeciesCodes, Preferences().Header.UseEUSpeciesCodes);
  return loaded;
}

// Returns true, after the first-start warning, when no options file is remembered or the stored
// version differs. Otherwise it returns false with no dialog.
bool FirstStartCheck() {
  if (!RememberedOptionFile().empty() && !FirstRun()) return false;
  UserDialog().Warning(kFirstStartWarning);
  return true;
}

// ---- Settings given for one run ----

namespace {

// Record of one value given for a single run. A table key keeps its text before and after the
// assignment. A line section keeps the whole vector before and after, in LinesBefore and Lines.
struct TOneOff {
  std::string Section, Key;
  std::string Before, Given;                    // keys: the values as the options file writes them
  std::vector<std::string> LinesBefore, Lines;  // line sections: the whole section
  bool LineSection = false;
};

// Global list in the order of first assignment. LoadOptions clears it, and RestoreOneOffSettings
// drops records whose value has changed since.
std::vector<TOneOff>& one_offs() {
  static std::vector<TOneOff> all;
  return all;
}

// A line section record matches any key of that section, so all assignments to HeaderPattern share
// one record and one saved earlier vector.
std::vector<TOneOff>::iterator find_one_off(const std::string& section, const std::string& key) {
  auto& all = one_offs();
  return std::find_if(all.begin(), all.end(), [&](const TOneOff& o) {
    return iequals(o.Section, section) && (o.LineSection || iequals(o.Key, key));
  });
}

}  // namespace

// Each assignment is applied to prefs and recorded with the value it replaced. A malformed item is
// passed to ApplySetAssignments only to produce its error; its checks include every condition
// tested here, so it returns false. Items before a failing one stay applied and recorded.
bool ApplyOneOffAssignments(TPreferences& prefs, const std::vector<std::string>& assignments, std::string& error) {
  for (const auto& assignment : assignments) {
    const size_t eq = assignment.find('='), dot = assignment.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq) {
      return ApplySetAssignments(prefs, {assignment}, error);  // says what is wrong
    }
    TOneOff o;
    o.Section = assignment.substr(0, dot);
    o.Key = assignment.substr(dot + 1, eq - dot - 1);
    std::vector<std::string>* lines = nullptr;
    o.LineSection = is_line_section(o.Section, lines, prefs);
    // key is also nullptr for an unknown section or key. The ApplySetAssignments call below then
    // fails before anything is recorded.
    const TOptionKey* key = o.LineSection ? nullptr : FindOptionKey(o.Section, o.Key);
    if (lines) o.LinesBefore = *lines;
    if (key) o.Before = OptionValueText(prefs, *key);
    if (!ApplySetAssignments(prefs, {assignment}, error)) return false;
    if (lines) o.Lines = *lines;
    if (key) o.Given = OptionValueText(prefs, *key);
    // A key given twice keeps the value it had before the first time.
    auto known = find_one_off(o.Section, o.Key);
    if (known != one_offs().end()) {
      known->Given = o.Given;
      known->Lines = o.Lines;
    } else {
      one_offs().push_back(std::move(o));
    }
  }
  return true;
}

// Matching ignores case; for a line section any key name matches.
bool IsOneOffSetting(const std::string& section, const std::string& key) {
  return find_one_off(section, key) != one_offs().end();
}

// After this, RestoreOneOffSettings leaves the value alone, so SaveOptions writes it to the file.
void ForgetOneOffSetting(const std::string& section, const std::string& key) {
  auto it = find_one_off(section, key);
  if (it != one_offs().end()) one_offs().erase(it);
}

void ClearOneOffSettings() { one_offs().clear(); }

// For each record whose current value still equals the value that was given, the earlier value is
// put back into prefs. Table keys go through SetOptionValue, so Motor keys are parsed again. A
// line section counts as unchanged only if its whole vector is equal.
void RestoreOneOffSettings(TPreferences& prefs) {
  auto& all = one_offs();
  for (auto it = all.begin(); it != all.end();) {
    std::vector<std::string>* lines = nullptr;
    const TOptionKey* key = it->LineSection ? nullptr : FindOptionKey(it->Section, it->Key);
    bool unchanged = false;
    if (it->LineSection && is_line_section(it->Section, lines, prefs)) {
      unchanged = *lines == it->Lines;
      if (unchanged) *lines = it->LinesBefore;
    } else if (key) {
      unchanged = OptionValueText(prefs, *key) == it->Given;
      std::string ignored;
      if (unchanged) SetOptionValue(prefs, key->Section, key->Key, it->Before, ignored);
    }
    // Changed since it was given: the value is the user's now, and saved as such.
    it = unchanged ? std::next(it) : all.erase(it);
  }
}

}  // namespace vesk
