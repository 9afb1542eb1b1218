/*
 * Implements the replaceable dialog interface with the toolkit's dialogs, plus the helpers around
 * it. OpenFiles and SaveFile share two steps. prepare turns a TFileDialogRequest into the dialog's
 * title, filters, folder and size. finish writes the chosen filter entry and folder back into the
 * request, and runs only when the user accepts. Filters travel in the program's "name|patterns"
 * form and are converted by QtFilterList; WithChosenTypeSuffix adds the chosen entry's extension
 * afterwards. FileDialogs returns whichever set SetFileDialogs installed, otherwise one static
 * toolkit set.
 */
#include "widgets/GuiDialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "widgets/GuiCommon.h"

namespace vesk::gui {

QStringList QtFilterList(const std::string& filter) {
  QStringList out;
  std::vector<std::string> parts = split(filter, '|');
  // Parts are read in pairs of name and patterns, and an odd last part without patterns is
  // dropped. Example: "Text|*.txt;*.log" gives "Text (*.txt *.log)".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string name = parts[i];
    size_t open = name.rfind(" (");
    // A name that already ends in its own " (...)" is cut at the last " (" so the patterns do not
    // appear twice; the bracket is rebuilt from the pattern part.
    if (open != std::string::npos) name = name.substr(0, open);
    out << Q(name + " (" + replace_all(parts[i + 1], ";", " ") + ")");
  }
  return out;
}

namespace {

void prepare(QFileDialog& dlg, const TFileDialogRequest& request) {
  dlg.setWindowTitle(request.Title);
  // The toolkit's own widget dialog is used whenever the name field must be hidden, because
  // SaveFile hides it by finding child widgets that a native dialog does not have.
  dlg.setOption(QFileDialog::DontUseNativeDialog, request.HideFileName);
  QStringList filters = QtFilterList(request.Filter);
  dlg.setNameFilters(filters);
  // FilterIndex counts from 1; a value outside the list leaves the toolkit's own preselection.
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dlg.selectNameFilter(filters[request.FilterIndex - 1]);
  // An empty folder opens the process's current directory.
  dlg.setDirectory(request.Directory.isEmpty() ? QDir::currentPath() : request.Directory);
  if (!request.FileName.isEmpty()) dlg.selectFile(request.FileName);
  // No default suffix of the toolkit's own: it would give a name without extension "bmp" even
  // when "PDF document" was chosen. SaveFile puts the chosen type's extension on it instead.
  // Room for the name, size, type and date columns and the long format filters.
  const QFontMetrics metrics(dlg.font());
  // Only ever enlarges the dialog: at least 110 average characters wide and 28 text lines high.
  dlg.resize(std::max(dlg.width(), metrics.averageCharWidth() * 110),
             std::max(dlg.height(), metrics.height() * 28));
  FitTitle(&dlg);
}

void finish(QFileDialog& dlg, TFileDialogRequest& request) {
  // indexOf gives -1 when the selected filter is not in the list. That becomes 0 and is raised to
  // 1 below, so FilterIndex stays at least 1.
  request.FilterIndex = static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1;
  if (request.FilterIndex < 1) request.FilterIndex = 1;
  // Writing the folder back makes the next dialog with this request open where the user left off.
  request.Directory = dlg.directory().absolutePath();
}

}  // namespace

QStringList TQtFileDialogs::OpenFiles(QWidget* parent, TFileDialogRequest& request, bool multiple) {
  QFileDialog dlg(parent);
  prepare(dlg, request);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // Several files must already exist; a single name that does not exist is accepted only when
  // AnyName is set.
  dlg.setFileMode(multiple          ? QFileDialog::ExistingFiles
                  : request.AnyName ? QFileDialog::AnyFile
                                    : QFileDialog::ExistingFile);
  // On cancel the request keeps its input values, since finish is not reached.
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
  // An accepted dialog with no selected file counts as cancelled.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  finish(dlg, request);
  return WithChosenTypeSuffix(dlg.selectedFiles().first(), request);
}

