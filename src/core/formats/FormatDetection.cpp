// Recognising a series file by its content. Files seldom carry the extension of their format
// (Tucson files come as .txt or .dat, V-Format files carry their code letters), so each
// family gets a check that accepts a file only when its own structure is unmistakable: a
// section name, a binary record layout, keyword lines, or columns that hold together over
// many lines. Anything less certain is "unknown" (0); the caller then asks the user or
// falls back to the extension.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"

namespace vesk {
namespace {

// Enough of a file to judge it; series files put their structure at the top.
constexpr size_t kSampleBytes = 256 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsInteger(std::string_view s) { return parse_int64(s).has_value(); }

// A decimal number with a point ("1.235", "0.5", "12").
bool IsDecimal(std::string_view s) {
  std::string t = trim(s);
  return !t.empty() && t.find_first_not_of("+-0123456789.") == std::string::npos && parse_double(t).has_value();
}

// The file's lines as views into its text.
using TLines = std::vector<std::string_view>;

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (const std::string& w : split(replace_all(std::string(line), "\t", " "), ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

// The text's lines with trailing blanks removed, leading blanks kept. CR LF, CR and LF each
// end one line, so that empty lines keep their place in the item-per-line formats.
TLines RawLines(std::string_view text) {
  TLines lines;
  lines.reserve(text.size() / 40 + 1);
  for (size_t start = 0; start < text.size();) {
    const size_t end = line_end(text, start);
    lines.push_back(trimmed_right_view(text.substr(start, end - start)));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

TLines NonEmpty(const TLines& lines) {
  TLines out;
  out.reserve(lines.size());
  for (std::string_view l : lines)
    if (!trimmed_view(l).empty()) out.push_back(trimmed_view(l));
  return out;
}

bool LooksBinary(std::string_view bytes) {
  size_t controls = 0;
  for (char c : bytes.substr(0, 4096)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\r' && u != '\n' && u != '\t') ++controls;
  }
  return controls > 0;
}

// ---------------------------------------------------------------------------------------------
// Binary: Catras records ("CAT" at byte 40 of a 128-byte header, the ring count after it).

bool IsCatras(std::string_view bytes) {
  if (bytes.size() < 128 || !iequals(bytes.substr(40, 3), "CAT")) return false;
  const int32_t length = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[44]) |
                                                                     (static_cast<unsigned char>(bytes[45]) << 8)));
  return length >= 0 && 128 + 2 * static_cast<size_t>(length) <= bytes.size() + 128;
}

// TRiDaS: an XML document whose root element, <tridas> or <project>, is in the TRiDaS namespace.
bool IsTridas(std::string_view bytes) {
  size_t p = 0;
  // Skip the XML declaration, comments and processing instructions before the root.
  while (true) {
    p = bytes.find('<', p);
    if (p == std::string_view::npos || p + 1 >= bytes.size()) return false;
    if (bytes[p + 1] != '?' && bytes[p + 1] != '!') break;
    p = bytes.find('>', p);
    if (p == std::string_view::npos) return false;
  }
  const size_t end = bytes.find('>', p);
  if (end == std::string_view::npos) return false;
  std::string_view tag = bytes.substr(p + 1, end - p - 1);
  std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
  if (size_t colon = name.find(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
  return (name == "tridas" || name == "project") && tag.find("http://www.tridas.org/1.2.2") != std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// Section and keyword formats.

bool IsHeidelberg(const TLines& lines) {
  if (lines.empty() || !(istarts_with(lines[0], "HEADER:") || istarts_with(lines[0], "[HEADER]"))) return false;
  return std::any_of(lines.begin(), lines.end(),
                     [](std::string_view l) { return istarts_with(l, "DATA:") || istarts_with(l, "[DATA]"); });
}

bool IsTable(const TLines& lines) {
  return !lines.empty() && istarts_with(lines[0], "KEYCODE") && lines[0].find_first_of("\t;,|") != std::string_view::npos;
}

bool IsMatrix(const TLines& lines) {
  for (size_t i = 0; i + 1 < lines.size() && i < 10; ++i) {
    if (!istarts_with(lines[i], "year")) continue;
    std::vector<std::string> cells = Words(replace_all(replace_all(std::string(lines[i + 1]), ",", " "), ";", " "));
    return cells.size() >= 2 && std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return IsInteger(c); });
  }
  return false;
}

bool IsInra(const TLines& lines) {
  auto has = [&](const char* mark) {
    return std::any_of(lines.begin(), lines.end(), [&](std::string_view l) { return istarts_with(l, mark); });
  };
  return has("* lieu **") && has("* rayon **");
}

bool IsStanly(const TLines& lines) {
  static const char* const keywords[] = {"TEXT", "JAHR", "SCHEIBEN", "RADIUS", "ENDE"};
  if (lines.empty() || std::none_of(std::begin(keywords), std::end(keywords),
                                    [&](const char* k) { return lines[0] == k; }))
    return false;
  return std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return l == "RADIUS"; });
}

bool IsBirmensdorf(const TLines& raw) {
  TLines lines = NonEmpty(raw);
  if (lines.size() < 3 || raw.empty()) return false;
  std::string_view first = raw[0];
  if (first.size() < 20 || (std::tolower(static_cast<unsigned char>(first[0])) != 'f' &&
                            std::tolower(static_cast<unsigned char>(first[0])) != 'x'))
    return false;
  std::vector<std::string> titles = Words(lines[1]);
  std::vector<std::string> row = Words(lines[2]);
  return titles.size() >= 2 && !IsInteger(titles[0]) && row.size() >= 2 &&
         std::all_of(row.begin(), row.begin() + 2, [](const std::string& c) { return IsInteger(c); });
}

bool IsXray(const TLines& lines) {
  if (lines.empty() || lines[0][0] != ';' || lines[0].find(':') == std::string_view::npos) return false;
  return std::any_of(lines.begin(), lines.end(),
                     [](std::string_view l) { return l[0] != ';' && l.find(",D:") != std::string_view::npos; });
}

bool IsVol(const TLines& lines) {
  return (!lines.empty() && starts_with(lines[0], "LFD\t")) || (lines.size() > 1 && starts_with(lines[1], "LFD\t"));
}

bool IsWindendro(const TLines& lines) {
  if (starts_with(lines[0], "WINDENDRO\t")) return true;  // the program's own table export
  auto data = std::find(lines.begin(), lines.end(), "DATA");
  return data != lines.end() && std::any_of(lines.begin(), data, [](std::string_view l) { return starts_with(l, "SAMPLE\t"); });
}

bool IsTTools(const TLines& lines) {
  return !lines.empty() && iequals(lines[0], "Measuring / object data:") &&
         std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return iequals(l, "Measuring data:"); });
}

