/*
 * Tests the CATRAS reader and writer. A hand-built 60-value series must be written byte for byte
 * like a stored fixture, and record sizes must grow in 128-byte blocks with zero filling. Reading
 * must restore key codes, header keys, flags, dates and data, for made and real files alike.
 * Damaged, foreign, empty and missing files must be read without a crash, and an unreadable path
 * must be reported through the dialog. The tests that change preferences or the locale format put
 * them back before they assert, so later tests see the defaults.
 */
#include <gtest/gtest.h>

#include "FormatTestValues.h"
#include "TestSupport.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/LocaleFormat.h"
#include "settings/VESKOptions.h"

using namespace vesk;

using test::Val;

namespace {

// Header value of a key as text. Every header expectation below compares through this.
std::string H(const TDataSet* ds, const char* key) { return GetHeaderValue(ds->Header, key); }

// The series described in tests/data/catras/written60.cat, byte for byte.
std::unique_ptr<TDataSet> FullSeries() {
  // The header lines carry values the writer must normalise: spaces around the location,
  // lower-case pith and WaldKante marks, a five-letter PersId and a comma decimal.
  // RoundTripKeepsTheHeader checks what comes back.
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), "K1");
  SetDataFormat(ds.get(), dstTree);
  for (const char* line : {"Location= Hof Süd ", "SapWoodRings=12", "InvalidRingsBefore=2",
                           "InvalidRingsAfter=5", "Pith=p", "WaldKante=wkl", "Bark=-", "QualityCode=3",
                           "Species=42", "CreationDate=19871105", "LastRevisionDate=20010203",
                           "ProtectionCode=7", "PersId=ABCDE", "TotalMean=184.04",
                           "TotalStandardDeviation=12.5", "TotalAutoCorrelation=0,925",
                           "TotalMeanSensitivity=0.25", "TotalNORFM=60", "TotalNORFAC=59",
                           "EffectiveMean=1.5", "EffectiveStandardDeviation=2.5",
                           "EffectiveAutoCorrelation=0.5", "EffectiveMeanSensitivity=0.125",
                           "EffectiveNORFM=58", "EffectiveNORFAC=57"})
    ds->Header.push_back(line);
  // Values 100 to 159 from 1901, so the header ends at 1960 with Length 60.
  ds->Data.resize(60);
  for (int i = 0; i < 60; ++i) ds->Data[static_cast<size_t>(i)] = Val(100 + i);
  SetLengthAndDateBegin(ds->Header, 60, 1901);
  SetDated(ds->Header, true);
  return ds;
}

}  // namespace

TEST(Catras, WriterMatchesHandMadeRecord) {
  auto ds = FullSeries();
  TStringTextWriter out;
  ASSERT_TRUE(WriteCatras(out, out, *ds, true, "x.cat", 5));
  EXPECT_EQ(out.Bytes(), test::ReadBytes(test::TestData("catras/written60.cat")));
}

TEST(Catras, RecordSizeAndFilling) {
  // The expected sizes follow a 128-byte header plus two bytes per value, rounded up to whole
  // 128-byte blocks. For example, 60 values give 128 + 120 = 248, which is padded to 256, and 65
  // values give 258, padded to 384.
  struct Case {
    size_t values, bytes;
  } cases[] = {{60, 128 + 120 + 8}, {64, 128 + 128}, {0, 128}, {65, 128 + 256}};
  for (const auto& c : cases) {
    auto ds = MakeDataSet();
    ds->Data.assign(c.values, Val(7));
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(c.values), 1000);
    TStringTextWriter out;
    ASSERT_TRUE(WriteCatras(out, out, *ds, true, "x.cat", 5));
    const std::string& b = out.Bytes();
    ASSERT_EQ(b.size(), c.bytes) << c.values;
    // Every byte past the header and the values must be zero filling.
    for (size_t i = 128 + 2 * c.values; i < b.size(); ++i) EXPECT_EQ(b[i], '\0') << c.values;
  }
}

