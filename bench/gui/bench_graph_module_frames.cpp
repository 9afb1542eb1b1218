// The graph module as the user feels it: a rebuild as "Apply" and the layout buttons run it
// (statistics, pages, the page's curves) with the frame that follows, for the 34 series of a
// site, and one page turn with six bands a page. (Apply itself would also save the options file.)
#include <benchmark/benchmark.h>

#include <QPixmap>
#include <qcustomplot.h>

#include "formats/VESKFileFormats.h"
#include "graphs/VESKGraphModule.h"
#include "settings/VESKOptions.h"

namespace {

struct TGraphModuleBench {
  vesk::TDataStack stack;
  std::unique_ptr<vesk::gui::TfrmVESKGraphModule> form;
  explicit TGraphModuleBench(int type, const std::vector<std::string>& options = {}) {
    vesk::Preferences().GraphModule.Values = options;
    vesk::LoadFile(std::string(VESK_SHARED_DATA_DIR) + "/tucson/ca533.rwl", &stack,
                   vesk::FormatOfExtension("x.rwl"));
    form = std::make_unique<vesk::gui::TfrmVESKGraphModule>(std::vector<vesk::PDataStack>{&stack},
                                                            &stack, type, nullptr);
    form->resize(1000, 700);
    form->show();
  }
  void Frame() { benchmark::DoNotOptimize(form->Chart()->toPixmap(800, 600)); }
};

void BM_GraphModuleRebuildFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  TGraphModuleBench b(type);
  for (auto _ : state) {
    b.form->SetGraphType(type);
    b.Frame();
  }
}
BENCHMARK(BM_GraphModuleRebuildFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GraphModulePageTurn(benchmark::State& state) {
  TGraphModuleBench b(0, {"PageFixedNumber=1", "PageNumber=6"});
  for (auto _ : state) {
    b.form->SetPage(b.form->Page() % b.form->PageCount() + 1);
    b.Frame();
  }
}
BENCHMARK(BM_GraphModulePageTurn)->Unit(benchmark::kMillisecond);

}  // namespace
