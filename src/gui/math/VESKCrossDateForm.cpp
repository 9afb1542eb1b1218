/*
 * Runs the tabbed cross-dating dialog: three pages of options, a pair of stack choices, and two
 * actions, "Cross Date" and "Math graph". Execute fills both stack lists, preselects from the
 * stored stack names, loads the rest from Preferences().CrossDate and runs exec; each action
 * button first refuses when a stack or its selected data sets are missing, then stores the
 * settings, sets outcome_ (1 or 2) and accepts. After outcome 1 Execute runs the cross-date job
 * itself; after outcome 2 it only returns the chosen stacks. The output columns are kept as an
 * ordered list of column ids in columns_, which rebuildColumnLists mirrors into the selected and
 * available list widgets after every change.
 */
#include "math/VESKCrossDateForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "settings/VESKOptions.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// Index order is the stored CrossDateMode; clampIndex is given the count 3.
const QStringList kModes = {"Find match", "Check dates", "All results"};
// Six entries, matching the count 6 given to clampIndex for ResultGrouping.
const QStringList kGroupings = {"sample & reference(s)",        "reference & sample(s)",
                                "sample & all references",      "reference & all samples",
                                "all samples & all references", "paired series(i) & series(i)"};
// Seven entries, with "none" last, matching the count 7 for ResultSorting.
const QStringList kSortings = {"CDI",     "Glk",
                               "Cross correlation", "T-Value",
                               "T-Value Baillie-Pilcher", "T-Value Hollstein",
                               "none"};
// Three entries, matching the count 3 for DatingOutput.
const QStringList kDatingOutputs = {"display dating & text results", "only display dating",
                                    "only text results"};

// Sets tag and object name and hands the widget back, so it can be created and assigned in one
// expression.
template <class W>
W* tagged(W* widget, int tag, const char* name) {
  SetTag(widget, tag);
  widget->setObjectName(name);
  return widget;
}

QSpinBox* intField(QWidget* parent, int lo, int hi, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  return s;
}

// Float fields default to 0..100, the percent range; the T-value and cross-correlation fields
// change it after creation.
TFloatSpinEdit* floatField(QWidget* parent, double step, const char* name) {
  auto* f = new TFloatSpinEdit(parent);
  f->setObjectName(name);
  f->SetIncrement(step);
  f->SetRange(0, 100);
  return f;
}

// A stored index outside 0..count-1 becomes 0. Example: count 3 maps -1 and 5 to 0 and keeps 2.
int clampIndex(int value, int count) { return value < 0 || value >= count ? 0 : value; }

}  // namespace

TfrmVESKCrossDate::TfrmVESKCrossDate(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKCrossDate");
  setWindowTitle("VESKWin - Cross date");
  SetTag(this, 300);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);
  buildPages();

  auto* buttons = new QHBoxLayout;
  crossDateButton_ = tagged(new QPushButton("Cross &Date", this), 390, "btnCrossDate");
  mathGraphButton_ = tagged(new QPushButton("&Math graph", this), 391, "btnMathGraph");
  storeButton_ = tagged(new QPushButton("&Store settings", this), 392, "btnStore");
  cancelButton_ = tagged(new QPushButton("&Cancel", this), 393, "btnCancel");
  crossDateButton_->setDefault(true);
  buttons->addStretch();
  for (QPushButton* b : {crossDateButton_, mathGraphButton_, storeButton_, cancelButton_})
    buttons->addWidget(b);
  layout->addLayout(buttons);
  // Both ways need a sample stack and a reference stack with selected data sets; the dialog
  // stays open to have what is missing chosen.
  connect(crossDateButton_, &QPushButton::clicked, this, [this] {
    // Refused before StoreSettings, so a refused click saves nothing and the dialog stays open.
    if (refusedForMissingSeries()) return;
    StoreSettings();
    // outcome_ tells Execute which button accepted: 1 runs the cross-date job.
    outcome_ = 1;
    accept();
  });
  connect(mathGraphButton_, &QPushButton::clicked, this, [this] {
    if (refusedForMissingSeries()) return;
    StoreSettings();
    // 2 returns the chosen stacks without running a job.
    outcome_ = 2;
    accept();
  });
  // Stores without closing the dialog.
  connect(storeButton_, &QPushButton::clicked, this, [this] { StoreSettings(); });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // A fixed-size dialog is as wide as its pages; make that at least what the title needs.
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  // The strut adds 150 pixels to the bold title text width so the window's frame buttons still fit
  // next to it.
  layout->addStrut(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 150);
}

