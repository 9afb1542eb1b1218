// Edit > Undo and Redo in the windows where the user edits: the data stack windows, the math
// graph before and at "Apply", and the measuring window. Every case goes through the windows'
// actions; "the same bytes" means what save grouped writes for the stacks.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "formats/VESKFileFormats.h"
#include "graphs/VESKMathGraph.h"
#include "math/VESKMathForm.h"
#include "measure/VESKMeasureForm.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/EditHistory.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Adds an unchanged, dated tree series whose values are seed + (i·37 + seed) mod 90, always
// between seed and seed + 89. For seed 100 and i = 1 that is 100 + 137 mod 90 = 147.
PDataSet AddSet(PDataStack stack, const std::string& key, int32_t begin, int n, int64_t seed = 100) {
  PDataSet ds = NewDataSet(stack, nullptr);
  SetKeyCode(ds, key);
  SetDataFormat(ds, dstTree);
  for (int i = 0; i < n; ++i) {
    TDataValue v;
    v.Value = seed + (i * 37 + seed) % 90;
    v.Count = 1;
    ds->Data.push_back(v);
  }
  SetLengthAndDateBegin(ds->Header, n, begin);
  SetDated(ds->Header, true);
  ds->Changed = false;
  return ds;
}

// The stack as save grouped would write it, kept in memory. Undo and redo are judged by comparing
// these bytes.
std::string Saved(PDataStack stack) {
  TStringTextWriter out;
  WriteGrouped(out, out, stack, false, 1, "x.fh");
  return out.Bytes();
}

QString Text(QAction* a) { return a->text(); }

}  // namespace

// How Qt's own key simulation hands a key press to the shortcut map of the focused window.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

// Stack 1 gets A to F, begun at 1900, 1907 … 1935, with 40 to 45 rings, so they are already
// ascending by length. Stack 2 gets X and Y. Stack 3 stays empty.
class UndoTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    for (int i = 0; i < 6; ++i) AddSet(Stack(0), std::string(1, static_cast<char>('A' + i)), 1900 + 7 * i, 40 + i, 100 + i);
    AddSet(Stack(1), "X", 1950, 30, 7);
    AddSet(Stack(1), "Y", 1960, 25, 9);
    form->RefreshDataStacks();
    dialog.Messages.clear();
  }
  void TearDown() override {
    // Math graphs still open are deleted before the base teardown. An open graph keeps its stack
    // in use, as the in-use test shows.
    for (auto* g : form->findChildren<TfrmMathGraph*>()) delete g;
    MainFormTest::TearDown();
  }
  // Selects exactly the named sets and clears the selection of all others in the stack.
  void SelectOnly(PDataStack stack, const std::vector<std::string>& keys) {
    for (PDataSet ds : stack->DataSets)
      ds->Selected = std::find(keys.begin(), keys.end(), ds->Keycode) != keys.end();
  }
  // The saved bytes of stacks 1 and 2, joined, so one comparison covers both windows.
  std::string Both() { return Saved(Stack(0)) + "|" + Saved(Stack(1)); }
  TEditHistory* H(int i) { return Window(i)->History(); }
};

