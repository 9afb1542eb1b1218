/*
 * Turns data sets into cross-date sources holding 32-bit values, member counts, edge counts, slope
 * signs, two transformed series and, for chronologies, a signature, optionally after removing the
 * sample from the reference. Measure then computes all measures of one overlap: slope agreement,
 * signature agreements, correlation, three t-values and the combined index, optionally testing
 * thresholds as it goes. The comparison functions place the sample against the reference by
 * indices, by date, by a list of shifts or at every position, and each prepares sources before
 * measuring. Options come from Preferences().CrossDate unless passed in.
 */
#include "math/VESKCrossDateMath.h"
#include "math/CrossDateEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

// ---------------------------------------------------------------------------
// Measures
// ---------------------------------------------------------------------------

IntSeries SlopeSigns(const IntSeries& v) {
  // Index 0 keeps sign 0 because the first value has no predecessor. Differences are taken in 64
  // bits so extreme 32-bit values cannot overflow.
  IntSeries s(v.size());
  for (size_t i = 1; i < v.size(); ++i) s[i] = Sign(static_cast<int64_t>(v[i]) - v[i - 1]);
  return s;
}

// Equal slope signs count fully and a flat step on one side counts half. E.g. n = 4, a =
// {1,−1,0,1}, b = {1,1,1,1}: full 2, half 1, giving (200 + 50)/4 = 62.5.
double GlkPercent(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                  int32_t n) {
  if (n <= 0) return 0;
  int32_t full = 0, half = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = a[startA + i], y = b[startB + i];
    if (x == y)
      ++full;
    else if (x == 0 || y == 0)
      ++half;
  }
  return std::min(100.0, (100.0 * full + 50.0 * half) / n);
}

// Levels rise as agreement exceeds 50 by constants divided by √n. E.g. n = 100 gives thresholds
// 65.45 (level 3), 61.63 (level 2) and 58.225 (level 1).
int32_t GlkSignificance(double glk, int32_t n) {
  if (n <= 0) return 0;
  const double r = std::sqrt(static_cast<double>(n));
  if (glk >= 50 + 154.5 / r) return 3;
  if (glk >= 50 + 116.3 / r) return 2;
  if (glk >= 50 + 82.25 / r) return 1;
  return 0;
}

// Only positions where the signature is non-zero are counted, and a position agrees when the slope
// has the same sign. agree and counted are returned through the references for later use by
// Measure.
double SignatureGlkPercent(const IntSeries& a, int32_t startA, const IntSeries& s, int32_t startS,
                           int32_t n, int32_t& agree, int32_t& counted) {
  agree = 0;
  counted = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t sv = s[startS + i];
    if (sv == 0) continue;
    ++counted;
    if (static_cast<int64_t>(a[startA + i]) * sv > 0) ++agree;
  }
  if (counted == 0 || n < 2) return 0;
  return std::min(100.0, 100.0 * agree / counted);
}

// A year is marked +1 (or −1) when more members rise (fall) into it and that share of its count
// reaches minGlk percent. E.g. count 10, 7 rising, 2 falling, minGlk 70 gives +1. Years below
// minDensity stay 0, and missing edge entries count as 0.
IntSeries ChronoSignature(const IntSeries& count, const IntSeries& increasing,
                          const IntSeries& decreasing, int32_t minDensity, int32_t minGlk) {
  IntSeries sig(count.size());
  for (size_t i = 0; i < count.size(); ++i) {
    const int32_t c = count[i];
    if (c < minDensity || c <= 0) continue;
    const int32_t inc = i < increasing.size() ? increasing[i] : 0;
    const int32_t dec = i < decreasing.size() ? decreasing[i] : 0;
    if (inc > dec && 100.0 * inc / c >= minGlk)
      sig[i] = 1;
    else if (dec > inc && 100.0 * dec / c >= minGlk)
      sig[i] = -1;
  }
  return sig;
}

// E.g. r = 0.5, n = 50: √(48/0.75) = 8, so t = 4. A perfect correlation gives 100, and every
// result is capped at 100.
double TValueOfWindows(const IntSeries& a, int32_t startA, const IntSeries& b, int32_t startB,
                       int32_t n) {
  if (n <= 0) return 0;
  const double r = std::fabs(CorrelationCoefficient(a, startA, b, startB, n));
  if (r >= 1) return 100;
  const double t = r * std::sqrt(std::max(n - 2, 0) / (1 - r * r));
  return std::min(t, 100.0);
}

