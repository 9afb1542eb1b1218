// Drawing the paper graphs: a frame of the standard plot preview of a 619-year chronology and
// of the graph list of a 34-series site, and one scroll step of the graph list.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "formats/VESKFileFormats.h"
#include "graphs/VESKGraphs.h"
#include "graphs/VESKStandardPlotForm.h"
#include "settings/VESKOptions.h"

namespace {

std::string Shared(const std::string& rel) { return std::string(VESK_SHARED_DATA_DIR) + "/" + rel; }

void BM_StandardPlotPreviewFrame(benchmark::State& state) {
  vesk::TDataStack stack;
  vesk::LoadFile(Shared("tucson/Tucson1.crn"), &stack, vesk::FormatOfExtension("x.crn"));
  vesk::Preferences().StandardPlot.AbscissaDated = true;
  vesk::gui::TfrmVESKStandardPlotForm form(&stack);
  QImage frame(1000, 700, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    form.PaintPreview(painter, frame.size());
  }
}
BENCHMARK(BM_StandardPlotPreviewFrame)->Unit(benchmark::kMillisecond);

struct TGraphListBench {
  vesk::TDataStack stack;
  std::unique_ptr<vesk::gui::TfrmVESKGraphs> form;
  QImage frame{1000, 700, QImage::Format_RGB32};
  TGraphListBench() {
    vesk::LoadFile(Shared("tucson/ca533.rwl"), &stack, vesk::FormatOfExtension("x.rwl"));
    form = std::make_unique<vesk::gui::TfrmVESKGraphs>(&stack, nullptr, 0);
    form->resize(1000, 760);
    form->show();
    form->LayOut();
  }
  void Paint() {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    form->PaintArea(painter, frame.size());
  }
};

void BM_GraphListFrame(benchmark::State& state) {
  TGraphListBench b;
  for (auto _ : state) b.Paint();
}
BENCHMARK(BM_GraphListFrame)->Unit(benchmark::kMillisecond);

// Page Down and the frame that follows.
void BM_GraphListScrollStep(benchmark::State& state) {
  TGraphListBench b;
  QScrollBar* bar = b.form->ScrollBar;
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    b.Paint();
  }
}
BENCHMARK(BM_GraphListScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace
