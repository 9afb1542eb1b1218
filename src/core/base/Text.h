// String helpers shared by every layer of the core: trimming, case, numbers,
// the 8-bit code page of our files and a printf-style formatter.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// printf-style formatting into a std::string (g++ 12 has no <format>).
std::string sformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vsformat(const char* fmt, va_list args);
// The same as sformat("%*d", width, n) appended to out, without the formatter's overhead.
void append_int(std::string& out, int64_t n, int width);
// The same as sformat("%*.*f", width, decimals, x) appended to out: the exact binary value
// rounded to nearest with ties to even, a "-" before any value with its sign bit set, a
// point as the decimal separator. Reports print hundreds of thousands of these.
void append_fixed(std::string& out, double x, int width, int decimals);

// The date ("yyyy.mm.dd") and time ("hh.nn.") printed in the banner of every report.
std::string report_date_text(const std::tm& tm);
std::string report_time_text(const std::tm& tm);

// Trimming removes blanks and control characters (every byte <= 0x20).
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);
// The same as views into the text, for readers that go through every line of a file.
inline std::string_view trimmed_right_view(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}
inline std::string_view trimmed_view(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  return trimmed_right_view(s);
}

// Where the line that begins at `start` ends: at the first CR or LF from there, else at the
// end of the text. Every CR and every LF ends a line in the files of the field.
inline size_t line_end(std::string_view text, size_t start) {
  const char* const data = text.data();
  const void* lf = std::memchr(data + start, '\n', text.size() - start);
  const size_t p = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : text.size();
  const void* cr = std::memchr(data + start, '\r', p - start);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : p;
}

// ASCII case mapping; bytes of multi-byte UTF-8 sequences are left alone.
std::string lower(std::string_view s);
std::string upper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);
bool starts_with(std::string_view s, std::string_view prefix);

// Compares two texts the way the user's locale orders them (strcoll), case-sensitively.
int locale_compare(const std::string& a, const std::string& b);

std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Comma lists: items separated by commas; an item holding a blank, comma or quote is enclosed
// in double quotes ("" inside quotes is a quote). Blanks outside quotes separate items as
// commas do.
std::vector<std::string> split_comma_text(const std::string& s);
std::string join_comma_text(const std::vector<std::string>& items);
std::string replace_all(std::string s, std::string_view from, std::string_view to);

// Strict integer parsing: optional sign and decimal digits, surrounding blanks allowed.
// Values outside the target range are refused.
std::optional<int64_t> parse_int64_text(std::string_view s);  // any form (below)
// Readers call this for every value of every file: the common short forms (blanks around, a
// sign, up to 18 characters) are read in place, all others by parse_int64_text.
inline std::optional<int64_t> parse_int64(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  if (b < e && e - b <= 18) {
    size_t i = b + (s[b] == '+' ? 1 : 0);
    const bool negative = i < e && s[i] == '-';
    i += negative ? 1 : 0;
    if (i < e) {
      int64_t value = 0;
      size_t j = i;
      for (; j < e; ++j) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(s[j])) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
      }
      if (j == e) return negative ? -value : value;
    }
  }
  return parse_int64_text(s);
}
std::optional<int32_t> parse_int32(std::string_view s);
// Integer value or a fallback (0 unless given), the rule every header accessor follows.
int32_t str_to_int_def(std::string_view s, int32_t def = 0);
// Floating-point parsing with '.' as decimal separator, surrounding blanks allowed.
std::optional<double> parse_double(std::string_view s);

// Pads with blanks to a minimum width; never cuts.
std::string pad_right(std::string_view s, size_t width);
std::string pad_left(std::string_view s, size_t width);

// Number of characters (UTF-8 code points) in a text.
size_t utf8_length(std::string_view s);

// The files of the field are 8-bit text in the Windows-1252 code page. Every byte value
// maps to a character and back again (the five unassigned bytes map to the C1 controls
// of the same number); characters outside the code page are written as '?'.
std::string cp1252_to_utf8(std::string_view bytes);
// The number of leading bytes below 0x80 (plain ASCII, the same in the code page and in UTF-8);
// is_ascii: all of them.
size_t ascii_prefix(std::string_view bytes);
inline bool is_ascii(std::string_view bytes) { return ascii_prefix(bytes) == bytes.size(); }
std::string utf8_to_cp1252(std::string_view text);
// Appends one Unicode code point as UTF-8.
void append_utf8(std::string& out, char32_t codePoint);
// IBM code page 437, used by one foreign format for its keywords.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vesk