// Each value is scaled by the mean of its window: scale·v[i]·m/sum. E.g. values 10,20,30,40,50
// with halfWindow 2 at i = 2: 100·30·5/150 = 100. Windows shrink at the ends, and a zero sum keeps
// the raw value.
IntSeries BailliePilcherSeries(const IntSeries& v, int32_t halfWindow, double scale) {
  const int32_t n = static_cast<int32_t>(v.size());
  IntSeries r(v.size());
  // Running window sum over i-h .. i+h clipped to the series.
  double sum = 0;
  int32_t lo = 0, hi = -1;  // current window [lo, hi]
  for (int32_t i = 0; i < n; ++i) {
    const int32_t wantLo = std::max(0, i - halfWindow), wantHi = std::min(n - 1, i + halfWindow);
    while (hi < wantHi) sum += v[++hi];
    while (lo < wantLo) sum -= v[lo++];
    const int32_t m = hi - lo + 1;
    r[i] = sum == 0 ? v[i] : RoundElement(scale * v[i] * m / sum);
  }
  return r;
}

// The result is 100·log10 of each year-to-year ratio. E.g. 100 → 1000 gives 100. The last entry
// repeats the one before it. Fewer than two values, or any value ≤ 0, gives all zeros.
IntSeries HollsteinSeries(const IntSeries& v) {
  const size_t n = v.size();
  IntSeries r(n);
  if (n < 2) return r;
  if (*std::min_element(v.begin(), v.end()) <= 0) return r;
  for (size_t i = 0; i + 1 < n; ++i)
    r[i] = RoundElement(100.0 * std::log10(static_cast<double>(v[i + 1]) / v[i]));
  r[n - 1] = r[n - 2];
  return r;
}

double cdengine::CrossDateIndexBase(double glk, double standardSignatureGlk,
                                    double signatureStandardGlk, double signatureSignatureGlk,
                                    int32_t agree, int32_t counted, bool sampleIsChrono,
                                    bool referenceIsChrono, int32_t overlap, int32_t maxOverlap,
                                    int32_t minSignaturesSGlk) {
  return CrossDateIndexBaseOfShare(glk, standardSignatureGlk, signatureStandardGlk,
                                   signatureSignatureGlk, agree, counted, sampleIsChrono,
                                   referenceIsChrono, CrossDateIndexShare(overlap, maxOverlap),
                                   minSignaturesSGlk);
}

// The share grows with the square root of how much of the shorter series overlaps. E.g. overlap 25
// of 100 gives 0.5. maxOverlap is clamped to 1 so zero cannot divide.
double cdengine::CrossDateIndexShare(int32_t overlap, int32_t maxOverlap) {
  return std::sqrt(static_cast<double>(overlap) / std::max(maxOverlap, 1));
}

double CrossDateIndexOf(double glk, double standardSignatureGlk, double signatureStandardGlk,
                        double signatureSignatureGlk, int32_t agree, int32_t counted,
                        bool sampleIsChrono, bool referenceIsChrono, int32_t overlap,
                        int32_t maxOverlap, double tvBailliePilcher, double tvHollstein,
                        int32_t minSignaturesSGlk) {
  const double base = cdengine::CrossDateIndexBase(
      glk, standardSignatureGlk, signatureStandardGlk, signatureSignatureGlk, agree, counted,
      sampleIsChrono, referenceIsChrono, overlap, maxOverlap, minSignaturesSGlk);
  return cdengine::CrossDateIndexOfBase(base, tvBailliePilcher, tvHollstein);
}


// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

int32_t DataSetDateBegin(const TDataSet* ds) {
  if (!ds) return 0;
  // Either date key makes the header's begin date authoritative.
  if (HeaderHasKey(ds->Header, "DateBegin") || HeaderHasKey(ds->Header, "DateEnd"))
    return HeaderDateBegin(ds->Header);
  // Undated without dates: ends at 0.
  return -SpanOffset(static_cast<int32_t>(ds->Data.size()));
}

