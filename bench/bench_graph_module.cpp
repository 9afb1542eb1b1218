// The arithmetic behind one page of the graph module: statistics of a stack and the points of
// its curves with the colour split at the mean, as a rebuild after "Apply" runs them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphs/GraphModuleLayout.h"
#include "model/VESKHeaderKeys.h"

static std::vector<std::unique_ptr<vesk::TDataSet>> make_stack(int series, int years) {
  std::vector<std::unique_ptr<vesk::TDataSet>> stack;
  for (int s = 0; s < series; ++s) {
    auto ds = vesk::MakeDataSet();
    for (int i = 0; i < years; ++i) {
      vesk::TDataValue v;
      v.Value = 50 + (i * 37 + s * 11) % 300;
      v.Count = 1;
      ds->Data.push_back(v);
    }
    vesk::SetLengthAndDateBegin(ds->Header, years, 1500 + s);
    stack.push_back(std::move(ds));
  }
  return stack;
}

static void BM_GraphModulePagePoints(benchmark::State& state) {
  auto stack = make_stack(static_cast<int>(state.range(0)), 500);
  std::vector<const vesk::TDataSet*> sets;
  for (const auto& ds : stack) sets.push_back(ds.get());
  for (auto _ : state) {
    vesk::TDataSetPropertiesArray stats = vesk::StackProperties(sets);
    size_t points = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
      std::vector<double> values;
      for (const auto& v : sets[i]->Data) values.push_back(static_cast<double>(v.Value));
      points += vesk::LineGraphPoints(values, 1500, true, stats.DataSet[i].MeanValue).size();
      points += vesk::BarGraphPoints(values, 1500, true, stats.DataSet[i].MeanValue).size();
    }
    benchmark::DoNotOptimize(points);
  }
}
BENCHMARK(BM_GraphModulePagePoints)->Arg(10)->Arg(100);
