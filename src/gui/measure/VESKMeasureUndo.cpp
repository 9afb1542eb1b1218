// Undo and redo of the measuring window: every change of the series (a measured border, a
// deleted, inserted or modified ring, ring properties, the header) is one step.
#include "measure/MeasurementEdit.h"
#include "measure/VESKMeasureForm.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

void TfrmVESKMeasure::createHistory() {
  history_ = new TEditHistory(this);
  history_->Changed = [this](const TEditStep&, bool) {
    Refresh();
    updateDataTypeActions();
  };
}

void TfrmVESKMeasure::recordSeries(const std::function<QString()>& edit) {
  TMeasurementEditRecorder recorder(Series, "");
  recorder.SetText(S(edit()));
  history_->Record(recorder.Finish());
}

}  // namespace vesk::gui
