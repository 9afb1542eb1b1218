/*
 * Runs a segment check of datings. Every selected sample is correlated with every selected
 * reference, first over their whole overlap at shift 0. Then it works in fixed-length segments
 * stepped by segment size minus lag, and each segment keeps the shift within ±MaxShift that gives
 * the largest absolute correlation. When RemoveSampleFromChrono is set, the reference is a copy
 * with the sample's contribution taken out year by year. Results go to a viewer held in a
 * function-local static, which SetCheckResultsViewer installs and RunSegmentCheck calls. The
 * Format functions turn results into list lines, and column bits select the fields.
 */
#include "math/VESKCofechaMath.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

IntSeries value_series(const TDataSet& ds) {
  IntSeries s;
  s.reserve(ds.Data.size());
  for (const auto& v : ds.Data) s.push_back(static_cast<int32_t>(v.Value));  // low 32 bits
  return s;
}

// A function-local static, so the installed viewer lives for the whole program and starts empty
// until SetCheckResultsViewer is called.
TCheckResultsViewer& viewer() {
  static TCheckResultsViewer v;
  return v;
}

}  // namespace

int32_t SegmentCorrelation(const IntSeries& sample, const IntSeries& reference, int32_t sampleBegin, int32_t shift,
                           int32_t segmentLength, int32_t segmentStart, int32_t referenceBegin, double& r) {
  r = 0.0;
  // f is the sample index of year segmentStart - shift and d the reference index of segmentStart.
  // E.g. sampleBegin 1900, shift 0, segmentStart 1880, length 50, referenceBegin 1850 gives f =
  // -20, d = 30 before clipping.
  int64_t f = static_cast<int64_t>(segmentStart) - sampleBegin - shift;  // sample index
  int64_t d = static_cast<int64_t>(segmentStart) - referenceBegin;       // reference index
  int64_t c = segmentLength;
  // Clipping drops the leading years with no sample value. In the example c becomes 30, f 0, and d
  // 50, which is the reference index of the sample's first year.
  if (f <= 0) {  // the segment starts before the shifted sample
    c += f;
    f = 0;
    d = static_cast<int64_t>(sampleBegin) + shift - referenceBegin;
  }
  if (d < 1) {  // ... or before the reference
    c += d;
    f -= d;
    d = 0;
  }
  // The pair count is further capped by what remains of each series after its start index. In the
  // example it is min(30, |S|, |R| - 50).
  int64_t pairs = std::min({c, static_cast<int64_t>(sample.size()) - f, static_cast<int64_t>(reference.size()) - d});
  if (pairs < 1) return 0;
  r = CorrelationCoefficient(sample, static_cast<int32_t>(f), reference, static_cast<int32_t>(d),
                             static_cast<int32_t>(pairs));
  return static_cast<int32_t>(pairs);
}

// Undoes a count-weighted mean at each year the sample shares with the reference: (cr·vr −
// cs·vs)/(cr − cs), rounded. E.g. reference count 4 and value 100, sample count 1 and value 80:
// 320/3 ≈ 106.7. Sample years outside the reference are skipped.
std::unique_ptr<TDataSet> RemoveSampleFromReference(const TDataSet& sample, const TDataSet& reference) {
  auto copy = MakeDataSet(&reference);
  copy->Data = reference.Data;
  copy->Changed = reference.Changed;
  copy->Selected = reference.Selected;
  const int64_t offset = static_cast<int64_t>(HeaderDateBegin(sample.Header)) - HeaderDateBegin(reference.Header);
  for (size_t j = 0; j < sample.Data.size(); ++j) {
    int64_t i = offset + static_cast<int64_t>(j);
    if (i < 0 || i >= static_cast<int64_t>(copy->Data.size())) continue;
    TDataValue& rv = copy->Data[static_cast<size_t>(i)];
    const TDataValue& sv = sample.Data[j];
    const int64_t cr = rv.Count, cs = sv.Count;
    // When the sample holds all (or more) of the year's members, nothing is left, so the year
    // becomes an empty default value.
    if (cr - cs < 1) {
      rv = TDataValue();
    } else {
      rv.Value = Round((static_cast<double>(cr) * static_cast<double>(rv.Value) -
                        static_cast<double>(cs) * static_cast<double>(sv.Value)) / static_cast<double>(cr - cs));
      rv.Count = static_cast<int32_t>(cr - cs);
    }
  }
  return copy;
}

