/*
 * Checks the database-table reader and writer against hand-made files in both layouts: one file
 * holding header and data rows, or a _HEADER/_DATA pair. FillStack builds two sets, WriteStack
 * writes them the way the file operations do, and each test compares the bytes written and reads
 * them back. ExpectSameSets then checks that keycodes, formats, values and chosen header keys
 * survive the round trip. Other tests feed the reader crafted text to pin down key rows, case of
 * keys and file endings, length cells, data-row order and the per-file budget of declared years.
 * Preferences are reset after each test, so the delimiter and key-row settings do not leak into
 * later tests.
 */
#include <gtest/gtest.h>

#include "FormatTestValues.h"
#include "TestSupport.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

std::string H(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// Builds one year's value. Edge counts default to 0, and flag and comment default to empty.
TDataValue Val(int64_t value, int32_t count, int32_t inc = 0, int32_t dec = 0, const char* flags = "",
               const char* comment = "") {
  TDataValue v;
  v.Value = value;
  v.Count = count;
  v.IncEdgeCount = inc;
  v.DecEdgeCount = dec;
  v.Flags = flags;
  v.Comment = comment;
  return v;
}

// The two sets of the files in tests/data/table.
void FillStack(TDataStack& stack) {
  PDataSet a = NewDataSet(&stack, nullptr);
  SetKeyCode(a, "A1");
  SetDataFormat(a, dstTree);
  // The flag and the comment containing quotes test how special characters are written and read
  // back.
  a->Data = {Val(10, 1), Val(11, 1, 0, 0, "&", "crack"), Val(12, 1, 0, 0, "", "say \"hi\"")};
  SetLengthAndDateBegin(a->Header, 3, 1990);
  SetDated(a->Header, true);
  // Remark and Note are pushed as raw header lines, which lets the test check that unknown keys
  // keep their order.
  for (const char* l : {"Species=QUSP", "Remark=old", "Note=two words", "Location=Hof"}) a->Header.push_back(l);

  PDataSet c = NewDataSet(&stack, nullptr);
  SetKeyCode(c, "C2");
  SetDataFormat(c, dstChrono);
  // An undated chronology starting at year -5, with edge counts in one year and a count of 0 in
  // the other.
  c->Data = {Val(50, 3, 2, 1), Val(60, 0)};
  SetLengthAndDateBegin(c->Header, 2, -5);
  SetDated(c->Header, false);
}

// Writes the stack the way the file operations do: the first flag for the first set only.
void WriteStack(const TDataStack& stack, TTextWriter& data, TTextWriter& header) {
  // Only the first set is written with the flag set to true.
  bool first = true;
  for (PDataSet ds : stack.DataSets) {
    ASSERT_TRUE(WriteDatabaseTable(data, header, *ds, first, "t.txt", 23));
    first = false;
  }
}

void ExpectSameSets(const TDataStack& read, const TDataStack& written) {
  ASSERT_EQ(read.DataSets.Count(), written.DataSets.Count());
  for (int i = 0; i < read.DataSets.Count(); ++i) {
    PDataSet r = read.DataSets[static_cast<size_t>(i)], w = written.DataSets[static_cast<size_t>(i)];
    EXPECT_EQ(r->Keycode, w->Keycode);
    EXPECT_EQ(r->DataFormat, w->DataFormat);
    // Comparing whole values covers count, edge counts, flags and comments, not just the measured
    // number.
    EXPECT_EQ(r->Data, w->Data) << w->Keycode;
    for (const char* key : {"Length", "DateBegin", "DateEnd", "Dated", "Species", "Remark", "Note", "Location"})
      EXPECT_EQ(H(r, key), H(w, key)) << w->Keycode << " " << key;
    EXPECT_EQ(r->Filename, "");  // save back never writes into a table file
    EXPECT_FALSE(r->Changed);
    EXPECT_TRUE(r->Selected);
  }
}

class Table : public ::testing::Test {
 protected:
  void TearDown() override { ResetPreferences(); }
  test::TTempDir dir;
};

}  // namespace

TEST_F(Table, OneFileLayoutMatchesHandMadeFileAndReadsBack) {
  TDataStack stack;
  FillStack(stack);
  TStringTextWriter out;
  // Passing the same writer twice puts header and data into one stream, which is the one-file
  // layout.
  WriteStack(stack, out, out);
  EXPECT_EQ(out.Bytes(), test::ReadBytes(test::TestData("table/one.txt")));

  TDataStack read;
  ASSERT_EQ(ReadDatabaseTable(test::TestData("table/one.txt"), &read, 23), 2);
  ExpectSameSets(read, stack);
  // Unknown lines keep their order.
  EXPECT_LT(HeaderIndexOf(read.DataSets[0]->Header, "Remark"), HeaderIndexOf(read.DataSets[0]->Header, "Note"));
}

