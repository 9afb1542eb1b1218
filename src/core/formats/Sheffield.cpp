// Sheffield D-Format: one series per file, one item per line. 22 descriptive lines, the
// values one per line, and for mean series the count blocks introduced by "H", "R" and "F".
#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

constexpr size_t kDescriptiveLines = 22;

// The file as a list of items. Unlike the other line formats, empty lines keep their place
// here, so a CR LF pair has to count as one line break.
std::vector<std::string> read_items(const std::string& filename, bool& ok) {
  auto bytes = read_file_bytes(filename);
  ok = bytes.has_value();
  std::vector<std::string> lines;
  if (!ok) return lines;
  // Turning CR LF into LF first makes the pair one break; a CR or LF left on its own then ends one
  // item, so "a\r\n\r\nb" gives "a", "" and "b".
  std::string text = replace_all(cp1252_to_utf8(*bytes), "\r\n", "\n");
  std::string cur;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      lines.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last item without a line end is kept only when it is not empty, so a final line break adds
  // no empty item.
  if (!cur.empty()) lines.push_back(trim(cur));
  return lines;
}

// "?" stands for an unknown item.
std::string item(const std::vector<std::string>& lines, size_t lineNo) {
  // lineNo counts from 1 and must not exceed lines.size(); ReadSheffield checks for 22 items
  // before asking for items 1 to 21.
  const std::string& s = lines[lineNo - 1];
  return s == "?" ? std::string() : s;
}

int64_t value_item(const std::string& s) {
  auto v = parse_int64(s);
  // An item that is no integer reads as 1000.
  return v ? *v : 1000;
}

struct TDataTypeLetter {
  const char* Letter;
  const char* Name;
};
constexpr TDataTypeLetter kDataTypes[] = {
    {"D", "Ringwidth"}, {"E", "Earlywood"}, {"L", "Latewood"}, {"I", "Min density"}, {"A", "Max density"},
};

// Lines 8 to 21 apart from line 10 (latitude and longitude share a line).
struct TItemKey {
  size_t Line;
  const char* Key;
};
constexpr TItemKey kItemKeys[] = {
    {8, "Comment"},        {9, "SiteCode"},
    {11, "Pith"},          {12, "ShapeOfSample"},
    {13, "MajorDimension"}, {14, "MinorDimension"},
    {15, "UnmeasuredInnerRings"}, {16, "UnmeasuredOuterRings"},
    {17, "Group"},         {19, "EstimatedTimePeriod"},
    {20, "Species"},       {21, "Interpretation"},
};

}  // namespace

int32_t ReadSheffield(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  bool ok = false;
  std::vector<std::string> lines = read_items(filename, ok);
  if (!ok || lines.size() < kDescriptiveLines) return 0;
  auto n64 = parse_int64(lines[1]);
  // The n values must fit in the items after the head, so the value loop never reads past the end:
  // with 30 items, n may be at most 8.
  if (!n64 || *n64 < 0 || static_cast<uint64_t>(*n64) > lines.size() - kDescriptiveLines) return 0;
  const size_t n = static_cast<size_t>(*n64);

  auto ds = MakeDataSet();
  ds->Selected = true;
  ds->Filename = filename;
  THeader& h = ds->Header;

  SetHeaderValue(h, "Location", item(lines, 1));
  int32_t start = str_to_int_def(lines[3]);
  const bool dated = iequals(lines[2], "A");
  // An absolute date is stored with 10000 added, so "A" with 11950 starts in 1950; the writer adds
  // 10000 back.
  if (dated) start -= 10000;
  SetDated(h, dated);
  SetLengthAndDateBegin(h, static_cast<int32_t>(n), start);

  const std::string kind = upper(lines[4]);
  // Kind letters C, M, T, W and X mark a mean series, whose items 6 and 7 hold member count and
  // chronology type instead of sapwood rings and edge information; M sets no sample type.
  if (!kind.empty() && std::string("CMTWX").find(kind[0]) != std::string::npos) {
    SetHeaderValue(h, "SeriesType", "Mean curve");
    SetHeaderValue(h, "ChronoMemberCount", item(lines, 6));
    if (kind[0] == 'C' || kind[0] == 'X') SetHeaderValue(h, "SampleType", "Tree");
    if (kind[0] == 'T' || kind[0] == 'W') SetHeaderValue(h, "SampleType", "Timber");
    SetHeaderValue(h, "ChronologyType", item(lines, 7));
  } else {
    SetHeaderValue(h, "SeriesType", "Single curve");
    SetHeaderValue(h, "SapWoodRings", item(lines, 6));
    SetHeaderValue(h, "EdgeInformation", item(lines, 7));
  }
  for (const auto& k : kItemKeys) SetHeaderValue(h, k.Key, item(lines, k.Line));
  // Latitude and longitude are split at the first blank; without a blank the whole item is the
  // latitude.
  if (std::string pos = item(lines, 10); !pos.empty()) {
    size_t blank = pos.find(' ');
    SetHeaderValue(h, "Latitude", trim(pos.substr(0, blank)));
    if (blank != std::string::npos) SetHeaderValue(h, "Longitude", trim(pos.substr(blank + 1)));
  }
  std::string key = item(lines, 18);
  // Without item 18 the key code is the file name less its extension: "ABC01.d" gives "ABC01".
  if (key.empty()) {
    key = extract_file_name(filename);
    key = key.substr(0, key.size() - extract_file_ext(key).size());
  }
  SetKeyCode(ds.get(), key);
  // Item 22 is compared as it stands, so "?" or an unknown letter leaves DataType unset.
  for (const auto& t : kDataTypes)
    if (lines[21] == t.Letter) SetHeaderValue(h, "DataType", t.Name);

  TDataSetFormat format = dstTree;
  ds->Data.resize(n);
  size_t at = kDescriptiveLines;
  for (auto& v : ds->Data) {
    v.Value = value_item(lines[at++]);
    v.Count = 1;
  }
  // A block is its letter line and n lines; it is taken only when all of it is there.
  auto block = [&](const char* letter) {
    // At least n items must follow the letter line: with 30 items, at = 26 and n = 4, 30 - 26 - 1
    // = 3 < 4 and the block is rejected.
    if (at >= lines.size() || lines.size() - at - 1 < n || !iequals(lines[at], letter)) return false;
    ++at;
    return true;
  };
  // R is looked for only after H and F only after R; H alone gives a half chronology, H and R a
  // chronology, and a missing F leaves DecEdgeCount untouched.
  if (block("H")) {
    format = dstHalfChrono;
    for (auto& v : ds->Data) v.Count = static_cast<int32_t>(value_item(lines[at++]));
    if (block("R")) {
      format = dstChrono;
      for (auto& v : ds->Data) v.IncEdgeCount = static_cast<int32_t>(value_item(lines[at++]));
      if (block("F"))
        for (auto& v : ds->Data) v.DecEdgeCount = static_cast<int32_t>(value_item(lines[at++]));
    }
  }
  SetDataFormat(ds.get(), format);
  ds->Changed = false;
  stack->DataSets.Add(std::move(ds));
  return 1;
}