// Tucson compact: comment lines, then a header "454=N 1530=I CAM011 -2(26F3.0)~" whose first
// value field on the next line is a number.
bool IsTucsonCompact(const TLines& raw) {
  size_t i = 0;
  while (i < raw.size() && (trimmed_view(raw[i]).empty() || raw[i][0] == '#')) ++i;
  TTucsonCompactHeader h;
  if (i >= raw.size() || !ParseTucsonCompactHeader(raw[i], h)) return false;
  while (++i < raw.size() && trimmed_view(raw[i]).empty()) {
  }
  if (i == raw.size()) return true;
  return IsInteger(raw[i].substr(0, static_cast<size_t>(h.Width)));
}

// ---------------------------------------------------------------------------------------------
// Fixed-column formats.

// Hemmenhofen and Hohenheim: "." header lines with the number of values in columns 48 to 52
// and the last year in 59 to 64; value lines of 6-character integer fields, ten per line for
// samples and sixteen (four per year) for chronologies. Hohenheim writes a "+" comment line
// and its key code from column 3.
int32_t HemmenhofenFamily(const TLines& raw) {
  TLines lines;
  for (std::string_view l : raw)
    if (!l.empty()) lines.push_back(l);
  size_t h = 0;
  bool comment = false;
  if (h < lines.size() && lines[h][0] == '+') comment = true, ++h;
  if (h + 1 >= lines.size() || lines[h][0] != '.' || lines[h].size() < 64) return 0;
  std::string_view header = lines[h];
  if (!IsInteger(header.substr(47, 5)) || !IsInteger(header.substr(58, 6))) return 0;
  size_t perLine = 0;
  for (size_t i = h + 1; i < lines.size() && lines[i][0] != '.' && lines[i][0] != '+'; ++i) {
    std::string_view l = lines[i];
    if (l.size() % 6 != 0) return 0;
    for (size_t p = 0; p < l.size(); p += 6)
      if (!IsInteger(l.substr(p, 6))) return 0;
    perLine = std::max(perLine, l.size() / 6);
  }
  if (perLine == 0) return 0;
  const bool chrono = perLine > 10;
  const bool hohenheim = comment || header[1] == ' ';
  return hohenheim ? (chrono ? 13 : 12) : (chrono ? 7 : 6);
}

