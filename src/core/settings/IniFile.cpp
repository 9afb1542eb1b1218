/*
 * Provides the text-encoding conversions and the in-memory INI model that the settings classes
 * share. DecodeText turns bytes into UTF-8, which is split into trimmed lines and held by TIniText
 * as a preamble plus an ordered list of sections; each section keeps its raw lines, so comments
 * and blank lines are written back. TCustomIniFile builds its typed reads and writes on ReadString
 * and WriteString. TIniFile loads its file on construction, and UpdateFile encodes the lines and
 * writes them in one step, moving to UTF-8 when Windows-1252 cannot hold the text.
 */
#include "settings/IniFile.h"

#include "base/Text.h"
#include "base/TextFile.h"

namespace vesk {

namespace {

bool is_comment(std::string_view line) {
  std::string t = trim(line);
  // The first non-blank character decides, and comment lines are never taken as keys even when
  // they contain '='.
  return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// "[Name]" gives the name; false for any other line.
bool section_name(std::string_view line, std::string& name) {
  std::string t = trim(line);
  // "[]" is accepted and gives an empty name. Blanks inside the brackets are dropped, so "[ Main
  // ]" is section "Main".
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  name = trim(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

// Splits a key line; false for lines that are not keys.
bool key_line(std::string_view line, std::string& key, std::string& value) {
  if (is_comment(line)) return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  // The line is split at the first '=': the key is trimmed, while the value keeps everything after
  // it, including later '=' signs and leading blanks. "=x" gives an empty key.
  key = trim(line.substr(0, eq));
  value = std::string(line.substr(eq + 1));
  return true;
}

std::string utf16_to_utf8(std::string_view b, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) -> char32_t {
    unsigned char lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
    return bigEndian ? (lo << 8 | hi) : (hi << 8 | lo);
  };
  // Two bytes make one unit, and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t u = unit(i);
    // A high surrogate followed by a low one forms one code point; for example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
      char32_t v = unit(i + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    append_utf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
  }
  return out;
}

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4.
    // Any other lead byte, or a sequence cut off by the end of the text, becomes U+FFFD.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = cp << 6 | (d & 0x3F);
    }
    if (!ok) {
      // A bad continuation byte costs only the lead byte, so decoding resumes at the next byte and
      // can still pick up the following character.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string utf8_to_utf16(std::string_view text, bool bigEndian) {
  // The output starts with the byte-order mark for the chosen byte order.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto put = [&](char32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  };
  for (char32_t cp : code_points(text)) {
    // A code point above 0xFFFF is split into a surrogate pair; for example, 0x1F600 - 0x10000 =
    // 0xF600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// Splits text at CR LF, CR or LF (one break each) and trims every line.
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(trim(text.substr(start, i - start)));
    // CR LF counts as one break, and a final break adds no empty line, but two breaks in a row do:
    // "a\n\nb" gives "a", "", "b". Trimming also drops blanks at both ends of every value.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(trim(text.substr(start)));
  return lines;
}

}  // namespace

std::vector<std::string> IniTextLines(std::string_view text) { return text_lines(text); }

bool IsUnicodeEncoding(TTextEncoding e) {
  return e == TTextEncoding::UTF8 || e == TTextEncoding::UTF16LE || e == TTextEncoding::UTF16BE;
}

std::string DecodeText(std::string_view bytes, TTextEncoding given, TTextEncoding* detected) {
  TTextEncoding used = given;
  std::string text;
  // A byte-order mark overrides the given encoding and is stripped. Without one, the given
  // encoding is used and reported, None included.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    used = TTextEncoding::UTF8;
    bytes.remove_prefix(3);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    used = TTextEncoding::UTF16LE;
    bytes.remove_prefix(2);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    used = TTextEncoding::UTF16BE;
    bytes.remove_prefix(2);
  }
  switch (used) {
    case TTextEncoding::UTF8: {
      text.reserve(bytes.size());
      for (char32_t cp : code_points(bytes)) append_utf8(text, cp);
      break;
    }
    case TTextEncoding::UTF16LE: text = utf16_to_utf8(bytes, false); break;
    case TTextEncoding::UTF16BE: text = utf16_to_utf8(bytes, true); break;
    // Every other encoding, None included, is decoded as Windows-1252.
    default: text = cp1252_to_utf8(bytes); break;
  }
  if (detected) *detected = used;
  return text;
}

std::string EncodeText(std::string_view text, TTextEncoding encoding) {
  switch (encoding) {
    // UTF-8 output always carries a byte-order mark, and UTF-16 gets one from utf8_to_utf16, so
    // DecodeText recognises the encoding on the next read.
    case TTextEncoding::UTF8: return "\xEF\xBB\xBF" + std::string(text);
    case TTextEncoding::UTF16LE: return utf8_to_utf16(text, false);
    case TTextEncoding::UTF16BE: return utf8_to_utf16(text, true);
    case TTextEncoding::ASCII: {
      std::string out;
      // Writes one '?' per non-ASCII code point, not one per byte.
      for (char32_t cp : code_points(text)) out += cp < 0x80 ? static_cast<char>(cp) : '?';
      return out;
    }
    default: return utf8_to_cp1252(text);
  }
}

bool WriteTextFileAtomic(const std::string& path, const std::vector<std::string>& lines,
                         TTextEncoding encoding, std::string& error) {
  std::string text;
  // Every line, the last one included, ends in CR LF.
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  TAtomicFile file;
  if (!file.Open(path)) {
    error = file.Error();
    return false;
  }
  // A failure of Open or Commit returns false with the file's error text in error.
  file.WriteRaw(EncodeText(text, encoding));
  if (!file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}

// ---- TIniText ----

void TIniText::Clear() {
  preamble_.clear();
  sections_.clear();
}

void TIniText::SetLines(const std::vector<std::string>& lines) {
  Clear();
  for (const auto& line : lines) {
    std::string name;
    // A section line always starts a new section, even when the name repeats. Lines before the
    // first section go to the preamble.
    if (section_name(line, name)) {
      sections_.push_back({name, {}});
    } else if (sections_.empty()) {
      preamble_.push_back(line);
    } else {
      sections_.back().Lines.push_back(line);
    }
  }
}

std::vector<std::string> TIniText::Lines() const {
  std::vector<std::string> out = preamble_;
  for (const auto& s : sections_) {
    // Headers are rebuilt from the trimmed names, so "[ A ]" is written back as "[A]".
    out.push_back("[" + s.Name + "]");
    out.insert(out.end(), s.Lines.begin(), s.Lines.end());
  }
  return out;
}

TIniText::TSection* TIniText::find_section(std::string_view name) {
  for (auto& s : sections_)
    if (iequals(s.Name, trim(name))) return &s;
  return nullptr;
}

const TIniText::TSection* TIniText::find_section(std::string_view name) const {
  for (const auto& s : sections_)
    if (iequals(s.Name, trim(name))) return &s;
  return nullptr;
}

bool TIniText::Find(std::string_view section, std::string_view key, std::string& value) const {
  const TSection* s = find_section(section);
  if (!s) return false;
  std::string k, v, want = trim(key);
  for (const auto& line : s->Lines)
    if (key_line(line, k, v) && iequals(k, want)) {
      value = v;
      return true;
    }
  return false;
}

void TIniText::Write(std::string_view section, std::string_view key, std::string_view value) {
  TSection* s = find_section(section);
  if (!s) {
    // A missing section is appended at the end under the trimmed name.
    sections_.push_back({trim(section), {}});
    s = &sections_.back();
  }
  std::string k, v, want = trim(key);
  std::string newLine = want + "=" + std::string(value);
  for (auto& line : s->Lines)
    if (key_line(line, k, v) && iequals(k, want)) {
      // The whole line is replaced, so the key takes the spelling passed in here.
      line = newLine;
      return;
    }
  // A new key goes after the last non-blank line so that the blank line that separates the
  // section from the next one stays where it is.
  auto pos = s->Lines.end();
  while (pos != s->Lines.begin() && trim(*(pos - 1)).empty()) --pos;
  // For example, lines "a=1", "", "" put the new key at index 1, before both blanks.
  s->Lines.insert(pos, newLine);
}

bool TIniText::DeleteKey(std::string_view section, std::string_view key) {
  TSection* s = find_section(section);
  if (!s) return false;
  std::string k, v, want = trim(key);
  for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it)
    if (key_line(*it, k, v) && iequals(k, want)) {
      // Only the first matching line is removed, so a repeated key keeps its later copies.
      s->Lines.erase(it);
      return true;
    }
  return false;
}

void TIniText::EraseSection(std::string_view section) {
  std::string want = trim(section);
  for (auto it = sections_.begin(); it != sections_.end();) {
    // Unlike the lookups, this removes every section of that name.
    if (iequals(it->Name, want))
      it = sections_.erase(it);
    else
      ++it;
  }
}

bool TIniText::SectionExists(std::string_view section) const { return find_section(section) != nullptr; }

std::vector<std::string> TIniText::Sections() const {
  std::vector<std::string> out;
  for (const auto& s : sections_) out.push_back(s.Name);
  return out;
}

std::vector<std::string> TIniText::Keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const TSection* s = find_section(section)) {
    std::string k, v;
    for (const auto& line : s->Lines)
      if (key_line(line, k, v)) out.push_back(k);
  }
  return out;
}