TEST_F(UndoTest, EveryStackCommandUndoesAndRedoesToTheBytesOfDoingItOnce) {
  struct TCase {
    const char* Name;
    std::function<void()> Do;
    const char* UndoText;
  };
  // Each case is one command run through the window's action, with the text its undo action must
  // then show.
  const std::vector<TCase> cases = {
      {"remove", [&] { SelectOnly(Stack(0), {"B", "D"}); Window(0)->ActionRemove->trigger(); },
       "&Undo delete 2 data sets"},
      {"cut", [&] { SelectOnly(Stack(0), {"C"}); Window(0)->ActionCut->trigger(); }, "&Undo cut data set C"},
      {"paste",
       [&] {
         SelectOnly(Stack(1), {"X", "Y"});
         Window(1)->ActionCopy->trigger();
         Window(0)->ActionPaste->trigger();
       },
       "&Undo paste 2 data sets"},
      {"sort",
       [&] {
         // Ascending by length is the order they are in; the second click reverses it.
         emit Window(0)->Grid()->horizontalHeader()->sectionClicked(3);
         emit Window(0)->Grid()->horizontalHeader()->sectionClicked(3);
       },
       "&Undo sort by Length"},
      {"header",
       [&] {
         Window(0)->SetCurrentRow(1);
         // The handler is registered before the trigger, because the action opens the editor
         // modally and returns only once it is closed.
         WhenModal([](QWidget* modal) {
           auto* editor = qobject_cast<TfrmVESKHeader*>(modal);
           ASSERT_NE(editor, nullptr);
           editor->Field("Location")->setText("Hochdorf");
           editor->accept();
         });
         Window(0)->ActionEditHeader->trigger();
       },
       "&Undo edit header of B"},
      {"load",
       [&] {
         // Queued answer to the open dialog that Load shows.
         files.OpenAnswers.push_back({{QString::fromStdString(SharedData("tucson/co021.rwl"))}, 1});
         Window(0)->ActionLoad->trigger();
       },
       "&Undo load co021.rwl"},
      {"add",
       [&] {
         files.OpenAnswers.push_back({{QString::fromStdString(SharedData("tucson/ca533.rwl"))}, 1});
         Window(0)->ActionAdd->trigger();
       },
       "&Undo add ca533.rwl"},
      {"clear", [&] { Window(0)->ActionClear->trigger(); }, "&Undo clear data stack"},
  };
  // Each case runs: do, undo back to the bytes before, redo to the bytes after, then undo once
  // more.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string before = Both();
    c.Do();
    const std::string after = Both();
    ASSERT_NE(after, before);
    EXPECT_EQ(Text(H(0)->UndoAction()), c.UndoText);
    ASSERT_TRUE(H(0)->UndoAction()->isEnabled());
    H(0)->UndoAction()->trigger();
    EXPECT_EQ(Both(), before);
    EXPECT_EQ(Text(H(0)->RedoAction()), QString(c.UndoText).replace("&Undo", "&Redo"));
    H(0)->RedoAction()->trigger();
    EXPECT_EQ(Both(), after);
    H(0)->UndoAction()->trigger();  // the next case starts from the same stacks
    ASSERT_EQ(Both(), before);
  }
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 0u);
}

// Moving B and C from stack 1 into stack 2 is one step, and both windows' histories show it.
TEST_F(UndoTest, ADropBetweenStacksIsOneStepOfBothWindows) {
  const std::string before = Both();
  // The set pointers are kept to check that undo brings back the very same objects, not copies.
  const std::vector<PDataSet> sets = {Stack(0)->DataSets[1], Stack(0)->DataSets[2]};
  SelectOnly(Stack(0), {"B", "C"});
  Window(1)->DropFrom(Stack(0), false);
  ASSERT_EQ(Stack(1)->DataSets.Count(), 4);
  const std::string after = Both();
  EXPECT_EQ(Text(H(0)->UndoAction()), "&Undo move 2 data sets to Data stack 2");
  EXPECT_EQ(Text(H(1)->UndoAction()), "&Undo move 2 data sets to Data stack 2");
  // Taken back in the window the sets came from: both stacks as before, the very same sets.
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(Both(), before);
  EXPECT_EQ(Stack(0)->DataSets[1], sets[0]);
  // The shared step is gone from stack 2's window as well once stack 1's window has taken it back.
  // Its redo is available there.
  EXPECT_FALSE(H(1)->CanUndo());
  H(1)->RedoAction()->trigger();
  EXPECT_EQ(Both(), after);

  // A later change in one of the two windows comes first.
  SelectOnly(Stack(1), {"X"});
  // Stack 2's window now has a newer step of its own on top of the shared one. Undo from stack 1's
  // window is refused with a message until that step is taken back.
  Window(1)->ActionRemove->trigger();
  dialog.Messages.clear();
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"First take back the later changes in Data stack 2 - Reference stack."}));
  H(1)->UndoAction()->trigger();
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(Both(), before);

  // Copying with Ctrl: the source stays, taken back the copies go.
  SelectOnly(Stack(0), {"A"});
  // The last argument true copies instead of moving, so stack 1 keeps A.
  Window(2)->DropFrom(Stack(0), true);
  EXPECT_EQ(Text(H(2)->UndoAction()), "&Undo copy data set A to Data stack 3");
  H(2)->UndoAction()->trigger();
  EXPECT_EQ(Stack(2)->DataSets.Count(), 0);
  EXPECT_EQ(Both(), before);
}

