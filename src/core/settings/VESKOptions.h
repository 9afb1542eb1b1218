// The settings record of the program: every user preference, its default, and the options file
// (an INI text file, extension ".opt") it is kept in.
//
// There is exactly one record for the run, reached through Preferences(). It starts as the default
// record below; the start-up load puts the remembered options file over it. Tests reset it with
// ResetPreferences().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// A colour as a 24-bit value: red in the low byte, green in the middle, blue in the high byte.
using TColor = int32_t;

// Section "General".
struct TGeneralOptions {
  std::string WorkingDirectory;
  std::string SampleDirectory;
  std::string ReferenceDirectory;
  int32_t Language = 0;
  // How the external cross-dating program is started on this platform: empty runs
  // CROSS84.EXE from the program folder; otherwise a command (such as an emulator) that gets
  // the program file appended, or names it with {program}.
  std::string Cross84Command;
  // Megabytes the undo steps of all windows may keep together ("Undo memory [MB]:").
  int32_t UndoMemory = 64;
  // Not kept in the options file.
  std::string ProgramTitle = "VESKWin Professional";
  std::string ProgramVersion = "4.81c";
};

// Section "MathGraph".
struct TGraphOptions {
  TColor BackgroundColor = 0;
  TColor LabelColor = 16777215;
  TColor AxisColor = 8421504;
  TColor GridColor = 8421504;
  TColor DefaultColor = 12632256;
  TColor ChronoColor = 255;
  TColor SelectionColor = 65535;
  TColor AverageColor = 65280;
  TColor MarkAreaColor = 16776960;
  TColor TrendColor = 16777215;
  TColor CommentColor = 16711680;
  TColor EarlywoodColor = 65280;
  TColor LatewoodColor = 32768;
  bool AbscissaRange = true;  // true: fitted range, false: fixed range
  int32_t AbscissaSize = 95;
  int32_t AbscissaFitTo = 1;
  bool AbscissaAutoFit = true;
  int32_t AbscissaLimitLow = 0;
  int32_t AbscissaLimitHigh = 200;
  int32_t AbscissaCenterTo = 0;
  bool AbscissaAutoShift = false;
  int32_t OrdinateScale = 0;
  bool OrdinateRange = true;
  int32_t OrdinateSize = 70;
  int32_t OrdinateFitTo = 1;
  bool OrdinateAutoFit = true;
  int32_t OrdinateLimitLow = 0;
  int32_t OrdinateLimitHigh = 1000;
  int32_t OrdinateCenterTo = 0;
  bool OrdinateAutoShift = false;
  int32_t StandardLineSize = 1;
  int32_t ChronoLineSize = 2;
  int32_t AverageLineSize = 2;
  std::string ChartFontName = "Arial";
  TColor ChartFontColor = 0;
  int32_t ChartFontSize = 8;
};

// Section "Crossdate". Written back by the cross-date dialog.
struct TCrossDateOptions {
  std::string SampleStack;
  std::string ReferenceStack;
  int32_t CrossDateMode = 0;       // key "CrossdateMode"
  int32_t ListedBestMatchPos = 5;  // key "ListedBestMatchPositions"
  int32_t ResultGrouping = 0;
  int32_t ResultSorting = 0;
  bool PrintOneLineHeader = true;
  std::string OutputFile;
  int32_t DatingOutput = 0;
  bool NoTextResultHeaders = false;
  bool UseFastCrossDating = false;
  bool CrossDateNoDuplicates = false;
  bool ExtractSampleFromReference = false;
  int32_t MinLeftOverlap = 30;
  int32_t MinRightOverlap = 30;
  bool MinEachOverlap = true;
  int32_t MinDensity = 4;
  double MinChronoGlk = 75;
  double MinGleichlaeufigkeit = 60;
  double MinSignatureGlk = 70;
  double MinSignatureSignatureGlk = 70;
  double MinTValue = 3;
  double MinCrossCorrelation = 0.6;
  int32_t MinSignaturesSGlk = 10;
  int32_t MinValueDateIndex = 10;
  int32_t MatchConditions = 1;
  bool RestrictDateBegin = false;
  int32_t MinDateBegin = -10000;
  int32_t MaxDateBegin = 10000;
  bool RestrictDateEnd = false;
  int32_t MinDateEnd = -10000;
  int32_t MaxDateEnd = 10000;
  // Comma list of report column numbers. An options file without this key empties it.
  std::string OutputColumns = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18";
};