// Builds the three tab pages in order; the variable `page` is reused for each one.
void TfrmVESKCrossDate::buildPages() {
  // Chrono/cross date options
  auto* page = new QWidget(pages_);
  SetTag(page, 310);
  auto* form = new QFormLayout(page);
  auto label = [page](const char* text, int tag) {
    auto* l = new QLabel(text, page);
    SetTag(l, tag);
    return l;
  };
  sampleStack_ = new QComboBox(page);
  sampleStack_->setObjectName("cbSampleStack");
  sampleStack_->setMinimumWidth(260);
  referenceStack_ = new QComboBox(page);
  referenceStack_->setObjectName("cbReferenceStack");
  mode_ = tagged(new QComboBox(page), 314, "cbCrossDateMode");
  mode_->addItems(kModes);
  noDuplicates_ = new QCheckBox(page);
  noDuplicates_->setObjectName("chkNoDuplicates");
  extractSample_ = new QCheckBox(page);
  extractSample_->setObjectName("chkExtractSample");
  // Only used by "Find match"; updateEnabled turns it off in the other modes.
  listedBest_ = intField(page, 1, 999999, "seListedBestMatchPos");
  grouping_ = tagged(new QComboBox(page), 318, "cbResultGrouping");
  grouping_->addItems(kGroupings);
  sorting_ = tagged(new QComboBox(page), 320, "cbResultSorting");
  sorting_->addItems(kSortings);
  oneLineHeader_ = new QCheckBox(page);
  oneLineHeader_->setObjectName("chkOneLineHeader");
  datingOutput_ = tagged(new QComboBox(page), 323, "cbDatingOutput");
  datingOutput_->addItems(kDatingOutputs);
  outputFile_ = new QLineEdit(page);
  outputFile_->setObjectName("edOutputFile");
  noTextHeaders_ = new QCheckBox(page);
  noTextHeaders_->setObjectName("chkNoTextResultHeaders");
  fastCrossDating_ = tagged(new QCheckBox("Use fast cross dating:", page), 326, "chkUseFastCrossDating");
  form->addRow(label("Stack of samples:", 311), sampleStack_);
  form->addRow(label("Stack of references:", 312), referenceStack_);
  form->addRow(label("Crossdate mode:", 313), mode_);
  form->addRow(label("No cross date of same datasets:", 315), noDuplicates_);
  form->addRow(label("Extract sample from reference (only if dated):", 316), extractSample_);
  form->addRow(label("Listed best match positions:", 317), listedBest_);
  form->addRow(label("Result grouping:", 327), grouping_);
  form->addRow(label("Result sorting:", 319), sorting_);
  form->addRow(label("Print One-Line-Header before:", 321), oneLineHeader_);
  form->addRow(label("Dating output:", 322), datingOutput_);
  form->addRow(label("Output filename for text results:", 324), outputFile_);
  form->addRow(label("Text output only as columns with delimiter:", 325), noTextHeaders_);
  // Kept with the settings; the job has no fast variant.
  fastCrossDating_->hide();
  pages_->addTab(page, "Chrono/cross date options");
  // Switching the mode turns listedBest_ on or off.
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });

  // Match condition options
  page = new QWidget(pages_);
  SetTag(page, 340);
  auto* grid = new QGridLayout(page);
  leftOverlap_ = intField(page, 1, 999999, "seMinLeftOverlap");
  eachOverlap_ = new QCheckBox(page);
  eachOverlap_->setObjectName("chkMinEachOverlap");
  rightOverlap_ = intField(page, 1, 999999, "seMinRightOverlap");
  minDensity_ = intField(page, 0, 999999, "seMinDensity");
  minChronoGlk_ = floatField(page, 0.5, "fsMinChronoGlk");
  minGlk_ = floatField(page, 0.5, "fsMinGleichlaeufigkeit");
  minSGlk_ = floatField(page, 0.5, "fsMinSignatureGlk");
  minSSGlk_ = floatField(page, 0.5, "fsMinSignatureSignatureGlk");
  minTValue_ = floatField(page, 0.1, "fsMinTValue");
  minTValue_->SetRange(0, 0);
  minCrossCorrelation_ = floatField(page, 0.1, "fsMinCrossCorrelation");
  minCrossCorrelation_->SetRange(-1, 1);
  minSignatures_ = intField(page, 0, 999999, "seMinSignaturesSGlk");
  minDateIndex_ = intField(page, 0, 999999, "seMinValueDateIndex");
  matchConditions_ = tagged(new QComboBox(page), 354, "cbMatchConditions");
  matchConditions_->addItems({"AND", "OR"});
  restrictBegin_ = tagged(new QCheckBox("Restrict date begin:", page), 355, "chkRestrictDateBegin");
  minDateBegin_ = intField(page, -999999, 999999, "seMinDateBegin");
  maxDateBegin_ = intField(page, -999999, 999999, "seMaxDateBegin");
  restrictEnd_ = tagged(new QCheckBox("Restrict date end:", page), 358, "chkRestrictDateEnd");
  minDateEnd_ = intField(page, -999999, 999999, "seMinDateEnd");
  maxDateEnd_ = intField(page, -999999, 999999, "seMaxDateEnd");
  // `row` is shared by reference by the `line` and `restrictRow` lambdas and the overlap block;
  // each call takes the next grid row.
  int row = 0;
  auto line = [&](const char* text, int tag, QWidget* field) {
    auto* l = new QLabel(text, page);
    SetTag(l, tag);
    grid->addWidget(l, row, 0);
    // Fields span four columns, so their rows are as wide as the restrict rows, which use columns
    // 1 to 4.
    grid->addWidget(field, row, 1, 1, 4);
    ++row;
  };
  {
    auto* l = new QLabel("Minimum overlap:", page);
    SetTag(l, 341);
    grid->addWidget(l, row, 0);
    auto* left = new QLabel("left:", page);
    SetTag(left, 342);
    auto* right = new QLabel("right:", page);
    SetTag(right, 343);
    auto* box = new QHBoxLayout;
    box->addWidget(left);
    box->addWidget(leftOverlap_);
    box->addWidget(eachOverlap_);
    box->addWidget(right);
    box->addWidget(rightOverlap_);
    grid->addLayout(box, row, 1, 1, 4);
    ++row;
  }
  line("Minimum density for chrono signature:", 344, minDensity_);
  line("Minimum chrono glk for signature [%]:", 345, minChronoGlk_);
  line("Minimum gleichlaeufigkeit for match [%]:", 346, minGlk_);
  line("Minimum Signature-Glk:", 347, minSGlk_);
  line("Minimum Signature-Signature-Glk:", 348, minSSGlk_);
  line("Minimum T-Value for match:", 349, minTValue_);
  line("Minimum cross-correlation for match:", 350, minCrossCorrelation_);
  line("Minimum signatures for SGlk --> CDI-calculation:", 351, minSignatures_);
  line("Minimum value for DateIndex:", 352, minDateIndex_);
  line("Match conditions (logical AND/OR):", 353, matchConditions_);
  // The checkbox sits in the label column, with minimum and maximum fields and their labels in
  // columns 1 to 4.
  auto restrictRow = [&](QCheckBox* box, const char* minText, int minTag, QSpinBox* lo,
                         const char* maxText, int maxTag, QSpinBox* hi) {
    grid->addWidget(box, row, 0);
    auto* a = new QLabel(minText, page);
    SetTag(a, minTag);
    auto* b = new QLabel(maxText, page);
    SetTag(b, maxTag);
    grid->addWidget(a, row, 1);
    grid->addWidget(lo, row, 2);
    grid->addWidget(b, row, 3);
    grid->addWidget(hi, row, 4);
    ++row;
  };
  restrictRow(restrictBegin_, "Min date begin:", 356, minDateBegin_, "Max date begin:", 357,
              maxDateBegin_);
  restrictRow(restrictEnd_, "Min date end:", 359, minDateEnd_, "Max date end:", 360, maxDateEnd_);
  pages_->addTab(page, "Match condition options");
  // These checkboxes switch their fields on or off through updateEnabled.
  connect(eachOverlap_, &QCheckBox::toggled, this, [this] { updateEnabled(); });
  connect(restrictBegin_, &QCheckBox::toggled, this, [this] { updateEnabled(); });
  connect(restrictEnd_, &QCheckBox::toggled, this, [this] { updateEnabled(); });

  // Cross date output columns
  page = new QWidget(pages_);
  SetTag(page, 380);
  auto* columns = new QGridLayout(page);
  auto* selectedLabel = new QLabel("Selected output columns:", page);
  SetTag(selectedLabel, 381);
  auto* availableLabel = new QLabel("Available output columns:", page);
  SetTag(availableLabel, 382);
  selectedColumns_ = new QListWidget(page);
  selectedColumns_->setObjectName("lbSelectedColumns");
  availableColumns_ = new QListWidget(page);
  availableColumns_->setObjectName("lbAvailableColumns");
  for (QListWidget* list : {selectedColumns_, availableColumns_}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumSize(240, 300);
  }
  addColumn_ = tagged(new QPushButton("Add", page), 383, "btnAddColumn");
  removeColumn_ = tagged(new QPushButton("Remove", page), 384, "btnRemoveColumn");
  moveUp_ = tagged(new QPushButton("Move up", page), 385, "btnMoveUp");
  moveDown_ = tagged(new QPushButton("Move down", page), 386, "btnMoveDown");
  auto* buttonColumn = new QVBoxLayout;
  buttonColumn->addStretch();
  for (QPushButton* b : {addColumn_, removeColumn_, moveUp_, moveDown_}) buttonColumn->addWidget(b);
  buttonColumn->addStretch();
  columns->addWidget(selectedLabel, 0, 0);
  columns->addWidget(availableLabel, 0, 2);
  columns->addWidget(selectedColumns_, 1, 0);
  columns->addLayout(buttonColumn, 1, 1);
  columns->addWidget(availableColumns_, 1, 2);
  pages_->addTab(page, "Cross date output columns");
  // columnButton codes: 0 adds, 1 removes, 2 moves up, 3 moves down.
  connect(addColumn_, &QPushButton::clicked, this, [this] { columnButton(0); });
  connect(removeColumn_, &QPushButton::clicked, this, [this] { columnButton(1); });
  connect(moveUp_, &QPushButton::clicked, this, [this] { columnButton(2); });
  connect(moveDown_, &QPushButton::clicked, this, [this] { columnButton(3); });
}

