/*
 * Checks the Hemmenhofen reader and writer against two hand-made files and against each other.
 * Sample builds a 12-year tree series and Chrono a 5-year chronology. Write renders either one
 * through WriteHemmenhofen into memory, so the text can be compared byte for byte or read back.
 * ReadHemmenhofen appends every series it finds to the given stack and returns how many it added.
 * Formats 6 and 12 carry tree series and 7 and 13 carry chronologies, as the round-trip test picks
 * them.
 */
#include <gtest/gtest.h>

#include "FormatTestValues.h"
#include "TestSupport.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

namespace {

std::string H(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

void AddHeader(TDataSet& ds, std::initializer_list<const char*> lines) {
  for (const char* l : lines) ds.Header.push_back(l);
}

// The sample of tests/data/hemmenhofen/sample.k.
std::unique_ptr<TDataSet> Sample() {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "AB123X");
  SetDataFormat(ds.get(), dstTree);
  AddHeader(*ds, {"Project=Bodensee", "Location=Hornstaad-Hörnle", "Species=QUSP", "Pith=P",
                  "SapWoodRings=5", "WaldKante=WK", "DateEndRel=50", "Sequence=12"});
  ds->Data.resize(12);
  for (int i = 0; i < 12; ++i) {
    // The fourth year has no value: the file can only say so, not keep one.
    ds->Data[static_cast<size_t>(i)].Value = i == 3 ? 0 : 101 + i;
    ds->Data[static_cast<size_t>(i)].Count = i == 3 ? 0 : 1;
  }
  // With 12 years ending in -3906, the series begins in -3917 (-3906 - 12 + 1), which is the
  // DateBegin the reader is expected to report.
  SetLengthAndDateEnd(ds->Header, 12, -3906);
  return ds;
}

// The chronology of tests/data/hemmenhofen/chrono.m.
std::unique_ptr<TDataSet> Chrono() {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "HH01X");
  SetDataFormat(ds.get(), dstChrono);
  AddHeader(*ds, {"Comment=old beam", "Project=Project", "Location=Stuttgart-Hohenheim", "Species=PCAB"});
  // Each row holds the value, the count, the increasing edge count and the decreasing edge count.
  // The all-zero third row is the year 1803, a chronology year without samples, because five years
  // ending in 1805 start in 1801.
  int years[5][4] = {{50, 3, 2, 1}, {60, 4, 3, 0}, {0, 0, 0, 0}, {80, 4, 1, 2}, {90, 2, 0, 1}};
  for (auto& y : years) {
    TDataValue v;
    v.Value = y[0];
    v.Count = y[1];
    v.IncEdgeCount = y[2];
    v.DecEdgeCount = y[3];
    ds->Data.push_back(v);
  }
  SetLengthAndDateEnd(ds->Header, 5, 1805);
  return ds;
}

std::string Write(const TDataSet& ds, int32_t format) {
  TStringTextWriter out;
  // true is passed as for the first series of a file, as the round-trip test does. EXPECT_TRUE
  // records a failure without stopping, so the returned text can still be compared.
  EXPECT_TRUE(WriteHemmenhofen(out, out, ds, true, "x", format));
  return out.Bytes();
}

}  // namespace

TEST(LabFormats, WritersMatchHandMadeFiles) {
  // Format 6 must reproduce sample.k and format 13 must reproduce chrono.m byte for byte, so any
  // change in field widths or line endings shows up here.
  EXPECT_EQ(Write(*Sample(), 6), test::ReadBytes(test::TestData("hemmenhofen/sample.k")));
  EXPECT_EQ(Write(*Chrono(), 13), test::ReadBytes(test::TestData("hemmenhofen/chrono.m")));
  // Hemmenhofen never writes the comment line.
  std::string hemmenhofen = Write(*Chrono(), 7);
  EXPECT_EQ(hemmenhofen.substr(0, 7), ".HH01X ");
  EXPECT_EQ(hemmenhofen.find("old beam"), std::string::npos);
}

