/*
 * Checks the matrix writer and reader. Stacks are written year by set as text (format 9) or CSV
 * (format 18) and read back with ReadMatrix. Add builds dated sets from per-year rows, FillStack
 * gives the stack that is also stored as test data, and Written captures the output in memory. The
 * fixture supplies a temporary directory for the files to read. TearDown resets preferences
 * because several tests change MatrixDelimiter.
 */
#include <gtest/gtest.h>

#include "FormatTestValues.h"
#include "TestSupport.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

std::string H(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// Each year row is the value, then an optional count (default 1), then the increasing and
// decreasing edge counts, read as a pair once a row has more than two entries.
PDataSet Add(TDataStack& stack, const std::string& key, TDataSetFormat format, int first,
             std::vector<std::vector<int>> years) {
  PDataSet ds = NewDataSet(&stack, nullptr);
  SetKeyCode(ds, key);
  SetDataFormat(ds, format);
  for (const auto& y : years) {
    TDataValue v;
    v.Value = y[0];
    v.Count = y.size() > 1 ? y[1] : 1;
    if (y.size() > 2) {
      v.IncEdgeCount = y[2];
      v.DecEdgeCount = y[3];
    }
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(years.size()), first);
  SetDated(ds->Header, true);
  return ds;
}

// The stack of tests/data/matrix/stack.txt and stack.csv.
void FillStack(TDataStack& stack) {
  // Only T1 carries Project and Location, yet the read-back test expects them on every set.
  PDataSet t1 = Add(stack, "T1", dstTree, 1900, {{10}, {11}, {12}});
  SetHeaderValue(t1->Header, "Project", "Proj");
  SetHeaderValue(t1->Header, "Location", "Loc");
  Add(stack, "HC", dstHalfChrono, 1901, {{20, 2}, {21, 3}});
  Add(stack, "CH", dstChrono, 1902, {{30, 4, 1, 2}, {31, 5, 2, 1}});
}

std::string Written(const TDataStack& stack, int32_t format, bool selectedOnly = false) {
  TStringTextWriter out;
  EXPECT_TRUE(WriteMatrix(out, stack, selectedOnly, format));
  return out.Bytes();
}

class Matrix : public ::testing::Test {
 protected:
  void TearDown() override { ResetPreferences(); }
  test::TTempDir dir;
};

}  // namespace

TEST_F(Matrix, WritersMatchHandMadeFiles) {
  TDataStack stack;
  FillStack(stack);
  EXPECT_EQ(Written(stack, 9), test::ReadBytes(test::TestData("matrix/stack.txt")));
  EXPECT_EQ(Written(stack, 18), test::ReadBytes(test::TestData("matrix/stack.csv")));
}

// A covers 1900 to 1905 and B 1903 to 1910, so the rows run from 1900 to 1910 and each set writes
// 0 outside its span.
TEST_F(Matrix, YearRangeIsTheUnionOfTheSpans) {
  TDataStack stack;
  Add(stack, "A", dstTree, 1900, std::vector<std::vector<int>>(6, {5}));
  Add(stack, "B", dstTree, 1903, std::vector<std::vector<int>>(8, {7}));
  auto lines = test::WrittenLines(Written(stack, 18));
  ASSERT_EQ(lines.size(), 12u);  // title and 11 years
  EXPECT_EQ(lines[1], "1900,5,0");
  EXPECT_EQ(lines[4], "1903,5,7");
  EXPECT_EQ(lines[7], "1906,0,7");
  EXPECT_EQ(lines[11], "1910,0,7");
}

TEST_F(Matrix, SelectionDelimitersAndLongKeys) {
  TDataStack stack;
  Add(stack, "A", dstTree, 1, {{1}});
  // With selectedOnly true this unselected set is left out; TAB, a table set, is written in
  // neither call.
  Add(stack, "LONGKEYCODE12", dstTree, 1, {{2}})->Selected = false;
  Add(stack, "HALFCHRONO-KEY", dstHalfChrono, 1, {{3, 1}});
  Add(stack, "CHRONO-KEY-LONG", dstChrono, 1, {{4, 1, 0, 0}});
  PDataSet table = Add(stack, "TAB", dstTable, 1, {{9}});
  SetLengthAndDateBegin(table->Header, 1, 1000);  // not written, so no rows for its years
  auto lines = test::WrittenLines(Written(stack, 9, true));
  ASSERT_EQ(lines.size(), 6u);
  // Keycodes are cut to fit their column: 11 characters before Val and Nos, 10 before Nois and
  // Nods. A half chrono writes the Val and Nos columns, and a chrono also writes Nois and Nods.
  EXPECT_EQ(lines[4], "Year              A HALFCHRONO- Val HALFCHRONO- Nos CHRONO-KEY- Val CHRONO-KEY- Nos CHRONO-KEY Nois CHRONO-KEY Nods");
  Preferences().FileFormat.MatrixDelimiter = 5;  // the DOS vertical line
  lines = test::WrittenLines(Written(stack, 9, true));
  // The year fills 8 characters, the delimiter takes 2 bytes and the value takes 10 characters.
  EXPECT_EQ(lines[5].substr(0, 8 + 2 + 10), "       1\xC2\xB3         1");
  Preferences().FileFormat.MatrixDelimiter = 1;
  // Written without selection, the CSV includes the unselected set's 2 but still omits TAB.
  EXPECT_EQ(test::WrittenLines(Written(stack, 18))[1], "1,1,2,3,1,4,1,0,0");  // CSV ignores the setting
}

