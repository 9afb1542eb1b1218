// The fast cross-date engine against the straightforward one: same groups, same entries in
// the same order, every measure the same to the last bit, the same report.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "base/Text.h"
#include "formats/VESKFileFormats.h"
#include "math/CrossDateEngine.h"
#include "math/CrossDateFast.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using namespace vesk::cdengine;

namespace {

// Deterministic generator, so every run rebuilds the same series and a failure repeats. Each step
// is a 64-bit multiply-add, and Next returns the state's top 31 bits. The seed is scaled before 1
// is added, so seed 0 still starts from a nonzero state.
struct TRandom {
  uint64_t State;
  explicit TRandom(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  // Both ends are included. For example, Between(-3, 3) takes Next() % 7, which is 0 to 6, and
  // adds -3.
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % (hi - lo + 1)); }
};

// Selects an engine for one block and restores the previous one in the destructor, so a failing
// ASSERT that returns early cannot leave the fast engine selected for later tests.
class TEngineScope {
 public:
  explicit TEngineScope(TCrossDateEngine e) : previous_(CrossDateEngine()) { SetCrossDateEngine(e); }
  ~TEngineScope() { SetCrossDateEngine(previous_); }

 private:
  TCrossDateEngine previous_;
};

// Doubles are compared by bit pattern: 0 and -0 differ, and any difference in the last bit shows
// up.
uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

// Every field, doubles by their bits.
std::string Describe(const TCrossDateResultValue& v) {
  // One line per entry, holding every field: pointers prove both engines refer to the same series
  // objects, and each double is printed as 16 hex digits. Comparing these strings checks exact
  // equality and prints a readable difference when they disagree.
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

// Each group opens with a line of its sample (s) and reference (r) key codes, followed by its
// entries in order, so grouping, membership and order are compared along with the values.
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

// Selects every set on both sides and runs the job under the given engine. Without results the
// output is empty. The report is built with the same fixed time for both engines, and the results
// are freed after describing them.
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
  // Count adds up the entries of all groups; tests total it to show the settings accepted enough
  // positions.
  for (const auto& g : *results) out.Count += g.CrossDateData.size();
  out.Report = BuildCrossDateReport(results, 1700000000)->Lines;
  FreeCrossDateResults(results);
  return out;
}

// A series of one of the three kinds; small value ranges give many equal slopes, flat
// stretches and equal measures, a large one correlations far from the thresholds.
void AddRandomSet(TDataStack& stack, const std::string& key, TDataSetFormat format, int32_t length,
                  int32_t begin, bool dated, int32_t valueRange, TRandom& rnd) {
  // Random walk: in about 7 of 10 years the value moves by up to valueRange / 3 + 1 either way,
  // never below 1, and is capped at 2 × valueRange when stored. With valueRange 6 the steps lie in
  // -3..3, which gives many equal slopes.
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
      // Non-tree sets get counts 1 to 12. Chronologies also get increasing and decreasing edge
      // counts, chosen so the two never add up to more than the count.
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
  // Four samples of 1 to 90 years starting 1850 to 1950, and three references of 40 to 160 years
  // starting 1840 to 1880. Each set is dated with odds of four in five, and its kind is drawn from
  // the three formats.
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

// Preferences are global, so they are reset before and after each test to keep option changes from
// leaking into other tests.
struct CrossDateEngines : ::testing::Test {
  void SetUp() override { ResetPreferences(); }
  void TearDown() override { ResetPreferences(); }
};

}  // namespace