TEST(LabFormats, ReadsHandMadeFiles) {
  TDataStack stack;
  // The file reads back as one series, with fields cut to their column widths: "AB123X" comes back
  // as "AB123", "QUSP" as "QUS", and the location loses its last letter.
  ASSERT_EQ(ReadHemmenhofen(test::TestData("hemmenhofen/sample.k"), &stack, 6), 1);
  PDataSet s = stack.DataSets[0];
  auto expected = Sample();
  EXPECT_EQ(s->Data, expected->Data);  // -999 reads as a year without a value
  EXPECT_EQ(s->DataFormat, dstTree);
  EXPECT_EQ(s->Keycode, "AB123");
  EXPECT_EQ(s->Filename, "");
  EXPECT_FALSE(s->Changed);
  struct {
    const char* key;
    const char* value;
  } sampleEntries[] = {
      {"Project", "Bodensee"}, {"Location", "Hornstaad-Hörnl"}, {"Species", "QUS"}, {"Pith", "P"},
      {"SapWoodRings", "5"}, {"WaldKante", "WK"}, {"Length", "12"}, {"DateBegin", "-3917"},
      {"DateEnd", "-3906"}, {"Dated", "Dated"}, {"DateEndRel", "50"}, {"Sequence", "12"},
  };
  // Sample only sets the length and the end year. Length, DateBegin, DateEnd and Dated are derived
  // from the file, and DateBegin is -3906 - 12 + 1.
  for (const auto& e : sampleEntries) EXPECT_EQ(H(s, e.key), e.value) << e.key;

  // Reading into the same stack appends, so the chronology is the second series.
  ASSERT_EQ(ReadHemmenhofen(test::TestData("hemmenhofen/chrono.m"), &stack, 13), 1);
  PDataSet c = stack.DataSets[1];
  EXPECT_EQ(c->Data, Chrono()->Data);
  EXPECT_EQ(c->DataFormat, dstChrono);
  EXPECT_EQ(c->Keycode, "HH01");
  EXPECT_EQ(H(c, "Comment"), "old beam");
  // The narrow chronology columns cut "Project" to "Proj", "HH01X" to "HH01" and the location to
  // 14 characters. Pith comes back as "-" although Chrono never sets it.
  EXPECT_EQ(H(c, "Project"), "Proj");
  EXPECT_EQ(H(c, "Location"), "Stuttgart-Hohe");
  EXPECT_EQ(H(c, "Pith"), "-");
  EXPECT_EQ(H(c, "SapWoodRings"), "0");  // no sapwood stays no sapwood
  EXPECT_EQ(H(c, "DateBegin"), "1801");
}

TEST(LabFormats, SapwoodPositionRoundTrip) {
  test::TTempDir dir;
  struct Case {
    const char* sapwood;
    const char* field;  // columns 40 to 43
  } cases[] = {{"5", "   7"}, {"0", "   0"}, {"12", "   0"}, {"15", "  -3"}};
  for (const auto& c : cases) {
    auto ds = Sample();  // 12 values
    SetHeaderValue(ds->Header, "SapWoodRings", c.sapwood);
    std::string text = Write(*ds, 6);
    // substr(39, 4) covers the 1-based columns 40 to 43.
    EXPECT_EQ(text.substr(39, 4), c.field) << c.sapwood;
    TDataStack stack;
    ASSERT_EQ(ReadHemmenhofen(dir.Write("s.k", text), &stack, 6), 1) << c.sapwood;
    // All twelve rings being sapwood stores position 0, which reads as no sapwood.
    EXPECT_EQ(H(stack.DataSets[0], "SapWoodRings"), std::string(c.sapwood) == "12" ? "0" : c.sapwood);
  }
}

