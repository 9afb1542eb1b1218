/*
 * Computes the numbers the graph window draws from. Statistics per set, per stack and merged
 * across samples and references feed the mark values and the automatic axis ranges. Value series
 * become point lists split into upper and lower colours at a mark. Pages, percentage bands, beam
 * slots and core-beam ticks give the vertical geometry, and header keys give the beam marks. The
 * functions keep no state; the statistics run from DataSetProperties through StackProperties per
 * group to MergeProperties.
 */
#include "graphs/GraphModuleLayout.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

namespace {

int32_t round_to_int(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// Narrows 64-bit sums and extremes to int32 by saturating at the limits instead of wrapping.
int32_t clamp_to_int(int64_t x) {
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

}  // namespace

TDataSetProperties DataSetProperties(const TDataSet* ds) {
  TDataSetProperties p;
  p.DataSet = ds;
  // A null or empty set yields zero statistics but keeps its pointer.
  if (!ds || ds->Data.empty()) return p;
  // The accumulators are 64-bit so that sums over many values cannot overflow before the clamp.
  int64_t minV = ds->Data.front().Value, maxV = minV, sumV = 0;
  int64_t minC = ds->Data.front().Count, maxC = minC, sumC = 0;
  for (const TDataValue& v : ds->Data) {
    minV = std::min(minV, v.Value);
    maxV = std::max(maxV, v.Value);
    sumV += v.Value;
    minC = std::min<int64_t>(minC, v.Count);
    maxC = std::max<int64_t>(maxC, v.Count);
    sumC += v.Count;
  }
  // Means divide by the header's length, falling back to the number of values when the header
  // gives none.
  int32_t length = HeaderLength(ds->Header);
  if (length <= 0) length = static_cast<int32_t>(ds->Data.size());
  p.MinValue = clamp_to_int(minV);
  p.MaxValue = clamp_to_int(maxV);
  p.MeanValue = round_to_int(static_cast<double>(sumV) / length);
  p.MinCount = clamp_to_int(minC);
  p.MaxCount = clamp_to_int(maxC);
  p.MeanCount = round_to_int(static_cast<double>(sumC) / length);
  p.MinRadius = p.MaxRadius = p.MeanRadius = clamp_to_int(sumV);
  return p;
}

TDataSetPropertiesArray StackProperties(const std::vector<const TDataSet*>& sets) {
  TDataSetPropertiesArray a;
  a.Count = static_cast<int32_t>(sets.size());
  if (sets.empty()) return a;
  double meanV = 0, meanC = 0, meanR = 0;
  bool first = true;
  for (const TDataSet* ds : sets) {
    TDataSetProperties p = DataSetProperties(ds);
    int32_t length = 0, begin = 0, end = 0;
    HeaderSpan(ds->Header, length, begin, end);
    TDataSetProperties& c = a.Common;
    TDatingProperties& d = a.Dating;
    // The first set seeds the extremes and both the span and the overlap. Later sets widen the
    // span (earliest begin, latest end, longest length) and narrow the overlap (latest begin,
    // earliest end, shortest length): 1900–1950 and 1920–1980 give span 1900–1980 and overlap
    // 1920–1950.
    if (first) {
      c = p;
      c.DataSet = nullptr;
      d = {begin, end, length, begin, end, length};
      first = false;
    } else {
      c.MinValue = std::min(c.MinValue, p.MinValue);
      c.MaxValue = std::max(c.MaxValue, p.MaxValue);
      c.MinCount = std::min(c.MinCount, p.MinCount);
      c.MaxCount = std::max(c.MaxCount, p.MaxCount);
      c.MinRadius = std::min(c.MinRadius, p.MinRadius);
      c.MaxRadius = std::max(c.MaxRadius, p.MaxRadius);
      d.DateBegin = std::min(d.DateBegin, begin);
      d.DateEnd = std::max(d.DateEnd, end);
      d.Count = std::max(d.Count, length);
      d.CommonBegin = std::max(d.CommonBegin, begin);
      d.CommonEnd = std::min(d.CommonEnd, end);
      d.CommonOverlap = std::min(d.CommonOverlap, length);
    }
    meanV += p.MeanValue;
    meanC += p.MeanCount;
    meanR += p.MeanRadius;
    a.DataSet.push_back(p);
  }
  // The common means are the plain average of the rounded per-set means, with each set weighing
  // the same whatever its length.
  a.Common.MeanValue = round_to_int(meanV / a.Count);
  a.Common.MeanCount = round_to_int(meanC / a.Count);
  a.Common.MeanRadius = round_to_int(meanR / a.Count);
  return a;
}

void MergeProperties(const TDataSetPropertiesArray& samples,
                     const TDataSetPropertiesArray& references, TDataSetProperties& common,
                     TDatingProperties& dating) {
  // With no samples the references stand alone, even when they are empty too.
  if (samples.Count == 0) {
    common = references.Common;
    dating = references.Dating;
    return;
  }
  common = samples.Common;
  dating = samples.Dating;
  if (references.Count == 0) return;
  const TDataSetProperties& r = references.Common;
  const TDatingProperties& rd = references.Dating;
  dating.DateBegin = std::min(dating.DateBegin, rd.DateBegin);
  dating.DateEnd = std::max(dating.DateEnd, rd.DateEnd);
  dating.Count = std::max(dating.Count, rd.Count);
  dating.CommonBegin = std::max(dating.CommonBegin, rd.CommonBegin);
  dating.CommonEnd = std::min(dating.CommonEnd, rd.CommonEnd);
  dating.CommonOverlap = std::min(dating.CommonOverlap, rd.CommonOverlap);
  common.MinValue = std::min(common.MinValue, r.MinValue);
  common.MinCount = std::min(common.MinCount, r.MinCount);
  common.MinRadius = std::min(common.MinRadius, r.MinRadius);
  common.MaxValue = std::max(common.MaxValue, r.MaxValue);
  common.MaxCount = std::max(common.MaxCount, r.MaxCount);
  common.MaxRadius = std::max(common.MaxRadius, r.MaxRadius);
  const double ns = samples.Count, nr = references.Count;
  // Group means are weighed by set counts: 3 samples at mean 100 and 1 reference at 200 give (300
  // + 200) / 4 = 125.
  auto weighted = [&](int32_t a, int32_t b) { return round_to_int((a * ns + b * nr) / (ns + nr)); };
  common.MeanValue = weighted(samples.Common.MeanValue, r.MeanValue);
  common.MeanCount = weighted(samples.Common.MeanCount, r.MeanCount);
  common.MeanRadius = weighted(samples.Common.MeanRadius, r.MeanRadius);
}

bool MarkValue(int32_t choice, int32_t custom, const TDataSetProperties& own,
               const TDataSetProperties& common, bool counts, double& value) {
  if (choice == maNone) return false;
  // maZero has no case and falls to the default, giving 0. Any unknown choice also gives 0 yet
  // still reports a mark.
  switch (choice) {
    case maMean: value = counts ? own.MeanCount : own.MeanValue; break;
    case maMinimum: value = counts ? own.MinCount : own.MinValue; break;
    case maMaximum: value = counts ? own.MaxCount : own.MaxValue; break;
    case maCustom: value = custom; break;
    case maComMean: value = counts ? common.MeanCount : common.MeanValue; break;
    case maComMinimum: value = counts ? common.MinCount : common.MinValue; break;
    case maComMaximum: value = counts ? common.MaxCount : common.MaxValue; break;
    default: value = 0; break;
  }
  return true;
}

namespace {

// Equal to the mark is its own side, so touching the mark counts as a change.
int side(double v, double mark) { return v > mark ? 1 : (v < mark ? -1 : 0); }

}  // namespace

std::vector<TGraphPoint> LineGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                         bool hasMark, double mark) {
  std::vector<TGraphPoint> points;
  points.reserve(values.size() + values.size() / 4);
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    const double x = static_cast<double>(firstYear) + static_cast<double>(i);
    if (hasMark && i > 0) {
      const double prev = values[i - 1];
      // A change of side inserts a point at the mark by linear interpolation: prev 80 and v 120 in
      // 1951, with mark 100, give x 1950.5. Its Lower flag colours the segment from prev.
      // Differing sides imply v != prev, so the division is never by zero.
      if (side(prev, mark) != side(v, mark)) {
        double crossing = x - 1 + (mark - prev) / (v - prev);
        points.push_back({crossing, mark, prev < mark});
      }
    }
    // The first point ends no segment, so it is never lower.
    points.push_back({x, v, hasMark && i > 0 && v < mark});
  }
  return points;
}

