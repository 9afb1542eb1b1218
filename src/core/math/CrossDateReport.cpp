// Text report of the cross-date job and the result line formats.
#include <algorithm>

#include "base/Text.h"
#include "math/VESKCrossDateMath.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

// Caption is the long name of a column and Header its fixed-width title in a result list; each
// Header is as wide as the field AppendColumn writes for that column, trailing blank included.
struct TColumnDef {
  const char* Caption;
  const char* Header;
};

// The array index is the column number that AppendColumn switches on and that OutputColumns lists,
// so entries must stay in the same order as the switch cases.
const TColumnDef kColumns[kCrossDateColumnCount] = {
    {"Sample-Header", "  Sample "},
    {"Reference-Header", "    Ref. "},
    {"Position left", " PosL "},
    {"Position right", " PosR "},
    {"Overlap", "  OVL "},
    {"Gleichlaeufigkeit", "Glk "},
    {"Gleichlaeufigkeit significance level", "GSL "},
    {"Standard-Signature-Glk", "_SG "},
    {"Signature-Standard-Glk", "S_G "},
    {"Signature-Signature-Glk", "SSG "},
    {"Sample signatures", "SSi "},
    {"Reference signatures", "RSi "},
    {"Cross correlation", " %CC "},
    {"T-Value", "   TV "},
    {"T-Value Baillie-Pilcher", " TVBP "},
    {"T-Value Hollstein", " TVH  "},
    {"Cross date index", "  CDI "},
    {"Date begin", " DateL "},
    {"Date end", " DateR "},
};

// Both 66-character rules frame the text report and separate result groups.
const std::string kStars(66, '*');
const std::string kDashes(66, '-');

std::tm local_time(std::time_t now) {
  std::tm tm{};
  // localtime_r fills the caller's tm instead of a shared static buffer.
  localtime_r(&now, &tm);
  return tm;
}


// A key code left-justified in 8 characters and a blank. Padding counts characters, not
// bytes, so a key code with umlauts keeps the columns after it in line.
void AppendKeyField(std::string& out, const std::string& key) {
  out += key;
  const size_t length = utf8_length(key);
  // A 5-character key gets 4 blanks and fills 9 characters, matching the 9-character Sample and
  // Ref. headers; a key of 8 or more characters gets just one blank, so a longer key pushes later
  // columns right.
  out.append(length < 8 ? 9 - length : 1, ' ');
}

// One column of a result line, appended (the formats of the column table).
void AppendColumn(std::string& out, const TCrossDateResultValue& v, int32_t column) {
  auto number = [&](int64_t n, int width) {
    append_int(out, n, width);
    out += ' ';
  };
  auto fixed = [&](double x, int width, int decimals) {
    append_fixed(out, x, width, decimals);
    out += ' ';
  };
  switch (column) {
    case 0: AppendKeyField(out, v.SampleHeader); break;
    case 1: AppendKeyField(out, v.ReferenceHeader); break;
    case 2: number(v.PositionLeft, 5); break;
    case 3: number(v.PositionRight, 5); break;
    case 4: number(v.Overlap, 5); break;
    case 5: fixed(v.Gleichlaeufigkeit, 3, 0); break;
    case 6: {
      // The level becomes 0 to 3 stars padded with blanks to 4 characters, e.g. level 2 gives "**
      // " and level 7 gives "***  " clipped to three stars; this matches the 4-wide GSL header.
      const size_t stars = static_cast<size_t>(std::clamp(v.GleichlaeufigkeitSignificanceLevel, 0, 3));
      out.append(stars, '*');
      out.append(4 - stars, ' ');
      break;
    }
    case 7: fixed(v.StandardSignatureGlk, 3, 0); break;
    case 8: fixed(v.SignatureStandardGlk, 3, 0); break;
    case 9: fixed(v.SignatureSignatureGlk, 3, 0); break;
    case 10: number(v.SampleSignatures, 3); break;
    case 11: number(v.ReferenceSignatures, 3); break;
    case 12: fixed(v.CrossCorrelation, 4, 0); break;
    case 13: fixed(v.TValue, 5, 1); break;
    case 14: fixed(v.TValueBailliePilcher, 5, 1); break;
    case 15: fixed(v.TValueHollstein, 5, 1); break;
    case 16: fixed(v.CrossDateIndex, 5, 0); break;
    case 17: number(v.DateBegin, 6); break;
    case 18: number(v.DateEnd, 6); break;
    // An unknown column number appends nothing, so the line simply lacks that field.
    default: break;
  }
}

std::string KindText(const TDataSet* ds) {
  switch (GetDataFormat(ds)) {
    case dstTree: return "(=Single): ";
    case dstHalfChrono: return "(=HalfCh): ";
    case dstChrono: return "(=Chrono): ";
    // Blanks of the same width keep the header text aligned for data sets of any other format.
    default: return "         : ";
  }
}

