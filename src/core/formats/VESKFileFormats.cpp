// The file operations of a data stack: dialog filters, load, save grouped, save separate,
// append, save back and the clipboard exchange.
//
// Every file is written through TAtomicFile: the old file stays as it was until the new one
// is complete. Each data set is first written into memory, so a writer that fails halfway
// leaves nothing of that set in the file.
#include "formats/VESKFileFormats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "formats/FormatSupport.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {

bool FormatHas(const TFileFormat& f, TFormatList list) {
  switch (list) {
    case flLoad: return f.Load;
    case flSaveSeparate: return f.SaveSeparate;
    case flSaveGrouped: return f.SaveGrouped;
    case flAppend: return f.Append;
  }
  return false;
}

std::string FormatFilter(TFormatList list) {
  std::vector<std::string> entries;
  for (const auto& f : FileFormats()) {
    if (!FormatHas(f, list)) continue;
    std::string pattern = "*." + replace_all(f.Patterns, ",", ";*.");
    entries.push_back(std::string(f.Name) + " (" + pattern + ")|" + pattern);
  }
  return join(entries, "|");
}

int32_t FormatOfFilterIndex(TFormatList list, int32_t index) {
  int32_t i = 0;
  for (const auto& f : FileFormats())
    if (FormatHas(f, list) && ++i == index) return f.Number;
  return 0;
}

std::string DefaultExtension(int32_t format) {
  const TFileFormat* f = FindFileFormat(format);
  return f ? f->Extension : "";
}

int32_t FormatOfExtension(const std::string& filename) {
  std::string ext = extract_file_ext(filename);
  if (ext.size() < 2) return 0;
  ext.erase(0, 1);
  for (const auto& f : FileFormats())
    if (*f.Extension && iequals(ext, f.Extension)) return f.Number;
  return 0;
}

std::string WithDefaultExtension(const std::string& filename, int32_t format) {
  std::string ext = extract_file_ext(filename);
  if (ext.size() > 1) return filename;
  std::string base = ext.empty() ? filename : filename.substr(0, filename.size() - 1);
  return base + "." + DefaultExtension(format);  // the point stays for a format without one
}

std::string SafeFileNameOfKeycode(const std::string& keycode) {
  std::string name;
  name.reserve(keycode.size());
  for (char c : keycode) {
    unsigned char u = static_cast<unsigned char>(c);
    bool unsafe = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += unsafe ? '_' : c;
  }
  // "", "." and ".." would name the folder itself or its parent.
  if (name.find_first_not_of('.') == std::string::npos) name = std::string(std::max<size_t>(1, name.size()), '_');
  return name;
}

std::vector<std::string> SeparateFileNames(const std::string& directory, const std::string& keycode,
                                           int32_t format) {
  const std::string base = include_trailing_separator(directory) + SafeFileNameOfKeycode(keycode);
  const std::string ext = DefaultExtension(format);
  if (format == 23 && FileFormatOptions().AccessSplitHeaderData)
    return {base + "_DATA." + ext, base + "_HEADER." + ext};
  return {base + "." + ext};
}

// ---------------------------------------------------------------------------------------------
// Loading

