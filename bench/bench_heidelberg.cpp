// Reading a library of chronologies from one Heidelberg file: in one pass and in pieces on
// several threads, as `vesk crossdate -r library.fh` and the desktop program's reference
// stack read it.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

namespace {

constexpr int kChronologies = 2000;
constexpr int kYears = 500;

// 2000 chronologies of 500 years with sample depth and edge counts (about 25 MB), built once.
struct TLibrary {
  std::string text;
  TLibrary() {
    vesk::TStringTextWriter out;
    uint32_t seed = 4711;
    for (int c = 0; c < kChronologies; ++c) {
      auto ds = vesk::MakeDataSet();
      vesk::SetKeyCode(ds.get(), vesk::sformat("site%05d", c));
      vesk::SetDataFormat(ds.get(), vesk::dstChrono);
      for (int y = 0; y < kYears; ++y) {
        seed = seed * 1103515245u + 12345u;
        vesk::TDataValue v;
        v.Value = 100 + (seed >> 16) % 300;
        v.Count = 1 + y / 20;
        v.IncEdgeCount = v.Count / 2;
        v.DecEdgeCount = v.Count - v.IncEdgeCount;
        ds->Data.push_back(v);
      }
      vesk::SetLengthAndDateBegin(ds->Header, kYears, 1500);
      vesk::WriteHeidelbergHeader(out, *ds, false);
      vesk::WriteHeidelbergData(out, *ds, true, false);
    }
    text = out.Text();
  }
};

const std::string& Library() {
  static TLibrary library;
  return library.text;
}

void BM_HeidelbergLibraryRead(benchmark::State& state) {
  const std::string& text = Library();
  for (auto _ : state) {
    vesk::TDataSetList sets;
    const int32_t n = vesk::ReadHeidelbergText("library.fh", text, sets, static_cast<size_t>(state.range(0)));
    if (n != kChronologies) state.SkipWithError("wrong number of chronologies");
    benchmark::DoNotOptimize(n);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeidelbergLibraryRead)->ArgName("pieces")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
