// Tucson files: ring widths (.rwl, format 2) and chronologies with sample depth (.crn,
// format 3). Lines carry the key code, the year of the first value and up to ten values of
// one decade; three optional header lines describe the site.
//
// Column positions are counted in the file's 8-bit characters from the first character of
// the line (archive files often indent the key code), so the reader slices the raw bytes and
// converts only the texts it keeps. Values go to the year their decade line names, so a
// missing or misplaced line leaves missing years instead of shifting the rest of the series.
//
// Where a line's key code ends and its year begins is decided per key code, over all its
// lines (TTucsonReader::FlushRun); the same key code in blocks of years that do not overlap
// is one series (TTucsonReader::Finish).
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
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

std::optional<TLinePrefix> SplitWidePrefix(std::string_view line, size_t keyWidth, size_t dateWidth) {
  TLinePrefix p;
  if (!SplitTucsonWidePrefix(line, keyWidth, dateWidth, p.KeyLength, p.Year)) return std::nullopt;
  return p;
}

// parse_int64 of a field, in place: the short runs of digits the fields hold are read here,
// anything else as parse_int64 reads it.
inline std::optional<int64_t> ReadInteger(std::string_view s) {
  std::string_view v = trimmed_view(s);
  if (!v.empty() && v.size() <= 12) {
    size_t i = v[0] == '+' ? 1 : 0;
    const bool negative = i < v.size() && v[i] == '-';
    i += negative ? 1 : 0;
    if (i < v.size()) {
      int64_t value = 0;
      size_t j = i;
      for (; j < v.size() && IsDigit(v[j]); ++j) value = value * 10 + (v[j] - '0');
      if (j == v.size()) return negative ? -value : value;
    }
  }
  return parse_int64(v);
}

// A line read as it stands: line ends and trailing blanks removed, leading blanks kept, so
// that columns count from the line's first character. Every CR and every LF ends a line.
std::vector<std::string_view> RawLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 48 + 1);
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = line_end(bytes, start);
    lines.push_back(trimmed_right_view(bytes.substr(start, end - start)));
    start = end + 1;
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

// A number field as both the line test and the value reading see it: blank, an integer by
// LooksInteger's rule (an optional sign, digits, blanks around), and its value by ReadInteger.
struct TNumberScan {
  bool Blank = true;
  bool Integer = false;
  std::optional<int64_t> Value;
};

bool LooksInteger(std::string_view f) {
  f = trimmed_view(f);
  size_t i = 0;
  const size_t n = f.size();
  if (i < n && (f[i] == '-' || f[i] == '+')) ++i;
  if (i == n) return false;
  for (; i < n; ++i)
    if (!IsDigit(f[i])) return false;
  return true;
}

// One pass over the common forms (blanks, an optional minus, digits, blanks) of a field of
// at most 12 characters; any other text is read by the two rules themselves.
inline TNumberScan ScanNumber(std::string_view f) {
  TNumberScan r;
  const size_t n = f.size();
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(f[i]) <= 0x20) ++i;
  if (i == n) return r;
  r.Blank = false;
  if (n <= 12) {
    const bool negative = f[i] == '-';
    size_t d = i + (negative ? 1 : 0);
    const size_t first = d;
    int64_t value = 0;
    for (; d < n; ++d) {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(f[d])) - '0';
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    size_t e = d;
    while (e < n && static_cast<unsigned char>(f[e]) <= 0x20) ++e;
    if (d > first && e == n) {
      r.Integer = true;
      r.Value = negative ? -value : value;
      return r;
    }
  }
  r.Integer = LooksInteger(f);
  r.Value = ReadInteger(f);
  return r;
}

class TTucsonReader {
 public:
  TTucsonReader(const std::string& filename, PDataStack stack, bool chrono, int32_t keyWidth, int32_t dateWidth)
      : filename_(filename), stack_(stack), chrono_(chrono),
        keyWidth_(static_cast<size_t>(std::max(0, keyWidth))),
        dateWidth_(static_cast<size_t>(std::max(0, dateWidth))),
        fieldWidth_(chrono ? 7 : 6) {}

