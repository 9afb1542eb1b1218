/*
 * Tests RunCross84 and Cross84Argv. The selected sample and reference series are written as files
 * S0, S1, … and R0, R1, … into a private run folder inside the configured temporary folder, next
 * to a command file CROSS84.DAT and a batch file CROSS84.BAT. The program CROSS84.EXE in the
 * program folder is then started with the command file on its standard input, and its CROSS84.TXT
 * comes back as result.Text1. Each failure shows exactly one message, caught by a TScriptedDialog
 * while a TUserDialogScope is alive. The run folder stays only when KeepFiles is set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "math/Cross84Bridge.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

namespace {

// Values run 100, 101, … up to 99 + n, each with count 1, and Location is "Hill " plus the key.
// Only a dated series gets a date begin; an undated one gets just its length, which the S1
// expectations below show on disk.
PDataSet add_series(TDataStack& stack, const std::string& key, int n, int first, bool dated) {
  PDataSet ds = NewDataSet(&stack, nullptr);
  SetKeyCode(ds, key);
  SetHeaderValue(ds->Header, "Location", "Hill " + key);
  for (int i = 0; i < n; ++i) {
    TDataValue v;
    v.Value = 100 + i;
    v.Count = 1;
    ds->Data.push_back(v);
  }
  if (dated) SetLengthAndDateBegin(ds->Header, n, first);
  else SetHeaderLength(ds->Header, n);
  return ds;
}

// A stand-in for the external program: records its current folder's series files and its
// standard input in the result file.
std::string make_stand_in(const test::TTempDir& dir) {
  // The script runs in its current folder and writes "stdin:", all of its standard input, "S1:",
  // the contents of S1 and a CRLF-ended "end" into CROSS84.TXT, so the result text shows what
  // actually reached the program.
  std::string path = dir.Write("CROSS84.EXE",
                               "#!/bin/sh\n"
                               "{ echo \"stdin:\"; cat; echo \"S1:\"; cat S1; printf 'end\\r\\n'; } > CROSS84.TXT\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace

TEST(Cross84, FilesAndCommandStreamReachTheProgram) {
  test::TTempDir programDir, tempDir;
  // The script must exist before RunCross84, which looks the program up in ProgramDirectory.
  make_stand_in(programDir);
  TDataStack samples, refs;
  add_series(samples, "S-A", 3, 1900, true);
  add_series(samples, "S-B", 10, 0, false);
  add_series(refs, "R-A", 5, 1890, true);
  add_series(refs, "R-B", 4, 1800, true);
  add_series(refs, "R-C", 4, 1700, true);

  TCross84Setup setup;
  setup.ProgramDirectory = programDir.Path();
  setup.WorkingDirectory = "/work/dir";
  setup.TempDirectory = tempDir.Path();
  setup.KeepFiles = true;
  TOperationResult result;
  std::string folder;
  // The run folder comes back through the last argument. The checks below append file names to it
  // directly, so it must already end with a separator.
  ASSERT_TRUE(RunCross84(&samples, {0, 1}, &refs, {0, 1, 2}, result, setup, &folder));

  // A private folder with owner-only rights inside the chosen temporary folder.
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mode masked to its permission bits must be exactly owner read, write and search; rfind
  // with a start of 0 checks that the folder begins with the temporary path.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.rfind(tempDir.Path(), 0), 0u);
  // Each selected series gets one file, numbered by its place in the selection: two samples give
  // S0 and S1, three references give R0 to R2.
  for (const char* f : {"S0", "S1", "R0", "R1", "R2", "CROSS84.DAT", "CROSS84.BAT"})
    EXPECT_TRUE(file_exists(folder + f)) << f;
  EXPECT_FALSE(file_exists(folder + "S2"));

  auto dat = read_lines(folder + "CROSS84.DAT");
  ASSERT_TRUE(dat);
  // Expected command lines: the result file name, then for each reference its file, every sample
  // file and STOP, then eight more STOP lines, so 1 + 3 × 4 + 8 = 21. Blank lines are dropped
  // before comparing.
  std::vector<std::string> expected{"CROSS84.TXT"};
  for (int r = 0; r < 3; ++r)
    for (auto l : {"R" + std::to_string(r), std::string("S0"), std::string("S1"), std::string("STOP")})
      expected.push_back(l);
  for (int i = 0; i < 8; ++i) expected.push_back("STOP");
  std::vector<std::string> nonEmpty;
  for (auto& l : *dat)
    if (!l.empty()) nonEmpty.push_back(l);
  EXPECT_EQ(nonEmpty, expected);
  EXPECT_EQ(nonEmpty.size(), 21u);
  // Compared as raw bytes, so the CRLF endings count: location, key code, -9, the ten values 100
  // to 109, then COMMENT.
  EXPECT_EQ(test::ReadBytes(folder + "S1"),
            "Hill S-B\r\nS-B\r\n-9\r\n100\r\n101\r\n102\r\n103\r\n104\r\n105\r\n106\r\n107\r\n108\r\n109\r\nCOMMENT\r\n");
  EXPECT_EQ(test::ReadBytes(folder + "CROSS84.BAT"),
            "@echo off\r\ntype CROSS84.DAT | " + include_trailing_separator(programDir.Path()) + "CROSS84.EXE\r\n");

  // lines[1] is the command file's first line echoed from standard input, proving the batch pipe
  // fed it in. The last line is "end" without its CR, so line endings are removed when the result
  // is read back.
  ASSERT_TRUE(result.Text1);
  EXPECT_EQ(result.Text1->Caption, "Cross date result");
  EXPECT_EQ(result.Text1->Filename, "/work/dir/CROSS84.TXT");
  const auto& lines = result.Text1->Lines;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "stdin:");
  EXPECT_EQ(lines[1], "CROSS84.TXT");
  EXPECT_EQ(lines.back(), "end");
}

// The program folder is empty, so starting fails. Without KeepFiles the run folder must be gone
// afterwards even though the run failed.
TEST(Cross84, RunFolderIsRemovedAndAMissingProgramIsNamedWithItsFolder) {
  test::TTempDir tempDir, emptyProgramDir;
  TDataStack samples, refs;
  add_series(samples, "S", 3, 1900, true);
  add_series(refs, "R", 3, 1900, true);
  TCross84Setup setup;
  setup.ProgramDirectory = emptyProgramDir.Path();
  setup.TempDirectory = tempDir.Path();
  TOperationResult result;
  std::string folder;
  TScriptedDialog dialog;
  // While the scope lives, messages go into dialog.Messages instead of to a user, so the test can
  // count and read them.
  TUserDialogScope scope(&dialog);
  EXPECT_FALSE(RunCross84(&samples, {0}, &refs, {0}, result, setup, &folder));
  EXPECT_FALSE(result.Text1);
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Which program was looked for, and where.
  ASSERT_EQ(dialog.Messages.size(), 1u);
  const std::string& text = dialog.Messages[0].Text;
  const std::string where = include_trailing_separator(emptyProgramDir.Path());
  // The one message names the full program path, the folder it was searched in and the label of
  // the command setting.
  EXPECT_NE(text.find("could not be started: " + where + "CROSS84.EXE"), std::string::npos) << text;
  EXPECT_NE(text.find("It is looked for as CROSS84.EXE in " + where), std::string::npos) << text;
  EXPECT_NE(text.find("Cross-dating program command:"), std::string::npos) << text;

  // A program that runs but leaves no result file says so.
  dialog.Messages.clear();
  // This program reads its input and writes nothing. The earlier result object is reused, and the
  // message must name the missing CROSS84.TXT exactly.
  const std::string quiet = emptyProgramDir.Write("CROSS84.EXE", "#!/bin/sh\ncat > /dev/null\n");
  ::chmod(quiet.c_str(), 0755);
  EXPECT_FALSE(RunCross84(&samples, {0}, &refs, {0}, result, setup));
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "The external cross-dating program " + where +
                                         "CROSS84.EXE ended without writing its result file CROSS84.TXT.");

  // Nothing selected on either side: nothing happens.
  EXPECT_FALSE(RunCross84(&samples, {}, &refs, {0}, result, setup));
  EXPECT_FALSE(RunCross84(&samples, {0}, &refs, {}, result, setup));
}

// The temporary folder's parent does not exist, so creating the run folder fails before any
// program is looked for, and the generic file error is the only message.
TEST(Cross84, UnwritableTemporaryFolderReportsTheError) {
  TDataStack samples, refs;
  add_series(samples, "S", 3, 1900, true);
  add_series(refs, "R", 3, 1900, true);
  TCross84Setup setup;
  setup.TempDirectory = "/nonexistent/folder";
  TOperationResult result;
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  EXPECT_FALSE(RunCross84(&samples, {0}, &refs, {0}, result, setup));
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Error while creating temporary data files!");
}

// With no Command, the argument list is just ProgramDirectory plus a separator plus CROSS84.EXE. A
// Command is split into words at spaces, with the program appended last. A {program} word is
// replaced in place instead, and a double-quoted word keeps its space.
TEST(Cross84, CommandSettingRunsAnEmulatorWithTheProgram) {
  TCross84Setup setup;
  setup.ProgramDirectory = "/opt/c84";
  EXPECT_EQ(Cross84Argv(setup), std::vector<std::string>{"/opt/c84/CROSS84.EXE"});
  setup.Command = "dosbox-like --quiet";
  EXPECT_EQ(Cross84Argv(setup), (std::vector<std::string>{"dosbox-like", "--quiet", "/opt/c84/CROSS84.EXE"}));
  setup.Command = "\"/my emu/run\" -x {program} -y";
  EXPECT_EQ(Cross84Argv(setup), (std::vector<std::string>{"/my emu/run", "-x", "/opt/c84/CROSS84.EXE", "-y"}));
}

// Command is "/bin/sh {program} --quiet" here, yet CROSS84.BAT still pipes into the program by its
// folder path alone, not through the command.
TEST(Cross84, BatchFileNamesTheProgramFolderWhateverTheCommand) {
  // The program is named in the middle of the command: the batch file still calls it from its folder.
  test::TTempDir programDir, tempDir;
  make_stand_in(programDir);
  TDataStack samples, refs;
  add_series(samples, "S", 3, 1900, true);
  add_series(refs, "R", 3, 1900, true);
  TCross84Setup setup;
  setup.ProgramDirectory = programDir.Path();
  setup.TempDirectory = tempDir.Path();
  setup.Command = "/bin/sh {program} --quiet";
  setup.KeepFiles = true;
  TOperationResult result;
  std::string folder;
  ASSERT_TRUE(RunCross84(&samples, {0}, &refs, {0}, result, setup, &folder));
  EXPECT_EQ(test::ReadBytes(folder + "CROSS84.BAT"),
            "@echo off\r\ntype CROSS84.DAT | " + include_trailing_separator(programDir.Path()) + "CROSS84.EXE\r\n");
}
