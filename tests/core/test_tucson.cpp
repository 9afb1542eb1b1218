/*
 * Tests the Tucson reader and its two writers: ring-width and chronology line layouts, header
 * lines, missing rings, column-width preferences, junk input, the quirks of archive files, and
 * round trips through Tucson and Heidelberg. Most tests go from memory to text and back. Series
 * builds a data set, Ring or Chrono renders it to a string, and ReadText writes that string to a
 * temporary file and parses it with ReadTucson. ExpectSeries then compares the resulting stack, in
 * order, against a compact table of key code, first and last year, value sum, missing-year count
 * and unit. Format 2 pairs with .rwl ring-width files and 3 with .crn chronologies throughout.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using vesk::test::SharedData;
using vesk::test::TestData;
using vesk::test::TTempDir;

namespace {

// The result of ReadTucson is ignored here, so a failed read just yields an empty stack;
// AnyBytesReadWithoutCrashing checks the return value on its own.
TDataStack Read(const std::string& path, int32_t format) {
  TDataStack stack;
  ReadTucson(path, &stack, format);
  return stack;
}

TDataStack ReadText(const std::string& text, int32_t format) {
  // The temporary directory lives only for this call, so the file is read completely before it
  // goes away.
  TTempDir dir;
  // The file name follows the format: 3 gets a .crn name and any other format an .rwl name.
  return Read(dir.Write(format == 3 ? "t.crn" : "t.rwl", text), format);
}

// Only Value is collected, not Count, so a missing year shows up here as 0, the same as a real
// zero.
std::vector<int64_t> Values(const TDataSet& ds) {
  std::vector<int64_t> v;
  for (const auto& d : ds.Data) v.push_back(d.Value);
  return v;
}

// Every value gets Count 1, so every year counts as present. Length and first year come from
// values.size(). For example, first 1234 with seven values spans 1234 to 1240, and an empty list
// gives length 0.
std::unique_ptr<TDataSet> Series(const std::string& key, int32_t first, std::vector<int64_t> values,
                                 TDataSetFormat format = dstTree) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  for (int64_t v : values) {
    TDataValue d;
    d.Value = v;
    d.Count = 1;
    ds->Data.push_back(d);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), first);
  return ds;
}

std::string Ring(const TDataSet& ds) {
  TStringTextWriter out;
  WriteTucsonRing(out, ds);
  return out.Text();
}

std::string Chrono(const TDataSet& ds) {
  TStringTextWriter out;
  WriteTucsonChrono(out, ds);
  return out.Text();
}

}  // namespace

// The key "ABCDEFGHIJ" is cut to eight characters and each value takes a six-character field. The
// first line runs from 1234 to the decade's end at 1239 (six values). The line labelled 1240 holds
// 7 and then the 999 end marker.
TEST(Tucson, RingWidthLayout) {
  std::vector<int64_t> values{1, 2, 3, 4, 5, 6, 7};
  auto ds = Series("ABCDEFGHIJ", 1234, values);
  EXPECT_EQ(Ring(*ds),
            "ABCDEFGH1234     1     2     3     4     5     6\r\n"
            "ABCDEFGH1240     7   999\r\n");
  // A series ending on a decade's last year puts the marker on a line of its own.
  auto decade = Series("K", 1238, {8, 9});
  // 1238 and 1239 fill the rest of their decade, so the marker starts a new line labelled 1240.
  EXPECT_EQ(Ring(*decade), "K       1238     8     9\r\nK       1240   999\r\n");
  // Even padded and upper-case, this unit makes the writer use -9999 as the marker.
  SetUnit(ds.get(), " 1/1000 MM ");
  std::string micro = Ring(*ds);
  // The last eight characters are one six-character field holding -9999, followed by CRLF.
  EXPECT_EQ(micro.substr(micro.size() - 8), " -9999\r\n");
  // Wider years take room from the key code.
  EXPECT_EQ(Ring(*Series("ABCDEFGH", -1005, {5})), "ABCDEFG-1005     5   999\r\n");
  // A six-column year leaves six characters for the key code.
  EXPECT_EQ(Ring(*Series("ABCDEFGH", -10005, {5})), "ABCDEF-10005     5   999\r\n");
  // A series without values writes nothing at all, not even a marker.
  EXPECT_EQ(Ring(*Series("E", 1, {})), "");

  // Read back: marker gone, unit from the marker, dates kept.
  for (const char* unit : {"1/100 mm", "1/1000 mm"}) {
    SetUnit(ds.get(), unit);
    TDataStack back = ReadText(Ring(*ds), 2);
    ASSERT_EQ(back.DataSets.Count(), 1);
    EXPECT_EQ(Values(*back.DataSets[0]), values);
    EXPECT_EQ(GetHeaderValue(back.DataSets[0]->Header, "Unit"), unit);
    EXPECT_EQ(HeaderDateBegin(back.DataSets[0]->Header), 1234);
    // The read-back key is the eight characters the writer kept, not the ten it was given.
    EXPECT_EQ(back.DataSets[0]->Keycode, "ABCDEFGH");
  }
}

TEST(Tucson, HeaderLinesSeriesOrderAndNoUnitWithoutMarker) {
  TDataStack s = Read(TestData("tucson/header.rwl"), 2);
  ASSERT_EQ(s.DataSets.Count(), 2);
  const TDataSet& a = *s.DataSets[0];
  EXPECT_EQ(a.Keycode, "AB01");
  EXPECT_EQ(Values(a), (std::vector<int64_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}));
  EXPECT_EQ(HeaderDateBegin(a.Header), 1990);
  // The reader marks a ring-width series as dated by storing "Dated" under the key "Dated".
  EXPECT_EQ(GetHeaderValue(a.Header, "Dated"), "Dated");
  EXPECT_FALSE(HeaderHasKey(a.Header, "Unit"));
  EXPECT_EQ(a.DataFormat, dstTree);
  // The file name stored in the data set is the path exactly as passed to the reader.
  EXPECT_EQ(a.Filename, TestData("tucson/header.rwl"));
  const std::pair<const char*, const char*> fields[] = {
      {"Location", "Mount Example Ridge"}, {"Species", "PIAB"}, {"State", "Bavaria"},
      {"SpeciesName", "Norway spruce"},    {"Elev", "1200"},    {"Latitude", "4750"},
      {"Longitude", "1130"},               {"PersId", "A. Collector"}};
  for (const auto& [key, value] : fields) EXPECT_EQ(GetHeaderValue(a.Header, key), value) << key;
  // The header lines stay for the following series of the file.
  const TDataSet& b = *s.DataSets[1];
  EXPECT_EQ(b.Keycode, "AB02");
  EXPECT_EQ(HeaderDateBegin(b.Header), 1995);
  EXPECT_EQ(Values(b), (std::vector<int64_t>{50, 51, 52, 53, 54, 55}));
  // The second series still carries the first series' header fields, such as Location.
  EXPECT_EQ(GetHeaderValue(b.Header, "Location"), "Mount Example Ridge");
}

// Negative and unreadable fields are missing rings: they keep their year, and at either end
// of a series they are dropped without moving the other values.
TEST(Tucson, MissingValuesKeepTheDating) {
  TDataStack s = Read(TestData("tucson/missing.rwl"), 2);
  ASSERT_EQ(s.DataSets.Count(), 2);
  const TDataSet& a = *s.DataSets[0];
  EXPECT_EQ(HeaderDateBegin(a.Header), 1991);
  EXPECT_EQ(HeaderDateEnd(a.Header), 2000);
  // The third and fifth years are missing: they hold value 0 and keep their place, so 2000 remains
  // the last year.
  EXPECT_EQ(Values(a), (std::vector<int64_t>{11, 12, 0, 14, 0, 16, 17, 18, 19, 20}));
  std::vector<int32_t> counts;
  for (const auto& v : a.Data) counts.push_back(v.Count);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(GetHeaderValue(a.Header, "Unit"), "1/100 mm");
  const TDataSet& b = *s.DataSets[1];
  // The second series starts at 1993. Under the rule above, missing rings at its ends are dropped
  // rather than kept as zero years.
  EXPECT_EQ(HeaderDateBegin(b.Header), 1993);
  EXPECT_EQ(Values(b), (std::vector<int64_t>{31, 32}));
}

TEST(Tucson, RussHeaderForm) {
  TDataStack s = Read(TestData("tucson/russ042.rwl"), 2);
  ASSERT_EQ(s.DataSets.Count(), 1);
  const TDataSet& ds = *s.DataSets[0];
  EXPECT_EQ(ds.Keycode, "042_k12");
  // The key code appears twice: in Keycode and as the header value "KeyCode".
  EXPECT_EQ(GetHeaderValue(ds.Header, "KeyCode"), "042_k12");
  const std::pair<const char*, const char*> fields[] = {
      {"Location", "Krasnoyarsk"}, {"Species", "PISY"},          {"DataType", "Ringwidth"},
      {"State", "Siberia"},        {"Comment", "upper tree line"}, {"PersId", "V. Researcher"},
      {"Unit", "1/1000 mm"}};
  // Here the unit comes from a header line, not from an end marker.
  for (const auto& [key, value] : fields) EXPECT_EQ(GetHeaderValue(ds.Header, key), value) << key;
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{210, 220, 230}));
}

TEST(Tucson, ChronologyLayout) {
  auto ds = Series("CHRONO7", 1234, {500, 600}, dstHalfChrono);
  // Count 12 on the second year exercises the count column, which would otherwise be 1 everywhere.
  ds->Data[1].Count = 12;
  SetHeaderValue(ds->Header, "Location", "Somewhere");
  SetHeaderValue(ds->Header, "Species", "QUSP");
  SetHeaderValue(ds->Header, "State", "Hessen");
  SetHeaderValue(ds->Header, "Elev", "210");
  // The comma decimal is written with a point, as 0.456.
  SetHeaderValue(ds->Header, "AutoCorrelation", "0,456");
  SetHeaderValue(ds->Header, "StandardDeviation", "0.2");
  // Each chronology field is seven characters: a four-character value and a three-character count.
  // This filler, 9990 with count 0, occupies the years of a decade line that the series does not
  // cover.
  std::string filler = "9990  0";
  std::string text = Chrono(*ds);
  // The key is cut to six characters and the header lines are numbered 1 to 3. The one decade line
  // is labelled with the first year, 1234, but holds ten fields for 1230 to 1239. The fields for
  // 1230-1233 and 1236-1239 are filler. The closing line gives the statistics to three decimals.
  EXPECT_EQ(text,
            "CHRONO 1 " + pad_right("Somewhere", 52) + "QUSP\r\n" +
            "CHRONO 2 " + pad_right("Hessen", 13) + std::string(18, ' ') + " 210M" + std::string(12, ' ') +
            std::string(9, ' ') + " 1234 1235\r\n" +
            "CHRONO 3 " + std::string(63, ' ') + "\r\n" +
            "CHRONO1234" + filler + filler + filler + filler + " 500  1 600 12" + filler + filler + filler +
            filler + "\r\n" +
            "CHRONO   2 0.456 0.200 0.0000.00000   0.0000   0.0000\r\n");

  // Reading back as format 3 restores the chronology type, values and counts. It also adds the
  // "Dated" mark.
  TDataStack back = ReadText(text, 3);
  ASSERT_EQ(back.DataSets.Count(), 1);
  const TDataSet& b = *back.DataSets[0];
  EXPECT_EQ(b.DataFormat, dstHalfChrono);
  EXPECT_EQ(Values(b), (std::vector<int64_t>{500, 600}));
  EXPECT_EQ(b.Data[1].Count, 12);
  EXPECT_EQ(HeaderDateBegin(b.Header), 1234);
  // The statistics read back without the leading zero they were written with.
  EXPECT_EQ(GetHeaderValue(b.Header, "AutoCorrelation"), ".456");
  EXPECT_EQ(GetHeaderValue(b.Header, "StandardDeviation"), ".200");
  EXPECT_EQ(GetHeaderValue(b.Header, "Dated"), "Dated");
  for (const char* key : {"Location", "Species", "State", "Elev"})
    EXPECT_EQ(GetHeaderValue(b.Header, key), GetHeaderValue(ds->Header, key)) << key;

  // Ending on 1999: the next line, labelled 2000, holds ten filler fields.
  auto end = Series("E", 1998, {1, 2}, dstHalfChrono);
  std::string endText = Chrono(*end);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += filler;
  EXPECT_NE(endText.find("E     1998" + filler + filler + filler + filler + filler + filler + filler + filler +
                         "   1  1   2  1\r\nE     2000" + ten + "\r\n"),
            std::string::npos)
      << endText;
  TDataStack endBack = ReadText(endText, 3);
  EXPECT_EQ(HeaderDateEnd(endBack.DataSets[0]->Header), 1999);
}

TEST(Tucson, ChronologyFieldsAndMissingYears) {
  // A blank count is 1; a negative or unreadable value keeps its year as missing.
  TDataStack s = ReadText(
      "ABC   2000 100   -10  5 1x0  3 200  7\r\n"
      "ABC   2004 300  2\r\n",
      3);
  ASSERT_EQ(s.DataSets.Count(), 1);
  const TDataSet& ds = *s.DataSets[0];
  // The years run from 2000 to 2004. The -10 and 1x0 fields both become value 0 with count 0, the
  // blank count after 100 reads as 1, and 300 with count 2 ends the series.
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{100, 0, 0, 200, 300}));
  std::vector<int32_t> counts;
  for (const auto& v : ds.Data) counts.push_back(v.Count);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 7, 2}));
}

TEST(Tucson, ColumnWidthOptions) {
  // Preferences are global. They are reset before the read so that the test starts from the
  // defaults, and again right after it, before any ASSERT can return early, so later tests do not
  // inherit widths of 6 and 5.
  ResetPreferences();
  Preferences().FileFormat.Tucson100KeycodeWidth = 6;
  Preferences().FileFormat.Tucson100DateWidth = 5;
  // With a six-character key and a five-character date, "ABCDEF-1200" splits into key ABCDEF and
  // year -1200.
  TDataStack s = ReadText("ABCDEF-1200    10    20\n", 2);
  ResetPreferences();
  ASSERT_EQ(s.DataSets.Count(), 1);
  EXPECT_EQ(s.DataSets[0]->Keycode, "ABCDEF");
  EXPECT_EQ(HeaderDateBegin(s.DataSets[0]->Header), -1200);
  EXPECT_EQ(Values(*s.DataSets[0]), (std::vector<int64_t>{10, 20}));
}

TEST(Tucson, AnyBytesReadWithoutCrashing) {
  std::string junk;
  // The loop builds a fixed, repeatable byte pattern.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  // Besides the pattern, the inputs are: an endless run of digits, a number that overflows int64,
  // a year cut short, a line too short for any field, a huge blank run before a stray character,
  // and embedded NULs.
  const std::string inputs[] = {junk,
                                "AB      1990" + std::string(100000, '1'),
                                "AB      1990 99999999999999999999999 12",
                                "AB      19",
                                "AB 1 x",
                                "ABC   2000 100  1" + std::string(100000, ' ') + "x",
                                std::string("\0\0\0\0\0\0 1 \0", 10)};
  for (int32_t format : {2, 3})
    for (const auto& in : inputs) {
      TDataStack s = ReadText(in, format);
      // Whatever gets read, each series' header length must match its data size.
      for (PDataSet ds : s.DataSets) EXPECT_EQ(HeaderLength(ds->Header), static_cast<int32_t>(ds->Data.size()));
    }
  TDataStack none;
  // A file that cannot be opened makes ReadTucson return 0.
  EXPECT_EQ(ReadTucson("/nonexistent.rwl", &none, 2), 0);
}

// Every real file of the data collection survives a trip through both Tucson and Heidelberg.
TEST(Tucson, RealFilesRoundTrip) {
  TTempDir dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SharedData("tucson"))) {
    std::string path = entry.path().string();
    std::string ext = lower(extract_file_ext(path));
    if (ext != ".rwl" && ext != ".crn") continue;
    SCOPED_TRACE(path);
    ++files;
    // The format to load with comes from the extension alone.
    const int32_t format = ext == ".crn" ? 3 : 2;
    TDataStack original;
    ASSERT_GT(LoadFile(path, &original, format), 0);
    // Series without any value have nothing a Tucson file could hold.
    std::vector<PDataSet> series;
    for (PDataSet ds : original.DataSets)
      if (!ds->Data.empty()) series.push_back(ds);
    // Each file is saved once in its own format and once as format 1, then loaded back and
    // compared series by series in order.
    for (int32_t target : {format, 1}) {
      std::string out = dir.File("back" + std::to_string(target) + ext);
      bool yes = true;
      ASSERT_GT(SaveGrouped(out, &original, false, target, yes), 0);
      TDataStack back;
      LoadFile(out, &back, target);
      std::vector<PDataSet> got;
      for (PDataSet ds : back.DataSets)
        if (!ds->Data.empty()) got.push_back(ds);
      ASSERT_EQ(got.size(), series.size()) << "target " << target;
      for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(got[i]->Keycode, series[i]->Keycode);
        EXPECT_EQ(HeaderDateBegin(got[i]->Header), HeaderDateBegin(series[i]->Header)) << series[i]->Keycode;
        EXPECT_EQ(Values(*got[i]), Values(*series[i])) << series[i]->Keycode;
        EXPECT_EQ(GetUnit(got[i]), GetUnit(series[i]));
        // Counts are compared only for chronologies; every ring-width value read back has count 1
        // anyway.
        if (format == 3) {
          for (size_t y = 0; y < series[i]->Data.size(); ++y) ASSERT_EQ(got[i]->Data[y].Count, series[i]->Data[y].Count);
        }
      }
    }
  }
  // A lower bound, so a directory that has emptied or moved cannot pass with zero files.
  EXPECT_GE(files, 9);
}

namespace {

// One expected series. Sum adds every year's Value, and missing years contribute 0.
struct TExpectedSeries {
  std::string Key;
  int32_t First, Last;
  int64_t Sum;
  int32_t Missing;  // years without a value (Count 0)
  std::string Unit;  // "" when the file gives none
};

void ExpectSeries(const TDataStack& s, const std::vector<TExpectedSeries>& expected) {
  // The stack must hold exactly the expected series, in the same order; an extra or missing series
  // fails here first.
  ASSERT_EQ(s.DataSets.Count(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TDataSet& ds = *s.DataSets[static_cast<int32_t>(i)];
    const TExpectedSeries& e = expected[i];
    SCOPED_TRACE(e.Key);
    EXPECT_EQ(ds.Keycode, e.Key);
    EXPECT_EQ(HeaderDateBegin(ds.Header), e.First);
    EXPECT_EQ(HeaderDateEnd(ds.Header), e.Last);
    EXPECT_EQ(HeaderLength(ds.Header), static_cast<int32_t>(ds.Data.size()));
    int64_t sum = 0;
    int32_t missing = 0;
    for (const auto& v : ds.Data) {
      sum += v.Value;
      if (v.Count == 0) {
        ++missing;
        // Every missing year must also have value 0. This is what makes Sum independent of how
        // missing years are stored.
        EXPECT_EQ(v.Value, 0);
      }
    }
    EXPECT_EQ(sum, e.Sum);
    EXPECT_EQ(missing, e.Missing);
    // GetHeaderValue is expected to return "" when no Unit was set, which matches the table's
    // empty unit.
    EXPECT_EQ(GetHeaderValue(ds.Header, "Unit"), e.Unit);
  }
}

}  // namespace

// Each fault of files as they are found in the archives, in a few lines.
TEST(Tucson, ArchiveFileFaults) {
  // For example, the first case reads key 156, right-aligned behind blanks, over 1948 to 1950 with
  // a sum of 981 + 982 + 100 = 2063. The end-marker case reads DBR25A 460 and 664 for 1960-1961,
  // then -9999 in 1962. It resumes with 800 in 1970, so 1962-1969 are 8 missing years and the sum
  // is 1924.
  const struct {
    const char* Name;
    std::string Text;
    std::vector<TExpectedSeries> Series;
  } cases[] = {
      {"key code right-aligned behind blanks",
       "   156  1948   981   982\n   156  1950   100   999\n   157  1950     5   999\n",
       {{"156", 1948, 1950, 2063, 0, "1/100 mm"}, {"157", 1950, 1950, 5, 0, "1/100 mm"}}},
      {"header lines numbered in column 9",
       "AKS     1 Aksra                                              PIHA\n"
       "AKS     2 Algeria      Aleppo pine       1413M  3516 639   __    1851 2011\n"
       "AKS     3 Touchan\n"
       "AKS01A  1998    10    20   999\n",
       {{"AKS01A", 1998, 1999, 30, 0, "1/100 mm"}}},
      {"years before -999 in 7+5 and 6+6 columns",
       "ABCDEFG-1500    10    20   999\nPOR910 -1820    12    16 -9999\n"
       "ABCDEF-10002     7     8\nABCDEF-10000     9   999\n",
       {{"ABCDEFG", -1500, -1499, 30, 0, "1/100 mm"},
        {"POR910", -1820, -1819, 28, 0, "1/1000 mm"},
        {"ABCDEF", -10002, -10000, 24, 0, "1/100 mm"}}},
      {"a decade line missing",
       "K       1998    10    20\nK       2010    30   999\n", {{"K", 1998, 2010, 60, 10, "1/100 mm"}}},
      {"decade lines out of order",
       "K       2000    30    40   999\nK       1998    10    20\n", {{"K", 1998, 2001, 100, 0, "1/100 mm"}}},
      {"end marker inside a series",
       "DBR25A  1960   460   664 -9999\nDBR25A  1970   800 -9999\n"
       "K       1965   100   999\nK       1970   200   999\n",
       {{"DBR25A", 1960, 1970, 1924, 8, "1/1000 mm"}, {"K", 1965, 1970, 300, 4, "1/100 mm"}}},
      {"a 999 that fills its decade line is a width",
       "K       1998   100   999\nK       2000   200   999\n", {{"K", 1998, 2000, 1299, 0, "1/100 mm"}}},
      {"header lines without values",
       "AB      1 Site\nAB      2 State\nAB      3 Someone\nAB01    1990  abcd  efgh\n", {}},
  };
  // In the decade-line case, 999 in 1999 is followed by another line of the same key. It therefore
  // counts as a width, giving the sum 100 + 999 + 200 = 1299.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSeries(ReadText(c.Text, 2), c.Series);
  }

  // Column-9 header lines give their fields; the species may stay in its standard columns.
  TDataStack s = ReadText(cases[1].Text, 2);
  ASSERT_EQ(s.DataSets.Count(), 1);
  const std::pair<const char*, const char*> fields[] = {{"Location", "Aksra"},       {"Species", "PIHA"},
                                                        {"State", "Algeria"},        {"SpeciesName", "Aleppo pine"},
                                                        {"Elev", "1413"},            {"Latitude", "3516"},
                                                        {"Longitude", "639"},        {"PersId", "Touchan"}};
  for (const auto& [key, value] : fields) EXPECT_EQ(GetHeaderValue(s.DataSets[0]->Header, key), value) << key;

  // Binary junk yields nothing at all.
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  // Binary input that yields no series must give an empty stack in both formats.
  for (int32_t format : {2, 3}) EXPECT_EQ(ReadText(junk, format).DataSets.Count(), 0);
}

// Where the key code ends and the year begins is decided for all lines of a key code: the
// layout under which its decade lines follow each other, 8 + 4 when several do.
TEST(Tucson, KeyCodeAndYearLayoutPerKeyCode) {
  // Example: "SPL01b-02000" read as 6 + 6 gives years -2000 and then -2010, which run backwards.
  // Read as 8 + 4, they give SPL01b-0 with 2000 followed by 2010, so 8 + 4 wins. "ABCDEF-10000"
  // followed by "ABCDEF -9990" is the opposite case: only 6 + 6 gives one key whose decades follow
  // each other, summing 550 + 110 = 660.
  const struct {
    const char* Name;
    std::string Text;
    std::vector<TExpectedSeries> Series;
  } cases[] = {
      {"eight-character key codes ending in -0 (russ297)",
       "SPL01b-02000    19    14    11     6     9    11    19    10    27    15\n"
       "SPL01b-02010    10   999\n"
       "SPL02a-01861   131   111   100   107   120   166   141   135   122\n"
       "SPL02a-01870    77    94    86   156    94   142   144   128   139   101\n",
       {{"SPL01b-0", 2000, 2010, 151, 0, "1/100 mm"}, {"SPL02a-0", 1861, 1879, 2294, 0, ""}}},
      {"a minus and a digit before the year that read as a year before -9999 go backwards",
       "BMCH01-11861    51    43    28    26    33    17    26    28    24\n"
       "BMCH01-11870    18    26   999\n"
       "BMCH01-21865    30    31    32    33    34\n"
       "BMCH01-21870    35   999\n",
       {{"BMCH01-1", 1861, 1871, 320, 0, "1/100 mm"}, {"BMCH01-2", 1865, 1870, 195, 0, "1/100 mm"}}},
      {"a key code behind a blank",
       " TKPT1-11780   120   130\n TKPT1-11790   140   999\n",
       {{"TKPT1-1", 1780, 1790, 390, 8, "1/100 mm"}}},
      {"our writer's 6 + 6 columns, whose decades follow each other only so",
       "ABCDEF-10000    10    20    30    40    50    60    70    80    90   100\n"
       "ABCDEF -9990   110 -9999\n",
       {{"ABCDEF", -10000, -9990, 660, 0, "1/1000 mm"}}},
      {"a single decade line: 8 + 4",
       "ABCDEF-10005     7   999\n", {{"ABCDEF-1", 5, 5, 7, 0, "1/100 mm"}}},
      {"a minus before a 0 is no sign, also in 7 + 5 columns",
       "ABCDEFG-0876    12    13   999\n", {{"ABCDEFG-", 876, 877, 25, 0, "1/100 mm"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // For TKPT1-1, 120 and 130 cover 1780-1781 and 140 covers 1790, so 1782-1789 are 8 missing
    // years.
    ExpectSeries(ReadText(c.Text, 2), c.Series);
  }
  // The chronology layout follows the same rule with its six-character key codes.
  ExpectSeries(ReadText("ABCD-11980 100  1 200  1\nABCD-11990 300  1\n", 3), {{"ABCD-1", 1980, 1990, 600, 8, ""}});
}

// Columns 73 to 80, behind the tenth value field, are no ring values: old card files keep
// sequence numbers or a site code there, behind an end marker too.
TEST(Tucson, ColumnsBehindTheTenthFieldAreNoValues) {
  // In va20, the lone "3" and "7" in column 80 are ignored. Series 3996 has no end marker, so its
  // unit stays empty, while 3997 stops at 1975 before its 999.
  const struct {
    const char* Name;
    std::string Text;
    std::vector<TExpectedSeries> Series;
  } cases[] = {
      {"card sequence numbers (va20)",
       "  3996  1857   221   181   283                                                 3\n"
       "  3996  1860   303   307   279   169   113   232   257   620   308   169\n"
       "  3997  1960   283   282   227   305   473   376   400   288   355   358\n"
       "  3997  1970   386   429   388   311   260   306   999                         7\n",
       {{"3996", 1857, 1869, 3442, 0, ""}, {"3997", 1960, 1975, 5427, 0, "1/100 mm"}}},
      {"a site code behind an end marker",
       "RCS0302a2000    70    71    72    73    74    75    76    77    78    79\n"
       "RCS0302a2010    88   999                                                   Simpl\n",
       {{"RCS0302a", 2000, 2010, 833, 0, "1/100 mm"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSeries(ReadText(c.Text, 2), c.Series);
  }
}

// One key code in two blocks of years that do not overlap is one series with the years
// between them missing; blocks that overlap, or that name different units, stay apart.
TEST(Tucson, BlocksOfOneKeyCode) {
  // This block gives 1897-1901, five values summing to 3286.
  const std::string later = "OC9-11a 1897   843   573   732\nOC9-11a 1900   426   712 -9999\n";
  const std::string other = "OC9-11b 1897   536   335   444 -9999\n";
  // This block gives 1625-1631, seven values. Merged with the later block, the span 1625-1901
  // holds 277 years, and 277 - 12 values = 265 missing.
  const std::string earlier = "OC9-11a 1625   642   389   510   648   762\nOC9-11a 1630   780   578 -9999\n";
  const struct {
    const char* Name;
    std::string Text;
    std::vector<TExpectedSeries> Series;
  } cases[] = {
      {"the later years first, another series between (cana540)",
       later + other + earlier,
       {{"OC9-11a", 1625, 1901, 7595, 265, "1/1000 mm"}, {"OC9-11b", 1897, 1899, 1315, 0, "1/1000 mm"}}},
      {"blocks that overlap",
       "K       1990     1     2   999\nL       1990     5   999\nK       1991     3   999\n",
       {{"K", 1990, 1991, 3, 0, "1/100 mm"}, {"L", 1990, 1990, 5, 0, "1/100 mm"}, {"K", 1991, 1991, 3, 0, "1/100 mm"}}},
      {"blocks in different units",
       "K       1990     1     2   999\nL       1990     5   999\nK       1995     3 -9999\n",
       {{"K", 1990, 1991, 3, 0, "1/100 mm"}, {"L", 1990, 1990, 5, 0, "1/100 mm"}, {"K", 1995, 1995, 3, 0, "1/1000 mm"}}},
      {"a block without an end marker takes the unit of the other",
       "K       1990     1     2\nL       1990     5   999\nK       1995     3 -9999\n",
       {{"K", 1990, 1995, 6, 3, "1/1000 mm"}, {"L", 1990, 1990, 5, 0, "1/100 mm"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSeries(ReadText(c.Text, 2), c.Series);
  }
}

// A decade line that holds no ring widths (a note, a stray header line) is skipped: it
// neither gives values nor ends the series around it.
TEST(Tucson, LinesWithoutRingWidthsAreSkipped) {
  const struct {
    const char* Name;
    std::string Text;
    std::vector<TExpectedSeries> Series;
  } cases[] = {
      {"a note of the same key code",
       "OC9-02a 1926   675   955   698   481\nOC9-02a 1930 remeasured 2008, 12 rings\n"
       "OC9-02a 1930   488   357 -9999\n",
       {{"OC9-02a", 1926, 1931, 3654, 0, "1/1000 mm"}}},
      {"a stray header line of another key code",
       "OC9-02a 1926   675   955   698   481\nOC9    2007 Old Crow River, site OC9 (Porter)\n"
       "OC9-02a 1930   488   357 -9999\n",
       {{"OC9-02a", 1926, 1931, 3654, 0, "1/1000 mm"}}},
      {"a missing ring written as a point is a missing year",
       "TEST7A  1734  1230   456     .    12    34   999\n", {{"TEST7A", 1734, 1738, 1732, 1, "1/100 mm"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSeries(ReadText(c.Text, 2), c.Series);
  }
}

// The archive files: series count, first and last series, value sums over the file,
// checked against the file text read column by column.
TEST(Tucson, RealWorldArchiveFiles) {
  const struct {
    const char* File;
    int32_t Count;
    TExpectedSeries FirstSeries, LastSeries;
    int64_t Total;
  } files[] = {
      {"al002e.rwl", 45, {"153", 1954, 1994, 54781, 0, "1/100 mm"}, {"4", 1900, 1994, 77276, 0, "1/100 mm"}, 2529479},
      {"dza006.rwl", 41, {"AKS01A", 1857, 2011, 18327, 0, "1/100 mm"}, {"AKS21B", 1858, 2011, 21663, 0, "1/100 mm"},
       603220},
      {"ma025.rwl", 43, {"DBR01A", 1868, 2015, 219268, 0, "1/1000 mm"}, {"DBR25B", 1850, 2015, 207038, 0, "1/1000 mm"},
       6682444},
      {"russ273.rwl", 77, {"kbi10a", 1859, 2009, 109393, 0, "1/1000 mm"}, {"kzu9a", 1969, 2009, 129897, 0, "1/1000 mm"},
       11176042},
      {"turk046.rwl", 23, {"POR910", -1820, -1565, 9699, 0, "1/100 mm"}, {"POR060", -1814, -1751, 8124, 0, "1/100 mm"},
       194705},
      {"russ297.rwl", 35, {"SPL01b-0", 1876, 2010, 6720, 0, "1/100 mm"}, {"SPL50a-0", 1779, 2013, 9328, 0, "1/100 mm"},
       205216},
      {"va20.rwl", 23, {"3996", 1857, 1969, 19146, 0, "1/100 mm"}, {"4029", 1848, 1975, 16276, 0, "1/100 mm"}, 413696},
      {"cana540.rwl", 92, {"OC9-02a", 1926, 2006, 45531, 0, "1/1000 mm"},
       {"OC9-175b", 1622, 1792, 34814, 0, "1/1000 mm"}, 5927189},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.File);
    TDataStack s = Read(SharedData(std::string("tucson/real-world/") + f.File), 2);
    ASSERT_EQ(s.DataSets.Count(), f.Count);
    TDataStack ends;
    // The first and last series are copied into their own stack because ExpectSeries checks the
    // stack's whole series count.
    ends.DataSets.Add(std::make_unique<TDataSet>(*s.DataSets[0]));
    ends.DataSets.Add(std::make_unique<TDataSet>(*s.DataSets[f.Count - 1]));
    ExpectSeries(ends, {f.FirstSeries, f.LastSeries});
    int64_t total = 0;
    for (PDataSet ds : s.DataSets) {
      EXPECT_FALSE(ds->Data.empty()) << ds->Keycode;
      for (const auto& v : ds->Data) total += v.Value;
    }
    // The total adds Value over every series in the file. Missing years add 0, as ExpectSeries
    // requires.
    EXPECT_EQ(total, f.Total);
  }
  // ma025: DBR25A stops with -9999 in 1966 and goes on in 1970.
  TDataStack ma = Read(SharedData("tucson/real-world/ma025.rwl"), 2);
  for (PDataSet ds : ma.DataSets) {
    if (ds->Keycode != "DBR25A") continue;
    // The index of 1966 within DBR25A. The four years 1966-1969 must be missing, and the fifth,
    // 1970, must hold 800.
    const int32_t at = 1966 - HeaderDateBegin(ds->Header);
    for (int32_t y = at; y < at + 4; ++y) EXPECT_EQ(ds->Data[static_cast<size_t>(y)].Count, 0) << y;
    EXPECT_EQ(ds->Data[static_cast<size_t>(at + 4)].Value, 800);
  }
  // cana540: OC9-11a comes in two blocks, 1897-2007 and, later in the file, 1625-1800.
  TDataStack cana = Read(SharedData("tucson/real-world/cana540.rwl"), 2);
  int found = 0;
  for (PDataSet ds : cana.DataSets) {
    if (ds->Keycode != "OC9-11a") continue;
    ++found;
    EXPECT_EQ(HeaderDateBegin(ds->Header), 1625);
    EXPECT_EQ(HeaderDateEnd(ds->Header), 2007);
    int32_t missing = 0;
    for (const auto& v : ds->Data) missing += v.Count == 0;
    // 383 years from 1625 to 2007, minus 176 values for 1625-1800 and 111 for 1897-2007, leaves 96
    // missing years.
    EXPECT_EQ(missing, 2007 - 1625 + 1 - (1800 - 1625 + 1) - (2007 - 1897 + 1));
  }
  // The two blocks must have merged into exactly one series.
  EXPECT_EQ(found, 1);
}

// Every prefix layout of the writers reads back with its year and key code.
TEST(Tucson, WrittenYearsReadBackDownTo99999) {
  for (int32_t first : {1995, -999, -1000, -9999, -10000, -10003, -99999}) {
    SCOPED_TRACE(first);
    std::vector<int64_t> values;
    // 25 values span three or four decade lines, depending on where the first year falls.
    for (int64_t i = 0; i < 25; ++i) values.push_back(100 + i);
    // The ring key shrinks with the year's width: eight characters down to -999, seven down to
    // -9999, and six beyond that. The chronology key, checked below, is two characters shorter in
    // each case. For example, -10003 gives ABCDEF and ABCD.
    const std::string expectedKey = first >= -999 ? "ABCDEFGH" : first >= -9999 ? "ABCDEFG" : "ABCDEF";
    auto ring = Series("ABCDEFGH", first, values);
    TDataStack r = ReadText(Ring(*ring), 2);
    ASSERT_EQ(r.DataSets.Count(), 1) << Ring(*ring);
    EXPECT_EQ(r.DataSets[0]->Keycode, expectedKey);
    EXPECT_EQ(HeaderDateBegin(r.DataSets[0]->Header), first);
    EXPECT_EQ(Values(*r.DataSets[0]), values);

    auto chrono = Series("ABCDEFGH", first, values, dstHalfChrono);
    TDataStack c = ReadText(Chrono(*chrono), 3);
    ASSERT_EQ(c.DataSets.Count(), 1) << Chrono(*chrono);
    EXPECT_EQ(c.DataSets[0]->Keycode, expectedKey.substr(0, first >= -999 ? 6 : first >= -9999 ? 5 : 4));
    EXPECT_EQ(HeaderDateBegin(c.DataSets[0]->Header), first);
    EXPECT_EQ(Values(*c.DataSets[0]), values);
  }
}
