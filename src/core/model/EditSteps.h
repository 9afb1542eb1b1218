// Undo for the data model: edits that know how to take themselves back.
//
// A step keeps only what its edit changed: for a data stack the run of its list that changed
// and the sets that left it, for a data set the run of header lines and the run of values that
// changed and the fields that differ. Taking a step back and doing it again both exchange the
// kept part with the live one, so a step never holds two copies of anything.
//
// Steps are taken back in the reverse order they were done. Before a step touches the model it
// checks that the model still is as the step left it; a step that no longer fits (the model was
// changed by something that kept no step) refuses and says so, it never guesses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// The run of a sequence that differs between two states of it: everything before From and
// after From + LiveCount is the same in both. Swap exchanges the run of the live sequence with
// the other state's, so the same patch takes an edit back and does it again.
template <class T>
struct TSpanPatch {
  size_t From = 0;
  size_t LiveCount = 0;  // length of the run in the live sequence
  std::vector<T> Other;  // the run as the other state has it

  // The patch that turns `live` back into `other`; nothing when they are equal.
  static std::optional<TSpanPatch> Between(const std::vector<T>& other, const std::vector<T>& live) {
    const size_t shorter = std::min(other.size(), live.size());
    size_t head = 0;
    while (head < shorter && other[head] == live[head]) ++head;
    if (head == other.size() && head == live.size()) return std::nullopt;
    size_t tail = 0;
    while (tail < shorter - head && other[other.size() - 1 - tail] == live[live.size() - 1 - tail]) ++tail;
    TSpanPatch p;
    p.From = head;
    p.LiveCount = live.size() - head - tail;
    p.Other.assign(other.begin() + static_cast<std::ptrdiff_t>(head),
                   other.end() - static_cast<std::ptrdiff_t>(tail));
    return p;
  }
  bool Fits(const std::vector<T>& live) const { return From + LiveCount <= live.size(); }
  void Swap(std::vector<T>& live) {
    const auto first = live.begin() + static_cast<std::ptrdiff_t>(From);
    const auto last = first + static_cast<std::ptrdiff_t>(LiveCount);
    std::vector<T> taken(std::make_move_iterator(first), std::make_move_iterator(last));
    const auto at = live.erase(first, last);
    live.insert(at, std::make_move_iterator(Other.begin()), std::make_move_iterator(Other.end()));
    LiveCount = Other.size();
    Other = std::move(taken);
  }
};

// Memory a step keeps, estimated the same way everywhere.
size_t BytesOf(const std::string& text);
size_t BytesOf(const TDataValue& value);
size_t BytesOf(const TDataSet& ds);
template <class T>
size_t BytesOf(const std::vector<T>& items) {
  size_t n = sizeof(items) + (items.capacity() - items.size()) * sizeof(T);
  for (const T& item : items) n += BytesOf(item);
  return n;
}
inline size_t BytesOf(const PDataSet&) { return sizeof(PDataSet); }

// A fingerprint of a data set's content (header, values, key code, data format): a step checks
// with it that the set is still as the step left it.
uint64_t ContentHash(const TDataSet& ds);
uint64_t ContentHash(const THeader& header, const TDataValueArray& data, uint64_t seed = 0);

// One edit that can be taken back and done again.
class TEditStep {
 public:
  explicit TEditStep(std::string text) : text_(std::move(text)) {}
  virtual ~TEditStep() = default;
  TEditStep(const TEditStep&) = delete;
  TEditStep& operator=(const TEditStep&) = delete;

  // What the edit did, as the Edit menu names it ("delete 3 data sets").
  const std::string& Text() const { return text_; }
  // True while the edit is in effect (a new step is done).
  bool Done() const { return done_; }

  enum class TCheck { Ok, Refused, Stale };
  // Whether the step can be taken back (when done) or done again (when undone) now. Refused: not
  // now (a stack is in use); Stale: the model no longer is as the step left it, it never will
  // be again. `why` says so in a sentence.
  virtual TCheck Check(std::string& why) const = 0;
  // Takes the step back when it is done, does it again when it is not. Only after Check gave Ok.
  void Toggle() {
    swap();
    done_ = !done_;
  }
  // The memory the step keeps.
  virtual size_t Bytes() const = 0;
  // The data stacks whose lists or sets the step changes.
  virtual std::vector<PDataStack> Stacks() const { return {}; }
  bool Touches(const TDataStack* stack) const;

