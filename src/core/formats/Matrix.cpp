// Matrix (ASCII) and CSV files: one row per calendar year, one column group per series.
// Both are written from a whole stack or a single set; the matrix form is read back.
#include <algorithm>
#include <climits>

#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

constexpr int32_t kCsvFormat = 18;

// A text cut to its first `width` characters and right-aligned in them.
std::string right_cut(const std::string& text, size_t width) {
  std::string bytes = utf8_to_cp1252(text);
  if (bytes.size() > width) bytes.resize(width);
  return cp1252_to_utf8(pad_left(bytes, width));
}

bool has_columns(const TDataSet& ds) {
  return ds.DataFormat == dstTree || ds.DataFormat == dstHalfChrono || ds.DataFormat == dstChrono;
}

bool write_sets(TTextWriter& out, const std::vector<const TDataSet*>& sets, int32_t format) {
  const bool csv = format == kCsvFormat;
  const std::string delim = csv ? std::string(",") : DelimiterText(Preferences().FileFormat.MatrixDelimiter);

  // The years of all written series together.
  std::vector<const TDataSet*> written;
  int32_t first = 0, last = 0;
  for (const TDataSet* ds : sets) {
    if (!has_columns(*ds)) continue;  // unknown and table sets have no columns
    int32_t length = 0, begin = 0, end = 0;
    HeaderSpan(ds->Header, length, begin, end);
    if (written.empty()) {
      first = begin;
      last = end;
    } else {
      first = std::min(first, begin);
      last = std::max(last, end);
    }
    written.push_back(ds);
  }

  if (!csv) {
    const TDataSet* head = written.empty() ? (sets.empty() ? nullptr : sets.front()) : written.front();
    out.WriteLine("VESK-MATRIX-OUT-FORMAT");
    out.WriteLine("Project: " + (head ? GetHeaderValue(head->Header, "Project") : std::string()));
    out.WriteLine("Location: " + (head ? GetHeaderValue(head->Header, "Location") : std::string()));
    out.WriteLine();
  }

  std::string row = csv ? "Year" : pad_right("Year", 8);
  for (const TDataSet* ds : written) {
    const std::string k = ds->Keycode;
    if (ds->DataFormat == dstTree) {
      row += delim + (csv ? k : right_cut(k, 10));
      continue;
    }
    const std::string k11 = csv ? k : right_cut(k, 11);
    row += delim + k11 + " Val" + delim + k11 + " Nos";
    if (ds->DataFormat == dstChrono) {
      const std::string k10 = csv ? k : right_cut(k, 10);
      row += delim + k10 + " Nois" + delim + k10 + " Nods";
    }
  }
  out.WriteLine(row);

  if (!written.empty()) {
    auto cell = [&](int64_t n, size_t width) {
      return delim + (csv ? std::to_string(n) : pad_left(std::to_string(n), width));
    };
    for (int64_t year = first; year <= last; ++year) {
      row = csv ? std::to_string(year) : pad_left(std::to_string(year), 8);
      for (const TDataSet* ds : written) {
        static const TDataValue kZero;
        const int64_t index = year - HeaderDateBegin(ds->Header);
        const TDataValue& v =
            index >= 0 && index < static_cast<int64_t>(ds->Data.size()) && index < HeaderLength(ds->Header)
                ? ds->Data[static_cast<size_t>(index)]
                : kZero;
        if (ds->DataFormat == dstTree) {
          row += cell(v.Value, 10);
          continue;
        }
        row += cell(v.Value, 15) + cell(v.Count, 15);
        if (ds->DataFormat == dstChrono) row += cell(v.IncEdgeCount, 15) + cell(v.DecEdgeCount, 15);
      }
      out.WriteLine(row);
    }
  }
  return out.Good();
}

// Cells and words are taken from the front of a row. Leading blanks are padding, so with the
// blank delimiter a run of blanks separates two cells.
std::string next_cell(std::string& row, const std::string& delim) {
  size_t start = row.find_first_not_of(' ');
  if (start == std::string::npos) {
    row.clear();
    return std::string();
  }
  row.erase(0, start);
  size_t end = delim.empty() ? std::string::npos : row.find(delim);
  std::string cell = trim(row.substr(0, end));
  row = end == std::string::npos ? std::string() : row.substr(end + delim.size());
  return cell;
}

