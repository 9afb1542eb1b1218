// The cross-date job: compares the chosen samples with the chosen references,
// groups the accepted positions and ranks each group.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "base/Progress.h"
#include "base/Text.h"
#include "math/CrossDateEngine.h"
#include "math/CrossDateFast.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

using namespace cdengine;

namespace {

// The data sets of a stack at the given indices; indices outside the stack are skipped.
TDataSetArray PickDataSets(PDataStack stack, const TIntegerArray& indices) {
  TDataSetArray sets;
  for (int32_t i : indices)
    if (i >= 0 && i < stack->DataSets.Count()) sets.push_back(stack->DataSets[i]);
  return sets;
}

const char* const kTitle = "Cross date";
const char* const kCalculating = "Calculating cross date results";
const char* const kSorting = "Sorting cross date results";

bool SameKeycode(PDataSet a, PDataSet b) {
  return upper(trim(GetKeyCode(a))) == upper(trim(GetKeyCode(b)));
}

}  // namespace

TRankKey cdengine::RankKeyOf(const TCrossDateResultValue& v, int32_t sorting) {
  switch (sorting) {
    case 0: return {v.CrossDateIndex, v.Gleichlaeufigkeit};
    case 1: return {v.Gleichlaeufigkeit, 0};
    case 2: return {std::fabs(v.CrossCorrelation), 0};
    case 3: return {v.TValue, 0};
    case 4: return {v.TValueBailliePilcher, 0};
    case 5: return {v.TValueHollstein, 0};
    default: return {};
  }
}

size_t cdengine::KeptCount(size_t n, const TCrossDateOptions& o) {
  switch (o.CrossDateMode) {
    case 0: return std::min(n, static_cast<size_t>(std::max(o.ListedBestMatchPos, 0)));
    case 1: return std::min<size_t>(n, 5);
    default: return n;
  }
}