TEST_F(Table, SplitLayoutMatchesHandMadeFilesAndReadsBack) {
  TDataStack stack;
  FillStack(stack);
  TStringTextWriter data, header;
  WriteStack(stack, data, header);
  EXPECT_EQ(header.Bytes(), test::ReadBytes(test::TestData("table/split_HEADER.txt")));
  EXPECT_EQ(data.Bytes(), test::ReadBytes(test::TestData("table/split_DATA.txt")));

  // Either file of the pair names the pair; the endings are found in either case.
  for (const char* name : {"table/split_HEADER.txt", "table/split_DATA.txt"}) {
    TDataStack read;
    ASSERT_EQ(ReadDatabaseTable(test::TestData(name), &read, 23), 2) << name;
    ExpectSameSets(read, stack);
  }
  // Lower-case endings are also recognised when the pair is found from the header file.
  std::string lowerHeader = dir.Write("t_header.txt", header.Bytes());
  dir.Write("t_data.txt", data.Bytes());
  TDataStack read;
  ASSERT_EQ(ReadDatabaseTable(lowerHeader, &read, 23), 2);
  ExpectSameSets(read, stack);
  // The file named is read whatever the case of its ending.
  std::string mixedHeader = dir.Write("m_Header.txt", header.Bytes());
  dir.Write("m_DATA.txt", data.Bytes());
  TDataStack mixed;
  ASSERT_EQ(ReadDatabaseTable(mixedHeader, &mixed, 23), 2);
  ExpectSameSets(mixed, stack);
}

TEST_F(Table, SplitDataRowsFollowTheHeaderOrder) {
  // The header declares lengths 2, 1 and 1 for A, B and C, in that order.
  const std::string header = "A\t\tTree\t2\r\nB\t\tTree\t1\r\nC\t\tTree\t1\r\n";
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::vector<int64_t>> values;  // per set, the values read
  } cases[] = {
      {"in order", "A\t0\t0\t1\r\nA\t1\t0\t2\r\nB\t0\t0\t3\r\nC\t0\t0\t4\r\n", {{1, 2}, {3}, {4}}},
      {"later set first", "B\t0\t0\t3\r\nA\t0\t0\t1\r\n", {{0, 0}, {3}, {0}}},
      {"interrupted set", "A\t0\t0\t1\r\nB\t0\t0\t3\r\nA\t1\t0\t2\r\nC\t0\t0\t4\r\n", {{1, 0}, {3}, {0}}},
      {"missing data file", "", {{0, 0}, {0}, {0}}},
  };
  for (const auto& c : cases) {
    std::string h = dir.Write("s_HEADER.txt", header);
    // For the empty case the data file is deleted, so the reader finds only the header.
    if (c.data.empty())
      delete_file(dir.File("s_DATA.txt"));
    else
      dir.Write("s_DATA.txt", c.data);
    TDataStack read;
    ASSERT_EQ(ReadDatabaseTable(h, &read, 23), 3) << c.name;
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(read.DataSets[i]->Data.size(), c.values[i].size()) << c.name;
      for (size_t y = 0; y < c.values[i].size(); ++y)
        EXPECT_EQ(read.DataSets[i]->Data[y].Value, c.values[i][y]) << c.name << " set " << i;
    }
  }
}

TEST_F(Table, ReaderCases) {
  struct Case {
    const char* name;
    std::string text;
    int sets;
    size_t length;
    int first, last;
  } cases[] = {
      // Without a key row the default columns apply: KeyCode, KeyNo, DataFormat, Length, DateBegin, DateEnd.
      {"no key row", "K\t\tTree\t3\t7\t1990\r\n", 1, 3, 1988, 1990},
      {"empty length", "K\t\tTree\t\t1\t5\r\n", 1, 0, 5, 5},
      {"negative length", "K\t\tTree\t-4\t1\t5\r\n", 1, 0, 5, 5},
      {"absurd length", "K\t\tTree\t2000000000\t1\t5\r\n", 1, 1000000, -999994, 5},
      {"own key row", "keycode\tDateEnd\tlength\tDATA_VALUE\r\nK\t2000\t2\t4,x,6\r\n", 1, 2, 1999, 2000},
      {"key row only", "KEYCODE\tLENGTH\r\n", 0, 0, 0, 0},
      // A line without the delimiter is no row: fixed-column density records read as a table
      // give no sets, a note among the rows gives none of its own.
      {"fixed-column records", "KAN01A1  1901  0.512  0.389  0.732\r\nKAN01A1  1902  0.498  0.401  0.715\r\n", 0, 0,
       0, 0},
      {"a note among the rows", "K\t\tTree\t3\t7\t1990\r\nexported by hand, 12.3.2010\r\n", 1, 3, 1988, 1990},
  };
  // Each case is written to the same file name, so no case sees another case's text.
  for (const auto& c : cases) {
    TDataStack read;
    ASSERT_EQ(ReadDatabaseTable(dir.Write("r.txt", c.text), &read, 23), c.sets) << c.name;
    if (!c.sets) continue;
    PDataSet ds = read.DataSets[0];
    EXPECT_EQ(ds->Keycode, "K") << c.name;
    EXPECT_EQ(ds->Data.size(), c.length) << c.name;
    EXPECT_EQ(HeaderDateBegin(ds->Header), c.first) << c.name;
    EXPECT_EQ(HeaderDateEnd(ds->Header), c.last) << c.name;
    EXPECT_EQ(H(ds, "Dated"), "Undated") << c.name;
  }
  TDataStack read;
  ReadDatabaseTable(dir.Write("v.txt", "KEYCODE\tLENGTH\tDATA_VALUE\tSPECIESNAME\r\nK\t2\t4,x,6\tOak\r\n"), &read, 23);
  EXPECT_EQ(read.DataSets[0]->Data[1].Value, 0);  // not a number
  EXPECT_EQ(read.DataSets[0]->Data[1].Count, 1);  // no count list
  EXPECT_EQ(H(read.DataSets[0], "SpeciesName"), "Oak");
  // A lookup in either spelling finds the same header line.
  EXPECT_EQ(HeaderIndexOf(read.DataSets[0]->Header, "SpeciesName"),
            HeaderIndexOf(read.DataSets[0]->Header, "SPECIESNAME"));
  EXPECT_NE(std::find(read.DataSets[0]->Header.begin(), read.DataSets[0]->Header.end(), "SpeciesName=Oak"),
            read.DataSets[0]->Header.end());  // the key keeps its usual spelling
}

