// libFuzzer target over every reader of the format registry.
//
// The first input byte picks the registry entry, the second the file name the rest is stored
// under (some readers look at the extension); the reader's sets are then saved together in the
// same format. See README.md for building and running.
//
// With VESK_FUZZ_LIST=1 in the environment the target prints the registry entries and the file
// names it knows, one per line, and exits: make_corpus.sh builds its seeds from that list, so
// that a new registry entry gets seeds without the script being touched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"

namespace {

// Swallows every message: the Goettingen reader reports broken series through the dialog.
class TSilentDialog : public vesk::IUserDialog {
 public:
  void Error(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Information(const std::string&) override {}
  vesk::TDialogAnswer YesNo(const std::string&) override { return vesk::TDialogAnswer::No; }
  vesk::TDialogAnswer YesNoCancel(const std::string&) override { return vesk::TDialogAnswer::Cancel; }
  vesk::TDialogAnswer YesNoYesToAll(const std::string&) override { return vesk::TDialogAnswer::No; }
  vesk::TDialogAnswer OkCancel(const std::string&) override { return vesk::TDialogAnswer::Cancel; }
};

const char* const kNames[] = {"input", "input.fh", "input.rwl", "input.crn", "input.cat",
                              "input.k", "input.m", "input.s01", "input.txt", "input.1cm",
                              "input.dat", "input.!oj", "input.d", "input.t", "input.vol",
                              "input.pxb", "input."};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* list = std::getenv("VESK_FUZZ_LIST"); list && *list == '1') {
    const auto& formats = vesk::FileFormats();
    for (size_t i = 0; i < formats.size(); ++i)
      std::printf("format %zu %s %s\n", i, formats[i].ShortName, *formats[i].Extension ? formats[i].Extension : "-");
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) std::printf("name %zu %s\n", i, kNames[i]);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSilentDialog dialog;
  static vesk::TUserDialogScope scope(&dialog);
  static const std::string dir = vesk::temp_directory() + "vesk-fuzz-" + std::to_string(getpid()) + "/";
  static const bool made = (std::system(("mkdir -p '" + dir + "'").c_str()) == 0);
  if (!made || size < 2) return 0;

  const auto& formats = vesk::FileFormats();
  const vesk::TFileFormat& format = formats[data[0] % formats.size()];
  const std::string path = dir + kNames[data[1] % (sizeof kNames / sizeof kNames[0])];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);
  if (!format.Reader) return 0;

  vesk::TDataStack stack;
  int32_t n = format.Reader(path, &stack, format.Number);
  if (n != stack.DataSets.Count()) __builtin_trap();
  // All sets in one save, as the program writes them: the document of formats that group
  // (TRiDaS), the matrix layouts, every set through the writer.
  vesk::TStringTextWriter out;
  vesk::WriteGrouped(out, out, &stack, false, format.Number, path);
  return 0;
}
