// Undo and redo of a window where the user edits: Edit > Undo and Redo naming the step
// ("Undo delete 3 data sets"), Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, on Qt's undo stack.
//
// The steps are the model's own (model/EditSteps.h); this only keeps them in order. A step that
// changes data stacks is kept by the window where the user acted and by the window of every
// stack it changed, so a move between two stacks is one step in both windows, and the math
// graph's "Apply" is a step in the graph and in the stacks' windows. Such a step is taken back
// only where it is the latest step of every window that keeps it.
//
// Memory: what all steps of the run keep together stays under the "UndoMemory" setting; the
// oldest steps are let go first.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "model/EditSteps.h"

class QAction;
class QUndoStack;
class QWidget;

namespace vesk::gui {

class TEditHistory : public QObject {
  Q_OBJECT
 public:
  // The actions go to `window` (shortcuts for the window and its children).
  explicit TEditHistory(QWidget* window);
  ~TEditHistory() override;

  QUndoStack* Stack() const { return stack_; }
  QAction* UndoAction() const { return undo_; }
  QAction* RedoAction() const { return redo_; }

  // Keeps a step that was just done; null is ignored.
  void Record(std::unique_ptr<TEditStep> step);
  // What the actions do; false (with a message) when the step may not be taken back or done again
  // now, or there is none.
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // Forgets every step.
  void Clear();
  // The step Undo would take back; null when none.
  const TEditStep* NextUndo() const;

  // The edits of this stack (its window's history) land here too.
  void SetDataStack(PDataStack stack);
  PDataStack DataStack() const { return dataStack_; }

  // The stacks this window itself holds in use (its own Locked count on them): its own steps may
  // change them all the same; a step is refused only while another view holds the stack.
  void SetOwnLocks(std::vector<PDataStack> stacks) { ownLocks_ = std::move(stacks); }
  const std::vector<PDataStack>& OwnLocks() const { return ownLocks_; }

  // Called after a step of this history was taken back or done again, here or in another window.
  std::function<void(const TEditStep& step, bool undone)> Changed;

 private:
  friend class TStepCommand;
  friend void EnforceEditHistoryBudget();
  void updateActions();
  QWidget* window_;
  QUndoStack* stack_;
  QAction* undo_;
  QAction* redo_;
  PDataStack dataStack_ = nullptr;
  std::vector<PDataStack> ownLocks_;
  bool dying_ = false;
};

// The history of a data stack's window; null when the stack has no window.
TEditHistory* HistoryOfStack(const TDataStack* stack);
// Keeps a step of data stacks made outside the stack windows (the operation browser, the
// chronology dialog) in the histories of the stacks it changed.
void RecordStackEdit(std::unique_ptr<TEditStep> step);
// The stack goes away, or was changed without a step: every history forgets the steps that touch
// it (they can no longer be taken back).
void ForgetStackHistory(const TDataStack* stack);
// The memory all steps keep together, in bytes (the setting is in megabytes).
size_t EditHistoryBytes();

// Texts of steps in the current language: `english` with %1 for the argument.
QString StepText(const char* key, const char* english);
QString StepText(const char* key, const char* english, const QString& argument);
QString StepText(const char* key, const char* english, long long number);
// One text for one item, named, and another for several, counted.
QString StepTextCounted(const char* key1, const char* english1, const char* keyN, const char* englishN,
                        long long count, const QString& name);

}  // namespace vesk::gui
