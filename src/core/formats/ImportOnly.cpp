// The formats we only read: Birmensdorf tables (8), WSL-Birmensdorf XRAY (17), IWW-Freiburg
// vol files (21), WINDENDRO (22) and T-Tools text files (26). The registry binds all five
// to ReadImportOnly, which picks the reader by the format number.
#include <algorithm>
#include <exception>
#include <utility>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"
#include "math/MathFunc.h"

namespace vesk {

using namespace linefmt;

namespace {

// Longest span a table may describe: beyond it a year column is garbage, not a series.
const int64_t kMaxSpan = 100000;

// Tabs become spaces before the split, and empty pieces are dropped, so runs of blanks never make
// empty cells: "1950\t 12  x" gives "1950", "12", "x".
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (auto& w : split(replace_all(line, "\t", " "), ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

// Keeps the order of the lines and drops only lines that are exactly empty; a line of blanks
// stays.
std::vector<std::string> non_empty(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (!l.empty()) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------------------------------
// Birmensdorf: blocks of a descriptive line ("f" film or "x" series) and a table whose first
// row names the columns: the year, the measured quantities and a "bemerkung" column of flags.

std::string birmensdorf_data_type(const std::string& title) {
  // Title words are matched whole and in any case; a title not in this table gives an empty data
  // type.
  static const std::pair<const char*, const char*> types[] = {
      {"jrb", "Ringwidth"},         {"fh", "Earlywood"},          {"sh", "Latewood"},
      {"min", "Min density"},       {"max", "Max density"},       {"fhd", "Earlywood density"},
      {"shd", "Latewood density"},  {"ma", "Pith age"},           {"gewr", "Weight of ringwidth"},
  };
  for (const auto& [word, name] : types)
    if (iequals(title, word)) return name;
  return std::string();
}

// Open is set by a descriptive line. Titles is the first table row after it, and Rows are the rows
// that follow. A row's cells are matched to titles by position only.
struct TBirmensdorfBlock {
  bool Open = false;
  std::string KeyBase, FilmNo, CoreNo, Species, Location, SeriesType;
  std::vector<std::string> Titles;
  std::vector<std::vector<std::string>> Rows;
};

void finish_birmensdorf(TBirmensdorfBlock& b, const std::string& filename, PDataStack stack,
                        int32_t& added) {
  // The caller's block is emptied before any check, so the next descriptive line always starts
  // from a fresh block, even when this one is dropped.
  TBirmensdorfBlock block = std::move(b);
  b = TBirmensdorfBlock();
  if (!block.Open || block.Titles.size() < 2 || block.Rows.empty()) return;
  // The first and last rows set the year range, so the rows must run in increasing years. For rows
  // 1950 to 1952 the span is 2, which gives series of length 3 starting in 1950.
  auto first = parse_int32(block.Rows.front()[0]);
  auto last = parse_int32(block.Rows.back()[0]);
  if (!first || !last) return;
  const int64_t span = static_cast<int64_t>(*last) - *first;
  if (span < 0 || span > kMaxSpan) return;
  size_t flagColumn = 0;  // 0: none (column 0 is the year)
  // Only the first title starting with "bemerkung", in any case, becomes the flag column.
  for (size_t c = 1; c < block.Titles.size(); ++c)
    if (istarts_with(block.Titles[c], "bemerkung")) {
      flagColumn = c;
      break;
    }
  // Numbers only the quantity columns, skipping the flag column. With titles year, jrb, bemerkung,
  // fh, the keys are KeyBase + " 1" for jrb and KeyBase + " 2" for fh.
  int32_t number = 0;
  for (size_t c = 1; c < block.Titles.size(); ++c) {
    if (c == flagColumn) continue;
    const std::string& title = block.Titles[c];
    auto ds = new_tree_set(block.KeyBase + " " + std::to_string(++number));
    ds->Filename = filename;
    set_entry(*ds, "FilmNo", block.FilmNo);
    set_entry(*ds, "CoreNo", block.CoreNo);
    set_entry(*ds, "Species", block.Species);
    set_entry(*ds, "Location", block.Location);
    set_entry(*ds, "SeriesType", block.SeriesType);
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(span + 1), *first);
    // A first year of 0 marks the series as undated.
    SetDated(ds->Header, *first != 0);
    set_entry(*ds, "DataType", birmensdorf_data_type(title));
    const bool early = iequals(title, "fh"), late = iequals(title, "sh");
    // Sized for the whole span, so years without a row keep a default value. A later row with the
    // same year overwrites the earlier one.
    ds->Data.resize(static_cast<size_t>(span + 1));
    for (const auto& row : block.Rows) {
      auto year = parse_int32(row[0]);
      // Rows whose year cell does not parse are skipped, as are rows whose year falls outside the
      // range set by the first and last rows.
      if (!year || *year < *first || *year > *last) continue;
      TDataValue& v = ds->Data[static_cast<size_t>(*year - *first)];
      // A short row or an unparsable cell gives 0.
      v.Value = c < row.size() ? parse_small_int(row[c]).value_or(0) : 0;
      v.Count = 1;
      if (flagColumn != 0 && flagColumn < row.size()) v.Flags = row[flagColumn];
      // The fh and sh columns also fill the earlywood or latewood part of each value.
      if (early) v.Earlywood = v.Value;
      if (late) v.Latewood = v.Value;
    }
    add_to_stack(stack, std::move(ds));
    ++added;
  }
}

// Lines starting with a blank are skipped before trimming. An f or x line, in either case, opens a
// block. Each block becomes one series per quantity column.
int32_t read_birmensdorf(const std::string& filename, PDataStack stack) {
  auto raw = read_raw_lines(filename);
  if (!raw) return 0;
  int32_t added = 0;
  TBirmensdorfBlock block;
  for (const std::string& rawLine : *raw) {
    if (rawLine.empty() || rawLine[0] == ' ') continue;
    const std::string line = trim_right(rawLine);
    if (line.empty()) continue;
    // OR-ing 0x20 lowercases an ASCII letter, so 'F' and 'f' are treated alike; digits are
    // unchanged by it.
    const char kind = static_cast<char>(line[0] | 0x20);
    if (kind == 'f' || kind == 'x') {
      // The previous block is turned into series before the new block's fields are set.
      finish_birmensdorf(block, filename, stack, added);
      block.Open = true;
      // Reads the fixed character columns a to b, converts them from cp1252 and trims them.
      auto col = [&](size_t a, size_t b) { return trim(cp1252_to_utf8(columns(line, a, b))); };
      if (kind == 'f') {
        block.FilmNo = col(2, 5);
        block.CoreNo = col(7, 10);
        // The key is the film number followed by the core number, padded by pad_left to four.
        block.KeyBase = block.FilmNo + pad_left(block.CoreNo, 4);
      } else {
        block.KeyBase = col(2, 10);
      }
      block.Species = col(17, 20);
      block.Location = trim(cp1252_to_utf8(columns_from(line, 36)));
      // An r or R at column 27 marks a single curve; anything else, including a blank, marks a
      // mean curve.
      block.SeriesType = (col(27, 27) == "r" || col(27, 27) == "R") ? "Single curve" : "Mean curve";
      continue;
    }
    // Table lines before the first descriptive line are ignored.
    if (!block.Open) continue;
    auto cells = words(cp1252_to_utf8(line));
    if (cells.empty()) continue;
    // The first non-empty line after a descriptive line holds the titles; every later line is a
    // data row.
    if (block.Titles.empty()) block.Titles = std::move(cells);
    else block.Rows.push_back(std::move(cells));
  }
  // The last block has no following descriptive line, so it is closed here.
  finish_birmensdorf(block, filename, stack, added);
  return added;
}

// ---------------------------------------------------------------------------------------
// WSL-Birmensdorf XRAY: ";" header lines of name:value items, then comma-separated data lines
// carrying five parallel series (D:, 2:, 3:, 4:, 5:).

int32_t read_xray(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  if (!lines) return 0;
  std::string keyBase = "Unknown";
  THeaderBuilder extra;  // entries in file order; a header line may hold thousands of items
  // Header items that have a key of ours, kept in file order. A name that appears twice is added
  // twice.
  std::vector<std::pair<std::string, std::string>> known;
  std::vector<std::vector<int64_t>> columnsOf(5);
  static const char* const prefixes[5] = {"D:", "2:", "3:", "4:", "5:"};
  bool data = false;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    // Header items are separated by commas. The name is whatever comes before the first colon and
    // the value whatever comes after it. Once data has begun, a header line ends the read.
    if (line[0] == ';') {
      if (data) break;
      for (const auto& item : split(line.substr(1), ',')) {
        std::string t = trim(item);
        size_t colon = t.find(':');
        std::string name = trim(colon == std::string::npos ? t : t.substr(0, colon));
        std::string value = colon == std::string::npos ? std::string() : trim(t.substr(colon + 1));
        std::string l = lower(name);
        // The "file" item names the series; without a non-empty value the key stays "Unknown".
        if (l == "file") {
          if (!value.empty()) keyBase = value;
        } else if (l == "comment") known.emplace_back("Comment", value);
        else if (l == "woodkind") known.emplace_back("Species", value);
        else if (l == "film#") known.emplace_back("FilmNo", value);
        else if (l == "probe#") known.emplace_back("KeyNo", value);
        else if (l == "ageofpith") known.emplace_back("Age", value);
        else if (l == "location") known.emplace_back("Location", value);
        else if (l == "date") known.emplace_back("DateOfSampling", value);
        else if (!value.empty() && !name.empty()) extra.Set(name, value);
      }
      continue;
    }
    if (line.find(',') == std::string::npos) continue;  // no data line: its items are comma-separated
    data = true;
    auto items = split(line, ',');
    // Each data line adds exactly one value to each of the five columns, so all the columns stay
    // the same length. The first item is never searched, and a missing prefix gives 0. For
    // example, "x, D:120, 3:45" gives 120, 0, 45, 0, 0.
    for (int s = 0; s < 5; ++s) {
      int64_t value = 0;
      for (size_t i = 1; i < items.size(); ++i) {
        std::string t = trim(items[i]);
        if (starts_with(t, prefixes[s])) {
          // Up to 16 characters after the two-character prefix are parsed; text that does not
          // parse gives 0.
          value = parse_small_int(t.substr(2, 16)).value_or(0);
          break;
        }
      }
      columnsOf[static_cast<size_t>(s)].push_back(value);
    }
  }
  // With no data line nothing is added.
  if (columnsOf[0].empty()) return 0;
  const int32_t n = static_cast<int32_t>(columnsOf[0].size());
  std::unique_ptr<TDataSet> previous;
  int32_t added = 0;
  for (int s = 0; s < 5; ++s) {
    // The keys are keyBase for the D: series and keyBase_2 to keyBase_5 for the others.
    std::string key = s == 0 ? keyBase : keyBase + "_" + std::to_string(s + 1);
    std::unique_ptr<TDataSet> ds;
    // Only the first series is built from the header items, with its length set to n, an end year
    // of 0 and no dating.
    if (s == 0) {
      ds = new_tree_set(key);
      for (const auto& [k, v] : known) set_entry(*ds, k, v);
      for (const auto& e : extra.Lines()) ds->Header.push_back(e);
      SetLengthAndDateEnd(ds->Header, n, 0);
      SetDated(ds->Header, false);
    } else {
      // Each later series is made by MakeDataSet from the preceding series and then given its own
      // key.
      ds = MakeDataSet(previous.get());
      SetKeyCode(ds.get(), key);
    }
    ds->Filename = filename;
    SetDataFormat(ds.get(), dstTree);
    for (int64_t x : columnsOf[static_cast<size_t>(s)]) {
      TDataValue v;
      v.Value = x;
      v.Count = 1;
      ds->Data.push_back(v);
    }
    // A copy is taken before ds is moved into the stack, so the next series can still be built
    // from it. The five passes add five series.
    auto copy = MakeDataSet(ds.get());
    add_to_stack(stack, std::move(ds));
    previous = std::move(copy);
    ++added;
  }
  return added;
}

// ---------------------------------------------------------------------------------------
// IWW-Freiburg vol files: tab-separated lines measuring each ring twice; the two readings of
// a ring are averaged.

int32_t read_vol(const std::string& filename, PDataStack stack) {
  auto all = read_text_lines(filename);
  if (!all) return 0;
  // Empty lines are dropped first, so the header checks below look at the first non-empty lines.
  std::vector<std::string> lines = non_empty(*all);
  // Two or fewer lines are too few for a series, and nothing is added.
  if (lines.size() <= 2) return 0;
  auto ds = new_tree_set(base_name(filename));
  ds->Filename = filename;
  SetDated(ds->Header, false);
  size_t start = 0;
  // When the first line is not the "LFD" column heading, it is stored as the comment, and an "LFD"
  // heading right after it is skipped.
  if (!starts_with(lines[0], "LFD\t")) {
    set_entry(*ds, "Comment", lines[0]);
    start = 1;
    if (start < lines.size() && starts_with(lines[start], "LFD\t")) ++start;
  }
  bool pairOpen = false;
  double firstReading = 0;
  for (size_t i = start; i < lines.size(); ++i) {
    auto fields = split(lines[i], '\t');
    // The reading is the fourth field. Lines with fewer fields, or with a number that does not
    // parse, are skipped and do not advance the pair.
    if (fields.size() < 4) continue;
    auto mm = parse_point_number(fields[3]);
    if (!mm) continue;
    double reading = *mm * 100.0;
    // The first reading of a pair opens a ring. The second replaces that ring's value with Round
    // of the sum halved and sets Count to 2. For example, 1.23 and 1.26 give 123, and then
    // Round(249) / 2.
    if (!pairOpen) {
      TDataValue v;
      v.Value = Round(reading);
      v.Count = 1;
      ds->Data.push_back(v);
      firstReading = reading;
    } else {
      ds->Data.back().Value = Round(firstReading + reading) / 2;
      ds->Data.back().Count = 2;
    }
    pairOpen = !pairOpen;
  }
  if (pairOpen) ds->Data.pop_back();  // a ring read only once
  // The series is undated with an end year of 0. One series is added even when no complete pair
  // was read.
  SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), 0);
  add_to_stack(stack, std::move(ds));
  return 1;
}

// ---------------------------------------------------------------------------------------
// WINDENDRO: tab-separated header lines up to "DATA", a line naming the data type, then one
// value line per ring in millimetres with its flags.
//
// The program's own data files (versions 3 and 4) are laid out by rows instead: a first line
// "WINDENDRO", version, "R", the column where the ring values start, "P" (values from the pith
// outwards) or "B" (from the bark inwards), ...; a line of column names; then one line per
// measured path with its metadata and its ring values in millimetres.

// Our data type of a WINDENDRO measurement, or its own name when we have none.
std::string windendro_data_type(const std::string& type) {
  // Matched in any case; any other type is passed through unchanged as its own name.
  if (iequals(type, "RINGWIDTH")) return "Ringwidth";
  if (iequals(type, "EARLYWIDTH")) return "Earlywood";
  if (iequals(type, "LATEWIDTH")) return "Latewood";
  return type;
}

// The first line's fields give the layout: the third must be "R", the fourth is the 1-based column
// of the first value, and the fifth is "B" when the values run from the bark. The second line
// holds the column names.
int32_t read_windendro_rows(const std::string& filename, const std::vector<std::string>& lines, PDataStack stack) {
  const std::vector<std::string> layout = split(lines[0], '\t');
  if (layout.size() < 5 || !iequals(trim(layout[2]), "R") || lines.size() < 2) return 0;
  const auto firstValue = parse_int32(trim(layout[3]));
  if (!firstValue || *firstValue < 1) return 0;
  // Converts the 1-based column to 0-based: a value of 12 means index 11.
  const size_t valueColumn = static_cast<size_t>(*firstValue) - 1;
  const bool fromBark = iequals(trim(layout[4]), "B");
  std::vector<std::string> names = split(lines[1], '\t');
  for (std::string& n : names) n = trim(n);
  // Finds a column by its name in any case. When the name is absent, the fixed fallback position
  // is used.
  auto column = [&](const char* name, size_t fallback) {
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return iequals(n, name); });
    return it != names.end() ? static_cast<size_t>(it - names.begin()) : fallback;
  };
  const size_t treeColumn = column("TreeName", 0), pathColumn = column("Path identification", 1),
               siteColumn = column("Site identification", 2), lastYearColumn = column("YearLastRing", 3),
               countColumn = column("RingCount", 9), typeColumn = column("DataType", 10);
  // Metadata we have a header key for; zero means unknown for the measured sizes.
  const std::pair<const char*, const char*> known[] = {
      {"Tree height", "TreeHeight"}, {"Tree age", "Age"}, {"SectionHeight", "SamplingHeight"}};

  int32_t added = 0;
  // Each line from the third on is one measured path and may become one series.
  for (size_t l = 2; l < lines.size(); ++l) {
    const std::vector<std::string> cells = split(lines[l], '\t');
    auto cell = [&](size_t c) { return c < cells.size() ? trim(cells[c]) : std::string(); };
    const std::string tree = cell(treeColumn);
    if (tree.empty() || cells.size() <= valueColumn) continue;  // the closing line of marks
    const auto declared = parse_int32(cell(countColumn));
    // Uses RingCount when it is positive, otherwise every cell after the metadata, never more than
    // the row holds. For example, with values from index 11, 20 cells and a RingCount of 12, only
    // 9 values are read.
    size_t count = declared && *declared > 0 ? static_cast<size_t>(*declared) : cells.size() - valueColumn;
    count = std::min(count, cells.size() - valueColumn);
    std::vector<TDataValue> values;
    for (size_t c = valueColumn; c < valueColumn + count; ++c) {
      const std::string text = trim(cells[c]);
      if (!declared && text.empty()) break;  // without a ring count the values end at an empty cell
      TDataValue v;
      // Millimetres are stored as thousandths, so 1.234 becomes 1234. An empty or unparsable cell
      // still counts as a ring and keeps a default value.
      if (auto mm = parse_point_number(text)) {
        v.Value = Round(*mm * 1000.0);
        v.Count = 1;
      }
      values.push_back(v);
    }
    if (values.empty()) continue;
    // Paths measured from the bark are reversed so that the first value is the innermost ring.
    if (fromBark) std::reverse(values.begin(), values.end());

    // The key is the tree name and the path joined with no separator.
    auto ds = new_tree_set(tree + cell(pathColumn));
    ds->Filename = filename;
    set_entry(*ds, "TreeNo", tree);
    set_entry(*ds, "RadiusNo", cell(pathColumn));
    set_entry(*ds, "SiteCode", cell(siteColumn));
    const std::string type = windendro_data_type(cell(typeColumn));
    set_entry(*ds, "DataType", type);
    const bool width = type == "Ringwidth" || type == "Earlywood" || type == "Latewood";
    // The unit is set only for the three width types.
    if (width) SetUnit(ds.get(), "1/1000 mm");
    // The metadata columns before the values: a row may hold thousands of them.
    THeaderBuilder header(std::move(ds->Header));
    // Every other named metadata column with a non-empty value becomes a header entry. The three
    // known columns are stored under our keys, and only when they hold a non-zero number.
    for (size_t c = 0; c < valueColumn && c < names.size(); ++c) {
      if (c == treeColumn || c == pathColumn || c == siteColumn || c == lastYearColumn || c == countColumn ||
          c == typeColumn || names[c].empty())
        continue;
      const std::string value = cell(c);
      if (value.empty()) continue;
      auto k = std::find_if(std::begin(known), std::end(known), [&](const auto& p) { return iequals(names[c], p.first); });
      if (k == std::end(known))
        header.Set(names[c], value);
      else if (parse_point_number(value).value_or(0) != 0)
        header.Set(k->second, value);
    }
    ds->Header = header.Take();
    // The last ring's year sets the end date; a missing or unparsable year gives 0 and an undated
    // series.
    const int32_t lastYear = parse_int32(cell(lastYearColumn)).value_or(0);
    for (TDataValue& v : values) {
      if (type == "Earlywood") v.Earlywood = v.Value;
      if (type == "Latewood") v.Latewood = v.Value;
    }
    ds->Data = std::move(values);
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), lastYear);
    SetDated(ds->Header, lastYear != 0);
    add_to_stack(stack, std::move(ds));
    ++added;
  }
  return added;
}

