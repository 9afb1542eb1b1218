// Birmensdorf, WSL-Birmensdorf XRAY, IWW-Freiburg vol, WINDENDRO and T-Tools files.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

using test::Values;
using test::Counts;

namespace {

std::string Entry(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// Loads through the registry entry, as the file operations do.
TDataStackPtr Load(const std::string& path, int32_t format) {
  TDataStackPtr stack(NewDataStack());
  const TFileFormat* f = FindFileFormat(format);
  // Every format tested here must have a reader and no writer in the registry.
  EXPECT_TRUE(f && f->Reader && !f->Writer);
  // If the lookup fails, the empty stack is still returned, so the count assertions fail instead
  // of dereferencing null.
  if (f && f->Reader) f->Reader(path, stack.get(), format);
  return stack;
}

}  // namespace

TEST(Birmensdorf, EveryDataColumnOfABlockIsASeries) {
  const std::string path = test::TestData("importonly/block.s01");
  // Format 8 reads block.s01 into four series: two columns that share film 0123 and core 45, then
  // an earlywood and a latewood series.
  auto stack = Load(path, 8);
  ASSERT_EQ(stack->DataSets.Count(), 4);

  PDataSet a = stack->DataSets[0], b = stack->DataSets[1];
  // The key code is built from the film number, the core number and the column number, with the
  // spacing kept as shown.
  EXPECT_EQ(a->Keycode, "0123  45 1");
  EXPECT_EQ(b->Keycode, "0123  45 2");
  EXPECT_EQ(Entry(a, "DataType"), "Ringwidth");
  EXPECT_EQ(Entry(b, "DataType"), "");  // "mxd" is not a known column
  for (PDataSet ds : {a, b}) {
    EXPECT_EQ(Entry(ds, "FilmNo"), "0123");
    EXPECT_EQ(Entry(ds, "CoreNo"), "45");
    EXPECT_EQ(Entry(ds, "Species"), "PIAB");
    EXPECT_EQ(Entry(ds, "Location"), "Davos Test Site");
    EXPECT_EQ(Entry(ds, "SeriesType"), "Single curve");
    EXPECT_EQ(Entry(ds, "Dated"), "Dated");
    EXPECT_EQ(HeaderDateBegin(ds->Header), 1950);
    EXPECT_EQ(HeaderDateEnd(ds->Header), 1953);
    EXPECT_EQ(ds->Filename, path);
    EXPECT_FALSE(ds->Changed);
    // 1952 has no row (the line starting with a blank is ignored).
    EXPECT_EQ(Counts(ds), (std::vector<int32_t>{1, 1, 0, 1}));
    std::vector<std::string> flags;
    for (const auto& v : ds->Data) flags.push_back(v.Flags);
    // Flags stay with their year, and the missing 1952 gets an empty flag.
    EXPECT_EQ(flags, (std::vector<std::string>{"a", "b", "", "c"}));
  }
  // The gap year is filled with 0 in both columns, so the values stay aligned with the years 1950
  // to 1953.
  EXPECT_EQ(Values(a), (std::vector<int64_t>{100, 110, 0, 130}));
  EXPECT_EQ(Values(b), (std::vector<int64_t>{800, 810, 0, 830}));

  PDataSet early = stack->DataSets[2], late = stack->DataSets[3];
  EXPECT_EQ(early->Keycode, "A BC12 1");  // columns 2 to 10 as they stand
  EXPECT_EQ(Entry(early, "FilmNo"), "");
  EXPECT_EQ(Entry(early, "SeriesType"), "Mean curve");
  EXPECT_EQ(Entry(early, "DataType"), "Earlywood");
  EXPECT_EQ(Entry(late, "DataType"), "Latewood");
  // Each series fills only the wood part of its own column, so the latewood series leaves
  // Earlywood at 0.
  EXPECT_EQ(early->Data[1].Earlywood, 11);
  EXPECT_EQ(late->Data[1].Latewood, 21);
  EXPECT_EQ(late->Data[1].Earlywood, 0);
}

TEST(Xray, FiveParallelSeriesFromTheDataLines) {
  const std::string path = test::TestData("importonly/probe.t");
  // Format 17 gives five parallel series here. The second to fifth get the suffixes _2 to _5 on
  // the key code and repeat the first series' header entries.
  auto stack = Load(path, 17);
  ASSERT_EQ(stack->DataSets.Count(), 5);
  const char* keys[] = {"PR17", "PR17_2", "PR17_3", "PR17_4", "PR17_5"};
  for (int i = 0; i < 5; ++i) {
    PDataSet ds = stack->DataSets[static_cast<size_t>(i)];
    EXPECT_EQ(ds->Keycode, keys[i]);
    EXPECT_EQ(ds->Filename, path);
    EXPECT_EQ(ds->DataFormat, dstTree);
    EXPECT_FALSE(ds->Changed);
    EXPECT_EQ(HeaderLength(ds->Header), 3);  // reading ends at the ";" line after the data
    EXPECT_EQ(Entry(ds, "Species"), "PIAB");  // copied from series to series
    EXPECT_EQ(Entry(ds, "Operator"), "HK");
  }
  PDataSet d = stack->DataSets[0];
  EXPECT_EQ(Values(d), (std::vector<int64_t>{123, 124, 125}));
  // The 0 in the third series still occupies a year, since every series has length 3.
  EXPECT_EQ(Values(stack->DataSets[2]), (std::vector<int64_t>{6, 0, 8}));
  EXPECT_EQ(Values(stack->DataSets[4]), (std::vector<int64_t>{8, 10, 12}));
  struct {
    const char* key;
    const char* value;
  } entries[] = {{"Comment", "Test probe"}, {"FilmNo", "F9"}, {"KeyNo", "17"}, {"Age", "5"},
                 {"Location", "Jura"}, {"DateOfSampling", "1999"}, {"Empty", ""}, {"File", ""}};
  for (const auto& e : entries) EXPECT_EQ(Entry(d, e.key), e.value) << e.key;

  // A line without commas is no data line; a file of such lines holds no series.
  test::TTempDir dir;
  // The "remeasured" line lies between two data lines and is skipped. The values 10 and 11 stay
  // adjacent, and the series count is still five.
  auto noted = Load(dir.Write("n.t", ";File:N1\n1,D:10\nremeasured\n2,D:11\n"), 17);
  ASSERT_EQ(noted->DataSets.Count(), 5);
  EXPECT_EQ(Values(noted->DataSets[0]), (std::vector<int64_t>{10, 11}));
  // These columns are separated by blanks, with no commas, so there are no data lines and no
  // series.
  EXPECT_EQ(Load(dir.Write("j.t", "KAN01A1  1901  0.512  0.389\nKAN01A1  1902  0.498  0.401\n"), 17)->DataSets.Count(), 0);
}

TEST(IwwFreiburg, PairsOfReadingsAreAveraged) {
  const std::string path = test::TestData("importonly/ring.vol");
  // Format 21 names the series after the file, so ring.vol gives "ring", and takes the comment
  // from the file.
  auto stack = Load(path, 21);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  PDataSet ds = stack->DataSets[0];
  EXPECT_EQ(ds->Keycode, "ring");
  EXPECT_EQ(ds->Filename, path);
  EXPECT_EQ(Entry(ds, "Comment"), "Comment of the vol file");
  // (120 + 131) / 2 truncated, (200 + 200) / 2; the fifth reading has no partner.
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{125, 200}));
  // Each averaged value has count 2, one for each reading.
  EXPECT_EQ(Counts(ds), (std::vector<int32_t>{2, 2}));
  // No year is given in the file, so the series ends at 0 and is undated.
  EXPECT_EQ(HeaderDateEnd(ds->Header), 0);
  EXPECT_EQ(Entry(ds, "Dated"), "Undated");

  test::TTempDir dir;
  // A single reading has no partner, so there is no value and no series.
  EXPECT_EQ(Load(dir.Write("two.vol", "c\r\n1\tx\ty\t1.0\r\n"), 21)->DataSets.Count(), 0);
  // Without a comment the title line stays and, not being a measurement, is skipped.
  auto plain = Load(dir.Write("p.vol", "LFD\tA\tB\tC\r\n1\t\t\t0.5\r\n2\t\t\t0.7\r\n"), 21);
  ASSERT_EQ(plain->DataSets.Count(), 1);
  // The readings 0.5 and 0.7 average to 0.6, which is stored as 60.
  EXPECT_EQ(Values(plain->DataSets[0]), (std::vector<int64_t>{60}));
  EXPECT_EQ(Entry(plain->DataSets[0], "Comment"), "");
}

