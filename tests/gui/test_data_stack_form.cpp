/*
 * Tests of a data stack window and its commands: loading through the file dialog, sorting by
 * heading clicks, selecting with keys, clicks, sweeps and Select commands, and removing, copying,
 * dropping, saving and renaming sets. The fixture's scripted `files` and `dialog` objects stand in
 * for the file, text and message dialogs. Answers are queued before an action is triggered, since
 * the action asks while it runs, and the requests and messages are recorded for the checks. Test
 * series come from small Heidelberg files written by writeHeidelberg, whose sets differ in length
 * and first year, so grid cells and pasted data can be told apart.
 */
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QThread>
#include <fstream>

#include "GuiTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"
#include "model/VESKHeaderForm.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// A Heidelberg file with the given key codes (lengths 3, values rising).
std::string writeHeidelberg(const std::string& path, const std::vector<std::string>& keycodes) {
  // Set i gets 3 + i values from 100 upwards and begins in 1900 + 10 i; the third set, for
  // example, has 5 values from 1920, as the grid check in the load test expects.
  TStringTextWriter text;
  TDataStack stack;
  for (size_t i = 0; i < keycodes.size(); ++i) {
    PDataSet ds = NewDataSet(&stack, nullptr);
    SetKeyCode(ds, keycodes[i]);
    ds->DataFormat = dstTree;
    SetHeaderDataFormat(ds->Header, dstTree);
    for (int v = 0; v < 3 + static_cast<int>(i); ++v) {
      TDataValue value;
      value.Value = 100 + v;
      value.Count = 1;
      ds->Data.push_back(value);
    }
    SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()),
                          1900 + 10 * static_cast<int32_t>(i));
  }
  bool yesToAll = true;
  // A failed save is recorded by EXPECT_GT, but the path is returned all the same.
  EXPECT_GT(SaveGrouped(path, &stack, false, 1, yesToAll), 0);
  return path;
}

std::vector<std::string> keycodes(PDataStack stack) {
  std::vector<std::string> out;
  for (PDataSet ds : stack->DataSets) out.push_back(ds->Keycode);
  return out;
}

}  // namespace

class DataStackFormTest : public MainFormTest {
 protected:
  // Loads a small file into Data stack 1 through the Load command.
  void LoadSamples(const std::vector<std::string>& codes) {
    // The answer is queued before the trigger; its 1 picks the first filter of the load dialog,
    // the one that detects each file's format.
    std::string file = writeHeidelberg(Path("samples.fh"), codes);
    files.OpenAnswers.push_back({{QString::fromStdString(file)}, 1});
    Window(0)->ActionLoad->trigger();
  }
  void Click(QWidget* viewport, QEvent::Type type, Qt::MouseButton button, int row,
             Qt::MouseButtons buttons) {
    QTableWidget* grid = Window(0)->Grid();
    // y lies 5 pixels below the top of the row, so the event lands inside that row; `buttons` are
    // the buttons held while it happens, which the sweep's move event needs.
    QPoint pos(60, grid->rowViewportPosition(row) + 5);
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  }
};

TEST_F(DataStackFormTest, LoadUsesTheFormatDialogAndSortsByHeadingClicks) {
  LoadSamples({"B", "C", "A"});
  ASSERT_FALSE(files.Requests.empty());
  EXPECT_EQ(files.Requests[0].Title, "Load datasets");
  EXPECT_EQ(files.Requests[0].Filter, LoadDialogFilter());
  EXPECT_TRUE(files.Multiple[0]);
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"B", "C", "A"}));

  QTableWidget* grid = Window(0)->Grid();
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 2)->text(), "Tree");
  EXPECT_EQ(grid->item(2, 4)->text(), "1920");
  const char* marks[] = {"Keycode >", "Keycode <", "Keycode >"};
  const std::vector<std::string> orders[] = {{"A", "B", "C"}, {"C", "B", "A"}, {"A", "B", "C"}};
  // Heading 1 toggles between ascending and descending: A B C with '>', C B A with '<', then A B C
  // again.
  for (int click = 0; click < 3; ++click) {
    emit grid->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Window(0)->Heading(1), marks[click]);
    EXPECT_EQ(keycodes(Stack(0)), orders[click]);
  }
  // A stack in use keeps its order; its sort state is dropped.
  emit grid->horizontalHeader()->sectionClicked(3);
  Stack(0)->Locked = 1;
  Window(0)->RefreshGrid();
  EXPECT_EQ(Stack(0)->Sorted, dssNone);
  EXPECT_EQ(Window(0)->Heading(3), "Length");
  Stack(0)->Locked = 0;
}

