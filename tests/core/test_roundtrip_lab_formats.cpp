// Round trips through the file operations for the Catras, laboratory, matrix, table and
// Sheffield formats: a tree series, a half chronology and a chronology are saved and loaded
// back, and whatever the format can carry must come back unchanged.
#include <gtest/gtest.h>

#include "FormatTestValues.h"
#include "TestSupport.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

// Three dated 12-year series are added, a tree, a half chronology and a chronology, starting in
// 1801, 1795 and 1803. Each value is 100 + 7i + the last digit of the first year; for HLF2 at i=0
// that is 105. Trees get count 1, the others 2, 3, 4 cycling. Only the chronology gets edge
// counts, alternating 0/1 and 1/0. Changed is set so each save must clear it.
void FillStack(TDataStack& stack) {
  struct Series {
    const char* key;
    TDataSetFormat format;
    int first;
  } specs[] = {{"TRE1", dstTree, 1801}, {"HLF2", dstHalfChrono, 1795}, {"CHR3", dstChrono, 1803}};  // Hohenheim keeps 4 characters
  for (const auto& s : specs) {
    PDataSet ds = NewDataSet(&stack, nullptr);
    SetKeyCode(ds, s.key);
    SetDataFormat(ds, s.format);
    for (int i = 0; i < 12; ++i) {
      TDataValue v;
      v.Value = 100 + 7 * i + s.first % 10;
      v.Count = s.format == dstTree ? 1 : 2 + i % 3;
      if (s.format == dstChrono) {
        v.IncEdgeCount = i % 2;
        v.DecEdgeCount = (i + 1) % 2;
      }
      ds->Data.push_back(v);
    }
    SetLengthAndDateBegin(ds->Header, 12, s.first);
    SetDated(ds->Header, true);
    ds->Changed = true;
  }
}

// What a format keeps of a value.
TDataValue Carried(TDataValue v, TDataSetFormat read) {
  // Tree and unknown keep only the value: count 1, edges 0. A half chronology keeps its count but
  // loses its edges, and a chronology keeps everything.
  if (read == dstTree || read == dstUnknown) {
    v.Count = 1;
    v.IncEdgeCount = v.DecEdgeCount = 0;
  }
  if (read == dstHalfChrono) v.IncEdgeCount = v.DecEdgeCount = 0;
  return v;
}

class LabRoundTrip : public ::testing::Test {
 protected:
  void TearDown() override { ResetPreferences(); }
  test::TTempDir dir;
};

}  // namespace

// Each case gives the format number, one file for all sets or one per set, header and data split
// into two files, whether the data format survives, and the format the sets read back as when it
// does not.
TEST_F(LabRoundTrip, EveryWritableFormatKeepsWhatItCanCarry) {
  struct Case {
    int32_t format;
    bool grouped;
    bool split;
    bool keepsFormat;  // chronologies come back as chronologies
    TDataSetFormat readAs;  // when the format does not keep it
  } cases[] = {
      {5, false, false, false, dstTree},    {6, true, false, false, dstTree},
      {12, true, false, false, dstTree},    {7, true, false, false, dstChrono},
      {13, true, false, false, dstChrono},  {19, false, false, true, dstUnknown},
      {23, true, false, true, dstUnknown},  {23, true, true, true, dstUnknown},
      {23, false, false, true, dstUnknown}, {23, false, true, true, dstUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.grouped ? " grouped" : " separate")
                                    << (c.split ? " split" : ""));
    // The preference is global; TearDown resets it for later tests.
    Preferences().FileFormat.AccessSplitHeaderData = c.split;
    test::TTempDir out;
    TDataStack stack;
    FillStack(stack);
    bool yesToAll = false;
    std::vector<std::string> files;
    const std::string ext = DefaultExtension(c.format);
    if (c.grouped) {
      ASSERT_EQ(SaveGrouped(out.File("all." + ext), &stack, false, c.format, yesToAll), 3);
      // With splitting on, the data file carries _DATA before the extension, and that is the file
      // loaded back.
      files.push_back(out.File(c.split ? "all_DATA." + ext : "all." + ext));
    } else {
      ASSERT_EQ(SaveSeparate(out.Path(), &stack, false, c.format, yesToAll), 3);
      for (PDataSet ds : stack.DataSets) files.push_back(out.File(ds->Keycode + (c.split ? "_DATA." : ".") + ext));
    }
    // A successful save must clear Changed on every set.
    for (PDataSet ds : stack.DataSets) EXPECT_FALSE(ds->Changed);

    TDataStack read;
    ASSERT_EQ(LoadFiles(files, &read, c.format), 3);
    for (size_t i = 0; i < 3; ++i) {
      PDataSet w = stack.DataSets[i], r = read.DataSets[i];
      EXPECT_EQ(r->Keycode, w->Keycode);
      // Values are compared after Carried strips what the expected read format cannot hold.
      const TDataSetFormat expected = c.keepsFormat ? w->DataFormat : c.readAs;
      EXPECT_EQ(r->DataFormat, expected) << w->Keycode;
      EXPECT_EQ(HeaderDateBegin(r->Header), HeaderDateBegin(w->Header)) << w->Keycode;
      EXPECT_EQ(HeaderDateEnd(r->Header), HeaderDateEnd(w->Header)) << w->Keycode;
      EXPECT_TRUE(IsDated(r->Header));
      ASSERT_EQ(r->Data.size(), w->Data.size());
      for (size_t y = 0; y < w->Data.size(); ++y)
        EXPECT_EQ(r->Data[y], Carried(w->Data[y], expected)) << w->Keycode << " year " << y;
    }
  }
}

