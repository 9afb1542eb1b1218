/*
 * Holds the table of file formats and looks entries up in it by number or short name. Each entry
 * pairs a number, display name, short name, default extension, extension patterns, four flags, and
 * reader and writer functions. Some formats share one reader and writer pair, and several
 * import-only formats have no writer. FindFileFormat and ParseFormatArgument both scan this one
 * table in the order it is written, which is not numeric order.
 */
#include "base/Text.h"
#include "formats/FormatFamilies.h"

namespace vesk {

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. The table then lives until the program ends, so the references and pointers handed
// out from it stay valid.
const std::vector<TFileFormat>& FileFormats() {
  // clang-format off
  static const std::vector<TFileFormat> formats = {
    { 1, "Heidelberg",                   "heidelberg",      "fh",  "fh,*",        true,  true,  true,  true,  ReadHeidelberg,    WriteHeidelberg},
    { 2, "Tucson 100/1000",              "tucson",          "rwl", "rwl,*",       true,  true,  true,  true,  ReadTucson,        WriteTucson},
    { 3, "Tucson chrono",                "tucson-crn",      "crn", "crn",         true,  true,  true,  true,  ReadTucson,        WriteTucson},
    { 5, "Catras",                       "catras",          "cat", "cat",         true,  true,  false, false, ReadCatras,        WriteCatras},
    { 6, "Hemmenhofen sample",           "hemmenhofen",     "k",   "k",           true,  true,  true,  true,  ReadHemmenhofen,   WriteHemmenhofen},
    { 7, "Hemmenhofen chrono",           "hemmenhofen-crn", "m",   "m",           true,  true,  true,  true,  ReadHemmenhofen,   WriteHemmenhofen},
    { 8, "Birmensdorf",                  "birmensdorf",     "sel", "s??",         true,  false, false, false, ReadImportOnly,    nullptr},
    {18, "Excel CSV (comma separated)",  "csv",             "csv", "xls,csv,txt", false, true,  true,  false, nullptr,           nullptr},
    {23, "Access/Excel-DB (ASCII)",      "table",           "txt", "xls,txt,csv", true,  true,  true,  false, ReadDatabaseTable, WriteDatabaseTable},
    { 9, "Matrix (ASCII)",               "matrix",          "txt", "txt,*",       true,  true,  true,  false, ReadMatrix,        nullptr},
    {10, "Goettingen",                   "goettingen",      "",    "*",           true,  true,  true,  true,  ReadGoettingen,    WriteGoettingen},
    {11, "One column mm",                "onecolumn",       "1cm", "1cm",         true,  true,  false, false, ReadOneColumn,     WriteOneColumn},
    {12, "Hohenheim sample",             "hohenheim",       "k",   "k",           true,  true,  true,  true,  ReadHemmenhofen,   WriteHemmenhofen},
    {13, "Hohenheim chrono",             "hohenheim-crn",   "m",   "m",           true,  true,  true,  true,  ReadHemmenhofen,   WriteHemmenhofen},
    {14, "Stanly",                       "stanly",          "dat", "dat",         true,  true,  true,  true,  ReadStanly,        WriteStanly},
    {15, "V-Format 2.0",                 "vformat",         "",    "*",           true,  true,  true,  true,  ReadVFormat,       WriteVFormat},
    {16, "INRA",                         "inra",            "txt", "txt",         true,  true,  true,  true,  ReadInra,          WriteInra},
    {19, "Sheffield (D-Format)",         "sheffield",       "d",   "d,*",         true,  true,  false, false, ReadSheffield,     WriteSheffield},
    {20, "Belfast (old)",                "belfast",         "",    "*",           true,  true,  false, false, ReadBelfast,       WriteBelfast},
    {17, "WSL-Birmensdorf XRAY",         "xray",            "t",   "t",           true,  false, false, false, ReadImportOnly,    nullptr},
    {21, "IWW-Freiburg (vol-Format)",    "vol",             "vol", "vol",         true,  false, false, false, ReadImportOnly,    nullptr},
    {22, "WINDENDRO",                    "windendro",       "pxb", "pxb",         true,  false, false, false, ReadImportOnly,    nullptr},
    {26, "T-Tools Textfile",             "ttools",          "txt", "txt",         true,  false, false, false, ReadImportOnly,    nullptr},
    {24, "TRiDaS (XML)",                 "tridas",          "xml", "xml",         true,  true,  true,  true,  ReadTridas,        WriteTridas},
    {25, "Tucson compact",               "tucson-compact",  "rwm", "rwm",         true,  true,  true,  true,  ReadTucsonCompact, WriteTucsonCompact},
  };
  // clang-format on
  return formats;
}

const TFileFormat* FindFileFormat(int32_t number) {
  // This is a linear scan in table order, and the first entry whose number matches wins.
  for (const auto& f : FileFormats())
    if (f.Number == number) return &f;
  // A number that no entry has, such as 4, gives nullptr, so callers must check the result before
  // using it.
  return nullptr;
}

int32_t ParseFormatArgument(const std::string& text) {
  // Text that parses as an integer is never tried as a short name. A registered number is returned
  // as it stands, so "9" gives 9 (Matrix), while an unknown one such as "99" gives 0.
  if (auto n = parse_int32(text)) return FindFileFormat(*n) ? *n : 0;
  // The short names are matched without regard to case, after trimming the text. For example, "
  // TUCSON " gives 2.
  for (const auto& f : FileFormats())
    if (iequals(trim(text), f.ShortName)) return f.Number;
  // 0 means the text named no format. No entry uses 0, so it cannot be mistaken for a real format.
  return 0;
}

}  // namespace vesk
