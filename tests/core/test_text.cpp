#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"

using namespace vesk;

TEST(TextLines, SplitsAtEveryLineEndCharacterAndTrims) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},                          // no trailing line end
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "", "b", ""}},    // CR LF gives a line and an empty line
      {"  x y \t\x01\n", {"x y"}},            // blanks and control characters trimmed
      {"\n\n", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_text_lines(c.text), c.lines) << "text: " << c.text;
  EXPECT_EQ(split_text_lines(" a \n", false), std::vector<std::string>{" a "});
}

TEST(CodePage, EveryByteRoundTripsAndForeignCharactersBecomeQuestionMarks) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = cp1252_to_utf8(all);
  EXPECT_EQ(utf8_to_cp1252(utf8), all);
  EXPECT_EQ(cp1252_to_utf8("\x80\xE4\x9F"), "\u20AC\u00E4\u0178");
  EXPECT_EQ(utf8_to_cp1252("\u00FC\u4E2D\u20AC"), "\xFC?\x80");
  EXPECT_EQ(utf8_to_cp1252("a\xFF" "b"), "a?b");  // malformed UTF-8
  EXPECT_EQ(cp437_to_utf8("\x81\x94"), "\u00FC\u00F6");
}

TEST(TextHelpers, NumbersAndPadding) {
  EXPECT_EQ(parse_int32(" 42 "), 42);
  EXPECT_EQ(parse_int32("-7"), -7);
  EXPECT_EQ(parse_int32("+7"), 7);
  EXPECT_FALSE(parse_int32("4x"));
  EXPECT_FALSE(parse_int32(""));
  EXPECT_FALSE(parse_int32("99999999999"));
  EXPECT_EQ(str_to_int_def("abc"), 0);
  EXPECT_EQ(parse_double(" 1.5"), 1.5);
  EXPECT_FALSE(parse_double("1,5"));
  EXPECT_EQ(pad_right("ab", 4), "ab  ");
  EXPECT_EQ(pad_right("abcdef", 4), "abcdef");
  EXPECT_EQ(pad_left("\u00E4", 3), "  \u00E4");
  EXPECT_EQ(sformat("%-5s|%3d|%.2f", "ab", 7, 1.005), "ab   |  7|1.00");
  EXPECT_EQ(sformat("%s", std::string(1000, 'x').c_str()).size(), 1000u);
}

// The desktop toolkit puts the process into the user's locale; numbers written into files and
// reports keep their decimal point all the same.
TEST(TextHelpers, FormattedNumbersKeepTheDecimalPointInACommaLocale) {
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      chosen = name;
      break;
    }
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const bool comma = std::localeconv()->decimal_point[0] == ',';
  const std::string text = sformat("%6.2f|%.3f|%g", 17.25, -0.5, 1.5);
  const auto parsed = parse_double(sformat("%.*g", 3, 0.925));
  std::setlocale(LC_NUMERIC, "C");
  if (!comma) GTEST_SKIP() << chosen << " has no decimal comma";
  EXPECT_EQ(text, " 17.25|-0.500|1.5");
  EXPECT_EQ(parsed, 0.925);
}

TEST(AtomicFile, ReplacesOnlyOnCommitAndKeepsTheOldFileOnFailure) {
  test::TTempDir dir;
  std::string path = dir.Write("a.txt", "old");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(path));
    f.WriteLine("neu \u00E4");
    EXPECT_EQ(test::ReadBytes(path), "old");  // nothing visible before the commit
  }
  EXPECT_EQ(test::ReadBytes(path), "old");    // dropped without commit
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(path));
    f.WriteLine("neu \u00E4");
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_EQ(test::ReadBytes(path), "neu \xE4\r\n");
  // No temporary files are left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
  // A folder that does not exist cannot be written; the error says so.
  TAtomicFile bad;
  EXPECT_FALSE(bad.Open(dir.File("missing/x.txt")));
  EXPECT_FALSE(bad.Error().empty());
}

TEST(Paths, Parts) {
  EXPECT_EQ(extract_file_name("/a/b/c.fh"), "c.fh");
  EXPECT_EQ(extract_file_dir("/a/b/c.fh"), "/a/b/");
  EXPECT_EQ(extract_file_ext("/a/b.x/c"), "");
  EXPECT_EQ(extract_file_ext("c.tar.fh"), ".fh");
  EXPECT_EQ(change_file_ext("/a/c.txt", ".fh"), "/a/c.fh");
}
