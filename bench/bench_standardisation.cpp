// Standardisation of a whole site: growth curves of every series, and the biweight standard and
// residual chronology. The generated site has the size of a large real one (600 series, about
// 440,000 rings); the smaller sites show that the cost grows linearly with the rings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>

#include "base/UserDialog.h"
#include "math/Detrending.h"
#include "math/VESKMathFunctions.h"
#include "model/VESKHeaderKeys.h"

namespace {

using namespace vesk;

// Ring widths in hundredths of a millimetre: a declining growth curve times a climate signal
// every tree shares and an autocorrelated noise of its own; lengths 450 to 1025 years, all
// ending within the last century.
struct TSite {
  std::vector<int32_t> FirstYear;
  std::vector<std::vector<double>> Widths;  // millimetres
  int64_t Rings = 0;
  explicit TSite(int32_t series) {
    std::mt19937_64 rnd(20261213);
    auto uniform = [&rnd](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rnd); };
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> climate(2000);
    double c = 0;
    for (auto& v : climate) v = c = 0.4 * c + 0.25 * normal(rnd);
    for (int32_t s = 0; s < series; ++s) {
      const int32_t n = static_cast<int32_t>(uniform(450, 1026));
      const int32_t last = 1900 + static_cast<int32_t>(uniform(0, 100));
      const double a = uniform(0.5, 2.5), b = uniform(0.005, 0.03), k = uniform(0.2, 0.6);
      std::vector<double> w(static_cast<size_t>(n));
      double e = 0;
      for (int32_t t = 0; t < n; ++t) {
        e = 0.5 * e + 0.15 * normal(rnd);
        const int32_t year = last - n + 1 + t;
        const double width = (a * std::exp(-b * t) + k) * std::exp(climate[static_cast<size_t>(year - 900)] + e);
        w[static_cast<size_t>(t)] = std::max(1.0, std::round(width * 100)) / 100;
      }
      FirstYear.push_back(last - n + 1);
      Widths.push_back(std::move(w));
      Rings += n;
    }
  }
};

const TSite& Site(int32_t series) {
  static std::map<int32_t, TSite> sites;
  auto it = sites.find(series);
  if (it == sites.end()) it = sites.emplace(series, TSite(series)).first;
  return it->second;
}

void Detrend(benchmark::State& state, TDetrendMethod method) {
  const TSite& site = Site(static_cast<int32_t>(state.range(0)));
  TDetrendParams p;
  p.Method = method;
  for (auto _ : state)
    for (const auto& w : site.Widths) benchmark::DoNotOptimize(DetrendSeries(w, p));
  state.SetItemsProcessed(state.iterations() * site.Rings);
  state.SetComplexityN(site.Rings);
  state.counters["rings"] = static_cast<double>(site.Rings);
}

void BM_DetrendSpline(benchmark::State& state) { Detrend(state, dtmSpline); }
void BM_DetrendModNegExp(benchmark::State& state) { Detrend(state, dtmModNegExp); }

// dplR's chron(rwi, biweight = TRUE, prewhiten = TRUE): from the spline indices, the biweight
// mean per year, every series prewhitened, and the biweight mean of those.
void BM_StandardAndResidualChronology(benchmark::State& state) {
  const TSite& site = Site(static_cast<int32_t>(state.range(0)));
  std::vector<TIndexSeries> indices;
  for (size_t s = 0; s < site.Widths.size(); ++s)
    indices.push_back({site.FirstYear[s], DetrendSeries(site.Widths[s], TDetrendParams{}).Index});
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeanChronology(indices, true));
    std::vector<TIndexSeries> white = indices;
    for (auto& s : white) s.Values = ArPrewhiten(s.Values);
    benchmark::DoNotOptimize(MeanChronology(white, true));
  }
  state.SetItemsProcessed(state.iterations() * site.Rings);
  state.SetComplexityN(site.Rings);
  state.counters["rings"] = static_cast<double>(site.Rings);
}

// The whole catalogue operation 1510 on a data stack: detrending by spline, both chronologies,
// and the result sets.
void BM_StandardChronologyOperation(benchmark::State& state) {
  const TSite& site = Site(static_cast<int32_t>(state.range(0)));
  TDataStack stack;
  TIntegerArray all;
  for (size_t s = 0; s < site.Widths.size(); ++s) {
    PDataSet ds = NewDataSet(&stack, nullptr);
    SetKeyCode(ds, "T" + std::to_string(s));
    for (double w : site.Widths[s]) {
      TDataValue v;
      v.Value = std::llround(w * 100);
      v.Count = 1;
      ds->Data.push_back(v);
    }
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()), site.FirstYear[s]);
    all.push_back(static_cast<int32_t>(s));
  }
  TVESKMathFunctionParams params = *FindMathFunction(1510).Params;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  for (auto _ : state) {
    TOperationResult result;
    benchmark::DoNotOptimize(RunMathOperation(1510, &stack, all, nullptr, {}, &params, result, nullptr, {}, nullptr, {}));
  }
  state.SetItemsProcessed(state.iterations() * site.Rings);
}

}  // namespace

BENCHMARK(BM_DetrendSpline)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DetrendModNegExp)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StandardAndResidualChronology)
    ->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StandardChronologyOperation)->Arg(600)->Unit(benchmark::kMillisecond);
