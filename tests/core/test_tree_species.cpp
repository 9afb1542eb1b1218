/*
 * Checks the species table built from two optional code lists, the lookups and pick list that read
 * it, and the fixed timber-kind names. BuildSpeciesTable replaces the one table that SpeciesTable,
 * FindSpeciesByCode, FindSpeciesByName and SpeciesPickList all read, so each species test calls
 * Build first; otherwise it would see whatever the previous test left. Row 0 is always the "----"
 * placeholder with an empty name. The four-letter rows follow it, then the three-digit rows, so
 * with both lists index 603 holds the first three-digit code. Timber kinds do not depend on any
 * build.
 */
#include "model/VESKTreeSpecies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// Which code lists a build includes; kBoth sets both flags of BuildSpeciesTable.
enum Lists { kNone, kFourLetter, kThreeDigit, kBoth };

// The first flag takes the four-letter list and the second the three-digit list; kNone passes
// false for both, which leaves only the placeholder row.
void Build(Lists lists) {
  BuildSpeciesTable(lists == kFourLetter || lists == kBoth,
                    lists == kThreeDigit || lists == kBoth);
}

// Table index where the three-digit codes start when both lists are chosen.
constexpr int kThreeDigitStartInBoth = 603;

}  // namespace

TEST(TreeSpeciesTable, SizeFollowsChosenListsAndRebuildReplaces) {
  // Going from the largest table down shows that a rebuild drops old rows.
  const struct { Lists lists; std::size_t size; } cases[] = {
      {kBoth, 742}, {kFourLetter, 603}, {kThreeDigit, 140}, {kNone, 1},
  };
  // The sizes add up around the shared placeholder: 602 four-letter rows plus 139 three-digit rows
  // plus row 0 gives 742.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lists);
    Build(c.lists);
    ASSERT_EQ(SpeciesTable().size(), c.size);
    EXPECT_EQ(SpeciesTable()[0].ID, "----");
    EXPECT_EQ(SpeciesTable()[0].Name, "");
  }
}

TEST(TreeSpeciesTable, BothListsOffLeavesOnlyPlaceholderRow) {
  Build(kNone);
  EXPECT_EQ(SpeciesPickList(), std::vector<std::string>{"----  "});
  // With no lists, the prefix "-" still matches the placeholder's code "----", so 0 is a real hit;
  // -1 is what means no match.
  EXPECT_EQ(FindSpeciesByCode("-", false), 0);
  EXPECT_EQ(FindSpeciesByCode("PCAB", true), -1);
  EXPECT_EQ(FindSpeciesByCode("1", false), -1);
}