TEST(Windendro, HeaderEntriesAndValueLines) {
  const std::string path = test::TestData("importonly/tree.pxb");
  auto stack = Load(path, 22);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  PDataSet ds = stack->DataSets[0];
  EXPECT_EQ(ds->Keycode, "IRA3");
  EXPECT_EQ(Entry(ds, "SAMPLE"), "");
  // Unknown header keys such as SITE and YEAR are kept as given, commas included. YEAR 1997 still
  // leaves the series undated.
  EXPECT_EQ(Entry(ds, "SITE"), "IRA,North");
  EXPECT_EQ(Entry(ds, "YEAR"), "1997");
  EXPECT_EQ(Entry(ds, "DataType"), "RINGWIDTH");
  EXPECT_EQ(Entry(ds, "Unit"), "");
  EXPECT_EQ(Entry(ds, "Dated"), "Undated");
  EXPECT_EQ(ds->Filename, path);
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{395, 234, 0}));
  // The third year has value 0 and count 0 yet keeps its flag B.
  EXPECT_EQ(Counts(ds), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(ds->Data[0].Flags, "A");
  EXPECT_EQ(ds->Data[2].Flags, "B");
  EXPECT_EQ(HeaderLength(ds->Header), 3);
}

// The program's own data files: a layout line, a line of column names, one line per path.
TEST(Windendro, RowLayoutOfThePrograms) {
  // This is the program's own file in the row layout: six paths in file order, each ending in 1997
  // with its own length.
  auto real = Load(test::SharedData("windendro/IRA1-5(Kelcey).TXT"), 22);
  ASSERT_EQ(real->DataSets.Count(), 6);
  const char* keys[] = {"3", "5", "1", "2b", "32", "4"};
  const int32_t lengths[] = {67, 58, 56, 52, 52, 44};
  for (int i = 0; i < 6; ++i) {
    PDataSet ds = real->DataSets[static_cast<size_t>(i)];
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(ds->Keycode, keys[i]);
    EXPECT_EQ(HeaderLength(ds->Header), lengths[i]);
    EXPECT_EQ(HeaderDateEnd(ds->Header), 1997);
    EXPECT_EQ(Entry(ds, "Dated"), "Dated");
    EXPECT_EQ(Entry(ds, "Unit"), "1/1000 mm");
    EXPECT_EQ(Entry(ds, "DataType"), "Ringwidth");
    EXPECT_EQ(Entry(ds, "SiteCode"), "IRA");
    EXPECT_EQ(Entry(ds, "ImageName"), "IRA1-5(Kelcey).tif");
    EXPECT_EQ(Entry(ds, "TreeHeight"), "");  // 0: not known
  }
  // From the pith outwards: 0.395 mm in 1931 ... 1.364 mm in 1997.
  EXPECT_EQ(real->DataSets[0]->Data.front().Value, 395);
  EXPECT_EQ(real->DataSets[0]->Data.back().Value, 1364);
  EXPECT_EQ(Entry(real->DataSets[0], "PathLength"), "47.9231");

  // Values from the bark inwards, a path name, an unreadable value, an undated path and the
  // closing line of marks.
  test::TTempDir dir;
  // The header row names twelve columns, and the values follow OffsetToNext. Only RingCount values
  // are taken, so the empty cells at the end of T7's row are ignored.
  auto rows = Load(dir.Write("rows.txt",
                             "WINDENDRO\t3\tR\t13\tB\tI\tN\tRING\r\n"
                             "TreeName\tPath identification\tSite identification\tYearLastRing\tSapwood\tTree height\t"
                             "Tree age\tSectionHeight\tUser variable\tRingCount\tDataType\tOffsetToNext\r\n"
                             "T7\ta\tHOF\t2001\t0\t21.5\t0\t1.3\t0\t3\tEARLYWIDTH\t1\t0.5\t0.25\tx\t\t\r\n"
                             "T8\t\tHOF\t0\t0\t0\t0\t0\t0\t2\tRINGWIDTH\t1\t1.5\t2.5\r\n"
                             "\t\t\t\tA \t\t\t\t\t\t\t\tA \r\n"),
                   22);
  // The closing row of A marks yields no series.
  ASSERT_EQ(rows->DataSets.Count(), 2);
  PDataSet early = rows->DataSets[0];
  EXPECT_EQ(early->Keycode, "T7a");
  // T7's cells 0.5, 0.25 and x run from the last year back, so reversed they are x, 0.25, 0.5. The
  // unreadable x becomes 0 with count 0, and the millimetre values become 250 and 500.
  EXPECT_EQ(Values(early), (std::vector<int64_t>{0, 250, 500}));
  EXPECT_EQ(Counts(early), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(early->Data[2].Earlywood, 500);
  // Three rings ending in YearLastRing 2001 begin in 1999.
  EXPECT_EQ(HeaderDateBegin(early->Header), 1999);
  // EARLYWIDTH maps to Earlywood and also fills the Earlywood field of each year.
  EXPECT_EQ(Entry(early, "DataType"), "Earlywood");
  EXPECT_EQ(Entry(early, "TreeNo"), "T7");
  EXPECT_EQ(Entry(early, "RadiusNo"), "a");
  EXPECT_EQ(Entry(early, "TreeHeight"), "21.5");
  EXPECT_EQ(Entry(early, "SamplingHeight"), "1.3");
  // Tree age 0 leaves Age empty, as a tree height of 0 does for TreeHeight.
  EXPECT_EQ(Entry(early, "Age"), "");
  PDataSet undated = rows->DataSets[1];
  // With no path name, the key code is the tree name alone.
  EXPECT_EQ(undated->Keycode, "T8");
  EXPECT_EQ(Values(undated), (std::vector<int64_t>{2500, 1500}));
  // YearLastRing 0 makes the path undated.
  EXPECT_EQ(Entry(undated, "Dated"), "Undated");
  EXPECT_EQ(undated->Filename, dir.File("rows.txt"));
}

TEST(TTools, DecreasingYearsAreStoredInIncreasingOrder) {
  const std::string path = test::TestData("importonly/tt.txt");
  // Format 26 reads tt.txt, whose years run downward, into 1998 to 2000, with the values in
  // increasing year order.
  auto stack = Load(path, 26);
  ASSERT_EQ(stack->DataSets.Count(), 1);
  PDataSet ds = stack->DataSets[0];
  EXPECT_EQ(ds->Keycode, "TT01");
  EXPECT_EQ(HeaderDateBegin(ds->Header), 1998);
  EXPECT_EQ(HeaderDateEnd(ds->Header), 2000);
  EXPECT_EQ(Entry(ds, "Dated"), "Dated");
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{2000, 500, 1234}));
  struct {
    const char* key;
    const char* value;
  } entries[] = {{"KeyNo", "4"},          {"SpeciesName", "Quercus robur"}, {"Location", "Hill"},
                 {"Operator", "Smith"},   {"Quality", ""},                  {"ID number", ""},
                 {"Unit", "1/1000 mm"},   {"Comment1", "First comment"},
                 {"Comment2", "Second comment"}, {"CommentCount", "2"}};
  for (const auto& e : entries) EXPECT_EQ(Entry(ds, e.key), e.value) << e.key;

  // Increasing years keep the row order and end at the last year.
  test::TTempDir dir;
  // Decimal commas are read, so 0,1 mm and 0,25 mm become 100 and 250.
  auto up = Load(dir.Write("u.txt",
                           "Measuring / object data:\r\nID number: U\r\nMeasuring data:\r\n"
                           "TIME [YEARS];x;Ringwidth [mm]\r\n1951;a;0,1\r\n1952;b;0,25\r\n"),
                 26);
  ASSERT_EQ(up->DataSets.Count(), 1);
  EXPECT_EQ(Values(up->DataSets[0]), (std::vector<int64_t>{100, 250}));
  EXPECT_EQ(HeaderDateEnd(up->DataSets[0]->Header), 1952);
  // With no comment lines, CommentCount reads as empty.
  EXPECT_EQ(Entry(up->DataSets[0], "CommentCount"), "");
}