// The grouped matrix covers 1795 to 1814, the union of HLF2 (1795–1806) and CHR3 (1803–1814). Each
// series is read back over that whole range, with its own values at an offset of first year minus
// 1795; TRE1, for example, starts at index 6.
TEST_F(LabRoundTrip, MatrixGroupedSpreadsEverySeriesOverTheWholeRange) {
  TDataStack stack;
  FillStack(stack);
  bool yesToAll = false;
  ASSERT_EQ(SaveGrouped(dir.File("m.txt"), &stack, false, 9, yesToAll), 3);
  TDataStack read;
  ASSERT_EQ(LoadFile(dir.File("m.txt"), &read, 9), 3);
  for (size_t i = 0; i < 3; ++i) {
    PDataSet w = stack.DataSets[i], r = read.DataSets[i];
    EXPECT_EQ(r->Keycode, w->Keycode);
    EXPECT_EQ(r->DataFormat, w->DataFormat);
    EXPECT_EQ(HeaderDateBegin(r->Header), 1795);
    EXPECT_EQ(HeaderDateEnd(r->Header), 1814);
    const int offset = HeaderDateBegin(w->Header) - 1795;
    for (size_t y = 0; y < w->Data.size(); ++y)
      EXPECT_EQ(r->Data[y + static_cast<size_t>(offset)], w->Data[y]) << w->Keycode << " year " << y;
  }
}

// The test runs the command-line converter with splitting switched on, and skips when the binary
// rejects --set. Output t.txt becomes a _HEADER and a _DATA file with no t.txt, and loading
// through the header file yields all three sets.
TEST_F(LabRoundTrip, ConvertWritesTheSplitTablePair) {
  TDataStack stack;
  FillStack(stack);
  bool yesToAll = false;
  ASSERT_EQ(SaveGrouped(dir.File("in.fh"), &stack, false, 1, yesToAll), 3);
  auto r = test::RunVesk({"convert", "-f", "heidelberg", "-t", "table", "--set", "FileFormat.AccessSplitHeaderData=1",
                          "-o", dir.File("t.txt"), dir.File("in.fh")});
  if (r.ExitCode != 0 && r.Err.find("--set") != std::string::npos)
    GTEST_SKIP() << "the command line has no --set yet";
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(file_exists(dir.File("t_HEADER.txt")));
  EXPECT_TRUE(file_exists(dir.File("t_DATA.txt")));
  EXPECT_FALSE(file_exists(dir.File("t.txt")));
  TDataStack read;
  EXPECT_EQ(LoadFile(dir.File("t_HEADER.txt"), &read, 23), 3);
}

// Saved separately, each set goes to its key code plus .txt. TRE1 comes back with the same values
// and first year.
TEST_F(LabRoundTrip, MatrixSavedSeparatelyKeepsTheValues) {
  TDataStack stack;
  FillStack(stack);
  bool yesToAll = false;
  ASSERT_EQ(SaveSeparate(dir.Path(), &stack, false, 9, yesToAll), 3);
  TDataStack read;
  ASSERT_EQ(LoadFile(dir.File("TRE1.txt"), &read, 9), 1);
  EXPECT_EQ(read.DataSets[0]->Data, stack.DataSets[0]->Data);
  EXPECT_EQ(HeaderDateBegin(read.DataSets[0]->Header), 1801);
}
