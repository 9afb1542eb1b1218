// The values dplR 1.8.0 computed from two real sites, as the tests read them: tab-separated
// tables with one header line, NA for "no value".
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Text.h"
#include "math/SignalStatistics.h"

namespace vesk::test {

// Stands for the NA entries of the tables; every comparison goes through isnan.
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every line becomes a row, header included. A missing file gives no rows, because the read loop
// never runs.
inline std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of CR LF line ends so that the last column compares equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(split(line, '\t'));
  }
  return rows;
}

inline double Number(const std::string& text) { return text == "NA" ? kNaN : *parse_double(text); }

inline std::string PeerFile(const std::string& site, const std::string& file) {
  return test::SharedData("peer-reference/" + site + "/" + file);
}

// A site from a series/year/value table, series in the order of their first line.
inline TSite LoadSite(const std::string& path) {
  // Row 0 is the header and is skipped, as are rows with fewer than three columns.
  auto rows = ReadTsv(path);
  std::vector<std::string> names;
  std::map<std::string, std::map<int32_t, double>> values;
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() < 3) continue;
    const std::string& name = rows[r][0];
    if (!values.count(name)) names.push_back(name);
    const int32_t year = *parse_int32(rows[r][1]);
    const double v = Number(rows[r][2]);
    values[name][year] = v;
    // The site range covers only years with a value. NA years widen neither the site nor a series.
    if (!std::isnan(v)) {
      first = std::min(first, year);
      last = std::max(last, year);
    }
  }
  TSite site;
  site.FirstYear = first;
  site.Years = last - first + 1;
  for (size_t i = 0; i < names.size(); ++i) {
    TSiteSeries s;
    s.Name = names[i];
    s.Tree = static_cast<int32_t>(i);
    const auto& v = values[names[i]];
    int32_t a = INT32_MAX, b = INT32_MIN;
    for (const auto& [year, x] : v)
      if (!std::isnan(x)) {
        a = std::min(a, year);
        b = std::max(b, year);
      }
    // Each series runs from its first to its last non-NA year, and gaps inside it become NaN. For
    // example, site 1800 and values 1805–1810 give First 5 and 6 values.
    s.First = a - first;
    for (int32_t y = a; y <= b; ++y) s.Values.push_back(v.count(y) ? v.at(y) : kNaN);
    site.Series.push_back(std::move(s));
  }
  return site;
}

inline void ExpectNear(double expected, double actual, double tolerance, const std::string& what) {
  // An expected NA demands a NaN result, since EXPECT_NEAR never matches NaN.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " should be NA, is " << actual;
    return;
  }
  EXPECT_NEAR(expected, actual, tolerance) << what;
}

// p-values: relative 1e-6 where above 1e-12, else both tiny.
inline void ExpectPValue(double expected, double actual, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " should be NA, is " << actual;
  } else if (expected > 1e-12) {
    // For example, an expected 0.02 allows a difference of 2e-8.
    EXPECT_NEAR(expected, actual, expected * 1e-6) << what;
  } else {
    EXPECT_LE(actual, 1e-12) << what;
  }
}

}  // namespace vesk::test
