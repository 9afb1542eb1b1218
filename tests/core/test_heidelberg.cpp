/*
 * Tests reading and writing Heidelberg files: HEADER: and DATA: sections, with optional FOOTER:
 * lines, whose data kind word decides how many numbers make up one year. ReadHeidelberg fills a
 * data stack from a file, and ReadText goes through a temporary file for inline text.
 * WriteHeidelbergHeader and WriteHeidelbergData build text in either a line or a ten-per-row block
 * layout, with an option for older readers. The tests cover dating rules, token syntax, kind
 * numbers, column files, garbage input, round trips and reading a library in pieces.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using vesk::test::TestData;
using vesk::test::TTempDir;

namespace {

TDataStack Read(const std::string& path) {
  TDataStack stack;
  ReadHeidelberg(path, &stack, 1);
  return stack;
}

TDataStack ReadText(const std::string& text) {
  TTempDir dir;
  // The file is read before the temporary directory goes out of scope.
  return Read(dir.Write("t.fh", text));
}

std::vector<int64_t> Values(const TDataSet& ds) {
  std::vector<int64_t> v;
  for (const auto& d : ds.Data) v.push_back(d.Value);
  return v;
}

std::string WriteText(const TDataSet& ds, bool block, bool dos) {
  TStringTextWriter out;
  WriteHeidelbergHeader(out, ds, dos);
  // The header goes first and the data section follows, so the result is one complete set.
  WriteHeidelbergData(out, ds, block, dos);
  return out.Text();
}

std::unique_ptr<TDataSet> MakeSet(const std::string& key, TDataSetFormat format, std::vector<int64_t> values,
                                  int32_t first = 1990) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  for (int64_t v : values) {
    TDataValue d;
    d.Value = v;
    // Tree years count one series and the other formats three. Only chronologies get edge counts
    // (2 up, 1 down), so Quadro output can be checked number by number.
    d.Count = format == dstTree ? 1 : 3;
    if (format == dstChrono) {
      d.IncEdgeCount = 2;
      d.DecEdgeCount = 1;
    }
    ds->Data.push_back(d);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), first);
  SetDated(ds->Header, true);
  return ds;
}

}  // namespace

TEST(Heidelberg, ReadsSetsDatesAndDatingState) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int64_t> values;
    int32_t begin, end;
    const char* dated;
  } cases[] = {
      {"length and end year", "HEADER:\r\nKeyCode=AB1\r\nLength=3\r\nDateEnd=2000\r\nDATA:Tree\r\n10 20 30\r\n",
       {10, 20, 30}, 1998, 2000, "Dated"},
      // Without Length the years count from 1; Dated was decided before the values were read.
      {"no length", "HEADER:\r\nKeyCode=AB1\r\nDateEnd=2000\r\nDATA:Tree\r\n10 20 30\r\n", {10, 20, 30}, 1, 3, "Dated"},
      {"no dates", "HEADER:\nKeyCode=AB1\nDATA:Single\n10\n20\n", {10, 20}, 1, 2, "Undated"},
      // A shorter Length cuts the block's filling years; a longer one shrinks to the tokens.
      {"block filler", "HEADER:\nKeyCode=AB1\nLength=2\nDateBegin=5\nDATA:Tree\n 7 8 0 0 0\n", {7, 8}, 5, 6, "Dated"},
      {"length too long", "HEADER:\nKeyCode=AB1\nLength=9\nDateEnd=100\nDATA:Tree\n1 2\n", {1, 2}, 99, 100, "Dated"},
      {"drilling", "HEADER:\nKeyCode=AB1\nEnd_Of_Drilling=yes\nLength=2\nDATA:Tree\n1 2\n", {1, 2}, 1, 2, "Undated"},
      {"explicit state", "HEADER:\nKeyCode=AB1\nDated=RelDated\nDATA:Tree\n4\n", {4}, 1, 1, "RelDated"},
      {"bad numbers read 0", "HEADER:\nKeyCode=AB1\nDATA:Tree\n1 x 99999999999999999999 3\n", {1, 0, 0, 3}, 1, 4,
       "Undated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDataStack s = ReadText(c.text);
    ASSERT_EQ(s.DataSets.Count(), 1);
    const TDataSet& ds = *s.DataSets[0];
    EXPECT_EQ(ds.Keycode, "AB1");
    EXPECT_EQ(ds.DataFormat, dstTree);
    EXPECT_TRUE(ds.Selected);
    EXPECT_FALSE(ds.Changed);
    EXPECT_EQ(Values(ds), c.values);
    EXPECT_EQ(HeaderDateBegin(ds.Header), c.begin);
    EXPECT_EQ(HeaderDateEnd(ds.Header), c.end);
    EXPECT_EQ(HeaderLength(ds.Header), static_cast<int32_t>(c.values.size()));
    EXPECT_EQ(GetHeaderValue(ds.Header, "Dated"), c.dated);
    EXPECT_EQ(GetHeaderValue(ds.Header, "DataFormat"), "Tree");
    // Every case reads as a tree, so each year counts one series.
    for (const auto& v : ds.Data) EXPECT_EQ(v.Count, 1);
  }
}

TEST(Heidelberg, TokensWithFlagsCommentsAndPrefixes) {
  TDataStack s = ReadText(
      "HEADER:\nKeyCode=F1\nDATA:Single\n12;F;cracked\n13\n14;;note: see sheet 2\n15;X Y\n16;A;c1;ignored\n");
  ASSERT_EQ(s.DataSets.Count(), 1);
  const auto& d = s.DataSets[0]->Data;
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].Value, 12);
  EXPECT_EQ(d[0].Flags, "F");
  EXPECT_EQ(d[0].Comment, "cracked");
  EXPECT_EQ(d[1].Flags, "");
  // A colon in a comment is no prefix: the year keeps its value and its place.
  EXPECT_EQ(d[2].Value, 14);
  EXPECT_EQ(d[2].Comment, "note: see sheet 2");
  EXPECT_EQ(d[3].Flags, "X Y");
  EXPECT_EQ(d[4].Comment, "c1");

  // Prefixed values go to extra sets whose key codes take a suffix after the series' own code.
  TDataStack p = Read(TestData("heidelberg/prefixed.fh"));
  ASSERT_EQ(p.DataSets.Count(), 3);
  EXPECT_EQ(Values(*p.DataSets[0]), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_EQ(p.DataSets[1]->Keycode, "PX1_I");
  EXPECT_EQ(Values(*p.DataSets[1]), std::vector<int64_t>{45});
  EXPECT_EQ(p.DataSets[2]->Keycode, "PX1_t");
  EXPECT_EQ(Values(*p.DataSets[2]), std::vector<int64_t>{7});
}

TEST(Heidelberg, SectionFormsFootersAndEarlyLateWood) {
  TDataStack s = Read(TestData("heidelberg/sections.fh"));
  ASSERT_EQ(s.DataSets.Count(), 2);
  const TDataSet& old = *s.DataSets[0];
  EXPECT_EQ(old.Keycode, "OLD1");
  EXPECT_EQ(Values(old), (std::vector<int64_t>{5, 6, 7}));
  // A footer value replaces the same key from the header.
  EXPECT_EQ(GetHeaderValue(old.Header, "Location"), "Footer wins");
  EXPECT_EQ(GetHeaderValue(old.Header, "Dated"), "Dated");

  const TDataSet& el = *s.DataSets[1];
  EXPECT_EQ(el.DataFormat, dstTree);
  EXPECT_EQ(GetHeaderValue(el.Header, "DataFormat"), "Tree");
  EXPECT_EQ(GetHeaderValue(el.Header, "DataType"), "EarlyLateWood");
  EXPECT_EQ(GetHeaderValue(el.Header, "SeriesStart"), "Earlywood");
  ASSERT_EQ(el.Data.size(), 2u);
  EXPECT_EQ(el.Data[1].Earlywood, 5);
  EXPECT_EQ(el.Data[1].Latewood, 6);
  // For early and late wood the year's value is the sum: 5 + 6 = 11.
  EXPECT_EQ(el.Data[1].Value, 11);
}

TEST(Heidelberg, KindNumbersChooseTheDataFormat) {
  struct Case {
    const char* data;
    const char* dataType;
    const char* expected;
    size_t years;
  } cases[] = {
      {"DATA:Double", "", "HalfChrono", 2}, {"DATA:Quadro", "", "Chrono", 1},
      {"DATA:5", "", "Unknown", 0},         {"DATA:Triple", "EarlyLateWood", "HalfChrono", 1},
      {"DATA:Chrono", "", "Chrono", 1},     {"data:single", "Earlywood", "Tree", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    std::string text = std::string("HEADER:\nKeyCode=K\n") + (*c.dataType ? "DataType=" + std::string(c.dataType) + "\n" : "") +
                       c.data + "\n1 2 3 4\n";
    TDataStack s = ReadText(text);
    ASSERT_EQ(s.DataSets.Count(), 1);
    EXPECT_EQ(GetHeaderValue(s.DataSets[0]->Header, "DataFormat"), c.expected);
    EXPECT_EQ(s.DataSets[0]->Data.size(), c.years);
  }
  // Copy modes and the numbers of a chronology year.
  TDataStack e = ReadText("HEADER:\nKeyCode=K\nDataType=Earlywood\nDATA:Tree\n8\n");
  EXPECT_EQ(e.DataSets[0]->Data[0].Earlywood, 8);
  TDataStack c = ReadText("HEADER:\nKeyCode=K\nDataFormat=Chrono\nDATA:Quadro\n50 4 3 1\n");
  const TDataValue& v = c.DataSets[0]->Data[0];
  // A Quadro year is value, count, rising edges, falling edges, in that order.
  EXPECT_EQ(std::vector<int64_t>({v.Value, v.Count, v.IncEdgeCount, v.DecEdgeCount}), std::vector<int64_t>({50, 4, 3, 1}));
}

TEST(Heidelberg, DrevikColumnsBecomeOneSetEach) {
  TDataStack s = Read(TestData("heidelberg/drevik.fh"));
  ASSERT_EQ(s.DataSets.Count(), 3);
  const char* keys[] = {"DRV7_YEAR", "DRV7_A", "DRV7_B"};
  const std::vector<int64_t> values[] = {{1, 2, 3}, {10, 20, 30}, {100, 200, 300}};
  for (int i = 0; i < 3; ++i) {
    // Each column becomes a set whose key code, in the field and in the header, ends with the
    // column's suffix.
    EXPECT_EQ(s.DataSets[i]->Keycode, keys[i]);
    EXPECT_EQ(GetHeaderValue(s.DataSets[i]->Header, "KeyCode"), keys[i]);
    EXPECT_EQ(Values(*s.DataSets[i]), values[i]);
    EXPECT_EQ(s.DataSets[i]->DataFormat, dstTree);
  }
  // Without a header the columns are numbered.
  TDataStack n = ReadText("DATA:Double\n1 2 3 4\n");
  ASSERT_EQ(n.DataSets.Count(), 2);
  EXPECT_EQ(n.DataSets[0]->Keycode, "unknown");
  EXPECT_EQ(Values(*n.DataSets[1]), (std::vector<int64_t>{2, 4}));
}

TEST(Heidelberg, AnyBytesReadWithoutCrashing) {
  std::string junk;
  // Generated filler bytes with no structure, to feed the reader input that matches no rule.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  std::string longLine = "HEADER:\nKeyCode=L\nDATA:Tree\n" + std::string(100000, '7');
  std::string manyTokens = "HEADER:\nKeyCode=M\nDATA:Tree\n";
  for (int i = 0; i < 20000; ++i) manyTokens += "1 ";
  const std::string inputs[] = {junk, longLine, manyTokens, "HEADER:\nKeyCode=T\nDATA:Tree\n12;", "DATA:", "HEADER:",
                                "FOOTER:\nx=1\nDATA:7\n1 2", "DATA:2000000000\n1 2 3", std::string("\0\0HEADER:\0", 10)};
  for (const auto& in : inputs) {
    TDataStack s = ReadText(in);
    // Whatever the input, each set's Length line agrees with its number of values.
    for (PDataSet ds : s.DataSets) EXPECT_EQ(HeaderLength(ds->Header), static_cast<int32_t>(ds->Data.size()));
  }
  EXPECT_EQ(ReadText(manyTokens).DataSets[0]->Data.size(), 20000u);
  EXPECT_EQ(ReadText(longLine).DataSets[0]->Data[0].Value, 0);  // too large a number reads as 0
  TDataStack none;
  // A missing file adds no sets and returns 0.
  EXPECT_EQ(ReadHeidelberg("/nonexistent/x.fh", &none, 1), 0);
}

TEST(Heidelberg, LineLayout) {
  auto ds = MakeSet("W1", dstTree, {12, 13});
  ds->Data[0].Flags = "F";
  ds->Data[0].Comment = "cracked";
  ds->Data[1].Comment = "only comment";
  // The line layout writes one year a line. A comment without flags keeps an empty flags field
  // (";;"), and the data section ends with an empty line.
  EXPECT_EQ(WriteText(*ds, false, false),
            "HEADER:\r\nKeyCode=W1\r\nDataFormat=Tree\r\nLength=2\r\nDateBegin=1990\r\nDateEnd=1991\r\nDated=Dated\r\n"
            "DATA:Single\r\n12;F;cracked\r\n13;;only comment\r\n\r\n");

  auto chrono = MakeSet("C1", dstChrono, {50});
  // A chronology year is written as four lines: value, count (3), rising (2), falling (1).
  EXPECT_NE(WriteText(*chrono, false, false).find("DATA:Quadro\r\n50\r\n3\r\n2\r\n1\r\n\r\n"), std::string::npos);
  auto el = MakeSet("E1", dstHalfChrono, {9});
  SetHeaderValue(el->Header, "DataType", "EarlyLateWood");
  el->Data[0].Earlywood = 4;
  el->Data[0].Latewood = 5;
  // A half chronology with early and late wood is written as Triple: early, late, count. The
  // compatible form names the format itself instead.
  EXPECT_NE(WriteText(*el, false, false).find("DATA:Triple\r\n4\r\n5\r\n3\r\n\r\n"), std::string::npos);
  EXPECT_NE(WriteText(*el, false, true).find("DATA:HalfChrono\r\n"), std::string::npos);
  auto table = MakeSet("T1", dstTable, {});
  std::string t = WriteText(*table, false, false);
  // A table set's text ends after the header's closing empty line, with no data lines.
  EXPECT_EQ(t.substr(t.size() - 15), "Dated=Dated\r\n\r\n") << t;
}

TEST(Heidelberg, BlockLayout) {
  std::vector<int64_t> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 123456, 12};
  auto tree = MakeSet("B1", dstTree, twelve);
  std::string text = WriteText(*tree, true, false);
  // Ten values a row, each a space and a field five wide; 123456 is wider and pushes its row
  // along. The last row is filled with zeros up to ten.
  EXPECT_NE(text.find("DATA:Single\r\n     1     2     3     4     5     6     7     8     9    10\r\n"
                      " 123456    12     0     0     0     0     0     0     0     0\r\n"),
            std::string::npos)
      << text;
  // The block text ends right after the last row.
  EXPECT_EQ(text.substr(text.size() - 8), "     0\r\n");  // no empty line after a block

  std::string zero = "     0";
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  auto half = MakeSet("H1", dstHalfChrono, {7});
  // A half chronology block holds value and count pairs, so one year fills two fields and eight
  // zeros fill the row.
  EXPECT_NE(WriteText(*half, true, false).find("DATA:Double\r\n     7     3" + repeat(zero, 8) + "\r\n"),
            std::string::npos);
  // An empty series writes no zero years: read back they would become ten real ones.
  auto empty = MakeSet("Z1", dstChrono, {});
  std::string emptyText = WriteText(*empty, true, false);
  EXPECT_EQ(emptyText.substr(emptyText.find("DATA:")), "DATA:Quadro\r\n\r\n");
  // Reading the empty block back yields no years.
  EXPECT_TRUE(ReadText(emptyText).DataSets[0]->Data.empty());

  // Both layouts read back to the same set.
  for (bool block : {false, true}) {
    TDataStack back = ReadText(WriteText(*tree, block, false));
    ASSERT_EQ(back.DataSets.Count(), 1);
    EXPECT_EQ(Values(*back.DataSets[0]), twelve);
    // The header must also survive a round trip unchanged, not just the values.
    EXPECT_EQ(back.DataSets[0]->Header, tree->Header);
  }
}

TEST(Heidelberg, DosCompatibleCutsLinesAndHidesEndOfUndatedSeries) {
  auto ds = MakeSet("D1", dstTree, {1});
  SetDated(ds->Header, false);
  SetHeaderValue(ds->Header, "Comment", std::string(200, 'c'));
  std::string text = WriteText(*ds, false, true);
  // In the compatible form an undated set writes no DateEnd, a long header value is cut to 120
  // characters, and a tree's data kind is written as Tree rather than Single.
  EXPECT_EQ(text.find("DateEnd"), std::string::npos);
  EXPECT_NE(text.find("Comment=" + std::string(120, 'c') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("DATA:Tree\r\n"), std::string::npos);
  SetDated(ds->Header, true);
  EXPECT_NE(WriteText(*ds, false, true).find("DateEnd=1990"), std::string::npos);
  EXPECT_NE(WriteText(*ds, false, false).find(std::string(200, 'c')), std::string::npos);
}

TEST(Heidelberg, WriterFollowsTheBlockOption) {
  // Preferences are reset at the start and the end so the option changed here cannot leak into
  // other tests.
  ResetPreferences();
  auto ds = MakeSet("O1", dstTree, {1, 2});
  auto write = [&] {
    TStringTextWriter out;
    EXPECT_TRUE(WriteDataSet(out, out, *ds, true, "x.fh", 1));
    return out.Text();
  };
  EXPECT_NE(write().find("DATA:Single\r\n     1     2"), std::string::npos);
  ds->Data[1].Flags = "F";  // flags need the line layout
  // One flagged year switches the whole set to the line layout, since the block layout has no
  // place for flags.
  EXPECT_NE(write().find("DATA:Single\r\n1\r\n2;F\r\n"), std::string::npos);
  Preferences().FileFormat.HeidelbergAsDataBlock = false;
  ds->Data[1].Flags.clear();
  EXPECT_NE(write().find("DATA:Single\r\n1\r\n2\r\n"), std::string::npos);
  ResetPreferences();
}

// A library read in pieces side by side gives the sets of one pass: every cut lands before a
// "HEADER:" line, whatever comes before it (footers, flags, old section names, CR LF, sets
// without a header line); a text whose values belong to more than one set (prefixed values,
// columns) is read in one pass.
TEST(Heidelberg, PiecesReadAsOnePass) {
  // Forty sets in five shapes: chronology, CR LF with a flagged token, bracketed sections with a
  // footer, lower-case marker with a trailing empty line, and early/late wood doubles.
  std::string plain;
  for (int i = 0; i < 40; ++i) {
    const std::string key = "S" + std::to_string(i);
    switch (i % 5) {
      case 0: plain += "HEADER:\nKeyCode=" + key + "\nDataFormat=Chrono\nDATA:Quadro\n50 4 3 1 60 5 2 3\n"; break;
      case 1: plain += "HEADER:\r\nKeyCode=" + key + "\r\nDATA:Tree\r\n12;F;cracked 13 14\r\n"; break;
      case 2: plain += "[HEADER]\nKeyCode=" + key + "\n[DATA]\n5\n6\nFOOTER:\nLocation=here\n"; break;
      case 3: plain += "header:\nKeyCode=" + key + "\nDATA:Single\n" + std::to_string(i) + " 7 8\n\n"; break;
      default: plain += "HEADER:\nKeyCode=" + key + "\nDataType=EarlyLateWood\nDATA:Double\n3 4 5 6\n"; break;
    }
  }
  auto sets = [](const std::string& text, size_t pieces) {
    TDataSetList list;
    const int32_t added = ReadHeidelbergText("lib.fh", text, list, pieces);
    std::string dump = std::to_string(added) + "\n";
    // The dump records the count added, each key code, file name and rewritten text, so any
    // difference between piece counts shows up.
    for (PDataSet ds : list) dump += ds->Keycode + "|" + ds->Filename + "|" + WriteText(*ds, false, false);
    return dump;
  };
  std::string prefixed = plain + "HEADER:\nKeyCode=P\nDATA:Single\n1 i:45 2\n" + plain;
  std::string columns = plain + "DATA:Double\n1 2 3 4\n" + plain;
  for (const std::string* text : {&plain, &prefixed, &columns}) {
    const std::string once = sets(*text, 1);
    ASSERT_GT(once.size(), 1000u);
    // 200 pieces is more than there are sets, so some pieces hold no set at all.
    for (size_t pieces : {2, 3, 7, 200}) {
      SCOPED_TRACE(pieces);
      EXPECT_EQ(sets(*text, pieces), once);
    }
  }
  // The plain library yields exactly 40 sets.
  EXPECT_EQ(sets(plain, 1).substr(0, 3), "40\n");
}
