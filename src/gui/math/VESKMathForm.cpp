/*
 * Runs the operation browser dialog for math or data operations. The constructor builds a
 * catalogue tree, four source/destination stack boxes and ten parameter rows. Prepare fills the
 * tree from the catalogue entries of one formID, refills the stack lists and preselects an
 * operation; nodeChanged then shows only the boxes and rows the selected entry uses and keeps that
 * entry in entry_. okClicked checks the numbers, writes the values back into the entry's parameter
 * block, remembers the chosen stack names, runs the operation and records it as the last one for
 * the formID. The segment check viewer at the end turns COFECHA-style results into a table window.
 */
#include "math/VESKMathForm.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "math/BusyRun.h"
#include "math/VESKResultForms.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

// The operation last confirmed per FormID, for this run only.
std::map<int32_t, int32_t>& lastMathIDs() {
  // Function-local static, so the map lives for the whole run and is created on first use;
  // ResetLastMathIDs empties it.
  static std::map<int32_t, int32_t> ids;
  return ids;
}

// Operation nodes store their MathID under this role, category nodes store -1, so CurrentMathID
// yields -1 for a category.
constexpr int kMathIDRole = Qt::UserRole;
const char* const kNewDataStack = "New data stack";

// Row k of the parameter panel shows Param k, or List k where the block has one there.
TVESKMathParamSlot listSlot(int k) {
  // Only rows 1, 2, 3 and 10 can hold a choice list; mpsCount serves as the "no list here" answer,
  // e.g. listSlot(4) gives mpsCount.
  switch (k) {
    case 1: return mpsList1;
    case 2: return mpsList2;
    case 3: return mpsList3;
    case 10: return mpsList10;
    default: return mpsCount;
  }
}

// True only for a list row whose slot is present in this parameter block.
bool hasList(const TVESKMathFunctionParams& p, int k) {
  TVESKMathParamSlot slot = listSlot(k);
  return slot != mpsCount && p.Has(slot);
}

// Relies on the number slots following mpsParam1 in order: k = 3 checks mpsParam1 + 2.
bool hasParam(const TVESKMathFunctionParams& p, int k) {
  return p.Has(static_cast<TVESKMathParamSlot>(mpsParam1 + k - 1));
}

}  // namespace

TfrmVESKMath::TfrmVESKMath(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKMath");
  setWindowTitle("VESKWin - Math operations");
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns, 1);

  treeGroup_ = new QGroupBox("Math operation", this);
  auto* treeLayout = new QVBoxLayout(treeGroup_);
  tree_ = new QTreeWidget(treeGroup_);
  tree_->setObjectName("tvMathOperations");
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setMinimumSize(360, 380);
  info_ = new QLabel(treeGroup_);
  info_->setObjectName("lblInfo");
  info_->setWordWrap(true);
  info_->setMinimumHeight(info_->fontMetrics().lineSpacing() * 2);
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  treeLayout->addWidget(tree_, 1);
  treeLayout->addWidget(info_);
  columns->addWidget(treeGroup_, 3);

  auto* stackColumn = new QVBoxLayout;
  const char* names[] = {"gbSourceStack1", "gbSourceStack2", "gbDestinationStack1", "gbDestinationStack2"};
  for (int i = 0; i < 4; ++i) {
    TStackBox& box = stackBoxes_[static_cast<size_t>(i)];
    box.group = new QGroupBox(this);
    box.group->setObjectName(names[i]);
    auto* v = new QVBoxLayout(box.group);
    box.list = new QComboBox(box.group);
    box.list->setMinimumWidth(230);
    box.keys = new QListWidget(box.group);
    box.keys->setSelectionMode(QAbstractItemView::NoSelection);
    box.keys->setFocusPolicy(Qt::NoFocus);
    box.keys->setMinimumHeight(box.keys->fontMetrics().lineSpacing() * 2 + 6);
    v->addWidget(box.list);
    v->addWidget(box.keys, 1);
    // The panel's height is shared evenly by the groups that are shown.
    stackColumn->addWidget(box.group, 1);
    // Each combo refreshes only its own key list; i is captured by value, so every lambda keeps
    // its box number.
    connect(box.list, &QComboBox::currentIndexChanged, this, [this, i] { fillKeys(i); });
  }
  columns->addLayout(stackColumn, 2);

  paramGroup_ = new QGroupBox("Parameters", this);
  paramGroup_->setObjectName("gbParameters");
  auto* grid = new QGridLayout(paramGroup_);
  for (int k = 1; k <= 10; ++k) {
    TParamRow& row = rows_[static_cast<size_t>(k - 1)];
    row.label = new QLabel(paramGroup_);
    row.field = new TFloatSpinEdit(paramGroup_);
    row.field->setObjectName(QString("fsParam%1").arg(k));
    // Operation parameters have no bounds; the arrows step by 1.
    row.field->SetRange(0, 0);
    row.field->SetIncrement(1);
    row.field->setMinimumWidth(120);
    // The filter lets text that is not a number survive leaving the field, and lets Enter reach
    // okClicked (see eventFilter).
    row.field->installEventFilter(this);
    row.label->setBuddy(row.field);
    grid->addWidget(row.label, k - 1, 0);
    grid->addWidget(row.field, k - 1, 1);
    // The choice combo shares the grid cell of the number field; nodeChanged shows at most one of
    // the two per row.
    if (listSlot(k) != mpsCount) {
      row.choices = new QComboBox(paramGroup_);
      row.choices->setObjectName(QString("cbList%1").arg(k));
      row.choices->setEditable(false);
      row.choices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      grid->addWidget(row.choices, k - 1, 1);
    }
  }
  // Row 10 lies below the last parameter row (index 9), so its stretch pushes the rows to the top
  // of the panel.
  grid->setRowStretch(10, 1);
  grid->setColumnStretch(1, 1);
  columns->addWidget(paramGroup_, 2);

  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton("&OK", this);
  ok_->setObjectName("btnOK");
  ok_->setDefault(true);
  cancel_ = new QPushButton("&Cancel", this);
  cancel_->setObjectName("btnCancel");
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { okClicked(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { nodeChanged(); });
  resize(940, 560);
}

