/*
 * Keeps each recorded step once, in a TSharedStep, and puts one TStepCommand for it on the
 * QUndoStack of every history that holds it. The commands do no work of their own: toggle() checks
 * and runs the step itself, then moves the index of every holder's stack together. Three
 * registries of the run tie the windows together: all histories, the history of each data stack,
 * and weak pointers to every shared step for the memory budget. When the budget is exceeded the
 * oldest steps lose their payload. Their entries stay in the stacks, but they can no longer be
 * undone or redone.
 */
#include "widgets/EditHistory.h"

#include <QAction>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>
#include <algorithm>
#include <map>

#include "base/UserDialog.h"
#include "settings/MultiLanguage.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

// One step and the histories that keep it.
struct TSharedStep {
  // An entry whose Step was let go makes CanUndo and CanRedo false while the entry stays in the
  // stack.
  std::unique_ptr<TEditStep> Step;  // null once let go to stay within the memory limit
  std::vector<TEditHistory*> Holders;
  // Issued in recording order across all histories; the budget lets go of the lowest serials
  // first.
  uint64_t Serial = 0;
  size_t Bytes = 0;
  // Follows Step->Done() after each toggle, so the command destructor can tell whether it drops an
  // undone step.
  bool Done = true;
  bool Broken = false;  // a window that kept it dropped it undone: it is not done again
};

// A history's entry of a shared step. Undo and redo run in TEditHistory (they may refuse); the
// command itself only marks itself obsolete when the history lets go of it.
class TStepCommand : public QUndoCommand {
 public:
  // The text is taken here, so Step must be present at construction, as Record ensures.
  TStepCommand(std::shared_ptr<TSharedStep> shared, TEditHistory* owner)
      : QUndoCommand(Q(shared->Step->Text())), shared_(std::move(shared)), owner_(owner) {}
  // QUndoStack deletes the commands above its index when a new step is pushed. A live history that
  // loses an undone step that way marks it Broken, so the other windows will not redo it. A dying
  // or clearing history does not mark it.
  ~TStepCommand() override {
    auto& holders = shared_->Holders;
    holders.erase(std::remove(holders.begin(), holders.end(), owner_), holders.end());
    if (!owner_->dying_ && !shared_->Done) shared_->Broken = true;
  }
  // QUndoStack's own undo and redo only move the index here; once dropEverywhere sets drop_, the
  // obsolete command is removed from the stack.
  void undo() override {
    if (drop_) setObsolete(true);
  }
  void redo() override {
    if (drop_) setObsolete(true);
  }
  std::shared_ptr<TSharedStep> shared_;
  TEditHistory* owner_;
  bool drop_ = false;
};

namespace {

// Passed to setUndoLimit, where QUndoStack deletes the oldest commands beyond it.
constexpr int kMaxSteps = 20000;        // entries of one history, let-go ones included
// Counted once per holder, so a step kept by two windows costs its bytes plus 512.
constexpr size_t kEntryOverhead = 256;  // what an entry costs besides its step

std::vector<TEditHistory*>& histories() {
  static std::vector<TEditHistory*> all;
  return all;
}

std::map<const TDataStack*, TEditHistory*>& stackHistories() {
  static std::map<const TDataStack*, TEditHistory*> map;
  return map;
}

std::vector<std::weak_ptr<TSharedStep>>& sharedSteps() {
  static std::vector<std::weak_ptr<TSharedStep>> all;
  return all;
}

// Starts at 1, so no recorded step keeps the default serial 0.
uint64_t nextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

// The cast relies on every command on the stack being a TStepCommand, as Record pushes them.
TStepCommand* commandAt(QUndoStack* stack, int index) {
  if (index < 0 || index >= stack->count()) return nullptr;
  return static_cast<TStepCommand*>(const_cast<QUndoCommand*>(stack->command(index)));
}

// The command below the index is what Undo takes back; the one at the index is what Redo does
// again.
TStepCommand* topOf(const TEditHistory* h) { return commandAt(h->Stack(), h->Stack()->index() - 1); }
TStepCommand* nextOf(const TEditHistory* h) { return commandAt(h->Stack(), h->Stack()->index()); }

QString titleOf(QWidget* window) {
  QString title = window ? window->windowTitle() : QString();
  return title.isEmpty() ? QString("another window") : title;
}

// Lets every history drop its entry of the step where it can reach it (on the side given).
void dropEverywhere(const std::shared_ptr<TSharedStep>& shared, bool undoSide) {
  // Broken is set first, so holders where the entry cannot be reached keep refusing the step
  // later. Holders is copied because undo or redo may delete a command, and its destructor edits
  // the list.
  shared->Broken = true;
  const auto holders = shared->Holders;
  for (TEditHistory* h : holders) {
    TStepCommand* cmd = undoSide ? topOf(h) : nextOf(h);
    // Only a history whose entry sits right at the index on that side can drop it now.
    if (!cmd || cmd->shared_ != shared) continue;
    cmd->drop_ = true;
    if (undoSide)
      h->Stack()->undo();
    else
      h->Stack()->redo();
  }
}

}  // namespace