std::vector<TGraphPoint> BarGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                        bool hasMark, double mark) {
  std::vector<TGraphPoint> points;
  points.reserve(values.size() + 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = static_cast<double>(firstYear) + static_cast<double>(i);
    const bool lower = hasMark && values[i] < mark;
    // The first value also opens its step at year - 0.5, so n values give n + 1 points, each
    // coloured by the step ending at it.
    if (i == 0) points.push_back({x - 0.5, values[i], lower});
    points.push_back({x + 0.5, values[i], lower});
  }
  return points;
}

std::vector<TGraphPoint> PeakGraphPoints(const std::vector<double>& values, int32_t firstYear,
                                         bool hasMark, double mark) {
  std::vector<TGraphPoint> points;
  points.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    points.push_back({static_cast<double>(firstYear) + static_cast<double>(i), values[i],
                      hasMark && values[i] < mark});
  return points;
}

std::vector<int32_t> SignatureYearIndices(const TDataValueArray& data, int32_t minimumReplication,
                                          int32_t minimumSignificance) {
  std::vector<int32_t> years;
  // A replication limit of 0 or less disables signature years.
  if (minimumReplication <= 0) return years;
  for (size_t i = 1; i < data.size(); ++i) {
    const TDataValue& v = data[i];
    if (v.Count < minimumReplication || v.Count <= 0) continue;
    // Count 10 with 8 rising edges gives 80 percent, which is kept at a significance of 70; index
    // 0 is never tested.
    double agreeing = std::max(v.IncEdgeCount, v.DecEdgeCount) * 100.0 / v.Count;
    if (agreeing >= minimumSignificance) years.push_back(static_cast<int32_t>(i));
  }
  return years;
}

