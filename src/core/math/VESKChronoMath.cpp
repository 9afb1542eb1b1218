/*
 * Builds chronologies and mean curves from tree-ring data sets. BuildChronology merges the
 * selected samples, and optionally an existing chronology, over the union or intersection of their
 * years. AddSeriesToChrono turns each year's contributions into a count-weighted sum, and
 * BuildChronology divides that sum by the accumulated weight. The result either replaces the
 * chronology in place or is added to a destination stack. RunChronoJob picks that destination and
 * calls BuildChronology once per selected chronology, while BuildMeanCurve averages inputs aligned
 * by calendar year, ring position or pith offset. A process-wide header editor, installed by
 * SetChronoHeaderEditor, may rewrite each finished chronology's header before its key code is
 * read.
 */
#include "math/VESKChronoMath.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "math/MathFunc.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

// A function-local static, so every caller shares one editor; it stays empty, and BuildChronology
// skips it, until SetChronoHeaderEditor assigns one.
TChronoHeaderEditor& header_editor() {
  static TChronoHeaderEditor editor;
  return editor;
}

// Number of runs of years without any contribution.
int32_t count_empty_runs(const std::vector<int64_t>& weights) {
  // A run starts at the first entry when that is empty, and at each empty entry that follows a
  // filled one; for weights {0, 0, 3, 0, 2} runs start at 0 and 3, giving 2.
  int32_t runs = 0;
  for (size_t k = 0; k < weights.size(); ++k)
    if (weights[k] <= 0 && (k == 0 || weights[k - 1] > 0)) ++runs;
  return runs;
}

// Falls back to the set's own KeyCode when it lists no members, so a plain sample names itself in
// the chronology's member list.
std::string member_list(const TDataSet& ds) {
  std::string list = GetHeaderValue(ds.Header, "ChronoMemberKeycodes");
  return list.empty() ? GetHeaderValue(ds.Header, "KeyCode") : list;
}

}  // namespace

void SetChronoHeaderEditor(TChronoHeaderEditor editor) { header_editor() = std::move(editor); }

void AddSeriesToChrono(const TDataSet& member, int32_t rangeBegin, TDataValueArray& acc,
                       std::vector<int64_t>& weights, int32_t signatureMode) {
  // Years of the member before rangeBegin or after the accumulator's end are skipped, so a member
  // only partly inside the range still adds its overlapping years.
  const int64_t length = static_cast<int64_t>(acc.size());
  const int64_t offset = static_cast<int64_t>(HeaderDateBegin(member.Header)) - rangeBegin;
  const bool isChrono = member.DataFormat == dstChrono;
  for (size_t j = 0; j < member.Data.size(); ++j) {
    const int64_t i = offset + static_cast<int64_t>(j);
    if (i < 0 || i >= length) continue;  // still the previous value of the next year
    const TDataValue& v = member.Data[j];
    TDataValue& a = acc[static_cast<size_t>(i)];
    int64_t& n = weights[static_cast<size_t>(i)];
    // On a year's first contribution the value is copied as it is and the weight set to 1, while
    // a.Count already holds the earlier counts, normally 0.
    if (n < 1) {
      a.Value = v.Value;
      a.Earlywood = v.Earlywood;
      a.Latewood = v.Latewood;
      n = 1;
    } else {
      // The stored mean becomes the count-weighted sum on the second contribution.
      const double scale = static_cast<double>(a.Count) / static_cast<double>(n);
      // Worked example: first 100 with Count 2 gives Value 100, weight 1, Count 2; then 130 with
      // Count 1 scales by 2/1 to 200 and adds 130, giving 330, weight 3 and Count 3. Later
      // contributions scale by Count/weight = 1, leaving the sum intact, and BuildChronology
      // finally divides 330 by 3.
      a.Value = Round(static_cast<double>(a.Value) * scale) + v.Value * v.Count;
      a.Earlywood = Round(static_cast<double>(a.Earlywood) * scale) + v.Earlywood * v.Count;
      a.Latewood = Round(static_cast<double>(a.Latewood) * scale) + v.Latewood * v.Count;
      n = static_cast<int64_t>(a.Count) + v.Count;
    }
    // The accumulated texts are trimmed joins already: joining nothing leaves them as they are.
    if (!v.Flags.empty()) a.Flags = JoinTrimmed(a.Flags, v.Flags);
    if (!v.Comment.empty()) a.Comment = JoinTrimmed(a.Comment, v.Comment);
    a.Count += v.Count;
    if (isChrono) {
      a.DecEdgeCount += v.DecEdgeCount;
      a.IncEdgeCount += v.IncEdgeCount;
    } else if (j >= 1) {
      // For plain series the edge counts come from the change to the previous value, so a member's
      // first year never adds an edge.
      int64_t d = v.Value - member.Data[j - 1].Value;
      // A year equal to the previous one counts as an increase in signature mode 0 and as a
      // decrease in mode 2, and in any other mode it adds no edge.
      if (d == 0) d = signatureMode == 0 ? 1 : (signatureMode == 2 ? -1 : 0);
      if (d < 0) ++a.DecEdgeCount;
      if (d > 0) ++a.IncEdgeCount;
    }
  }
}