// Section "Chrono". Written back by the chronology dialog.
struct TChronoOptions {
  std::string ChronoSampleStack;            // key "SampleStack"
  std::string ChronoChronoStack;            // key "ChronoStack"
  std::string ChronoDestinationStack;       // key "DestinationStack"
  int32_t ChronoSignatureMode = 1;          // key "SignatureMode"
  std::string ChronoOutputFilename = "Chrono.fh";  // key "OutputFilename"
  int32_t ChronoOverlapMode = 0;            // key "OverlapMode"
  bool ChronoHalfToHalf = false;            // key "HalfToHalf"
};

// Section "FileFormat". Read by the format writers.
struct TFileFormatOptions {
  bool HeidelbergAsDataBlock = true;  // key "HeidelbergAsBlock"
  bool HeidelbergVESKDOSCompatible = false;
  int32_t Tucson100KeycodeWidth = 8;
  int32_t Tucson100DateWidth = 4;
  int32_t TucsonChronoKeycodeWidth = 6;
  int32_t TucsonChronoDateWidth = 4;
  int32_t CatrasCentury = 19;
  int32_t MatrixDelimiter = 0;  // delimiter index, see DelimiterChar
  int32_t AccessDelimiter = 1;  // delimiter index, see DelimiterChar
  bool AccessIncludeKeys = true;
  bool AccessSplitHeaderData = false;
};

// Section "GraphList".
struct TGraphListOptions {
  std::string Title = "Graph list";
  std::string Subtitle = "- Subtitle -";
  int32_t GraphMode = 0;      // 0 fixed number of graphs, 1 fixed height of graphs
  int32_t GraphsPerPage = 3;
  int32_t GraphsHeight = 20;  // key "GraphHeight"
  int32_t PrintTitle = 0;     // 0 at first page, 1 at all pages, 2 none
  bool PrintOneLineHeader = true;
  std::string TitleFontName = "Arial";
  TColor TitleFontColor = 0;
  int32_t TitleFontSize = 20;
  std::string SubTitleFontName = "Arial";
  TColor SubTitleFontColor = 0;
  int32_t SubTitleFontSize = 15;
  std::string OneLineHeaderFontName = "Courier New";
  TColor OneLineHeaderFontColor = 0;
  int32_t OneLineHeaderFontSize = 10;
  std::string ChartFontName = "Arial";
  TColor ChartFontColor = 0;
  int32_t ChartFontSize = 8;
  TColor BackgroundColor = 16777215;
  TColor SeriesColor = 0;
  TColor GridColor = 8421504;
  TColor AxisColor = 0;
  bool ShowGrid = true;
  bool ViewDating = false;
  std::string AbscissaLabel;
  std::string OrdinateLabel;
  int32_t Abscissa = 0;  // 0 automatic maximize, 1 use math graph settings
  int32_t Ordinate = 0;
  bool UseFixedGraphScale = false;
  double GraphScaleFactor = 1.5;
  bool CenterGraph = true;
};

// Section "Printer": print margins in mm.
struct TPrinterOptions {
  int32_t BorderTop = 15;
  int32_t BorderBottom = 15;
  int32_t BorderLeft = 15;
  int32_t BorderRight = 15;
};

// Not kept: the math dialog's last stacks, for this run only.
struct TMathOptions {
  std::string SourceStack1;
  std::string SourceStack2;
  std::string DestinationStack1;
  std::string DestinationStack2;
};