void EnforceEditHistoryBudget();

TEditHistory::TEditHistory(QWidget* window) : QObject(window), window_(window) {
  stack_ = new QUndoStack(this);
  stack_->setUndoLimit(kMaxSteps);
  undo_ = new QAction(this);
  undo_->setObjectName("ActionUndo");
  undo_->setShortcut(QKeySequence::Undo);
  redo_ = new QAction(this);
  redo_->setObjectName("ActionRedo");
  redo_->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  undo_->setIcon(QIcon::fromTheme("edit-undo"));
  redo_->setIcon(QIcon::fromTheme("edit-redo"));
  // Bound to the window and its children, so Ctrl+Z in one window never reaches another window's
  // history.
  for (QAction* a : {undo_, redo_}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (window) window->addAction(a);
  }
  connect(undo_, &QAction::triggered, this, [this] { Undo(); });
  connect(redo_, &QAction::triggered, this, [this] { Redo(); });
  // Keeps the actions current also when another window's toggle moves this stack's index.
  connect(stack_, &QUndoStack::indexChanged, this, [this] { updateActions(); });
  histories().push_back(this);
  updateActions();
}

TEditHistory::~TEditHistory() {
  // Set before the stack is deleted, so the commands' destructors leave the shared steps valid for
  // the other windows.
  dying_ = true;
  SetDataStack(nullptr);
  auto& all = histories();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The commands go now, while this history is still whole.
  delete stack_;
  stack_ = nullptr;
}

void TEditHistory::SetDataStack(PDataStack stack) {
  auto& map = stackHistories();
  if (dataStack_) {
    auto it = map.find(dataStack_);
    // The entry is erased only while it still points here; another history may have taken the
    // stack since.
    if (it != map.end() && it->second == this) map.erase(it);
  }
  dataStack_ = stack;
  if (stack) map[stack] = this;
}

// A step changing stacks A and B, recorded in A's window, gets holders {this, history of B}, with
// duplicates skipped. Each holder gets its own command over the same shared step. push calls redo,
// which does nothing here because the step is already done.
void TEditHistory::Record(std::unique_ptr<TEditStep> step) {
  if (!step) return;
  auto shared = std::make_shared<TSharedStep>();
  shared->Serial = nextSerial();
  shared->Bytes = step->Bytes();
  shared->Step = std::move(step);
  std::vector<TEditHistory*> holders{this};
  for (PDataStack s : shared->Step->Stacks())
    if (TEditHistory* h = HistoryOfStack(s); h && std::find(holders.begin(), holders.end(), h) == holders.end())
      holders.push_back(h);
  for (TEditHistory* h : holders) {
    shared->Holders.push_back(h);
    h->stack_->push(new TStepCommand(shared, h));
  }
  // A weak pointer only, so the entry expires when the last command holding the step goes.
  sharedSteps().push_back(shared);
  EnforceEditHistoryBudget();
}

