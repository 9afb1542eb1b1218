// Tucson files: ring widths (.rwl, format 2) and chronologies with sample depth (.crn,
// format 3). Lines carry the key code, the year of the first value and up to ten values of
// one decade; three optional header lines describe the site.
//
// Column positions are counted in the file's 8-bit characters from the first character of
// the line (archive files often indent the key code), so the reader slices the raw bytes and
// converts only the texts it keeps. Values go to the year their decade line names, so a
// missing or misplaced line leaves missing years instead of shifting the rest of the series.
#include <algorithm>
#include <exception>

#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/FormatSupport.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {
namespace {

// Characters from 1-based position `pos`, `len` of them, of a raw line.
std::string_view Columns(std::string_view line, size_t pos, size_t len) {
  if (pos == 0 || pos > line.size()) return {};
  return line.substr(pos - 1, len);
}

std::string Field(std::string_view line, size_t pos, size_t len) {
  return cp1252_to_utf8(trim(Columns(line, pos, len)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsDigit(c); });
}

// Longest span a series may cover; a line further away from the series' first line than
// this is not taken (it can only come from a damaged file).
constexpr int64_t kMaxSpan = 100000;

struct TLinePrefix {
  size_t KeyLength = 0;
  int64_t Year = 0;
};

std::optional<TLinePrefix> SplitPrefix(std::string_view line, size_t keyWidth, size_t dateWidth) {
  TLinePrefix p;
  if (!SplitTucsonPrefix(line, keyWidth, dateWidth, p.KeyLength, p.Year)) return std::nullopt;
  return p;
}

// A line read as it stands: line ends and trailing blanks removed, leading blanks kept, so
// that columns count from the line's first character.
std::vector<std::string_view> RawLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t p = start;
    while (p < bytes.size() && bytes[p] != '\r' && bytes[p] != '\n') ++p;
    std::string_view line = bytes.substr(start, p - start);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.remove_suffix(1);
    lines.push_back(line);
    start = p + 1;
  }
  return lines;
}

// One year slot of a series being read: a value, or a year whose value is missing.
struct TSlot {
  int64_t Value = 0;
  int32_t Count = 0;
  bool Missing = true;
  bool LineEnd = false;    // the last value of its line
  bool ShortLine = false;  // ... and that line ends before its decade does
};

// One value field of a line, as read.
struct TFieldRead {
  bool Readable = false;  // an integer (for crn: value and count)
  bool Skip = false;      // crn filler: takes no year
  TSlot Slot;
};

class TTucsonReader {
 public:
  TTucsonReader(const std::string& filename, PDataStack stack, bool chrono, int32_t keyWidth, int32_t dateWidth)
      : filename_(filename), stack_(stack), chrono_(chrono),
        keyWidth_(static_cast<size_t>(std::max(0, keyWidth))),
        dateWidth_(static_cast<size_t>(std::max(0, dateWidth))),
        fieldWidth_(chrono ? 7 : 6) {}

  int32_t Read(const std::string& bytes) {
    const size_t groupWidth = chrono_ ? 6 : keyWidth_;
    std::string previous;
    for (std::string_view line : RawLines(bytes)) {
      if (line.empty()) continue;
      std::string group;
      if (int shift = HeaderShift(line); shift >= 0) {
        group = trim(line.substr(0, 6 + static_cast<size_t>(shift)));
        if (group != previous && !data_.empty()) Build();
        if (line[7 + static_cast<size_t>(shift)] == '1') header_.clear();
        header_.push_back({std::string(line), shift});
      } else {
        auto prefix = SplitPrefix(line, keyWidth_, dateWidth_);
        if (!prefix) continue;
        group = trim(line.substr(0, std::min(prefix->KeyLength, groupWidth)));
        if (group != previous && !data_.empty()) Build();
        const bool statistics = chrono_ && !data_.empty() && line.find('.') != std::string_view::npos;
        if (!statistics && !HasReadableField(line.substr(keyWidth_ + dateWidth_))) continue;
        data_.push_back({std::string(line), *prefix});
      }
      previous = std::move(group);
    }
    if (!data_.empty()) Build();
    return added_;
  }

 private:
  struct THeaderLine {
    std::string Text;
    int Shift;  // 0: number in column 8, 1: in column 9
  };
  struct TDataLine {
    std::string Text;
    TLinePrefix Prefix;
  };

