// V-Format 2.0: per series an 80-column header line, a comment line and value lines of ten
// 8-character fields (three flag characters, a right-aligned value).
//
// The header line starts with the key code, a point and three code letters; files take that
// point and code as their extension, so the reader recognises header lines by the file's own
// extension at column 9. A file without an extension has nothing to recognise and yields no
// series.
#include <exception>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"
#include "math/MathFunc.h"

namespace vesk {

using namespace linefmt;

namespace {

const char* const kEuro = "\xE2\x82\xAC";   // "€" in UTF-8: a blank inside a flag field
const char* const kMissingField = "o      0";

std::string tree_height(const std::string& code) {
  if (code.empty()) return std::string();
  char c = code[0];
  if (c >= '1' && c <= '9') return std::string(1, c) + "m";
  char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (u >= 'A' && u <= 'R') return std::to_string(10 + (u - 'A')) + "m";
  if (u == 'S') return "30cm";
  if (u == 'T') return "130cm";
  if (c == '_') return std::string();
  return trim(cp1252_to_utf8(code));
}

std::string series_type_name(char c) {
  switch (c) {
    case '!': return "Single curve";
    case '#': return "Mean curve";
    case '%': return "Partial curve";
    default: return trim(cp1252_to_utf8(std::string(1, c)));
  }
}

std::string data_type_name(char c) {
  switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) {
    case 'D': return "Mean density";
    case 'F': return "Earlywood";
    case 'G': return "Max density";
    case 'J': return "Ringwidth";
    case 'K': return "Min density";
    case 'P': return "Portion of latewood";
    case 'S': return "Latewood";
    default: return trim(cp1252_to_utf8(std::string(1, c)));
  }
}

std::string field(const std::string& line, size_t first, size_t last) {
  return trim(cp1252_to_utf8(columns(line, first, last)));
}

std::string without_underscores(const std::string& s) { return replace_all(s, "_", ""); }

// Reads one 8-character value field into v.
void decode_value(const std::string& f, TDataValue& v) {
  v.Count = 1;
  if (f.size() < 8) {
    v.Comment = "Formaterror";
    return;
  }
  std::string flags = f.substr(0, 3);
  if (!trim(flags).empty()) v.Flags = replace_all(cp1252_to_utf8(flags), " ", kEuro);
  if (f == kMissingField) v.Count = 0;
  std::string text = trim(f.substr(3, 5));
  if (auto i = parse_int64(text)) {
    v.Value = *i;
  } else if (text.find('.') != std::string::npos && parse_point_number(text)) {
    v.Value = Round(*parse_point_number(text) * 100.0 + 0.001);
  } else {
    v.Comment = "Formaterror";
  }
}

struct TPending {
  std::string Header, Comment;
  std::vector<std::string> Values;  // value lines, raw
  bool Open = false;
};

// A line that does not fit the grid of 8-character fields (its last field not ending on a
// field border) directly after the comment line: some writers put the site's coordinates
// there ("     18.5554.3666667"). It holds no ring values.
bool is_extra_line(const std::string& line) {
  std::string t = trim_right(line);
  return t.size() % 8 != 0;
}

void finish(TPending& p, const std::string& filename, PDataStack stack, int32_t& added) {
  if (!p.Open || trim(p.Header).empty() || p.Values.empty()) {
    p = TPending();
    return;
  }
  const std::string& h = p.Header;
  std::string key = field(h, 1, 8);
  if (key.empty()) key = base_name(filename);
  auto ds = new_tree_set(key);
  std::string first = without_underscores(field(h, 1, 1));
  set_entry(*ds, "Project", first);
  set_entry(*ds, "Country", first);
  set_entry(*ds, "LocationCharacteristics", without_underscores(field(h, 2, 2)));
  set_entry(*ds, "SiteCode", without_underscores(field(h, 3, 4)));
  set_entry(*ds, "TreeNo", without_underscores(field(h, 5, 6)));
  set_entry(*ds, "TreeHeight", tree_height(columns(h, 7, 7)));
  set_entry(*ds, "CoreNo", without_underscores(field(h, 8, 8)));
  if (h.size() >= 10) set_entry(*ds, "SeriesType", series_type_name(h[9]));
  set_entry(*ds, "StatisticalDataTreatment", field(h, 11, 11));
  if (h.size() >= 12) set_entry(*ds, "DataType", data_type_name(h[11]));
  set_entry(*ds, "Unit", field(h, 13, 15));
  int32_t length = str_to_int_def(field(h, 16, 20));
  if (length < 0) length = 0;
  set_entry(*ds, "Species", field(h, 21, 24));
  int32_t dateEnd = str_to_int_def(field(h, 25, 30));
  set_entry(*ds, "Location", field(h, 31, 50));
  set_entry(*ds, "DateOfSampling", field(h, 51, 58));
  set_entry(*ds, "PersId", field(h, 59, 60));
  set_entry(*ds, "LastRevisionDate", field(h, 61, 68));
  set_entry(*ds, "MissingRingsBefore", field(h, 71, 73));
  set_entry(*ds, "DeltaMissingRingsBefore", field(h, 74, 75));
  set_entry(*ds, "MissingRingsAfter", field(h, 76, 78));
  set_entry(*ds, "DeltaMissingRingsAfter", field(h, 79, 80));
  SetDated(ds->Header, dateEnd != 0);
  SetLengthAndDateEnd(ds->Header, length, dateEnd);
  set_entry(*ds, "Comment", cp1252_to_utf8(p.Comment));

  // The value lines form one stream of 8-character fields; the rest of a line too short
  // for a field is dropped.
  ds->Data.resize(static_cast<size_t>(length));
  size_t li = 0, pos = 0;
  for (auto& v : ds->Data) {
    std::string f;
    while (true) {
      const std::string& line = li < p.Values.size() ? p.Values[li] : std::string();
      if (pos + 8 <= line.size()) {
        f = line.substr(pos, 8);
        pos += 8;
        break;
      }
      if (li + 1 < p.Values.size()) {
        ++li;
        pos = 0;
        continue;
      }
      if (li < p.Values.size() && pos < line.size()) f = line.substr(pos);
      pos = line.size();
      break;
    }
    decode_value(f, v);
  }
  add_to_stack(stack, std::move(ds));
  ++added;
  p = TPending();
}

int32_t read_vformat(const std::string& filename, PDataStack stack) {
  // Compared with the raw lines, so in the file's code page.
  std::string ext = lower(utf8_to_cp1252(extract_file_ext(filename)));
  if (ext.size() < 2) return 0;  // no extension, or only the point: no header line to find
  auto lines = read_raw_lines(filename);
  if (!lines) return 0;
  int32_t added = 0;
  TPending p;
  bool afterComment = false;
  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string& line = (*lines)[i];
    if (line.size() >= 8 + ext.size() && lower(line.substr(8, ext.size())) == ext) {
      finish(p, filename, stack, added);
      p.Open = true;
      p.Header = line;
      if (i + 1 < lines->size()) p.Comment = (*lines)[++i];
      afterComment = true;
      continue;
    }
    if (trim(line).empty()) continue;
    if (p.Open && afterComment && is_extra_line(line)) {
      afterComment = false;
      continue;
    }
    afterComment = false;
    if (p.Open) p.Values.push_back(line);
  }
  finish(p, filename, stack, added);
  return added;
}