void TfrmVESKCrossDate::updateEnabled() {
  listedBest_->setEnabled(mode_->currentIndex() == 0);
  // The right overlap is only asked for when "each" overlap is checked; the left one is always on.
  rightOverlap_->setEnabled(eachOverlap_->isChecked());
  minDateBegin_->setEnabled(restrictBegin_->isChecked());
  maxDateBegin_->setEnabled(restrictBegin_->isChecked());
  minDateEnd_->setEnabled(restrictEnd_->isChecked());
  maxDateEnd_->setEnabled(restrictEnd_->isChecked());
}

// The selected list keeps columns_ order, so its row i is columns_[i] and needs no item data. The
// available list holds every id from 0 to kCrossDateColumnCount - 1 not in columns_, ascending,
// each with its id in Qt::UserRole for columnButton to read back.
void TfrmVESKCrossDate::rebuildColumnLists() {
  selectedColumns_->clear();
  for (int32_t c : columns_) selectedColumns_->addItem(Q(CrossDateColumnCaption(c)));
  availableColumns_->clear();
  for (int32_t c = 0; c < kCrossDateColumnCount; ++c)
    if (std::find(columns_.begin(), columns_.end(), c) == columns_.end()) {
      auto* item = new QListWidgetItem(Q(CrossDateColumnCaption(c)), availableColumns_);
      item->setData(Qt::UserRole, c);
    }
}

