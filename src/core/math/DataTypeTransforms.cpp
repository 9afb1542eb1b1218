// Unit conversion and the data type transforms: single, chrono and half chrono series,
// splitting and combining early- and latewood series.
#include <algorithm>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/MathOperationSupport.h"

namespace vesk {

using namespace mathops;

namespace {

// Scales one value; a value that was not 0 never becomes 0 (nor changes its sign).
int64_t ScaleKeepingSign(int64_t v, double factor) {
  if (v == 0) return 0;
  // When the rounded product is 0 or has flipped sign, the clamp below sets it to 1 or -1; with
  // factor 0.1, for example, a width of 4 gives 0.4 but becomes 1, not 0.
  int64_t r = Round(factor * static_cast<double>(v));
  return v > 0 ? std::max<int64_t>(r, 1) : std::min<int64_t>(r, -1);
}

bool IsChronoFormat(TDataSetFormat f) { return f == dstHalfChrono || f == dstChrono; }

}  // namespace

bool ConvertUnitOperation(const TMathOperationArgs& args, bool toThousandths) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  const std::string target = toThousandths ? "1/1000 mm" : "1/100 mm";
  // Going from 1/100 mm to 1/1000 mm multiplies by 10; the other way multiplies by 0.1.
  const double factor = toThousandths ? 10.0 : 0.1;
  PDataStack dest = nullptr;
  for (PDataSet src : sources) {
    // A set whose unit, trimmed and compared case-insensitively, already matches the target is
    // converted only if the user answers Yes.
    if (iequals(trim(GetUnit(src)), target) &&
        UserDialog().YesNo(src->Keycode + " seems to be already in then specified resolution.\n"
                                          "Convert this dataset anyway?") != TDialogAnswer::Yes)
      continue;
    // The destination is created only once a set is actually converted, so if every set is skipped
    // no destination is made, yet the operation still returns true.
    if (!dest) dest = Destination(args.Destination1, args.Result->DataStack1);
    const bool earlyLate = IsEarlyLateWood(src->Header);
    PDataSet ds = NewDataSet(dest, src);
    ds->Data = src->Data;
    for (auto& d : ds->Data) {
      d.Value = ScaleKeepingSign(d.Value, factor);
      d.Earlywood = ScaleKeepingSign(d.Earlywood, factor);
      d.Latewood = ScaleKeepingSign(d.Latewood, factor);
      // Each part is rounded on its own, so for early/late series the total is rebuilt from the
      // scaled parts to keep Value equal to Earlywood plus Latewood.
      if (earlyLate) d.Value = d.Earlywood + d.Latewood;
    }
    SetUnit(ds, target);
    // The length comes from the converted data, and the end year is carried over from the source
    // span.
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), SpanOf(*src).End);
  }
  return true;
}

bool ChangeDataFormatOperation(const TMathOperationArgs& args, TDataSetFormat target) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  PDataStack dest = nullptr;
  for (PDataSet src : sources) {
    const TDataSetFormat from = src->DataFormat;
    // Only tree, half chrono and chrono series are converted; any other format gets a warning and
    // is skipped.
    if (from != dstTree && from != dstHalfChrono && from != dstChrono) {
      UserDialog().Warning(src->Keycode + " has an invalid data type.\nSkipping dataset.");
      continue;
    }
    if (!dest) dest = Destination(args.Destination1, args.Result->DataStack1);
    PDataSet ds = NewDataSet(dest, src);
    ds->Data = src->Data;
    SetDataFormat(ds, target);
    // When the format does not change, the copy keeps its counts and edge counts untouched.
    if (from == target) continue;
    // Counts survive only between the two chrono formats; any change to or from tree resets each
    // Count to 1.
    const bool keepCounts = IsChronoFormat(from) && IsChronoFormat(target);
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      TDataValue& d = ds->Data[i];
      if (!keepCounts) d.Count = 1;
      // Edge counts are cleared for every value and set again only for a chrono target; the first
      // value gets neither. For example, values 5, 7, 7 give Inc for the second and Dec for the
      // third.
      d.DecEdgeCount = d.IncEdgeCount = 0;
      if (target == dstChrono && i > 0) {
        // Equal neighbours count as falling.
        if (d.Value > ds->Data[i - 1].Value) d.IncEdgeCount = 1;
        else d.DecEdgeCount = 1;
      }
    }
  }
  return true;
}

