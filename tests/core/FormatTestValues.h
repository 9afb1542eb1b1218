// Helpers of the format tests: readable failure output for series values, written lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"

#include "model/VESKDataTypes.h"

namespace vesk {

inline void PrintTo(const TDataValue& v, std::ostream* os) {
  *os << "{" << v.Value << " n" << v.Count;
  if (v.IncEdgeCount || v.DecEdgeCount) *os << " +" << v.IncEdgeCount << " -" << v.DecEdgeCount;
  if (v.Earlywood || v.Latewood) *os << " e" << v.Earlywood << " l" << v.Latewood;
  if (!v.Flags.empty()) *os << " '" << v.Flags << "'";
  if (!v.Comment.empty()) *os << " \"" << v.Comment << "\"";
  *os << "}";
}

namespace test {

// The lines of written bytes (CR LF line ends), in UTF-8.
inline std::vector<std::string> WrittenLines(const std::string& bytes) {
  return split_text_lines(replace_all(cp1252_to_utf8(bytes), "\r\n", "\n"), false);
}

}  // namespace test

}  // namespace vesk
