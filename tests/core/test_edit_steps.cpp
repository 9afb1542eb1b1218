/*
 * Tests undo steps over data stacks, measurement series and graph curves. A recorder watches
 * stacks, single sets or curves while an edit runs, and Finish returns a step, or nothing when it
 * saw no change. A step is applied by calling Toggle after Check reports Ok. Toggling again
 * re-applies the edit, so one step object serves both undo and redo. Check must come before each
 * Toggle: it refuses while a stack is locked and reports a step as stale when the data changed
 * without a step. The helpers capture a stack as set pointers, keycodes or written bytes, so that
 * tests can compare states.
 */
#include <gtest/gtest.h>

#include "formats/VESKFileFormats.h"
#include "graphs/MathGraphEdit.h"
#include "measure/MeasurementEdit.h"
#include "model/EditSteps.h"
#include "settings/VESKOptions.h"
#include "TestSupport.h"
#include "test_math_support.h"

using namespace vesk;
using vesk::test::AddSeries;

namespace {

// Copies the set pointers in stack order, so a comparison checks identity: an undo must bring back
// the very same objects, not equal copies.
std::vector<PDataSet> SetsOf(const TDataStack& s) {
  std::vector<PDataSet> out;
  for (PDataSet ds : s.DataSets) out.push_back(ds);
  return out;
}

// Joins keycodes with commas, with no separator before the first: sets A0 and A2 give "A0,A2", and
// an empty stack gives an empty string.
std::string Keys(const TDataStack& s) {
  std::string out;
  for (PDataSet ds : s.DataSets) out += (out.empty() ? "" : ",") + ds->Keycode;
  return out;
}

// The bytes save grouped writes for a stack (Heidelberg).
std::string Saved(TDataStack& s) {
  TStringTextWriter out;
  // The one writer is passed for both outputs, so everything written for the stack lands in a
  // single string that can be compared byte by byte.
  WriteGrouped(out, out, &s, false, 1, "x.fh");
  return out.Bytes();
}

// Toggles only when Check returns Ok and always hands back the check result; tests call this both
// to undo and, on the same step again, to redo.
TEditStep::TCheck Undo(TEditStep& step) {
  std::string why;
  auto check = step.Check(why);
  if (check == TEditStep::TCheck::Ok) step.Toggle();
  return check;
}

class EditStepsTest : public ::testing::Test {
 protected:
  // Each test gets fresh preferences and its own stacks, because the fixture is rebuilt for every
  // test.
  void SetUp() override {
    ResetPreferences();
    // Six series A0 to A5 start in 1900 to 1905 and carry a second value of 110 to 115, so the
    // sets differ in key, start and data.
    for (int i = 0; i < 6; ++i) AddSeries(a, "A" + std::to_string(i), 1900 + i, {100, 110 + i, 120, 130});
    // Clearing Changed makes the sets look freshly loaded; the header test relies on this when it
    // expects Changed to be false after an undo.
    for (PDataSet ds : a.DataSets) ds->Changed = false;
    a.Name = "Data stack 1";
    b.Name = "Data stack 2";
  }
  // a holds the six series; b starts empty and serves as the target of the move.
  TDataStack a, b;
};

}  // namespace

// Between finds the shortest differing run: From is where it starts, LiveCount is how many
// elements of the current array it covers, and Other holds the other side's elements. Swap
// exchanges these, so two swaps restore the array.
TEST(SpanPatch, TakesTheChangedRunAndSwapsBothWays) {
  using P = TSpanPatch<int>;
  struct TCase {
    std::vector<int> before, after;
    size_t from, liveCount, otherSize;
  };
  // Each row is before, after, then the expected From, LiveCount and Other size. For {1,1,1} to
  // {1,1,1,1}, the common front covers all three 1s, so the run starts at 3 with one live element
  // and nothing on the other side.
  const TCase cases[] = {
      {{1, 2, 3, 4}, {1, 2, 9, 3, 4}, 2, 1, 0},      // inserted inside
      {{1, 2, 3, 4}, {1, 2}, 2, 0, 2},               // cut at the end
      {{1, 2, 3, 4}, {0, 1, 2, 3, 4}, 0, 1, 0},      // inserted in front
      {{1, 2, 3, 4}, {1, 7, 8, 4}, 1, 2, 2},         // replaced inside
      {{1, 1, 1}, {1, 1, 1, 1}, 3, 1, 0},            // repeated values: the shortest run
      {{}, {5, 6}, 0, 2, 0},
  };
  for (const auto& c : cases) {
    auto p = P::Between(c.before, c.after);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->From, c.from);
    EXPECT_EQ(p->LiveCount, c.liveCount);
    EXPECT_EQ(p->Other.size(), c.otherSize);
    std::vector<int> live = c.after;
    // Fits checks the patch against the array it would change, here the after state it was
    // computed from.
    ASSERT_TRUE(p->Fits(live));
    p->Swap(live);
    EXPECT_EQ(live, c.before);
    p->Swap(live);
    EXPECT_EQ(live, c.after);
  }
  // Equal arrays have no differing run, so no patch is returned.
  EXPECT_FALSE(P::Between({1, 2}, {1, 2}));
}

