// Hemmenhofen and Hohenheim sample (.k) and chronology (.m) files. Both laboratories use the
// same fixed-column header line beginning with "." and the same value lines; they differ in
// the first columns of the header and in the "+" comment line, which only Hohenheim writes.
#include <algorithm>

#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

constexpr int64_t kMissing = -999;

bool is_chrono_format(int32_t format) { return format == 7 || format == 13; }
bool is_hohenheim_format(int32_t format) { return format == 12 || format == 13; }

// Field of the header line by its 1-based column positions, trimmed. The line is handled in
// the file's code page so that every character takes one column.
std::string column(const std::string& line8, size_t from, size_t to) {
  if (from - 1 >= line8.size()) return std::string();
  return trim(cp1252_to_utf8(line8.substr(from - 1, to - from + 1)));
}

// A text cut to `width` columns, then filled with blanks on the left or the right.
std::string fit(const std::string& text, size_t width, bool rightAligned) {
  std::string bytes = utf8_to_cp1252(text);
  if (bytes.size() > width) bytes.resize(width);
  bytes = rightAligned ? pad_left(bytes, width) : pad_right(bytes, width);
  return cp1252_to_utf8(bytes);
}
std::string left(const std::string& text, size_t width) { return fit(text, width, false); }
std::string right(const std::string& text, size_t width) { return fit(text, width, true); }
std::string right(int64_t n, size_t width) { return fit(std::to_string(n), width, true); }

int64_t token_value(const std::string& token) {
  auto v = parse_int64(token);
  return v ? *v : 0;
}

struct TPending {
  std::string Header;   // the "." line, in the code page
  std::string Comment;  // from the "+" line
  std::vector<std::string> Tokens;
};

// Makes the series of the pending header and value tokens, when there is one.
bool finish_series(TPending& p, PDataStack stack, int32_t format) {
  if (p.Tokens.empty()) return false;
  const bool chrono = is_chrono_format(format);
  const std::string& hl = p.Header;
  int64_t years = token_value(column(hl, 48, 52));
  const int64_t available = static_cast<int64_t>(p.Tokens.size()) / (chrono ? 4 : 1);
  years = std::min(years, available);
  bool made = false;
  if (!hl.empty() && years > 0) {
    PDataSet ds = NewDataSet(stack, nullptr);
    SetDataFormat(ds, chrono ? dstChrono : dstTree);
    THeader& h = ds->Header;
    const bool hohenheim = is_hohenheim_format(format);
    SetKeyCode(ds, hohenheim ? column(hl, 3, 6) : column(hl, 2, 6));
    SetHeaderValue(h, "Project", hohenheim ? column(hl, 9, 12) : column(hl, 8, 17));
    SetHeaderValue(h, "Location", hohenheim ? column(hl, 20, 33) : column(hl, 19, 33));
    SetHeaderValue(h, "Species", column(hl, 35, 37));
    SetHeaderValue(h, "Pith", iequals(column(hl, 39, 39), "M") ? "P" : "-");
    SetHeaderValue(h, "WaldKante", column(hl, 45, 47));
    // The file keeps the position of the first sapwood ring; 0 means there is no sapwood. A
    // position below 0 is written for more sapwood rings than values and counts the same way.
    const int64_t sapPos = token_value(column(hl, 40, 43));
    SetHeaderInt(h, "SapWoodRings", sapPos != 0 && years - sapPos > 0 ? years - sapPos : sapPos);
    const int32_t lastYear = static_cast<int32_t>(token_value(column(hl, 59, 64)));
    SetLengthAndDateEnd(h, static_cast<int32_t>(years), lastYear);
    SetDated(h, lastYear != 0);
    SetHeaderInt(h, "DateEndRel", token_value(column(hl, 70, 74)));
    SetHeaderValue(h, "Sequence", column(hl, 76, 79));
    SetHeaderValue(h, "Comment", p.Comment);

    ds->Data.resize(static_cast<size_t>(years));
    size_t t = 0;
    for (auto& v : ds->Data) {
      v.Value = token_value(p.Tokens[t++]);
      v.Count = 1;
      if (chrono) {
        v.Count = static_cast<int32_t>(token_value(p.Tokens[t++]));
        v.IncEdgeCount = static_cast<int32_t>(token_value(p.Tokens[t++]));
        v.DecEdgeCount = static_cast<int32_t>(token_value(p.Tokens[t++]));
      }
      if (v.Value == kMissing) {
        v.Value = 0;
        v.Count = 0;
      }
    }
    ds->Changed = false;
    made = true;
  }
  // The comment and the header belong to this series only.
  p.Tokens.clear();
  p.Header.clear();
  p.Comment.clear();
  return made;
}

}  // namespace