// The O(n log n) ordering against the exchange passes themselves, on keys with many ties.
TEST(CrossDateRanking, OrderReproducesTheExchangePasses) {
  TRandom rnd(7);
  // The first 2000 rounds use at most 12 keys so small cases are covered densely; later rounds go
  // up to 300. Primary values come from 0..distinct (at most 7 values), secondary from 0..2, so
  // ties are common.
  for (int round = 0; round < 3000; ++round) {
    const size_t n = static_cast<size_t>(rnd.Between(0, round < 2000 ? 12 : 300));
    const int32_t distinct = rnd.Between(1, 6);
    std::vector<TRankKey> keys(n);
    for (TRankKey& k : keys) k = {static_cast<double>(rnd.Between(0, distinct)), static_cast<double>(rnd.Between(0, 2))};
    const int32_t sorting = rnd.Between(0, 6) == 0 ? 6 : rnd.Between(0, 1) * 3;  // with and without Secondary
    if (sorting == 3)
      for (TRankKey& k : keys) k.Secondary = 0;
    // kept is either n or drawn from 0 to n + 1, so a limit of zero and a limit above the number
    // of keys are both compared.
    const size_t kept = rnd.Between(0, 2) == 0 ? n : static_cast<size_t>(rnd.Between(0, static_cast<int32_t>(n) + 1));
    ASSERT_EQ(ExchangePassOrder(keys, kept, sorting), ExchangePassOrderByPasses(keys, kept, sorting))
        << "round " << round << " n " << n << " kept " << kept;
  }
}

// Every mode, grouping and sorting, AND and OR, on collections with many ties.
TEST_F(CrossDateEngines, SameResultsForEverySetting) {
  size_t compared = 0;
  // 2 seeds × 3 modes × 6 groupings × 7 sortings × 2 conditions give 504 runs per engine. Seed 1
  // uses values up to 12, full of ties; seed 2 uses a range of 400.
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
            // Each option is derived from the loop indices so that the combinations vary together.
            // For example, grouping 3 with sorting 2 gives 2 listed positions, a left overlap of
            // 5, a right overlap of 8, MinEachOverlap off, samples extracted from references, a
            // restricted date begin and signature mode 2.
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
            // The ASSERT stops at the first difference and prints the settings that produced it.
            ASSERT_EQ(fast.Entries, reference.Entries)
                << "seed " << seed << " mode " << mode << " grouping " << grouping << " sorting " << sorting
                << " conditions " << conditions;
            ASSERT_EQ(fast.Report, reference.Report);
            compared += reference.Count;
          }
  }
  EXPECT_GT(compared, 10000u);  // the settings do accept positions
}

// Samples cut from the references (exact copies, copies with a little noise, stretched
// values) among unrelated ones: the best positions reach the largest indices and t-values,
// many keys tie at the top, and the screens run close to their bounds.
TEST_F(CrossDateEngines, SameResultsForSamplesCutFromTheReferences) {
  // Three reference walks of 260 years from 1700, with steps of ±40 and values never below 5, one
  // per format.
  TRandom rnd(77);
  TDataStack samples, references;
  std::vector<std::vector<int32_t>> walks;
  const TDataSetFormat kinds[] = {dstChrono, dstTree, dstHalfChrono};
  for (int32_t r = 0; r < 3; ++r) {
    std::vector<int32_t> walk;
    int32_t x = 200;
    for (int32_t i = 0; i < 260; ++i) walk.push_back(x = std::max(5, x + rnd.Between(-40, 40)));
    walks.push_back(walk);
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), "R" + std::to_string(r));
    SetDataFormat(ds.get(), kinds[r]);
    for (int32_t v : walk) {
      TDataValue d = test::Val(v, kinds[r] == dstTree ? 1 : rnd.Between(4, 12));
      d.IncEdgeCount = rnd.Between(0, d.Count);
      d.DecEdgeCount = d.Count - d.IncEdgeCount;
      ds->Data.push_back(d);
    }
    SetLengthAndDateBegin(ds->Header, 260, 1700);
    SetDated(ds->Header, true);
    references.DataSets.Add(std::move(ds));
  }
  // Each sample is cut from walk k % 3 at a start of 0 to 120 and a length of 40 to 130, so start
  // plus length stays below 260. Its date begin is 1700 plus the start, which makes the true
  // position a dated one.
  for (int32_t k = 0; k < 9; ++k) {
    const std::vector<int32_t>& walk = walks[static_cast<size_t>(k % 3)];
    const int32_t from = rnd.Between(0, 120), length = rnd.Between(40, 130);
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), "C" + std::to_string(k));
    SetDataFormat(ds.get(), k % 4 == 3 ? dstChrono : dstTree);
    for (int32_t i = 0; i < length; ++i) {
      const int32_t v = walk[static_cast<size_t>(from + i)];
      // Samples 0 to 2 copy the walk exactly, 3 to 5 add noise of ±6, and 6 to 8 use 2v + 1.
      // Samples 3 and 7 are chronologies with a count of 6.
      TDataValue d = test::Val(k < 3 ? v : k < 6 ? v + rnd.Between(-6, 6) : 2 * v + 1, k % 4 == 3 ? 6 : 1);
      d.IncEdgeCount = rnd.Between(0, d.Count);
      d.DecEdgeCount = d.Count - d.IncEdgeCount;
      ds->Data.push_back(d);
    }
    SetLengthAndDateBegin(ds->Header, length, 1700 + from);
    SetDated(ds->Header, true);
    samples.DataSets.Add(std::move(ds));
  }
  size_t compared = 0;
  // 4 groupings × 7 sortings × 2 conditions × 2 listed counts give 112 runs per engine.
  for (int32_t grouping : {0, 2, 3, 4})
    for (int32_t sorting = 0; sorting <= 6; ++sorting)
      for (int32_t conditions = 0; conditions <= 1; ++conditions)
        for (int32_t listed : {1, 3}) {
          ResetPreferences();
          TCrossDateOptions& o = Preferences().CrossDate;
          o.ResultGrouping = grouping;
          o.ResultSorting = sorting;
          o.MatchConditions = conditions;
          o.ListedBestMatchPos = listed;
          o.MinLeftOverlap = o.MinRightOverlap = 20;
          o.MinDensity = 2;
          o.MinTValue = conditions == 0 ? 1.0 : 3.0;
          o.MinGleichlaeufigkeit = conditions == 0 ? 45 : 60;
          o.ExtractSampleFromReference = grouping == 3;
          const TJobOutput reference = RunWith(cdeReference, samples, references);
          const TJobOutput fast = RunWith(cdeFast, samples, references);
          ASSERT_EQ(fast.Entries, reference.Entries)
              << "grouping " << grouping << " sorting " << sorting << " conditions " << conditions << " listed " << listed;
          ASSERT_EQ(fast.Report, reference.Report);
          compared += reference.Count;
        }
  EXPECT_GT(compared, 500u);
}