// An operation of the Data or Math menu that puts its sets into open stacks is one step of their
// windows, named after the operation.
TEST_F(UndoTest, AnOperationIntoOpenStacksIsOneStepNamedAfterIt) {
  // Stack 3 is added to the comparison because the operation puts its sets there.
  auto all = [this] { return Both() + "|" + Saved(Stack(2)); };
  const std::string before = all();
  SelectOnly(Stack(0), {"B", "E"});
  WhenModal([](QWidget* modal) {
    auto* b = qobject_cast<TfrmVESKMath*>(modal);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->SelectOperation(1200));  // Move only
    b->StackList(0)->setCurrentIndex(0);    // from Data stack 1
    b->StackList(2)->setCurrentIndex(3);    // into Data stack 3
    b->OkButton()->click();
  });
  // The Data menu action opens the math dialog modally; the handler above picks the operation and
  // confirms it.
  form->ActionData->trigger();
  ASSERT_EQ(Stack(0)->DataSets.Count(), 4);
  ASSERT_EQ(Stack(2)->DataSets.Count(), 2);
  const std::string after = all();
  EXPECT_EQ(Text(H(0)->UndoAction()), "&Undo Move only");
  EXPECT_EQ(Text(H(2)->UndoAction()), "&Undo Move only");
  // Undo from the target stack's window restores both stacks. The step then leaves the source
  // window's history too, where it can only be redone.
  H(2)->UndoAction()->trigger();
  EXPECT_EQ(all(), before);
  EXPECT_FALSE(H(0)->CanUndo());
  H(0)->RedoAction()->trigger();
  EXPECT_EQ(all(), after);
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 0u);
}

// Every window keeps its own Ctrl+Z: the keys take back the steps of the window with the focus.
TEST_F(UndoTest, TheKeysTakeBackTheStepsOfTheWindowWithTheFocus) {
  // A step in each of two windows, so a key press can be told apart by which stack changes.
  SelectOnly(Stack(0), {"A"});
  Window(0)->ActionRemove->trigger();
  SelectOnly(Stack(1), {"X"});
  Window(1)->ActionRemove->trigger();
  // The main form is made the active window so the shortcuts resolve within it.
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  // Activates sub-window i, focuses its grid, and sends the shortcut override there. The undo
  // shortcut then resolves against that window only.
  auto press = [this](int i, Qt::KeyboardModifiers mods, int key) {
    form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Window(i)->parentWidget()));
    Window(i)->Grid()->setFocus();
    qt_sendShortcutOverrideEvent(Window(i)->Grid(), 0, key, mods);
  };
  ASSERT_EQ(Stack(0)->DataSets.Count(), 5);
  ASSERT_EQ(Stack(1)->DataSets.Count(), 1);
  // Ctrl+Z in window 1 brings back A in stack 1 alone. Ctrl+Shift+Z and Ctrl+Y both redo.
  press(0, Qt::ControlModifier, Qt::Key_Z);
  EXPECT_EQ(Stack(0)->DataSets.Count(), 6);
  EXPECT_EQ(Stack(1)->DataSets.Count(), 1);
  press(0, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
  EXPECT_EQ(Stack(0)->DataSets.Count(), 5);
  press(1, Qt::ControlModifier, Qt::Key_Z);
  EXPECT_EQ(Stack(1)->DataSets.Count(), 2);
  EXPECT_EQ(Stack(0)->DataSets.Count(), 5);
  press(1, Qt::ControlModifier, Qt::Key_Y);
  EXPECT_EQ(Stack(1)->DataSets.Count(), 1);
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 0u);
}