void TfrmVESKCrossDate::columnButton(int which) {
  const int n = static_cast<int>(columns_.size());
  // Selection flags are copied before columns_ changes, because rebuildColumnLists clears the
  // widget selection.
  std::vector<char> selected(static_cast<size_t>(n));
  for (int i = 0; i < n && i < selectedColumns_->count(); ++i)
    selected[static_cast<size_t>(i)] = selectedColumns_->item(i)->isSelected() ? 1 : 0;
  switch (which) {
    case 0:
      // Appends the chosen available ids in list order; they cannot already be in columns_ because
      // the available list leaves those out.
      for (int i = 0; i < availableColumns_->count(); ++i)
        if (availableColumns_->item(i)->isSelected())
          columns_.push_back(availableColumns_->item(i)->data(Qt::UserRole).toInt());
      // After add or remove nothing stays selected.
      selected.assign(columns_.size(), 0);
      break;
    case 1: {
      std::vector<int32_t> kept;
      for (int i = 0; i < n; ++i)
        if (!selected[static_cast<size_t>(i)]) kept.push_back(columns_[static_cast<size_t>(i)]);
      columns_ = kept;
      selected.assign(columns_.size(), 0);
      break;
    }
    case 2:
      // Scanning upward lets a run of selected entries move as a block; an entry already at the
      // top stays. Example: [a, b, c] with b and c selected gives [b, a, c], then [b, c, a].
      for (int i = 1; i < n; ++i)
        if (selected[static_cast<size_t>(i)]) {
          std::swap(columns_[static_cast<size_t>(i - 1)], columns_[static_cast<size_t>(i)]);
          std::swap(selected[static_cast<size_t>(i - 1)], selected[static_cast<size_t>(i)]);
        }
      break;
    case 3:
      // Mirror of move up, scanning from the second-to-last entry downward so a selected run moves
      // down together.
      for (int i = n - 2; i >= 0; --i)
        if (selected[static_cast<size_t>(i)]) {
          std::swap(columns_[static_cast<size_t>(i + 1)], columns_[static_cast<size_t>(i)]);
          std::swap(selected[static_cast<size_t>(i + 1)], selected[static_cast<size_t>(i)]);
        }
      break;
  }
  rebuildColumnLists();
  // Moved entries stay selected, so that repeated clicks keep moving them.
  for (size_t i = 0; i < selected.size() && static_cast<int>(i) < selectedColumns_->count(); ++i)
    selectedColumns_->item(static_cast<int>(i))->setSelected(selected[i] != 0);
}