// Index 4 (A4) is removed first, so index 1 still names A1 for the second removal.
TEST_F(EditStepsTest, DeletingKeepsOnlyTheRemovedSetsAndBringsTheSameSetsBack) {
  const auto before = SetsOf(a);
  const std::string saved = Saved(a);
  TStackEditRecorder rec("delete 2 data sets");
  rec.Watch(&a);
  RemoveDataSet(&a, 4);
  RemoveDataSet(&a, 1);
  auto step = rec.Finish();
  ASSERT_TRUE(step);
  EXPECT_EQ(Keys(a), "A0,A2,A3,A5");
  // What the step holds: the two sets and the changed run of the list, not the stack.
  EXPECT_LT(step->Bytes(), 3 * BytesOf(*before[1]));

  EXPECT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(SetsOf(a), before);
  EXPECT_EQ(Saved(a), saved);
  // The restored set gets back its recorded Changed flag, false from SetUp, rather than being
  // marked as changed.
  EXPECT_FALSE(a.DataSets[1]->Changed);
  EXPECT_EQ(Undo(*step), TEditStep::TCheck::Ok);  // again
  EXPECT_EQ(Keys(a), "A0,A2,A3,A5");
}

// One recorder watches both stacks, so a single Toggle restores the source order and empties the
// destination.
TEST_F(EditStepsTest, AMoveBetweenStacksIsOneStepOverBoth) {
  TOperationResult result;
  TMathOperationArgs args;
  args.MathID = 1201;  // move and append, as a drop without Ctrl
  args.Source1 = &a;
  args.Indices1 = {0, 3};
  args.Destination1 = &b;
  args.Result = &result;
  const auto before = SetsOf(a);
  TStackEditRecorder rec("move 2 data sets to Data stack 2");
  rec.Watch(&a);
  rec.Watch(&b);
  ASSERT_TRUE(RunMathOperation(args));
  auto step = rec.Finish();
  ASSERT_TRUE(step);
  EXPECT_EQ(Keys(a), "A1,A2,A4,A5");
  EXPECT_EQ(Keys(b), "A0,A3");
  // The step reports both watched stacks, a before b.
  EXPECT_EQ(step->Stacks(), (std::vector<PDataStack>{&a, &b}));

  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(SetsOf(a), before);  // the very sets, not copies
  EXPECT_EQ(b.DataSets.Count(), 0);
  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(Keys(b), "A0,A3");
}

TEST_F(EditStepsTest, HeaderEditKeepsTheChangedLinesAndTheChangedFlagFollowsSaving) {
  PDataSet ds = a.DataSets[2];
  TStackEditRecorder rec("edit header of A2");
  // Only this one set of stack a is watched, so the step covers its header and its Changed flag.
  rec.WatchSet(&a, ds);
  SetHeaderValue(ds->Header, "Location", "Hochdorf");
  ds->Changed = true;
  auto step = rec.Finish();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->ChangedSets(), std::vector<PDataSet>{ds});

  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(GetHeaderValue(ds->Header, "Location"), "");
  EXPECT_FALSE(ds->Changed);  // as loaded
  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(GetHeaderValue(ds->Header, "Location"), "Hochdorf");
  EXPECT_TRUE(ds->Changed);
  // Saved with the edit, then taken back: the file holds the edit, so the set differs from it.
  ds->Changed = false;
  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_TRUE(ds->Changed);
}

