// Catalogue operations whose modules are not part of the program yet: the mean curves,
// the statistics reports, the segment cross-date check and the external cross-dating
// program. Each module replaces its function here with the real one.
#include "math/VESKMathFunctions.h"

namespace vesk {

bool MeanCurveOperation(const TMathOperationArgs&) { return false; }
bool StatisticsOperation(const TMathOperationArgs&) { return false; }
bool SegmentCrossdateCheckOperation(const TMathOperationArgs&) { return false; }
bool ExternalCrossdateOperation(const TMathOperationArgs&) { return false; }

}  // namespace vesk