std::vector<size_t> cdengine::ExchangePassOrderByPasses(const std::vector<TRankKey>& keys,
                                                        size_t kept, int32_t sorting) {
  const size_t n = keys.size();
  kept = std::min(kept, n);
  std::vector<size_t> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = i;
  if (sorting >= 0 && sorting <= 5)
    for (size_t i = 0; i < kept; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (RankBetter(keys[d[j]], keys[d[i]])) std::swap(d[i], d[j]);
  d.resize(kept);
  return d;
}

namespace {

// Counts marks over positions 0 .. n-1.
class TMarkCounter {
 public:
  explicit TMarkCounter(size_t n) : tree_(n + 1, 0) {}
  void Mark(size_t i) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Marks at positions 0 .. i-1.
  size_t Before(size_t i) const {
    size_t s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += tree_[i];
    return s;
  }
  size_t Between(size_t from, size_t to) const { return to > from ? Before(to) - Before(from) : 0; }

 private:
  std::vector<size_t> tree_;
};

// Free slots 0 .. n-1; Take(r) occupies and returns the r-th (0-based) still free slot.
class TFreeSlots {
 public:
  explicit TFreeSlots(size_t n) : tree_(n + 1, 0), step_(1) {
    for (size_t i = 1; i <= n; ++i) {
      tree_[i] += 1;
      const size_t up = i + (i & (~i + 1));
      if (up <= n) tree_[up] += tree_[i];
    }
    while (step_ * 2 <= n) step_ *= 2;
  }
  size_t Take(size_t r) {
    size_t pos = 0;
    for (size_t step = step_; step > 0; step /= 2)
      if (pos + step < tree_.size() && tree_[pos + step] <= r) {
        pos += step;
        r -= tree_[pos];
      }
    for (size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) --tree_[i];
    return pos;
  }

 private:
  std::vector<size_t> tree_;
  size_t step_;
};

}  // namespace

// Why this reproduces the passes. Pass i carries the holder of place i along the list and
// puts it down wherever a strictly better entry is picked up, so every entry it carries moves
// to the place of the next record. Two consequences:
// 1. The entries whose key is at least K move among themselves exactly as if the list held
//    only them (an entry below K is never picked up once one of key >= K is in hand, and it
//    is put down only in places the >= K entries leave), and the passes hand out the keys in
//    falling order, so all entries above K leave before the first entry of key K.
// 2. Among those, an entry of key K is picked up only when it is the first of them; it is
//    then put down in the place of the first entry above K. Reading the >= K entries in list
//    order, the entries of key K therefore behave as a queue: each one joins at the back, and
//    each entry above K, while the queue is not empty, sends the queue's front to its back.
//    What is left when every entry above K has gone is the order in which the entries of key
//    K leave.
// So: take the classes of equal keys from the best down, count for each entry of a class
// the better entries between it and the next entry of its class (a counting tree over list
// places), and replay the queue as insertions at known ranks into a ring, resolved offline.
std::vector<size_t> cdengine::ExchangePassOrder(const std::vector<TRankKey>& keys, size_t kept,
                                                int32_t sorting) {
  const size_t n = keys.size();
  kept = std::min(kept, n);
  std::vector<size_t> out;
  out.reserve(kept);
  if (sorting < 0 || sorting > 5) {
    for (size_t i = 0; i < kept; ++i) out.push_back(i);
    return out;
  }
  std::vector<size_t> byKey(n);
  for (size_t i = 0; i < n; ++i) byKey[i] = i;
  std::sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) {
    if (RankBetter(keys[a], keys[b])) return true;
    if (RankBetter(keys[b], keys[a])) return false;
    return a < b;  // a class in list order
  });
  TMarkCounter better(n);
  std::vector<size_t> ranks;
  std::vector<size_t> ring;
  for (size_t from = 0; from < n && out.size() < kept;) {
    size_t to = from + 1;
    while (to < n && !RankBetter(keys[byKey[from]], keys[byKey[to]])) ++to;
    const size_t m = to - from;
    const size_t* cls = byKey.data() + from;
    // Queue replay as ring insertions: insert at rank h, the head moves behind it, then the
    // better entries up to the next member (or the end) turn the ring.
    ranks.resize(m);
    size_t head = 0;
    for (size_t k = 0; k < m; ++k) {
      ranks[k] = head;
      const size_t size = k + 1;
      const size_t next = k + 1 < m ? cls[k + 1] : n;
      const size_t turns = better.Between(cls[k] + 1, next);
      head = (head + 1 + turns % size) % size;
    }
    TFreeSlots slots(m);
    ring.assign(m, 0);
    for (size_t k = m; k-- > 0;) ring[slots.Take(ranks[k])] = cls[k];
    for (size_t k = 0; k < m && out.size() < kept; ++k) out.push_back(ring[(head + k) % m]);
    for (size_t k = 0; k < m; ++k) better.Mark(cls[k]);
    from = to;
  }
  return out;
}

void SortAndLimitResults(TCrossDateResult& group, bool showProgress) {
  const TCrossDateOptions& o = Preferences().CrossDate;
  TCrossDateData& d = group.CrossDateData;
  const size_t n = d.size();
  const size_t a = KeptCount(n, o);
  IProgress& progress = Progress();
  if (showProgress) progress.InitProgress(kTitle, kSorting, "", static_cast<int>(a) - 1);
  if (CrossDateEngine() == cdeReference) {
    if (o.ResultSorting >= 0 && o.ResultSorting <= 5) {
      // Exchange passes: place i receives every later entry that beats its current holder,
      // in turn. The resulting order (ties included) is part of what the report shows.
      for (size_t i = 0; i < a; ++i) {
        if (showProgress) progress.ChangeProgress(static_cast<int>(i));
        for (size_t j = i + 1; j < n; ++j)
          if (RankBetter(RankKeyOf(d[j], o.ResultSorting), RankKeyOf(d[i], o.ResultSorting)))
            std::swap(d[i], d[j]);
      }
    }
    d.resize(a);
  } else {
    std::vector<TRankKey> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = RankKeyOf(d[i], o.ResultSorting);
    const std::vector<size_t> order = ExchangePassOrder(keys, a, o.ResultSorting);
    TCrossDateData sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(std::move(d[i]));
    d = std::move(sorted);
    if (showProgress && a > 0) progress.ChangeProgress(static_cast<int>(a) - 1);
  }
  if (showProgress) progress.ExitProgress();
}

