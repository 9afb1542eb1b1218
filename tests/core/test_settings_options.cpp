/*
 * Tests the global options record against the .opt file, driving every kept key through
 * OptionKeys. The cases cover renamed keys, missing and unconvertible values, the HeaderPattern
 * and GraphModule line sections, and text outside the code page. They also cover the per-user
 * store that remembers the option file and the last saving version, start-up and first-start
 * checks, SetOptionValue, motor parameter strings, delimiters, help-document errors, and the
 * dialog-driven load and save actions. The Options fixture moves the user store into a temporary
 * folder and resets the record before and after each test. It also clears the listener and save
 * action, and installs a scripted dialog that records messages and returns scripted answers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "model/VESKTreeSpecies.h"
#include "settings/HelpDocument.h"
#include "settings/IniFile.h"
#include "settings/UserStore.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

using Lines = std::vector<std::string>;

// Every test gets the default record, a private per-user store and a recording dialog.
class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store lives in the test's temporary folder, so the remembered file and LastVersion of
    // the user running the tests are neither read nor changed.
    SetUserStoreFolder(dir.File("config"));
    ResetPreferences();
  }
  void TearDown() override {
    SetUserStoreFolder("");
    SetOptionFileListener(nullptr);
    SetSaveOptionsAction(nullptr);
    ResetPreferences();
  }
  test::TTempDir dir;
  TScriptedDialog dialog;
  // Declared after `dialog`, so the scope is destroyed first and never outlives the dialog it
  // installed.
  TUserDialogScope scope{&dialog};
};

// Gives every kept field a value other than its default.
void ChangeEveryField(TPreferences& p) {
  for (const auto& key : OptionKeys()) {
    // Field hands back a typed pointer into `p`; exactly one get_if matches. A string gets a text
    // that includes the key name, an integer gets 12345 added, a bool is flipped and a double gets
    // 0.25 added, so each differs from its default.
    auto field = key.Field(p);
    if (auto* s = std::get_if<std::string*>(&field)) **s = "changed " + std::string(key.Key);
    if (auto* i = std::get_if<int32_t*>(&field)) **i = **i + 12345;
    if (auto* b = std::get_if<bool*>(&field)) **b = !**b;
    if (auto* d = std::get_if<double*>(&field)) **d = **d + 0.25;
  }
  // The two line sections get entries the defaults do not have, so a load that leaves them alone
  // would be noticed.
  p.Header.HeaderPattern = {"Old=1"};
  p.GraphModule.Values = {"Old=2"};
}

// Field by field: the keys whose text differs between two records.
Lines Differences(TPreferences& a, TPreferences& b) {
  // Compares the text each record would write for every key and lists "Section.Key: a / b" for
  // each mismatch.
  Lines out;
  for (const auto& key : OptionKeys())
    if (OptionValueText(a, key) != OptionValueText(b, key))
      out.push_back(std::string(key.Section) + "." + key.Key + ": " + OptionValueText(a, key) + " / " +
                    OptionValueText(b, key));
  return out;
}

}  // namespace

TEST_F(Options, DefaultsSurviveASaveAndLoadIntoAChangedRecord) {
  TPreferences defaults = DefaultPreferences();
  defaults.Header.HeaderPattern = {"KeyCode=", "Species=PCAB"};
  defaults.GraphModule.Values = {"Zoom=1.5"};
  Preferences() = defaults;
  std::string file = dir.File("all.opt");
  ASSERT_TRUE(SaveOptions(file));

  TPreferences other = DefaultPreferences();
  ChangeEveryField(other);
  EXPECT_EQ(Differences(defaults, other).size(), OptionKeys().size());  // every field really differs
  // Loading the saved defaults into the fully changed record must undo every change, line sections
  // included.
  ASSERT_TRUE(ReadOptionsFile(other, file));
  EXPECT_EQ(Differences(defaults, other), Lines{});
  EXPECT_EQ(other.Header.HeaderPattern, defaults.Header.HeaderPattern);
  EXPECT_EQ(other.GraphModule.Values, defaults.GraphModule.Values);

  TIniFile ini(file);
  // The sections appear in the order SaveOptions writes them.
  EXPECT_EQ(ini.ReadSections(), (Lines{"General", "MathGraph", "Crossdate", "Chrono", "FileFormat", "GraphList",
                                       "Printer", "Measure", "Motor", "Header", "HeaderPattern", "GraphModule",
                                       "StandardPlot", "TextResult", "Felling"}));
  // Motor rows are stored as quoted pairs, a double in its shortest form (0.6), and ProgramTitle
  // is not written at all, so its default comes back.
  EXPECT_EQ(ini.ReadString("Motor", "StandardMotorParams", ""), "\"0,20\",\"2000,40\",\"4000,60\",\"6000,80\"");
  EXPECT_EQ(ini.ReadString("Crossdate", "MinCrossCorrelation", ""), "0.6");
  EXPECT_EQ(ini.ReadString("MathGraph", "AbscissaRange", ""), "1");
  EXPECT_EQ(ini.ReadString("General", "ProgramTitle", "none"), "none");  // not kept
}

// The fixture uses file key names that differ from the field names, for example GraphHeight for
// GraphsHeight, and each value must end up in the matching field.
TEST_F(Options, KeysNamedOtherThanTheirFieldsLandInTheRightField) {
  TPreferences& p = Preferences();
  ASSERT_TRUE(LoadOptions(test::TestData("settings/renamed-keys.opt")));
  EXPECT_EQ(p.CrossDate.CrossDateMode, 2);
  EXPECT_EQ(p.CrossDate.ListedBestMatchPos, 12);
  EXPECT_EQ(p.CrossDate.MinTValue, 4.5);
  EXPECT_TRUE(p.CrossDate.UseFastCrossDating);  // "2" reads as true
  EXPECT_EQ(p.Chrono.ChronoSampleStack, "Samples");
  EXPECT_EQ(p.Chrono.ChronoChronoStack, "Chronos");
  EXPECT_EQ(p.Chrono.ChronoDestinationStack, "Result");
  EXPECT_EQ(p.Chrono.ChronoSignatureMode, 0);
  EXPECT_EQ(p.Chrono.ChronoOutputFilename, "Mean.fh");
  EXPECT_EQ(p.Chrono.ChronoOverlapMode, 1);
  EXPECT_TRUE(p.Chrono.ChronoHalfToHalf);
  EXPECT_FALSE(p.FileFormat.HeidelbergAsDataBlock);
  EXPECT_EQ(p.GraphList.GraphsHeight, 33);
  EXPECT_EQ(p.StandardPlot.Title, "My plot");
  EXPECT_EQ(p.StandardPlot.SubTitle, "Oak");
  EXPECT_EQ(p.Header.HeaderPattern, (Lines{"Species=QUSP", "Location= Forest"}));
  EXPECT_EQ(p.GraphModule.Values, Lines{"Curve1=red"});
}

TEST_F(Options, MissingKeysKeepTheirValuesExceptOutputColumns) {
  std::string file = dir.Write("measure.opt", "[Measure]\r\nCounterType=5\r\n");
  TPreferences expected = DefaultPreferences();
  expected.Measure.CounterType = 5;
  // Every key missing from the file keeps its current value except OutputColumns, which a load
  // clears when the key is absent.
  expected.CrossDate.OutputColumns.clear();
  ASSERT_TRUE(LoadOptions(file));
  EXPECT_EQ(Differences(expected, Preferences()), Lines{});

  // Values that do not convert keep what the record had, whatever it was.
  Preferences().CrossDate.MinTValue = 7;
  // Each field set here holds a value that is not its default, so keeping the old value is
  // distinguishable from resetting.
  Preferences().Measure.LengthUnit = 2;
  Preferences().Graph.AbscissaAutoFit = false;
  file = dir.Write("bad.opt",
                   "[Crossdate]\r\nMinTValue=abc\r\nOutputColumns=1,2\r\n[Measure]\r\nLengthUnit=x\r\n"
                   "[MathGraph]\r\nAbscissaAutoFit=yes\r\nChronoColor=$FF00\r\n");
  ASSERT_TRUE(LoadOptions(file));
  EXPECT_EQ(Preferences().CrossDate.MinTValue, 7);
  EXPECT_EQ(Preferences().CrossDate.OutputColumns, "1,2");
  EXPECT_EQ(Preferences().Measure.LengthUnit, 2);
  // "yes" is not accepted for this bool, so false stays, while "$FF00" reads as hex 0xFF00.
  EXPECT_FALSE(Preferences().Graph.AbscissaAutoFit);
  EXPECT_EQ(Preferences().Graph.ChronoColor, 0xFF00);

  // A missing file makes LoadOptions return false and leaves the record untouched.
  EXPECT_FALSE(LoadOptions(dir.File("missing.opt")));
  EXPECT_EQ(Preferences().Measure.LengthUnit, 2);
}

TEST_F(Options, SaveRewritesTheLineSectionsAndKeepsOtherContent) {
  std::string file = dir.Write("keep.opt", "[Private]\r\nMine=1\r\n[HeaderPattern]\r\nStale=x\r\n");
  // The last three entries test the cleaning on save: " C " is trimmed to "C", while an entry with
  // no name and one without '=' are dropped.
  Preferences().Header.HeaderPattern = {"A=1", "B=2", " C =3", "=nameless", "no equals sign"};
  ASSERT_TRUE(SaveOptions(file));
  TIniFile first(file);
  // HeaderPattern is rewritten as a whole, so the stale key is gone, while an unrelated section
  // such as [Private] survives the save.
  EXPECT_EQ(first.ReadSectionValues("HeaderPattern"), (Lines{"A=1", "B=2", "C=3"}));
  EXPECT_EQ(first.ReadString("Private", "Mine", ""), "1");

  // Saving again with fewer entries removes the ones that are no longer listed.
  Preferences().Header.HeaderPattern = {"A=1"};
  ASSERT_TRUE(SaveOptions(file));
  EXPECT_EQ(TIniFile(file).ReadSectionValues("HeaderPattern"), Lines{"A=1"});
}

TEST_F(Options, TextOutsideTheCodePageSurvivesASave) {
  std::string file = dir.File("text.opt");
  Preferences().GraphList.Title = "Gr\u00FCn";
  ASSERT_TRUE(SaveOptions(file));
  // Text the 8-bit code page can hold is still written as single bytes.
  EXPECT_NE(test::ReadBytes(file).find("Title=Gr\xFCn\r\n"), std::string::npos);  // still 8-bit

  // This value has characters outside the code page; after the save both it and the earlier title
  // must read back exactly.
  Preferences().General.WorkingDirectory = "/home/\u0438\u0432\u0430\u043D/\u6728";
  ASSERT_TRUE(SaveOptions(file));
  TPreferences back = DefaultPreferences();
  ASSERT_TRUE(ReadOptionsFile(back, file));
  EXPECT_EQ(back.General.WorkingDirectory, Preferences().General.WorkingDirectory);
  EXPECT_EQ(back.GraphList.Title, "Gr\u00FCn");

  std::string remembered = "/home/\u0438\u0432\u0430\u043D/lab.opt";
  // Such a name must also survive the user store, including the rewrite done by SetFirstRun.
  SetRememberedOptionFile(remembered);
  SetFirstRun(false);
  EXPECT_EQ(RememberedOptionFile(), remembered);
}

// A name with no stem is refused before anything is written, so no file appears and LastVersion is
// not recorded.
TEST_F(Options, SavingToANameWithoutStemWritesNothing) {
  EXPECT_FALSE(SaveOptions(".opt"));
  EXPECT_FALSE(SaveOptions(""));
  EXPECT_FALSE(file_exists(".opt"));
  EXPECT_TRUE(FirstRun());  // LastVersion untouched
}

// The failure is reported through the dialog as one message that starts with the file name.
TEST_F(Options, SavingIntoAMissingFolderFailsAndSaysSo) {
  std::string file = dir.File("no/such/folder/x.opt");
  EXPECT_FALSE(SaveOptions(file));
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_TRUE(starts_with(dialog.Messages[0].Text, "Option file " + file + " could not be saved.\n"));
}

// FirstRun stays true until SaveOptions records LastVersion, and SetFirstRun(true) empties it
// again. Setting the remembered file also calls the listener with the window caption. The store
// holds Optionfile and an empty LastVersion.
TEST_F(Options, PerUserStoreRemembersTheFileAndTheVersion) {
  EXPECT_TRUE(FirstRun());
  EXPECT_EQ(RememberedOptionFile(), "");
  std::string caption;
  SetOptionFileListener([&](const std::string& c) { caption = c; });
  SetRememberedOptionFile("/data/lab.opt");
  EXPECT_EQ(caption, "VESKWin options - [/data/lab.opt]");
  ASSERT_TRUE(SaveOptions(dir.File("x.opt")));
  EXPECT_FALSE(FirstRun());
  SetFirstRun(true);
  EXPECT_TRUE(FirstRun());
  EXPECT_EQ(test::ReadBytes(UserStoreFile()),
            "[VESKWin]\r\nOptionfile=/data/lab.opt\r\nLastVersion=\r\n");
}

TEST_F(Options, StartUpLoadsTheRememberedFileOrReportsItMissing) {
  std::string file = dir.Write("lab.opt", "[Header]\r\nUseEUSpeciesCodes=1\r\nUseStandardSpeciesCodes=0\r\n"
                                          "[Motor]\r\nStandardMotorParams=\"0,10\"\r\n");
  SetRememberedOptionFile(file);
  // StartupLoadOptions resets the record to its defaults before loading, so this 9 becomes the
  // default 1, which the file does not set.
  Preferences().Measure.COMPort = 9;  // left over from before: the defaults come first
  EXPECT_TRUE(StartupLoadOptions());
  EXPECT_EQ(Preferences().Measure.COMPort, 1);
  ASSERT_EQ(Preferences().Motor.StandardMotorArray.size(), 1u);
  EXPECT_EQ(Preferences().Motor.StandardMotorArray[0].Speed, 10);
  // The species table is rebuilt from the loaded Header flags; with EU codes only, the entry
  // checked here has a purely numeric ID.
  ASSERT_GT(SpeciesTable().size(), 1u);
  EXPECT_EQ(SpeciesTable()[1].ID.find_first_not_of("0123456789"), std::string::npos);  // EU codes only
  EXPECT_TRUE(dialog.Messages.empty());

  delete_file(file);
  // Without the file, start-up reports an error, leaves the record at its defaults, and keeps the
  // remembered name.
  EXPECT_FALSE(StartupLoadOptions());
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_EQ(dialog.Messages[0].Text, "Option file " + file + " not found.\nPlease check option settings.");
  EXPECT_EQ(Differences(Preferences(), *std::make_unique<TPreferences>(DefaultPreferences())), Lines{});
  EXPECT_EQ(RememberedOptionFile(), file);
  // The start-up load changed the global species table, so it is rebuilt here.
  BuildSpeciesTable(true, false);
}

// FirstStartCheck warns and returns true until both conditions hold: an option file is remembered,
// and options were saved by this version.
TEST_F(Options, FirstStartWarnsUntilOptionsAreRememberedAndSavedByThisVersion) {
  EXPECT_TRUE(FirstStartCheck());
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_EQ(dialog.Messages[0].Text,
            "This is the first start of this VESKWin version or no VESKWin options are stored.\n"
            "Please check and set up your KAVRON type if present!");
  std::string file = dir.File("lab.opt");
  ASSERT_TRUE(SaveOptions(file));
  EXPECT_TRUE(FirstStartCheck());  // saved, but no file remembered yet
  SetRememberedOptionFile(file);
  EXPECT_FALSE(FirstStartCheck());
}

// With no remembered file, SaveCurrentOptions calls the save action and returns its answer; with
// one, it writes there without calling it.
TEST_F(Options, SaveCurrentOptionsUsesTheRememberedFileOrAsks) {
  int asked = 0;
  SetSaveOptionsAction([&] {
    ++asked;
    return false;
  });
  EXPECT_FALSE(SaveCurrentOptions());
  EXPECT_EQ(asked, 1);
  std::string file = dir.File("current.opt");
  SetRememberedOptionFile(file);
  Preferences().Printer.BorderTop = 3;
  EXPECT_TRUE(SaveCurrentOptions());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(TIniFile(file).ReadInteger("Printer", "BorderTop", 0), 3);
}

// Section and key match without case and use the file's names: GraphHeight, not the field name
// GraphsHeight. Values are converted with the file's types, and motor strings are parsed into
// rows.
TEST_F(Options, SetOptionValueUsesTheKeysAndTypesOfTheFile) {
  TPreferences& p = Preferences();
  std::string error;
  EXPECT_TRUE(SetOptionValue(p, "crossdate", "mintvalue", "4.5", error));
  EXPECT_EQ(p.CrossDate.MinTValue, 4.5);
  EXPECT_TRUE(SetOptionValue(p, "GraphList", "GraphHeight", "40", error));
  EXPECT_EQ(p.GraphList.GraphsHeight, 40);
  EXPECT_TRUE(SetOptionValue(p, "Motor", "AlternateMotorParams", "\"0,25,10\"", error));
  ASSERT_EQ(p.Motor.AlternateMotorArray.size(), 1u);
  // "0,25,10" is one alternate row; its steps come from the middle value 25 and work out to 2,
  // like the rows parsed further down.
  EXPECT_EQ(p.Motor.AlternateMotorArray[0].Steps, 2);
  EXPECT_TRUE(SetOptionValue(p, "HeaderPattern", "Species", "PCAB", error));
  // In a line section, setting a key that already exists, ignoring case, replaces that entry, and
  // the entry takes the new spelling.
  EXPECT_TRUE(SetOptionValue(p, "HeaderPattern", "species", "QUSP", error));
  EXPECT_EQ(p.Header.HeaderPattern, Lines{"species=QUSP"});

  struct Case {
    const char *section, *key, *value, *error;
  } bad[] = {
      {"Nope", "X", "1", "unknown options section 'Nope'"},
      {"Crossdate", "Nope", "1", "unknown key 'Nope' in options section 'Crossdate'"},
      {"General", "ProgramTitle", "x", "unknown key 'ProgramTitle' in options section 'General'"},
      {"Measure", "LengthUnit", "two", "invalid value 'two' for Measure.LengthUnit (an integer expected)"},
      {"Crossdate", "MinTValue", "4,5", "invalid value '4,5' for Crossdate.MinTValue (a number expected)"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(SetOptionValue(p, c.section, c.key, c.value, error));
    EXPECT_EQ(error, c.error);
  }
  // Every failing call left LengthUnit at its default 1.
  EXPECT_EQ(p.Measure.LengthUnit, 1);
}

// The defaults give four standard rows and seven alternate rows, with the steps listed below.
TEST(MotorParams, RowsAreParsedWithTheirFallbacks) {
  TPreferences defaults = DefaultPreferences();
  ASSERT_EQ(defaults.Motor.StandardMotorArray.size(), 4u);
  EXPECT_EQ(defaults.Motor.StandardMotorArray[3].Time, 6000);
  EXPECT_EQ(defaults.Motor.StandardMotorArray[3].Speed, 80);
  std::vector<int32_t> steps;
  for (const auto& row : defaults.Motor.AlternateMotorArray) steps.push_back(row.Steps);
  EXPECT_EQ(steps, (std::vector<int32_t>{10, 50, 100, 200, 400, 800, 1000}));
  EXPECT_EQ(defaults.Motor.AlternateMotorArray[6].Time, 5600);
  EXPECT_EQ(defaults.Motor.AlternateMotorArray[6].Speed, 50);

  // Outer quotes lost on the way are put back.
  auto stripped = ParseStandardMotorParams("0,20\",\"2000,40");
  // The string lost its outer quotes; the parser puts them back, so both rows are read.
  ASSERT_EQ(stripped.size(), 2u);
  EXPECT_EQ(stripped[1].Time, 2000);
  EXPECT_EQ(stripped[1].Speed, 40);

  // A standard row needs exactly two values; any other count gives zeros, and a part that is not a
  // number counts as 0.
  auto standard = ParseStandardMotorParams("\"1,2,3\",\"x,7\",\"5\"");
  ASSERT_EQ(standard.size(), 3u);
  EXPECT_EQ(standard[0].Time + standard[0].Speed, 0);  // three values: zeros
  EXPECT_EQ(standard[1].Time, 0);                       // unparsable number counts 0
  EXPECT_EQ(standard[1].Speed, 7);
  EXPECT_EQ(standard[2].Time + standard[2].Speed, 0);

  // Alternate steps follow the middle value and are rounded with a minimum of 1. The figures in
  // the comments (0.4 for 5, 2.48 for 31) and the default row with 12500 for 1000 steps work out
  // to 0.08 per unit. A two-value row gives zero time and speed but still 1 step.
  auto alternate = ParseAlternateMotorParams("\"10,5,20\",\"1,2\",\"0,31,1\"");
  ASSERT_EQ(alternate.size(), 3u);
  EXPECT_EQ(alternate[0].Steps, 1);  // 0.4 rounds to 0, at least 1
  EXPECT_EQ(alternate[0].Time, 10);
  EXPECT_EQ(alternate[1].Time + alternate[1].Speed, 0);
  EXPECT_EQ(alternate[1].Steps, 1);
  EXPECT_EQ(alternate[2].Steps, 2);  // 2.48
  EXPECT_TRUE(ParseStandardMotorParams("").empty());
}

// Indexes 0 to 5 map to space, tab, comma, semicolon, bar and character 179; the indexes out of
// range, 6 and -1, give NUL.
TEST(Delimiters, IndexesGiveTheirCharacters) {
  const char expected[] = {' ', '\t', ',', ';', '|', static_cast<char>(179), '\0', '\0'};
  const int indexes[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(DelimiterChar(indexes[i]), expected[i]) << indexes[i];
  // DelimiterText gives UTF-8 text; for index 5 it converts back to the single cp1252 byte 0xB3.
  // An index out of range gives an empty string.
  EXPECT_EQ(utf8_to_cp1252(DelimiterText(5)), "\xB3");
  EXPECT_EQ(DelimiterText(9), "");
}

TEST_F(Options, HelpDocumentFailuresAreReported) {
  SetProgramFolder(dir.Path());
  std::string address = "file://" + dir.Path() + "/manual.pdf";
  // "true" is a viewer that always succeeds, but the first call must still fail, because
  // manual.pdf does not exist yet.
  SetHelpViewerCommand("true");
  EXPECT_FALSE(OpenHelpDocument("manual.pdf"));
  dir.Write("manual.pdf", "%PDF");
  EXPECT_TRUE(OpenHelpDocument("manual.pdf"));
  // A viewer that exits with 1 yields the "was failed" message.
  SetHelpViewerCommand("false");
  EXPECT_FALSE(OpenHelpDocument("manual.pdf"));
  // A viewer that cannot be found and one that exits with 3 both yield the "no PDF reader"
  // message.
  SetHelpViewerCommand(dir.File("no-such-viewer"));
  EXPECT_FALSE(OpenHelpDocument("manual.pdf"));
  std::string exit3 = dir.Write("exit3", "#!/bin/sh\nexit 3\n");
  ::chmod(exit3.c_str(), 0755);
  SetHelpViewerCommand(exit3);
  EXPECT_FALSE(OpenHelpDocument("manual.pdf"));
  // Points the viewer command back at xdg-open after the test.
  SetHelpViewerCommand("xdg-open");

  Lines texts;
  for (const auto& m : dialog.Messages) texts.push_back(m.Text);
  std::string noViewer = "No PDF reader is installed correctly to show the VESKWin help file (" + address +
                         ").\nPlease install a PDF reader.";
  EXPECT_EQ(texts, (Lines{"VESKWin help file (" + address + ") not found.\nPlease reinstall VESKWin program.",
                          "Opening VESKWin help file (" + address + ") was failed.\nPlease reinstall the PDF reader.",
                          noViewer, noViewer}));
}

// UserStoreFile uses XDG_CONFIG_HOME only when it is absolute, and otherwise falls back to
// HOME/.config. Both variables are set here and put back at the end if they had a value.
TEST(UserStore, LivesInTheUsersConfigurationFolder) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  ::setenv("HOME", "/home/user", 1);
  EXPECT_EQ(UserStoreFile(), "/xdg/VESKWin/VESKWin.ini");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(UserStoreFile(), "/home/user/.config/VESKWin/VESKWin.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserStoreFile(), "/home/user/.config/VESKWin/VESKWin.ini");
  if (xdg) ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
  if (home) ::setenv("HOME", home->c_str(), 1);
}

TEST_F(Options, DialogLoadAndSaveActionsRememberTheFile) {
  std::string chosen = dir.File("lab.txt");  // the extension becomes .opt
  std::string path = dir.File("lab.opt");
  Preferences().Printer.BorderLeft = 7;
  // The chosen name gets the .opt extension, and that name is what becomes remembered.
  ASSERT_TRUE(SaveOptionsAndRemember(chosen));
  EXPECT_EQ(RememberedOptionFile(), path);

  Preferences().Printer.BorderLeft = 8;
  // The file now exists, so the overwrite question is asked: No keeps the old contents and returns
  // false, Yes overwrites. That makes two messages, both the question.
  dialog.Answers = {TDialogAnswer::No};
  EXPECT_FALSE(SaveOptionsAndRemember(path));
  EXPECT_EQ(TIniFile(path).ReadInteger("Printer", "BorderLeft", 0), 7);
  dialog.Answers = {TDialogAnswer::Yes};
  EXPECT_TRUE(SaveOptionsAndRemember(path));
  EXPECT_EQ(TIniFile(path).ReadInteger("Printer", "BorderLeft", 0), 8);
  EXPECT_EQ(dialog.Messages.size(), 2u);
  EXPECT_EQ(dialog.Messages[0].Text, "Option file " + path + " exists.\nOverwrite file?");

  ResetPreferences();
  EXPECT_TRUE(LoadOptionsAndRemember(path));
  EXPECT_EQ(Preferences().Printer.BorderLeft, 8);
  // Loading a missing file reports "not found" and forgets the remembered file.
  EXPECT_FALSE(LoadOptionsAndRemember(dir.File("gone.opt")));
  EXPECT_EQ(dialog.Messages.back().Text, "Option file " + dir.File("gone.opt") + " not found.");
  EXPECT_EQ(RememberedOptionFile(), "");
}

namespace vesk {
namespace {

// MotorParamRows splits the default alternate string into seven rows of three cells, and
// MotorParamsText joins them back into the identical string.
TEST(MotorParams, GridRowsBackToTheParameterString) {
  const std::string defaults = TKAVRONMotorOptions().AlternateMotorParams;
  auto rows = MotorParamRows(defaults);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[6], (std::vector<std::string>{"5600", "12500", "50"}));
  EXPECT_EQ(MotorParamsText(rows), defaults);
  // Blank rows are left out wherever they are; a half-filled row keeps its blank cell.
  EXPECT_EQ(MotorParamsText({{"", ""}, {"0", "20"}, {" ", ""}, {"100", ""}}), "\"0,20\",\"100,\"");
  // Rows that are blank are dropped wherever they stand (a cell of spaces counts as blank), so a
  // grid of only blank rows gives an empty string.
  EXPECT_EQ(MotorParamsText({{"", ""}}), "");
}

}  // namespace
}  // namespace vesk
