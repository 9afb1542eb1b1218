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

int32_t CliFileFormat(const std::string& file, int32_t format) {
  if (format != 0) return format;
  // Extensions are shared (.txt, .k, .m) or borrowed (Tucson files as .txt or .dat), so a
  // format the content shows beyond doubt comes first.
  const int32_t byExtension = FormatOfExtension(file);
  if (int32_t f = DetectFormat(file)) {
    if (f != byExtension)
      std::fprintf(stderr, "vesk: %s: read as %s (recognised by its content)\n", file.c_str(), FindFileFormat(f)->Name);
    return f;
  }
  return byExtension != 0 ? byExtension : 1;
}

bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack,
                  std::vector<std::string>* origins) {
  bool ok = true;
  for (const std::string& file : files) {
    const int32_t f = CliFileFormat(file, format);
    const int32_t added = LoadFile(file, &stack, f);
    if (origins) origins->resize(static_cast<size_t>(stack.DataSets.Count()), file);
    if (added > 0) continue;
    ok = false;
    if (!file_exists(file))
      std::fprintf(stderr, "vesk: %s: cannot read the file\n", file.c_str());
    else
      std::fprintf(stderr, "vesk: %s: no data sets found (read as %s)\n", file.c_str(), FindFileFormat(f)->Name);
  }
  return ok;
}

}  // namespace vesk::cli
