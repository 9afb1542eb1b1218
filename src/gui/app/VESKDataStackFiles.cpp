// The file and clipboard commands of the data stack window.
#include <chrono>
#include <future>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableWidget>
#include <functional>

#include "app/VESKDataStackForm.h"
#include "base/Progress.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/ThreadUserDialog.h"
#include "formats/VESKFileFormats.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// A save writes the selected sets and clears the Changed flag of each set it wrote. Marking them
// changed first tells afterwards which ones reached the file: those take its name, so that the
// stack shows (and saves back to) the file they are in now. The others keep their flag.
struct TSaveMarks {
  std::vector<std::pair<PDataSet, bool>> sets;  // a set the save may write, its flag before
};

TSaveMarks markSetsForSave(PDataStack stack) {
  TSaveMarks marks;
  for (PDataSet ds : stack->DataSets)
    if (ds->Selected) {
      marks.sets.push_back({ds, ds->Changed});
      ds->Changed = true;
    }
  return marks;
}

void takeSavedNames(const TSaveMarks& marks, bool matrix, const std::function<std::string(PDataSet)>& fileOf) {
  for (const auto& [ds, wasChanged] : marks.sets) {
    // A matrix file holds the whole stack in columns and leaves the flags alone.
    if (!matrix && !ds->Changed) ds->Filename = fileOf(ds);
    else ds->Changed = wasChanged;
  }
}

bool isMatrixFormat(int format) { return format == 9 || format == 18; }

std::vector<std::string> toStd(const QStringList& files) {
  std::vector<std::string> out;
  for (const QString& f : files) out.push_back(S(f));
  return out;
}
}  // namespace

// Each file is read on a helper thread into a stack of its own while this thread keeps the
// windows painted; a read that takes longer than a moment (a library of thousands of
// chronologies) shows the progress window, where Escape stops the reading once the file being
// read is done: then nothing is read (0). The readers' messages are shown once the reading is
// over.
int TfrmDataStackForm::readFiles(const QStringList& files, int format, TDataStack& read,
                                 QStringList* nothingRead) {
  int added = 0;
  TScriptedDialog told;
  IProgress& progress = Progress();
  bool shown = false, stopped = false;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < files.size() && !stopped; ++i) {
    const std::string file = S(files[i]);
    TDataStack part;
    // Format 0: the file in the format its content shows.
    auto reading = std::async(std::launch::async, [&] {
      SetThreadUserDialog(&told);
      return format != 0 ? LoadFile(file, &part, format) : LoadFilesDetecting({file}, &part);
    });
    while (reading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (!shown && clock.elapsed() >= 300) {
        progress.InitProgress("Load datasets", "Reading files ...", "", static_cast<int>(files.size()));
        shown = true;
      }
      if (shown && !progress.ChangeProgressAndStatus(i, sformat("%d / %d", i + 1, static_cast<int>(files.size()))))
        stopped = true;
    }
    const int n = reading.get();
    if (stopped) break;
    for (auto& ds : part.DataSets.Items()) read.DataSets.Add(std::move(ds));
    part.DataSets.Clear();
    if (n == 0 && nothingRead) *nothingRead << files[i];
    added += n;
  }
  if (shown) progress.ExitProgress();
  if (stopped) {
    read.DataSets.Clear();
    added = 0;
  }
  for (const TScriptedDialog::TMessage& m : told.Messages) {
    if (m.Kind == TDialogKind::Error) UserDialog().Error(m.Text);
    else if (m.Kind == TDialogKind::Warning) UserDialog().Warning(m.Text);
    else if (m.Kind == TDialogKind::Information) UserDialog().Information(m.Text);
  }
  return added;
}

namespace {
// The sets of `read` go to the end of `stack`, in their order.
void moveSets(TDataStack& read, PDataStack stack) {
  for (auto& ds : read.DataSets.Items()) stack->DataSets.Add(std::move(ds));
  read.DataSets.Items().clear();
}
}  // namespace

// A load that reads nothing leaves the stack as it was: the files are read first, and only what
// they gave replaces the stack's sets.
int TfrmDataStackForm::LoadFiles(const QStringList& files, int format, bool replace,
                                 QStringList* nothingRead) {
  TDataStack read;
  const int added = readFiles(files, format, read, nothingRead);
  if (added == 0) return 0;
  if (replace) ClearDataStack(dataStack_);
  moveSets(read, dataStack_);
  return added;
}

void ReportNothingRead(const QStringList& files) {
  if (!files.isEmpty()) UserDialog().Error(NothingReadMessage(toStd(files)));
}

bool TfrmDataStackForm::hasDuplicateKeycodes() {
  std::string message = DuplicateKeycodeMessage(dataStack_);
  if (message.empty()) return false;
  UserDialog().Error(message);
  return true;
}