namespace {

// The cast through uint32_t keeps the low 32 bits and reads them as a signed value.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Removes one sample from a chronology source, year by year, where their dates overlap. E.g. count
// 3, mean 100, sample 70: (300 − 70)/2 = 115.
void ExtractSample(TCrossDateSource& src, const TDataSet& sample, int32_t signatureMode) {
  const int64_t offset =
      static_cast<int64_t>(DataSetDateBegin(&sample)) - DataSetDateBegin(src.DataSet);
  const int64_t len = static_cast<int64_t>(src.Values.size());
  const TDataValueArray& sv = sample.Data;
  for (size_t j = 0; j < sv.size(); ++j) {
    const int64_t i = offset + static_cast<int64_t>(j);
    if (i < 0 || i >= len) continue;
    const int32_t c = src.Count[i];
    // A year with fewer than two members would have nothing left, so its value and all counts are
    // cleared.
    if (c < 2) {
      src.Values[i] = 0;
      src.Count[i] = 0;
      src.Increasing[i] = 0;
      src.Decreasing[i] = 0;
    } else {
      src.Values[i] = RoundElement((static_cast<double>(c) * src.Values[i] - Low32(sv[j].Value)) /
                                   (c - 1));
      src.Count[i] = c - 1;
    }
  }
  // Each rise or fall of the sample into year i is taken back from the matching edge count, never
  // below 0. An unchanged value follows signatureMode: 0 counts as rising, 2 as falling, 1 as
  // neither.
  for (size_t j = 1; j < sv.size(); ++j) {
    const int64_t i = offset + static_cast<int64_t>(j);
    if (i < 0 || i >= len) continue;
    int64_t d = static_cast<int64_t>(Low32(sv[j].Value)) - Low32(sv[j - 1].Value);
    if (d == 0) d = signatureMode == 0 ? 1 : (signatureMode == 2 ? -1 : 0);
    if (d < 0 && src.Decreasing[i] > 0) --src.Decreasing[i];
    if (d > 0 && src.Increasing[i] > 0) --src.Increasing[i];
  }
}

TCrossDateSource Prepare(PDataSet ds, const TDataValueArray& values, PDataSet sample,
                         const TCrossDateOptions& options, int32_t signatureMode) {
  TCrossDateSource src;
  src.DataSet = ds;
  src.IsChrono = ds && GetDataFormat(ds) == dstChrono;
  const size_t n = values.size();
  src.Values.resize(n);
  src.Count.resize(n);
  src.Increasing.resize(n);
  src.Decreasing.resize(n);
  for (size_t i = 0; i < n; ++i) {
    src.Values[i] = Low32(values[i].Value);
    src.Count[i] = values[i].Count;
    src.Increasing[i] = values[i].IncEdgeCount;
    src.Decreasing[i] = values[i].DecEdgeCount;
  }
  // Extraction happens only when both sets are dated, so their date offset is meaningful.
  if (ds && sample && IsDated(sample->Header) && IsDated(ds->Header))
    ExtractSample(src, *sample, signatureMode);
  // The derived series are built after extraction, so they reflect the reduced reference.
  src.Slope = SlopeSigns(src.Values);
  src.BailliePilcher = BailliePilcherSeries(src.Values, 2, 100);
  src.Hollstein = HollsteinSeries(src.Values);
  // Only chronologies get a signature. Other sources keep an empty SignatureSlope, which Measure
  // never reads for them.
  if (src.IsChrono)
    src.SignatureSlope = ChronoSignature(src.Count, src.Increasing, src.Decreasing,
                                         options.MinDensity,
                                         static_cast<int32_t>(Round(options.MinChronoGlk)));
  return src;
}

}  // namespace