// The folder is the preferred working directory, else the first sample's folder; a relative result
// is anchored at the process's current directory when getcwd succeeds.
std::string ChronoOutputPath(const std::string& outputFilename, const TDataSet* firstSample) {
  std::string folder = Preferences().General.WorkingDirectory;
  if (folder.empty() && firstSample) folder = extract_file_dir(firstSample->Filename);
  std::string path = ComposePath(outputFilename, folder, "chrono.fh");
  if (path.empty() || path[0] != '/') {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) path = include_trailing_separator(buf) + path;
  }
  return path;
}

bool BuildChronology(const TDataStack& sampleStack, const TIntegerArray& sampleIndices, PDataSet chrono,
                     PDataStack destination, bool inPlace, int32_t headerTemplateIndex) {
  const TChronoOptions& options = Preferences().Chrono;
  std::vector<const TDataSet*> samples;
  for (int32_t idx : sampleIndices)
    if (idx >= 0 && idx < sampleStack.DataSets.Count()) samples.push_back(sampleStack.DataSets[static_cast<size_t>(idx)]);
  if (samples.empty()) return false;

  // Members in range order: the existing chronology first, then the samples.
  std::vector<const TDataSet*> members;
  if (chrono) members.push_back(chrono);
  members.insert(members.end(), samples.begin(), samples.end());

  // Overlap mode 1 intersects the members' spans and any other mode unites them: 1900–1950 with
  // 1920–1980 gives 1920–1950 (31 years) or 1900–1980 (81 years).
  int32_t begin = HeaderDateBegin(members[0]->Header), end = HeaderDateEnd(members[0]->Header);
  for (size_t m = 1; m < members.size(); ++m) {
    int32_t b = HeaderDateBegin(members[m]->Header), e = HeaderDateEnd(members[m]->Header);
    if (options.ChronoOverlapMode == 1) {
      begin = std::max(begin, b);
      end = std::min(end, e);
    } else {
      begin = std::min(begin, b);
      end = std::max(end, e);
    }
  }
  // Computed in 64 bits so that a negative span from disjoint members in intersection mode is
  // caught here instead of being used as a size.
  const int64_t length = static_cast<int64_t>(end) - begin + 1;
  if (length <= 0) {
    UserDialog().Error("Datasets contain no overlapping core.");
    return false;
  }

  // The output starts from a template header: the chronology, or the chosen sample.
  const TDataSet* templateSet = chrono;
  if (!templateSet) {
    // An out-of-range template index falls back to the first sample.
    size_t t = headerTemplateIndex >= 0 && static_cast<size_t>(headerTemplateIndex) < samples.size()
                   ? static_cast<size_t>(headerTemplateIndex) : 0;
    templateSet = samples[t];
  }
  std::unique_ptr<TDataSet> output = MakeDataSet(templateSet);
  const bool replaceChrono = chrono && inPlace;
  if (!replaceChrono) output->Filename = ChronoOutputPath(options.ChronoOutputFilename, samples[0]);

  std::string keycodes;
  int64_t memberCount = 0;
  bool anyDated = false, anyHalf = false;
  for (size_t m = 0; m < members.size(); ++m) {
    keycodes += (m ? "," : "") + member_list(*members[m]);
    // Each member counts as at least one, so samples without a ChronoMemberCount still count once,
    // while a chronology adds all of its own members.
    memberCount += std::max<int64_t>(GetHeaderInt(members[m]->Header, "ChronoMemberCount"), 1);
    anyDated = anyDated || IsDated(members[m]->Header);
    anyHalf = anyHalf || members[m]->DataFormat == dstHalfChrono;
  }
  THeader& h = output->Header;
  SetHeaderValue(h, "ChronoMemberKeycodes", keycodes);
  SetHeaderInt(h, "ChronoMemberCount", memberCount);
  SetHeaderValue(h, "WaldKante", "---");
  SetDated(h, anyDated);
  SetLengthAndDateEnd(h, static_cast<int32_t>(length), end);
  // The output is a half chronology only when some member is one and the preference allows it; its
  // edge counts are cleared below.
  const bool half = anyHalf && options.ChronoHalfToHalf;
  SetDataFormat(output.get(), half ? dstHalfChrono : dstChrono);

  TDataValueArray acc(static_cast<size_t>(length));
  std::vector<int64_t> weights(static_cast<size_t>(length), 0);
  // Samples are accumulated before the existing chronology, in the reverse of the member order
  // used for the header.
  for (const TDataSet* s : samples) AddSeriesToChrono(*s, begin, acc, weights, options.ChronoSignatureMode);
  if (chrono) AddSeriesToChrono(*chrono, begin, acc, weights, options.ChronoSignatureMode);
  for (size_t k = 0; k < acc.size(); ++k) {
    TDataValue& a = acc[k];
    if (weights[k] <= 0) {
      a.Value = a.Earlywood = a.Latewood = 0;
    } else {
      // Only years with a positive weight are divided; years no member reaches are set to zero and
      // are reported as gaps below.
      a.Value /= weights[k];  // integer division, truncating toward zero
      a.Earlywood /= weights[k];
      a.Latewood /= weights[k];
    }
    if (half) a.DecEdgeCount = a.IncEdgeCount = 0;
  }
  output->Data = std::move(acc);

  // The editor runs before the key code is read, so it can set the KeyCode that names the output.
  if (header_editor()) header_editor()(*output);
  std::string key = GetHeaderValue(output->Header, "KeyCode");
  SetKeyCode(output.get(), key.empty() ? "unknown" : key);

  if (int32_t runs = count_empty_runs(weights); runs > 0)
    UserDialog().Warning("Chronology " + output->Keycode + " contains " + std::to_string(runs) +
                         " interval(s) without any values.");

  // In place, the finished fields are moved into the existing chronology and its Table is cleared;
  // output is discarded and no destination is needed.
  if (replaceChrono) {
    chrono->Selected = output->Selected;
    chrono->Changed = output->Changed;
    chrono->Filename = output->Filename;
    chrono->Keycode = output->Keycode;
    chrono->DataFormat = output->DataFormat;
    chrono->Header = std::move(output->Header);
    chrono->Data = std::move(output->Data);
    chrono->Table.clear();
    return true;
  }
  // Without a destination a new chronology cannot be stored, so the build reports failure.
  if (!destination) return false;
  destination->DataSets.Add(std::move(output));
  return true;
}

