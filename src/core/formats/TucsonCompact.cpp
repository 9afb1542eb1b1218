// Tucson compact files (.rwm): each series is a header line and its values packed without
// separators in a Fortran-style layout.
//
//      454=N     1530=I CAM011                                        -2(26F3.0)~
//    104 89103 70 69115101109 77136102 61 56 49 52 77 55 44 52 82 91 ...
//
// The header names the number of values (N), the first year (I), the key code, the power of
// ten of the unit in millimetres (-2: 1/100 mm) and the layout: k fields of width w per line.
// Lines starting with "#" before the first series are comments on the whole file.
#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>

#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"
#include "math/MathFunc.h"

namespace vesk {

using namespace linefmt;

namespace {

// A field "<number>=N" or "N=<number>" (either letter, any case, blanks around "=" allowed)
// at the start of `s`; the letter and the number, `s` moved past the field.
bool TakeCountField(std::string_view& s, char& letter, int64_t& number) {
  auto skipBlanks = [](std::string_view& t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  };
  auto takeNumber = [](std::string_view& t, int64_t& n) {
    size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
    const size_t digits = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == digits || i - digits > 9) return false;
    auto v = parse_int64(t.substr(0, i));
    if (!v) return false;
    n = *v;
    t.remove_prefix(i);
    return true;
  };
  auto takeLetter = [](std::string_view& t, char& c) {
    if (t.empty()) return false;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (c != 'N' && c != 'I') return false;
    t.remove_prefix(1);
    return true;
  };
  auto takeEquals = [&](std::string_view& t) {
    skipBlanks(t);
    if (t.empty() || t[0] != '=') return false;
    t.remove_prefix(1);
    skipBlanks(t);
    return true;
  };
  std::string_view t = s;
  skipBlanks(t);
  std::string_view a = t;
  if (takeNumber(a, number) && takeEquals(a) && takeLetter(a, letter)) {
    s = a;
    return true;
  }
  std::string_view b = t;
  if (takeLetter(b, letter) && takeEquals(b) && takeNumber(b, number)) {
    s = b;
    return true;
  }
  return false;
}

// The layout "<e>(<k>F<w>.0)~" closing a header line.
bool ParseLayout(std::string_view text, TTucsonCompactHeader& h) {
  if (text.size() < 8 || text.back() != '~') return false;
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close + 2 != text.size() || close < open)
    return false;
  auto exponent = parse_int32(text.substr(0, open));
  std::string_view inner = text.substr(open + 1, close - open - 1);  // kFw.d
  const size_t f = inner.find_first_of("Ff"), dot = inner.find('.');
  if (!exponent || f == std::string_view::npos || dot == std::string_view::npos || dot < f) return false;
  auto perLine = parse_int32(inner.substr(0, f));
  auto width = parse_int32(inner.substr(f + 1, dot - f - 1));
  auto decimals = parse_int32(inner.substr(dot + 1));
  if (!perLine || !width || !decimals || *perLine < 1 || *width < 1 || *decimals != 0) return false;
  if (*exponent < -18 || *exponent > 18 || *perLine > 1000 || *width > 40) return false;
  h.Exponent = *exponent;
  h.PerLine = *perLine;
  h.Width = *width;
  return true;
}

// The unit of values of 10^e millimetres.
std::string UnitOfExponent(int32_t e) {
  switch (e) {
    case -3: return "1/1000 mm";
    case -2: return "1/100 mm";
    case -1: return "1/10 mm";
    case 0: return "mm";
    default: return e < 0 ? "1/1" + std::string(static_cast<size_t>(-e), '0') + " mm"
                          : "1" + std::string(static_cast<size_t>(e), '0') + " mm";
  }
}

int32_t ExponentOfUnit(const std::string& unit) {
  const std::string u = trim(unit);
  if (iequals(u, "1/1000 mm")) return -3;
  if (iequals(u, "1/10 mm")) return -1;
  if (iequals(u, "mm")) return 0;
  return -2;  // 1/100 mm, also for a set without unit and units of no length
}

}  // namespace

