/*
 * Tests the main window as a user meets it: the three starting stacks with the first-start warning
 * and the menu order, the caption, hint, tag and shortcut of sample actions, stack numbering and
 * the adoption of operation results, files given on the command line, Close all with its questions
 * and locks, a missing help document, filter conversion, the options of the toolkit file dialogs
 * and PDF output of a chart. Most tests act through the MainFormTest fixture, whose stub dialog
 * records each message in Messages and answers from Answers in order, and read stacks and windows
 * through Stack(i) and Window(i).
 */
#include <QFileDialog>
#include <QMenuBar>
#include <QPrinter>
#include <QToolBar>
#include <functional>
#include <qcustomplot.h>

#include "GuiTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKResultForms.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/GuiCommon.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Returns the menu bar's top-level entries in their order, with the & accelerator marks kept, so
// the expected list must spell them too.
QStringList topMenus(QMainWindow* w) {
  QStringList out;
  for (QAction* a : w->menuBar()->actions()) out << a->text();
  return out;
}

}  // namespace

TEST_F(MainFormTest, StartsWithSampleReferenceAndWorkingStackAndTheSampleStackActive) {
  ASSERT_EQ(form->DataStackList.size(), 3u);
  EXPECT_EQ(StackCaption(Stack(0)), "Data stack 1 - Sample stack");
  EXPECT_EQ(StackCaption(Stack(1)), "Data stack 2 - Reference stack");
  EXPECT_EQ(StackCaption(Stack(2)), "Data stack 3 - Working stack");
  ASSERT_NE(form->MdiArea()->activeSubWindow(), nullptr);
  EXPECT_EQ(form->MdiArea()->activeSubWindow()->widget(), Window(0));
  EXPECT_EQ(form->windowTitle(), "VESKWin Professional 4.81c");
  // No options stored yet: the first-start warning.
  ASSERT_FALSE(dialog.Messages.empty());
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_EQ(dialog.Messages[0].Text, kFirstStartWarning);
  // The active stack window's menus sit between "&VESK" and "&Data".
  EXPECT_EQ(topMenus(form.get()), QStringList({"&VESK", "&File", "&Edit", "&Graph", "&Data",
                                               "&Chrono", "&Math", "&Options", "&Window",
                                               "&Help"}));
}

TEST_F(MainFormTest, ActionsCarryCaptionsHintsTagsAndShortcuts) {
  struct Case {
    QAction* action;
    const char* caption;
    const char* hint;
    int tag;
    const char* key;
  };
  // Each row gives an action, its caption, status tip, tag and shortcut. An empty key string makes
  // an empty QKeySequence, so those rows also check that the action has no shortcut at all.
  const Case cases[] = {
      {form->ActionNewWorkingStack, "New working data stack", "New working data stack", 12, ""},
      {form->ActionExit, "Exit", "Exit", 15, "Ctrl+E"},
      {form->ActionData, "&Data", "Data operation browser", 20, ""},
      {form->ActionImplementSamplesToChrono, "Implement samples into chrono",
       "Implement samples into existing chrono", 33, ""},
      {form->WindowCloseAll1, "Close all", "Close all", 66, ""},
      {form->ActionMathGraphShortCuts, "Math graph shortcuts", "Math graph shortcuts", 73, "F1"},
      {form->ActionAbout, "About ...", "About VESKWin", 75, ""},
      {Window(0)->ActionLoad, "Load ...", "Load datasets", 102, "Ctrl+O"},
      {Window(0)->ActionCopy, "Copy", "Copy dataset", 122, "Ctrl+Ins"},
      {Window(0)->ActionSelectInvert, "Invert selection", "Invert selection", 127, "Ins"},
      {Window(0)->ActionRemove, "Remove", "Remove dataset(s)", 128, "Del"},
      {Window(0)->ActionMathGraph, "Math graph", "Math graph", 150, ""},
  };
  for (const auto& c : cases) {
    // Names the caption of the failing row, since every row runs the same four checks.
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.action->text(), c.caption);
    EXPECT_EQ(c.action->statusTip(), c.hint);
    EXPECT_EQ(Tag(c.action), c.tag);
    EXPECT_EQ(c.action->shortcut(), QKeySequence(c.key));
  }
}