// Recorded in the first stack that has a window; Record then adds the histories of the other
// stacks. When no stack has a window, the step is discarded.
void RecordStackEdit(std::unique_ptr<TEditStep> step) {
  if (!step) return;
  for (PDataStack s : step->Stacks())
    if (TEditHistory* h = HistoryOfStack(s)) {
      h->Record(std::move(step));
      return;
    }
}

bool TEditHistory::CanUndo() const {
  TStepCommand* cmd = topOf(this);
  return cmd && cmd->shared_->Step;
}

bool TEditHistory::CanRedo() const {
  TStepCommand* cmd = nextOf(this);
  return cmd && cmd->shared_->Step;
}

const TEditStep* TEditHistory::NextUndo() const {
  TStepCommand* cmd = topOf(this);
  return cmd ? cmd->shared_->Step.get() : nullptr;
}

namespace {

// Takes a step back (undo) or does it again (redo) in every history that keeps it.
bool toggle(TEditHistory* here, bool undo) {
  // The order is: the Broken check, then the step being latest in every holder, then Check, then
  // Toggle, then moving every holder's index.
  TStepCommand* cmd = undo ? topOf(here) : nextOf(here);
  if (!cmd || !cmd->shared_->Step) return false;
  std::shared_ptr<TSharedStep> shared = cmd->shared_;
  const std::string text = shared->Step->Text();
  if (shared->Broken) {
    dropEverywhere(shared, undo);
    UserDialog().Error("\"" + text + "\" can no longer be " + (undo ? "taken back." : "done again."));
    return false;
  }
  // In order: the step must be the latest of every window that keeps it.
  for (TEditHistory* h : shared->Holders) {
    TStepCommand* other = undo ? topOf(h) : nextOf(h);
    if (!other || other->shared_ != shared) {
      UserDialog().Information(std::string("First ") + (undo ? "take back" : "do again") +
                               " the later changes in " + S(titleOf(qobject_cast<QWidget*>(h->parent()))) + ".");
      return false;
    }
  }
  // The window's own hold on its stacks does not count against its own steps.
  struct TOwnLocks {
    const std::vector<PDataStack>& stacks;
    explicit TOwnLocks(const std::vector<PDataStack>& s) : stacks(s) {
      for (PDataStack st : stacks) --st->Locked;
    }
    ~TOwnLocks() {
      for (PDataStack st : stacks) ++st->Locked;
    }
  };
  std::string why;
  TEditStep::TCheck check;
  {
    // Toggle runs inside the same scope, so it too runs with this window's own locks lifted.
    TOwnLocks own(here->OwnLocks());
    check = shared->Step->Check(why);
    if (check == TEditStep::TCheck::Ok) shared->Step->Toggle();
  }
  switch (check) {
    case TEditStep::TCheck::Ok: break;
    case TEditStep::TCheck::Refused:
      UserDialog().Error(why);
      return false;
    case TEditStep::TCheck::Stale:
      dropEverywhere(shared, undo);
      UserDialog().Error("\"" + text + "\" can no longer be " + (undo ? "taken back" : "done again") + ":\n" + why);
      return false;
  }
  // Done and Bytes are refreshed because the step's size can change when it is toggled.
  shared->Done = shared->Step->Done();
  shared->Bytes = shared->Step->Bytes();
  // Holders is copied because moving the indexes can run command destructors that edit the list.
  const auto holders = shared->Holders;
  for (TEditHistory* h : holders) undo ? h->Stack()->undo() : h->Stack()->redo();
  // Refresh runs only after every index has moved, so each window redraws in a consistent state.
  for (PDataStack s : shared->Step->Stacks())
    if (s->Refresh) s->Refresh();
  for (TEditHistory* h : holders)
    if (h->Changed) h->Changed(*shared->Step, undo);
  // The budget is checked again because the toggled step may have grown.
  EnforceEditHistoryBudget();
  return true;
}

}  // namespace

bool TEditHistory::Undo() { return toggle(this, true); }
bool TEditHistory::Redo() { return toggle(this, false); }

