/*
 * Implements the undo steps declared with it: memory estimates and content fingerprints that steps
 * use, the stack step TStackEdit that checks and exchanges itself, and the recorder that builds
 * one. A TStackEditRecorder snapshots the watched stacks' lists and the watched sets' content, and
 * keeps the sets the model removes by installing itself as the removed-set keeper. Finish turns
 * the differences into list runs and set changes of a TStackEdit. Check compares the model with
 * what the step recorded (list runs, reachable sets, patch bounds and a content hash). swap
 * exchanges the kept parts with the live ones and recomputes the hash and changed flags, so the
 * next Check fits.
 */
#include "model/EditSteps.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace vesk {

// ---------------------------------------------------------------------------------------------
// Sizes and fingerprints

size_t BytesOf(const std::string& text) {
  // Short texts live inside the string object.
  return sizeof(std::string) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
}

// The flag and comment texts are estimated only when not empty, so a value with neither costs just
// its own size; the numeric fields are already inside sizeof.
size_t BytesOf(const TDataValue& value) {
  size_t n = sizeof(TDataValue);
  if (!value.Flags.empty()) n += BytesOf(value.Flags.str());
  if (!value.Comment.empty()) n += BytesOf(value.Comment.str());
  return n;
}

// Header and values use the vector estimate, which also counts unused capacity; each table row
// counts its vector object plus one TTableValue per element.
size_t BytesOf(const TDataSet& ds) {
  size_t n = sizeof(TDataSet) + BytesOf(ds.Filename) + BytesOf(ds.Keycode) + BytesOf(ds.Header) +
             BytesOf(ds.Data);
  for (const auto& row : ds.Table) n += sizeof(row) + row.size() * sizeof(TTableValue);
  return n;
}

namespace {

// FNV-1a, 64 bits.
class THash {
 public:
  // The seed is XORed into the fixed start value, so the same bytes hashed under two seeds give
  // different results; ContentHash of a TDataSet uses this to chain onto the header-and-data hash.
  explicit THash(uint64_t seed) : h_(14695981039346656037ull ^ seed) {}
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
  }
  template <class T>
  void AddValue(const T& v) {
    // Hashes the object representation of v byte by byte; only plain scalar fields are passed to
    // it here.
    Add(&v, sizeof v);
  }
  void AddText(std::string_view s) {
    // The length goes in before the bytes, so where neighbouring texts split counts: ("ab", "c")
    // and ("a", "bc") hash differently.
    AddValue(s.size());
    Add(s.data(), s.size());
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_;
};

}  // namespace

uint64_t ContentHash(const THeader& header, const TDataValueArray& data, uint64_t seed) {
  THash h(seed);
  // The list lengths go in first, so two lists with the same bytes but different lengths give
  // different hashes.
  h.AddValue(header.size());
  for (const auto& line : header) h.AddText(line);
  h.AddValue(data.size());
  for (const TDataValue& v : data) {
    h.AddValue(v.Value);
    h.AddValue(v.Earlywood);
    h.AddValue(v.Latewood);
    h.AddValue(v.Count);
    h.AddValue(v.DecEdgeCount);
    h.AddValue(v.IncEdgeCount);
    h.AddText(v.Flags.str());
    h.AddText(v.Comment.str());
  }
  return h.Value();
}

uint64_t ContentHash(const TDataSet& ds) {
  // Key code and format are added on top of the header-and-data hash. File name, Changed, Selected
  // and the table are not part of it, so saving or renaming the file leaves the fingerprint as it
  // was.
  THash h(ContentHash(ds.Header, ds.Data));
  h.AddText(ds.Keycode);
  h.AddValue(static_cast<int32_t>(ds.DataFormat));
  return h.Value();
}

