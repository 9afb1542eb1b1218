// Language texts: the user-interface texts of the windows in a chosen language.
//
// A language text is a list of lines "key=text". The key is the Tag number a window element
// carries; the number followed by "H" holds the element's hint, followed by "V" the item list of
// a radio group; a combo box finds its item list under the plain number. Item lists are comma
// lists (split_comma_text).
//
// The texts are resources of the program of the kind "LANG", named
// "LNG_<family>_<language>_<region>_<NAME>[_<order>]", e.g. "LNG_VSK_EN_US_ENGLISH". The core
// knows no resource system: the desktop program installs a reader over its own resources
// (SetLanguageResources) before it calls SetLanguageSource.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct TLanguageData {
  std::string Name;         // resource name
  std::string DisplayName;  // shown in the language list: "English"
  std::string ID;           // text family: "LNG_VSK"
  std::string Locale;       // "EN_US"
  int32_t Order = 0;        // sorting hint; 0 = no preference
};

// The "LANG" resources of the program.
class ILanguageResources {
 public:
  virtual ~ILanguageResources() = default;
  virtual std::vector<std::string> Names() const = 0;
  // The resource's bytes; nothing when it cannot be read.
  virtual std::optional<std::string> Read(const std::string& name) const = 0;
};

// Installs the resources the language list is built from (nullptr: none). Returns the previous.
ILanguageResources* SetLanguageResources(ILanguageResources* resources);

// The entry a resource name stands for when it belongs to `family` ("LNG_VSK"); nothing when it
// does not start with "LNG", lacks the fields or belongs to another family.
std::optional<TLanguageData> ParseLanguageResourceName(const std::string& name,
                                                       const std::string& family);
// English (locale "EN_US") first; then by Order ascending with 0 after every other order;
// equal orders by display name without regard to case.
void SortLanguageList(std::vector<TLanguageData>& list);
// The language list of a family from a list of resource names, sorted.
std::vector<TLanguageData> BuildLanguageList(const std::vector<std::string>& names,
                                             const std::string& family);

// The entries of a language text: UTF-8, an optional byte-order mark, one "key=text" per line
// (CR, LF or CR LF). Keys are trimmed and upper-cased ("12h" is "12H"); the text runs to the
// end of the line. Lines without "=" are skipped; a later line wins over an earlier one.
std::map<std::string, std::string> ParseLanguageText(const std::string& text);

// ---- The language state of the run ----

// Sets the family, forgets the current language and its text, and builds the language list
// from the installed resources.
void SetLanguageSource(const std::string& family);
const std::vector<TLanguageData>& LanguageList();
// The display names in list order, one per line.
std::string LanguageNames();
// The current language := index when it is in the list, else none. The text of the new
// language is loaded at the next lookup.
void SelectLanguage(int32_t index);
// -1 when no language is selected.
int32_t CurrentLanguage();
// The text of `key` in the current language; `def` when there is no language, its text cannot
// be read, the key is missing or its text is empty.
std::string Lookup(const std::string& key, const std::string& def);
// Whether the current language has a text (loads it when needed).
bool LanguageTextAvailable();

}  // namespace vesk