TEST_F(UndoTest, AStackInUseRefusesUndoAndAClosedStackLeavesNoStepBehind) {
  SelectOnly(Stack(0), {"A"});
  Window(0)->ActionRemove->trigger();
  SelectOnly(Stack(0), {"B"});
  // The open graph puts stack 1 in use, so undo of the earlier removal must be refused.
  TfrmMathGraph* graph = ShowStackGraph(form.get(), Stack(0));
  ASSERT_NE(graph, nullptr);
  dialog.Messages.clear();
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>(
                                {"Data stack 1 is in use.\nChanging or closing the data stack is not possible."}));
  EXPECT_EQ(Stack(0)->DataSets.Count(), 5);
  // Once the graph is gone, the same undo goes through.
  delete graph;
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(Stack(0)->DataSets.Count(), 6);

  // A move to stack 3 is a step of stack 2's window too; closing stack 3 ends it there.
  SelectOnly(Stack(1), {"Y"});
  Window(2)->DropFrom(Stack(1), false);
  ASSERT_TRUE(H(1)->CanUndo());
  PDataStack third = Stack(2);
  // The question that closing stack 3 asks is answered Yes.
  dialog.DefaultAnswer = TDialogAnswer::Yes;
  Window(2)->close();
  // Closing schedules the window's deletion, so deferred deletes are run before the history is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(form->HasDataStack(third));
  EXPECT_FALSE(H(1)->CanUndo());
}

// Copy X once; the loop then pastes, sorts or removes in turn.
TEST_F(UndoTest, AChainOfTwoHundredEditsUndoesInOrder) {
  SelectOnly(Stack(1), {"X"});
  Window(1)->ActionCopy->trigger();
  std::vector<std::string> states{Saved(Stack(0))};
  for (int i = 0; i < 200; ++i) {
    switch (i % 3) {
      case 0: Window(0)->ActionPaste->trigger(); break;
      // i % 3 == 1 here, so i runs 1, 4, 7 …, and the sorted column 1 + i mod 5 varies among
      // columns 1 to 5.
      case 1: emit Window(0)->Grid()->horizontalHeader()->sectionClicked(1 + i % 5); break;
      default:
        for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
        // i is taken modulo the current count so the index stays inside the stack, which grows and
        // shrinks.
        Stack(0)->DataSets[static_cast<size_t>(i) % Stack(0)->DataSets.size()]->Selected = true;
        Window(0)->ActionRemove->trigger();
        break;
    }
    states.push_back(Saved(Stack(0)));
  }
  // Undo step i must give the state recorded before edit i, back to the initial one.
  for (int i = 200; i > 0; --i) {
    ASSERT_TRUE(H(0)->CanUndo()) << i;
    H(0)->UndoAction()->trigger();
    ASSERT_EQ(Saved(Stack(0)), states[static_cast<size_t>(i - 1)]) << i;
  }
  EXPECT_FALSE(H(0)->CanUndo());
  for (int i = 0; i < 200; ++i) H(0)->RedoAction()->trigger();
  EXPECT_EQ(Saved(Stack(0)), states.back());
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 0u);
}

