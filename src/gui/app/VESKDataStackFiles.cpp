// The file and clipboard commands of the data stack window.
#include <QApplication>
#include <QClipboard>
#include <QTableWidget>

#include "app/VESKDataStackForm.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {
std::vector<std::string> toStd(const QStringList& files) {
  std::vector<std::string> out;
  for (const QString& f : files) out.push_back(S(f));
  return out;
}
}  // namespace

int TfrmDataStackForm::LoadFiles(const QStringList& files, int format, bool replace,
                                 QStringList* nothingRead) {
  if (replace) ClearDataStack(dataStack_);
  int added = 0;
  for (const QString& file : files) {
    // Format 0: the file in the format its content shows.
    int n = format != 0 ? LoadFile(S(file), dataStack_, format) : LoadFilesDetecting({S(file)}, dataStack_);
    if (n == 0 && nothingRead) *nothingRead << file;
    added += n;
  }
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
  if (replace && !CanCloseStack()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList nothingRead;
  LoadFiles(files, format, replace, &nothingRead);
  QApplication::restoreOverrideCursor();
  RefreshGrid();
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
  SaveGrouped(name, dataStack_, true, format, yesToAll);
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
  SaveSeparate(extract_file_dir(S(chosen)), dataStack_, true, format, yesToAll);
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
  DataSetsFromClipboardText(text, dataStack_);
  RefreshGrid();
}

}  // namespace vesk::gui