TEST_F(EditStepsTest, AStepRefusesWhileTheStackIsInUseAndWhenTheStackChangedWithoutAStep) {
  TStackEditRecorder rec("delete data set A0");
  rec.Watch(&a);
  RemoveDataSet(&a, 0);
  auto step = rec.Finish();
  ASSERT_TRUE(step);
  std::string why;
  // A nonzero Locked makes Check refuse with a message naming the stack by its Name.
  a.Locked = 1;
  EXPECT_EQ(step->Check(why), TEditStep::TCheck::Refused);
  EXPECT_EQ(why, "Data stack 1 is in use.\nChanging or closing the data stack is not possible.");
  a.Locked = 0;
  AddSeries(a, "X", 1900, {1});  // nobody kept a step of this
  // After an unrecorded change the step no longer fits, and the message starts by naming the
  // changed stack.
  EXPECT_EQ(step->Check(why), TEditStep::TCheck::Stale);
  EXPECT_NE(why.find("Data stack 1 was changed"), std::string::npos);

  // An edit that freed a set itself cannot be taken back: the recorder says so.
  TStackEditRecorder lost("lose");
  lost.Watch(&a);
  // Delete on the list itself, unlike RemoveDataSet, frees the set, so Finish gives no step and
  // sets complete to false.
  a.DataSets.Delete(0);
  bool complete = true;
  EXPECT_FALSE(lost.Finish(complete));
  EXPECT_FALSE(complete);
}

TEST_F(EditStepsTest, SortingIsAStepAndNothingChangedIsNone) {
  {
    TStackEditRecorder rec("nothing");
    rec.Watch(&a);
    rec.WatchSet(&a, a.DataSets[0]);
    EXPECT_FALSE(rec.Finish());
  }
  const auto before = SetsOf(a);
  TStackEditRecorder rec("sort by Date begin");
  rec.Watch(&a);
  // Descending by begin date puts A5 (1905) first and A0 (1900) last; the undo restores the
  // pointers and resets Sorted and SortByColumn to none.
  a.Sorted = dssDescending;
  a.SortByColumn = dscDateBegin;
  SortDataStack(&a);
  auto step = rec.Finish();
  ASSERT_TRUE(step);
  EXPECT_EQ(Keys(a), "A5,A4,A3,A2,A1,A0");
  ASSERT_EQ(Undo(*step), TEditStep::TCheck::Ok);
  EXPECT_EQ(SetsOf(a), before);
  EXPECT_EQ(a.Sorted, dssNone);
  EXPECT_EQ(a.SortByColumn, dscNone);
}

// Four kinds of edit take turns: add, remove, append a value to one set, and rotate the first set
// to the end. states holds the bytes before the first edit and after each one, so undoing step i
// must give states[i].
TEST_F(EditStepsTest, AChainOfTwoHundredEditsUndoesInOrder) {
  std::vector<std::unique_ptr<TStackEdit>> steps;
  std::vector<std::string> states{Saved(a)};
  for (int i = 0; i < 200; ++i) {
    TStackEditRecorder rec("edit " + std::to_string(i));
    rec.Watch(&a);
    switch (i % 4) {
      case 0: AddSeries(a, "N" + std::to_string(i), 1800 + i, {static_cast<int64_t>(i), 5}); break;
      // Each remove follows an add, so the count moves between 6 and 7 and the modulo always picks
      // a valid index.
      case 1: RemoveDataSet(&a, i % a.DataSets.Count()); break;
      case 2: {
        PDataSet ds = a.DataSets[static_cast<size_t>(i) % a.DataSets.size()];
        rec.WatchSet(&a, ds);
        ds->Data.push_back(vesk::test::Val(i));
        // Keeps the header length equal to the new data count while passing on the end date the
        // header already holds.
        SetLengthAndDateEnd(ds->Header, static_cast<int32_t>(ds->Data.size()), HeaderDateEnd(ds->Header));
        break;
      }
      // Moving the first set to the last place changes only the order.
      default: a.DataSets.Move(0, a.DataSets.size() - 1); break;
    }
    auto step = rec.Finish();
    ASSERT_TRUE(step) << i;
    steps.push_back(std::move(step));
    states.push_back(Saved(a));
  }
  // Newest first, each step finds the stack exactly as the later undo left it.
  for (int i = 199; i >= 0; --i) {
    ASSERT_EQ(Undo(*steps[static_cast<size_t>(i)]), TEditStep::TCheck::Ok) << i;
    ASSERT_EQ(Saved(a), states[static_cast<size_t>(i)]) << i;
  }
  // Redo runs oldest first and must end at the final state.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Undo(*steps[static_cast<size_t>(i)]), TEditStep::TCheck::Ok);
  EXPECT_EQ(Saved(a), states.back());
}

