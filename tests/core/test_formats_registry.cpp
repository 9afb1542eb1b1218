/*
 * Tests of the format registry: filter strings and the lookups from filter index, extension and
 * argument to format number, file names for separate saves, load dispatch, and the grouped,
 * separate, append, write-back and clipboard paths. The helpers build dated tree series and push
 * them onto a stack with Changed set, so each test can check the returned count, the bytes on disk
 * and which sets lost their Changed flag. Prompts and errors go to a TScriptedDialog installed by
 * a TUserDialogScope; it records each message in Messages and answers prompts from Answers. Tests
 * that change Preferences() call ResetPreferences() so the next test starts from the defaults.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

using namespace vesk;
using vesk::test::ReadBytes;
using vesk::test::TTempDir;

namespace {

// Builds a dated tree series with one value per entry and Count 1 each, so {1, 2} from 1900 gets
// length 2 and covers 1900 and 1901.
std::unique_ptr<TDataSet> Series(const std::string& key, std::vector<int64_t> values, int32_t first = 1900) {
  auto ds = MakeDataSet();
  SetKeyCode(ds.get(), key);
  SetDataFormat(ds.get(), dstTree);
  for (int64_t v : values) {
    TDataValue d;
    d.Value = v;
    d.Count = 1;
    ds->Data.push_back(d);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), first);
  SetDated(ds->Header, true);
  return ds;
}

// Changed defaults to true so a test can see a save clear it; the returned pointer stays usable
// after the stack takes ownership.
PDataSet Add(TDataStack& stack, const std::string& key, std::vector<int64_t> values, bool changed = true) {
  PDataSet ds = stack.DataSets.Add(Series(key, std::move(values)));
  ds->Changed = changed;
  return ds;
}

// Key codes in stack order, so the tests check order as well as content.
std::vector<std::string> Keys(const TDataStack& stack) {
  std::vector<std::string> k;
  for (PDataSet ds : stack.DataSets) k.push_back(ds->Keycode);
  return k;
}

// The count LoadFile returns is dropped here; callers check the stack itself.
TDataStack Load(const std::string& file, int32_t format) {
  TDataStack s;
  LoadFile(file, &s, format);
  return s;
}

}  // namespace

// Each filter entry is a "description|pattern" pair, all joined by '|'.
TEST(FormatRegistry, FiltersAndLookups) {
  EXPECT_EQ(FormatFilter(flAppend),
            "Heidelberg (*.fh;*.*)|*.fh;*.*|Tucson 100/1000 (*.rwl;*.*)|*.rwl;*.*|Tucson chrono (*.crn)|*.crn|"
            "Hemmenhofen sample (*.k)|*.k|Hemmenhofen chrono (*.m)|*.m|Goettingen (*.*)|*.*|"
            "Hohenheim sample (*.k)|*.k|Hohenheim chrono (*.m)|*.m|Stanly (*.dat)|*.dat|V-Format 2.0 (*.*)|*.*|"
            "INRA (*.txt)|*.txt|TRiDaS (XML) (*.xml)|*.xml|Tucson compact (*.rwm)|*.rwm");
  // The load list leaves out the Excel CSV entry that the grouped save list offers.
  std::string load = FormatFilter(flLoad);
  EXPECT_EQ(load.find("Excel CSV"), std::string::npos);
  EXPECT_NE(load.find("|Birmensdorf (*.s?\?)|*.s?\?|"), std::string::npos);
  EXPECT_NE(FormatFilter(flSaveGrouped).find("|Excel CSV (comma separated) (*.xls;*.csv;*.txt)|*.xls;*.csv;*.txt|"),
            std::string::npos);

  // Filter indices start at 1; index 0 and any index past the list's end give format 0, e.g. 25 in
  // flLoad and 14 in flAppend.
  struct IndexCase {
    TFormatList list;
    int32_t index, format;
  } indices[] = {{flLoad, 1, 1},         {flLoad, 8, 23},          {flLoad, 9, 9},   {flLoad, 22, 26},
                 {flLoad, 23, 24},       {flLoad, 24, 25},       {flLoad, 25, 0},          {flLoad, 0, 0},
                 {flSaveGrouped, 4, 6},  {flSaveSeparate, 7, 18}, {flSaveGrouped, 16, 25}, {flAppend, 11, 16},
                 {flAppend, 12, 24},     {flAppend, 13, 25},      {flAppend, 14, 0}};
  for (const auto& c : indices) EXPECT_EQ(FormatOfFilterIndex(c.list, c.index), c.format) << c.index;

  // Formats 10 and 4 have no default extension.
  EXPECT_EQ(DefaultExtension(1), "fh");
  EXPECT_EQ(DefaultExtension(10), "");
  EXPECT_EQ(DefaultExtension(4), "");
  // Only the last path component's final extension counts, case-insensitively: "x.fh.bak" and
  // "dir.fh/x" give 0, "B.FH" gives 1.
  const std::pair<const char*, int32_t> ext[] = {{"a/b.fh", 1},  {"B.FH", 1},    {"x.rwl", 2}, {"x.txt", 23},
                                                 {"x.k", 6},     {"x.m", 7},     {"x", 0},     {"x.", 0},
                                                 {"x.fh.bak", 0}, {"dir.fh/x", 0}, {"x.pxb", 22}, {"x.RWM", 25}};
  for (const auto& [name, format] : ext) EXPECT_EQ(FormatOfExtension(name), format) << name;

  // Both names and numbers are accepted, yet "4" gives 0.
  EXPECT_EQ(ParseFormatArgument("tucson-crn"), 3);
  EXPECT_EQ(ParseFormatArgument("tucson-compact"), 25);
  EXPECT_EQ(ParseFormatArgument("23"), 23);
  EXPECT_EQ(ParseFormatArgument("4"), 0);
  // An extension is added only when the name has none; a bare trailing dot is filled in, and
  // format 10, having no extension, leaves "trees.".
  EXPECT_EQ(WithDefaultExtension("trees", 1), "trees.fh");
  EXPECT_EQ(WithDefaultExtension("trees.", 2), "trees.rwl");
  EXPECT_EQ(WithDefaultExtension("trees.txt", 1), "trees.txt");
  EXPECT_EQ(WithDefaultExtension("trees", 10), "trees.");
}

TEST(FormatRegistry, SeparateFileNamesStayInTheFolder) {
  // Path separators, colons, wildcards and tabs become '_', so no key code can leave the folder;
  // "..", "." and "" become underscores too.
  const std::pair<const char*, const char*> keys[] = {
      {"AB1", "AB1"},     {"../x", ".._x"},  {"a/b\\c", "a_b_c"}, {"..", "__"},
      {".", "_"},         {"", "_"},         {"a:b*?", "a_b__"},  {"tab\tx", "tab_x"}};
  for (const auto& [key, name] : keys) EXPECT_EQ(SafeFileNameOfKeycode(key), name) << key;
  EXPECT_EQ(SeparateFileNames("/d", "AB1", 10), std::vector<std::string>{"/d/AB1."});
  EXPECT_EQ(SeparateFileNames("/d/", "AB1", 2), std::vector<std::string>{"/d/AB1.rwl"});
  Preferences().FileFormat.AccessSplitHeaderData = true;
  // With split header and data, format 23 names two files, the data file first.
  EXPECT_EQ(SeparateFileNames("/d", "AB1", 23), (std::vector<std::string>{"/d/AB1_DATA.txt", "/d/AB1_HEADER.txt"}));
  ResetPreferences();

  TTempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  TDataStack stack;
  Add(stack, "../evil", {1});
  Add(stack, "sub/x", {2});
  Add(stack, "ok", {3});
  stack.DataSets[2]->Selected = false;
  bool yes = false;
  // Returns 2: only the selected sets are written, and the unselected "ok" keeps its Changed flag.
  EXPECT_EQ(SaveSeparate(dir.File("out"), &stack, true, 1, yes), 2);
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"out"});  // nothing beside the folder
  // Only the file name is sanitised; the key code inside the file stays "../evil".
  EXPECT_EQ(Keys(Load(dir.File("out/.._evil.fh"), 1)), std::vector<std::string>{"../evil"});
  EXPECT_TRUE(file_exists(dir.File("out/sub_x.fh")));
  EXPECT_FALSE(file_exists(dir.File("out/ok.fh")));
  EXPECT_FALSE(stack.DataSets[0]->Changed);
  EXPECT_TRUE(stack.DataSets[2]->Changed);
}

TEST(FormatRegistry, LoadingDispatch) {
  TTempDir dir;
  std::string fh = dir.Write("a.fh", "HEADER:\nKeyCode=A\nDATA:Tree\n1 2\nHEADER:\nKeyCode=B\nDATA:Tree\n3\n");
  TDataStack stack;
  // Formats 18 and 4 read nothing from a Heidelberg file, so the stack stays empty until format 1.
  EXPECT_EQ(LoadFile(fh, &stack, 18), 0);
  EXPECT_EQ(LoadFile(fh, &stack, 4), 0);
  EXPECT_EQ(LoadFile(fh, &stack, 1), 2);
  // The counts add up across files, with the missing file adding 0: 2 + 0 + 2 = 4, and the stack
  // holds 2 + 4 = 6.
  EXPECT_EQ(LoadFiles({fh, dir.File("missing.fh"), fh}, &stack, 1), 4);
  EXPECT_EQ(stack.DataSets.Count(), 6);
  // The replacing load empties the stack first, leaving only A and B, each with Filename set to
  // the file they came from.
  EXPECT_EQ(LoadFilesReplacing({fh}, &stack, 1), 2);
  EXPECT_EQ(Keys(stack), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(stack.DataSets[0]->Filename, fh);
}

TEST(FormatRegistry, SaveGroupedPromptsAndClearsChanged) {
  TTempDir dir;
  TDataStack stack;
  Add(stack, "A", {1, 2});
  Add(stack, "B", {3});
  stack.DataSets[1]->Selected = false;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);

  const std::string file = dir.File("trees.fh");
  bool yes = false;
  // Only A is written because B is unselected; the file is new, so no overwrite prompt appears.
  EXPECT_EQ(SaveGrouped(file, &stack, true, 1, yes), 2);  // the stack's count
  EXPECT_TRUE(dialog.Messages.empty());
  EXPECT_EQ(Keys(Load(file, 1)), std::vector<std::string>{"A"});
  EXPECT_FALSE(stack.DataSets[0]->Changed);
  EXPECT_TRUE(stack.DataSets[1]->Changed);

  // Refusing the prompt leaves the file as it was.
  const std::string before = ReadBytes(file);
  // A No answer makes the save return 0 and leaves the bytes unchanged.
  dialog.Answers = {TDialogAnswer::No};
  EXPECT_EQ(SaveGrouped(file, &stack, false, 1, yes), 0);
  EXPECT_EQ(ReadBytes(file), before);
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Do you want to overwrite existing file\n" + file + " ?");
  // Yes to all answers every further prompt of the command.
  dialog.Answers = {TDialogAnswer::YesToAll};
  // YesToAll sets yes, so the next save, in format 2, writes without a prompt and the message
  // count stays at 2.
  EXPECT_EQ(SaveGrouped(file, &stack, false, 1, yes), 2);
  EXPECT_TRUE(yes);
  EXPECT_EQ(SaveGrouped(file, &stack, false, 2, yes), 2);
  EXPECT_EQ(dialog.Messages.size(), 2u);
  EXPECT_EQ(Keys(Load(file, 2)), (std::vector<std::string>{"A", "B"}));

  // A file that cannot be created is skipped quietly and changes nothing.
  stack.DataSets[1]->Changed = true;
  // With no folder to create the file in, the save returns 0 and B keeps Changed.
  EXPECT_EQ(SaveGrouped(dir.File("no/such/dir/x.fh"), &stack, false, 1, yes), 0);
  EXPECT_TRUE(stack.DataSets[1]->Changed);
}

// A write-protected file cannot be written: every save skips it and the sets stay changed.
TEST(FormatRegistry, WriteProtectedFilesStayUntouched) {
  TTempDir dir;
  const std::string fh = dir.Write("p.fh", "HEADER:\nKeyCode=A\nDATA:Tree\n1\n");
  ::chmod(fh.c_str(), 0444);
  TDataStack stack;
  LoadFile(fh, &stack, 1);
  ASSERT_EQ(stack.DataSets.Count(), 1);
  stack.DataSets[0]->Data[0].Value = 5;
  stack.DataSets[0]->Changed = true;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  bool yes = true;
  // Grouped save, append and write-back all return 0 on the read-only file, and its bytes match
  // the original.
  EXPECT_EQ(SaveGrouped(fh, &stack, false, 1, yes), 0);
  EXPECT_EQ(AppendStack(fh, &stack, false, 1), 0);
  EXPECT_EQ(SaveBack(&stack, false), 0);
  EXPECT_EQ(ReadBytes(fh), "HEADER:\nKeyCode=A\nDATA:Tree\n1\n");
  EXPECT_TRUE(stack.DataSets[0]->Changed);
  ::chmod(fh.c_str(), 0644);
}

TEST(FormatRegistry, SaveGroupedSplitTableNames) {
  TTempDir dir;
  TDataStack stack;
  Add(stack, "A", {1});
  Preferences().FileFormat.AccessSplitHeaderData = true;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  dir.Write("trees_HEADER.txt", "old");
  bool yes = false;
  // The header file exists: the refused prompt stops before anything is written.
  EXPECT_EQ(SaveGrouped(dir.File("trees.txt"), &stack, false, 23, yes), 0);
  ResetPreferences();
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_NE(dialog.Messages[0].Text.find("trees_HEADER.txt"), std::string::npos);
  EXPECT_FALSE(file_exists(dir.File("trees_DATA.txt")));
  EXPECT_EQ(ReadBytes(dir.File("trees_HEADER.txt")), "old");
}

TEST(FormatRegistry, AppendMergesByKeycode) {
  TTempDir dir;
  const std::string file = dir.File("f.fh");
  {
    TDataStack old;
    Add(old, "B", {100});
    Add(old, "C", {200});
    bool yes = true;
    // The file starts with B = 100 and C = 200.
    ASSERT_GT(SaveGrouped(file, &old, false, 1, yes), 0);
  }
  TDataStack stack;
  Add(stack, "A", {1});
  Add(stack, "B", {2});
  Add(stack, "b", {3});  // key codes match case-sensitively
  stack.DataSets[2]->Selected = false;
  // Returns the file's set count after the merge: B replaced in place by 2, C kept at 200, A added
  // at the end; the unselected "b" is not written, since "B" and "b" count as different keys.
  EXPECT_EQ(AppendStack(file, &stack, true, 1), 3);
  TDataStack back = Load(file, 1);
  EXPECT_EQ(Keys(back), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(back.DataSets[0]->Data[0].Value, 2);
  EXPECT_EQ(back.DataSets[1]->Data[0].Value, 200);
  EXPECT_FALSE(stack.DataSets[0]->Changed);
  EXPECT_FALSE(stack.DataSets[1]->Changed);
  EXPECT_TRUE(stack.DataSets[2]->Changed);

  // A single set: replaced in place, or written last; an unselected one only keeps the file.
  PDataSet c = Add(stack, "C", {7});
  // The new C replaces the C in the file at index 1, so the count stays 3.
  EXPECT_EQ(AppendDataSet(file, c, false, 1), 3);
  EXPECT_EQ(Load(file, 1).DataSets[1]->Data[0].Value, 7);
  PDataSet d = Add(stack, "D", {8});
  d->Selected = false;
  // Selected-only with an unselected set writes nothing new and returns 3; with all sets, D is
  // added last, giving 4.
  EXPECT_EQ(AppendDataSet(file, d, true, 1), 3);
  EXPECT_EQ(AppendDataSet(file, d, false, 1), 4);
  EXPECT_EQ(Keys(Load(file, 1)), (std::vector<std::string>{"B", "C", "A", "D"}));
  // A missing file is created.
  EXPECT_EQ(AppendStack(dir.File("new.rwl"), &stack, false, 2), 5);
  EXPECT_EQ(Load(dir.File("new.rwl"), 2).DataSets.Count(), 5);
}

TEST(FormatRegistry, AppendRefusals) {
  TTempDir dir;
  TDataStack stack;
  Add(stack, "A", {1});
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  // Formats 9 and 18 are refused with a message each, and no file is created.
  for (int32_t format : {9, 18}) EXPECT_EQ(AppendStack(dir.File("m.txt"), &stack, false, format), 0);
  EXPECT_EQ(dialog.Texts(), (std::vector<std::string>{"Can not append matrix or CSV files!",
                                                      "Can not append matrix or CSV files!"}));
  EXPECT_FALSE(file_exists(dir.File("m.txt")));
  // A file that holds no set of the format is not thrown away.
  std::string notes = dir.Write("notes.rwl", "my notes\nmore notes\n");
  dialog.Messages.clear();
  // A file holding no set of the format gives 0 and one error, and its bytes stay as they were.
  EXPECT_EQ(AppendStack(notes, &stack, false, 1), 0);
  EXPECT_EQ(ReadBytes(notes), "my notes\nmore notes\n");
  EXPECT_EQ(dialog.Count(TDialogKind::Error), 1u);
}

TEST(FormatRegistry, SaveBackWritesHeidelbergFilesOnly) {
  TTempDir dir;
  const std::string fh = dir.Write("a.fh", "HEADER:\nKeyCode=X\nDATA:Tree\n1\n\nHEADER:\nKeyCode=Y\nDATA:Tree\n2\n\n");
  const std::string rwl = dir.Write("t.rwl", "TUC1    1990    10    20   999\n");
  TDataStack stack;
  LoadFile(fh, &stack, 1);
  LoadFile(rwl, &stack, 2);
  PDataSet y = stack.DataSets[1];
  y->Data[0].Value = 22;
  y->Changed = true;
  PDataSet added = Add(stack, "Z", {9});
  added->Filename = fh;
  PDataSet tucson = stack.DataSets[2];
  tucson->Changed = true;
  const std::string rwlBefore = ReadBytes(rwl);

  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  // Returns 3: X, changed Y and Z, whose Filename points at a.fh, go back into a.fh; the changed
  // Tucson set stays changed and triggers the warning.
  EXPECT_EQ(SaveBack(&stack, true), 3);
  TDataStack back = Load(fh, 1);
  EXPECT_EQ(Keys(back), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(back.DataSets[1]->Data[0].Value, 22);
  EXPECT_FALSE(y->Changed);
  EXPECT_FALSE(added->Changed);
  EXPECT_TRUE(tucson->Changed);
  EXPECT_EQ(ReadBytes(rwl), rwlBefore);
  EXPECT_EQ(dialog.Texts(), std::vector<std::string>{"Not all changes were written back.\n"
                                                     "Write back function only supports Heidelberg files."});
  // Unselected changed sets are left alone and do not warn.
  tucson->Selected = false;
  dialog.Messages.clear();
  // With the Tucson set unselected, no changed selected set lies outside Heidelberg files, so no
  // warning is shown.
  SaveBack(&stack, true);
  EXPECT_TRUE(dialog.Messages.empty());
}

TEST(FormatRegistry, DuplicateKeycodeMessage) {
  TDataStack stack;
  Add(stack, "A1", {1});
  Add(stack, "B", {1});
  EXPECT_EQ(DuplicateKeycodeMessage(&stack), "");
  // Duplicates are found case-insensitively here and among unselected sets too; the message names
  // the first of the pair, "A1".
  Add(stack, "a1", {1})->Selected = false;
  EXPECT_EQ(DuplicateKeycodeMessage(&stack),
            "Duplicate keycodes on data stack.\nPlease rename duplicates.\nFirst duplicate keycode: A1");
}

TEST(FormatRegistry, ClipboardTextRoundTrip) {
  TDataStack stack;
  PDataSet a = Add(stack, "A", {1, 2});
  PDataSet b = Add(stack, "B", {3});
  b->Selected = false;
  a->Data[0].Comment = "\xC3\xA4rger";  // non-ASCII survives the 8-bit file
  // With a selection, only the selected sets are copied as Heidelberg text with CRLF line ends; b
  // is passed as the current set.
  std::string text = DataSetsToClipboardText(&stack, b);
  EXPECT_EQ(text.rfind("HEADER:\r\nKeyCode=A\r\n", 0), 0u);
  EXPECT_EQ(text.find("KeyCode=B"), std::string::npos);
  // The clipboard is no save: both keep their changed flag.
  EXPECT_TRUE(a->Changed);
  EXPECT_TRUE(b->Changed);

  TDataStack target;
  // Returns the number of sets added from the text, here only A.
  EXPECT_EQ(DataSetsFromClipboardText(text, &target), 1);
  EXPECT_EQ(target.DataSets[0]->Data[0].Comment, "\xC3\xA4rger");
  EXPECT_EQ(target.DataSets[0]->Data[1].Value, 2);

  // Without a selection the current set is copied.
  a->Selected = false;
  // With nothing selected, the current set b is copied instead.
  std::string current = DataSetsToClipboardText(&stack, b);
  EXPECT_NE(current.find("KeyCode=B"), std::string::npos);
  EXPECT_EQ(current.find("KeyCode=A"), std::string::npos);
  EXPECT_TRUE(b->Changed);

  // The private folder is gone afterwards.
  for (const auto& e : std::filesystem::directory_iterator(temp_directory()))
    EXPECT_EQ(e.path().filename().string().rfind("vesk-clip-", 0), std::string::npos);
}
