// Writes the generated collections the speed measurements of the README use:
//   vesk_corpus crossdate DIR   150 tree series of 150-400 years (samples.rwl) and 20
//                               chronologies of 800 years with member counts (chronos.fh)
//   vesk_corpus tucson DIR [N]  N ring-width files (default 9,367) of 10-40 series of
//                               100-450 years each, about 65 million values in all
// Every run writes the same files (fixed seeds).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "base/Text.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

namespace {

using namespace vesk;

struct TRandom {
  uint64_t State;
  explicit TRandom(uint64_t seed) : State(seed) {}
  // Takes the top 31 bits of the 64-bit state, so the result never exceeds 2^31 - 1.
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  // Inclusive at both ends: Between(-40, 40) yields one of 81 values.
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % (hi - lo + 1)); }
};

// A ring-width-like random walk kept between 20 and 600.
void Walk(TDataSet& ds, TRandom& rnd, int32_t n, bool chrono) {
  // previous holds the last value so that each year's edge counts can follow the direction of
  // change.
  int32_t x = rnd.Between(100, 300), previous = x;
  for (int32_t i = 0; i < n; ++i) {
    x += rnd.Between(-40, 40);
    // Reflects at the bounds: 15 becomes 25 and 610 becomes 590; with steps of at most 40 the
    // value stays within 20 to 600.
    x = x < 20 ? 40 - x : (x > 600 ? 1200 - x : x);
    TDataValue v;
    v.Value = x;
    v.Count = 1;
    if (chrono) {
      v.Count = rnd.Between(3, 30);
      // A rise puts between half and all members on the increasing edge, otherwise between none
      // and half; the first year always takes the second branch. DecEdgeCount takes the rest, so
      // the two always sum to Count.
      const int32_t up = i > 0 && x > previous ? rnd.Between(v.Count / 2, v.Count) : rnd.Between(0, v.Count / 2);
      v.IncEdgeCount = up;
      v.DecEdgeCount = v.Count - up;
    }
    previous = x;
    ds.Data.push_back(v);
  }
}

PDataSet AddSet(TDataStack& stack, const std::string& key, TDataSetFormat format, int32_t begin, int32_t n,
                TRandom& rnd) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), format);
  Walk(*ds, rnd, n, format == dstChrono);
  SetLengthAndDateBegin(ds->Header, n, begin);
  SetDated(ds->Header, true);
  return stack.DataSets.Add(std::move(ds));
}

bool Save(const std::string& path, TDataStack& stack, int32_t format) {
  bool yes = true;
  // Only a result above zero counts as success; otherwise the failure is reported on stderr.
  if (SaveGrouped(path, &stack, false, format, yes) > 0) return true;
  std::fprintf(stderr, "vesk_corpus: cannot write %s\n", path.c_str());
  return false;
}

int CrossDate(const std::string& dir) {
  TRandom rnd(20261212);
  TDataStack chronos, samples;
  for (int32_t r = 0; r < 20; ++r) AddSet(chronos, sformat("CHR%03d", r), dstChrono, 1201, 800, rnd);
  for (int32_t s = 0; s < 150; ++s)
    AddSet(samples, sformat("S%04d", s), dstTree, rnd.Between(1200, 1900), rnd.Between(150, 400), rnd);
  // Format 1 writes chronos.fh, format 2 samples.rwl; the && skips the second write if the first
  // fails, and 0 is returned only when both succeed.
  return Save(dir + "/chronos.fh", chronos, 1) && Save(dir + "/samples.rwl", samples, 2) ? 0 : 1;
}

int Tucson(const std::string& dir, int32_t files) {
  TRandom rnd(9367);
  int64_t values = 0;
  for (int32_t f = 0; f < files; ++f) {
    TDataStack stack;
    const int32_t series = rnd.Between(10, 40);
    for (int32_t s = 0; s < series; ++s) {
      const int32_t n = rnd.Between(100, 450);
      // Begin years run from 1500 to 2010 - n, so the last ring falls no later than 2009; for n =
      // 450 the begin lies between 1500 and 1560.
      AddSet(stack, sformat("T%04d%03d", f % 10000, s), dstTree, rnd.Between(1500, 1990 - n + 20), n, rnd);
      values += n;
    }
    // Stops at the first file that cannot be written and returns 1.
    if (!Save(sformat("%s/site%05d.rwl", dir.c_str(), f), stack, 2)) return 1;
  }
  std::printf("%d files, %lld values\n", files, static_cast<long long>(values));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vesk_corpus crossdate|tucson DIR [FILES]\n");
    return 1;
  }
  const std::string what = argv[1], dir = argv[2];
  ::mkdir(dir.c_str(), 0755);
  if (what == "crossdate") return CrossDate(dir);
  // A non-numeric count gives 0 from atoi, so no files are written.
  if (what == "tucson") return Tucson(dir, argc > 3 ? std::atoi(argv[3]) : 9367);
  std::fprintf(stderr, "vesk_corpus: unknown collection '%s'\n", what.c_str());
  return 1;
}
