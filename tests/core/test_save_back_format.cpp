// Save back into a file named like a Heidelberg file that holds another format (read by its
// content): the file keeps its format where that format can take the sets back, and is
// rewritten as Heidelberg only when the user says so.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/UserDialog.h"
#include "formats/VESKFileFormats.h"

using namespace vesk;
using namespace vesk::test;

TEST(SaveBackFormat, TucsonUnderAHeidelbergNameIsWrittenBackAsTucson) {
  TTempDir dir;
  const std::string file = dir.Write("co021.fh", ReadBytes(SharedData("tucson/co021.rwl")));
  TDataStack stack;
  const int32_t count = LoadFilesDetecting({file}, &stack);
  ASSERT_GT(count, 1);
  PDataSet last = stack.DataSets.back();
  last->Data[3].Value = 777;
  last->Changed = true;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  EXPECT_EQ(SaveBack(&stack, false), count);
  EXPECT_TRUE(dialog.Messages.empty());
  EXPECT_EQ(DetectFormat(file), 2);
  TDataStack back;
  ASSERT_EQ(LoadFile(file, &back, 2), count);
  EXPECT_EQ(back.DataSets.back()->Data[3].Value, 777);
}

TEST(SaveBackFormat, AFormatThatCannotTakeSetsBackAsksBeforeBecomingHeidelberg) {
  TTempDir dir;
  const std::string original = ReadBytes(TestData("catras/two.cat"));
  const std::string file = dir.Write("two.fh", original);
  TDataStack stack;
  ASSERT_GT(LoadFilesDetecting({file}, &stack), 0);
  stack.DataSets[0]->Data[0].Value += 1;
  stack.DataSets[0]->Changed = true;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  dialog.Answers = {TDialogAnswer::No};
  EXPECT_EQ(SaveBack(&stack, false), 0);
  EXPECT_EQ(ReadBytes(file), original);
  ASSERT_EQ(dialog.Messages.size(), 2u);
  EXPECT_EQ(dialog.Messages[0].Text, file + " holds Catras data, not Heidelberg data.\n"
                                            "Saving back would rewrite it as a Heidelberg file.\n"
                                            "Rewrite it as a Heidelberg file?");
  EXPECT_EQ(dialog.Messages[1].Kind, TDialogKind::Warning);
  EXPECT_TRUE(stack.DataSets[0]->Changed);

  dialog.Answers = {TDialogAnswer::Yes};
  EXPECT_GT(SaveBack(&stack, false), 0);
  EXPECT_EQ(DetectFormat(file), 1);
  EXPECT_FALSE(stack.DataSets[0]->Changed);
}
