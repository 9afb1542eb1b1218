// Small text helpers shared by the line-oriented formats (V-Format, INRA, Stanly, Goettingen,
// one column, Belfast and the import-only readers).
//
// These formats count lines the way an editor shows them: CR LF, CR and LF each end one
// line, so a line that is empty in the file stays one empty line and "the next line" means
// the next line of the file. Fixed-column formats work on the raw code-page bytes so that a
// column is one character whatever the character is.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "model/VESKDataTypes.h"
#include "model/VESKHeaderKeys.h"

namespace vesk::linefmt {

// Splits at CR LF, CR or LF; a final line end does not open another line.
inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t p = start;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    lines.emplace_back(text.substr(start, p - start));
    if (p < n && text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') ++p;
    start = p + 1;
  }
  return lines;
}

// The file's lines as raw code-page bytes, untrimmed; nullopt when it cannot be read.
inline std::optional<std::vector<std::string>> read_raw_lines(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return split_lines(*bytes);
}

// The file's lines in UTF-8, trimmed unless asked otherwise.
inline std::optional<std::vector<std::string>> read_text_lines(const std::string& path,
                                                               bool trimLines = true) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines = split_lines(*bytes);
  for (auto& l : lines) l = trimLines ? trim(cp1252_to_utf8(l)) : cp1252_to_utf8(l);
  return lines;
}

// Columns `first` to `last` (counted from 1) of a raw line, as far as the line reaches.
inline std::string columns(const std::string& line, size_t first, size_t last) {
  if (first == 0 || first > line.size() || last < first) return std::string();
  return line.substr(first - 1, last - first + 1);
}
inline std::string columns_from(const std::string& line, size_t first) {
  if (first == 0 || first > line.size()) return std::string();
  return line.substr(first - 1);
}

// A text fitted to a field of `width` characters of the file's code page: cut to the width
// (keeping its beginning), then padded with blanks on the left (right-aligned) or right.
inline std::string fit(const std::string& utf8, size_t width, bool rightAligned) {
  std::string b = utf8_to_cp1252(utf8);
  if (b.size() > width) b.resize(width);
  std::string pad(width - b.size(), ' ');
  return cp1252_to_utf8(rightAligned ? pad + b : b + pad);
}

// Number of characters a text takes in the file.
inline size_t file_width(const std::string& utf8) { return utf8_to_cp1252(utf8).size(); }

// The file name without its folder and extension.
inline std::string base_name(const std::string& filename) {
  return change_file_ext(extract_file_name(filename), "");
}

// A decimal number written with a point ("1.235", "-0.5", "12"); nullopt for anything else,
// including exponents, infinities and numbers too large to be a measurement.
inline std::optional<double> parse_point_number(std::string_view text) {
  std::string t = trim(text);
  size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') ++digits;
    else if (t[i] == '.' && !point) point = true;
    else return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  auto v = parse_double(t[0] == '+' ? t.substr(1) : t);
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e12) return std::nullopt;
  return v;
}

// Integer of at most 15 digits (larger numbers are no measurement and would overflow any
// scaling); nullopt otherwise.
inline std::optional<int64_t> parse_small_int(std::string_view text) {
  auto v = parse_int64(text);
  if (!v || *v > 999999999999999LL || *v < -999999999999999LL) return std::nullopt;
  return v;
}

// How many 1/1000 mm one step of the set's unit is: 1 for "1/1000 mm", 10 for "1/100 mm",
// 100 for "1/10 mm", 1000 for "mm"; 0 for a unit the program does not know.
inline int64_t unit_in_micrometres(const TDataSet& ds) {
  std::string u = trim(GetUnit(&ds));
  if (iequals(u, "1/1000 mm")) return 1;
  if (iequals(u, "1/100 mm")) return 10;
  if (iequals(u, "1/10 mm")) return 100;
  if (iequals(u, "mm")) return 1000;
  return 0;
}

// A value converted from the set's unit to 1/100 mm, rounded (ties to even). Units the
// program does not know are taken as 1/100 mm.
inline int64_t to_hundredths(const TDataSet& ds, int64_t value) {
  int64_t micro = unit_in_micrometres(ds);
  if (micro == 0 || micro == 10) return value;
  if (micro == 1) return static_cast<int64_t>(std::nearbyint(static_cast<double>(value) / 10.0));
  const int64_t limit = INT64_MAX / 1000;
  if (value > limit) value = limit;
  if (value < -limit) value = -limit;
  return value * (micro / 10);
}

// A data set as the readers of these formats start it: a tree series, unchanged.
inline std::unique_ptr<TDataSet> new_tree_set(const std::string& keycode) {
  auto ds = MakeDataSet(nullptr);
  ds->Changed = false;
  SetKeyCode(ds.get(), keycode);
  SetDataFormat(ds.get(), dstTree);
  return ds;
}

inline void set_entry(TDataSet& ds, const std::string& key, const std::string& value) {
  SetHeaderValue(ds.Header, key, trim(value));
}

// Appends a finished set; the readers build a set completely before it joins the stack.
inline void add_to_stack(PDataStack stack, std::unique_ptr<TDataSet> ds) {
  ds->Changed = false;
  stack->DataSets.Add(std::move(ds));
}

}  // namespace vesk::linefmt