// V-Format: the header line begins with the eight-character key code, a point, the series
// type ("!", "#", "%") and two code letters, and holds the number of values in columns 16
// to 20. The reader finds header lines by the file's own extension, so a file whose name
// does not carry that code cannot be read as V-Format.
bool IsVFormat(const TLines& raw, const std::string& filename) {
  const std::string_view* first = nullptr;
  for (const std::string_view& l : raw)
    if (!l.empty()) {
      first = &l;
      break;
    }
  if (!first || first->size() < 30 || (*first)[8] != '.' || std::string_view("!#%").find((*first)[9]) == std::string_view::npos)
    return false;
  if (!IsInteger(first->substr(15, 5))) return false;
  return filename.empty() || iequals(extract_file_ext(filename), first->substr(8, 4));
}

// Goettingen: a header line with the number of values in columns 9 to 12 and the last year in
// 23 to 29, a line repeating the number, then that many integers in 7-character fields.
bool IsGoettingen(const TLines& raw) {
  TLines lines;
  for (std::string_view l : raw)
    if (!trimmed_view(l).empty()) lines.push_back(l);
  if (lines.size() < 3 || lines[0].size() < 29) return false;
  auto n = parse_int64(lines[0].substr(8, 4));
  if (!n || *n <= 0 || !IsInteger(lines[0].substr(22, 7)) || parse_int64(lines[1]) != n) return false;
  int64_t values = 0;
  for (size_t i = 2; i < lines.size() && values < *n; ++i) {
    std::string_view l = lines[i];
    for (size_t p = 0; p < l.size() && values < *n; p += 7) {
      if (!IsInteger(l.substr(p, 7))) return false;
      ++values;
    }
  }
  return values == *n;
}

// Sheffield: 22 item lines (the number of values second, "A" or "R" third, the start year
// fourth, the data type letter last), then the values one per line.
bool IsSheffield(const TLines& raw) {
  TLines lines;
  for (std::string_view l : raw) lines.push_back(trimmed_view(l));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 23) return false;
  // A file cut short is still recognised; its reader then says that it holds no series.
  auto n = parse_int64(lines[1]);
  if (!n || *n < 1) return false;
  if (lines[2] != "A" && lines[2] != "R" && lines[2] != "?") return false;
  if (!IsInteger(lines[3]) || std::string_view("DELIA?").find(lines[21].empty() ? 'x' : lines[21][0]) == std::string_view::npos ||
      lines[21].size() != 1)
    return false;
  for (size_t i = 22; i < lines.size() && i < 22 + static_cast<size_t>(*n); ++i)
    if (!IsInteger(lines[i])) return false;
  return true;
}

