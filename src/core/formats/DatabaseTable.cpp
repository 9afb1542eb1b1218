// Delimited tables for databases and spreadsheets: every header key is a column. One file
// with a row per set, or a pair of files: "_HEADER" with a row per set and "_DATA" with a row
// per year.
#include <algorithm>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

// The fixed header columns, in the order they are written; a file without a title row is read in
// this order too (see default_names). A header line whose key is not listed here goes into the
// single HEADER_UNKNOWN cell instead.
constexpr const char* kHeaderColumns[] = {
    "KeyCode", "KeyNo", "DataFormat", "Length", "DateBegin", "DateEnd", "Dated", "Project", "Species",
    "SpeciesName", "TreeNo", "RadiusNo", "CoreNo", "StemDiskNo", "DataType", "Unit", "SeriesType",
    "SeriesStart", "SeriesEnd", "Comment", "Location", "Continent", "Country", "State", "Province",
    "District", "TownZipCode", "Town", "Street", "HouseName", "HouseNo", "SiteCode", "Longitude",
    "Latitude", "Elev", "Exposition", "RelGroundWaterLevel", "SoilType", "SocialStand",
    "LocationCharacteristics", "FieldNo", "RingsFromSeedToPith", "DeltaRingsFromSeedToPith",
    "MissingRingsBefore", "DeltaMissingRingsBefore", "InvalidRingsBefore", "Pith", "JuvenileWood",
    "SapWoodRings", "InvalidRingsAfter", "WaldKante", "MissingRingsAfter", "DeltaMissingRingsAfter",
    "Bark", "EstimatedTimePeriod", "FromSeedToDateBegin", "AcceptDate", "Client", "ClientNo",
    "LabotaryCode", "DateOfSampling", "Collector", "FirstMeasurementDate", "FirstMeasurementPersID",
    "LastRevisionDate", "LastRevisionPersID", "PersId", "CreationDate", "Circumference",
    "SamplingPoint", "SamplingHeight", "BHD", "TreeHeight", "LeaveLoss", "Age", "WoodMaterialType",
    "TimberType", "TimberWidth", "TimberHeight", "Bundle", "ShapeOfSample", "WorkTraces",
    "QualityCode", "MathComment", "ChronoMemberKeycodes", "ChronoMemberCount",
    "NumberOfSamplesInChrono", "NumberOfTreesInChrono", "Eigenvalue", "AutoCorrelation",
    "StandardDeviation", "MeanSensitivity", "ProtectionCode", "TotalMean", "TotalAutoCorrelation",
    "TotalStandardDeviation", "TotalMeanSensitivity", "TotalNORFM", "TotalNORFAC", "EffectiveMean",
    "EffectiveAutoCorrelation", "EffectiveStandardDeviation", "EffectiveMeanSensitivity",
    "EffectiveNORFM", "EffectiveNORFAC",
};
constexpr const char* kUnknownColumn = "HEADER_UNKNOWN";
// A length cell is only a number typed into a spreadsheet; a damaged one must not make us
// allocate billions of years. No real series comes near this.
constexpr int32_t kMaxLength = 1000000;
constexpr const char* kValueColumns[] = {
    "DATA_VALUE", "DATA_COUNT", "DATA_INCEDGECOUNT", "DATA_DECEDGECOUNT",
    "DATA_EARLYWOOD", "DATA_LATEWOOD", "DATA_FLAGS", "DATA_COMMENT",
};
// Only the split "_DATA" file starts with these three: the key code that ties a year row to its
// header row, the index and the calendar year.
constexpr const char* kDataFileColumns[] = {"KEYCODE", "DATA_ID", "DATA_YEAR"};

