// Readable failure output for series values in the format tests.
#pragma once

#include <ostream>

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

}  // namespace vesk