// Linear search over the stacks the subclass reports; the base class reports none, so a step that
// does not override Stacks touches no stack.
bool TEditStep::Touches(const TDataStack* stack) const {
  for (PDataStack s : Stacks())
    if (s == stack) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// TStackEdit

namespace {

std::string inUse(const TDataStack* stack) {
  return stack->Name + " is in use.\nChanging or closing the data stack is not possible.";
}

// Uses a general subject when the stack is null (a set change of a set that was in no stack) or
// has no name.
std::string changedSince(const TDataStack* stack) {
  return (stack && !stack->Name.empty() ? stack->Name : std::string("The data stack")) +
         " was changed in a way that cannot be taken back since.";
}

template <class T>
void swapField(std::optional<T>& kept, T& live) {
  // An empty optional means the edit left that field alone, so nothing is exchanged.
  if (kept) std::swap(*kept, live);
}

}  // namespace

// A set can be put back if it is parked (out of every stack in the live state) or lies in some
// run's live part, because swap takes all live parts out before it inserts any other part.
bool TStackEdit::available(PDataSet ds) const {
  for (const auto& p : parked_)
    if (p.get() == ds) return true;
  for (const TStackRun& r : runs_)
    if (std::find(r.Live.begin(), r.Live.end(), ds) != r.Live.end()) return true;
  return false;
}

// Three passes. Each run's stack must be unlocked and still hold exactly the live run at From with
// the recorded length. Every set of each run's other state must be reachable. Each changed set
// must be found, its patches must fit and its hash must match. A locked stack gives Refused; every
// other mismatch gives Stale.
TEditStep::TCheck TStackEdit::Check(std::string& why) const {
  for (const TStackRun& r : runs_) {
    if (r.Stack->Locked > 0) {
      why = inUse(r.Stack);
      return TCheck::Refused;
    }
    const auto& items = r.Stack->DataSets;
    // Example: a run with From 2, Live {a, b} and LiveSize 5 fits only a stack of 5 sets with a
    // and b at places 2 and 3; an insertion anywhere changes the length and makes the step stale.
    bool fits = items.size() == r.LiveSize && r.From + r.Live.size() <= items.size();
    for (size_t k = 0; fits && k < r.Live.size(); ++k) fits = items[r.From + k] == r.Live[k];
    if (!fits) {
      why = changedSince(r.Stack);
      return TCheck::Stale;
    }
  }
  // Looking for the other state's sets only makes sense once every live run is known to be where
  // the step left it, since available searches those runs.
  for (const TStackRun& r : runs_)
    for (PDataSet ds : r.Other)
      if (!available(ds)) {
        why = changedSince(r.Stack);
        return TCheck::Stale;
      }
  for (const TSetChange& c : sets_) {
    const bool inStack = c.Stack && c.Stack->DataSets.IndexOf(c.Set) >= 0;
    // A set that is neither in its stack nor reachable was freed or moved by an edit that kept no
    // step.
    if (!inStack && !available(c.Set)) {
      why = changedSince(c.Stack);
      return TCheck::Stale;
    }
    const bool fits = (!c.Header || c.Header->Fits(c.Set->Header)) && (!c.Data || c.Data->Fits(c.Set->Data));
    // The hash catches content changes that still leave the patch bounds fitting, such as an
    // edited value inside the run.
    if (!fits || ContentHash(*c.Set) != c.LiveHash) {
      why = "Data set " + c.Set->Keycode + " was changed in a way that cannot be taken back since.";
      return TCheck::Stale;
    }
  }
  return TCheck::Ok;
}

void TStackEdit::swap() {
  // Every set of the runs' live parts leaves its stack first, so that a set that moves between
  // two stacks of the step is free to go where it belongs.
  std::unordered_map<PDataSet, std::unique_ptr<TDataSet>> pool;
  // The pool owns every set that may go back: the parked ones and, after the next loop, those cut
  // out of the live runs.
  for (auto& p : parked_) pool.emplace(p.get(), std::move(p));
  parked_.clear();
  for (TStackRun& r : runs_) {
    auto& items = r.Stack->DataSets.Items();
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(r.From);
    const auto last = first + static_cast<std::ptrdiff_t>(r.Live.size());
    for (auto it = first; it != last; ++it) {
      PDataSet ds = it->get();
      pool.emplace(ds, std::move(*it));
    }
    // Watch records each stack only once, so there is one run per stack, and erasing it shifts no
    // other run's From.
    items.erase(first, last);
  }
  for (TStackRun& r : runs_) {
    auto& items = r.Stack->DataSets.Items();
    std::vector<std::unique_ptr<TDataSet>> run;
    run.reserve(r.Other.size());
    for (PDataSet ds : r.Other) {
      auto found = pool.find(ds);
      // Check found every set of the other state parked or in a live run, so each is in the pool
      // at this point.
      run.push_back(std::move(found->second));
      pool.erase(found);
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(r.From), std::make_move_iterator(run.begin()),
                 std::make_move_iterator(run.end()));
    // After the exchange Live is the run now in the stack and Other is the run just taken out, so
    // the next swap reverses this one; LiveSize is re-read for the next Check.
    std::swap(r.Live, r.Other);
    r.LiveSize = items.size();
    std::swap(r.Sorted, r.OtherSorted);
    std::swap(r.Column, r.OtherColumn);
    r.Stack->Sorted = r.Sorted;
    r.Stack->SortByColumn = r.Column;
  }
  // Whatever is left in the pool is out of every stack in the new live state and becomes the
  // parked set.
  for (auto& [ds, owned] : pool) parked_.push_back(std::move(owned));

  for (TSetChange& c : sets_) {
    TDataSet& ds = *c.Set;
    if (c.Header) c.Header->Swap(ds.Header);
    if (c.Data) c.Data->Swap(ds.Data);
    swapField(c.Keycode, ds.Keycode);
    swapField(c.Filename, ds.Filename);
    swapField(c.Format, ds.DataFormat);
    swapField(c.Table, ds.Table);
    // The set differs from its file unless it is back where it was and nothing (a save) has
    // happened to it in between.
    const bool now = ds.Changed;
    // Example: a saved set was edited, so LiveChanged is true and OtherChanged false. An undo
    // while Changed is still true gives false, and the set counts as saved again. If a save
    // cleared Changed in between, false differs from LiveChanged, so the undone set is marked
    // changed.
    const bool next = now == c.LiveChanged ? c.OtherChanged : true;
    c.OtherChanged = now;
    c.LiveChanged = next;
    ds.Changed = next;
    // Hashes the new live content, so the Check before the next toggle compares against the state
    // this swap produced.
    c.LiveHash = ContentHash(ds);
  }
}

// Counts the step object, its text, each run's two lists, each set change's kept header and value
// runs and kept strings, and every parked set in full.
size_t TStackEdit::Bytes() const {
  size_t n = sizeof(*this) + BytesOf(Text());
  for (const TStackRun& r : runs_) n += sizeof(r) + BytesOf(r.Live) + BytesOf(r.Other);
  for (const TSetChange& c : sets_) {
    n += sizeof(c);
    if (c.Header) n += BytesOf(c.Header->Other);
    if (c.Data) n += BytesOf(c.Data->Other);
    if (c.Keycode) n += BytesOf(*c.Keycode);
    if (c.Filename) n += BytesOf(*c.Filename);
  }
  for (const auto& p : parked_) n += BytesOf(*p);
  return n;
}

// Stacks of runs come first, then those of set changes, each once; a set change whose set was in
// no stack has a null stack and is left out.
std::vector<PDataStack> TStackEdit::Stacks() const {
  std::vector<PDataStack> out;
  auto add = [&out](PDataStack s) {
    if (s && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  for (const TStackRun& r : runs_) add(r.Stack);
  for (const TSetChange& c : sets_) add(c.Stack);
  return out;
}

std::vector<PDataSet> TStackEdit::ChangedSets() const {
  std::vector<PDataSet> out;
  for (const TSetChange& c : sets_) out.push_back(c.Set);
  return out;
}

// ---------------------------------------------------------------------------------------------
// TStackEditRecorder

TStackEditRecorder::TStackEditRecorder(std::string text) : text_(std::move(text)) {
  // From here on ClearDataStack and RemoveDataSet hand their sets to Keep; Finish, or the
  // destructor if Finish never ran, puts the previous keeper back.
  previousKeeper_ = SetRemovedSetKeeper([this](std::unique_ptr<TDataSet> ds) { Keep(std::move(ds)); });
}

TStackEditRecorder::~TStackEditRecorder() {
  if (!finished_) SetRemovedSetKeeper(std::move(previousKeeper_));
}

// A second Watch of the same stack keeps the first snapshot, so the before state is the list as it
// was at the first call.
void TStackEditRecorder::Watch(PDataStack stack) {
  if (!stack) return;
  for (const auto& w : stacks_)
    if (w.Stack == stack) return;
  TWatched w{stack, {}, stack->Sorted, stack->SortByColumn};
  for (PDataSet ds : stack->DataSets) w.Before.push_back(ds);
  stacks_.push_back(std::move(w));
}

void TStackEditRecorder::WatchSet(PDataStack stack, PDataSet ds) {
  if (!ds) return;
  Watch(stack);
  for (const auto& w : sets_)
    if (w.Set == ds) return;
  // Copies the whole set as it is before the edit; a second WatchSet of the same set keeps the
  // first copy.
  sets_.push_back({stack, ds, *ds});
}

void TStackEditRecorder::Keep(std::unique_ptr<TDataSet> ds) {
  if (ds) kept_.push_back(std::move(ds));
}

std::unique_ptr<TStackEdit> TStackEditRecorder::Finish(bool& complete) {
  complete = true;
  // The previous keeper comes back first, so sets removed after Finish go the usual way.
  if (!finished_) SetRemovedSetKeeper(std::move(previousKeeper_));
  finished_ = true;
  auto step = std::make_unique<TStackEdit>(text_);

  std::unordered_set<PDataSet> after, before;
  for (const TWatched& w : stacks_) {
    for (PDataSet ds : w.Stack->DataSets) after.insert(ds);
    before.insert(w.Before.begin(), w.Before.end());
  }
  std::unordered_set<PDataSet> kept;
  for (const auto& k : kept_) kept.insert(k.get());
  // A set that was in a watched stack before, is now in none of them and was not kept cannot be
  // put back by a step, so no step is made.
  for (PDataSet ds : before)
    if (!after.count(ds) && !kept.count(ds)) complete = false;
  if (!complete) return nullptr;

  for (const TWatched& w : stacks_) {
    std::vector<PDataSet> now;
    for (PDataSet ds : w.Stack->DataSets) now.push_back(ds);
    auto patch = TSpanPatch<PDataSet>::Between(w.Before, now);
    // A stack in use forgets its sort state when it is shown again; that is no edit.
    if (!patch && (w.Stack->Locked > 0 || (w.Sorted == w.Stack->Sorted && w.Column == w.Stack->SortByColumn)))
      continue;
    TStackEdit::TStackRun r;
    r.Stack = w.Stack;
    // A sort change without a list change still makes a run, with From 0 and empty Live and Other,
    // so taking it back restores only the sort state.
    if (patch) {
      r.From = patch->From;
      r.Live.assign(now.begin() + static_cast<std::ptrdiff_t>(patch->From),
                    now.begin() + static_cast<std::ptrdiff_t>(patch->From + patch->LiveCount));
      r.Other = std::move(patch->Other);
    }
    r.LiveSize = now.size();
    r.Sorted = w.Stack->Sorted;
    r.Column = w.Stack->SortByColumn;
    // The other fields hold the state before the edit, so the first Toggle takes the edit back.
    r.OtherSorted = w.Sorted;
    r.OtherColumn = w.Column;
    step->runs_.push_back(std::move(r));
  }
  // The sets that left the stacks stay with the step; sets the edit made and threw away go.
  for (auto& k : kept_)
    if (before.count(k.get())) step->parked_.push_back(std::move(k));
  kept_.clear();

  for (TWatchedSet& w : sets_) {
    const TDataSet& live = *w.Set;
    TStackEdit::TSetChange c;
    c.Stack = w.Stack;
    c.Set = w.Set;
    c.Header = TSpanPatch<std::string>::Between(w.Before.Header, live.Header);
    c.Data = TSpanPatch<TDataValue>::Between(w.Before.Data, live.Data);
    // Kept fields are set only where the two states differ, and the snapshot's copy is moved,
    // since the snapshot is not used after this loop.
    if (w.Before.Keycode != live.Keycode) c.Keycode = std::move(w.Before.Keycode);
    if (w.Before.Filename != live.Filename) c.Filename = std::move(w.Before.Filename);
    if (w.Before.DataFormat != live.DataFormat) c.Format = w.Before.DataFormat;
    // Tables are never filled by the program; they only ever change by being emptied.
    bool sameTable = w.Before.Table.size() == live.Table.size();
    for (size_t r = 0; sameTable && r < live.Table.size(); ++r)
      sameTable = w.Before.Table[r].size() == live.Table[r].size();
    if (!sameTable) c.Table = std::move(w.Before.Table);
    // A watched set that differs in no field adds nothing to the step.
    if (!c.Header && !c.Data && !c.Keycode && !c.Filename && !c.Format && !c.Table) continue;
    // Both states' changed flags feed the save-aware flag exchange in swap.
    c.OtherChanged = w.Before.Changed;
    c.LiveChanged = live.Changed;
    c.LiveHash = ContentHash(live);
    step->sets_.push_back(std::move(c));
  }
  sets_.clear();
  // Null when no list, sort state or set changed.
  if (step->runs_.empty() && step->sets_.empty()) return nullptr;
  return step;
}

}  // namespace vesk