// Column codes of a key row.
enum TColumnCode {
  // Codes 1 to ccComment index kCodedNames and TValueLists; code 0 is any other header key, which
  // keeps its name in TColumn. The order matters: ccValue and every later code are the per-year
  // fields that fill_values reads.
  ccHeaderKey = 0, ccKeyCode = 1, ccDataFormat, ccLength, ccDateBegin, ccDateEnd, ccUnknown,
  ccDataId, ccDataYear, ccValue, ccCount, ccIncEdge, ccDecEdge, ccEarlywood, ccLatewood, ccFlags,
  ccComment,
};
constexpr const char* kCodedNames[] = {
    "", "KeyCode", "DataFormat", "Length", "DateBegin", "DateEnd", "HEADER_UNKNOWN", "DATA_ID",
    "DATA_YEAR", "DATA_VALUE", "DATA_COUNT", "DATA_INCEDGECOUNT", "DATA_DECEDGECOUNT",
    "DATA_EARLYWOOD", "DATA_LATEWOOD", "DATA_FLAGS", "DATA_COMMENT",
};

struct TColumn {
  std::string Name;  // header key for ccHeaderKey, spelt as our keys are
  int Code;
};

// Resolves a title, ignoring case, first to a coded column, then to a fixed column or a catalogue
// key so the stored key keeps our spelling ("location" is stored as "Location"); any other title
// stays as written and becomes a plain header key.
TColumn column_of(const std::string& name) {
  for (int c = 1; c <= ccComment; ++c)
    if (iequals(name, kCodedNames[c])) return {kCodedNames[c], c};
  for (const char* key : kHeaderColumns)
    if (iequals(name, key)) return {key, ccHeaderKey};
  for (const auto& e : HeaderKeyCatalogue())
    if (iequals(name, e.Name)) return {e.Name, ccHeaderKey};
  return {name, ccHeaderKey};
}

// Whether a header key has a column of its own; unknown_lines gathers every other line.
bool is_header_column(const std::string& name) {
  for (const char* key : kHeaderColumns)
    if (iequals(name, key)) return true;
  return false;
}

// Comma-list form: a text with a blank, a control character, a comma or a double quote is
// quoted, inner quotes doubled.
std::string quoted(const std::string& s) { return "\"" + replace_all(s, "\"", "\"\"") + "\""; }

// A bare text stays bare; one with a byte up to the blank, a comma or a quote is quoted, so a b is
// written "a b".
std::string comma_item(const std::string& s) {
  for (unsigned char c : s)
    if (c <= ' ' || c == ',' || c == '"') return quoted(s);
  return s;
}

// Reads a list made by comma_item: a quoted item ends at a single quote, a doubled quote standing
// for one, an unquoted item runs to the next comma. An empty text gives no items, but a trailing
// comma gives a final empty one: a,"b ""c""", gives a, b "c" and an empty item. A quote left open
// takes the rest of the text.
std::vector<std::string> parse_comma_list(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t i = 0;
  while (true) {
    std::string item;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      size_t comma = text.find(',', i);  // anything between the closing quote and the comma is dropped
      // With no comma left, i becomes npos and the loop ends after this item.
      i = comma;
    } else {
      size_t comma = text.find(',', i);
      item = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
      i = comma;
    }
    items.push_back(item);
    if (i == std::string::npos) break;
    ++i;  // past the comma
  }
  return items;
}

// Every header line whose key has no column of its own, joined into one comma list; make_set's
// ccUnknown case appends them back line by line.
std::string unknown_lines(const THeader& header) {
  std::string out;
  for (const std::string& line : header) {
    if (is_header_column(HeaderName(line))) continue;
    if (!out.empty()) out += ",";
    out += comma_item(line);
  }
  return out;
}

template <typename F>
std::string value_list(const TDataValueArray& data, F field) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ",";
    out += field(data[i]);
  }
  return out;
}

std::string delimiter() { return DelimiterText(Preferences().FileFormat.AccessDelimiter); }