int32_t ReadHemmenhofen(const std::string& filename, PDataStack stack, int32_t format) {
  if (!stack) return 0;
  auto lines = read_lines(filename);
  if (!lines) return 0;
  TPending p;
  int32_t added = 0;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    if (line[0] == '+' || line[0] == '.') {
      if (!p.Tokens.empty() && finish_series(p, stack, format)) ++added;
      if (line[0] == '+')
        p.Comment = trim(line.substr(1));
      else
        p.Header = utf8_to_cp1252(line);
      continue;
    }
    for (const std::string& token : split(line, ' '))
      if (!token.empty()) p.Tokens.push_back(token);
  }
  if (finish_series(p, stack, format)) ++added;
  return added;
}

bool WriteHemmenhofen(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                      int32_t format) {
  const THeader& h = ds.Header;
  const bool hohenheim = is_hohenheim_format(format);
  const bool chrono = is_chrono_format(format);
  const int64_t n = static_cast<int64_t>(ds.Data.size());

  // Header line.
  std::string line;
  if (hohenheim) {
    std::string comment = GetHeaderValue(h, "Comment");
    if (!comment.empty()) out.WriteLine("+" + comment);
    line = ". " + left(GetKeyCode(&ds), 4) + "  " + left(GetHeaderValue(h, "Project"), 4) + "       " +
           left(GetHeaderValue(h, "Location"), 14) + " " + left(GetHeaderValue(h, "Species"), 3) + " ";
  } else {
    line = "." + left(GetKeyCode(&ds), 5) + " " + left(GetHeaderValue(h, "Project"), 10) + " " +
           left(GetHeaderValue(h, "Location"), 15) + " " + left(GetHeaderValue(h, "Species"), 3) + " ";
  }
  line += iequals(trim(GetHeaderValue(h, "Pith")), "P") ? "M" : "-";
  const int64_t sapwood = GetHeaderInt(h, "SapWoodRings");
  const int64_t relEnd = GetHeaderInt(h, "DateEndRel");
  line += right(sapwood > 0 ? n - sapwood : sapwood, 4) + " ";
  line += right(trim(GetHeaderValue(h, "WaldKante")), 3) + " ";
  line += right(n, 4);
  line += right(HeaderDateBegin(h), 6);
  line += right(HeaderDateEnd(h), 6);
  line += right(relEnd - std::max<int64_t>(n - 1, 0), 5);
  line += right(relEnd, 5) + " ";
  line += right(trim(GetHeaderValue(h, "Sequence")), 4);
  out.WriteLine(line);

  // Value lines: 10 numbers, or 4 years of 4 numbers, each in 6 columns; the last line is
  // filled up with zeros.
  std::vector<int64_t> numbers;
  for (const auto& v : ds.Data) {
    const bool missing = v.Count == 0;
    numbers.push_back(missing ? kMissing : v.Value);
    if (chrono) {
      numbers.push_back(v.Count);
      numbers.push_back(v.IncEdgeCount);
      numbers.push_back(v.DecEdgeCount);
    }
  }
  const size_t perLine = chrono ? 16 : 10;
  if (numbers.size() % perLine) numbers.resize(numbers.size() + perLine - numbers.size() % perLine, 0);
  for (size_t i = 0; i < numbers.size(); i += perLine) {
    std::string row;
    for (size_t j = i; j < i + perLine; ++j) row += pad_left(std::to_string(numbers[j]), 6);
    out.WriteLine(row);
  }
  out.WriteLine();
  return out.Good();
}

}  // namespace vesk