namespace {

struct TSplitOutputs {
  bool Ring = false, Early = false, Late = false;
};

// Choice 1 gives early wood only, 2 late only, 3 all three and 4 early plus late; 0 and any other
// value give ring width only.
TSplitOutputs OutputsOf(int32_t choice) {
  switch (choice) {
    case 1: return {false, true, false};
    case 2: return {false, false, true};
    case 3: return {true, true, true};
    case 4: return {false, true, true};
    default: return {true, false, false};
  }
}

// The three results of one split; each ends at the year given.
struct TSplitResult {
  TDataValueArray Ring, Early, Late;
  int32_t LateEndShift = 0;  // the late-wood result ends this many years before the source
};

// Each year yields one entry in each result: the ring keeps Value without its parts, while early
// and late take their part as Value. All three results have the source's length and end year.
TSplitResult SplitEarlyLate(const TDataSet& src) {
  TSplitResult r;
  for (const auto& d : src.Data) {
    TDataValue ring = d;
    ring.Earlywood = ring.Latewood = 0;
    r.Ring.push_back(ring);
    TDataValue early = d;
    early.Value = d.Earlywood;
    early.Latewood = 0;
    r.Early.push_back(early);
    TDataValue late = d;
    late.Value = d.Latewood;
    late.Earlywood = 0;
    r.Late.push_back(late);
  }
  return r;
}

// The data alternate as measurements E, L, E, L. For example, E1 L1 E2 gives Early [E1, E2], Late
// [L1], Ring [E1+L1, E2] and LateEndShift 1.
TSplitResult SplitAlternating(const TDataSet& src, bool startsWithLatewood) {
  TSplitResult r;
  const auto& data = src.Data;
  size_t i = 0;
  // A leading latewood value has no earlywood partner, so it is copied as is as its own ring and
  // as the first late value.
  if (startsWithLatewood && !data.empty()) {
    r.Ring.push_back(data[0]);
    r.Late.push_back(data[0]);
    i = 1;
  }
  const bool chrono = IsChronoFormat(src.DataFormat);
  for (; i < data.size(); i += 2) {
    const TDataValue& e = data[i];
    r.Early.push_back(e);
    if (i + 1 >= data.size()) {
      // A last early-wood measurement without its late wood is a ring of its own; the
      // late-wood result then ends one year earlier so that its years stay right.
      r.Ring.push_back(e);
      r.LateEndShift = 1;
      break;
    }
    const TDataValue& l = data[i + 1];
    r.Late.push_back(l);
    TDataValue ring = e;
    ring.Value = e.Value + l.Value;
    // Counts are summed only for chrono formats, and edge counts only for full chrono.
    if (chrono) ring.Count = e.Count + l.Count;
    if (src.DataFormat == dstChrono) {
      ring.DecEdgeCount = e.DecEdgeCount + l.DecEdgeCount;
      ring.IncEdgeCount = e.IncEdgeCount + l.IncEdgeCount;
    }
    ring.Flags = JoinTrimmed(e.Flags, l.Flags);
    ring.Comment = JoinTrimmed(e.Comment, l.Comment);
    r.Ring.push_back(ring);
  }
  return r;
}

// The data arrive by value and are moved into the new set; an empty suffix keeps the source
// keycode.
void AddSplitSet(PDataStack dest, const TDataSet& src, TDataValueArray data, const char* dataType,
                 const char* suffix, int32_t endShift) {
  PDataSet ds = NewDataSet(dest, &src);
  ds->Data = std::move(data);
  SetHeaderValue(ds->Header, "DataType", dataType);
  if (*suffix) SetKeyCode(ds, src.Keycode + suffix);
  // For the late result the end year is the source end minus the shift, so the length and end stay
  // consistent.
  SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), SpanOf(src).End - endShift);
}

}  // namespace