bool RunChronoJob(const TDataStack& sampleStack, const TIntegerArray& sampleIndices, PDataStack chronoStack,
                  TOperationResult& result, PDataStack destination, bool inPlace, int32_t headerTemplateIndex) {
  if (sampleIndices.empty()) return false;
  TIntegerArray chronoIndices;
  if (chronoStack) {
    SelectedIndices(chronoStack, chronoIndices);
    if (chronoIndices.empty()) {
      UserDialog().Error(chronoStack->Name + " contains no selected data sets.");
      return false;
    }
    // A locked stack cannot be changed, so in-place replacement is refused before any work starts.
    if (inPlace && chronoStack->Locked > 0) {
      UserDialog().Error(chronoStack->Name + " is in use.\nChanging the data stack is not possible.");
      return false;
    }
  }
  // A new chronology needs a home even when "in place" was chosen without a chronology.
  const bool needsStack = !inPlace || !chronoStack;
  // Tries a new result stack first, then the result's existing first stack.
  if (!destination && needsStack) destination = NewResultStack(result.DataStack1);
  if (!destination && needsStack) destination = result.DataStack1.get();

  bool made = false;
  if (chronoStack) {
    // One chronology per selected chronology, each merged with the same samples; the job succeeds
    // if any one is built.
    for (int32_t idx : chronoIndices)
      made |= BuildChronology(sampleStack, sampleIndices, chronoStack->DataSets[static_cast<size_t>(idx)],
                              destination, inPlace, headerTemplateIndex);
  } else {
    made = BuildChronology(sampleStack, sampleIndices, nullptr, destination, inPlace, headerTemplateIndex);
  }
  result.OK = made;
  return made;
}

