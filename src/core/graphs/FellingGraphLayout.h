// Arithmetic of the felling-date graph: which years and which probabilities it shows, and how
// each timber is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "math/FellingDate.h"

namespace vesk {

// How a timber appears in the graph.
enum TFellingCurveKind {
  fckDensity,  // its probability over the years, as a line
  fckWaney,    // felled in its last year: an upright line there
  fckOpen      // no sapwood (or a count the model cannot place): felled in its last year or later
};
TFellingCurveKind FellingCurveKind(const TFellingSeries& series, const TFellingSeriesResult& result);

struct TFellingGraphFrame {
  int64_t FirstYear = 0, LastYear = 1;  // the year axis
  double MaxProbability = 1;            // the probability axis runs from 0 to this
  // The combined probability is a set of certain years (waney edges), drawn as bars to the top,
  // rather than a density.
  bool CombinedCertain = false;
};

// The years from three before the first last ring to a few after the last year that carries a
// visible probability (at least 1/500 of the highest), every interval limit, waney edge and last
// ring included; the probability axis up to the highest probability of a timber or the group
// (with a tenth to spare).
TFellingGraphFrame FellingGraphFrame(const std::vector<TFellingSeries>& series, const TFellingResult& result);

}  // namespace vesk
