/*
 * Converts between numbers, day-number dates and text using one process-wide TLocaleFormat. Dates
 * pass through a day count from 1970-01-01 (days_from_civil and civil_from_days), shifted by
 * kEpochOffset into TDateTime's count, with the time of day as the fraction. Every formatter and
 * parser reads the separators at call time, so SetLocaleFormat affects all later calls.
 */
#include "settings/LocaleFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/Text.h"

namespace vesk {

namespace {

// Function-local static, built with the default separators on first use; SetLocaleFormat assigns
// over it.
TLocaleFormat& format_instance() {
  static TLocaleFormat f;
  return f;
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years start in March so a leap day falls at the year's end; 1970-01-01 gives y=1969, doy=306,
  // doe=135080, and 584388+135080-719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const int64_t kEpochOffset = 25569;  // 1970-01-01 as a day number from 1899-12-30

// February 29 needs a Gregorian leap year: 1900-02-29 fails (divisible by 100, not 400),
// 2000-02-29 passes.
bool valid_date(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Splits "a<sep>b<sep>c" into three non-negative numbers.
bool three_numbers(std::string_view text, char sep, int& a, int& b, int& c) {
  auto parts = split(trim(text), sep);
  if (parts.size() != 3) return false;
  int* out[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    // Digits only, so signs, inner blanks and empty parts ("-1:00:00", "2024--05") are refused and
    // every accepted number is non-negative.
    if (parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos) return false;
    auto v = parse_int32(parts[i]);
    if (!v) return false;
    *out[i] = *v;
  }
  return true;
}

}  // namespace

const TLocaleFormat& LocaleFormat() { return format_instance(); }
void SetLocaleFormat(const TLocaleFormat& format) { format_instance() = format; }

std::string FormatLocaleFloat(double value) {
  char buf[64];
  // General format at 15 digits drops trailing zeros, so 0.1+0.2 prints "0.3"; if conversion fails
  // the text is "0".
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s = ec == std::errc() ? std::string(buf, ptr) : std::string("0");
  char sep = LocaleFormat().DecimalSeparator;
  if (sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}

std::optional<double> ParseLocaleFloat(std::string_view text) {
  std::string s = trim(text);
  char sep = LocaleFormat().DecimalSeparator;
  // With a comma separator "1.5" is refused rather than misread, and "1,5" becomes "1.5" for
  // parse_double.
  if (sep != '.') {
    if (s.find('.') != std::string::npos) return std::nullopt;
    for (char& c : s)
      if (c == sep) c = '.';
  }
  auto v = parse_double(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  double days = static_cast<double>(days_from_civil(year, month, day) + kEpochOffset);
  // 12:00:00 on 1970-01-01 gives 25569 + 43200/86400 = 25569.5.
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second) {
  // Round to the second first so that 23:59:59.9999 does not print as 23:59:59 of the wrong day.
  int64_t total = static_cast<int64_t>(std::llround(value * 86400.0));
  // Floor division: -0.25 gives total -21600, days -1, secs 64800, i.e. 18:00:00 on 1899-12-29.
  int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  int64_t secs = total - days * 86400;
  civil_from_days(days - kEpochOffset, year, month, day);
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
}

std::string FormatLocaleDate(TDateTime value) {
  int y, m, d, h, n, s;
  DecodeDateTime(value, y, m, d, h, n, s);
  char sep = LocaleFormat().DateSeparator;
  return sformat("%04d%c%02d%c%02d", y, sep, m, sep, d);
}

std::string FormatLocaleTime(TDateTime value) {
  int y, m, d, h, n, s;
  DecodeDateTime(value, y, m, d, h, n, s);
  char sep = LocaleFormat().TimeSeparator;
  return sformat("%02d%c%02d%c%02d", h, sep, n, sep, s);
}

std::string FormatLocaleDateTime(TDateTime value) {
  return FormatLocaleDate(value) + " " + FormatLocaleTime(value);
}

std::optional<TDateTime> ParseLocaleDate(std::string_view text) {
  int y, m, d;
  if (!three_numbers(text, LocaleFormat().DateSeparator, y, m, d) || !valid_date(y, m, d))
    return std::nullopt;
  return EncodeDateTime(y, m, d);
}

std::optional<TDateTime> ParseLocaleTime(std::string_view text) {
  int h, n, s;
  if (!three_numbers(text, LocaleFormat().TimeSeparator, h, n, s) || h > 23 || n > 59 || s > 59)
    return std::nullopt;
  // 12:00:00 gives 0.5; the result has no date part.
  return (h * 3600 + n * 60 + s) / 86400.0;
}

std::optional<TDateTime> ParseLocaleDateTime(std::string_view text) {
  std::string t = trim(text);
  size_t blank = t.find(' ');
  // Without a blank the text is a date at midnight; otherwise it splits at the first blank and
  // both halves must parse.
  if (blank == std::string::npos) return ParseLocaleDate(t);
  auto date = ParseLocaleDate(t.substr(0, blank));
  auto time = ParseLocaleTime(t.substr(blank + 1));
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

}  // namespace vesk
