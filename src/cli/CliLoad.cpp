#include "CliLoad.h"

#include <cstdio>

#include "CliCommand.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"

namespace vesk::cli {

int32_t CliFormat(const std::string& argument, const char* option) {
  int32_t format = ParseFormatArgument(argument);
  if (format == 0) CliError(std::string("unknown format '") + argument + "' for " + option + " (see vesk formats)");
  return format;
}

bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack) {
  bool ok = true;
  for (const std::string& file : files) {
    int32_t f = format;
    if (f == 0) f = FormatOfExtension(file);
    if (f == 0) f = 1;
    if (LoadFile(file, &stack, f) > 0) continue;
    ok = false;
    if (!file_exists(file))
      std::fprintf(stderr, "vesk: %s: cannot read the file\n", file.c_str());
    else
      std::fprintf(stderr, "vesk: %s: no data sets found (read as %s)\n", file.c_str(), FindFileFormat(f)->Name);
  }
  return ok;
}

}  // namespace vesk::cli
