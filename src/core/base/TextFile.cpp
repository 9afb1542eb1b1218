/*
 * Moves files between disk and memory. ReadWholeFile reads a file once into a std::string or a
 * TFileBytes; read_lines decodes it from Windows-1252, and split_text_lines cuts it into lines
 * that TLineReader hands out one by one. TAtomicFile takes UTF-8 text, converts it, buffers it and
 * writes it to a hidden temporary file next to the target, which Commit renames over the target.
 * Open must come first, and Commit or Discard ends the file. The remaining functions cover
 * permissions, path parts, existence checks and a private temporary folder that is removed with
 * its contents.
 */
#include "base/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Text.h"

namespace vesk {

namespace {

// Fills `bytes` (emptied first) with the file in one piece, its first `limit` bytes at the
// most: one buffer of the file's size, filled by as few reads as the system needs (and grown
// should the file be longer by then, or have no size, like a pipe). The buffer needs data(),
// size(), resize() and append().
template <class Buffer>
bool ReadWholeFile(const std::string& path, Buffer& bytes, size_t limit = SIZE_MAX) {
  if (path.empty()) return false;
  // O_CLOEXEC keeps the descriptor out of programs this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // TClose closes the descriptor on every return below.
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  // A folder can be opened read-only but not read as a file, so it is refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Only a regular file with a positive size gives a starting size. Pipes and files that report
  // zero start empty and grow as they are read.
  bytes.resize(std::min(limit, S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0));
  size_t filled = 0;
  char probe[4096];
  // The loop stops at end of file or once limit bytes are in.
  while (filled < limit) {
    // Into the buffer while it has room; then a small read tells whether there is more.
    const bool room = filled < bytes.size();
    const ssize_t n = room ? ::read(fd, bytes.data() + filled, bytes.size() - filled)
                           : ::read(fd, probe, std::min(sizeof probe, limit - filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (!room) {
      bytes.resize(filled);
      bytes.append(probe, static_cast<size_t>(n));
      // The buffer grows to twice its size, at least 64 KiB, and never beyond limit. A pipe of 10
      // bytes grows to 65536 here and is trimmed to 10 at the end.
      bytes.resize(std::min(limit, std::max(bytes.size() * 2, size_t{65536})));
    }
    filled += static_cast<size_t>(n);
  }
  // The buffer may be larger than what was read, so its size is cut to the bytes actually read.
  bytes.resize(filled);
  return true;
}

}  // namespace

void TFileBytes::resize(size_t n) {
  if (n > capacity_) {
    // make_unique_for_overwrite leaves the new bytes uninitialised, and only the old size_ bytes
    // are copied. Shrinking keeps the allocation, so later growth up to capacity_ needs no new
    // one.
    auto grown = std::make_unique_for_overwrite<char[]>(n);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = n;
  }
  size_ = n;
}

void TFileBytes::append(const char* bytes, size_t n) {
  const size_t at = size_;
  // at is taken before resize, which may move the data to a new allocation.
  resize(size_ + n);
  if (n > 0) std::memcpy(data_.get() + at, bytes, n);
}

std::optional<std::string> read_file_bytes(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_file_start(const std::string& path, size_t maxBytes) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, maxBytes)) return std::nullopt;
  return bytes;
}

std::optional<TFileBytes> read_file_raw(const std::string& path) {
  TFileBytes bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  return bytes;
}

std::vector<std::string> split_text_lines(std::string_view text, bool trimLines) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  lines.reserve(n / 32 + 1);  // a guess that saves most regrowth of long files
  // A final line end adds no empty line after it, and empty text gives no lines: "a\r\nb\n" gives
  // "a", "" and "b".
  while (start < n) {
    size_t p = start;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    std::string_view line = text.substr(start, p - start);
    lines.push_back(trimLines ? trim(line) : std::string(line));
    start = p + 1;  // one line end character consumed; CR LF leaves an empty line behind
  }
  return lines;
}

