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

// Splits a comma list where items may be quoted ("a,b" is one item, "" inside quotes is a
// quote). Blanks outside quotes separate items as commas do.
std::vector<std::string> split_comma_text(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = s.size();
  auto skip_blanks = [&] {
    while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  };
  skip_blanks();
  while (i < n) {
    std::string item;
    if (s[i] == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += s[i++];
      }
    } else {
      while (i < n && s[i] != ',' && static_cast<unsigned char>(s[i]) > ' ') item += s[i++];
    }
    items.push_back(item);
    skip_blanks();
    if (i < n && s[i] == ',') {
      ++i;
      skip_blanks();
      if (i >= n) items.emplace_back();
    }
  }
  return items;
}

std::vector<std::vector<int32_t>> parse_rows(std::string params) {
  // A string whose first quote is not its first character lost its outer quotes on the way
  // (the old profile API strips them); put them back before splitting.
  size_t quote = params.find('"');
  if (quote != std::string::npos && quote > 0) params = "\"" + params + "\"";
  std::vector<std::vector<int32_t>> rows;
  for (const auto& row : split_comma_text(params)) {
    std::vector<int32_t> values;
    for (const auto& v : split_comma_text(row)) values.push_back(str_to_int_def(v, 0));
    rows.push_back(std::move(values));
  }
  return rows;
}

}  // namespace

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
  if (index == 5) return "\xC2\xB3";
  char c = DelimiterChar(index);
  return c == '\0' ? std::string() : std::string(1, c);
}

TStandardMotorArray ParseStandardMotorParams(const std::string& params) {
  TStandardMotorArray out;
  for (const auto& row : parse_rows(params)) {
    TStandardMotorParam p;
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
