/*
 * Reads, saves and loads header patterns, the header lines of a Heidelberg-style file found
 * between a header marker and a data marker. HeaderPatternFromLines finds the markers and keeps
 * the trimmed, non-empty lines between them. SaveHeaderPatternFile writes a "HEADER:" line and the
 * pattern with CR LF endings, and LoadHeaderPatternFile reads such a file back through the same
 * extraction.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/TextFile.h"
#include "settings/HeaderPattern.h"

namespace vesk {
namespace {

TEST(HeaderPattern, LinesBetweenTheMarkers) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines file;
    Lines pattern;
  };
  const Case cases[] = {
      {{"HEADER:", "KeyCode=", " Species=QUSP ", "", "DATA:Tree", "1 2 3"}, {"KeyCode=", "Species=QUSP"}},
      {{"junk", "[Header]", "Unit=1/100 mm", "[Data]", "Later=1"}, {"Unit=1/100 mm"}},
      {{"  header:  ", "Location=Here"}, {"Location=Here"}},  // no data marker: to the end
      {{"KeyCode=A", "DATA:Tree"}, {}},                      // no header marker
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderPatternFromLines(c.file), c.pattern);
}

TEST(HeaderPattern, SaveThenLoad) {
  test::TTempDir dir;
  std::string file = dir.File("pattern.fh");
  std::vector<std::string> pattern = {"KeyCode=", "Location=Göttingen"};
  ASSERT_TRUE(SaveHeaderPatternFile(file, pattern));
  // The file is written in a single-byte encoding, so "ö" becomes one byte.
  EXPECT_EQ(*read_file_bytes(file), "HEADER:\r\nKeyCode=\r\nLocation=G\xF6ttingen\r\n");
  std::vector<std::string> loaded = {"old"};
  ASSERT_TRUE(LoadHeaderPatternFile(file, loaded));
  EXPECT_EQ(loaded, pattern);

  // A failed load leaves the caller's vector as it was.
  EXPECT_FALSE(LoadHeaderPatternFile(dir.File("missing.fh"), loaded));
  EXPECT_EQ(loaded, pattern);
  EXPECT_FALSE(SaveHeaderPatternFile(dir.File("no/such/folder/p.fh"), pattern));
}

}  // namespace
}  // namespace vesk
