/*
 * Runs the vesk command line's chrono command on a Tucson site file and checks the written
 * chronology. It also checks that an existing output is refused without --yes, that a failing job
 * leaves that file untouched, that -c adds members from an existing chronology, and that missing
 * arguments give errors. A second test passes a built chronology to math operation 702 and checks
 * the head and one row of its interval listing.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

TEST(ChronoCommand, BuildsWritesAndRefuses) {
  test::TTempDir dir;
  const std::string site = test::SharedData("tucson/ca533.rwl");
  // The output name has no extension, so the chronology is read back below as site.fh.
  auto r = test::RunVesk({"chrono", "-s", site, "--key", "CA533M", "-o", dir.File("site")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TDataStack read;
  ASSERT_EQ(LoadFile(dir.File("site.fh"), &read, 1), 1);
  const TDataSet& chrono = *read.DataSets[0];
  EXPECT_EQ(chrono.Keycode, "CA533M");
  EXPECT_EQ(chrono.DataFormat, dstChrono);
  EXPECT_EQ(GetHeaderValue(chrono.Header, "ChronoMemberCount"), "34");

  // An existing output needs --yes; settings reach the job (this site has no common core).
  r = test::RunVesk({"chrono", "-s", site, "-o", dir.File("site.fh")});
  // Without --yes this run must stop, because site.fh already exists from the first run.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("exists"), std::string::npos);
  r = test::RunVesk({"chrono", "-s", site, "-o", dir.File("site.fh"), "--set", "Chrono.OverlapMode=1", "--yes"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("Datasets contain no overlapping core."), std::string::npos);
  TDataStack kept;
  ASSERT_EQ(LoadFile(dir.File("site.fh"), &kept, 1), 1);  // the failed run left the file alone
  // The same data length as the first run's chronology shows that the content was kept.
  EXPECT_EQ(kept.DataSets[0]->Data.size(), chrono.Data.size());

  // Implementing a sample into the chronology adds it to the members.
  r = test::RunVesk({"chrono", "-s", site, "-c", dir.File("site.fh"), "-o", dir.File("more.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TDataStack more;
  ASSERT_EQ(LoadFile(dir.File("more.fh"), &more, 1), 1);
  // The site's 34 series plus the 34 members already in the chronology given with -c give 68.
  EXPECT_EQ(GetHeaderValue(more.DataSets[0]->Header, "ChronoMemberCount"), "68");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"chrono", "-o", dir.File("x.fh")}, {"chrono", "-s", site}, {"chrono", "-s", dir.File("none.fh"), "-o", dir.File("y")}}) {
    auto bad = test::RunVesk(args);
    EXPECT_EQ(bad.ExitCode, 1) << args.back();
    EXPECT_FALSE(bad.Err.empty());
  }
}

TEST(ChronoCommand, SegmentCheckListsItsIntervals) {
  test::TTempDir dir;
  const std::string site = test::SharedData("tucson/ca533.rwl");
  ASSERT_EQ(test::RunVesk({"chrono", "-s", site, "-o", dir.File("c.fh")}).ExitCode, 0);
  auto r = test::RunVesk({"math", "702", "-1", site, "-2", dir.File("c.fh")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // rfind at position 0 checks that the output starts with exactly this header line.
  EXPECT_EQ(r.Out.rfind("  Sample     Ref.      Interval     Shift   OVL  %CC  DateL  DateR \n", 0), 0u);
  EXPECT_NE(r.Out.find("CAM011   CAM011    [  1525,  1574]      0"), std::string::npos);
}
