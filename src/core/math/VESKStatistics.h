// Statistics and correlation reports of the operation catalogue: the statistics tables, the
// autocorrelation table and function, running-window statistics, the correlation table,
// Kendall's coefficient of concordance, the cross-date function, the regression table and
// the one-line header listing.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "math/VESKMathFunctions.h"

namespace vesk {

// The report interval: years (dated) or positions counted from 1 (undated).
struct TReportInterval {
  bool Dated = true;
  int32_t OverlapMode = 0;  // 0 max range, 1 common interval, 2 set interval
  int32_t First = 0;
  int32_t Last = -1;
};

// Computes the interval over the sets with values; false when it is empty.
bool ComputeReportInterval(const std::vector<PDataSet>& sets, int32_t timeMode, int32_t overlapMode,
                           double setBegin, double setEnd, TReportInterval& interval);
// The two lines every report prints about its interval.
std::vector<std::string> ReportIntervalLines(const TReportInterval& interval);
// The part of a set inside the interval: index of the first value and number of values.
bool WindowInInterval(const TDataSet& ds, const TReportInterval& interval, int32_t& start, int32_t& count);

// Signature statistics of a chronology window (start, n) with minimum density D and the
// three signature levels in percent.
struct TChronoWindowStats {
  double MDEN = 0, GLK = 0, WGL = 0;
  int32_t HighInc = 0, HighDec = 0, MeanInc = 0, MeanDec = 0, LowInc = 0, LowDec = 0;
};
TChronoWindowStats ChronoWindowStats(const TDataValueArray& data, int32_t start, int32_t n, double minDensity,
                                     double low, double mean, double high);

// The clock the report headers print ("yyyy.mm.dd", "hh.nn."); tests install a fixed one.
void SetReportClock(std::function<std::tm()> clock);
std::string ReportDateText();
std::string ReportTimeText();

// The operations, by catalogue number; each fills args.Result and returns whether it
// produced its result.
bool StatisticsTableOperation(const TMathOperationArgs& args, bool chrono);     // 650, 651
bool AutocorrelationOperation(const TMathOperationArgs& args, bool asTable);    // 652, 653
bool RunningWindowOperation(const TMathOperationArgs& args);                    // 654
bool CorrelationTableOperation(const TMathOperationArgs& args);                 // 703
bool KendallOperation(const TMathOperationArgs& args);                          // 704
bool CrossDateFunctionOperation(const TMathOperationArgs& args);                // 705
bool RegressionTableOperation(const TMathOperationArgs& args);                  // 802
bool OneLineHeaderOperation(const TMathOperationArgs& args);                    // 1400

}  // namespace vesk