TEST_F(Matrix, ReadBackRestoresKeysFormatsAndTheFullYearRange) {
  for (int delimiter : {0, 1, 3, 5}) {
    Preferences().FileFormat.MatrixDelimiter = delimiter;
    TDataStack stack;
    FillStack(stack);
    std::string path = dir.Write("m.txt", Written(stack, 9));
    TDataStack read;
    // Each set is widened to the union of 1900 to 1903, with 0 outside its own span, and its
    // format is restored from its column group.
    ASSERT_EQ(ReadMatrix(path, &read, 9), 3) << delimiter;
    struct Expect {
      const char* key;
      TDataSetFormat format;
      std::vector<int> values;
    } expected[] = {
        {"T1", dstTree, {10, 11, 12, 0}},
        {"HC", dstHalfChrono, {0, 20, 21, 0}},
        {"CH", dstChrono, {0, 0, 30, 31}},
    };
    for (size_t i = 0; i < 3; ++i) {
      PDataSet ds = read.DataSets[i];
      EXPECT_EQ(ds->Keycode, expected[i].key) << delimiter;
      EXPECT_EQ(ds->DataFormat, expected[i].format) << delimiter;
      EXPECT_EQ(H(ds, "DateBegin"), "1900");
      EXPECT_EQ(H(ds, "DateEnd"), "1903");
      EXPECT_EQ(H(ds, "Dated"), "Dated");
      EXPECT_EQ(H(ds, "Project"), "Proj");
      EXPECT_EQ(H(ds, "Location"), "Loc");
      EXPECT_EQ(ds->Filename, path);
      EXPECT_FALSE(ds->Changed);
      ASSERT_EQ(ds->Data.size(), 4u);
      for (size_t y = 0; y < 4; ++y) EXPECT_EQ(ds->Data[y].Value, expected[i].values[y]) << delimiter;
    }
    // Counts of the years inside the spans survive; a tree's count is 1 everywhere.
    EXPECT_EQ(read.DataSets[0]->Data[3].Count, 1);
    EXPECT_EQ(read.DataSets[1]->Data[2].Count, 3);
    EXPECT_EQ(read.DataSets[2]->Data[3].IncEdgeCount, 2);
    EXPECT_EQ(read.DataSets[2]->Data[3].DecEdgeCount, 1);
  }
}

TEST_F(Matrix, ReaderCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
    int first, last;
    std::vector<int> firstValues;
  } cases[] = {
      {"years decrease", "Year A B\n1992 3 30\n1991 2 20\n1990 1 10\n", {"A", "B"}, 1990, 1992, {1, 2, 3}},
      {"footer ends the table",
       "Some title\nYEAR A\n1 5\n2 6\nFooter: end\n3 7\nlocation here: Hof\n", {"A"}, 1, 2, {5, 6}},
      {"only the title row", "Year A\n", {}, 0, 0, {}},
      {"title and one row", "Year A\n1990 5\n", {"A"}, 1990, 1990, {5}},
      {"no title row", "1990 5\n1991 6\n", {}, 0, 0, {}},
      {"non-numbers and short rows", "Year A B\n1 x 4\n2 3\n", {"A", "B"}, 1, 2, {0, 3}},
      {"odd column group", "Year A X A Y A Z\n1 1 2 3\n2 4 5 6\n", {"A"}, 1, 2, {1, 4}},
      {"a line without the delimiter is no year", "Year A\n1990 5\n----------\n1991 6\n", {"A"}, 1990, 1991, {5, 6}},
  };
  // Decreasing years come back in ascending order. A footer line ends the table, so the rows after
  // it are ignored, and a missing title row or an absence of year rows yields no set. A
  // non-numeric cell reads 0.
  for (const auto& c : cases) {
    TDataStack stack;
    ASSERT_EQ(ReadMatrix(dir.Write("r.txt", c.text), &stack, 9), static_cast<int>(c.keys.size())) << c.name;
    if (c.keys.empty()) continue;
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(stack.DataSets[i]->Keycode, c.keys[i]) << c.name;
    PDataSet ds = stack.DataSets[0];
    EXPECT_EQ(HeaderDateBegin(ds->Header), c.first) << c.name;
    EXPECT_EQ(HeaderDateEnd(ds->Header), c.last) << c.name;
    ASSERT_EQ(ds->Data.size(), c.firstValues.size()) << c.name;
    for (size_t y = 0; y < c.firstValues.size(); ++y) EXPECT_EQ(ds->Data[y].Value, c.firstValues[y]) << c.name;
  }
  TDataStack stack;
  ReadMatrix(dir.Write("r.txt", "Year A X A Y A Z\n1 1 2 3\n"), &stack, 9);
  // Three columns per key match no known format, so the set's format is unknown.
  EXPECT_EQ(stack.DataSets[0]->DataFormat, dstUnknown);  // three columns
  TDataStack footer;
  // Footer keys match regardless of case, take ':' or ';' as the separator, and keep inner spaces
  // in the value.
  ReadMatrix(dir.Write("f.txt", "Year A\n1 5\n2 6\nFooter\nlocation: Hof am See\nProject;P 1\n"), &footer, 9);
  EXPECT_EQ(H(footer.DataSets[0], "Location"), "Hof am See");
  EXPECT_EQ(H(footer.DataSets[0], "Project"), "P 1");
}

TEST_F(Matrix, SingleSetForSaveSeparate) {
  TDataStack stack;
  Add(stack, "A", dstTree, 1990, {{1}, {2}});
  TStringTextWriter out;
  // Writing one set as CSV gives CRLF line ends and a title row of Year and the keycode.
  ASSERT_TRUE(WriteMatrix(out, out, *stack.DataSets[0], true, "a.txt", 18));
  EXPECT_EQ(out.Bytes(), "Year,A\r\n1990,1\r\n1991,2\r\n");
}
