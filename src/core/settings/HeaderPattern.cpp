/*
 * Reads and writes header patterns as Heidelberg-style text: the lines between a header marker and
 * an optional data marker, saved back as "HEADER:" plus the lines, encoded as Windows-1252 with CR
 * LF breaks.
 */
#include "settings/HeaderPattern.h"

#include "base/Text.h"
#include "base/TextFile.h"

namespace vesk {

std::vector<std::string> HeaderPatternFromLines(const std::vector<std::string>& lines) {
  std::vector<std::string> pattern;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    std::string l = lower(trim(lines[i]));
    if (starts_with(l, "header:") || starts_with(l, "[header]")) break;
  }
  // Starting at i + 1 skips the marker line itself. When no marker was found, i is already past
  // the end and the result is empty.
  for (++i; i < lines.size(); ++i) {
    std::string line = trim(lines[i]);
    std::string l = lower(line);
    if (starts_with(l, "data:") || starts_with(l, "[data]")) break;
    if (!line.empty()) pattern.push_back(line);
  }
  return pattern;
}

bool LoadHeaderPatternFile(const std::string& fileName, std::vector<std::string>& pattern) {
  auto lines = read_lines(fileName);
  if (!lines) return false;
  pattern = HeaderPatternFromLines(*lines);
  return true;
}

bool SaveHeaderPatternFile(const std::string& fileName, const std::vector<std::string>& pattern) {
  std::string text = "HEADER:\r\n";
  for (const auto& line : pattern) text += line + "\r\n";
  return write_file_atomic(fileName, utf8_to_cp1252(text));
}

}  // namespace vesk
