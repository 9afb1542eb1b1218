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

// Loads every file into the stack: in `format` when it is not 0, else by the file's
// extension, Heidelberg where the extension names no format. A file that gives no data set
// is named on stderr; the result is false when that happened.
bool CliLoadFiles(const std::vector<std::string>& files, int32_t format, TDataStack& stack);

}  // namespace vesk::cli
