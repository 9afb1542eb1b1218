/*
 * Tests the rules of the header helpers, which treat a header as a list of "Name=value" lines.
 * Lookup is case-insensitive and the first match wins. Changing a value edits it in place, appends
 * it or, when the value is empty, deletes it. Length, DateBegin and DateEnd are kept consistent,
 * with DateEnd winning over DateBegin. Around these sit the dating-state words, the data format
 * words, the key code and unit on a data set, numbered entries, key groups and the one-line
 * summary.
 */
#include <gtest/gtest.h>

#include "model/VESKHeaderKeys.h"

using namespace vesk;

TEST(Header, LookupAndChangeRules) {
  // The header mixes cases, has a name with a leading space, a bare flag line, and a value that
  // holds '=' and a trailing space.
  THeader h{"KeyCode=A1", "length=12", " Length=99", "Flag", "Note=a=b "};
  EXPECT_EQ(GetHeaderValue(h, "LENGTH"), "12");       // case-insensitive, first match
  EXPECT_EQ(GetHeaderValue(h, "Note"), "a=b ");        // value after the first '=', untrimmed
  EXPECT_EQ(GetHeaderValue(h, "Flag"), "");
  EXPECT_TRUE(HeaderHasKey(h, "flag"));                 // a line without '=' is its own name
  // HeaderLength reads the first matching line, "length=12", not the later " Length=99".
  EXPECT_EQ(HeaderLength(h), 12);                       // " Length" does not match

  SetHeaderValue(h, "LENGTH", "13");                    // replaced in place, name kept
  EXPECT_EQ(h[1], "length=13");
  SetHeaderValue(h, "Species", "QUSP");                 // appended at the end
  EXPECT_EQ(h.back(), "Species=QUSP");
  // Deleting the KeyCode line makes "length=13" the first line.
  SetHeaderValue(h, "keycode", "");                     // empty value deletes
  EXPECT_EQ(h.front(), "length=13");
  SetHeaderValue(h, "Absent", "");
  // Five lines: the starting five, plus Species, less KeyCode. Clearing a key that is absent
  // changes nothing.
  EXPECT_EQ(h.size(), 5u);
  // A bare flag line takes a value like any other key.
  SetHeaderValue(h, "Flag", "on");
  EXPECT_EQ(GetHeaderValue(h, "Flag"), "on");
  EXPECT_EQ(GetHeaderInt(h, "Note"), 0);                // not a number reads as 0
}

// The builder readers use for long headers follows SetHeaderValue's rules to the letter: the
// same random run of changes on the same start gives the same lines.
TEST(Header, BuilderMatchesSetHeaderValue) {
  // The start has three lines that differ only by case or a leading space, so Set's choice of line
  // is tested on duplicates.
  const THeader start{"KeyCode=A1", "length=12", " Length=99", "Flag", "Note=a=b ", "LENGTH=7"};
  // Odd keys are included on purpose: one holding '=', one with a leading space, and an empty one.
  const char* const keys[] = {"Length", "LENGTH", "Flag", "flag", "Note", "New", "new", "x=y", " Length", "KeyCode", ""};
  const char* const values[] = {"", "1", "two", "a=b", " spaced "};
  uint32_t seed = 7;
  // A fixed linear congruential sequence from seed 7 makes every run repeat exactly. The upper
  // bits are used because the low bits of such a generator cycle quickly.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int run = 0; run < 50; ++run) {
    THeader expected = start;
    THeaderBuilder builder(start);
    for (int step = 0; step < 40; ++step) {
      const std::string key = keys[next(std::size(keys))], value = values[next(std::size(values))];
      // About one step in eight appends a raw ':' line that Set never writes, so the builder must
      // also handle lines it did not create.
      if (next(8) == 0) {
        expected.push_back(key + ":" + value);
        builder.Append(key + ":" + value);
      } else {
        SetHeaderValue(expected, key, value);
        builder.Set(key, value);
      }
      // Checked after every step, so the first step where the two diverge is reported.
      ASSERT_EQ(builder.Lines(), expected) << "run " << run << " step " << step << ": " << key << " = " << value;
    }
    // Take hands the lines over and leaves the builder empty, so each run starts a new builder.
    EXPECT_EQ(builder.Take(), expected);
    EXPECT_TRUE(builder.Lines().empty());
  }
}

