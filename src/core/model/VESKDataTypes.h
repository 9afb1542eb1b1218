// Data sets, data stacks and the records through which operations hand back results.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The enumerations below are stored and compared by their ordinal: keep the order.
enum TDataSetFormat { dstUnknown, dstTree, dstHalfChrono, dstChrono, dstTable };
enum TDataStackType { dsttUnknown, dsttSamples, dsttReferences };
enum TVESKDataStackSorting { dssNone, dssAscending, dssDescending };
enum TVESKDataStackColumn {
  dscNone, dscSaved, dscKeycode, dscDataFormat, dscLength, dscDateBegin, dscDateEnd, dscDated,
  dscPith, dscSapwood, dscWaldkante, dscBark, dscSpeciesCode, dscLocation, dscProject,
  dscFilename, dscFilepath, dscDataType
};
enum TTableValueType { tvtNone, tvtInteger, tvtDouble, tvtText };

// The flags or the comment of one year. Most years have neither, so an empty text is one
// null pointer: a year of a plain series costs no allocation and a third of the memory. It
// reads like the std::string it holds.
class TValueText {
 public:
  TValueText() = default;
  TValueText(const std::string& s) { assign(s); }
  TValueText(std::string&& s) { assign(std::move(s)); }
  TValueText(const char* s) { assign(std::string(s)); }
  TValueText(const TValueText& o) : text_(o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr) {}
  TValueText(TValueText&&) noexcept = default;
  TValueText& operator=(const TValueText& o) {
    if (this != &o) text_ = o.text_ ? std::make_unique<std::string>(*o.text_) : nullptr;
    return *this;
  }
  TValueText& operator=(TValueText&&) noexcept = default;
  TValueText& operator=(const std::string& s) { return assign(s); }
  TValueText& operator=(std::string&& s) { return assign(std::move(s)); }
  TValueText& operator=(const char* s) { return assign(std::string(s)); }

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool empty() const { return !text_; }
  size_t size() const { return str().size(); }
  size_t length() const { return str().size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  void clear() { text_.reset(); }
  size_t find(std::string_view s, size_t pos = 0) const { return str().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return str().find(c, pos); }
  std::string substr(size_t pos = 0, size_t n = std::string::npos) const { return str().substr(pos, n); }
  char operator[](size_t i) const { return str()[i]; }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  TValueText& operator+=(std::string_view s) { return assign(str() + std::string(s)); }

  friend bool operator==(const TValueText& a, const TValueText& b) { return a.str() == b.str(); }
  friend bool operator==(const TValueText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const TValueText& a, const char* b) { return a.str() == b; }
  friend std::string operator+(const std::string& a, const TValueText& b) { return a + b.str(); }
  friend std::string operator+(const char* a, const TValueText& b) { return a + b.str(); }
  friend std::string operator+(const TValueText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const TValueText& a, const char* b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& os, const TValueText& t);

 private:
  static const std::string& Empty();
  TValueText& assign(std::string s) {
    if (s.empty())
      text_.reset();
    else if (text_)
      *text_ = std::move(s);
    else
      text_ = std::make_unique<std::string>(std::move(s));
    return *this;
  }
  std::unique_ptr<std::string> text_;
};

// One year of a series.
struct TDataValue {
  int64_t Value = 0;
  int64_t Earlywood = 0;
  int64_t Latewood = 0;
  int32_t Count = 0;          // contributing member series; 0 marks a year without a value
  int32_t DecEdgeCount = 0;   // members falling into this year (chronologies)
  int32_t IncEdgeCount = 0;   // members rising into this year (chronologies)
  TValueText Flags;
  TValueText Comment;

  bool operator==(const TDataValue&) const = default;
};
using TDataValueArray = std::vector<TDataValue>;

struct TTableValue {
  TTableValueType ValueType = tvtNone;
  int32_t IntValue = 0;
  double DoubleValue = 0.0;
  std::string TextValue;
};
using TTable = std::vector<std::vector<TTableValue>>;

// The header: ordered name=value lines; read and change it only through VESKHeaderKeys.h.
using THeader = std::vector<std::string>;

struct TDataSet {
  bool Selected = true;
  bool Changed = false;
  std::string Filename;
  std::string Keycode;
  TDataSetFormat DataFormat = dstUnknown;
  THeader Header;
  TDataValueArray Data;
  TTable Table;
};
using PDataSet = TDataSet*;

// The data sets of a stack, owned by it. Reads like a list of PDataSet; ownership moves
// only through Add/Insert/Take.
class TDataSetList {
 public:
  size_t size() const { return items_.size(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  PDataSet operator[](size_t i) const { return items_[i].get(); }
  PDataSet at(size_t i) const { return items_.at(i).get(); }
  PDataSet front() const { return items_.front().get(); }
  PDataSet back() const { return items_.back().get(); }

  PDataSet Add(std::unique_ptr<TDataSet> ds) {
    items_.push_back(std::move(ds));
    return items_.back().get();
  }
  PDataSet Insert(size_t index, std::unique_ptr<TDataSet> ds) {
    if (index > items_.size()) index = items_.size();
    return items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(ds))->get();
  }
  // Hands a set over to the caller and removes it from the list.
  std::unique_ptr<TDataSet> Take(size_t index) {
    auto ds = std::move(items_.at(index));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return ds;
  }
  // Moves every set of `other` to the end of this list, in their order.
  void Append(TDataSetList&& other) {
    items_.reserve(items_.size() + other.items_.size());
    for (auto& ds : other.items_) items_.push_back(std::move(ds));
    other.items_.clear();
  }
  void Delete(size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void Clear() { items_.clear(); }
  void Move(size_t from, size_t to) {
    auto ds = Take(from);
    Insert(to, std::move(ds));
  }
  int32_t IndexOf(const TDataSet* ds) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == ds) return static_cast<int32_t>(i);
    return -1;
  }