// A reference that repeats one stretch, so that the same windows meet a sample at several
// positions: keys tie exactly with the kept ones (an index of 1000, t-values of equal bits,
// an index of 0 where the overlap is short), and every position is accepted.
TEST_F(CrossDateEngines, SameResultsWhereKeysTieWithTheKeptOnes) {
  // One period of 37 values is repeated 6 times to give 222 years, stored once as a tree series
  // and once as a chronology.
  TRandom rnd(5);
  std::vector<int32_t> period;
  int32_t x = 100;
  for (int32_t i = 0; i < 37; ++i) period.push_back(x = std::max(3, x + rnd.Between(-30, 30)));
  TDataStack samples, references;
  auto add = [&](TDataStack& stack, const std::string& key, TDataSetFormat format, const std::vector<int32_t>& values,
                 int32_t begin) {
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), key);
    SetDataFormat(ds.get(), format);
    for (int32_t v : values) {
      TDataValue d = test::Val(v, format == dstTree ? 1 : 5);
      d.IncEdgeCount = rnd.Between(0, 5);
      d.DecEdgeCount = 5 - d.IncEdgeCount;
      ds->Data.push_back(d);
    }
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), begin);
    SetDated(ds->Header, true);
    stack.DataSets.Add(std::move(ds));
  };
  std::vector<int32_t> repeated;
  for (int32_t r = 0; r < 6; ++r) repeated.insert(repeated.end(), period.begin(), period.end());
  add(references, "REP", dstTree, repeated, 1600);
  add(references, "REPC", dstChrono, repeated, 1600);
  // ONE is a single period and has 37 + 222 - 1 = 258 positions. LONG takes 85 years from offset 5
  // and has 306 positions. So listed counts of 290 exceed ONE's positions but not LONG's.
  add(samples, "ONE", dstTree, std::vector<int32_t>(period.begin(), period.end()), 1700);
  std::vector<int32_t> longer(repeated.begin() + 5, repeated.begin() + 90);
  add(samples, "LONG", dstTree, longer, 1700);
  std::vector<int32_t> noisy = longer;
  // NOISY is LONG with every value moved by up to 3, so its ties with the kept entries are near
  // rather than exact.
  for (int32_t& v : noisy) v += rnd.Between(-3, 3);
  add(samples, "NOISY", dstTree, noisy, 1700);
  size_t compared = 0;
  for (int32_t grouping : {0, 2})
    for (int32_t sorting : {0, 1, 3, 4, 5})
      for (int32_t listed : {2, 7, 60, 200, 245, 290})
        for (int32_t everything : {0, 1}) {
          ResetPreferences();
          TCrossDateOptions& o = Preferences().CrossDate;
          o.ResultGrouping = grouping;
          o.ResultSorting = sorting;
          o.ListedBestMatchPos = listed;
          o.MinLeftOverlap = o.MinRightOverlap = 3;
          o.MinDensity = 2;
          if (everything) o.MinGleichlaeufigkeit = 0;  // every position is accepted
          const TJobOutput reference = RunWith(cdeReference, samples, references);
          const TJobOutput fast = RunWith(cdeFast, samples, references);
          ASSERT_EQ(fast.Entries, reference.Entries)
              << "grouping " << grouping << " sorting " << sorting << " listed " << listed << " all " << everything;
          compared += reference.Count;
        }
  EXPECT_GT(compared, 1000u);
}

