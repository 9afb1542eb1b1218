// The series file formats: the registry and the file operations of a data stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/TextFile.h"
#include "model/VESKDataTypes.h"

namespace vesk {

// Reads every data set of a file into the stack; returns how many were added.
// Never throws; a file that cannot be read adds nothing.
using TFormatReader = int32_t (*)(const std::string& filename, PDataStack stack, int32_t format);
// Writes one data set. `headerOut` is the header file of the split table layout and the same
// writer as `out` otherwise; `first` is true for the first set written into a file;
// `filename` is the name of the file being written. False when the set could not be written.
using TFormatWriter = bool (*)(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds,
                               bool first, const std::string& filename, int32_t format);

struct TFileFormat {
  int32_t Number;
  const char* Name;        // shown in the dialogs
  const char* ShortName;   // used on the command line
  const char* Extension;   // default extension of saved files, "" for none
  const char* Patterns;    // comma-separated extension list of the dialog filter
  bool Load, SaveSeparate, SaveGrouped, Append;
  TFormatReader Reader;
  TFormatWriter Writer;    // null for the import-only formats and the matrix layouts
};

// The registry, in dialog order.
const std::vector<TFileFormat>& FileFormats();
const TFileFormat* FindFileFormat(int32_t number);
// Registry number from a number or a short name ("heidelberg", "5"); 0 when unknown.
int32_t ParseFormatArgument(const std::string& text);

}  // namespace vesk