std::unique_ptr<TCofechaResults> BuildSegmentCheck(const TDataStack& samples, const TIntegerArray& sampleIndices,
                                                   const TDataStack& references,
                                                   const TIntegerArray& referenceIndices,
                                                   const TSegmentCheckParams& params) {
  auto results = std::make_unique<TCofechaResults>();
  // Parameters are rounded and clamped before use: segment at least 1, lag in [0, z−1] so the
  // segment step z−u is always at least 1, overlap at least 1, shift at least 0.
  int32_t z = static_cast<int32_t>(Round(params.SegmentSize));
  if (z <= 0) z = 1;
  int32_t u = static_cast<int32_t>(Round(params.LagSize));
  if (u < 0) u = 0;
  if (u >= z) u = z - 1;
  int32_t minOverlap = static_cast<int32_t>(Round(params.MinOverlap));
  if (minOverlap <= 0) minOverlap = 1;
  int32_t maxShift = static_cast<int32_t>(Round(params.MaxShift));
  if (maxShift < 0) maxShift = 0;
  results->SegmentSize = z;
  results->LagSize = u;
  results->MinOverlap = minOverlap;
  results->MaxShift = maxShift;
  results->RemoveSampleFromChrono = params.TakeOutSample == 0;

  for (int32_t ri : referenceIndices) {
    if (ri < 0 || ri >= references.DataSets.Count()) continue;
    PDataSet ref = references.DataSets[static_cast<size_t>(ri)];
    for (int32_t si : sampleIndices) {
      if (si < 0 || si >= samples.DataSets.Count()) continue;
      PDataSet smp = samples.DataSets[static_cast<size_t>(si)];
      TCofechaResult res;
      res.SampleSet = smp;
      res.ReferenceSet = ref;
      const IntSeries S = value_series(*smp);
      // The reduced reference is a temporary that lives only until its value series is taken.
      const IntSeries R = results->RemoveSampleFromChrono ? value_series(*RemoveSampleFromReference(*smp, *ref))
                                                          : value_series(*ref);
      const int32_t a = HeaderDateBegin(smp->Header), e = HeaderDateBegin(ref->Header);
      // The whole-overlap correlation uses shift 0 and a segment as long as the sample starting at
      // its first year.
      res.Points = SegmentCorrelation(S, R, a, 0, static_cast<int32_t>(S.size()), a, e, res.Correlation);

      const int64_t b = std::min(a, e);
      const int64_t last = std::max(HeaderDateEnd(smp->Header), HeaderDateEnd(ref->Header));
      // The first segment start is a multiple of z derived from the earlier begin of the two
      // series. E.g. b = 1873, z = 50 gives 1850. With u = 25, segments then start at 1850, 1875,
      // 1900, … up to the later end year.
      int64_t m = z * (b / z);  // division truncates toward zero
      if (m < 0) m -= z;
      for (; m <= last; m += z - u) {
        bool found = false;
        TCofechaInterval best;
        for (int32_t j = -maxShift; j <= maxShift; ++j) {
          double r = 0;
          int32_t k = SegmentCorrelation(S, R, a, j, z, static_cast<int32_t>(m), e, r);
          if (k < minOverlap) continue;
          // The strict comparison keeps the first (most negative) shift when two shifts tie in
          // absolute correlation. Shifts with fewer than minOverlap pairs are ignored, and a
          // segment with no qualifying shift is left out.
          if (!found || std::fabs(r) > std::fabs(best.BestCorrelation)) {
            best = {static_cast<int32_t>(m), static_cast<int32_t>(m + z - 1), r, j, k};
            found = true;
          }
        }
        if (found) res.Interval.push_back(best);
      }
      results->Data.push_back(std::move(res));
    }
  }
  return results;
}