std::vector<std::string> TIniText::KeyLines(std::string_view section) const {
  std::vector<std::string> out;
  if (const TSection* s = find_section(section)) {
    std::string k, v;
    for (const auto& line : s->Lines)
      if (key_line(line, k, v)) out.push_back(k + "=" + v);
  }
  return out;
}

// ---- TCustomIniFile ----

bool TCustomIniFile::ParseIniInteger(std::string_view text, int32_t& value) {
  std::string t = trim(text);
  bool negative = false;
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // Hexadecimal is "0x" or "0X", or "$", followed by at least one digit. "0x" alone falls back to
  // decimal and then fails on the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() > 1 && digits[0] == '$') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  int64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Stopping above 0xFFFFFFFF keeps v from overflowing on long digit strings.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 16) {
    // Hexadecimal covers the full 32 bits ("$FFFFFFFF" is -1), as colours are often written.
    if (negative) v = -v;
    // For example, "$FF" is 255, and "$FFFFFFFF" is 4294967295 and stores -1, as does "-$1".
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (negative) v = -v;
  // A decimal value must fit int32: "-2147483648" parses, "2147483648" fails.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

std::string TCustomIniFile::ReadString(std::string_view section, std::string_view key,
                                       const std::string& def) const {
  std::string v;
  return ReadRaw(section, key, v) ? v : def;
}

void TCustomIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // A line break would end the value and start a line of its own (a key or even a section):
  // the plain format cannot hold one, so it becomes a blank.
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  content_.Write(section, key, v);
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Reading goes through ReadInteger, so the texts "true" and "false" are not understood and give
  // def, while any non-zero integer is true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TCustomIniFile::DeleteKey(std::string_view section, std::string_view key) {
  content_.DeleteKey(section, key);
}