// Thresholds set to the very value a position reaches (its t-values, correlation, index and
// Glk, as the straightforward engine computes them): the position passes, in AND and in OR
// mode, however close the fast bounds lie to it.
TEST_F(CrossDateEngines, ThresholdsAtTheExactValueOfAPosition) {
  // A first run with the straightforward engine, in mode 2 with OR conditions and no Glk minimum,
  // collects real entries. Every 37th entry is then used as a threshold source.
  TCollection c = RandomCollection(11, 400);
  ResetPreferences();
  TCrossDateOptions& o = Preferences().CrossDate;
  o.CrossDateMode = 2;
  o.MinLeftOverlap = o.MinRightOverlap = 10;
  o.MatchConditions = 1;
  o.MinGleichlaeufigkeit = 0;
  PAllCrossDateResults all = nullptr;
  {
    TEngineScope scope(cdeReference);
    TIntegerArray si{0, 1, 2, 3}, ri{0, 1, 2};
    TOperationResult op;
    ASSERT_TRUE(RunCrossDateJob(&c.Samples, si, &c.References, ri, all, op));
  }
  std::vector<TCrossDateResultValue> picked;
  for (const TCrossDateResult& g : *all)
    for (size_t i = 0; i < g.CrossDateData.size(); i += 37) picked.push_back(g.CrossDateData[i]);
  FreeCrossDateResults(all);
  ASSERT_GT(picked.size(), 10u);
  size_t compared = 0;
  for (const TCrossDateResultValue& v : picked)
    for (int32_t measure = 0; measure < 5; ++measure)
      for (int32_t conditions : {0, 1}) {
        ResetPreferences();
        TCrossDateOptions& t = Preferences().CrossDate;
        t.MinLeftOverlap = t.MinRightOverlap = 10;
        t.MatchConditions = conditions;
        t.ListedBestMatchPos = 3;
        t.MinGleichlaeufigkeit = 0;
        t.MinSignatureGlk = t.MinSignatureSignatureGlk = 0;
        t.MinTValue = 0;
        t.MinCrossCorrelation = 0;
        t.MinValueDateIndex = 0;
        // In OR mode every other minimum is set beyond reach: 101 percent, a t-value of 101, a
        // correlation of 1.01 and an index of 1001.
        if (conditions == 1) {  // OR: only the measure under test may pass
          t.MinGleichlaeufigkeit = t.MinSignatureGlk = t.MinSignatureSignatureGlk = 101;
          t.MinTValue = 101;
          t.MinCrossCorrelation = 1.01;
          t.MinValueDateIndex = 1001;
        }
        switch (measure) {
          case 0: t.MinTValue = v.TValue; break;
          case 1: t.MinTValue = v.TValueBailliePilcher; break;
          case 2: t.MinTValue = v.TValueHollstein; break;
          // The option takes the entry's absolute correlation divided by 100, the same scale as
          // the unreachable 1.01 above.
          case 3: t.MinCrossCorrelation = std::fabs(v.CrossCorrelation) / 100; break;
          default: t.MinValueDateIndex = static_cast<int32_t>(v.CrossDateIndex); break;
        }
        // Measure 4 uses sorting 0, measure 3 uses sorting 2, and measures 0 to 2 use sortings 3
        // to 5.
        t.ResultSorting = measure == 4 ? 0 : measure == 3 ? 2 : measure + 3;
        const TJobOutput reference = RunWith(cdeReference, c.Samples, c.References);
        ASSERT_EQ(RunWith(cdeFast, c.Samples, c.References).Entries, reference.Entries)
            << "measure " << measure << " conditions " << conditions;
        compared += reference.Count;
      }
  EXPECT_GT(compared, 100u);
}

