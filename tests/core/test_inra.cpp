/*
 * Tests the INRA text format. ReadInra turns each radius of successive distances into a series of
 * widths in 1/100 mm, and WriteInra writes the header blocks and the cumulative distances back.
 * Read runs the reader with format 16 into a fresh stack. The writer test compares exact text, and
 * the round trip writes one series twice into a file and checks the second copy in each unit.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

using test::Val;
using test::Values;

namespace {

std::string Entry(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

TDataStackPtr Read(const std::string& path) {
  TDataStackPtr stack(NewDataStack());
  ReadInra(path, stack.get(), 16);
  return stack;
}

}  // namespace

TEST(Inra, ReadsDistancesAsWidthsWithBark) {
  auto stack = Read(test::TestData("inra/sample.txt"));
  // Radius 3 holds a single number and makes no series.
  ASSERT_EQ(stack->DataSets.Count(), 3);

  PDataSet a = stack->DataSets[0];
  // The key code joins tree 12, disk 3 and radius 1 with blanks.
  EXPECT_EQ(a->Keycode, "12 3 1");
  // The last width, 30, is the bark thickness. It gets flag B and comment Bark, and the header's
  // Bark entry is B.
  EXPECT_EQ(Values(a), (std::vector<int64_t>{120, 130, 150, 30}));
  EXPECT_EQ(a->Data.back().Flags, "B");
  EXPECT_EQ(a->Data.back().Comment, "Bark");
  EXPECT_EQ(Entry(a, "Bark"), "B");
  EXPECT_EQ(Entry(a, "Unit"), "1/100 mm");
  EXPECT_EQ(Entry(a, "Dated"), "Undated");
  EXPECT_EQ(HeaderDateEnd(a->Header), 0);
  // Four undated years ending at 0 begin at -3.
  EXPECT_EQ(HeaderDateBegin(a->Header), -3);
  EXPECT_EQ(Entry(a, "Comment"), "Site comment line");
  // The place, tree, disk and radius are each stored under two keys.
  for (const char* key : {"Location", "Site"}) EXPECT_EQ(Entry(a, key), "Foret de Test");
  for (const char* key : {"TreeNo", "Tree"}) EXPECT_EQ(Entry(a, key), "12");
  for (const char* key : {"StemDiskNo", "Disk"}) EXPECT_EQ(Entry(a, key), "3");
  for (const char* key : {"RadiusNo", "Radius"}) EXPECT_EQ(Entry(a, key), "1");
  EXPECT_TRUE(a->Filename.empty());
  EXPECT_FALSE(a->Changed);

  // Four-digit distances are 1/10 mm.
  PDataSet b = stack->DataSets[1];
  EXPECT_EQ(Values(b), (std::vector<int64_t>{12000, 13000}));
  EXPECT_EQ(Entry(b, "Bark"), "-");

  // A new place forgets tree and disk but not the comment.
  PDataSet c = stack->DataSets[2];
  // With tree and disk forgotten, the key code keeps their blanks before radius 9.
  EXPECT_EQ(c->Keycode, "  9");
  EXPECT_EQ(Entry(c, "Location"), "Other place");
  EXPECT_EQ(Entry(c, "TreeNo"), "");
  EXPECT_EQ(Entry(c, "Comment"), "Second comment");
  EXPECT_EQ(Values(c), (std::vector<int64_t>{100, 100}));
}

TEST(Inra, WritesHeaderAndDistances) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "T");
  THeader& h = ds->Header;
  SetHeaderValue(h, "Comment", "C");
  SetHeaderValue(h, "Location", "L");
  SetHeaderValue(h, "TreeNo", "1");
  SetHeaderValue(h, "StemDiskNo", "2");
  SetHeaderValue(h, "RadiusNo", "3");
  SetHeaderValue(h, "Bark", "-");
  for (int i = 0; i < 9; ++i) ds->Data.push_back(Val(100));
  TStringTextWriter w;
  ASSERT_TRUE(WriteInra(w, w, *ds, true, "x.txt", 16));
  // Nine widths of 100 become the distances 100 to 900 in five-digit fields, eight per line,
  // followed by 00000.
  EXPECT_EQ(w.Text(),
            "C\r\n\r\n* LIEU **             L\r\n\r\n  * ARBRE **          1\r\n\r\n"
            "    * RONDELLE **     2\r\n\r\n      * RAYON **      3\r\n"
            "00100 00200 00300 00400 00500 00600 00700 00800\r\n00900 00000\r\n\r\n\r\n");

  // With bark the last value is the bark thickness, not a ring.
  SetHeaderValue(h, "Bark", " b ");
  ds->Data = {Val(120), Val(-500), Val(30)};
  TStringTextWriter w2;
  ASSERT_TRUE(WriteInra(w2, w2, *ds, true, "x.txt", 16));
  // The bark value 30 is written as it stands rather than added to a distance, and no 00000
  // follows it.
  EXPECT_NE(w2.Text().find("RAYON **      3\r\n00120 00000 00030\r\n\r\n\r\n"), std::string::npos);
}

TEST(Inra, RoundTripsInEveryUnit) {
  struct {
    const char* unit;
    std::vector<int64_t> values;
    std::vector<int64_t> read;  // always 1/100 mm
  } cases[] = {
      {"1/100 mm", {120, 0, 130, 7}, {120, 0, 130, 7}},
      {"1/1000 mm", {1234, 0, 5}, {123, 0, 1}},  // distances 123.4, 123.4, 123.9
      {"1/10 mm", {12, 0, 3}, {120, 0, 30}},
      {"mm", {2, 0, 1}, {200, 0, 100}},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), "K");
    SetUnit(ds.get(), c.unit);
    SetHeaderValue(ds->Header, "TreeNo", "7");
    for (int64_t v : c.values) ds->Data.push_back(Val(v));
    ds->Data[1].Count = 0;  // the format has no missing mark: the year comes back as a 0 ring
    const std::string path = dir.File("rt.txt");
    {
      TAtomicFile f;
      ASSERT_TRUE(f.Open(path));
      ASSERT_TRUE(WriteInra(f, f, *ds, true, path, 16));
      // The second copy is written with false, as after an earlier series, and it is the copy that
      // gets checked.
      ASSERT_TRUE(WriteInra(f, f, *ds, false, path, 16));
      ASSERT_TRUE(f.Commit());
    }
    auto stack = Read(path);
    ASSERT_EQ(stack->DataSets.Count(), 2) << c.unit;
    EXPECT_EQ(Values(stack->DataSets[1]), c.read) << c.unit;
    // The written series had Bark "-", and the copy read back has it too.
    EXPECT_EQ(Entry(stack->DataSets[1], "Bark"), "-");
  }
}