namespace cdengine {

// Computes the measures of one position (sample from p, reference from q, n
// values). With thresholds, each measure is tested as it is computed; in AND
// mode the first failure stops the work. Returns whether the position is
// accepted (always true without thresholds).
bool Measure(const TCrossDateSource& s, const TCrossDateSource& r, int32_t p, int32_t q, int32_t n,
             TCrossDateResultValue& res, const TCrossDateOptions& o, bool thresholds) {
  // AND mode is MatchConditions == 0. In OR mode a failed test never stops the work, and the
  // return value reports whether any test passed.
  const bool andMode = thresholds && o.MatchConditions == 0;
  bool anyPassed = false;
  auto test = [&](bool pass) {
    if (pass) anyPassed = true;
    return !(andMode && !pass);  // false: stop here
  };
  // n values give n−1 slope steps. They start at p+1 and q+1 because the slope at the window's
  // first index compares with a value outside the window.
  const int32_t intervals = n - 1;
  res.Gleichlaeufigkeit = GlkPercent(s.Slope, p + 1, r.Slope, q + 1, intervals);
  // Significance uses the value count n, not the step count.
  res.GleichlaeufigkeitSignificanceLevel = GlkSignificance(res.Gleichlaeufigkeit, n);
  if (thresholds && !test(res.Gleichlaeufigkeit >= o.MinGleichlaeufigkeit)) return false;

  // agree and counted are overwritten by each signature measure that runs. The reported pair is
  // therefore from SignatureStandard when the sample is a chronology, else from StandardSignature
  // when the reference is one, else 0.
  int32_t agree = 0, counted = 0;
  if (s.IsChrono && r.IsChrono) {
    res.SignatureSignatureGlk = SignatureGlkPercent(s.SignatureSlope, p + 1, r.SignatureSlope,
                                                    q + 1, intervals, agree, counted);
    if (thresholds && !test(res.SignatureSignatureGlk >= o.MinSignatureSignatureGlk)) return false;
  }
  if (r.IsChrono) {
    res.StandardSignatureGlk =
        SignatureGlkPercent(s.Slope, p + 1, r.SignatureSlope, q + 1, intervals, agree, counted);
    if (thresholds && !test(res.StandardSignatureGlk >= o.MinSignatureGlk)) return false;
  }
  if (s.IsChrono) {
    res.SignatureStandardGlk =
        SignatureGlkPercent(s.SignatureSlope, p + 1, r.Slope, q + 1, intervals, agree, counted);
    if (thresholds && !test(res.SignatureStandardGlk >= o.MinSignatureGlk)) return false;
  }
  res.SampleSignatures = agree;
  res.ReferenceSignatures = counted;

  res.CrossCorrelation = 100 * CorrelationCoefficient(s.Values, p, r.Values, q, n);
  // Correlation is kept in percent and compared by absolute value, so strong negative correlations
  // pass too.
  if (thresholds && !test(std::fabs(res.CrossCorrelation) >= 100 * o.MinCrossCorrelation))
    return false;
  res.TValue = TValueOfWindows(s.Values, p, r.Values, q, n);
  if (thresholds && !test(res.TValue >= o.MinTValue)) return false;
  res.TValueBailliePilcher = TValueOfWindows(s.BailliePilcher, p, r.BailliePilcher, q, n);
  if (thresholds && !test(res.TValueBailliePilcher >= o.MinTValue)) return false;
  res.TValueHollstein = TValueOfWindows(s.Hollstein, p, r.Hollstein, q, n);
  if (thresholds && !test(res.TValueHollstein >= o.MinTValue)) return false;

  // The index compares the overlap with the length of the shorter series.
  const int32_t maxOverlap =
      static_cast<int32_t>(std::min(s.Values.size(), r.Values.size()));
  res.CrossDateIndex = CrossDateIndexOf(
      res.Gleichlaeufigkeit, res.StandardSignatureGlk, res.SignatureStandardGlk,
      res.SignatureSignatureGlk, agree, counted, s.IsChrono, r.IsChrono, n, maxOverlap,
      res.TValueBailliePilcher, res.TValueHollstein, o.MinSignaturesSGlk);
  if (thresholds && !test(res.CrossDateIndex >= o.MinValueDateIndex)) return false;
  return thresholds ? anyPassed : true;
}

// Re-tests a finished result without stopping early, under the same chronology conditions as
// Measure.
bool PassesThresholds(const TCrossDateResultValue& res, const TCrossDateOptions& o, bool sampleIsChrono,
                      bool referenceIsChrono) {
  // The tests of Measure in the same order; AND needs all, OR one.
  bool all = true, any = false;
  auto test = [&](bool pass) {
    all = all && pass;
    any = any || pass;
  };
  test(res.Gleichlaeufigkeit >= o.MinGleichlaeufigkeit);
  if (sampleIsChrono && referenceIsChrono)
    test(res.SignatureSignatureGlk >= o.MinSignatureSignatureGlk);
  if (referenceIsChrono) test(res.StandardSignatureGlk >= o.MinSignatureGlk);
  if (sampleIsChrono) test(res.SignatureStandardGlk >= o.MinSignatureGlk);
  test(std::fabs(res.CrossCorrelation) >= 100 * o.MinCrossCorrelation);
  test(res.TValue >= o.MinTValue);
  test(res.TValueBailliePilcher >= o.MinTValue);
  test(res.TValueHollstein >= o.MinTValue);
  test(res.CrossDateIndex >= o.MinValueDateIndex);
  return o.MatchConditions == 0 ? all : any;
}

void StartResult(const TCrossDateSource& s, const TCrossDateSource& r, TCrossDateResultValue& res) {
  // Resetting first keeps measures from an earlier comparison out of this result.
  res = TCrossDateResultValue{};
  res.SampleSet = s.DataSet;
  res.ReferenceSet = r.DataSet;
  res.SampleHeader = s.DataSet ? GetKeyCode(s.DataSet) : std::string();
  res.ReferenceHeader = r.DataSet ? GetKeyCode(r.DataSet) : std::string();
}

TCrossDateSource PrepareWith(PDataSet ds, PDataSet sample, const TCrossDateOptions& o) {
  static const TDataValueArray none;  // both branches an lvalue: the values are not copied
  return Prepare(ds, ds ? ds->Data : none, sample, o,
                 Preferences().Chrono.ChronoSignatureMode);
}

// The reference source, with the sample taken out when that is asked for.
TCrossDateSource PrepareReference(PDataSet reference, PDataSet sample, const TCrossDateOptions& o) {
  return PrepareWith(reference, o.ExtractSampleFromReference ? sample : nullptr, o);
}

}  // namespace cdengine

