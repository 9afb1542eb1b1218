// The chronology statistics on a large site, as a user runs them from the catalogue: ring
// widths in, detrending, the statistics, the table out. The site is generated: 600 series of
// 500-975 years between 1000 and 2000 (about 442,000 values), each a falling growth curve
// times a common climate signal and the tree's own noise, so that the correlations are
// those of a real site. Runs on 150 and 300 of them show how the cost grows with the series.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/ChronologyStatistics.h"
#include "math/VESKMathFunctions.h"
#include "model/VESKHeaderKeys.h"

namespace {

using namespace vesk;

constexpr int kSeries = 600;

struct TRandom {
  uint64_t State;
  explicit TRandom(uint64_t seed) : State(seed) {}
  double Uniform() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(State >> 11) / 9007199254740992.0;
  }
  double Normal() {  // Box-Muller
    const double u = std::max(Uniform(), 1e-300), v = Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }
};

struct TSiteStack {
  TDataStack stack;
  TSiteStack() {
    TRandom rnd(27);
    std::vector<double> climate(1001);
    double c = 0;
    for (double& x : climate) x = c = 0.5 * c + 0.25 * rnd.Normal();
    for (int s = 0; s < kSeries; ++s) {
      const int length = 500 + static_cast<int>(rnd.Uniform() * 476);
      const int begin = 1000 + static_cast<int>(rnd.Uniform() * (1001 - length));
      const double a = 150 + 150 * rnd.Uniform(), b = 0.003 + 0.01 * rnd.Uniform(), k = 40 + 40 * rnd.Uniform();
      auto ds = MakeDataSet();
      SetKeyCode(ds.get(), sformat("S%04d", s));
      SetDataFormat(ds.get(), dstTree);
      double noise = 0;
      for (int t = 0; t < length; ++t) {
        noise = 0.4 * noise + 0.2 * rnd.Normal();
        TDataValue v;
        v.Value = std::max<int64_t>(0, Round((a * std::exp(-b * t) + k) * std::exp(climate[static_cast<size_t>(begin - 1000 + t)] + noise)));
        v.Count = 1;
        ds->Data.push_back(v);
      }
      SetLengthAndDateBegin(ds->Header, length, begin);
      SetDated(ds->Header, true);
      stack.DataSets.Add(std::move(ds));
    }
  }
};

const TDataStack& Site() {
  static TSiteStack site;
  return site.stack;
}

// The first n series of the site as the operation's selection.
void RunOperation(benchmark::State& state, int32_t id) {
  TDataStack& stack = const_cast<TDataStack&>(Site());
  TIntegerArray selection;
  for (int32_t i = 0; i < state.range(0); ++i) selection.push_back(i);
  int64_t values = 0;
  for (int32_t i : selection) values += static_cast<int64_t>(stack.DataSets[static_cast<size_t>(i)]->Data.size());
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TVESKMathFunctionParams params = *FindMathFunction(id).Params;
  for (auto _ : state) {
    TOperationResult result;
    if (!RunMathOperation(id, &stack, selection, nullptr, {}, &params, result, nullptr, {}, nullptr, {}))
      state.SkipWithError("the operation gave no result");
    benchmark::DoNotOptimize(result.Table1);
  }
  state.counters["values"] = static_cast<double>(values);
  state.SetComplexityN(state.range(0));
}

void BM_SignalStatistics(benchmark::State& state) { RunOperation(state, 1520); }
void BM_RunningSignalStatistics(benchmark::State& state) { RunOperation(state, 1521); }
void BM_SeriesIntercorrelation(benchmark::State& state) { RunOperation(state, 1522); }
void BM_SegmentCorrelation(benchmark::State& state) { RunOperation(state, 1523); }

// The statistics alone on indices made once, as the peers time them.
void BM_SignalStatisticsOfIndices(benchmark::State& state) {
  std::vector<PDataSet> sets;
  for (PDataSet ds : Site().DataSets) sets.push_back(ds);
  std::vector<std::string> warnings;
  const TSite site = SiteOfDataSets(sets, TDetrendParams{}, warnings);
  TSignalOptions options;
  options.WindowLength = static_cast<int32_t>(state.range(0));
  options.WindowOverlap = options.WindowLength / 2;
  for (auto _ : state) {
    std::vector<TSignalStatistics> out;
    std::string error;
    SignalStatistics(site, options, out, error);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_SignalStatistics)->Arg(kSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningSignalStatistics)->Arg(kSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesIntercorrelation)->Arg(150)->Arg(300)->Arg(kSeries)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentCorrelation)->Arg(150)->Arg(300)->Arg(kSeries)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
// 0: the whole period; 50: windows of 50 years overlapping by 25.
BENCHMARK(BM_SignalStatisticsOfIndices)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