void TfrmVESKCrossDate::LoadSettings() {
  const auto& o = Preferences().CrossDate;
  // clampIndex keeps stored values that point past the lists at entry 0.
  mode_->setCurrentIndex(clampIndex(o.CrossDateMode, 3));
  noDuplicates_->setChecked(o.CrossDateNoDuplicates);
  extractSample_->setChecked(o.ExtractSampleFromReference);
  listedBest_->setValue(o.ListedBestMatchPos);
  grouping_->setCurrentIndex(clampIndex(o.ResultGrouping, 6));
  sorting_->setCurrentIndex(clampIndex(o.ResultSorting, 7));
  oneLineHeader_->setChecked(o.PrintOneLineHeader);
  datingOutput_->setCurrentIndex(clampIndex(o.DatingOutput, 3));
  outputFile_->setText(Q(o.OutputFile));
  noTextHeaders_->setChecked(o.NoTextResultHeaders);
  fastCrossDating_->setChecked(o.UseFastCrossDating);
  leftOverlap_->setValue(o.MinLeftOverlap);
  eachOverlap_->setChecked(o.MinEachOverlap);
  rightOverlap_->setValue(o.MinRightOverlap);
  minDensity_->setValue(o.MinDensity);
  minChronoGlk_->SetValue(o.MinChronoGlk);
  minGlk_->SetValue(o.MinGleichlaeufigkeit);
  minSGlk_->SetValue(o.MinSignatureGlk);
  minSSGlk_->SetValue(o.MinSignatureSignatureGlk);
  minTValue_->SetValue(o.MinTValue);
  minCrossCorrelation_->SetValue(o.MinCrossCorrelation);
  minSignatures_->setValue(o.MinSignaturesSGlk);
  minDateIndex_->setValue(o.MinValueDateIndex);
  // 0 means AND; any other stored value shows OR.
  matchConditions_->setCurrentIndex(o.MatchConditions == 0 ? 0 : 1);
  restrictBegin_->setChecked(o.RestrictDateBegin);
  minDateBegin_->setValue(o.MinDateBegin);
  maxDateBegin_->setValue(o.MaxDateBegin);
  restrictEnd_->setChecked(o.RestrictDateEnd);
  minDateEnd_->setValue(o.MinDateEnd);
  maxDateEnd_->setValue(o.MaxDateEnd);
  // ParseOutputColumns reads back the comma-separated ids that StoreSettings writes.
  columns_ = ParseOutputColumns(o.OutputColumns);
  rebuildColumnLists();
  // Called outright because setChecked and setCurrentIndex emit nothing when the value is
  // unchanged.
  updateEnabled();
}