void TfrmDataStackForm::doLoad(bool replace) {
  if (replace && refusedIfLocked()) return;
  TFileDialogRequest request;
  request.Title = replace ? "Load datasets" : "Add datasets";
  request.Filter = LoadDialogFilter();
  request.Directory = Q(workingDirectory_);
  request.FilterIndex = loadFilterIndex_;
  QStringList files = FileDialogs().OpenFiles(this, request, true);
  if (files.isEmpty()) return;
  loadFilterIndex_ = request.FilterIndex;
  int format = LoadDialogFormat(request.FilterIndex);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList nothingRead;
  TDataStack read;
  const int added = readFiles(files, format, read, &nothingRead);
  QApplication::restoreOverrideCursor();
  // Asked only when there is something to replace the sets with.
  if (added > 0 && (!replace || CanCloseStack())) {
    recordEdit({dataStack_}, {}, [this, replace, &read, &files] {
      if (replace) ClearDataStack(dataStack_);
      moveSets(read, dataStack_);
      RefreshGrid();
      const QString one = QFileInfo(files.first()).fileName();
      return replace ? StepTextCounted("919", "load %1", "914", "load %1 files", files.size(), one)
                     : StepTextCounted("921", "add %1", "920", "add %1 files", files.size(), one);
    });
  }
  ReportNothingRead(nothingRead);
}

void TfrmDataStackForm::doSaveBack() {
  if (hasDuplicateKeycodes()) return;
  SaveBack(dataStack_, true);
  RefreshGrid();
}

void TfrmDataStackForm::doSaveGrouped() {
  if (hasDuplicateKeycodes()) return;
  TFileDialogRequest request;
  request.Title = "Save selected datasets grouped into file";
  request.Filter = FormatFilter(flSaveGrouped);
  request.Directory = Q(workingDirectory_);
  request.FileName = lastGroupedName_;
  request.FilterIndex = groupedFilterIndex_;
  QString chosen = FileDialogs().SaveFile(this, request);
  if (chosen.isEmpty()) return;
  groupedFilterIndex_ = request.FilterIndex;
  int format = FormatOfFilterIndex(flSaveGrouped, request.FilterIndex);
  std::string name = WithDefaultExtension(S(chosen), format);
  lastGroupedName_ = Q(name);
  bool yesToAll = false;
  const TSaveMarks marks = markSetsForSave(dataStack_);
  SaveGrouped(name, dataStack_, true, format, yesToAll);
  takeSavedNames(marks, isMatrixFormat(format), [&name](PDataSet) { return name; });
  RefreshGrid();
}

void TfrmDataStackForm::doSaveSeparate() {
  if (hasDuplicateKeycodes()) return;
  TFileDialogRequest request;
  request.Title = "Save selected datasets separate to path (keycode=filename)";
  request.Filter = FormatFilter(flSaveSeparate);
  request.Directory = Q(workingDirectory_);
  request.FileName = "DataStack";
  request.HideFileName = true;
  request.FilterIndex = separateFilterIndex_;
  QString chosen = FileDialogs().SaveFile(this, request);
  if (chosen.isEmpty()) return;
  separateFilterIndex_ = request.FilterIndex;
  int format = FormatOfFilterIndex(flSaveSeparate, request.FilterIndex);
  bool yesToAll = false;
  const std::string folder = extract_file_dir(S(chosen));
  const TSaveMarks marks = markSetsForSave(dataStack_);
  SaveSeparate(folder, dataStack_, true, format, yesToAll);
  takeSavedNames(marks, isMatrixFormat(format),
                 [&](PDataSet ds) { return SeparateFileNames(folder, ds->Keycode, format).front(); });
  RefreshGrid();
}

void TfrmDataStackForm::doAppend() {
  if (hasDuplicateKeycodes()) return;
  TFileDialogRequest request;
  request.Title = "Append selected datasets to file";
  request.Filter = FormatFilter(flAppend);
  request.Directory = Q(workingDirectory_);
  request.FilterIndex = appendFilterIndex_;
  QString chosen = FileDialogs().SaveFile(this, request);
  if (chosen.isEmpty()) return;
  appendFilterIndex_ = request.FilterIndex;
  int format = FormatOfFilterIndex(flAppend, request.FilterIndex);
  std::string name = S(chosen);
  if (!file_exists(name)) name = WithDefaultExtension(name, format);
  AppendStack(name, dataStack_, true, format);
  RefreshGrid();
}

void TfrmDataStackForm::doCopy() {
  std::string text = DataSetsToClipboardText(dataStack_, currentDataSet());
  if (text.empty()) return;
  QApplication::clipboard()->setText(Q(text));
  RefreshGrid();
}

void TfrmDataStackForm::doPaste() {
  std::string text = S(QApplication::clipboard()->text());
  if (text.empty()) return;
  recordEdit({dataStack_}, {}, [this, &text] {
    const int n = DataSetsFromClipboardText(text, dataStack_);
    const QString last = n > 0 ? Q(dataStack_->DataSets.back()->Keycode) : QString();
    RefreshGrid();
    return StepTextCounted("913", "paste data set %1", "912", "paste %1 data sets", n, last);
  });
}

}  // namespace vesk::gui
