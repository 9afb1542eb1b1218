// Ways the desktop program lost work, each tried through the actions a user takes: the Exit
// question, a load that reads nothing, save back into a file of another format, the chronology's
// output file, values given once with --set, and the rights of exported files.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <sys/stat.h>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "graphs/ExtPrinter.h"
#include "graphs/VESKMathGraph.h"
#include "math/VESKChronoForm.h"
#include "math/VESKResultForms.h"
#include "model/VESKHeaderKeys.h"
#include "settings/IniFile.h"
#include "widgets/EditHistory.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Renders the whole stack as grouped file text in memory, so a test can compare a stack before and
// after an action as one string without writing to disk.
std::string Saved(PDataStack stack) {
  TStringTextWriter out;
  WriteGrouped(out, out, stack, false, 1, "x.fh");
  return out.Bytes();
}

// Only the nine permission bits are kept, so 0644 compares directly. A file that cannot be stat'ed
// reads as 0, which fails every expected mode.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Sets the umask for the life of the guard.
struct TUmask {
  // umask returns the previous mask; it is kept in old and put back by the destructor, so tests
  // that run later get the process mask unchanged.
  explicit TUmask(mode_t mask) : old(::umask(mask)) {}
  ~TUmask() { ::umask(old); }
  mode_t old;
};

}  // namespace

class LostWorkTest : public MainFormTest {
 protected:
  void TearDown() override {
    // Every math graph window still under the form is deleted before MainFormTest's own teardown
    // runs.
    for (auto* g : form->findChildren<TfrmMathGraph*>()) delete g;
    MainFormTest::TearDown();
  }
  // Counts every MDI subwindow, the stack windows and the result and graph windows alike, so a
  // test can see whether any window closed.
  int Children() const { return static_cast<int>(form->MdiArea()->subWindowList().size()); }
};

