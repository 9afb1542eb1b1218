/*
 * Tests for the cross-date job and the formatting of its report lines. RunCrossDateJob compares
 * the selected samples with the selected references and groups the comparisons into a result list.
 * SortAndLimitResults orders and trims each group according to the global cross-date preferences.
 * The fixture resets those preferences around every test and frees the list, so a test that runs
 * the job more than once frees it between runs. Samples are 60-value slices cut from a 200-value
 * master at known offsets, so their true dating is known. A recording progress sink checks the
 * sequence of progress calls and what happens when it asks to stop.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "base/Progress.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;

namespace {

// The job writes its list into results; tests that expect a failed run check that it is still null
// afterwards.
struct CrossDateJob : ::testing::Test {
  void SetUp() override { ResetPreferences(); }
  void TearDown() override {
    FreeCrossDateResults(results);
    ResetPreferences();
  }
  PAllCrossDateResults results = nullptr;
};

// Returns n values between 100 and 299 from a fixed pseudo-random recurrence, using the upper bits
// of each state modulo 200, so the same seed always yields the same series.
IntSeries Wiggle(int n, uint32_t seed) {
  IntSeries v;
  uint32_t x = seed * 2654435761u + 7;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v.push_back(100 + static_cast<int32_t>((x >> 16) % 200));
  }
  return v;
}

// Appends a dated tree series whose header length is the number of values and whose first value
// falls in year dateBegin; every value has count 1.
void AddSeries(TDataStack& stack, const std::string& key, const IntSeries& values, int dateBegin) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), dstTree);
  for (int32_t v : values) {
    TDataValue dv;
    dv.Value = v;
    dv.Count = 1;
    ds->Data.push_back(dv);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), dateBegin);
  SetDated(ds->Header, true);
  stack.DataSets.Add(std::move(ds));
}

// Selects every data set of the stack: indices 0 to Count-1, or none when the stack is empty.
TIntegerArray All(const TDataStack& s) {
  TIntegerArray idx;
  for (int32_t i = 0; i < s.DataSets.Count(); ++i) idx.push_back(i);
  return idx;
}

// Records every progress call as one text.
struct TRecorder : IProgress {
  std::vector<std::string> Calls;
  // Position at which ChangeProgressAndStatus starts returning false; the default of -1 never
  // stops the job.
  int StopAt = -1;
  // Only title, info and maximum are recorded, as "init T / I / max"; the third text is ignored.
  void InitProgress(const std::string& t, const std::string& i, const std::string&, int max) override {
    Calls.push_back("init " + t + " / " + i + " / " + std::to_string(max));
  }
  bool ChangeProgress(int v) override {
    Calls.push_back("pos " + std::to_string(v));
    return true;
  }
  bool ChangeStatus(const std::string& s) override {
    Calls.push_back("status " + s);
    return true;
  }
  bool ChangeProgressAndStatus(int v, const std::string& s) override {
    Calls.push_back("pos " + std::to_string(v) + " " + s);
    return StopAt < 0 || v < StopAt;  // the user asks to stop at position StopAt
  }
  bool ChangeInfo(const std::string& i) override {
    Calls.push_back("info " + i);
    return true;
  }
  void ExitProgress() override { Calls.push_back("exit"); }
};

// A chronology of 200 years from 1801 and samples cut out of it at known places.
struct TFixture {
  TDataStack samples, references;
  // Reference r is the master plus (r*7 + i*3) mod 11, an offset of 0 to 10 per year, so the
  // references differ slightly but keep the master's shape and its first year, 1801.
  TFixture(int nSamples, int nReferences) {
    const IntSeries master = Wiggle(200, 11);
    for (int r = 0; r < nReferences; ++r) {
      IntSeries v = master;
      for (size_t i = 0; i < v.size(); ++i) v[i] += (r * 7 + static_cast<int>(i) * 3) % 11;
      AddSeries(references, "REF" + std::to_string(r), v, 1801);
    }
    for (int s = 0; s < nSamples; ++s) {
      // Sample s covers master indices 20+30s up to 79+30s, so it starts in year 1821+30s; with
      // three samples the last one ends at index 139, inside the 200 values.
      const int start = 20 + 30 * s;
      AddSeries(samples, "S" + std::to_string(s),
                IntSeries(master.begin() + start, master.begin() + start + 60), 1801 + start);
    }
  }
};

// Builds an entry from CDI and Glk alone: cross correlation is -cdi, so its absolute value ranks
// like the CDI, and all three t-values equal glk.
TCrossDateResultValue Entry(double cdi, double glk, int32_t pos) {
  TCrossDateResultValue v;
  v.CrossDateIndex = cdi;
  v.Gleichlaeufigkeit = glk;
  v.CrossCorrelation = -cdi;
  v.TValue = v.TValueBailliePilcher = v.TValueHollstein = glk;
  v.Position = pos;
  return v;
}

std::vector<int32_t> Positions(const TCrossDateData& d) {
  std::vector<int32_t> p;
  for (const auto& v : d) p.push_back(v.Position);
  return p;
}

}  // namespace

TEST_F(CrossDateJob, SortingExchangePassesAndLimits) {
  TCrossDateOptions& o = Preferences().CrossDate;
  // (CDI, Glk): ties in CDI are ordered by Glk; full ties keep the order the passes leave
  // (here 2 ahead of 1, although 1 came first).
  const TCrossDateData data{Entry(10, 50, 0), Entry(20, 60, 1), Entry(20, 60, 2), Entry(20, 70, 3),
                            Entry(5, 90, 4)};
  struct Case {
    // mode, listed and sorting go into CrossDateMode, ListedBestMatchPos and ResultSorting; order
    // is the expected sequence of positions after sorting and trimming.
    int32_t mode, listed, sorting;
    std::vector<int32_t> order;
  } cases[] = {
      {2, 5, 0, {3, 2, 1, 0, 4}},
      {0, 1, 0, {3}},                   // Find match keeps the listed best positions
      {0, 3, 1, {4, 3, 1}},             // by Glk
      {0, 2, 2, {1, 2}},                // by abs(cross correlation)
      {2, 5, 6, {0, 1, 2, 3, 4}},       // none: position order
      {0, 2, 6, {0, 1}},
      {1, 99, 6, {0, 1, 2, 3, 4}},      // Check dates keeps at most five
  };
  for (const auto& c : cases) {
    o.CrossDateMode = c.mode;
    o.ListedBestMatchPos = c.listed;
    o.ResultSorting = c.sorting;
    TCrossDateResult g;
    g.CrossDateData = data;
    SortAndLimitResults(g, false);
    EXPECT_EQ(Positions(g.CrossDateData), c.order) << c.mode << "/" << c.listed << "/" << c.sorting;
  }
  o.CrossDateMode = 1;
  o.ResultSorting = 0;
  TCrossDateResult g;
  // Eight entries with CDI 0 to 7 in Check dates mode, sorted by CDI: only the five highest (7
  // down to 3) remain, although ListedBestMatchPos is still 99 from the last case.
  for (int i = 0; i < 8; ++i) g.CrossDateData.push_back(Entry(i, 0, i));
  SortAndLimitResults(g, false);
  EXPECT_EQ(Positions(g.CrossDateData), (std::vector<int32_t>{7, 6, 5, 4, 3}));
}

TEST_F(CrossDateJob, FindMatchListsTheTruePositionFirst) {
  // Three samples by two references give 3*2 = 6 groups, sample-major: group i pairs sample i/2
  // with reference i%2.
  TFixture f(3, 2);
  TOperationResult op;
  TRecorder rec;
  TProgressScope scope(&rec);
  ASSERT_TRUE(RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op));
  ASSERT_EQ(results->size(), 6u);  // one group per sample-reference pair
  for (size_t i = 0; i < 6; ++i) {
    const TCrossDateResult& g = (*results)[i];
    ASSERT_EQ(g.SampleSets.size(), 1u);
    EXPECT_EQ(g.SampleSets[0], f.samples.DataSets[i / 2]);
    EXPECT_EQ(g.ReferenceSets[0], f.references.DataSets[i % 2]);
    ASSERT_FALSE(g.CrossDateData.empty());
    EXPECT_LE(g.CrossDateData.size(), 5u);
    // Sample i/2 was cut at index 20+30*(i/2), so the first listed entry must begin at
    // 1821+30*(i/2).
    EXPECT_EQ(g.CrossDateData[0].DateBegin, 1821 + 30 * static_cast<int>(i / 2));
    EXPECT_GT(g.CrossDateData[0].TValue, 10);
  }
  ASSERT_TRUE(op.Text1);
  EXPECT_EQ(op.Text1->Caption, "Cross date result");
  // Six pairs report positions 0 to 5, so the announced maximum is 5; each report carries the pair
  // number from 1 and the total, e.g. "1 / 6".
  const std::vector<std::string> expect{"init Cross date / Calculating cross date results / 5",
                                        "pos 0 1 / 6", "pos 1 2 / 6"};
  ASSERT_GE(rec.Calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rec.Calls.begin(), rec.Calls.begin() + 3), expect);
  // Index 6 follows the init call and five earlier reports, so the six pair reports must come one
  // after another, with nothing in between.
  EXPECT_EQ(rec.Calls[6], "pos 5 6 / 6");
  EXPECT_EQ(rec.Calls.back(), "exit");
}

// Escape held during the job: it stops at that pair, closes its progress and gives no list,
// in both engines and every kind of grouping.
TEST_F(CrossDateJob, StopsWhenTheUserAsks) {
  TFixture f(3, 4);
  // The engine is a global setting; it is saved here and restored after both engines have been
  // tried.
  const TCrossDateEngine engine = CrossDateEngine();
  for (TCrossDateEngine e : {cdeReference, cdeFast})
    for (int32_t grouping : {0, 2, 3, 4}) {
      SetCrossDateEngine(e);
      Preferences().CrossDate.ResultGrouping = grouping;
      TRecorder rec;
      // Positions 0 to 4 return true and position 5 returns false, so exactly six of the twelve
      // pair reports are expected, whatever the grouping.
      rec.StopAt = 5;
      TProgressScope scope(&rec);
      TOperationResult op;
      EXPECT_FALSE(RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op))
          << e << " " << grouping;
      EXPECT_EQ(results, nullptr);
      EXPECT_FALSE(op.OK);
      EXPECT_EQ(rec.Calls.back(), "exit");
      EXPECT_EQ(std::count_if(rec.Calls.begin(), rec.Calls.end(),
                              [](const std::string& c) { return c.rfind("pos ", 0) == 0 && c.find('/') != std::string::npos; }),
                6)
          << e << " " << grouping;
    }
  SetCrossDateEngine(engine);
}

TEST_F(CrossDateJob, GroupingsBuildTheirGroups) {
  TFixture f(3, 5);
  TCrossDateOptions& o = Preferences().CrossDate;
  struct Case {
    int32_t grouping;
    size_t groups, samplesPerGroup, referencesPerGroup;
  } cases[] = {{0, 15, 1, 1}, {1, 15, 1, 1}, {2, 3, 1, 5}, {3, 5, 3, 1}, {4, 1, 3, 5}, {5, 3, 1, 1}};
  for (const auto& c : cases) {
    o.ResultGrouping = c.grouping;
    TOperationResult op;
    // Each run builds a new list, so the previous one is freed first.
    FreeCrossDateResults(results);
    ASSERT_TRUE(RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op));
    ASSERT_EQ(results->size(), c.groups) << c.grouping;
    EXPECT_EQ((*results)[0].SampleSets.size(), c.samplesPerGroup) << c.grouping;
    EXPECT_EQ((*results)[0].ReferenceSets.size(), c.referencesPerGroup) << c.grouping;
    EXPECT_EQ((*results)[0].SampleStack, &f.samples);
  }
  // Reference-sample order: the second group is sample 1 with reference 0.
  o.ResultGrouping = 1;
  TOperationResult op;
  FreeCrossDateResults(results);
  RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op);
  EXPECT_EQ((*results)[1].SampleSets[0], f.samples.DataSets[1]);
  EXPECT_EQ((*results)[1].ReferenceSets[0], f.references.DataSets[0]);
  // Paired: sample i with reference i only.
  o.ResultGrouping = 5;
  FreeCrossDateResults(results);
  RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op);
  EXPECT_EQ((*results)[2].ReferenceSets[0], f.references.DataSets[2]);
  // Missing stack or empty selection: no list.
  FreeCrossDateResults(results);
  EXPECT_FALSE(RunCrossDateJob(nullptr, {0}, &f.references, {0}, results, op));
  EXPECT_FALSE(RunCrossDateJob(&f.samples, {}, &f.references, {0}, results, op));
  // Both failed runs leave results null, as it was after the free above.
  EXPECT_EQ(results, nullptr);
}

TEST_F(CrossDateJob, CheckDatesListsTheFiveShifts) {
  TFixture f(1, 1);
  TCrossDateOptions& o = Preferences().CrossDate;
  o.CrossDateMode = 1;
  // Check dates mode lists only its five fixed shifts, even with 50 positions allowed; sorting 6
  // keeps them in position order.
  o.ListedBestMatchPos = 50;
  o.ResultSorting = 6;
  TOperationResult op;
  ASSERT_TRUE(RunCrossDateJob(&f.samples, {0}, &f.references, {0}, results, op));
  const TCrossDateData& d = (*results)[0].CrossDateData;
  ASSERT_EQ(d.size(), 5u);
  // Shift k starts the sample at its header year 1821 plus k; even at ±10 it spans 1811 to 1890,
  // inside the references' 1801 to 2000, so the overlap stays 60.
  const int32_t shifts[] = {-10, -1, 0, 1, 10};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d[i].Position, shifts[i]);
    EXPECT_EQ(d[i].DateBegin, 1821 + shifts[i]);
    EXPECT_EQ(d[i].Overlap, 60);
  }
  // At shift 0 the sample lies on the years it was cut from, so the CDI is high; one year later it
  // is low.
  EXPECT_GT(d[2].CrossDateIndex, 500);
  EXPECT_LT(d[3].CrossDateIndex, 100);
  // Sorted by CDI the true dating comes first.
  o.ResultSorting = 0;
  FreeCrossDateResults(results);
  RunCrossDateJob(&f.samples, {0}, &f.references, {0}, results, op);
  EXPECT_EQ((*results)[0].CrossDateData[0].Position, 0);
  // The report prints neither overlap nor threshold lines in this mode.
  const auto& lines = op.Text1->Lines;
  for (const auto& l : lines) {
    EXPECT_EQ(l.find("Overlap="), std::string::npos);
    EXPECT_EQ(l.find("Threshold"), std::string::npos);
  }
  EXPECT_EQ(lines[2], "-> Check dates of sample and references:");
  EXPECT_EQ(lines[5], "-> List 5 results.");
}

TEST_F(CrossDateJob, DuplicateKeycodesAreSkippedWhenAsked) {
  TFixture f(2, 2);
  // Sample 1 is "S1"; the test expects this key to count as the same key code despite the
  // surrounding spaces and the lower case.
  SetKeyCode(f.references.DataSets[1], "  s1 ");
  TCrossDateOptions& o = Preferences().CrossDate;
  o.CrossDateNoDuplicates = true;
  TOperationResult op;
  // 2 samples by 2 references give 4 pairs; the one with a shared key code is dropped.
  ASSERT_TRUE(RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op));
  EXPECT_EQ(results->size(), 3u);  // S1 / REF1 skipped
  o.ResultGrouping = 2;
  FreeCrossDateResults(results);
  RunCrossDateJob(&f.samples, All(f.samples), &f.references, All(f.references), results, op);
  // Grouping by sample gives two groups; sample 1's group must hold no entry for the reference
  // sharing its key code.
  ASSERT_EQ(results->size(), 2u);
  for (const auto& v : (*results)[1].CrossDateData) EXPECT_NE(v.ReferenceSet, f.references.DataSets[1]);
}

TEST_F(CrossDateJob, DatingOutputControlsTheReport) {
  TFixture f(1, 1);
  TCrossDateOptions& o = Preferences().CrossDate;
  // A dating output of 1 gives no text report, but the result list is still built.
  o.DatingOutput = 1;
  TOperationResult op;
  ASSERT_TRUE(RunCrossDateJob(&f.samples, {0}, &f.references, {0}, results, op));
  EXPECT_FALSE(op.Text1);
  EXPECT_EQ(results->size(), 1u);
}

TEST_F(CrossDateJob, HeaderlessReportIsDelimitedColumnsOnly) {
  TFixture f(1, 1);
  TCrossDateOptions& o = Preferences().CrossDate;
  o.NoTextResultHeaders = true;
  // With headers off, the report holds one caption line and the two listed results, 3 lines in
  // all.
  o.ListedBestMatchPos = 2;
  o.OutputColumns = "0,1,x,16,17";
  // The expected lines show this delimiter setting as ';'.
  Preferences().FileFormat.MatrixDelimiter = 3;
  TOperationResult op;
  ASSERT_TRUE(RunCrossDateJob(&f.samples, {0}, &f.references, {0}, results, op));
  const auto& lines = op.Text1->Lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Sample;Ref.;Sample;CDI;DateL");  // the unreadable entry is column 0
  // The report is expected to print the CDI as its integer part.
  const int cdi = static_cast<int>((*results)[0].CrossDateData[0].CrossDateIndex);
  EXPECT_EQ(lines[1], "S0;REF0;S0;" + std::to_string(cdi) + ";1821");
}

TEST(CrossDateLines, ColumnAndShortFormats) {
  // A plain test, not the fixture, so the preferences are reset here.
  ResetPreferences();
  TCrossDateResultValue v;
  v.SampleHeader = "ABC";
  v.ReferenceHeader = "LONGKEYCODE";
  v.PositionLeft = -3;
  v.PositionRight = 57;
  v.Overlap = 57;
  v.Gleichlaeufigkeit = 66.5;
  v.GleichlaeufigkeitSignificanceLevel = 2;
  v.SampleSignatures = 12;
  v.ReferenceSignatures = 120;
  v.CrossCorrelation = -45.5;
  v.TValue = 3.25;
  v.TValueBailliePilcher = 100;
  v.TValueHollstein = 0.04;
  v.CrossDateIndex = 123;
  v.DateBegin = -12;
  v.DateEnd = 2001;
  EXPECT_EQ(FormatColumnHeaderLine(),
            "  Sample     Ref.  PosL  PosR   OVL Glk GSL _SG S_G SSG SSi RSi  %CC    TV  TVBP  TVH  "
            "  CDI  DateL  DateR ");
  // Glk 66.5 is printed as 66 with "**" for significance level 2, cross correlation -45.5 as -46,
  // and the t-values with one decimal: 3.25 as 3.2 and 0.04 as 0.0.
  EXPECT_EQ(FormatColumnResultLine(v),
            "ABC      LONGKEYCODE    -3    57    57  66 **    0   0   0  12 120  -46   3.2 100.0   "
            "0.0   123    -12   2001 ");
  EXPECT_EQ(FormatShortResultHeader(), "  Sample     Ref.   CDI  DateR ");
  EXPECT_EQ(FormatShortResultLine(v), "ABC      LONGKEYCODE   123   2001 ");
  // Key codes are padded to 8 characters, not 8 bytes of their UTF-8 text.
  v.SampleHeader = "G\u00d6T\u00dc1";
  v.ReferenceHeader = "\u00c4";
  EXPECT_EQ(FormatColumnResultLine(v, {0, 1, 16}), "G\u00d6T\u00dc1    \u00c4          123 ");
  EXPECT_EQ(FormatShortResultLine(v), "G\u00d6T\u00dc1    \u00c4          123   2001 ");
  // The math graph's list: the chosen measures after the two key codes.
  EXPECT_EQ(ResultListColumns("13,5,17,16,18"), (std::vector<int32_t>{0, 1, 13, 5, 17, 16, 18}));
  // Columns 0 and 1 are always placed first, so their repeats in the chosen list are dropped.
  EXPECT_EQ(ResultListColumns("16,1,0"), (std::vector<int32_t>{0, 1, 16}));
  // An empty choice gives CDI and DateR (16 and 18), the same columns as the short format, as the
  // next line checks.
  EXPECT_EQ(ResultListColumns(""), (std::vector<int32_t>{0, 1, 16, 18}));
  EXPECT_EQ(FormatColumnHeaderLine(ResultListColumns("")), FormatShortResultHeader());
  EXPECT_EQ(ParseOutputColumns(""), std::vector<int32_t>{});
  // Spaces around entries are accepted; 40 is not a column and is dropped.
  EXPECT_EQ(ParseOutputColumns("18, 2,40"), (std::vector<int32_t>{18, 2}));
  EXPECT_EQ(CrossDateColumnCaption(6), "Gleichlaeufigkeit significance level");
}
