// Reading and writing a large ring-width file: series per second both ways.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

namespace {

// 5000 series of 300 years gives 1,500,000 values per file; the read check compares the returned
// count with kSeries.
constexpr int kSeries = 5000;
constexpr int kYears = 300;

// 5000 series of 300 years each, written once per run into a private folder.
struct TBigFile {
  std::string dir, path;
  vesk::TDataStack stack;
  TBigFile() {
    std::string tmpl = vesk::temp_directory() + "vesk-bench-XXXXXX";
    // If no private folder can be made, the file goes straight into /tmp.
    dir = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    path = dir + "/big.rwl";
    uint32_t seed = 12345;
    for (int s = 0; s < kSeries; ++s) {
      auto ds = vesk::MakeDataSet();
      vesk::SetKeyCode(ds.get(), vesk::sformat("S%07d", s));
      vesk::SetDataFormat(ds.get(), vesk::dstTree);
      for (int y = 0; y < kYears; ++y) {
        // A fixed seed gives the same file on every run; 20 + (seed >> 16) % 400 keeps each width
        // between 20 and 419.
        seed = seed * 1103515245u + 12345u;
        vesk::TDataValue v;
        v.Value = 20 + (seed >> 16) % 400;
        v.Count = 1;
        ds->Data.push_back(v);
      }
      // Start years cycle through 1500 to 1699, so the series are not all aligned.
      vesk::SetLengthAndDateBegin(ds->Header, kYears, 1500 + s % 200);
      stack.DataSets.Add(std::move(ds));
    }
    bool yes = true;
    // Written in format 2, the same format the read benchmark passes to ReadTucson.
    vesk::SaveGrouped(path, &stack, false, 2, yes);
  }
  ~TBigFile() {
    vesk::delete_file(path);
    ::rmdir(dir.c_str());
  }
};

TBigFile& BigFile() {
  // The static builds the file once, on first use, for both benchmarks; its destructor removes it
  // at program exit.
  static TBigFile file;
  return file;
}

void BM_TucsonRead(benchmark::State& state) {
  const std::string& path = BigFile().path;
  for (auto _ : state) {
    vesk::TDataStack stack;
    int32_t n = vesk::ReadTucson(path, &stack, 2);
    if (n != kSeries) state.SkipWithError("wrong number of series");
    benchmark::DoNotOptimize(n);
  }
  state.counters["series/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSeries, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TucsonRead)->Unit(benchmark::kMillisecond);

void BM_TucsonWrite(benchmark::State& state) {
  TBigFile& big = BigFile();
  // Writing goes to a second file in the same folder, so the file being read stays intact; it is
  // deleted after the loop, before the folder itself.
  const std::string out = big.dir + "/out.rwl";
  for (auto _ : state) {
    bool yes = true;
    benchmark::DoNotOptimize(vesk::SaveGrouped(out, &big.stack, false, 2, yes));
  }
  vesk::delete_file(out);
  // A rate counter divides iterations times 5000 by the elapsed time, giving series per second.
  state.counters["series/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSeries, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TucsonWrite)->Unit(benchmark::kMillisecond);

}  // namespace