  int32_t Read(const std::string& bytes) {
    for (std::string_view line : RawLines(bytes)) {
      if (line.empty()) continue;
      if (int shift = HeaderShift(line); shift >= 0) {
        // Header lines of another site end the series before them.
        if (trimmed_view(line.substr(0, 6 + static_cast<size_t>(shift))) != runGroup_) FlushRun();
        if (line[7 + static_cast<size_t>(shift)] == '1') header_.clear();
        header_.push_back({std::string(line), shift});
        continue;
      }
      auto prefix = SplitPrefix(line, keyWidth_, dateWidth_);
      if (!prefix) continue;
      // Columns behind the tenth value field hold card sequence numbers or site codes.
      line = trimmed_right_view(line.substr(0, keyWidth_ + dateWidth_ + 10 * fieldWidth_));
      const std::string_view stem = trimmed_view(line.substr(0, StemWidth()));
      const bool statistics =
          chrono_ && !run_.empty() && stem == runStem_ && line.find('.') != std::string_view::npos;
      // A line of text or a stray header line in the middle of a series is skipped; it
      // neither gives values nor ends the series.
      TDataLine& data = scratch_;
      if (!ReadFields(line.substr(keyWidth_ + dateWidth_), data) && !statistics) continue;
      data.Text = line;
      data.Prefix = *prefix;
      data.Wide = SplitWidePrefix(line, keyWidth_, dateWidth_);
      data.Statistics = statistics;
      // Without a line that could be read 6 + 6 both layouts read alike: a new key code
      // begins a new run.
      if (stem != runStem_ || (!run_.empty() && !runHasWide_ && !data.Wide && !statistics &&
                               KeyOf(data, data.Prefix) != KeyOf(run_.back(), run_.back().Prefix)))
        FlushRun();
      runStem_ = stem;
      runGroup_ = trimmed_view(line.substr(0, std::min(prefix->KeyLength, chrono_ ? size_t{6} : keyWidth_)));
      runHasWide_ = runHasWide_ || data.Wide.has_value();
      run_.push_back(data);
    }
    FlushRun();
    return Finish();
  }

 private:
  struct THeaderLine {
    std::string Text;
    int Shift;  // 0: number in column 8, 1: in column 9
  };
  // A decade line, cut behind its tenth value field (a view into the file's bytes, which
  // outlive the reading), with the two ways its first K + D columns may read: key code in K
  // columns (K - 1 before a signed year, 7 + 5), and, when the line has that form, key code
  // in K - 2 columns before a year of D + 2 (6 + 6).
  struct TDataLine {
    std::string_view Text;
    TLinePrefix Prefix;
    std::optional<TLinePrefix> Wide;
    bool Statistics = false;  // crn: the statistics line after the decades
    uint8_t FieldCount = 0;
    std::array<TFieldRead, 10> Fields;  // the value fields as read
    const TLinePrefix& In(bool wide) const { return wide && Wide ? *Wide : Prefix; }
  };
  // A series read from one block of lines, before blocks of one key code are joined.
  struct TBuilt {
    std::unique_ptr<TDataSet> Set;
    std::string LineKey;  // the key code as the lines give it
  };

  // Columns of the key code that no layout gives to the year.
  size_t StemWidth() const { return keyWidth_ > 2 ? keyWidth_ - 2 : keyWidth_; }

  static std::string_view KeyOf(const TDataLine& line, const TLinePrefix& prefix) {
    return trimmed_view(line.Text.substr(0, prefix.KeyLength));
  }

  // How well the lines of a run follow each other when read in one layout: each line that
  // continues the key code of the line before it at a later decade counts one up, each one
  // that goes back or lands inside a decade one down.
  int64_t LayoutScore(bool wide) const {
    int64_t score = 0;
    const TDataLine* previous = nullptr;
    for (const TDataLine& line : run_) {
      if (line.Statistics) continue;
      if (previous && KeyOf(line, line.In(wide)) == KeyOf(*previous, previous->In(wide))) {
        const int64_t year = line.In(wide).Year;
        score += year > previous->In(wide).Year && year % 10 == 0 ? 1 : -1;
      }
      previous = &line;
    }
    return score;
  }

  // The lines of one stem of key code: the layout of key code and year is decided for all
  // of them, 8 + 4 (7 + 5 before a signed year) unless reading a minus and a digit in the
  // key's last two columns as the sign and first digit of the year makes the decades follow
  // each other better; then each run of one key code becomes a series.
  void FlushRun() {
    if (run_.empty()) return;
    const bool wide = runHasWide_ && LayoutScore(true) > LayoutScore(false);
    size_t begin = 0;
    for (size_t i = 1; i <= run_.size(); ++i) {
      if (i < run_.size() && KeyOf(run_[i], run_[i].In(wide)) == KeyOf(run_[begin], run_[begin].In(wide))) continue;
      Build(begin, i, wide);
      begin = i;
    }
    run_.clear();
    runStem_ = runGroup_ = {};
    runHasWide_ = false;
  }

