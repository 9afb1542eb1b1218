// Loading the files named on a command line into one stack, the way info, dump and convert
// share it.
#pragma once

#include <functional>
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

// Reads the files like CliLoadFiles, on the processor's cores and a few files ahead, and hands
// each file's stack to `emit` in the order of the list; the stack is freed when emit returns,
// so a long list never holds more than a handful of files. A file that gives no data set is
// named on stderr in its turn; the result is false when that happened.
bool CliForEachFile(const std::vector<std::string>& files, int32_t format,
                    const std::function<void(const std::string& file, TDataStack& stack)>& emit);

}  // namespace vesk::cli
