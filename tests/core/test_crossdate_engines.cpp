// The fast cross-date engine against the straightforward one: same groups, same entries in
// the same order, every measure the same to the last bit, the same report.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/VESKFileFormats.h"
#include "math/CrossDateEngine.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using namespace vesk::cdengine;

namespace {

struct TRandom {
  uint64_t State;
  explicit TRandom(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % (hi - lo + 1)); }
};

class TEngineScope {
 public:
  explicit TEngineScope(TCrossDateEngine e) : previous_(CrossDateEngine()) { SetCrossDateEngine(e); }
  ~TEngineScope() { SetCrossDateEngine(previous_); }

 private:
  TCrossDateEngine previous_;
};

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

// Every field, doubles by their bits.
std::string Describe(const TCrossDateResultValue& v) {
  return sformat("%p %p %d %s %s %d %d %d %016llx %d %016llx %016llx %016llx %d %d %016llx %016llx %016llx %016llx %016llx %d %d",
                 static_cast<const void*>(v.SampleSet), static_cast<const void*>(v.ReferenceSet), v.Position,
                 v.SampleHeader.c_str(), v.ReferenceHeader.c_str(), v.PositionLeft, v.PositionRight, v.Overlap,
                 static_cast<unsigned long long>(Bits(v.Gleichlaeufigkeit)), v.GleichlaeufigkeitSignificanceLevel,
                 static_cast<unsigned long long>(Bits(v.StandardSignatureGlk)),
                 static_cast<unsigned long long>(Bits(v.SignatureStandardGlk)),
                 static_cast<unsigned long long>(Bits(v.SignatureSignatureGlk)), v.SampleSignatures,
                 v.ReferenceSignatures, static_cast<unsigned long long>(Bits(v.CrossCorrelation)),
                 static_cast<unsigned long long>(Bits(v.TValue)),
                 static_cast<unsigned long long>(Bits(v.TValueBailliePilcher)),
                 static_cast<unsigned long long>(Bits(v.TValueHollstein)),
                 static_cast<unsigned long long>(Bits(v.CrossDateIndex)), v.DateBegin, v.DateEnd);
}

std::vector<std::string> Describe(const TAllCrossDateResults& all) {
  std::vector<std::string> out;
  for (const TCrossDateResult& g : all) {
    std::string head = "group";
    for (PDataSet s : g.SampleSets) head += " s" + GetKeyCode(s);
    for (PDataSet r : g.ReferenceSets) head += " r" + GetKeyCode(r);
    out.push_back(head);
    for (const TCrossDateResultValue& v : g.CrossDateData) out.push_back(Describe(v));
  }
  return out;
}

struct TJobOutput {
  std::vector<std::string> Entries, Report;
  size_t Count = 0;
};

TJobOutput RunWith(TCrossDateEngine engine, TDataStack& samples, TDataStack& references) {
  TEngineScope scope(engine);
  TIntegerArray si, ri;
  for (int32_t i = 0; i < samples.DataSets.Count(); ++i) si.push_back(i);
  for (int32_t i = 0; i < references.DataSets.Count(); ++i) ri.push_back(i);
  PAllCrossDateResults results = nullptr;
  TOperationResult op;
  EXPECT_TRUE(RunCrossDateJob(&samples, si, &references, ri, results, op));
  TJobOutput out;
  if (!results) return out;
  out.Entries = Describe(*results);
  for (const auto& g : *results) out.Count += g.CrossDateData.size();
  out.Report = BuildCrossDateReport(results, 1700000000)->Lines;
  FreeCrossDateResults(results);
  return out;
}

// A series of one of the three kinds; small value ranges give many equal slopes, flat
// stretches and equal measures, a large one correlations far from the thresholds.
void AddRandomSet(TDataStack& stack, const std::string& key, TDataSetFormat format, int32_t length,
                  int32_t begin, bool dated, int32_t valueRange, TRandom& rnd) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  int32_t x = rnd.Between(1, valueRange);
  for (int32_t i = 0; i < length; ++i) {
    TDataValue v;
    if (rnd.Between(0, 9) < 7) x = std::max(1, x + rnd.Between(-valueRange / 3 - 1, valueRange / 3 + 1));
    v.Value = std::min(x, valueRange * 2);
    if (format == dstTree) {
      v.Count = 1;
    } else {
      v.Count = rnd.Between(1, 12);
      if (format == dstChrono) {
        v.IncEdgeCount = rnd.Between(0, v.Count);
        v.DecEdgeCount = rnd.Between(0, v.Count - v.IncEdgeCount);
      }
    }
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, length, begin);
  SetDated(ds->Header, dated);
  stack.DataSets.Add(std::move(ds));
}

struct TCollection {
  TDataStack Samples, References;
};

