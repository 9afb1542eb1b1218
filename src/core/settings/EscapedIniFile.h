// An INI file held in memory whose values are escaped, so that multi-line texts and the
// comment character '#' survive the line format. It remembers whether it was changed, can go
// back to the content it had when it was opened or last saved, and saves itself when it is
// destroyed (file-based instances only). The language texts are kept in such files.
//
// Escaping of stored values:
//   tab -> \t, line feed or CR (LF) -> \n, '#' -> \c, backslash -> \\ (doubled)
// Reading undoes it: \t tab, \n CR LF, \c '#', \s blank; a backslash followed by any other
// character gives a single backslash (the character is dropped); a trailing backslash stays.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/IniFile.h"

namespace vesk {

std::string EscapeIniValue(std::string_view value);
std::string UnescapeIniValue(std::string_view stored);

class TEscapedIniFile : public TCustomIniFile {
 public:
  // Loads the file (a missing file gives an empty content). Without an encoding, or with an
  // 8-bit one, the file switches itself to UTF-8 at the first written value that needs it.
  explicit TEscapedIniFile(const std::string& fileName, TTextEncoding encoding = TTextEncoding::None);
  // Reads the stream as lines of text; no file name.
  static std::unique_ptr<TEscapedIniFile> CreateFromStream(std::istream& stream,
                                                           TTextEncoding encoding = TTextEncoding::None);
  // Takes the lines as content; no file name.
  static std::unique_ptr<TEscapedIniFile> CreateFromStringList(const std::vector<std::string>& lines,
                                                               TTextEncoding encoding = TTextEncoding::None);
  // Saves a changed file-based instance; changes of a stream-based one are dropped.
  ~TEscapedIniFile() override;
  TEscapedIniFile(const TEscapedIniFile&) = delete;
  TEscapedIniFile& operator=(const TEscapedIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  TTextEncoding Encoding() const { return encoding_; }
  // UTF-8 when the file may switch to it, None when it was opened with a Unicode encoding.
  TTextEncoding AutoUnicodeConvertMode() const { return autoUnicodeConvertMode_; }
  bool Changed() const { return changed_; }
  // The content from before the first change since opening or saving.
  const std::vector<std::string>& Backup() const { return backup_; }
  bool IsOpenedFromStream() const { return fileName_.empty(); }

  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& def) const override;
  // A missing key reads as false whatever the default; "true"/"false" in any letter case are
  // understood; any other text is read as an integer, or gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void EraseSection(std::string_view section) override;
  // Unescaped "name=value" lines.
  std::vector<std::string> ReadSectionValues(std::string_view section) const override;

  // Writes the content to the file in Encoding(). Without a file name it fails with the message
  // kNotOpenedFromFileError; a failed write leaves file and content as they were. False with
  // Error() on failure.
  bool UpdateFile();
  const std::string& Error() const { return error_; }
  // Goes back to the content at opening or at the last save.
  void RevertChanges();
  // Writes the content as lines of text in Encoding().
  void WriteToStream(std::ostream& stream) const;

  static constexpr const char* kNotOpenedFromFileError =
      "File was not opened from an file and cannot be saved. Please use WriteToStream() instead.";

 protected:
  // Content from lines; `detected` is the encoding the text turned out to have.
  TEscapedIniFile(const std::vector<std::string>& lines, TTextEncoding given, TTextEncoding detected);

 private:
  void init_encoding(TTextEncoding given, TTextEncoding detected);
  friend class TResourceIniFile;
  void begin_change();

  std::string fileName_, error_;
  TTextEncoding encoding_ = TTextEncoding::ANSI;
  TTextEncoding autoUnicodeConvertMode_ = TTextEncoding::None;
  bool changed_ = false;
  std::vector<std::string> backup_;
};

// Texts built into the program (the built-in language text), registered by type and name.
void RegisterResource(const std::string& resourceType, const std::string& resourceName, std::string bytes);
// The bytes of a resource; nullptr when there is none of that type and name.
const std::string* FindResource(const std::string& resourceType, const std::string& resourceName);

// Registers a resource at start-up from a static object in the file that holds it.
struct TResourceRegistration {
  TResourceRegistration(const char* resourceType, const char* resourceName, std::string_view bytes) {
    RegisterResource(resourceType, resourceName, std::string(bytes));
  }
};

// A TEscapedIniFile over a built-in resource; a missing resource gives an empty content
// (Found() false). Like every stream-based instance it cannot be saved to a file.
class TResourceIniFile : public TEscapedIniFile {
 public:
  TResourceIniFile(const std::string& resourceType, const std::string& resourceName,
                   TTextEncoding encoding = TTextEncoding::None);
  bool Found() const { return found_; }

 private:
  bool found_ = false;
};

}  // namespace vesk
