/*
 * Keeps the species table as one vector for the whole run, which BuildSpeciesTable refills from
 * two compiled-in code lists, and serves pick lists and lookups from it and from a fixed list of
 * timber kinds. Each lookup trims and case-folds the text once, then scans the rows in order and
 * returns the first index that matches exactly or as a prefix, so a code listed twice resolves to
 * its earlier row. Row indices stay valid only until the next BuildSpeciesTable call.
 */
#include "model/VESKTreeSpecies.h"

#include "base/Text.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace vesk {

namespace {

struct CodeRow {
  const char* code;
  const char* name;
};

// Each row of an included list expands to one brace initializer; the #undef after the second list
// keeps R from reaching later code.
#define R(code, name) {code, name},
// First two letters of genus and epithet; a few codes are bent to avoid
// clashes, and ACCA and PCGL really do occur twice (lookups find the first).
constexpr CodeRow kFourLetterCodes[] = {
#include "model/species_four_letter.inc"
};

// 000-099 broadleaved species, 100-199 conifers.
constexpr CodeRow kThreeDigitCodes[] = {
#include "model/species_three_digit.inc"
};
#undef R

struct TimberKind {
  const char* english;
  const char* german;
};

#define T(english, german) {english, german},
constexpr TimberKind kTimberKinds[] = {
#include "model/timber_kinds.inc"
};
#undef T

constexpr int kTimberKindCount = static_cast<int>(std::size(kTimberKinds));

const TTreeSpeciesData kNoSpeciesRow{"----", ""};

std::vector<TTreeSpeciesData>& table() {
  // Built on first use with only the "----" row, so lookups made before BuildSpeciesTable can find
  // at most that row.
  static std::vector<TTreeSpeciesData> rows{kNoSpeciesRow};
  return rows;
}

bool matches(std::string_view candidate, std::string_view wanted, bool exact) {
  return exact ? candidate == wanted : candidate.starts_with(wanted);
}

template <typename Field>
int find_species(const std::string& wanted, bool exact, Field field) {
  // Rejecting the empty text is needed, because every string starts with "" and the prefix search
  // would otherwise return row 0 every time.
  if (wanted.empty()) return -1;
  const auto& rows = table();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (matches(field(rows[i]), wanted, exact)) return static_cast<int>(i);
  return -1;
}

}  // namespace

void BuildSpeciesTable(bool useFourLetterCodes, bool useThreeDigitCodes) {
  auto& rows = table();
  rows.clear();
  // Row 0 is always "----", so the code lists start at index 1, and their indices shift when
  // either list is switched on or off.
  rows.push_back(kNoSpeciesRow);
  if (useFourLetterCodes)
    for (const auto& r : kFourLetterCodes) rows.push_back({r.code, r.name});
  if (useThreeDigitCodes)
    for (const auto& r : kThreeDigitCodes) rows.push_back({r.code, r.name});
}

const std::vector<TTreeSpeciesData>& SpeciesTable() { return table(); }

std::vector<std::string> SpeciesPickList() {
  std::vector<std::string> list;
  list.reserve(table().size());
  for (const auto& row : table()) list.push_back(pad_right(row.ID, 6) + row.Name);
  return list;
}

int FindSpeciesByCode(const std::string& text, bool exact) {
  // Only the search text is put in capitals; the row codes are compared as stored. For example,
  // "pc" becomes "PC", and a prefix search returns the first row whose code starts with PC, while
  // "-" matches row 0.
  return find_species(upper(trim(text)), exact,
                      [](const TTreeSpeciesData& r) -> const std::string& { return r.ID; });
}

int FindSpeciesByName(const std::string& text, bool exact) {
  // Each row's name is lowered again on every comparison. Row 0's empty name never matches,
  // because a non-empty text is never a prefix of "".
  return find_species(lower(trim(text)), exact,
                      [](const TTreeSpeciesData& r) { return lower(r.Name); });
}

std::vector<std::string> TimberKindPickList() {
  std::vector<std::string> list;
  list.reserve(kTimberKindCount);
  for (const auto& kind : kTimberKinds)
    list.push_back(pad_right(kind.english, 16) + kind.german);
  return list;
}

std::string TimberKindName(int index) {
  if (index < 0 || index >= kTimberKindCount) return {};
  return kTimberKinds[index].english;
}

std::string TimberKindGermanName(int index) {
  if (index < 0 || index >= kTimberKindCount) return {};
  return kTimberKinds[index].german;
}

int FindTimberKind(const std::string& text, bool exact) {
  const std::string wanted = lower(trim(text));
  if (wanted.empty()) return -1;  // as with the species: an empty text finds nothing
  for (int i = 0; i < kTimberKindCount; ++i)
    if (matches(lower(kTimberKinds[i].english), wanted, exact)) return i;
  return -1;
}

}  // namespace vesk
