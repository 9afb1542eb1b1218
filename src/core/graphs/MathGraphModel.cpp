/*
 * Holds the math graph: curves that are working copies of data sets' headers and values, each with
 * its own shift and stretch on the chart, plus an average curve, axis arithmetic and status and
 * result-list texts. The free functions edit one curve and keep its header dating in step with
 * ShiftX, where a curve's first year is ShiftX rounded. ApplyCurve writes a copy back to its data
 * set only when it differs. TMathGraphModel owns the curve vector and the Selected, SampleCurve
 * and ReferenceCurve indices. ShowPair and CurveValuesChanged rebuild the comparison sources that
 * CompareCurrent uses, and result lines map back to results through ResultLinks, built alongside
 * them.
 */
#include "graphs/MathGraphModel.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "math/MathFunc.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

bool isChronoFormat(TDataSetFormat f) { return f == dstHalfChrono || f == dstChrono; }

// Non-finite input gives 0; other input is clamped into the int32 range before rounding so that
// the cast is defined, e.g. 3e10 gives 2147483647.
int32_t round32(double x) {
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(Round(x));
}

bool editable(const TGraphData& c) { return c.Visible && !c.Fixed; }

// The header copy's dating follows the curve: its last year is that of the last drawn ring.
void followDating(TGraphData& c) {
  // With ShiftX 1900.4 and 50 rings the first year is 1900 and the end year 1949; an empty curve
  // ends in its first year.
  const int32_t begin = CurveDateBegin(c);
  const int32_t n = c.Count();
  SetDateEnd(c.Header, n == 0 ? begin : begin + n - 1);
}

// Used after the ring count changes: the header's length and first year are rewritten, and the
// averages are recomputed because AverageX depends on the count.
void afterLengthChange(TGraphData& c) {
  SetLengthAndDateBegin(c.Header, c.Count(), CurveDateBegin(c));
  UpdateCurveAverages(c);
}

// Keeps only each ring's Value, as an int32.
IntSeries valuesOf(const TDataValueArray& data) {
  IntSeries s(data.size());
  for (size_t i = 0; i < data.size(); ++i) s[i] = static_cast<int32_t>(data[i].Value);
  return s;
}

// A stand-in for a curve's data set that carries the curve's own header and values, so that the
// comparison routines see the curve's dating (after cuts and moves), not the stored one.
std::unique_ptr<TDataSet> shadowOf(const TGraphData& c) {
  // The returned record belongs to the caller. Only key code, format and file name come from the
  // data set; with no data set they keep their defaults.
  auto ds = std::make_unique<TDataSet>();
  if (c.DataSet) {
    ds->Keycode = c.DataSet->Keycode;
    ds->DataFormat = c.DataSet->DataFormat;
    ds->Filename = c.DataSet->Filename;
  }
  ds->Header = c.Header;
  ds->Data = c.Data;
  return ds;
}

