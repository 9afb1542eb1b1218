// File, folder and text-input dialogs of the windows go through one replaceable interface, so
// that the tests can answer them without a desktop. Messages go through the core's
// IUserDialog (QtUserDialog.h).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace vesk::gui {

struct TFileDialogRequest {
  QString Title;
  // Filter in the program's own form: "Name (*.a;*.b)|*.a;*.b|Other (*.c)|*.c".
  std::string Filter;
  QString Directory;
  QString FileName;          // preset of the file-name field
  int FilterIndex = 1;       // in: entry preselected; out: entry chosen (from 1)
  bool HideFileName = false; // only the folder counts
  QString DefaultSuffix;     // without the point
  bool AnyName = false;      // open dialog: a name of a file that does not exist yet is taken too
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // The chosen files, empty when the dialog was cancelled.
  virtual QStringList OpenFiles(QWidget* parent, TFileDialogRequest& request, bool multiple) = 0;
  // The chosen file, empty when the dialog was cancelled.
  virtual QString SaveFile(QWidget* parent, TFileDialogRequest& request) = 0;
  // Line input; false when cancelled.
  virtual bool InputText(QWidget* parent, const QString& caption, const QString& prompt,
                         QString& value) = 0;
  // One item of a list; `index` holds the preselected item and receives the chosen one. False
  // when cancelled. The toolkit's item dialog unless a replacement answers it.
  virtual bool ChooseItem(QWidget* parent, const QString& caption, const QString& prompt,
                          const QStringList& items, int& index);
};

// The toolkit's dialogs.
class TQtFileDialogs : public IFileDialogs {
 public:
  QStringList OpenFiles(QWidget* parent, TFileDialogRequest& request, bool multiple) override;
  QString SaveFile(QWidget* parent, TFileDialogRequest& request) override;
  bool InputText(QWidget* parent, const QString& caption, const QString& prompt,
                 QString& value) override;
};

// The dialogs in use; the toolkit's unless another set is installed.
IFileDialogs& FileDialogs();
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);

class TFileDialogsScope {
 public:
  explicit TFileDialogsScope(IFileDialogs* dialogs) : previous_(SetFileDialogs(dialogs)) {}
  ~TFileDialogsScope() { SetFileDialogs(previous_); }
  TFileDialogsScope(const TFileDialogsScope&) = delete;
  TFileDialogsScope& operator=(const TFileDialogsScope&) = delete;

 private:
  IFileDialogs* previous_;
};

// "A (*.x;*.y)|*.x;*.y|B (*.z)|*.z" -> the toolkit's "A (*.x *.y);;B (*.z)".
QStringList QtFilterList(const std::string& filter);

// A name chosen in a save dialog that asks for a suffix (request.DefaultSuffix set): without an
// extension it gets the one of the file type chosen in the dialog (request.FilterIndex), or the
// default suffix when that type names none; a name with an extension stays as it is.
QString WithChosenTypeSuffix(const QString& file, const TFileDialogRequest& request);

// An export through a save dialog that asks for a suffix: the chosen name (with the chosen
// type's extension when typed without one) goes to `write`, whose failure is shown to the user;
// a cancelled dialog writes nothing.
void ExportThroughDialog(QWidget* parent, TFileDialogRequest request,
                         const std::function<bool(const QString& file, QString& error)>& write);
// The picture types a graph window exports.
inline constexpr const char* kGraphExportFilter =
    "PDF document (*.pdf)|*.pdf|SVG drawing (*.svg)|*.svg|PNG picture (*.png)|*.png";

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace vesk::gui
