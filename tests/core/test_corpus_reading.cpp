// Reading many files: the year record's text fields and the streaming of vesk info / dump.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "model/VESKDataTypes.h"

using namespace vesk;

TEST(ValueText, EmptyByDefaultAndReadsLikeAString) {
  static_assert(sizeof(TDataValue) <= 56, "a plain year stays small");
  TDataValue v;
  EXPECT_TRUE(v.Flags.empty());
  EXPECT_EQ(v.Flags, "");
  v.Flags = "F";
  v.Flags += " X";
  v.Comment = std::string("cracked");
  EXPECT_EQ(v.Flags, "F X");
  EXPECT_EQ(";" + v.Comment, ";cracked");
  EXPECT_EQ(trim(v.Comment), "cracked");  // string_view parameters
  EXPECT_EQ(v.Comment.find("ack"), 2u);
  EXPECT_EQ(std::string(v.Comment.begin(), v.Comment.end()), "cracked");
  EXPECT_EQ(v.Comment[1], 'r');
  EXPECT_EQ(v.Comment.back(), 'd');
  std::ostringstream os;
  os << v.Flags;
  EXPECT_EQ(os.str(), "F X");
  TDataValue copy = v;  // a deep copy
  copy.Flags = "";
  EXPECT_TRUE(copy.Flags.empty());
  EXPECT_EQ(v.Flags, "F X");
  EXPECT_FALSE(copy == v);
  copy.Flags = "F X";
  EXPECT_TRUE(copy == v);
  TDataValue moved = std::move(copy);
  EXPECT_EQ(moved.Comment, "cracked");
}

// More files than are read ahead, one missing in the middle: the output keeps the order of
// the command line and the missing file is named.
TEST(CorpusReading, InfoAndDumpKeepTheCommandLineOrder) {
  test::TTempDir dir;
  std::vector<std::string> args{"info", "-f", "tucson"};
  std::string expectInfo;
  for (int i = 0; i < 14; ++i) {
    if (i == 6) args.push_back(dir.File("missing.rwl"));
    const std::string key = sformat("K%02d", 13 - i);  // not in any sorted order of the names
    args.push_back(dir.Write(sformat("f%02d.rwl", i),
                             sformat("%-8s1901   %3d   120   130\r\n%-8s1904   999\r\n", key.c_str(), 100 + i,
                                     key.c_str())));
  }
  test::TRunResult info = test::RunVesk(args);
  EXPECT_EQ(info.ExitCode, 1);
  const std::vector<std::string> lines = split_text_lines(info.Out, false);
  ASSERT_EQ(lines.size(), 14u) << info.Out;
  for (int i = 0; i < 14; ++i) EXPECT_EQ(lines[i].substr(0, 3), sformat("K%02d", 13 - i)) << i;
  EXPECT_NE(info.Err.find("missing.rwl: cannot read the file"), std::string::npos) << info.Err;

  args[0] = "dump";
  test::TRunResult dump = test::RunVesk(args);
  EXPECT_EQ(dump.ExitCode, 1);
  size_t at = 0;
  for (int i = 0; i < 14; ++i) {
    const size_t found = dump.Out.find(sformat("KeyCode=K%02d", 13 - i), at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  EXPECT_NE(dump.Out.find("100\n"), std::string::npos);
}