// The first filter of the load dialog reads each file in the format its content shows and
// names the files that gave nothing.
TEST_F(DataStackFormTest, LoadWithDetectionNamesFilesThatGiveNothing) {
  const std::string tucson = Path("site.txt"), junk = Path("junk.bin");
  {
    std::ofstream(tucson, std::ios::binary) << "AB      1995   100   200   999\r\nCD      2000    10   999\r\n";
    std::ofstream(junk, std::ios::binary) << std::string("\x01\x02\x03 not a series\n", 20);
  }
  dialog.Messages.clear();
  // Both files go in one answer with the detecting filter; the Tucson lines give AB and CD, the
  // junk file gives nothing, and only the junk file is named.
  files.OpenAnswers.push_back({{QString::fromStdString(tucson), QString::fromStdString(junk)}, 1});
  Window(0)->ActionLoad->trigger();
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"AB", "CD"}));
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"No data sets could be read from:\n" + junk}));
  // A chosen format is used as it is: Heidelberg reads nothing from the Tucson file, and a load
  // that reads nothing leaves the stack as it was.
  dialog.Messages.clear();
  // Filter 2 is the Heidelberg format, so the same Tucson file now reads nothing.
  files.OpenAnswers.push_back({{QString::fromStdString(tucson)}, 2});
  Window(0)->ActionLoad->trigger();
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"AB", "CD"}));
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"No data sets could be read from:\n" + tucson}));
}

// Files are read on a helper thread; a reader's message still reaches the user from the
// window's thread, after the reading, and the sets arrive in file order.
TEST_F(DataStackFormTest, ReadersMessagesAreShownFromTheWindowsThread) {
  // Records whether Error was ever called on a thread other than the application's; once set, the
  // flag stays true.
  struct TThreadCheck : TScriptedDialog {
    bool OffThread = false;
    void Error(const std::string& text) override {
      OffThread = OffThread || QThread::currentThread() != qApp->thread();
      TScriptedDialog::Error(text);
    }
  } check;
  // While scope lives, messages reach check, as the Texts check below shows.
  TUserDialogScope scope(&check);
  const std::string missing = Path("missing.cat");
  const QString a = QString::fromStdString(writeHeidelberg(Path("a.fh"), {"A", "B"}));
  const QString c = QString::fromStdString(writeHeidelberg(Path("c.fh"), {"C"}));
  QStringList nothing;
  // The missing file loads nothing, so 0 is returned and the file is listed in `nothing`; its
  // message must have come from the main thread.
  EXPECT_EQ(Window(0)->LoadFiles({QString::fromStdString(missing)}, 5, false, &nothing), 0);
  EXPECT_EQ(check.Texts(), std::vector<std::string>({"No read access to file " + missing}));
  EXPECT_FALSE(check.OffThread);
  EXPECT_EQ(nothing, QStringList{QString::fromStdString(missing)});
  // c.fh is passed first, so its C precedes A and B although the reading happens on a helper
  // thread; 3 is 1 + 2 sets.
  EXPECT_EQ(Window(0)->LoadFiles({c, a}, 1, false), 3);
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"C", "A", "B"}));
}

TEST_F(DataStackFormTest, KeysAndRightButtonSweepSelect) {
  LoadSamples({"A", "B", "C"});
  QTableWidget* grid = Window(0)->Grid();
  auto selected = [this] {
    std::string s;
    for (PDataSet ds : Stack(0)->DataSets) s += ds->Selected ? '1' : '0';
    return s;
  };
  // Minus deselects all (black text); plus then selects all (red text).
  Key(grid, Qt::Key_Minus, "-");
  EXPECT_EQ(selected(), "000");
  EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor(Qt::black));
  Key(grid, Qt::Key_Plus, "+");
  EXPECT_EQ(selected(), "111");
  EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor(Qt::red));
  Stack(0)->DataSets[1]->Selected = false;
  // With B cleared, 101 inverts to 010.
  Window(0)->ActionSelectInvert->trigger();  // the Ins key (a shortcut)
  EXPECT_EQ(selected(), "010");

  // A sweep that starts on a selected row deselects every row it passes.
  QWidget* vp = grid->viewport();
  Key(grid, Qt::Key_Plus, "+");
  // Press on selected row 0, move to row 1 with the right button held, release: rows 0 and 1 are
  // cleared and C stays.
  Click(vp, QEvent::MouseButtonPress, Qt::RightButton, 0, Qt::RightButton);
  Click(vp, QEvent::MouseMove, Qt::NoButton, 1, Qt::RightButton);
  Click(vp, QEvent::MouseButtonRelease, Qt::RightButton, 1, Qt::NoButton);
  EXPECT_EQ(selected(), "001");
}

