// Placeholder until this format family is written: reads and writes nothing.
#include "formats/FormatFamilies.h"

namespace vesk {

int32_t ReadHemmenhofen(const std::string&, PDataStack, int32_t) { return 0; }

bool WriteHemmenhofen(TTextWriter&, TTextWriter&, const TDataSet&, bool, const std::string&, int32_t) {
  return false;
}

}  // namespace vesk
