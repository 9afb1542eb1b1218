// Loading the files named on a command line into one stack, the way info, dump and convert
// share it.
#pragma once

#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk::cli {

// Format of a -f / -t argument (registry number or short name); 0 with an error printed when
// it names no format.
int32_t CliFormat(const std::string& argument, const char* option);

// The format a file is read in: `format` when it is not 0, else the one its content shows
// (named on stderr when the extension names another), else the one the file's extension
// names, else Heidelberg.
int32_t CliFileFormat(const std::string& file, int32_t format);

// Loads every file into the stack, each in its CliFileFormat. A file that gives no data set
// is named on stderr; the result is false when that happened. `origins`, when given, gets
// the file name of every data set added, in stack order (some readers leave Filename empty).
bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack,
                  std::vector<std::string>* origins = nullptr);

}  // namespace vesk::cli