// Samples and references of every kind, some undated, some with the same key code.
TCollection RandomCollection(uint64_t seed, int32_t valueRange) {
  TRandom rnd(seed);
  TCollection c;
  const TDataSetFormat kinds[] = {dstTree, dstHalfChrono, dstChrono};
  for (int32_t i = 0; i < 4; ++i)
    AddRandomSet(c.Samples, "S" + std::to_string(i), kinds[rnd.Between(0, 2)], rnd.Between(1, 90),
                 rnd.Between(1850, 1950), rnd.Between(0, 4) > 0, valueRange, rnd);
  for (int32_t i = 0; i < 3; ++i)
    AddRandomSet(c.References, i == 2 ? "s1" : "R" + std::to_string(i), kinds[rnd.Between(0, 2)],
                 rnd.Between(40, 160), 1840 + rnd.Between(0, 40), rnd.Between(0, 4) > 0, valueRange, rnd);
  return c;
}

struct CrossDateEngines : ::testing::Test {
  void SetUp() override { ResetPreferences(); }
  void TearDown() override { ResetPreferences(); }
};

}  // namespace

// The O(n log n) ordering against the exchange passes themselves, on keys with many ties.
TEST(CrossDateRanking, OrderReproducesTheExchangePasses) {
  TRandom rnd(7);
  for (int round = 0; round < 3000; ++round) {
    const size_t n = static_cast<size_t>(rnd.Between(0, round < 2000 ? 12 : 300));
    const int32_t distinct = rnd.Between(1, 6);
    std::vector<TRankKey> keys(n);
    for (TRankKey& k : keys) k = {static_cast<double>(rnd.Between(0, distinct)), static_cast<double>(rnd.Between(0, 2))};
    const int32_t sorting = rnd.Between(0, 6) == 0 ? 6 : rnd.Between(0, 1) * 3;  // with and without Secondary
    if (sorting == 3)
      for (TRankKey& k : keys) k.Secondary = 0;
    const size_t kept = rnd.Between(0, 2) == 0 ? n : static_cast<size_t>(rnd.Between(0, static_cast<int32_t>(n) + 1));
    ASSERT_EQ(ExchangePassOrder(keys, kept, sorting), ExchangePassOrderByPasses(keys, kept, sorting))
        << "round " << round << " n " << n << " kept " << kept;
  }
}

// Every mode, grouping and sorting, AND and OR, on collections with many ties.
TEST_F(CrossDateEngines, SameResultsForEverySetting) {
  size_t compared = 0;
  for (uint64_t seed = 1; seed <= 2; ++seed) {
    TCollection c = RandomCollection(seed, seed == 2 ? 400 : 6);
    for (int32_t mode = 0; mode <= 2; ++mode)
      for (int32_t grouping = 0; grouping <= 5; ++grouping)
        for (int32_t sorting = 0; sorting <= 6; ++sorting)
          for (int32_t conditions = 0; conditions <= 1; ++conditions) {
            ResetPreferences();
            TCrossDateOptions& o = Preferences().CrossDate;
            o.CrossDateMode = mode;
            o.ResultGrouping = grouping;
            o.ResultSorting = sorting;
            o.MatchConditions = conditions;
            o.ListedBestMatchPos = 1 + (grouping + sorting) % 4;
            o.MinLeftOverlap = o.MinRightOverlap = 3 + sorting;
            o.MinEachOverlap = (grouping % 2) == 0;
            o.MinRightOverlap += grouping;
            o.MinDensity = 2;
            o.MinSignaturesSGlk = 2;
            o.CrossDateNoDuplicates = grouping == 1;
            o.ExtractSampleFromReference = sorting % 2 == 0;
            o.MinTValue = conditions == 0 ? 0.5 : 2.0;
            o.MinCrossCorrelation = conditions == 0 ? 0.1 : 0.4;
            o.MinGleichlaeufigkeit = conditions == 0 ? 40 : 62.5;
            o.MinValueDateIndex = conditions == 0 ? 1 : 15;
            o.RestrictDateBegin = grouping == 3;
            o.MinDateBegin = 1800;
            o.MaxDateBegin = 1900;
            o.RestrictDateEnd = grouping == 4;
            o.MinDateEnd = 1900;
            o.MaxDateEnd = 1990;
            Preferences().Chrono.ChronoSignatureMode = sorting % 3;
            const TJobOutput reference = RunWith(cdeReference, c.Samples, c.References);
            const TJobOutput fast = RunWith(cdeFast, c.Samples, c.References);
            ASSERT_EQ(fast.Entries, reference.Entries)
                << "seed " << seed << " mode " << mode << " grouping " << grouping << " sorting " << sorting
                << " conditions " << conditions;
            ASSERT_EQ(fast.Report, reference.Report);
            compared += reference.Count;
          }
  }
  EXPECT_GT(compared, 10000u);  // the settings do accept positions
}

