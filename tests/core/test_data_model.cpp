/*
 * Tests the data-set and data-stack helpers. It covers creating sets alone or from a template,
 * resetting them, making result stacks, removing and selecting with bad arguments, captions,
 * case-blind duplicate key codes and sorting by column. It also covers overwrite confirmation and
 * output path composition. The helpers add_set and keys_of build stacks and read their order back,
 * so each sorting expectation is a list of key codes. The overwrite test installs a scripted
 * dialog for its scope, and its answers are used in the order given.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/UserDialog.h"
#include "model/VESKDataTypes.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

namespace {

// The value vector and the header length are set only when length is nonzero; with zero the set
// stays without values.
PDataSet add_set(TDataStack& stack, const std::string& key, int length = 0, bool selected = true) {
  PDataSet ds = NewDataSet(&stack, nullptr);
  SetKeyCode(ds, key);
  ds->Selected = selected;
  if (length) {
    ds->Data.resize(static_cast<size_t>(length));
    SetHeaderLength(ds->Header, length);
  }
  return ds;
}

std::vector<std::string> keys_of(const TDataStack& stack) {
  std::vector<std::string> out;
  for (PDataSet ds : stack.DataSets) out.push_back(ds->Keycode);
  return out;
}

}  // namespace

TEST(DataSet, NewAndReset) {
  TDataStack stack;
  PDataSet ds = NewDataSet(&stack, nullptr);
  EXPECT_EQ(stack.DataSets.size(), 1u);
  EXPECT_TRUE(ds->Selected);
  EXPECT_TRUE(ds->Changed);
  // A fresh set carries two header lines, and its cached key code mirrors the first.
  EXPECT_EQ(ds->Header, (THeader{"KeyCode=unknown", "DataFormat=Unknown"}));
  EXPECT_EQ(ds->Keycode, "unknown");

  ds->Header.push_back("Location=Forest");
  SetKeyCode(ds, "X1");
  SetDataFormat(ds, dstTree);
  ds->Data.resize(3);
  PDataSet copy = NewDataSet(&stack, ds);  // template: header and identity, not the values
  EXPECT_EQ(copy->Header, ds->Header);
  EXPECT_EQ(copy->Keycode, "X1");
  EXPECT_EQ(copy->DataFormat, dstTree);
  EXPECT_TRUE(copy->Data.empty());

  // Reset empties the header, the values and the Changed flag, yet keeps the cached key code and
  // format, so those no longer match any header line.
  ResetDataSet(ds);
  EXPECT_EQ(ds->Keycode, "X1");
  EXPECT_EQ(ds->DataFormat, dstTree);
  EXPECT_TRUE(ds->Header.empty());
  EXPECT_FALSE(HeaderHasKey(ds->Header, "KeyCode"));
  EXPECT_FALSE(ds->Changed);
  EXPECT_TRUE(ds->Data.empty());
}

TEST(DataStack, UtilitiesIgnoreMissingStacksAndBadIndices) {
  TDataStackPtr result;
  // A result stack is made only when none exists. Its Number is -1, while a plain stack from
  // NewDataStack has 0.
  PDataStack made = NewResultStack(result);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Number, -1);
  EXPECT_EQ(NewResultStack(result), nullptr);  // exists already

  add_set(*result, "A");
  add_set(*result, "B", 0, false);
  add_set(*result, "C");
  // Out-of-range indices and a null stack are ignored and leave the three sets in place.
  RemoveDataSet(result.get(), 5);
  RemoveDataSet(result.get(), -1);
  RemoveDataSet(nullptr, 0);
  // Starting with 99 shows the call replaces the array instead of appending. B is unselected, so
  // only 0 and 2 come back.
  TIntegerArray idx{99};
  EXPECT_TRUE(SelectedIndices(result.get(), idx));
  EXPECT_EQ(idx, (TIntegerArray{0, 2}));
  EXPECT_FALSE(SelectedIndices(nullptr, idx));
  RemoveDataSet(result.get(), 1);
  EXPECT_EQ(keys_of(*result), (std::vector<std::string>{"A", "C"}));
  ClearDataStack(result.get());
  EXPECT_TRUE(result->DataSets.empty());

  PDataStack plain = NewDataStack();
  EXPECT_EQ(plain->Number, 0);
  EXPECT_EQ(plain->Locked, 0);
  DisposeDataStack(plain);
  DisposeDataStack(nullptr);
}

TEST(DataStack, KindNamesAndCaption) {
  TDataStack s;
  s.Name = "Data stack 2";
  s.StackType = dsttReferences;
  EXPECT_EQ(StackCaption(&s), "Data stack 2 - Reference stack");
  EXPECT_EQ(StackKindName(dsttUnknown), "Working stack");
  EXPECT_EQ(StackKindName(dsttSamples), "Sample stack");
}

TEST(DataStack, FindDuplicateKeycode) {
  TDataStack s;
  std::string key = "x";
  // With no duplicate, the out parameter is cleared to an empty string.
  EXPECT_FALSE(FindDuplicateKeycode(&s, false, key));
  EXPECT_EQ(key, "");
  add_set(s, "AB01");
  add_set(s, "X1");
  PDataSet third = add_set(s, "ab01");
  // The comparison ignores case, and the key reported is the spelling of the first set, AB01.
  EXPECT_TRUE(FindDuplicateKeycode(&s, false, key));
  EXPECT_EQ(key, "AB01");
  third->Selected = false;
  // With the second argument true, the unselected ab01 no longer pairs with AB01.
  EXPECT_FALSE(FindDuplicateKeycode(&s, true, key));
  EXPECT_TRUE(FindDuplicateKeycode(&s, false, key));  // selection ignored
}

TEST(DataStack, SortingByColumnWithKeyCodeTies) {
  TDataStack s;
  add_set(s, "C", 10);
  add_set(s, "A", 20);
  add_set(s, "B", 10);
  // Lengths are 10, 20 and 10. Ties on length fall back to key code, so B precedes C in ascending
  // order.
  s.SortByColumn = dscLength;
  s.Sorted = dssAscending;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"B", "C", "A"}));
  // Descending reverses the whole order, ties included, so C now precedes B.
  s.Sorted = dssDescending;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"A", "C", "B"}));
  s.SortByColumn = dscKeycode;
  s.Sorted = dssAscending;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"A", "B", "C"}));

  // Changed sets go after unchanged ones.
  s.DataSets[0]->Changed = true;
  s.DataSets[1]->Changed = false;
  s.DataSets[2]->Changed = false;
  // Sorting by saved state puts unchanged sets first, and B and C stay in key-code order.
  s.SortByColumn = dscSaved;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"B", "C", "A"}));
}

TEST(DataStack, SortingALockedStackKeepsItsOrderAndForgetsTheSortChoice) {
  TDataStack s;
  add_set(s, "C");
  add_set(s, "A");
  // A locked stack ignores the sort request, and its sort column and direction are both cleared to
  // none.
  s.Locked = 1;
  s.SortByColumn = dscKeycode;
  s.Sorted = dssAscending;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(s.Sorted, dssNone);
  EXPECT_EQ(s.SortByColumn, dscNone);
  // Without a choice nothing happens either.
  s.Locked = 0;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"C", "A"}));
}

TEST(DataStack, SortingByDerivedDatesAndFileNameParts) {
  TDataStack s;
  PDataSet a = add_set(s, "A", 10);
  PDataSet b = add_set(s, "B", 5);
  // B has length 5 and begins 1900, so it sorts first by begin date.
  SetHeaderValue(a->Header, "DateEnd", "1990");  // begins 1981
  SetDateBegin(b->Header, 1900);
  a->Filename = "/z/a.fh";
  b->Filename = "/y/z.fh";
  s.Sorted = dssAscending;
  s.SortByColumn = dscDateBegin;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"B", "A"}));
  // File names compare by their last part, so a.fh comes before z.fh.
  s.SortByColumn = dscFilename;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"A", "B"}));
  // Full paths compare as a whole, so /y/z.fh comes before /z/a.fh.
  s.SortByColumn = dscFilepath;
  SortDataStack(&s);
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"B", "A"}));
}

TEST(ConfirmOverwrite, AsksOnlyForExistingFilesAndHonoursYesToAll) {
  test::TTempDir dir;
  std::string existing = dir.Write("a.fh", "x");
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  bool all = false;
  // A file that does not exist is approved without asking.
  EXPECT_TRUE(ConfirmOverwrite(dir.File("new.fh"), all));
  EXPECT_TRUE(dialog.Messages.empty());

  dialog.Answers = {TDialogAnswer::No, TDialogAnswer::Yes, TDialogAnswer::YesToAll};
  // Each answer is used once in turn. No refuses, Yes approves and leaves the flag false, and Yes
  // to all approves and sets it.
  EXPECT_FALSE(ConfirmOverwrite(existing, all));
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::YesNoYesToAll);
  EXPECT_EQ(dialog.Messages[0].Text, "Do you want to overwrite existing file\n" + existing + " ?");
  EXPECT_TRUE(ConfirmOverwrite(existing, all));
  EXPECT_FALSE(all);
  EXPECT_TRUE(ConfirmOverwrite(existing, all));
  EXPECT_TRUE(all);
  EXPECT_TRUE(ConfirmOverwrite(existing, all));
  EXPECT_EQ(dialog.Messages.size(), 3u);  // no question once Yes to all was given
}

TEST(ComposePath, FillsMissingParts) {
  // An empty name takes the directory plus the default name. A bare name goes into the directory
  // without doubling the slash. A name ending in a slash is a directory that gets the default
  // name. A full path is kept as it is.
  EXPECT_EQ(ComposePath("", "/tmp", "result.txt"), "/tmp/result.txt");
  EXPECT_EQ(ComposePath("x.txt", "/tmp/", "result.txt"), "/tmp/x.txt");
  EXPECT_EQ(ComposePath("/a/", "/tmp", "result.txt"), "/a/result.txt");
  EXPECT_EQ(ComposePath("/a/b.txt", "/tmp", "result.txt"), "/a/b.txt");
}
