/*
 * Checks the Tucson compact ring-width format: the exact text the writer lays out, what the reader
 * accepts from foreign and damaged files, and round trips through the command-line converter.
 * Series builds a tree series in memory, Written renders it to a string, and ReadText stores text
 * in a temporary file and loads it back. Most checks chain these three helpers.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;
using vesk::test::ReadBytes;
using vesk::test::RunVesk;
using vesk::test::SharedData;
using vesk::test::TestData;
using vesk::test::TTempDir;
using vesk::test::Values;

namespace {

// Format number handed to the writer and the loader, and expected back from DetectFormat for a
// compact file.
constexpr int32_t kCompact = 25;

// Builds a tree series whose length is the number of values and whose first year is first; an
// empty vector gives a series of length 0.
std::unique_ptr<TDataSet> Series(const std::string& key, int32_t first, std::vector<int64_t> values) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), dstTree);
  for (int64_t v : values) ds->Data.push_back(test::Val(v));
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), first);
  return ds;
}

// Renders the whole series into memory; the EXPECT_TRUE reports a refused write inside the calling
// test.
std::string Written(const TDataSet& ds) {
  TStringTextWriter out;
  EXPECT_TRUE(WriteDataSet(out, out, ds, true, "x.rwm", kCompact));
  return out.Text();
}

// The file is loaded before dir goes out of scope, so the returned stack already holds the series.
TDataStack ReadText(const std::string& text) {
  TTempDir dir;
  TDataStack stack;
  LoadFile(dir.Write("t.rwm", text), &stack, kCompact);
  return stack;
}

}  // namespace

TEST(TucsonCompact, WrittenLayout) {
  std::vector<int64_t> values;
  // Thirty values from 0 to 119 overflow one line of 26 and include three-digit ones, e.g. i = 17
  // gives 119.
  for (int64_t i = 0; i < 30; ++i) values.push_back(i * 7 % 120);
  auto ds = Series("CAM011", 1530, values);
  std::string text = Written(*ds);
  std::string first = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(first.size(), 80u);
  // 18 characters of count, year and key plus 51 blanks plus the 11-character layout make 80
  // columns; 26F3.0 puts 26 fields of width 3 on a line, so 4 of the 30 values spill onto the
  // second line.
  EXPECT_EQ(first, "30=N 1530=I CAM011" + std::string(51, ' ') + "-2(26F3.0)~");
  EXPECT_EQ(text.substr(first.size() + 2),
            "  0  7 14 21 28 35 42 49 56 63 70 77 84 91 98105112119  6 13 20 27 34 41 48 55\r\n"
            " 62 69 76 83\r\n");

  // A value of four digits widens every field; a missing year is written as 0; 1/1000 mm is
  // the power -3.
  auto wide = Series("K", -5, {12, 1234, 7});
  wide->Data[2].Count = 0;
  SetUnit(wide.get(), "1/1000 mm");
  // With field width 4, 80 / 4 = 20 values fit a line; the header again pads to 80 with 10 + 59 +
  // 11 characters.
  EXPECT_EQ(Written(*wide), "3=N -5=I K" + std::string(59, ' ') + "-3(20F4.0)~\r\n  121234   0\r\n");
  // A series without values produces no text at all, not even a header.
  EXPECT_EQ(Written(*Series("E", 1, {})), "");

  // Read back: values, first year, unit and key code as written.
  for (const TDataSet* s : {static_cast<const TDataSet*>(ds.get()), static_cast<const TDataSet*>(wide.get())}) {
    TDataStack back = ReadText(Written(*s));
    ASSERT_EQ(back.DataSets.Count(), 1);
    EXPECT_EQ(back.DataSets[0]->Keycode, s->Keycode);
    EXPECT_EQ(HeaderDateBegin(back.DataSets[0]->Header), HeaderDateBegin(s->Header));
    EXPECT_EQ(GetUnit(back.DataSets[0]), GetUnit(s));
  }
  EXPECT_EQ(Values(ReadText(Written(*ds)).DataSets[0]), values);
}

TEST(TucsonCompact, ReadsWhatOtherProgramsWrite) {
  TDataStack s;
  // LoadFile returns the number of series it read from the file.
  ASSERT_EQ(LoadFile(TestData("tucsoncompact/two.rwm"), &s, kCompact), 2);
  const TDataSet& a = *s.DataSets[0];
  EXPECT_EQ(a.Keycode, "CAM011");
  EXPECT_EQ(Values(&a), (std::vector<int64_t>{104, 89, 103, 70, 69, 115, 101, 109, 77, 136, 102, 61}));
  EXPECT_EQ(HeaderDateBegin(a.Header), 1530);
  EXPECT_EQ(GetHeaderValue(a.Header, "Unit"), "1/100 mm");
  EXPECT_EQ(GetHeaderValue(a.Header, "Dated"), "Dated");
  EXPECT_EQ(a.Filename, TestData("tucsoncompact/two.rwm"));
  // The comment before the first series belongs to every series of the file.
  for (PDataSet ds : s.DataSets) {
    EXPECT_EQ(GetHeaderValue(ds->Header, "Comment1"), "Campito Mountain, first rings of two cores");
    EXPECT_EQ(GetHeaderValue(ds->Header, "CommentCount"), "1");
  }
  EXPECT_EQ(HeaderDateEnd(s.DataSets[1]->Header), 1978);

  // Each case gives input text, the values of each expected series in order and their first years;
  // an empty Values means no series at all.
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::vector<int64_t>> Values;  // per series
    std::vector<int32_t> First;
  } cases[] = {
      {"N and I the other way round, blanks around the fields",
       "I = 1990  N = 4  AB 12 -3(3F2.0)~\n 1 2 3\n 4\n", {{1, 2, 3, 4}}, {1990}},
      {"announcing more values than follow: a short line ends the series",
       "5=N 1990=I A -2(26F3.0)~\n  1  2\n2=N 2000=I B -2(26F3.0)~\n  3  4\n", {{1, 2}, {3, 4}}, {1990, 2000}},
      {"unreadable and negative values are missing years, empty lines skipped",
       "4=N 1990=I A -2(26F3.0)~\n\n  1  x -5  4\n", {{1, 0, 0, 4}}, {1990}},
      {"lines that are no header are skipped", "some words\n2=N 1990=I A -2(2F3.0)~\n  1  2\n", {{1, 2}}, {1990}},
      {"a layout with decimals is none", "2=N 1990=I A -2(26F3.2)~\n  1  2\n", {}, {}},
      {"no header at all", "104 89103 70\n", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataStack r = ReadText(c.Text);
    ASSERT_EQ(r.DataSets.Count(), static_cast<int32_t>(c.Values.size()));
    for (size_t i = 0; i < c.Values.size(); ++i) {
      EXPECT_EQ(Values(r.DataSets[static_cast<int32_t>(i)]), c.Values[i]);
      EXPECT_EQ(HeaderDateBegin(r.DataSets[static_cast<int32_t>(i)]->Header), c.First[i]);
    }
  }
  EXPECT_EQ(ReadText("4=N 1990=I AB 12 -3(3F2.0)~\n 1 2 3\n 4\n").DataSets[0]->Keycode, "AB 12");
  EXPECT_EQ(GetUnit(ReadText("4=N 1990=I AB 12 -3(3F2.0)~\n 1 2 3\n 4\n").DataSets[0]), "1/1000 mm");
}

// ca533 and co021 from Tucson to Tucson compact and back through the command line: the same
// file as Tucson to Tucson, and compact to compact the same bytes.
TEST(TucsonCompact, ConvertRoundTripOfRealFiles) {
  TTempDir dir;
  for (const char* site : {"ca533", "co021"}) {
    SCOPED_TRACE(site);
    const std::string rwl = SharedData(std::string("tucson/") + site + ".rwl");
    auto file = [&](const char* name) { return dir.File(std::string(site) + name); };
    const std::string rwm = file(".rwm");
    // The shared Tucson file goes to compact form, then both the compact file and the original go
    // to Tucson so their bytes can be compared.
    ASSERT_EQ(RunVesk({"convert", "-t", "tucson-compact", "-o", rwm, rwl}).ExitCode, 0);
    ASSERT_EQ(RunVesk({"convert", "-t", "tucson", "-o", file("-back.rwl"), rwm}).ExitCode, 0);
    ASSERT_EQ(RunVesk({"convert", "-t", "tucson", "-o", file("-direct.rwl"), rwl}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(file("-back.rwl")), ReadBytes(file("-direct.rwl")));
    // Converting a compact file to compact again must reproduce it byte for byte.
    ASSERT_EQ(RunVesk({"convert", "-t", "tucson-compact", "-o", file("-again.rwm"), rwm}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(file("-again.rwm")), ReadBytes(rwm));
    auto dumpRwl = RunVesk({"dump", rwl}), dumpRwm = RunVesk({"dump", rwm});
    EXPECT_EQ(dumpRwm.Out, dumpRwl.Out);
    EXPECT_EQ(DetectFormat(rwm), kCompact);
  }
}