bool ParseTucsonCompactHeader(std::string_view line, TTucsonCompactHeader& h) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.remove_suffix(1);
  const size_t layoutStart = line.find_last_of(" \t");
  if (layoutStart == std::string_view::npos || !ParseLayout(line.substr(layoutStart + 1), h)) return false;
  std::string_view rest = line.substr(0, layoutStart);
  char first = 0, second = 0;
  int64_t a = 0, b = 0;
  if (!TakeCountField(rest, first, a) || !TakeCountField(rest, second, b) || first == second) return false;
  const int64_t count = first == 'N' ? a : b, year = first == 'N' ? b : a;
  if (count < 1 || year < INT32_MIN || year > INT32_MAX) return false;
  h.Count = count;
  h.FirstYear = static_cast<int32_t>(year);
  h.Keycode = trim(rest);
  return true;
}

int32_t ReadTucsonCompact(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    auto lines = read_raw_lines(filename);
    if (!lines) return 0;
    std::vector<std::string> comments;
    bool seenSeries = false;
    int32_t added = 0;
    size_t l = 0;
    while (l < lines->size()) {
      const std::string& line = (*lines)[l++];
      TTucsonCompactHeader h;
      if (!ParseTucsonCompactHeader(line, h)) {
        // Comment lines before the first series speak for the whole file; anything else
        // that is no header is skipped.
        if (!seenSeries && !line.empty() && line[0] == '#') comments.push_back(trim(cp1252_to_utf8(line.substr(1))));
        continue;
      }
      seenSeries = true;
      auto ds = new_tree_set(h.Keycode.empty() ? "Unknown" : cp1252_to_utf8(h.Keycode));
      ds->Filename = filename;
      SetUnit(ds.get(), UnitOfExponent(h.Exponent));
      for (size_t c = 0; c < comments.size(); ++c) set_entry(*ds, "Comment" + std::to_string(c + 1), comments[c]);
      if (!comments.empty()) SetHeaderInt(ds->Header, "CommentCount", static_cast<int64_t>(comments.size()));
      // The values, PerLine to a line; a header line ends a series that holds fewer values
      // than it announced.
      const size_t width = static_cast<size_t>(h.Width), perLine = static_cast<size_t>(h.PerLine);
      while (static_cast<int64_t>(ds->Data.size()) < h.Count && l < lines->size()) {
        TTucsonCompactHeader next;
        if (ParseTucsonCompactHeader((*lines)[l], next)) break;
        const std::string& row = (*lines)[l++];
        if (trim(row).empty()) continue;
        for (size_t i = 0; i < perLine && static_cast<int64_t>(ds->Data.size()) < h.Count; ++i) {
          TDataValue v;
          const std::string field = i * width < row.size() ? row.substr(i * width, width) : std::string();
          std::optional<int64_t> value = parse_int64(field);
          if (!value)
            if (auto x = parse_point_number(trim(field)); x && std::abs(*x) < 1e15) value = Round(*x);
          if (value && *value >= 0) {
            v.Value = *value;
            v.Count = 1;
          }
          ds->Data.push_back(v);
        }
      }
      // Fields a short last line does not reach are no values.
      while (!ds->Data.empty() && ds->Data.back().Count == 0) ds->Data.pop_back();
      if (ds->Data.empty()) continue;
      SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()), h.FirstYear);
      SetDated(ds->Header, HeaderDateEnd(ds->Header) != 0);
      add_to_stack(stack, std::move(ds));
      ++added;
    }
    return added;
  } catch (const std::exception&) {
    return 0;
  }
}

// The header padded to 80 characters as the format's programs write it, then the values in
// fields of at least three characters, as many to a line as fit into 80.
bool WriteTucsonCompact(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t) {
  if (ds.Data.empty()) return out.Good();
  std::vector<std::string> values;
  values.reserve(ds.Data.size());
  size_t width = 3;
  for (const TDataValue& v : ds.Data) {
    values.push_back(std::to_string(v.Count == 0 ? 0 : v.Value));
    width = std::max(width, values.back().size());
  }
  const size_t perLine = std::max<size_t>(1, 80 / width);
  const std::string counts = sformat("%lld=N %d=I ", static_cast<long long>(ds.Data.size()), HeaderDateBegin(ds.Header));
  const std::string layout = sformat("%d(%zuF%zu.0)~", ExponentOfUnit(GetUnit(&ds)), perLine, width);
  const size_t used = counts.size() + utf8_length(ds.Keycode) + layout.size();
  out.WriteLine(counts + ds.Keycode + std::string(used < 80 ? 80 - used : 1, ' ') + layout);
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    line += pad_left(values[i], width);
    if ((i + 1) % perLine == 0 || i + 1 == values.size()) {
      out.WriteLine(line);
      line.clear();
    }
  }
  return out.Good();
}

}  // namespace vesk
