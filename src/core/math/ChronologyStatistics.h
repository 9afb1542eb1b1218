// The chronology statistics of the operation catalogue (1520 .. 1523): signal statistics for
// the whole period and in running windows, each series' correlation with the others, and the
// segment correlation listing. Each detrends the selected series itself and reports tables.
#pragma once

#include <string>
#include <vector>

#include "math/Detrending.h"
#include "math/SignalStatistics.h"
#include "math/VESKMathFunctions.h"

namespace vesk {

// The series as a site: each one's values in natural units (millimetres, index 1.0),
// detrended as asked, placed on the years of all of them; years without a value are NaN.
// Every series is its own tree. Warnings name the series whose curve fell back to the mean.
TSite SiteOfDataSets(const std::vector<PDataSet>& sets, const TDetrendParams& detrend,
                     std::vector<std::string>& warnings);

bool ChronologyStatisticsOperation(const TMathOperationArgs& args);

}  // namespace vesk
