// Header entries and the typed accessors every other module reads and writes them with.
//
// A header line is name=value; the name is the text before the first '=', the value the
// rest (not trimmed). Reading finds the first line whose name equals the key without regard
// to case. Writing a non-empty value replaces that line's value in place or appends
// "key=value"; writing the empty value deletes the first matching line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/VESKDataTypes.h"

namespace vesk {

// Generic access.
std::string HeaderName(const std::string& line);
std::string HeaderLineValue(const std::string& line);
int32_t HeaderIndexOf(const THeader& header, std::string_view key);  // -1 when absent
bool HeaderHasKey(const THeader& header, std::string_view key);
std::string GetHeaderValue(const THeader& header, std::string_view key);
void SetHeaderValue(THeader& header, std::string_view key, const std::string& value);
// Integer value of an entry; 0 when missing or not a number.
int32_t GetHeaderInt(const THeader& header, std::string_view key);
void SetHeaderInt(THeader& header, std::string_view key, int64_t value);

// A header built entry by entry, in linear time. SetHeaderValue finds its key by going through
// the whole header, so setting n entries one by one costs n² (a file of 100,000 comment lines
// took minutes); the builder keeps an index of the names beside the lines. Set follows
// SetHeaderValue's rules exactly. Change the lines only through the builder while it is in use.
class THeaderBuilder {
 public:
  THeaderBuilder() = default;
  explicit THeaderBuilder(THeader lines);
  void Set(const std::string& key, const std::string& value);
  // A whole line at the end, as it is (header.push_back).
  void Append(std::string line);
  const THeader& Lines() const { return lines_; }
  // Hands the lines over; the builder is empty afterwards.
  THeader Take();

 private:
  void Reindex();
  THeader lines_;
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> its first line
};

// Numbered entries (Comment1, Comment2 ... with CommentCount and the like): the values of
// 1, 2, 3 ... up to the first empty one or the count (65000 when the count is missing).
std::vector<std::string> GetNumberedEntries(const THeader& header, const std::string& key,
                                            const std::string& countKey);

// Length and dates. k is length - 1 for a length of at least 2, else 0.
int32_t HeaderLength(const THeader& header);
int32_t HeaderDateBegin(const THeader& header);
int32_t HeaderDateEnd(const THeader& header);
void HeaderSpan(const THeader& header, int32_t& length, int32_t& dateBegin, int32_t& dateEnd);
void SetHeaderLength(THeader& header, int32_t length);
void SetLengthAndDateBegin(THeader& header, int32_t length, int32_t dateBegin);
void SetLengthAndDateEnd(THeader& header, int32_t length, int32_t dateEnd);
void SetDateBegin(THeader& header, int32_t dateBegin);
void SetDateEnd(THeader& header, int32_t dateEnd);
int32_t SpanOffset(int32_t length);

// Dating state.
bool IsDated(const THeader& header);
void SetDated(THeader& header, bool dated);
std::string DatedState(const THeader& header);  // "Dated", "RelDated", "ChronDated", "Undated"

// Data type and wood parts.
bool IsEarlyLateWood(const THeader& header);
bool IsEarlywood(const THeader& header);
bool IsLatewood(const THeader& header);
bool IsMinDensity(const THeader& header);
bool IsMaxDensity(const THeader& header);
bool StartsWithLatewood(const THeader& header);
bool EndsWithEarlywood(const THeader& header);

// Pith present ("P") and the rings missing before the first one.
bool HeaderPith(const THeader& header, int32_t& missingRingsBefore);

// Key code; the data set's Keycode field is kept equal to the header entry.
void SetHeaderKeyCode(THeader& header, const std::string& code);
std::string GetKeyCode(const TDataSet* ds);
void SetKeyCode(PDataSet ds, const std::string& code);

// Unit of the values; "1/100 mm" when not given.
std::string GetUnit(const TDataSet* ds);
void SetUnit(PDataSet ds, const std::string& unit);

// Data format.
TDataSetFormat ParseDataFormat(const std::string& text);
TDataSetFormat HeaderDataFormat(const THeader& header);
void SetHeaderDataFormat(THeader& header, TDataSetFormat format);
TDataSetFormat GetDataFormat(const TDataSet* ds);
void SetDataFormat(PDataSet ds, TDataSetFormat format);
std::string DataFormatName(int format);      // display name, "" for an unknown ordinal
std::string DataFormatHeaderWord(TDataSetFormat format);  // "Tree", ..., "Unknown"

// Texts.
std::string JoinTrimmed(const std::string& a, const std::string& b);
std::string OneLineHeader(const THeader& header);

// Key catalogue.
struct THeaderKeyEntry {
  const char* Name;
  const char* Group;
};
const std::vector<THeaderKeyEntry>& HeaderKeyCatalogue();
std::string KeyGroup(const std::string& key);

}  // namespace vesk