// Header titles are written in capitals, which column_of matches regardless of case; in the
// single-file layout the value titles follow the unknown column after one more delimiter, the same
// shape as write_header_part, the delimiter and write_value_lists.
void write_keys(TTextWriter& out, bool headerPart, bool valuePart, bool split) {
  const std::string d = delimiter();
  std::string row;
  if (headerPart) {
    for (const char* key : kHeaderColumns) row += upper(key) + d;
    row += kUnknownColumn;
    if (valuePart) row += d;
  }
  if (valuePart) {
    std::vector<std::string> names;
    if (split)
      for (const char* n : kDataFileColumns) names.push_back(n);
    for (const char* n : kValueColumns) names.push_back(n);
    row += join(names, d);
  }
  out.WriteLine(row);
}

// Every fixed column is followed by the delimiter, even when empty, so cells stay aligned; the
// unknown-lines cell ends the part without one, and the caller adds it before value lists.
void write_header_part(TTextWriter& out, const TDataSet& ds, const std::string& d) {
  std::string row;
  for (const char* key : kHeaderColumns) row += GetHeaderValue(ds.Header, key) + d;
  row += unknown_lines(ds.Header);
  out.Write(row);
}

// Single-file form: each value field of the whole set is one cell holding a comma list, one item
// per year; flags and comments are always quoted so blanks or commas inside them survive
// parse_comma_list.
void write_value_lists(TTextWriter& out, const TDataSet& ds, const std::string& d) {
  const auto& data = ds.Data;
  std::vector<std::string> cells = {
      value_list(data, [](const TDataValue& v) { return std::to_string(v.Value); }),
      value_list(data, [](const TDataValue& v) { return std::to_string(v.Count); }),
      value_list(data, [](const TDataValue& v) { return std::to_string(v.IncEdgeCount); }),
      value_list(data, [](const TDataValue& v) { return std::to_string(v.DecEdgeCount); }),
      value_list(data, [](const TDataValue& v) { return std::to_string(v.Earlywood); }),
      value_list(data, [](const TDataValue& v) { return std::to_string(v.Latewood); }),
      value_list(data, [](const TDataValue& v) { return quoted(v.Flags); }),
      value_list(data, [](const TDataValue& v) { return quoted(v.Comment); }),
  };
  out.Write(join(cells, d));
}

// Split form: one row per year, key code first so the reader can match it to its header row, then
// the index and the year counted from the first: DateBegin 1700 gives 1700, 1701 and so on. Flags
// and comment go out unquoted.
void write_data_rows(TTextWriter& out, const TDataSet& ds, const std::string& d) {
  const std::string key = GetKeyCode(&ds);
  const int64_t first = HeaderDateBegin(ds.Header);
  for (size_t i = 0; i < ds.Data.size(); ++i) {
    const TDataValue& v = ds.Data[i];
    std::vector<std::string> cells = {
        key, std::to_string(i), std::to_string(first + static_cast<int64_t>(i)),
        std::to_string(v.Value), std::to_string(v.Count), std::to_string(v.IncEdgeCount),
        std::to_string(v.DecEdgeCount), std::to_string(v.Earlywood), std::to_string(v.Latewood),
        v.Flags, v.Comment,
    };
    out.WriteLine(join(cells, d));
  }
}

// Rows of a table file: every line that holds the delimiter, untrimmed, because an empty
// first cell is only a leading delimiter. A line without the delimiter is no row of a table
// (a file of fixed columns read as a table gives no data sets, not one per line).
std::vector<std::string> table_rows(const std::string& path, const std::string& d) {
  std::vector<std::string> rows;
  if (path.empty()) return rows;
  if (auto lines = read_lines(path, false))
    for (std::string& l : *lines)
      if (!trim(l).empty() && (d.empty() || l.find(d) != std::string::npos)) rows.push_back(std::move(l));
  return rows;
}

std::vector<std::string> split_cells(const std::string& row, const std::string& d) {
  if (d.empty()) return {row};
  if (d.size() == 1) return split(row, d[0]);
  // A delimiter of several characters is first replaced by the byte 0x01 so the one-character
  // split can cut at it.
  return split(replace_all(row, d, std::string(1, '\x01')), '\x01');
}

