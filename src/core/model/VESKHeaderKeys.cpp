/*
 * Reads and writes the header, an ordered list of name=value lines looked up by name in any case.
 * Free lookups scan the lines and use the first that matches, and setting an empty value removes a
 * line. THeaderBuilder keeps an index from lowercased names to line positions for code that builds
 * a header line by line, and Take hands the lines over and empties the builder. The span helpers
 * keep Length, DateBegin and DateEnd in step (DateEnd = DateBegin + Length - 1), and the key
 * catalogue maps known names to the file formats they come from.
 */
#include "model/VESKHeaderKeys.h"

#include "base/Text.h"

namespace vesk {

// A line without '=' is all name, so "Pith" and "Pith=" both have the name "Pith".
std::string HeaderName(const std::string& line) {
  size_t p = line.find('=');
  return p == std::string::npos ? line : line.substr(0, p);
}

// No '=' gives an empty value, the same as an empty text after '='.
std::string HeaderLineValue(const std::string& line) {
  size_t p = line.find('=');
  return p == std::string::npos ? std::string() : line.substr(p + 1);
}

// The line's name (the text before its first "=", or all of it) is the key, in any case. A
// key without "=" can only be the line's first key.size() characters, followed by "=" or
// nothing: told without searching the line.
static bool name_matches(const std::string& line, std::string_view key) {
  const size_t n = key.size();
  // A line's name never holds '=', so for a key that holds one this comparison fails and the key
  // matches no line.
  if (key.find('=') != std::string_view::npos) {
    size_t p = line.find('=');
    size_t len = p == std::string::npos ? line.size() : p;
    return len == n && iequals(std::string_view(line).substr(0, len), key);
  }
  // With key "Length" (n = 6): "Length=120" and "Length" match, while "LengthX=1" (line[6] is 'X')
  // and "Len" (too short) are rejected before any case-insensitive compare.
  if (line.size() < n || (line.size() > n && line[n] != '=')) return false;
  return iequals(std::string_view(line).substr(0, n), key);
}

// The value of the first line named key, without a copy; empty when there is none.
static std::string_view value_view(const THeader& header, std::string_view key) {
  // The view points into the header's own line, so it stays valid only while that line is neither
  // changed nor erased.
  for (const std::string& line : header)
    if (name_matches(line, key)) {
      const size_t p = line.find('=');
      // A matching line without '=' counts as an empty value, just like a missing key.
      return p == std::string::npos ? std::string_view() : std::string_view(line).substr(p + 1);
    }
  return {};
}

// Position of the first line with this name, or -1 when there is none.
int32_t HeaderIndexOf(const THeader& header, std::string_view key) {
  for (size_t i = 0; i < header.size(); ++i)
    if (name_matches(header[i], key)) return static_cast<int32_t>(i);
  return -1;
}

bool HeaderHasKey(const THeader& header, std::string_view key) { return HeaderIndexOf(header, key) >= 0; }

std::string GetHeaderValue(const THeader& header, std::string_view key) {
  return std::string(value_view(header, key));
}

// An empty value erases only the first matching line. An existing line keeps its own spelling of
// the name: with "keycode=A", setting "KeyCode" to "B" gives "keycode=B". A new key goes at the
// end as given.
void SetHeaderValue(THeader& header, std::string_view key, const std::string& value) {
  int32_t i = HeaderIndexOf(header, key);
  if (value.empty()) {
    if (i >= 0) header.erase(header.begin() + i);
    return;
  }
  if (i >= 0) {
    std::string& line = header[static_cast<size_t>(i)];
    size_t p = line.find('=');
    line = (p == std::string::npos ? line : line.substr(0, p)) + "=" + value;
  } else {
    header.push_back(std::string(key) + "=" + value);
  }
}

// Lines handed in are indexed at once, so Set finds names that were already present.
THeaderBuilder::THeaderBuilder(THeader lines) : lines_(std::move(lines)) { Reindex(); }

void THeaderBuilder::Reindex() {
  index_.clear();
  // Names are lowercased on the way in, so Set finds a line whatever the case of the key.
  for (size_t i = 0; i < lines_.size(); ++i) index_.emplace(lower(HeaderName(lines_[i])), i);
}

// Same rules as SetHeaderValue: an empty value removes the line, an existing line keeps its name
// and gets the new value, and an unknown key is appended.
void THeaderBuilder::Set(const std::string& key, const std::string& value) {
  // A line's name ends at its first '=', so a key holding one matches no line.
  auto found = key.find('=') == std::string::npos ? index_.find(lower(key)) : index_.end();
  if (value.empty()) {
    if (found == index_.end()) return;
    // Erasing shifts every later line down by one, so the stored positions would be stale without
    // the full reindex.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(found->second));
    Reindex();  // rare: readers set no empty values
    return;
  }
  if (found != index_.end()) {
    std::string& line = lines_[found->second];
    size_t p = line.find('=');
    line = (p == std::string::npos ? line : line.substr(0, p)) + "=" + value;
    return;
  }
  // Append indexes the new line, so a later Set with the same key updates it instead of adding a
  // second line.
  Append(key + "=" + value);
}

// No check for an existing name: a line appended here sits beside any earlier line of the same
// name.
void THeaderBuilder::Append(std::string line) {
  lines_.push_back(std::move(line));
  index_.emplace(lower(HeaderName(lines_.back())), lines_.size() - 1);
}

// The clears after the move leave both the lines and the index empty, so the builder starts over
// cleanly if it is used again.
THeader THeaderBuilder::Take() {
  index_.clear();
  THeader out = std::move(lines_);
  lines_.clear();
  return out;
}

// A missing key gives an empty view, which is parsed with the default 0.
int32_t GetHeaderInt(const THeader& header, std::string_view key) {
  return str_to_int_def(value_view(header, key), 0);
}

void SetHeaderInt(THeader& header, std::string_view key, int64_t value) {
  SetHeaderValue(header, key, std::to_string(value));
}

// Collects key1, key2, … up to the count stored under countKey, or up to 65000 when that count is
// missing or not a number. It stops at the first missing or empty entry: Comment1, Comment2,
// Comment4 with no count give two entries.
std::vector<std::string> GetNumberedEntries(const THeader& header, const std::string& key,
                                            const std::string& countKey) {
  std::vector<std::string> out;
  int32_t count = 65000;
  if (auto c = parse_int32(GetHeaderValue(header, countKey))) count = *c;
  for (int32_t i = 1; i <= count; ++i) {
    std::string v = GetHeaderValue(header, key + std::to_string(i));
    if (v.empty()) break;
    out.push_back(v);
  }
  return out;
}

// Years from first to last ring: length 120 gives 119, and lengths 0 and 1 give 0.
int32_t SpanOffset(int32_t length) { return length >= 2 ? length - 1 : 0; }

int32_t HeaderLength(const THeader& header) { return GetHeaderInt(header, "Length"); }

// DateEnd wins over DateBegin. Length=120 with DateEnd=1950 gives 1831. With neither key the
// series is placed to end at year 0, so it begins at -119.
int32_t HeaderDateBegin(const THeader& header) {
  int32_t k = SpanOffset(HeaderLength(header));
  if (HeaderHasKey(header, "DateEnd")) return GetHeaderInt(header, "DateEnd") - k;
  if (HeaderHasKey(header, "DateBegin")) return GetHeaderInt(header, "DateBegin");
  return -k;
}

// Same precedence as HeaderDateBegin, so the pair always agrees with Length for whichever date key
// is present.
int32_t HeaderDateEnd(const THeader& header) {
  int32_t k = SpanOffset(HeaderLength(header));
  if (HeaderHasKey(header, "DateEnd")) return GetHeaderInt(header, "DateEnd");
  if (HeaderHasKey(header, "DateBegin")) return GetHeaderInt(header, "DateBegin") + k;
  return 0;
}

void HeaderSpan(const THeader& header, int32_t& length, int32_t& dateBegin, int32_t& dateEnd) {
  length = HeaderLength(header);
  dateBegin = HeaderDateBegin(header);
  dateEnd = HeaderDateEnd(header);
}

// The end date stays fixed when present and the begin date moves; otherwise the begin date stays
// fixed. Length 50 with only DateBegin=1800 writes DateEnd=1849. With no dates the series ends at
// 0.
void SetHeaderLength(THeader& header, int32_t length) {
  SetHeaderInt(header, "Length", length);
  int32_t k = SpanOffset(length);
  if (HeaderHasKey(header, "DateEnd")) {
    // The 64-bit arithmetic keeps date minus offset from overflowing int32 at the extremes.
    SetHeaderInt(header, "DateBegin", static_cast<int64_t>(GetHeaderInt(header, "DateEnd")) - k);
  } else if (HeaderHasKey(header, "DateBegin")) {
    SetHeaderInt(header, "DateEnd", static_cast<int64_t>(GetHeaderInt(header, "DateBegin")) + k);
  } else {
    SetHeaderInt(header, "DateBegin", -static_cast<int64_t>(k));
    SetHeaderInt(header, "DateEnd", 0);
  }
}

// Both dates are written outright, whatever date keys the header held before.
void SetLengthAndDateBegin(THeader& header, int32_t length, int32_t dateBegin) {
  SetHeaderInt(header, "Length", length);
  SetHeaderInt(header, "DateBegin", dateBegin);
  SetHeaderInt(header, "DateEnd", static_cast<int64_t>(dateBegin) + SpanOffset(length));
}

void SetLengthAndDateEnd(THeader& header, int32_t length, int32_t dateEnd) {
  SetHeaderInt(header, "Length", length);
  SetHeaderInt(header, "DateBegin", static_cast<int64_t>(dateEnd) - SpanOffset(length));
  SetHeaderInt(header, "DateEnd", dateEnd);
}

// Length stays as it is and DateEnd follows it.
void SetDateBegin(THeader& header, int32_t dateBegin) {
  SetHeaderInt(header, "DateBegin", dateBegin);
  SetHeaderInt(header, "DateEnd", static_cast<int64_t>(dateBegin) + SpanOffset(HeaderLength(header)));
}

// Mirror of SetDateBegin: Length stays as it is and DateBegin follows it.
void SetDateEnd(THeader& header, int32_t dateEnd) {
  SetHeaderInt(header, "DateEnd", dateEnd);
  SetHeaderInt(header, "DateBegin", static_cast<int64_t>(dateEnd) - SpanOffset(HeaderLength(header)));
}

// Blanks and case are ignored; "Dated", written by SetDated, reads back true, while "Undated" or a
// missing key reads false.
bool IsDated(const THeader& header) {
  std::string v = lower(trim(GetHeaderValue(header, "Dated")));
  return v == "1" || v == "yes" || v == "true" || v == "dated";
}

void SetDated(THeader& header, bool dated) { SetHeaderValue(header, "Dated", dated ? "Dated" : "Undated"); }

// Always one of four words; any spelling not listed here falls to "Undated".
std::string DatedState(const THeader& header) {
  if (IsDated(header)) return "Dated";
  std::string v = lower(trim(GetHeaderValue(header, "Dated")));
  if (v == "reldated" || v == "rel dated" || v == "relative" || v == "relative dated") return "RelDated";
  if (v == "chrondated" || v == "chron dated") return "ChronDated";
  return "Undated";
}

// Trimmed, case-insensitive equality of the whole value with word.
static bool entry_is(const THeader& header, const char* key, const char* word) {
  return iequals(trim(GetHeaderValue(header, key)), word);
}

bool IsEarlyLateWood(const THeader& h) { return entry_is(h, "DataType", "EarlyLateWood"); }
bool IsEarlywood(const THeader& h) { return entry_is(h, "DataType", "Earlywood"); }
bool IsLatewood(const THeader& h) { return entry_is(h, "DataType", "Latewood"); }
bool IsMinDensity(const THeader& h) { return entry_is(h, "DataType", "Min density"); }
bool IsMaxDensity(const THeader& h) { return entry_is(h, "DataType", "Max density"); }
bool StartsWithLatewood(const THeader& h) { return entry_is(h, "SeriesStart", "Latewood"); }
bool EndsWithEarlywood(const THeader& h) { return entry_is(h, "SeriesEnd", "Earlywood"); }

// missingRingsBefore is always written (0 when absent); pith counts as present only for the value
// "P".
bool HeaderPith(const THeader& header, int32_t& missingRingsBefore) {
  missingRingsBefore = GetHeaderInt(header, "MissingRingsBefore");
  return iequals(trim(GetHeaderValue(header, "Pith")), "P");
}

void SetHeaderKeyCode(THeader& header, const std::string& code) {
  SetHeaderValue(header, "KeyCode", code);
  // No key code is no KeyCode line at all: a second one (a damaged file may hold two) must not
  // come to the surface and name the set.
  if (code.empty())
    while (HeaderHasKey(header, "KeyCode")) SetHeaderValue(header, "KeyCode", "");
}

// Reads the header, not the set's Keycode field, so the two can differ if the field is assigned
// directly.
std::string GetKeyCode(const TDataSet* ds) { return ds ? GetHeaderValue(ds->Header, "KeyCode") : std::string(); }

// Writes the field and the header together so they stay in step.
void SetKeyCode(PDataSet ds, const std::string& code) {
  if (!ds) return;
  ds->Keycode = code;
  SetHeaderKeyCode(ds->Header, code);
}

// A missing or blank Unit reads as the default unit.
std::string GetUnit(const TDataSet* ds) {
  std::string u = ds ? trim(GetHeaderValue(ds->Header, "Unit")) : std::string();
  return u.empty() ? "1/100 mm" : u;
}

void SetUnit(PDataSet ds, const std::string& unit) {
  if (ds) SetHeaderValue(ds->Header, "Unit", unit);
}

// Only Tree, HalfChrono and Chrono are recognised, in any case; every other text gives dstUnknown.
TDataSetFormat ParseDataFormat(const std::string& text) {
  std::string t = trim(text);
  if (iequals(t, "Tree")) return dstTree;
  if (iequals(t, "HalfChrono")) return dstHalfChrono;
  if (iequals(t, "Chrono")) return dstChrono;
  return dstUnknown;
}

TDataSetFormat HeaderDataFormat(const THeader& header) {
  return ParseDataFormat(GetHeaderValue(header, "DataFormat"));
}

// The word stored in the header, as opposed to DataFormatName, which gives the display text.
std::string DataFormatHeaderWord(TDataSetFormat format) {
  switch (format) {
    case dstTree: return "Tree";
    case dstHalfChrono: return "HalfChrono";
    case dstChrono: return "Chrono";
    case dstTable: return "Table";
    default: return "Unknown";
  }
}

void SetHeaderDataFormat(THeader& header, TDataSetFormat format) {
  SetHeaderValue(header, "DataFormat", DataFormatHeaderWord(format));
}

TDataSetFormat GetDataFormat(const TDataSet* ds) { return ds ? HeaderDataFormat(ds->Header) : dstUnknown; }

void SetDataFormat(PDataSet ds, TDataSetFormat format) {
  if (!ds) return;
  ds->DataFormat = format;
  SetHeaderDataFormat(ds->Header, format);
}

// Display names for the format; an int outside the enumeration gives an empty text.
std::string DataFormatName(int format) {
  switch (format) {
    case dstUnknown: return "Unknown";
    case dstTree: return "Tree";
    case dstHalfChrono: return "Half chrono";
    case dstChrono: return "Chrono";
    case dstTable: return "Table";
    default: return "";
  }
}

// Trimming the joined text drops the separator when either part is empty: ("", "x") gives "x".
std::string JoinTrimmed(const std::string& a, const std::string& b) { return trim(a + " " + b); }

// One fixed-column summary line. Each text field is padded to its width in UTF-8 characters plus
// one space: KeyCode "AB12" at width 8 gets five spaces. A longer value is not cut and shifts the
// later columns. Numbers are written at their width, each followed by one space.
std::string OneLineHeader(const THeader& header) {
  int32_t length = 0, first = 0, last = 0;
  HeaderSpan(header, length, first, last);
  std::string s;
  s.reserve(64);
  auto text = [&](std::string_view key, size_t width) {
    const std::string_view v = value_view(header, key);
    s += v;
    const size_t n = utf8_length(v);
    s.append(n < width ? width - n + 1 : 1, ' ');
  };
  auto number = [&](int64_t v, int width) {
    append_int(s, v, width);
    s += ' ';
  };
  text("KeyCode", 8);
  text("Location", 15);
  text("Species", 4);
  text("Pith", 1);
  number(GetHeaderInt(header, "SapWoodRings"), 3);
  text("WaldKante", 3);
  number(length, 4);
  number(first, 5);
  number(last, 5);
  return s;
}

// Built once, on the first call, as a function-local static. Some names appear in several groups,
// such as MathComment, ImageFile and Bibliography, and KeyGroup reports the earliest group in this
// order.
const std::vector<THeaderKeyEntry>& HeaderKeyCatalogue() {
  static const std::vector<THeaderKeyEntry> catalogue = [] {
    std::vector<THeaderKeyEntry> c;
    auto add = [&c](const char* group, std::initializer_list<const char*> names) {
      for (const char* n : names) c.push_back({n, group});
    };
    add("VESK-Win",
        {"KeyNo", "KeyCode", "TreeNo", "CoreNo", "Project", "Length", "DateEnd", "Age", "Pith",
         "InvalidRingsBefore", "InvalidRingsAfter", "MissingRingsBefore", "MissingRingsAfter",
         "DeltaMissingRingsBefore", "DeltaMissingRingsAfter", "JuvenileWood", "SapWoodRings",
         "WaldKante", "Bark", "EstimatedTimePeriod", "Species", "SpeciesName", "BHD",
         "Circumference", "TreeHeight", "SocialStand", "LeaveLoss", "SamplingPoint",
         "SamplingHeight", "Location", "State", "Country", "District", "Town", "Street",
         "HouseName", "FieldNo", "Latitude", "Longitude", "SiteCode", "Elev", "CardinalPoint",
         "Exposition", "SoilType", "LocationCharacteristics", "DateOfSampling", "Collector",
         "Client", "AcceptDate", "PersId", "TimberType", "TimberWidth", "TimberHeight", "Bundle",
         "ShapeOfSample", "WorkTraces", "DataType", "QualityCode", "SeriesType", "Unit", "Comment",
         "StemDiskNo", "LabotaryCode", "WoodMaterialType", "RelGroundWaterLevel", "Dated",
         "DateBegin", "DataFormat", "SeriesStart", "SeriesEnd", "ChronoMemberKeycodes",
         "ChronoMemberCount", "Comment", "CommentCount", "MathComment", "MathCommentCount",
         "GlobalMathComment", "GlobalMathCommentCount", "DateRelEnd", "DateRelBegin",
         "DateRelReferenceKey", "DateRelCount", "Continent", "HouseNo", "RadiusNo", "Province",
         "TownZipCode", "ClientNo", "RingsFromSeedToPith", "DeltaRingsFromSeedToPith",
         "ImageFile", "ImageComment", "ImageCount", "Bibliography", "BibliographyCount",
         "LastRevisionDate", "LastRevisionPersID", "FirstMeasurementDate",
         "FirstMeasurementPersID"});
    add("VESK-DOS", {"DateEndRel", "Eigenvalue", "MathComment", "NumberOfSamplesInChrono",
                     "NumberOfTreesInChrono", "ImageFile", "ImageCellRow", "GraphParam",
                     "FromSeedToDateBegin", "CreationDate", "Bibliography", "Sequence"});
    add("Tucson file", {"AutoCorrelation", "StandardDeviation", "MeanSensitivity"});
    add("Catras file",
        {"TotalMean", "TotalAutoCorrelation", "TotalStandardDeviation", "TotalMeanSensitivity",
         "TotalNORFM", "TotalNORFAC", "EffectiveMean", "EffectiveAutoCorrelation",
         "EffectiveStandardDeviation", "EffectiveMeanSensitivity", "EffectiveNORFM",
         "EffectiveNORFAC", "ProtectionCode"});
    add("INRA", {"Site", "Tree", "Disk", "Radius"});
    add("Birmensdorf file", {"FilmNo"});
    add("Sheffield file", {"SampleType", "EdgeInformation", "ChronologyType", "MajorDimension",
                           "MinorDimension", "UnmeasuredInnerRings", "UnmeasuredOuterRings",
                           "Group", "Interpretation"});
    return c;
  }();
  return catalogue;
}

// A key fits a catalogue name if it equals it in any case or adds only digits, as numbered entries
// do. The first fitting entry wins: "DateEndRel" skips "DateEnd" (rest "rel") and reaches
// VESK-DOS, and "Tree3" goes to INRA.
std::string KeyGroup(const std::string& key) {
  std::string k = lower(trim(key));
  for (const auto& e : HeaderKeyCatalogue()) {
    std::string name = lower(e.Name);
    if (k.compare(0, name.size(), name) != 0 || k.size() < name.size()) continue;
    std::string rest = k.substr(name.size());
    if (rest.empty()) return e.Group;
    bool digits = true;
    for (char c : rest) digits = digits && c >= '0' && c <= '9';
    if (digits) return e.Group;
  }
  return "Unknown";
}

}  // namespace vesk
