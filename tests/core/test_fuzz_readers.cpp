// Every reader of the registry gets mutated copies of the fixture and shared files: none may
// crash, hang or claim sets it did not add, and every set it adds must go through its own
// format's writer. Deterministic (fixed seed, fixed number of rounds), so a failure repeats;
// the libFuzzer target under fuzz/ runs the same harness for as long as one likes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct TSeed {
  std::string Name;   // the file name is kept: some readers look at the extension
  std::string Bytes;
};

std::vector<TSeed> CollectSeeds() {
  std::vector<TSeed> seeds;
  for (const std::string& root :
       {test::TestData(""), test::SharedData("catras"), test::SharedData("sheffield"),
        test::SharedData("tucson"), test::SharedData("vformat"), test::SharedData("windendro"),
        test::SharedData("tridas")}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());  // the same order on every machine
    for (const auto& p : files) {
      std::string bytes = test::ReadBytes(p.string());
      if (bytes.size() > 16384) bytes.resize(16384);  // keep the rounds quick
      seeds.push_back({p.filename().string(), bytes});
    }
  }
  return seeds;
}

const char* const kTokens[] = {
    "\r\n", "\n", "\r", " ", "\t", ";", ":", ",", ".", "-", "0", "-1", "-999", "99999",
    "2147483647", "-2147483648", "999999999999999999999", "1e308", "nan", "1.5", "0,5",
    "o      0", "RADIUS", "ENDE", "JAHR", "SCHEIBEN", "H\x99HEN", "* rayon **", "* lieu **",
    "DATA", "SAMPLE\t", ";File:", "D:", "LFD\t", "Measuring data:", "Time[years];Ringwidth[mm]",
    "\xE9\x80\x99", "<value value=\"", "</values>", "<!ENTITY e \"x\">", "&e;", "Length=", "DateEnd=",
    "KeyCode=", "HEADER:", "DATA:Tree", "\x1A", "\0"};

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<TSeed>& seeds) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < steps; ++k) {
    switch (rng() % 8) {
      case 0:  // flip bits of a byte
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // any byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng() & 0xFF);
        break;
      case 2: {  // insert a token the readers care about
        std::string t = kTokens[pick(std::size(kTokens))];
        if (t.empty()) t.assign(1, '\0');
        s.insert(pick(s.size() + 1), t);
        break;
      }
      case 3: {  // delete a run
        if (s.empty()) break;
        size_t at = pick(s.size());
        s.erase(at, 1 + pick(std::min<size_t>(64, s.size() - at)));
        break;
      }
      case 4: {  // repeat a run
        if (s.empty()) break;
        size_t at = pick(s.size());
        size_t len = 1 + pick(std::min<size_t>(256, s.size() - at));
        s.insert(pick(s.size() + 1), s.substr(at, len));
        break;
      }
      case 5:  // cut the file short
        s.resize(pick(s.size() + 1));
        break;
      case 6: {  // splice in a piece of another file
        const std::string& other = seeds[pick(seeds.size())].Bytes;
        if (other.empty()) break;
        size_t at = pick(other.size());
        s.insert(pick(s.size() + 1), other.substr(at, 1 + pick(std::min<size_t>(512, other.size() - at))));
        break;
      }
      case 7: {  // replace a digit by another
        for (int tries = 0; tries < 16 && !s.empty(); ++tries) {
          size_t at = pick(s.size());
          if (s[at] >= '0' && s[at] <= '9') {
            s[at] = static_cast<char>('0' + rng() % 10);
            break;
          }
        }
        break;
      }
    }
  }
  return s;
}

// The readers whose sets are checked for a Keycode field equal to the header's KeyCode
// entry. The Heidelberg reader can still give a set the field "unknown" without the entry
// (a file of value lines before any header section), so it is left out until that is mended.
bool KeepsKeycodeInHeader(int32_t format) {
  return format != 1;
}

}  // namespace

TEST(FuzzReaders, MutatedFilesNeitherCrashNorMislead) {
  const std::vector<TSeed> seeds = CollectSeeds();
  ASSERT_FALSE(seeds.empty());
  TScriptedDialog dialog;  // readers that complain do so here, never on the console
  TUserDialogScope scope(&dialog);
  test::TTempDir dir;
  std::mt19937 rng(20261212);
  const int kRounds = 30;  // mutations per seed file; each goes to every reader
  size_t inputs = 0, sets = 0;
  for (const TSeed& seed : seeds) {
    for (int round = 0; round <= kRounds; ++round) {
      // Round 0 is the file as it is.
      std::string bytes = round == 0 ? seed.Bytes : Mutate(seed.Bytes, rng, seeds);
      const std::string path = dir.Write(seed.Name, bytes);
      ++inputs;
      for (const TFileFormat& format : FileFormats()) {
        if (!format.Reader) continue;
        TDataStackPtr stack(NewDataStack());
        int32_t n = format.Reader(path, stack.get(), format.Number);
        ASSERT_EQ(n, stack->DataSets.Count())
            << format.Name << " on " << seed.Name << " round " << round;
        for (PDataSet ds : stack->DataSets) {
          ++sets;
          if (KeepsKeycodeInHeader(format.Number)) {
            ASSERT_EQ(ds->Keycode, GetHeaderValue(ds->Header, "KeyCode"))
                << format.Name << " on " << seed.Name << " round " << round;
          }
          if (format.Writer) {
            TStringTextWriter out;
            format.Writer(out, out, *ds, true, path, format.Number);
          }
        }
        dialog.Messages.clear();
      }
    }
  }
  EXPECT_GT(inputs, seeds.size());
  EXPECT_GT(sets, 0u);
}
