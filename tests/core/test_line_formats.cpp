// Stanly, Goettingen, one-column and Belfast files.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

using test::Val;
using test::Values;
using test::Counts;

namespace {

// Looks up one header entry of a set by its key name; the tests compare an entry that was never
// set with the empty string.
std::string Entry(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// Gives every read a stack of its own, so no sets from an earlier read can show up in the count.
// The stack is returned even when the reader fails, which is why failure cases check only
// DataSets.Count().
TDataStackPtr Read(TFormatReader reader, const std::string& path, int32_t format) {
  TDataStackPtr stack(NewDataStack());
  reader(path, stack.get(), format);
  return stack;
}

// Writes the sets into one file through the atomic writer and reads the file back.
TDataStackPtr RoundTrip(TFormatWriter writer, TFormatReader reader, int32_t format,
                        const std::vector<const TDataSet*>& sets, const std::string& path) {
  {
    // The file object lives only inside this block, so it is gone before the file is read back at
    // the same path.
    TAtomicFile f;
    EXPECT_TRUE(f.Open(path));
    // The writer is told whether the set it gets opens the file; this is true on the first call
    // only.
    bool first = true;
    for (const TDataSet* ds : sets) {
      EXPECT_TRUE(writer(f, f, *ds, first, path, format));
      first = false;
    }
    // Nothing is read back until Commit succeeds, so the reader always sees the complete written
    // file.
    EXPECT_TRUE(f.Commit());
  }
  return Read(reader, path, format);
}

// Builds a tree-format set whose header length is the number of values and whose end year is
// dateEnd. For example, three values with 1990 give length 3 and end 1990. With the default of 0,
// the tests never look at dates.
std::unique_ptr<TDataSet> Series(const std::string& key, std::vector<TDataValue> values,
                                 int32_t dateEnd = 0) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), dstTree);
  ds->Data = std::move(values);
  SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), dateEnd);
  return ds;
}

}  // namespace

// ----- Stanly -----

TEST(Stanly, ReadsRadiusSectionsWithYearHeightsAndComment) {
  // The same format number, 14, is passed to the Stanly reader and writer throughout. The 30
  // values from 1961 to 1990 check out: 1990 - 1961 + 1 = 30.
  auto stack = Read(ReadStanly, test::TestData("stanly/stem.dat"), 14);
  ASSERT_EQ(stack->DataSets.Count(), 2);  // the third radius has no values
  PDataSet a = stack->DataSets[0];
  EXPECT_EQ(a->Keycode, "stem 1");
  ASSERT_EQ(a->Data.size(), 30u);  // the heights section in the DOS code page holds no values
  EXPECT_EQ(a->Data.front().Value, 100);
  EXPECT_EQ(a->Data.back().Value, 129);
  EXPECT_EQ(HeaderDateBegin(a->Header), 1961);
  EXPECT_EQ(HeaderDateEnd(a->Header), 1990);
  EXPECT_EQ(Entry(a, "Dated"), "Dated");
  EXPECT_EQ(Entry(a, "Unit"), "1/100 mm");
  EXPECT_EQ(Entry(a, "Comment"), "Stem 7 test");
  EXPECT_EQ(Entry(a, "StemDiskNo"), "1");
  EXPECT_EQ(Entry(a, "CoreNo"), "1");
  EXPECT_EQ(Entry(a, "SamplingHeight"), "0.3");
  // Stanly sets leave Filename empty, while the Belfast reader fills it with the path.
  EXPECT_TRUE(a->Filename.empty());

  PDataSet b = stack->DataSets[1];
  EXPECT_EQ(b->Keycode, "stem 2");
  EXPECT_EQ(Values(b), (std::vector<int64_t>{5, 6, 7}));
  EXPECT_EQ(Entry(b, "SamplingHeight"), "5.3");  // disk 3: third height across lines
  EXPECT_EQ(Entry(b, "CoreNo"), "2");
}

