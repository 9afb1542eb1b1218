// Undo for the measuring window: what one edit (a measured border, a deleted, inserted or
// modified ring, a header or ring property change) did to the working series.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "measure/MeasurementSeries.h"
#include "model/EditSteps.h"

namespace vesk {

class TMeasurementEdit : public TEditStep {
 public:
  using TEditStep::TEditStep;
  TCheck Check(std::string& why) const override;
  size_t Bytes() const override;

  // The fields of the series besides its header and values.
  struct TMarks {
    std::string Keycode;  // the file name is left out: saving gives the series one, no edit
    TDataSetFormat Format = dstTree;
    bool Changed = false;
    bool FirstRing = false;
    double FirstPosition = 0;
    int32_t DefaultRing = -1;
    int32_t InsertRingNumber = -1;
    TDataValue InsertRingData;
    bool operator==(const TMarks&) const = default;
  };
  static TMarks MarksOf(const TMeasurementSeries& series);

 private:
  friend class TMeasurementEditRecorder;
  void swap() override;
  uint64_t hashNow() const;

  TMeasurementSeries* series_ = nullptr;
  std::optional<TSpanPatch<std::string>> header_;
  std::optional<TSpanPatch<TDataValue>> data_;
  TMarks other_;
  bool liveChanged_ = false;
  uint64_t liveHash_ = 0;
};

// Copies the series before an edit; Finish gives the step, or null when nothing changed.
class TMeasurementEditRecorder {
 public:
  TMeasurementEditRecorder(TMeasurementSeries& series, std::string text);
  void SetText(std::string text) { text_ = std::move(text); }
  std::unique_ptr<TMeasurementEdit> Finish();

 private:
  TMeasurementSeries& series_;
  std::string text_;
  THeader header_;
  TDataValueArray data_;
  TMeasurementEdit::TMarks marks_;
};

}  // namespace vesk
