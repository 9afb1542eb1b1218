// Numbers, dates and times "in the user's locale format": the one place that knows the
// program's decimal separator and date and time forms. Everything else in the files of the
// program uses '.' whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The program's locale settings. The default is the C locale: a point as decimal separator,
// dates as yyyy-mm-dd and times as hh:nn:ss.
struct TLocaleFormat {
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  char TimeSeparator = ':';
};

const TLocaleFormat& LocaleFormat();
void SetLocaleFormat(const TLocaleFormat& format);

// Shortest text with up to 15 significant digits ("3", "0.6", "1.5"), with the locale's
// decimal separator.
std::string FormatLocaleFloat(double value);
// Reads what FormatLocaleFloat writes (surrounding blanks allowed); nullopt for anything else,
// including a decimal point other than the locale's and infinities.
std::optional<double> ParseLocaleFloat(std::string_view text);

// Date and time as day numbers counted from 1899-12-30, the fraction being the time of day.
using TDateTime = double;
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

std::string FormatLocaleDate(TDateTime value);      // yyyy-mm-dd
std::string FormatLocaleTime(TDateTime value);      // hh:nn:ss
std::string FormatLocaleDateTime(TDateTime value);  // date, blank, time
std::optional<TDateTime> ParseLocaleDate(std::string_view text);
std::optional<TDateTime> ParseLocaleTime(std::string_view text);
std::optional<TDateTime> ParseLocaleDateTime(std::string_view text);

}  // namespace vesk