int32_t read_windendro(const std::string& filename, PDataStack stack) {
  auto all = read_text_lines(filename);
  if (!all) return 0;
  // The row layout is recognised only by a first line starting with "WINDENDRO" and a tab.
  if (!all->empty() && starts_with((*all)[0], "WINDENDRO\t")) {
    // Row layout: empty cells keep their columns, so the lines are taken untrimmed.
    auto untrimmed = read_text_lines(filename, false);
    return untrimmed ? read_windendro_rows(filename, non_empty(*untrimmed), stack) : 0;
  }
  std::vector<std::string> lines = non_empty(*all);
  THeader entries;
  size_t i = 0;
  // Each header line up to the exact line "DATA" becomes name=values, with its trimmed fields
  // joined by commas. For example, "SITE\tX\tY" becomes "SITE=X,Y". Lines with an empty first
  // field are skipped.
  for (; i < lines.size() && lines[i] != "DATA"; ++i) {
    auto fields = split(lines[i], '\t');
    std::string name = trim(fields[0]);
    if (name.empty()) continue;
    std::vector<std::string> values;
    for (size_t k = 1; k < fields.size(); ++k) values.push_back(trim(fields[k]));
    entries.push_back(name + "=" + join(values, ","));
  }
  if (i >= lines.size()) return 0;  // no data section
  ++i;
  std::string dataType;
  // The line right after DATA names the data type, taken from its first field.
  if (i < lines.size()) dataType = trim(split(lines[i++], '\t')[0]);
  // A file needs at least one header entry and one value line; otherwise nothing is added.
  if (entries.empty() || i >= lines.size()) return 0;
  // The SAMPLE entry becomes the key, and its header value is then set to an empty value.
  std::string key = GetHeaderValue(entries, "SAMPLE");
  SetHeaderValue(entries, "SAMPLE", "");
  auto ds = new_tree_set(key);
  for (const auto& e : entries) ds->Header.push_back(e);
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), dstTree);
  set_entry(*ds, "DataType", dataType);
  ds->Filename = filename;
  SetDated(ds->Header, false);
  // Each remaining line is one ring: millimetres in the first field, stored as thousandths, and
  // flags in the second. A first field that does not parse still adds a ring with a default value.
  for (; i < lines.size(); ++i) {
    auto fields = split(lines[i], '\t');
    TDataValue v;
    if (auto mm = parse_point_number(fields[0])) {
      v.Value = Round(*mm * 1000.0);
      v.Count = 1;
    }
    if (fields.size() > 1) v.Flags = trim(fields[1]);
    ds->Data.push_back(v);
  }
  SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), 0);
  add_to_stack(stack, std::move(ds));
  return 1;
}