TEST_F(MainFormTest, NewStackTakesTheSmallestFreeNumberAndAdoptedStacksAreRenamed) {
  // Close Data stack 3: numbers 1, 2 remain; add 4 by hand, then a new one fills 3.
  form->ActionNewWorkingStack->trigger();
  // Stacks 1 to 3 exist at start, so the new one is number 4.
  EXPECT_EQ(form->DataStackList.back()->Name, "Data stack 4");
  form->FormOf(Stack(2))->WindowClose1->trigger();
  // Closing a window only schedules its deletion; flushing DeferredDelete events removes the stack
  // from DataStackList before the size check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(form->DataStackList.size(), 3u);
  form->ActionNewWorkingStack->trigger();
  // With 1, 2 and 4 in use, the smallest free number is 3, not 5.
  EXPECT_EQ(form->DataStackList.back()->Name, "Data stack 3");
  EXPECT_EQ(form->DataStackList.back()->StackType, dsttUnknown);

  // A result carrying a stack, a text report and a table, as an operation gives back.
  TOperationResult result;
  result.DataStack1 = std::make_unique<TDataStack>();
  result.DataStack1->Name = "Chronology";
  NewDataSet(result.DataStack1.get(), nullptr);
  result.Text1 = std::make_unique<TTextResult>();
  result.Text1->Caption = "Report";
  result.Text1->Text = "a report";
  result.Table1 = std::make_unique<TTableResult>();
  result.Table1->Caption = "Table";
  form->ProcessOperationResult(result);
  // ProcessOperationResult takes all three parts out of the result, leaving each unique_ptr empty.
  EXPECT_FALSE(result.DataStack1 || result.Text1 || result.Table1);
  // The adopted stack's own name "Chronology" is replaced: numbers 1 to 4 are taken, so it becomes
  // Data stack 5 and gets its own window.
  EXPECT_EQ(form->DataStackList.back()->Name, "Data stack 5");
  EXPECT_NE(form->FormOf(form->DataStackList.back()), nullptr);
  int texts = 0, tables = 0;
  for (QMdiSubWindow* sub : form->MdiArea()->subWindowList()) {
    // qobject_cast gives null for any other widget type; the bool is added as 0 or 1.
    texts += qobject_cast<TfrmTextResultForm*>(sub->widget()) != nullptr;
    tables += qobject_cast<TfrmTableResultForm*>(sub->widget()) != nullptr;
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(tables, 1);
}

class StartFilesTest : public MainFormTest {
 protected:
  // Calls GuiTest::SetUp rather than MainFormTest's and builds the form itself, so the reference
  // and start files are given to the form before show() runs.
  void SetUp() override {
    GuiTest::SetUp();
    // A Heidelberg file whose extension another format also claims.
    TDataStack oak;
    PDataSet ds = NewDataSet(&oak, nullptr);
    SetKeyCode(ds, "OAK1");
    ds->DataFormat = dstTree;
    SetHeaderDataFormat(ds->Header, dstTree);
    for (int v = 0; v < 3; ++v) {
      TDataValue value;
      value.Value = 100 + v;
      value.Count = 1;
      ds->Data.push_back(value);
    }
    SetLengthAndDateBegin(ds->Header, 3, 1900);
    // Passed by reference and already true, so saving asks no overwrite question.
    bool yesToAll = true;
    ASSERT_GT(SaveGrouped(Path("oak.txt"), &oak, false, 1, yesToAll), 0);
    // The order is Tucson file, then oak.txt, then another Tucson file. The test checks that the
    // first set comes from the first file and the last set from the last file.
    startFiles = {QString::fromStdString(SharedData("tucson/ca533.rwl")),
                  QString::fromStdString(Path("oak.txt")),
                  QString::fromStdString(SharedData("tucson/co021.rwl"))};
    form = std::make_unique<TfrmMainForm>();
    form->SetReferenceFiles({QString::fromStdString(SharedData("tucson/Tucson1.crn"))});
    form->SetStartFiles(startFiles);
    form->show();
  }
};

TEST_F(StartFilesTest, CommandLineFilesLandInTheSampleStackInTheirOrder) {
  PDataStack samples = Stack(0);
  ASSERT_EQ(samples->StackType, dsttSamples);
  ASSERT_GT(samples->DataSets.Count(), 2);
  EXPECT_NE(samples->DataSets.front()->Filename.find("ca533.rwl"), std::string::npos);
  EXPECT_NE(samples->DataSets.back()->Filename.find("co021.rwl"), std::string::npos);
  int oak = 0;
  for (PDataSet ds : samples->DataSets)
    if (ds->Filename.find("oak.txt") != std::string::npos) {
      ++oak;
      EXPECT_EQ(ds->Keycode, "OAK1");
      EXPECT_EQ(ds->Data.size(), 3u);
    }
  EXPECT_EQ(oak, 1);
  EXPECT_EQ(Stack(1)->DataSets.Count(), 1);  // --references
  EXPECT_EQ(Stack(2)->DataSets.Count(), 0);
  // The status line counts from the first set of the stack, so the current set is number 1.
  EXPECT_TRUE(Window(0)->StatusText().startsWith("Dataset: 1/"));
}

TEST_F(MainFormTest, CloseAllAsksForChangedDataAndKeepsTheRefusingWindow) {
  NewDataSet(Stack(1), nullptr);  // new sets are changed
  TTextResult text;
  text.Caption = "Report";
  ShowTextResult(form.get(), text);
  dialog.Messages.clear();
  // Answers are used in the order questions come. Yes closes the report; No keeps Data stack 2,
  // whose new set is changed. Stacks 1 and 3 have no changed sets and close without a question,
  // leaving one stack.
  dialog.Answers = {TDialogAnswer::Yes, TDialogAnswer::No};  // the report goes, stack 2 stays
  form->WindowCloseAll1->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"Data is not saved to disk.\nContinue anyway?",
                                 "Data stack 2 contains unsaved/changed data sets.\nContinue anyway?"}));
  ASSERT_EQ(form->DataStackList.size(), 1u);
  EXPECT_EQ(form->DataStackList[0]->Name, "Data stack 2");
  EXPECT_TRUE(form->isVisible());

  // A stack in use by another window cannot be closed.
  Stack(0)->Locked = 1;
  dialog.Messages.clear();
  form->WindowCloseAll1->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(form->DataStackList.size(), 1u);
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"Data stack 2 is in use.\nChanging or "
                                                      "closing the data stack is not possible."}));
  // Unlocked again so the stack can be closed after the test.
  Stack(0)->Locked = 0;
}

