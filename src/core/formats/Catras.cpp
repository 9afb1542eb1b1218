// Catras: binary single-tree records. Each series is a 128-byte header record followed by
// its ring widths as 16-bit integers, filled with zero bytes to a multiple of 128 bytes.
// Every number is little-endian; the bytes are taken apart one by one so the layout never
// depends on the machine or on structure packing, and every read is checked against the
// size of the file.
#include <cmath>
#include <cstring>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "model/VESKHeaderKeys.h"
#include "settings/LocaleFormat.h"
#include "settings/VESKOptions.h"

namespace vesk {

namespace {

constexpr size_t kRecordSize = 128;

// Offsets inside the header record.
constexpr size_t kOffLocation = 0, kOffKeyCode = 32, kOffMagic = 40, kOffLength = 44,
                 kOffSapwood = 46, kOffInvalidBefore = 48, kOffInvalidAfter = 50, kOffFlags = 52,
                 kOffWKL = 53, kOffDateBegin = 54, kOffLocationLen = 56, kOffQuality = 57,
                 kOffSpecies = 58, kOffCreation = 60, kOffRevision = 63, kOffProtection = 82,
                 kOffPersId = 84;

// The statistics block: float32 and int16 fields with their header keys.
struct TStatField {
  size_t Offset;
  bool IsFloat;
  const char* Key;
};
constexpr TStatField kStats[] = {
    {88, true, "TotalMean"},
    {92, true, "TotalStandardDeviation"},
    {96, true, "TotalAutoCorrelation"},
    {100, true, "TotalMeanSensitivity"},
    {104, false, "TotalNORFM"},
    {106, false, "TotalNORFAC"},
    {108, true, "EffectiveMean"},
    {112, true, "EffectiveStandardDeviation"},
    {116, true, "EffectiveAutoCorrelation"},
    {120, true, "EffectiveMeanSensitivity"},
    {124, false, "EffectiveNORFM"},
    {126, false, "EffectiveNORFAC"},
};

int16_t get_i16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

float get_f32(const unsigned char* p) {
  uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void put_i16(std::string& buf, size_t off, int64_t v) {
  uint16_t u = static_cast<uint16_t>(v & 0xFFFF);  // the low 16 bits, as the format stores them
  buf[off] = static_cast<char>(u & 0xFF);
  buf[off + 1] = static_cast<char>(u >> 8);
}

void put_f32(std::string& buf, size_t off, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) buf[off + static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Text stored in the code page, cut or filled with blanks to its field.
void put_text(std::string& buf, size_t off, size_t width, const std::string& utf8) {
  std::string bytes = utf8_to_cp1252(utf8);
  if (bytes.size() > width) bytes.resize(width);
  bytes.resize(width, ' ');
  buf.replace(off, width, bytes);
}

std::string get_text(const unsigned char* p, size_t n) {
  return trim(cp1252_to_utf8(std::string_view(reinterpret_cast<const char*>(p), n)));
}

// The statistics are shown in the user's number format, with the shortest digits that give
// the same single-precision number back: 0.925 stays 0.925, not 0.924999952316284.
std::string float_text(float f) {
  if (!std::isfinite(f)) return FormatLocaleFloat(0.0);
  for (int prec = 1; prec <= 9; ++prec) {
    double d = parse_double(sformat("%.*g", prec, static_cast<double>(f))).value_or(0.0);
    if (static_cast<float>(d) == f) return FormatLocaleFloat(d);
  }
  return FormatLocaleFloat(static_cast<double>(f));
}

// Statistics typed by hand may use a decimal point even where the locale has a comma.
float float_value(const std::string& text) {
  auto d = ParseLocaleFloat(text);
  if (!d) d = parse_double(replace_all(trim(text), ",", "."));
  if (!d || !std::isfinite(*d)) return 0.0f;
  return static_cast<float>(*d);
}

// Day, month and year of the century; written YYYYMMDD back with the configured century.
void get_date(THeader& header, const char* key, const unsigned char* p, int32_t century) {
  int day = p[0], month = p[1], year = p[2];
  if (day == 0 || month == 0) return;
  SetHeaderInt(header, key, static_cast<int64_t>(century) * 1000000 + year * 10000 + month * 100 + day);
}

void put_date(std::string& buf, size_t off, const THeader& header, const char* key) {
  int64_t n = GetHeaderInt(header, key);
  if (n < 0) n = -n;
  buf[off] = static_cast<char>(n % 100);
  buf[off + 1] = static_cast<char>(n / 100 % 100);
  buf[off + 2] = static_cast<char>(n / 10000 % 100);
}

bool entry_is(const THeader& header, const char* key, const char* word) {
  return iequals(trim(GetHeaderValue(header, key)), word);
}

// One series from the record at `pos`; returns the offset of the next record.
size_t read_series(const std::string& bytes, size_t pos, const std::string& filename, PDataStack stack) {
  const auto* rec = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
  const int32_t century = Preferences().FileFormat.CatrasCentury;

  auto ds = MakeDataSet();
  ds->Selected = true;
  ds->Filename = filename;
  SetDataFormat(ds.get(), dstTree);
  THeader& h = ds->Header;

  int32_t count = get_i16(rec + kOffLength);
  if (count < 0) count = 0;  // a damaged record: no values rather than a huge allocation

  size_t locLen = rec[kOffLocationLen];
  if (locLen > 32) locLen = 32;
  SetHeaderValue(h, "Location", get_text(rec + kOffLocation, locLen));
  SetKeyCode(ds.get(), get_text(rec + kOffKeyCode, 8));
  SetHeaderInt(h, "SapWoodRings", get_i16(rec + kOffSapwood));
  if (int32_t before = get_i16(rec + kOffInvalidBefore); before != 0)
    SetHeaderInt(h, "InvalidRingsBefore", before - 1);
  if (int32_t after = get_i16(rec + kOffInvalidAfter); after != 0)
    SetHeaderInt(h, "InvalidRingsAfter", count - after);
  const unsigned flags = rec[kOffFlags];
  SetHeaderValue(h, "Pith", (flags & 1) ? "P" : "-");
  SetHeaderValue(h, "Bark", (flags & 4) ? "B" : "-");
  if (flags & 6) SetHeaderValue(h, "WaldKante", rec[kOffWKL] == 1 ? "WKL" : "WKX");
  SetHeaderInt(h, "QualityCode", rec[kOffQuality]);
  SetHeaderInt(h, "Species", get_i16(rec + kOffSpecies));
  get_date(h, "CreationDate", rec + kOffCreation, century);
  get_date(h, "LastRevisionDate", rec + kOffRevision, century);
  SetHeaderInt(h, "ProtectionCode", get_i16(rec + kOffProtection));
  SetHeaderValue(h, "PersId", get_text(rec + kOffPersId, 4));
  for (const auto& f : kStats) {
    if (f.IsFloat)
      SetHeaderValue(h, f.Key, float_text(get_f32(rec + f.Offset)));
    else
      SetHeaderInt(h, f.Key, get_i16(rec + f.Offset));
  }

  // The values; those beyond the end of a cut-off file are missing years.
  ds->Data.resize(static_cast<size_t>(count));
  size_t at = pos + kRecordSize;
  for (auto& v : ds->Data) {
    if (at + 2 <= bytes.size()) {
      int16_t raw = get_i16(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
      v.Count = 1;
      if (raw < 0) {
        v.Value = -static_cast<int64_t>(raw);
        v.Flags = "&";
      } else {
        v.Value = raw;
      }
    }
    at += 2;
  }

  const int32_t dateBegin = get_i16(rec + kOffDateBegin);
  SetLengthAndDateBegin(h, count, dateBegin);
  SetDated(h, dateBegin != 0);
  ds->Changed = false;
  stack->DataSets.Add(std::move(ds));

  // Skip the filling up to the next multiple of the record size.
  size_t seriesBytes = kRecordSize + 2 * static_cast<size_t>(count);
  return pos + (seriesBytes + kRecordSize - 1) / kRecordSize * kRecordSize;
}

}  // namespace

int32_t ReadCatras(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  auto bytes = read_file_bytes(filename);
  if (!bytes) {
    UserDialog().Error("No read access to file " + filename);
    return 0;
  }
  int32_t added = 0;
  size_t pos = 0;
  while (pos + kRecordSize <= bytes->size()) {
    const char* magic = bytes->data() + pos + kOffMagic;
    if (!iequals(std::string_view(magic, 3), "CAT")) {
      pos += kRecordSize;  // not a header record: look at the next block
      continue;
    }
    pos = read_series(*bytes, pos, filename, stack);
    ++added;
  }
  return added;
}

bool WriteCatras(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t) {
  const THeader& h = ds.Header;
  const size_t count = ds.Data.size();
  if (count > 32767) return false;  // the record counts the values in a signed 16-bit field

  std::string rec(kRecordSize, '\0');
  std::string location = utf8_to_cp1252(trim(GetHeaderValue(h, "Location")));
  put_text(rec, kOffLocation, 32, trim(GetHeaderValue(h, "Location")));
  put_text(rec, kOffKeyCode, 8, trim(GetKeyCode(&ds)));
  rec.replace(kOffMagic, 4, "CAT ");
  put_i16(rec, kOffLength, static_cast<int64_t>(count));
  put_i16(rec, kOffSapwood, GetHeaderInt(h, "SapWoodRings"));
  const int32_t before = GetHeaderInt(h, "InvalidRingsBefore");
  put_i16(rec, kOffInvalidBefore, before == 0 ? 0 : before + 1);
  const int32_t after = GetHeaderInt(h, "InvalidRingsAfter");
  put_i16(rec, kOffInvalidAfter, after == 0 ? 0 : static_cast<int64_t>(count) - after);

  // An absent waldkante entry means none is known, like "---": only a stated waldkante
  // sets the flag, so a series without one does not come back with "WKX".
  const std::string waldkante = trim(GetHeaderValue(h, "WaldKante"));
  unsigned flags = 0;
  if (entry_is(h, "Pith", "P")) flags |= 1;
  if (!waldkante.empty() && waldkante != "---") flags |= 2;
  if (entry_is(h, "Bark", "B")) flags |= 4;
  rec[kOffFlags] = static_cast<char>(flags);
  rec[kOffWKL] = iequals(waldkante, "WKL") ? 1 : 0;
  put_i16(rec, kOffDateBegin, HeaderDateBegin(h));
  rec[kOffLocationLen] = static_cast<char>(location.size() > 32 ? 32 : location.size());
  rec[kOffQuality] = static_cast<char>(GetHeaderInt(h, "QualityCode") & 0xFF);
  put_i16(rec, kOffSpecies, GetHeaderInt(h, "Species"));
  put_date(rec, kOffCreation, h, "CreationDate");
  put_date(rec, kOffRevision, h, "LastRevisionDate");
  put_i16(rec, kOffProtection, GetHeaderInt(h, "ProtectionCode"));
  put_text(rec, kOffPersId, 4, GetHeaderValue(h, "PersId"));
  for (const auto& f : kStats) {
    if (f.IsFloat)
      put_f32(rec, f.Offset, float_value(GetHeaderValue(h, f.Key)));
    else
      put_i16(rec, f.Offset, GetHeaderInt(h, f.Key));
  }

  std::string values(2 * count, '\0');
  for (size_t i = 0; i < count; ++i) put_i16(values, 2 * i, ds.Data[i].Value);
  const size_t total = kRecordSize + values.size();
  values.resize(values.size() + (kRecordSize - total % kRecordSize) % kRecordSize, '\0');

  out.WriteRaw(rec);
  out.WriteRaw(values);
  return out.Good();
}

}  // namespace vesk
