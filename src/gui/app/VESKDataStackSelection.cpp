// Selecting data sets with the left mouse button and the keyboard, as in every list of the
// desktop: a click selects that row alone, Ctrl+click toggles it, Shift+click selects from the
// anchor to it, Space toggles the current row, Ctrl+A selects all. The selection is the data
// sets' own `Selected` flag (red rows), so it survives sorting and is what every command uses.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include "app/VESKDataStackForm.h"

namespace vesk::gui {

int TfrmDataStackForm::dataRowAt(const QPoint& viewportPos) const {
  const int row = grid_->rowAt(viewportPos.y());
  return row >= 0 && row < dataStack_->DataSets.Count() ? row : -1;
}

void TfrmDataStackForm::selectOnly(int row) {
  for (int i = 0; i < dataStack_->DataSets.Count(); ++i)
    dataStack_->DataSets[static_cast<size_t>(i)]->Selected = i == row;
}

void TfrmDataStackForm::selectRange(int from, int to, bool keepOthers) {
  if (!keepOthers) selectOnly(-1);
  if (from < 0) from = to;
  for (int i = std::min(from, to); i <= std::max(from, to); ++i)
    if (i >= 0 && i < dataStack_->DataSets.Count()) dataStack_->DataSets[static_cast<size_t>(i)]->Selected = true;
}

void TfrmDataStackForm::ToggleRow(int row) {
  if (row < 0 || row >= dataStack_->DataSets.Count()) return;
  PDataSet ds = dataStack_->DataSets[static_cast<size_t>(row)];
  ds->Selected = !ds->Selected;
  selectionAnchor_ = row;
  redrawMarkers();
}

void TfrmDataStackForm::leftPressSelects(const QMouseEvent* mouse) {
  pendingRelease_ = TPendingRelease::None;
  const int row = dataRowAt(mouse->position().toPoint());
  if (row < 0) return;
  const bool selected = dataStack_->DataSets[static_cast<size_t>(row)]->Selected;
  const Qt::KeyboardModifiers mods = mouse->modifiers();
  if (mods & Qt::ShiftModifier) {
    // The anchor stays where the last plain or Ctrl click put it.
    selectRange(selectionAnchor_, row, mods & Qt::ControlModifier);
  } else if (mods & Qt::ControlModifier) {
    // A selected row is only deselected when the press does not become a drag of the selection.
    if (selected) pendingRelease_ = TPendingRelease::Deselect;
    else dataStack_->DataSets[static_cast<size_t>(row)]->Selected = true;
    selectionAnchor_ = row;
  } else {
    if (selected) pendingRelease_ = TPendingRelease::SelectOnly;
    else selectOnly(row);
    selectionAnchor_ = row;
  }
  pendingRow_ = row;
  redrawMarkers();
}

void TfrmDataStackForm::leftReleaseSelects() {
  const TPendingRelease pending = pendingRelease_;
  pendingRelease_ = TPendingRelease::None;
  if (pending == TPendingRelease::None || pendingRow_ < 0 || pendingRow_ >= dataStack_->DataSets.Count())
    return;
  if (pending == TPendingRelease::Deselect) dataStack_->DataSets[static_cast<size_t>(pendingRow_)]->Selected = false;
  else selectOnly(pendingRow_);
  redrawMarkers();
}

bool TfrmDataStackForm::selectionKey(const QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (key->matches(QKeySequence::SelectAll)) {
    ActionSelectAll->trigger();
    return true;
  }
  if (key->key() == Qt::Key_Space && mods == Qt::NoModifier) {
    ToggleRow(grid_->currentRow());
    return true;
  }
  // Shift with the arrow keys extends the selection from the anchor, as Shift+click does.
  if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods == Qt::ShiftModifier) {
    const int row = std::clamp(grid_->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1), 0,
                               std::max(0, dataStack_->DataSets.Count() - 1));
    if (selectionAnchor_ < 0) selectionAnchor_ = grid_->currentRow();
    SetCurrentRow(row);
    selectRange(selectionAnchor_, row, false);
    redrawMarkers();
    return true;
  }
  return false;
}

}  // namespace vesk::gui
