// A library of chronologies, one per file, and a sample dated against all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;

namespace {

// Sites like the generated corpus: 10-40 random-walk series of 100-450 years.
void WriteGeneratedSite(const std::string& path, uint64_t seed) {
  // between returns a value from lo to hi inclusive, taken from the top 31 bits of a 64-bit state
  // stepped before each draw, so every site file is fully determined by its seed.
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  auto between = [&](int32_t lo, int32_t hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(hi - lo + 1));
  };
  TDataStack stack;
  // Each generated site holds 10 to 40 series.
  const int32_t series = between(10, 40);
  for (int32_t s = 0; s < series; ++s) {
    auto ds = MakeDataSet();
    // Key code "G", the seed mod 100 in two digits and the series number in three; seed 3, series
    // 7 gives "G03007".
    SetKeyCode(ds.get(), sformat("G%02d%03d", static_cast<int>(seed % 100), s));
    SetDataFormat(ds.get(), dstTree);
    const int32_t n = between(100, 450);
    int32_t x = between(100, 300);
    for (int32_t i = 0; i < n; ++i) {
      x += between(-40, 40);
      // Keeps the walk between 20 and 600 by mirroring at the edges: 15 becomes 25, and 610
      // becomes 590.
      x = x < 20 ? 40 - x : (x > 600 ? 1200 - x : x);
      ds->Data.push_back(test::Val(x));
    }
    // The first year lies between 1500 and 1990-n+20, so the last year, n-1 later, is at most
    // 2009.
    SetLengthAndDateBegin(ds->Header, n, between(1500, 1990 - n + 20));
    SetDated(ds->Header, true);
    stack.DataSets.Add(std::move(ds));
  }
  bool yes = true;
  ASSERT_GT(SaveGrouped(path, &stack, false, 2, yes), 0);
}