TEST(Stanly, HeightsKeywordInEitherCodePageIsNotReadAsValues) {
  test::TTempDir dir;
  // Each heights keyword sits between the values and ENDE. The numbers 7 8 9 after it must not
  // join the series, so only 1 and 2 remain. The line "9 1" gives disk 9 and core 1.
  for (const char* keyword : {"H\x99HEN", "H\xD6HEN"}) {
    // File layout, with CRLF line ends: the RADIUS line, a disk and core line, the value lines,
    // then ENDE.
    std::string text = std::string("RADIUS\r\n9 1\r\n1 2\r\n") + keyword + "\r\n7 8 9\r\nENDE\r\n";
    auto stack = Read(ReadStanly, dir.Write("s.dat", text), 14);
    ASSERT_EQ(stack->DataSets.Count(), 1);
    EXPECT_EQ(Values(stack->DataSets[0]), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Entry(stack->DataSets[0], "Dated"), "Undated");
    EXPECT_EQ(Entry(stack->DataSets[0], "SamplingHeight"), "");  // disk 9 has no height
  }
}

// Seventeen values fill one line of sixteen and leave the 17th on a line of its own. The "2 4"
// line comes from StemDiskNo and CoreNo.
TEST(Stanly, WritesSixteenValuesPerLine) {
  std::vector<TDataValue> values;
  for (int i = 1; i <= 17; ++i) values.push_back(Val(i));
  auto ds = Series("K", values);
  SetHeaderValue(ds->Header, "StemDiskNo", "2");
  SetHeaderValue(ds->Header, "CoreNo", "4");
  TStringTextWriter w;
  ASSERT_TRUE(WriteStanly(w, w, *ds, true, "x.dat", 14));
  EXPECT_EQ(w.Text(), "RADIUS\r\n2 4\r\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\r\n17\r\nENDE\r\n");
}

TEST(Stanly, RoundTrip) {
  // Val(0, 0) is a year with value 0 and count 0, so it stands for a missing year.
  auto a = Series("A", {Val(10), Val(0, 0), Val(30)}, 1990);
  SetHeaderValue(a->Header, "StemDiskNo", "1");
  SetHeaderValue(a->Header, "CoreNo", "2");
  std::vector<TDataValue> many;
  // Forty values span three lines of 16, 16 and 8.
  for (int i = 0; i < 40; ++i) many.push_back(Val(i * 7));
  auto b = Series("B", many);
  test::TTempDir dir;
  auto stack = RoundTrip(WriteStanly, ReadStanly, 14, {a.get(), b.get()}, dir.File("tree.dat"));
  ASSERT_EQ(stack->DataSets.Count(), 2);
  // The key codes A and B are not kept. As with stem.dat giving "stem 1" and "stem 2", the key is
  // the file name followed by the radius number.
  EXPECT_EQ(stack->DataSets[0]->Keycode, "tree 1");
  EXPECT_EQ(Values(stack->DataSets[0]), Values(a.get()));  // the missing year comes back as 0
  EXPECT_EQ(Entry(stack->DataSets[0], "StemDiskNo"), "1");
  EXPECT_EQ(Entry(stack->DataSets[0], "CoreNo"), "2");
  EXPECT_EQ(Values(stack->DataSets[1]), Values(b.get()));
}

// ----- Goettingen -----

