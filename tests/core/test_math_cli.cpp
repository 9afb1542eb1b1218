/*
 * Runs the command-line "math" subcommand through RunVesk and checks its exit code, error text and
 * written files. An operation id comes first. Source stacks are given with -1 and -2 and the
 * result file with -o, while --param, --list and --yes set parameters, list choices and question
 * answers. Result files are loaded back with format 1 to check values, dates and unit. Without -o,
 * results are printed to standard output.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "formats/VESKFileFormats.h"
#include "test_math_support.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Reads one file into a fresh stack, which is returned by value.
TDataStack Load(const std::string& file) {
  TDataStack s;
  LoadFile(file, &s, 1);
  return s;
}

}  // namespace

TEST(MathCommand, AddGivesUnionWithSummedOverlap) {
  TTempDir dir;
  // The sum spans 1900 to 1914, fifteen years, covering both sources.
  auto r = RunVesk({"math", "100", "-1", TestData("math/a1900.fh"), "-2", TestData("math/b1905.fh"), "-o",
                    dir.File("sum.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TDataStack s = Load(dir.File("sum.fh"));
  ASSERT_EQ(s.DataSets.Count(), 1);
  const TDataSet& out = *s.DataSets[0];
  EXPECT_EQ(ValuesOfSet(out),
            (std::vector<int64_t>{4, 15, 25, 26, 35, 106, 107, 108, 109, 110, 100, 100, 100, 100, 100}));
  EXPECT_EQ(HeaderDateBegin(out.Header), 1900);
  EXPECT_EQ(HeaderDateEnd(out.Header), 1914);

  // An existing result file is kept unless --yes is given.
  auto again = RunVesk({"math", "100", "-1", TestData("math/a1900.fh"), "-2", TestData("math/b1905.fh"), "-o",
                        dir.File("sum.fh")});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("exists"), std::string::npos);
}

TEST(MathCommand, ConvertUnitsAtLeastOne) {
  TTempDir dir;
  // Since the output name has no extension, the file is written as hundredths.fh.
  auto r = RunVesk({"math", "1001", "-1", TestData("math/a1900.fh"), "-o", dir.File("hundredths")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TDataStack s = Load(dir.File("hundredths.fh"));
  ASSERT_EQ(s.DataSets.Count(), 1);
  // None of the converted values drops below 1.
  EXPECT_EQ(ValuesOfSet(*s.DataSets[0]), (std::vector<int64_t>{1, 2, 2, 3, 4, 1, 1, 1, 1, 1}));
  EXPECT_EQ(GetUnit(s.DataSets[0]), "1/100 mm");

  // b1905 is already in 1/100 mm: the question is answered No without --yes, Yes with it.
  auto no = RunVesk({"math", "1001", "-1", TestData("math/b1905.fh")});
  // Without --yes the question is answered No, so the run still exits with 0 but produces no data
  // sets.
  EXPECT_EQ(no.ExitCode, 0);
  EXPECT_NE(no.Err.find("B seems to be already in then specified resolution."), std::string::npos) << no.Err;
  EXPECT_NE(no.Err.find("no data sets"), std::string::npos);
  auto yes = RunVesk({"math", "1001", "-1", TestData("math/b1905.fh"), "--yes"});
  EXPECT_EQ(yes.ExitCode, 0);
  // With no -o, the result is printed on standard output, showing the key code.
  EXPECT_NE(yes.Out.find("KeyCode=B"), std::string::npos);
}

TEST(MathCommand, TwoDestinationsParametersAndErrors) {
  TTempDir dir;
  // 800 has two destinations: the first goes to t.fh and the second to t_2.fh.
  auto r = RunVesk({"math", "800", "-1", TestData("math/a1900.fh"), "--list", "List1=Lin-Reg", "--param",
                    "Param3=100", "-o", dir.File("t.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Load(dir.File("t.fh")).DataSets.Count(), 1);
  EXPECT_EQ(Load(dir.File("t_2.fh")).DataSets.Count(), 1);

  // "math --list" prints one tab-separated line per offered operation: id, form, category, name,
  // sources/destinations, then parameters with caption and value and lists with their index and
  // choices. Polynom-Index is not offered, so it must not appear.
  auto list = RunVesk({"math", "--list"});
  EXPECT_EQ(list.ExitCode, 0);
  EXPECT_NE(list.Out.find("512\t1\tTransformation\tCrop\t1/1\tParam2 \"Rings/Sum value:\" 50; List1 \"Type:\" 0 "
                          "(Rings, Sum); List3 \"Alignment:\" 1 (from begin, from end)\n"),
            std::string::npos);
  EXPECT_EQ(list.Out.find("Polynom-Index"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"math", "505", "-1", TestData("math/a1900.fh")}, "there is no operation 505"},
      {{"math", "100", "-1", TestData("math/a1900.fh")}, "needs the files of source stack 2"},
      {{"math", "105", "-1", TestData("math/a1900.fh"), "--param", "Param2=1"}, "no parameter Param2"},
      {{"math", "105", "-1", TestData("math/a1900.fh"), "--param", "Param1=x"}, "'x' is not a number"},
      {{"math", "512", "-1", TestData("math/a1900.fh"), "--list", "List1=7"}, "is no choice of List1"},
      {{"math", "512", "-1", TestData("math/a1900.fh"), "--param", "Param2=0"}, "produced no result"},
      {{"math", "0", "-1", dir.File("missing.fh")}, "cannot read the file"},
  };
  // Each bad run must exit with 1 and name its cause: an id not in the catalogue, a missing second
  // source, an unknown parameter, a non-numeric value, an index outside the list, a crop value of
  // 0 giving no result, or a file that cannot be read.
  for (const auto& c : bad) {
    auto e = RunVesk(c.args);
    EXPECT_EQ(e.ExitCode, 1) << c.message;
    EXPECT_NE(e.Err.find(c.message), std::string::npos) << e.Err;
  }
}