int32_t TfrmVESKMath::LastMathID(int32_t formID) {
  auto it = lastMathIDs().find(formID);
  // -1 when nothing has been confirmed yet for this formID.
  return it == lastMathIDs().end() ? -1 : it->second;
}

void TfrmVESKMath::ResetLastMathIDs() { lastMathIDs().clear(); }

void TfrmVESKMath::buildTree() {
  // Blocked so that clearing and refilling do not trigger nodeChanged for each change of the
  // current item.
  QSignalBlocker block(tree_);
  tree_->clear();
  std::map<std::string, QTreeWidgetItem*> categories;
  for (int32_t i = 0; i < MathFunctionCount; ++i) {
    TVESKMathFunctionData e = GetMathFunction(i);
    if (e.FormID != formID_ || !IsMathFunctionOffered(e)) continue;
    // The reference into the map creates the category node on the first entry of that category;
    // nodes are appended, so categories appear in catalogue order of first appearance.
    QTreeWidgetItem*& top = categories[e.Category];
    if (!top) {
      top = new QTreeWidgetItem(tree_, {Q(e.Category)});
      top->setData(0, kMathIDRole, -1);
    }
    auto* item = new QTreeWidgetItem(top, {Q(e.Name)});
    item->setData(0, kMathIDRole, e.MathID);
    item->setToolTip(0, Q(e.Name));
  }
  tree_->expandAll();
}

bool TfrmVESKMath::SelectOperation(int32_t mathID) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kMathIDRole).toInt() == mathID && (*it)->parent()) {
      tree_->setCurrentItem(*it);
      tree_->scrollToItem(*it);
      return true;
    }
  return false;
}

int32_t TfrmVESKMath::CurrentMathID() const {
  QTreeWidgetItem* item = tree_->currentItem();
  return item ? item->data(0, kMathIDRole).toInt() : -1;
}