TEST(Header, DatesFollowTheLengthRule) {
  struct Case {
    THeader header;
    int begin, end;
  } cases[] = {
      {{"Length=10", "DateEnd=1990"}, 1981, 1990},
      {{"Length=10"}, -9, 0},
      {{"Length=0", "DateBegin=1950"}, 1950, 1950},
      {{"Length=1", "DateBegin=1950"}, 1950, 1950},
      {{"Length=5", "DateBegin=1800", "DateEnd=2000"}, 1996, 2000},  // DateEnd wins
      {{"Length=3", "DateBegin=-2"}, -2, 0},                        // no year-zero gap
  };
  for (const auto& c : cases) {
    int32_t len = 0, b = 0, e = 0;
    HeaderSpan(c.header, len, b, e);
    EXPECT_EQ(b, c.begin) << c.header[0];
    EXPECT_EQ(e, c.end) << c.header[0];
  }
}

TEST(Header, DateSetters) {
  THeader h{"DateBegin=1800"};
  SetHeaderLength(h, 5);
  // Missing lines are appended: Length, then DateEnd = 1800 + 5 - 1 = 1804.
  EXPECT_EQ(h, (THeader{"DateBegin=1800", "Length=5", "DateEnd=1804"}));
  // With DateEnd present, DateBegin moves instead: 1804 - 7 + 1 = 1798.
  SetHeaderLength(h, 7);  // DateEnd present: DateBegin follows
  EXPECT_EQ(GetHeaderValue(h, "DateBegin"), "1798");
  THeader none;
  SetHeaderLength(none, 4);
  // With no dates the series is placed to end at year 0, running -3..0.
  EXPECT_EQ(none, (THeader{"Length=4", "DateBegin=-3", "DateEnd=0"}));
  SetDateBegin(none, 2000);
  EXPECT_EQ(HeaderDateEnd(none), 2003);
  SetDateEnd(none, 10);
  EXPECT_EQ(HeaderDateBegin(none), 7);
  SetLengthAndDateBegin(none, 1, 1500);
  EXPECT_EQ(HeaderDateEnd(none), 1500);
  // DateBegin follows the new end: 1500 - 100 + 1 = 1401.
  SetLengthAndDateEnd(none, 100, 1500);
  EXPECT_EQ(GetHeaderValue(none, "DateBegin"), "1401");
}

TEST(Header, DatingState) {
  struct Case {
    const char* value;
    bool dated;
    const char* state;
  } cases[] = {
      {" Yes ", true, "Dated"},      {"1", true, "Dated"},           {"TRUE", true, "Dated"},
      {"dated", true, "Dated"},      {"Relative", false, "RelDated"}, {"rel dated", false, "RelDated"},
      {"ChronDated", false, "ChronDated"}, {"no", false, "Undated"}, {"", false, "Undated"},
  };
  for (const auto& c : cases) {
    THeader h{std::string("Dated=") + c.value};
    EXPECT_EQ(IsDated(h), c.dated) << c.value;
    EXPECT_EQ(DatedState(h), c.state) << c.value;
  }
  THeader h;
  // SetDated writes the words "Dated" or "Undated", which DatedState reads back.
  SetDated(h, true);
  EXPECT_EQ(h, THeader{"Dated=Dated"});
  SetDated(h, false);
  EXPECT_EQ(h, THeader{"Dated=Undated"});
}