using namespace cdengine;

// Uses the given values instead of the set's own data, with options taken from
// Preferences().CrossDate.
TCrossDateSource PrepareCrossDateSource(PDataSet ds, const TDataValueArray& values,
                                        PDataSet sample) {
  return Prepare(ds, values, sample, Preferences().CrossDate,
                 Preferences().Chrono.ChronoSignatureMode);
}

TCrossDateSource PrepareCrossDateSource(PDataSet ds, PDataSet sample) {
  return PrepareWith(ds, sample, Preferences().CrossDate);
}

void ClearCrossDateSource(TCrossDateSource& source) { source = TCrossDateSource{}; }

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

bool CompareAtIndices(const TCrossDateSource& sample, const TCrossDateSource& reference,
                      int32_t sampleStart, int32_t referenceStart, int32_t maxOverlap,
                      bool relativePositions, TCrossDateResultValue& result) {
  StartResult(sample, reference, result);
  const int64_t ls = static_cast<int64_t>(sample.Values.size());
  const int64_t lr = static_cast<int64_t>(reference.Values.size());
  const int32_t p = sampleStart, q = referenceStart;
  // The overlap is capped by what remains of each series and by maxOverlap. Negative starts or
  // nothing remaining give 0.
  int64_t overlap = std::min<int64_t>({ls - p, lr - q, maxOverlap});
  if (overlap < 0 || p < 0 || q < 0) overlap = 0;
  result.Overlap = static_cast<int32_t>(overlap);
  // Relative mode reports the reference index under the sample's first value. E.g. p = 0, q = 10
  // gives Position 10. Otherwise positions simply run 1..overlap, or −1 when there is no overlap.
  if (relativePositions) {
    result.Position = q - p;
    result.PositionLeft = NoZero(static_cast<int64_t>(q) - p);
    result.PositionRight = NoZero(overlap + q - p - 1);
  } else {
    result.Position = 0;
    result.PositionLeft = 1;
    result.PositionRight = overlap == 0 ? -1 : static_cast<int32_t>(overlap);
  }
  // Without an overlap the result holds positions only and nothing is measured.
  if (overlap == 0) return false;
  Measure(sample, reference, p, q, static_cast<int32_t>(overlap), result, Preferences().CrossDate,
          false);
  return true;
}

bool CompareDataSetsAtIndices(PDataSet sample, PDataSet reference, int32_t sampleStart,
                              int32_t referenceStart, int32_t maxOverlap, bool relativePositions,
                              TCrossDateResultValue& result) {
  const TCrossDateOptions& o = Preferences().CrossDate;
  // The sample is never reduced. Only the reference may have the sample taken out, depending on
  // ExtractSampleFromReference.
  TCrossDateSource s = PrepareWith(sample, nullptr, o);
  TCrossDateSource r = PrepareReference(reference, sample, o);
  const bool ok =
      CompareAtIndices(s, r, sampleStart, referenceStart, maxOverlap, relativePositions, result);
  ClearCrossDateSource(s);
  ClearCrossDateSource(r);
  return ok;
}