// A few hundred bytes of damaged length cells must not make the reader fill gigabytes: the years a
// file declares without giving values are limited for the whole file, not per row.
TEST_F(Table, DeclaredYearsWithoutValuesAreLimitedPerFile) {
  std::string text;
  // The 20 rows of K each declare 1000000 years and give no values.
  for (int i = 0; i < 20; ++i) text += "K" + std::to_string(i) + "\t\tTree\t1000000\r\n";
  text += "G\t\tTree\t3\r\n";  // declares 3 years, gives none: past the budget too
  text = "KEYCODE\tKEYNO\tDATAFORMAT\tLENGTH\tDATA_VALUE\r\n" + text + "V\t\tTree\t3\t4,5,6\r\n";
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TDataStack read;
  // The stack holds 20 K sets, G and V, which makes 22. K0 uses the whole budget, so K1 through
  // K19 and G get none. That is the 20 sets named in the single warning, starting with K1.
  ASSERT_EQ(ReadDatabaseTable(dir.Write("big.txt", text), &read, 23), 22);
  EXPECT_EQ(read.DataSets[0]->Data.size(), 1000000u);  // one row may declare the whole budget
  size_t total = 0;
  for (const auto& ds : read.DataSets) total += ds->Data.size();
  EXPECT_EQ(total, 1000000u + 3u);
  EXPECT_EQ(read.DataSets[21]->Data.size(), 3u);  // given values are always read
  EXPECT_EQ(read.DataSets[21]->Data[2].Value, 6);
  EXPECT_EQ(HeaderLength(read.DataSets[1]->Header), 0);
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_NE(dialog.Messages[0].Text.find("20 data set(s), the first \"K1\""), std::string::npos)
      << dialog.Messages[0].Text;
}

TEST_F(Table, SettingsDelimiterAndKeyRow) {
  TDataStack stack;
  FillStack(stack);
  // As the written line shows, a delimiter setting of 3 gives semicolons. Turning the key row off
  // leaves only the two set rows.
  Preferences().FileFormat.AccessDelimiter = 3;
  Preferences().FileFormat.AccessIncludeKeys = false;
  TStringTextWriter out;
  WriteStack(stack, out, out);
  auto lines = test::WrittenLines(out.Bytes());
  ASSERT_EQ(lines.size(), 2u);  // no key row
  EXPECT_EQ(lines[0].substr(0, 30), "A1;;Tree;3;1990;1992;Dated;;QU");
  TDataStack read;
  // The reader still splits on semicolons and falls back to the default columns without a key row.
  ASSERT_EQ(ReadDatabaseTable(dir.Write("semi.txt", out.Bytes()), &read, 23), 2);
  ExpectSameSets(read, stack);
}

TEST_F(Table, RoundTripThroughFilesInBothLayouts) {
  TDataStack stack;
  FillStack(stack);
  PDataSet half = NewDataSet(&stack, nullptr);
  SetKeyCode(half, "H3");
  SetDataFormat(half, dstHalfChrono);
  half->Data = {Val(7, 2), Val(8, 3)};
  // A third set in half-chronology format, placed by its end year 2001 rather than its start.
  SetLengthAndDateEnd(half->Header, 2, 2001);
  for (bool split : {false, true}) {
    std::string data = dir.File(split ? "rt_DATA.txt" : "rt.txt"), header = dir.File("rt_HEADER.txt");
    {
      TAtomicFile d, h;
      ASSERT_TRUE(d.Open(data));
      ASSERT_TRUE(h.Open(header));
      // In the one-file layout both header and data go to the data file. The header file is still
      // opened and committed.
      WriteStack(stack, d, split ? static_cast<TTextWriter&>(h) : d);
      ASSERT_TRUE(d.Commit());
      ASSERT_TRUE(h.Commit());
    }
    TDataStack read;
    // The data file is passed to the reader in both layouts. In the split layout its name is
    // enough to find the pair.
    ASSERT_EQ(ReadDatabaseTable(data, &read, 23), 3) << split;
    ExpectSameSets(read, stack);
  }
}
