/*
 * Checks the V-format reader and writer: header entries decoded from the key code and from the
 * code letters, value lines with flags, missing rings and format errors, and written text checked
 * column by column. Read loads one file into a fresh stack, Entry fetches a header entry, and
 * HeaderLine builds a header line so single fields can be varied inside a temporary file. Write
 * tests go through an in-memory writer or an atomic file and read the result back with Read.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

using test::Val;

namespace {

// Filler the reader stores in each of the three flag positions a value line leaves blank, e.g. "
// x  123" gives Flags kEuro kEuro x.
const char* const kEuro = "\xE2\x82\xAC";

// The stack stays empty when the file cannot be read or its name lacks a V-format extension, as
// the tests below expect.
TDataStackPtr Read(const std::string& path) {
  TDataStackPtr stack(NewDataStack());
  ReadVFormat(path, stack.get(), 15);
  return stack;
}

std::string Entry(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// An 80-column header line with the given key code and code letters.
std::string HeaderLine(const std::string& key, const std::string& codes, int length, int dateEnd) {
  char buf[128];
  // Fields in order: key cut or padded to 8, a dot, the three code letters, the unit, length,
  // species and last year, then blank fields except the fixed 02.
  std::snprintf(buf, sizeof buf, "%-8.8s.%-3.3smm %5d%-4s%6d%-20s%8s%-2s%8s02%3s%2s%3s%2s", key.c_str(),
                codes.c_str(), length, "QUSP", dateEnd, "", "", "", "", "", "", "", "");
  return buf;
}

}  // namespace

TEST(VFormat, ReadsHeaderEntriesValuesAndFlags) {
  auto stack = Read(test::TestData("vformat/sample.!oj"));
  ASSERT_EQ(stack->DataSets.Count(), 2);  // the third header has no value lines
  PDataSet a = stack->DataSets[0];
  EXPECT_EQ(a->Keycode, "X_AB01C1");
  EXPECT_TRUE(a->Filename.empty());
  EXPECT_FALSE(a->Changed);
  EXPECT_EQ(a->DataFormat, dstTree);
  // The key X_AB01C1 supplies project, country, site, tree number, tree height code C (12m) and
  // core number; DateBegin is derived as DateEnd 1990 minus Length 12 plus 1, giving 1979.
  struct {
    const char* key;
    const char* value;
  } entries[] = {
      {"Project", "X"},       {"Country", "X"},          {"LocationCharacteristics", ""},
      {"SiteCode", "AB"},     {"TreeNo", "01"},          {"TreeHeight", "12m"},
      {"CoreNo", "1"},        {"SeriesType", "Single curve"}, {"StatisticalDataTreatment", "O"},
      {"DataType", "Ringwidth"}, {"Unit", "mm"},         {"Length", "12"},
      {"Species", "QUSP"},    {"DateEnd", "1990"},       {"DateBegin", "1979"},
      {"Dated", "Dated"},     {"Location", "Forest 1"},  {"DateOfSampling", "19900101"},
      {"PersId", "AB"},       {"LastRevisionDate", "20000101"}, {"MissingRingsBefore", "3"},
      {"DeltaMissingRingsBefore", "1"}, {"MissingRingsAfter", "0"}, {"Comment", "A comment"},
  };
  for (const auto& e : entries) EXPECT_EQ(Entry(a, e.key), e.value) << e.key;

  ASSERT_EQ(a->Data.size(), 12u);
  EXPECT_EQ(a->Data[0].Value, 100);
  EXPECT_EQ(a->Data[1].Value, 123);                              // "  x  123"
  EXPECT_EQ(a->Data[1].Flags, std::string(kEuro) + kEuro + "x");
  EXPECT_EQ(a->Data[2].Value, 125);                              // "    1.25"
  EXPECT_EQ(a->Data[3].Count, 0);                                // "o      0"
  EXPECT_EQ(a->Data[3].Value, 0);
  EXPECT_EQ(a->Data[4].Flags, std::string("S") + kEuro + kEuro);
  EXPECT_EQ(a->Data[4].Value, 150);
  EXPECT_EQ(a->Data[10].Value, 210);
  EXPECT_EQ(a->Data[11].Comment, "Formaterror");                  // "     xyz"
  for (int i : {0, 1, 2, 4, 10}) EXPECT_EQ(a->Data[i].Count, 1);

  PDataSet b = stack->DataSets[1];
  EXPECT_EQ(b->Keycode, "x_ab02t1");
  EXPECT_EQ(Entry(b, "TreeHeight"), "130cm");
  EXPECT_EQ(Entry(b, "Unit"), "1/1");
  EXPECT_EQ(Entry(b, "Dated"), "Undated");
  EXPECT_EQ(Entry(b, "Comment"), "");  // the empty line after the header is its comment
  // The coordinates line after the comment carries no ring values.
  ASSERT_EQ(b->Data.size(), 3u);
  EXPECT_EQ(b->Data[0].Value, 11);
  EXPECT_EQ(b->Data[2].Value, 13);
}

TEST(VFormat, TreeHeightCodes) {
  struct {
    char code;
    const char* height;
  } cases[] = {{'1', "1m"},    {'9', "9m"},     {'A', "10m"}, {'c', "12m"}, {'R', "27m"},
               {'s', "30cm"},  {'T', "130cm"},  {'_', ""},    {'Z', "Z"},   {'u', "u"}};
  test::TTempDir dir;
  for (const auto& c : cases) {
    std::string key = "DE0101";
    // The seventh key character is the tree height code: digits are metres, letters continue from
    // A = 10 in either case (c = 12, R = 27), s and T name fixed centimetre heights, _ gives none
    // and other characters are kept.
    key += c.code;
    key += "1";
    // One header, an empty comment line and a single value line make the smallest file that still
    // yields a series.
    std::string path = dir.Write("t.!oj", HeaderLine(key, "!OJ", 1, 1990) + "\r\n\r\n     100\r\n");
    auto stack = Read(path);
    ASSERT_EQ(stack->DataSets.Count(), 1) << c.code;
    EXPECT_EQ(Entry(stack->DataSets[0], "TreeHeight"), c.height) << c.code;
  }
}

// The three code letters are part of the extension every header line of the file carries.
TEST(VFormat, SeriesTypeAndParameterLetters) {
  struct {
    const char* codes;
    const char* seriesType;
    const char* treatment;
    const char* dataType;
  } cases[] = {{"!OJ", "Single curve", "O", "Ringwidth"}, {"#MS", "Mean curve", "M", "Latewood"},
               {"%oD", "Partial curve", "o", "Mean density"}, {"!OF", "Single curve", "O", "Earlywood"},
               {"!Og", "Single curve", "O", "Max density"},   {"!OK", "Single curve", "O", "Min density"},
               {"!OP", "Single curve", "O", "Portion of latewood"}, {"?OX", "?", "O", "X"}};
  test::TTempDir dir;
  for (const auto& c : cases) {
    // The first letter gives the series type, the second is copied as the treatment keeping its
    // case, the third gives the data type; unknown letters pass through, as ?OX shows.
    std::string path = dir.Write(std::string("t.") + c.codes,
                                 HeaderLine("K1", c.codes, 1, 0) + "\r\n\r\n     100\r\n");
    auto stack = Read(path);
    ASSERT_EQ(stack->DataSets.Count(), 1) << c.codes;
    EXPECT_EQ(Entry(stack->DataSets[0], "SeriesType"), c.seriesType) << c.codes;
    EXPECT_EQ(Entry(stack->DataSets[0], "StatisticalDataTreatment"), c.treatment) << c.codes;
    EXPECT_EQ(Entry(stack->DataSets[0], "DataType"), c.dataType) << c.codes;
  }
}

TEST(VFormat, FilesWithoutExtensionYieldNothing) {
  test::TTempDir dir;
  std::string text = test::ReadBytes(test::TestData("vformat/sample.!oj"));
  // The same text under names without a V-format extension yields no series, so the name alone
  // decides here.
  for (const char* name : {"sample", "sample.", "other.abc"}) {
    auto stack = Read(dir.Write(name, text));
    EXPECT_EQ(stack->DataSets.Count(), 0) << name;
  }
  EXPECT_EQ(Read(dir.File("missing.!oj"))->DataSets.Count(), 0);
  // The extension is matched without regard to case.
  EXPECT_EQ(Read(dir.Write("SAMPLE.!OJ", text))->DataSets.Count(), 2);
}

TEST(VFormat, ReadsTheSharedFiles) {
  auto de = Read(test::SharedData("vformat/DE_V.!oj"));
  ASSERT_EQ(de->DataSets.Count(), 6);
  PDataSet first = de->DataSets[0];
  EXPECT_EQ(first->Keycode, "G1101020");
  EXPECT_EQ(HeaderLength(first->Header), 81);
  EXPECT_EQ(HeaderDateEnd(first->Header), 1510);
  EXPECT_EQ(first->Data.front().Value, 281);
  EXPECT_EQ(first->Data.back().Value, 153);
  for (PDataSet ds : de->DataSets)
    for (const auto& v : ds->Data) EXPECT_TRUE(v.Comment.empty()) << ds->Keycode;

  // Each series here has a coordinates line before its values.
  auto p = Read(test::SharedData("vformat/Testdata_VFormat_P.!oj"));
  ASSERT_EQ(p->DataSets.Count(), 4);
  PDataSet s = p->DataSets[0];
  EXPECT_EQ(s->Keycode, "PP10101A");
  ASSERT_EQ(s->Data.size(), 39u);
  EXPECT_EQ(s->Data.front().Value, 173);
  EXPECT_EQ(s->Data[26].Value, 124);
  EXPECT_EQ(s->Data[27].Value, 159);
  EXPECT_EQ(s->Data[27].Flags, std::string(kEuro) + kEuro + "S");
  EXPECT_EQ(s->Data.back().Value, 124);
  EXPECT_EQ(p->DataSets[3]->Data.back().Value, 202);
}

TEST(VFormat, WritesHeaderCommentAndValueFields) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "LONGKEYCODE");
  THeader& h = ds->Header;
  SetUnit(ds.get(), "1/1000 mm");
  // Series type and data type are matched without regard to case and written as the letters % and
  // G after the dot.
  SetHeaderValue(h, "SeriesType", "partial CURVE");
  SetHeaderValue(h, "DataType", "Max density");
  SetHeaderValue(h, "Species", "PCAB");
  // The location field takes 20 characters, so this text is cut to A location longer th.
  SetHeaderValue(h, "Location", "A location longer than twenty");
  SetHeaderValue(h, "PersId", "XY");
  SetHeaderValue(h, "MissingRingsBefore", "12");
  SetHeaderValue(h, "Comment", "note");
  // Values 1000 to 1100 in 1/1000 mm are written divided by ten, ten per line, so the eleventh
  // lands alone on the next value line.
  for (int i = 0; i < 11; ++i) ds->Data.push_back(Val(1000 + i * 10));
  ds->Data[0].Value = 1234;
  ds->Data[1].Value = 1235;                           // 123.5 -> 124 (ties to even)
  ds->Data[2].Flags = std::string(kEuro) + "x";
  // Count 0 marks a missing ring, written as o with value 0.
  ds->Data[3].Count = 0;
  SetLengthAndDateEnd(h, 11, 1990);

  TStringTextWriter w;
  ASSERT_TRUE(WriteVFormat(w, w, *ds, true, "out.!oj", 15));
  auto lines = split_text_lines(w.Text(), false);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "LONGKEYC.%OG1/1   11PCAB  1990A location longer th        XY        02 12       ");
  EXPECT_EQ(lines[2], "note");
  EXPECT_EQ(lines[4],
            "     123     124 x   102o      0     104     105     106     107     108     109");
  EXPECT_EQ(lines[6], "     110");
}

TEST(VFormat, RefusesValuesWiderThanTheirField) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "K");
  ds->Data.push_back(Val(123456));
  TStringTextWriter w;
  // A value too wide for its field makes the whole write fail before any byte is produced.
  EXPECT_FALSE(WriteVFormat(w, w, *ds, true, "x.!oj", 15));
  EXPECT_TRUE(w.Bytes().empty());
}

TEST(VFormat, RoundTripKeepsValuesFlagsAndMissingRings) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "RT000011");
  SetDataFormat(ds.get(), dstTree);
  SetHeaderValue(ds->Header, "Comment", "round trip");
  for (int i = 0; i < 23; ++i) ds->Data.push_back(Val(50 + i));
  ds->Data[5] = Val(0, 0);
  ds->Data[9].Flags = "S";
  SetLengthAndDateEnd(ds->Header, 23, 2001);
  SetDated(ds->Header, true);

  test::TTempDir dir;
  const std::string path = dir.File("rt.!oj");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(WriteVFormat(f, f, *ds, true, path, 15));
    // A second write with false adds the same series again, so the file holds two series and the
    // checks use the second.
    ASSERT_TRUE(WriteVFormat(f, f, *ds, false, path, 15));
    ASSERT_TRUE(f.Commit());
  }
  auto stack = Read(path);
  ASSERT_EQ(stack->DataSets.Count(), 2);
  PDataSet back = stack->DataSets[1];
  EXPECT_EQ(back->Keycode, "RT000011");
  // The first year is derived from the last year and length: 2001 - 23 + 1 = 1979.
  EXPECT_EQ(HeaderDateBegin(back->Header), 1979);
  EXPECT_EQ(HeaderDateEnd(back->Header), 2001);
  EXPECT_EQ(Entry(back, "Comment"), "round trip");
  ASSERT_EQ(back->Data.size(), ds->Data.size());
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    EXPECT_EQ(back->Data[i].Value, ds->Data[i].Value) << i;
    EXPECT_EQ(back->Data[i].Count, ds->Data[i].Count) << i;
  }
  // A single flag S comes back padded to three positions with kEuro.
  EXPECT_EQ(back->Data[9].Flags, std::string("S") + kEuro + kEuro);
}

TEST(VFormat, RoundTripInThousandthsStoresHundredths) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "MICRO");
  SetUnit(ds.get(), "1/1000 mm");
  // In 1/1000 mm the writer stores hundredths, so 1234 becomes 123 and 20 becomes 2, and the
  // reader returns those hundredths, not the original thousandths.
  for (int64_t v : {1234, 995, 0, 20}) ds->Data.push_back(Val(v));
  test::TTempDir dir;
  const std::string path = dir.File("m.!oj");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(WriteVFormat(f, f, *ds, true, path, 15));
    ASSERT_TRUE(f.Commit());
  }
  auto stack = Read(path);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  std::vector<int64_t> values;
  for (const auto& v : stack->DataSets[0]->Data) values.push_back(v.Value);
  EXPECT_EQ(values, (std::vector<int64_t>{123, 100, 0, 2}));  // 99.5 -> 100 (ties to even)
}