void TfrmVESKMath::Prepare(int32_t formID, const std::vector<PDataStack>& stacks, const std::string& activeStack,
                           int32_t mathID) {
  formID_ = formID;
  stacks_ = stacks;
  // Any formID other than 2 gets the math captions.
  const bool data = formID == 2;
  setWindowTitle(data ? "VESKWin - Data operations" : "VESKWin - Math operations");
  treeGroup_->setTitle(data ? "Data operation" : "Math operation");
  buildTree();

  // Index into stacks_ of the stack matching by name or caption; -1 for an empty or unknown name.
  auto byName = [this](const std::string& name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < stacks_.size(); ++i)
      if (stacks_[i]->Name == name || StackCaption(stacks_[i]) == name) return static_cast<int>(i);
    return -1;
  };
  const int n = static_cast<int>(stacks_.size());
  const auto& remembered = Preferences().Math;
  int source1 = byName(activeStack);
  int source2 = byName(remembered.SourceStack2);
  // Source 2 falls back to the second stack, or to the first when only one exists (n = 1 gives
  // min(1, 0) = 0). The destinations add 1 for the leading "New data stack" entry, so an unknown
  // name (-1 + 1 = 0) selects a new stack.
  int selection[4] = {source1 >= 0 ? source1 : 0, source2 >= 0 ? source2 : std::min(1, n - 1),
                      byName(remembered.DestinationStack1) + 1, byName(remembered.DestinationStack2) + 1};
  for (int i = 0; i < 4; ++i) {
    QComboBox* list = StackList(i);
    // Blocked so that clear and addItem do not call fillKeys over and over; it is called once
    // after the selection is set.
    QSignalBlocker block(list);
    list->clear();
    if (i >= 2) list->addItem(kNewDataStack);
    for (PDataStack s : stacks_) list->addItem(Q(StackCaption(s)));
    // With no stacks, a source list stays empty and its index is set to -1.
    list->setCurrentIndex(list->count() ? selection[i] : -1);
    fillKeys(i);
  }

  // An explicit mathID wins over the remembered one. If neither is found, the first top-level
  // node, a category, becomes current, and "&OK" then acts as cancel.
  int32_t preselect = mathID >= 0 ? mathID : LastMathID(formID);
  if (preselect < 0 || !SelectOperation(preselect)) {
    tree_->setCurrentItem(tree_->topLevelItem(0));
    tree_->scrollToTop();
  }
  // Called directly so the panels match the selection even when currentItemChanged was not
  // emitted, e.g. for an empty tree.
  nodeChanged();
  tree_->setFocus();
}

bool TfrmVESKMath::Execute(int32_t formID, const std::vector<PDataStack>& stacks, const std::string& activeStack,
                           TOperationResult& result, int32_t mathID) {
  Prepare(formID, stacks, activeStack, mathID);
  // result_ points at the caller's result only while exec runs; okClicked treats a null result_ as
  // the non-modal case.
  result_ = &result;
  const bool accepted = exec() == QDialog::Accepted;
  result_ = nullptr;
  return accepted;
}

PDataStack TfrmVESKMath::chosen(int box) const {
  // Destination lists start with "New data stack", so their index is shifted down by one: index 0
  // gives nullptr, index 3 gives stacks_[2].
  int i = StackList(box)->currentIndex() - (box >= 2 ? 1 : 0);
  return i >= 0 && i < static_cast<int>(stacks_.size()) ? stacks_[static_cast<size_t>(i)] : nullptr;
}

void TfrmVESKMath::fillKeys(int box) {
  QListWidget* keys = KeyList(box);
  keys->clear();
  // Lists the keycodes of the stack's selected data sets only; the list stays empty for no stack
  // or "New data stack".
  if (PDataStack stack = chosen(box))
    for (PDataSet ds : stack->DataSets)
      if (ds->Selected) keys->addItem(Q(ds->Keycode));
}

void TfrmVESKMath::nodeChanged() {
  entry_ = FindMathFunction(CurrentMathID());
  // entry_ is only used through isEntry-guarded values where the node is a category.
  const bool isEntry = CurrentMathID() >= 0;
  const int sources = isEntry ? entry_.Sources : 0;
  const int destinations = isEntry ? entry_.Destinations : 0;
  const TVESKMathFunctionStackNames* names = entry_.StackNames;
  auto caption = [](const std::string& given, const char* fallback) {
    return given.empty() ? QString(fallback) : Q(given);
  };
  // A stack name given by the catalogue wins; otherwise the numbered caption is used only when the
  // operation has two such stacks.
  StackGroup(0)->setTitle(caption(names ? names->SourceStack1 : "", sources >= 2 ? "Source stack 1" : "Source stack"));
  StackGroup(1)->setTitle(caption(names ? names->SourceStack2 : "", "Source stack 2"));
  StackGroup(2)->setTitle(
      caption(names ? names->DestinationStack1 : "", destinations >= 2 ? "Destination stack 1" : "Destination stack"));
  StackGroup(3)->setTitle(caption(names ? names->DestinationStack2 : "", "Destination stack 2"));
  // The counts decide the boxes: Sources 1 and Destinations 0 leave only source box 1 visible.
  StackGroup(0)->setVisible(sources >= 1);
  StackGroup(1)->setVisible(sources >= 2);
  StackGroup(2)->setVisible(destinations >= 1);
  StackGroup(3)->setVisible(destinations >= 2);
  info_->setText(isEntry ? Q(entry_.Info) : QString());

  const TVESKMathFunctionParams* p = isEntry ? entry_.Params : nullptr;
  // No panel for a category, for a block without parameters or for Paramtype 0.
  paramGroup_->setVisible(p && p->Paramtype != 0);
  for (int k = 1; k <= 10; ++k) {
    TParamRow& row = rows_[static_cast<size_t>(k - 1)];
    // Where a row has both, the list wins and the number field stays hidden.
    const bool list = p && hasList(*p, k);
    const bool number = p && !list && hasParam(*p, k);
    row.label->setVisible(list || number);
    row.field->setVisible(number);
    if (row.choices) row.choices->setVisible(list);
    if (number) {
      row.label->setText(Q(p->Param(k)->Caption));
      row.field->SetValue(p->Param(k)->PreValue);
      row.label->setBuddy(row.field);
    } else if (list) {
      const TVESKMathFunctionListParam* l = p->ListParam(k);
      row.label->setText(Q(l->Caption));
      QSignalBlocker block(row.choices);
      row.choices->clear();
      for (const std::string& choice : SplitListChoices(l->List)) row.choices->addItem(Q(choice));
      // A PreIndex outside the choices falls back to the first choice.
      row.choices->setCurrentIndex(l->PreIndex >= 0 && l->PreIndex < row.choices->count() ? l->PreIndex : 0);
      // Every choice readable in full: the panel, and with it the dialog, widens when needed.
      row.choices->setMinimumWidth(row.choices->sizeHint().width());
      row.label->setBuddy(row.choices);
    }
  }
}

