/*
 * Runs the modal dialog that builds a chronology from the selected data sets of a sample stack, or
 * implements them into an existing chronology stack, and remembers its choices in the chronology
 * preferences. Prepare fills three stack lists, each with fixed entries ("No stack", "Chrono
 * stack", "New data stack") ahead of one entry per stack; chronoOffset_ and destinationOffset_
 * record how many fixed entries come first, and every index-to-stack lookup subtracts them. Any
 * change to a list goes through fillHeaderList and updateEnabled, which keep the header list, the
 * output file field and the shown full path consistent. buildClicked stores the settings, checks
 * the input, hides the dialog and hands the work to runJob under a TBusyRun, which records the
 * change as one undoable step.
 */
#include "math/VESKChronoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "math/BusyRun.h"
#include "math/VESKMathForm.h"
#include "settings/VESKOptions.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiCommon.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

const char* const kNoStack = "No stack";
const char* const kChronoStack = "Chrono stack";
const char* const kNewDataStack = "New data stack";

// A label carrying a tag, for the form rows below.
QLabel* taggedLabel(const char* text, int tag, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  SetTag(l, tag);
  return l;
}

// The entry of a list whose text or stack name is `name`; `fallback` when there is none.
int entryOf(const QComboBox* list, const std::vector<PDataStack>& stacks, int offset, const std::string& name,
            int fallback) {
  if (name.empty()) return fallback;
  for (int i = 0; i < offset && i < list->count(); ++i)
    if (S(list->itemText(i)) == name) return i;
  for (size_t i = 0; i < stacks.size(); ++i)
    if (stacks[i]->Name == name) return offset + static_cast<int>(i);
  return fallback;
}

}  // namespace