// A sample whose near copy (one flat year, one unit off) comes first along the reference and
// whose exact copy comes later: the exact copy's index of 1000 lies just above the 997 kept
// before it, which only the screen's largest possible base lets through. Both copies sit
// between flat stretches, so their Baillie-Pilcher and Hollstein windows equal the sample's.
TEST_F(CrossDateEngines, TheExactCopyAfterANearCopyIsFound) {
  TRandom rnd(101);
  // The copy is 3 flat years of 300, 154 walk values no lower than 20, and 3 more flat years: 160
  // in all. Year 80 is set one above year 79, and the near copy repeats year 79 there instead.
  const std::vector<int32_t> flat(5, 300);
  std::vector<int32_t> copy(3, 300);
  int32_t x = 300;
  for (int32_t i = 0; i < 154; ++i) copy.push_back(x = std::max(20, x + rnd.Between(-60, 60)));
  copy.insert(copy.end(), 3, 300);
  copy[80] = copy[79] + 1;
  std::vector<int32_t> near = copy;
  near[80] = near[79];
  // The reference is flat 5, near copy 160, flat 5, 40 random values, flat 5, exact copy 160, flat
  // 5: 380 years. The exact copy starts at index 215.
  std::vector<int32_t> reference;
  auto append = [&](const std::vector<int32_t>& part) { reference.insert(reference.end(), part.begin(), part.end()); };
  append(flat);
  append(near);
  append(flat);
  for (int32_t i = 0; i < 40; ++i) reference.push_back(rnd.Between(20, 600));
  append(flat);
  append(copy);
  append(flat);
  TDataStack samples, references;
  for (auto [stack, key, values] : {std::tuple{&samples, "COPY", &copy}, std::tuple{&references, "REF", &reference}}) {
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), key);
    SetDataFormat(ds.get(), dstTree);
    for (int32_t v : *values) ds->Data.push_back(test::Val(v));
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values->size()), 1500);
    SetDated(ds->Header, true);
    stack->DataSets.Add(std::move(ds));
  }
  for (int32_t listed : {1, 2}) {
    ResetPreferences();
    Preferences().CrossDate.ListedBestMatchPos = listed;
    const TJobOutput reference = RunWith(cdeReference, samples, references);
    ASSERT_GE(reference.Entries.size(), 2u);
    // Entries[0] is the group header line, so Entries[1] is the first ranked entry.
    EXPECT_NE(reference.Entries[1].find(" 408f400000000000 "), std::string::npos)  // an index of 1000 first
        << reference.Entries[1];
    EXPECT_EQ(RunWith(cdeFast, samples, references).Entries, reference.Entries) << listed;
  }
}

