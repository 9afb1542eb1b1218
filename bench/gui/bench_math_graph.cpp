// One step of dating in the math graph: the selected sample moves one year against its
// reference among 200 visible curves of 500 rings each. Measured from the key to the finished
// frame: new cross-dating measures, the dating line, and the chart drawn into its offscreen
// buffer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <qcustomplot.h>

#include "graphs/VESKMathGraph.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace {

using namespace vesk;

void fill(PDataStack stack, const std::string& key, int32_t begin, int32_t n, uint32_t seed) {
  PDataSet ds = NewDataSet(stack, nullptr);
  SetKeyCode(ds, key);
  SetDataFormat(ds, dstTree);
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    TDataValue v;
    v.Value = 50 + static_cast<int64_t>((seed >> 16) % 300);
    v.Count = 1;
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, n, begin);
  SetDated(ds->Header, true);
}

void BM_MathGraphMoveOneYear(benchmark::State& state) {
  ResetPreferences();
  TDataStack samples, references;
  for (int i = 0; i < 199; ++i) fill(&samples, "S" + std::to_string(i), 1400 + (i % 50) * 3, 500, 17u + i);
  fill(&references, "REF", 1350, 700, 5u);
  TIntegerArray s, r = {0};
  for (int i = 0; i < 199; ++i) s.push_back(i);
  auto* graph = new gui::TfrmMathGraph(nullptr, gfSampleReference, &samples, s, &references, r, nullptr, nullptr);
  graph->resize(1280, 800);
  graph->show();
  // The dating pair is shown; every other curve stays visible as well.
  for (TGraphData& c : graph->Model().Graph) c.Visible = true;
  graph->Redraw();
  QCustomPlot* chart = graph->Chart();
  chart->replot(QCustomPlot::rpImmediateRefresh);
  int direction = 1;
  for (auto _ : state) {
    graph->HandleKey(direction > 0 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
    benchmark::DoNotOptimize(graph->DatingLine());
    QCoreApplication::processEvents();  // a queued full replot, when the axes moved
    benchmark::DoNotOptimize(chart->grab());  // the frame as the screen gets it
    direction = -direction;
  }
  if (graph->DatingLine().isEmpty()) state.SkipWithError("no dating line");
  delete graph;
}
BENCHMARK(BM_MathGraphMoveOneYear)->Unit(benchmark::kMillisecond);

// The parts of the step alone: the key with its measures and line (no drawing), and a
// full redraw of the chart.
void BM_MathGraphParts(benchmark::State& state) {
  ResetPreferences();
  TDataStack samples, references;
  for (int i = 0; i < 199; ++i) fill(&samples, "S" + std::to_string(i), 1400 + (i % 50) * 3, 500, 17u + i);
  fill(&references, "REF", 1350, 700, 5u);
  TIntegerArray s, r = {0};
  for (int i = 0; i < 199; ++i) s.push_back(i);
  auto* graph = new gui::TfrmMathGraph(nullptr, gfSampleReference, &samples, s, &references, r, nullptr, nullptr);
  graph->resize(1280, 800);
  graph->show();
  for (TGraphData& c : graph->Model().Graph) c.Visible = true;
  graph->Redraw();
  QCustomPlot* chart = graph->Chart();
  int direction = 1;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      graph->HandleKey(direction > 0 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
      benchmark::DoNotOptimize(graph->DatingLine());
      direction = -direction;
    } else {
      chart->replot(QCustomPlot::rpImmediateRefresh);
    }
  }
  delete graph;
}
BENCHMARK(BM_MathGraphParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
