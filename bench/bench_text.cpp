// Throughput of the text layer every reader and writer goes through.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Text.h"
#include "base/TextFile.h"

// Builds a header-like text of N lines; each line is a KeyCode entry with a running number,
// escaped bytes, two trailing spaces and a CR LF ending.
static std::string make_file_text(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i) s += "KeyCode=ABC" + std::to_string(i) + "\xE4\xF6\xFC  \r\n";
  return s;
}

static void BM_SplitLines(benchmark::State& state) {
  // The text is converted to UTF-8 once, outside the loop, so only the line split is timed.
  std::string text = vesk::cp1252_to_utf8(make_file_text(static_cast<size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(vesk::split_text_lines(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitLines)->Arg(10000);

static void BM_CodePageRoundTrip(benchmark::State& state) {
  std::string bytes = make_file_text(10000);
  // Each iteration converts in both directions, and the byte rate counts only the input size.
  for (auto _ : state) benchmark::DoNotOptimize(vesk::utf8_to_cp1252(vesk::cp1252_to_utf8(bytes)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CodePageRoundTrip);
