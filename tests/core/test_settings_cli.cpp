/*
 * Runs the `options` and `keys` commands as separate vesk processes and reads their printed INI
 * text back through TIniText. The fixture points XDG_CONFIG_HOME at a fresh temporary folder for
 * each test and restores the old value afterwards. The tests cover values printed with --set,
 * failures that exit 1 with a message naming the offending part, and loading and saving with
 * --options, --save and the remembered option file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "settings/IniFile.h"
#include "settings/UserStore.h"

using namespace vesk;

namespace {

// Runs vesk with a private configuration folder, so that no remembered options file of the
// user running the tests gets in.
class OptionsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the old value and whether it existed, so TearDown can restore it exactly: set it
    // again, or unset it if it was absent.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old, hadValue_ = true;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadValue_)
      ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  static TIniText Parse(const std::string& out) { return TIniText(IniTextLines(out)); }
  // "<missing>" is left in place when the section or key is absent, which tells a missing key
  // apart from an empty value.
  static std::string Value(const std::string& out, const char* section, const char* key) {
    std::string v = "<missing>";
    Parse(out).Find(section, key, v);
    return v;
  }
  test::TTempDir dir;

 private:
  std::string saved_;
  bool hadValue_ = false;
};

}  // namespace

TEST_F(OptionsCommand, PrintsTheEffectiveOptionsWithSetValues) {
  auto r = test::RunVesk({"options", "--set", "Crossdate.MinTValue=4.5", "--set=Measure.CounterType=5"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Value(r.Out, "Crossdate", "MinTValue"), "4.5");
  EXPECT_EQ(Value(r.Out, "Measure", "CounterType"), "5");
  EXPECT_EQ(Value(r.Out, "Crossdate", "OutputColumns"), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
  // The two line sections are still counted here; with them empty by default, 13 sections appear
  // in the output.
  EXPECT_EQ(Parse(r.Out).Sections().size(), 13u);  // the two line sections are empty by default
}

TEST_F(OptionsCommand, BadSettingsFailNamingWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"options", "--set", "Nope.X=1"}, "'Nope'"},
      {{"options", "--set", "Crossdate.Nope=1"}, "'Nope'"},
      {{"options", "--set", "Crossdate.MinTValue=high"}, "'high'"},
      {{"options", "--set", "MinTValue=4"}, "Section.Key=Value"},
      {{"options", "--options", "/no/such.opt"}, "/no/such.opt"},
      {{"keys", "--set", "Nope.X=1"}, "'Nope'"},
  };
  // For every bad case the command must exit with 1, print nothing on stdout, and name the
  // offending part on stderr; `c.args.back()` identifies a failing case.
  for (const auto& c : cases) {
    auto r = test::RunVesk(c.args);
    EXPECT_EQ(r.ExitCode, 1) << c.args.back();
    EXPECT_NE(r.Err.find(c.mentions), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

TEST_F(OptionsCommand, LoadsTheGivenOrRememberedFileAndSavesWhatItWouldPrint) {
  std::string fixture = test::TestData("settings/renamed-keys.opt");
  std::string saved = dir.File("saved.opt");
  // With --save the options go to the file instead of stdout, which is why the output is empty.
  auto r = test::RunVesk({"options", "--options", fixture, "--set", "HeaderPattern.Species=PCAB", "--save", saved});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  TIniFile file(saved);
  EXPECT_EQ(file.ReadString("Crossdate", "ListedBestMatchPositions", ""), "12");
  EXPECT_EQ(file.ReadString("Crossdate", "OutputColumns", "<missing>"), "");  // the fixture has none
  EXPECT_EQ(file.ReadSectionValues("HeaderPattern"), (std::vector<std::string>{"Species=PCAB", "Location= Forest"}));

  // Without --options the remembered file is used (keys accepts the options as well).
  SetUserStoreFolder(dir.Path() + "/VESKWin");
  // This process writes the remembered file name into dir/VESKWin, where the child processes look
  // because XDG_CONFIG_HOME points at dir; the folder is then reset so the child finds the store
  // through the environment.
  ASSERT_TRUE(WriteUserSetting("Optionfile", saved));
  SetUserStoreFolder("");
  r = test::RunVesk({"options"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Value(r.Out, "Chrono", "OutputFilename"), "Mean.fh");
  // `keys` accepts the same --options and --set arguments before its own argument.
  EXPECT_EQ(test::RunVesk({"keys", "--options", saved, "--set", "Measure.COMPort=3", "KeyCode"}).ExitCode, 0);
}