void FreeCrossDateResults(PAllCrossDateResults& results) {
  delete results;
  results = nullptr;
}

bool RunCrossDateJob(PDataStack sampleStack, const TIntegerArray& sampleIndices,
                     PDataStack referenceStack, const TIntegerArray& referenceIndices,
                     PAllCrossDateResults& results, TOperationResult& operationResult) {
  results = nullptr;
  if (!sampleStack || !referenceStack || sampleIndices.empty() || referenceIndices.empty())
    return false;
  if (CrossDateEngine() == cdeFast)
    return RunCrossDateJobFast(sampleStack, sampleIndices, referenceStack, referenceIndices, results,
                               operationResult);
  const TCrossDateOptions o = Preferences().CrossDate;

  const TDataSetArray samples = PickDataSets(sampleStack, sampleIndices);
  const TDataSetArray references = PickDataSets(referenceStack, referenceIndices);

  auto list = std::make_unique<TAllCrossDateResults>();
  const int32_t grouping = o.ResultGrouping;
  const size_t ns = samples.size(), nr = references.size();
  const size_t pairs = grouping == 5 ? std::min(ns, nr) : ns * nr;

  IProgress& progress = Progress();
  progress.InitProgress(kTitle, kCalculating, "", static_cast<int>(pairs) - 1);
  int32_t position = 0;
  bool cancelled = false;
  // False once the user asked to stop: the job then ends without results.
  auto step = [&]() {
    if (!progress.ChangeProgressAndStatus(position, sformat("%d / %d", position + 1, static_cast<int>(pairs))))
      cancelled = true;
    ++position;
    return !cancelled;
  };
  auto compare = [&](PDataSet s, PDataSet r, TCrossDateData& data) {
    if (o.CrossDateMode == 1)
      CompareAtShifts(CheckDateShifts(), data, s, r, true);
    else
      CompareAllPositions(data, s, r, true, o);
  };
  auto newGroup = [&](TDataSetArray ss, TDataSetArray rs) -> TCrossDateResult& {
    TCrossDateResult g;
    g.SampleStack = sampleStack;
    g.ReferenceStack = referenceStack;
    g.SampleSets = std::move(ss);
    g.ReferenceSets = std::move(rs);
    list->push_back(std::move(g));
    return list->back();
  };
  // One group per pair (groupings 0, 1 and 5).
  auto pairGroup = [&](PDataSet s, PDataSet r) {
    if (cancelled || (o.CrossDateNoDuplicates && SameKeycode(s, r))) return;
    if (!step()) return;
    TCrossDateResult& g = newGroup({s}, {r});
    compare(s, r, g.CrossDateData);
    SortAndLimitResults(g, false);
  };
  // Pairs appended to a shared group (groupings 2 to 4).
  auto appendPair = [&](PDataSet s, PDataSet r, TCrossDateResult& g) {
    if (cancelled || !step()) return;
    if (o.CrossDateNoDuplicates && SameKeycode(s, r)) return;
    compare(s, r, g.CrossDateData);
  };
  auto sortGroup = [&](TCrossDateResult& g) {
    if (cancelled) return;
    progress.ChangeInfo(kSorting);
    SortAndLimitResults(g, false);
    progress.ChangeInfo(kCalculating);
  };

  switch (grouping) {
    case 1:
      for (PDataSet r : references)
        for (PDataSet s : samples) pairGroup(s, r);
      break;
    case 2:
      for (PDataSet s : samples) {
        TCrossDateResult& g = newGroup({s}, references);
        for (PDataSet r : references) appendPair(s, r, g);
        sortGroup(g);
      }
      break;
    case 3:
      for (PDataSet r : references) {
        TCrossDateResult& g = newGroup(samples, {r});
        for (PDataSet s : samples) appendPair(s, r, g);
        sortGroup(g);
      }
      break;
    case 4: {
      TCrossDateResult& g = newGroup(samples, references);
      for (PDataSet s : samples)
        for (PDataSet r : references) appendPair(s, r, g);
      progress.ExitProgress();
      if (!cancelled) SortAndLimitResults(g, true);
      break;
    }
    case 5:
      for (size_t i = 0; i < pairs; ++i) pairGroup(samples[i], references[i]);
      break;
    default:
      for (PDataSet s : samples)
        for (PDataSet r : references) pairGroup(s, r);
      break;
  }
  if (grouping != 4) progress.ExitProgress();
  if (cancelled) return false;

  if (o.DatingOutput == 0 || o.DatingOutput == 2)
    operationResult.Text1 = BuildCrossDateReport(list.get());
  operationResult.OK = true;
  results = list.release();
  return true;
}