TEST_F(MainFormTest, MissingHelpDocumentGivesTheNotFoundMessage) {
  // Points the program folder at a path where the help document is absent.
  SetProgramFolder(Path("nohelp/"));
  dialog.Messages.clear();
  form->ActionGermanHelp->trigger();
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  // Only the end of the message is matched, since the text before it depends on the folder set
  // above.
  EXPECT_NE(dialog.Messages[0].Text.find("VESKWin-p-de.pdf) not found."), std::string::npos);
}

TEST(QtFilter, ProgramFiltersBecomeToolkitFilters) {
  // The program's filter string alternates description and pattern, separated by '|'. Each pair
  // becomes one toolkit filter built from its description with ';' turned into spaces, and the
  // pattern part is dropped: "Heidelberg (*.fh;*.*)|*.fh;*.*" gives "Heidelberg (*.fh *.*)".
  EXPECT_EQ(QtFilterList("Heidelberg (*.fh;*.*)|*.fh;*.*|Tucson chrono (*.crn)|*.crn"),
            QStringList({"Heidelberg (*.fh *.*)", "Tucson chrono (*.crn)"}));
}

// Runs `call` while a timer looks at the file dialog it opens, then cancels that dialog.
static void InspectFileDialog(const std::function<void()>& call,
                       const std::function<void(QFileDialog*)>& inspect) {
  // call() blocks in the file dialog's own event loop. Every 10 ms the timer looks for the active
  // modal widget, and once it is a QFileDialog it hands it to inspect and rejects it, which makes
  // call() return. seen shows that a dialog actually opened; the timer does nothing while no file
  // dialog is modal.
  bool seen = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      inspect(dlg);
      dlg->reject();
    }
  });
  timer.start(10);
  call();
  EXPECT_TRUE(seen);
}

TEST(QtFileDialogs, SaveLeavesTheOverwriteQuestionToTheProgramAndRenameTakesNewNames) {
  TFileDialogRequest request;
  request.Filter = "Textfile (*.txt)|*.txt";
  // Choosing an existing file (to append to it, or to be asked by the program before it is
  // replaced) must not raise the toolkit's own "replace?" question.
  InspectFileDialog([&] { EXPECT_TRUE(TQtFileDialogs().SaveFile(nullptr, request).isEmpty()); },
                    [](QFileDialog* dlg) {
                      // The dialog must not confirm overwriting, since the program asks its own
                      // question or appends to the chosen file.
                      EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
                    });
  // With AnyName set, a name that does not exist yet may be typed (AnyFile); without it, only an
  // existing file can be chosen.
  request.AnyName = true;
  InspectFileDialog(
      [&] { EXPECT_TRUE(TQtFileDialogs().OpenFiles(nullptr, request, false).isEmpty()); },
      [](QFileDialog* dlg) { EXPECT_EQ(dlg->fileMode(), QFileDialog::AnyFile); });
  request.AnyName = false;
  InspectFileDialog(
      [&] { EXPECT_TRUE(TQtFileDialogs().OpenFiles(nullptr, request, false).isEmpty()); },
      [](QFileDialog* dlg) { EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile); });
}

// The chart and printing tool chain is usable: a plot renders into a PDF.
TEST(MainForm, ChartPrintsToPdf) {
  // A bare plot with three points shows that the chart library can render and write a PDF at all.
  QCustomPlot plot;
  plot.resize(400, 300);
  plot.addGraph();
  plot.graph(0)->setData({1, 2, 3}, {3, 1, 2});
  plot.rescaleAxes();
  QString path = QDir::temp().filePath("vesk_chart_test.pdf");
  ASSERT_TRUE(plot.savePdf(path, 400, 300));
  QFileInfo info(path);
  // Anything over 100 bytes shows that the PDF holds more than an empty file; the file is removed
  // afterwards.
  EXPECT_GT(info.size(), 100);
  QFile::remove(path);
}