TEST_F(LostWorkTest, ExitAnsweredNoClosesNothingAndTheQuestionNamesWhatIsNotSaved) {
  NewDataSet(Stack(1), nullptr);  // a new set is changed
  NewDataSet(Stack(2), nullptr);
  NewDataSet(Stack(2), nullptr);
  NewDataSet(Stack(0), nullptr)->Changed = false;  // shown in a graph, saved
  ShowStackGraph(form.get(), Stack(0));
  TTextResult text;
  text.Caption = "Report";
  ShowTextResult(form.get(), text);
  const int children = Children();
  // Five windows: the three stack windows, the math graph on Data stack 1 and the text report.
  ASSERT_EQ(children, 5);

  dialog.Messages.clear();
  dialog.Answers = {TDialogAnswer::No};
  form->ActionExit->trigger();
  // Closed windows are deleted later; flushing DeferredDelete events makes the child count show
  // what really closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The single question lists only stacks holding changed sets, with "set" or "sets" by count, and
  // unsaved text results. Data stack 1 is missing because its only set was marked saved.
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"Not saved to disk:\n"
                                                      "- Data stack 2: 1 changed data set\n"
                                                      "- Data stack 3: 2 changed data sets\n"
                                                      "- Text result \"Report\"\n\n"
                                                      "Exit anyway?"}));
  EXPECT_EQ(Children(), children);
  EXPECT_EQ(form->DataStackList.size(), 3u);
  EXPECT_TRUE(form->isVisible());

  // Yes: one question, and everything goes.
  dialog.Messages.clear();
  dialog.Answers = {TDialogAnswer::Yes};
  form->ActionExit->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // After Yes no question per window follows: the one question was the only message.
  EXPECT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(Children(), 0);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(LostWorkTest, ALoadThatReadsNothingLeavesTheStackAsItWas) {
  ASSERT_GT(Window(0)->LoadFiles({Q(SharedData("tucson/co021.rwl"))}, 0, true), 0);
  Stack(0)->DataSets[0]->Changed = true;  // changed since: loading would ask first
  Window(0)->RefreshGrid();
  const std::string before = Saved(Stack(0));
  const int count = Stack(0)->DataSets.Count();
  const std::string binary = Path("image.bin");
  // The length is given because the bytes include NUL characters, at which construction from a C
  // string would stop.
  ASSERT_TRUE(write_file_atomic(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\xff\xfe", 20)));
  dialog.Messages.clear();
  // Queues the answer the stubbed open dialog gives to the next Load, so the action runs without a
  // real dialog.
  files.OpenAnswers.push_back({{Q(binary)}, 1});
  Window(0)->ActionLoad->trigger();
  EXPECT_EQ(Stack(0)->DataSets.Count(), count);
  // The grouped text must match byte for byte, so a read that altered any header or value also
  // fails here.
  EXPECT_EQ(Saved(Stack(0)), before);
  EXPECT_TRUE(Stack(0)->DataSets[0]->Changed);
  // No question about the changed set: nothing would replace it. The file is named.
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_NE(dialog.Messages[0].Text.find("image.bin"), std::string::npos);
  // The failed load must leave no undo step behind.
  EXPECT_FALSE(Window(0)->History()->CanUndo());
}

TEST_F(LostWorkTest, SaveBackKeepsTheFormatAFileWasReadIn) {
  const std::string file = Path("co021.fh");  // Tucson data under a Heidelberg name
  ASSERT_TRUE(write_file_atomic(file, vesk::test::ReadBytes(SharedData("tucson/co021.rwl"))));
  // The content decides the format, not the .fh name: the file is detected as format 2, and
  // LoadFile below reads it as that format.
  ASSERT_EQ(DetectFormat(file), 2);
  Window(0)->LoadFiles({Q(file)}, 0, true);
  const int count = Stack(0)->DataSets.Count();
  ASSERT_GT(count, 1);
  // Only the first set is selected and changed, so Save back acts on it alone.
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
  PDataSet first = Stack(0)->DataSets[0];
  first->Selected = true;
  // Raising one value by 1 lets the reread show that the edit reached the disk.
  first->Data[0].Value += 1;
  first->Changed = true;
  const int64_t changed = first->Data[0].Value;
  dialog.Messages.clear();
  Window(0)->ActionSaveBack->trigger();
  EXPECT_TRUE(dialog.Messages.empty());
  EXPECT_FALSE(first->Changed);
  EXPECT_EQ(DetectFormat(file), 2) << "still a Tucson file";
  TDataStack back;
  // The file still holds every set, not just the one saved back, and its first set keeps its key
  // and carries the edited value.
  ASSERT_EQ(LoadFile(file, &back, 2), count);
  EXPECT_EQ(back.DataSets[0]->Keycode, first->Keycode);
  EXPECT_EQ(back.DataSets[0]->Data[0].Value, changed);
}

TEST_F(LostWorkTest, TheChronologyDialogSaysWhereItsFileGoesAndAsksBeforeAddingToOne) {
  ASSERT_GT(LoadFile(vesk::test::TestData("math/a1900.fh"), Stack(0), 1), 0);
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = true;
  TfrmVESKChrono* dlg = form->ChronoForm();
  // The working folder set for the tests is Path(""), as restored below, so the default output
  // name lands there.
  const std::string expected = Path("Chrono.fh");  // the working folder of the settings
  dlg->Prepare(form->DataStackList, chrmdSamples);
  EXPECT_EQ(S(dlg->OutputPathLabel()->text()), expected);
  // Without a working folder: beside the samples, never an unnamed folder of the program.
  Preferences().General.WorkingDirectory.clear();
  dlg->OutputFileField()->setText("Oak.fh");
  EXPECT_EQ(S(dlg->OutputPathLabel()->text()), extract_file_dir(vesk::test::TestData("math/a1900.fh")) + "Oak.fh");
  // Puts back the working folder and the default output name, so the build below writes to
  // expected.
  Preferences().General.WorkingDirectory = Path("");
  Preferences().Chrono.ChronoOutputFilename = "Chrono.fh";

  // An existing output file is what raises the question; its content is checked at the end to show
  // it was left untouched.
  ASSERT_TRUE(write_file_atomic(expected, "HEADER:\r\nKeyCode=OLD\r\n"));
  const size_t stacks = form->DataStackList.size();
  bool asked = false;
  // The chrono dialog runs modally inside trigger(), so the handler must be registered before the
  // action is triggered.
  WhenModal([&](QWidget* modal) {
    auto* d = qobject_cast<TfrmVESKChrono*>(modal);
    ASSERT_NE(d, nullptr);
    dialog.Answers = {TDialogAnswer::No};
    d->BuildButton()->click();
    asked = dialog.Count(TDialogKind::YesNo) == 1;
    EXPECT_TRUE(d->isVisible()) << "No keeps the dialog open to choose another name";
    // Cancel ends the modal loop, letting trigger() return.
    d->CancelButton()->click();
  });
  dialog.Messages.clear();
  form->ActionBuildChronoFromSamples->trigger();
  EXPECT_TRUE(asked);
  ASSERT_FALSE(dialog.Messages.empty());
  EXPECT_EQ(dialog.Messages[0].Text, "The file " + expected + " exists already.\n"
                                     "Saving the new chronology back adds it to that file.\n"
                                     "Build the chronology anyway?");
  // No new stack and the old file content unchanged: answering No built and wrote nothing.
  EXPECT_EQ(form->DataStackList.size(), stacks);
  EXPECT_EQ(vesk::test::ReadBytes(expected), "HEADER:\r\nKeyCode=OLD\r\n");
}

TEST_F(LostWorkTest, ValuesGivenOnceStayOneOffUnlessChangedInTheOptionsDialog) {
  const std::string opt = Path("lab.opt");
  Preferences().Graph.AbscissaSize = 95;
  Preferences().Measure.RingsPerBeep = 1;
  // The stored file holds 95 and 1. Remembering and loading it makes it the file the options
  // dialog writes back to.
  ASSERT_TRUE(SaveOptions(opt));
  SetRememberedOptionFile(opt);
  ASSERT_TRUE(LoadOptions(opt));
  std::string error;
  // As if given with --set: 50 and 7 take effect for this run only.
  ASSERT_TRUE(ApplyOneOffAssignments(Preferences(), {"MathGraph.AbscissaSize=50", "Measure.RingsPerBeep=7"}, error));
  TfrmVESKOptions* options = form->OptionsForm();
  options->Prepare(TfrmVESKOptions::pgGeneral);
  auto* beep = options->findChild<QSpinBox*>("Measure.RingsPerBeep");
  ASSERT_NE(beep, nullptr);
  // The dialog shows the value in effect, 7, not the stored 1.
  EXPECT_EQ(beep->value(), 7);
  beep->setValue(3);  // this one the user chooses
  ASSERT_TRUE(options->Ok());
  auto stored = [&opt](const char* section, const char* key) { return TIniFile(opt).ReadString(section, key, "?"); };
  // "?" is returned when a key is missing, so a missing entry cannot pass as a value. AbscissaSize
  // was not touched in the dialog and stays 95 on disk; RingsPerBeep, set to 3 there, is written.
  EXPECT_EQ(stored("MathGraph", "AbscissaSize"), "95");
  EXPECT_EQ(stored("Measure", "RingsPerBeep"), "3");
  EXPECT_EQ(Preferences().Graph.AbscissaSize, 50) << "still in effect for this run";
  // OK again without touching it: still one-off.
  options->Prepare(TfrmVESKOptions::pgMathGraph);
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(stored("MathGraph", "AbscissaSize"), "95");
  // Changed in the dialog, it is the user's value.
  options->Prepare(TfrmVESKOptions::pgMathGraph);
  auto* size = options->findChild<QSpinBox*>("MathGraph.AbscissaSize");
  ASSERT_NE(size, nullptr);
  // 60 differs from the one-off 50, so the dialog sees a user change and stores it.
  size->setValue(60);
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(stored("MathGraph", "AbscissaSize"), "60");
}

TEST_F(LostWorkTest, ExportsGetTheRightsOfANewFile) {
  // Twenty values give the graph a series to draw on every export.
  NewDataSet(Stack(0), nullptr)->Data.resize(20, TDataValue{100, 0, 0, 1, 0, 0, {}, {}});
  SetLengthAndDateBegin(Stack(0)->DataSets[0]->Header, 20, 1900);
  TfrmMathGraph* g = ShowStackGraph(form.get(), Stack(0));
  ASSERT_NE(g, nullptr);
  // A new file asked for with 0666 then gets 0666 & ~022 = 0644, the mode every export below must
  // have.
  TUmask mask(022);
  QString error;
  for (const char* name : {"page.pdf", "page.svg", "page.png"}) {
    ASSERT_TRUE(g->PrintToFile(Q(Path(name)), error)) << error.toStdString();
    // The file checked is the name TExtPrinter::ExportFileNames gives for the requested name with
    // argument 1, not the requested name itself.
    const std::string written = S(TExtPrinter::ExportFileNames(Q(Path(name)), 1).first());
    EXPECT_EQ(ModeOf(written), 0644u) << name;
  }
  for (const char* name : {"chart.pdf", "chart.svg", "chart.png"}) {
    ASSERT_TRUE(g->ExportChart(Q(Path(name)), error)) << error.toStdString();
    EXPECT_EQ(ModeOf(Path(name)), 0644u) << name;
  }
  // A file written over keeps its rights, as series files do.
  ASSERT_EQ(::chmod(Path("page.pdf").c_str(), 0640), 0);
  ASSERT_TRUE(g->PrintToFile(Q(Path("page.pdf")), error));
  EXPECT_EQ(ModeOf(Path("page.pdf")), 0640u);
}