  class iterator {
   public:
    using Base = std::vector<std::unique_ptr<TDataSet>>::const_iterator;
    explicit iterator(Base it) : it_(it) {}
    PDataSet operator*() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const iterator& o) const { return it_ == o.it_; }
    bool operator!=(const iterator& o) const { return it_ != o.it_; }

   private:
    Base it_;
  };
  iterator begin() const { return iterator(items_.begin()); }
  iterator end() const { return iterator(items_.end()); }

  // Raw access for algorithms that reorder the list (sorting).
  std::vector<std::unique_ptr<TDataSet>>& Items() { return items_; }

 private:
  std::vector<std::unique_ptr<TDataSet>> items_;
};

struct TDataStack {
  int32_t Number = 0;
  std::string Name;
  TDataStackType StackType = dsttUnknown;
  // The word of the caption when the kind says too little, e.g. "Trend stack" for the trend
  // results of an operation; empty: the kind's word.
  std::string KindName;
  void* Form = nullptr;         // the window that shows the stack, owned by the shell
  int32_t Locked = 0;           // number of views that depend on order and content
  TVESKDataStackSorting Sorted = dssNone;
  TVESKDataStackColumn SortByColumn = dscNone;
  std::function<void()> Refresh;      // contents changed; may be unset
  std::function<bool()> SaveCheck;    // may the contents be discarded? unset means yes
  TDataSetList DataSets;
};
using PDataStack = TDataStack*;
using TDataStackPtr = std::unique_ptr<TDataStack>;

using TIntegerArray = std::vector<int32_t>;

struct TTextResult {
  std::string Caption;
  std::string Text;
  std::string Filename;
  std::vector<std::string> Lines;
  std::string Status;
};
using PTextResult = TTextResult*;

struct TTableResultValue {
  int32_t Value = 0;
  int32_t Color = 0;
  bool Fixed = false;
  // Cells of real numbers: the printed text, shown in place of Value when set (an empty text
  // is an empty cell), and the number behind it (NaN where the text says there is none).
  std::optional<std::string> Text = std::nullopt;
  double Number = std::numeric_limits<double>::quiet_NaN();
  bool Marked = false;  // a cell the result draws attention to (a flagged segment)
};

// The graph a table result is also drawn as on the desktop.
enum TTableGraph {
  tgNone,
  tgRunningSignal,       // EPS and rbar of running windows against the window's middle year
  tgSegmentCorrelation,  // series by segments, cells coloured by correlation, marked cells flagged
};

struct TTableResult {
  std::string Caption;
  std::string Title;
  std::string TableHeader;
  std::vector<std::string> ColHeader;
  std::vector<std::string> RowHeader;
  std::vector<std::vector<TTableResultValue>> TableData;  // [column][row]
  std::string Text;
  std::vector<std::string> Lines;
  std::string Status;
  TTableGraph Graph = tgNone;
};
using PTableResult = TTableResult*;
// What a table cell shows: its text, or else its Value in decimals.
std::string TableCellText(const TTableResultValue& cell);

// What an operation hands to the shell; the receiver owns every record that is set.
struct TOperationResult {
  bool OK = false;
  TDataStackPtr DataStack1, DataStack2, DataStack3;
  std::unique_ptr<TTextResult> Text1, Text2, Text3;
  std::unique_ptr<TTableResult> Table1, Table2, Table3;
};

// Stacks.
PDataStack NewDataStack();
// Creates the stack the reference points to unless it exists; returns it, or null when it
// already existed.
PDataStack NewResultStack(TDataStackPtr& stack);
void DisposeDataStack(PDataStack stack);
void ClearDataStack(PDataStack stack);
void RemoveDataSet(PDataStack stack, int32_t index);
// Where the sets go that ClearDataStack and RemoveDataSet take out of a stack: they are freed,
// unless a keeper is installed (the recorder of an undoable edit keeps them, so that the edit
// can be taken back). Installing returns the keeper installed before.
using TRemovedSetKeeper = std::function<void(std::unique_ptr<TDataSet>)>;
TRemovedSetKeeper SetRemovedSetKeeper(TRemovedSetKeeper keeper);
bool SelectedIndices(const TDataStack* stack, TIntegerArray& indices);
bool FindDuplicateKeycode(const TDataStack* stack, bool selectedOnly, std::string& keycode);
std::string StackKindName(TDataStackType kind);
std::string StackCaption(const TDataStack* stack);
void SortDataStack(PDataStack stack);
// The comparison SortDataStack uses (negative: a before b), exposed for the stack window.
int CompareDataSets(const TDataSet& a, const TDataSet& b, TVESKDataStackColumn column,
                    TVESKDataStackSorting direction);

// Data sets.
PDataSet NewDataSet(PDataStack stack, const TDataSet* templateSet);
// The same for callers that keep the set themselves.
std::unique_ptr<TDataSet> MakeDataSet(const TDataSet* templateSet = nullptr);
void ResetDataSet(PDataSet ds);
void DisposeDataSet(PDataSet ds);

// Asks before a writer replaces an existing file; see the implementation for the rules.
bool ConfirmOverwrite(const std::string& filename, bool& yesToAll);

// Name part of `filename` (or `defaultName`) in its folder (or `defaultDir`).
std::string ComposePath(const std::string& filename, const std::string& defaultDir,
                        const std::string& defaultName);

}  // namespace vesk