TEST(Goettingen, ReadsValuesFromTheLastYearBackwards) {
  // The scope makes the scripted dialog collect every message, so a clean read must leave it
  // empty.
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  auto stack = Read(ReadGoettingen, test::TestData("goettingen/oak"), 10);
  EXPECT_TRUE(dialog.Messages.empty());
  ASSERT_EQ(stack->DataSets.Count(), 2);
  PDataSet a = stack->DataSets[0];
  EXPECT_EQ(a->Keycode, "ABC12");
  // Twelve values from 1979 to 1990 (1990 - 1979 + 1 = 12). The sixth year was -999 in the file,
  // so its value is 0 and its count is 0.
  EXPECT_EQ(Values(a), (std::vector<int64_t>{101, 102, 103, 104, 105, 0, 107, 108, 109, 110, 111, 112}));
  EXPECT_EQ(a->Data[5].Count, 0);  // -999
  EXPECT_EQ(a->Data[4].Count, 1);
  EXPECT_EQ(HeaderDateBegin(a->Header), 1979);
  EXPECT_EQ(HeaderDateEnd(a->Header), 1990);
  EXPECT_EQ(Entry(a, "Dated"), "Dated");
  EXPECT_EQ(Entry(a, "MissingRingsBefore"), "3");
  EXPECT_EQ(Entry(a, "MissingRingsAfter"), "0");
  EXPECT_EQ(Entry(a, "Comment"), "Oak from the hill");
  EXPECT_TRUE(a->Filename.empty());
  PDataSet b = stack->DataSets[1];
  EXPECT_EQ(b->Keycode, "ZZ");
  EXPECT_EQ(Values(b), (std::vector<int64_t>{10, 20}));
  EXPECT_EQ(Entry(b, "Dated"), "Undated");
}

TEST(Goettingen, BrokenSeriesStopsReadingWithAnError) {
  // A valid set: key G1, length 2, a line repeating the length, then the two values. Each case
  // puts it before the broken set B1, and some cases put it after as well.
  const std::string good = "      G1   2    0    0   1990 \r\n     2\r\n      2      1\r\n";
  // Values are read across lines as needed, so a series cut short can only be told at the
  // end of the file.
  struct {
    const char* name;
    std::string broken, after;
  } cases[] = {
      {"no values", "      B1   0    0    0   1990 \r\n     0\r\n", good},
      {"length lines differ", "      B1   3    0    0   1990 \r\n     2\r\n      1      2      3\r\n", good},
      {"bad length", "      B1  x3    0    0   1990 \r\n     3\r\n      1      2      3\r\n", good},
      {"length line missing", "      B1   3    0    0   1990 \r\n", ""},
      {"file ends early", "      B1   3    0    0   1990 \r\n     3\r\n      1      2\r\n", ""},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    // Each case gets a fresh dialog, so exactly one error, naming B1, must be counted per case.
    TScriptedDialog dialog;
    TUserDialogScope scope(&dialog);
    auto stack = Read(ReadGoettingen, dir.Write("g", good + c.broken + c.after), 10);
    // Reading stops at B1, so only G1 is kept, even when another good set follows.
    EXPECT_EQ(stack->DataSets.Count(), 1) << c.name;  // the set after the broken one is not read
    ASSERT_EQ(dialog.Messages.size(), 1u) << c.name;
    EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
    EXPECT_EQ(dialog.Messages[0].Text, "Error occured while reading dataset B1!");
  }
}

// Every line is 70 characters wide: the length line is 6 + 64 and each value line holds ten 7-wide
// fields. The first year has count 0, and since the last year is written first, it comes out last
// as -999. The header line carries the key, length 12, MissingRingsBefore 4, end year 2000 and the
// comment.
TEST(Goettingen, WritesTheLastYearFirst) {
  std::vector<TDataValue> values;
  for (int i = 1; i <= 12; ++i) values.push_back(Val(i * 10));
  values[0].Count = 0;
  auto ds = Series("KEY", values, 2000);
  SetHeaderValue(ds->Header, "MissingRingsBefore", "4");
  SetHeaderValue(ds->Header, "Comment", "note");
  TStringTextWriter w;
  ASSERT_TRUE(WriteGoettingen(w, w, *ds, true, "g", 10));
  EXPECT_EQ(w.Text(),
            "     KEY  12    4        2000                                     note\r\n"
            "    12" + std::string(64, ' ') + "\r\n"
            "    120    110    100     90     80     70     60     50     40     30\r\n"
            "     20   -999" + std::string(56, ' ') + "\r\n");
}

