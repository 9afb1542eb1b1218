// The options every `vesk` command accepts: `--options FILE` (an options file loaded over the
// defaults instead of the remembered one) and any number of `--set Section.Key=Value`
// (single settings, applied after loading, with the key names and types of the options file).
//
// A command adds CommonValueOptions() to the value options of its TCliArgs and calls
// ApplyCommonOptions() after parsing, before it reads Preferences().
#pragma once

#include <string>
#include <vector>

#include "CliCommand.h"

namespace vesk::cli {

const std::vector<std::string>& CommonValueOptions();
// The command's own value options followed by the common ones.
std::vector<std::string> WithCommonOptions(std::vector<std::string> own);
// Loads the effective settings into Preferences(): defaults, then the options file, then every
// --set. False with a one-sentence `error` for a missing options file or a bad --set.
bool ApplyCommonOptions(const TCliArgs& args, std::string& error);
// The lines for a command's --help text.
extern const char* const kCommonOptionsHelp;

}  // namespace vesk::cli