// ---------------------------------------------------------------------------------------
// T-Tools text files: sections of object data (name: value), an assessment, comment lines
// and a measuring table with a year column and a ring-width column in millimetres.

int32_t read_ttools(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  if (!lines) return 0;
  // A heading line must match in full, in any case. It switches the section, and the lines that
  // follow are read by that section's rules.
  enum class TSection { None, Object, Assessment, Comment, Measuring } section = TSection::None;
  std::vector<std::pair<std::string, std::string>> objectData;
  std::vector<std::string> comments;
  std::vector<TDataValue> values;
  int yearColumn = -1, widthColumn = -1;
  bool haveYear = false;
  int32_t firstYear = 0, lastYear = 0;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    if (iequals(line, "Measuring / object data:")) { section = TSection::Object; continue; }
    if (iequals(line, "Assessment:")) { section = TSection::Assessment; continue; }
    if (iequals(line, "Comment:")) { section = TSection::Comment; continue; }
    if (iequals(line, "Measuring data:")) { section = TSection::Measuring; continue; }
    switch (section) {
      case TSection::Object: {
        // Object lines are split at the first colon; lines without a colon, and items with an
        // empty name or value, are dropped.
        size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        std::string name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
        if (!name.empty() && !value.empty()) objectData.emplace_back(name, value);
        break;
      }
      case TSection::Comment: comments.push_back(line); break;
      case TSection::Measuring: {
        // Blanks and plus signs are removed and decimal commas become points, then cells are split
        // at ';'. For example, "1 950; +1,25" becomes "1950" and "1.25".
        std::string t = replace_all(replace_all(replace_all(line, " ", ""), "+", ""), ",", ".");
        auto cells = split(t, ';');
        bool titles = false;
        for (size_t c = 0; c < cells.size(); ++c) {
          // A line naming either column sets its position and is not read as data. The year title
          // is matched in any case, the width title exactly.
          if (iequals(cells[c], "Time[years]")) { yearColumn = static_cast<int>(c); titles = true; }
          if (cells[c] == "Ringwidth[mm]") { widthColumn = static_cast<int>(c); titles = true; }
        }
        // Rows before both columns are known are ignored.
        if (titles || yearColumn < 0 || widthColumn < 0) break;
        if (static_cast<size_t>(yearColumn) >= cells.size()) break;
        auto year = parse_int32(cells[static_cast<size_t>(yearColumn)]);
        if (!year) break;
        // Keeps the years of the first and last rows in file order, to tell later which way the
        // table runs.
        if (!haveYear) firstYear = *year;
        haveYear = true;
        lastYear = *year;
        TDataValue v;
        // A missing or unparsable width still adds a ring, so rings stay aligned with the years.
        if (static_cast<size_t>(widthColumn) < cells.size())
          if (auto mm = parse_point_number(cells[static_cast<size_t>(widthColumn)])) {
            v.Value = Round(*mm * 1000.0);
            v.Count = 1;
          }
        values.push_back(v);
        break;
      }
      default: break;
    }
  }
  // A file needs object data and at least one measuring row; otherwise nothing is added.
  if (objectData.empty() || values.empty()) return 0;
  // Returns the first entry matching the name in any case and removes it, so it is not written
  // again with the remaining object data. A missing name gives an empty string.
  auto take = [&](const char* name) {
    for (size_t k = 0; k < objectData.size(); ++k)
      if (iequals(objectData[k].first, name)) {
        std::string v = objectData[k].second;
        objectData.erase(objectData.begin() + static_cast<std::ptrdiff_t>(k));
        return v;
      }
    return std::string();
  };
  auto ds = new_tree_set(take("ID number"));
  {
    THeaderBuilder header(std::move(ds->Header));
    header.Set("KeyNo", trim(take("Measurement no.")));
    header.Set("SpeciesName", trim(take("Object species")));
    header.Set("Location", trim(take("Location")));
    // Object data not taken above is copied under its own name, in file order.
    for (const auto& [name, value] : objectData) header.Set(name, trim(value));
    ds->Header = header.Take();
  }
  SetDataFormat(ds.get(), dstTree);
  SetUnit(ds.get(), "1/1000 mm");
  ds->Filename = filename;
  const int32_t n = static_cast<int32_t>(values.size());
  int32_t dateEnd = lastYear;
  // A table running from the bark inwards, such as 2000 down to 1990, is reversed and given 2000
  // as its end year. The length is the number of rows, not the span of years.
  if (lastYear < firstYear) {
    // Rows from the bark inwards: store them in increasing years.
    dateEnd = firstYear;
    ds->Data.assign(values.rbegin(), values.rend());
  } else {
    ds->Data = std::move(values);
  }
  SetLengthAndDateEnd(ds->Header, n, dateEnd);
  SetDated(ds->Header, dateEnd != 0);
  // Comments are numbered Comment1 to CommentN, and CommentCount records N.
  if (!comments.empty()) {
    THeaderBuilder header(std::move(ds->Header));
    for (size_t k = 0; k < comments.size(); ++k) header.Set("Comment" + std::to_string(k + 1), trim(comments[k]));
    header.Set("CommentCount", std::to_string(comments.size()));
    ds->Header = header.Take();
  }
  add_to_stack(stack, std::move(ds));
  return 1;
}

}  // namespace

// A null stack or an unknown format number gives 0. Any std::exception thrown by a reader also
// gives 0 instead of a count.
int32_t ReadImportOnly(const std::string& filename, PDataStack stack, int32_t format) {
  if (!stack) return 0;
  try {
    switch (format) {
      case 8: return read_birmensdorf(filename, stack);
      case 17: return read_xray(filename, stack);
      case 21: return read_vol(filename, stack);
      case 22: return read_windendro(filename, stack);
      case 26: return read_ttools(filename, stack);
      default: return 0;
    }
  } catch (const std::exception&) {
    return 0;
  }
}

// These formats are read only; the registry gives them no writer.
bool WriteImportOnly(TTextWriter&, TTextWriter&, const TDataSet&, bool, const std::string&,
                     int32_t) {
  // Writes nothing and always reports failure.
  return false;
}

}  // namespace vesk