// Section "Measure".
struct TMeasureOptions {
  int32_t LengthUnit = 1;  // 0 1/1000 mm, 1 1/100 mm, 2 1/10 mm, 3 mm
  int32_t TableMovement = 0;
  int32_t MeasurementDirection = 0;
  int32_t RingsPerBeep = 1;
  int32_t RingsPerBigBeep = 10;
  int32_t ShowHeader = 3;
  bool ShowKeyboardInput = false;
  bool AutoAddFirstBorder = false;
  bool AutoZero = false;
  int32_t COMPort = 1;
  int32_t CounterType = 0;
  bool UseExternalSwitch = false;
  bool UsePCMouse = false;
  bool ChangeButtons = false;
  int32_t MeasurementLength = 400;
  int32_t AbscissaRange = 0;  // 0 fitted, 1 fixed
  int32_t AbscissaLimitLow = 0;
  int32_t AbscissaLimitHigh = 200;
  int32_t OrdinateScale = 0;
  int32_t OrdinateRange = 0;
  int32_t OrdinateLimitLow = 0;
  int32_t OrdinateLimitHigh = 800;
  bool ShowEarlyLatewood = true;
  bool ShowSum = false;
  bool CopyAsMetafile = true;
};

// One row of the standard motor control table.
struct TStandardMotorParam {
  int32_t Time = 0;   // ms
  int32_t Speed = 0;  // %
};

// One row of the alternate motor control table.
struct TAlternateMotorParam {
  int32_t Time = 0;   // ms
  int32_t Steps = 1;  // motor steps of 12.5 µm, at least 1
  int32_t Speed = 0;  // %
};

using TStandardMotorArray = std::vector<TStandardMotorParam>;
using TAlternateMotorArray = std::vector<TAlternateMotorParam>;

// Section "Motor".
struct TKAVRONMotorOptions {
  bool UseMotor = false;
  int32_t COMPort = 2;
  bool AlternateControl = false;
  bool UseJoystick = false;
  int32_t SingleStepUntil = 400;  // ms
  int32_t SlowSpeed = 4;          // %
  int32_t SlowSteps = 125;        // µm
  // Comma lists of quoted rows: time, speed / time, step in µm, speed.
  std::string StandardMotorParams = "\"0,20\",\"2000,40\",\"4000,60\",\"6000,80\"";
  std::string AlternateMotorParams =
      "\"0,125,50\",\"600,625,50\",\"1100,1250,50\",\"2100,2500,50\",\"3100,5000,50\","
      "\"4100,10000,50\",\"5600,12500,50\"";
  // Not kept: parsed from the two strings above (ParseMotorParams).
  TStandardMotorArray StandardMotorArray;
  TAlternateMotorArray AlternateMotorArray;
};

// Section "Header"; the pattern is kept in section "HeaderPattern".
struct THeaderOptions {
  bool LockCodeAndNumber = false;
  bool UseStandardSpeciesCodes = true;
  bool UseEUSpeciesCodes = false;
  // name=value lines every new measurement starts with.
  std::vector<std::string> HeaderPattern;
  // Not kept.
  std::string PreferredGroup = "Unknown";
};

// Section "GraphModule"; its name=value lines belong to the graph module.
struct TGraphModuleOptions {
  std::vector<std::string> Values;
};

// Section "StandardPlot". Written back by the standard plot window.
struct TStandardPlotOptions {
  int32_t CurvePlot = 0;
  int32_t GraphsAtPage = 10;
  TColor CurveColor = 0;
  int32_t CurveWidth = 1;
  bool GraphShowKeycode = true;
  bool GraphShowDateEnd = true;
  double GraphHeight = 150;
  double GraphLeftBorder = 15;
  int32_t GraphFontSize = 10;
  TColor GraphFontColor = 0;
  std::string GraphFontName = "Arial";
  bool AbscissaDated = false;
  double AbscissaScale = 5;
  bool OrdinateLogarithmic = true;
  int32_t OrdinateMinimum = 10;
  int32_t OrdinateMaximum = 1000;
  std::string OrdinateHelpLines = "100";
  std::string Title;  // key "TitleText"
  int32_t TitleFontSize = 20;
  TColor TitleFontColor = 0;
  std::string TitleFontName = "Arial";
  std::string SubTitle;  // key "SubTitleText"
  int32_t SubTitleFontSize = 16;
  TColor SubTitleFontColor = 0;
  std::string SubTitleFontName = "Arial";
  int32_t MajorTicks = 10;
  double ScaleFactorX = 1;
};

// Section "TextResult": the font of the text result windows.
struct TTextResultOptions {
  std::string FontName = "Courier New";
  TColor FontColor = 0;
  int32_t FontSize = 10;
};