TEST(Catras, ReadsSeriesInFileOrderWithFlagsDatesAndFilling) {
  TDataStack stack;
  ASSERT_EQ(ReadCatras(test::TestData("catras/two.cat"), &stack, 5), 2);
  PDataSet a = stack.DataSets[0], b = stack.DataSets[1];
  EXPECT_EQ(a->Keycode, "A1");
  EXPECT_EQ(H(a, "KeyCode"), "A1");
  EXPECT_EQ(a->Filename, test::TestData("catras/two.cat"));
  // A freshly read set is not marked as changed.
  EXPECT_FALSE(a->Changed);
  EXPECT_EQ(a->DataFormat, dstTree);
  EXPECT_EQ(H(a, "Location"), "Kirche");
  EXPECT_EQ(H(a, "CreationDate"), "19871105");  // day 5, month 11, year 87, century 19
  // These keys are expected to be absent, not empty, when the first record has no value for them.
  EXPECT_FALSE(HeaderHasKey(a->Header, "LastRevisionDate"));
  EXPECT_FALSE(HeaderHasKey(a->Header, "WaldKante"));
  EXPECT_FALSE(HeaderHasKey(a->Header, "InvalidRingsBefore"));
  EXPECT_EQ(H(a, "Pith"), "-");
  ASSERT_EQ(a->Data.size(), 60u);
  EXPECT_EQ(a->Data[0].Value, 35);
  EXPECT_EQ(a->Data[0].Flags, "&");
  EXPECT_EQ(a->Data[0].Count, 1);
  EXPECT_EQ(a->Data[1].Flags, "");
  EXPECT_EQ(H(a, "DateBegin"), "1800");
  EXPECT_EQ(H(a, "DateEnd"), "1859");
  EXPECT_EQ(H(a, "Dated"), "Dated");

  // Second record: lower-case mark, bark set (so the waldkante is named too), first year 0.
  EXPECT_EQ(b->Keycode, "B2");
  EXPECT_EQ(H(b, "Bark"), "B");
  EXPECT_EQ(H(b, "WaldKante"), "WKX");
  EXPECT_EQ(H(b, "LastRevisionDate"), "19030201");
  EXPECT_EQ(H(b, "Dated"), "Undated");
  ASSERT_EQ(b->Data.size(), 64u);
  EXPECT_EQ(b->Data[63].Value, 1063);
}

TEST(Catras, CenturyAndNumberFormatComeFromTheSettings) {
  // The century is applied while reading, so setting 20 before ReadCatras turns the stored 87 into
  // 2087.
  Preferences().FileFormat.CatrasCentury = 20;
  TDataStack stack;
  ReadCatras(test::TestData("catras/two.cat"), &stack, 5);
  ResetPreferences();
  EXPECT_EQ(H(stack.DataSets[0], "CreationDate"), "20871105");

  TLocaleFormat comma;
  comma.DecimalSeparator = ',';
  // With a comma separator the reader writes header numbers with a comma. The writer's bytes must
  // still match the fixture exactly.
  SetLocaleFormat(comma);
  TDataStack real;
  ReadCatras(test::SharedData("catras/AKK00010.CAT"), &real, 5);
  auto written = FullSeries();
  TStringTextWriter out;
  WriteCatras(out, out, *written, true, "x.cat", 5);
  SetLocaleFormat(TLocaleFormat());
  EXPECT_EQ(H(real.DataSets[0], "TotalMean"), "184,0375");
  EXPECT_EQ(out.Bytes(), test::ReadBytes(test::TestData("catras/written60.cat")));
}

TEST(Catras, RoundTripKeepsTheHeader) {
  test::TTempDir dir;
  auto ds = FullSeries();
  // A zero value in the middle of the series must come back unchanged.
  ds->Data[3].Value = 0;
  std::string path = dir.File("k1.cat");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(WriteCatras(f, f, *ds, true, path, 5));
    ASSERT_TRUE(f.Commit());
  }
  TDataStack stack;
  ASSERT_EQ(ReadCatras(path, &stack, 5), 1);
  PDataSet r = stack.DataSets[0];
  EXPECT_EQ(r->Data, ds->Data);
  // Against FullSeries, Location loses its spaces, Pith and WaldKante come back upper case, PersId
  // is cut to four letters, and the comma in TotalAutoCorrelation returns as a point.
  struct {
    const char* key;
    const char* value;
  } expected[] = {
      {"Location", "Hof Süd"}, {"SapWoodRings", "12"}, {"InvalidRingsBefore", "2"},
      {"InvalidRingsAfter", "5"}, {"Pith", "P"}, {"WaldKante", "WKL"}, {"Bark", "-"},
      {"QualityCode", "3"}, {"Species", "42"}, {"CreationDate", "19871105"},
      {"LastRevisionDate", "19010203"},  // only the year of the century is stored
      {"ProtectionCode", "7"}, {"PersId", "ABCD"}, {"TotalMean", "184.04"},
      {"TotalAutoCorrelation", "0.925"}, {"EffectiveMeanSensitivity", "0.125"},
      {"EffectiveNORFAC", "57"}, {"DateBegin", "1901"}, {"DateEnd", "1960"}, {"Length", "60"},
  };
  for (const auto& e : expected) EXPECT_EQ(H(r, e.key), e.value) << e.key;
}

TEST(Catras, SeriesWithoutWaldkanteDoesNotGainOne) {
  auto ds = MakeDataSet();
  ds->Data.assign(3, Val(5));
  SetLengthAndDateBegin(ds->Header, 3, 10);
  TStringTextWriter out;
  WriteCatras(out, out, *ds, true, "x.cat", 5);
  // With no WaldKante key in the header, this byte of the record is expected to stay zero.
  EXPECT_EQ(out.Bytes()[52], '\0');
}

