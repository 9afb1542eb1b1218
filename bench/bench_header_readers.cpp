// Readers that make one header entry per line, field or column of the file: a T-Tools file
// with N comment and object lines, a TRiDaS object with N generic fields, a table row with N
// header columns, an XRAY header line of N items, a WINDENDRO path with N metadata columns.
// The time per file must grow with N, not with N² (the fitted complexity is printed as BigO;
// before the header builder these were 9 s for 50,000 T-Tools lines).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"

namespace {

// One generated file per size, in a private folder, removed at exit.
class TGeneratedFile {
 public:
  TGeneratedFile(const std::string& name, const std::string& bytes) {
    std::string tmpl = vesk::temp_directory() + "vesk-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    path_ = dir_ + "/" + name;
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TGeneratedFile() {
    vesk::delete_file(path_);
    ::rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_, path_;
};

std::string TToolsFile(int n) {
  std::string s = "Measuring / object data:\r\nID number: T1\r\nObject species: Quercus robur\r\n";
  for (int i = 0; i < n / 2; ++i) s += vesk::sformat("Field %d: value %d\r\n", i, i);
  s += "Comment:\r\n";
  for (int i = 0; i < n - n / 2; ++i) s += vesk::sformat("comment line %d\r\n", i);
  s += "Measuring data:\r\nTime [years];Ringwidth [mm]\r\n1900;1,5\r\n1901;1,25\r\n";
  return s;
}

std::string TridasFile(int n) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<project xmlns=\"http://www.tridas.org/1.2.2\"><title>P</title><object>"
      "<title>O</title>";
  for (int i = 0; i < n; ++i) s += vesk::sformat("<genericField name=\"field%d\" type=\"xs:string\">v</genericField>", i);
  s += "<element><title>E</title><sample><title>S</title><radius><title>R</title><measurementSeries>"
       "<title>M1</title><interpretation><firstYear suffix=\"AD\">1900</firstYear></interpretation><values>"
       "<variable normalTridas=\"ring width\"/><unit normalTridas=\"1/100th millimetres\"/><value value=\"5\"/>"
       "</values></measurementSeries></radius></sample></element></object></project>\n";
  return s;
}

std::string TableFile(int n) {
  std::string keys = "KEYCODE", row = "A";
  for (int i = 0; i < n; ++i) {
    keys += vesk::sformat("\tColumn%d", i);
    row += vesk::sformat("\tv%d", i);
  }
  return keys + "\r\n" + row + "\r\n";
}

// An XRAY header line of N name:value items; the file holds its five parallel series.
std::string XrayFile(int n) {
  std::string s = ";File:X1";
  for (int i = 0; i < n; ++i) s += vesk::sformat(",item%d:%d", i, i);
  return s + "\n1,D:10,2:20\n2,D:11,2:21\n";
}

// A WINDENDRO row file whose path has N metadata columns before its ring values.
std::string WindendroFile(int n) {
  std::string names = "TreeName\tPath identification\tSite identification\tYearLastRing\tRingCount\tDataType";
  std::string row = "T1\ta\tHOF\t2001\t2\tRINGWIDTH";
  for (int i = 0; i < n; ++i) {
    names += vesk::sformat("\tColumn%d", i);
    row += vesk::sformat("\tv%d", i);
  }
  return vesk::sformat("WINDENDRO\t3\tR\t%d\tP\r\n", n + 7) + names + "\r\n" + row + "\t1.5\t2.5\r\n";
}

void ReadGenerated(benchmark::State& state, const char* name, std::string (*make)(int), int32_t format,
                   int32_t expected = 1) {
  const int n = static_cast<int>(state.range(0));
  TGeneratedFile file(name, make(n));
  const vesk::TFileFormat* f = vesk::FindFileFormat(format);
  for (auto _ : state) {
    vesk::TDataStack stack;
    int32_t sets = f->Reader(file.Path(), &stack, format);
    if (sets != expected) state.SkipWithError("the generated file gave no set");
    benchmark::DoNotOptimize(sets);
  }
  state.SetComplexityN(n);
}

void BM_TToolsHeaderLines(benchmark::State& state) { ReadGenerated(state, "t.txt", TToolsFile, 26); }
void BM_TridasGenericFields(benchmark::State& state) { ReadGenerated(state, "t.xml", TridasFile, 24); }
void BM_TableHeaderColumns(benchmark::State& state) { ReadGenerated(state, "t.txt", TableFile, 23); }
void BM_XrayHeaderItems(benchmark::State& state) { ReadGenerated(state, "x.t", XrayFile, 17, 5); }
void BM_WindendroMetadataColumns(benchmark::State& state) { ReadGenerated(state, "w.pxb", WindendroFile, 22); }

}  // namespace

BENCHMARK(BM_TToolsHeaderLines)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TridasGenericFields)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TableHeaderColumns)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_XrayHeaderItems)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WindendroMetadataColumns)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