TPercentExtent BandExtent(int32_t k, int32_t n) {
  if (n <= 0) n = 1;
  // Each band leaves one percent free at both ends: n = 3 gives 1–32, 34–65 and 67–99.
  return {k * 100 / n + 1, (k + 1) * 100 / n - 1};
}

TPercentExtent AllInOneBeamExtent(bool reference, int32_t samples, int32_t references) {
  const int32_t total = samples + references;
  // The split follows the sample share: 3 samples and 1 reference split at 75, giving 1–74 and
  // 76–99.
  const int32_t split = total > 0 ? samples * 100 / total : 0;
  if (!reference) return {1, split - 1};
  return {split + 1, 99};
}

TPercentExtent CoreBeamExtent(bool reference, int32_t samples, int32_t references) {
  // When one group is empty, the other takes the whole band.
  if (samples == 0 || references == 0) return {1, 99};
  return AllInOneBeamExtent(reference, samples, references);
}

std::vector<TGraphPage> LayoutPages(int32_t samples, int32_t references, bool fixedNumber,
                                    int32_t perPage, bool referencesEveryPage) {
  std::vector<TGraphPage> pages;
  auto range = [](int32_t from, int32_t to) {
    std::vector<int32_t> r;
    for (int32_t i = from; i < to; ++i) r.push_back(i);
    return r;
  };
  if (!fixedNumber) {
    pages.push_back({range(0, samples), range(0, references)});
    return pages;
  }
  int32_t p = std::max(perPage, 1);
  if (referencesEveryPage) {
    // With samples, p grows to fit all references plus one sample, and the page count is the
    // ceiling of samples over sample places. For 5 samples, 2 references and 4 per page, the pages
    // hold samples 0–1, 2–3 and 4, each with both references.
    p = std::max(p, references + (samples > 0 ? 1 : 0));
    const int32_t perPageSamples = std::max(p - references, 1);
    const int32_t count = std::max((samples + p - references - 1) / perPageSamples, 1);
    for (int32_t page = 0; page < count; ++page) {
      int32_t from = std::min(page * perPageSamples, samples);
      int32_t to = std::min(from + perPageSamples, samples);
      pages.push_back({range(from, to), range(0, references)});
    }
    return pages;
  }
  // Samples, then references, fill the pages in one run, and index i past samples is reference i -
  // samples. For 3 samples, 2 references and 4 per page, page 1 holds samples 0–2 and reference 0,
  // and page 2 holds reference 1.
  const int32_t total = samples + references;
  const int32_t count = std::max((total + p - 1) / p, 1);
  for (int32_t page = 0; page < count; ++page) {
    TGraphPage g;
    for (int32_t i = page * p; i < std::min((page + 1) * p, total); ++i) {
      if (i < samples) g.Samples.push_back(i);
      else g.References.push_back(i - samples);
    }
    pages.push_back(std::move(g));
  }
  return pages;
}

