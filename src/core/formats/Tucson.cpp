// Tucson files: ring widths (.rwl, format 2) and chronologies with sample depth (.crn,
// format 3). Lines carry the key code, the year of the first value and up to ten values of
// one decade; three optional header lines describe the site.
//
// Column positions are counted in the file's 8-bit characters, so the reader slices the raw
// bytes and converts only the texts it keeps.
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

// A header line has the line number in position 8 between blanks. The lines our writer
// gives an empty last field end right after the number once trimmed; they count too.
bool IsHeaderLine(std::string_view line) {
  return line.size() >= 8 && line[6] == ' ' && line[7] >= '0' && line[7] <= '9' &&
         (line.size() == 8 || line[8] == ' ');
}

// One year slot of a series being read: a value, or a year whose value is missing.
struct TSlot {
  int64_t Value = 0;
  int32_t Count = 0;
  bool Missing = true;
};

class TTucsonReader {
 public:
  TTucsonReader(const std::string& filename, PDataStack stack, bool chrono, int32_t keyWidth, int32_t dateWidth)
      : filename_(filename), stack_(stack), chrono_(chrono),
        keyWidth_(static_cast<size_t>(std::max(0, keyWidth))),
        dateWidth_(static_cast<size_t>(std::max(0, dateWidth))) {}

  int32_t Read(const std::string& bytes) {
    const size_t groupWidth = chrono_ ? 6 : keyWidth_;
    std::vector<std::string> lines = split_text_lines(bytes);
    std::string previous;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      std::string group = trim(std::string_view(line).substr(0, std::min(groupWidth, line.size())));
      if (group != previous && !data_.empty()) Build();
      previous = std::move(group);
      if (IsHeaderLine(line)) {
        if (line[7] == '1') header_.clear();
        header_.push_back(line);
      } else {
        data_.push_back(line);
      }
    }
    if (!data_.empty()) Build();
    return added_;
  }

 private:
  const std::string* HeaderLine(char number) const {
    for (const std::string& h : header_)
      if (h[7] == number) return &h;
    return nullptr;
  }

  void ReadHeaderFields(PDataSet ds, std::string& key) {
    const std::string* l1 = HeaderLine('1');
    const std::string* l2 = HeaderLine('2');
    const std::string* l3 = HeaderLine('3');
    THeader& h = ds->Header;
    if (!starts_with(key, "RUSS")) {
      if (l1) {
        SetHeaderValue(h, "Location", Field(*l1, 10, 52));
        SetHeaderValue(h, "Species", Field(*l1, 62, 4));
      }
      if (l2) {
        SetHeaderValue(h, "State", Field(*l2, 10, 13));
        SetHeaderValue(h, "SpeciesName", Field(*l2, 23, 18));
        SetHeaderValue(h, "Elev", Field(*l2, 41, 4));
        SetHeaderValue(h, "Latitude", Field(*l2, 46, 6));
        SetHeaderValue(h, "Longitude", Field(*l2, 52, 6));
      }
      if (l3) SetHeaderValue(h, "PersId", Field(*l3, 10, 63));
      return;
    }
    if (l1) {
      std::string text(Columns(*l1, 10, 71));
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
      SetHeaderValue(h, "State", Field(*l2, 10, 9));
      SetHeaderValue(h, "Comment", Field(*l2, 19, 64));
    }
    if (l3) SetHeaderValue(h, "PersId", Field(*l3, 10, 63));
    key = Field(extract_file_name(filename_), 5, 3);
    if (l1) key += "_" + Field(*l1, 83, 3);
  }

  void ReadStatistics(PDataSet ds, std::string_view line) {
    SetHeaderValue(ds->Header, "AutoCorrelation", Field(line, 13, 4));
    SetHeaderValue(ds->Header, "StandardDeviation", Field(line, 19, 4));
    SetHeaderValue(ds->Header, "MeanSensitivity", Field(line, 25, 4));
  }

  void ReadFields(std::string_view rest, std::vector<TSlot>& slots) {
    const size_t width = chrono_ ? 7 : 6;
    for (size_t i = 0; !rest.empty(); ++i) {
      std::string_view field = rest.substr(0, width);
      rest.remove_prefix(field.size());
      if (i >= 10) continue;
      TSlot slot;
      if (chrono_) {
        auto value = parse_int64(field.substr(0, 4));
        std::string countText = trim(field.substr(std::min<size_t>(4, field.size())));
        std::optional<int64_t> count = countText.empty() ? std::optional<int64_t>(1) : parse_int64(countText);
        if (value && *value == 9990) continue;  // filler before the first and after the last year
        if (value && *value >= 0 && count && *count >= 0 && *count <= INT32_MAX)
          slot = {*value, static_cast<int32_t>(*count), false};
      } else {
        auto value = parse_int64(field);
        if (value && (*value >= 0 || *value == -9999)) slot = {*value, 1, false};
      }
      slots.push_back(slot);
    }
  }

  void Build() {
    auto ds = MakeDataSet();
    ds->Selected = true;
    ds->Changed = false;
    ds->Filename = filename_;
    SetDataFormat(ds.get(), chrono_ ? dstHalfChrono : dstTree);
    std::string_view first = data_.front();
    std::string key = Field(first, 1, keyWidth_);
    ReadHeaderFields(ds.get(), key);
    SetKeyCode(ds.get(), key);

    int64_t firstYear = parse_int32(Columns(first, keyWidth_ + 1, dateWidth_)).value_or(0);
    std::vector<TSlot> slots;
    for (std::string_view line : data_) {
      if (chrono_) {
        auto year = parse_int64(Columns(line, keyWidth_ + 1, dateWidth_));
        if (!year || *year != firstYear + static_cast<int64_t>(slots.size())) {
          ReadStatistics(ds.get(), line);
          continue;
        }
      }
      if (line.size() > keyWidth_ + dateWidth_) ReadFields(line.substr(keyWidth_ + dateWidth_), slots);
    }

    // Missing years at either end are no part of the series; the first year moves with them.
    auto dropMissingEnd = [&] {
      while (!slots.empty() && slots.back().Missing) slots.pop_back();
    };
    if (!chrono_) {
      dropMissingEnd();
      if (!slots.empty()) {
        int64_t last = slots.back().Value;
        if (last == 999 || last == 9990 || last == -9999) {
          SetUnit(ds.get(), last == 999 ? "1/100 mm" : "1/1000 mm");
          slots.pop_back();
        }
      }
    }
    dropMissingEnd();
    size_t lead = 0;
    while (lead < slots.size() && slots[lead].Missing) ++lead;
    firstYear += static_cast<int64_t>(lead);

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
    data_.clear();
  }

  std::string filename_;
  PDataStack stack_;
  bool chrono_;
  size_t keyWidth_, dateWidth_;
  std::vector<std::string> header_, data_;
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

int32_t ReadTucsonColumns(const std::string& filename, PDataStack stack, int32_t format, int32_t keycodeWidth,
                          int32_t dateWidth) {
  if (!stack) return 0;
  try {
    auto bytes = read_file_bytes(filename);
    if (!bytes) return 0;
    return TTucsonReader(filename, stack, format == 3, keycodeWidth, dateWidth).Read(*bytes);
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
