/*
 * Tests the Sheffield text format reader and writer on generated series, hand-made text and real
 * files. Series builds a data set whose values, counts and edge counts follow from the index.
 * Lines and Descriptive assemble file text of 22 descriptive items followed by values. The writer
 * is checked byte for byte against a stored file and item by item for each series kind and data
 * type. The reader is checked through round trips for each data format, malformed or short inputs
 * that must yield no data set, and fields read from real files.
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

// Fills n values as 100 + 10*i, with counts of 1 for tree series and 3 + i otherwise; only
// chronologies get edge counts. For n = 3 and a chronology this gives values 100, 110, 120, counts
// 3, 4, 5, increasing edges 1, 2, 3 and decreasing edges 0, 1, 0.
std::unique_ptr<TDataSet> Series(TDataSetFormat format, int n, int first, bool dated) {
  auto ds = MakeDataSet();
  SetDataFormat(ds.get(), format);
  ds->Data.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& v = ds->Data[static_cast<size_t>(i)];
    v.Value = 100 + 10 * i;
    v.Count = format == dstTree ? 1 : 3 + i;
    if (format == dstChrono) {
      v.IncEdgeCount = 1 + i;
      v.DecEdgeCount = i % 2;
    }
  }
  SetLengthAndDateBegin(ds->Header, n, first);
  SetDated(ds->Header, dated);
  return ds;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  // Every line, the last included, ends in CRLF; the "LF only" reader case converts the result to
  // check that bare LF is accepted too.
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// 22 descriptive lines with the given second to fifth items.
std::vector<std::string> Descriptive(const std::string& n, const std::string& dating, const std::string& start,
                                     const std::string& kind, const std::string& key = "?") {
  // The key code sits at index 17 and the data type letter at index 21, the positions the writer
  // tests inspect; "D" reads back as data type Ringwidth.
  std::vector<std::string> l = {"Site", n, dating, start, kind, "5", "?", "?", "?", "?", "?", "?",
                                "?", "?", "?", "?", "?", key, "?", "?", "?", "D"};
  return l;
}

}  // namespace

TEST(Sheffield, WriterMatchesHandMadeChronology) {
  auto ds = Series(dstChrono, 3, 1650, true);
  SetKeyCode(ds.get(), "ELTZM");
  // SampleType is written lower case here but expected back as "Timber", so the reader normalises
  // that item.
  for (const char* line : {"Location=Burg Eltz", "SampleType=timber", "ChronoMemberCount=14",
                           "ChronologyType=Regional", "Comment=old beams", "SiteCode=BE1",
                           "Latitude=50.2", "Longitude=7.3", "Species=QUSP", "DataType=Ringwidth"})
    ds->Header.push_back(line);
  TStringTextWriter out;
  // The same string writer serves as both output arguments, so all text lands in one buffer for
  // the byte comparison.
  ASSERT_TRUE(WriteSheffield(out, out, *ds, true, "x.d", 19));
  EXPECT_EQ(out.Bytes(), test::ReadBytes(test::TestData("sheffield/chrono.d")));

  TDataStack stack;
  ASSERT_EQ(ReadSheffield(test::TestData("sheffield/chrono.d"), &stack, 19), 1);
  PDataSet r = stack.DataSets[0];
  EXPECT_EQ(r->DataFormat, dstChrono);
  EXPECT_EQ(r->Data, ds->Data);
  EXPECT_EQ(r->Keycode, "ELTZM");
  EXPECT_EQ(H(r, "SeriesType"), "Mean curve");
  EXPECT_EQ(H(r, "SampleType"), "Timber");
  EXPECT_EQ(H(r, "ChronoMemberCount"), "14");
  EXPECT_EQ(H(r, "ChronologyType"), "Regional");
  EXPECT_EQ(H(r, "Latitude"), "50.2");
  EXPECT_EQ(H(r, "Longitude"), "7.3");
  EXPECT_EQ(H(r, "DateBegin"), "1650");
  EXPECT_EQ(H(r, "Dated"), "Dated");
  // Reading the stored file must give back the same values, counts and edge counts that Series
  // produced.
  EXPECT_FALSE(HeaderHasKey(r->Header, "Pith"));  // "?" is an unknown item
}

TEST(Sheffield, SeriesKindLetters) {
  struct Case {
    TDataSetFormat format;
    const char* sampleType;
    const char* dataType;
    const char* kind;    // line 5
    const char* letter;  // line 22
  } cases[] = {
      {dstTree, "Timber", "Earlywood", "R", "E"},
      {dstHalfChrono, "Tree", "Latewood", "C", "L"},
      {dstChrono, "", "Min density", "X", "I"},
      {dstHalfChrono, " TIMBER ", "Max density", "T", "A"},
      {dstChrono, "Timber", "", "W", "D"},
  };
  for (const auto& c : cases) {
    auto ds = Series(c.format, 2, 5, false);
    SetHeaderValue(ds->Header, "SampleType", c.sampleType);
    SetHeaderValue(ds->Header, "DataType", c.dataType);
    TStringTextWriter out;
    WriteSheffield(out, out, *ds, true, "x.d", 19);
    // Line endings are normalised to LF before splitting so indices count items, not CR
    // characters.
    auto lines = split_text_lines(replace_all(out.Text(), "\r\n", "\n"));
    EXPECT_EQ(lines[4], c.kind) << c.kind;
    EXPECT_EQ(lines[21], c.letter) << c.kind;
    // The series is undated, so the dating item is "R" and the start is the plain first year 5.
    EXPECT_EQ(lines[2], "R");
    EXPECT_EQ(lines[3], "5");
  }
}

TEST(Sheffield, RoundTripOfEachDataFormat) {
  test::TTempDir dir;
  for (TDataSetFormat format : {dstTree, dstHalfChrono, dstChrono}) {
    // Half-chronologies are written undated to check that the dated flag survives for every
    // format.
    auto ds = Series(format, 4, -20, format != dstHalfChrono);
    SetKeyCode(ds.get(), "S1");
    SetHeaderValue(ds->Header, "DataType", "Latewood");
    std::string path = dir.File("s1.d");
    {
      TAtomicFile f;
      ASSERT_TRUE(f.Open(path));
      ASSERT_TRUE(WriteSheffield(f, f, *ds, true, path, 19));
      ASSERT_TRUE(f.Commit());
    }
    TDataStack stack;
    ASSERT_EQ(ReadSheffield(path, &stack, 19), 1);
    PDataSet r = stack.DataSets[0];
    EXPECT_EQ(r->DataFormat, format);
    EXPECT_EQ(r->Data, ds->Data) << format;
    EXPECT_EQ(HeaderDateBegin(r->Header), -20);
    // Four values starting at -20 end at -17, since the end year is the start plus length minus
    // one.
    EXPECT_EQ(HeaderDateEnd(r->Header), -17);
    EXPECT_EQ(IsDated(r->Header), format != dstHalfChrono);
    EXPECT_EQ(H(r, "DataType"), "Latewood");
    EXPECT_EQ(r->Filename, path);
    EXPECT_FALSE(r->Changed);
  }
}

TEST(Sheffield, ReaderCases) {
  test::TTempDir dir;
  // Appends lines (value or count lines) after a copy of the descriptive items and joins them with
  // CRLF.
  auto with = [](std::vector<std::string> l, std::vector<std::string> more) {
    l.insert(l.end(), more.begin(), more.end());
    return Lines(l);
  };
  struct Case {
    const char* name;
    std::string text;
    int sets;
    int length, first;
    TDataSetFormat format;
    const char* key;
  } cases[] = {
      {"no values", Lines(Descriptive("0", "A", "11650", "R")), 1, 0, 1650, dstTree, "k7"},
      {"relative start", with(Descriptive("2", "R", "3", "R", "ABC"), {"5", "x"}), 1, 2, 3, dstTree, "ABC"},
      {"length not a number", Lines(Descriptive("n", "A", "11650", "R")), 0, 0, 0, dstTree, ""},
      {"negative length", Lines(Descriptive("-1", "A", "11650", "R")), 0, 0, 0, dstTree, ""},
      {"fewer values than stated", with(Descriptive("3", "A", "11650", "R"), {"1", "2"}), 0, 0, 0, dstTree, ""},
      {"21 lines", Lines(std::vector<std::string>(21, "1")), 0, 0, 0, dstTree, ""},
      {"incomplete count block", with(Descriptive("2", "A", "10001", "C"), {"1", "2", "H", "3"}), 1, 2, 1,
       dstTree, "k7"},
      {"counts without edge block", with(Descriptive("1", "A", "10001", "C"), {"1", "h", "3", "R"}), 1, 1, 1,
       dstHalfChrono, "k7"},
      {"LF only", replace_all(with(Descriptive("1", "A", "10001", "R"), {"9"}), "\r\n", "\n"), 1, 1, 1, dstTree,
       "k7"},
  };
  for (const auto& c : cases) {
    TDataStack stack;
    // Each case overwrites the same k7.d, so the file name and the key fallback stay the same.
    ASSERT_EQ(ReadSheffield(dir.Write("k7.d", c.text), &stack, 19), c.sets) << c.name;
    if (!c.sets) continue;
    PDataSet ds = stack.DataSets[0];
    EXPECT_EQ(HeaderLength(ds->Header), c.length) << c.name;
    EXPECT_EQ(ds->Data.size(), static_cast<size_t>(c.length)) << c.name;
    EXPECT_EQ(HeaderDateBegin(ds->Header), c.first) << c.name;
    EXPECT_EQ(ds->DataFormat, c.format) << c.name;
    EXPECT_EQ(ds->Keycode, c.key) << c.name;
  }
  // A value that is not a number reads as 1000.
  TDataStack stack;
  ReadSheffield(dir.Write("k8.d", with(Descriptive("2", "R", "3", "R"), {"5", "x"})), &stack, 19);
  EXPECT_EQ(stack.DataSets[0]->Data[1].Value, 1000);
  EXPECT_EQ(H(stack.DataSets[0], "Dated"), "Undated");
  // The sixth item, "5", is stored as SapWoodRings, and relative dating "R" marks the series
  // undated.
  EXPECT_EQ(H(stack.DataSets[0], "SapWoodRings"), "5");
  EXPECT_EQ(H(stack.DataSets[0], "DataType"), "Ringwidth");
}

TEST(Sheffield, SeriesWithoutKeyCodeWritesQuestionMark) {
  auto ds = Series(dstTree, 1, 1, true);
  SetKeyCode(ds.get(), "");
  TStringTextWriter out;
  WriteSheffield(out, out, *ds, true, "x.d", 19);
  auto lines = split_text_lines(replace_all(out.Text(), "\r\n", "\n"));
  ASSERT_EQ(lines.size(), 23u);  // 22 items and one value
  EXPECT_EQ(lines[17], "?");
  // Index 9 is written as "?" when the header has neither coordinate.
  EXPECT_EQ(lines[9], "?");  // neither latitude nor longitude
}

TEST(Sheffield, RealFiles) {
  struct Case {
    const char* file;
    int sets;
    const char* key;
    int length, first;
    int64_t v0, v1, vLast;
  } cases[] = {
      {"bennevis.d", 1, "50713", 96, 837, 334, 196, 112},
      {"yhg50683.d", 1, "50683", 129, 784, 391, 454, 106},
      {"igor.d", 0, "", 0, 0, 0, 0, 0},  // says 175 values but holds 10
  };
  for (const auto& c : cases) {
    TDataStack stack;
    ASSERT_EQ(ReadSheffield(test::SharedData(std::string("sheffield/") + c.file), &stack, 19), c.sets) << c.file;
    if (!c.sets) continue;
    PDataSet ds = stack.DataSets[0];
    EXPECT_EQ(ds->Keycode, c.key);
    EXPECT_EQ(HeaderLength(ds->Header), c.length);
    EXPECT_EQ(HeaderDateBegin(ds->Header), c.first);
    EXPECT_EQ(H(ds, "Dated"), "Dated");
    EXPECT_EQ(ds->DataFormat, dstTree);
    ASSERT_EQ(ds->Data.size(), static_cast<size_t>(c.length));
    EXPECT_EQ(ds->Data[0].Value, c.v0);
    EXPECT_EQ(ds->Data[1].Value, c.v1);
    EXPECT_EQ(ds->Data.back().Value, c.vLast);
  }
  TDataStack stack;
  ReadSheffield(test::SharedData("sheffield/bennevis.d"), &stack, 19);
  PDataSet ds = stack.DataSets[0];
  EXPECT_EQ(H(ds, "Location"), "York Hungate YORYM2006.5201 50713 boat");
  EXPECT_EQ(H(ds, "SeriesType"), "Single curve");
  EXPECT_EQ(H(ds, "SapWoodRings"), "0");
  EXPECT_EQ(H(ds, "EdgeInformation"), "N");
  EXPECT_EQ(H(ds, "SiteCode"), "NN 166 712");
  // No Latitude key is set for this file, unlike the chronology whose coordinates round-trip in
  // the first test.
  EXPECT_FALSE(HeaderHasKey(ds->Header, "Latitude"));
  EXPECT_EQ(H(ds, "Pith"), "G");
  EXPECT_EQ(H(ds, "MajorDimension"), "205");
  EXPECT_EQ(H(ds, "Group"), "YHG nwp");
  EXPECT_EQ(H(ds, "EstimatedTimePeriod"), "M");
  EXPECT_EQ(H(ds, "Species"), "QUSP");
  EXPECT_EQ(H(ds, "Interpretation"), "I~10942~P");
}