QString WithChosenTypeSuffix(const QString& file, const TFileDialogRequest& request) {
  if (request.DefaultSuffix.isEmpty() || file.isEmpty()) return file;
  const QString name = file.section('/', -1);
  // Only the last path segment is checked, so a dot in a folder name does not count. "data.csv"
  // stays as it is, while "data" and "data." get a suffix.
  if (name.contains('.') && !name.endsWith('.')) return file;
  // The first pattern of the chosen entry that names an extension ("*.pdf"), else the default.
  QString suffix = request.DefaultSuffix;
  const std::vector<std::string> parts = split(request.Filter, '|');
  // Entry k (counting from 1) keeps its patterns at part 2k-1, and a FilterIndex below 1 counts as
  // 1. Example with kGraphExportFilter and FilterIndex 2: part 3 is "*.svg", so "chart" becomes
  // "chart.svg".
  const size_t patterns = static_cast<size_t>(std::max(request.FilterIndex, 1)) * 2 - 1;
  if (patterns < parts.size())
    for (const std::string& pattern : split(parts[patterns], ';')) {
      const QString p = Q(trim(pattern));
      // Patterns with a wildcard after "*.", such as "*.*", name no single extension and are
      // skipped.
      if (p.startsWith("*.") && p.size() > 2 && !p.mid(2).contains('*') && !p.mid(2).contains('?')) {
        suffix = p.mid(2);
        break;
      }
    }
  // A trailing dot is removed before the point and suffix are added, so "chart." also becomes
  // "chart.svg".
  return (name.endsWith('.') ? file.left(file.size() - 1) : file) + "." + suffix;
}

void ExportThroughDialog(QWidget* parent, TFileDialogRequest request,
                         const std::function<bool(const QString& file, QString& error)>& write) {
  QString file = FileDialogs().SaveFile(parent, request);
  // A cancelled dialog returns here, before write is called.
  if (file.isEmpty()) return;
  file = WithChosenTypeSuffix(file, request);
  QString error;
  // write's error text is shown only when write returns false.
  if (!write(file, error)) UserDialog().Error(S(error));
}

bool TQtFileDialogs::InputText(QWidget* parent, const QString& caption, const QString& prompt,
                               QString& value) {
  QInputDialog dlg(parent);
  dlg.setWindowTitle(caption);
  dlg.setLabelText(prompt);
  dlg.setTextValue(value);
  FitTitle(&dlg);
  // On cancel, value keeps what the caller passed in.
  if (dlg.exec() != QDialog::Accepted) return false;
  value = dlg.textValue();
  return true;
}

bool IFileDialogs::ChooseItem(QWidget* parent, const QString& caption, const QString& prompt,
                              const QStringList& items, int& index) {
  // No dialog is shown for an empty list.
  if (items.isEmpty()) return false;
  QInputDialog dlg(parent);
  dlg.setWindowTitle(caption);
  dlg.setLabelText(prompt);
  dlg.setComboBoxItems(items);
  dlg.setComboBoxEditable(false);
  // The preselection is clamped into the list: index 7 with three items preselects the third item,
  // and -1 preselects the first.
  dlg.setTextValue(items.value(std::clamp(index, 0, static_cast<int>(items.size()) - 1)));
  FitTitle(&dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The index is found from the chosen text, so with duplicate items it is the index of the first
  // equal one.
  index = static_cast<int>(items.indexOf(dlg.textValue()));
  return index >= 0;
}

namespace {
TQtFileDialogs& qtDialogs() {
  // Created on first use and kept until the program ends.
  static TQtFileDialogs dialogs;
  return dialogs;
}
// Null means the toolkit's set is in use.
IFileDialogs* current = nullptr;
}  // namespace

IFileDialogs& FileDialogs() { return current ? *current : qtDialogs(); }

// Returns the set it replaces so that a caller such as TFileDialogsScope can put it back; passing
// null restores the toolkit's set.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
  IFileDialogs* previous = current;
  current = dialogs;
  return previous;
}

}  // namespace vesk::gui