TEST(MeasurementEditTest, BordersDeletionsAndInsertionsUndoAndRedo) {
  ResetPreferences();
  TMeasurementSeries s;
  s.NewSeries({"KeyCode=M1", "DateEnd=2000"});
  std::vector<std::unique_ptr<TMeasurementEdit>> steps;
  auto edit = [&](const char* text, auto change) {
    TMeasurementEditRecorder rec(s, text);
    change();
    auto step = rec.Finish();
    ASSERT_TRUE(step) << text;
    steps.push_back(std::move(step));
  };
  // Five borders give four rings, one between each neighbouring pair, and each border is its own
  // step.
  for (double x : {0.0, 250.0, 600.0, 700.0, 1000.0}) edit("measure", [&] { s.AddBorder(x); });
  ASSERT_EQ(s.RingCount(), 4);
  const TDataValueArray measured = s.Measurement.Data;
  const THeader header = s.Measurement.Header;
  // After deleting the second ring and modifying the first, two rings remain and InsertRingNumber
  // is 0.
  edit("delete ring 2", [&] { s.DeleteRing(1); });
  edit("modify ring 1", [&] { s.ModifyRing(0); });
  EXPECT_EQ(s.RingCount(), 2);
  EXPECT_EQ(s.InsertRingNumber, 0);
  edit("re-measure", [&] { s.AddBorder(120); });
  {
    TMeasurementEditRecorder rec(s, "nothing");
    s.AddBorder(50);  // behind the last border: no ring
    // A border that makes no ring changes nothing, so there is no step.
    EXPECT_FALSE(rec.Finish());
  }
  // Back through the last three: the series as measured, also its insert state.
  for (int k = 0; k < 3; ++k) {
    // Toggled newest first: re-measure, modify, then delete.
    auto& step = *steps[steps.size() - 1 - static_cast<size_t>(k)];
    std::string why;
    ASSERT_EQ(step.Check(why), TEditStep::TCheck::Ok);
    step.Toggle();
  }
  EXPECT_EQ(s.Measurement.Data, measured);
  EXPECT_EQ(s.Measurement.Header, header);
  EXPECT_EQ(s.InsertRingNumber, -1);
  // An edit without a step behind the undone ones: they no longer fit.
  s.Measurement.Data.pop_back();
  std::string why;
  // steps[5] is the delete step, one of those undone; the popped value makes the series differ
  // from the state it expects.
  EXPECT_EQ(steps[5]->Check(why), TEditStep::TCheck::Stale);
}

TEST(CurveEditTest, MovesRingEditsAndARemovedCurveComeBack) {
  ResetPreferences();
  TDataStack stack;
  AddSeries(stack, "S1", 1900, {100, 120, 90, 130, 110});
  AddSeries(stack, "S2", 1902, {80, 70, 90});
  TMathGraphModel model;
  model.AddCurves(&stack, {0, 1}, gdtSingle, true, false, TGraphOptions{});
  model.SelectCurve(0);
  TGraphData& c = model.Graph[0];
  const THeader header = c.Header;
  const TDataValueArray data = c.Data;

  TCurveEditRecorder move(model, "move S1");
  move.Watch(0);
  // A shift only moves the curve, so ValuesChanged is false; removing a ring changes the values.
  ShiftCurve(c, true, 3, 0);
  auto moved = move.Finish();
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->ValuesChanged());
  TCurveEditRecorder ring(model, "remove ring of S1");
  ring.Watch(0);
  RemoveRing(c, 2);
  auto removed = ring.Finish();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->ValuesChanged());

  std::string why;
  // The ring removal is undone before the move, newest first, so each step finds the curve as it
  // left it.
  ASSERT_EQ(removed->Check(why), TEditStep::TCheck::Ok);
  removed->Toggle();
  ASSERT_EQ(moved->Check(why), TEditStep::TCheck::Ok);
  moved->Toggle();
  EXPECT_EQ(c.Header, header);
  EXPECT_EQ(c.Data, data);
  // ShiftX is back at 1900, the first year of S1.
  EXPECT_EQ(c.ShiftX, 1900);

  // Removing curve 1 drops it and deselects its set; the undo puts it back at index 1, reselects
  // the set and makes it the selected curve.
  auto gone = TCurveRemoval::Remove(model, 1, "remove series S2");
  ASSERT_TRUE(gone);
  ASSERT_EQ(model.Graph.size(), 1u);
  EXPECT_FALSE(stack.DataSets[1]->Selected);
  ASSERT_EQ(gone->Check(why), TEditStep::TCheck::Ok);
  gone->Toggle();
  ASSERT_EQ(model.Graph.size(), 2u);
  EXPECT_EQ(model.Graph[1].DataSet, stack.DataSets[1]);
  EXPECT_TRUE(stack.DataSets[1]->Selected);
  EXPECT_EQ(model.Selected, 1);
  // The older move step still fits the curve it knows.
  ASSERT_EQ(moved->Check(why), TEditStep::TCheck::Ok);
}