std::optional<std::vector<std::string>> read_lines(const std::string& path, bool trimLines) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  // The whole file is decoded before it is split; decoding never fails.
  return split_text_lines(cp1252_to_utf8(*bytes), trimLines);
}

bool TLineReader::Open(const std::string& path, bool trimLines) {
  auto lines = read_lines(path, trimLines);
  // pos_ is reset on either outcome. On failure the reader is left empty and Eof is true.
  pos_ = 0;
  if (!lines) {
    lines_.clear();
    return false;
  }
  lines_ = std::move(*lines);
  return true;
}

bool TLineReader::ReadLine(std::string& line) {
  if (Eof()) {
    line.clear();
    return false;
  }
  // The line is copied out; the stored lines stay in place, so Lines() and Peek still see them.
  line = lines_[pos_++];
  return true;
}

std::string TStringTextWriter::utf8_to_code_page(std::string_view text) { return utf8_to_cp1252(text); }
std::string TStringTextWriter::Text() const { return cp1252_to_utf8(bytes_); }

TAtomicFile::~TAtomicFile() { Discard(); }

bool TAtomicFile::Open(const std::string& path) {
  // Discard drops any temporary file from an earlier Open that was not committed.
  Discard();
  path_ = path;
  error_.clear();
  if (path.empty()) {
    error_ = "No file name given.";
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error_ = path + " is a folder.";
    return false;
  }
  // Renaming over a file ignores its permissions: a write-protected file must stay as it is,
  // just as if it had been opened for writing.
  if (::stat(path.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    error_ = "Cannot write " + path + ": the file is write-protected.";
    return false;
  }
  std::string dir = extract_file_dir(path);
  // The temporary file gets a hidden name in the target's folder, so the later rename stays on one
  // file system; mkstemp replaces the six X's.
  temp_ = dir + "." + extract_file_name(path) + ".XXXXXX";
  // mkstemp writes the chosen name into its argument, so it gets a mutable, terminated copy, and
  // temp_ takes the final name back on success.
  std::vector<char> tmpl(temp_.begin(), temp_.end());
  tmpl.push_back('\0');
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) {
    error_ = std::string("Cannot create file in ") + (dir.empty() ? "." : dir) + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  temp_ = tmpl.data();
  // Keep the permissions of the file we replace, else the usual ones for a new file.
  ::fchmod(fd_, static_cast<mode_t>(new_file_mode(path)));
  // ok_ becomes true only here. flush, Commit and WriteRaw before an Open clear it on failure, and
  // it stays clear until the next Open.
  ok_ = true;
  return true;
}

void TAtomicFile::Write(std::string_view text) { WriteRaw(utf8_to_cp1252(text)); }

void TAtomicFile::WriteRaw(std::string_view bytes) {
  // Writing without an open descriptor marks the writer as failed instead of storing the text.
  if (fd_ < 0) {
    ok_ = false;
    return;
  }
  buffer_.append(bytes);
  // Bytes are gathered until at least 64 KiB are waiting, then written in one flush.
  if (buffer_.size() >= 1 << 16) flush();
}

void TAtomicFile::flush() {
  size_t off = 0;
  // write may take fewer bytes than offered, so it repeats from the offset, and an interrupted
  // write is retried. Once ok_ is false, nothing more reaches the file.
  while (ok_ && off < buffer_.size()) {
    ssize_t w = ::write(fd_, buffer_.data() + off, buffer_.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = std::string("Cannot write ") + path_ + ": " + std::strerror(errno);
      ok_ = false;
      break;
    }
    off += static_cast<size_t>(w);
  }
  // The buffer is emptied in every case, so a failed writer holds no text.
  buffer_.clear();
}

bool TAtomicFile::Commit() {
  if (fd_ < 0) return false;
  flush();
  // EINVAL, which comes from descriptors that cannot be synced, is not counted as a failure.
  if (ok_ && ::fsync(fd_) != 0 && errno != EINVAL) {
    error_ = std::string("Cannot write ") + path_ + ": " + std::strerror(errno);
    ok_ = false;
  }
  // A close error is recorded only when nothing failed before, so Error() keeps the first cause.
  if (::close(fd_) != 0 && ok_) {
    error_ = std::string("Cannot write ") + path_ + ": " + std::strerror(errno);
    ok_ = false;
  }
  fd_ = -1;
  // rename replaces the target in one step, so readers see either the old file or the new one.
  if (ok_ && ::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = std::string("Cannot replace ") + path_ + ": " + std::strerror(errno);
    ok_ = false;
  }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok_) ::unlink(temp_.c_str());
  temp_.clear();
  bool result = ok_;
  // ok_ and fd_ are now both cleared, so later writes only mark failure until Open is called
  // again.
  ok_ = false;
  return result;
}