int32_t LoadFile(const std::string& filename, PDataStack stack, int32_t format) {
  const TFileFormat* f = FindFileFormat(format);
  if (!stack || !f || !f->Load || !f->Reader) return 0;
  try {
    return f->Reader(filename, stack, format);
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t LoadFiles(const std::vector<std::string>& filenames, PDataStack stack, int32_t format) {
  int32_t n = 0;
  for (const auto& name : filenames) n += LoadFile(name, stack, format);
  return n;
}

int32_t LoadFilesReplacing(const std::vector<std::string>& filenames, PDataStack stack, int32_t format) {
  ClearDataStack(stack);
  return LoadFiles(filenames, stack, format);
}

// ---------------------------------------------------------------------------------------------
// Writing

bool WriteDataSet(TTextWriter& out, TTextWriter& headerOut, const TDataSet& ds, bool first,
                  const std::string& filename, int32_t format) {
  const TFileFormat* f = FindFileFormat(format);
  if (!f || !f->Writer) return false;
  try {
    return f->Writer(out, headerOut, ds, first, filename, format);
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

bool Qualifies(const TDataSet& ds, bool selectedOnly) { return !selectedOnly || ds.Selected; }
bool IsMatrix(int32_t format) { return format == 9 || format == 18; }
bool SplitTable(int32_t format) { return format == 23 && FileFormatOptions().AccessSplitHeaderData; }

// "trees.txt" -> "trees_DATA.txt" / "trees_HEADER.txt".
std::string InsertBeforeExtension(const std::string& filename, const std::string& part) {
  std::string ext = extract_file_ext(filename);
  return filename.substr(0, filename.size() - ext.size()) + part + ext;
}

// Writes one set through memory into the open files; nothing reaches them when it fails.
// `sameFile` tells the writer that data and headers share one file.
// Why the files of one save command could not be written, said to the user once when the
// command ends: a failed save must never look like a successful one.
class TSaveFailures {
 public:
  TSaveFailures() { ++depth(); }
  ~TSaveFailures() {
    if (--depth() == 0 && !lines().empty()) {
      std::vector<std::string> said;
      said.swap(lines());
      UserDialog().Error(join(said, "\n") + "\nThe file on disk was left as it was.");
    }
  }
  TSaveFailures(const TSaveFailures&) = delete;
  TSaveFailures& operator=(const TSaveFailures&) = delete;
  static void Add(const std::string& why) {
    if (std::find(lines().begin(), lines().end(), why) == lines().end()) lines().push_back(why);
  }
  // The file's own explanation (it names the file), or a general one.
  static void Add(const TAtomicFile& file) {
    Add(file.Error().empty() ? "Cannot write " + file.Path() + "." : file.Error());
  }

 private:
  static int& depth() {
    static int d = 0;
    return d;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
};

bool WriteBuffered(TTextWriter& out, TTextWriter* headerOut, const TDataSet& ds, bool first,
                   const std::string& filename, int32_t format) {
  TStringTextWriter data, header;
  bool ok = headerOut ? WriteDataSet(data, header, ds, first, filename, format)
                      : WriteDataSet(data, data, ds, first, filename, format);
  if (!ok) return false;
  out.WriteRaw(data.Bytes());
  if (headerOut) headerOut->WriteRaw(header.Bytes());
  return true;
}

// The whole stack in the matrix layouts; the writer takes a stack.
bool WriteMatrixSet(TTextWriter& out, const TDataSet& ds, int32_t format) {
  TDataStack single;
  auto copy = MakeDataSet(&ds);
  copy->Data = ds.Data;  // a new set from a template carries no values
  single.DataSets.Add(std::move(copy));
  try {
    return WriteMatrix(out, single, false, format);
  } catch (const std::exception&) {
    return false;
  }
}

// Formats whose file is one document around its sets.
void BeginDocument(TTextWriter& out, int32_t format) {
  if (format == 24) WriteTridasBegin(out);
}
void EndDocument(TTextWriter& out, int32_t format) {
  if (format == 24) WriteTridasEnd(out);
}

void MarkSaved(const std::vector<PDataSet>& sets) {
  for (PDataSet ds : sets) ds->Changed = false;
}

}  // namespace

int32_t WriteGrouped(TTextWriter& out, TTextWriter& headerOut, PDataStack stack, bool selectedOnly,
                     int32_t format, const std::string& filename) {
  if (!stack) return 0;
  if (IsMatrix(format)) {
    try {
      if (!WriteMatrix(out, *stack, selectedOnly, format)) return 0;
    } catch (const std::exception&) {
      return 0;
    }
    int32_t n = 0;
    for (PDataSet ds : stack->DataSets) n += Qualifies(*ds, selectedOnly);
    return n;
  }
  TTextWriter* header = &headerOut == &out ? nullptr : &headerOut;
  int32_t written = 0;
  BeginDocument(out, format);
  for (PDataSet ds : stack->DataSets) {
    if (!Qualifies(*ds, selectedOnly)) continue;
    if (WriteBuffered(out, header, *ds, written == 0, filename, format)) ++written;
  }
  EndDocument(out, format);
  return written;
}

int32_t SaveGrouped(const std::string& filename, PDataStack stack, bool selectedOnly, int32_t format,
                    bool& yesToAll) {
  if (!stack || !FindFileFormat(format)) return 0;
  const bool split = SplitTable(format);
  std::string dataName = split ? InsertBeforeExtension(filename, "_DATA") : filename;
  std::string headerName = split ? InsertBeforeExtension(filename, "_HEADER") : std::string();
  if (!ConfirmOverwrite(dataName, yesToAll)) return 0;
  if (split && !ConfirmOverwrite(headerName, yesToAll)) return 0;

  TSaveFailures failures;
  TAtomicFile data, header;
  if (!data.Open(dataName)) return TSaveFailures::Add(data), 0;
  if (split && !header.Open(headerName)) return TSaveFailures::Add(header), 0;

  std::vector<PDataSet> written;
  if (IsMatrix(format)) {
    try {
      if (!WriteMatrix(data, *stack, selectedOnly, format)) return 0;
    } catch (const std::exception&) {
      return 0;
    }
  } else {
    BeginDocument(data, format);
    for (PDataSet ds : stack->DataSets) {
      if (!Qualifies(*ds, selectedOnly)) continue;
      if (WriteBuffered(data, split ? &header : nullptr, *ds, written.empty(), dataName, format))
        written.push_back(ds);
      else
        TSaveFailures::Add("Data set " + ds->Keycode + " cannot be written in this format; it was not saved.");
    }
    EndDocument(data, format);
  }
  if (split && !header.Commit()) return TSaveFailures::Add(header), 0;
  if (!data.Commit()) return TSaveFailures::Add(data), 0;
  MarkSaved(written);
  return stack->DataSets.Count();
}

int32_t SaveSeparate(const std::string& directory, PDataStack stack, bool selectedOnly, int32_t format,
                     bool& yesToAll) {
  if (!stack || !FindFileFormat(format)) return 0;
  TSaveFailures failures;
  int32_t files = 0;
  for (PDataSet ds : stack->DataSets) {
    if (!Qualifies(*ds, selectedOnly)) continue;
    const std::vector<std::string> names = SeparateFileNames(directory, ds->Keycode, format);
    const bool split = names.size() == 2;
    const std::string& dataName = names[0];
    const std::string headerName = split ? names[1] : std::string();
    if (!ConfirmOverwrite(dataName, yesToAll)) continue;
    if (split && !ConfirmOverwrite(headerName, yesToAll)) continue;
    TAtomicFile data, header;
    if (!data.Open(dataName)) {
      TSaveFailures::Add(data);
      continue;
    }
    if (split && !header.Open(headerName)) {
      TSaveFailures::Add(header);
      continue;
    }
    BeginDocument(data, format);
    bool ok = IsMatrix(format) ? WriteMatrixSet(data, *ds, format)
                               : WriteBuffered(data, split ? &header : nullptr, *ds, true, dataName, format);
    EndDocument(data, format);
    if (!ok) {
      TSaveFailures::Add("Data set " + ds->Keycode + " cannot be written in this format; it was not saved.");
      continue;
    }
    if (split && !header.Commit()) {
      TSaveFailures::Add(header);
      continue;
    }
    if (!data.Commit()) {
      TSaveFailures::Add(data);
      continue;
    }
    if (!IsMatrix(format)) ds->Changed = false;
    ++files;
  }
  return files;
}

namespace {

// Reads the file an append merges into. False when the file exists but must not be
// replaced: it cannot be read, or it holds text but no data set of the format (then
// rewriting it would throw its contents away).
bool LoadAppendTarget(const std::string& filename, PDataStack target, int32_t format) {
  if (!file_exists(filename)) return !directory_exists(filename);
  auto bytes = read_file_bytes(filename);
  if (!bytes) {
    UserDialog().Error("Can not read file " + filename + "; nothing was appended.");
    return false;
  }
  LoadFile(filename, target, format);
  if (target->DataSets.empty() && !trim(*bytes).empty()) {
    UserDialog().Error("File " + filename + " holds no data sets of this format; nothing was appended.");
    return false;
  }
  return true;
}

bool AppendAllowed(int32_t format) {
  if (IsMatrix(format)) {
    UserDialog().Error("Can not append matrix or CSV files!");
    return false;
  }
  const TFileFormat* f = FindFileFormat(format);
  return f && f->Writer;
}

// The merge of append: the file's sets in order, each replaced by the source set of the same
// key code, then the source sets the file did not hold.
int32_t MergeInto(const std::string& filename, const std::vector<PDataSet>& sources, int32_t format) {
  TSaveFailures failures;
  TDataStack existing;
  if (!LoadAppendTarget(filename, &existing, format)) return 0;
  TAtomicFile out;
  if (!out.Open(filename)) return TSaveFailures::Add(out), 0;
  BeginDocument(out, format);
  std::vector<PDataSet> written;
  int32_t count = 0;
  std::unordered_map<std::string, PDataSet> byKey;  // first source set of each key code
  for (PDataSet s : sources) byKey.emplace(s->Keycode, s);
  std::unordered_set<std::string> inFile;
  for (PDataSet old : existing.DataSets) inFile.insert(old->Keycode);
  for (PDataSet old : existing.DataSets) {
    auto found = byKey.find(old->Keycode);
    PDataSet replacement = found == byKey.end() ? nullptr : found->second;
    if (replacement) {
      if (WriteBuffered(out, nullptr, *replacement, true, filename, format)) {
        written.push_back(replacement);
        ++count;
        continue;
      }
    }
    // A set of the file that cannot be written again would be lost: keep the old file.
    if (!WriteBuffered(out, nullptr, *old, true, filename, format)) {
      TSaveFailures::Add("Data set " + old->Keycode + " of " + filename +
                         " cannot be written again in this format; nothing was appended.");
      return 0;
    }
    ++count;
  }
  for (PDataSet s : sources) {
    if (inFile.count(s->Keycode)) continue;
    if (WriteBuffered(out, nullptr, *s, true, filename, format)) {
      written.push_back(s);
      ++count;
    }
  }
  EndDocument(out, format);
  if (!out.Commit()) return TSaveFailures::Add(out), 0;
  MarkSaved(written);
  return count;
}

}  // namespace

int32_t AppendDataSet(const std::string& filename, PDataSet ds, bool selectedOnly, int32_t format) {
  if (!ds || !AppendAllowed(format)) return 0;
  std::vector<PDataSet> sources;
  if (Qualifies(*ds, selectedOnly)) sources.push_back(ds);
  return MergeInto(filename, sources, format);
}

int32_t AppendStack(const std::string& filename, PDataStack stack, bool selectedOnly, int32_t format) {
  if (!stack || !AppendAllowed(format)) return 0;
  std::vector<PDataSet> sources;
  for (PDataSet ds : stack->DataSets)
    if (Qualifies(*ds, selectedOnly)) sources.push_back(ds);
  return MergeInto(filename, sources, format);
}

// Save back into a file that holds no Heidelberg data: in the format the file is in when that
// format can take merged sets (true, `written` the sets the file holds now). Otherwise the user
// says whether it becomes a Heidelberg file: false with `written` 0 for yes, -1 for no.
static bool SaveBackInOwnFormat(const std::string& file, const std::string& bytes, const std::vector<PDataSet>& sets,
                                int32_t& written) {
  written = 0;
  const int32_t format = DetectFormatOfText(bytes, file);
  const TFileFormat* f = FindFileFormat(format);
  if (f && f->Append && f->Writer) {
    written = MergeInto(file, sets, format);
    return true;
  }
  const std::string kind = f ? std::string(f->Name) + " data" : std::string("data of another format");
  if (UserDialog().YesNo(file + " holds " + kind + ", not Heidelberg data.\n" +
                         "Saving back would rewrite it as a Heidelberg file.\n" +
                         "Rewrite it as a Heidelberg file?") != TDialogAnswer::Yes)
    written = -1;
  return false;
}

int32_t SaveBack(PDataStack stack, bool selectedOnly) {
  if (!stack) return 0;
  std::vector<std::string> files;
  for (PDataSet ds : stack->DataSets) {
    if (!Qualifies(*ds, selectedOnly) || FormatOfExtension(ds->Filename) != 1) continue;
    if (std::find(files.begin(), files.end(), ds->Filename) == files.end()) files.push_back(ds->Filename);
  }
  TSaveFailures failures;
  int32_t count = 0;
  for (const std::string& file : files) {
    // File names are compared exactly: on this system a.fh and A.fh are two files.
    TDataStack existing;
    if (file_exists(file)) {
      auto bytes = read_file_bytes(file);
      if (!bytes) {  // unreadable: never replace what we cannot merge
        TSaveFailures::Add("Cannot read " + file + "; its data sets were not written back.");
        continue;
      }
      ReadHeidelberg(file, &existing, 1);
      // Not Heidelberg after all (a file read by its content): it keeps its own format.
      if (existing.DataSets.empty() && !trim(*bytes).empty()) {
        std::vector<PDataSet> own;
        for (PDataSet ds : stack->DataSets)
          if (Qualifies(*ds, selectedOnly) && ds->Filename == file) own.push_back(ds);
        int32_t written = 0;
        if (SaveBackInOwnFormat(file, *bytes, own, written)) {
          count += written;
          continue;
        }
        if (written < 0) continue;  // the user kept the file as it is
      }
    }
    TAtomicFile out;
    if (!out.Open(file)) {
      TSaveFailures::Add(out);
      continue;
    }
    std::vector<PDataSet> written;
    int32_t n = 0;
    bool keep = true;
    for (PDataSet old : existing.DataSets) {
      PDataSet mine = nullptr;
      for (PDataSet ds : stack->DataSets)
        if (ds->Keycode == old->Keycode) {
          mine = ds;
          break;
        }
      if (mine && Qualifies(*mine, selectedOnly) && WriteBuffered(out, nullptr, *mine, true, file, 1)) {
        written.push_back(mine);
        ++n;
      } else if (WriteBuffered(out, nullptr, *old, true, file, 1)) {
        ++n;
      } else {
        keep = false;
        break;
      }
    }
    if (!keep) continue;
    for (PDataSet ds : stack->DataSets) {
      if (!Qualifies(*ds, selectedOnly) || ds->Filename != file) continue;
      bool inFile = false;
      for (PDataSet old : existing.DataSets) inFile = inFile || old->Keycode == ds->Keycode;
      if (inFile) continue;
      if (WriteBuffered(out, nullptr, *ds, true, file, 1)) {
        written.push_back(ds);
        ++n;
      }
    }
    if (!out.Commit()) {
      TSaveFailures::Add(out);
      continue;
    }
    MarkSaved(written);
    count += n;
  }
  for (PDataSet ds : stack->DataSets)
    if (Qualifies(*ds, selectedOnly) && ds->Changed) {
      UserDialog().Warning("Not all changes were written back.\nWrite back function only supports Heidelberg files.");
      break;
    }
  return count;
}

std::string DuplicateKeycodeMessage(const TDataStack* stack) {
  std::string key;
  if (!FindDuplicateKeycode(stack, false, key)) return {};
  return "Duplicate keycodes on data stack.\nPlease rename duplicates.\nFirst duplicate keycode: " + key;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

namespace {

// The clipboard text passes through a Heidelberg file in a folder of its own.
const char* const kClipboardFile = "clipboard.fh";

}  // namespace

std::string DataSetsToClipboardText(PDataStack stack, PDataSet current) {
  if (!stack) return {};
  TPrivateTempFolder folder("vesk-clip-");
  if (!folder.Ok()) return {};
  const std::string file = folder.Path() + kClipboardFile;
  bool anySelected = false;
  for (PDataSet ds : stack->DataSets) anySelected = anySelected || ds->Selected;
  // The clipboard is not the sets' file: a changed set stays changed, so that closing still asks.
  std::vector<std::pair<PDataSet, bool>> changed;
  for (PDataSet ds : stack->DataSets) changed.emplace_back(ds, ds->Changed);
  struct TRestore {
    std::vector<std::pair<PDataSet, bool>>& sets;
    ~TRestore() {
      for (auto [ds, flag] : sets) ds->Changed = flag;
    }
  } restore{changed};
  if (anySelected) {
    bool yesToAll = true;
    if (!SaveGrouped(file, stack, true, 1, yesToAll)) return {};
  } else {
    if (!current) return {};
    delete_file(file);
    if (!AppendDataSet(file, current, false, 1)) return {};
  }
  auto bytes = read_file_bytes(file);
  return bytes ? cp1252_to_utf8(*bytes) : std::string();
}

int32_t DataSetsFromClipboardText(const std::string& text, PDataStack stack) {
  if (!stack) return 0;
  TPrivateTempFolder folder("vesk-clip-");
  const std::string file = folder.Path() + kClipboardFile;
  if (!folder.Ok() || !write_file_atomic(file, utf8_to_cp1252(text))) return 0;
  const int32_t before = stack->DataSets.Count();
  const int32_t added = LoadFiles({file}, stack, 1);
  // The exchange file is gone with its folder: a pasted set has no file, like a new one.
  for (int32_t i = before; i < stack->DataSets.Count(); ++i) stack->DataSets[i]->Filename.clear();
  return added;
}

std::string NothingReadMessage(const std::vector<std::string>& files) {
  std::string text = "No data sets could be read from:";
  for (const std::string& file : files) {
    text += "\n" + file;
    if (directory_exists(file))
      text += " (a folder)";
    else if (!file_exists(file))
      text += " (file not found)";
    else if (!read_file_bytes(file))
      text += " (cannot be read)";
  }
  return text;
}

}  // namespace vesk