// One column mm: the number of values, the key code, then the values in millimetres with a
// point; Belfast: site, key code, the number of values, then integers.
int32_t CountedList(const TLines& raw) {
  TLines lines;
  for (std::string_view l : raw) lines.push_back(trimmed_view(l));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 4) return 0;
  auto majority = [&](size_t from, int64_t n, bool (*ok)(std::string_view), bool needPoint) {
    int64_t good = 0, points = 0;
    for (int64_t i = 0; i < n; ++i) {
      std::string_view l = lines[from + static_cast<size_t>(i)];
      if (ok(l)) ++good;
      if (l.find('.') != std::string_view::npos) ++points;
    }
    return good * 2 >= n && (!needPoint || points > 0);
  };
  if (auto n = parse_int64(lines[0]); n && *n > 0 && !IsInteger(lines[1]) &&
                                      static_cast<int64_t>(lines.size()) - 2 == *n &&
                                      majority(2, *n, IsDecimal, true))
    return 11;
  if (auto n = parse_int64(lines[2]); n && *n > 0 && !IsInteger(lines[0]) &&
                                      (static_cast<int64_t>(lines.size()) - 3 == *n ||
                                       static_cast<int64_t>(lines.size()) - 4 == *n) &&
                                      majority(3, *n, IsInteger, false))
    return 20;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Tucson: key code, year and value fields in fixed columns, decade after decade. Read both
// ways, ring widths (8 + 4 columns, fields of 6) and chronologies (6 + 4, fields of 4 + 3);
// a layout fits when its lines read as rows of values whose years continue decade by
// decade within each key code.

bool TucsonHeaderLine(std::string_view l) {
  auto at = [&](size_t i) {
    return l.size() > i && l[i - 1] == ' ' && IsDigit(l[i]) && (l.size() == i + 1 || l[i + 1] == ' ');
  };
  return at(7) || at(8);
}

struct TTucsonFit {
  size_t Rows = 0, Bad = 0, Continued = 0, ContinuedAtDecade = 0;
};

TTucsonFit FitTucson(const TLines& lines, bool chrono) {
  const size_t keyWidth = chrono ? 6 : 8, field = chrono ? 7 : 6, prefix = keyWidth + 4;
  TTucsonFit fit;
  std::string_view previousKey, previousWideKey;
  int64_t previousYear = 0, previousWideYear = 0;
  for (std::string_view full : lines) {
    if (trimmed_view(full).empty() || TucsonHeaderLine(full)) continue;
    if (chrono && full.find('.') != std::string_view::npos) continue;  // statistics line
    // Old card files number their lines behind the tenth value field.
    const std::string_view l = full.size() > prefix + 10 * field ? trimmed_right_view(full.substr(0, prefix + 10 * field)) : full;
    size_t keyLength = 0, wideKeyLength = 0;
    int64_t year = 0, wideYear = 0;
    // Values are right-aligned in their fields, so a row ends on a field boundary; one
    // unreadable field (a missing ring) may be among them.
    bool ok = l.size() > prefix && (l.size() - prefix) % field == 0 && SplitTucsonPrefix(l, keyWidth, 4, keyLength, year);
    size_t unreadable = 0;
    for (size_t p = prefix; ok && p < l.size(); p += field) {
      std::string_view f = l.substr(p, field);
      if (!(chrono ? IsInteger(f.substr(0, 4)) && (trimmed_view(f.substr(4)).empty() || IsInteger(f.substr(4))) : IsInteger(f)))
        ok = ++unreadable <= 1 && l.size() > prefix + field;
    }
    if (!ok) {
      ++fit.Bad;
      continue;
    }
    ++fit.Rows;
    // A key code ending in a minus and a digit may be a year before -9999 (6 + 6 columns):
    // the line continues its series in either reading.
    if (!SplitTucsonWidePrefix(l, keyWidth, 4, wideKeyLength, wideYear)) wideKeyLength = keyLength, wideYear = year;
    std::string_view key = trimmed_view(l.substr(0, keyLength));
    std::string_view wideKey = trimmed_view(l.substr(0, wideKeyLength));
    auto continues = [](std::string_view k, int64_t y, std::string_view pk, int64_t py) {
      return k == pk && y > py && y - py <= 10;
    };
    const bool plain = continues(key, year, previousKey, previousYear);
    if (plain || continues(wideKey, wideYear, previousWideKey, previousWideYear)) {
      ++fit.Continued;
      if ((plain ? year : wideYear) % 10 == 0) ++fit.ContinuedAtDecade;
    }
    previousKey = key;
    previousYear = year;
    previousWideKey = wideKey;
    previousWideYear = wideYear;
  }
  return fit;
}