TEST(Goettingen, RoundTripAndUnwritableSeries) {
  // Negative values survive the trip. The missing year comes back with count 0, as Counts {1, 0,
  // 1, 1} shows.
  auto a = Series("A1", {Val(5), Val(0, 0), Val(7), Val(-12)}, 1850);
  SetHeaderValue(a->Header, "Comment", "c");
  std::vector<TDataValue> many;
  for (int i = 0; i < 20; ++i) many.push_back(Val(i));
  auto b = Series("B2", many, 0);
  test::TTempDir dir;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  auto stack = RoundTrip(WriteGoettingen, ReadGoettingen, 10, {a.get(), b.get()}, dir.File("rt"));
  ASSERT_EQ(stack->DataSets.Count(), 2);
  EXPECT_EQ(Values(stack->DataSets[0]), Values(a.get()));
  EXPECT_EQ(Counts(stack->DataSets[0]), (std::vector<int32_t>{1, 0, 1, 1}));
  EXPECT_EQ(HeaderDateEnd(stack->DataSets[0]->Header), 1850);
  EXPECT_EQ(Entry(stack->DataSets[0], "Comment"), "c");
  EXPECT_EQ(Values(stack->DataSets[1]), Values(b.get()));
  EXPECT_TRUE(dialog.Messages.empty());

  // Sets the reader could not take back are refused before anything is written.
  auto empty = Series("E", {});
  // -1000000 needs eight characters, one more than the 7-wide value fields in the write test. The
  // empty byte buffer shows the writer refuses before emitting anything.
  auto wide = Series("W", {Val(1), Val(-1000000)});
  for (const TDataSet* ds : {empty.get(), wide.get()}) {
    TStringTextWriter w;
    EXPECT_FALSE(WriteGoettingen(w, w, *ds, true, "g", 10)) << ds->Keycode;
    EXPECT_TRUE(w.Bytes().empty());
  }
}

// ----- One column mm -----

TEST(OneColumn, ReadsMillimetresAsThousandths) {
  // Millimetres with decimals are read as thousandths, so 1.235 becomes 1235. The unreadable "abc"
  // still counts as a measured year. An undated series is numbered from year 1, so three values
  // give begin 1 and end 3.
  auto stack = Read(ReadOneColumn, test::TestData("onecolumn/sample.1cm"), 11);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  PDataSet ds = stack->DataSets[0];
  EXPECT_EQ(ds->Keycode, "OC1");
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{1235, 500, 0}));  // "abc" reads as 0
  EXPECT_EQ(Counts(ds), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Entry(ds, "Unit"), "1/1000 mm");
  EXPECT_EQ(Entry(ds, "Dated"), "Undated");
  EXPECT_EQ(HeaderDateBegin(ds->Header), 1);
  EXPECT_EQ(HeaderDateEnd(ds->Header), 3);
  EXPECT_EQ(ds->DataFormat, dstTree);
  EXPECT_TRUE(ds->Filename.empty());
}

TEST(OneColumn, IncompleteFilesYieldNothing) {
  test::TTempDir dir;
  // The layout is a count line, a key line, then one value per line. These files are empty, have a
  // count of 1 with no value, a count of 0, a negative count, three declared values but two given,
  // and a count that is not a number. Each yields no set.
  for (const char* text : {"", "1\r\nK\r\n", "0\r\nK\r\n1.0\r\n", "-1\r\nK\r\n1.0\r\n",
                           "3\r\nK\r\n1.0\r\n2.0\r\n", "x\r\nK\r\n1.0\r\n"}) {
    auto stack = Read(ReadOneColumn, dir.Write("f.1cm", text), 11);
    EXPECT_EQ(stack->DataSets.Count(), 0) << text;
  }
}

