// Child windows of text reports and tables that the operations return.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"
#include "widgets/UnsavedWork.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTableWidget;
class QToolBar;

namespace vesk::gui {

class IMainWindow;

// Menus, tool bar and file commands shared by both result windows.
class TfrmResultBase : public QMainWindow, public IMergedMenus {
  Q_OBJECT
 public:
  explicit TfrmResultBase(QWidget* parent);
  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_}; }
  QString StatusText() const;

  QAction* ActionSaveAs;
  QAction* ActionAppendTo;
  QAction* ActionPrint;
  QAction* ActionPrinterSetup;
  QAction* ActionClose;
  QAction* ActionCut;
  QAction* ActionCopy;
  QAction* ActionPaste;
  QAction* ActionSelectAll;

 protected:
  // The text that saving, appending and printing write, one entry per line.
  virtual std::vector<std::string> OutputLines() const = 0;
  virtual QFont OutputFont() const;
  virtual void Saved(const QString&) {}
  virtual std::string DefaultFileName() const { return ""; }
  // Filter of the save and append dialogs.
  virtual std::string FileFilter() const { return "Textfile (*.txt)|*.txt|All files (*.*)|*.*"; }
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void SelectAll() = 0;
  void SetStatus(const std::string& text);
  bool event(QEvent* event) override;

  void saveOrAppend(bool append);
  void print();
  QStatusBar* status_;
  QToolBar* toolBar_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
};

class TfrmTextResultForm : public TfrmResultBase, public IUnsavedWork {
  Q_OBJECT
 public:
  TfrmTextResultForm(const TTextResult& result, QWidget* parent = nullptr);
  // Caption and font again from the settings.
  void RefreshFromSettings();

  QString Title() const { return title_; }
  QString Filename() const { return filename_; }
  bool Changed() const { return changed_; }
  std::string UnsavedWork() const override;
  void SetDiscardConfirmed(bool confirmed) override { discardConfirmed_ = confirmed; }
  QPlainTextEdit* Editor() const { return editor_; }

 protected:
  std::vector<std::string> OutputLines() const override;
  QFont OutputFont() const override;
  void Saved(const QString& filename) override;
  std::string DefaultFileName() const override { return filename_.toStdString(); }
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void SelectAll() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPlainTextEdit* editor_;
  QString title_;
  QString filename_;
  bool changed_ = true;
  bool discardConfirmed_ = false;
};

class TfrmTableResultForm : public TfrmResultBase {
  Q_OBJECT
 public:
  TfrmTableResultForm(const TTableResult& result, QWidget* parent = nullptr);
  QTableWidget* Grid() const { return grid_; }
  QString TitleLine() const;
  QPlainTextEdit* TextArea() const { return text_; }

 protected:
  std::vector<std::string> OutputLines() const override;
  std::string FileFilter() const override { return "Textfile (*.txt)|*.txt"; }
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void SelectAll() override;

 private:
  QLabel* title_;
  QTableWidget* grid_;
  QPlainTextEdit* text_;
};

// Opens a window on a copy of the record; the caller keeps and frees the record.
TfrmTextResultForm* ShowTextResult(IMainWindow* owner, const TTextResult& result);
TfrmTableResultForm* ShowTableResult(IMainWindow* owner, const TTableResult& result);

}  // namespace vesk::gui