void TfrmVESKCrossDate::StoreSettings() {
  auto& o = Preferences().CrossDate;
  // A stack name is only written when a stack is chosen, so an empty list keeps the earlier name.
  if (PDataStack s = chosen(sampleStack_)) o.SampleStack = s->Name;
  if (PDataStack s = chosen(referenceStack_)) o.ReferenceStack = s->Name;
  o.CrossDateMode = mode_->currentIndex();
  o.CrossDateNoDuplicates = noDuplicates_->isChecked();
  o.ExtractSampleFromReference = extractSample_->isChecked();
  o.ListedBestMatchPos = listedBest_->value();
  o.ResultGrouping = grouping_->currentIndex();
  o.ResultSorting = sorting_->currentIndex();
  o.PrintOneLineHeader = oneLineHeader_->isChecked();
  o.DatingOutput = datingOutput_->currentIndex();
  o.OutputFile = S(outputFile_->text());
  o.NoTextResultHeaders = noTextHeaders_->isChecked();
  o.UseFastCrossDating = fastCrossDating_->isChecked();
  o.MinLeftOverlap = leftOverlap_->value();
  o.MinEachOverlap = eachOverlap_->isChecked();
  o.MinRightOverlap = rightOverlap_->value();
  o.MinDensity = minDensity_->value();
  o.MinChronoGlk = minChronoGlk_->Value();
  o.MinGleichlaeufigkeit = minGlk_->Value();
  o.MinSignatureGlk = minSGlk_->Value();
  o.MinSignatureSignatureGlk = minSSGlk_->Value();
  o.MinTValue = minTValue_->Value();
  o.MinCrossCorrelation = minCrossCorrelation_->Value();
  o.MinSignaturesSGlk = minSignatures_->value();
  o.MinValueDateIndex = minDateIndex_->value();
  o.MatchConditions = matchConditions_->currentIndex();
  o.RestrictDateBegin = restrictBegin_->isChecked();
  o.MinDateBegin = minDateBegin_->value();
  o.MaxDateBegin = maxDateBegin_->value();
  o.RestrictDateEnd = restrictEnd_->isChecked();
  o.MinDateEnd = minDateEnd_->value();
  o.MaxDateEnd = maxDateEnd_->value();
  std::vector<std::string> parts;
  for (int32_t c : columns_) parts.push_back(std::to_string(c));
  // Example: columns_ {3, 0, 7} is stored as "3,0,7".
  o.OutputColumns = join(parts, ",");
  SaveCurrentOptions();
}

