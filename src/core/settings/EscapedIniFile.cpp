/*
 * Adds value escaping, change tracking and encoding handling to the line-based INI content of
 * TCustomIniFile. Bytes from a file, a stream or a registered resource are decoded to lines once,
 * and init_encoding fixes the save encoding and whether it may switch to UTF-8. Every changing
 * call goes through begin_change first, which takes the snapshot that RevertChanges restores;
 * UpdateFile writes the content and moves that snapshot forward. Resources live in a map for the
 * whole process, keyed by type and name in capitals.
 */
#include "settings/EscapedIniFile.h"

#include <iterator>
#include <map>
#include <sstream>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"

namespace vesk {

std::string EscapeIniValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r':
        out += "\\n";
        // CR LF and a lone CR both become one "\n", so reading gives back CR LF whatever break was
        // stored.
        if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        break;
      case '#': out += "\\c"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeIniValue(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c != '\\' || i + 1 == stored.size()) {
      out += c;
      continue;
    }
    switch (stored[++i]) {
      case 't': out += '\t'; break;
      case 'n': out += "\r\n"; break;
      case 'c': out += '#'; break;
      case 's': out += ' '; break;
      // The character after the backslash is consumed either way, so "\q" reads as a single
      // backslash, just as "\\" does.
      default: out += '\\'; break;  // "\\" and any unknown escape
    }
  }
  return out;
}

namespace {

std::vector<std::string> decode_lines(std::string_view bytes, TTextEncoding given, TTextEncoding& detected) {
  return IniTextLines(DecodeText(bytes, given, &detected));
}

// DecodeText reports None when it was given None and found no byte-order mark; such text was
// decoded by its 8-bit default path, so None becomes ANSI here.
TTextEncoding effective(TTextEncoding given) {
  return given == TTextEncoding::None ? TTextEncoding::ANSI : given;
}

}  // namespace

TEscapedIniFile::TEscapedIniFile(const std::string& fileName, TTextEncoding encoding) : fileName_(fileName) {
  TTextEncoding detected = effective(encoding);
  // A missing or unreadable file leaves the content empty and keeps the requested encoding, with
  // None becoming ANSI.
  if (auto bytes = read_file_bytes(fileName)) {
    content_.SetLines(decode_lines(*bytes, encoding, detected));
    detected = effective(detected);
  }
  init_encoding(encoding, detected);
}

TEscapedIniFile::TEscapedIniFile(const std::vector<std::string>& lines, TTextEncoding given,
                                 TTextEncoding detected) {
  content_.SetLines(lines);
  init_encoding(given, effective(detected));
}

std::unique_ptr<TEscapedIniFile> TEscapedIniFile::CreateFromStream(std::istream& stream, TTextEncoding encoding) {
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  TTextEncoding detected = encoding;
  auto lines = decode_lines(bytes, encoding, detected);
  return std::unique_ptr<TEscapedIniFile>(new TEscapedIniFile(lines, encoding, detected));
}

std::unique_ptr<TEscapedIniFile> TEscapedIniFile::CreateFromStringList(const std::vector<std::string>& lines,
                                                                       TTextEncoding encoding) {
  return std::unique_ptr<TEscapedIniFile>(new TEscapedIniFile(lines, encoding, encoding));
}

void TEscapedIniFile::init_encoding(TTextEncoding given, TTextEncoding detected) {
  encoding_ = detected;
  // Only a Unicode encoding passed by the caller turns the switch off; an 8-bit encoding found
  // from unmarked bytes still allows it.
  autoUnicodeConvertMode_ = IsUnicodeEncoding(given) ? TTextEncoding::None : TTextEncoding::UTF8;
}

TEscapedIniFile::~TEscapedIniFile() {
  if (!fileName_.empty() && changed_ && !UpdateFile())
    UserDialog().Error(sformat("Could not save %s: %s", fileName_.c_str(), error_.c_str()));
}

void TEscapedIniFile::begin_change() {
  // The snapshot is taken only at the first change, so Backup() holds the content from before the
  // whole run of changes. This call must come before the content is touched.
  if (changed_) return;
  changed_ = true;
  backup_ = content_.Lines();
}

