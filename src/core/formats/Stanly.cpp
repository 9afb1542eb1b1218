// Stanly: the keyword sections of a stem-analysis program. TEXT and JAHR carry the comment
// and the year of the last ring, SCHEIBEN the sampling heights of the disks, every RADIUS
// section one series of a disk; ENDE closes a section.
#include <exception>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"

namespace vesk {

using namespace linefmt;

namespace {

// The heights keyword is written in the DOS code page (H, 0x99, H, E, N), which our
// Windows code page shows as "H™HEN". The same word saved from a Windows editor ("HÖHEN")
// is taken as well: its lines must not end up among a radius's values.
const char* const kHeightsDos = "H\xE2\x84\xA2HEN";
const char* const kHeightsAnsi = "H\xC3\x96HEN";

enum class TSection { None, Heights, Skip, Values };

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (auto& w : split(replace_all(line, "\t", " "), ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

struct TRadius {
  bool Open = false;
  std::string Disk, Core;
  std::vector<int64_t> Values;
};

int32_t read_stanly(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  if (!lines) return 0;
  const std::string base = base_name(filename);
  std::string comment;
  int32_t year = 0;
  std::vector<std::string> heights;
  int32_t radiusCounter = 0;
  int32_t added = 0;
  TRadius radius;
  TSection section = TSection::None;

  auto finish = [&]() {
    if (radius.Open && !radius.Values.empty()) {
      auto ds = new_tree_set(base + " " + std::to_string(radiusCounter));
      SetDated(ds->Header, year != 0);
      SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(radius.Values.size()), year);
      SetUnit(ds.get(), "1/100 mm");
      set_entry(*ds, "Comment", comment);
      set_entry(*ds, "StemDiskNo", radius.Disk);
      set_entry(*ds, "CoreNo", radius.Core);
      auto disk = parse_int32(radius.Disk);
      if (disk && *disk >= 1 && static_cast<size_t>(*disk) <= heights.size())
        set_entry(*ds, "SamplingHeight", heights[static_cast<size_t>(*disk) - 1]);
      for (int64_t x : radius.Values) {
        TDataValue v;
        v.Value = x;
        v.Count = 1;
        ds->Data.push_back(v);
      }
      add_to_stack(stack, std::move(ds));
      ++added;
    }
    radius = TRadius();
  };

  for (size_t i = 0; i < lines->size(); ++i) {
    const std::string& line = (*lines)[i];
    auto next = [&]() { return i + 1 < lines->size() ? (*lines)[++i] : std::string(); };
    if (starts_with(line, "TEXT")) {
      finish();
      comment = next();
      section = TSection::None;
    } else if (starts_with(line, "JAHR")) {
      finish();
      year = str_to_int_def(next());
      section = TSection::None;
    } else if (starts_with(line, "SCHEIBEN")) {
      finish();
      heights.clear();
      section = TSection::Heights;
    } else if (starts_with(line, kHeightsDos) || starts_with(line, kHeightsAnsi)) {
      finish();
      section = TSection::Skip;
    } else if (starts_with(line, "RADIUS")) {
      finish();
      ++radiusCounter;
      radius.Open = true;
      auto ids = words(next());
      if (!ids.empty()) radius.Disk = ids[0];
      if (ids.size() > 1) radius.Core = ids[1];
      section = TSection::Values;
    } else if (starts_with(line, "ENDE")) {
      finish();
      section = TSection::None;
    } else if (section == TSection::Heights) {
      for (auto& w : words(line)) heights.push_back(w);
    } else if (section == TSection::Values) {
      for (auto& w : words(line)) radius.Values.push_back(parse_small_int(w).value_or(0));
    }
  }
  finish();
  return added;
}

}  // namespace

int32_t ReadStanly(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    return read_stanly(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteStanly(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                 int32_t) {
  out.WriteLine("RADIUS");
  out.WriteLine(trim(GetHeaderValue(ds.Header, "StemDiskNo") + " " +
                     GetHeaderValue(ds.Header, "CoreNo")));
  std::string row;
  for (size_t i = 0; i < ds.Data.size(); ++i) {
    if (i % 16 != 0) row += " ";
    row += std::to_string(ds.Data[i].Value);
    if ((i + 1) % 16 == 0 && i + 1 < ds.Data.size()) {
      out.WriteLine(row);
      row.clear();
    }
  }
  out.WriteLine(row);
  out.WriteLine("ENDE");
  return out.Good();
}

}  // namespace vesk