TfrmVESKChrono::TfrmVESKChrono(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKChrono");
  setWindowTitle("VESKWin - Build chrono");
  SetTag(this, 200);
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* source = new QGroupBox("Source", this);
  SetTag(source, 210);
  auto* sourceForm = new QFormLayout(source);
  sampleStack_ = new QComboBox(source);
  sampleStack_->setObjectName("cbSampleStack");
  sampleStack_->setMinimumWidth(280);
  chronoStack_ = new QComboBox(source);
  chronoStack_->setObjectName("cbChronoStack");
  chronoLabel_ = taggedLabel("Chrono stack:", 212, source);
  sourceForm->addRow(taggedLabel("Sample stack:", 211, source), sampleStack_);
  sourceForm->addRow(chronoLabel_, chronoStack_);
  layout->addWidget(source);

  destinationGroup_ = new QGroupBox("Destination", this);
  SetTag(destinationGroup_, 220);
  auto* destinationForm = new QFormLayout(destinationGroup_);
  destination_ = new QComboBox(destinationGroup_);
  destination_->setObjectName("cbDestinationStack");
  outputFile_ = new QLineEdit(destinationGroup_);
  outputFile_->setObjectName("edOutputFilename");
  header_ = new QComboBox(destinationGroup_);
  header_->setObjectName("cbChronoHeader");
  destinationForm->addRow(taggedLabel("Destination stack:", 221, destinationGroup_), destination_);
  destinationForm->addRow(taggedLabel("Output filename:", 222, destinationGroup_), outputFile_);
  // Said in full: the folder a bare name lands in is not obvious.
  outputPath_ = new QLabel(destinationGroup_);
  outputPath_->setObjectName("lblOutputPath");
  outputPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outputPath_->setWordWrap(true);
  outputPath_->setMinimumWidth(280);
  destinationForm->addRow(taggedLabel("Full path:", 224, destinationGroup_), outputPath_);
  destinationForm->addRow(taggedLabel("Chrono header:", 223, destinationGroup_), header_);
  layout->addWidget(destinationGroup_);

  auto* options = new QGroupBox("Options", this);
  SetTag(options, 230);
  auto* optionsForm = new QFormLayout(options);
  signature_ = new QComboBox(options);
  signature_->setObjectName("cbSignatureMode");
  signature_->addItems({"Increasing slope", "Zero slope (Standard)", "Decreasing slope"});
  overlap_ = new QComboBox(options);
  overlap_->setObjectName("cbOverlapMode");
  overlap_->addItems({"Extended overlap", "Core overlap"});
  halfToHalf_ = new QCheckBox(options);
  halfToHalf_->setObjectName("chkHalfToHalf");
  optionsForm->addRow(taggedLabel("Signature 0 as:", 231, options), signature_);
  optionsForm->addRow(taggedLabel("Overlap mode:", 232, options), overlap_);
  optionsForm->addRow(taggedLabel("Half chrono -> half chrono:", 233, options), halfToHalf_);
  layout->addWidget(options);

  auto* buttons = new QHBoxLayout;
  build_ = new QPushButton("&Build chrono", this);
  SetTag(build_, 240);
  build_->setObjectName("btnBuildChrono");
  build_->setDefault(true);
  store_ = new QPushButton("&Store settings", this);
  SetTag(store_, 241);
  store_->setObjectName("btnStoreSettings");
  cancel_ = new QPushButton("&Cancel", this);
  SetTag(cancel_, 242);
  cancel_->setObjectName("btnCancel");
  buttons->addStretch();
  for (QPushButton* b : {build_, store_, cancel_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // The dialog keeps its layout's size, so hiding the destination group or the chrono row shrinks
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // fillHeaderList calls updateEnabled itself, so a sample change also refreshes the enabled
  // fields and the path.
  connect(sampleStack_, &QComboBox::currentIndexChanged, this, [this] { fillHeaderList(); });
  connect(chronoStack_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
  connect(destination_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
  // The full path follows every keystroke in the file name.
  connect(outputFile_, &QLineEdit::textChanged, this, [this] { updateOutputPath(); });
  connect(build_, &QPushButton::clicked, this, [this] { buildClicked(); });
  connect(store_, &QPushButton::clicked, this, [this] { StoreSettings(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmVESKChrono::Prepare(const std::vector<PDataStack>& stacks, TBuildChronoMode mode) {
  mode_ = mode;
  stacks_ = stacks;
  const auto& o = Preferences().Chrono;
  // The blockers stay alive to the end of Prepare, so clearing and refilling the lists fires no
  // handler; fillHeaderList is called once at the end instead.
  QSignalBlocker b1(sampleStack_), b2(chronoStack_), b3(destination_);
  sampleStack_->clear();
  for (PDataStack s : stacks_) sampleStack_->addItem(Q(StackCaption(s)));

  chronoStack_->clear();
  // In chrmdChrono there is no "No stack" entry, so an existing chronology stack has to be chosen.
  chronoOffset_ = mode == chrmdChrono ? 0 : 1;
  if (chronoOffset_) chronoStack_->addItem(kNoStack);
  // In chrmdSamples the list holds only "No stack", so chronoStack() stays null and a new
  // chronology is built.
  if (mode != chrmdSamples)
    for (PDataStack s : stacks_) chronoStack_->addItem(Q(StackCaption(s)));
  chronoLabel_->setVisible(mode != chrmdSamples);
  chronoStack_->setVisible(mode != chrmdSamples);

  destination_->clear();
  // Example for any mode other than chrmdSamples with stacks A and B: "Chrono stack", "New data
  // stack", A, B, where index 3 maps to B through 3 - 2 = 1.
  destinationOffset_ = mode == chrmdSamples ? 1 : 2;
  if (mode != chrmdSamples) destination_->addItem(kChronoStack);
  destination_->addItem(kNewDataStack);
  for (PDataStack s : stacks_) destination_->addItem(Q(StackCaption(s)));
  // Implementing into chronologies always works in place.
  destinationGroup_->setVisible(mode != chrmdChrono);

  // An empty list gets index -1 instead of a position it does not have.
  auto select = [](QComboBox* list, int index) { list->setCurrentIndex(list->count() ? index : -1); };
  select(sampleStack_, entryOf(sampleStack_, stacks_, 0, o.ChronoSampleStack, 0));
  // In chrmdSamples the empty name takes the fallback 0, the lone "No stack".
  select(chronoStack_, entryOf(chronoStack_, stacks_, chronoOffset_,
                               mode == chrmdSamples ? std::string() : o.ChronoChronoStack, 0));
  // In chrmdChrono entry 0, "Chrono stack", is forced, which destinationStack reports as in place.
  select(destination_, mode == chrmdChrono ? 0 : entryOf(destination_, stacks_, destinationOffset_,
                                                         o.ChronoDestinationStack, 0));
  // LoadSettings sets the output file text, whose unblocked textChanged signal updates the path.
  LoadSettings();
  fillHeaderList();
  sampleStack_->setFocus();
}

// result_ is only set while exec runs, so buildClicked can tell a call through Execute from a
// dialog shown after Prepare alone.
bool TfrmVESKChrono::Execute(const std::vector<PDataStack>& stacks, TBuildChronoMode mode,
                             TOperationResult& result) {
  Prepare(stacks, mode);
  result_ = &result;
  const bool built = exec() == QDialog::Accepted;
  result_ = nullptr;
  return built;
}

void TfrmVESKChrono::LoadSettings() {
  const auto& o = Preferences().Chrono;
  // A stored value outside 0..2 falls back to entry 1, the standard zero slope.
  signature_->setCurrentIndex(o.ChronoSignatureMode >= 0 && o.ChronoSignatureMode <= 2 ? o.ChronoSignatureMode : 1);
  // Any stored value other than 1 means extended overlap.
  overlap_->setCurrentIndex(o.ChronoOverlapMode == 1 ? 1 : 0);
  halfToHalf_->setChecked(o.ChronoHalfToHalf);
  outputFile_->setText(Q(o.ChronoOutputFilename));
}

void TfrmVESKChrono::StoreSettings() {
  auto& o = Preferences().Chrono;
  // Fixed entries are saved by their text and stacks by Name, so entryOf can find them again even
  // if the stack order changes.
  auto nameOf = [this](const QComboBox* list, int offset) {
    int i = list->currentIndex();
    if (i < 0) return std::string();
    if (i < offset) return S(list->itemText(i));
    return stacks_[static_cast<size_t>(i - offset)]->Name;
  };
  o.ChronoSampleStack = nameOf(sampleStack_, 0);
  // A list that was hidden in this mode keeps its earlier stored value.
  if (mode_ != chrmdSamples) o.ChronoChronoStack = nameOf(chronoStack_, chronoOffset_);
  if (mode_ != chrmdChrono) o.ChronoDestinationStack = nameOf(destination_, destinationOffset_);
  o.ChronoSignatureMode = signature_->currentIndex();
  o.ChronoOverlapMode = overlap_->currentIndex();
  o.ChronoHalfToHalf = halfToHalf_->isChecked();
  // The trimmed name is stored, the same text OutputPath uses.
  o.ChronoOutputFilename = S(outputFile_->text().trimmed());
  // Without a remembered options file there is nowhere to save yet; the record keeps them.
  SaveCurrentOptions();
}

PDataStack TfrmVESKChrono::sampleStack() const {
  int i = sampleStack_->currentIndex();
  return i >= 0 && i < static_cast<int>(stacks_.size()) ? stacks_[static_cast<size_t>(i)] : nullptr;
}

PDataStack TfrmVESKChrono::chronoStack() const {
  // "No stack" at index 0 becomes -1 and so gives null.
  int i = chronoStack_->currentIndex() - chronoOffset_;
  return i >= 0 && i < static_cast<int>(stacks_.size()) ? stacks_[static_cast<size_t>(i)] : nullptr;
}

PDataStack TfrmVESKChrono::destinationStack(bool& inPlace) const {
  int i = destination_->currentIndex();
  // Index 0 means "Chrono stack" only when that entry exists, that is outside chrmdSamples.
  inPlace = mode_ != chrmdSamples && i == 0;
  i -= destinationOffset_;
  return i >= 0 && i < static_cast<int>(stacks_.size()) ? stacks_[static_cast<size_t>(i)] : nullptr;
}

void TfrmVESKChrono::fillHeaderList() {
  header_->clear();
  if (PDataStack s = sampleStack())
    for (PDataSet ds : s->DataSets)
      if (ds->Selected) header_->addItem(Q(ds->Keycode));
  header_->setCurrentIndex(header_->count() ? 0 : -1);
  updateEnabled();
}

void TfrmVESKChrono::updateEnabled() {
  bool inPlace = false;
  destinationStack(inPlace);
  // Without a chrono stack a new chronology is made; its header is picked from header_.
  const bool newChrono = chronoStack() == nullptr;
  // The file name is only off when working in place into existing chronologies.
  outputFile_->setEnabled(!inPlace || newChrono);
  header_->setEnabled(newChrono);
  updateOutputPath();
}

QString TfrmVESKChrono::OutputPath() const {
  // A disabled file field means no file is written, so the path is empty.
  if (!outputFile_->isEnabled()) return {};
  PDataStack samples = sampleStack();
  const TDataSet* first = nullptr;
  if (samples)
    for (PDataSet ds : samples->DataSets)
      if (ds->Selected) {
        first = ds;
        break;
      }
  // The path is derived from the trimmed name and the first selected sample data set, or null when
  // there is none.
  return Q(ChronoOutputPath(S(outputFile_->text().trimmed()), first));
}

void TfrmVESKChrono::updateOutputPath() {
  const QString path = OutputPath();
  // A dash stands in the label for "no file".
  outputPath_->setText(path.isEmpty() ? QString("-") : QDir::toNativeSeparators(path));
}

void TfrmVESKChrono::buildClicked() {
  // Settings are stored first, so the job reads the choices now on screen from the preferences.
  StoreSettings();
  PDataStack samples = sampleStack();
  TIntegerArray sampleIndices;
  SelectedIndices(samples, sampleIndices);
  if (!samples || sampleIndices.empty()) {
    UserDialog().Error((samples ? samples->Name : std::string("The sample stack")) +
                       " contains no selected data sets.");
    return;
  }
  bool inPlace = false;
  PDataStack destination = destinationStack(inPlace);
  PDataStack chronos = chronoStack();
  // Only a new chronology takes a header from the list; -1 otherwise.
  const int32_t headerIndex = chronos ? -1 : header_->currentIndex();
  // A file of that name exists: saving the chronology back would add it there.
  const QString path = OutputPath();
  if (!path.isEmpty() && file_exists(S(path)) &&
      UserDialog().YesNo("The file " + S(QDir::toNativeSeparators(path)) + " exists already.\n" +
                         "Saving the new chronology back adds it to that file.\n" +
                         "Build the chronology anyway?") != TDialogAnswer::Yes)
    return;

  TOperationResult own;
  // Shown without Execute, the result goes to a local record that the main window processes below.
  TOperationResult& result = result_ ? *result_ : own;
  // Hidden before the busy run so no message box opened by the job sits under this modal dialog.
  hide();
  {
    // The inner scope ends the busy run before accept(), so the progress window and pointer are
    // restored first.
    TBusyRun busy("Build chrono", "Building the chronology ...");
    // The new chronology's header is edited before it is kept.
    if (auto* main = dynamic_cast<IMainWindow*>(parentWidget()))
      SetChronoHeaderEditor([main, &busy](TDataSet& chrono) {
        busy.Pause();
        main->EditHeader(chrono.Header);
        busy.Resume();
      });
    runJob(samples, sampleIndices, chronos, result, destination, inPlace, headerIndex);
    // Reset so no later job calls the editor, which refers to `busy` after this scope has ended.
    SetChronoHeaderEditor(nullptr);
  }
  accept();
  if (!result_)
    if (auto* main = dynamic_cast<IMainWindow*>(parentWidget())) {
      main->UpdateResultWindows();
      main->ProcessOperationResult(own);
    }
}

// The recorder watches both stacks before the job runs, so the step holds their state from before.
void TfrmVESKChrono::runJob(PDataStack samples, const TIntegerArray& sampleIndices, PDataStack chronos,
                            TOperationResult& result, PDataStack destination, bool inPlace, int32_t headerIndex) {
  TStackEditRecorder recorder(S(StepText("923", "build chrono")));
  recorder.Watch(destination);
  recorder.Watch(chronos);
  // In place, the selected data sets of the chrono stack are changed directly, so each one is
  // watched on its own as well.
  if (chronos && inPlace)
    for (PDataSet ds : chronos->DataSets)
      if (ds->Selected) recorder.WatchSet(chronos, ds);
  RunChronoJob(*samples, sampleIndices, chronos, result, destination, inPlace, headerIndex);
  // The windows sort what changed before the step is taken.
  for (PDataStack s : {destination, chronos})
    if (s && s->Refresh) s->Refresh();
  // When the recorder cannot capture the whole change, no step is recorded and the edit history of
  // both stacks is dropped.
  bool complete = true;
  std::unique_ptr<TStackEdit> step = recorder.Finish(complete);
  if (complete) {
    RecordStackEdit(std::move(step));
  } else {
    ForgetStackHistory(destination);
    ForgetStackHistory(chronos);
  }
}

}  // namespace vesk::gui