 protected:
  virtual void swap() = 0;

 private:
  std::string text_;
  bool done_ = true;
};

// What an edit did to data stacks and data sets.
class TStackEdit : public TEditStep {
 public:
  using TEditStep::TEditStep;
  TCheck Check(std::string& why) const override;
  size_t Bytes() const override;
  std::vector<PDataStack> Stacks() const override;
  // The sets the step changed in place (for tests and for windows that show them).
  std::vector<PDataSet> ChangedSets() const;

 private:
  friend class TStackEditRecorder;
  void swap() override;

  // The run of one stack's list that the edit changed, with the stack's sort state.
  struct TStackRun {
    PDataStack Stack = nullptr;
    size_t From = 0;
    std::vector<PDataSet> Live, Other;  // the run now and in the other state
    size_t LiveSize = 0;                // the stack's length now
    TVESKDataStackSorting Sorted = dssNone, OtherSorted = dssNone;
    TVESKDataStackColumn Column = dscNone, OtherColumn = dscNone;
  };
  // The fields of one set that the edit changed.
  struct TSetChange {
    PDataStack Stack = nullptr;  // where the set was when the edit began
    PDataSet Set = nullptr;
    std::optional<TSpanPatch<std::string>> Header;
    std::optional<TSpanPatch<TDataValue>> Data;
    std::optional<std::string> Keycode, Filename;
    std::optional<TDataSetFormat> Format;
    std::optional<TTable> Table;
    bool OtherChanged = false, LiveChanged = false;
    uint64_t LiveHash = 0;
  };
  bool available(PDataSet ds) const;

  std::vector<TStackRun> runs_;
  std::vector<TSetChange> sets_;
  std::vector<std::unique_ptr<TDataSet>> parked_;  // sets out of every stack in the live state
};

// Records one edit of data stacks. Before the edit: Watch every stack whose list the edit may
// change and WatchSet every set it may change in place; then run the edit (with the stack
// windows' refresh, which sorts); then Finish. While the recorder lives, the sets that
// ClearDataStack and RemoveDataSet take out of a stack are kept here instead of being freed.
class TStackEditRecorder {
 public:
  explicit TStackEditRecorder(std::string text);
  ~TStackEditRecorder();
  TStackEditRecorder(const TStackEditRecorder&) = delete;
  TStackEditRecorder& operator=(const TStackEditRecorder&) = delete;

  void Watch(PDataStack stack);
  // The step's text when it is known only after the edit ("delete 3 data sets").
  void SetText(std::string text) { text_ = std::move(text); }
  // Copies the set's content; the set must be in `stack` (or in no stack, for a stack of none).
  void WatchSet(PDataStack stack, PDataSet ds);
  // Hands a set the edit took out of a stack itself (instead of RemoveDataSet) to the recorder.
  void Keep(std::unique_ptr<TDataSet> ds);
  // The step; null when the edit changed nothing. `complete` false: the edit lost sets that
  // were not kept (freed by other means or moved to a stack not watched), so older steps of
  // the watched stacks may no longer fit them.
  std::unique_ptr<TStackEdit> Finish(bool& complete);
  std::unique_ptr<TStackEdit> Finish() {
    bool complete = true;
    return Finish(complete);
  }

 private:
  struct TWatched {
    PDataStack Stack;
    std::vector<PDataSet> Before;
    TVESKDataStackSorting Sorted;
    TVESKDataStackColumn Column;
  };
  struct TWatchedSet {
    PDataStack Stack;
    PDataSet Set;
    TDataSet Before;
  };
  std::string text_;
  std::vector<TWatched> stacks_;
  std::vector<TWatchedSet> sets_;
  std::vector<std::unique_ptr<TDataSet>> kept_;
  TRemovedSetKeeper previousKeeper_;
  bool finished_ = false;
};

}  // namespace vesk