bool SplitEarlyLatewoodOperation(const TMathOperationArgs& args) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result) return false;
  // Parameter 1 chooses where a ring starts: 0 reads the header, 2 means latewood and any other
  // value means earlywood.
  const TSplitOutputs outputs = OutputsOf(ListIndex(args.Params, 2));
  const int32_t start = ListIndex(args.Params, 1);
  PDataStack dest = nullptr;
  for (PDataSet src : sources) {
    // A series that is already only early or only late wood cannot be split again.
    if (IsLatewood(src->Header) || IsEarlywood(src->Header)) {
      UserDialog().Error("Dataset " + src->Keycode +
                         (IsLatewood(src->Header) ? " is a latewood series." : " is an earlywood series.") +
                         "\nSkipping dataset.");
      continue;
    }
    TSplitResult r;
    // Series that hold both parts per year are split year by year, and the start setting is
    // ignored.
    if (IsEarlyLateWood(src->Header)) {
      r = SplitEarlyLate(*src);
    } else {
      bool late = start == 2;
      if (start == 0) {
        std::string first = trim(GetHeaderValue(src->Header, "SeriesStart"));
        if (iequals(first, "Latewood")) {
          late = true;
        } else if (!iequals(first, "Earlywood")) {
          UserDialog().Error("No ring start information in dataset " + src->Keycode +
                             " available.\nSkipping dataset. Please choose datasets ring start manually!");
          continue;
        }
      }
      r = SplitAlternating(*src, late);
    }
    if (!dest) dest = Destination(args.Destination1, args.Result->DataStack1);
    if (outputs.Ring) AddSplitSet(dest, *src, std::move(r.Ring), "Ringwidth", "", 0);
    if (outputs.Early) AddSplitSet(dest, *src, std::move(r.Early), "Earlywood", "EW", 0);
    if (outputs.Late) AddSplitSet(dest, *src, std::move(r.Late), "Latewood", "LW", r.LateEndShift);
  }
  return true;
}

bool CombineEarlyLatewoodOperation(const TMathOperationArgs& args) {
  auto early = SelectedSets(args.Source1, args.Indices1);
  auto late = SelectedSets(args.Source2, args.Indices2);
  // The k-th earlywood set is paired with the k-th latewood set; extra sets in the longer list are
  // ignored.
  const size_t count = std::min(early.size(), late.size());
  if (count == 0 || !args.Result) return false;
  PDataStack dest = nullptr;
  for (size_t k = 0; k < count; ++k) {
    const TDataSet& e = *early[k];
    const TDataSet& l = *late[k];
    if (!IsEarlywood(e.Header)) {
      UserDialog().Error("Dataset " + e.Keycode + " is not an earlywood series.\nSkipping dataset.");
      continue;
    }
    if (!IsLatewood(l.Header)) {
      UserDialog().Error("Dataset " + l.Keycode + " is not a latewood series.\nSkipping dataset.");
      continue;
    }
    TSpan se = SpanOf(e), sl = SpanOf(l);
    // The result covers the union of both spans. Years in neither span keep zero parts, and only
    // years in at least one span get Count 1.
    int32_t begin = std::min(se.Begin, sl.Begin), end = std::max(se.End, sl.End);
    // An empty set does not widen the span; the other set's span is used alone.
    if (e.Data.empty()) begin = sl.Begin, end = sl.End;
    if (l.Data.empty()) begin = se.Begin, end = se.End;
    if (!dest) dest = Destination(args.Destination1, args.Result->DataStack1);
    PDataSet ds = NewDataSet(dest, &e);
    // When both sets are empty, the loop never runs and the result set stays empty.
    for (int32_t y = begin; y <= end && !(e.Data.empty() && l.Data.empty()); ++y) {
      TDataValue v;
      bool inE = se.Length > 0 && y >= se.Begin && y <= se.End;
      bool inL = sl.Length > 0 && y >= sl.Begin && y <= sl.End;
      // Data are indexed from the span's first year, so y - Begin maps a year to its position.
      if (inE) v.Earlywood = e.Data[static_cast<size_t>(y - se.Begin)].Value;
      if (inL) v.Latewood = l.Data[static_cast<size_t>(y - sl.Begin)].Value;
      if (inE || inL) v.Count = 1;
      v.Value = v.Earlywood + v.Latewood;
      ds->Data.push_back(v);
    }
    SetHeaderValue(ds->Header, "DataType", "EarlyLateWood");
    SetDataFormat(ds, dstTree);
    // Equal starts give Earlywood and equal ends give Latewood. For example, early 1900–1950 with
    // late 1899–1950 gives start Latewood and end Latewood.
    SetHeaderValue(ds->Header, "SeriesStart", sl.Begin < se.Begin ? "Latewood" : "Earlywood");
    SetHeaderValue(ds->Header, "SeriesEnd", sl.End < se.End ? "Earlywood" : "Latewood");
    SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), end);
  }
  return true;
}

}  // namespace vesk