TEST_F(UndoTest, StepsKeepWhatChangedAndTheOldestGoFirstBeyondTheLimit) {
  // A step of a removed set keeps that set, not the stack.
  for (int i = 0; i < 50; ++i) AddSet(Stack(2), "W" + std::to_string(i), 1000, 2000, i);
  Window(2)->RefreshGrid();
  SelectOnly(Stack(2), {"W5"});
  Window(2)->ActionRemove->trigger();
  const size_t one = EditHistoryBytes();
  EXPECT_GT(one, 2000 * sizeof(TDataValue));
  EXPECT_LT(one, 3 * 2000 * sizeof(TDataValue));

  // 1 MB: each removal of a large set keeps about 0.6 MB, so only the latest stays undoable.
  Preferences().General.UndoMemory = 1;
  for (int i = 0; i < 3; ++i) {
    for (PDataSet ds : Stack(2)->DataSets) ds->Selected = false;
    // Each new 10000-ring set is the only one selected, so each removal takes exactly that set.
    AddSet(Stack(2), "BIG" + std::to_string(i), 1000, 10000, i)->Selected = true;
    Window(2)->ActionRemove->trigger();
  }
  // The history stays within 1 MiB plus room for one large set. Only the last removal, of BIG2, is
  // left to undo.
  EXPECT_LE(EditHistoryBytes(), (size_t{1} << 20) + 12000 * sizeof(TDataValue));
  ASSERT_TRUE(H(2)->CanUndo());
  H(2)->UndoAction()->trigger();
  EXPECT_EQ(Stack(2)->DataSets.back()->Keycode, "BIG2");
  EXPECT_FALSE(H(2)->CanUndo());
  EXPECT_FALSE(H(2)->UndoAction()->isEnabled());
}

