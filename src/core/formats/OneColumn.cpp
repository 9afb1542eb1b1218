// One column mm: the number of values, the key code, then one value in millimetres per line
// with a point as decimal separator. Series are read into 1/1000 mm.
#include <exception>

#include "formats/FormatFamilies.h"
#include "formats/LineFormatText.h"
#include "math/MathFunc.h"

namespace vesk {

using namespace linefmt;

namespace {

int32_t read_one_column(const std::string& filename, PDataStack stack) {
  auto lines = read_text_lines(filename);
  if (!lines || lines->size() <= 2) return 0;
  auto n = parse_int32((*lines)[0]);
  if (!n || *n <= 0 || lines->size() < static_cast<size_t>(*n) + 2) return 0;
  auto ds = new_tree_set((*lines)[1]);
  SetDated(ds->Header, false);
  SetLengthAndDateBegin(ds->Header, *n, 1);
  SetUnit(ds.get(), "1/1000 mm");
  ds->Data.resize(static_cast<size_t>(*n));
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    auto mm = parse_point_number((*lines)[i + 2]);
    ds->Data[i].Value = mm ? Round(*mm * 1000.0) : 0;
    ds->Data[i].Count = 1;
  }
  add_to_stack(stack, std::move(ds));
  return 1;
}

// A value as millimetres with three decimals, computed in whole micrometres so that no
// binary fraction can round the last digit the wrong way.
std::string millimetres(int64_t value, int64_t micrometresPerStep) {
  __int128 um = static_cast<__int128>(value) * micrometresPerStep;
  bool negative = um < 0;
  if (negative) um = -um;
  long long whole = static_cast<long long>(um / 1000);
  int frac = static_cast<int>(um % 1000);
  return sformat("%s%lld.%03d", negative ? "-" : "", whole, frac);
}

}  // namespace

int32_t ReadOneColumn(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    return read_one_column(filename, stack);
  } catch (const std::exception&) {
    return 0;
  }
}

bool WriteOneColumn(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&,
                    int32_t) {
  // Units the program does not know are taken as 1/100 mm.
  int64_t step = unit_in_micrometres(ds);
  if (step == 0) step = 10;
  out.WriteLine(std::to_string(ds.Data.size()));
  out.WriteLine(ds.Keycode);
  for (const auto& v : ds.Data) out.WriteLine(millimetres(v.Value, step));
  return out.Good();
}

}  // namespace vesk