bool CompareAtDate(const TCrossDateSource& sample, const TCrossDateSource& reference,
                   int32_t position, bool endDateMode, TCrossDateResultValue& result) {
  StartResult(sample, reference, result);
  const int64_t ls = static_cast<int64_t>(sample.Values.size());
  const int64_t lr = static_cast<int64_t>(reference.Values.size());
  // c is the sample's begin date at this position. In end-date mode the position is the end date.
  // E.g. sample begins 1900, 50 values, position 10: c = 1910.
  const int64_t c = endDateMode ? position - (ls - 1)
                                : static_cast<int64_t>(DataSetDateBegin(sample.DataSet)) + position;
  const int64_t r0 = DataSetDateBegin(reference.DataSet);
  const int64_t r1 = r0 + lr - 1;
  // The overlap is the intersection of the sample's dates with the reference's. With the reference
  // at 1850..1949 this gives 1910..1949, overlap 40, p = 0, q = 60.
  const int64_t start = std::max(r0, c);
  const int64_t end = std::min(c + ls - 1, r1);
  const int64_t overlap = end - start + 1;
  const int64_t p = start - c, q = start - r0;
  // Position and date fields are filled even when there is no overlap. Overlap is then reported as
  // 0.
  result.Position = position;
  result.PositionLeft = NoZero(c - r0);
  result.PositionRight = NoZero(c + ls - 1 - r0);
  result.Overlap = static_cast<int32_t>(std::max<int64_t>(overlap, 0));
  result.DateBegin = static_cast<int32_t>(c);
  result.DateEnd = static_cast<int32_t>(c + ls - 1);
  const bool valid = overlap >= 1 && p >= 0 && p < ls && q >= 0 && q < lr;
  if (valid)
    Measure(sample, reference, static_cast<int32_t>(p), static_cast<int32_t>(q),
            static_cast<int32_t>(overlap), result, Preferences().CrossDate, false);
  return valid;
}

int32_t CompareAtShifts(const std::vector<int32_t>& shifts, TCrossDateData& results,
                        PDataSet sample, PDataSet reference, bool append) {
  if (!append) results.clear();
  const TCrossDateOptions& o = Preferences().CrossDate;
  // Both sources are prepared once and reused for every shift. Each shift moves the begin date,
  // and only shifts with an overlap are appended.
  TCrossDateSource s = PrepareWith(sample, nullptr, o);
  TCrossDateSource r = PrepareReference(reference, sample, o);
  int32_t added = 0;
  TCrossDateResultValue res;
  for (int32_t shift : shifts) {
    if (CompareAtDate(s, r, shift, false, res)) {
      results.push_back(res);
      ++added;
    }
  }
  return added;
}

int32_t CompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                            bool append) {
  return CompareAllPositions(results, sample, reference, append, Preferences().CrossDate);
}

int32_t CompareAllPositions(TCrossDateData& results, PDataSet sample, PDataSet reference,
                            bool append, const TCrossDateOptions& o) {
  // The engine choice selects between the fast and the reference implementation for the same
  // inputs.
  if (CrossDateEngine() == cdeFast)
    return FastCompareAllPositions(results, sample, reference, append, o);
  return ReferenceCompareAllPositions(results, sample, reference, append, o);
}

bool cdengine::AllPositionsWindow(int64_t k, int64_t ls, int64_t lr, int64_t r0,
                                  const TCrossDateOptions& o, TPositionWindow& w) {
  // k runs from 0 (sample's last value over the reference's first) to ls+lr−2 (sample's first over
  // the reference's last). E.g. ls = 50, lr = 100, k = 10 gives p = 39, q = 0, overlap 11.
  w.p = std::max<int64_t>(0, ls - 1 - k);
  w.q = std::max<int64_t>(0, k - (ls - 1));
  // Without MinEachOverlap, the left minimum applies to both the sample part and the reference
  // part.
  const int64_t minRight = o.MinEachOverlap ? o.MinRightOverlap : o.MinLeftOverlap;
  if (ls - w.p < o.MinLeftOverlap || lr - w.q < minRight) return false;
  // Dates follow from k. With r0 = 1850 the example begins 1811 and ends 1860 = r0 + k.
  w.dateBegin = r0 - ls + 1 + k;
  w.dateEnd = w.dateBegin + ls - 1;
  if (o.RestrictDateBegin && (w.dateBegin < o.MinDateBegin || w.dateBegin > o.MaxDateBegin))
    return false;
  if (o.RestrictDateEnd && (w.dateEnd < o.MinDateEnd || w.dateEnd > o.MaxDateEnd)) return false;
  w.overlap = std::min(ls - w.p, lr - w.q);
  return true;
}