TEST_F(UndoTest, MathGraphEditsUndoInOrderAndApplyIsOneStepOnTheDataSets) {
  SelectOnly(Stack(0), {"A", "B"});
  // The graph opens on A and B with A selected, so the edits below act on A until A is removed.
  TfrmMathGraph* g = ShowStackGraph(form.get(), Stack(0));
  ASSERT_NE(g, nullptr);
  TMathGraphModel& m = g->Model();
  ASSERT_EQ(m.Selected, 0);
  // A fingerprint of every curve: shift, stretch, ring count, header lines and values. An undo
  // must bring all of these back.
  auto curves = [&m] {
    std::string s;
    for (const TGraphData& c : m.Graph) {
      s += std::to_string(c.ShiftX) + "/" + std::to_string(c.StretchFactorY) + "/" + std::to_string(c.Count());
      for (const auto& line : c.Header) s += ";" + line;
      for (const auto& v : c.Data) s += "," + std::to_string(v.Value);
      s += "|";
    }
    return s;
  };
  struct TEdit {
    const char* UndoText;
    std::function<void()> Do;
  };
  // After A is removed with Ctrl+Delete, the selection is on B, so the last Right moves B.
  const std::vector<TEdit> edits = {
      {"&Undo move A", [&] { Key(g, Qt::Key_Right); }},
      {"&Undo move A", [&] { Key(g, Qt::Key_Left, {}, Qt::ShiftModifier); }},
      {"&Undo stretch A", [&] { Key(g, Qt::Key_Y, "Y", Qt::ShiftModifier); }},
      {"&Undo set A undated", [&] { Key(g, Qt::Key_U, "u"); }},
      {"&Undo set A dated", [&] { Key(g, Qt::Key_D, "d"); }},
      {"&Undo set sapwood rings of A",
       [&] {
         g->SetRingPosition(HeaderDateEnd(m.Graph[0].Header) - 4);
         Key(g, Qt::Key_S, "s");
       }},
      {"&Undo remove ring of A",
       [&] {
         g->SetRingPosition(HeaderDateBegin(m.Graph[0].Header) + 3);
         g->ActionRemoveRing->trigger();
       }},
      {"&Undo insert ring in A",
       [&] {
         g->SetRingPosition(HeaderDateBegin(m.Graph[0].Header) + 5);
         WhenModal([](QWidget* modal) {
           auto* d = qobject_cast<TfrmVESKRingProperties*>(modal);
           ASSERT_NE(d, nullptr);
           d->RingWidthField()->LineEdit()->setText("77");
           d->accept();
         });
         g->ActionInsertBefore->trigger();
       }},
      {"&Undo modify ring of A",
       [&] {
         g->SetRingPosition(HeaderDateBegin(m.Graph[0].Header) + 1);
         WhenModal([](QWidget* modal) {
           auto* d = qobject_cast<TfrmVESKRingProperties*>(modal);
           ASSERT_NE(d, nullptr);
           d->RingWidthField()->LineEdit()->setText("5");
           d->accept();
         });
         g->ActionModifyRing->trigger();
       }},
      {"&Undo cut before 1910",
       [&] {
         g->SetRingPosition(1910);
         g->CutAtRingPosition(true);
       }},
      {"&Undo reset A", [&] { Key(g, Qt::Key_O, "o"); }},
      {"&Undo remove series A", [&] { Key(g, Qt::Key_Delete, {}, Qt::ControlModifier); }},
      {"&Undo move B", [&] { Key(g, Qt::Key_Right); }},
  };
  std::vector<std::string> states{curves()};
  for (const auto& e : edits) {
    e.Do();
    states.push_back(curves());
    // Every edit must change the curves, so every recorded step is a real change.
    ASSERT_NE(states.back(), states[states.size() - 2]) << e.UndoText;
    EXPECT_EQ(Text(g->History()->UndoAction()), e.UndoText);
  }
  for (size_t k = edits.size(); k > 0; --k) {
    g->History()->UndoAction()->trigger();
    ASSERT_EQ(curves(), states[k - 1]) << edits[k - 1].UndoText;
  }
  EXPECT_EQ(g->Model().Graph.size(), 2u);
  for (size_t k = 0; k < edits.size(); ++k) g->History()->RedoAction()->trigger();
  EXPECT_EQ(curves(), states.back());
  // Undo everything again, so the Apply part starts from the unedited curves.
  for (size_t k = edits.size(); k > 0; --k) g->History()->UndoAction()->trigger();

  // Apply is a step on the data sets, in the graph and in the stack's window.
  PDataSet a = Stack(0)->DataSets[0];
  const THeader header = a->Header;
  const std::string before = Saved(Stack(0));
  // Two moves to the right shift A by 2 years, and d marks it dated. Apply writes this into the
  // data set: begin + 2.
  Key(g, Qt::Key_Right);
  Key(g, Qt::Key_Right);
  Key(g, Qt::Key_D, "d");
  g->ActionApplyGraphChanges->trigger();
  EXPECT_EQ(HeaderDateBegin(a->Header), HeaderDateBegin(header) + 2);
  EXPECT_TRUE(a->Changed);
  const std::string applied = Saved(Stack(0));
  EXPECT_EQ(Text(g->History()->UndoAction()), "&Undo apply series changes");
  EXPECT_EQ(Text(H(0)->UndoAction()), "&Undo apply series changes");
  g->History()->UndoAction()->trigger();
  EXPECT_EQ(a->Header, header);
  EXPECT_FALSE(a->Changed);
  EXPECT_EQ(Saved(Stack(0)), before);
  EXPECT_EQ(HeaderDateBegin(m.Graph[0].Header), HeaderDateBegin(header) + 2) << "the curve keeps its edits";
  g->History()->RedoAction()->trigger();
  EXPECT_EQ(Saved(Stack(0)), applied);
  // From the stack's window, while the graph is open.
  H(0)->UndoAction()->trigger();
  EXPECT_EQ(Saved(Stack(0)), before);

  // The average series: a new set in the stack the graph holds; taken back it goes again.
  g->ActionApplyAverageGraph->trigger();
  ASSERT_EQ(Stack(0)->DataSets.Count(), 7);
  g->History()->UndoAction()->trigger();
  EXPECT_EQ(Stack(0)->DataSets.Count(), 6);
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 0u);
}