  TFieldRead ReadField(std::string_view field) const {
    TFieldRead r;
    if (chrono_) {
      auto value = parse_int64(field.substr(0, 4));
      std::string countText = trim(field.substr(std::min<size_t>(4, field.size())));
      std::optional<int64_t> count = countText.empty() ? std::optional<int64_t>(1) : parse_int64(countText);
      r.Readable = value && count;
      if (value && *value == 9990) {
        r.Skip = true;  // filler before the first and after the last year
      } else if (value && *value >= 0 && count && *count >= 0 && *count <= INT32_MAX) {
        r.Slot = {*value, static_cast<int32_t>(*count), false};
      }
    } else {
      auto value = parse_int64(field);
      r.Readable = value.has_value();
      if (value && (*value >= 0 || *value == -9999)) r.Slot = {*value, 1, false};
    }
    return r;
  }

  bool HasReadableField(std::string_view rest) const {
    for (size_t i = 0; i < 10 && !rest.empty(); ++i) {
      std::string_view field = rest.substr(0, fieldWidth_);
      rest.remove_prefix(field.size());
      if (ReadField(field).Readable) return true;
    }
    return false;
  }

  // Every field of the line is a value field: the line is a row of ring values.
  bool IsValueRow(std::string_view line) const {
    auto prefix = SplitPrefix(line, keyWidth_, dateWidth_);
    if (!prefix || line.size() <= keyWidth_ + dateWidth_) return false;
    std::string_view rest = line.substr(keyWidth_ + dateWidth_);
    while (!rest.empty()) {
      std::string_view field = rest.substr(0, fieldWidth_);
      rest.remove_prefix(field.size());
      if (!ReadField(field).Readable) return false;
    }
    return true;
  }

  // A header line has its number in column 8 (the standard), or in column 9 as many archive
  // files have it, with a blank on either side, and is no row of ring values. The shift of
  // the number from column 8, or -1 for any other line.
  int HeaderShift(std::string_view line) const {
    auto numberAt = [&](size_t i, bool anyDigit) {
      return line.size() > i && line[i - 1] == ' ' && (anyDigit ? IsDigit(line[i]) : line[i] >= '1' && line[i] <= '3') &&
             (line.size() == i + 1 || line[i + 1] == ' ');
    };
    int shift = numberAt(7, true) ? 0 : numberAt(8, false) ? 1 : -1;
    if (shift >= 0 && IsValueRow(line)) return -1;
    return shift;
  }

  const THeaderLine* HeaderLine(char number) const {
    for (const THeaderLine& h : header_)
      if (h.Text[7 + static_cast<size_t>(h.Shift)] == number) return &h;
    return nullptr;
  }

  void ReadHeaderFields(PDataSet ds, std::string& key) {
    const THeaderLine* l1 = HeaderLine('1');
    const THeaderLine* l2 = HeaderLine('2');
    const THeaderLine* l3 = HeaderLine('3');
    // Fields at their standard positions, moved with the line number.
    auto field = [](const THeaderLine& l, size_t pos, size_t len) {
      return Field(l.Text, pos + static_cast<size_t>(l.Shift), len);
    };
    THeader& h = ds->Header;
    if (!starts_with(key, "RUSS")) {
      if (l1) {
        // Archive files with the number in column 9 keep the species in its standard
        // columns or move it with the number; the field covers both.
        const size_t shift = static_cast<size_t>(l1->Shift);
        SetHeaderValue(h, "Location", Field(l1->Text, 10 + shift, 52 - shift));
        SetHeaderValue(h, "Species", Field(l1->Text, 62, 4 + shift));
      }
      if (l2) {
        SetHeaderValue(h, "State", field(*l2, 10, 13));
        SetHeaderValue(h, "SpeciesName", field(*l2, 23, 18));
        SetHeaderValue(h, "Elev", field(*l2, 41, 4));
        SetHeaderValue(h, "Latitude", field(*l2, 46, 6));
        SetHeaderValue(h, "Longitude", field(*l2, 52, 6));
      }
      if (l3) SetHeaderValue(h, "PersId", field(*l3, 10, 63));
      return;
    }
    if (l1) {
      std::string text(Columns(l1->Text, 10 + static_cast<size_t>(l1->Shift), 71));
      size_t p = text.find("WIDTH_RING");
      std::string location = text;
      if (p != std::string::npos) {
        SetHeaderValue(h, "Species", cp1252_to_utf8(trim(text.substr(p + 10, 6))));
        location = text.substr(0, p);
        SetHeaderValue(h, "DataType", "Ringwidth");
      }
      SetHeaderValue(h, "Location", cp1252_to_utf8(trim(location)));
    }
    if (l2) {
      SetHeaderValue(h, "State", field(*l2, 10, 9));
      SetHeaderValue(h, "Comment", field(*l2, 19, 64));
    }
    if (l3) SetHeaderValue(h, "PersId", field(*l3, 10, 63));
    key = Field(extract_file_name(filename_), 5, 3);
    if (l1) key += "_" + field(*l1, 83, 3);
  }

