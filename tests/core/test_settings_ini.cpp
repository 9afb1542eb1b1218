/*
 * Unit tests for the INI layer: TIniText line editing with case-insensitive lookup, typed reads
 * with fallbacks in TIniFile and TEscapedIniFile, and float text that follows the global locale
 * format. They also cover value escaping, change tracking with Backup and RevertChanges, the
 * ANSI-to-UTF-8 switch, stream-backed instances and registered resources. LocaleGuard restores the
 * locale format, which several tests change.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "settings/EscapedIniFile.h"
#include "settings/IniFile.h"
#include "settings/LocaleFormat.h"

using namespace vesk;

namespace {

using Lines = std::vector<std::string>;

// Restores the C locale format after a test changed it.
struct LocaleGuard {
  // The format is captured when the guard is built; the destructor puts it back even when a failed
  // ASSERT leaves the test early.
  TLocaleFormat saved = LocaleFormat();
  ~LocaleGuard() { SetLocaleFormat(saved); }
};

}  // namespace

// Lookups ignore the case of both the section and the key. Writes go to an existing key in place,
// to the end of an existing section, or to a new section appended at the end of the text.
TEST(IniText, SectionsAndKeysMatchWithoutCaseAndWritesGoWhereTheyBelong) {
  TIniText ini({"; leading comment", "[One]", "Alpha=1", "beta = two = 2", "", "[Two]", "x=y"});
  std::string v;
  ASSERT_TRUE(ini.Find("one", "ALPHA", v));
  EXPECT_EQ(v, "1");
  ASSERT_TRUE(ini.Find("ONE", "Beta", v));
  EXPECT_EQ(v, " two = 2");  // key up to the first '=', value everything after it
  EXPECT_FALSE(ini.Find("One", "x", v));
  EXPECT_FALSE(ini.Find("Three", "x", v));

  ini.Write("one", "ALPHA", "10");  // in place, keeps the stored key name
  ini.Write("One", "Gamma", "3");   // end of its section, before the separating blank line
  ini.Write("New", "k", "v");       // new section at the end
  EXPECT_EQ(ini.Lines(), (Lines{"; leading comment", "[One]", "ALPHA=10", "beta = two = 2", "Gamma=3", "",
                                "[Two]", "x=y", "[New]", "k=v"}));
  // KeyLines rebuilds each entry as key, '=', value: the key loses its trailing space ("beta "
  // becomes "beta"), while the value keeps its leading space.
  EXPECT_EQ(ini.KeyLines("one"), (Lines{"ALPHA=10", "beta= two = 2", "Gamma=3"}));

  // Erasing [Two] removes its header and its keys; the blank line before it stays, because it
  // belongs to the end of [One].
  ini.EraseSection("two");
  EXPECT_TRUE(ini.DeleteKey("ONE", "beta"));
  EXPECT_EQ(ini.Lines(), (Lines{"; leading comment", "[One]", "ALPHA=10", "Gamma=3", "", "[New]", "k=v"}));
  // Sections are listed in file order, with the names spelled as stored.
  EXPECT_EQ(ini.Sections(), (Lines{"One", "New"}));
}

TEST(IniFile, TypedValuesFallBackToTheDefault) {
  LocaleGuard guard;
  auto ini = TEscapedIniFile::CreateFromStringList(
      {"[S]", "dec=-42", "hex1=0x1F", "hex2=$ff", "junk=12a", "big=99999999999", "f=2.5", "bad=2,5",
       "i2=2", "i0=0", "d=2024-02-29", "t=13:05:09", "dt=1999-12-31 23:59:58", "baddate=2023-02-29"});
  struct IntCase {
    const char* key;
    int32_t expected;
  } ints[] = {{"dec", -42}, {"hex1", 31}, {"hex2", 255}, {"junk", 7}, {"big", 7}, {"missing", 7}};
  // Decimal values and both hex forms (0x1F is 31, $ff is 255) are read. Trailing junk ("12a"), a
  // value beyond 32 bits (99999999999) and a missing key all give the default 7.
  for (const auto& c : ints) EXPECT_EQ(ini->ReadInteger("S", c.key, 7), c.expected) << c.key;

  // ReadFloat accepts only the current locale's decimal separator. With the default point, "2,5"
  // fails; after switching to a comma the roles swap.
  EXPECT_EQ(ini->ReadFloat("S", "f", 0), 2.5);
  EXPECT_EQ(ini->ReadFloat("S", "bad", -1), -1);
  SetLocaleFormat({',', '-', ':'});
  EXPECT_EQ(ini->ReadFloat("S", "bad", -1), 2.5);
  EXPECT_EQ(ini->ReadFloat("S", "f", -1), -1);  // a point is not the locale's separator now
  SetLocaleFormat({});

  // Dates are read as yyyy-mm-dd and checked for validity: 2024 is a leap year, but 2023-02-29
  // does not exist, so the default -5 comes back.
  EXPECT_EQ(ini->ReadDate("S", "d", 0), EncodeDateTime(2024, 2, 29));
  EXPECT_EQ(ini->ReadDate("S", "baddate", -5), -5);
  // A time reads as a fraction of a day: 13:05:09 is 47109 s, and 47109 / 86400 ≈ 0.5452.
  EXPECT_DOUBLE_EQ(ini->ReadTime("S", "t", 0), (13 * 3600 + 5 * 60 + 9) / 86400.0);
  EXPECT_DOUBLE_EQ(ini->ReadDateTime("S", "dt", 0), EncodeDateTime(1999, 12, 31, 23, 59, 58));
  // A one-second time of day must survive WriteDateTime, the text "yyyy-mm-dd hh:mm:ss", and
  // ReadDateTime unchanged.
  TDateTime when = EncodeDateTime(1899, 12, 30, 0, 0, 1);
  ini->WriteDateTime("S", "w", when);
  EXPECT_EQ(ini->ReadString("S", "w", ""), "1899-12-30 00:00:01");
  EXPECT_DOUBLE_EQ(ini->ReadDateTime("S", "w", 0), when);
}

TEST(IniFile, PlainBoolReadsAnyNonZeroIntegerAsTrue) {
  test::TTempDir dir;
  TIniFile ini(dir.Write("a.ini", "[S]\r\ntwo=2\r\nzero=0\r\nword=true\r\n"));
  // The plain TIniFile reads a bool as an integer, where any non-zero value is true; a word such
  // as "true" is not a number, so the default is returned whatever it is.
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "word", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("S", "word", false));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));
}

// For both separators, every value must format without the other separator and parse back to the
// same double; 0.1 + 0.2 checks that the written text is exact enough for that.
TEST(LocaleFloat, WritingAndReadingAgreeForBothSeparators) {
  LocaleGuard guard;
  const double values[] = {0, 3, -3, 0.6, 1.5, 75, 1e-7, 123456789.125, 0.1 + 0.2};
  for (char sep : {'.', ','}) {
    SetLocaleFormat({sep, '-', ':'});
    for (double v : values) {
      std::string text = FormatLocaleFloat(v);
      EXPECT_EQ(text.find(sep == '.' ? ',' : '.'), std::string::npos) << text;
      auto back = ParseLocaleFloat(text);
      ASSERT_TRUE(back) << text;
      EXPECT_DOUBLE_EQ(*back, v) << text;
    }
  }
  SetLocaleFormat({});
  // With the default format the text is the short form, "0.6" and "3", not padded or
  // full-precision digits.
  EXPECT_EQ(FormatLocaleFloat(0.6), "0.6");
  EXPECT_EQ(FormatLocaleFloat(3), "3");
  // Parsing rejects "inf" and numbers followed by other characters.
  EXPECT_FALSE(ParseLocaleFloat("inf"));
  EXPECT_FALSE(ParseLocaleFloat("1.5x"));
}

TEST(EscapedIniFile, ValuesAreEscapedOnWriteAndUnescapedOnRead) {
  auto ini = TEscapedIniFile::CreateFromStringList({});
  // On write '#' becomes \c and a line break becomes \n; on read \n comes back as CRLF, so
  // "a#b\nc" returns as "a#b\r\nc".
  ini->WriteString("S", "k", "a#b\nc");
  EXPECT_EQ(ini->GetStrings(), (Lines{"[S]", "k=a\\cb\\nc"}));
  EXPECT_EQ(ini->ReadString("S", "k", ""), "a#b\r\nc");

  struct Case {
    const char* value;
    const char* stored;
  } writes[] = {{"a\tb", "a\\tb"}, {"a\r\nb", "a\\nb"}, {"a\rb", "a\\nb"}, {"a\n\nb", "a\\n\\nb"},
                {"C:\\temp", "C:\\\\temp"}, {"##", "\\c\\c"}};
  // CRLF, a lone CR and a lone LF are all stored as \n, and a backslash is doubled.
  for (const auto& c : writes) EXPECT_EQ(EscapeIniValue(c.value), c.stored) << c.value;

  struct Back {
    const char* stored;
    const char* value;
  } reads[] = {{"\\s", " "},          {"C:\\temp", "C:\temp"}, {"C:\\\\temp", "C:\\temp"},
               {"a\\xb", "a\\b"},      {"end\\", "end\\"},      {"\\c\\t\\n", "#\t\r\n"}};
  // On read \s gives a space and \t a tab, which is why "C:\temp" stored undoubled comes back with
  // a tab. An unknown escape such as \x leaves only the backslash, and a lone trailing backslash
  // is kept.
  for (const auto& c : reads) EXPECT_EQ(UnescapeIniValue(c.stored), c.value) << c.stored;
}

// TEscapedIniFile's ReadBool accepts true and false in any of the cases shown, plus integers,
// where non-zero is true. A word it does not know ("yes") or an empty value gives the default, but
// a missing key is false even when the default is true.
TEST(EscapedIniFile, ReadBoolUnderstandsWordsAndNumbersAndMissingKeysAreFalse) {
  auto ini = TEscapedIniFile::CreateFromStringList(
      {"[S]", "a=TRUE", "b=True", "c=true", "d=FALSE", "e=yes", "f=2", "g=0", "h="});
  struct Case {
    const char* key;
    bool withFalseDefault, withTrueDefault;
  } cases[] = {{"a", true, true},  {"b", true, true},   {"c", true, true},   {"d", false, false},
               {"e", false, true}, {"f", true, true},   {"g", false, false}, {"h", false, true},
               {"missing", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ini->ReadBool("S", c.key, false), c.withFalseDefault) << c.key;
    EXPECT_EQ(ini->ReadBool("S", c.key, true), c.withTrueDefault) << c.key;
  }
}

// Backup holds the lines as they were at opening, or at the last UpdateFile. RevertChanges
// restores them and clears Changed, so reverting after a save returns to the saved text, not to
// the original.
TEST(EscapedIniFile, RevertChangesReturnsToTheStateAtOpeningOrLastSave) {
  test::TTempDir dir;
  std::string path = dir.Write("lang.ini", "[S]\r\nk=original\r\n");
  TEscapedIniFile ini(path);
  EXPECT_FALSE(ini.Changed());
  ini.WriteString("S", "k", "first");
  ini.WriteString("S", "new", "second");
  ini.EraseSection("S");
  EXPECT_TRUE(ini.Changed());
  EXPECT_EQ(ini.Backup(), (Lines{"[S]", "k=original"}));
  ini.RevertChanges();
  EXPECT_FALSE(ini.Changed());
  EXPECT_EQ(ini.GetStrings(), (Lines{"[S]", "k=original"}));

  ini.WriteString("S", "k", "saved");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(ini.Changed());
  ini.DeleteKey("S", "k");
  ini.RevertChanges();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "saved");
  // Files are written with CRLF line ends.
  EXPECT_EQ(test::ReadBytes(path), "[S]\r\nk=saved\r\n");
}

TEST(EscapedIniFile, AnsiFileSwitchesToUtf8AtTheFirstNonAsciiValue) {
  test::TTempDir dir;
  std::string path = dir.Write("lang.ini", "[S]\r\nk=\xE4\r\n");  // ä in the 8-bit code page
  {
    // The 8-bit value is decoded to UTF-8 when read. AutoUnicodeConvertMode names the encoding the
    // file will switch to.
    TEscapedIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "\u00E4");
    EXPECT_EQ(ini.Encoding(), TTextEncoding::ANSI);
    EXPECT_EQ(ini.AutoUnicodeConvertMode(), TTextEncoding::UTF8);
    ini.WriteString("S", "plain", "abc");
    EXPECT_EQ(ini.Encoding(), TTextEncoding::ANSI);
    // Writing an ASCII value kept the file ANSI; the first value that needs more than ASCII
    // switches it to UTF-8, and deleting that value does not switch it back.
    ini.WriteString("S", "umlaut", "M\u00E4rz");
    EXPECT_EQ(ini.Encoding(), TTextEncoding::UTF8);
    ini.DeleteKey("S", "umlaut");
    EXPECT_EQ(ini.Encoding(), TTextEncoding::UTF8);  // for good
  }  // saved on release
  // The file saved on release starts with the UTF-8 byte order mark, and the earlier ä is
  // re-encoded as UTF-8 too.
  EXPECT_EQ(test::ReadBytes(path), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\nplain=abc\r\n");
  TEscapedIniFile again(path);
  EXPECT_EQ(again.Encoding(), TTextEncoding::UTF8);
  EXPECT_EQ(again.ReadString("S", "k", ""), "\u00E4");

  // Opened with a Unicode encoding there is nothing to switch.
  TEscapedIniFile utf16(dir.File("u16.ini"), TTextEncoding::UTF16LE);
  // A file opened as UTF-16LE has nothing to switch to. A character beyond the 16-bit range must
  // survive the save, and the encoding is detected again on reopening.
  EXPECT_EQ(utf16.AutoUnicodeConvertMode(), TTextEncoding::None);
  utf16.WriteString("S", "k", "\u00E4\U0001F332");
  ASSERT_TRUE(utf16.UpdateFile());
  TEscapedIniFile back(dir.File("u16.ini"));
  EXPECT_EQ(back.Encoding(), TTextEncoding::UTF16LE);
  EXPECT_EQ(back.ReadString("S", "k", ""), "\u00E4\U0001F332");
}

// The stream's LF lines are read, and \c is unescaped to '#'.
TEST(EscapedIniFile, StreamInstancesCannotBeSavedToAFile) {
  std::istringstream in("[S]\nk=a\\cb\n");
  auto ini = TEscapedIniFile::CreateFromStream(in);
  EXPECT_TRUE(ini->IsOpenedFromStream());
  EXPECT_EQ(ini->ReadString("S", "k", ""), "a#b");
  ini->WriteString("S", "k", "changed");
  // A stream-backed instance refuses UpdateFile, sets Error, and stays Changed. WriteToStream is
  // the way out, and it writes CRLF although the input used LF.
  EXPECT_FALSE(ini->UpdateFile());
  EXPECT_EQ(ini->Error(),
            "File was not opened from an file and cannot be saved. Please use WriteToStream() instead.");
  EXPECT_TRUE(ini->Changed());
  std::ostringstream out;
  ini->WriteToStream(out);
  EXPECT_EQ(out.str(), "[S]\r\nk=changed\r\n");
}

// A missing file opens empty, and the instance writes it on release when it has changed. An
// instance released without changes leaves the bytes exactly as they were.
TEST(EscapedIniFile, ReleasingSavesFileInstancesAndAMissingFileIsEmpty) {
  test::TTempDir dir;
  std::string path = dir.File("new.ini");
  {
    TEscapedIniFile ini(path);
    EXPECT_TRUE(ini.GetStrings().empty());
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    ini.WriteString("S", "k", "v");
  }
  EXPECT_EQ(test::ReadBytes(path), "[S]\r\nk=v\r\n");
  {
    TEscapedIniFile unchanged(path);
  }
  EXPECT_EQ(test::ReadBytes(path), "[S]\r\nk=v\r\n");
}

TEST(ResourceIniFile, ReadsARegisteredResource) {
  // The registration is static, so it stays for the whole run. The resource is found by type and
  // name without regard to case, its byte order mark makes it UTF-8, and \c is unescaped to '#'.
  static TResourceRegistration reg("TEXT", "TESTLANG", "\xEF\xBB\xBF[Main]\r\nCaption=Gr\xC3\xBC\\cn\r\n");
  TResourceIniFile ini("text", "TestLang");
  EXPECT_TRUE(ini.Found());
  EXPECT_TRUE(ini.IsOpenedFromStream());
  EXPECT_EQ(ini.Encoding(), TTextEncoding::UTF8);
  EXPECT_EQ(ini.ReadString("main", "caption", ""), "Gr\u00FC#n");
  TResourceIniFile missing("TEXT", "NONE");
  EXPECT_FALSE(missing.Found());
  EXPECT_TRUE(missing.GetStrings().empty());
}
