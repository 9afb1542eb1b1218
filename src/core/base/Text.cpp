/*
 * Formatting, trimming, case, splitting and joining, number parsing and code-page conversion for
 * text held as UTF-8 std::string. vsformat holds the C locale on its thread through a
 * TCLocaleScope, so printf conversions use a point; sformat, report_date_text, report_time_text
 * and the slow path of append_fixed all go through it. append_int and append_fixed write their
 * digits themselves and pad through append_padded. The code-page converters share the ASCII-prefix
 * scan, the 32-entry Windows-1252 table and the UTF-8 encoder and decoder defined here.
 */
#include "base/Text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {

// The toolkit of the desktop program switches the process to the user's locale, whose decimal
// separator may be a comma; formatted numbers always use a point (the locale-aware helpers
// live elsewhere). The C locale is held on this thread while formatting.
class TCLocaleScope {
 public:
  // The first scope makes the C locale object once for the process, and it is never freed. If
  // newlocale fails, nothing is switched and previous_ stays null, so the destructor restores
  // nothing.
  TCLocaleScope() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale) previous_ = uselocale(cLocale);
  }
  ~TCLocaleScope() {
    // uselocale gave back this thread's earlier setting, which may be the global-locale marker;
    // putting it back undoes only this thread's switch.
    if (previous_) uselocale(previous_);
  }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

std::string vsformat(const char* fmt, va_list args) {
  TCLocaleScope cLocale;
  va_list copy;
  // The first vsnprintf consumes the copy, which leaves args unread for the second call that fills
  // a longer result.
  va_copy(copy, args);
  char buf[256];
  int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  // A negative count means an encoding error, and the result is then empty.
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // n counts characters without the terminator, so one more byte is allocated for it and cut off
  // afterwards. A 300-character result is written into 301 bytes and resized to 300.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string sformat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vsformat(fmt, args);
  va_end(args);
  return s;
}

namespace {

void append_padded(std::string& out, const char* text, size_t length, int width) {
  // A width of zero or less, or text that is already as wide, adds nothing; longer text is never
  // cut.
  if (width > 0 && length < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - length, ' ');
  out.append(text, length);
}

}  // namespace

void append_int(std::string& out, int64_t n, int width) {
  // 24 bytes hold the longest int64 text, the 20 characters of the smallest value with its minus.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  append_padded(out, buf, static_cast<size_t>(r.ptr - buf), width);
}

void append_fixed(std::string& out, double x, int width, int decimals) {
  // Ten times a double is exact in the 64-bit significand of the x87 long double, so one
  // rounding of it to an integer is the correct rounding of the decimal value; magnitudes
  // below 10^15 keep every step within exact integers.
  constexpr bool kExactTenfold = std::numeric_limits<long double>::digits >= 64;
  // Anything the fast path below cannot reproduce exactly goes to printf: infinities, NaN,
  // magnitudes from 10^15 up, and any decimals other than 0 or 1.
  if (!kExactTenfold || !std::isfinite(x) || std::fabs(x) >= 1e15 || decimals < 0 || decimals > 1) {
    out += sformat("%*.*f", width, decimals, x);
    return;
  }
  const long double scaled = decimals == 0 ? static_cast<long double>(x) : static_cast<long double>(x) * 10;
  // nearbyint rounds with the current rounding mode, by default to nearest with ties to even. 2.25
  // with one decimal scales to 22.5 and becomes 22, written "2.2".
  const long double rounded = std::nearbyint(scaled);
  // digits holds only the magnitude; the sign is written separately, from x's sign bit.
  uint64_t digits = static_cast<uint64_t>(rounded < 0 ? -rounded : rounded);
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  // Digits are written from the end of buf backwards, so the last digit goes in first, after the
  // point.
  if (decimals == 1) {
    *--p = static_cast<char>('0' + digits % 10);
    *--p = '.';
    digits /= 10;
  }
  do {
    *--p = static_cast<char>('0' + digits % 10);
    digits /= 10;
  } while (digits > 0);
  // The sign bit is tested on x rather than on the rounded value, which keeps the minus on values
  // that round to zero: -0.04 with one decimal gives "-0.0", as printf does.
  if (std::signbit(x)) *--p = '-';
  append_padded(out, p, static_cast<size_t>(end - p), width);
}

