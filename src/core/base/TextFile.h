// Reading and writing the 8-bit text files of the field.
//
// On disk everything is Windows-1252 text; in memory it is UTF-8. Written lines end with
// CR LF. The line reader splits at every CR and every LF, so a CR LF pair yields one line
// and one empty line, and trims blanks and control characters from both ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Whole file as raw bytes; nullopt when it cannot be opened or read.
std::optional<std::string> read_file_bytes(const std::string& path);

// The first `maxBytes` bytes of a file (all of a shorter one); nullopt as read_file_bytes.
std::optional<std::string> read_file_start(const std::string& path, size_t maxBytes);

// A file's bytes in a buffer that is not cleared before the file fills it: the way to read
// a large file whose bytes are only looked at (a string would be written twice).
class TFileBytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }
  size_t size() const { return size_; }
  void resize(size_t n);  // what it gains holds no defined value
  void append(const char* bytes, size_t n);

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Whole file as raw bytes, as read_file_bytes, in a TFileBytes.
std::optional<TFileBytes> read_file_raw(const std::string& path);

// Splits decoded text into lines by the rule above. `trimLines` false keeps every character.
std::vector<std::string> split_text_lines(std::string_view text, bool trimLines = true);

// Reads a Windows-1252 text file into UTF-8 lines; nullopt when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::string& path, bool trimLines = true);

// Sequential line reader over the decoded text of a file (for readers that look ahead).
class TLineReader {
 public:
  TLineReader() = default;
  explicit TLineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // Opens a file; false when it cannot be read.
  bool Open(const std::string& path, bool trimLines = true);
  bool Eof() const { return pos_ >= lines_.size(); }
  // Next line, or false at the end of the file.
  bool ReadLine(std::string& line);
  // The line ReadLine would return next, without consuming it.
  const std::string* Peek() const { return Eof() ? nullptr : &lines_[pos_]; }
  size_t LineNumber() const { return pos_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  size_t pos_ = 0;
};

// Where a writer puts its text. Text arrives as UTF-8 and is stored in the code page.
class TTextWriter {
 public:
  virtual ~TTextWriter() = default;
  virtual void Write(std::string_view text) = 0;
  void WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
  }
  void WriteLine() { Write("\r\n"); }
  // Bytes stored as they are (binary formats).
  virtual void WriteRaw(std::string_view bytes) = 0;
  // False once anything went wrong on the way to the disk.
  virtual bool Good() const { return true; }
};

// Collects the written text (already converted to the code page) in memory.
class TStringTextWriter : public TTextWriter {
 public:
  void Write(std::string_view text) override { bytes_ += utf8_to_code_page(text); }
  void WriteRaw(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& Bytes() const { return bytes_; }
  // The written text back in UTF-8.
  std::string Text() const;

 private:
  static std::string utf8_to_code_page(std::string_view text);
  std::string bytes_;
};

// Writes a file so that the old one survives any failure: the text goes into a temporary
// file in the same folder, which replaces the target only on Commit(). Destroying the
// writer without a successful Commit() removes the temporary file and leaves the target as
// it was.
class TAtomicFile : public TTextWriter {
 public:
  TAtomicFile() = default;
  ~TAtomicFile() override;
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates the temporary file; false (and an explanation in Error()) when that fails.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Text in UTF-8, stored in the code page.
  void Write(std::string_view text) override;
  void WriteRaw(std::string_view bytes) override;
  bool Good() const override { return ok_; }
  // Flushes, syncs and renames over the target; false when any step failed.
  bool Commit();
  // Throws the text away; the target stays as it was.
  void Discard();
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  void flush();
  std::string path_, temp_, error_, buffer_;
  int fd_ = -1;
  bool ok_ = false;
};

// The permissions a file written to `path` is given: those of the file it replaces, else those a
// new file gets (0666 less the umask). Files written under a temporary name and renamed take
// them with give_new_file_mode before the rename.
unsigned new_file_mode(const std::string& path);
bool give_new_file_mode(const std::string& written, const std::string& target);

// Writes a whole file atomically (raw bytes); false when it could not be written.
bool write_file_atomic(const std::string& path, std::string_view bytes);

// Path parts the way our file dialogs and writers use them ('/' separates folders).
std::string extract_file_name(const std::string& path);   // "a/b/c.fh" -> "c.fh"
std::string extract_file_dir(const std::string& path);    // "a/b/c.fh" -> "a/b/" (with separator)
std::string extract_file_ext(const std::string& path);    // "a/b/c.fh" -> ".fh", "" when none
std::string change_file_ext(const std::string& path, const std::string& ext);  // ext with point
std::string include_trailing_separator(const std::string& dir);
bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);
bool delete_file(const std::string& path);
std::string temp_directory();                               // with trailing separator

// A folder only this user can enter (rights 0700), made in `parent` (the temporary folder when
// empty) for files that must not be planted or read by others. It is removed with everything
// in it when the guard ends, unless Keep() was called.
class TPrivateTempFolder {
 public:
  explicit TPrivateTempFolder(const std::string& prefix, const std::string& parent = "");
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;
  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }  // with trailing separator; empty on failure
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace vesk
