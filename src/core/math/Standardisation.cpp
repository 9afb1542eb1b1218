// Standardisation of ring-width series: growth curves and indices (1500 .. 1503) and the
// standard and residual chronologies (1510). The numerics are those of Detrending.h, in
// millimetres and double precision; what is stored is rounded once at the end: curves in the
// series' unit, indices and chronologies in thousandths (1000 = index 1.0).
#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/MathOperationSupport.h"
#include "math/Standardisation.h"

namespace vesk {

using namespace mathops;

bool IsIndexSeries(const TDataSet& ds) { return iequals(trim(GetHeaderValue(ds.Header, "DataType")), "Index"); }

// How many stored units make one natural unit: millimetres for widths, index 1.0 for index
// series (stored in thousandths).
double StoredPerNatural(const TDataSet& ds) {
  if (IsIndexSeries(ds)) return 1000;
  const std::string unit = lower(trim(GetUnit(&ds)));
  if (unit == "1/1000 mm") return 1000;
  if (unit == "1/10 mm") return 10;
  if (unit == "mm") return 1;
  return 100;
}

// The values in natural units; a year without a value (Count 0) is NaN. Dividing by the
// stored units reads 104 hundredths as 1.04 exactly as the peers read their files.
std::vector<double> NaturalValues(const TDataSet& ds) {
  const double per = StoredPerNatural(ds);
  std::vector<double> v;
  v.reserve(ds.Data.size());
  for (const auto& d : ds.Data)
    v.push_back(d.Count > 0 ? static_cast<double>(static_cast<int32_t>(d.Value)) / per
                            : std::numeric_limits<double>::quiet_NaN());
  return v;
}

// The parameters of the spline and the two checks every run makes of them.
bool SplineParams(double stiffness, double frequency, TDetrendParams& p) {
  if (!std::isfinite(stiffness) || stiffness < 0) {
    UserDialog().Error("The stiffness must be 0 (67 % of each series' length), a fraction of the length "
                       "between 0 and 1, or a number of years.");
    return false;
  }
  if (!std::isfinite(frequency) || frequency < 0 || frequency > 1) {
    UserDialog().Error("The frequency response must lie between 0 and 1.");
    return false;
  }
  p.Stiffness = stiffness;
  p.FrequencyResponse = frequency;
  return true;
}

namespace {

// The stiffness as the header states it for a whole collection of series.
std::string StiffnessText(double stiffness) {
  if (stiffness <= 0) return "nyrs=0.67n";
  if (stiffness <= 1) return sformat("nyrs=%gn", stiffness);
  return sformat("nyrs=%d", static_cast<int32_t>(stiffness));
}

int64_t Thousandths(double v) { return Round(v * 1000); }

}  // namespace

// One message for every series whose curve is not the one asked for.
void ReportFallbacks(const std::vector<std::string>& lines, size_t total) {
  if (lines.empty()) return;
  constexpr size_t kShown = 20;
  std::string text = sformat("%zu of %zu series could not be detrended as asked:", lines.size(), total);
  for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
  if (lines.size() > kShown) text += sformat("\n... and %zu more.", lines.size() - kShown);
  UserDialog().Warning(text);
}

namespace {

// A new set in `dest` with the source's records and years, its values replaced; years
// without a value get Count 0.
PDataSet AddValues(PDataStack dest, const TDataSet& src, const std::vector<double>& values, double scale) {
  PDataSet ds = NewDataSet(dest, &src);
  ds->Data = src.Data;
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    TDataValue& d = ds->Data[i];
    if (std::isfinite(values[i])) {
      d.Value = Round(values[i] * scale);
    } else {
      d.Value = 0;
      d.Count = 0;
      d.IncEdgeCount = d.DecEdgeCount = 0;
    }
  }
  return ds;
}

// The common beginning of the members' key codes, to name the chronologies of a site.
std::string SitePrefix(const std::vector<PDataSet>& members) {
  std::string prefix = trim(GetKeyCode(members.front()));
  for (PDataSet ds : members) {
    const std::string key = trim(GetKeyCode(ds));
    size_t k = 0;
    while (k < prefix.size() && k < key.size() && prefix[k] == key[k]) ++k;
    prefix.resize(k);
  }
  return prefix.size() >= 2 ? prefix : "Chrono";
}

// Writes one chronology into `dest`: thousandths with the sample depth as Count; the years
// before the first and after the last value are left out.
void AddChronology(PDataStack dest, const std::vector<PDataSet>& members, const TMeanChronology& chrono,
                   const std::string& keyCode, const std::string& seriesType, const std::string& comment,
                   bool indices) {
  size_t first = 0, last = chrono.Values.size();
  while (first < last && !std::isfinite(chrono.Values[first])) ++first;
  while (last > first && !std::isfinite(chrono.Values[last - 1])) --last;
  PDataSet ds = NewDataSet(dest, members.front());
  SetKeyCode(ds, keyCode);
  SetDataFormat(ds, dstHalfChrono);
  for (size_t y = first; y < last; ++y) {
    TDataValue v;
    if (std::isfinite(chrono.Values[y])) {
      v.Value = Thousandths(chrono.Values[y]);
      v.Count = chrono.Depth[y];
    }
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()),
                        chrono.FirstYear + static_cast<int32_t>(first));
  std::vector<std::string> keys;
  bool dated = false;
  for (PDataSet m : members) {
    keys.push_back(trim(GetKeyCode(m)));
    dated = dated || IsDated(m->Header);
  }
  SetDated(ds->Header, dated);
  SetHeaderValue(ds->Header, "ChronoMemberKeycodes", join(keys, ","));
  SetHeaderInt(ds->Header, "ChronoMemberCount", static_cast<int64_t>(members.size()));
  SetHeaderValue(ds->Header, "SeriesType", seriesType);
  SetHeaderValue(ds->Header, "DataType", indices ? "Index" : "Ringwidth");
  SetUnit(ds, "1/1000 mm");
  SetHeaderValue(ds->Header, "WaldKante", "---");
  SetHeaderValue(ds->Header, "MathComment", comment);
}

}  // namespace