// Only Value, Count, the edge counts, Flags and Comment are compared, so a difference only in
// Earlywood or Latewood does not count as a change.
bool sameValues(const TDataValueArray& a, const TDataValueArray& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TDataValue &x = a[i], &y = b[i];
    if (x.Value != y.Value || x.Count != y.Count || x.DecEdgeCount != y.DecEdgeCount ||
        x.IncEdgeCount != y.IncEdgeCount || x.Flags != y.Flags || x.Comment != y.Comment)
      return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// One curve
// ---------------------------------------------------------------------------

TGraphData MakeGraphData(PDataSet ds, TGraphDataType type, bool visible, bool fixed,
                         const TGraphOptions& options) {
  // A null data set gives an empty curve at ShiftX 0 with the default colour. Otherwise ShiftX
  // starts at the stored first year, so the curve is drawn at its dating.
  TGraphData c;
  c.DataSet = ds;
  if (ds) {
    c.Header = ds->Header;
    c.Data = ds->Data;
  }
  const bool chrono = ds && isChronoFormat(GetDataFormat(ds));
  c.Color = chrono ? options.ChronoColor : options.DefaultColor;
  c.Size = chrono ? options.ChronoLineSize : options.StandardLineSize;
  c.Fixed = fixed;
  c.Visible = visible;
  c.DataType = type;
  c.ShiftX = ds ? HeaderDateBegin(ds->Header) : 0;
  UpdateCurveAverages(c);
  return c;
}

// AverageX is the mean ring index, not a year, and AverageY the mean value: values 10, 20 and 30
// give 1 and 20. StretchCurve keeps this point in place.
void UpdateCurveAverages(TGraphData& c) {
  const size_t n = c.Data.size();
  if (n == 0) {
    c.AverageX = c.AverageY = 0;
    return;
  }
  double sum = 0;
  for (const TDataValue& v : c.Data) sum += static_cast<double>(v.Value);
  c.AverageX = (static_cast<double>(n) - 1) / 2;
  c.AverageY = sum / static_cast<double>(n);
}

// In linear mode the value is scaled and then shifted: 100 with stretch 2 and shift 5 gives 205.
// In logarithmic mode ShiftY acts as a power of 1.1 that multiplies the value, so shift 0 with
// stretch 2 gives 200. The index is not bounds-checked.
double CurveY(const TGraphData& c, int32_t i, bool logarithmic) {
  const double v = static_cast<double>(c.Data[static_cast<size_t>(i)].Value);
  if (logarithmic) return std::pow(1.1, c.ShiftY) * v * c.StretchFactorY;
  return v * c.StretchFactorY + c.ShiftY;
}

int32_t CurveDateBegin(const TGraphData& c) { return round32(c.ShiftX); }

// Works in 64 bits so the subtraction cannot overflow. With first year 1900, the year 1905 gives
// index 5; a year outside the curve gives -1.
int32_t RingIndexAt(const TGraphData& c, int32_t year) {
  const int64_t idx = static_cast<int64_t>(year) - CurveDateBegin(c);
  return idx >= 0 && idx < c.Count() ? static_cast<int32_t>(idx) : -1;
}

// Relative moves add to the shift, absolute moves replace it; either way the header end year
// follows the new first year.
bool ShiftCurve(TGraphData& c, bool relative, double dx, double dy) {
  if (!editable(c)) return false;
  if (relative) {
    c.ShiftX += dx;
    c.ShiftY += dy;
  } else {
    c.ShiftX = dx;
    c.ShiftY = dy;
  }
  followDating(c);
  return true;
}

// Refused on a logarithmic scale. The shift compensation keeps the mean point fixed: with AverageX
// 10 and the factor going from 1 to 2, ShiftX drops by 10, so ring 10 stays at x = ShiftX + 10.
bool StretchCurve(TGraphData& c, bool relative, double fx, double fy, bool logarithmic) {
  if (!editable(c) || logarithmic) return false;
  const double oldX = c.StretchFactorX, oldY = c.StretchFactorY;
  if (relative) {
    c.StretchFactorX *= fx;
    c.StretchFactorY *= fy;
  } else {
    c.StretchFactorX = fx;
    c.StretchFactorY = fy;
  }
  // The mean point stays where it was.
  c.ShiftX += c.AverageX * (oldX - c.StretchFactorX);
  c.ShiftY += c.AverageY * (oldY - c.StretchFactorY);
  followDating(c);
  return true;
}

// With a data set of 100 rings from 1900 and a curve cut down to 98 rings, ShiftX becomes 1902, so
// the last ring stays 1999. Without a data set the curve keeps its first year, rounded.
bool ResetCurve(TGraphData& c) {
  if (!editable(c)) return false;
  c.StretchFactorX = c.StretchFactorY = 1;
  const int32_t stored = c.DataSet ? static_cast<int32_t>(c.DataSet->Data.size()) : c.Count();
  const int32_t begin = c.DataSet ? HeaderDateBegin(c.DataSet->Header) : CurveDateBegin(c);
  // A curve whose rings were edited keeps the data set's last year.
  c.ShiftX = static_cast<double>(begin) + stored - c.Count();
  c.ShiftY = 0;
  followDating(c);
  return true;
}

// Does not check whether the curve is editable. It sets the first year so that the last ring lands
// on dateEnd: 50 rings ending 2000 start at 1951.
void MoveCurveToDateEnd(TGraphData& c, int32_t dateEnd) {
  const int32_t n = c.Count();
  c.ShiftX = static_cast<double>(dateEnd) - (n - 1);
  SetLengthAndDateEnd(c.Header, n, dateEnd);
}

// The new ring takes the rounded mean, split with latewood taking any remainder: 7 gives earlywood
// 3 and latewood 4.
TDataValue NewRingValue(const TGraphData& c) {
  TDataValue v;
  v.Value = Round(c.AverageY);
  v.Earlywood = v.Value / 2;
  v.Latewood = v.Value - v.Earlywood;
  v.Count = 1;
  return v;
}

// For earlywood-only or latewood-only series the whole value goes to that part; for combined
// series the total is rebuilt from the two parts.
void ApplyEarlyLateRule(const THeader& header, TDataValue& v) {
  if (IsEarlywood(header)) {
    v.Earlywood = v.Value;
    v.Latewood = 0;
  } else if (IsLatewood(header)) {
    v.Latewood = v.Value;
    v.Earlywood = 0;
  } else if (IsEarlyLateWood(header)) {
    v.Value = v.Earlywood + v.Latewood;
  }
}

// index may equal Count, which appends. Edits keep the end year fixed: 10 rings from 1900 (ending
// 1909) become 11 rings from 1899, still ending 1909.
bool InsertRing(TGraphData& c, int32_t index, const TDataValue& value) {
  if (!editable(c) || index < 0 || index > c.Count()) return false;
  c.Data.insert(c.Data.begin() + index, value);
  c.ShiftX -= 1;  // the last ring keeps its year
  afterLengthChange(c);
  return true;
}

// Mirrors InsertRing: the first year moves one later and the end year stays.
bool RemoveRing(TGraphData& c, int32_t index) {
  if (!editable(c) || index < 0 || index >= c.Count()) return false;
  c.Data.erase(c.Data.begin() + index);
  c.ShiftX += 1;
  afterLengthChange(c);
  return true;
}

// r is the index of the last ring to drop, capped at the last ring. With first year 1900, 50 rings
// and year 1910, r is 9, so ten rings go and the curve starts at 1910. A year at or before the
// first year, or an empty curve, gives r < 0 and nothing changes.
bool CutBefore(TGraphData& c, int32_t year) {
  const int64_t r = std::min<int64_t>(c.Count() - 1, static_cast<int64_t>(year) - 1 - CurveDateBegin(c));
  if (r < 0) return false;
  c.Data.erase(c.Data.begin(), c.Data.begin() + (r + 1));
  c.ShiftX += static_cast<double>(r + 1);
  afterLengthChange(c);
  return true;
}

// keep counts the rings up to and including year: first year 1900 and year 1920 keep 21. A year
// before the first year keeps none. A year at or past the end cuts nothing and returns false. The
// first year is unchanged.
bool CutAfter(TGraphData& c, int32_t year) {
  const int64_t keep = std::max<int64_t>(0, static_cast<int64_t>(year) + 1 - CurveDateBegin(c));
  if (keep >= c.Count()) return false;
  c.Data.resize(static_cast<size_t>(keep));
  afterLengthChange(c);
  return true;
}

// Counts the rings from index to the end inclusive: 50 rings and index 40 give 10 sapwood rings.
bool SetSapwoodFromRing(TGraphData& c, int32_t index) {
  if (index < 0 || index >= c.Count()) return false;
  SetHeaderInt(c.Header, "SapWoodRings", c.Count() - index);
  return true;
}

// The key code is refreshed from the header whenever the header is written back; Changed is set,
// and true returned, only if header or values differed.
bool ApplyCurve(TGraphData& c) {
  PDataSet ds = c.DataSet;
  if (!ds) return false;
  bool changed = false;
  if (c.Header != ds->Header) {
    ds->Header = c.Header;
    ds->Keycode = GetHeaderValue(c.Header, "KeyCode");
    changed = true;
  }
  if (!sameValues(c.Data, ds->Data)) {
    ds->Data = c.Data;
    changed = true;
  }
  if (changed) ds->Changed = true;
  return changed;
}

// ---------------------------------------------------------------------------
// Average
// ---------------------------------------------------------------------------

bool CurveXSpan(const TGraphData& c, double& lo, double& hi) {
  if (!c.Visible || c.Data.empty()) return false;
  const double a = CurveX(c, 0), b = CurveX(c, c.Count() - 1);
  lo = std::min(a, b);
  hi = std::max(a, b);
  return true;
}

bool CurveYSpan(const TGraphData& c, bool logarithmic, double& lo, double& hi) {
  if (!c.Visible || c.Data.empty()) return false;
  lo = hi = CurveY(c, 0, logarithmic);
  for (int32_t i = 1; i < c.Count(); ++i) {
    const double y = CurveY(c, i, logarithmic);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  return true;
}

// lo and hi are left untouched when no curve is visible; the first visible curve sets them and
// later ones widen them.
bool VisibleXSpan(const std::vector<TGraphData>& curves, double& lo, double& hi) {
  bool any = false;
  for (const TGraphData& c : curves) {
    double a, b;
    if (!CurveXSpan(c, a, b)) continue;
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  }
  return any;
}

// Builds one slot per year from lo to hi, e.g. lo 1900 and hi 1949 give 50 slots. Spans that round
// to no slots, or to more than ten million, give an empty average.
TAverageCurve ComputeAverage(const std::vector<TGraphData>& curves, double lo, double hi) {
  TAverageCurve avg;
  avg.ShiftX = lo;
  const int64_t m = Round(hi - lo + 1);
  if (m <= 0 || m > 10'000'000) return avg;
  const size_t slots = static_cast<size_t>(m);
  // Sums in 32-bit integers, as stored series are summed elsewhere; unsigned so that an
  // overflow wraps instead of being undefined.
  std::vector<uint32_t> value(slots, 0), early(slots, 0), late(slots, 0);
  std::vector<int32_t> count(slots, 0);
  for (const TGraphData& c : curves) {
    // A zero horizontal stretch is skipped because it would divide by zero below.
    if (!c.Visible || c.Data.empty() || c.StretchFactorX == 0) continue;
    for (size_t i = 0; i < slots; ++i) {
      // Inverts x = ShiftX + index * StretchFactorX and rounds to the nearest ring.
      const double idx = std::nearbyint((lo + static_cast<double>(i) - c.ShiftX) / c.StretchFactorX);
      // Written as a negated test so that a NaN index is skipped as well.
      if (!(idx >= 0 && idx < static_cast<double>(c.Data.size()))) continue;
      const TDataValue& v = c.Data[static_cast<size_t>(idx)];
      value[i] += static_cast<uint32_t>(v.Value);
      early[i] += static_cast<uint32_t>(v.Earlywood);
      late[i] += static_cast<uint32_t>(v.Latewood);
      ++count[i];
    }
  }
  avg.Data.resize(slots);
  std::vector<size_t> filled;
  for (size_t i = 0; i < slots; ++i) {
    if (count[i] == 0) continue;
    TDataValue& v = avg.Data[i];
    // Integer division of the wrapped sum by the count of curves present in the slot.
    v.Value = static_cast<int32_t>(value[i]) / count[i];
    v.Earlywood = static_cast<int32_t>(early[i]) / count[i];
    v.Latewood = static_cast<int32_t>(late[i]) / count[i];
    v.Count = count[i];
    filled.push_back(i);
  }
  // Empty slots are then filled: those before the first filled slot copy it, those after the last
  // copy that one, and inner gaps are interpolated; filled-in slots get Count 1.
  if (filled.empty()) return avg;
  auto copyFrom = [&](size_t to, size_t from) {
    avg.Data[to].Value = avg.Data[from].Value;
    avg.Data[to].Earlywood = avg.Data[from].Earlywood;
    avg.Data[to].Latewood = avg.Data[from].Latewood;
    avg.Data[to].Count = 1;
  };
  for (size_t i = 0; i < filled.front(); ++i) copyFrom(i, filled.front());
  for (size_t i = filled.back() + 1; i < slots; ++i) copyFrom(i, filled.back());
  for (size_t g = 1; g < filled.size(); ++g) {
    // j is the first empty slot of the gap and k the next filled one. For filled slots 2 and 6
    // holding 10 and 30, f is 4 and slots 3, 4 and 5 get 15, 20 and 25, in integer arithmetic.
    const size_t j = filled[g - 1] + 1, k = filled[g];
    if (j >= k) continue;
    const int32_t f = static_cast<int32_t>(k - j + 1);
    const TDataValue &a = avg.Data[j - 1], &b = avg.Data[k];
    auto lerp = [&](int64_t va, int64_t vb, int32_t h) {
      const int32_t x = static_cast<int32_t>(va), y = static_cast<int32_t>(vb);
      return static_cast<int64_t>(x + static_cast<int32_t>((static_cast<int64_t>(y) - x) * h / f));
    };
    for (size_t l = j; l < k; ++l) {
      const int32_t h = static_cast<int32_t>(l - j + 1);
      TDataValue& v = avg.Data[l];
      v.Value = lerp(a.Value, b.Value, h);
      v.Earlywood = lerp(a.Earlywood, b.Earlywood, h);
      v.Latewood = lerp(a.Latewood, b.Latewood, h);
      v.Count = 1;
    }
  }
  return avg;
}

// ---------------------------------------------------------------------------
// Axes
// ---------------------------------------------------------------------------

TAxisRange FitAxisRange(double lo, double hi, int32_t sizePercent, bool logarithmic) {
  const double c = (hi + lo) / 2;
  const double h = (hi - lo) * 50 / std::max(sizePercent, 1);
  TAxisRange r{c - h, c + h};
  if (logarithmic) r.Min = std::max(r.Min, 1.0);
  if (std::trunc(r.Max - r.Min) <= 0) r.Max = r.Min + 1;
  return r;
}

// Keeps the centre and divides the width by the factor, which is floored at 0.0001 so it is never
// zero: factor 2 turns 0..100 into 25..75.
TAxisRange ZoomAxisRange(TAxisRange r, double factor) {
  const double c = (r.Min + r.Max) / 2;
  const double w = (r.Max - r.Min) / std::max(factor, 0.0001);
  return {c - w / 2, c + w / 2};
}

// Moves by a fraction of the width, e.g. 0.25 moves 0..100 to 25..125.
TAxisRange ScrollAxisRange(TAxisRange r, double fraction) {
  const double d = (r.Max - r.Min) * fraction;
  return {r.Min + d, r.Max + d};
}

TAxisRange KeepInView(TAxisRange window, TAxisRange curve) {
  const double width = window.Max - window.Min;
  double lo = window.Min;
  if (curve.Max - curve.Min <= width) {
    // The whole curve inside, with the least move.
    lo = std::clamp(lo, curve.Max - width, curve.Min);
  } else {
    // Only curve in the window.
    lo = std::clamp(lo, curve.Min, curve.Max - width);
  }
  return {lo, lo + width};
}

// A move may pass the data's limits plus margin only as far as the window already did. With before
// 0..100, after -20..80, data from 10 and margin 5, the window stays at 0..100; the width of after
// is kept.
TAxisRange LimitToData(TAxisRange before, TAxisRange after, TAxisRange data, double margin) {
  const double width = after.Max - after.Min;
  const double lowest = data.Min - margin, highest = data.Max + margin;
  double lo = after.Min;
  if (after.Min < before.Min) lo = std::max(lo, std::min(before.Min, lowest));
  if (after.Max > before.Max) lo = std::min(lo, std::max(before.Max, highest) - width);
  return {lo, lo + width};
}

// Both curves must be visible and non-empty; spans that only touch give a one-point range.
std::optional<TAxisRange> OverlapSpan(const TGraphData& a, const TGraphData& b) {
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  if (!CurveXSpan(a, a0, a1) || !CurveXSpan(b, b0, b1)) return std::nullopt;
  const double lo = std::max(a0, b0), hi = std::min(a1, b1);
  if (hi < lo) return std::nullopt;
  return TAxisRange{lo, hi};
}

// Keeps both ends positive for a logarithmic axis, at least one unit apart.
TAxisRange LogarithmicRange(TAxisRange r) {
  r.Min = std::max(r.Min, 1.0);
  r.Max = std::max(r.Max, r.Min + 1);
  return r;
}

TAxisSettings AbscissaSettings(const TGraphOptions& o) {
  return {o.AbscissaRange, o.AbscissaSize, o.AbscissaFitTo, o.AbscissaAutoFit,
          o.AbscissaLimitLow, o.AbscissaLimitHigh, o.AbscissaCenterTo, o.AbscissaAutoShift};
}

TAxisSettings OrdinateSettings(const TGraphOptions& o) {
  return {o.OrdinateRange, o.OrdinateSize, o.OrdinateFitTo, o.OrdinateAutoFit,
          o.OrdinateLimitLow, o.OrdinateLimitHigh, o.OrdinateCenterTo, o.OrdinateAutoShift};
}

// A frozen axis is left alone unless the freeze is ignored. In range mode the axis is fitted to
// the selected span (FitTo 0) or to all spans, only when forced or auto-fitting. Otherwise the
// window, current or from the limits and at least one unit wide, is moved so that its middle meets
// the chosen span's middle: 0..100 against 200..300 becomes 200..300. With CenterTo neither 1 nor
// 2, a window is returned only when the freeze is ignored; a missing span leaves it unmoved.
std::optional<TAxisRange> ManageAxis(const TAxisSettings& s, const TAxisInputs& in) {
  if (in.frozen && !in.ignoreFreeze) return std::nullopt;
  std::optional<TAxisRange> out;
  if (s.Range) {
    if (!in.force && !s.AutoFit) return std::nullopt;
    const std::optional<TAxisRange>& span = s.FitTo == 0 ? in.selectedSpan : in.allSpan;
    if (!span) return std::nullopt;
    return FitAxisRange(span->Min, span->Max, s.Size, in.logarithmic);
  }
  if (!in.force && !s.AutoShift) return std::nullopt;
  TAxisRange w = in.keepWindow ? in.current
                               : TAxisRange{static_cast<double>(s.LimitLow),
                                            static_cast<double>(s.LimitHigh)};
  if (w.Max < w.Min + 1) w.Max = w.Min + 1;
  const std::optional<TAxisRange>* centre = s.CenterTo == 1   ? &in.selectedSpan
                                            : s.CenterTo == 2 ? &in.allSpan
                                                              : nullptr;
  if (centre) {
    if (*centre) {
      const double d = ((*centre)->Min + (*centre)->Max) / 2 - (w.Min + w.Max) / 2;
      w = {w.Min + d, w.Max + d};
    }
  } else if (!in.ignoreFreeze) {
    return std::nullopt;
  }
  out = in.logarithmic ? LogarithmicRange(w) : w;
  return out;
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

std::string CurveStatusText(const TGraphData& c) {
  int32_t length = 0, begin = 0, end = 0;
  HeaderSpan(c.Header, length, begin, end);
  const TDataSetFormat format = c.DataSet ? GetDataFormat(c.DataSet) : HeaderDataFormat(c.Header);
  return "Data type:" + DataFormatName(format) + "  Keycode:" + GetHeaderValue(c.Header, "KeyCode") +
         "  Length:" + std::to_string(length) + "  Date begin:" + std::to_string(begin) +
         "  Date end:" + std::to_string(end) + "  " + (IsDated(c.Header) ? "Dated" : "Undated");
}

// Outside the chart the text is empty. The ring is numbered from both ends: index 4 of 50 shows
// "5|46". Chronologies also show the ring's member count, followed by the total member count when
// the header holds one.
std::string RingStatusText(const TGraphData* c, bool inside, int32_t year) {
  if (!inside) return {};
  std::string s = "Date: " + std::to_string(year);
  if (!c) return s;
  const int32_t idx = RingIndexAt(*c, year);
  if (idx < 0) return s;
  const TDataValue& v = c->Data[static_cast<size_t>(idx)];
  s += "  Ring: " + std::to_string(idx + 1) + "|" + std::to_string(c->Count() - idx) +
       "  Width: " + std::to_string(v.Value);
  const TDataSetFormat format = c->DataSet ? GetDataFormat(c->DataSet) : HeaderDataFormat(c->Header);
  if (isChronoFormat(format)) {
    s += "  Count: " + std::to_string(v.Count);
    const int32_t members = GetHeaderInt(c->Header, "ChronoMemberCount");
    if (members > 0) s += "/" + std::to_string(members);
  }
  if (!v.Flags.empty()) s += "  Flags: " + v.Flags;
  if (!v.Comment.empty()) s += "  Comment: " + v.Comment;
  return s;
}

// Built once on the first call and shared afterwards.
const std::vector<std::string>& MathGraphShortcutLines() {
  static const std::vector<std::string> lines = {
      "Key shortcut             Math graph function",
      "---------------------------------------------------------------------",
      "SPACE                    Next time series",
      "Shift + SPACE            Previous time series",
      "Left                     Shift right one year",
      "Right                    Shift left one year",
      "Up                       Shift up one unit",
      "Down                     Shift down one unit",
      "Shift + Left             Shift right 10 years",
      "Shift + Right            Shift left 10 years",
      "Shift + Up               Shift up 10 units",
      "Shift + Down             Shift down 10 units",
      "Strg + Left              Scroll 1/4 screen right",
      "Strg + Right             Scroll 1/4 screen left",
      "Strg + Up                Scroll 1/4 screen up",
      "Strg + Down              Scroll 1/4 screen down",
      "Shift + Strg + Left      Scroll 3/4 screen right",
      "Shift + Strg + Right     Scroll 3/4 screen left",
      "Shift + Strg + Up        Scroll 3/4 screen up",
      "Shift + Strg + Down      Scroll 3/4 screen down",
      "*                        Ordinate window smaller (stretch chart y)",
      "/                        Ordinate window bigger  (shrink chart y)",
      "+                        Abszissa window smaller (stretch chart x)",
      "-                        Abszissa window bigger  (shrink chart x)",
      "Shift + *                Ordinate window smaller (stretch chart y)",
      "Shift + /                Ordinate window bigger  (shrink chart y)",
      "Shift + +                Abszissa window smaller (stretch chart x)",
      "Shift + -                Abszissa window bigger  (shrink chart x)",
      "a or A                   Calculate average (Show/Hide average)",
      "Y                        Expand active series values (stretch graph y)",
      "y                        Compress active series (shrink graph y)",
      "Strg + Del               Remove and unselect current series",
      "Shift + Del              Remove current value",
      "o                        Reset shift of active series",
      "O                        Reset shift of all series",
      "d or D                   Set series dated",
      "u or U                   Set series undated",
      "s or S                   Set sapwood rings",
      "f or F                   Freeze scale ON/OFF",
      "z or Z                   Zoom to the overlap of sample and reference",
  };
  return lines;
}

// lines and links stay parallel, one link per line. Groups are separated by a blank line with an
// empty link. In modes 0 and 1 only the first ListedBestMatchPos matches are listed (none if it is
// negative); other modes list all of them.
void BuildCrossDateListLines(const TAllCrossDateResults& list, const TCrossDateOptions& o,
                             std::vector<std::string>& lines, std::vector<TResultLink>& links) {
  lines.clear();
  links.clear();
  const std::vector<int32_t> columns = ResultListColumns(o.OutputColumns);
  bool first = true;
  for (size_t g = 0; g < list.size(); ++g) {
    const TCrossDateData& data = list[g].CrossDateData;
    if (data.empty()) continue;
    size_t n = data.size();
    if (o.CrossDateMode == 0 || o.CrossDateMode == 1)
      n = std::min(n, static_cast<size_t>(std::max(o.ListedBestMatchPos, 0)));
    if (!first) {
      lines.emplace_back();
      links.push_back({});
    }
    first = false;
    for (size_t a = 0; a < n; ++a) {
      lines.push_back(FormatColumnResultLine(data[a], columns));
      links.push_back({static_cast<int32_t>(g), static_cast<int32_t>(a)});
    }
  }
}

// The correlation is shown multiplied by 100, without decimals.
std::string FormatCheckIntervalLine(const TCofechaInterval& iv) {
  return sformat("[%5d,%5d] ", iv.CorrelationBegin, iv.CorrelationEnd) + FormatShift(iv.BestShift, 3) +
         sformat(" %4.0f", iv.BestCorrelation * 100);
}

// Each result gets a separator (not before the first), a heading line with an empty link, then one
// line per interval linked to its result and interval.
void BuildCheckListLines(const TCofechaResults& results, std::vector<std::string>& lines,
                         std::vector<TResultLink>& links) {
  lines.clear();
  links.clear();
  for (size_t r = 0; r < results.Data.size(); ++r) {
    if (r > 0) {
      lines.emplace_back();
      links.push_back({});
    }
    lines.push_back(FormatSegmentShortLine(results.Data[r]));
    links.push_back({});
    const auto& intervals = results.Data[r].Interval;
    for (size_t i = 0; i < intervals.size(); ++i) {
      lines.push_back(FormatCheckIntervalLine(intervals[i]));
      links.push_back({static_cast<int32_t>(r), static_cast<int32_t>(i)});
    }
  }
}

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------

TMathGraphModel::TMathGraphModel() {
  // The average is fixed, so the edit functions refuse it, and it starts hidden, without marks.
  Average.Fixed = true;
  Average.Visible = false;
  Average.MarkMinIndex = Average.MarkMaxIndex = -1;
}

TMathGraphModel::~TMathGraphModel() = default;

// A null stack does nothing; indices outside the stack are skipped.
void TMathGraphModel::AddCurves(PDataStack stack, const TIntegerArray& indices, TGraphDataType type,
                                bool visible, bool fixed, const TGraphOptions& options) {
  if (!stack) return;
  for (int32_t i : indices) {
    if (i < 0 || i >= stack->DataSets.Count()) continue;
    Graph.push_back(MakeGraphData(stack->DataSets[static_cast<size_t>(i)], type, visible, fixed, options));
  }
}

bool TMathGraphModel::Logarithmic() const { return Preferences().Graph.OrdinateScale == 1; }

// Hidden or out-of-range curves are refused and the selection stays as it was.
bool TMathGraphModel::SelectCurve(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(Graph.size()) || !Graph[static_cast<size_t>(i)].Visible)
    return false;
  Selected = i;
  return true;
}

// Walks around the list at most n steps, starting after from, so from itself is reached last. With
// 4 curves, going forward from 3 tries 0 first, and going back from 0 tries 3 first; from may be
// -1.
int32_t TMathGraphModel::NextVisible(int32_t from, bool forward) const {
  const int32_t n = static_cast<int32_t>(Graph.size());
  if (n == 0) return -1;
  int32_t i = from;
  for (int32_t step = 0; step < n; ++step) {
    i = forward ? (i + 1 + n) % n : (i - 1 + n + n) % n;
    if (i >= 0 && Graph[static_cast<size_t>(i)].Visible) return i;
  }
  return -1;
}

void TMathGraphModel::SelectNext(bool forward) {
  // With nothing selected, going forward starts at curve 0 and going back at the last curve.
  const int32_t from = Selected >= 0 ? Selected : (forward ? -1 : 0);
  const int32_t i = NextVisible(from, forward);
  if (i < 0)
    Selected = -1;
  else
    SelectCurve(i);
}

int32_t TMathGraphModel::FindCurve(PDataSet ds, TGraphDataType type) const {
  for (size_t i = 0; i < Graph.size(); ++i)
    if (Graph[i].DataSet == ds && Graph[i].DataType == type) return static_cast<int32_t>(i);
  return -1;
}

void TMathGraphModel::prepareReference() {
  ReferenceSource.reset();
  if (ReferenceCurve < 0) return;
  const TGraphData& r = Graph[static_cast<size_t>(ReferenceCurve)];
  // The comparison takes the reference's first year from the record the source points to: a
  // stand-in with the curve's header copy, so that a reference cut at its start stays in place.
  // The sample is taken out of a chronology when the settings say so.
  PDataSet sample = nullptr;
  if (Preferences().CrossDate.ExtractSampleFromReference && SampleCurve >= 0)
    sample = Graph[static_cast<size_t>(SampleCurve)].DataSet;
  referenceShadow_ = shadowOf(r);
  ReferenceSource = PrepareCrossDateSource(referenceShadow_.get(), r.Data, sample);
}

// Indices and sources are cleared first, so an invalid pair such as (-1, -1) leaves no pair and
// does not change visibility. A valid pair hides every other curve and selects the sample.
void TMathGraphModel::ShowPair(int32_t s, int32_t r) {
  SampleSource.reset();
  ReferenceSource.reset();
  SampleCurve = ReferenceCurve = -1;
  const int32_t n = static_cast<int32_t>(Graph.size());
  if (s < 0 || s >= n || r < 0 || r >= n) return;
  for (int32_t i = 0; i < n; ++i) Graph[static_cast<size_t>(i)].Visible = i == s || i == r;
  SelectCurve(s);
  TGraphData& sc = Graph[static_cast<size_t>(s)];
  SampleSource = PrepareCrossDateSource(sc.DataSet, sc.Data);
  SampleCurve = s;
  ReferenceCurve = r;
  prepareReference();
}

// Only the source built from that curve is rebuilt; other curves need nothing.
void TMathGraphModel::CurveValuesChanged(int32_t i) {
  if (i < 0) return;
  if (i == SampleCurve) {
    TGraphData& sc = Graph[static_cast<size_t>(i)];
    SampleSource = PrepareCrossDateSource(sc.DataSet, sc.Data);
  } else if (i == ReferenceCurve) {
    prepareReference();
  }
}

bool TMathGraphModel::CompareCurrent(TCrossDateResultValue& result) const {
  if (!SampleSource || !ReferenceSource || SampleCurve < 0) return false;
  const THeader& header = Graph[static_cast<size_t>(SampleCurve)].Header;
  // The comparison is made at the end year of the sample's header copy, i.e. its current position.
  return CompareAtDate(*SampleSource, *ReferenceSource, HeaderDateEnd(header), true, result);
}

std::string TMathGraphModel::DatingLine() const {
  TCrossDateResultValue v;
  return CompareCurrent(v) ? FormatColumnResultLine(v) : std::string();
}

void TMathGraphModel::FillResultList() {
  ResultLines.clear();
  ResultLinks.clear();
  if (GraphFunction == gfCrossDate && CrossDateList)
    BuildCrossDateListLines(*CrossDateList, Preferences().CrossDate, ResultLines, ResultLinks);
  else if (GraphFunction == gfCofecha && CofechaResults)
    BuildCheckListLines(*CofechaResults, ResultLines, ResultLinks);
}

std::string TMathGraphModel::ResultLineOf(int32_t line) const {
  if (line < 0 || line >= static_cast<int32_t>(ResultLinks.size())) return {};
  const TResultLink l = ResultLinks[static_cast<size_t>(line)];
  if (!l.IsResult()) return {};
  if (GraphFunction == gfCrossDate && CrossDateList) {
    const auto& data = (*CrossDateList)[static_cast<size_t>(l.ListIndex)].CrossDateData;
    return FormatColumnResultLine(data[static_cast<size_t>(l.ArrayIndex)]);
  }
  if (GraphFunction == gfCofecha && CofechaResults) {
    const TCofechaResult& r = CofechaResults->Data[static_cast<size_t>(l.ListIndex)];
    return FormatSegmentLine(r, r.Interval[static_cast<size_t>(l.ArrayIndex)]);
  }
  return {};
}

// For a cross-date result the sample is moved to the result's end year before the pair is shown; a
// sample that is not found leaves no pair. For a check result the pair and its sources are
// cleared, the sample is moved by the best shift from its stored end, and only the two curves are
// made visible.
bool TMathGraphModel::ChooseResult(int32_t line) {
  if (line < 0 || line >= static_cast<int32_t>(ResultLinks.size())) return false;
  const TResultLink l = ResultLinks[static_cast<size_t>(line)];
  if (!l.IsResult()) return false;
  if (GraphFunction == gfCrossDate && CrossDateList) {
    const TCrossDateResultValue& v =
        (*CrossDateList)[static_cast<size_t>(l.ListIndex)].CrossDateData[static_cast<size_t>(l.ArrayIndex)];
    const int32_t s = FindCurve(v.SampleSet, gdtSample), r = FindCurve(v.ReferenceSet, gdtReference);
    if (s >= 0) MoveCurveToDateEnd(Graph[static_cast<size_t>(s)], v.DateEnd);
    ShowPair(s, r);
    return true;
  }
  if (GraphFunction == gfCofecha && CofechaResults) {
    const TCofechaResult& res = CofechaResults->Data[static_cast<size_t>(l.ListIndex)];
    const TCofechaInterval& iv = res.Interval[static_cast<size_t>(l.ArrayIndex)];
    CofechaIndex = l;
    const int32_t s = FindCurve(res.SampleSet, gdtSample), r = FindCurve(res.ReferenceSet, gdtReference);
    ShowPair(-1, -1);
    if (s < 0 || r < 0) return true;
    TGraphData& sc = Graph[static_cast<size_t>(s)];
    MoveCurveToDateEnd(sc, HeaderDateEnd(sc.DataSet->Header) + iv.BestShift);
    for (size_t i = 0; i < Graph.size(); ++i) Graph[i].Visible = static_cast<int32_t>(i) == s || static_cast<int32_t>(i) == r;
    SelectCurve(s);
    UpdateCheckMarks();
    return true;
  }
  return false;
}

// Marks are ring indices. The stored series starts in 1900, the interval is 1950..1999, and the
// curve has been moved 3 years later, so the marks are 47..96.
bool TMathGraphModel::UpdateCheckMarks() {
  if (GraphFunction != gfCofecha || !CofechaResults || !CofechaIndex.IsResult()) return false;
  const TCofechaResult& res = CofechaResults->Data[static_cast<size_t>(CofechaIndex.ListIndex)];
  const TCofechaInterval& iv = res.Interval[static_cast<size_t>(CofechaIndex.ArrayIndex)];
  const int32_t s = FindCurve(res.SampleSet, gdtSample);
  if (s < 0) return false;
  TGraphData& sc = Graph[static_cast<size_t>(s)];
  // The marks stay on the interval's years while the curve moves under them.
  const int32_t shift = HeaderDateEnd(sc.Header) - HeaderDateEnd(sc.DataSet->Header);
  const int32_t first = HeaderDateBegin(sc.DataSet->Header);
  sc.MarkMinIndex = iv.CorrelationBegin - first - shift;
  sc.MarkMaxIndex = iv.CorrelationEnd - first - shift;
  return true;
}

std::string TMathGraphModel::CheckLine() const {
  if (GraphFunction != gfCofecha || !CofechaResults || !CofechaIndex.IsResult()) return {};
  const TCofechaResult& res = CofechaResults->Data[static_cast<size_t>(CofechaIndex.ListIndex)];
  const TCofechaInterval& iv = res.Interval[static_cast<size_t>(CofechaIndex.ArrayIndex)];
  const int32_t s = FindCurve(res.SampleSet, gdtSample), r = FindCurve(res.ReferenceSet, gdtReference);
  if (s < 0 || r < 0) return {};
  const TGraphData &sc = Graph[static_cast<size_t>(s)], &rc = Graph[static_cast<size_t>(r)];
  IntSeries reference;
  if (CofechaResults->RemoveSampleFromChrono)
    reference = valuesOf(RemoveSampleFromReference(*shadowOf(sc), *shadowOf(rc))->Data);
  else
    reference = valuesOf(rc.Data);
  TCofechaInterval now = iv;
  now.BestPoints = SegmentCorrelation(valuesOf(sc.Data), reference, CurveDateBegin(sc), 0,
                                      iv.CorrelationEnd - iv.CorrelationBegin + 1, iv.CorrelationBegin,
                                      CurveDateBegin(rc), now.BestCorrelation);
  if (now.BestPoints < 1) return {};
  // The shift of the current position against the stored dating.
  now.BestShift = HeaderDateEnd(sc.Header) - HeaderDateEnd(sc.DataSet->Header);
  return FormatSegmentLine(res, now);
}

// The pair is cleared because its indices would no longer hold after the erase. The next selection
// goes backwards around the list from i: after removing curve 2 of 5, it tries the curve that
// moved into index 2, then 1, 0 and 3. With no curves left, Selected stays -1.
bool TMathGraphModel::RemoveCurve(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(Graph.size()) || !Graph[static_cast<size_t>(i)].Visible) return false;
  Selected = -1;
  ShowPair(-1, -1);
  if (PDataSet ds = Graph[static_cast<size_t>(i)].DataSet) ds->Selected = false;
  Graph.erase(Graph.begin() + i);
  const int32_t n = static_cast<int32_t>(Graph.size());
  for (int32_t step = 0; step < n; ++step) {
    const int32_t j = ((i - step) % n + n) % n;
    if (Graph[static_cast<size_t>(j)].Visible) {
      Selected = j;
      break;
    }
  }
  return true;
}

void TMathGraphModel::RecomputeAverage() {
  // Starts with an empty span so that, with no visible curve, the average becomes empty.
  double lo = 0, hi = -1;
  if (VisibleXSpan(Graph, lo, hi))
    AverageValues = ComputeAverage(Graph, lo, hi);
  else
    AverageValues = {};
  Average.ShiftX = AverageValues.ShiftX;
  Average.Data = AverageValues.Data;
  UpdateCurveAverages(Average);
}

// A remembered average data set that has left the sample stack is forgotten and made again, keyed
// after the selected curve. Each call overwrites its values and length. The average is marked
// dated if any curve, visible or not, is dated. The member count covers every visible curve, but
// the key code list covers only those with a data set.
bool TMathGraphModel::ApplyAverage() {
  if (Graph.empty() || !SampleStack) return false;
  RecomputeAverage();
  if (AverageDataSet && SampleStack->DataSets.IndexOf(AverageDataSet) < 0) AverageDataSet = nullptr;
  const TGraphData* sel = Selected >= 0 ? &Graph[static_cast<size_t>(Selected)] : nullptr;
  if (!AverageDataSet) {
    PDataSet ds = NewDataSet(SampleStack, sel ? sel->DataSet : nullptr);
    ds->Changed = true;
    ds->Filename.clear();
    const std::string key = sel ? GetHeaderValue(sel->Header, "KeyCode") : std::string("Average");
    SetKeyCode(ds, key + "-0");
    SetDataFormat(ds, dstHalfChrono);
    SetHeaderValue(ds->Header, "SeriesType", "Mean curve");
    AverageDataSet = ds;
  }
  PDataSet ds = AverageDataSet;
  ds->Data = AverageValues.Data;
  ds->Changed = true;
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()), round32(AverageValues.ShiftX));
  SetDated(ds->Header, false);
  if (std::any_of(Graph.begin(), Graph.end(), [](const TGraphData& c) { return IsDated(c.Header); }))
    SetDated(ds->Header, true);
  std::string members;
  int32_t visible = 0;
  for (const TGraphData& c : Graph) {
    if (!c.Visible) continue;
    ++visible;
    if (!c.DataSet) continue;
    if (!members.empty()) members += ",";
    members += GetHeaderValue(c.Header, "KeyCode");
  }
  SetHeaderValue(ds->Header, "ChronoMemberKeycodes", members);
  SetHeaderInt(ds->Header, "ChronoMemberCount", visible);
  return true;
}

bool TMathGraphModel::ApplySelected() {
  if (Selected < 0 || Selected >= static_cast<int32_t>(Graph.size())) return false;
  return ApplyCurve(Graph[static_cast<size_t>(Selected)]);
}

bool TMathGraphModel::ApplyAll() {
  bool any = false;
  // The call comes before || so that every curve is applied, not only those before the first
  // change.
  for (TGraphData& c : Graph) any = ApplyCurve(c) || any;
  return any;
}

}  // namespace vesk