  // A value field as the series takes it, from its scans.
  TFieldRead FieldOf(const TNumberScan& value, const TNumberScan& count) const {
    TFieldRead r;
    if (chrono_) {
      const std::optional<int64_t> n = count.Blank ? std::optional<int64_t>(1) : count.Value;
      r.Readable = value.Value && n;
      if (value.Value && *value.Value == 9990) {
        r.Skip = true;  // filler before the first and after the last year
      } else if (value.Value && *value.Value >= 0 && n && *n >= 0 && *n <= INT32_MAX) {
        r.Slot = {*value.Value, static_cast<int32_t>(*n), false};
      }
    } else if (value.Value) {
      r.Readable = true;
      if (*value.Value >= 0 || *value.Value == -9999) r.Slot = {*value.Value, 1, false};
    }
    return r;
  }

  TFieldRead ReadField(std::string_view field) const {
    if (!chrono_) return FieldOf(ScanNumber(field), {});
    return FieldOf(ScanNumber(field.substr(0, 4)), ScanNumber(field.substr(std::min<size_t>(4, field.size()))));
  }

  // The value fields behind key code and year, each read once (at most ten), and whether
  // they make a row of ring values: at least one value field reads, and no more fields are
  // text than values (a missing ring written as "." is no reason to drop its decade).
  bool ReadFields(std::string_view rest, TDataLine& line) const {
    int readable = 0, text = 0;
    line.FieldCount = 0;
    for (int i = 0; i < 10 && !rest.empty(); ++i) {
      std::string_view field = rest.substr(0, fieldWidth_);
      rest.remove_prefix(field.size());
      const TNumberScan value = ScanNumber(chrono_ ? field.substr(0, 4) : field);
      const TNumberScan count = chrono_ ? ScanNumber(field.substr(std::min<size_t>(4, field.size()))) : TNumberScan{};
      if (value.Integer && (count.Blank || count.Integer))
        ++readable;
      else if (!value.Blank || !count.Blank)
        ++text;
      line.Fields[line.FieldCount++] = FieldOf(value, count);
    }
    return readable > 0 && readable >= text;
  }

  // Every field of the line is a value field: the line is a row of ring values.
  bool IsValueRow(std::string_view line) const {
    auto prefix = SplitPrefix(line, keyWidth_, dateWidth_);
    line = trimmed_right_view(line.substr(0, keyWidth_ + dateWidth_ + 10 * fieldWidth_));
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

  // The series of the lines [from, to) of the run, all of one key code.
  void Build(size_t from, size_t to, bool wide) {
    auto ds = MakeDataSet();
    ds->Selected = true;
    ds->Changed = false;
    ds->Filename = filename_;
    SetDataFormat(ds.get(), chrono_ ? dstHalfChrono : dstTree);
    const TDataLine& firstLine = run_[from];
    std::string key = Field(firstLine.Text, 1, firstLine.In(wide).KeyLength);
    std::string lineKey = key;
    ReadHeaderFields(ds.get(), key);
    SetKeyCode(ds.get(), key);

    // Each decade line's values go to that line's year; years no line covers stay missing.
    std::vector<TSlot> slots;
    const int64_t span = run_[to - 1].In(wide).Year - firstLine.In(wide).Year + 10;
    if (span > 0 && span <= kMaxSpan) slots.reserve(static_cast<size_t>(span));
    int64_t base = firstLine.In(wide).Year;
    int64_t next = base;  // the year after the last value of the previous line
    for (size_t l = from; l < to; ++l) {
      const TDataLine& line = run_[l];
      if (line.Statistics && line.In(wide).Year != next) {
        ReadStatistics(ds.get(), line.Text);
        continue;
      }
      int64_t year = line.In(wide).Year;
      std::optional<int64_t> last;  // year of the line's last value
      for (size_t i = 0; i < line.FieldCount; ++i) {
        const TFieldRead& f = line.Fields[i];
        if (f.Skip) continue;
        // The next year of the series, or one it has: as Place puts it, without its checks.
        const int64_t offset = year - base;
        if (!slots.empty() && offset == static_cast<int64_t>(slots.size()) && offset < kMaxSpan)
          slots.push_back(f.Slot);
        else if (!slots.empty() && offset >= 0 && offset < static_cast<int64_t>(slots.size()))
          slots[static_cast<size_t>(offset)] = f.Slot;
        else if (!Place(slots, base, year, f.Slot))
          break;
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
    built_.push_back({std::move(ds), std::move(lineKey)});
  }

  // Series of one key code from blocks of years that do not overlap are one series, with
  // missing years between the blocks; blocks that overlap, or that carry different units,
  // stay series of their own. Then every series goes to the stack in file order.
  int32_t Finish() {
    // The series in the order of their key codes (file order among equal ones) show the
    // blocks of one key code next to each other.
    std::vector<size_t> order(built_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return built_[a].LineKey < built_[b].LineKey; });
    for (size_t g = 0; g < order.size();) {
      size_t end = g + 1;
      while (end < order.size() && built_[order[end]].LineKey == built_[order[g]].LineKey) ++end;
      for (size_t later = g + 1; later < end; ++later)
        for (size_t earlier = g; earlier < later; ++earlier) {
          TBuilt& into = built_[order[earlier]];
          if (into.Set && Join(*into.Set, *built_[order[later]].Set)) {
            built_[order[later]].Set.reset();
            break;
          }
        }
      g = end;
    }
    int32_t added = 0;
    for (TBuilt& b : built_)
      if (b.Set) {
        stack_->DataSets.Add(std::move(b.Set));
        ++added;
      }
    built_.clear();
    return added;
  }

  // Joins `more` into `into` when their years do not overlap and their units agree.
  bool Join(TDataSet& into, TDataSet& more) const {
    const int64_t b1 = HeaderDateBegin(into.Header), e1 = b1 + static_cast<int64_t>(into.Data.size()) - 1;
    const int64_t b2 = HeaderDateBegin(more.Header), e2 = b2 + static_cast<int64_t>(more.Data.size()) - 1;
    if (!(e2 < b1 || b2 > e1)) return false;
    const std::string u1 = GetHeaderValue(into.Header, "Unit"), u2 = GetHeaderValue(more.Header, "Unit");
    if (!u1.empty() && !u2.empty() && u1 != u2) return false;
    const int64_t first = std::min(b1, b2), last = std::max(e1, e2);
    if (last - first >= kMaxSpan) return false;
    TDataValueArray data(static_cast<size_t>(last - first + 1));
    std::move(into.Data.begin(), into.Data.end(), data.begin() + (b1 - first));
    std::move(more.Data.begin(), more.Data.end(), data.begin() + (b2 - first));
    into.Data = std::move(data);
    if (u1.empty() && !u2.empty()) SetUnit(&into, u2);
    SetLengthAndDateBegin(into.Header, static_cast<int32_t>(into.Data.size()),
                          static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX)));
    SetDated(into.Header, chrono_ || HeaderDateEnd(into.Header) != 0);
    return true;
  }

