// Readers and writers of each format family; the registry binds them to format numbers.
// One source file per family holds a reader and its writer side by side.
#pragma once

#include "formats/VESKFileFormats.h"

namespace vesk {

#define VESK_FORMAT_FAMILY(Family)                                                          \
  int32_t Read##Family(const std::string& filename, PDataStack stack, int32_t format);        \
  bool Write##Family(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds, bool first, \
                     const std::string& filename, int32_t format);

VESK_FORMAT_FAMILY(Heidelberg)      // 1
VESK_FORMAT_FAMILY(Tucson)          // 2, 3
VESK_FORMAT_FAMILY(Catras)          // 5
VESK_FORMAT_FAMILY(Hemmenhofen)     // 6, 7, 12, 13 (Hohenheim shares the family)
VESK_FORMAT_FAMILY(Matrix)          // 9 (reader); 9 and 18 are written whole, see WriteMatrix
VESK_FORMAT_FAMILY(DatabaseTable)   // 23
VESK_FORMAT_FAMILY(Goettingen)      // 10
VESK_FORMAT_FAMILY(OneColumn)       // 11
VESK_FORMAT_FAMILY(Stanly)          // 14
VESK_FORMAT_FAMILY(VFormat)         // 15
VESK_FORMAT_FAMILY(Inra)            // 16
VESK_FORMAT_FAMILY(Sheffield)       // 19
VESK_FORMAT_FAMILY(Belfast)         // 20
VESK_FORMAT_FAMILY(ImportOnly)      // 8, 17, 21, 22, 26 (readers only)
VESK_FORMAT_FAMILY(Tridas)          // 24
VESK_FORMAT_FAMILY(TucsonCompact)   // 25

#undef VESK_FORMAT_FAMILY

// The two halves of writing a Heidelberg data set; `dosCompatible` cuts header lines to 128
// characters, leaves out the end year of undated series and names the data kinds by word.
void WriteHeidelbergHeader(TTextWriter& out, const TDataSet& ds, bool dosCompatible);
void WriteHeidelbergData(TTextWriter& out, const TDataSet& ds, bool block, bool dosCompatible);
// Reads the data sets of a Heidelberg text (UTF-8) into `sets`, cut into up to `pieces` parts
// read side by side (0 or 1: one pass); the same sets in the same order either way. The
// number of sets read.
int32_t ReadHeidelbergText(const std::string& filename, std::string_view text, TDataSetList& sets, size_t pieces);

// Tucson: the reader with explicit column widths, and the writers of both layouts.
int32_t ReadTucsonColumns(const std::string& filename, PDataStack stack, int32_t format,
                          int32_t keycodeWidth, int32_t dateWidth);
bool WriteTucsonRing(TTextWriter& out, const TDataSet& ds);
bool WriteTucsonChrono(TTextWriter& out, const TDataSet& ds);
// Tucson files are column files in the 8-bit code page, but some archive files were saved
// as UTF-8; those are mapped back to the code page so that every character takes one column.
std::string TucsonColumnBytes(std::string bytes);
// Key code length and year at the start of a Tucson data line of K + D columns; false when
// the year is no number. A year before -999 may take the key code's last column (7 + 5).
bool SplitTucsonPrefix(std::string_view line, size_t keyWidth, size_t dateWidth, size_t& keyLength, int64_t& year);
// The other reading of a line whose key code ends in a minus and a digit from 1 to 9: a year
// before -9999 in the key's last two columns and the year columns (6 + 6); false for lines
// without that form.
bool SplitTucsonWidePrefix(std::string_view line, size_t keyWidth, size_t dateWidth, size_t& keyLength,
                           int64_t& year);

// The header line of a series in a Tucson compact file: "454=N 1530=I CAM011 -2(26F3.0)~"
// (the N and I fields either way round, "N=454" too). False for any other line.
struct TTucsonCompactHeader {
  int64_t Count = 0;     // values
  int32_t FirstYear = 0;
  std::string Keycode;   // as in the file, trimmed
  int32_t Exponent = 0;  // the unit is 10^Exponent mm
  int32_t PerLine = 0, Width = 0;
};
bool ParseTucsonCompactHeader(std::string_view line, TTucsonCompactHeader& header);

// A TRiDaS file is one XML document: the file operations open it before the first set and
// close it after the last (each set is a project of its own).
void WriteTridasBegin(TTextWriter& out);
void WriteTridasEnd(TTextWriter& out);

// Matrix and CSV output take the whole stack (formats 9 and 18).
bool WriteMatrix(TTextWriter& out, const TDataStack& stack, bool selectedOnly, int32_t format);

}  // namespace vesk
