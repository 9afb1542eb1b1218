// Small helpers shared by the format readers and writers.
#pragma once

#include <string>
#include <string_view>

#if __has_include("settings/VESKOptions.h")
#include "settings/VESKOptions.h"
#define VESK_HAVE_SETTINGS 1
#endif

namespace vesk {

#ifdef VESK_HAVE_SETTINGS
inline const TFileFormatOptions& FileFormatOptions() { return Preferences().FileFormat; }
#else
struct TFileFormatOptionsDefaults {
  bool HeidelbergAsDataBlock = true;
  bool HeidelbergVESKDOSCompatible = false;
  int Tucson100KeycodeWidth = 8;
  int Tucson100DateWidth = 4;
  int TucsonChronoKeycodeWidth = 6;
  int TucsonChronoDateWidth = 4;
  bool AccessSplitHeaderData = false;
};
inline const TFileFormatOptionsDefaults& FileFormatOptions() {
  static TFileFormatOptionsDefaults d;
  return d;
}
#endif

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
