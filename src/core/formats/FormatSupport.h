// Small helpers shared by the format readers and writers.
#pragma once

#include <string>
#include <string_view>

#include "settings/VESKOptions.h"

namespace vesk {

inline const TFileFormatOptions& FileFormatOptions() { return Preferences().FileFormat; }

// The first `n` characters (code points) of a UTF-8 text.
inline std::string utf8_prefix(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

}  // namespace vesk