// A sample falling where its reference rises, except for its first years: every index is 0
// and the short overlaps at the reference's end, whose index base is below 0, carry the best
// Glk of all positions.
TEST_F(CrossDateEngines, ShortOverlapsWithANegativeBaseRankByTheirGlk) {
  TDataStack samples, references;
  auto add = [](TDataStack& stack, const char* key, const std::vector<int32_t>& values) {
    auto ds = MakeDataSet();
    SetKeyCode(ds.get(), key);
    SetDataFormat(ds.get(), dstTree);
    for (int32_t v : values) ds->Data.push_back(test::Val(v));
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), 1800);
    SetDated(ds->Header, true);
    stack.DataSets.Add(std::move(ds));
  };
  // Rising goes from 1000 to 1990 in steps of 10. Falling goes 500, 510, then drops by 3 a year
  // until it has 100 years, so only its first slope agrees with the reference.
  std::vector<int32_t> rising, falling{500, 510};
  for (int32_t i = 0; i < 100; ++i) rising.push_back(1000 + 10 * i);
  while (falling.size() < 100) falling.push_back(falling.back() - 3);
  add(samples, "FALL", falling);
  add(references, "RISE", rising);
  for (int32_t listed : {3, 10}) {
    ResetPreferences();
    TCrossDateOptions& o = Preferences().CrossDate;
    o.ListedBestMatchPos = listed;
    o.MinLeftOverlap = o.MinRightOverlap = 3;
    o.MinGleichlaeufigkeit = 0;  // every position is accepted
    const TJobOutput reference = RunWith(cdeReference, samples, references);
    // With every position accepted and more positions than listed, exactly the listed number of
    // entries must remain.
    ASSERT_EQ(reference.Count, static_cast<size_t>(listed));
    EXPECT_EQ(RunWith(cdeFast, samples, references).Entries, reference.Entries) << listed;
  }
}