void YearAxisRange(bool dated, bool commonOverlap, bool autoMin, bool autoMax, int32_t fieldMin,
                   int32_t fieldMax, const TDatingProperties& dating, int32_t& minX, int32_t& maxX) {
  // Undated axes count rings from 1 up to the shortest length for the common overlap, or the
  // longest otherwise.
  int32_t autoLow = 1, autoHigh = commonOverlap ? dating.CommonOverlap : dating.Count;
  if (dated) {
    autoLow = commonOverlap ? dating.CommonBegin : dating.DateBegin;
    autoHigh = commonOverlap ? dating.CommonEnd : dating.DateEnd;
  }
  minX = autoMin ? autoLow : fieldMin;
  maxX = autoMax ? autoHigh : fieldMax;
  // Raising max to at least min + 1 keeps the span non-zero even for equal or reversed fields.
  maxX = std::max(maxX, minX + 1);
}

void ValueAxisRange(bool autoMin, bool autoMax, int32_t fieldMin, int32_t fieldMax, bool log,
                    int32_t dataMin, int32_t dataMax, int32_t& minY, int32_t& maxY) {
  minY = autoMin ? dataMin : fieldMin;
  // The log clamp runs before maxY is set, so maxY still ends at least minY + 1.
  if (log) minY = std::max(minY, 1);
  maxY = autoMax ? dataMax : fieldMax;
  maxY = std::max(maxY, minY + 1);
}

void ShownValueRange(int32_t minY, int32_t maxY, bool autoMin, bool autoMax, bool log, double& lower,
                     double& upper) {
  lower = minY;
  upper = maxY;
  // On a log axis the room is 3 percent of the decades: 10..1000 spans 2, so the pad is 0.06 and
  // the axis shows about 8.71..1148, never below 1. A linear 0..100 shows -3..103. Fixed ends stay
  // exact.
  if (log && minY > 0 && maxY > minY) {
    const double pad = 0.03 * (std::log10(static_cast<double>(maxY)) - std::log10(static_cast<double>(minY)));
    if (autoMin) lower = std::max(1.0, minY / std::pow(10.0, pad));
    if (autoMax) upper = maxY * std::pow(10.0, pad);
    return;
  }
  const double pad = 0.03 * (static_cast<double>(maxY) - minY);
  if (autoMin) lower -= pad;
  if (autoMax) upper += pad;
}

void RadiusAxisRange(bool autoMin, bool autoMax, int32_t fieldMin, int32_t fieldMax, bool log,
                     bool common, const TDataSetProperties& stats, int32_t& minR, int32_t& maxR) {
  minR = autoMin ? 0 : fieldMin;
  if (log) minR = std::max(minR, 1);
  maxR = autoMax ? (common ? stats.MinRadius : stats.MaxRadius) : fieldMax;
  maxR = std::max(maxR, minR + 1);
}

int32_t GraphFirstYear(const TDataSet* ds, bool dated) {
  return dated ? HeaderDateBegin(ds->Header) : 1;
}

void BeamSlot(int32_t bandTop, int32_t bandBottom, int32_t index, int32_t count, int32_t& y0,
              int32_t& y1) {
  count = std::max(count, 1);
  // The height is 64-bit so that h * index cannot overflow. Integer division spreads the
  // remainder: a band 0..100 in 3 slots gives 0–33, 33–66 and 66–100.
  const int64_t h = bandBottom - bandTop;
  y0 = bandTop + static_cast<int32_t>(h * index / count);
  y1 = bandTop + static_cast<int32_t>(h * (index + 1) / count);
}

