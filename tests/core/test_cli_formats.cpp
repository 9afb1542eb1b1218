/*
 * Runs the vesk command line against small files written to a temporary directory and against
 * shared test data. formats lists the registry, while info and dump print data sets and name the
 * files that yield none. convert writes to stdout, one file, separate files or an appended file,
 * and refuses targets that cannot work. math reads each source stack in its own format. Content
 * detection is checked where the extension names no format or belongs to another format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"

using vesk::test::ReadBytes;
using vesk::test::RunVesk;
using vesk::test::TestData;
using vesk::test::TTempDir;

namespace {

// A token with flags runs to the end of its line: A1 holds one value with the comment "c 20".
const char* kTwoSets = "HEADER:\r\nKeyCode=A1\r\nLength=2\r\nDateEnd=2000\r\nDATA:Tree\r\n10;F;c 20\r\n\r\n"
                       "HEADER:\r\nKeyCode=B2\r\nDATA:Tree\r\n5\r\n";

}  // namespace

TEST(CliFormats, FormatsListsTheRegistry) {
  auto r = RunVesk({"formats"});
  EXPECT_EQ(r.ExitCode, 0);
  // One line per registered format: 25 in all.
  EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 25);
  // Each line holds a number, name, extension and a letters field; the registry ends with formats
  // 24 and 25.
  EXPECT_NE(r.Out.find("\n24\tTRiDaS (XML)\txml\tLSGA\n25\tTucson compact\trwm\tLSGA\n"), std::string::npos);
  EXPECT_EQ(r.Out.rfind("1\tHeidelberg\tfh\tLSGA\n2\tTucson 100/1000\trwl\tLSGA\n", 0), 0u);
  EXPECT_NE(r.Out.find("\n18\tExcel CSV (comma separated)\tcsv\tSG\n"), std::string::npos);
  // Goettingen has an empty extension field.
  EXPECT_NE(r.Out.find("\n10\tGoettingen\t\tLSGA\n"), std::string::npos);
}

TEST(CliFormats, InfoAndDump) {
  TTempDir dir;
  std::string fh = dir.Write("two.fh", kTwoSets);
  std::string unknownExt = dir.Write("two.dat2", kTwoSets);  // no format by extension: Heidelberg
  auto info = RunVesk({"info", fh, TestData("tucson/header.rwl"), unknownExt});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  // The three files give six lines in all.
  EXPECT_EQ(std::count(info.Out.begin(), info.Out.end(), '\n'), 6);
  // Each line starts with the key code padded to nine characters.
  EXPECT_EQ(info.Out.rfind("A1       ", 0), 0u);
  EXPECT_NE(info.Out.find("AB01     Mount Example R"), std::string::npos);

  // A file that gives nothing is named, the others still print.
  std::string empty = dir.Write("empty.fh", "nothing here\n");
  // Only the two series from two.fh print. The empty and the missing file are both named on stderr
  // and make the exit code 1.
  auto partial = RunVesk({"info", empty, fh, dir.File("missing.fh")});
  EXPECT_EQ(partial.ExitCode, 1);
  EXPECT_EQ(std::count(partial.Out.begin(), partial.Out.end(), '\n'), 2);
  EXPECT_NE(partial.Err.find(empty), std::string::npos);
  EXPECT_NE(partial.Err.find("missing.fh"), std::string::npos);
  EXPECT_EQ(RunVesk({"info", "-f", "csv", fh}).ExitCode, 1);  // loads nothing
  // Fixed-column density records named .txt are read as a table, whose rows need the delimiter.
  std::string density = dir.Write("kan01_hcr.txt", "KAN01A1  1901  0.512  0.389  0.732\r\n"
                                                   "KAN01A1  1902  0.498  0.401  0.715\r\n");
  auto records = RunVesk({"info", density});
  EXPECT_EQ(records.ExitCode, 1);
  // A file read as a table without a matching delimiter yields nothing and prints no line.
  EXPECT_EQ(records.Out, "");
  EXPECT_NE(records.Err.find("no data sets found"), std::string::npos) << records.Err;
  auto badFormat = RunVesk({"info", "-f", "nosuch", fh});
  EXPECT_EQ(badFormat.ExitCode, 1);
  EXPECT_NE(badFormat.Err.find("unknown format 'nosuch'"), std::string::npos);

  auto dump = RunVesk({"dump", fh});
  EXPECT_EQ(dump.ExitCode, 0);
  // dump writes plain \n line ends, although the input uses \r\n.
  EXPECT_EQ(dump.Out.find('\r'), std::string::npos);
  EXPECT_EQ(dump.Out.rfind("HEADER:\nKeyCode=A1\n", 0), 0u);
  // DATA:Tree is dumped as DATA:Single, and the flagged token keeps its comment.
  EXPECT_NE(dump.Out.find("DATA:Single\n10;F;c 20\n\nHEADER:\nKeyCode=B2\n"), std::string::npos) << dump.Out;
  auto tucson = RunVesk({"dump", "-f", "2", TestData("tucson/missing.rwl")});
  // Reading with format number 2 gives the Tucson file a DateBegin header.
  EXPECT_NE(tucson.Out.find("DateBegin=1991\n"), std::string::npos);
}

TEST(CliFormats, ConvertTargetsAndRefusals) {
  TTempDir dir;
  std::string fh = dir.Write("two.fh", kTwoSets);

  auto out = RunVesk({"convert", "-t", "tucson", "-o", "-", fh});
  EXPECT_EQ(out.ExitCode, 0) << out.Err;
  // B2, which has no date in its header, is written starting at year 1.
  EXPECT_EQ(out.Out, "A1      2000    10   999\r\nB2         1     5   999\r\n");

  // The writers follow the settings given on the command line.
  auto lines = RunVesk({"convert", "--set", "FileFormat.HeidelbergAsBlock=0", "-t", "1", "-o", "-", fh});
  EXPECT_NE(lines.Out.find("DATA:Single\r\n5\r\n\r\n"), std::string::npos) << lines.Out;
  auto block = RunVesk({"convert", "-t", "1", "-o", "-", fh});
  EXPECT_NE(block.Out.find("DATA:Single\r\n     5     0"), std::string::npos) << block.Out;

  // -o without extension gets the default one; an existing target needs --yes.
  auto grouped = RunVesk({"convert", "-t", "heidelberg", "-o", dir.File("all"), fh});
  EXPECT_EQ(grouped.ExitCode, 0) << grouped.Err;
  ASSERT_TRUE(vesk::file_exists(dir.File("all.fh")));
  auto again = RunVesk({"convert", "-t", "1", "-o", dir.File("all.fh"), TestData("tucson/header.rwl")});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("exists"), std::string::npos);
  // The refused run must not have overwritten all.fh.
  EXPECT_EQ(ReadBytes(dir.File("all.fh")).find("AB01"), std::string::npos);
  EXPECT_EQ(RunVesk({"convert", "--yes", "-t", "1", "-o", dir.File("all.fh"), TestData("tucson/header.rwl")}).ExitCode, 0);
  EXPECT_NE(ReadBytes(dir.File("all.fh")).find("AB01"), std::string::npos);

  // Separate files named after the key codes, then append.
  std::filesystem::create_directory(dir.File("sep"));
  EXPECT_EQ(RunVesk({"convert", "-t", "tucson", "--separate", dir.File("sep"), fh}).ExitCode, 0);
  EXPECT_TRUE(vesk::file_exists(dir.File("sep/A1.rwl")));
  EXPECT_TRUE(vesk::file_exists(dir.File("sep/B2.rwl")));
  // Repeating the run fails because A1.rwl and B2.rwl now exist.
  EXPECT_EQ(RunVesk({"convert", "-t", "tucson", "--separate", dir.File("sep"), fh}).ExitCode, 1);
  EXPECT_EQ(RunVesk({"convert", "-t", "tucson", "--append", dir.File("sep/A1.rwl"), TestData("tucson/header.rwl")}).ExitCode, 0);
  auto appended = RunVesk({"info", dir.File("sep/A1.rwl")});
  // After the append, A1.rwl yields three lines in info.
  EXPECT_EQ(std::count(appended.Out.begin(), appended.Out.end(), '\n'), 3);

  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  } refusals[] = {
      {{"convert", "-t", "catras", "-o", dir.File("x.cat"), fh}, "format Catras cannot save grouped files"},
      {{"convert", "-t", "xray", "--separate", dir.File("sep"), fh}, "cannot save separate files"},
      {{"convert", "-t", "csv", "--append", dir.File("x.csv"), fh}, "cannot append to files"},
      {{"convert", "-t", "tucson", fh, fh, "-o", dir.File("dup.rwl")},
       "Duplicate keycodes on data stack.\nPlease rename duplicates.\nFirst duplicate keycode: A1"},
      {{"convert", "-t", "tucson", fh}, "exactly one of"},
      {{"convert", "-o", "-", fh}, "target format"},
      {{"convert", "-t", "tucson", "--separate", dir.File("nodir"), fh}, "does not exist"},
      {{"convert", "-t", "tucson", "-o", "-", dir.File("missing.fh")}, "nothing was converted"},
  };
  // Each refusal must exit 1 with its message on stderr.
  for (const auto& c : refusals) {
    auto r = RunVesk(c.args);
    EXPECT_EQ(r.ExitCode, 1) << c.message;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  // The duplicate refusal must not have created the output file.
  EXPECT_FALSE(vesk::file_exists(dir.File("dup.rwl")));
}

// Files whose extension names no format are read in the format their content shows; every
// line of info can carry its file; files that give nothing are named and make the exit code 1.
TEST(CliFormats, DetectionFileNamesAndFilesThatGiveNothing) {
  TTempDir dir;
  // A real-world Tucson file, written below under names whose extensions do not point to Tucson.
  const std::string rwl = ReadBytes(vesk::test::SharedData("tucson/real-world/dza006.rwl"));
  std::string tucsonTxt = dir.Write("site.raw", rwl);
  std::string heidelberg = dir.Write("two.dat2", kTwoSets);
  std::string junk;
  // 3000 generated bytes that no format reads.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string binary = dir.Write("junk.bin", junk);

  auto info = RunVesk({"info", "--with-file", tucsonTxt, heidelberg});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  // With --with-file, every line starts with its file path and a tab.
  EXPECT_EQ(std::count(info.Out.begin(), info.Out.end(), '\n'), 43);
  EXPECT_EQ(info.Out.rfind(tucsonTxt + "\tAKS01A   Aksra", 0), 0u) << info.Out;
  EXPECT_NE(info.Out.find("\n" + heidelberg + "\tB2 "), std::string::npos);
  // When a format is found by content, stderr says which one.
  EXPECT_NE(info.Err.find(tucsonTxt + ": read as Tucson 100/1000 (recognised by its content)"), std::string::npos)
      << info.Err;
  EXPECT_NE(info.Err.find(heidelberg + ": read as Heidelberg (recognised by its content)"), std::string::npos);
  // Content comes before a borrowed extension: Tucson as .txt (the table format's extension).
  auto txt = RunVesk({"info", dir.Write("site.txt", rwl)});
  EXPECT_EQ(txt.ExitCode, 0);
  // 41 lines: the 43 above minus the two Heidelberg series.
  EXPECT_EQ(std::count(txt.Out.begin(), txt.Out.end(), '\n'), 41);
  EXPECT_NE(txt.Err.find("site.txt: read as Tucson 100/1000"), std::string::npos) << txt.Err;
  // With the matching .rwl extension nothing goes to stderr.
  EXPECT_TRUE(RunVesk({"info", dir.Write("quiet.rwl", rwl)}).Err.empty());

  // Both commands still print the readable file while naming the junk one and exiting 1.
  for (const char* command : {"info", "dump"}) {
    auto r = RunVesk({command, binary, heidelberg});
    EXPECT_EQ(r.ExitCode, 1) << command;
    EXPECT_NE(r.Err.find(binary + ": no data sets found"), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("B2"), std::string::npos) << command;
  }
}

TEST(CliFormats, MathReadsEachSourceStackInItsOwnFormat) {
  TTempDir dir;
  // The same two series as Tucson text without extension and as Heidelberg text.
  std::string tucson = dir.Write("a", "A       1900    10    20    30   999\n");
  std::string fh = dir.Write("b", "HEADER:\r\nKeyCode=B\r\nLength=2\r\nDateEnd=1901\r\nDATA:Tree\r\n1\r\n2\r\n");
  auto r = RunVesk({"math", "100", "--format-1", "tucson", "--format-2", "1", "-1", tucson, "-2", fh, "-o",
                    dir.File("sum.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  vesk::TDataStack s;
  vesk::LoadFile(dir.File("sum.fh"), &s, 1);
  ASSERT_EQ(s.DataSets.Count(), 1);
  std::vector<int64_t> values;
  for (const auto& v : s.DataSets[0]->Data) values.push_back(v.Value);
  // Aligned by year: 1900 gives 10+1, 1901 gives 20+2, and 1902 has only A's 30.
  EXPECT_EQ(values, (std::vector<int64_t>{11, 22, 30}));
  // -f sets both: the Heidelberg file read as Tucson gives nothing.
  auto both = RunVesk({"math", "100", "-f", "tucson", "-1", tucson, "-2", fh});
  EXPECT_EQ(both.ExitCode, 1);
  // The error names which source stack gave nothing.
  EXPECT_NE(both.Err.find("source stack 2"), std::string::npos) << both.Err;
  // An unknown format name for stack 2 alone also exits 1.
  EXPECT_EQ(RunVesk({"math", "100", "--format-2", "nosuch", "-1", tucson, "-2", fh}).ExitCode, 1);
}