// Series the fast arithmetic must leave to the straightforward one or treat specially:
// constant stretches, values <= 0 (Hollstein 0), a sample of one value, identical series
// (correlation 1) and values too large for exact sums.
TEST_F(CrossDateEngines, SameResultsForDegenerateSeries) {
  // Every value gets a count of 3, and every series starts in 1900.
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
  // The values stay between roughly 500 million and 1.5 billion, so products and sums of squares
  // far exceed 32-bit range.
  for (int i = 0; i < 80; ++i) big.push_back(int64_t{1500000000} - (i * 7919) % 1000003 * 1000);
  set(samples, "FLAT", std::vector<int64_t>(50, 7), dstTree);
  set(samples, "ONE", {42}, dstTree);
  set(samples, "NEG", {5, -3, 8, 0, 9, 2, 7, 1, 6, 4, 5, 3, 8, 2, 9, 1}, dstChrono);
  set(samples, "SAME", wave, dstTree);
  set(samples, "BIG", big, dstTree);
  set(references, "WAVE", wave, dstChrono);
  set(references, "BIG", big, dstHalfChrono);
  set(references, "STEP", {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2}, dstTree);
  // An overlap of 1 and a t-value minimum of 0 let even one-year overlaps and single-value samples
  // through to the measures.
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
  // The references hold the chronology's sets first and then the ring-width sets again; only the
  // first four in load order are kept, and the samples are cut to their first eight.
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
  // Each run adds --engine to the same arguments and must succeed. Lines containing DATE: are
  // blanked before comparing.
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
  // An unknown engine name fails with exit code 1 and names the engine, whatever the input files.
  test::TRunResult bad = test::RunVesk({"crossdate", "--engine", "quick", "-s", "a.fh", "-r", "b.fh"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("unknown engine 'quick'"), std::string::npos) << bad.Err;
}

// The run of positions the fast engine visits is exactly the set AllPositionsWindow accepts,
// for overlap minimums around the lengths (0, negative, equal, one more) and date limits
// around the ends.
TEST(CrossDateFastParts, PositionRunIsTheSetOfAcceptedWindows) {
  TRandom rnd(31);
  for (int round = 0; round < 20000; ++round) {
    TCrossDateOptions o;
    // Lengths run from 1 to 40 and r0 from -30 to 30. Overlap minimums run from -1 to 42, below
    // zero up to past both lengths. A date maximum may lie up to 2 below its minimum, so empty
    // date ranges are included.
    const int64_t ls = rnd.Between(1, 40), lr = rnd.Between(1, 40), r0 = rnd.Between(-30, 30);
    o.MinLeftOverlap = rnd.Between(-1, 42);
    o.MinRightOverlap = rnd.Between(-1, 42);
    o.MinEachOverlap = rnd.Between(0, 1) == 1;
    o.RestrictDateBegin = rnd.Between(0, 2) == 0;
    o.MinDateBegin = static_cast<int32_t>(r0) + rnd.Between(-45, 45);
    o.MaxDateBegin = o.MinDateBegin + rnd.Between(-2, 40);
    o.RestrictDateEnd = rnd.Between(0, 2) == 0;
    o.MinDateEnd = static_cast<int32_t>(r0) + rnd.Between(-45, 45);
    o.MaxDateEnd = o.MinDateEnd + rnd.Between(-2, 40);
    std::vector<int64_t> accepted, run;
    TPositionWindow w;
    // k runs over all ls + lr - 1 overlap positions. If AllPositionsRange returns false the run
    // stays empty, so false must mean that no position is accepted.
    for (int64_t k = 0; k < ls + lr - 1; ++k)
      if (AllPositionsWindow(k, ls, lr, r0, o, w)) accepted.push_back(k);
    int64_t first = 0, last = 0;
    if (AllPositionsRange(ls, lr, r0, o, first, last))
      for (int64_t k = first; k <= last; ++k) run.push_back(k);
    ASSERT_EQ(run, accepted) << "round " << round;
  }
}

namespace {

// A series of signs with long flat stretches; chronologies with counts that give signatures.
PDataSet SignSeries(TDataStack& stack, int32_t length, bool chrono, TRandom& rnd) {
  // In 2 of 3 years the value moves by -3 to 3, otherwise it stays put, which gives long flat
  // stretches. Chronology counts run from 0 to 8, and the edge counts always add up to the count.
  auto ds = MakeDataSet();
  SetDataFormat(ds.get(), chrono ? dstChrono : dstTree);
  int32_t x = 50;
  for (int32_t i = 0; i < length; ++i) {
    if (rnd.Between(0, 2) > 0) x += rnd.Between(-3, 3);
    TDataValue v = test::Val(x, chrono ? rnd.Between(0, 8) : 1);
    v.IncEdgeCount = rnd.Between(0, v.Count);
    v.DecEdgeCount = v.Count - v.IncEdgeCount;
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, length, 1000);
  // Returns the set as stored in the stack, which owns it.
  return stack.DataSets.Add(std::move(ds));
}

}  // namespace

// Slope and signature agreements counted over bit planes against the measures' own counting,
// for windows that start and end at every bit of a word on either side.
TEST(CrossDateFastParts, SignAgreementsOverBitPlanesAreTheMeasures) {
  TRandom rnd(64);
  TCrossDateOptions o;
  o.MinDensity = 1;
  o.MinChronoGlk = 50;
  TDataStack stack;
  for (int round = 0; round < 6; ++round) {
    PDataSet a = SignSeries(stack, rnd.Between(130, 200), round % 2 == 0, rnd);
    PDataSet b = SignSeries(stack, rnd.Between(130, 260), round % 3 != 0, rnd);
    const auto s = PrepareFastSample(a, o);
    const auto r = PrepareFastReference(b, nullptr, o);
    const TCrossDateSource& ss = s->Source;
    const TCrossDateSource& rs = r->Source;
    // Tree series have no signatures, so a zero series as long as the longer of the two stands in
    // the measures' place.
    const IntSeries noSignatures(std::max(ss.Values.size(), rs.Values.size()), 0);
    const IntSeries& sSig = ss.IsChrono ? ss.SignatureSlope : noSignatures;
    const IntSeries& rSig = rs.IsChrono ? rs.SignatureSlope : noSignatures;
    const int32_t ls = static_cast<int32_t>(ss.Values.size()), lr = static_cast<int32_t>(rs.Values.size());
    // Every start below 70 is tried, then every 7th (samples) or 5th (references). m takes 0, 1, a
    // third, half, most - 1 and most, so windows end at many bit positions.
    for (int32_t p = 0; p < ls; p += (p < 70 ? 1 : 7))
      for (int32_t q = 0; q < lr; q += (q < 70 ? 1 : 5)) {
        // most is the longest window that keeps p + m and q + m inside both series.
        const int32_t most = std::min(ls - 1 - p, lr - 1 - q);
        for (int32_t m : {0, 1, most / 3, most / 2, most - 1, most}) {
          if (m < 0 || m > most) continue;
          const TSignCounts c = CountSignWindows(*s, *r, p, q, m);
          // An equal slope counts fully and a half agreement counts half, over m, capped at 100;
          // an empty window gives 0. Slopes are passed from index p + 1 and q + 1. The bits must
          // match the measure exactly.
          const double glk = m == 0 ? 0 : std::min(100.0, (100.0 * c.Equal + 50.0 * c.Half) / m);
          ASSERT_EQ(Bits(glk), Bits(GlkPercent(ss.Slope, p + 1, rs.Slope, q + 1, m))) << p << " " << q << " " << m;
          int32_t agree = 0, counted = 0;
          // agree is overwritten by each call. Standard against signature, signature against
          // standard and signature against signature are each checked against their own count from
          // the bit planes.
          SignatureGlkPercent(ss.Slope, p + 1, rSig, q + 1, m, agree, counted);
          ASSERT_EQ(c.StandardSignature, agree) << p << " " << q << " " << m;
          SignatureGlkPercent(sSig, p + 1, rs.Slope, q + 1, m, agree, counted);
          ASSERT_EQ(c.SignatureStandard, agree) << p << " " << q << " " << m;
          SignatureGlkPercent(sSig, p + 1, rSig, q + 1, m, agree, counted);
          ASSERT_EQ(c.SignatureSignature, agree) << p << " " << q << " " << m;
        }
      }
  }
}

// Sums of products of two windows: 16-bit values up to the largest (the lanes take one
// chunk before widening), moderate ones, and 32-bit values; every length of a chunk's tail.
TEST(CrossDateFastParts, CrossProductsAreExact) {
  TRandom rnd(16);
  // 32767 is the largest 16-bit value, 300 is moderate, and 70000 needs 32 bits. Setting a[0] and
  // b[0] to the extremes guarantees both bounds occur.
  for (int32_t magnitude : {32767, 300, 70000}) {
    for (int round = 0; round < 4; ++round) {
      IntSeries a(rnd.Between(100, 300)), b(rnd.Between(100, 300));
      for (int32_t& x : a) x = rnd.Between(-magnitude, magnitude);
      for (int32_t& x : b) x = rnd.Between(-magnitude, magnitude);
      a[0] = magnitude;
      b[0] = -magnitude;
      TFastSeries fa, fb;
      fa.Build(a);
      fb.Build(b);
      // The 16-bit copy is built only when every value fits, so it must be empty exactly for
      // 70000.
      EXPECT_EQ(fa.Short.empty(), magnitude > 32767);
      // n runs from 0 to 70 so every tail length after a whole chunk is met. Starts are drawn so
      // that a window of n always fits.
      for (int32_t n = 0; n <= 70; ++n)
        for (int trial = 0; trial < 5; ++trial) {
          const int32_t pa = rnd.Between(0, static_cast<int32_t>(a.size()) - n);
          const int32_t pb = rnd.Between(0, static_cast<int32_t>(b.size()) - n);
          int64_t expected = 0;
          for (int32_t i = 0; i < n; ++i) expected += static_cast<int64_t>(a[pa + i]) * b[pb + i];
          ASSERT_EQ(FastCrossProduct(fa, a, pa, fb, b, pb, n), expected) << magnitude << " " << n;
          // Four at once, from up to 3 before b's first value to up to 3 behind its last.
          const int32_t from = rnd.Between(-3, static_cast<int32_t>(b.size()) - n);
          int64_t four[4];
          // The four sums start at from, from + 1, from + 2 and from + 3 in b. Years outside b add
          // nothing, which the loop below mirrors.
          FastCrossProducts4(fa, a, pa, fb, b, from, n, four);
          for (int32_t j = 0; j < 4; ++j) {
            int64_t sum = 0;
            for (int32_t i = 0; i < n; ++i)
              if (from + j + i >= 0 && from + j + i < static_cast<int32_t>(b.size()))
                sum += static_cast<int64_t>(a[pa + i]) * b[from + j + i];
            ASSERT_EQ(four[j], sum) << magnitude << " " << n << " " << from << " " << j;
          }
        }
    }
  }
}
