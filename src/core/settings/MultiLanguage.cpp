/*
 * Holds one process-wide language state: the resource reader, the family, the sorted list, the
 * selected index and its key-to-text map. SetLanguageSource builds the list from the reader, so
 * SetLanguageResources must come first. SelectLanguage only records the index; the text is read at
 * the next Lookup or LanguageTextAvailable.
 */
#include "settings/MultiLanguage.h"

#include <algorithm>

#include "base/Text.h"

namespace vesk {

namespace {

struct TLanguageState {
  ILanguageResources* resources = nullptr;
  std::string family;
  std::vector<TLanguageData> list;
  int32_t current = -1;
  bool loaded = false;
  std::map<std::string, std::string> text;
};

TLanguageState& state() {
  static TLanguageState s;
  return s;
}

void ensure_loaded() {
  TLanguageState& s = state();
  if (s.loaded || s.current < 0) return;
  // Set before reading, so a missing or unreadable resource leaves an empty map that is not
  // retried until the next SelectLanguage or SetLanguageSource.
  s.loaded = true;
  s.text.clear();
  if (!s.resources) return;
  if (auto bytes = s.resources->Read(s.list[static_cast<size_t>(s.current)].Name))
    s.text = ParseLanguageText(*bytes);
}

}  // namespace

// Only swaps the pointer, never deleting it; the list and cached text stay until SetLanguageSource
// or SelectLanguage.
ILanguageResources* SetLanguageResources(ILanguageResources* resources) {
  ILanguageResources* previous = state().resources;
  state().resources = resources;
  return previous;
}

std::optional<TLanguageData> ParseLanguageResourceName(const std::string& name,
                                                       const std::string& family) {
  std::vector<std::string> fields = split(name, '_');
  // "LNG_VSK_EN_US_ENGLISH_2" gives ID "LNG_VSK", Locale "EN_US", DisplayName "English", Order 2;
  // a non-numeric order reads as 0 and fields past the sixth are ignored.
  if (fields.size() < 5 || fields[0] != "LNG") return std::nullopt;
  TLanguageData entry;
  entry.ID = fields[0] + "_" + fields[1];
  // The family must match exactly, letter case included.
  if (entry.ID != family) return std::nullopt;
  entry.Locale = fields[2] + "_" + fields[3];
  std::string display = lower(fields[4]);
  if (!display.empty()) display[0] = upper(display.substr(0, 1))[0];
  entry.DisplayName = display;
  entry.Order = fields.size() > 5 ? parse_int32(fields[5]).value_or(0) : 0;
  entry.Name = name;
  return entry;
}

void SortLanguageList(std::vector<TLanguageData>& list) {
  std::stable_sort(list.begin(), list.end(), [](const TLanguageData& a, const TLanguageData& b) {
    bool aEnglish = a.Locale == "EN_US", bEnglish = b.Locale == "EN_US";
    // Orders 0, 3, 1 sort as 1, 3, 0; stable_sort keeps input order when everything ties.
    if (aEnglish != bEnglish) return aEnglish;
    if (a.Order != b.Order) {
      if (a.Order == 0) return false;
      if (b.Order == 0) return true;
      return a.Order < b.Order;
    }
    return lower(a.DisplayName) < lower(b.DisplayName);
  });
}

std::vector<TLanguageData> BuildLanguageList(const std::vector<std::string>& names,
                                             const std::string& family) {
  std::vector<TLanguageData> list;
  for (const auto& name : names)
    if (auto entry = ParseLanguageResourceName(name, family)) list.push_back(*entry);
  SortLanguageList(list);
  return list;
}

std::map<std::string, std::string> ParseLanguageText(const std::string& text) {
  std::map<std::string, std::string> entries;
  // Skips a UTF-8 byte-order mark; values keep their blanks, and lines with an empty key are
  // dropped.
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      std::string key = upper(trim(line.substr(0, eq)));
      if (!key.empty()) entries[key] = std::string(line.substr(eq + 1));
    }
    pos = end;
    // CR LF is one break, a lone CR or LF one each; blank lines yield no entry.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return entries;
}

void SetLanguageSource(const std::string& family) {
  TLanguageState& s = state();
  s.family = family;
  s.current = -1;
  s.loaded = false;
  s.text.clear();
  // Without a reader the list is empty, so no language can be selected.
  s.list = s.resources ? BuildLanguageList(s.resources->Names(), family) : std::vector<TLanguageData>{};
}

const std::vector<TLanguageData>& LanguageList() { return state().list; }

std::string LanguageNames() {
  std::string out;
  // Every name ends in a line break, the last one too.
  for (const auto& entry : state().list) out += entry.DisplayName + "\n";
  return out;
}

void SelectLanguage(int32_t index) {
  TLanguageState& s = state();
  // Any out-of-range index, including on an empty list, selects nothing.
  s.current = index >= 0 && index < static_cast<int32_t>(s.list.size()) ? index : -1;
  s.loaded = false;
  s.text.clear();
}

int32_t CurrentLanguage() { return state().current; }

std::string Lookup(const std::string& key, const std::string& def) {
  ensure_loaded();
  const auto& text = state().text;
  auto it = text.find(upper(key));
  // Both sides are upper-cased, so "12h" finds "12H"; an empty text counts as missing.
  return it == text.end() || it->second.empty() ? def : it->second;
}

bool LanguageTextAvailable() {
  ensure_loaded();
  return !state().text.empty();
}

}  // namespace vesk