  void ReadStatistics(PDataSet ds, std::string_view line) {
    SetHeaderValue(ds->Header, "AutoCorrelation", Field(line, 13, 4));
    SetHeaderValue(ds->Header, "StandardDeviation", Field(line, 19, 4));
    SetHeaderValue(ds->Header, "MeanSensitivity", Field(line, 25, 4));
  }

  // Puts a slot at `year`, growing the series at either end; false when the year lies
  // too far away from the rest of the series.
  bool Place(std::vector<TSlot>& slots, int64_t& base, int64_t year, const TSlot& slot) {
    if (slots.empty()) base = year;
    if (year < base) {
      if (base - year + static_cast<int64_t>(slots.size()) > kMaxSpan) return false;
      slots.insert(slots.begin(), static_cast<size_t>(base - year), TSlot{});
      base = year;
    }
    const int64_t offset = year - base;
    if (offset >= kMaxSpan) return false;
    if (offset >= static_cast<int64_t>(slots.size())) slots.resize(static_cast<size_t>(offset) + 1);
    slots[static_cast<size_t>(offset)] = slot;
    return true;
  }

  static bool IsEndMarker(int64_t v) { return v == 999 || v == 9990 || v == -9999; }

  void Build() {
    auto ds = MakeDataSet();
    ds->Selected = true;
    ds->Changed = false;
    ds->Filename = filename_;
    SetDataFormat(ds.get(), chrono_ ? dstHalfChrono : dstTree);
    const TDataLine& firstLine = data_.front();
    std::string key = Field(firstLine.Text, 1, firstLine.Prefix.KeyLength);
    ReadHeaderFields(ds.get(), key);
    SetKeyCode(ds.get(), key);

    // Each decade line's values go to that line's year; years no line covers stay missing.
    std::vector<TSlot> slots;
    int64_t base = firstLine.Prefix.Year;
    int64_t next = base;  // the year after the last value of the previous line
    for (const TDataLine& line : data_) {
      if (chrono_ && line.Prefix.Year != next && line.Text.find('.') != std::string::npos) {
        ReadStatistics(ds.get(), line.Text);
        continue;
      }
      std::string_view rest = std::string_view(line.Text).substr(keyWidth_ + dateWidth_);
      int64_t year = line.Prefix.Year;
      std::optional<int64_t> last;  // year of the line's last value
      for (size_t i = 0; i < 10 && !rest.empty(); ++i) {
        std::string_view text = rest.substr(0, fieldWidth_);
        rest.remove_prefix(text.size());
        TFieldRead f = ReadField(text);
        if (f.Skip) continue;
        if (!Place(slots, base, year, f.Slot)) break;
        last = year++;
      }
      next = year;
      if (last) {
        TSlot& end = slots[static_cast<size_t>(*last - base)];
        end.LineEnd = true;
        end.ShortLine = year % 10 != 0;
      }
    }
    if (!chrono_) {
      // The last value of the series, ending its line, is the end marker that names the unit.
      auto end = std::find_if(slots.rbegin(), slots.rend(), [](const TSlot& s) { return !s.Missing; });
      if (end != slots.rend() && end->LineEnd && IsEndMarker(end->Value)) {
        SetUnit(ds.get(), end->Value == 999 ? "1/100 mm" : "1/1000 mm");
        *end = TSlot{};
      }
      // An end marker with more lines of the series after it, and any other -9999, marks a
      // missing year. A 999 that fills its decade line is a width.
      for (TSlot& s : slots)
        if (!s.Missing && (s.Value == -9999 || (s.LineEnd && s.ShortLine && IsEndMarker(s.Value)))) s = TSlot{};
    }

    // Missing years at either end are no part of the series; the first year moves with them.
    while (!slots.empty() && slots.back().Missing) slots.pop_back();
    size_t lead = 0;
    while (lead < slots.size() && slots[lead].Missing) ++lead;
    data_.clear();
    if (lead == slots.size()) return;  // a series needs at least one value
    const int64_t firstYear = base + static_cast<int64_t>(lead);

    ds->Data.reserve(slots.size() - lead);
    for (size_t i = lead; i < slots.size(); ++i) {
      TDataValue v;
      v.Value = slots[i].Value;
      v.Count = slots[i].Count;
      ds->Data.push_back(std::move(v));
    }
    const int32_t length = static_cast<int32_t>(ds->Data.size());
    const int32_t begin = static_cast<int32_t>(std::clamp<int64_t>(firstYear, INT32_MIN, INT32_MAX));
    SetLengthAndDateBegin(ds->Header, length, begin);
    SetDated(ds->Header, chrono_ || HeaderDateEnd(ds->Header) != 0);
    stack_->DataSets.Add(std::move(ds));
    ++added_;
  }