std::string TEscapedIniFile::ReadString(std::string_view section, std::string_view key,
                                        const std::string& def) const {
  std::string v;
  return ReadRaw(section, key, v) ? UnescapeIniValue(v) : def;
}

bool TEscapedIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // A missing key reads as "false", so def counts only for a value that is present but is neither
  // word nor integer. For example, "2" and "$10" read true, "0" reads false and "yes" gives def.
  std::string v = trim(ReadString(section, key, "false"));
  if (iequals(v, "true")) return true;
  if (iequals(v, "false")) return false;
  int32_t n;
  return ParseIniInteger(v, n) ? n != 0 : def;
}

void TEscapedIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  begin_change();
  // Any byte above 127 in the value (that is, any non-ASCII character in UTF-8) switches the save
  // encoding to UTF-8, and it is not switched back.
  if (autoUnicodeConvertMode_ != TTextEncoding::None && !IsUnicodeEncoding(encoding_))
    for (char c : value)
      if (static_cast<unsigned char>(c) > 127) {
        encoding_ = autoUnicodeConvertMode_;
        break;
      }
  content_.Write(section, key, EscapeIniValue(value));
}

void TEscapedIniFile::DeleteKey(std::string_view section, std::string_view key) {
  begin_change();
  content_.DeleteKey(section, key);
}

void TEscapedIniFile::EraseSection(std::string_view section) {
  begin_change();
  content_.EraseSection(section);
}

std::vector<std::string> TEscapedIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> out;
  for (const auto& line : content_.KeyLines(section)) {
    size_t eq = line.find('=');
    // KeyLines builds every line as key=value, so '=' is always found; the name and its '=' stay
    // raw and only the value is unescaped.
    out.push_back(line.substr(0, eq + 1) + UnescapeIniValue(std::string_view(line).substr(eq + 1)));
  }
  return out;
}

bool TEscapedIniFile::UpdateFile() {
  error_.clear();
  if (fileName_.empty()) {
    error_ = kNotOpenedFromFileError;
    return false;
  }
  if (!WriteTextFileAtomic(fileName_, content_.Lines(), encoding_, error_)) return false;
  changed_ = false;
  // After a successful save, the saved content becomes the new revert point. On failure, changed_
  // and the backup stay as they were.
  backup_ = content_.Lines();
  return true;
}

void TEscapedIniFile::RevertChanges() {
  if (!changed_) return;
  changed_ = false;
  content_.SetLines(backup_);
}

void TEscapedIniFile::WriteToStream(std::ostream& stream) const {
  std::string text;
  for (const auto& l : content_.Lines()) {
    text += l;
    text += "\r\n";
  }
  std::string bytes = EncodeText(text, encoding_);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- resources ----

namespace {
std::map<std::pair<std::string, std::string>, std::string>& resources() {
  static std::map<std::pair<std::string, std::string>, std::string> r;
  return r;
}
}  // namespace

void RegisterResource(const std::string& resourceType, const std::string& resourceName, std::string bytes) {
  // Both names are stored in capitals, so lookups ignore letter case, and registering the same
  // pair again replaces the bytes.
  resources()[{upper(resourceType), upper(resourceName)}] = std::move(bytes);
}

const std::string* FindResource(const std::string& resourceType, const std::string& resourceName) {
  auto it = resources().find({upper(resourceType), upper(resourceName)});
  return it == resources().end() ? nullptr : &it->second;
}

TResourceIniFile::TResourceIniFile(const std::string& resourceType, const std::string& resourceName,
                                   TTextEncoding encoding)
    : TEscapedIniFile(std::vector<std::string>{}, encoding, encoding) {
  // The base constructor leaves no file name, so this instance is never saved. Content and
  // encoding are replaced only when the resource exists.
  if (const std::string* bytes = FindResource(resourceType, resourceName)) {
    found_ = true;
    TTextEncoding detected = encoding;
    content_.SetLines(decode_lines(*bytes, encoding, detected));
    init_encoding(encoding, effective(detected));
  }
}

}  // namespace vesk
