// Goettingen: a fixed-column header line, a line repeating the number of values, then the
// values from the last year backwards in fields of 7 characters, ten to a line; -999 marks a
// missing year.
#include <exception>

#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"

namespace vesk {

using namespace linefmt;

namespace {

const int64_t kMissing = -999;

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (auto& w : split(replace_all(line, "\t", " "), ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

int32_t read_goettingen(const std::string& filename, PDataStack stack) {
  auto rawLines = read_raw_lines(filename);
  if (!rawLines) return 0;
  // The header line is used as read: its key code is right-aligned from the first column.
  std::vector<std::string> lines;
  lines.reserve(rawLines->size());
  for (auto& l : *rawLines) lines.push_back(trim_right(cp1252_to_utf8(l)));

  int32_t added = 0;
  size_t i = 0;
  auto fail = [](const std::string& key) {
    UserDialog().Error("Error occured while reading dataset " + key + "!");
  };
  while (true) {
    while (i < lines.size() && trim(lines[i]).empty()) ++i;
    if (i >= lines.size()) break;
    const std::string header = utf8_to_cp1252(lines[i++]);
    std::string key = trim(cp1252_to_utf8(columns(header, 1, 8)));
    auto length = parse_int32(columns(header, 9, 12));
    std::string lengthLine = i < lines.size() ? lines[i++] : std::string();
    auto repeated = parse_int32(lengthLine);
    if (!length || *length <= 0 || !repeated || *repeated != *length) {
      fail(key);
      break;
    }
    const size_t n = static_cast<size_t>(*length);
    std::vector<int64_t> values;
    values.reserve(n);
    while (values.size() < n && i < lines.size()) {
      for (auto& w : words(lines[i])) {
        if (values.size() == n) break;
        values.push_back(parse_small_int(w).value_or(0));
      }
      ++i;
    }
    if (values.size() < n) {
      fail(key);
      break;
    }
    int32_t dateEnd = str_to_int_def(trim(columns(header, 23, 29)));
    auto ds = new_tree_set(key);
    SetLengthAndDateEnd(ds->Header, *length, dateEnd);
    SetDated(ds->Header, dateEnd != 0);
    set_entry(*ds, "MissingRingsBefore", cp1252_to_utf8(columns(header, 13, 17)));
    set_entry(*ds, "MissingRingsAfter", cp1252_to_utf8(columns(header, 18, 22)));
    set_entry(*ds, "Comment", cp1252_to_utf8(columns_from(header, 30)));
    ds->Data.resize(n);
    for (size_t k = 0; k < n; ++k) {
      TDataValue& v = ds->Data[n - 1 - k];
      if (values[k] == kMissing) {
        v.Value = 0;
        v.Count = 0;
      } else {
        v.Value = values[k];
        v.Count = 1;
      }
    }
    add_to_stack(stack, std::move(ds));
    ++added;
  }
  return added;
}

}  // namespace

int32_t ReadGoettingen(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    return read_goettingen(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteGoettingen(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                     int32_t) {
  // A series the reader could not take back is not written: no values (the reader stops at
  // such a header), more than the four length columns hold, or a value that would run into
  // its neighbour.
  const size_t n = ds.Data.size();
  if (n == 0 || n > 9999) return false;
  std::vector<std::string> fields;
  fields.reserve(n);
  for (size_t k = n; k-- > 0;) {
    const TDataValue& v = ds.Data[k];
    std::string text = std::to_string(v.Count == 0 ? kMissing : v.Value);
    if (text.size() > 6) return false;
    fields.push_back(pad_left(text, 7));
  }
  const THeader& h = ds.Header;
  const std::string length = std::to_string(n);
  out.WriteLine(fit(ds.Keycode, 8, true) + fit(length, 4, true) +
                fit(trim(GetHeaderValue(h, "MissingRingsBefore")), 5, true) +
                fit(trim(GetHeaderValue(h, "MissingRingsAfter")), 5, true) +
                fit(std::to_string(HeaderDateEnd(h)), 7, true) + " " +
                fit(GetHeaderValue(h, "Comment"), 40, true));
  out.WriteLine(fit(length, 6, true) + std::string(64, ' '));
  std::string row;
  for (size_t k = 0; k < n; ++k) {
    row += fields[k];
    if ((k + 1) % 10 == 0) {
      out.WriteLine(row);
      row.clear();
    }
  }
  if (!row.empty()) {
    while (row.size() < 70) row += std::string(7, ' ');
    out.WriteLine(row);
  }
  return out.Good();
}

}  // namespace vesk