TEST(Catras, DamagedFilesReadWithoutCrashing) {
  test::TTempDir dir;
  const std::string good = test::ReadBytes(test::TestData("catras/written60.cat"));
  // The 128 + 20 cut leaves bytes for 10 of the 60 values. The set still holds 60 values, but only
  // those 10 carry Count 1. A 100-byte file ends inside the header and yields no set.
  struct Case {
    const char* name;
    std::string bytes;
    int sets;
    size_t values, counted;
  } cases[] = {
      {"cut inside the values", good.substr(0, 128 + 20), 1, 60, 10},
      {"cut inside the header", good.substr(0, 100), 0, 0, 0},
      {"foreign file", std::string(512, 'x'), 0, 0, 0},
      {"empty file", "", 0, 0, 0},
      {"negative count", [&] {
         // Two header bytes are set to 0xff. The case still expects one set, but with no values.
         std::string b = good;
         b[44] = '\xff';
         b[45] = '\xff';
         return b;
       }(), 1, 0, 0},
  };
  for (const auto& c : cases) {
    TDataStack stack;
    EXPECT_EQ(ReadCatras(dir.Write("f.cat", c.bytes), &stack, 5), c.sets) << c.name;
    // Cases that yield no set have nothing more to check.
    if (c.sets == 0) continue;
    PDataSet ds = stack.DataSets[0];
    ASSERT_EQ(ds->Data.size(), c.values) << c.name;
    size_t counted = 0;
    for (const auto& v : ds->Data) counted += v.Count == 1;
    EXPECT_EQ(counted, c.counted) << c.name;
  }
}

TEST(Catras, UnreadableFileIsReported) {
  TScriptedDialog dialog;
  // The scripted dialog collects the message instead of showing it, so its kind and text can be
  // asserted.
  TUserDialogScope scope(&dialog);
  TDataStack stack;
  EXPECT_EQ(ReadCatras("/nonexistent/x.cat", &stack, 5), 0);
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_EQ(dialog.Messages[0].Text, "No read access to file /nonexistent/x.cat");
}

TEST(Catras, RealFiles) {
  // The real files cover a first year of 1386, year 5, year -5 and an undated series with first
  // year 0. The key code keeps its lower-case letter.
  struct Case {
    const char* file;
    const char* key;
    const char* location;
    int length, first;
    const char* dated;
    int64_t v0, v1;
  } cases[] = {
      {"AKK00010.CAT", "AKK00010", "amsterdam kostverloren 4-1-14", 80, 1386, "Dated", 200, 130},
      {"addated.CAT", "P853041D", "test ad", 79, 5, "Dated", 373, 374},
      {"bcdated.CAT", "P853041C", "test 5bc", 79, -5, "Dated", 373, 374},
      {"undated.CAT", "p853041B", "test undated", 79, 0, "Undated", 373, 374},
  };
  for (const auto& c : cases) {
    TDataStack stack;
    ASSERT_EQ(ReadCatras(test::SharedData(std::string("catras/") + c.file), &stack, 5), 1) << c.file;
    PDataSet ds = stack.DataSets[0];
    EXPECT_EQ(ds->Keycode, c.key);
    EXPECT_EQ(H(ds, "Location"), c.location);
    EXPECT_EQ(HeaderLength(ds->Header), c.length);
    EXPECT_EQ(HeaderDateBegin(ds->Header), c.first);
    // The end year follows as first + length - 1, for example 1386 + 80 - 1 = 1465 for AKK00010.
    EXPECT_EQ(HeaderDateEnd(ds->Header), c.first + c.length - 1);
    EXPECT_EQ(H(ds, "Dated"), c.dated);
    ASSERT_EQ(ds->Data.size(), static_cast<size_t>(c.length));
    EXPECT_EQ(ds->Data[0].Value, c.v0);
    EXPECT_EQ(ds->Data[1].Value, c.v1);
  }
  // The statistics and dates of the first file, checked by hand against its bytes.
  TDataStack stack;
  ReadCatras(test::SharedData("catras/AKK00010.CAT"), &stack, 5);
  PDataSet ds = stack.DataSets[0];
  EXPECT_EQ(H(ds, "Species"), "1");
  EXPECT_EQ(H(ds, "CreationDate"), "19950104");
  EXPECT_EQ(H(ds, "LastRevisionDate"), "19950117");
  EXPECT_EQ(H(ds, "PersId"), "EH");
  EXPECT_EQ(H(ds, "TotalNORFM"), "80");
  EXPECT_EQ(H(ds, "TotalNORFAC"), "79");
  EXPECT_EQ(H(ds, "TotalMean"), "184.0375");
  EXPECT_EQ(ds->Data[79].Value, 0x00a5);
  // The revision year 111 of the other files is a year after 1999 written with three digits.
  TDataStack ad;
  ReadCatras(test::SharedData("catras/addated.CAT"), &ad, 5);
  // The revision year 111 is read as 2011.
  EXPECT_EQ(H(ad.DataSets[0], "LastRevisionDate"), "20110120");
  EXPECT_FALSE(HeaderHasKey(ad.DataSets[0]->Header, "CreationDate"));
}