void TCustomIniFile::EraseSection(std::string_view section) { content_.EraseSection(section); }

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::string v;
  return ReadRaw(section, key, v);
}

std::vector<std::string> TCustomIniFile::ReadSectionValues(std::string_view section) const {
  return content_.KeyLines(section);
}

int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  std::string text = ReadString(section, key, "");
  int32_t v;
  // A missing key reads as "", which fails to parse and gives def.
  return ParseIniInteger(text, v) ? v : def;
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  auto v = ParseLocaleFloat(ReadString(section, key, ""));
  return v ? *v : def;
}

TDateTime TCustomIniFile::ReadDate(std::string_view section, std::string_view key, TDateTime def) const {
  auto v = ParseLocaleDate(ReadString(section, key, ""));
  return v ? *v : def;
}

TDateTime TCustomIniFile::ReadTime(std::string_view section, std::string_view key, TDateTime def) const {
  auto v = ParseLocaleTime(ReadString(section, key, ""));
  return v ? *v : def;
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view section, std::string_view key,
                                       TDateTime def) const {
  auto v = ParseLocaleDateTime(ReadString(section, key, ""));
  return v ? *v : def;
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  // Written as "1" or "0" so that ReadBool reads it back through ReadInteger.
  WriteString(section, key, value ? "1" : "0");
}

void TCustomIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatLocaleFloat(value));
}

void TCustomIniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, FormatLocaleDate(value));
}

void TCustomIniFile::WriteTime(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, FormatLocaleTime(value));
}

void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
  WriteString(section, key, FormatLocaleDateTime(value));
}

void TCustomIniFile::WriteBinaryStream(std::string_view section, std::string_view key,
                                       std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    // Each byte becomes two upper-case hex digits, high nibble first; for example, bytes 0x0A 0xFF
    // give "0AFF".
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  WriteString(section, key, hex);
}

// ---- TIniFile ----

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  // A missing file leaves the content empty. Otherwise encoding_ becomes whatever DecodeText
  // detected, which is ANSI when there is no byte-order mark.
  if (auto bytes = read_file_bytes(fileName_))
    content_.SetLines(text_lines(DecodeText(*bytes, TTextEncoding::ANSI, &encoding_)));
}

bool TIniFile::UpdateFile() {
  error_.clear();
  std::vector<std::string> lines = content_.Lines();
  if (!IsUnicodeEncoding(encoding_))
    for (const auto& line : lines)
      if (cp1252_to_utf8(utf8_to_cp1252(line)) != line) {
        encoding_ = TTextEncoding::UTF8;
        break;
      }
  return WriteTextFileAtomic(fileName_, lines, encoding_, error_);
}

}  // namespace vesk