std::string report_date_text(const std::tm& tm) {
  // tm_year counts from 1900 and tm_mon from zero, so tm_mon 0 prints as "01".
  return sformat("%04d.%02d.%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string report_time_text(const std::tm& tm) { return sformat("%02d.%02d.", tm.tm_hour, tm.tm_min); }

std::string trim(std::string_view s) { return std::string(trimmed_view(s)); }

std::string trim_left(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b));
}

std::string trim_right(std::string_view s) { return std::string(trimmed_right_view(s)); }

// Only A..Z and a..z change, whatever the locale; bytes above 0x7F pass unchanged.
static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_lower(c);
  return r;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_upper(c);
  return r;
}

bool iequals(std::string_view a, std::string_view b) {
  // Equal byte length is required first, and only ASCII letters fold, so texts that differ in
  // non-ASCII case never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

int locale_compare(const std::string& a, const std::string& b) {
  int r = std::strcoll(a.c_str(), b.c_str());
  // strcoll's result is reduced to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::vector<std::string> split_comma_text(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = s.size();
  // Every byte up to 0x20 is skipped between items, control bytes as well as blanks.
  auto skip_blanks = [&] {
    while (i < n && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  };
  skip_blanks();
  while (i < n) {
    std::string item;
    // A quoted item runs to the next lone quote and may hold blanks and commas. A doubled quote
    // inside stands for one quote, and an unclosed quote runs to the end of the text.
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
    // An unquoted item stops at a comma or blank and may be empty: ",x" gives "" and then "x".
    items.push_back(item);
    skip_blanks();
    // Only one comma is consumed per item. So "a b" and "a,b" both give "a" and "b", while "a,,b"
    // gives "a", "" and "b".
    if (i < n && s[i] == ',') {
      ++i;
      skip_blanks();
      // A comma at the end stands before an empty last item: "a," gives "a" and "". Empty or
      // all-blank text gives no items.
      if (i >= n) items.emplace_back();
    }
  }
  return items;
}

std::string join_comma_text(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    const std::string& item = items[i];
    // An empty item is quoted only when there are others, so a list holding one empty item is
    // written as nothing.
    bool quote = item.empty() && items.size() > 1;
    for (char c : item)
      if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    // Quotes inside the item are doubled, so a"b is written as "a""b".
    out += replace_all(item, "\"", "\"\"");
    out += '"';
  }
  return out;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    // Each separator ends one part, so "a,,b" gives three parts and empty text gives one empty
    // part.
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without moving on, so the text is returned
  // unchanged.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    pos += to.size();
  }
  return s;
}

std::optional<int64_t> parse_int64_text(std::string_view s) {
  std::string_view v = trimmed_view(s);
  // Only a plus is dropped here; a minus stays for the two paths below.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // A run of digits with an optional minus without from_chars; any other text through it.
  const bool negative = v[0] == '-';
  const std::string_view digits = v.substr(negative ? 1 : 0);
  // Eighteen digits stay below 10^18, which is under the int64 maximum, so the loop cannot
  // overflow.
  if (!digits.empty() && digits.size() <= 18) {
    int64_t value = 0;
    size_t i = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i] - '0');
    if (i == digits.size()) return negative ? -value : value;
  }
  int64_t out = 0;
  // from_chars reads the longer forms and refuses the rest. "9223372036854775808" is out of range,
  // and "-" alone or "12a" does not reach the end; each gives nullopt.
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