TEST(Header, DataFormatWordsAndKeyCode) {
  EXPECT_EQ(ParseDataFormat(" chrono "), dstChrono);
  EXPECT_EQ(ParseDataFormat("HalfChrono"), dstHalfChrono);
  // "Table" is written by SetHeaderDataFormat but parses as unknown, so a Table header reads back
  // as dstUnknown.
  EXPECT_EQ(ParseDataFormat("Table"), dstUnknown);
  THeader h;
  SetHeaderDataFormat(h, dstTable);
  EXPECT_EQ(h, THeader{"DataFormat=Table"});
  EXPECT_EQ(HeaderDataFormat(h), dstUnknown);
  EXPECT_EQ(DataFormatName(dstHalfChrono), "Half chrono");
  // A number outside the known formats has no name.
  EXPECT_EQ(DataFormatName(17), "");

  TDataSet ds;
  SetKeyCode(&ds, "K1");
  EXPECT_EQ(ds.Keycode, "K1");
  EXPECT_EQ(GetKeyCode(&ds), "K1");
  SetKeyCode(&ds, "");
  EXPECT_FALSE(HeaderHasKey(ds.Header, "KeyCode"));
  // A header with two KeyCode lines (a damaged file's) keeps none when the code is emptied,
  // so the set's key code and its header agree.
  ds.Header = {"KeyCode=A", "Site=S", "keycode=B=", "KeyCode"};
  SetKeyCode(&ds, "");
  EXPECT_EQ(ds.Header, THeader{"Site=S"});
  EXPECT_EQ(GetKeyCode(&ds), ds.Keycode);
  // With no Unit line the unit reads as 1/100 mm.
  EXPECT_EQ(GetUnit(&ds), "1/100 mm");
  SetUnit(&ds, "1/1000 mm");
  EXPECT_EQ(GetUnit(&ds), "1/1000 mm");
  // A null data set is ignored when setting and reads as an empty key code.
  SetKeyCode(nullptr, "x");
  EXPECT_EQ(GetKeyCode(nullptr), "");
}

TEST(Header, WoodPartsAndPith) {
  // DataType is compared after trimming, so " earlywood " counts as earlywood.
  THeader h{"DataType= earlywood ", "SeriesStart=Latewood", "SeriesEnd=Earlywood", "Pith=p",
            "MissingRingsBefore=4"};
  EXPECT_TRUE(IsEarlywood(h));
  EXPECT_FALSE(IsLatewood(h));
  EXPECT_TRUE(StartsWithLatewood(h));
  EXPECT_TRUE(EndsWithEarlywood(h));
  int32_t missing = 0;
  // HeaderPith also reports the count from MissingRingsBefore.
  EXPECT_TRUE(HeaderPith(h, missing));
  EXPECT_EQ(missing, 4);
}

TEST(Header, NumberedEntriesStopAtGapOrCount) {
  THeader h{"Comment1=a", "Comment2=b", "Comment3=c", "CommentCount=2", "MathComment1=x",
            "MathComment3=z"};
  // Entries stop at CommentCount (2) even though Comment3 exists, and MathComment stops at the gap
  // before 3.
  EXPECT_EQ(GetNumberedEntries(h, "Comment", "CommentCount"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GetNumberedEntries(h, "MathComment", "MathCommentCount"), std::vector<std::string>{"x"});
}

TEST(Header, KeyGroups) {
  // The catalogue holds 141 known keys.
  EXPECT_EQ(HeaderKeyCatalogue().size(), 141u);
  struct Case {
    const char* key;
    const char* group;
  } cases[] = {
      {"Comment3", "VESK-Win"},   {"TotalMean", "Catras file"}, {"Comments", "Unknown"},
      {" MATHCOMMENT2", "VESK-Win"}, {"Eigenvalue", "VESK-DOS"}, {"MeanSensitivity", "Tucson file"},
      {"Radius", "INRA"},         {"FilmNo", "Birmensdorf file"}, {"Group", "Sheffield file"},
      {"ImageFile", "VESK-Win"},  {"Nonsense", "Unknown"},      {"", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyGroup(c.key), c.group) << c.key;
}

TEST(Header, OneLineHeaderColumns) {
  THeader h{"KeyCode=AB12", "Location=Hill", "Species=QUSP", "Pith=P", "SapWoodRings=12",
            "WaldKante=WKE", "Length=100", "DateEnd=1990"};
  // The columns are fixed width. The first year, 1891 = 1990 - 100 + 1, is derived from Length and
  // DateEnd.
  EXPECT_EQ(OneLineHeader(h), "AB12     Hill            QUSP P  12 WKE  100  1891  1990 ");
  THeader longKey{"KeyCode=VERYLONGKEY1"};
  // A key longer than its column widens the line rather than being shortened.
  EXPECT_EQ(OneLineHeader(longKey).rfind("VERYLONGKEY1 ", 0), 0u);  // never cut
  // Each part is trimmed, and an empty part adds no separator.
  EXPECT_EQ(JoinTrimmed(" a", ""), "a");
  EXPECT_EQ(JoinTrimmed("x", "y "), "x y");
}
