// INI text files: "[Section]" lines, then "Key=Value" lines up to the next section.
//
// Section and key names match without regard to letter case; a key is the text before the
// first "=" (blanks around it ignored), the value everything after it. Writing an existing key
// replaces its value in place, a new key goes to the end of its section, a new section to the
// end of the file. Lines that are not keys (blank lines, comments starting with ';' or '#')
// are kept as they are.
//
// TIniFile is the plain form used for the options file and the per-user store: the whole file
// is held in memory and written back with UpdateFile(), atomically. TEscapedIniFile
// (EscapedIniFile.h) adds value escaping and change tracking on the same content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/LocaleFormat.h"

namespace vesk {

// Encodings of text files on disk. None means "not given": read as the files' code page
// unless a byte-order mark says otherwise.
enum class TTextEncoding { None, ANSI, ASCII, UTF8, UTF16LE, UTF16BE };

bool IsUnicodeEncoding(TTextEncoding encoding);
// Decodes file bytes into UTF-8 text. A byte-order mark wins over the given encoding and is
// reported in `detected`; without one the given encoding is used (None and ANSI: Windows-1252).
std::string DecodeText(std::string_view bytes, TTextEncoding given, TTextEncoding* detected = nullptr);
// Encodes UTF-8 text for the disk; the Unicode encodings start with their byte-order mark.
std::string EncodeText(std::string_view text, TTextEncoding encoding);
// Splits decoded text into INI lines: one break at each CR LF, CR or LF; lines trimmed.
std::vector<std::string> IniTextLines(std::string_view text);

// The content of an INI text in memory.
class TIniText {
 public:
  TIniText() = default;
  explicit TIniText(const std::vector<std::string>& lines) { SetLines(lines); }
  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  void Clear();

  // The raw stored value; false when the section or key is missing.
  bool Find(std::string_view section, std::string_view key, std::string& value) const;
  void Write(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> Sections() const;
  // The key names of a section, in file order.
  std::vector<std::string> Keys(std::string_view section) const;
  // The key lines of a section as "name=value", in file order.
  std::vector<std::string> KeyLines(std::string_view section) const;

 private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
  };
  TSection* find_section(std::string_view name);
  const TSection* find_section(std::string_view name) const;
  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<TSection> sections_;
};

// Typed access over string values, shared by both kinds of INI file.
//   integer: written in decimal; read in decimal or hexadecimal with "0x" or "$"
//   boolean: written "1"/"0"; any integer other than 0 reads as true
//   float, date, time: in the user's locale format (LocaleFormat.h)
// A value that does not convert, and a missing key, gives the caller's default.
class TCustomIniFile {
 public:
  virtual ~TCustomIniFile() = default;

  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 const std::string& def) const;
  // Line breaks in the value are stored as blanks (the escaped file keeps them).
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);
  virtual bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  virtual void DeleteKey(std::string_view section, std::string_view key);
  virtual void EraseSection(std::string_view section);

  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime def) const;
  TDateTime ReadTime(std::string_view section, std::string_view key, TDateTime def) const;
  TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const;
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void WriteDate(std::string_view section, std::string_view key, TDateTime value);
  void WriteTime(std::string_view section, std::string_view key, TDateTime value);
  void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);
  // Bytes as hexadecimal digit pairs.
  void WriteBinaryStream(std::string_view section, std::string_view key, std::string_view bytes);

  bool SectionExists(std::string_view section) const { return content_.SectionExists(section); }
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const { return content_.Sections(); }
  std::vector<std::string> ReadSection(std::string_view section) const { return content_.Keys(section); }
  // The lines of a section as "name=value" pairs, in file order.
  virtual std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // The whole content as lines of text.
  std::vector<std::string> GetStrings() const { return content_.Lines(); }

  // Integer reading rule shared with the escaped file.
  static bool ParseIniInteger(std::string_view text, int32_t& value);

 protected:
  // Raw stored value without any unescaping.
  bool ReadRaw(std::string_view section, std::string_view key, std::string& value) const {
    return content_.Find(section, key, value);
  }
  TIniText content_;
};

// The plain INI file of the options file and the per-user store: Windows-1252 text on disk,
// loaded whole at construction (a missing file gives an empty content). A file that starts
// with a byte-order mark is read in that encoding and written back in it.
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(std::string fileName);
  const std::string& FileName() const { return fileName_; }
  // Writes the content back through a temporary file; false (with Error()) when that failed,
  // in which case the file on disk is as it was. Text the code page cannot carry (a folder
  // name in Cyrillic, say) makes it write UTF-8 instead of turning the text into '?'.
  bool UpdateFile();
  const std::string& Error() const { return error_; }
  TTextEncoding Encoding() const { return encoding_; }

 private:
  std::string fileName_, error_;
  TTextEncoding encoding_ = TTextEncoding::ANSI;
};

// Writes text lines (CR LF after each) atomically in an encoding; false with `error` set
// when the file could not be written (the old file then stays as it was).
bool WriteTextFileAtomic(const std::string& path, const std::vector<std::string>& lines,
                         TTextEncoding encoding, std::string& error);

}  // namespace vesk