void SetCheckResultsViewer(TCheckResultsViewer v) { viewer() = std::move(v); }

bool RunSegmentCheck(PDataStack samples, const TIntegerArray& sampleIndices, PDataStack references,
                     const TIntegerArray& referenceIndices, const TSegmentCheckParams& params) {
  if (!samples || !references || sampleIndices.empty() || referenceIndices.empty()) return false;
  auto results = BuildSegmentCheck(*samples, sampleIndices, *references, referenceIndices, params);
  // Without an installed viewer, the results are destroyed here and only true is reported.
  if (viewer()) viewer()(std::move(results), samples, sampleIndices, references, referenceIndices);
  return true;
}

std::string FormatSegmentShortHeader() { return "  Sample     Ref.  %CC "; }

std::string FormatSegmentShortLine(const TCofechaResult& result) {
  return sformat("%-8s %-8s %4.0f ", result.SampleSet ? result.SampleSet->Keycode.c_str() : "",
                 result.ReferenceSet ? result.ReferenceSet->Keycode.c_str() : "", result.Correlation * 100);
}

std::vector<std::string> SegmentColumnCaptions() {
  return {"Sample-Header", "Reference-Header", "Interval", "Position shift", "Overlap", "Cross correlation",
          "Date begin", "Date end"};
}

// Bit c of columns selects headers[c], in the same order as the scSample…scDateEnd bits used by
// FormatSegmentLine. E.g. columns 40 (scShift|scCorrelation) gives " Shift " followed by " %CC ".
std::string FormatSegmentHeader(uint32_t columns) {
  static const char* headers[] = {"  Sample ", "    Ref. ", "     Interval    ", " Shift ",
                                  "  OVL ",    " %CC ",     " DateL ",           " DateR "};
  std::string s;
  for (int c = 0; c < 8; ++c)
    if (columns & (1u << c)) s += headers[c];
  return s;
}

std::string FormatSegmentLine(const TCofechaResult& result, const TCofechaInterval& interval, uint32_t columns) {
  std::string s;
  const TDataSet* smp = result.SampleSet;
  if (columns & scSample) s += sformat("%-8s ", smp ? smp->Keycode.c_str() : "");
  if (columns & scReference) s += sformat("%-8s ", result.ReferenceSet ? result.ReferenceSet->Keycode.c_str() : "");
  if (columns & scInterval) s += sformat(" [%6d,%6d] ", interval.CorrelationBegin, interval.CorrelationEnd);
  if (columns & scShift) s += sformat("%6d ", interval.BestShift);
  if (columns & scOverlap) s += sformat("%5d ", interval.BestPoints);
  if (columns & scCorrelation) s += sformat("%4.0f ", interval.BestCorrelation * 100);
  // The printed dates are the sample's header dates moved by the segment's best shift. Without a
  // sample they are just the shift.
  if (columns & scDateBegin) s += sformat("%6d ", (smp ? HeaderDateBegin(smp->Header) : 0) + interval.BestShift);
  if (columns & scDateEnd) s += sformat("%6d ", (smp ? HeaderDateEnd(smp->Header) : 0) + interval.BestShift);
  return s;
}

std::string FormatShift(int32_t shift, int32_t width) {
  // E.g. shift 3 with width 4 gives "  +3". Zero and negative shifts get no "+".
  std::string text = shift > 0 ? "+" + std::to_string(shift) : std::to_string(shift);
  return sformat("%*s", width, text.c_str());
}

}  // namespace vesk
