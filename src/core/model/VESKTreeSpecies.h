// Built-in tree species codes and kinds of building timber.
//
// The header editor completes the species code from the name and back, and
// offers both tables as pick lists. Which code systems the species table
// holds follows the header settings; the table is rebuilt whenever they
// change and lives for the whole run.
#pragma once

#include <string>
#include <vector>

namespace vesk {

struct TTreeSpeciesData {
  std::string ID;    // species code, e.g. "PCAB" or "118"
  std::string Name;  // scientific name
};

// Rebuilds the table held for the whole run: row "----" (empty name) first,
// then the four-letter codes and/or the three-digit codes. Until the first
// call the table holds only the "----" row.
void BuildSpeciesTable(bool useFourLetterCodes, bool useThreeDigitCodes);

const std::vector<TTreeSpeciesData>& SpeciesTable();

// One text per table row: the code padded with blanks to 6 characters (no
// padding when it is longer), then the name. Meant for a fixed-pitch font.
std::vector<std::string> SpeciesPickList();

// The text is trimmed and put in capitals; with `exact` the first row whose
// code equals it, otherwise the first row whose code begins with it.
// Returns the row index, or -1 (always -1 for an empty text).
int FindSpeciesByCode(const std::string& text, bool exact);

// As FindSpeciesByCode, on the name, compared in lower case.
int FindSpeciesByName(const std::string& text, bool exact);

// One text per timber kind: the English name padded to 16 characters, then
// the German name.
std::vector<std::string> TimberKindPickList();

// English / German name of timber kind 0..11, else "".
std::string TimberKindName(int index);
std::string TimberKindGermanName(int index);

// The trimmed, lowered text compared with the lowered English names: equal
// with `exact`, otherwise as a prefix. Returns the index, or -1.
int FindTimberKind(const std::string& text, bool exact);

}  // namespace vesk