// Gives the first problem found, checking sample stack, reference stack, then the selected data
// sets of each; empty when nothing is missing.
QString TfrmVESKCrossDate::MissingSeries() const {
  PDataStack samples = chosen(sampleStack_);
  PDataStack references = chosen(referenceStack_);
  if (!samples) return "No sample stack is chosen.";
  if (!references) return "No reference stack is chosen.";
  TIntegerArray selected;
  SelectedIndices(samples, selected);
  if (selected.empty()) return "No data set of the sample stack " + Q(samples->Name) + " is selected.";
  SelectedIndices(references, selected);
  if (selected.empty())
    return "No data set of the reference stack " + Q(references->Name) + " is selected.";
  return {};
}

bool TfrmVESKCrossDate::refusedForMissingSeries() {
  QString missing = MissingSeries();
  if (missing.isEmpty()) return false;
  UserDialog().Error(S(missing));
  return true;
}

// The list indices match stacks_ one to one, as both lists hold exactly one entry per stack.
PDataStack TfrmVESKCrossDate::chosen(QComboBox* list) const {
  int i = list->currentIndex();
  return i >= 0 && i < static_cast<int>(stacks_.size()) ? stacks_[static_cast<size_t>(i)] : nullptr;
}

bool TfrmVESKCrossDate::Execute(const std::vector<PDataStack>& stacks,
                                TOperationResult& operationResult, PAllCrossDateResults& results,
                                PDataStack& referenceStack, PDataStack& sampleStack) {
  // Outputs start out null, so a cancelled dialog returns them empty.
  results = nullptr;
  referenceStack = sampleStack = nullptr;
  stacks_ = stacks;
  for (QComboBox* list : {sampleStack_, referenceStack_}) {
    list->clear();
    for (PDataStack s : stacks_) list->addItem(Q(StackCaption(s)));
  }
  // Without stored names the first stack is preselected as samples and the second as references;
  // with only one stack no reference is chosen.
  sampleStack_->setCurrentIndex(stacks_.empty() ? -1 : 0);
  referenceStack_->setCurrentIndex(stacks_.size() > 1 ? 1 : -1);
  // The stacks used last time, when they are still open.
  auto byName = [this](const std::string& name) {
    for (size_t i = 0; i < stacks_.size(); ++i)
      if (stacks_[i]->Name == name) return static_cast<int>(i);
    return -1;
  };
  const auto& o = Preferences().CrossDate;
  // A name never stored (first use) keeps the preselection.
  if (!o.SampleStack.empty()) sampleStack_->setCurrentIndex(byName(o.SampleStack));
  if (!o.ReferenceStack.empty()) referenceStack_->setCurrentIndex(byName(o.ReferenceStack));
  LoadSettings();
  // The dialog always opens on the first page.
  pages_->setCurrentIndex(0);
  outcome_ = 0;
  if (exec() != QDialog::Accepted || outcome_ == 0) return false;
  sampleStack = chosen(sampleStack_);
  referenceStack = chosen(referenceStack_);
  // For outcome 2 the chosen stacks are returned and `results` stays null.
  if (outcome_ == 1) {
    TIntegerArray samples, references;
    SelectedIndices(sampleStack, samples);
    SelectedIndices(referenceStack, references);
    // A cancelled job shows nothing, not even the dating display.
    if (!RunCrossDateJob(sampleStack, samples, referenceStack, references, results, operationResult))
      return false;
  }
  return true;
}

}  // namespace vesk::gui