std::vector<TColumn> take_key_row(std::vector<std::string>& rows, const std::string& d,
                                  const std::vector<std::string>& defaults) {
  std::vector<TColumn> cols;
  std::vector<std::string> names = defaults;
  // A first row starting with "KEYCODE", in any case, is the title row and is removed from the
  // data rows; otherwise the defaults apply, the order this program writes. Each title is trimmed
  // before it is resolved.
  if (!rows.empty() && istarts_with(rows.front(), "KEYCODE")) {
    names = split_cells(rows.front(), d);
    rows.erase(rows.begin());
  }
  for (const auto& n : names) cols.push_back(column_of(trim(n)));
  return cols;
}

// The value fields of a set, one list per field; absent lists stay empty.
struct TValueLists {
  // Indexed by column code; only the slots from ccValue to ccComment receive lists.
  std::vector<std::string> Field[ccComment + 1];
  bool Present[ccComment + 1] = {};
};

PDataSet make_set(PDataStack stack, const std::vector<TColumn>& cols, const std::vector<std::string>& cells,
                  TValueLists& lists, int32_t& length, int32_t& lastYear) {
  // Cells pair with columns by position; extra cells or extra columns are ignored. Length and
  // DateEnd come back through the out parameters for fill_values, and the value columns go into
  // lists.
  PDataSet ds = NewDataSet(stack, nullptr);
  ds->Selected = true;
  SetDated(ds->Header, false);
  length = 0;
  lastYear = 0;
  // A row may hold thousands of header columns: the header is built with an index of its names.
  THeaderBuilder header(std::move(ds->Header));
  for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
    const std::string& cell = cells[i];
    switch (cols[i].Code) {
      case ccHeaderKey: header.Set(cols[i].Name, cell); break;
      case ccKeyCode:
        // The key code is kept both in the set and as a header entry.
        ds->Keycode = cell;
        header.Set("KeyCode", cell);
        break;
      case ccDataFormat:
        ds->DataFormat = ParseDataFormat(cell);
        header.Set("DataFormat", DataFormatHeaderWord(ds->DataFormat));
        break;
      // E.g. "-5" gives 0 and "5000000" gives kMaxLength.
      case ccLength: length = std::clamp(str_to_int_def(trim(cell)), 0, kMaxLength); break;
      case ccDateEnd: lastYear = str_to_int_def(trim(cell)); break;
      case ccUnknown:
        for (const std::string& line : parse_comma_list(cell))
          if (!line.empty()) header.Append(line);
        break;
      case ccValue: case ccCount: case ccIncEdge: case ccDecEdge:
      case ccEarlywood: case ccLatewood: case ccFlags: case ccComment:
        // A later column with the same code replaces the earlier list.
        lists.Field[cols[i].Code] = parse_comma_list(cell);
        lists.Present[cols[i].Code] = true;
        break;
      default: break;  // DateBegin follows from the length and the last year
    }
  }
  // The header was moved into the builder, so it has to be taken back before the set is used.
  ds->Header = header.Take();
  return ds;
}

// Years a file declares beyond the values it gives are filled with empty rings. One row may
// declare up to kMaxLength of them; so may the whole file, or a few hundred damaged rows of a
// small file would fill the memory. Rows past that budget keep only the years they give.
struct TLengthBudget {
  int64_t Left = kMaxLength;
  int32_t CutSets = 0;
  std::string FirstCut;
};