void TEditHistory::Clear() {
  const bool wasDying = dying_;
  // Clearing deletes every command. Without this flag, their destructors would mark undone steps
  // Broken in the other windows too.
  dying_ = true;  // what this history lets go of stays valid in the other windows
  stack_->clear();
  dying_ = wasDying;
  updateActions();
}

void TEditHistory::updateActions() {
  if (!stack_) return;
  const bool canUndo = CanUndo(), canRedo = CanRedo();
  undo_->setEnabled(canUndo);
  redo_->setEnabled(canRedo);
  // NextUndo is non-null here because canUndo holds.
  undo_->setText(canUndo ? StepText("134", "&Undo %1", Q(NextUndo()->Text())) : Q(Lookup("132", "&Undo")));
  redo_->setText(canRedo ? StepText("135", "&Redo %1", Q(nextOf(this)->shared_->Step->Text()))
                         : Q(Lookup("133", "&Redo")));
  undo_->setStatusTip(Q(Lookup("132H", "Undo the last change")));
  redo_->setStatusTip(Q(Lookup("133H", "Redo the change taken back")));
  undo_->setToolTip(QString(undo_->text()).remove('&'));
  redo_->setToolTip(QString(redo_->text()).remove('&'));
}

TEditHistory* HistoryOfStack(const TDataStack* stack) {
  auto& map = stackHistories();
  auto it = map.find(stack);
  return it == map.end() ? nullptr : it->second;
}

void ForgetStackHistory(const TDataStack* stack) {
  // Any touching step clears that window's whole history, not only the steps involved. Entries
  // that were let go are not checked.
  for (TEditHistory* h : std::vector<TEditHistory*>(histories())) {
    bool touches = false;
    for (int i = 0; i < h->Stack()->count() && !touches; ++i) {
      const auto& shared = commandAt(h->Stack(), i)->shared_;
      touches = shared->Step && shared->Step->Touches(stack);
    }
    if (touches) h->Clear();
  }
}

size_t EditHistoryBytes() {
  size_t total = 0;
  auto& all = sharedSteps();
  // Expired entries are pruned here, since nothing else removes them.
  all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
  for (const auto& w : all)
    if (auto s = w.lock(); s && s->Step) total += s->Bytes + kEntryOverhead * s->Holders.size();
  return total;
}

// Lets go of the oldest steps until all of them together keep no more than the setting allows;
// the latest step stays whatever it costs.
void EnforceEditHistoryBudget() {
  // The setting is in megabytes and taken as at least 1: a setting of 0 gives 1 << 20 = 1048576
  // bytes.
  const size_t limit = static_cast<size_t>(std::max(1, Preferences().General.UndoMemory)) << 20;
  size_t total = EditHistoryBytes();
  if (total <= limit) return;
  std::vector<std::shared_ptr<TSharedStep>> live;
  for (const auto& w : sharedSteps())
    if (auto s = w.lock(); s && s->Step) live.push_back(s);
  std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a->Serial < b->Serial; });
  // i + 1 < size always spares the newest step. Released steps stay as entries with a null Step.
  for (size_t i = 0; i + 1 < live.size() && total > limit; ++i) {
    total -= live[i]->Bytes + kEntryOverhead * live[i]->Holders.size();
    live[i]->Step.reset();
  }
  // Called on every history, because released entries can change what any window may undo.
  for (TEditHistory* h : histories()) h->updateActions();
}

QString StepText(const char* key, const char* english) { return Q(Lookup(key, english)); }

QString StepText(const char* key, const char* english, const QString& argument) {
  return Q(Lookup(key, english)).arg(argument);
}

QString StepText(const char* key, const char* english, long long number) {
  return Q(Lookup(key, english)).arg(number);
}

QString StepTextCounted(const char* key1, const char* english1, const char* keyN, const char* englishN,
                        long long count, const QString& name) {
  // A count of 1 names the item; any other count, 0 included, shows the number.
  return count == 1 ? StepText(key1, english1, name) : StepText(keyN, englishN, count);
}

}  // namespace vesk::gui