TEST_F(UndoTest, MeasuringWindowEditsUndoToTheBytesOfDoingThemOnce) {
  auto& o = Preferences().Measure;
  o.ShowHeader = 0;
  o.LengthUnit = 0;
  o.CounterType = 0;
  TfrmVESKMeasure* w = MeasureForm(form.get());
  w->ShowStandAlone();
  w->StartMeasurement(false);
  const QString file = QString::fromStdString(Path("m.fh"));
  // What saving writes (nothing while there is no ring), and the insert mode.
  auto saved = [&] {
    const bool written = w->SaveMeasurementTo(file, true);
    return (written ? vesk::test::ReadBytes(S(file)) : std::string("-")) + "|" +
           std::to_string(w->Series.InsertRingNumber) + "|" + std::to_string(w->Series.FirstRing);
  };
  auto ring = [&](int i, QAction* action) {
    w->SelectRing(i);
    action->trigger();
  };
  struct TEdit {
    const char* UndoText;
    std::function<void()> Do;
  };
  const std::vector<TEdit> edits = {
      {"&Undo set first border", [&] { w->AddBorderAt(0); }},
      {"&Undo measure ring 1", [&] { w->AddBorderAt(250); }},
      {"&Undo measure ring 2", [&] { w->AddBorderAt(600); }},
      {"&Undo measure ring 3", [&] { w->AddBorderAt(700); }},
      {"&Undo measure ring 4", [&] { w->AddBorderAt(1000); }},
      {"&Undo delete last measurement", [&] { w->ActionDeleteLastMeasurement->trigger(); }},
      {"&Undo delete ring 2", [&] { ring(1, w->ActionDeleteTreeRing); }},
      {"&Undo modify ring 1", [&] { ring(0, w->ActionModifyTreeRing); }},
      {"&Undo re-measure ring 1", [&] { w->AddBorderAt(120); }},
      {"&Undo insert a ring after ring 2", [&] { ring(1, w->ActionInsertTreeRingLater); }},
      {"&Undo re-measure ring 3", [&] { w->AddBorderAt(w->Series.LastBorder() + 40); }},
  };
  std::vector<std::string> states{saved()};
  for (const auto& e : edits) {
    e.Do();
    states.push_back(saved());
    EXPECT_EQ(Text(w->History()->UndoAction()), e.UndoText);
  }
  for (size_t k = edits.size(); k > 0; --k) {
    w->History()->UndoAction()->trigger();
    ASSERT_EQ(saved(), states[k - 1]) << edits[k - 1].UndoText;
  }
  // Redo must pass through each recorded state in turn, not only reach the last one.
  for (size_t k = 0; k < edits.size(); ++k) {
    w->History()->RedoAction()->trigger();
    ASSERT_EQ(saved(), states[k + 1]) << edits[k].UndoText;
  }
  // A new series starts a new history.
  dialog.DefaultAnswer = TDialogAnswer::No;
  w->ActionNewMeasurement->trigger();
  EXPECT_FALSE(w->History()->CanUndo());
  w->close();
}