// The value is written in millimetres with three decimals, scaled by the unit. For example, 123 in
// 1/100 mm gives 1.230. An empty or "unknown" unit is scaled like 1/100 mm, so 50 gives 0.500, and
// -5 thousandths gives -0.005.
TEST(OneColumn, WritesMillimetresFromEveryUnit) {
  struct {
    const char* unit;
    int64_t value;
    const char* text;
  } cases[] = {{"1/1000 mm", 1235, "1.235"}, {"1/100 mm", 123, "1.230"}, {"", 123, "1.230"},
               {"1/10 mm", 12, "1.200"},     {"mm", 2, "2.000"},        {"1/1000 mm", -5, "-0.005"},
               {"unknown", 50, "0.500"}};
  for (const auto& c : cases) {
    auto ds = Series("K", {Val(c.value)});
    SetUnit(ds.get(), c.unit);
    TStringTextWriter w;
    ASSERT_TRUE(WriteOneColumn(w, w, *ds, true, "x.1cm", 11));
    EXPECT_EQ(w.Text(), std::string("1\r\nK\r\n") + c.text + "\r\n") << c.unit;
  }
}

TEST(OneColumn, RoundTrip) {
  // 100000 thousandths is written as 100.000 and must read back unchanged. The missing year
  // returns as value 0.
  auto ds = Series("OC", {Val(1235), Val(0, 0), Val(7), Val(100000)});
  SetUnit(ds.get(), "1/1000 mm");
  test::TTempDir dir;
  auto stack = RoundTrip(WriteOneColumn, ReadOneColumn, 11, {ds.get()}, dir.File("oc.1cm"));
  ASSERT_EQ(stack->DataSets.Count(), 1);
  EXPECT_EQ(stack->DataSets[0]->Keycode, "OC");
  EXPECT_EQ(Values(stack->DataSets[0]), Values(ds.get()));
}

// ----- Belfast -----

TEST(Belfast, ReadsOneSeriesWithComment) {
  // Only the Belfast reader keeps the path in Filename. Its sets come back selected and unchanged.
  // Four undated values end at year 0, so they begin at 0 - 4 + 1 = -3.
  const std::string path = test::TestData("belfast/good");
  auto stack = Read(ReadBelfast, path, 20);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  PDataSet ds = stack->DataSets[0];
  EXPECT_EQ(ds->Keycode, "B01");
  EXPECT_EQ(ds->Filename, path);
  EXPECT_TRUE(ds->Selected);
  EXPECT_FALSE(ds->Changed);
  EXPECT_EQ(Entry(ds, "Location"), "Antrim");
  EXPECT_EQ(Entry(ds, "Comment"), "Belfast comment");
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{10, 20, 0, 40}));  // "x" reads as 0
  EXPECT_EQ(HeaderDateEnd(ds->Header), 0);
  EXPECT_EQ(HeaderDateBegin(ds->Header), -3);
  EXPECT_EQ(Entry(ds, "Dated"), "Undated");
}

TEST(Belfast, MalformedFiles) {
  // The layout is a location line, a key line, a count, then the values. Missing, negative,
  // non-numeric or too-large counts give no set. A count of 0 still gives one empty set, and blank
  // location and key lines still give one set.
  EXPECT_EQ(Read(ReadBelfast, test::TestData("belfast/short"), 20)->DataSets.Count(), 0);
  test::TTempDir dir;
  struct {
    const char* text;
    int sets;
  } cases[] = {{"L\r\nK\r\n", 0},          {"L\r\nK\r\n-1\r\n", 0}, {"L\r\nK\r\nmany\r\n1\r\n", 0},
               {"L\r\nK\r\n2\r\n1\r\n", 0}, {"L\r\nK\r\n0\r\n", 1},  {"\r\n\r\n1\r\n5\r\n", 1}};
  for (const auto& c : cases) {
    auto stack = Read(ReadBelfast, dir.Write("b", c.text), 20);
    EXPECT_EQ(stack->DataSets.Count(), c.sets) << c.text;
  }
  // An empty key code line gives "Unknown"; the empty location line still counts.
  auto stack = Read(ReadBelfast, dir.Write("b", "\r\n\r\n1\r\n5\r\n"), 20);
  EXPECT_EQ(stack->DataSets[0]->Keycode, "Unknown");
  EXPECT_EQ(Values(stack->DataSets[0]), (std::vector<int64_t>{5}));
}

