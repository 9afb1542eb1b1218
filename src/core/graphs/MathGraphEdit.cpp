/*
 * Records undo steps for the math graph's curves. A TCurveEditRecorder copies the header,
 * optionally the values, and the placement of each watched curve before an edit. Finish compares
 * these copies with the curves afterwards and keeps, for each curve that differs, span patches,
 * the other placement and a hash of the curve as left. Each swap exchanges the patches and
 * placement with the live curve and rehashes it, so repeated calls alternate between the two
 * states. Check refuses a swap once a curve no longer matches its hash. TCurveRemoval keeps a
 * removed curve whole and puts it back or takes it out again on each swap.
 */
#include "graphs/MathGraphEdit.h"

#include <cstring>

namespace vesk {

namespace {

const char* const kChangedSince = "The series of the graph were changed in a way that cannot be taken back since.";

uint64_t bitsOf(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

TCurveEdit::TPlacement TCurveEdit::PlacementOf(const TGraphData& c) {
  return {c.ShiftX, c.ShiftY, c.StretchFactorX, c.StretchFactorY};
}

// The placement bits are multiplied by distinct factors so that exchanging, say, ShiftX and ShiftY
// values changes the seed, and the data set's address ties the hash to its record; header and
// values are then folded in by ContentHash.
uint64_t TCurveEdit::CurveHash(const TGraphData& c) {
  const uint64_t seed = bitsOf(c.ShiftX) ^ (bitsOf(c.ShiftY) * 3) ^ (bitsOf(c.StretchFactorX) * 5) ^
                        (bitsOf(c.StretchFactorY) * 7) ^ reinterpret_cast<uintptr_t>(c.DataSet);
  return ContentHash(c.Header, c.Data, seed);
}

// Each change must still find its curve at the same index, owned by the same data set, with spans
// the patches fit, and with the hash taken after the last Finish or swap; the first mismatch makes
// the whole step Stale.
TEditStep::TCheck TCurveEdit::Check(std::string& why) const {
  for (const TChange& c : changes_) {
    const bool exists = c.Index >= 0 && c.Index < static_cast<int32_t>(model_->Graph.size());
    const TGraphData* curve = exists ? &model_->Graph[static_cast<size_t>(c.Index)] : nullptr;
    if (!curve || curve->DataSet != c.DataSet || (c.Header && !c.Header->Fits(curve->Header)) ||
        (c.Data && !c.Data->Fits(curve->Data)) || CurveHash(*curve) != c.LiveHash) {
      why = kChangedSince;
      return TCheck::Stale;
    }
  }
  return TCheck::Ok;
}

// Indices are not bounds-checked here and rely on Check having passed. The placement is exchanged
// through a temporary: ShiftX 10 on the curve and 0 in Other becomes 0 and 10. Averages are
// recomputed because the values may have changed, and the hash comes last so that it covers the
// finished state.
void TCurveEdit::swap() {
  for (TChange& c : changes_) {
    TGraphData& curve = model_->Graph[static_cast<size_t>(c.Index)];
    if (c.Header) c.Header->Swap(curve.Header);
    if (c.Data) c.Data->Swap(curve.Data);
    const TPlacement now = PlacementOf(curve);
    curve.ShiftX = c.Other.ShiftX;
    curve.ShiftY = c.Other.ShiftY;
    curve.StretchFactorX = c.Other.StretchFactorX;
    curve.StretchFactorY = c.Other.StretchFactorY;
    c.Other = now;
    UpdateCurveAverages(curve);
    c.LiveHash = CurveHash(curve);
  }
}

// Estimates the memory held: the object, its text, each change record and the stored side of each
// patch.
size_t TCurveEdit::Bytes() const {
  size_t n = sizeof(*this) + BytesOf(Text());
  for (const TChange& c : changes_) {
    n += sizeof(c);
    if (c.Header) n += BytesOf(c.Header->Other);
    if (c.Data) n += BytesOf(c.Data->Other);
  }
  return n;
}

std::vector<int32_t> TCurveEdit::Curves() const {
  std::vector<int32_t> out;
  for (const TChange& c : changes_) out.push_back(c.Index);
  return out;
}

// A Data patch exists only where values were watched and Finish found them different.
bool TCurveEdit::ValuesChanged() const {
  for (const TChange& c : changes_)
    if (c.Data) return true;
  return false;
}

TCurveEditRecorder::TCurveEditRecorder(TMathGraphModel& model, std::string text)
    : model_(model), text_(std::move(text)) {}

// Only the first Watch of an index counts, so the copy kept is the state before the edit even when
// the edit watches a curve again midway.
void TCurveEditRecorder::Watch(int32_t i, bool values) {
  if (i < 0 || i >= static_cast<int32_t>(model_.Graph.size())) return;
  for (const TBefore& b : before_)
    if (b.Index == i) return;
  const TGraphData& c = model_.Graph[static_cast<size_t>(i)];
  before_.push_back({i, values, c.Header, values ? c.Data : TDataValueArray{}, TCurveEdit::PlacementOf(c)});
}

void TCurveEditRecorder::WatchAll(bool values) {
  for (int32_t i = 0; i < static_cast<int32_t>(model_.Graph.size()); ++i) Watch(i, values);
}

// Curves whose index now lies past the end of the graph are dropped. A curve whose header, values
// and placement are all unchanged (placement compared exactly) gives no change. before_ is cleared
// so the recorder starts empty for the next edit; null means nothing changed.
std::unique_ptr<TCurveEdit> TCurveEditRecorder::Finish() {
  auto step = std::make_unique<TCurveEdit>(text_);
  step->model_ = &model_;
  for (TBefore& b : before_) {
    if (b.Index >= static_cast<int32_t>(model_.Graph.size())) continue;
    const TGraphData& c = model_.Graph[static_cast<size_t>(b.Index)];
    TCurveEdit::TChange change;
    change.Index = b.Index;
    change.DataSet = c.DataSet;
    change.Header = TSpanPatch<std::string>::Between(b.Header, c.Header);
    if (b.Values) change.Data = TSpanPatch<TDataValue>::Between(b.Data, c.Data);
    change.Other = b.Placement;
    if (!change.Header && !change.Data && change.Other == TCurveEdit::PlacementOf(c)) continue;
    change.LiveHash = TCurveEdit::CurveHash(c);
    step->changes_.push_back(std::move(change));
  }
  before_.clear();
  if (step->changes_.empty()) return nullptr;
  return step;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TCurveRemoval> TCurveRemoval::Remove(TMathGraphModel& model, int32_t i, std::string text) {
  // Everything is read before RemoveCurve erases the curve. The data set's Selected flag is saved
  // because RemoveCurve clears it. If RemoveCurve refuses, the step is discarded and null
  // returned.
  if (i < 0 || i >= static_cast<int32_t>(model.Graph.size()) || !model.Graph[static_cast<size_t>(i)].Visible)
    return nullptr;
  std::unique_ptr<TCurveRemoval> step(new TCurveRemoval(std::move(text)));
  step->model_ = &model;
  step->index_ = i;
  const TGraphData& c = model.Graph[static_cast<size_t>(i)];
  step->dataSet_ = c.DataSet;
  step->setWasSelected_ = c.DataSet && c.DataSet->Selected;
  step->curve_ = c;
  step->hash_ = TCurveEdit::CurveHash(c);
  if (!model.RemoveCurve(i)) return nullptr;
  return step;
}

TEditStep::TCheck TCurveRemoval::Check(std::string& why) const {
  const int32_t n = static_cast<int32_t>(model_->Graph.size());
  // Done: the curve is out and may come back at its place. Undone: it is there as it was left.
  const bool fits = Done() ? index_ <= n
                           : index_ < n && model_->Graph[static_cast<size_t>(index_)].DataSet == dataSet_ &&
                                 TCurveEdit::CurveHash(model_->Graph[static_cast<size_t>(index_)]) == hash_;
  if (!fits) {
    why = kChangedSince;
    return TCheck::Stale;
  }
  return TCheck::Ok;
}

// Reinserting: with index_ 2, a ReferenceCurve of 3 becomes 4 while -1 and 1 stay. curve_ is
// emptied afterwards so Bytes no longer counts its copies. SelectCurve only takes the curve if it
// is visible.
void TCurveRemoval::swap() {
  TMathGraphModel& m = *model_;
  if (Done()) {
    // Back in: every index at or after the curve's place moves up by one.
    auto shift = [this](int32_t& i) {
      if (i >= index_) ++i;
    };
    shift(m.SampleCurve);
    shift(m.ReferenceCurve);
    m.Graph.insert(m.Graph.begin() + index_, curve_);
    curve_ = TGraphData();
    if (dataSet_) dataSet_->Selected = setWasSelected_;
    m.SelectCurve(index_);
    return;
  }
  // The curve is copied and hashed again, so that Check on the next swap compares against this
  // state.
  TGraphData& c = m.Graph[static_cast<size_t>(index_)];
  curve_ = c;
  hash_ = TCurveEdit::CurveHash(curve_);
  c.Visible = true;  // a curve hidden by the pair shown since goes all the same
  m.RemoveCurve(index_);
}

size_t TCurveRemoval::Bytes() const {
  return sizeof(*this) + BytesOf(Text()) + BytesOf(curve_.Header) + BytesOf(curve_.Data);
}

}  // namespace vesk