// The Edit menus name the step. With VESK_PICTURES naming a folder the menus are also drawn into
// pictures of their windows (for the README).
TEST_F(UndoTest, EditMenusNameTheSteps) {
  // Pictures are written only when VESK_PICTURES is set; otherwise the helper just sizes the menu.
  const QString pictures = qEnvironmentVariable("VESK_PICTURES");
  auto picture = [&](QWidget* window, QMenuBar* bar, QMenu* menu, const QString& name) {
    menu->resize(menu->sizeHint());
    if (pictures.isEmpty()) return;
    QPixmap shot = window->grab();
    const QRect item = bar->actionGeometry(menu->menuAction());
    QPainter painter(&shot);
    // The menu's own grab is painted below its title in the menu bar, mapped into the window's
    // coordinates, so it looks opened.
    painter.drawPixmap(bar->mapTo(window, item.bottomLeft()), menu->grab());
    painter.end();
    EXPECT_TRUE(shot.save(pictures + "/" + name, "PNG"));
  };
  form->resize(900, 560);

  // A stack window.
  SelectOnly(Stack(0), {"B", "D", "E"});
  Window(0)->ActionRemove->trigger();
  form->WindowTileHorizontal1->trigger();
  form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Window(0)->parentWidget()));
  // The second merged menu is Edit: undo comes first, then redo.
  QMenu* stackEdit = Window(0)->MergedMenus().at(1);
  EXPECT_EQ(stackEdit->actions().at(0)->text(), "&Undo delete 3 data sets");
  EXPECT_EQ(stackEdit->actions().at(0)->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(stackEdit->actions().at(1)->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  picture(form.get(), form->menuBar(), stackEdit, "undo-stack-window.png");

  // The math graph.
  SelectOnly(Stack(0), {"A", "C"});
  TfrmMathGraph* g = ShowStackGraph(form.get(), Stack(0));
  ASSERT_NE(g, nullptr);
  Key(g, Qt::Key_Right);
  Key(g, Qt::Key_U, "u");
  form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(g->parentWidget()));
  QMenu* graphEdit = g->MergedMenus().at(1);
  EXPECT_EQ(graphEdit->actions().at(0)->text(), "&Undo set A undated");
  // After undoing u, the undo item names the move and the redo item names the undated step.
  g->History()->UndoAction()->trigger();
  EXPECT_EQ(graphEdit->actions().at(0)->text(), "&Undo move A");
  EXPECT_EQ(graphEdit->actions().at(1)->text(), "&Redo set A undated");
  picture(form.get(), form->menuBar(), graphEdit, "undo-math-graph.png");

  // The measuring window.
  Preferences().Measure.CounterType = 0;
  Preferences().Measure.ShowHeader = 0;
  TfrmVESKMeasure* w = MeasureForm(form.get());
  w->ShowStandAlone();
  w->StartMeasurement(false);
  double x = 0;
  // Each border lies one width past the previous, from 0 up to 2770.
  for (double width : {0.0, 310.0, 210.0, 380.0, 290.0, 150.0, 240.0, 330.0, 120.0, 260.0, 300.0, 180.0})
    w->AddBorderAt(x += width);
  w->SelectRing(1);
  w->ActionModifyTreeRing->trigger();
  QMenu* measureEdit = nullptr;
  for (QAction* a : w->menuBar()->actions())
    if (a->text() == "&Edit") measureEdit = a->menu();
  ASSERT_NE(measureEdit, nullptr);
  EXPECT_EQ(measureEdit->actions().at(0)->text(), "&Undo modify ring 2");
  w->resize(900, 560);
  picture(w, w->menuBar(), measureEdit, "undo-measuring-window.png");

  // The question Exit asks now, as its message box shows it.
  Stack(1)->DataSets[0]->Changed = true;
  std::vector<std::string> unsaved;
  for (IUnsavedWork* work : form->UnsavedWindows()) unsaved.push_back(work->UnsavedWork());
  ASSERT_EQ(unsaved.size(), 2u);
  EXPECT_EQ(unsaved[0], "Data stack 2: 1 changed data set");
  EXPECT_EQ(unsaved[1], "New measurement (10 rings)");
  if (!pictures.isEmpty()) {
    // The message box is built and grabbed only for the picture; it is never executed.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), Q(UnsavedWorkQuestion(unsaved)),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    EXPECT_TRUE(box.grab().save(pictures + "/exit-question.png", "PNG"));
  }
  // The question the measuring window asks on close is answered No.
  dialog.DefaultAnswer = TDialogAnswer::No;
  w->close();
}
