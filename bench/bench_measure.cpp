// One border on a long series, as the measuring window does it for every switch press: the
// border becomes a ring, then the figures of the window are worked out again.
#include <benchmark/benchmark.h>

#include "measure/MeasurementSeries.h"
#include "model/VESKHeaderKeys.h"

static void BM_BorderAndFigures(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    vesk::TMeasurementSeries s;
    s.NewSeries({"KeyCode=BENCH", "DateEnd=2000"});
    double x = 0;
    for (int i = 0; i <= rings; ++i) s.AddBorder(x += 100 + i % 70);
    state.ResumeTiming();
    s.AddBorder(x + 150);
    benchmark::DoNotOptimize(s.NextBorder());
    benchmark::DoNotOptimize(s.LastBorder());
    benchmark::DoNotOptimize(s.LastWidths(40));
    benchmark::DoNotOptimize(s.RingAtPosition(x / 2));
    s.DeleteLastMeasurement();
  }
}
BENCHMARK(BM_BorderAndFigures)->Arg(100)->Arg(1000);
