// Throughput of the cross-date job: every measure at every position of every pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "math/VESKCofechaMath.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace {

using namespace vesk;

// Deterministic generator (64-bit LCG) so that every run sees the same collection.
struct TRandom {
  uint64_t State;
  explicit TRandom(uint64_t seed) : State(seed) {}
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % (hi - lo + 1)); }
};

// A ring-width-like random walk kept between 20 and 600.
std::vector<int32_t> Walk(TRandom& rnd, int32_t n) {
  std::vector<int32_t> v(n);
  int32_t x = rnd.Between(100, 300);
  for (int32_t i = 0; i < n; ++i) {
    x += rnd.Between(-40, 40);
    x = x < 20 ? 40 - x : (x > 600 ? 1200 - x : x);
    v[i] = x;
  }
  return v;
}

void AddSet(TDataStack& stack, const std::string& key, TDataSetFormat format,
            const std::vector<int32_t>& values, TRandom& rnd, int32_t begin) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  for (size_t i = 0; i < values.size(); ++i) {
    TDataValue v;
    v.Value = values[i];
    if (format == dstChrono) {
      v.Count = rnd.Between(3, 30);
      const int32_t up = i > 0 && values[i] > values[i - 1] ? rnd.Between(v.Count / 2, v.Count)
                                                            : rnd.Between(0, v.Count / 2);
      v.IncEdgeCount = up;
      v.DecEdgeCount = v.Count - up;
    } else {
      v.Count = 1;
    }
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), begin);
  SetDated(ds->Header, true);
  stack.DataSets.Add(std::move(ds));
}

struct TCollection {
  TDataStack Samples, References;
  TIntegerArray SampleIdx, ReferenceIdx;
  int64_t Positions = 0;  // positions evaluated per run (those meeting the minimum overlaps)
  TCollection(int32_t nSamples, int32_t nReferences) {
    TRandom rnd(20261212);
    for (int32_t r = 0; r < nReferences; ++r) {
      AddSet(References, "CHR" + std::to_string(r), dstChrono, Walk(rnd, 800), rnd, 1201);
      ReferenceIdx.push_back(r);
    }
    for (int32_t s = 0; s < nSamples; ++s) {
      const int32_t len = rnd.Between(150, 400);
      AddSet(Samples, "S" + std::to_string(s), dstTree, Walk(rnd, len), rnd, rnd.Between(1200, 1900));
      SampleIdx.push_back(s);
      // Positions k with at least 30 values overlapping at either end.
      Positions += static_cast<int64_t>(nReferences) * (len + 800 - 1 - 2 * 29);
    }
  }
};

// Arguments: samples, references, mode (0 "Find match" with 10 best positions, 2 "All
// results"), engine (0 reference, 1 fast). OR conditions: every measure at every position.
void BM_CrossDateJob(benchmark::State& state) {
  TCollection c(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  ResetPreferences();
  TCrossDateOptions& o = Preferences().CrossDate;
  o.CrossDateMode = static_cast<int32_t>(state.range(2));
  o.ListedBestMatchPos = 10;
  o.MatchConditions = 1;
  o.DatingOutput = 0;  // with the report
  SetCrossDateEngine(state.range(3) == 0 ? cdeReference : cdeFast);
  for (auto _ : state) {
    PAllCrossDateResults results = nullptr;
    TOperationResult op;
    RunCrossDateJob(&c.Samples, c.SampleIdx, &c.References, c.ReferenceIdx, results, op);
    benchmark::DoNotOptimize(results);
    FreeCrossDateResults(results);
  }
  state.counters["positions/s"] =
      benchmark::Counter(static_cast<double>(c.Positions) * state.iterations(), benchmark::Counter::kIsRate);
  SetCrossDateEngine(cdeFast);
  ResetPreferences();
}
// The reference runs once (seconds), the fast engine a few times.
BENCHMARK(BM_CrossDateJob)
    ->ArgNames({"samples", "refs", "mode", "fast"})
    ->Args({150, 20, 0, 0})
    ->Args({150, 20, 2, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_CrossDateJob)
    ->ArgNames({"samples", "refs", "mode", "fast"})
    ->Args({150, 20, 0, 1})
    ->Args({150, 20, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The ranking alone: "All results" of one group of 100,000 entries with many ties.
void BM_RankAllResults(benchmark::State& state) {
  TRandom rnd(5);
  TCrossDateResult group;
  for (int32_t i = 0; i < state.range(0); ++i) {
    TCrossDateResultValue v;
    v.CrossDateIndex = rnd.Between(0, 300);
    v.Gleichlaeufigkeit = rnd.Between(40, 80);
    v.Position = i;
    group.CrossDateData.push_back(v);
  }
  ResetPreferences();
  Preferences().CrossDate.CrossDateMode = 2;
  SetCrossDateEngine(state.range(1) == 0 ? cdeReference : cdeFast);
  for (auto _ : state) {
    TCrossDateResult g = group;
    SortAndLimitResults(g, false);
    benchmark::DoNotOptimize(g.CrossDateData.data());
  }
  SetCrossDateEngine(cdeFast);
  ResetPreferences();
}
BENCHMARK(BM_RankAllResults)->ArgNames({"entries", "fast"})->Args({100000, 0})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RankAllResults)->ArgNames({"entries", "fast"})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

// The segment check (operation 702) of a site of 600 series of 150-400 years against its
// chronology of 800 years, the sample taken out of the chronology for every series.
void BM_SegmentCheckSite(benchmark::State& state) {
  TRandom rnd(702);
  TDataStack site, chrono;
  std::vector<int32_t> master = Walk(rnd, 800);
  AddSet(chrono, "SITE", dstChrono, master, rnd, 1201);
  TIntegerArray siteIdx;
  for (int32_t s = 0; s < 600; ++s) {
    const int32_t len = rnd.Between(150, 400), start = rnd.Between(0, 800 - len);
    std::vector<int32_t> v(master.begin() + start, master.begin() + start + len);
    for (int32_t& x : v) x += rnd.Between(-30, 30);
    AddSet(site, "T" + std::to_string(s), dstTree, v, rnd, 1201 + start);
    siteIdx.push_back(s);
  }
  for (auto _ : state) {
    auto results = BuildSegmentCheck(site, siteIdx, chrono, {0}, TSegmentCheckParams{});
    benchmark::DoNotOptimize(results.get());
  }
}
BENCHMARK(BM_SegmentCheckSite)->Unit(benchmark::kMillisecond)->UseRealTime();
