/*
 * Tests the language-resource layer: parsing resource names into ID, locale, display name and
 * order, sorting the language list, parsing key=value text, splitting and joining comma text, and
 * the global selection used by Lookup. The fixture installs an in-memory provider with
 * SetLanguageResources. Afterwards it restores the previous provider and clears the source,
 * because selection and source are global and would otherwise leak into later tests.
 */
#include <gtest/gtest.h>

#include "base/Text.h"
#include "settings/MultiLanguage.h"

namespace vesk {
namespace {

// Read returns nullopt for a text equal to "<unreadable>", so a listed but unreadable resource can
// be modelled. Names comes out in map order, sorted by name.
class TFakeResources : public ILanguageResources {
 public:
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const auto& [name, text] : Texts) names.push_back(name);
    return names;
  }
  std::optional<std::string> Read(const std::string& name) const override {
    auto it = Texts.find(name);
    if (it == Texts.end() || it->second == "<unreadable>") return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> Texts;
};

class LanguageState : public ::testing::Test {
 protected:
  // SetLanguageResources returns the provider it replaced, which TearDown puts back.
  void SetUp() override { previous = SetLanguageResources(&resources); }
  void TearDown() override {
    SetLanguageResources(previous);
    SetLanguageSource("");
  }
  TFakeResources resources;
  ILanguageResources* previous = nullptr;
};

TEST(LanguageResourceName, FieldsOfTheName) {
  // Parts after the ID are: a two-part locale, the display name with only its first letter kept
  // upper case, then an optional numeric order. A missing or non-numeric order gives 0. A wrong
  // ID, a wrong prefix or a missing display name gives no entry.
  auto entry = ParseLanguageResourceName("LNG_VSK_DE_DE_DEUTSCH_3", "LNG_VSK");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "LNG_VSK_DE_DE_DEUTSCH_3");
  EXPECT_EQ(entry->ID, "LNG_VSK");
  EXPECT_EQ(entry->Locale, "DE_DE");
  EXPECT_EQ(entry->DisplayName, "Deutsch");
  EXPECT_EQ(entry->Order, 3);

  auto english = ParseLanguageResourceName("LNG_VSK_EN_US_ENGLISH", "LNG_VSK");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->DisplayName, "English");
  EXPECT_EQ(english->Order, 0);
  EXPECT_EQ(ParseLanguageResourceName("LNG_VSK_FR_FR_FRANCAIS_x", "LNG_VSK")->Order, 0);

  for (const char* name : {"LNG_ABC_EN_US_ENGLISH", "XYZ_VSK_EN_US_ENGLISH", "LNG_VSK_EN_US"})
    EXPECT_FALSE(ParseLanguageResourceName(name, "LNG_VSK")) << name;
}

TEST(LanguageResourceName, EnglishFirstThenOrderThenName) {
  // English comes first despite order 9, then orders 1 and 2, then the order-0 entries by name.
  // "espanol" is case-normalised, and the LNG_XX entry is dropped.
  auto list = BuildLanguageList({"LNG_VSK_FR_FR_FRANCAIS", "LNG_VSK_DE_DE_DEUTSCH", "LNG_VSK_PL_PL_POLSKI_2",
                                 "LNG_VSK_IT_IT_ITALIANO_1", "LNG_VSK_EN_US_ENGLISH_9",
                                 "LNG_XX_EN_US_ENGLISH", "LNG_VSK_ES_ES_espanol"},
                                "LNG_VSK");
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.DisplayName);
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Italiano", "Polski", "Deutsch", "Espanol",
                                             "Francais"}));
}

