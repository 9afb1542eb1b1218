// Undo and redo of the data stack window: every command that changes the stack records what it
// did as one step of the window's history (and of the other stack's, for a drop between two).
#include <QAction>

#include "app/VESKDataStackForm.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

void TfrmDataStackForm::createHistory() {
  history_ = new TEditHistory(this);
  history_->SetDataStack(dataStack_);
  SetTag(history_->UndoAction(), 132);
  SetTag(history_->RedoAction(), 133);
}

void TfrmDataStackForm::recordEdit(const std::vector<PDataStack>& stacks, const std::vector<PDataSet>& sets,
                                   const std::function<QString()>& edit) {
  TStackEditRecorder recorder("");
  for (PDataStack s : stacks) recorder.Watch(s);
  for (PDataSet ds : sets) recorder.WatchSet(dataStack_, ds);
  recorder.SetText(S(edit()));
  bool complete = true;
  std::unique_ptr<TStackEdit> step = recorder.Finish(complete);
  if (!complete) {
    // Sets went where no step can bring them back from: the older steps no longer fit.
    for (PDataStack s : stacks) ForgetStackHistory(s);
    return;
  }
  history_->Record(std::move(step));
}

}  // namespace vesk::gui