// Lines a group shows: as many as sorting keeps.
size_t ListedCount(size_t n, const TCrossDateOptions& o) {
  // Mode 0 lists at most ListedBestMatchPos lines, e.g. 20 results with ListedBestMatchPos 10
  // gives 10; a negative setting counts as 0. Mode 1 lists at most 5, and any other mode lists
  // all.
  if (o.CrossDateMode == 0) return std::min(n, static_cast<size_t>(std::max(o.ListedBestMatchPos, 0)));
  if (o.CrossDateMode == 1) return std::min<size_t>(n, 5);
  return n;
}

void SettingsSummary(const TCrossDateOptions& o, std::vector<std::string>& out) {
  const int32_t mode = o.CrossDateMode;
  // Any mode other than 1 or 2 is reported as a match search, the same default ListedCount
  // applies.
  if (mode == 1)
    out.push_back("-> Check dates of sample and references:");
  else if (mode == 2)
    out.push_back("-> All results of sample and references:");
  else
    out.push_back("-> Find match of sample and references:");
  // Overlap limits are not shown when only checking dates.
  if (mode != 1) {
    if (o.MinEachOverlap)
      out.push_back(sformat("-> MinLeftOverlap=%d / MinRightOverlap=%d", o.MinLeftOverlap,
                            o.MinRightOverlap));
    else
      out.push_back(sformat("-> MinOverlap=%d", o.MinLeftOverlap));
  }
  out.push_back(sformat("-> Chrono signature conditions: Density>%d / Internal Glk>%lld",
                        o.MinDensity, static_cast<long long>(Round(o.MinChronoGlk))));
  static const char* const kGrouping[] = {
      "-> Results listed for each sample-reference pair.",
      "-> Results listed for each reference-sample pair.",
      "-> Results listed for one sample and all references.",
      "-> Results listed for one reference and all samples.",
      "-> Results listed for all samples and all references.",
      "-> Results listed for paired records.",
  };
  // An out-of-range grouping value is described as grouping 0 rather than indexing past the table.
  const int32_t g = o.ResultGrouping >= 0 && o.ResultGrouping <= 5 ? o.ResultGrouping : 0;
  out.push_back(kGrouping[g]);
  if (mode == 1)
    out.push_back("-> List 5 results.");
  else if (mode == 2)
    out.push_back("-> List all results");
  else
    out.push_back(sformat("-> List %d best matches.", o.ListedBestMatchPos));
  if (mode != 1) {
    if (o.MatchConditions == 0) {
      out.push_back("-> Match acceptance: logical AND - connection of threshold values,");
      out.push_back("   all following threshold values have to be exceeded.");
    } else {
      out.push_back("-> Match acceptance: logical OR - connection of threshold values,");
      out.push_back("   one of the following threshold values has to be exceeded.");
    }
    out.push_back("   Threshold conditions:");
    // %% prints a literal percent sign; the Round casts keep the %lld arguments 64-bit.
    out.push_back(sformat("   Glk%%>%lld  SGlk%%>%lld  SSGlk%%>%lld  TV>%.1f  CrC>%.1f  CDI>%d",
                          static_cast<long long>(Round(o.MinGleichlaeufigkeit)),
                          static_cast<long long>(Round(o.MinSignatureGlk)),
                          static_cast<long long>(Round(o.MinSignatureSignatureGlk)), o.MinTValue,
                          o.MinCrossCorrelation, o.MinValueDateIndex));
  }
}

}  // namespace

std::string CrossDateColumnCaption(int32_t column) {
  // Out-of-range column numbers yield an empty caption instead of reading past kColumns.
  return column >= 0 && column < kCrossDateColumnCount ? kColumns[column].Caption : "";
}

std::string CrossDateColumnHeader(int32_t column) {
  return column >= 0 && column < kCrossDateColumnCount ? kColumns[column].Header : "";
}

std::string FormatCrossDateColumn(const TCrossDateResultValue& v, int32_t column) {
  std::string out;
  AppendColumn(out, v, column);
  return out;
}

std::vector<int32_t> ParseOutputColumns(const std::string& text) {
  std::vector<int32_t> columns;
  if (trim(text).empty()) return columns;
  for (const std::string& part : split(text, ',')) {
    // A part that is not a number is read with 0 as the default, so it selects column 0; numbers
    // outside 0 to kCrossDateColumnCount-1 are dropped and duplicates are kept. For example, "3,
    // x, 99" gives {3, 0}.
    const int32_t c = str_to_int_def(trim(part), 0);
    if (c >= 0 && c < kCrossDateColumnCount) columns.push_back(c);
  }
  return columns;
}