  std::string filename_;
  PDataStack stack_;
  bool chrono_;
  size_t keyWidth_, dateWidth_, fieldWidth_;
  std::vector<THeaderLine> header_;
  std::vector<TDataLine> run_;        // lines of one stem of key code, not yet built
  TDataLine scratch_;                 // the line being read
  std::string_view runStem_, runGroup_;
  bool runHasWide_ = false;  // a line of the run could be read 6 + 6
  std::deque<TBuilt> built_;  // chunks, not one block that moves as it grows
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
// writer (and others) puts them in 7 + 5 columns, so a minus sign right before the four year
// digits belongs to the year. A minus before a 0 is never a sign: "SPL01b-01876" is key code
// "SPL01b-0" and year 1876.
bool SplitTucsonPrefix(std::string_view line, size_t keyWidth, size_t dateWidth, size_t& keyLength, int64_t& year) {
  const size_t end = keyWidth + dateWidth;
  if (line.size() < end || dateWidth == 0) return false;
  const std::string_view digits = line.substr(keyWidth, dateWidth);
  if (keyWidth >= 1 && line[keyWidth - 1] == '-' && AllDigits(digits) && digits[0] != '0') {
    if (keyWidth > 1 && line[keyWidth - 2] == '-') return false;
    auto y = ReadInteger(line.substr(keyWidth - 1, dateWidth + 1));
    if (!y) return false;
    keyLength = keyWidth - 1;
    year = *y;
    return true;
  }
  auto y = ReadInteger(digits);
  if (!y) return false;
  keyLength = keyWidth;
  year = *y;
  return true;
}

// Years before -9999 take two columns of the key code (6 + 6): a minus and a digit from 1 to
// 9 in the key's last two columns, then the year digits. Whether a line of that form is read
// so or as an eight-character key code ending in a minus and a digit is decided per key code
// by the reader.
bool SplitTucsonWidePrefix(std::string_view line, size_t keyWidth, size_t dateWidth, size_t& keyLength,
                           int64_t& year) {
  if (keyWidth < 3 || line.size() < keyWidth + dateWidth || dateWidth == 0) return false;
  if (line[keyWidth - 2] != '-' || line[keyWidth - 1] < '1' || line[keyWidth - 1] > '9') return false;
  if (line[keyWidth - 3] == '-' || !AllDigits(line.substr(keyWidth, dateWidth))) return false;
  auto y = ReadInteger(line.substr(keyWidth - 2, dateWidth + 2));
  if (!y) return false;
  keyLength = keyWidth - 2;
  year = *y;
  return true;
}

std::string TucsonColumnBytes(std::string bytes) {
  const size_t ascii = ascii_prefix(bytes);  // plain ASCII, the common case
  if (ascii == bytes.size()) return bytes;
  bool multiByte = false;
  for (size_t i = ascii; i < bytes.size();) {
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