bool WriteSheffield(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t) {
  const THeader& h = ds.Header;
  auto line = [&](const std::string& s) {
    std::string t = trim(s);
    // Empty items are written as "?", which item() reads back as empty.
    out.WriteLine(t.empty() ? "?" : t);
  };
  auto entry = [&](const char* key) { line(GetHeaderValue(h, key)); };

  const bool dated = IsDated(h);
  const TDataSetFormat format = ds.DataFormat;
  const bool mean = format == dstHalfChrono || format == dstChrono;

  entry("Location");
  line(std::to_string(ds.Data.size()));
  line(dated ? "A" : "R");
  line(std::to_string(static_cast<int64_t>(HeaderDateBegin(h)) + (dated ? 10000 : 0)));
  if (!mean) {
    // A single series is always written with kind letter "R", which the reader takes as a single
    // curve.
    line("R");
    entry("SapWoodRings");
    entry("EdgeInformation");
  } else {
    const bool timber = iequals(trim(GetHeaderValue(h, "SampleType")), "Timber");
    // Timber gives W or T and anything else X or C; the reader counts each of these as a mean
    // series and maps them back to Timber or Tree.
    if (timber)
      line(format == dstChrono ? "W" : "T");
    else
      line(format == dstChrono ? "X" : "C");
    entry("ChronoMemberCount");
    entry("ChronologyType");
  }
  entry("Comment");
  entry("SiteCode");
  line(JoinTrimmed(GetHeaderValue(h, "Latitude"), GetHeaderValue(h, "Longitude")));
  // The order matches the reader's items 11 to 21, with the key code at item 18.
  for (const char* key : {"Pith", "ShapeOfSample", "MajorDimension", "MinorDimension",
                          "UnmeasuredInnerRings", "UnmeasuredOuterRings", "Group", "KeyCode",
                          "EstimatedTimePeriod", "Species", "Interpretation"})
    entry(key);

  if (IsEarlywood(h))
    line("E");
  else if (IsLatewood(h))
    line("L");
  else if (IsMinDensity(h))
    line("I");
  else if (IsMaxDensity(h))
    line("A");
  else
    line("D");

  for (const auto& v : ds.Data) line(std::to_string(v.Value));
  // Counts follow only for mean series, and R and F follow only for chronologies, in the order the
  // reader's nested blocks expect.
  if (mean) {
    line("H");
    for (const auto& v : ds.Data) line(std::to_string(v.Count));
  }
  if (format == dstChrono) {
    line("R");
    for (const auto& v : ds.Data) line(std::to_string(v.IncEdgeCount));
    line("F");
    for (const auto& v : ds.Data) line(std::to_string(v.DecEdgeCount));
  }
  return out.Good();
}

}  // namespace vesk