TEST(LabFormats, ReaderCases) {
  test::TTempDir dir;
  // Builds a tree header line. It starts with ".K" and a 4-wide number as the key code, then
  // project, location and species. After that come "-" for pith at column 39, the sapwood field "
  // 0" at columns 40 to 43, the declared length n and the end year last.
  auto header = [](int n, int last) {
    return sformat(".K%-4d %-10s %-15s %-3s -   0    %5d%6d%6d%5d%5d     ", n, "P", "L", "S", n, 0, last, 0, 0);
  };
  std::string numbers25;
  // Makes 25 numbers, each 6 wide, with a line break after every tenth, giving lines of 10, 10 and
  // 5.
  for (int i = 1; i <= 25; ++i) numbers25 += sformat("%6d", i) + (i % 10 ? "" : "\r\n");
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> lengths;
    std::vector<std::string> comments;
  } cases[] = {
      {"fewer numbers than declared", header(30, 1990) + "\r\n" + numbers25 + "\r\n", {25}, {""}},
      {"two series, comment belongs to the first",
       "+first\r\n" + header(2, 1990) + "\r\n 1 2\r\n\r\n" + header(3, 1990) + "\r\n 4 5 6\r\n", {2, 3}, {"first", ""}},
      {"header without values is replaced", header(2, 10) + "\r\n" + header(1, 10) + "\r\n 7\r\n", {1}, {""}},
      {"declared length 0", header(0, 10) + "\r\n 7 8\r\n", {}, {}},
      {"values without header", " 7 8\r\n", {}, {}},
      {"LF only and non-numbers", header(2, 10) + "\n x 3\n", {2}, {""}},
  };
  // Each case expects as many series as lengths has entries. Each series must have that many
  // values, a matching Length entry and the given comment.
  for (const auto& c : cases) {
    TDataStack stack;
    ASSERT_EQ(ReadHemmenhofen(dir.Write("a.k", c.text), &stack, 6), static_cast<int>(c.lengths.size())) << c.name;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_EQ(stack.DataSets[i]->Data.size(), c.lengths[i]) << c.name;
      EXPECT_EQ(HeaderLength(stack.DataSets[i]->Header), static_cast<int>(c.lengths[i])) << c.name;
      EXPECT_EQ(H(stack.DataSets[i], "Comment"), c.comments[i]) << c.name;
    }
  }
  TDataStack stack;
  // The header has end year 0. The non-number "x" still takes a year, stored as value 0 with count
  // 1, and the series counts as undated.
  ReadHemmenhofen(dir.Write("b.k", header(2, 0) + "\n x 3\n"), &stack, 6);
  EXPECT_EQ(stack.DataSets[0]->Data[0].Value, 0);
  EXPECT_EQ(stack.DataSets[0]->Data[0].Count, 1);
  EXPECT_EQ(H(stack.DataSets[0], "Dated"), "Undated");
}

TEST(LabFormats, RoundTripThroughEveryFormat) {
  test::TTempDir dir;
  // Each format writes two series into one file, the second with another key code and no comment,
  // and must read both back with unchanged data and dates.
  for (int32_t format : {6, 7, 12, 13}) {
    const bool chrono = format == 7 || format == 13;
    auto first = chrono ? Chrono() : Sample();
    auto second = chrono ? Chrono() : Sample();
    SetKeyCode(second.get(), "Z9");
    SetHeaderValue(second->Header, "Comment", "");
    std::string path = dir.File("f");
    {
      TAtomicFile f;
      ASSERT_TRUE(f.Open(path));
      // true is passed for the first series in the file and false for the one appended after it.
      ASSERT_TRUE(WriteHemmenhofen(f, f, *first, true, path, format));
      ASSERT_TRUE(WriteHemmenhofen(f, f, *second, false, path, format));
      ASSERT_TRUE(f.Commit());
    }
    TDataStack stack;
    ASSERT_EQ(ReadHemmenhofen(path, &stack, format), 2) << format;
    for (size_t i = 0; i < 2; ++i) {
      PDataSet r = stack.DataSets[i];
      const TDataSet& w = i == 0 ? *first : *second;
      EXPECT_EQ(r->Data, w.Data) << format;
      EXPECT_EQ(HeaderDateEnd(r->Header), HeaderDateEnd(w.Header)) << format;
      EXPECT_EQ(HeaderDateBegin(r->Header), HeaderDateBegin(w.Header)) << format;
      // Chronologies come back with no sapwood, and tree series come back with Sample's 5 sapwood
      // rings.
      EXPECT_EQ(H(r, "SapWoodRings"), chrono ? "0" : "5") << format;
    }
    // Only format 13 keeps the chronology's comment; the other three formats read back an empty
    // one.
    EXPECT_EQ(H(stack.DataSets[0], "Comment"), chrono && format == 13 ? "old beam" : "") << format;
    EXPECT_EQ(stack.DataSets[1]->Keycode, "Z9");
  }
}