void fill_values(PDataSet ds, const TValueLists& lists, int32_t length, int32_t lastYear, TLengthBudget& budget) {
  // The declared length decides how many years the set has: values past it are dropped, a row with
  // no Length cell gets none, and missing or non-integer cells get defaults (count 1, otherwise 0
  // or empty). Only padding beyond the longest given list draws on the budget: with 10 left, a row
  // declaring 50 years with 20 values asks for 30, is cut to 30 years, becomes the first cut set
  // and leaves 0.
  size_t given = 0;
  for (int code = ccValue; code <= ccComment; ++code) given = std::max(given, lists.Field[code].size());
  if (static_cast<size_t>(length) > given) {
    const int64_t extra = length - static_cast<int64_t>(given);
    if (extra > budget.Left) {
      length = static_cast<int32_t>(static_cast<int64_t>(given) + budget.Left);
      if (!budget.CutSets++) budget.FirstCut = GetKeyCode(ds);
    }
    budget.Left -= std::min(extra, budget.Left);
  }
  auto element = [&](int code, size_t i) -> const std::string* {
    const auto& f = lists.Field[code];
    return i < f.size() ? &f[i] : nullptr;
  };
  auto number = [&](int code, size_t i, int64_t def) -> int64_t {
    const std::string* s = element(code, i);
    if (!s) return def;
    auto n = parse_int64(*s);
    return n ? *n : def;
  };
  ds->Data.assign(static_cast<size_t>(length), TDataValue{});
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    TDataValue& v = ds->Data[i];
    v.Value = number(ccValue, i, 0);
    v.Count = static_cast<int32_t>(number(ccCount, i, 1));
    v.IncEdgeCount = static_cast<int32_t>(number(ccIncEdge, i, 0));
    v.DecEdgeCount = static_cast<int32_t>(number(ccDecEdge, i, 0));
    v.Earlywood = number(ccEarlywood, i, 0);
    v.Latewood = number(ccLatewood, i, 0);
    if (const std::string* s = element(ccFlags, i)) v.Flags = *s;
    if (const std::string* s = element(ccComment, i)) v.Comment = *s;
  }
  // DateBegin follows from the length and the last year here; reading is no edit, so Changed is
  // cleared.
  SetLengthAndDateEnd(ds->Header, length, lastYear);
  ds->Changed = false;
}

void warn_cut(const std::string& filename, const TLengthBudget& budget) {
  // One warning per file, however many sets were cut, with their count and the first one's key
  // code.
  if (!budget.CutSets) return;
  UserDialog().Warning(sformat("Table file %s declares more years without values than can be read; "
                                 "%d data set(s), the first \"%s\", keep only the years the file gives.",
                                 filename.c_str(), budget.CutSets, budget.FirstCut.c_str()));
}

// One file of a split pair: the file the user named when it is this half, else the name
// spelt as written ("_HEADER") or in small letters.
std::string pair_file(const std::string& named, const std::string& base, const std::string& ext,
                      const char* upperEnding) {
  // For the stem "oak", the header half is the named file when it is oak_HEADER plus the extension
  // in any case, else oak_HEADER or oak_header, whichever exists first; an empty result makes
  // table_rows return no rows.
  if (iequals(named, base + upperEnding + ext)) return named;
  for (const std::string& ending : {std::string(upperEnding), lower(upperEnding)}) {
    std::string p = base + ending + ext;
    if (file_exists(p)) return p;
  }
  return std::string();
}

// The column order assumed without a title row; it follows write_keys for the same layout.
std::vector<std::string> default_names(bool headerPart, bool valuePart, bool split) {
  std::vector<std::string> n;
  if (headerPart) {
    for (const char* k : kHeaderColumns) n.push_back(k);
    n.push_back(kUnknownColumn);
  }
  if (valuePart) {
    if (split)
      for (const char* k : kDataFileColumns) n.push_back(k);
    for (const char* k : kValueColumns) n.push_back(k);
  }
  return n;
}

}  // namespace

