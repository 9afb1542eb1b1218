#include "widgets/GuiDialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "base/Text.h"
#include "widgets/GuiCommon.h"

namespace vesk::gui {

QStringList QtFilterList(const std::string& filter) {
  QStringList out;
  std::vector<std::string> parts = split(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string name = parts[i];
    size_t open = name.rfind(" (");
    if (open != std::string::npos) name = name.substr(0, open);
    out << Q(name + " (" + replace_all(parts[i + 1], ";", " ") + ")");
  }
  return out;
}

namespace {

void prepare(QFileDialog& dlg, const TFileDialogRequest& request) {
  dlg.setWindowTitle(request.Title);
  dlg.setOption(QFileDialog::DontUseNativeDialog, request.HideFileName);
  QStringList filters = QtFilterList(request.Filter);
  dlg.setNameFilters(filters);
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dlg.selectNameFilter(filters[request.FilterIndex - 1]);
  dlg.setDirectory(request.Directory.isEmpty() ? QDir::currentPath() : request.Directory);
  if (!request.FileName.isEmpty()) dlg.selectFile(request.FileName);
  if (!request.DefaultSuffix.isEmpty()) dlg.setDefaultSuffix(request.DefaultSuffix);
  // Room for the name, size, type and date columns and the long format filters.
  const QFontMetrics metrics(dlg.font());
  dlg.resize(std::max(dlg.width(), metrics.averageCharWidth() * 110),
             std::max(dlg.height(), metrics.height() * 28));
  FitTitle(&dlg);
}

void finish(QFileDialog& dlg, TFileDialogRequest& request) {
  request.FilterIndex = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1;
  if (request.FilterIndex < 1) request.FilterIndex = 1;
  request.Directory = dlg.directory().absolutePath();
}

}  // namespace

QStringList TQtFileDialogs::OpenFiles(QWidget* parent, TFileDialogRequest& request, bool multiple) {
  QFileDialog dlg(parent);
  prepare(dlg, request);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(multiple          ? QFileDialog::ExistingFiles
                  : request.AnyName ? QFileDialog::AnyFile
                                    : QFileDialog::ExistingFile);
  if (dlg.exec() != QDialog::Accepted) return {};
  finish(dlg, request);
  return dlg.selectedFiles();
}

QString TQtFileDialogs::SaveFile(QWidget* parent, TFileDialogRequest& request) {
  QFileDialog dlg(parent);
  prepare(dlg, request);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Overwriting is asked by the command itself, and appending to a file replaces nothing.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (request.HideFileName) {
    // Only the folder counts: hide the name label and field of the toolkit's own dialog.
    for (auto* label : dlg.findChildren<QLabel*>("fileNameLabel")) label->hide();
    for (auto* edit : dlg.findChildren<QLineEdit*>("fileNameEdit")) edit->hide();
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  finish(dlg, request);
  return dlg.selectedFiles().first();
}

bool TQtFileDialogs::InputText(QWidget* parent, const QString& caption, const QString& prompt,
                               QString& value) {
  QInputDialog dlg(parent);
  dlg.setWindowTitle(caption);
  dlg.setLabelText(prompt);
  dlg.setTextValue(value);
  FitTitle(&dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.textValue();
  return true;
}

namespace {
TQtFileDialogs& qtDialogs() {
  static TQtFileDialogs dialogs;
  return dialogs;
}
IFileDialogs* current = nullptr;
}  // namespace

IFileDialogs& FileDialogs() { return current ? *current : qtDialogs(); }

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
  IFileDialogs* previous = current;
  current = dialogs;
  return previous;
}

}  // namespace vesk::gui
