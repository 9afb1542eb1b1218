// What the operations that detrend series share: the values of a data set in natural units,
// the spline's parameters and the one warning about series that could not be detrended as asked.
#pragma once

#include <string>
#include <vector>

#include "math/Detrending.h"
#include "model/VESKDataTypes.h"

namespace vesk {

// "DataType" "Index": values stored in thousandths of an index.
bool IsIndexSeries(const TDataSet& ds);

// How many stored units make one natural unit: millimetres for widths, index 1.0 for index
// series (stored in thousandths).
double StoredPerNatural(const TDataSet& ds);

// The values in natural units; a year without a value (Count 0) is NaN.
std::vector<double> NaturalValues(const TDataSet& ds);

// Checks the spline's stiffness and frequency response (a message when they cannot work) and
// puts them into p.
bool SplineParams(double stiffness, double frequency, TDetrendParams& p);

// One warning for every series whose curve is not the one asked for ("KEY: why").
void ReportFallbacks(const std::vector<std::string>& lines, size_t total);

}  // namespace vesk