TEST_F(DataStackFormTest, LeftClicksAndKeysSelectAsInEveryList) {
  LoadSamples({"A", "B", "C", "D", "E"});
  QTableWidget* grid = Window(0)->Grid();
  QWidget* vp = grid->viewport();
  auto selected = [this] {
    std::string s;
    for (PDataSet ds : Stack(0)->DataSets) s += ds->Selected ? '1' : '0';
    return s;
  };
  auto click = [&](int row, Qt::KeyboardModifiers mods) {
    QPoint pos(60, grid->rowViewportPosition(row) + 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, vp->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, vp->mapToGlobal(pos), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(vp, &release);
  };
  struct {
    int row;
    Qt::KeyboardModifiers mods;
    const char* after;
  } steps[] = {
      {1, Qt::NoModifier, "01000"},         // a click selects that row alone
      {3, Qt::ControlModifier, "01010"},    // Ctrl+click adds
      {1, Qt::ControlModifier, "00010"},    // and takes away
      {0, Qt::ShiftModifier, "11000"},      // Shift+click: from the anchor (row 1) to row 0
      {4, Qt::ShiftModifier, "01111"},
      {2, Qt::NoModifier, "00100"},         // a click on a selected row keeps only that one
  };
  // After row 1 is clicked and Ctrl+clicked, the anchor is still row 1, so Shift+click on 0 gives
  // rows 0 to 1 and drops row 3, and Shift+click on 4 then gives rows 1 to 4.
  for (const auto& step : steps) {
    click(step.row, step.mods);
    EXPECT_EQ(selected(), step.after) << "click on row " << step.row;
  }
  EXPECT_EQ(grid->item(2, 1)->foreground().color(), QColor(Qt::red));

  // Space toggles the current row, Shift+Down extends, Ctrl+A selects all; Ins still inverts.
  Window(0)->SetCurrentRow(4);
  // Row 4 toggles on (00101) and off again (00100).
  Key(grid, Qt::Key_Space, " ");
  EXPECT_EQ(selected(), "00101");
  Key(grid, Qt::Key_Space, " ");
  EXPECT_EQ(selected(), "00100");
  Window(0)->SetCurrentRow(0);
  // Row 0 is toggled on, and Shift+Down makes rows 0 to 1 the selection, dropping row 2, while the
  // current row moves to 1.
  Key(grid, Qt::Key_Space, " ");
  Key(grid, Qt::Key_Down, {}, Qt::ShiftModifier);
  EXPECT_EQ(selected(), "11000");
  EXPECT_EQ(Window(0)->CurrentRow(), 1);
  Window(0)->ActionSelectInvert->trigger();
  EXPECT_EQ(selected(), "00111");
  // Ctrl+A belongs to Select all; the Add action is checked not to claim it as well.
  EXPECT_TRUE(Window(0)->ActionSelectAll->shortcuts().contains(QKeySequence::SelectAll));
  EXPECT_FALSE(Window(0)->ActionAdd->shortcuts().contains(QKeySequence::SelectAll));
  Key(grid, Qt::Key_A, "a", Qt::ControlModifier);
  EXPECT_EQ(selected(), "11111");
}

TEST_F(DataStackFormTest, DuplicatesAreSelectedIgnoringCaseAndBlockSaving) {
  LoadSamples({"abc", "X", "ABC"});
  dialog.Messages.clear();
  // abc and ABC count as duplicates regardless of case, so both are selected and X is not; the
  // message counts 2.
  Window(0)->ActionSelectDuplicates->trigger();
  EXPECT_TRUE(Stack(0)->DataSets[0]->Selected);
  EXPECT_FALSE(Stack(0)->DataSets[1]->Selected);
  EXPECT_TRUE(Stack(0)->DataSets[2]->Selected);
  // Both save commands refuse with the same text naming abc, the first duplicate, before any save
  // dialog opens: the only recorded request is the load's.
  Window(0)->ActionSaveBack->trigger();
  Window(0)->ActionSaveAsGroupedFile->trigger();
  EXPECT_EQ(dialog.Texts(),
            std::vector<std::string>({"2 duplicate(s) selected.",
                                      "Duplicate keycodes on data stack.\nPlease rename "
                                      "duplicates.\nFirst duplicate keycode: abc",
                                      "Duplicate keycodes on data stack.\nPlease rename "
                                      "duplicates.\nFirst duplicate keycode: abc"}));
  EXPECT_TRUE(files.Requests.size() == 1);  // only the load dialog was shown
}

TEST_F(DataStackFormTest, RemoveAsksForChangedDataSetsOnly) {
  LoadSamples({"A", "B", "C"});
  Stack(0)->DataSets[2]->Changed = true;
  // All are deselected, then A and C are selected; C is the changed one.
  Key(Window(0)->Grid(), Qt::Key_Minus, "-");
  Stack(0)->DataSets[0]->Selected = Stack(0)->DataSets[2]->Selected = true;
  dialog.Messages.clear();
  // The No answer keeps C, yet A, which needed no question, is removed.
  dialog.Answers = {TDialogAnswer::No};
  Window(0)->ActionRemove->trigger();
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"Data set C contains unsaved/changed data.\nContinue anyway?"}));
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"B", "C"}));
  // Nothing selected: the current row goes.
  Key(Window(0)->Grid(), Qt::Key_Minus, "-");
  Window(0)->SetCurrentRow(0);
  Window(0)->ActionRemove->trigger();
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"C"}));
}