TEST(Belfast, RoundTrip) {
  auto ds = Series("BF", {Val(3), Val(0, 0), Val(-4), Val(12)});
  SetHeaderValue(ds->Header, "Location", "Down");
  test::TTempDir dir;
  const std::string path = dir.File("bf");
  auto stack = RoundTrip(WriteBelfast, ReadBelfast, 20, {ds.get()}, path);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  EXPECT_EQ(stack->DataSets[0]->Keycode, "BF");
  EXPECT_EQ(Entry(stack->DataSets[0], "Location"), "Down");
  // A comment that was never set comes back empty.
  EXPECT_EQ(Entry(stack->DataSets[0], "Comment"), "");
  EXPECT_EQ(Values(stack->DataSets[0]), Values(ds.get()));

  SetHeaderValue(ds->Header, "Comment", "after the values");
  // Writing to the same path again replaces the file, so the new comment must be read from it.
  stack = RoundTrip(WriteBelfast, ReadBelfast, 20, {ds.get()}, path);
  EXPECT_EQ(Entry(stack->DataSets[0], "Comment"), "after the values");
}

// ----- Through the file operations of the registry -----

TEST(LineFormats, SaveAndLoadThroughTheRegistry) {
  struct {
    int32_t format;
    // The grouped cases write one file for all sets. The others write one file per set, named by
    // key code plus the registered extension.
    const char* file;  // grouped file, or "" for one file per set
  } cases[] = {{10, "trees"}, {14, "trees.dat"}, {15, "trees.!oj"}, {16, "trees.txt"},
               {11, ""},      {20, ""}};
  for (const auto& c : cases) {
    test::TTempDir dir;
    TDataStackPtr stack(NewDataStack());
    auto a = Series("A1", {Val(120), Val(0, 0), Val(95), Val(310)}, 1990);
    auto b = Series("B2", {Val(7), Val(8), Val(9)}, 1991);
    SetHeaderValue(a->Header, "Bark", "-");
    SetHeaderValue(b->Header, "Bark", "-");
    stack->DataSets.Add(std::move(a));
    stack->DataSets.Add(std::move(b));
    // yesToAll is passed by reference and starts false, since the temporary directory holds no
    // files yet.
    bool yesToAll = false;
    std::vector<std::string> files;
    if (*c.file) {
      // SaveGrouped returns how many sets it saved, and both sets must go out.
      ASSERT_EQ(SaveGrouped(dir.File(c.file), stack.get(), false, c.format, yesToAll), 2) << c.format;
      files.push_back(dir.File(c.file));
    } else {
      ASSERT_EQ(SaveSeparate(dir.Path(), stack.get(), false, c.format, yesToAll), 2) << c.format;
      const std::string ext = FindFileFormat(c.format)->Extension;
      for (const char* key : {"A1", "B2"}) files.push_back(dir.File(std::string(key) + "." + ext));
    }
    TDataStackPtr back(NewDataStack());
    // Every set must also come back through LoadFiles, in the order it was saved.
    EXPECT_EQ(LoadFiles(files, back.get(), c.format), 2) << c.format;
    ASSERT_EQ(back->DataSets.Count(), 2) << c.format;
    for (int i = 0; i < 2; ++i) {
      std::vector<int64_t> expected = Values(stack->DataSets[static_cast<size_t>(i)]);
      std::vector<int64_t> read = Values(back->DataSets[static_cast<size_t>(i)]);
      // The one-column writer turns values into millimetres. With the unit Series leaves, 120 is
      // written as 1.200 and read back as 1200, ten times the original.
      if (c.format == 11)  // millimetres come back as 1/1000 mm
        for (auto& v : expected) v *= 10;
      EXPECT_EQ(read, expected) << c.format << " set " << i;
    }
  }
}