std::optional<int32_t> parse_int32(std::string_view s) {
  auto v = parse_int64(s);
  // The text goes through parse_int64 with its blank and sign rules. A value outside the int32
  // range becomes nullopt rather than being cut.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

int32_t str_to_int_def(std::string_view s, int32_t def) {
  auto v = parse_int32(s);
  // def covers both unreadable text and values outside the int32 range.
  return v ? *v : def;
}

std::optional<double> parse_double(std::string_view s) {
  // Trimming into a std::string gives from_chars a contiguous range that ends where the text ends.
  std::string t = trim(s);
  if (t.empty()) return std::nullopt;
  const char* b = t.c_str();
  if (*b == '+') ++b;
  double out = 0;
  // from_chars in its default general format uses a point whatever the locale and also reads
  // exponents such as "1e3"; any byte left unread gives nullopt.
  auto [ptr, ec] = std::from_chars(b, t.c_str() + t.size(), out);
  if (ec != std::errc() || ptr != t.c_str() + t.size()) return std::nullopt;
  return out;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string r(s);
  size_t len = utf8_length(s);
  // The width is measured in code points, not bytes.
  if (len < width) r.append(width - len, ' ');
  return r;
}

std::string pad_left(std::string_view s, size_t width) {
  size_t len = utf8_length(s);
  std::string r;
  if (len < width) r.assign(width - len, ' ');
  r += s;
  return r;
}

namespace {

// Code points of bytes 0x80..0x9F; the unassigned bytes keep their C1 control.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Indexed by byte − 0x80, covering all 128 upper bytes.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Decodes one code point; returns false (and consumes one byte) on a malformed sequence.
bool next_code_point(std::string_view s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  }
  int extra = 0;
  char32_t min = 0;
  if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
  else { ++i; return false; }
  // The lead byte must be followed by extra continuation bytes; if too few bytes remain, the
  // sequence is malformed.
  if (i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    // On any failure only the lead byte is consumed, so the caller resumes at the next byte.
    if ((cc & 0xC0) != 0x80) { ++i; return false; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The minimum refuses overlong forms, such as C0 80 for zero, and values past 0x10FFFF are
  // refused as well.
  if (cp < min || cp > 0x10FFFF) { ++i; return false; }
  i += static_cast<size_t>(extra) + 1;
  return true;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // The byte count follows the range of the code point. U+00E9 becomes 0xC0|3 = C3 and then
  // 0x80|0x29 = A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Four bytes are used for everything from 0x10000 up; the value is not checked here.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// How many of the first bytes are ASCII, eight at a time.
size_t ascii_prefix(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    // memcpy reads the eight bytes at any alignment. Because the mask sets the high bit of every
    // byte, byte order does not matter.
    std::memcpy(&word, s.data() + i, 8);
    // A word with any byte at 0x80 or above ends the fast scan. The byte loop below then finds the
    // exact position inside that word and checks any tail shorter than eight bytes.
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

std::string cp1252_to_utf8(std::string_view bytes) {
  const size_t ascii = ascii_prefix(bytes);
  if (ascii == bytes.size()) return std::string(bytes);  // the same in both
  std::string out;
  // About one extra byte per eight is reserved as a guess for the two-byte sequences that the
  // upper bytes become.
  out.reserve(bytes.size() + bytes.size() / 8);
  out.append(bytes.data(), ascii);
  bytes.remove_prefix(ascii);
  // Bytes 0xA0..0xFF become the code points of the same value; only 0x80..0x9F need the table.
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c < 0xA0) append_utf8(out, kCp1252High[c - 0x80]);
    else append_utf8(out, c);
  }
  return out;
}

std::string utf8_to_cp1252(std::string_view text) {
  size_t i = ascii_prefix(text);
  if (i == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.data(), i);
  while (i < text.size()) {
    char32_t cp = 0;
    // Each malformed sequence yields one '?' per skipped byte.
    if (!next_code_point(text, i, cp)) {
      out += '?';
      continue;
    }
    // Code points 0xA0..0xFF have the same byte value in the code page.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    // Every other code point, C1 controls included, is looked up in the 32-entry table and becomes
    // '?' when it is absent.
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    out += mapped;
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  // There is no ASCII shortcut here; each input byte gives at least one output byte.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else append_utf8(out, kCp437High[c - 0x80]);
  }
  return out;
}

}  // namespace vesk