char series_type_letter(const THeader& h) {
  std::string t = trim(GetHeaderValue(h, "SeriesType"));
  if (iequals(t, "Mean curve")) return '#';
  if (iequals(t, "Partial curve")) return '%';
  return '!';
}

char data_type_letter(const THeader& h) {
  std::string t = trim(GetHeaderValue(h, "DataType"));
  if (iequals(t, "Mean density")) return 'D';
  if (iequals(t, "Earlywood")) return 'F';
  if (iequals(t, "Max density")) return 'G';
  if (iequals(t, "Min density")) return 'K';
  if (iequals(t, "Portion of latewood")) return 'P';
  if (iequals(t, "Latewood")) return 'S';
  return 'J';
}

}  // namespace

int32_t ReadVFormat(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    return read_vformat(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteVFormat(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                  int32_t) {
  const THeader& h = ds.Header;
  const bool thousandths = iequals(trim(GetUnit(&ds)), "1/1000 mm");
  // Every value must fit its five columns; a cut number would be a wrong ring width.
  std::vector<std::string> values;
  values.reserve(ds.Data.size());
  for (const auto& v : ds.Data) {
    int64_t x = thousandths ? Round(static_cast<double>(v.Value) / 10.0) : v.Value;
    std::string text = std::to_string(x);
    if (text.size() > 5) return false;
    values.push_back(text);
  }
  auto entry = [&](const char* key) { return trim(GetHeaderValue(h, key)); };
  std::string treatment = entry("StatisticalDataTreatment");
  std::string line = fit(ds.Keycode, 8, false) + "." + series_type_letter(h) +
                     (treatment.empty() ? std::string("O") : fit(treatment, 1, false)) +
                     data_type_letter(h) + fit(GetUnit(&ds), 3, false) +
                     fit(std::to_string(ds.Data.size()), 5, true) + fit(entry("Species"), 4, false) +
                     fit(std::to_string(HeaderDateEnd(h)), 6, true) + fit(entry("Location"), 20, false) +
                     fit(entry("DateOfSampling"), 8, true) + fit(entry("PersId"), 2, false) +
                     fit(entry("LastRevisionDate"), 8, true) + "02" +
                     fit(entry("MissingRingsBefore"), 3, true) +
                     fit(entry("DeltaMissingRingsBefore"), 2, true) +
                     fit(entry("MissingRingsAfter"), 3, true) +
                     fit(entry("DeltaMissingRingsAfter"), 2, true);
  out.WriteLine(line);
  out.WriteLine(GetHeaderValue(h, "Comment"));
  std::string row;
  for (size_t i = 0; i < ds.Data.size(); ++i) {
    const TDataValue& v = ds.Data[i];
    if (v.Count == 0) {
      row += kMissingField;  // the format's own mark of a missing ring
    } else {
      row += fit(replace_all(v.Flags, kEuro, " "), 3, false) + fit(values[i], 5, true);
    }
    if ((i + 1) % 10 == 0) {
      out.WriteLine(row);
      row.clear();
    }
  }
  if (!row.empty() || ds.Data.empty()) out.WriteLine(row);
  return out.Good();
}

}  // namespace vesk
