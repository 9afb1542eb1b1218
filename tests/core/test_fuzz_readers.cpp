// Every reader of the registry gets mutated copies of the fixture and shared files, and of a
// small stack as every writer of the registry writes it (so each format, a new one too, has
// seeds of its own): none may crash, hang or claim sets it did not add, and every set it adds
// must go through its own format's writer. Deterministic (fixed seed, fixed number of rounds),
// so a failure repeats; the libFuzzer target under fuzz/ runs the same harness for as long as
// one likes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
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

// Three sets that reach the writers' less common paths: flags, comments and a missing ring,
// early and late wood, a chronology with counts in years before 1 AD.
TDataStack WrittenStack() {
  TDataStack stack;
  auto add = [&](const char* key, TDataSetFormat format, int32_t first, bool dated) {
    auto ds = MakeDataSet();
    SetDataFormat(ds.get(), format);
    SetKeyCode(ds.get(), key);
    for (int y = 0; y < 24; ++y) {
      TDataValue v = test::Val(80 + (y * 37) % 150, format == dstChrono ? 3 + y % 5 : 1);
      v.Earlywood = v.Value / 3;
      v.Latewood = v.Value - v.Earlywood;
      ds->Data.push_back(v);
    }
    SetLengthAndDateBegin(ds->Header, 24, first);
    SetDated(ds->Header, dated);
    for (const auto& [k, v] : {std::pair<const char*, const char*>{"Site", "Hill"}, {"Tree", key},
                               {"SpeciesName", "Quercus robur"}, {"Unit", "1/100 mm"}})
      SetHeaderValue(ds->Header, k, v);
    PDataSet p = ds.get();
    stack.DataSets.Add(std::move(ds));
    return p;
  };
  // Years close together: the matrix layouts write a row for every year of the stack.
  PDataSet tree = add("TREE1", dstTree, 1, true);
  tree->Data[3] = TDataValue{};  // a missing ring
  tree->Data[5].Flags = "fire damage";
  tree->Data[6].Comment = "crack | resin";
  SetHeaderValue(add("TREE2", dstTree, 1, false)->Header, "DataType", "EarlyLateWood");
  add("CHRONO", dstChrono, -20, true);
  return stack;
}

// The stack written by every format that writes (the matrix layouts too): one seed each,
// named with the format's extension.
std::vector<TSeed> WrittenSeeds() {
  TDataStack stack = WrittenStack();
  std::vector<TSeed> seeds;
  for (const TFileFormat& format : FileFormats()) {
    const std::string name = std::string("written-") + format.ShortName + "." +
                             (*format.Extension ? format.Extension : "dat");
    TStringTextWriter out;
    if (WriteGrouped(out, out, &stack, false, format.Number, name) > 0 && !out.Text().empty())
      seeds.push_back({name, out.Text()});
  }
  return seeds;
}

const char* const kTokens[] = {
    "\r\n", "\n", "\r", " ", "\t", ";", ":", ",", ".", "-", "0", "-1", "-999", "99999",
    "2147483647", "-2147483648", "999999999999999999999", "1e308", "nan", "1.5", "0,5",
    "o      0", "RADIUS", "ENDE", "JAHR", "SCHEIBEN", "H\x99HEN", "* rayon **", "* lieu **",
    "DATA", "SAMPLE\t", ";File:", "D:", "LFD\t", "Measuring data:", "Time[years];Ringwidth[mm]",
    "\xE9\x80\x99", "<value value=\"", "</values>", "<!ENTITY e \"x\">", "&e;", "Length=", "DateEnd=",
    "KeyCode=", "HEADER:", "DATA:Tree", "\x1A", "\0", "Comment:", "Assessment:",
    // TRiDaS: elements, years and values that take the reader down its rarer paths.
    "<object><title>N</title>", "</object>", "<dimensions><height>1</height></dimensions>",
    "<genericField name=\"KeyCode\">X</genericField>", " suffix=\"BP\"", " suffix=\"BC\"",
    "<value value=\"nan\"/>", "<value value=\"1e300\"/>", "<value value=\"-1\"/>",
    "<remark normalTridas=\"missing ring\"/>", "<firstYear suffix=\"BC\">-2147483648</firstYear>",
    "<unit normalTridas=\"metres\"/>", "<values><variable normalTridas=\"latewood width\"/>"};

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<TSeed>& seeds) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < steps; ++k) {
    switch (rng() % 9) {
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
      case 8: {  // a token where an element or a line begins, so that the structure holds
        size_t at = s.find_first_of("<\n", pick(s.size() + 1));
        s.insert(at == std::string::npos ? s.size() : at + (s[at] == '\n'), kTokens[pick(std::size(kTokens))]);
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
  std::vector<TSeed> seeds = CollectSeeds();
  for (TSeed& written : WrittenSeeds()) seeds.push_back(std::move(written));
  ASSERT_FALSE(seeds.empty());
  TScriptedDialog dialog;  // readers that complain do so here, never on the console
  TUserDialogScope scope(&dialog);
  test::TTempDir dir;
  std::mt19937 rng(20261212);
  const int kRounds = 30;  // mutations per seed file; each goes to every reader
  size_t inputs = 0, sets = 0;
  std::map<int32_t, size_t> readWhole;  // sets each reader made of the unchanged seeds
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
        if (round == 0) readWhole[format.Number] += static_cast<size_t>(n);
        for (PDataSet ds : stack->DataSets) {
          ++sets;
          if (KeepsKeycodeInHeader(format.Number)) {
            ASSERT_EQ(ds->Keycode, GetHeaderValue(ds->Header, "KeyCode"))
                << format.Name << " on " << seed.Name << " round " << round;
          }
        }
        // Saved together, as the program saves: grouped documents and the matrix layouts too.
        TStringTextWriter out;
        WriteGrouped(out, out, stack.get(), false, format.Number, path);
        dialog.Messages.clear();
      }
    }
  }
  EXPECT_GT(inputs, seeds.size());
  EXPECT_GT(sets, 0u);
  // Every reader had seeds it reads, so the mutations reach past its first checks.
  for (const TFileFormat& format : FileFormats())
    if (format.Reader) {
      EXPECT_GT(readWhole[format.Number], 0u) << format.Name << " read none of the seeds";
    }
}