  std::string filename_;
  PDataStack stack_;
  bool chrono_;
  size_t keyWidth_, dateWidth_, fieldWidth_;
  std::vector<THeaderLine> header_;
  std::vector<TDataLine> data_;
  int32_t added_ = 0;
};

// Left-aligned in `width` characters, longer texts cut.
std::string Left(const std::string& s, size_t width) { return pad_right(utf8_prefix(s, width), width); }
// Right-aligned in `width` characters, longer texts cut.
std::string Right(const std::string& s, size_t width) { return pad_left(utf8_prefix(s, width), width); }
std::string Num(int64_t v, int width) { return sformat("%*lld", width, static_cast<long long>(v)); }

bool IsDecadeStart(int64_t year) { return year % 10 == 0; }

// A statistics entry as a number; a decimal comma counts as a point.
std::string Statistic(const THeader& h, const char* key, const char* fmt) {
  double v = parse_double(replace_all(trim(GetHeaderValue(h, key)), ",", ".")).value_or(0.0);
  return replace_all(sformat(fmt, v), ",", ".");
}

}  // namespace

// The columns are K + D wide in total, but years before -999 take room from the key code: our
// writer (and others) puts them in 7 + 5 or 6 + 6 columns, so a minus sign right before the
// year digits belongs to the year.
bool SplitTucsonPrefix(std::string_view line, size_t keyWidth, size_t dateWidth, size_t& keyLength, int64_t& year) {
  const size_t end = keyWidth + dateWidth;
  if (line.size() < end || dateWidth == 0) return false;
  const std::string_view digits = line.substr(keyWidth, dateWidth);
  if (AllDigits(digits)) {
    for (size_t sign : {size_t{1}, size_t{2}}) {
      if (keyWidth < sign || line[keyWidth - sign] != '-') continue;
      if (sign == 2 && !IsDigit(line[keyWidth - 1])) continue;
      if (keyWidth > sign && line[keyWidth - sign - 1] == '-') return false;
      auto y = parse_int64(line.substr(keyWidth - sign, dateWidth + sign));
      if (!y) return false;
      keyLength = keyWidth - sign;
      year = *y;
      return true;
    }
  }
  auto y = parse_int64(digits);
  if (!y) return false;
  keyLength = keyWidth;
  year = *y;
  return true;
}

std::string TucsonColumnBytes(std::string bytes) {
  bool multiByte = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : 4;
    if (n == 4 || i + n >= bytes.size() + (n ? 0 : 1)) return bytes;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return bytes;
    multiByte = multiByte || n > 0;
    i += n + 1;
  }
  return multiByte ? utf8_to_cp1252(bytes) : bytes;
}