namespace {

std::atomic<int> engineInUse{cdeFast};

// Runs fn(i) for i = 0 .. count-1 on the processor's cores; Wait(i) returns once item i is
// done, so the caller can follow the items in order while later ones are still computed.
class TParallelItems {
 public:
  TParallelItems(size_t count, std::function<void(size_t)> fn) : fn_(std::move(fn)), done_(count, 0) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min(cores, count);
    for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }
  ~TParallelItems() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  void Wait(size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_[i] != 0 || error_; });
    if (error_) {
      lock.unlock();
      stop_ = true;
      for (std::thread& t : threads_) t.join();
      threads_.clear();
      std::rethrow_exception(error_);
    }
  }

 private:
  void Work() {
    for (;;) {
      const size_t i = next_++;
      if (i >= done_.size() || stop_) return;
      try {
        fn_(i);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      std::lock_guard lock(mutex_);
      done_[i] = 1;
      changed_.notify_all();
    }
  }

  std::function<void(size_t)> fn_;
  std::vector<char> done_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

// The references' prepared series, each made when a pair first needs it and freed after the
// last of its `uses` pairs: a long list of references compared with one sample holds no more
// of them than the pairs in progress.
class TLazySources {
 public:
  TLazySources(const TDataSetArray& sets, std::vector<int32_t> uses, const TCrossDateOptions& o)
      : sets_(sets), uses_(std::move(uses)), slots_(sets.size()), made_(sets.size()), o_(o) {}
  std::shared_ptr<const TFastSource> Get(size_t i) {
    std::call_once(made_[i], [&] {
      auto source = PrepareFastReference(sets_[i], nullptr, o_);
      std::lock_guard lock(mutex_);
      slots_[i] = std::move(source);
    });
    std::lock_guard lock(mutex_);
    return slots_[i];
  }
  void Release(size_t i) {
    std::lock_guard lock(mutex_);
    if (--uses_[i] == 0) slots_[i].reset();
  }

 private:
  const TDataSetArray& sets_;
  std::vector<int32_t> uses_;
  std::vector<std::shared_ptr<const TFastSource>> slots_;
  std::vector<std::once_flag> made_;
  const TCrossDateOptions& o_;
  std::mutex mutex_;
};

// Orders one group's entries and keeps the first ones, as SortAndLimitResults does.
void OrderAndLimit(TCrossDateData& d, const TCrossDateOptions& o) {
  std::vector<TRankKey> keys(d.size());
  for (size_t i = 0; i < d.size(); ++i) keys[i] = RankKeyOf(d[i], o.ResultSorting);
  const std::vector<size_t> order = ExchangePassOrder(keys, KeptCount(d.size(), o), o.ResultSorting);
  TCrossDateData sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(std::move(d[i]));
  d = std::move(sorted);
}

}  // namespace

