// libFuzzer target over every reader of the format registry.
//
// The first input byte picks the registry entry, the second the file name the rest is stored
// under (some readers look at the extension); the reader's sets then go through the same
// format's writer. See README.md for building and running.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  if (format.Writer)
    for (vesk::PDataSet ds : stack.DataSets) {
      vesk::TStringTextWriter out;
      format.Writer(out, out, *ds, true, path, format.Number);
    }
  return 0;
}
