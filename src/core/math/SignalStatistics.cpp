// Signal statistics and series quality control of a site collection.
//
// Cost: the pairwise statistics walk each pair's common years once. In running windows the
// Pearson sums of a pair are kept as prefix sums at the window boundaries, so every window of
// a pair costs O(1) after that walk; Spearman ranks each pair within each window from the
// series' value order in that window, without sorting per pair. The masters of the
// leave-one-out comparisons come from one sorted list per year with each member taken out of
// it, so they cost O(k log k) per year of k members instead of O(k²).
#include "math/SignalStatistics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "base/Progress.h"
#include "base/Text.h"
#include "math/Distributions.h"

namespace vesk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A series prepared for the pairwise statistics: values relative to its own mean (zeros and
// gaps NaN) and the rows of its first and last value.
struct TPrepared {
  int32_t First = 0;   // row of Values[0]
  int32_t Begin = 0;   // first row with a value
  int32_t End = -1;    // last row with a value
  int32_t Tree = 0;
  std::vector<double> Values;

  bool Has(int32_t row) const {
    const int32_t k = row - First;
    return k >= 0 && k < static_cast<int32_t>(Values.size()) && !std::isnan(Values[static_cast<size_t>(k)]);
  }
  double At(int32_t row) const { return Values[static_cast<size_t>(row - First)]; }
};

std::vector<TPrepared> Prepare(const TSite& site) {
  std::vector<TPrepared> out;
  out.reserve(site.Series.size());
  for (const auto& s : site.Series) {
    TPrepared p;
    p.First = s.First;
    p.Tree = s.Tree;
    p.Values = s.Values;
    double sum = 0;
    int32_t count = 0;
    for (size_t k = 0; k < p.Values.size(); ++k) {
      double& v = p.Values[k];
      const int32_t row = s.First + static_cast<int32_t>(k);
      if (v == 0 || !std::isfinite(v) || row < 0 || row >= site.Years) {  // zero rings count as missing
        v = kNaN;
        continue;
      }
      if (count == 0) p.Begin = row;
      p.End = row;
      sum += v;
      ++count;
    }
    if (count > 0) {
      const double mean = sum / count;
      for (double& v : p.Values)
        if (!std::isnan(v)) v -= mean;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The sums of a Pearson correlation.
struct TSums {
  double N = 0, X = 0, Y = 0, XX = 0, YY = 0, XY = 0;
  void Add(double x, double y) {
    N += 1;
    X += x;
    Y += y;
    XX += x * x;
    YY += y * y;
    XY += x * y;
  }
  TSums operator-(const TSums& o) const { return {N - o.N, X - o.X, Y - o.Y, XX - o.XX, YY - o.YY, XY - o.XY}; }
  double Correlation() const {
    if (N < 2) return kNaN;
    const double vx = XX - X * X / N, vy = YY - Y * Y / N;
    // A constant side has no correlation; rounding may leave a tiny variance instead of 0.
    if (!(vx > XX * 1e-12) || !(vy > YY * 1e-12)) return kNaN;
    return (XY - X * Y / N) / std::sqrt(vx * vy);
  }
};

// Average ranks (1-based, ties averaged) of the given rows, already in value order.
void RankInOrder(const std::vector<int32_t>& rows, const TPrepared& s, int32_t rowBase, std::vector<double>& rank) {
  size_t a = 0;
  while (a < rows.size()) {
    size_t b = a + 1;
    const double v = s.At(rows[a]);
    while (b < rows.size() && s.At(rows[b]) == v) ++b;
    const double r = (static_cast<double>(a + 1) + static_cast<double>(b)) / 2;
    for (size_t k = a; k < b; ++k) rank[static_cast<size_t>(rows[k] - rowBase)] = r;
    a = b;
  }
}

// Tells the progress window at the start and then every fifth of a second how far the pairs
// are, and whether the user wants to go on.
class TPairProgress {
 public:
  explicit TPairProgress(size_t series) : series_(series), next_(std::chrono::steady_clock::now()) {}
  bool Continue(size_t i) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return true;
    next_ = now + kEvery;
    return Progress().ChangeStatus(sformat("Correlations of series %zu of %zu", i + 1, series_));
  }

 private:
  static constexpr std::chrono::milliseconds kEvery{200};
  size_t series_;
  std::chrono::steady_clock::time_point next_;
};

struct TWindowAccumulator {
  double RsumBt = 0;
  int32_t NBt = 0;
  std::vector<double> RsumWt;   // per tree
  std::vector<int32_t> NWt;     // per tree
  std::vector<char> Good;       // per tree: part of a between-tree correlation
};

}  // namespace

std::vector<int32_t> TreesByNamePrefix(const std::vector<std::string>& names, int32_t characters) {
  std::vector<int32_t> trees(names.size());
  std::map<std::string, int32_t> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    if (characters <= 0) {
      trees[i] = static_cast<int32_t>(i);
      continue;
    }
    const std::string key = names[i].substr(0, static_cast<size_t>(characters));
    auto [it, inserted] = seen.emplace(key, static_cast<int32_t>(seen.size()));
    trees[i] = it->second;
  }
  return trees;
}

namespace {

// Trees with a value in each row, and the values of each row.
void RowCounts(const std::vector<TPrepared>& prepared, int32_t years, std::vector<int32_t>& treesPerRow,
               std::vector<int32_t>& valuesPerRow) {
  treesPerRow.assign(static_cast<size_t>(years), 0);
  valuesPerRow.assign(static_cast<size_t>(years), 0);
  int32_t trees = 0;
  for (const auto& p : prepared) trees = std::max(trees, p.Tree + 1);
  // Last row counted per tree, so that a tree with several cores counts once per row.
  std::vector<std::vector<int32_t>> rowsOfTree(static_cast<size_t>(trees));
  std::vector<int32_t> lastTreeOfRow(static_cast<size_t>(years), -1);
  std::vector<std::vector<size_t>> seriesOfTree(static_cast<size_t>(trees));
  for (size_t i = 0; i < prepared.size(); ++i) seriesOfTree[static_cast<size_t>(prepared[i].Tree)].push_back(i);
  for (int32_t t = 0; t < trees; ++t)
    for (size_t i : seriesOfTree[static_cast<size_t>(t)]) {
      const auto& p = prepared[i];
      for (int32_t row = p.Begin; row <= p.End; ++row) {
        if (!p.Has(row)) continue;
        ++valuesPerRow[static_cast<size_t>(row)];
        if (lastTreeOfRow[static_cast<size_t>(row)] != t) {
          lastTreeOfRow[static_cast<size_t>(row)] = t;
          ++treesPerRow[static_cast<size_t>(row)];
        }
      }
    }
}

int32_t FirstRowOfWindows(const std::vector<int32_t>& treesPerRow, const std::vector<int32_t>& valuesPerRow,
                          int32_t windowLength, int32_t windowOverlap, int32_t minOverlap) {
  const int32_t years = static_cast<int32_t>(treesPerRow.size());
  const int32_t advance = windowLength - windowOverlap;
  if (windowLength > years || advance < 1) return -1;
  int32_t firstGood = -1;
  for (int32_t row = 0; row < years && firstGood < 0; ++row)
    if (treesPerRow[static_cast<size_t>(row)] > 1) firstGood = row;
  if (firstGood < 0) return -1;
  // Offsets from the first year with two trees, less the part of a window that may lie before
  // it, over one advance; the one whose windows hold the most values wins, the later on a tie.
  const int32_t minOffset = std::max(0, firstGood - (windowLength - minOverlap));
  const int32_t maxOffset = std::min(minOffset + advance - 1, years - windowLength);
  if (maxOffset < minOffset) return std::max(0, years - windowLength);
  std::vector<int64_t> goodValues(static_cast<size_t>(years) + 1, 0);  // prefix sums over rows with two trees
  for (int32_t row = 0; row < years; ++row)
    goodValues[static_cast<size_t>(row) + 1] =
        goodValues[static_cast<size_t>(row)] +
        (treesPerRow[static_cast<size_t>(row)] > 1 ? valuesPerRow[static_cast<size_t>(row)] : 0);
  int32_t best = minOffset;
  int64_t bestValues = -1;
  for (int32_t offset = minOffset; offset <= maxOffset; ++offset) {
    const int32_t windowsMinusOne = (years - offset - windowLength) / advance;
    const int32_t endRow = offset + windowLength + windowsMinusOne * advance;  // one past the last row
    const int64_t values = goodValues[static_cast<size_t>(endRow)] - goodValues[static_cast<size_t>(offset)];
    if (values >= bestValues) {
      bestValues = values;
      best = offset;
    }
  }
  return best;
}

}  // namespace

int32_t RunningWindowFirstRow(const TSite& site, int32_t windowLength, int32_t windowOverlap, int32_t minOverlap) {
  std::vector<int32_t> treesPerRow, valuesPerRow;
  RowCounts(Prepare(site), site.Years, treesPerRow, valuesPerRow);
  return FirstRowOfWindows(treesPerRow, valuesPerRow, windowLength, windowOverlap, minOverlap);
}

bool SignalStatistics(const TSite& site, const TSignalOptions& options, std::vector<TSignalStatistics>& out,
                      std::string& error) {
  out.clear();
  const int32_t years = site.Years;
  const int32_t minOverlap = std::max(options.MinOverlap, 2);
  const bool running = options.WindowLength > 0;
  if (running) {
    if (options.WindowLength < 3) {
      error = "The window must be at least 3 years long.";
      return false;
    }
    if (options.WindowOverlap < 0 || options.WindowOverlap >= options.WindowLength) {
      error = sformat("The overlap of the windows must be between 0 and %d years.", options.WindowLength - 1);
      return false;
    }
    if (options.WindowLength < minOverlap) {
      error = sformat("A window of %d years is shorter than the minimum overlap of %d years.", options.WindowLength,
                      minOverlap);
      return false;
    }
    if (options.WindowLength > years) {
      error = sformat("A window of %d years is longer than the %d years of the series.", options.WindowLength, years);
      return false;
    }
  }
  const std::vector<TPrepared> prepared = Prepare(site);
  int32_t trees = 0;
  for (const auto& p : prepared) trees = std::max(trees, p.Tree + 1);
  if (trees < 2) {
    error = "The signal statistics need series of at least two trees.";
    return false;
  }
  std::vector<int32_t> treesPerRow, valuesPerRow;
  RowCounts(prepared, years, treesPerRow, valuesPerRow);
  const int32_t goodRows =
      static_cast<int32_t>(std::count_if(treesPerRow.begin(), treesPerRow.end(), [](int32_t t) { return t > 1; }));
  if (goodRows < minOverlap) {
    error = sformat("Only %d years have values of two or more trees; the correlations need at least %d.", goodRows,
                    minOverlap);
    return false;
  }

  // The windows: first rows and one common length.
  std::vector<int32_t> starts;
  const int32_t length = running ? options.WindowLength : years;
  if (running) {
    const int32_t advance = options.WindowLength - options.WindowOverlap;
    const int32_t first =
        FirstRowOfWindows(treesPerRow, valuesPerRow, options.WindowLength, options.WindowOverlap, minOverlap);
    for (int32_t s = std::max(first, 0); s + length <= years; s += advance) starts.push_back(s);
  } else {
    starts.push_back(0);
  }
  const size_t windows = starts.size();
  std::vector<TWindowAccumulator> acc(windows);
  for (auto& a : acc) {
    a.RsumWt.assign(static_cast<size_t>(trees), 0);
    a.NWt.assign(static_cast<size_t>(trees), 0);
    a.Good.assign(static_cast<size_t>(trees), 0);
  }
  auto addCorrelation = [&](size_t w, int32_t treeA, int32_t treeB, double r) {
    if (std::isnan(r)) return;
    TWindowAccumulator& a = acc[w];
    if (treeA == treeB) {
      a.RsumWt[static_cast<size_t>(treeA)] += r;
      ++a.NWt[static_cast<size_t>(treeA)];
    } else {
      a.RsumBt += r;
      ++a.NBt;
      a.Good[static_cast<size_t>(treeA)] = a.Good[static_cast<size_t>(treeB)] = 1;
    }
  };
  // Windows a span of rows overlaps by at least minOverlap rows.
  auto windowRange = [&](int32_t lo, int32_t hi, size_t& w0, size_t& w1) {
    w0 = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), lo + minOverlap - length) - starts.begin());
    w1 = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), hi - minOverlap + 1) - starts.begin());
  };

  const size_t n = prepared.size();
  TPairProgress progress(n);
  auto stopped = [&] {
    error.clear();  // the user stopped it: nothing to report
    out.clear();
    return false;
  };
  if (options.Method == cmPearson) {
    // Prefix sums of each pair at every window boundary.
    std::vector<int32_t> bounds;
    for (int32_t s : starts) {
      bounds.push_back(s);
      bounds.push_back(s + length);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<size_t> startBound(windows), endBound(windows);
    for (size_t w = 0; w < windows; ++w) {
      startBound[w] = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), starts[w]) - bounds.begin());
      endBound[w] =
          static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), starts[w] + length) - bounds.begin());
    }
    std::vector<TSums> prefix(bounds.size());
    for (size_t i = 0; i + 1 < n; ++i) {
      if (!progress.Continue(i)) return stopped();
      const TPrepared& a = prepared[i];
      if (a.End < a.Begin) continue;
      for (size_t j = i + 1; j < n; ++j) {
        const TPrepared& b = prepared[j];
        const int32_t lo = std::max(a.Begin, b.Begin), hi = std::min(a.End, b.End);
        if (hi - lo + 1 < minOverlap) continue;
        size_t w0, w1;
        windowRange(lo, hi, w0, w1);
        if (w0 >= w1) continue;
        // Walk the rows the chosen windows cover, recording the sums at each boundary.
        const int32_t from = std::max(lo, starts[w0]), to = std::min(hi, starts[w1 - 1] + length - 1);
        size_t k = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), from) - bounds.begin());
        for (size_t z = 0; z < k; ++z) prefix[z] = TSums{};
        TSums sums;
        const double* av = a.Values.data() - a.First;
        const double* bv = b.Values.data() - b.First;
        for (int32_t row = from; row <= to; ++row) {
          while (k < bounds.size() && bounds[k] == row) prefix[k++] = sums;
          const double x = av[row], y = bv[row];
          if (!std::isnan(x) && !std::isnan(y)) sums.Add(x, y);
        }
        while (k < bounds.size()) prefix[k++] = sums;
        for (size_t w = w0; w < w1; ++w) {
          const TSums s = prefix[endBound[w]] - prefix[startBound[w]];
          if (s.N >= minOverlap) addCorrelation(w, a.Tree, b.Tree, s.Correlation());
        }
      }
    }
  } else {
    // Per window and series: the rows with values in value order.
    std::vector<std::vector<std::vector<int32_t>>> order(windows, std::vector<std::vector<int32_t>>(n));
    for (size_t w = 0; w < windows; ++w)
      for (size_t i = 0; i < n; ++i) {
        const TPrepared& p = prepared[i];
        auto& rows = order[w][i];
        for (int32_t row = std::max(p.Begin, starts[w]); row <= std::min(p.End, starts[w] + length - 1); ++row)
          if (p.Has(row)) rows.push_back(row);
        std::stable_sort(rows.begin(), rows.end(), [&p](int32_t x, int32_t y) { return p.At(x) < p.At(y); });
      }
    // Without ties the ranks of a series in a span of years without gaps are the places of its
    // rows in the value order, and rho = 1 - 6 sum d² / (m³ - m) needs only whole numbers.
    auto tied = [&prepared](const std::vector<int32_t>& sorted, size_t i) {
      for (size_t k = 1; k < sorted.size(); ++k)
        if (prepared[i].At(sorted[k]) == prepared[i].At(sorted[k - 1])) return true;
      return false;
    };
    auto rho = [](int64_t sumSquares, int32_t m) {
      const double dm = m;
      return 1 - 6.0 * static_cast<double>(sumSquares) / (dm * dm * dm - dm);
    };
    std::vector<char> plain(n, 0);  // the whole period: no gaps and no ties in the series
    if (!running)
      for (size_t i = 0; i < n; ++i) {
        const TPrepared& p = prepared[i];
        plain[i] = p.End >= p.Begin && static_cast<int32_t>(order[0][i].size()) == p.End - p.Begin + 1 &&
                   !tied(order[0][i], i);
      }
    // Running windows: the ranks within each window of the series complete in it.
    std::vector<std::vector<std::vector<int16_t>>> windowRanks(windows, std::vector<std::vector<int16_t>>(n));
    if (running && length <= 32767)
      for (size_t w = 0; w < windows; ++w)
        for (size_t i = 0; i < n; ++i) {
          const auto& rows = order[w][i];
          if (static_cast<int32_t>(rows.size()) != length || tied(rows, i)) continue;
          auto& ranks = windowRanks[w][i];
          ranks.resize(static_cast<size_t>(length));
          for (size_t k = 0; k < rows.size(); ++k) ranks[static_cast<size_t>(rows[k] - starts[w])] = static_cast<int16_t>(k);
        }
    std::vector<double> rankA(static_cast<size_t>(length)), rankB(static_cast<size_t>(length));
    std::vector<int32_t> placeA(static_cast<size_t>(length) + 1), placeB(static_cast<size_t>(length) + 1);
    std::vector<int32_t> rowsA, rowsB;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (!progress.Continue(i)) return stopped();
      const TPrepared& a = prepared[i];
      if (a.End < a.Begin) continue;
      for (size_t j = i + 1; j < n; ++j) {
        const TPrepared& b = prepared[j];
        const int32_t lo = std::max(a.Begin, b.Begin), hi = std::min(a.End, b.End);
        if (hi - lo + 1 < minOverlap) continue;
        size_t w0, w1;
        windowRange(lo, hi, w0, w1);
        if (!running && plain[i] && plain[j]) {
          // Places of each series' rows of the common span in its value order (rows outside
          // the span go to a spare slot, without branches).
          const int32_t m = hi - lo + 1;
          auto places = [lo, m](const std::vector<int32_t>& sorted, std::vector<int32_t>& place) {
            int32_t k = 0;
            for (int32_t row : sorted) {
              const uint32_t offset = static_cast<uint32_t>(row - lo);
              const bool inside = offset < static_cast<uint32_t>(m);
              place[inside ? offset : static_cast<uint32_t>(m)] = k;
              k += inside;
            }
          };
          places(order[0][i], placeA);
          places(order[0][j], placeB);
          int64_t sum = 0;
          for (int32_t k = 0; k < m; ++k) {
            const int64_t d = placeA[static_cast<size_t>(k)] - placeB[static_cast<size_t>(k)];
            sum += d * d;
          }
          addCorrelation(0, a.Tree, b.Tree, rho(sum, m));
          continue;
        }
        for (size_t w = w0; w < w1; ++w) {
          const auto& ra = windowRanks[w][i];
          const auto& rb = windowRanks[w][j];
          if (!ra.empty() && !rb.empty()) {
            int64_t sum = 0;
            for (size_t k = 0; k < ra.size(); ++k) {
              const int32_t d = ra[k] - rb[k];
              sum += d * d;
            }
            addCorrelation(w, a.Tree, b.Tree, rho(sum, length));
            continue;
          }
          rowsA.clear();
          rowsB.clear();
          for (int32_t row : order[w][i])
            if (b.Has(row)) rowsA.push_back(row);
          if (static_cast<int32_t>(rowsA.size()) < minOverlap) continue;
          for (int32_t row : order[w][j])
            if (a.Has(row)) rowsB.push_back(row);
          RankInOrder(rowsA, a, starts[w], rankA);
          RankInOrder(rowsB, b, starts[w], rankB);
          TSums s;  // ranks are halves: these sums are exact
          for (int32_t row : rowsA) {
            const size_t k = static_cast<size_t>(row - starts[w]);
            s.Add(rankA[k], rankB[k]);
          }
          addCorrelation(w, a.Tree, b.Tree, s.Correlation());
        }
      }
    }
  }

  // Series per tree over the whole site: a tree of one series needs no within-tree correlation.
  std::vector<int32_t> seriesOfTree(static_cast<size_t>(trees), 0);
  for (const auto& p : prepared) ++seriesOfTree[static_cast<size_t>(p.Tree)];

  for (size_t w = 0; w < windows; ++w) {
    const TWindowAccumulator& a = acc[w];
    TSignalStatistics st;
    const int32_t s = starts[w], e = s + length - 1;
    st.StartYear = site.FirstYear + s;
    st.EndYear = site.FirstYear + e;
    st.MidYear = static_cast<int32_t>(std::floor((static_cast<double>(st.StartYear) + st.EndYear) / 2));
    std::vector<char> treePresent(static_cast<size_t>(trees), 0);
    for (const auto& p : prepared) {
      bool any = false;
      for (int32_t row = std::max(p.Begin, s); row <= std::min(p.End, e) && !any; ++row) any = p.Has(row);
      if (!any) continue;
      ++st.NCores;
      treePresent[static_cast<size_t>(p.Tree)] = 1;
    }
    st.NTrees = static_cast<int32_t>(std::count(treePresent.begin(), treePresent.end(), 1));
    double rsumWt = 0;
    std::vector<double> coresPerTree;  // of the trees with a between-tree correlation
    for (int32_t t = 0; t < trees; ++t) {
      if (!a.Good[static_cast<size_t>(t)]) continue;
      ++st.N;
      const int32_t nwt = a.NWt[static_cast<size_t>(t)];
      rsumWt += a.RsumWt[static_cast<size_t>(t)];
      st.NWt += nwt;
      // Cores of the tree from its number of within-tree correlations: n = c (c - 1) / 2.
      if (seriesOfTree[static_cast<size_t>(t)] == 1 || nwt == 0)
        coresPerTree.push_back(1);
      else
        coresPerTree.push_back(0.5 + std::sqrt(0.25 + 2.0 * nwt));
    }
    st.NBt = a.NBt;
    st.NTot = st.NWt + st.NBt;
    st.RbarTot = st.NTot > 0 ? (rsumWt + a.RsumBt) / st.NTot : kNaN;
    st.RbarWt = st.NWt > 0 ? rsumWt / st.NWt : kNaN;
    st.RbarBt = st.NBt > 0 ? a.RsumBt / st.NBt : kNaN;
    if (st.NWt == 0) {
      st.CEff = st.NBt > 0 ? 1 : 0;
      st.RbarEff = st.RbarBt;
    } else {
      bool allEqual = true;
      for (double c : coresPerTree) allEqual = allEqual && c == coresPerTree.front();
      if (allEqual) {
        st.CEff = coresPerTree.front();
        st.RbarEff = st.RbarBt / (st.RbarWt + (1 - st.RbarWt) / st.CEff);
      } else {
        double reciprocal = 0;
        for (double c : coresPerTree) reciprocal += 1 / c;
        reciprocal /= static_cast<double>(coresPerTree.size());
        st.CEff = 1 / reciprocal;
        st.RbarEff = st.RbarBt / (st.RbarWt + (1 - st.RbarWt) * reciprocal);
      }
    }
    const double nTrees = st.N;
    st.Eps = nTrees * st.RbarEff / ((nTrees - 1) * st.RbarEff + 1);
    st.Snr = nTrees * st.RbarEff / (1 - st.RbarEff);
    out.push_back(st);
  }
  return true;
}