TCrossDateEngine CrossDateEngine() { return static_cast<TCrossDateEngine>(engineInUse.load()); }
void SetCrossDateEngine(TCrossDateEngine engine) { engineInUse = engine; }

// The same groups, progress reports and report as the straightforward job; the pairs are
// compared on all cores ahead of the loop that reports them in order.
bool cdengine::RunCrossDateJobFast(PDataStack sampleStack, const TIntegerArray& sampleIndices,
                                   PDataStack referenceStack, const TIntegerArray& referenceIndices,
                                   PAllCrossDateResults& results, TOperationResult& operationResult) {
  const TCrossDateOptions o = Preferences().CrossDate;
  const TDataSetArray samples = PickDataSets(sampleStack, sampleIndices);
  const TDataSetArray references = PickDataSets(referenceStack, referenceIndices);
  const int32_t grouping = o.ResultGrouping;
  const size_t ns = samples.size(), nr = references.size();
  const size_t pairs = grouping == 5 ? std::min(ns, nr) : ns * nr;

  // The pairs in the order the job visits them.
  std::vector<std::pair<size_t, size_t>> order;
  order.reserve(pairs);
  if (grouping == 1 || grouping == 3) {
    for (size_t r = 0; r < nr; ++r)
      for (size_t s = 0; s < ns; ++s) order.emplace_back(s, r);
  } else if (grouping == 5) {
    for (size_t i = 0; i < pairs; ++i) order.emplace_back(i, i);
  } else {
    for (size_t s = 0; s < ns; ++s)
      for (size_t r = 0; r < nr; ++r) order.emplace_back(s, r);
  }
  // A pair that is its own group is cut right away; in a shared group a pair keeps what
  // could make the group's first entries.
  const bool pairGroups = grouping == 0 || grouping == 1 || grouping == 5 || grouping > 5 || grouping < 0;
  const size_t kept = o.CrossDateMode == 2 ? std::numeric_limits<size_t>::max()
                      : o.CrossDateMode == 1 ? 5
                                             : static_cast<size_t>(std::max(o.ListedBestMatchPos, 0));

  // Every series prepared once (the references again per pair where a sample is taken out):
  // the samples ahead, each reference when a pair first needs it, freed after its last pair.
  std::vector<std::shared_ptr<const TFastSource>> sampleSources(ns);
  std::vector<int32_t> referenceUses(nr, 0);
  for (const auto& pair : order) ++referenceUses[pair.second];
  TLazySources referenceSources(references, std::move(referenceUses), o);
  const bool fastModes = o.CrossDateMode != 1;
  // A shared group's pairs tell each other the keys its first entries reach.
  std::vector<std::unique_ptr<TGroupFloor>> floors;
  if (fastModes && !pairGroups && o.CrossDateMode == 0) {
    const size_t groups = grouping == 2 ? ns : grouping == 3 ? nr : 1;
    for (size_t g = 0; g < groups; ++g) floors.push_back(std::make_unique<TGroupFloor>(kept));
  }
  std::vector<TCrossDateData> pairResults(order.size());
  auto comparePair = [&](size_t i) {
    const auto [si, ri] = order[i];
    struct TRelease {
      TLazySources& Sources;
      size_t Index;
      ~TRelease() { Sources.Release(Index); }
    } release{referenceSources, ri};
    PDataSet s = samples[si], r = references[ri];
    if (o.CrossDateNoDuplicates && SameKeycode(s, r)) return;
    TCrossDateData& data = pairResults[i];
    if (!fastModes) {
      CompareAtShifts(CheckDateShifts(), data, s, r, true);
    } else {
      std::shared_ptr<const TFastSource> ref;
      if (o.ExtractSampleFromReference && IsDated(s->Header) && IsDated(r->Header))
        ref = PrepareFastReference(r, s, o);
      else
        ref = referenceSources.Get(ri);
      TGroupFloor* floor = floors.empty() ? nullptr : floors[grouping == 2 ? si : grouping == 3 ? ri : 0].get();
      FastPairResults(*sampleSources[si], *ref, o, kept, data, floor);
    }
    if (pairGroups) OrderAndLimit(data, o);
  };
  if (fastModes) {
    TParallelItems sources(ns, [&](size_t i) { sampleSources[i] = PrepareFastSample(samples[i], o); });
    for (size_t i = 0; i < ns; ++i) sources.Wait(i);
  }

  auto list = std::make_unique<TAllCrossDateResults>();
  IProgress& progress = Progress();
  progress.InitProgress(kTitle, kCalculating, "", static_cast<int>(pairs) - 1);
  bool cancelled = false;
  {
    TParallelItems work(order.size(), comparePair);
    int32_t position = 0;
    size_t next = 0;
    auto newGroup = [&](TDataSetArray ss, TDataSetArray rs) -> TCrossDateResult& {
      TCrossDateResult g;
      g.SampleStack = sampleStack;
      g.ReferenceStack = referenceStack;
      g.SampleSets = std::move(ss);
      g.ReferenceSets = std::move(rs);
      list->push_back(std::move(g));
      return list->back();
    };
    // False once the user asked to stop; leaving the block stops the workers.
    auto step = [&]() {
      if (!progress.ChangeProgressAndStatus(position, sformat("%d / %d", position + 1, static_cast<int>(pairs))))
        cancelled = true;
      ++position;
      return !cancelled;
    };
    // The next pair in visiting order, waited for.
    auto take = [&]() -> std::pair<size_t, TCrossDateData*> {
      const size_t i = next++;
      work.Wait(i);
      return {i, &pairResults[i]};
    };
    auto append = [](TCrossDateData& to, TCrossDateData& from) {
      std::move(from.begin(), from.end(), std::back_inserter(to));
      TCrossDateData().swap(from);
    };
    if (pairGroups) {
      for (size_t k = 0; k < order.size(); ++k) {
        auto [i, data] = take();
        PDataSet s = samples[order[i].first], r = references[order[i].second];
        if (o.CrossDateNoDuplicates && SameKeycode(s, r)) continue;
        if (!step()) break;
        newGroup({s}, {r}).CrossDateData = std::move(*data);
      }
    } else if (grouping == 2 || grouping == 3) {
      const size_t outer = grouping == 2 ? ns : nr, inner = grouping == 2 ? nr : ns;
      for (size_t a = 0; a < outer && !cancelled; ++a) {
        TCrossDateResult& g = grouping == 2 ? newGroup({samples[a]}, references) : newGroup(samples, {references[a]});
        for (size_t b = 0; b < inner && step(); ++b) append(g.CrossDateData, *take().second);
        if (cancelled) break;
        progress.ChangeInfo(kSorting);
        OrderAndLimit(g.CrossDateData, o);
        progress.ChangeInfo(kCalculating);
      }
    } else {  // 4
      TCrossDateResult& g = newGroup(samples, references);
      for (size_t k = 0; k < order.size() && step(); ++k) append(g.CrossDateData, *take().second);
      progress.ExitProgress();
      if (cancelled) return false;
      const size_t a = KeptCount(g.CrossDateData.size(), o);
      progress.InitProgress(kTitle, kSorting, "", static_cast<int>(a) - 1);
      OrderAndLimit(g.CrossDateData, o);
      if (a > 0) progress.ChangeProgress(static_cast<int>(a) - 1);
      progress.ExitProgress();
    }
  }
  if (grouping != 4) progress.ExitProgress();
  if (cancelled) return false;

  if (o.DatingOutput == 0 || o.DatingOutput == 2)
    operationResult.Text1 = BuildCrossDateReport(list.get());
  operationResult.OK = true;
  results = list.release();
  return true;
}

}  // namespace vesk