TEST_F(DataStackFormTest, LockedStackRefusesLoadWithTheExactMessage) {
  Stack(0)->Locked = 1;
  dialog.Messages.clear();
  Window(0)->ActionLoad->trigger();
  // Load and Remove are each refused with an error; the first is checked word for word, and no
  // file dialog opens.
  Window(0)->ActionRemove->trigger();
  EXPECT_TRUE(files.Requests.empty());
  ASSERT_EQ(dialog.Messages.size(), 2u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_EQ(dialog.Messages[0].Text,
            "Data stack 1 is in use.\nChanging or closing the data stack is not possible.");
  Stack(0)->Locked = 0;
}

TEST_F(DataStackFormTest, LoadAfterChangesAsksBeforeReplacing) {
  LoadSamples({"A"});
  Stack(0)->DataSets[0]->Changed = true;
  dialog.Messages.clear();
  // No to the question keeps the stack's sets; X and Y are never added.
  dialog.Answers = {TDialogAnswer::No};
  LoadSamples({"X", "Y"});
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"Data stack 1 contains unsaved/changed data sets.\nContinue anyway?"}));
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"A"}));
}

TEST_F(DataStackFormTest, CopyTakesTheCurrentSetWhenNoneIsSelectedAndPastesIntoAnotherStack) {
  LoadSamples({"A", "B", "C"});
  // Nothing is selected, so Copy takes current row 1, B, whose 4 values (3 + 1) arrive in stack 2.
  Key(Window(0)->Grid(), Qt::Key_Minus, "-");
  Window(0)->SetCurrentRow(1);
  Window(0)->ActionCopy->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("KeyCode=B"));
  Window(1)->ActionPaste->trigger();
  EXPECT_EQ(keycodes(Stack(1)), std::vector<std::string>({"B"}));
  EXPECT_EQ(Stack(1)->DataSets[0]->Data.size(), 4u);

  // Cut of the selection: copied, then removed from the source.
  Stack(0)->DataSets[0]->Selected = Stack(0)->DataSets[2]->Selected = true;
  Window(0)->ActionCut->trigger();
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"B"}));
  Window(2)->ActionPaste->trigger();
  EXPECT_EQ(keycodes(Stack(2)), std::vector<std::string>({"A", "C"}));
}

TEST_F(DataStackFormTest, DropMovesOrWithCtrlCopiesTheSelection) {
  LoadSamples({"A", "B", "C"});
  Stack(0)->DataSets[1]->Selected = false;
  auto drop = [this](int target, Qt::KeyboardModifiers mods) {
    // The drag state names Stack(0) as the source, as a drag started in its grid would; it is
    // cleared after each drop.
    DataStackDragState() = {Stack(0), -1};
    auto* mime = new QMimeData;
    mime->setData("application/x-veskwin-datasets", "1");
    QWidget* vp = Window(target)->Grid()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                          mods);
    QApplication::sendEvent(vp, &enter);
    QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &move);
    // The operation is read after the move event and before the drop is sent.
    int operation = DataStackDragState().Operation;
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                         mods);
    QApplication::sendEvent(vp, &dropEvent);
    QCoreApplication::processEvents();
    DataStackDragState() = {};
    delete mime;
    return operation;
  };
  // B is unselected, so each drop carries A and C: onto its own stack nothing changes, Ctrl copies
  // them to stack 2, and a plain drop onto stack 3 moves them, leaving B alone in stack 1.
  EXPECT_EQ(drop(0, Qt::NoModifier), 1201);  // onto its own stack: nothing happens
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"A", "B", "C"}));
  EXPECT_EQ(drop(1, Qt::ControlModifier), 1203);
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"A", "B", "C"}));
  EXPECT_EQ(keycodes(Stack(1)), std::vector<std::string>({"A", "C"}));
  EXPECT_EQ(drop(2, Qt::NoModifier), 1201);
  EXPECT_EQ(keycodes(Stack(0)), std::vector<std::string>({"B"}));
  EXPECT_EQ(keycodes(Stack(2)), std::vector<std::string>({"A", "C"}));
}

