/*
 * Runs the vesk command line to check several behaviours. --help and --version print text and exit
 * 0, while unknown commands or options and an empty command line exit 1 with a matching message.
 * The keys command prints each named key with a second column, Unknown for an unrecognised key,
 * and lists every key when none is named.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

using vesk::test::RunVesk;

TEST(CommandLine, HelpVersionAndErrors) {
  auto help = RunVesk({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("Usage: vesk <command>"), std::string::npos);

  auto version = RunVesk({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("vesk ", 0), 0u);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--frob"}, "unknown option --frob"},
      {{"keys", "--frob"}, "unknown option --frob"},
      {{}, ""},
  };
  // An empty message matches any stderr text, so the empty-argument case checks only the exit
  // code.
  for (const auto& c : bad) {
    auto r = RunVesk(c.args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
}

TEST(CommandLine, KeysCommand) {
  auto r = RunVesk({"keys", "Comment12", "Foo"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "Comment12\tVESK-Win\nFoo\tUnknown\n");
  auto all = RunVesk({"keys"});
  EXPECT_EQ(std::count(all.Out.begin(), all.Out.end(), '\n'), 141);
  auto h = RunVesk({"keys", "--help"});
  EXPECT_EQ(h.ExitCode, 0);
  EXPECT_NE(h.Out.find("Usage: vesk keys"), std::string::npos);
}