double Correlation(const std::vector<double>& x, const std::vector<double>& y, TCorrelationMethod method,
                   int32_t* pairs) {
  const size_t n = std::min(x.size(), y.size());
  TCorrelationTest t = CorrelationTest(x.data(), y.data(), static_cast<int32_t>(n), method);
  if (pairs) *pairs = t.N;
  return t.R;
}

namespace {

// Average ranks of a complete vector; sets ties when two values are equal.
std::vector<double> Ranks(const std::vector<double>& v, bool& ties) {
  std::vector<size_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&v](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> rank(v.size());
  size_t a = 0;
  while (a < idx.size()) {
    size_t b = a + 1;
    while (b < idx.size() && v[idx[b]] == v[idx[a]]) ++b;
    if (b - a > 1) ties = true;
    const double r = (static_cast<double>(a + 1) + static_cast<double>(b)) / 2;
    for (size_t k = a; k < b; ++k) rank[idx[k]] = r;
    a = b;
  }
  return rank;
}

double PearsonTwoPass(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  if (n < 2) return kNaN;
  double mx = 0, my = 0;
  for (size_t k = 0; k < n; ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double dx = x[k] - mx, dy = y[k] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  if (sxx == 0 || syy == 0) return kNaN;
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace

TCorrelationTest CorrelationTest(const double* x, const double* y, int32_t n, TCorrelationMethod method) {
  std::vector<double> a, b;
  a.reserve(static_cast<size_t>(std::max(n, 0)));
  b.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t k = 0; k < n; ++k)
    if (!std::isnan(x[k]) && !std::isnan(y[k])) {
      a.push_back(x[k]);
      b.push_back(y[k]);
    }
  TCorrelationTest t;
  t.N = static_cast<int32_t>(a.size());
  if (method == cmSpearman) {
    bool ties = false;
    t.R = PearsonTwoPass(Ranks(a, ties), Ranks(b, ties));
    t.P = SpearmanPValueGreater(t.R, t.N, ties);
  } else {
    t.R = PearsonTwoPass(a, b);
    t.P = PearsonPValueGreater(t.R, t.N);
  }
  return t;
}

namespace {

// Biweight means of the sorted values v with each one taken out in turn. The median of the
// others takes at most three values, the median deviation from it at most three more for
// each, so the weighted sums are made once per pair and the taken-out member subtracted.
class TLeaveOneOut {
 public:
  explicit TLeaveOneOut(const std::vector<double>& sorted) : v_(sorted) {}

  double Without(size_t p) {
    const size_t k = v_.size();
    if (k <= 1) return kNaN;
    const double m = MedianWithout(v_, p);
    TDeviations& d = DeviationsFrom(m);
    const double s = MedianWithout(d.Sorted, d.Position[p]);
    const TWeighted& w = Weighted(m, s);
    const double wp = Weight(v_[p], m, s);
    return (w.Wx - wp * v_[p]) / (w.W - wp);
  }

  // The biweight mean of all values.
  double All() {
    if (v_.empty()) return kNaN;
    const double m = Median(v_);
    std::vector<double> dev(v_.size());
    for (size_t i = 0; i < v_.size(); ++i) dev[i] = std::fabs(v_[i] - m);
    std::sort(dev.begin(), dev.end());
    const TWeighted& w = Weighted(m, Median(dev));
    return w.Wx / w.W;
  }

 private:
  struct TDeviations {
    double M;
    std::vector<double> Sorted;
    std::vector<size_t> Position;  // of each value's deviation in Sorted
  };
  struct TWeighted {
    double M, S, Wx, W;
  };

  static double Median(const std::vector<double>& s) {
    const size_t k = s.size();
    return k % 2 ? s[k / 2] : (s[k / 2 - 1] + s[k / 2]) / 2;
  }
  // Median of the sorted list without its element at position p.
  static double MedianWithout(const std::vector<double>& s, size_t p) {
    const size_t m = s.size() - 1;
    auto at = [&](size_t r) { return s[r < p ? r : r + 1]; };
    return m % 2 ? at(m / 2) : (at(m / 2 - 1) + at(m / 2)) / 2;
  }
  static double Weight(double x, double m, double s) {
    const double u = (x - m) / (9 * s + 1e-6);
    if (u < -1 || u > 1) return 0;
    const double a = 1 - u * u;
    return a * a;
  }
  TDeviations& DeviationsFrom(double m) {
    for (auto& d : deviations_)
      if (d.M == m) return d;
    TDeviations d;
    d.M = m;
    const size_t k = v_.size();
    std::vector<size_t> idx(k);
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::vector<double> dev(k);
    for (size_t i = 0; i < k; ++i) dev[i] = std::fabs(v_[i] - m);
    std::sort(idx.begin(), idx.end(), [&dev](size_t a, size_t b) { return dev[a] < dev[b]; });
    d.Sorted.resize(k);
    d.Position.resize(k);
    for (size_t r = 0; r < k; ++r) {
      d.Sorted[r] = dev[idx[r]];
      d.Position[idx[r]] = r;
    }
    deviations_.push_back(std::move(d));
    return deviations_.back();
  }
  const TWeighted& Weighted(double m, double s) {
    for (const auto& w : weighted_)
      if (w.M == m && w.S == s) return w;
    TWeighted w{m, s, 0, 0};
    for (double x : v_) {
      const double wt = Weight(x, m, s);
      w.Wx += wt * x;
      w.W += wt;
    }
    weighted_.push_back(w);
    return weighted_.back();
  }

  const std::vector<double>& v_;
  std::vector<TDeviations> deviations_;
  std::vector<TWeighted> weighted_;
};

}  // namespace

std::vector<std::vector<double>> LeaveOneOutBiweightMeans(const TSite& site, const std::vector<bool>& member) {
  const size_t n = site.Series.size();
  std::vector<std::vector<double>> out(n);
  for (size_t i = 0; i < n; ++i) out[i].assign(site.Series[i].Values.size(), kNaN);
  // Series by first row, so each row looks only at the series that have begun.
  std::vector<size_t> byFirst(n);
  std::iota(byFirst.begin(), byFirst.end(), size_t{0});
  std::sort(byFirst.begin(), byFirst.end(),
            [&site](size_t a, size_t b) { return site.Series[a].First < site.Series[b].First; });
  std::vector<size_t> active;
  size_t next = 0;
  std::vector<std::pair<double, size_t>> members;
  std::vector<size_t> others;
  std::vector<double> sorted;
  for (int32_t row = 0; row < site.Years; ++row) {
    while (next < n && site.Series[byFirst[next]].First <= row) active.push_back(byFirst[next++]);
    members.clear();
    others.clear();
    size_t keep = 0;
    for (size_t i : active) {
      const TSiteSeries& s = site.Series[i];
      const int32_t k = row - s.First;
      if (k >= static_cast<int32_t>(s.Values.size())) continue;  // ended: drop from the active list
      active[keep++] = i;
      const double v = s.Values[static_cast<size_t>(k)];
      if (std::isnan(v)) continue;
      if (member[i])
        members.push_back({v, i});
      else
        others.push_back(i);
    }
    active.resize(keep);
    if (members.empty()) continue;
    std::sort(members.begin(), members.end());
    sorted.resize(members.size());
    for (size_t r = 0; r < members.size(); ++r) sorted[r] = members[r].first;
    TLeaveOneOut loo(sorted);
    for (size_t r = 0; r < members.size(); ++r) {
      const size_t i = members[r].second;
      out[i][static_cast<size_t>(row - site.Series[i].First)] = loo.Without(r);
    }
    if (!others.empty()) {
      const double all = loo.All();
      for (size_t i : others) out[i][static_cast<size_t>(row - site.Series[i].First)] = all;
    }
  }
  return out;
}

TSite NormalizedPrewhitened(const TSite& site, const TPrewhitening& prewhiten, std::vector<bool>& member) {
  TSite out = site;
  member.assign(site.Series.size(), false);
  for (size_t i = 0; i < out.Series.size(); ++i) {
    auto& values = out.Series[i].Values;
    double sum = 0;
    int32_t count = 0;
    for (double v : values)
      if (std::isfinite(v)) {
        sum += v;
        ++count;
      }
    member[i] = count > 3;
    if (count == 0 || sum == 0) {
      std::fill(values.begin(), values.end(), kNaN);
      member[i] = false;
      continue;
    }
    const double mean = sum / count;
    for (double& v : values) v = std::isfinite(v) ? v / mean : kNaN;
    if (prewhiten && member[i]) values = prewhiten(values);
  }
  return out;
}

std::vector<TCorrelationTest> SeriesIntercorrelation(const TSite& prewhitened, const std::vector<bool>& member,
                                                     TCorrelationMethod method) {
  const auto masters = LeaveOneOutBiweightMeans(prewhitened, member);
  std::vector<TCorrelationTest> out;
  out.reserve(prewhitened.Series.size());
  for (size_t i = 0; i < prewhitened.Series.size(); ++i) {
    const auto& v = prewhitened.Series[i].Values;
    out.push_back(CorrelationTest(v.data(), masters[i].data(), static_cast<int32_t>(v.size()), method));
  }
  return out;
}

std::vector<TSegment> CorrelationSegments(int32_t firstYear, int32_t lastYear, int32_t segmentLength,
                                          int32_t binFloor) {
  std::vector<TSegment> out;
  if (segmentLength < 2) return out;
  const int32_t lag = segmentLength / 2;
  int32_t first = firstYear;
  if (binFloor > 0) {
    // The first multiple of binFloor at or after the first year (also before year 0).
    const int32_t q = firstYear / binFloor - (firstYear % binFloor != 0 && firstYear < 0 ? 1 : 0);
    first = q * binFloor;
    if (first < firstYear) first += binFloor;
  }
  for (int32_t s = first; s <= lastYear - segmentLength + 1; s += lag) out.push_back({s, s + segmentLength - 1});
  return out;
}

TSegmentCorrelation SegmentCorrelation(const TSite& prewhitened, const std::vector<bool>& member,
                                       TCorrelationMethod method, int32_t segmentLength, int32_t binFloor,
                                       double criticalP) {
  TSegmentCorrelation out;
  out.Segments = CorrelationSegments(prewhitened.FirstYear, prewhitened.FirstYear + prewhitened.Years - 1,
                                     segmentLength, binFloor);
  const auto masters = LeaveOneOutBiweightMeans(prewhitened, member);
  const size_t n = prewhitened.Series.size(), segments = out.Segments.size();
  out.R.assign(n, std::vector<double>(segments, kNaN));
  out.P.assign(n, std::vector<double>(segments, kNaN));
  out.Flagged.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TSiteSeries& s = prewhitened.Series[i];
    const auto& v = s.Values;
    const auto& m = masters[i];
    const int32_t size = static_cast<int32_t>(v.size());
    for (size_t g = 0; g < segments; ++g) {
      const int32_t k0 = out.Segments[g].First - prewhitened.FirstYear - s.First;
      const int32_t k1 = k0 + segmentLength - 1;
      if (k0 < 0 || k1 >= size) continue;
      bool complete = true;
      for (int32_t k = k0; k <= k1 && complete; ++k)
        complete = !std::isnan(v[static_cast<size_t>(k)]) && !std::isnan(m[static_cast<size_t>(k)]);
      if (!complete) continue;
      const TCorrelationTest t =
          CorrelationTest(v.data() + k0, m.data() + k0, segmentLength, method);
      out.R[i][g] = t.R;
      out.P[i][g] = t.P;
      if (t.P > criticalP) out.Flagged[i].push_back(static_cast<int32_t>(g));
    }
    out.Overall.push_back(CorrelationTest(v.data(), m.data(), size, method));
  }
  return out;
}

}  // namespace vesk