std::vector<int32_t> ResultListColumns(const std::string& outputColumns) {
  std::vector<int32_t> chosen = ParseOutputColumns(outputColumns);
  // With no usable columns the list falls back to the short layout: sample, reference, cross date
  // index, and end date.
  if (chosen.empty()) return {0, 1, 16, 18};
  std::vector<int32_t> columns = {0, 1};
  // Sample and reference always lead, so any 0 or 1 in the setting is skipped to avoid printing
  // them twice. For example, "16,0,5" gives {0, 1, 16, 5}.
  for (int32_t c : chosen)
    if (c != 0 && c != 1) columns.push_back(c);
  return columns;
}

std::string FormatShortResultHeader() {
  // These four headers must stay in step with the columns FormatShortResultLine writes.
  return std::string(kColumns[0].Header) + kColumns[1].Header + kColumns[16].Header +
         kColumns[18].Header;
}

std::string FormatShortResultLine(const TCrossDateResultValue& v) {
  std::string line;
  for (int32_t c : {0, 1, 16, 18}) AppendColumn(line, v, c);
  return line;
}

std::string FormatColumnHeaderLine(const std::vector<int32_t>& columns) {
  std::string line;
  for (int32_t c : columns) line += CrossDateColumnHeader(c);
  return line;
}

std::string FormatColumnResultLine(const TCrossDateResultValue& v,
                                   const std::vector<int32_t>& columns) {
  std::string line;
  line.reserve(128);
  for (int32_t c : columns) AppendColumn(line, v, c);
  return line;
}

std::string FormatColumnHeaderLine() {
  // Unlike ResultListColumns, an empty OutputColumns setting here gives an empty header line, with
  // no default columns.
  return FormatColumnHeaderLine(ParseOutputColumns(Preferences().CrossDate.OutputColumns));
}

std::string FormatColumnResultLine(const TCrossDateResultValue& v) {
  return FormatColumnResultLine(v, ParseOutputColumns(Preferences().CrossDate.OutputColumns));
}

std::unique_ptr<TTextResult> BuildCrossDateReport(const TAllCrossDateResults* results,
                                                  std::time_t now) {
  const TCrossDateOptions& o = Preferences().CrossDate;
  auto text = std::make_unique<TTextResult>();
  text->Caption = "Cross date result";
  text->Filename = o.OutputFile;
  std::vector<std::string>& out = text->Lines;
  const std::vector<int32_t> columns = ParseOutputColumns(o.OutputColumns);
  // In plain mode the report is a delimited table: one header row of trimmed column titles, then
  // one row per listed result, with no banners, settings summary, or group separators.
  const bool plain = o.NoTextResultHeaders;
  const std::string delimiter = DelimiterText(Preferences().FileFormat.MatrixDelimiter);
  const std::tm local = local_time(now);
  const std::string date = report_date_text(local), time = report_time_text(local);

  if (!plain) {
    out.push_back(kStars);
    out.push_back("*** VESK CROSS-DATING     ***  DATE:  " + date + "  TIME: " + time + " ***");
    SettingsSummary(o, out);
    out.push_back(kDashes);
  } else {
    std::vector<std::string> heads;
    for (int32_t c : columns) heads.push_back(trim(CrossDateColumnHeader(c)));
    out.push_back(join(heads, delimiter));
  }

  // A null result set still yields the header and, when not plain, the closing banner.
  if (results) {
    for (const TCrossDateResult& g : *results) {
      // A group without results adds nothing, not even its data set header lines.
      if (g.CrossDateData.empty()) continue;
      if (o.PrintOneLineHeader && !plain) {
        out.push_back("");
        for (PDataSet s : g.SampleSets)
          out.push_back("Sample    " + KindText(s) + OneLineHeader(s->Header));
        for (PDataSet r : g.ReferenceSets)
          out.push_back("Reference " + KindText(r) + OneLineHeader(r->Header));
      }
      if (!plain) {
        out.push_back("");
        out.push_back(FormatColumnHeaderLine(columns));
      }
      // Results are taken from the front of CrossDateData, so the listed lines are the first ones
      // in the group's stored order.
      const size_t lines = ListedCount(g.CrossDateData.size(), o);
      for (size_t i = 0; i < lines; ++i) {
        const TCrossDateResultValue& v = g.CrossDateData[i];
        if (plain) {
          std::vector<std::string> fields;
          // Fields are trimmed of the alignment padding that is only needed in the fixed-width
          // layout, so values sit cleanly between delimiters.
          for (int32_t c : columns) fields.push_back(trim(FormatCrossDateColumn(v, c)));
          out.push_back(join(fields, delimiter));
        } else {
          out.push_back(FormatColumnResultLine(v, columns));
        }
      }
      if (!plain) out.push_back(kDashes);
    }
  }

  if (!plain) {
    out.push_back("");
    // The closing banner repeats the start date and time because both come from the same now
    // value.
    out.push_back("*** DATE:  " + date + "  TIME: " + time + "  End of cross-date job.    ***");
    out.push_back(kStars);
  }
  return text;
}

}  // namespace vesk
