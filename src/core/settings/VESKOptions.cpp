/*
 * Keeps the run's single preferences record and turns the motor parameter strings into tables. The
 * record is built from the defaults on first use of Preferences(). ResetPreferences assigns new
 * contents over that same object, so references already handed out stay valid. MotorParamRows
 * splits a string into rows of text cells, parse_rows turns the cells into integers, and the two
 * Parse functions turn rows of the right length into table entries. MotorParamsText rebuilds a
 * string from the dialog's grid rows.
 */
#include "settings/VESKOptions.h"

#include <cmath>

#include "base/Text.h"
#include "math/MathFunc.h"

namespace vesk {

namespace {

TPreferences& instance() {
  static TPreferences prefs = DefaultPreferences();
  return prefs;
}

std::vector<std::vector<int32_t>> parse_rows(const std::string& params) {
  std::vector<std::vector<int32_t>> rows;
  for (const auto& row : MotorParamRows(params)) {
    std::vector<int32_t> values;
    // A cell that does not parse counts as 0.
    for (const auto& v : row) values.push_back(str_to_int_def(v, 0));
    rows.push_back(std::move(values));
  }
  return rows;
}

}  // namespace

std::vector<std::vector<std::string>> MotorParamRows(std::string params) {
  // A string whose first quote is not its first character lost its outer quotes on the way
  // (the old profile API strips them); put them back before splitting.
  size_t quote = params.find('"');
  // Only a quote after the first character triggers this, e.g. `0,20","2000,40` becomes
  // `"0,20","2000,40"`. A string with no quote at all is left as it is.
  if (quote != std::string::npos && quote > 0) params = "\"" + params + "\"";
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : split_comma_text(params)) rows.push_back(split_comma_text(row));
  return rows;
}

std::string MotorParamsText(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> quoted;
  for (const auto& row : rows) {
    bool blank = true;
    // An empty row also counts as blank, because blank starts true, so it is dropped too.
    for (const auto& v : row) blank = blank && trim(v).empty();
    if (!blank) quoted.push_back("\"" + join(row, ",") + "\"");
  }
  return join(quoted, ",");
}

TPreferences DefaultPreferences() {
  TPreferences p;
  ParseMotorParams(p.Motor);
  return p;
}

TPreferences& Preferences() { return instance(); }

void ResetPreferences() { instance() = DefaultPreferences(); }

char DelimiterChar(int32_t index) {
  switch (index) {
    case 0: return ' ';
    case 1: return '\t';
    case 2: return ',';
    case 3: return ';';
    case 4: return '|';
    case 5: return static_cast<char>(179);
    default: return '\0';
  }
}

std::string DelimiterText(int32_t index) {
  // Index 5 gives this two-byte UTF-8 text instead of the single raw byte that DelimiterChar
  // returns.
  if (index == 5) return "\xC2\xB3";
  char c = DelimiterChar(index);
  return c == '\0' ? std::string() : std::string(1, c);
}

TStandardMotorArray ParseStandardMotorParams(const std::string& params) {
  TStandardMotorArray out;
  for (const auto& row : parse_rows(params)) {
    TStandardMotorParam p;
    // A row of any other length is still appended, with its zero defaults, so the table keeps one
    // entry per row of the string.
    if (row.size() == 2) {
      p.Time = row[0];
      p.Speed = row[1];
    }
    out.push_back(p);
  }
  return out;
}

TAlternateMotorArray ParseAlternateMotorParams(const std::string& params) {
  TAlternateMotorArray out;
  for (const auto& row : parse_rows(params)) {
    TAlternateMotorParam p;
    if (row.size() == 3) {
      p.Time = row[0];
      // Example: 625 µm ÷ 12.5 gives 50 steps. 5 µm ÷ 12.5 gives 0.4, which rounds to 0 and is
      // then raised to the minimum of 1.
      int64_t steps = Round(row[1] / 12.5);
      p.Steps = static_cast<int32_t>(steps < 1 ? 1 : steps);
      p.Speed = row[2];
    }
    out.push_back(p);
  }
  return out;
}

void ParseMotorParams(TKAVRONMotorOptions& motor) {
  motor.StandardMotorArray = ParseStandardMotorParams(motor.StandardMotorParams);
  motor.AlternateMotorArray = ParseAlternateMotorParams(motor.AlternateMotorParams);
}

}  // namespace vesk