// The result lines of a report (those below a column header line).
std::vector<std::vector<std::string>> ResultLines(const std::string& report) {
  // A table starts after a line beginning with the column header text and ends at an empty line or
  // one starting with '-'; each row is split on whitespace.
  std::vector<std::vector<std::string>> rows;
  bool table = false;
  for (const std::string& line : split_text_lines(report, false)) {
    if (line.find("  Sample     Ref.") == 0) {
      table = true;
      continue;
    }
    if (line.empty() || line[0] == '-') {
      table = false;
      continue;
    }
    if (!table) continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Real sites among generated ones: each sample taken from a site ranks that site's
// chronology first, at the sample's own dates, by the Baillie-Pilcher t-value.
TEST(CrossDateLibrary, SampleRanksItsOwnSiteFirstAtItsDates) {
  test::TTempDir dir;
  std::vector<std::string> files;
  for (const char* site : {"ca533.rwl", "co021.rwl", "nm580e.rwl", "russ301.rwl", "real-world/ma025.rwl",
                           "real-world/cana540.rwl", "real-world/va20.rwl"})
    files.push_back(test::SharedData(std::string("tucson/") + site));
  // The 7 shared site files plus 8 generated ones give 15 files in the library.
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    files.push_back(dir.File(sformat("gen%05d.rwl", static_cast<int>(seed))));
    WriteGeneratedSite(files.back(), seed);
  }
  // chrono --each builds one chronology per input file into a single output file.
  std::vector<std::string> args{"chrono", "--each", "-o", dir.File("library.fh")};
  args.insert(args.end(), files.begin(), files.end());
  test::TRunResult built = test::RunVesk(args);
  ASSERT_EQ(built.ExitCode, 0) << built.Err;
  TDataStack library;
  // The library must hold one chronology per file, in input order, keyed by the file's stem.
  ASSERT_EQ(LoadFile(dir.File("library.fh"), &library, 1), static_cast<int32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(library.DataSets[i]->Keycode, std::filesystem::path(files[i]).stem().string());
    EXPECT_EQ(library.DataSets[i]->DataFormat, dstChrono);
  }

  struct Case {
    const char* File;
    const char* Site;
    size_t Series;
  } cases[] = {{"tucson/ca533.rwl", "ca533", 3}, {"tucson/co021.rwl", "co021", 10}, {"tucson/real-world/va20.rwl", "va20", 1}};
  for (const Case& c : cases) {
    TDataStack site;
    ASSERT_GT(LoadFile(test::SharedData(c.File), &site, 2), static_cast<int32_t>(c.Series));
    TDataStack one;
    // The sample is a copy of one series of the site, with its data copied as well, and is saved
    // alone.
    one.DataSets.Add(MakeDataSet(site.DataSets[c.Series]));
    one.DataSets[0]->Data = site.DataSets[c.Series]->Data;
    bool yes = true;
    ASSERT_EQ(SaveGrouped(dir.File("sample.fh"), &one, false, 1, yes), 1);
    const TDataSet& sample = *one.DataSets[0];
    std::vector<std::string> reports;
    for (const char* engine : {"fast", "reference"}) {
      test::TRunResult dated = test::RunVesk({"crossdate", "--engine", engine, "-s", dir.File("sample.fh"), "-r",
                                              dir.File("library.fh"), "--set", "Crossdate.ResultGrouping=2", "--set",
                                              "Crossdate.ResultSorting=4"});
      ASSERT_EQ(dated.ExitCode, 0) << dated.Err;
      const auto rows = ResultLines(dated.Out);
      ASSERT_EQ(rows.size(), 5u) << dated.Out;  // the five best of all references
      const std::vector<std::string>& best = rows[0];
      // A row has at least 18 fields; its last two are the begin and end years.
      ASSERT_GE(best.size(), 18u) << dated.Out;
      EXPECT_EQ(best[1], c.Site) << c.File << " " << engine;
      EXPECT_EQ(best[best.size() - 2], std::to_string(HeaderDateBegin(sample.Header))) << c.File;  // DateL
      EXPECT_EQ(best[best.size() - 1], std::to_string(HeaderDateEnd(sample.Header))) << c.File;    // DateR
      std::string report;
      // Lines containing "DATE:" are left out; every other line of the report must be the same for
      // both engines.
      for (const std::string& line : split_text_lines(dated.Out, false))
        if (line.find("DATE:") == std::string::npos) report += line + "\n";
      reports.push_back(report);
    }
    EXPECT_EQ(reports[0], reports[1]) << c.File;  // the engines agree on the whole report
  }
}

// Key codes cut to the output format's field, a warning where two files then share one, and
// the options --each does not take.
TEST(CrossDateLibrary, KeyCodesFollowTheOutputFormat) {
  test::TTempDir dir;
  const std::string bytes = test::ReadBytes(test::SharedData("tucson/ca533.rwl"));
  const std::string a = dir.Write("westslope1.rwl", bytes), b = dir.Write("westslope2.rwl", bytes);
  // Output type 3 writes a file the test reads as lib.crn, whose key codes keep 6 characters; both
  // input stems then become "westsl", which must be reported.
  test::TRunResult r = test::RunVesk({"chrono", "--each", "-t", "3", "-o", dir.File("lib"), a, b});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("key code westsl is already that of"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("keeps 6 characters"), std::string::npos) << r.Err;
  TDataStack read;
  ASSERT_GT(LoadFile(dir.File("lib.crn"), &read, 3), 0);
  EXPECT_EQ(read.DataSets[0]->Keycode, "westsl");

  // A missing input gives exit code 1 and is named, yet the library of the two other files is
  // still written, with key codes kept in full.
  r = test::RunVesk({"chrono", "--each", "-o", dir.File("lib.fh"), a, b, dir.File("missing.rwl")});
  EXPECT_EQ(r.ExitCode, 1);  // the missing file is named, the others make the library
  EXPECT_NE(r.Err.find("missing.rwl"), std::string::npos);
  TDataStack both;
  EXPECT_EQ(LoadFile(dir.File("lib.fh"), &both, 1), 2);
  EXPECT_EQ(both.DataSets[1]->Keycode, "westslope2");

  // Each of these invocations must end with exit code 1 and an error message.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"chrono", "--each", "-o", dir.File("x.fh"), "-c", a, b},
           {"chrono", "--each", "--key", "K", "-o", dir.File("x.fh"), a},
           {"chrono", "--each", "-o", dir.File("lib.fh"), a}}) {
    test::TRunResult bad = test::RunVesk(args);
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_FALSE(bad.Err.empty());
  }
}