bool BuildMeanCurve(const std::vector<const TDataSet*>& inputs, TDataSet& output, const TMeanCurveParams& params) {
  if (inputs.empty()) return false;
  // Extreme values are the starting points of the min/max searches, and each is replaced by the
  // first input.
  int32_t minBegin = INT32_MAX, maxEnd = INT32_MIN, maxBegin = INT32_MIN, minEnd = INT32_MAX;
  int32_t minLen = INT32_MAX, maxLen = 0, minP = INT32_MAX, maxPEnd = INT32_MIN;
  bool anyDated = false;
  std::vector<int32_t> pithStart(inputs.size(), 0);
  for (size_t k = 0; k < inputs.size(); ++k) {
    const THeader& h = inputs[k]->Header;
    int32_t len = static_cast<int32_t>(inputs[k]->Data.size());
    int32_t b = HeaderDateBegin(h), e = HeaderDateEnd(h);
    minBegin = std::min(minBegin, b);
    maxEnd = std::max(maxEnd, e);
    maxBegin = std::max(maxBegin, b);
    minEnd = std::min(minEnd, e);
    minLen = std::min(minLen, len);
    maxLen = std::max(maxLen, len);
    int32_t missing = 0;
    // The pith offset is 0 when HeaderPith returns true, and otherwise the missing-ring count it
    // reports.
    int32_t p = HeaderPith(h, missing) ? 0 : missing;
    pithStart[k] = p;
    minP = std::min(minP, p);
    maxPEnd = std::max(maxPEnd, p + len - 1);
    anyDated = anyDated || IsDated(h);
  }

  const std::string key = output.Keycode;
  int64_t s = 0, e = -1;
  bool empty = false;
  // Time mode 0 aligns by calendar year, mode 1 by ring position from 1, and any other mode by
  // offset from the pith; in each, overlap mode 0 unites and 1 intersects.
  switch (params.TimeMode) {
    case 0:
      if (params.OverlapMode == 0) { s = minBegin; e = maxEnd; }
      else if (params.OverlapMode == 1) { s = maxBegin; e = minEnd; }
      else {
        s = params.IntervalBegin;
        e = params.IntervalEnd;
        empty = maxEnd < params.IntervalBegin || params.IntervalEnd < minBegin;
      }
      break;
    case 1:
      if (params.OverlapMode == 0) { s = 1; e = maxLen; }
      else if (params.OverlapMode == 1) { s = 1; e = minLen; }
      else {
        s = params.IntervalBegin;
        e = params.IntervalEnd;
        // With ring positions the interval is empty when it starts after the longest input or ends
        // before position 1.
        empty = maxLen < params.IntervalBegin || params.IntervalEnd <= 0;
      }
      break;
    default:
      // Pith alignment supports only the union of the inputs.
      if (params.OverlapMode != 0) {
        UserDialog().Warning("Only max range is currently supported!");
        return false;
      }
      s = minP;
      e = maxPEnd;
      break;
  }
  if (empty || e < s) {
    UserDialog().Warning("Average of dataset " + key + " contains no overlapping area!");
    return false;
  }

  const size_t length = static_cast<size_t>(e - s + 1);
  std::vector<double> mean(length, 0.0), meanEarly(length, 0.0), meanLate(length, 0.0);
  std::vector<int64_t> n(length, 0);
  TDataValueArray out(length);
  for (size_t k = 0; k < inputs.size(); ++k) {
    const TDataSet& in = *inputs[k];
    const int64_t begin = HeaderDateBegin(in.Header);
    for (size_t j = 0; j < in.Data.size(); ++j) {
      int64_t index;
      if (params.TimeMode == 0) index = begin + static_cast<int64_t>(j) - s;
      else if (params.TimeMode == 1) index = static_cast<int64_t>(j) + 1 - s;
      else index = pithStart[k] + static_cast<int64_t>(j) - s;  // the first ring sits at its pith offset
      if (index < 0 || index >= static_cast<int64_t>(length)) continue;
      const size_t i = static_cast<size_t>(index);
      const TDataValue& v = in.Data[j];
      // A running mean per slot: weight mode 1 weights each value by its Count, and any other mode
      // weights every input equally. For 100 (Count 2) then 130 (Count 1), mode 1 gives (200 +
      // 130) / 3 = 110 and other modes give (100 + 130) / 2 = 115.
      auto average = [&](double& m, int64_t value) {
        if (params.WeightMode == 1) {
          // The divisor is at least 1, so values whose counts are all zero leave a mean of 0
          // instead of dividing by zero.
          double divisor = std::max<double>(static_cast<double>(n[i] + v.Count), 1.0);
          m = (static_cast<double>(value) * v.Count + static_cast<double>(n[i]) * m) / divisor;
        } else {
          m = (static_cast<double>(n[i]) * m + static_cast<double>(value)) / static_cast<double>(n[i] + 1);
        }
      };
      average(mean[i], v.Value);
      average(meanEarly[i], v.Earlywood);
      average(meanLate[i], v.Latewood);
      n[i] += params.WeightMode == 1 ? v.Count : 1;
      out[i].Flags = JoinTrimmed(out[i].Flags, v.Flags);
      out[i].Comment = JoinTrimmed(out[i].Comment, v.Comment);
    }
  }
  for (size_t i = 0; i < length; ++i) {
    out[i].Value = Round(mean[i]);
    out[i].Earlywood = Round(meanEarly[i]);
    out[i].Latewood = Round(meanLate[i]);
    out[i].Count = static_cast<int32_t>(n[i]);
  }
  output.Data = std::move(out);
  SetDataFormat(&output, dstHalfChrono);
  SetHeaderValue(output.Header, "SeriesType", "Mean curve");
  SetLengthAndDateBegin(output.Header, static_cast<int32_t>(length), static_cast<int32_t>(s));
  SetDated(output.Header, params.TimeMode == 0 && anyDated);

  // Slots no input reached keep n at 0; in weight mode 1 so do slots reached only by values with
  // Count 0.
  if (int32_t runs = count_empty_runs(n); runs > 0)
    UserDialog().Warning("Average of dataset " + key + " contains " + std::to_string(runs) +
                         " interval(s) without any data.");
  return true;
}

