#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/VESKFileFormats.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using vesk::test::SharedData;
using vesk::test::TestData;
using vesk::test::TTempDir;

namespace {

// Every file of a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Every fixture and every real file is recognised as its own format, and that format's
// reader then finds series in it.
TEST(FormatDetection, EveryFixtureAndRealFileIsItsOwnFormat) {
  const struct {
    std::string Folder;
    int32_t Format;
    std::vector<std::pair<std::string, int32_t>> Except;  // file name, its own format
  } folders[] = {
      {TestData("belfast"), 20, {{"short", 0}}},  // says 25 values and holds 20: no series
      {TestData("catras"), 5, {}},
      {TestData("crossdate"), 1, {{"expected_report.txt", 0}}},
      {TestData("goettingen"), 10, {}},
      {TestData("heidelberg"), 1, {}},
      {TestData("hemmenhofen"), 6, {{"chrono.m", 13}}},
      {TestData("importonly"), 0, {{"block.s01", 8}, {"probe.t", 17}, {"ring.vol", 21}, {"tree.pxb", 22}, {"tt.txt", 26}}},
      {TestData("inra"), 16, {}},
      {TestData("math"), 1, {}},
      {TestData("matrix"), 9, {}},
      {TestData("onecolumn"), 11, {}},
      {TestData("settings"), 0, {}},
      {TestData("sheffield"), 19, {}},
      {TestData("stanly"), 14, {}},
      {TestData("statistics"), 0, {}},
      {TestData("table"), 23, {}},
      {TestData("tucson"), 2, {}},
      {TestData("tucsoncompact"), 25, {}},
      {TestData("vformat"), 15, {}},
      {SharedData("catras"), 5, {}},
      {SharedData("sheffield"), 19, {}},
      {SharedData("tucson"), 2, {{"Tucson1.crn", 3}, {"Tucson2.crn", 3}}},
      {SharedData("vformat"), 15, {}},
      {SharedData("windendro"), 22, {}},
      {SharedData("tridas"), 24, {{"tridas.xsd", 0}, {"gmlsf.xsd", 0}, {"xlinks.xsd", 0}}},
  };
  int checked = 0;
  for (const auto& folder : folders) {
    for (const std::string& path : FilesIn(folder.Folder)) {
      SCOPED_TRACE(path);
      int32_t expected = folder.Format;
      for (const auto& [name, format] : folder.Except)
        if (extract_file_name(path) == name) expected = format;
      EXPECT_EQ(DetectFormat(path), expected);
      // igor.d announces 175 values and holds 10: it is what it is, and its reader says that
      // it holds nothing.
      const bool unreadable = path.find("igor.d") != std::string::npos;
      if (expected != 0 && !unreadable) {
        // The matrix reader takes the delimiter of the settings: stack.csv separates by commas.
        if (extract_file_name(path) == "stack.csv") Preferences().FileFormat.MatrixDelimiter = 2;
        TDataStack stack;
        EXPECT_GT(LoadFile(path, &stack, expected), 0);
        ResetPreferences();
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 50);
}

// Text that merely looks like numbers, or like half of a format, is claimed by nobody.
TEST(FormatDetection, UncertainTextIsUnknown) {
  std::string junk;
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string column, matrix;
  for (int i = 0; i < 40; ++i) column += std::to_string(100 + i * 7) + "\r\n";
  for (int i = 0; i < 12; ++i) matrix += sformat("%6d%6d%6d%6d%6d\n", 1990 + i, i, 2 * i, 3 * i, 4 * i);
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"empty", ""},
      {"binary junk", junk},
      {"a column of integers", column},
      {"a table of numbers", matrix},
      {"a text", "Dear colleague,\nplease find the series attached.\n1990 was a dry year.\n"},
      {"a header section without data", "HEADER:\nKeyCode=A\nLength=3\n"},
      {"year-like numbers without decade structure",
       "ABCDEFGH1234   100   200\nABCDEFGH1567   300   400\nABCDEFGH1001   500   600\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectFormatOfText(c.Text), 0) << c.Name;

  // The same rows with their decade structure are Tucson: ring widths or chronology.
  EXPECT_EQ(DetectFormatOfText("AB      1995   100   200   300   400   500\nAB      2000   600   999\n"), 2);
  EXPECT_EQ(DetectFormatOfText("AB    1995 100  2 200  2 300  2 400  2 500  2\nAB    2000 600  29990  0\n"), 3);
  // V-Format header lines are recognised only in a file that carries their code letters.
  const std::string vformat = "X_AB01C1.!OJmm    12QUSP  1990Forest 1            19900101AB2000010102  3 1  0 0\n";
  EXPECT_EQ(DetectFormatOfText(vformat, "trees.!oj"), 15);
  EXPECT_EQ(DetectFormatOfText(vformat, "trees.txt"), 0);
  TTempDir dir;
  EXPECT_EQ(DetectFormat(dir.File("missing.rwl")), 0);
}