int32_t ReadTucsonColumns(const std::string& filename, PDataStack stack, int32_t format, int32_t keycodeWidth,
                          int32_t dateWidth) {
  if (!stack) return 0;
  try {
    auto bytes = read_file_bytes(filename);
    if (!bytes) return 0;
    return TTucsonReader(filename, stack, format == 3, keycodeWidth, dateWidth).Read(TucsonColumnBytes(std::move(*bytes)));
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t ReadTucson(const std::string& filename, PDataStack stack, int32_t format) {
  const auto& o = FileFormatOptions();
  if (format == 3) return ReadTucsonColumns(filename, stack, 3, o.TucsonChronoKeycodeWidth, o.TucsonChronoDateWidth);
  return ReadTucsonColumns(filename, stack, 2, o.Tucson100KeycodeWidth, o.Tucson100DateWidth);
}

bool WriteTucsonRing(TTextWriter& out, const TDataSet& ds) {
  if (ds.Data.empty()) return out.Good();
  const int64_t first = HeaderDateBegin(ds.Header);
  const size_t keyWidth = first >= -999 ? 8 : first >= -9999 ? 7 : 6;
  const int yearWidth = first >= -999 ? 4 : first >= -9999 ? 5 : 6;
  const std::string key = Left(ds.Keycode, keyWidth);
  std::string line = key + Num(first, yearWidth);
  int64_t year = first;
  for (const TDataValue& v : ds.Data) {
    line += Num(v.Value, 6);
    ++year;
    if (IsDecadeStart(year)) {
      out.WriteLine(line);
      line = key + Num(year, yearWidth);
    }
  }
  line += Num(iequals(trim(GetUnit(&ds)), "1/1000 mm") ? -9999 : 999, 6);
  out.WriteLine(line);
  return out.Good();
}

bool WriteTucsonChrono(TTextWriter& out, const TDataSet& ds) {
  const THeader& h = ds.Header;
  const int64_t first = HeaderDateBegin(h);
  const int64_t last = first + SpanOffset(static_cast<int32_t>(ds.Data.size()));
  const size_t headKey = first >= -999 ? 6 : first >= -9999 ? 5 : 4;
  const int headNumber = first >= -999 ? 2 : first >= -9999 ? 3 : 4;
  auto headerPrefix = [&](int n) { return Left(ds.Keycode, headKey) + Num(n, headNumber) + " "; };
  out.WriteLine(headerPrefix(1) + Left(GetHeaderValue(h, "Location"), 52) + Left(GetHeaderValue(h, "Species"), 4));
  out.WriteLine(headerPrefix(2) + Left(GetHeaderValue(h, "State"), 13) + Left(GetHeaderValue(h, "SpeciesName"), 18) +
                Right(GetHeaderValue(h, "Elev"), 4) + "M" + Right(GetHeaderValue(h, "Latitude"), 6) +
                Right(GetHeaderValue(h, "Longitude"), 6) + std::string(9, ' ') + Num(first, 5) + Num(last, 5));
  out.WriteLine(headerPrefix(3) + Left(GetHeaderValue(h, "PersId"), 63));

  const size_t dataKey = first >= -999 ? 6 : first >= -9999 ? 5 : 4;
  const int yearWidth = first >= -999 ? 4 : first >= -9999 ? 5 : 6;
  const std::string key = Left(ds.Keycode, dataKey);
  const std::string filler = Num(9990, 4) + Num(0, 3);
  if (!ds.Data.empty()) {
    std::string line = key + Num(first, yearWidth);
    for (int64_t i = 0, n = ((first % 10) + 10) % 10; i < n; ++i) line += filler;
    int64_t year = first;
    for (const TDataValue& v : ds.Data) {
      line += Num(v.Value, 4) + Num(v.Count, 3);
      ++year;
      if (IsDecadeStart(year)) {
        out.WriteLine(line);
        line = key + Num(year, yearWidth);
      }
    }
    do {
      line += filler;
      ++year;
    } while (!IsDecadeStart(year));
    out.WriteLine(line);
  }
  out.WriteLine(key + Num(static_cast<int64_t>(ds.Data.size()), yearWidth) +
                Statistic(h, "AutoCorrelation", "%6.3f") + Statistic(h, "StandardDeviation", "%6.3f") +
                Statistic(h, "MeanSensitivity", "%6.3f") + "0.00000" + "   0.0000" + "   0.0000");
  return out.Good();
}

bool WriteTucson(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t format) {
  return format == 3 ? WriteTucsonChrono(out, ds) : WriteTucsonRing(out, ds);
}

}  // namespace vesk