// Section "Felling": felling dates from sapwood. The data set and distribution are the last ones
// chosen in the felling-date dialog; the credible mass is that of every interval.
struct TFellingOptions {
  std::string SapwoodModel = "Hollstein_1980";  // name of a built-in sapwood data set
  std::string DensityFunction = "lognormal";    // lognormal, normal, weibull or gamma
  double CredibleMass = 0.954;
};

struct TPreferences {
  TGeneralOptions General;
  TGraphOptions Graph;
  TCrossDateOptions CrossDate;
  TChronoOptions Chrono;
  TFileFormatOptions FileFormat;
  TGraphListOptions GraphList;
  TPrinterOptions Printer;
  TMathOptions Math;
  TMeasureOptions Measure;
  TKAVRONMotorOptions Motor;
  THeaderOptions Header;
  TGraphModuleOptions GraphModule;
  TStandardPlotOptions StandardPlot;
  TTextResultOptions TextResult;
  TFellingOptions Felling;
};

// The one settings record of the run.
TPreferences& Preferences();
// Puts the default record back (tests, and the start of the start-up load).
void ResetPreferences();
// The default record (the values above with the motor arrays parsed).
TPreferences DefaultPreferences();

// The version text written as LastVersion whenever options are saved.
inline constexpr const char* kProgramVersion = "4.81c";

// Delimiter character of a delimiter index of the "FileFormat" page: 0 blank, 1 tab, 2 ",",
// 3 ";", 4 "|", 5 the byte 179 (the DOS vertical line; returned as that raw byte); any other
// index gives '\0' (no delimiter).
char DelimiterChar(int32_t index);
// The same delimiter as UTF-8 text for the text writers (index 5 is the character the byte
// 179 stands for in the files' code page); empty for an unknown index.
std::string DelimiterText(int32_t index);

// The motor parameter strings: comma lists of quoted rows, each a comma list of integers.
// A standard row needs exactly two values (time, speed), an alternate row three (time, step in
// µm, speed); any other row becomes zeros (alternate: Steps 1). Steps is the step ÷ 12.5 µm,
// rounded, at least 1. Numbers that do not parse count as 0.
TStandardMotorArray ParseStandardMotorParams(const std::string& params);
TAlternateMotorArray ParseAlternateMotorParams(const std::string& params);
// The rows of a motor parameter string as texts (for the grids of the options dialog).
std::vector<std::vector<std::string>> MotorParamRows(std::string params);
// The parameter string of grid rows: rows whose cells are all blank are left out, every other
// row becomes its values joined by commas, in double quotes; the rows joined by commas.
std::string MotorParamsText(const std::vector<std::vector<std::string>>& rows);
// Fills both arrays of the motor options from their parameter strings.
void ParseMotorParams(TKAVRONMotorOptions& motor);


// ---- The options file ----
//
// One section per sub-record, one key per field, in the order of the record. Types: text as it
// is, int and colour as decimal integers, bool as "1"/"0" (any non-zero integer reads as
// true), float in the user's locale format (LocaleFormat.h). Sections "HeaderPattern" and
// "GraphModule" hold the name=value lines of Header.HeaderPattern and GraphModule.Values.

enum class TOptionType { Text, Int, Bool, Float, Color };

// One key of the options file and the field it is kept in.
struct TOptionKey {
  using TField = std::variant<std::string*, int32_t*, bool*, double*>;
  const char* Section;
  const char* Key;
  TOptionType Type;
  TField (*Field)(TPreferences&);
};

// Every key of the options file in file order (without the two line sections).
const std::vector<TOptionKey>& OptionKeys();
// The key of a section and name (letter case ignored); nullptr when unknown.
const TOptionKey* FindOptionKey(const std::string& section, const std::string& key);
// A field's value as the options file stores it.
std::string OptionValueText(TPreferences& prefs, const TOptionKey& key);
// Sets one value from its options-file text, e.g. ("Crossdate", "MinTValue", "4.5"). The two
// line sections take any name (the line is replaced or added). False with a message naming the
// unknown section or key, or the value that does not convert.
bool SetOptionValue(TPreferences& prefs, const std::string& section, const std::string& key,
                    const std::string& value, std::string& error);
// Applies "Section.Key=Value" assignments (as given with --set on the command lines) in order.
// False with a one-sentence `error` naming the first assignment that is malformed or refused;
// the assignments before it stay applied.
bool ApplySetAssignments(TPreferences& prefs, const std::vector<std::string>& assignments,
                         std::string& error);