void GridBeamRows(int32_t y0, int32_t y1, int32_t bandHeight, int32_t count, int32_t size,
                  bool allInOne, int32_t& sharedHeight, int32_t& top, int32_t& bottom) {
  if (allInOne) {
    int32_t m = CoreBeamMargin(bandHeight, count, size);
    top = y0 + m;
    bottom = y1 - m;
    return;
  }
  // sharedHeight is in/out: the first beam, passed -1, sets it from its slot and later beams reuse
  // it. A slot 0..40 at size 50 gives height 20 and rows 10–30.
  if (sharedHeight < 0) sharedHeight = (y1 - y0) * size / 100;
  top = y0 + ((y1 - y0) - sharedHeight) / 2;
  bottom = top + sharedHeight;
}

bool SapwoodStartYear(const THeader& header, int32_t lastYear, int32_t& year) {
  auto rings = parse_int32(GetHeaderValue(header, "SapWoodRings"));
  // A missing, non-numeric, zero or negative ring count means no sapwood; last year 1990 with 15
  // rings gives 1975.
  if (!rings || *rings <= 0) return false;
  year = lastYear - *rings;
  return true;
}

TWaldkanteMark WaldkanteMark(const THeader& header) {
  const std::string w = trim(GetHeaderValue(header, "WaldKante"));
  if (iequals(w, "WKX")) return wkmWKX;
  if (iequals(w, "WKE")) return wkmWKE;
  if (iequals(w, "WKL")) return wkmWKL;
  if (w == "---") return wkmDash;
  if (iequals(w, "WK?")) return wkmQuestion;
  return wkmNone;
}

bool HasPithMark(const THeader& header) { return iequals(trim(GetHeaderValue(header, "Pith")), "P"); }

std::vector<TCoreTick> CoreBeamTicks(const std::vector<int64_t>& widths, int32_t ringsPerTick,
                                     int32_t ringsPerBigTick, bool fromBark) {
  std::vector<TCoreTick> ticks;
  double radius = 0;
  const size_t n = widths.size();
  // The loop stops before the last ring, so the outer edge gets no tick. Radii accumulate from the
  // aligned end, reversed for bark. Ring 0 divides by every step, so the first boundary is ticked,
  // and a big tick wins over a small one. Widths 10, 20, 30 give radii 10 and 30.
  for (size_t i = 0; i + 1 < n; ++i) {
    radius += static_cast<double>(fromBark ? widths[n - 1 - i] : widths[i]);
    const int32_t ring = static_cast<int32_t>(i);
    if (ringsPerBigTick > 0 && ring % ringsPerBigTick == 0) ticks.push_back({radius, true, ring});
    else if (ringsPerTick > 0 && ring % ringsPerTick == 0) ticks.push_back({radius, false, ring});
  }
  return ticks;
}

int32_t CoreBeamMargin(int32_t bandHeight, int32_t count, int32_t size) {
  // Both margins share the 100 - size percent of one slot, in a 64-bit product: height 200, 2
  // beams and size 80 give 200 × 20 / 400 = 10.
  return static_cast<int32_t>(static_cast<int64_t>(bandHeight) * (100 - size) /
                              (std::max(count, 1) * 200));
}

bool FindOptionLine(const std::vector<std::string>& lines, const std::string& name,
                    std::string& value) {
  int32_t i = HeaderIndexOf(lines, name);
  if (i < 0) return false;
  value = HeaderLineValue(lines[static_cast<size_t>(i)]);
  return true;
}

void StoreOptionLine(std::vector<std::string>& lines, const std::string& name,
                     const std::string& value) {
  int32_t i = HeaderIndexOf(lines, name);
  // A missing name is appended at the end, while an existing one is replaced in place, keeping the
  // line order.
  if (i < 0) lines.push_back(name + "=" + value);
  else lines[static_cast<size_t>(i)] = name + "=" + value;
}

}  // namespace vesk
