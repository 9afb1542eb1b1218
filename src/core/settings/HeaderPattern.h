// The header pattern of new measurements kept as a Heidelberg header: "HEADER:" and one
// name=value line per key.
#pragma once

#include <string>
#include <vector>

namespace vesk {

// The pattern in the lines of a Heidelberg file: every trimmed non-empty line after the first
// line that starts with "header:" or "[header]" (any case) up to one that starts with "data:"
// or "[data]". Empty without a header marker.
std::vector<std::string> HeaderPatternFromLines(const std::vector<std::string>& lines);
// Reads the pattern of a file into `pattern`; false (pattern untouched) when it cannot be read.
bool LoadHeaderPatternFile(const std::string& fileName, std::vector<std::string>& pattern);
// Writes "HEADER:" and the lines, atomically; false when the file cannot be written.
bool SaveHeaderPatternFile(const std::string& fileName, const std::vector<std::string>& pattern);

}  // namespace vesk
