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

TDataStack Read(const std::string& path, int32_t format) {
  TDataStack stack;
  ReadTucson(path, &stack, format);
  return stack;
}

TDataStack ReadText(const std::string& text, int32_t format) {
  TTempDir dir;
  return Read(dir.Write(format == 3 ? "t.crn" : "t.rwl", text), format);
}

std::vector<int64_t> Values(const TDataSet& ds) {
  std::vector<int64_t> v;
  for (const auto& d : ds.Data) v.push_back(d.Value);
  return v;
}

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

TEST(Tucson, RingWidthLayout) {
  std::vector<int64_t> values{1, 2, 3, 4, 5, 6, 7};
  auto ds = Series("ABCDEFGHIJ", 1234, values);
  EXPECT_EQ(Ring(*ds),
            "ABCDEFGH1234     1     2     3     4     5     6\r\n"
            "ABCDEFGH1240     7   999\r\n");
  // A series ending on a decade's last year puts the marker on a line of its own.
  auto decade = Series("K", 1238, {8, 9});
  EXPECT_EQ(Ring(*decade), "K       1238     8     9\r\nK       1240   999\r\n");
  SetUnit(ds.get(), " 1/1000 MM ");
  std::string micro = Ring(*ds);
  EXPECT_EQ(micro.substr(micro.size() - 8), " -9999\r\n");
  // Wider years take room from the key code.
  EXPECT_EQ(Ring(*Series("ABCDEFGH", -1005, {5})), "ABCDEFG-1005     5   999\r\n");
  EXPECT_EQ(Ring(*Series("ABCDEFGH", -10005, {5})), "ABCDEF-10005     5   999\r\n");
  EXPECT_EQ(Ring(*Series("E", 1, {})), "");

  // Read back: marker gone, unit from the marker, dates kept.
  for (const char* unit : {"1/100 mm", "1/1000 mm"}) {
    SetUnit(ds.get(), unit);
    TDataStack back = ReadText(Ring(*ds), 2);
    ASSERT_EQ(back.DataSets.Count(), 1);
    EXPECT_EQ(Values(*back.DataSets[0]), values);
    EXPECT_EQ(GetHeaderValue(back.DataSets[0]->Header, "Unit"), unit);
    EXPECT_EQ(HeaderDateBegin(back.DataSets[0]->Header), 1234);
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
  EXPECT_EQ(GetHeaderValue(a.Header, "Dated"), "Dated");
  EXPECT_FALSE(HeaderHasKey(a.Header, "Unit"));
  EXPECT_EQ(a.DataFormat, dstTree);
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
  EXPECT_EQ(Values(a), (std::vector<int64_t>{11, 12, 0, 14, 0, 16, 17, 18, 19, 20}));
  std::vector<int32_t> counts;
  for (const auto& v : a.Data) counts.push_back(v.Count);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(GetHeaderValue(a.Header, "Unit"), "1/100 mm");
  const TDataSet& b = *s.DataSets[1];
  EXPECT_EQ(HeaderDateBegin(b.Header), 1993);
  EXPECT_EQ(Values(b), (std::vector<int64_t>{31, 32}));
}

TEST(Tucson, RussHeaderForm) {
  TDataStack s = Read(TestData("tucson/russ042.rwl"), 2);
  ASSERT_EQ(s.DataSets.Count(), 1);
  const TDataSet& ds = *s.DataSets[0];
  EXPECT_EQ(ds.Keycode, "042_k12");
  EXPECT_EQ(GetHeaderValue(ds.Header, "KeyCode"), "042_k12");
  const std::pair<const char*, const char*> fields[] = {
      {"Location", "Krasnoyarsk"}, {"Species", "PISY"},          {"DataType", "Ringwidth"},
      {"State", "Siberia"},        {"Comment", "upper tree line"}, {"PersId", "V. Researcher"},
      {"Unit", "1/1000 mm"}};
  for (const auto& [key, value] : fields) EXPECT_EQ(GetHeaderValue(ds.Header, key), value) << key;
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{210, 220, 230}));
}

TEST(Tucson, ChronologyLayout) {
  auto ds = Series("CHRONO7", 1234, {500, 600}, dstHalfChrono);
  ds->Data[1].Count = 12;
  SetHeaderValue(ds->Header, "Location", "Somewhere");
  SetHeaderValue(ds->Header, "Species", "QUSP");
  SetHeaderValue(ds->Header, "State", "Hessen");
  SetHeaderValue(ds->Header, "Elev", "210");
  SetHeaderValue(ds->Header, "AutoCorrelation", "0,456");
  SetHeaderValue(ds->Header, "StandardDeviation", "0.2");
  std::string filler = "9990  0";
  std::string text = Chrono(*ds);
  EXPECT_EQ(text,
            "CHRONO 1 " + pad_right("Somewhere", 52) + "QUSP\r\n" +
            "CHRONO 2 " + pad_right("Hessen", 13) + std::string(18, ' ') + " 210M" + std::string(12, ' ') +
            std::string(9, ' ') + " 1234 1235\r\n" +
            "CHRONO 3 " + std::string(63, ' ') + "\r\n" +
            "CHRONO1234" + filler + filler + filler + filler + " 500  1 600 12" + filler + filler + filler +
            filler + "\r\n" +
            "CHRONO   2 0.456 0.200 0.0000.00000   0.0000   0.0000\r\n");

  TDataStack back = ReadText(text, 3);
  ASSERT_EQ(back.DataSets.Count(), 1);
  const TDataSet& b = *back.DataSets[0];
  EXPECT_EQ(b.DataFormat, dstHalfChrono);
  EXPECT_EQ(Values(b), (std::vector<int64_t>{500, 600}));
  EXPECT_EQ(b.Data[1].Count, 12);
  EXPECT_EQ(HeaderDateBegin(b.Header), 1234);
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
  EXPECT_EQ(Values(ds), (std::vector<int64_t>{100, 0, 0, 200, 300}));
  std::vector<int32_t> counts;
  for (const auto& v : ds.Data) counts.push_back(v.Count);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 7, 2}));
}

TEST(Tucson, ColumnWidthOptions) {
  ResetPreferences();
  Preferences().FileFormat.Tucson100KeycodeWidth = 6;
  Preferences().FileFormat.Tucson100DateWidth = 5;
  TDataStack s = ReadText("ABCDEF-1200    10    20\n", 2);
  ResetPreferences();
  ASSERT_EQ(s.DataSets.Count(), 1);
  EXPECT_EQ(s.DataSets[0]->Keycode, "ABCDEF");
  EXPECT_EQ(HeaderDateBegin(s.DataSets[0]->Header), -1200);
  EXPECT_EQ(Values(*s.DataSets[0]), (std::vector<int64_t>{10, 20}));
}

TEST(Tucson, AnyBytesReadWithoutCrashing) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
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
      for (PDataSet ds : s.DataSets) EXPECT_EQ(HeaderLength(ds->Header), static_cast<int32_t>(ds->Data.size()));
    }
  TDataStack none;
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
    const int32_t format = ext == ".crn" ? 3 : 2;
    TDataStack original;
    ASSERT_GT(LoadFile(path, &original, format), 0);
    // Series without any value have nothing a Tucson file could hold.
    std::vector<PDataSet> series;
    for (PDataSet ds : original.DataSets)
      if (!ds->Data.empty()) series.push_back(ds);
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
        if (format == 3) {
          for (size_t y = 0; y < series[i]->Data.size(); ++y) ASSERT_EQ(got[i]->Data[y].Count, series[i]->Data[y].Count);
        }
      }
    }
  }
  EXPECT_GE(files, 9);
}