// The closed-form bounds of k that AllPositionsWindow would accept. E.g. ls = 50, lr = 100, both
// minimums 30 gives k from 29 to 119. Returns false, with kFirst/kLast left at 0 and ls+lr−2, when
// either series is shorter than its minimum.
bool cdengine::AllPositionsRange(int64_t ls, int64_t lr, int64_t r0, const TCrossDateOptions& o,
                                 int64_t& kFirst, int64_t& kLast) {
  // ls - p = min(ls, k + 1) and lr - q = min(lr, lr + ls - 1 - k); DateEnd = r0 + k.
  const int64_t minLeft = o.MinLeftOverlap;
  const int64_t minRight = o.MinEachOverlap ? o.MinRightOverlap : o.MinLeftOverlap;
  kFirst = 0;
  kLast = ls + lr - 2;
  if (ls < minLeft || lr < minRight) return false;
  kFirst = std::max(kFirst, minLeft - 1);
  kLast = std::min(kLast, lr + ls - 1 - minRight);
  if (o.RestrictDateBegin) {
    // Restricting the begin date inverts DateBegin = r0 − ls + 1 + k into bounds on k.
    kFirst = std::max<int64_t>(kFirst, o.MinDateBegin - r0 + ls - 1);
    kLast = std::min<int64_t>(kLast, o.MaxDateBegin - r0 + ls - 1);
  }
  if (o.RestrictDateEnd) {
    kFirst = std::max<int64_t>(kFirst, o.MinDateEnd - r0);
    kLast = std::min<int64_t>(kLast, o.MaxDateEnd - r0);
  }
  return kFirst <= kLast;
}

void cdengine::SetPositionFields(TCrossDateResultValue& res, int64_t k, int64_t ls,
                                 const TPositionWindow& w) {
  res.Position = static_cast<int32_t>(k);
  // PositionLeft is the offset of the sample's first value from the reference's first, and
  // PositionRight that of its last value.
  res.PositionLeft = NoZero(k - ls + 1);
  res.PositionRight = NoZero(k);
  res.Overlap = static_cast<int32_t>(w.overlap);
  res.DateBegin = static_cast<int32_t>(w.dateBegin);
  res.DateEnd = static_cast<int32_t>(w.dateEnd);
}

int32_t cdengine::ReferenceCompareAllPositions(TCrossDateData& results, PDataSet sample,
                                               PDataSet reference, bool append,
                                               const TCrossDateOptions& o) {
  if (!append) results.clear();
  TCrossDateSource s = PrepareWith(sample, nullptr, o);
  TCrossDateSource r = PrepareReference(reference, sample, o);
  const int64_t ls = static_cast<int64_t>(s.Values.size());
  const int64_t lr = static_cast<int64_t>(r.Values.size());
  // Results are already cleared (unless appending) when an empty series ends the work with 0.
  if (ls == 0 || lr == 0) return 0;
  const int64_t r0 = DataSetDateBegin(reference);
  int32_t added = 0;
  TCrossDateResultValue res;
  StartResult(s, r, res);
  // Each position starts from this copy so measures of the previous position never carry over.
  const TCrossDateResultValue blank = res;
  TPositionWindow w;
  for (int64_t k = 0; k < ls + lr - 1; ++k) {
    if (!AllPositionsWindow(k, ls, lr, r0, o, w)) continue;
    res = blank;
    SetPositionFields(res, k, ls, w);
    // Measured with thresholds, so only accepted positions are appended.
    if (Measure(s, r, static_cast<int32_t>(w.p), static_cast<int32_t>(w.q),
                static_cast<int32_t>(w.overlap), res, o, true)) {
      results.push_back(res);
      ++added;
    }
  }
  return added;
}

const std::vector<int32_t>& CheckDateShifts() {
  // A single instance built on first use and returned by reference.
  static const std::vector<int32_t> shifts{-10, -1, 0, 1, 10};
  return shifts;
}

}  // namespace vesk
