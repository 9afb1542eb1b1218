/*
 * Keeps undo steps for the working series. A TMeasurementEditRecorder copies the header, the
 * values and the marks when it is built. Finish compares those copies with the series as it is now
 * and turns them into span patches plus the old marks, or returns null when nothing but the
 * Changed flag moved. Each swap exchanges the live state with the stored one, so the same call
 * both undoes and redoes. Check uses a hash of the live state, taken after Finish or the last
 * swap, to refuse a step once another edit has touched the series.
 */
#include "measure/MeasurementEdit.h"

#include <cstring>

namespace vesk {

namespace {

// The header-and-values hash is the seed, so one number covers the whole series. FirstPosition
// goes in as its raw bit pattern, which means even a change in its last digit gives a different
// hash.
uint64_t marksHash(const TMeasurementEdit::TMarks& m, uint64_t seed) {
  // Left out: the Changed flag (saving clears it), the selected ring (the mouse selects) and the
  // insert mode (starting and stopping end it); none of them is an edit of the series.
  std::string key = m.Keycode + '\n' + std::to_string(m.Format) + '\n' +
                    std::to_string(m.FirstRing) + '\n';
  uint64_t bits = 0;
  std::memcpy(&bits, &m.FirstPosition, sizeof bits);
  THeader text{key, std::to_string(bits)};
  return ContentHash(text, {}, seed);
}

}  // namespace

TMeasurementEdit::TMarks TMeasurementEdit::MarksOf(const TMeasurementSeries& s) {
  TMarks m;
  m.Keycode = s.Measurement.Keycode;
  m.Format = s.Measurement.DataFormat;
  m.Changed = s.Measurement.Changed;
  m.FirstRing = s.FirstRing;
  m.FirstPosition = s.FirstPosition;
  m.DefaultRing = s.DefaultRing;
  m.InsertRingNumber = s.InsertRingNumber;
  m.InsertRingData = s.InsertRingData;
  return m;
}

uint64_t TMeasurementEdit::hashNow() const {
  return marksHash(MarksOf(*series_), ContentHash(series_->Measurement.Header, series_->Measurement.Data));
}

TEditStep::TCheck TMeasurementEdit::Check(std::string& why) const {
  const TDataSet& m = series_->Measurement;
  // A patch that no longer fits, or a series whose hash differs from the one taken after Finish or
  // the last swap, means some other edit came in between.
  if ((header_ && !header_->Fits(m.Header)) || (data_ && !data_->Fits(m.Data)) || hashNow() != liveHash_) {
    why = "The measurement was changed in a way that cannot be taken back since.";
    return TCheck::Stale;
  }
  return TCheck::Ok;
}

void TMeasurementEdit::swap() {
  TDataSet& m = series_->Measurement;
  if (header_) header_->Swap(m.Header);
  if (data_) data_->Swap(m.Data);
  TMarks now = MarksOf(*series_);
  // Changed: back to the other state's flag, unless a save happened in between.
  const bool changed = now.Changed == liveChanged_ ? other_.Changed : true;
  m.Keycode = other_.Keycode;
  m.DataFormat = other_.Format;
  m.Changed = changed;
  series_->FirstRing = other_.FirstRing;
  series_->FirstPosition = other_.FirstPosition;
  series_->DefaultRing = other_.DefaultRing;
  series_->InsertRingNumber = other_.InsertRingNumber;
  series_->InsertRingData = other_.InsertRingData;
  // The state just replaced becomes the stored one, so the next swap brings it back.
  other_ = std::move(now);
  liveChanged_ = changed;
  // The hash is taken again, because Check must compare against the state that is now live.
  liveHash_ = hashNow();
}

size_t TMeasurementEdit::Bytes() const {
  size_t n = sizeof(*this) + BytesOf(Text()) + BytesOf(other_.Keycode) +
             BytesOf(other_.InsertRingData);
  if (header_) n += BytesOf(header_->Other);
  if (data_) n += BytesOf(data_->Other);
  return n;
}

TMeasurementEditRecorder::TMeasurementEditRecorder(TMeasurementSeries& series, std::string text)
    : series_(series),
      text_(std::move(text)),
      header_(series.Measurement.Header),
      data_(series.Measurement.Data),
      marks_(TMeasurementEdit::MarksOf(series)) {}

std::unique_ptr<TMeasurementEdit> TMeasurementEditRecorder::Finish() {
  auto step = std::make_unique<TMeasurementEdit>(text_);
  step->series_ = &series_;
  step->header_ = TSpanPatch<std::string>::Between(header_, series_.Measurement.Header);
  step->data_ = TSpanPatch<TDataValue>::Between(data_, series_.Measurement.Data);
  TMeasurementEdit::TMarks now = TMeasurementEdit::MarksOf(series_);
  TMeasurementEdit::TMarks before = marks_;
  // Copying the flag into before means a difference in Changed alone cannot make the two marks
  // unequal.
  before.Changed = now.Changed;  // a changed flag alone is no edit
  if (!step->header_ && !step->data_ && before == now) return nullptr;
  step->other_ = std::move(marks_);
  step->liveChanged_ = now.Changed;
  // The hash of the state after the edit is the reference that Check compares against.
  step->liveHash_ = step->hashNow();
  return step;
}

}  // namespace vesk