bool WriteDatabaseTable(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds, bool first,
                        const std::string&, int32_t) {
  const std::string d = delimiter();
  const bool split = &out != &headerOut;  // the split layout hands in the "_HEADER" file
  // Called once per set; title rows go out only before the first set, and only when the options
  // ask for them.
  if (first && Preferences().FileFormat.AccessIncludeKeys) {
    if (split) {
      write_keys(headerOut, true, false, true);
      write_keys(out, false, true, true);
    } else {
      write_keys(out, true, true, false);
    }
  }
  if (split) {
    write_header_part(headerOut, ds, d);
    // The header file gets one line per set, the data file one line per year.
    headerOut.WriteLine();
    write_data_rows(out, ds, d);
    return out.Good() && headerOut.Good();
  }
  write_header_part(out, ds, d);
  // Joins the header part to the value lists, as in the title row.
  out.Write(d);
  write_value_lists(out, ds, d);
  out.WriteLine();
  return out.Good();
}

int32_t ReadDatabaseTable(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  const std::string d = delimiter();
  const std::string ext = extract_file_ext(filename);
  const std::string base = filename.substr(0, filename.size() - ext.size());
  // A stem ending in _header or _data, in any case, reads the pair; any other file is the single
  // layout, one set per row.
  const bool split = iends_with(base, "_header") || iends_with(base, "_data");
  int32_t added = 0;
  TLengthBudget budget;

  if (!split) {
    std::vector<std::string> rows = table_rows(filename, d);
    auto cols = take_key_row(rows, d, default_names(true, true, false));
    for (const std::string& row : rows) {
      TValueLists lists;
      int32_t length = 0, lastYear = 0;
      PDataSet ds = make_set(stack, cols, split_cells(row, d), lists, length, lastYear);
      fill_values(ds, lists, length, lastYear, budget);
      ++added;
    }
    warn_cut(filename, budget);
    return added;
  }

  // E.g. "Oak_Data" loses its last 5 characters, leaving the stem "Oak".
  const std::string stem = base.substr(0, base.size() - (iends_with(base, "_header") ? 7 : 5));
  std::vector<std::string> headerRows = table_rows(pair_file(filename, stem, ext, "_HEADER"), d);
  std::vector<std::string> dataRows = table_rows(pair_file(filename, stem, ext, "_DATA"), d);
  auto headerCols = take_key_row(headerRows, d, default_names(true, false, true));
  auto dataCols = take_key_row(dataRows, d, default_names(false, true, true));
  // The last column coded KeyCode in the data file; with the default titles it is the first.
  // Without one no data row matches, and each set gets only the empty years its Length declares.
  int keyColumn = -1;
  for (size_t c = 0; c < dataCols.size(); ++c)
    if (dataCols[c].Code == ccKeyCode) keyColumn = static_cast<int>(c);

  size_t pos = 0;  // data rows are read in the order of the header rows
  for (const std::string& row : headerRows) {
    TValueLists lists;
    int32_t length = 0, lastYear = 0;
    PDataSet ds = make_set(stack, headerCols, split_cells(row, d), lists, length, lastYear);
    // Values come only from the data file; value columns in the header file are discarded.
    for (int code = ccValue; code <= ccComment; ++code) lists.Field[code].clear();
    const std::string key = GetKeyCode(ds);
    // Data rows are taken in order while their key equals this set's, compared exactly: header
    // rows A, B and data rows A, A, B give A two years and B one. A non-matching row ends this set
    // and is offered only to the next; a row that matches no later set stops every later set too.
    while (pos < dataRows.size() && keyColumn >= 0) {
      std::vector<std::string> cells = split_cells(dataRows[pos], d);
      if (static_cast<size_t>(keyColumn) >= cells.size() || cells[static_cast<size_t>(keyColumn)] != key) break;
      for (size_t c = 0; c < dataCols.size() && c < cells.size(); ++c)
        if (dataCols[c].Code >= ccValue) lists.Field[dataCols[c].Code].push_back(cells[c]);
      ++pos;
    }
    fill_values(ds, lists, length, lastYear, budget);
    ++added;
  }
  warn_cut(filename, budget);
  return added;
}

}  // namespace vesk