bool TfrmVESKMath::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<TFloatSpinEdit*>(watched);
  // Fields holding a valid number get the default handling.
  if (field && !field->HasNumber()) {
    // The field would quietly turn text that is no number into 0; keep it for "&OK" to refuse.
    if (event->type() == QEvent::FocusOut) return true;
    if (event->type() == QEvent::KeyPress) {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter goes straight to okClicked, whose checkNumbers reports the bad text and keeps the
        // dialog open.
        okClicked();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TfrmVESKMath::checkNumbers() {
  const TVESKMathFunctionParams* p = entry_.Params;
  if (!p) return true;
  for (int k = 1; k <= 10; ++k) {
    const TParamRow& row = rows_[static_cast<size_t>(k - 1)];
    // Only visible number rows are checked, with the same list-before-number rule as nodeChanged.
    if (hasList(*p, k) || !hasParam(*p, k)) continue;
    const TVESKMathFunctionDoubleParam* d = p->Param(k);
    std::string problem;
    if (!row.field->HasNumber()) {
      problem = "\"" + S(row.field->LineEdit()->text()) + "\" is not a number.";
    } else if (d->Min != d->Max && (row.field->Value() < d->Min || row.field->Value() > d->Max)) {
      problem = sformat("%g is outside the range %g to %g.", row.field->Value(), d->Min, d->Max);
    }
    if (problem.empty()) continue;
    // Only the first bad field is reported; focus and selection move to it so the user can retype.
    UserDialog().Error(d->Caption + " " + problem + "\nPlease enter a number.");
    row.field->setFocus();
    row.field->selectAll();
    return false;
  }
  return true;
}

void TfrmVESKMath::writeBack(TVESKMathFunctionParams& p) const {
  for (int k = 1; k <= 10; ++k) {
    const TParamRow& row = rows_[static_cast<size_t>(k - 1)];
    if (hasList(p, k)) {
      TVESKMathFunctionListParam* l = p.ListParam(k);
      // PreIndex and PreValue are updated too, so the next showing of this operation starts from
      // the confirmed values.
      l->Index = l->PreIndex = row.choices->currentIndex();
    } else if (hasParam(p, k)) {
      TVESKMathFunctionDoubleParam* d = p.Param(k);
      d->Value = d->PreValue = row.field->Value();
    }
  }
}

void TfrmVESKMath::okClicked() {
  const int32_t id = CurrentMathID();
  // A category node or no selection: "&OK" behaves like "&Cancel".
  if (id < 0) {
    reject();
    return;
  }
  if (!checkNumbers()) return;
  entry_ = FindMathFunction(id);
  if (entry_.Params) writeBack(*entry_.Params);

  auto& remembered = Preferences().Math;
  // An empty name is remembered for "New data stack" or an empty list, and all four boxes are
  // stored even when hidden.
  auto nameOf = [this](int box) { return chosen(box) ? chosen(box)->Name : std::string(); };
  remembered.SourceStack1 = nameOf(0);
  remembered.SourceStack2 = nameOf(1);
  remembered.DestinationStack1 = nameOf(2);
  remembered.DestinationStack2 = nameOf(3);

  PDataStack source1 = chosen(0);
  // Source 1 is always passed; the other stacks only when the operation takes that many, so hidden
  // boxes never reach the operation.
  PDataStack source2 = entry_.Sources >= 2 ? chosen(1) : nullptr;
  PDataStack destination1 = entry_.Destinations >= 1 ? chosen(2) : nullptr;
  PDataStack destination2 = entry_.Destinations >= 2 ? chosen(3) : nullptr;
  TIntegerArray indices1, indices2, destIndices1, destIndices2;
  SelectedIndices(source1, indices1);
  SelectedIndices(source2, indices2);
  SelectedIndices(destination1, destIndices1);
  SelectedIndices(destination2, destIndices2);

  // Shown without a modal loop (desktop command line): the result goes to the main window here.
  TOperationResult own;
  TOperationResult& result = result_ ? *result_ : own;
  // The dialog is out of sight while the operation runs; accept() follows only after it ends.
  hide();
  {
    // The busy scope closes before the dialog is accepted, so any message it gives comes first.
    TBusyRun busy(formID_ == 2 ? "Data operations" : "Math operations", entry_.Name);
    const bool ran = RunMathOperation(id, source1, indices1, source2, indices2, entry_.Params, result, destination1,
                                      destIndices1, destination2, destIndices2);
    // Some operations end without a word (nothing selected, an external program that wrote
    // nothing); the user is not left wondering.
    if (!ran && !busy.Told()) busy.Information("\"" + entry_.Name + "\" produced no result.");
  }
  // Recorded whether or not the operation produced a result.
  lastMathIDs()[formID_] = id;
  accept();
  // Only the non-modal path hands its own result to a parent that is a main window; under Execute,
  // the caller receives the result.
  if (!result_)
    if (auto* main = dynamic_cast<IMainWindow*>(parentWidget())) main->ProcessOperationResult(own);
}

void ShowSegmentCheckResults(IMainWindow* owner, std::unique_ptr<TCofechaResults> results, PDataStack,
                             const TIntegerArray&, PDataStack, const TIntegerArray&) {
  // Nothing is shown without a window to own the table or without results.
  if (!owner || !results) return;
  TTableResult table;
  table.Caption = "VESKWin - Crossdate check";
  table.Title = sformat("Segment size %d, lag %d, minimum overlap %d, maximum shift %d%s", results->SegmentSize,
                        results->LagSize, results->MinOverlap, results->MaxShift,
                        results->RemoveSampleFromChrono ? ", sample taken out of the reference" : "");
  table.TableHeader = "Sample / Ref.";
  table.ColHeader = {"Begin", "End", "Shift", "Overlap", "%CC", "DateL", "DateR"};
  // TableData holds one vector per column (seven here), filled row by row below.
  table.TableData.resize(table.ColHeader.size());
  table.Lines.push_back(FormatSegmentHeader());
  for (const TCofechaResult& r : results->Data) {
    // Sample dates come from the header, with 0 when there is no sample set; DateL and DateR move
    // them by the best shift: begin 1500 with shift -3 gives 1497.
    const int32_t begin = r.SampleSet ? HeaderDateBegin(r.SampleSet->Header) : 0;
    const int32_t end = r.SampleSet ? HeaderDateEnd(r.SampleSet->Header) : 0;
    for (const TCofechaInterval& interval : r.Interval) {
      // Each interval becomes its own row, so a pair with three segments gives three rows with the
      // same "sample / reference" header.
      table.RowHeader.push_back((r.SampleSet ? r.SampleSet->Keycode : "") + " / " +
                                (r.ReferenceSet ? r.ReferenceSet->Keycode : ""));
      const int32_t cells[] = {interval.CorrelationBegin,
                               interval.CorrelationEnd,
                               interval.BestShift,
                               interval.BestPoints,
                               static_cast<int32_t>(Round(interval.BestCorrelation * 100)),
                               begin + interval.BestShift,
                               end + interval.BestShift};
      for (size_t c = 0; c < std::size(cells); ++c) table.TableData[c].push_back({cells[c], 0, false});
      table.Lines.push_back(FormatSegmentLine(r, interval));
    }
  }
  // Pairs count the result records and segments count the table rows.
  table.Status = sformat("%zu pairs, %zu segments", results->Data.size(), table.RowHeader.size());
  ShowTableResult(owner, table);
}

void InstallSegmentCheckViewer(IMainWindow* owner) {
  // Captures the owner pointer by value; each segment check result then goes to
  // ShowSegmentCheckResults for that window.
  SetCheckResultsViewer([owner](std::unique_ptr<TCofechaResults> results, PDataStack samples,
                                const TIntegerArray& sampleIndices, PDataStack references,
                                const TIntegerArray& referenceIndices) {
    ShowSegmentCheckResults(owner, std::move(results), samples, sampleIndices, references, referenceIndices);
  });
}

}  // namespace vesk::gui