TEST_F(DataStackFormTest, SaveGroupedAddsTheDefaultExtensionOnlyToBareNames) {
  LoadSamples({"A", "B"});
  // A bare name gets .fh, a name ending in a dot gets fh after that dot rather than a second dot,
  // and a name with its own extension is written as given.
  const std::pair<std::string, std::string> cases[] = {{"out", "out.fh"},
                                                       {"dot.", "dot.fh"},
                                                       {"text.txt", "text.txt"}};
  for (const auto& [given, written] : cases) {
    SCOPED_TRACE(given);
    files.SaveAnswers.push_back({QString::fromStdString(Path(given)), 1});
    Window(0)->ActionSaveAsGroupedFile->trigger();
    EXPECT_EQ(files.Requests.back().Title, "Save selected datasets grouped into file");
    EXPECT_TRUE(file_exists(Path(written)));
  }
  EXPECT_FALSE(file_exists(Path("out")));
}

TEST_F(DataStackFormTest, EmptyStackShowsOneEmptyRowAndRowCommandsDoNothing) {
  EXPECT_EQ(Window(0)->Grid()->rowCount(), 1);
  EXPECT_EQ(Window(0)->StatusText(), "");
  dialog.Messages.clear();
  Window(0)->ActionEditHeader->trigger();
  Window(0)->ActionChangeFilename->trigger();
  Window(0)->ActionModifyMeasurement->trigger();
  EXPECT_TRUE(files.Requests.empty());
  // The three row commands give one message between them and open no file dialog.
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>({"Please mark a dataset to modify!"}));
}

TEST_F(DataStackFormTest, BareFileNamesGetTheWorkingFolderAndRenamesApply) {
  PDataSet ds = NewDataSet(Stack(2), nullptr);
  ds->Filename = "bare.fh";
  Window(2)->RefreshGrid();
  // The bare name stays in column 15 while column 16 shows the window's working folder with a
  // trailing separator.
  EXPECT_EQ(Window(2)->Grid()->item(0, 16)->text().toStdString(),
            include_trailing_separator(Window(2)->WorkingDirectory()));
  EXPECT_EQ(Window(2)->Grid()->item(0, 15)->text(), "bare.fh");

  files.TextAnswers.push_back("Oak chronology");
  Window(2)->ActionChangeStackname->trigger();
  // The text request records title, prompt and the current name as default; the answer renames the
  // stack in the window title.
  EXPECT_EQ(files.Inputs[0], QStringList({"Change data stack name",
                                          "Please enter new data stack name:", "Data stack 3"}));
  EXPECT_EQ(Window(2)->windowTitle(), "Oak chronology - Working stack");

  // A file name change is answered through the open dialog; its filter offers Heidelberg only, and
  // any name is accepted, new files included.
  files.OpenAnswers.push_back({{"/data/new.fh"}, 1});
  Window(2)->ActionChangeFilename->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Change datasets file name and file format to");
  EXPECT_EQ(files.Requests.back().Filter, "Heidelberg (*.fh)|*.fh");
  EXPECT_TRUE(files.Requests.back().AnyName);  // a new name, not only an existing file
  EXPECT_EQ(ds->Filename, "/data/new.fh");
}

TEST_F(DataStackFormTest, HeaderEditorResultUpdatesKeycodeAndMarksTheSetChanged) {
  LoadSamples({"A"});
  ASSERT_FALSE(Stack(0)->DataSets[0]->Changed);
  WhenModal([](QWidget* modal) {
    auto* editor = qobject_cast<TfrmVESKHeader*>(modal);
    ASSERT_NE(editor, nullptr);
    // An emptied KeyCode field leaves the set with keycode unknown and no KeyCode entry in its
    // header.
    editor->Field("KeyCode")->setText("");
    editor->accept();
  });
  // Return on the grid opens the header editor, which the WhenModal handler registered above
  // accepts.
  Key(Window(0)->Grid(), Qt::Key_Return);
  PDataSet ds = Stack(0)->DataSets[0];
  EXPECT_EQ(ds->Keycode, "unknown");
  EXPECT_FALSE(HeaderHasKey(ds->Header, "KeyCode"));
  EXPECT_TRUE(ds->Changed);
  EXPECT_EQ(Window(0)->Grid()->item(0, 0)->text(), "  !");
}