namespace {

// The first input serves as the header template; the new set is added only when the mean curve
// could be built.
bool mean_into(const std::vector<const TDataSet*>& inputs, PDataStack destination, const TMeanCurveParams& params) {
  if (inputs.empty() || !destination) return false;
  std::unique_ptr<TDataSet> output = MakeDataSet(inputs[0]);
  if (!BuildMeanCurve(inputs, *output, params)) return false;
  destination->DataSets.Add(std::move(output));
  return true;
}

}  // namespace

bool RunMeanCurveOneStack(const std::vector<PDataSet>& sets, PDataStack destination, const TMeanCurveParams& params) {
  return mean_into(std::vector<const TDataSet*>(sets.begin(), sets.end()), destination, params);
}

bool RunMeanCurveTwoStacks(const std::vector<PDataSet>& sets1, const std::vector<PDataSet>& sets2,
                           PDataStack destination, const TMeanCurveParams& params) {
  // Pairs are taken by position, and the extra sets of the longer list are dropped only after the
  // user confirms.
  size_t count = std::min(sets1.size(), sets2.size());
  if (sets1.size() != sets2.size()) {
    TDialogAnswer answer = UserDialog().OkCancel("Number of datasets differs.\nTaking only the first " +
                                                 std::to_string(count) + " selected datsets.");
    if (answer != TDialogAnswer::OK) return false;
  }
  bool any = false;
  // Each pair makes its own mean curve, and the call succeeds if any pair succeeds.
  for (size_t k = 0; k < count; ++k) any |= mean_into({sets1[k], sets2[k]}, destination, params);
  return any;
}

}  // namespace vesk