// Series the fast arithmetic must leave to the straightforward one or treat specially:
// constant stretches, values <= 0 (Hollstein 0), a sample of one value, identical series
// (correlation 1) and values too large for exact sums.
TEST_F(CrossDateEngines, SameResultsForDegenerateSeries) {
  auto set = [](TDataStack& stack, const std::string& key, std::vector<int64_t> values, TDataSetFormat f) {
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), key);
    SetDataFormat(ds.get(), f);
    for (int64_t x : values) ds->Data.push_back(test::Val(x, 3));
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), 1900);
    SetDated(ds->Header, true);
    stack.DataSets.Add(std::move(ds));
  };
  TDataStack samples, references;
  std::vector<int64_t> wave, big;
  for (int i = 0; i < 80; ++i) wave.push_back(100 + (i * 37) % 23 - (i % 5) * 4);
  for (int i = 0; i < 80; ++i) big.push_back(int64_t{1500000000} - (i * 7919) % 1000003 * 1000);
  set(samples, "FLAT", std::vector<int64_t>(50, 7), dstTree);
  set(samples, "ONE", {42}, dstTree);
  set(samples, "NEG", {5, -3, 8, 0, 9, 2, 7, 1, 6, 4, 5, 3, 8, 2, 9, 1}, dstChrono);
  set(samples, "SAME", wave, dstTree);
  set(samples, "BIG", big, dstTree);
  set(references, "WAVE", wave, dstChrono);
  set(references, "BIG", big, dstHalfChrono);
  set(references, "STEP", {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2}, dstTree);
  for (int32_t sorting : {0, 2, 3}) {
    for (int32_t conditions : {0, 1}) {
      ResetPreferences();
      TCrossDateOptions& o = Preferences().CrossDate;
      o.CrossDateMode = 2;
      o.ResultSorting = sorting;
      o.MatchConditions = conditions;
      o.MinLeftOverlap = o.MinRightOverlap = 1;
      o.MinTValue = 0;
      const TJobOutput reference = RunWith(cdeReference, samples, references);
      EXPECT_EQ(RunWith(cdeFast, samples, references).Entries, reference.Entries) << sorting << conditions;
    }
  }
}

// The real series of the shared collection against each other.
TEST_F(CrossDateEngines, SameResultsForRealSeries) {
  TDataStack samples, references;
  ASSERT_GT(LoadFile(test::SharedData("tucson/ca533.rwl"), &samples, 2), 0);
  ASSERT_GT(LoadFile(test::SharedData("tucson/Tucson1.crn"), &references, 3), 0);
  LoadFile(test::SharedData("tucson/ca533.rwl"), &references, 2);
  while (samples.DataSets.Count() > 8) samples.DataSets.Delete(static_cast<size_t>(samples.DataSets.Count() - 1));
  while (references.DataSets.Count() > 4) references.DataSets.Delete(static_cast<size_t>(references.DataSets.Count() - 1));
  for (int32_t mode : {0, 2}) {
    ResetPreferences();
    TCrossDateOptions& o = Preferences().CrossDate;
    o.CrossDateMode = mode;
    o.ListedBestMatchPos = 10;
    o.ResultGrouping = mode == 0 ? 2 : 0;
    const TJobOutput reference = RunWith(cdeReference, samples, references);
    const TJobOutput fast = RunWith(cdeFast, samples, references);
    EXPECT_GE(reference.Count, 80u);
    EXPECT_EQ(fast.Entries, reference.Entries) << mode;
    EXPECT_EQ(fast.Report, reference.Report) << mode;
  }
}

// The command line's --engine: both engines print the same report; a wrong name is refused.
TEST(CrossDateEngineOption, CommandLineReportsAgree) {
  const std::vector<std::string> common{"crossdate", "-s", test::SharedData("tucson/co021.rwl"), "-r",
                                        test::SharedData("tucson/Tucson1.crn"), "--set",
                                        "Crossdate.ListedBestMatchPositions=10", "--set",
                                        "Crossdate.ResultGrouping=4"};
  auto run = [&](const std::string& engine) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--engine", engine});
    test::TRunResult r = test::RunVesk(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> lines = split_text_lines(r.Out, false);
    for (std::string& l : lines)
      if (l.find("DATE:") != std::string::npos) l.clear();  // the clock may tick between the runs
    return lines;
  };
  const std::vector<std::string> reference = run("reference");
  EXPECT_GT(reference.size(), 20u);
  EXPECT_EQ(run("fast"), reference);
  test::TRunResult bad = test::RunVesk({"crossdate", "--engine", "quick", "-s", "a.fh", "-r", "b.fh"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("unknown engine 'quick'"), std::string::npos) << bad.Err;
}