// Words of the title row end at a blank or the delimiter.
std::vector<std::string> title_words(const std::string& row, const std::string& delim) {
  std::string text = delim.empty() ? row : replace_all(row, delim, " ");
  std::vector<std::string> words;
  for (const std::string& w : split(replace_all(text, "\t", " "), ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

// The first word of a header line ends at a tab, blank, ",", ":", ";" or "|".
bool header_entry(const std::string& line, const char* word, std::string& rest) {
  size_t end = line.find_first_of("\t ,:;|");
  if (!istarts_with(line.substr(0, end), word)) return false;
  rest = end == std::string::npos ? std::string() : trim(line.substr(end + 1));
  return true;
}

}  // namespace

bool WriteMatrix(TTextWriter& out, const TDataStack& stack, bool selectedOnly, int32_t format) {
  std::vector<const TDataSet*> sets;
  for (PDataSet ds : stack.DataSets)
    if (!selectedOnly || ds->Selected) sets.push_back(ds);
  return write_sets(out, sets, format);
}

// A single set as a matrix or CSV file of its own (save separate).
bool WriteMatrix(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t format) {
  return write_sets(out, {&ds}, format);
}

int32_t ReadMatrix(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  auto lines = read_lines(filename);
  if (!lines) return 0;
  const std::string delim = DelimiterText(Preferences().FileFormat.MatrixDelimiter);

  std::vector<std::string> headerLines, table;
  bool inTable = false, pastFooter = false;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    if (!inTable && !pastFooter && istarts_with(line, "year")) inTable = true;
    if (inTable && lower(line).find("footer") != std::string::npos) {
      inTable = false;
      pastFooter = true;
    }
    // A year row holds the delimiter; a line without it is no row of the table.
    if (inTable && !table.empty() && !delim.empty() && line.find(delim) == std::string::npos) continue;
    (inTable ? table : headerLines).push_back(line);
  }
  if (table.size() < 2) return 0;

  std::string location, project, rest;
  for (const std::string& line : headerLines) {
    if (header_entry(line, "location", rest)) location = rest;
    else if (header_entry(line, "project", rest)) project = rest;
  }

  // Years: the first cell of each row. Rows may run backwards in time.
  const size_t rows = table.size() - 1;
  std::vector<std::string> cells(table.begin() + 1, table.end());
  std::string title = table[0];
  next_cell(title, delim);
  std::vector<int64_t> years;
  for (auto& row : cells) {
    auto y = parse_int64(next_cell(row, delim));
    years.push_back(y ? *y : 0);
  }
  const bool backwards = rows >= 2 && years[1] < years[0];
  if (backwards) std::reverse(cells.begin(), cells.end());
  const int64_t lastYear = backwards ? years[0] : years[0] + static_cast<int64_t>(rows) - 1;

  std::vector<std::string> words = title_words(title, delim);
  size_t w = 0;
  int32_t added = 0;
  while (w < words.size()) {
    const std::string key = words[w++];
    size_t columns = 1;
    while (w + 1 < words.size() && words[w + 1] == key) {
      ++columns;
      w += 2;
    }
    if (columns > 1 && w < words.size()) ++w;  // the suffix after the last matching pair

    auto ds = MakeDataSet();
    ds->Selected = true;
    ds->Filename = filename;
    SetKeyCode(ds.get(), key);
    SetHeaderValue(ds->Header, "Location", location);
    SetHeaderValue(ds->Header, "Project", project);
    SetDataFormat(ds.get(), columns == 1   ? dstTree
                            : columns == 2 ? dstHalfChrono
                            : columns == 4 ? dstChrono
                                           : dstUnknown);
    ds->Data.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
      TDataValue& v = ds->Data[r];
      auto num = [&]() {
        auto n = parse_int64(next_cell(cells[r], delim));
        return n ? *n : 0;
      };
      v.Value = num();
      v.Count = columns >= 2 ? static_cast<int32_t>(num()) : 1;
      if (columns >= 3) v.IncEdgeCount = static_cast<int32_t>(num());
      if (columns >= 4) v.DecEdgeCount = static_cast<int32_t>(num());
      for (size_t c = 4; c < columns; ++c) num();  // columns the data model has no field for
    }
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(rows),
                        static_cast<int32_t>(std::clamp<int64_t>(lastYear, INT32_MIN, INT32_MAX)));
    SetDated(ds->Header, true);
    ds->Changed = false;
    stack->DataSets.Add(std::move(ds));
    ++added;
  }
  return added;
}

}  // namespace vesk