void TAtomicFile::Discard() {
  // After Commit, fd_ and temp_ are already cleared, so the destructor's call only empties the
  // buffer.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
  ok_ = false;
}

unsigned new_file_mode(const std::string& path) {
  struct stat st {};
  // For an existing file, its permission bits are kept together with the setuid, setgid and sticky
  // bits.
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask can be read only by setting it, so it is set to 0 and restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives 0644.
  return 0666 & ~mask;
}

bool give_new_file_mode(const std::string& written, const std::string& target) {
  // The mode is taken from target, which may not exist yet, and applied to written.
  return ::chmod(written.c_str(), static_cast<mode_t>(new_file_mode(target))) == 0;
}

bool write_file_atomic(const std::string& path, std::string_view bytes) {
  TAtomicFile f;
  if (!f.Open(path)) return false;
  f.WriteRaw(bytes);
  // Errors from Open and Commit decide the result; the explanation in Error() ends with f.
  return f.Commit();
}

std::string extract_file_name(const std::string& path) {
  size_t p = path.find_last_of('/');
  // Without a '/', the whole path is the name.
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string extract_file_dir(const std::string& path) {
  size_t p = path.find_last_of('/');
  // The folder keeps its trailing '/', so dir + name rebuilds the path; a bare name gives "".
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string extract_file_ext(const std::string& path) {
  std::string name = extract_file_name(path);
  // Only the name is searched, so "a.b/c" has no extension, and the point is kept in the result.
  size_t p = name.find_last_of('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string change_file_ext(const std::string& path, const std::string& ext) {
  std::string dir = extract_file_dir(path);
  std::string name = extract_file_name(path);
  size_t p = name.find_last_of('.');
  // Only the last extension is removed: "a/b/c.tar.gz" with ".x" gives "a/b/c.tar.x".
  if (p != std::string::npos) name.erase(p);
  return dir + name + ext;
}

std::string include_trailing_separator(const std::string& dir) {
  // An empty folder stays empty rather than becoming the root "/".
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

bool file_exists(const std::string& path) {
  struct stat st {};
  // Anything that exists and is not a folder counts, device files and pipes included.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string temp_directory() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string dir = (t && *t) ? t : "/tmp";
  return include_trailing_separator(dir);
}

TPrivateTempFolder::TPrivateTempFolder(const std::string& prefix, const std::string& parent) {
  std::string tmpl = (parent.empty() ? temp_directory() : include_trailing_separator(parent)) + prefix + "XXXXXX";
  // mkdtemp replaces the X's in place. On failure path_ stays empty and Ok() is false.
  if (::mkdtemp(tmpl.data())) path_ = include_trailing_separator(tmpl);  // made with rights 0700
}

TPrivateTempFolder::~TPrivateTempFolder() {
  if (path_.empty() || keep_) return;
  std::error_code ec;
  // The error_code form of remove_all reports failure in ec instead of throwing, and ec is not
  // looked at.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vesk