// Settings given for one run (--set on the desktop program's command line): applied as by
// ApplySetAssignments, but saving the options (SaveOptions) writes the value each had before,
// unless it was changed since (in the options dialog, or by a window that stores its choices).
bool ApplyOneOffAssignments(TPreferences& prefs, const std::vector<std::string>& assignments,
                            std::string& error);
bool IsOneOffSetting(const std::string& section, const std::string& key);
// The user chose the value of this key: it is saved like any other from now on.
void ForgetOneOffSetting(const std::string& section, const std::string& key);
void ClearOneOffSettings();
// Puts the values from before into a copy of the record, for the keys still holding what was
// given once; a key that holds another value by now is forgotten as one-off.
void RestoreOneOffSettings(TPreferences& prefs);

// Reads an options file over a record: keys missing from the file keep the record's value
// (OutputColumns excepted: it becomes empty), values that do not convert too. The two line
// sections replace the record's lists. False when the file does not exist.
bool ReadOptionsFile(TPreferences& prefs, const std::string& fileName);
// The options file text of a record as lines, every section and key.
std::vector<std::string> OptionsFileLines(TPreferences& prefs);
// Writes every key of a record into the file (other content of an existing file is kept, the
// two line sections are rewritten completely), atomically. False with `error` on failure.
bool WriteOptionsFile(TPreferences& prefs, const std::string& fileName, std::string& error);

// LoadOptions / SaveOptions on the record of the run.
// LoadOptions: false when the file does not exist. The motor arrays are parsed again.
bool LoadOptions(const std::string& fileName);
// SaveOptions: false (nothing written) when the name without its extension is empty, and when
// the file cannot be written (that is reported through UserDialog()). Sets LastVersion.
bool SaveOptions(const std::string& fileName);
// Saves to the remembered options file; without one runs the "Save options" action of the
// options dialog (SetSaveOptionsAction). False when nothing was saved.
bool SaveCurrentOptions();
void SetSaveOptionsAction(std::function<bool()> action);

// The "Load options" and "Save options" actions of the options dialog after the user chose a
// file: the extension becomes ".opt". Loading: on success the file is remembered, otherwise
// "Option file <path> not found." is shown and the remembered file is forgotten. Saving: an
// existing file is overwritten only after the user agreed; the saved file is remembered.
bool LoadOptionsAndRemember(const std::string& chosenFile);
bool SaveOptionsAndRemember(const std::string& chosenFile);

// True when the options were last saved by another version of the program (or never).
bool FirstRun();
// True: forget the saved version (LastVersion empty); false: LastVersion := this version.
void SetFirstRun(bool value);

// The options file of the user, remembered between runs ("Optionfile" of the per-user store).
std::string RememberedOptionFile();
// Remembers a file (empty forgets it) and tells the listener the new dialog caption.
void SetRememberedOptionFile(const std::string& path);
// "VESKWin options - [" + path + "]".
std::string OptionsDialogCaption(const std::string& path);
void SetOptionFileListener(std::function<void(const std::string& caption)> listener);

// The folder the program was started in, with a trailing separator (set by the start-up load).
const std::string& ProgramFolder();
void SetProgramFolder(const std::string& folder);

// Start-up: remember the program folder, reset the record to the defaults, load the
// remembered options file over it (its absence is reported as an error), parse the motor
// parameters and build the species table. True when an options file was loaded.
// `optionsFile`, when given, is loaded instead of the remembered one (the command lines'
// --options) and is not remembered.
bool StartupLoadOptions(const std::string& optionsFile = {});
// The check the main window makes when it is first shown: when no options file is
// remembered or this version has not saved options yet, warns (kFirstStartWarning) and
// returns true: the options dialog is then to be opened on its "Measure" page.
bool FirstStartCheck();

inline constexpr const char* kFirstStartWarning =
    "This is the first start of this VESKWin version or no VESKWin options are stored.\n"
    "Please check and set up your KAVRON type if present!";
// "Option file " + path + " not found." with the start-up hint or without it.
std::string OptionFileNotFoundMessage(const std::string& path, bool withHint);

}  // namespace vesk
