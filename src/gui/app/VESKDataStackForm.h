// The child window of one data stack: a grid of its data sets and the commands on them.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <vector>

#include "model/VESKDataTypes.h"
#include "widgets/GuiCommon.h"
#include "widgets/UnsavedWork.h"

class QTableWidget;
class QStatusBar;
class QToolBar;
class QMenu;

namespace vesk::gui {

class TfrmMainForm;
class TEditHistory;

class TfrmDataStackForm : public QMainWindow, public IMergedMenus, public IUnsavedWork {
  Q_OBJECT
 public:
  TfrmDataStackForm(PDataStack stack, std::vector<PDataStack>* stackList, TfrmMainForm* mainForm,
                    QWidget* parent = nullptr);
  ~TfrmDataStackForm() override;

  PDataStack DataStack() const { return dataStack_; }
  const std::string& WorkingDirectory() const { return workingDirectory_; }
  void InitWorkingDirectory(const std::string& directory);

  void RefreshGrid();
  bool CanCloseStack();
  // The question about unsaved data sets alone; true when there are none or the user goes on.
  bool ConfirmUnsaved();
  // After ConfirmUnsaved: closing asks no more, it only refuses while the stack is in use.
  void SetCloseConfirmed(bool confirmed) { closeConfirmed_ = confirmed; }
  std::string UnsavedWork() const override;
  void SetDiscardConfirmed(bool confirmed) override { closeConfirmed_ = confirmed; }
  // Says that the stack is in use and returns true when it is locked.
  bool RefusedIfLocked();
  QList<QMenu*> MergedMenus() const override { return {fileMenu_, editMenu_, graphMenu_}; }

  QTableWidget* Grid() const { return grid_; }
  QString StatusText() const;
  // Row of the grid that has the focus (0 = first data set).
  int CurrentRow() const;
  void SetCurrentRow(int row);
  // Headings as shown, with the sort marks.
  QString Heading(int column) const;
  // Runs a drop of the data sets selected in `source` onto this stack; `copy` copies, else
  // they move. Dropping onto the source itself does nothing.
  void DropFrom(PDataStack source, bool copy);
  // Loads files in a format into the stack (after emptying it when `replace`); the number of
  // data sets added. The files that yielded nothing are added to `nothingRead`.
  int LoadFiles(const QStringList& files, int format, bool replace, QStringList* nothingRead = nullptr);
  // The window's Edit > Undo / Redo.
  TEditHistory* History() const { return history_; }

  QAction* ActionClear;
  QAction* ActionLoad;
  QAction* ActionAdd;
  QAction* ActionSaveBack;
  QAction* ActionSaveAsGroupedFile;
  QAction* ActionSaveAsSeparateFiles;
  QAction* ActionAppend;
  QAction* ActionNewMeasurement;
  QAction* ActionModifyMeasurement;
  QAction* WindowClose1;
  QAction* ActionCut;
  QAction* ActionCopy;
  QAction* ActionPaste;
  QAction* ActionSelectAll;
  QAction* ActionSelectNone;
  QAction* ActionSelectDuplicates;
  QAction* ActionSelectInvert;
  QAction* ActionRemove;
  QAction* ActionChangeFilename;
  QAction* ActionChangeStackname;
  QAction* ActionEditHeader;
  QAction* ActionGraphList;
  QAction* ActionGraphModule;
  QAction* ActionStandardPlot;
  QAction* ActionMathGraph;
  QAction* ActionFellingDate;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createActions();
  void createMenusAndToolBar();
  bool refusedIfLocked();
  bool hasDuplicateKeycodes();
  PDataSet currentDataSet() const;
  void updateCaption();
  void updateStatus();
  void redrawMarkers();
  void headingClicked(int column);
  void startDrag();

  void doClear();
  void doLoad(bool replace);
  void doSaveBack();
  void doSaveGrouped();
  void doSaveSeparate();
  void doAppend();
  void doModifyMeasurement();
  void doCopy();
  void doPaste();
  void doCut();
  void doSelect(int how);  // 0 none, 1 all, 2 invert
  void doSelectDuplicates();
  void doRemove();
  void doChangeFilename();
  void doChangeStackname();
  void doEditHeader();
  void removeSets(bool cut);

  // Undo (VESKDataStackUndo.cpp).
  void createHistory();
  // Runs `edit` (which refreshes the windows it changed) as one step of the stacks given, with
  // `sets` changed in place; the edit returns the text that names the step.
  void recordEdit(const std::vector<PDataStack>& stacks, const std::vector<PDataSet>& sets,
                  const std::function<QString()>& edit);
  // The files' data sets in a stack of their own; the number read.
  int readFiles(const QStringList& files, int format, TDataStack& read, QStringList* nothingRead);

  PDataStack dataStack_;
  std::vector<PDataStack>* stackList_;
  TfrmMainForm* mainForm_;
  std::string workingDirectory_;
  QTableWidget* grid_;
  QStatusBar* status_;
  QToolBar* toolBar_;
  QMenu* fileMenu_;
  QMenu* editMenu_;
  QMenu* graphMenu_;
  QMenu* saveAsMenu_;
  bool selectState_ = false;
  bool sweeping_ = false;
  QPoint dragStart_;
  bool dragPending_ = false;
  QString lastGroupedName_;
  int loadFilterIndex_ = 1;
  int groupedFilterIndex_ = 1;
  int separateFilterIndex_ = 1;
  int appendFilterIndex_ = 1;
  bool closing_ = false;
  bool closeConfirmed_ = false;
  TEditHistory* history_ = nullptr;
};

// Program-wide drag state of the stack windows: source stack and the pending data operation
// (1201 move and append, 1203 copy and append, -1 none).
struct TDataStackDragState {
  PDataStack Source = nullptr;
  int Operation = -1;
};
TDataStackDragState& DataStackDragState();

// One message naming every file of a load that yielded no data set; nothing when none.
void ReportNothingRead(const QStringList& files);

}  // namespace vesk::gui