TEST(TreeSpeciesTable, FourLetterRowsInOrderWithDuplicatesKept) {
  Build(kFourLetter);
  const auto& t = SpeciesTable();
  const struct { int index; const char* id; const char* name; } rows[] = {
      {1, "ABAL", "Abies alba Mill."},    {2, "ABAM", "Abies amabilis"},
      {36, "ACCA", "Acacia catechu"},     {41, "ACCA", "Acer campestre L."},
      {207, "FASY", "Fagus sylvatica L."}, {269, "LADE", "Larix decidua"},
      {338, "PCGL", "Picea glauca"},      {339, "PCGL", "Picea glehnii"},
      {412, "PISY", "Pinus sylvestris"},  {501, "QUPE", "Quercus petraea"},
      {505, "QURO", "Quercus robur L."},  {602, "ZYDU", "Zygophyllum dumosum"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(t[r.index].ID, r.id);
    EXPECT_EQ(t[r.index].Name, r.name);
  }
  // From row 1 on, every ID is four upper-case letters, except "MIX" with three.
  for (std::size_t i = 1; i < t.size(); ++i) {
    SCOPED_TRACE(t[i].ID);
    EXPECT_TRUE(t[i].ID.size() == 4 || t[i].ID == "MIX");
    EXPECT_EQ(t[i].ID.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    EXPECT_FALSE(t[i].Name.empty());
  }
}

TEST(TreeSpeciesTable, ThreeDigitCodesRunInOrder) {
  Build(kThreeDigit);
  std::vector<std::string> expected{"----"};
  char code[8];
  for (int n = 0; n <= 199; ++n) {
    // Codes 094–097 and 142–198 do not exist, so 200 numbers minus 4 minus 57 leaves 139 rows
    // after the placeholder.
    if ((n > 93 && n < 98) || (n > 141 && n < 199)) continue;
    std::snprintf(code, sizeof code, "%03d", n);
    expected.push_back(code);
  }
  std::vector<std::string> ids;
  for (const auto& row : SpeciesTable()) ids.push_back(row.ID);
  EXPECT_EQ(ids, expected);

  const struct { const char* id; const char* name; } rows[] = {
      {"000", "Unknown"},           {"001", "Acer campestre"},
      {"002", "Acer monspessulanum"}, {"098", "Quercus petrea or robur"},
      {"099", "Other broadleaves"}, {"100", "Abies alba"},
      {"141", "Cedrus brevifolia"}, {"199", "Other conifers"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const int i = FindSpeciesByCode(r.id, true);
    ASSERT_GT(i, 0);
    EXPECT_EQ(SpeciesTable()[i].Name, r.name);
  }
}

TEST(TreeSpeciesLookup, FindByCode) {
  const struct { Lists lists; const char* text; bool exact; int expected; } cases[] = {
      {kThreeDigit, "1", false, 97},  // code 100, the first beginning with 1
      {kThreeDigit, "19", false, 139},
      {kThreeDigit, " 099\t", true, 96},
      {kThreeDigit, "10", true, -1},
      {kThreeDigit, "2", false, -1},
      {kFourLetter, "acca", true, 36},  // the first of the two ACCA rows
      {kFourLetter, "PCGL", true, 338},
      {kFourLetter, "ab", false, 1},
      {kFourLetter, "MIX", true, 596},
      {kFourLetter, "MI", false, 296},  // MICH comes before MIX
      {kFourLetter, "QUERCUS", false, -1},
      {kFourLetter, "", false, -1},
      {kFourLetter, " \t\r\n", false, -1},
      {kBoth, "acca", true, 36},
      {kBoth, "000", true, kThreeDigitStartInBoth},
      {kBoth, "1", false, kThreeDigitStartInBoth + 96},
  };
  // Code lookups trim blanks and ignore case, and a prefix search returns the first row whose code
  // starts with the text. With only three-digit codes, 000–093 sit at 1–94 and 098–099 at 95–96,
  // so "1" first meets code 100 at index 97.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' exact=" + (c.exact ? "1" : "0"));
    Build(c.lists);
    EXPECT_EQ(FindSpeciesByCode(c.text, c.exact), c.expected);
  }
}

TEST(TreeSpeciesLookup, FindByName) {
  const struct { Lists lists; const char* text; bool exact; int expected; } cases[] = {
      {kFourLetter, "acacia catechu", true, 36},
      {kFourLetter, "ACER CAMPESTRE", false, 41},
      {kFourLetter, "Acer campestre", true, -1},  // the row carries " L."
      {kFourLetter, "picea gl", false, 338},
      {kFourLetter, "  pinus SYLVESTRIS\n", true, 412},
      {kFourLetter, "", true, -1},  // must not hit the placeholder's empty name
      {kFourLetter, "", false, -1},
      {kFourLetter, "Pinus sylvestris L.", false, -1},
      {kBoth, "abies alba", false, 1},
      {kBoth, "abies alba", true, kThreeDigitStartInBoth + 96},
      {kThreeDigit, "Quercus petrea or robur", true, 95},
  };
  // Names also compare case-insensitively after trimming. With both lists, an exact "abies alba"
  // passes over "Abies alba Mill." at 1 and matches the three-digit row at 603 + 96 = 699, while a
  // prefix search stops at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' exact=" + (c.exact ? "1" : "0"));
    Build(c.lists);
    EXPECT_EQ(FindSpeciesByName(c.text, c.exact), c.expected);
  }
}

// Each entry is the code left-aligned in six columns followed by the name, so the placeholder gets
// two trailing blanks and "MIX" gets three.
TEST(TreeSpeciesPickList, CodesPaddedToSixColumns) {
  Build(kBoth);
  const auto list = SpeciesPickList();
  ASSERT_EQ(list.size(), SpeciesTable().size());
  EXPECT_EQ(list[0], "----  ");
  EXPECT_EQ(list[1], "ABAL  Abies alba Mill.");
  EXPECT_EQ(list[596], "MIX   Mixed species");
  EXPECT_EQ(list[kThreeDigitStartInBoth], "000   Unknown");
  EXPECT_EQ(list.back(), "199   Other conifers");
}

// The timber pick list pads the English name to sixteen columns before the German one, e.g.
// "Ceiling beam" (12 letters) plus 4 blanks.
TEST(TimberKinds, NamesAndPickList) {
  const auto list = TimberKindPickList();
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0], "--------------  ");
  EXPECT_EQ(list[1], "Ceiling beam    Deckenbalken");
  EXPECT_EQ(list[2], "Truss post      Hängesäule");
  EXPECT_EQ(list[11], "Suspender beam  Überzug");

  EXPECT_EQ(TimberKindName(0), "--------------");
  EXPECT_EQ(TimberKindName(5), "Post");
  EXPECT_EQ(TimberKindName(11), "Suspender beam");
  EXPECT_EQ(TimberKindGermanName(5), "Pfosten/Ständer");
  EXPECT_EQ(TimberKindGermanName(0), "");
  // Indices outside 0..11 give empty names in both languages.
  for (int outside : {-1, 12}) {
    EXPECT_EQ(TimberKindName(outside), "");
    EXPECT_EQ(TimberKindGermanName(outside), "");
  }
}

TEST(TimberKinds, Find) {
  const struct { const char* text; bool exact; int expected; } cases[] = {
      {"post", true, 5},
      {"s", false, 7},  // Sill comes before Stringer and Suspender beam
      {" SUSP\t", false, 11},
      {"Collar beam", true, 3},
      {"collar", true, -1},
      {"collar", false, 3},
      {"beam", false, -1},
      {"posts", false, -1},
  };
  // A prefix search returns the lowest matching index, so "s" yields Sill at 7, and text longer
  // than every name, such as "posts", finds nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' exact=" + (c.exact ? "1" : "0"));
    EXPECT_EQ(FindTimberKind(c.text, c.exact), c.expected);
  }
}
