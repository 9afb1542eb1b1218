// Belfast (old): the location, the key code, the number of values, one integer per line and
// optionally a comment line.
#include <exception>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"

namespace vesk {

using namespace linefmt;

namespace {

int32_t read_belfast(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  // A missing file, or fewer than three lines (location, key code, count), gives no set.
  if (!lines || lines->size() < 3) return 0;
  // A negative count describes no series.
  auto n = parse_int32((*lines)[2]);
  // The third line holds the count n, and n value lines must follow it: n = 5 needs at least 8
  // lines, and a ninth line, if present, is read as the comment.
  if (!n || *n < 0 || lines->size() < static_cast<size_t>(*n) + 3) return 0;
  const std::string& key = (*lines)[1];
  // An empty key code line names the set "Unknown".
  auto ds = new_tree_set(key.empty() ? std::string("Unknown") : key);
  ds->Selected = true;
  ds->Filename = filename;
  set_entry(*ds, "Location", (*lines)[0]);
  // The values carry no calendar years: the length is set with end year 0 and the set is marked
  // undated.
  SetLengthAndDateEnd(ds->Header, *n, 0);
  SetDated(ds->Header, false);
  ds->Data.resize(static_cast<size_t>(*n));
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    // A value line that is not a small integer reads as 0 but still counts as one measurement.
    ds->Data[i].Value = parse_small_int((*lines)[i + 3]).value_or(0);
    ds->Data[i].Count = 1;
  }
  const size_t commentLine = static_cast<size_t>(*n) + 3;
  if (commentLine < lines->size()) set_entry(*ds, "Comment", (*lines)[commentLine]);
  add_to_stack(stack, std::move(ds));
  return 1;
}

}  // namespace

int32_t ReadBelfast(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    // Any standard exception while reading makes the file yield no sets instead of reaching the
    // caller.
    return read_belfast(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteBelfast(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                  int32_t) {
  // Lines go out in the order read_belfast takes them back; an empty comment is left out, so it
  // reads back as none.
  out.WriteLine(GetHeaderValue(ds.Header, "Location"));
  out.WriteLine(ds.Keycode);
  out.WriteLine(std::to_string(ds.Data.size()));
  for (const auto& v : ds.Data) out.WriteLine(std::to_string(v.Value));
  std::string comment = GetHeaderValue(ds.Header, "Comment");
  if (!comment.empty()) out.WriteLine(comment);
  return out.Good();
}

}  // namespace vesk