bool StandardisationOperation(const TMathOperationArgs& args, TDetrendMethod method) {
  auto sources = SelectedSets(args.Source1, args.Indices1);
  if (sources.empty() || !args.Result || !args.Params) return false;
  const TVESKMathFunctionParams& p = *args.Params;
  TDetrendParams params;
  params.Method = method;
  if (method == dtmSpline) {
    if (!SplineParams(p.Param1.Value, p.Param2.Value, params)) return false;
    params.Index = p.List3.Index == 1 ? dtiDifference : dtiRatio;
  } else {
    params.Index = p.List1.Index == 1 ? dtiDifference : dtiRatio;
  }
  const bool difference = params.Index == dtiDifference;
  PDataStack curveStack = Destination(args.Destination1, args.Result->DataStack1);
  PDataStack indexStack = Destination(args.Destination2, args.Result->DataStack2);
  std::vector<std::string> fallbacks;
  for (PDataSet src : sources) {
    const double per = StoredPerNatural(*src);
    const TDetrendOutcome out = DetrendSeries(NaturalValues(*src), params);
    if (!out.Warning.empty()) fallbacks.push_back(trim(GetKeyCode(src)) + ": " + out.Warning);
    PDataSet curve = AddValues(curveStack, *src, out.Curve, per);
    SetHeaderValue(curve->Header, "MathComment", out.Description);
    // Ratio indices are dimensionless thousandths; differences stay in the series' unit,
    // times 1000.
    PDataSet index = AddValues(indexStack, *src, out.Index, difference ? per * 1000 : 1000);
    SetHeaderValue(index->Header, "DataType", "Index");
    if (!difference) SetUnit(index, "1/1000 mm");
    SetHeaderValue(index->Header, "MathComment", out.Description + (difference ? " Index=Difference" : ""));
  }
  ReportFallbacks(fallbacks, sources.size());
  return true;
}

bool StandardChronologyOperation(const TMathOperationArgs& args) {
  auto selected = SelectedSets(args.Source1, args.Indices1);
  if (selected.empty() || !args.Result || !args.Params) return false;
  const TVESKMathFunctionParams& p = *args.Params;
  TDetrendParams params;
  static const TDetrendMethod kMethods[] = {dtmSpline, dtmModNegExp, dtmMean, dtmNone};
  params.Method = kMethods[std::clamp(p.List1.Index, 0, 3)];
  if (params.Method == dtmSpline && !SplineParams(p.Param4.Value, p.Param5.Value, params)) return false;
  const bool biweight = p.List2.Index != 1;
  const bool residual = p.List3.Index != 1;

  std::vector<PDataSet> members;
  std::vector<TIndexSeries> indices;
  std::vector<std::string> fallbacks;
  bool allIndices = true;
  for (PDataSet src : selected) {
    std::vector<double> values = NaturalValues(*src);
    if (std::none_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) continue;
    const TDetrendOutcome out = DetrendSeries(values, params);
    if (!out.Warning.empty()) fallbacks.push_back(trim(GetKeyCode(src)) + ": " + out.Warning);
    members.push_back(src);
    indices.push_back({HeaderDateBegin(src->Header), out.Index});
    allIndices = allIndices && IsIndexSeries(*src);
  }
  ReportFallbacks(fallbacks, selected.size());
  if (members.empty()) {
    UserDialog().Error("The selected data sets hold no values.");
    return false;
  }
  std::string detrending;
  switch (params.Method) {
    case dtmSpline:
      detrending = "Detrending=Spline " + StiffnessText(params.Stiffness) + sformat(" f=%g", params.FrequencyResponse);
      break;
    case dtmModNegExp: detrending = "Detrending=ModNegExp"; break;
    case dtmMean: detrending = "Detrending=Mean"; break;
    default: detrending = "Detrending=None"; break;
  }
  const std::string mean = biweight ? " Mean=Biweight" : " Mean=Arithmetic";
  // Without detrending the values stay what they are: ring widths make a mean ring-width curve.
  const bool isIndex = params.Method != dtmNone || allIndices;
  const std::string site = SitePrefix(members);

  const TMeanChronology standard = MeanChronology(indices, biweight);
  if (standard.Values.empty()) {
    UserDialog().Error(sformat("The selected data sets span %d years or more; no chronology was built.",
                               static_cast<int32_t>(kMaxChronologyYears)));
    return false;
  }
  PDataStack stdStack = Destination(args.Destination1, args.Result->DataStack1);
  AddChronology(stdStack, members, standard, site + "STD", "Standard chronology", detrending + mean, isIndex);
  if (residual) {
    for (auto& s : indices) s.Values = ArPrewhiten(s.Values);
    PDataStack resStack = Destination(args.Destination2, args.Result->DataStack2);
    AddChronology(resStack, members, MeanChronology(indices, biweight), site + "RES", "Residual chronology",
                  detrending + " Prewhitening=Ar" + mean, isIndex);
  }
  return true;
}

}  // namespace vesk
