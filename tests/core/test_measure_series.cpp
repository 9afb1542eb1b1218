// Measuring a series: borders to rings, earlywood and latewood, insert mode, deleting, next
// border and year, taking over and handing back data sets.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "measure/MeasurementSeries.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {
namespace {

// A ring-width series, or an early/late series that is plain, starts with latewood or ends with
// earlywood.
enum TKind { kRingWidth, kEarlyLate, kEarlyLateStartsLW, kEarlyLateEndsEW };

// Every series has key code ABC01 and end year 2000; the early/late variants add header lines
// before NewSeries, and the options are set after it. Direction 0 measures pith to bark, 1 bark to
// pith.
TMeasurementSeries Make(TKind kind, int direction, bool autoFirst = false) {
  TMeasurementSeries s;
  THeader pattern{"KeyCode=ABC01", "DateEnd=2000"};
  if (kind != kRingWidth) pattern.push_back("DataType=EarlyLateWood");
  if (kind == kEarlyLateStartsLW) pattern.push_back("SeriesStart=Latewood");
  if (kind == kEarlyLateEndsEW) pattern.push_back("SeriesEnd=Earlywood");
  s.NewSeries(pattern);
  s.Options.MeasurementDirection = direction;
  s.Options.AutoAddFirstBorder = autoFirst;
  return s;
}

// "250 250" for ring widths, "10/20 30/40" for earlywood/latewood, then the years.
std::string Describe(const TMeasurementSeries& s) {
  // Data is listed in stored order, index 0 first, whatever the measuring direction.
  std::vector<std::string> rings;
  for (const auto& v : s.Measurement.Data)
    rings.push_back(s.EarlyLateWood() ? sformat("%lld/%lld", (long long)v.Earlywood, (long long)v.Latewood)
                                      : sformat("%lld", (long long)v.Value));
  const auto& h = s.Measurement.Header;
  return join(rings, " ") + sformat(" | %d-%d", HeaderDateBegin(h), HeaderDateEnd(h));
}

// Border number, part letter and year of the border to be measured next, such as "3R 2000".
std::string Next(const TMeasurementSeries& s) {
  TNextBorder n = s.NextBorder();
  return sformat("%d%c %d", n.Border, n.Letter, n.Year);
}

struct TSeriesCase {
  const char* what;
  TKind kind;
  int direction;
  bool autoFirst;
  std::vector<double> borders;
  std::string rings;
  std::vector<int> borderNumbers;  // 0 = the border was ignored
  std::vector<std::string> next;   // NextBorder before the first border and after each border
};

// First case traced: 100 starts the series, 350 closes a ring of 250, the repeated 350 is ignored,
// and 600 closes a second 250; the end year stays 2000, so the two rings begin in 1999. With
// AutoAddFirstBorder the origin counts as border 1, so 250 is border 2.
TEST(MeasurementSeries, BorderSequences) {
  // Bark to pith, 0, 10, 30, 70 measure latewood 10, earlywood 20 and then latewood 40; index 0 is
  // the innermost ring, so it reads 0/40 and the outer ring reads 20/10. A border at 50 behind 100
  // is ignored, and so is 100.4, while 101 gives a ring of 1.
  const std::vector<TSeriesCase> cases = {
      {"ring width, pith to bark", kRingWidth, 0, false, {100, 350, 350, 600},
       "250 250 | 1999-2000", {1, 2, 0, 3}, {"1R 2000", "2R 2000", "3R 2000", "3R 2000", "4R 2000"}},
      {"first border automatically at the origin", kRingWidth, 0, true, {250}, "250 | 2000-2000", {2}, {"1R 2000", "3R 2000"}},
      {"a border behind the last is ignored", kRingWidth, 0, false, {100, 50, 100.4, 101}, "1 | 2000-2000", {1, 0, 0, 2}, {}},
      {"ring width, bark to pith", kRingWidth, 1, false, {0, 100, 300},
       "200 100 | 1999-2000", {1, 2, 3}, {"1R 2000", "2R 2000", "3R 1999", "4R 1998"}},
      {"early/late, pith to bark", kEarlyLate, 0, false, {0, 10, 30, 60, 100},
       "10/20 30/40 | 1999-2000", {1, 2, 2, 3, 3}, {"1L 2000", "1E 2000", "2L 2000", "2E 2000", "3L 2000", "3E 2000"}},
      {"early/late starting with latewood", kEarlyLateStartsLW, 0, false, {0, 20, 30, 60},
       "0/20 10/30 | 1999-2000", {1, 2, 3, 3}, {"1E 2000", "2L 2000", "2E 2000", "3L 2000", "3E 2000"}},
      {"early/late, bark to pith", kEarlyLate, 1, false, {0, 10, 30, 70},
       "0/40 20/10 | 1999-2000", {1, 2, 2, 3}, {"1E 2000", "1L 2000", "2E 1999", "2L 1999", "3E 1998"}},
      {"early/late ending with earlywood", kEarlyLateEndsEW, 1, false, {0, 10, 30},
       "0/20 10/0 | 1999-2000", {1, 2, 3}, {"1L 2000", "2E 1999", "2L 1999", "3E 1998"}},
  };
  for (const auto& c : cases) {
    TMeasurementSeries s = Make(c.kind, c.direction, c.autoFirst);
    std::vector<int> numbers;
    std::vector<std::string> next{Next(s)};
    for (double x : c.borders) {
      TBorderResult r = s.AddBorder(x);
      // Ignored borders record 0, so the numbers show which calls were accepted.
      numbers.push_back(r.Added ? r.BorderNumber : 0);
      next.push_back(Next(s));
    }
    EXPECT_EQ(Describe(s), c.rings) << c.what;
    EXPECT_EQ(numbers, c.borderNumbers) << c.what;
    // Cases with an empty next list skip the NextBorder check.
    if (!c.next.empty()) {
      EXPECT_EQ(next, c.next) << c.what;
    }
  }
}

// Borders 0, 10, 30, 60 give widths 10, 20, 30; the latest comes first in both directions, and the
// argument caps the count.
TEST(MeasurementSeries, LastWidthsShowTheMostRecentFirst) {
  for (int direction : {0, 1}) {
    TMeasurementSeries s = Make(kRingWidth, direction);
    for (double x : {0, 10, 30, 60}) s.AddBorder(x);
    EXPECT_EQ(s.LastWidths(), (std::vector<int64_t>{30, 20, 10})) << direction;
    EXPECT_EQ(s.LastWidths(2), (std::vector<int64_t>{30, 20})) << direction;
  }
}

// For complete borders a multiple of big gets the big beep and a multiple of small gets a beep (4
// with small 2, but not 3); an incomplete border at 10 gets a beep with small 1 but none with
// small 2; intervals of 0 or below give none.
TEST(MeasurementSeries, BeepRule) {
  struct {
    int border;
    bool complete;
    int small, big;
    TMeasureBeep beep;
  } rows[] = {
      {10, true, 1, 10, mbBigBeep}, {20, true, 1, 10, mbBigBeep}, {11, true, 1, 10, mbBeep},
      {10, false, 1, 10, mbBeep},   // an incomplete border never gets the big beep unless it is 1
      {10, false, 2, 10, mbNone},   {4, true, 2, 10, mbBeep},     {3, true, 2, 10, mbNone},
      {7, false, 2, 1, mbBigBeep},  {5, true, 0, 0, mbNone},      {5, true, -1, -3, mbNone},
  };
  for (const auto& r : rows)
    EXPECT_EQ(BeepFor(r.border, r.complete, r.small, r.big), r.beep) << r.border << " " << r.complete << " " << r.small << " " << r.big;

  // On a ring-width series every tenth border gets the big beep.
  TMeasurementSeries s = Make(kRingWidth, 0);
  std::string beeps;
  // "-bB" indexes the beep result as 0, 1, 2, so B marks the big beep; on the ring-width series it
  // falls on the tenth and twentieth border.
  for (int i = 0; i < 21; ++i) beeps += "-bB"[s.AddBorder(i * 10).Beep];
  EXPECT_EQ(beeps, "bbbbbbbbbBbbbbbbbbbBb");
  // On an early/late series only borders that complete a ring count for the big beep.
  TMeasurementSeries e = Make(kEarlyLate, 0);
  beeps.clear();
  for (int i = 0; i < 21; ++i) beeps += "-bB"[e.AddBorder(i * 10).Beep];
  EXPECT_EQ(beeps, "bbbbbbbbbbbbbbbbbbBbb");  // border 10 completes ring 9
}

// Deleting removes the last measured ring with both its parts and ends insert mode; once no rings
// are left the first border remains (FirstRing true) until one more delete removes it, after which
// there is nothing to delete.
TEST(MeasurementSeries, DeletingLastMeasurement) {
  for (int direction : {0, 1}) {
    TMeasurementSeries s = Make(kEarlyLate, direction);
    for (double x : {0, 10, 30, 60}) s.AddBorder(x);
    ASSERT_EQ(s.RingCount(), 2);
    s.InsertRingNumber = 0;
    EXPECT_TRUE(s.DeleteLastMeasurement());  // the whole last measured ring
    EXPECT_EQ(Describe(s), direction == 0 ? "10/20 | 2000-2000" : "20/10 | 2000-2000");
    EXPECT_EQ(s.InsertRingNumber, -1);
    EXPECT_TRUE(s.DeleteLastMeasurement());
    EXPECT_TRUE(s.FirstRing);
    EXPECT_TRUE(s.DeleteLastMeasurement());  // no rings left: the first border goes
    EXPECT_FALSE(s.FirstRing);
    EXPECT_FALSE(s.DeleteLastMeasurement());
  }
}

// Ring index 4 (borders 400 to 500) is removed, insert mode points at index 4 and measuring
// resumes at 400; a border at 480 fills it with width 80, keeps its flags and comment, and returns
// border number 6.
TEST(MeasurementSeries, ModifyRingRemeasuresItWithItsFlagsAndComment) {
  TMeasurementSeries s = Make(kRingWidth, 0);
  for (int i = 0; i <= 10; ++i) s.AddBorder(i * 100);
  s.Measurement.Data[4].Flags = "M";
  s.Measurement.Data[4].Comment = "crack";
  s.ModifyRing(4);
  EXPECT_EQ(s.RingCount(), 9);
  EXPECT_EQ(s.InsertRingNumber, 4);
  EXPECT_DOUBLE_EQ(s.LastBorder(), 400);  // the start of the old ring 5
  TBorderResult r = s.AddBorder(480);
  EXPECT_TRUE(r.Added);
  EXPECT_EQ(r.BorderNumber, 6);
  ASSERT_EQ(s.RingCount(), 10);
  EXPECT_EQ(s.Measurement.Data[4].Value, 80);
  EXPECT_EQ(s.Measurement.Data[4].Flags, "M");
  EXPECT_EQ(s.Measurement.Data[4].Comment, "crack");
  EXPECT_EQ(s.InsertRingNumber, -1);
  EXPECT_EQ(s.DefaultRing, 4);
}

// Inserting later than index 0 resumes at its end, 100; the border at 150 adds a ring of 50 behind
// it, and the begin year moves back to 1997.
TEST(MeasurementSeries, InsertMode) {
  // Ring width, inserting later than ring 1 (pith to bark) and earlier than ring 1 (bark to pith).
  TMeasurementSeries p = Make(kRingWidth, 0);
  for (double x : {0, 100, 200, 300}) p.AddBorder(x);
  p.InsertRingLater(0);
  EXPECT_EQ(Next(p), "3R 1998");
  EXPECT_DOUBLE_EQ(p.LastBorder(), 100);
  p.AddBorder(150);
  EXPECT_EQ(Describe(p), "100 50 100 100 | 1997-2000");

  TMeasurementSeries b = Make(kRingWidth, 1);
  for (double x : {0, 100, 300, 600}) b.AddBorder(x);  // rings 300 200 100 (index 0 is innermost)
  b.InsertRingEarlier(1);
  EXPECT_DOUBLE_EQ(b.LastBorder(), 300);  // the outer rings 1 and 2 lie before it
  EXPECT_EQ(Next(b), "4R 1998");
  b.AddBorder(340);
  EXPECT_EQ(Describe(b), "300 40 200 100 | 1997-2000");

  // Early/late, pith to bark: inserting before a complete ring measures a new ring in two parts.
  TMeasurementSeries e = Make(kEarlyLate, 0);
  for (double x : {0, 10, 30, 60, 100}) e.AddBorder(x);
  // Resuming at 30, the border at 35 gives earlywood 5 in a new ring at index 1; insert mode holds
  // until the latewood border at 42 adds 7.
  e.InsertRingEarlier(1);
  EXPECT_EQ(Next(e), "2E 1999");
  e.AddBorder(35);
  EXPECT_EQ(Describe(e), "10/20 5/0 30/40 | 1998-2000");
  EXPECT_EQ(e.InsertRingNumber, 1);  // not complete yet
  EXPECT_EQ(Next(e), "3L 1999");
  EXPECT_DOUBLE_EQ(e.LastBorder(), 35);
  e.AddBorder(42);
  EXPECT_EQ(Describe(e), "10/20 5/7 30/40 | 1998-2000");
  EXPECT_EQ(e.InsertRingNumber, -1);
}

// RingSpan gives a ring's start and end positions; bark to pith, the first measured ring is index
// 1. RingAtPosition maps positions back to rings and gives -1 beyond the last border.
TEST(MeasurementSeries, RingSpansFollowTheMeasuringOrder) {
  for (int direction : {0, 1}) {
    TMeasurementSeries s = Make(kRingWidth, direction);
    for (double x : {50, 60, 80}) s.AddBorder(x);
    int first = direction == 0 ? 0 : 1, second = 1 - first;
    EXPECT_EQ(s.RingSpan(first).Start, 50);
    EXPECT_EQ(s.RingSpan(first).End, 60);
    EXPECT_EQ(s.RingSpan(second).End, 80);
    EXPECT_EQ(s.RingAtPosition(55), first);
    EXPECT_EQ(s.RingAtPosition(70), second);
    EXPECT_EQ(s.RingAtPosition(81), -1);
  }
}

// The counter value 10000 anchors position 500; by default the position grows as the counter
// falls, so 9900 gives 600. Movement 1 reverses this, so 10000 again adds 100 to reach 700;
// movement 2 acts like the default, and 9000 after 0 gives 1000.
TEST(MeasurementSeries, PositionModel) {
  TMeasurementSeries s;
  // A position set before the first reading waits and is applied by it.
  s.SetCurrentPosition(500);
  EXPECT_TRUE(s.SetToPositionNext);
  EXPECT_EQ(s.CurrentPosition(), 500);
  EXPECT_TRUE(s.PositionReceived(10000));
  EXPECT_FALSE(s.SetToPositionNext);
  EXPECT_EQ(s.CurrentPosition(), 500);
  // Right to left: the position grows as the counter falls.
  s.PositionReceived(9900);
  EXPECT_EQ(s.CurrentPosition(), 600);
  // Switching the sample movement keeps the displayed position; then it follows the other way.
  s.TableMovementChanged(1);
  EXPECT_EQ(s.CurrentPosition(), 600);
  s.PositionReceived(10000);
  EXPECT_EQ(s.CurrentPosition(), 700);
  s.SetCurrentPosition(0);
  EXPECT_EQ(s.CurrentPosition(), 0);
  s.TableMovementChanged(2);  // behaves like right to left
  EXPECT_EQ(s.CurrentPosition(), 0);
  s.PositionReceived(9000);
  EXPECT_EQ(s.CurrentPosition(), 1000);
}

// TakeOver converts to 1/1000 mm: 1/100 mm times 10, MM times 1000, 1/10 mm times 100; the unit
// text is trimmed, case is ignored, and each count resets to 1.
TEST(MeasurementSeries, TakeOverAndHandBackConvertUnits) {
  struct {
    const char* unit;
    int64_t stored;
    int64_t working;
    int measureUnit;  // -1: unit left as it was
    const char* handedUnit;
    int64_t handed;
  } rows[] = {
      {"1/100 mm", 123, 1230, -1, "1/100 mm", 123},
      {"1/100 mm", 123, 1230, 0, "1/1000 mm", 1230},
      {" MM ", 2, 2000, 2, "1/10 mm", 20},
      {"1/10mm", 5, 500, -1, "1/10 mm", 5},
      {"furlongs", 7, 70, -1, "1/100 mm", 7},  // unknown units count as 1/100 mm
  };
  for (const auto& r : rows) {
    TDataSet ds;
    ds.Keycode = "OLD";
    ds.Filename = "/data/x.fh";
    ds.Header = {"KeyCode=K1", "DateBegin=1900", "DateEnd=1901", "Length=2", std::string("Unit=") + r.unit};
    TDataValue v;
    v.Value = r.stored;
    v.Count = 3;
    v.Flags = "F";
    ds.Data = {v, v};
    TMeasurementSeries s;
    s.TakeOver(ds);
    EXPECT_EQ(s.Measurement.Data[0].Value, r.working) << r.unit;
    EXPECT_EQ(s.Measurement.Data[0].Count, 1);
    EXPECT_TRUE(s.FirstRing);
    EXPECT_EQ(s.FirstPosition, 0);
    EXPECT_FALSE(s.Measurement.Changed);
    EXPECT_EQ(s.Measurement.DataFormat, dstTree);
    // Start with a LengthUnit chooses the unit handed back: unit 0 gives 1230 in 1/1000 mm, and
    // unit 2 gives 2000 / 100 = 20 in 1/10 mm; without Start the data set keeps its own unit.
    if (r.measureUnit >= 0) {
      s.Options.LengthUnit = r.measureUnit;
      s.Start();
    }
    s.AddBorder(s.LastBorder() + 1000);  // one more ring, towards the bark
    TDataStack stack;
    int refreshed = 0;
    stack.Refresh = [&] { ++refreshed; };
    // HandOver writes into the given data set, refreshes the stack once, takes the key code from
    // the header and marks the set changed.
    PDataSet out = s.HandOver(&stack, &ds);
    ASSERT_EQ(out, &ds);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(GetHeaderValue(ds.Header, "Unit"), r.handedUnit) << r.unit;
    EXPECT_EQ(ds.Data[0].Value, r.handed) << r.unit;
    EXPECT_EQ(ds.Data[0].Flags, "F");
    EXPECT_EQ(ds.Keycode, "K1");
    EXPECT_EQ(HeaderLength(ds.Header), 3);
    EXPECT_EQ(HeaderDateBegin(ds.Header), 1899);  // the end year stays
    EXPECT_EQ(HeaderDateEnd(ds.Header), 1901);
    EXPECT_TRUE(ds.Changed);
  }
}

// With no ring measured nothing is appended and nullptr is returned; after one ring the new set
// joins the stack.
TEST(MeasurementSeries, HandOverOfANewSeriesAppendsOnlyWhenMeasured) {
  TDataStack stack;
  TMeasurementSeries s = Make(kRingWidth, 0);
  EXPECT_EQ(s.HandOver(&stack, nullptr), nullptr);
  EXPECT_EQ(stack.DataSets.Count(), 0);
  s.AddBorder(0);
  s.AddBorder(25);
  PDataSet out = s.HandOver(&stack, nullptr);
  ASSERT_EQ(stack.DataSets.Count(), 1);
  EXPECT_EQ(out, stack.DataSets[0]);
  EXPECT_EQ(out->Keycode, "ABC01");
  EXPECT_EQ(out->Data[0].Value, 2);  // 25/1000 mm is 2.5/100 mm: ties to even
}

// The writer's return value decides: 0 means failure and Changed stays set, while a nonzero count
// records the file name and clears Changed; the yes-to-all flag is passed through.
TEST(MeasurementSeries, StandAloneSave) {
  TMeasurementSeries s = Make(kRingWidth, 0);
  s.AddBorder(0);
  s.AddBorder(100);
  std::string savedTo;
  bool flag = false;
  auto fail = [&](PDataStack, const std::string&, bool) { return 0; };
  auto ok = [&](PDataStack st, const std::string& f, bool yesToAll) {
    savedTo = f;
    flag = yesToAll;
    return st->DataSets.Count();
  };
  EXPECT_FALSE(s.Save("/x/a.fh", true, fail));
  EXPECT_TRUE(s.Measurement.Changed);
  EXPECT_TRUE(s.Save("/x/a.fh", true, ok));
  EXPECT_EQ(savedTo, "/x/a.fh");
  EXPECT_TRUE(flag);
  EXPECT_FALSE(s.Measurement.Changed);
  EXPECT_EQ(s.Measurement.Filename, "/x/a.fh");
}

// The strict lookup trims and ignores case but needs the space in "1/10 mm", and the second
// argument accepts it without; an empty data set unit counts as index 1, 1/100 mm; out-of-range
// indices give "" or the factor 1.0.
TEST(MeasurementSeries, UnitTable) {
  EXPECT_EQ(LengthUnitName(0), "1/1000 mm");
  EXPECT_EQ(LengthUnitName(4), "");
  EXPECT_DOUBLE_EQ(LengthUnitFactor(3), 0.001);
  EXPECT_DOUBLE_EQ(LengthUnitFactor(-1), 1.0);
  EXPECT_EQ(LengthUnitIndex(" 1/10 MM "), 2);
  EXPECT_EQ(LengthUnitIndex("1/10mm"), -1);
  EXPECT_EQ(LengthUnitIndex("1/10mm", true), 2);
  EXPECT_EQ(DataSetUnitIndex(""), 1);
}

}  // namespace
}  // namespace vesk