int32_t Tucson(const TLines& lines) {
  int32_t best = 0;
  size_t bestRows = 0;
  for (bool chrono : {false, true}) {
    TTucsonFit f = FitTucson(lines, chrono);
    // A few odd header lines are common; rows must be the rule.
    if (f.Rows == 0 || f.Bad > 3 + f.Rows / 20) continue;
    // Most rows continue a series, at the next decade.
    const size_t starts = f.Rows - f.Continued;
    if (starts * 2 > f.Rows + 1 || f.ContinuedAtDecade * 10 < f.Continued * 9) continue;
    if (f.Rows > bestRows) best = chrono ? 3 : 2, bestRows = f.Rows;
  }
  return best;
}

}  // namespace

int32_t DetectFormatOfText(std::string_view bytes, const std::string& filename) {
  if (bytes.size() > kSampleBytes) bytes = bytes.substr(0, kSampleBytes);
  if (IsCatras(bytes)) return 5;
  if (IsTridas(bytes)) return 24;
  if (LooksBinary(bytes)) return 0;
  const TLines raw = RawLines(bytes);
  const TLines lines = NonEmpty(raw);
  if (lines.empty()) return 0;
  if (IsHeidelberg(lines)) return 1;
  if (IsTable(lines)) return 23;
  if (IsInra(lines)) return 16;
  if (IsStanly(lines)) return 14;
  if (IsXray(lines)) return 17;
  if (IsVol(lines)) return 21;
  if (IsWindendro(lines)) return 22;
  if (IsTTools(lines)) return 26;
  if (IsTucsonCompact(raw)) return 25;
  if (IsVFormat(raw, filename)) return 15;
  if (int32_t f = HemmenhofenFamily(raw)) return f;
  if (IsMatrix(lines)) return 9;
  if (IsGoettingen(raw)) return 10;
  if (IsSheffield(raw)) return 19;
  if (int32_t f = CountedList(raw)) return f;
  const std::string columns = TucsonColumnBytes(std::string(bytes));
  if (int32_t f = Tucson(RawLines(columns))) return f;
  if (IsBirmensdorf(raw)) return 8;
  return 0;
}

int32_t DetectFormat(const std::string& filename) {
  auto bytes = read_file_start(filename, kSampleBytes);  // all that the rules look at
  if (!bytes) return 0;
  return DetectFormatOfText(*bytes, filename);
}

int32_t DetectedOrDefaultFormat(const std::string& filename) {
  if (int32_t f = DetectFormat(filename)) return f;
  if (int32_t f = FormatOfExtension(filename)) return f;
  return 1;
}

std::string LoadDialogFilter() { return "All series files (detect format) (*)|*|" + FormatFilter(flLoad); }

int32_t LoadDialogFormat(int32_t filterIndex) {
  return filterIndex <= 1 ? 0 : FormatOfFilterIndex(flLoad, filterIndex - 1);
}

int32_t LoadFilesDetecting(const std::vector<std::string>& filenames, PDataStack stack,
                           std::vector<std::string>* empty) {
  int32_t added = 0;
  for (const std::string& name : filenames) {
    const int32_t n = LoadFile(name, stack, DetectedOrDefaultFormat(name));
    if (n == 0 && empty) empty->push_back(name);
    added += n;
  }
  return added;
}

}  // namespace vesk
