// Undo for the math graph before its changes are applied: what an edit (a move, a stretch, a
// reset, a ring inserted, removed or modified, a cut, the sapwood count, dated or undated, a
// header edit, a curve removed) did to the curves' copies and their places on the chart.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphs/MathGraphModel.h"
#include "model/EditSteps.h"

namespace vesk {

// Changes of curves in place.
class TCurveEdit : public TEditStep {
 public:
  using TEditStep::TEditStep;
  TCheck Check(std::string& why) const override;
  size_t Bytes() const override;
  // The indices of the curves the step changes.
  std::vector<int32_t> Curves() const;
  // Whether the step changed the values of a curve (not only its place and header).
  bool ValuesChanged() const;

  // Where a curve lies on the chart.
  struct TPlacement {
    double ShiftX = 0, ShiftY = 0, StretchFactorX = 1, StretchFactorY = 1;
    bool operator==(const TPlacement&) const = default;
  };
  static TPlacement PlacementOf(const TGraphData& c);
  static uint64_t CurveHash(const TGraphData& c);

 private:
  friend class TCurveEditRecorder;
  void swap() override;

  struct TChange {
    int32_t Index = -1;
    PDataSet DataSet = nullptr;
    std::optional<TSpanPatch<std::string>> Header;
    std::optional<TSpanPatch<TDataValue>> Data;
    TPlacement Other;
    uint64_t LiveHash = 0;
  };
  TMathGraphModel* model_ = nullptr;
  std::vector<TChange> changes_;
};

// Copies the curves an edit may change; Finish gives the step, or null when nothing changed.
class TCurveEditRecorder {
 public:
  TCurveEditRecorder(TMathGraphModel& model, std::string text);
  // A curve the edit may change (an index outside the graph is ignored); `values` false for edits
  // that leave the curve's values as they are (moves, header changes): they are not copied.
  void Watch(int32_t curve, bool values = true);
  void WatchAll(bool values = true);
  void SetText(std::string text) { text_ = std::move(text); }
  std::unique_ptr<TCurveEdit> Finish();

 private:
  struct TBefore {
    int32_t Index;
    bool Values;
    THeader Header;
    TDataValueArray Data;
    TCurveEdit::TPlacement Placement;
  };
  TMathGraphModel& model_;
  std::string text_;
  std::vector<TBefore> before_;
};

// A curve removed from the graph ("Remove selected series"): taken back, it returns to its place
// with its copies, and its data set is selected in its stack again.
class TCurveRemoval : public TEditStep {
 public:
  // Removes the visible curve i of the model; null (nothing removed) when it may not be.
  static std::unique_ptr<TCurveRemoval> Remove(TMathGraphModel& model, int32_t i, std::string text);
  TCheck Check(std::string& why) const override;
  size_t Bytes() const override;
  int32_t Index() const { return index_; }

 private:
  using TEditStep::TEditStep;
  void swap() override;

  TMathGraphModel* model_ = nullptr;
  int32_t index_ = -1;
  TGraphData curve_;  // while removed
  PDataSet dataSet_ = nullptr;
  bool setWasSelected_ = false;
  uint64_t hash_ = 0;
};

}  // namespace vesk
