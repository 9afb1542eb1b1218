// The multiple-document main window of the desktop program: it owns the open data stacks,
// gives each its window, opens the operation dialogs and turns their results into windows.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/VESKDataTypes.h"
#include "widgets/MainWindow.h"
#include "widgets/UnsavedWork.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace vesk::gui {

class TfrmDataStackForm;
class TfrmVESKHeader;
class TfrmVESKProgress;
class TfrmVESKCrossDate;
class TfrmVESKMath;
class TfrmVESKChrono;
class TfrmVESKOptions;

class TfrmMainForm : public QMainWindow, public IMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMainForm(QWidget* parent = nullptr);
  ~TfrmMainForm() override;

  QWidget* AsWidget() override { return this; }
  QMdiArea* MdiArea() const override { return mdi_; }
  // Series files named on the command line, loaded into the sample stack at start-up.
  void SetStartFiles(const QStringList& files) { startFiles_ = files; }
  const QStringList& StartFiles() const { return startFiles_; }
  // Files for the reference stack Data stack 2 (command-line option --references).
  void SetReferenceFiles(const QStringList& files) { referenceFiles_ = files; }

  // The open data stacks in the order the dialogs offer them; the main window owns them.
  std::vector<PDataStack> DataStackList;
  const std::vector<PDataStack>& DataStacks() const override { return DataStackList; }

  PDataStack AddDataStack(PDataStack stack, TDataStackType kind, int first, bool insertFirst);
  void ProcessOperationResult(TOperationResult& result) override;
  void RefreshDataStacks() override;
  void UpdateResultWindows() override;
  bool EditHeader(THeader& header) override;
  // Closes the result windows first, then the data stack windows (each may refuse).
  void CloseAll();
  // The windows holding work that is not saved (Exit names them in its one question).
  std::vector<IUnsavedWork*> UnsavedWindows() const;
  // Close all, then the main window when no child window is left.
  void Exit();
  void OpenHelpDocument(const QString& name);

  TfrmDataStackForm* FormOf(PDataStack stack) const;
  bool HasDataStack(PDataStack stack) const override;
  void DataStackFormDestroyed(TfrmDataStackForm* form);
  // Adds a child window to the frame and shows it.
  QMdiSubWindow* AddChildWindow(QWidget* widget) override;

  TfrmVESKHeader* HeaderEditor() const { return headerEditor_; }
  TfrmVESKProgress* ProgressForm() const { return progress_; }
  TfrmVESKCrossDate* CrossDateForm() const { return crossDate_; }
  TfrmVESKMath* MathForm() const { return math_; }
  TfrmVESKChrono* ChronoForm() const { return chrono_; }
  TfrmVESKOptions* OptionsForm() const { return options_; }
  bool StartupDone() const { return startupDone_; }

  QAction* ActionNewWorkingStack;
  QAction* ActionNewSampleStack;
  QAction* ActionNewReferenceStack;
  QAction* ActionExit;
  QAction* ActionData;
  QAction* ActionCrossDate;
  QAction* ActionBuildChronoFromSamples;
  QAction* ActionImplementSamplesToChrono;
  QAction* ActionChrono;
  QAction* ActionMath;
  QAction* ActionOptions;
  QAction* WindowCascade1;
  QAction* WindowTileHorizontal1;
  QAction* WindowTileVertical1;
  QAction* WindowArrangeAll1;
  QAction* WindowMinimizeAll1;
  QAction* WindowCloseAll1;
  QAction* ActionEnglischHelp;
  QAction* ActionGermanHelp;
  QAction* ActionMathGraphShortCuts;
  QAction* ActionAbout;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void rebuildMenuBar();
  void fillWindowMenu();
  void startup();
  void firstStart(int patience);
  void crossDate();
  void mathOperations(int32_t formID);
  void buildChrono(int mode);
  void tileHorizontal();
  void tileVertical();
  void about();

  QMdiArea* mdi_ = nullptr;
  QStringList startFiles_;
  QStringList referenceFiles_;
  QAction* dataMenuItem_ = nullptr;
  QAction* mathMenuItem_ = nullptr;
  QMenu* vesMenu_ = nullptr;
  QMenu* newStackMenu_ = nullptr;
  QMenu* chronoMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  TfrmVESKHeader* headerEditor_ = nullptr;
  TfrmVESKProgress* progress_ = nullptr;
  TfrmVESKCrossDate* crossDate_ = nullptr;
  TfrmVESKMath* math_ = nullptr;
  TfrmVESKChrono* chrono_ = nullptr;
  TfrmVESKOptions* options_ = nullptr;
  bool startupDone_ = false;
  bool destroying_ = false;
};

// The question Exit asks about the items not saved.
std::string UnsavedWorkQuestion(const std::vector<std::string>& items);

}  // namespace vesk::gui
