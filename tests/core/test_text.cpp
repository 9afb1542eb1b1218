#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The report's own number formatting against printf: halves (exact ties round to even),
// values a hair off a half, negative values that round to 0 ("-0"), widths that overflow.
TEST(TextHelpers, FixedAndIntegerAppendingIsPrintf) {
  std::vector<double> values{0.0, -0.0, 0.25, 0.35, 0.45, 2.5, 3.5, -2.5, -0.04, -0.4, -0.5, 0.05, 1.05,
                             9.95, 99.95, 999.95, 100.0, 1000.5, 1234567.25, 0.1 + 0.2, 1e14 + 0.5,
                             std::nextafter(0.25, 1.0), std::nextafter(0.25, 0.0), std::nextafter(2.5, 3.0),
                             std::nextafter(-0.05, 0.0), 1e16, -1e300, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double x = static_cast<double>(static_cast<int64_t>(state >> 20) % 2000001 - 1000000) / (i % 3 == 0 ? 20 : 1000);
    values.push_back(x);
    values.push_back(std::nextafter(x, 0.0));
  }
  for (double x : values)
    for (int decimals : {0, 1})
      for (int width : {0, 3, 5}) {
        std::string out = "|";
        append_fixed(out, x, width, decimals);
        ASSERT_EQ(out, "|" + sformat("%*.*f", width, decimals, x)) << x << " " << width << " " << decimals;
      }
  for (int64_t n : {int64_t{0}, int64_t{7}, int64_t{-7}, int64_t{12345}, int64_t{-123456}, INT64_MIN, INT64_MAX})
    for (int width : {0, 3, 6}) {
      std::string out;
      append_int(out, n, width);
      EXPECT_EQ(out, sformat("%*lld", width, static_cast<long long>(n)));
    }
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

// The three ways of reading a file's bytes agree: whole files of any size (also one that
// reports no size, like those of /proc), the start of one, and nothing for a folder or a
// missing file.
TEST(TextFileReading, WholeFilesAndTheirStart) {
  vesk::test::TTempDir dir;
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i) + "\r\n\xE4";
  const std::string files[] = {dir.Write("empty", ""), dir.Write("small", "HEADER:\n"), dir.Write("big", big),
                               "/proc/self/maps"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto whole = read_file_bytes(file);
    ASSERT_TRUE(whole.has_value());
    const auto raw = read_file_raw(file);
    ASSERT_TRUE(raw.has_value());
    if (file.rfind("/proc", 0) == 0) {
      EXPECT_GT(whole->size(), 0u);  // a listing of this process changes with every read
      EXPECT_GT(raw->size(), 0u);
      continue;
    }
    EXPECT_EQ(raw->View(), *whole);
    EXPECT_EQ(*read_file_start(file, 1000), whole->substr(0, 1000));
    EXPECT_EQ(*read_file_start(file, 1u << 20), *whole);
  }
  EXPECT_EQ(*read_file_bytes(files[2]), big);
  for (const std::string& none : {dir.Path(), dir.File("missing"), std::string()}) {
    EXPECT_FALSE(read_file_bytes(none));
    EXPECT_FALSE(read_file_raw(none));
    EXPECT_FALSE(read_file_start(none, 10));
  }
}
