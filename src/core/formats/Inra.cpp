// INRA: place, tree, disk and radius sections; each radius holds cumulative distances from
// the pith side in 1/100 mm, its last number being the bark thickness. The reader turns the
// distances into ring widths, the writer sums the widths back into distances.
#include <exception>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"
#include "math/MathFunc.h"

namespace vesk {

using namespace linefmt;

namespace {

// True only for lines made of digits, blanks and tabs with at least one digit. A sign, a point or
// a letter makes it a non-value line.
bool is_value_line(const std::string& line) {
  bool digit = false;
  for (char c : line) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != ' ' && c != '\t') return false;
  }
  return digit;
}

// What follows a marker, when the line starts with it (any case).
bool marker(const std::string& line, const char* mark, std::string& rest) {
  // The mark is matched in any case, and the rest is trimmed: "* ARBRE **   12" with the mark "*
  // arbre **" gives "12".
  if (!istarts_with(line, mark)) return false;
  rest = trim(line.substr(std::string_view(mark).size()));
  return true;
}

// The current place, tree, disk and radius. A marker at one level clears every level below it.
// Comment holds the last line that was neither a marker nor a value.
struct TInraState {
  std::string Place, Tree, Disk, Radius, Comment;
};

void make_series(const TInraState& s, const std::vector<std::string>& tokens, PDataStack stack,
                 int32_t& added) {
  // At least one ring distance and the bark number are needed.
  if (tokens.size() < 2) return;
  // The first number's width tells the unit: five digits are 1/100 mm, four are 1/10 mm.
  const int64_t scale = tokens[0].size() == 4 ? 10 : 1;
  std::vector<int64_t> numbers;
  numbers.reserve(tokens.size());
  // Tokens that do not parse count as 0.
  for (const auto& t : tokens) numbers.push_back(parse_small_int(t).value_or(0) * scale);

  auto ds = new_tree_set(s.Tree + " " + s.Disk + " " + s.Radius);
  SetDated(ds->Header, false);
  SetUnit(ds.get(), "1/100 mm");
  set_entry(*ds, "Comment", s.Comment);
  set_entry(*ds, "Location", s.Place);
  set_entry(*ds, "Site", s.Place);
  set_entry(*ds, "TreeNo", s.Tree);
  set_entry(*ds, "Tree", s.Tree);
  set_entry(*ds, "StemDiskNo", s.Disk);
  set_entry(*ds, "Disk", s.Disk);
  set_entry(*ds, "RadiusNo", s.Radius);
  set_entry(*ds, "Radius", s.Radius);
  int64_t previous = 0;
  // Every number but the last is a cumulative distance; the difference from the previous one is
  // the ring width. For example, 00120 00250 00390 00030 gives widths 120, 130, 140 and a bark of
  // 30.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    TDataValue v;
    v.Value = numbers[i] - previous;
    v.Count = 1;
    previous = numbers[i];
    ds->Data.push_back(v);
  }
  int64_t bark = numbers.back();
  // A zero bark number adds no value and marks the series without bark. A positive one is appended
  // as a last value flagged B.
  if (bark <= 0) {
    set_entry(*ds, "Bark", "-");
  } else {
    TDataValue v;
    v.Value = bark;
    v.Count = 1;
    v.Flags = "B";
    v.Comment = "Bark";
    ds->Data.push_back(v);
    set_entry(*ds, "Bark", "B");
  }
  SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), 0);
  add_to_stack(stack, std::move(ds));
  ++added;
}

// A rayon marker starts collecting. Value lines add their tokens until the first other line, which
// ends the series and is then read as a marker or a comment.
int32_t read_inra(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  if (!lines) return 0;
  int32_t added = 0;
  TInraState s;
  std::vector<std::string> tokens;
  bool collecting = false;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    if (collecting) {
      if (is_value_line(line)) {
        for (auto& t : split(replace_all(line, "\t", " "), ' '))
          if (!t.empty()) tokens.push_back(t);
        continue;
      }
      make_series(s, tokens, stack, added);
      tokens.clear();
      collecting = false;
    }
    std::string rest;
    if (marker(line, "* lieu **", rest)) {
      s.Place = rest;
      s.Tree.clear();
      s.Disk.clear();
      s.Radius.clear();
    } else if (marker(line, "* arbre **", rest)) {
      s.Tree = rest;
      s.Disk.clear();
      s.Radius.clear();
    } else if (marker(line, "* rondelle **", rest)) {
      s.Disk = rest;
      s.Radius.clear();
    } else if (marker(line, "* rayon **", rest)) {
      s.Radius = rest;
      collecting = true;
    } else {
      s.Comment = line;
    }
  }
  // A radius at the end of the file has no closing line, so it is finished here.
  if (collecting) make_series(s, tokens, stack, added);
  return added;
}

// Zero-padded to at least five digits; larger numbers are written in full.
std::string five_digits(int64_t x) { return sformat("%05lld", static_cast<long long>(x)); }

}  // namespace

int32_t ReadInra(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    return read_inra(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteInra(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
               int32_t) {
  const THeader& h = ds.Header;
  out.WriteLine(GetHeaderValue(h, "Comment"));
  out.WriteLine();
  out.WriteLine("* LIEU **" + std::string(13, ' ') + GetHeaderValue(h, "Location"));
  out.WriteLine();
  out.WriteLine("  * ARBRE **" + std::string(10, ' ') + GetHeaderValue(h, "TreeNo"));
  out.WriteLine();
  out.WriteLine("    * RONDELLE **" + std::string(5, ' ') + GetHeaderValue(h, "StemDiskNo"));
  out.WriteLine();
  out.WriteLine("      * RAYON **" + std::string(6, ' ') + GetHeaderValue(h, "RadiusNo"));

  // The file holds 1/100 mm whatever unit the series is kept in.
  const bool bark = iequals(trim(GetHeaderValue(h, "Bark")), "B") && !ds.Data.empty();
  const size_t rings = bark ? ds.Data.size() - 1 : ds.Data.size();
  int64_t sum = 0;
  // Running sums of the widths give the cumulative distances, with negatives written as 0. Widths
  // 120, 130, 140 become 00120 00250 00390, eight numbers to a line.
  for (size_t i = 0; i < rings; ++i) {
    sum += ds.Data[i].Value;
    int64_t distance = to_hundredths(ds, sum);
    out.Write(five_digits(distance < 0 ? 0 : distance));
    if ((i + 1) % 8 == 0) out.WriteLine();
    else out.Write(" ");
  }
  // The bark number is converted without summing. When there is no bark, 0 is written, which the
  // reader takes as a series without bark.
  int64_t barkValue = bark ? to_hundredths(ds, ds.Data.back().Value) : 0;
  out.WriteLine(five_digits(barkValue < 0 ? 0 : barkValue));
  out.WriteLine();
  out.WriteLine();
  return out.Good();
}

}  // namespace vesk