TEST(LanguageText, KeysAndLines) {
  // The text starts with a UTF-8 BOM and mixes CRLF, LF and lone CR line ends. Keys are
  // upper-cased (12h becomes 12H) and the leading space before 314 is dropped. The line without
  // '=' is skipped, and the second "15" replaces the first.
  auto entries = ParseLanguageText("\xEF\xBB\xBF" "10=&VESK\r\n12h=New working data stack\n"
                                   "no equals sign\r 314=\"Find match\",\"Check dates\"\n"
                                   "15=a=b\n15=later wins\n");
  EXPECT_EQ(entries.at("10"), "&VESK");
  EXPECT_EQ(entries.at("12H"), "New working data stack");
  EXPECT_EQ(entries.at("314"), "\"Find match\",\"Check dates\"");
  EXPECT_EQ(entries.at("15"), "later wins");
  EXPECT_EQ(entries.size(), 4u);
}

TEST(CommaText, SplitAndJoinAgree) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // Items containing a space or comma are quoted and their inner quotes doubled; plain items stay
  // bare. Each case must hold in both directions.
  const Case cases[] = {
      {"AND,OR", {"AND", "OR"}},
      {"CDI,Glk,\"Cross correlation\",T-Value", {"CDI", "Glk", "Cross correlation", "T-Value"}},
      {"\"sample & reference(s)\",\"a, b\"", {"sample & reference(s)", "a, b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_comma_text(c.text), c.items) << c.text;
    EXPECT_EQ(join_comma_text(c.items), c.text) << c.text;
  }
  // An unquoted space also separates items, and an empty item survives a join followed by a split.
  EXPECT_EQ(split_comma_text("a b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_comma_text(join_comma_text({"x", "", "y"})), (std::vector<std::string>{"x", "", "y"}));
}

TEST_F(LanguageState, SelectAndLookup) {
  // BROKEN is listed but unreadable. The LNG_OTHER entry belongs to another ID and is never
  // listed.
  resources.Texts = {{"LNG_VSK_EN_US_ENGLISH", "12=New working data stack\n12H=New working data stack\n13=\n"},
                     {"LNG_VSK_DE_DE_DEUTSCH", "12=Neuer Arbeitsstapel\n"},
                     {"LNG_VSK_XX_XX_BROKEN", "<unreadable>"},
                     {"LNG_OTHER_EN_US_ENGLISH", "12=other family\n"}};
  SetLanguageSource("LNG_VSK");
  EXPECT_EQ(LanguageNames(), "English\nBroken\nDeutsch\n");
  EXPECT_EQ(Lookup("12", "layout"), "layout");  // nothing selected yet

  SelectLanguage(0);
  EXPECT_EQ(Lookup("12", "x"), "New working data stack");
  EXPECT_EQ(Lookup("12h", "x"), "New working data stack");
  // An empty value counts as missing, so the default comes back.
  EXPECT_EQ(Lookup("13", "kept when empty"), "kept when empty");
  EXPECT_EQ(Lookup("99", "kept when missing"), "kept when missing");

  SelectLanguage(2);
  EXPECT_EQ(Lookup("12", "x"), "Neuer Arbeitsstapel");
  EXPECT_TRUE(LanguageTextAvailable());

  // Index 1 is Broken, as LanguageNames lists it.
  SelectLanguage(1);  // cannot be read: as if it had no entries
  EXPECT_EQ(Lookup("12", "layout"), "layout");
  EXPECT_FALSE(LanguageTextAvailable());

  // An index outside the list clears the selection to -1 rather than keeping the old one.
  for (int32_t outside : {5, -1}) {
    SelectLanguage(outside);
    EXPECT_EQ(CurrentLanguage(), -1);
    EXPECT_EQ(Lookup("12", "layout"), "layout");
  }
}

// Setting the source again, even to the same ID, drops the selection.
TEST_F(LanguageState, NewSourceForgetsTheSelection) {
  resources.Texts = {{"LNG_VSK_EN_US_ENGLISH", "12=text\n"}};
  SetLanguageSource("LNG_VSK");
  SelectLanguage(0);
  EXPECT_EQ(Lookup("12", "x"), "text");
  SetLanguageSource("LNG_VSK");
  EXPECT_EQ(CurrentLanguage(), -1);
  EXPECT_EQ(Lookup("12", "x"), "x");
}

}  // namespace
}  // namespace vesk
