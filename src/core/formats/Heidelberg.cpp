// Heidelberg files (.fh): the native format. Each data set is a block of name=value header
// lines followed by its values; the reader also takes the section names of older and related
// files, the interleaved column files of drilling-resistance instruments and prefixed extra
// values (i:, t:, f:).
#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "base/Text.h"
#include "formats/FormatFamilies.h"
#include "formats/FormatSupport.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {
namespace {

constexpr int32_t kMaxColumns = 1000;

// Tokens per year of a data kind after "DATA:"; 0 for the word kinds.
int32_t KindNumber(const std::string& kind) {
  if (iequals(kind, "Single")) return 1;
  if (iequals(kind, "Double")) return 2;
  if (iequals(kind, "Triple")) return 3;
  if (iequals(kind, "Quadro")) return 4;
  // Column files of real instruments hold a handful of columns; a larger number is treated
  // like an unknown word rather than making as many data sets.
  if (auto n = parse_int32(kind); n && *n > 0 && kind.find_first_not_of("0123456789") == std::string::npos)
    return *n <= kMaxColumns ? *n : 0;
  return 0;
}

int32_t TokensPerYear(TDataSetFormat format, bool earlyLate) {
  switch (format) {
    case dstTree: return earlyLate ? 2 : 1;
    case dstHalfChrono: return earlyLate ? 3 : 2;
    case dstChrono: return earlyLate ? 5 : 4;
    default: return 0;
  }
}

// A token of a data line, as a view into the file's text (which outlives the reading).
struct TToken {
  int64_t Number = 0;
  std::string_view Flags, Comment;
};

// The first `c` in a short text (a token), without a library call.
inline size_t FindIn(std::string_view text, char c, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] == c) return i;
  return std::string_view::npos;
}

// value;flags;comment - missing parts are empty, the comment ends at a further ';'.
TToken ParseToken(std::string_view text) {
  TToken t;
  size_t a = FindIn(text, ';');
  if (auto n = parse_int64(text.substr(0, a))) t.Number = *n;
  if (a == std::string_view::npos) return t;
  size_t b = FindIn(text, ';', a + 1);
  t.Flags = text.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
  if (b == std::string_view::npos) return t;
  size_t c = FindIn(text, ';', b + 1);
  t.Comment = text.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1);
  return t;
}

// JoinTrimmed(text, more) in place; joining nothing only trims.
inline void JoinInto(std::string& text, std::string_view more) {
  if (!more.empty())
    text = JoinTrimmed(text, std::string(more));
  else if (!text.empty())
    text = trim(text);
}

// Calls line(view) for every line of the text, trimmed, as split_text_lines cuts them: each
// CR and each LF ends a line.
template <class F>
void ForEachTrimmedLine(std::string_view text, F&& line) {
  for (size_t start = 0; start < text.size();) {
    const size_t end = line_end(text, start);
    line(trimmed_view(text.substr(start, end - start)));
    start = end + 1;
  }
}

bool IsWord(const std::string& v, const char* word) { return iequals(trim(v), word); }

class THeidelbergReader {
 public:
  THeidelbergReader(const std::string& filename, TDataSetList& sets) : filename_(filename), sets_(sets) {}

  // The file's text in UTF-8; the tokens are views into it.
  int32_t Read(std::string_view text) {
    ForEachTrimmedLine(text, [&](std::string_view line) {
      if (!line.empty()) ReadLine(line);
    });
    if (columns_.empty()) {
      THeader header = header_, footer = footer_;
      Finish(tokens_);
      static const char* const suffix[3] = {"_I", "_t", "_f"};
      for (int i = 0; i < 3; ++i) {
        if (prefixed_[i].empty()) continue;
        header_ = header;
        footer_ = footer;
        AppendToKeyCode(header_, suffix[i]);
        AppendToKeyCode(footer_, suffix[i]);
        Finish(prefixed_[i]);
      }
    } else {
      THeader header = header_, footer = footer_;
      std::vector<std::string> names = split_words(yearLine_);
      for (size_t k = 0; k < columns_.size(); ++k) {
        header_ = header;
        footer_ = footer;
        std::string name = k < names.size() ? names[k] : std::to_string(k + 1);
        RenameKeyCode(header_, name);
        RenameKeyCode(footer_, name);
        Finish(columns_[k]);
      }
    }
    return added_;
  }

  // True once the reader has met values that belong to more than the data set they stand
  // in: the columns of a column file, prefixed values (gathered over the whole file).
  bool Spread() const { return spread_; }

 private:
  enum TMode { mNone, mHeader, mFooter, mData };

  static std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j;
    }
    return out;
  }

  static void AppendToKeyCode(THeader& h, const char* suffix) {
    if (HeaderHasKey(h, "KeyCode")) SetHeaderValue(h, "KeyCode", GetHeaderValue(h, "KeyCode") + suffix);
  }

  static void RenameKeyCode(THeader& h, const std::string& column) {
    if (!HeaderHasKey(h, "KeyCode")) return;
    std::string code = GetHeaderValue(h, "KeyCode");
    size_t dot = code.find_last_of('.');
    if (dot != std::string::npos) code.erase(dot);
    SetHeaderValue(h, "KeyCode", code + "_" + column);
  }

  // The header as the set will see it: footer entries first, so they win.
  THeader Source() const {
    THeader h = footer_;
    h.insert(h.end(), header_.begin(), header_.end());
    return h;
  }

  void SetFormatIfMissing(const std::string& word) {
    if (!HeaderHasKey(Source(), "DataFormat")) SetHeaderValue(header_, "DataFormat", word);
  }

  void ReadLine(std::string_view line) {
    if (istarts_with(line, "header:") || istarts_with(line, "[header]")) {
      Finish(tokens_);
      mode_ = mHeader;
      return;
    }
    if (istarts_with(line, "footer:") || istarts_with(line, "[footer]")) {
      mode_ = mFooter;
      return;
    }
    if (istarts_with(line, "data:")) {
      if (!footer_.empty()) Finish(tokens_);
      std::string kind = trim(std::string_view(line).substr(5));
      int32_t n = KindNumber(kind);
      THeader source = Source();
      if (n >= 2 && (header_.empty() || IsWord(GetHeaderValue(source, "DataType"), "Drevik"))) {
        columns_.assign(static_cast<size_t>(n), {});
        spread_ = true;
        nextColumn_ = 0;
        SetFormatIfMissing("Tree");
      } else if (!HeaderHasKey(source, "DataFormat")) {
        std::string word;
        if (iequals(kind, "Tree") || iequals(kind, "EarlyWoodLateWood") || iequals(kind, "HalfChrono") ||
            iequals(kind, "Chrono")) {
          word = iequals(kind, "Tree") ? "Tree"
                 : iequals(kind, "HalfChrono") ? "HalfChrono"
                 : iequals(kind, "Chrono") ? "Chrono"
                                           : "EarlyWoodLateWood";
        } else if (IsEarlyLateWood(source)) {
          word = n == 2 ? "Tree" : n == 3 ? "HalfChrono" : n == 5 ? "Chrono" : "Unknown";
        } else {
          word = n == 1 ? "Tree" : n == 2 ? "HalfChrono" : n == 4 ? "Chrono" : "Unknown";
        }
        SetHeaderValue(header_, "DataFormat", word);
      }
      mode_ = mData;
      return;
    }
    if (istarts_with(line, "[data]")) {
      if (!footer_.empty()) Finish(tokens_);
      SetFormatIfMissing("Tree");
      mode_ = mData;
      return;
    }
    switch (mode_) {
      case mHeader:
        header_.emplace_back(line);
        if (istarts_with(line, "YEAR ")) yearLine_ = line;
        break;
      case mFooter: footer_.emplace_back(line); break;
      case mData: ReadTokens(line); break;
      default: break;
    }
  }

  void ReadTokens(std::string_view line) {
    // The first ';' of the line is found once: the token it falls into runs to the line's end.
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos && columns_.empty() && line.find(':') == std::string_view::npos) {
      // Numbers only, the lines of nearly every file: each word a token.
      const char* p = line.data();
      const char* const end = p + line.size();
      while (p < end) {
        while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
        const char* word = p;
        while (p < end && *p != ' ' && *p != '\t') ++p;
        if (p > word) tokens_.emplace_back(word, static_cast<size_t>(p - word));
      }
      return;
    }
    size_t pos = 0;
    while (true) {
      while (pos < line.size() && static_cast<unsigned char>(line[pos]) <= ' ') ++pos;
      if (pos >= line.size()) break;
      size_t blank = pos;
      while (blank < line.size() && line[blank] != ' ' && line[blank] != '\t') ++blank;
      if (blank == line.size()) blank = std::string_view::npos;
      if (semi != std::string_view::npos && semi >= pos && (blank == std::string_view::npos || semi < blank)) {
        AddToken(trimmed_view(line.substr(pos)));
        break;
      }
      AddToken(line.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos));
      if (blank == std::string_view::npos) break;
      pos = blank;
    }
  }

  void AddToken(std::string_view token) {
    // A prefix is a letter and a colon in front of the number; a colon inside the flags or
    // the comment belongs to them.
    size_t colon = FindIn(token, ':');
    size_t semi = FindIn(token, ';');
    if (colon != std::string_view::npos && (semi == std::string_view::npos || colon < semi)) {
      std::string prefix = lower(trim(token.substr(0, colon)));
      std::string_view value = token.substr(colon + 1);
      int list = prefix == "i" ? 0 : prefix == "t" ? 1 : prefix == "f" ? 2 : -1;
      if (list < 0) return;
      prefixed_[list].push_back(value);
      spread_ = true;
      token = value;
    } else {
      tokens_.push_back(token);
    }
    if (!columns_.empty()) {
      columns_[nextColumn_].push_back(token);
      nextColumn_ = (nextColumn_ + 1) % columns_.size();
    }
  }

  void Finish(std::vector<std::string_view>& tokens) {
    if (header_.empty() && footer_.empty() && tokens.empty()) return;
    THeader h = Source();
    header_.clear();
    footer_.clear();
    std::vector<std::string_view> values = std::move(tokens);
    tokens.clear();

    if (trim(GetHeaderValue(h, "Dated")).empty()) SetHeaderValue(h, "Dated", HeaderDateEnd(h) != 0 ? "Dated" : "Undated");
    auto ds = MakeDataSet();
    ds->Selected = true;
    ds->Changed = false;
    ds->Filename = filename_;
    std::string key = GetHeaderValue(h, "KeyCode");
    ds->Keycode = key.empty() ? "unknown" : key;

    std::string word = trim(GetHeaderValue(h, "DataFormat"));
    TDataSetFormat format = dstUnknown;
    if (iequals(word, "Tree")) format = dstTree;
    else if (iequals(word, "HalfChrono")) format = dstHalfChrono;
    else if (iequals(word, "Chrono")) format = dstChrono;
    else if (iequals(word, "Table")) format = dstTable;
    else if (iequals(word, "EarlyWoodLateWood")) {
      format = dstTree;
      SetHeaderValue(h, "DataType", "EarlyLateWood");
      SetHeaderValue(h, "SeriesStart", "Earlywood");
    }
    ds->DataFormat = format;
    ds->Header = std::move(h);
    SetHeaderDataFormat(ds->Header, format);
    THeader& hd = ds->Header;

    const bool earlyLate = IsEarlyLateWood(hd);
    const bool copyEarly = !earlyLate && IsEarlywood(hd);
    const bool copyLate = !earlyLate && !copyEarly && IsLatewood(hd);
    const int32_t perYear = TokensPerYear(format, earlyLate);
    const int32_t headerLength = HeaderLength(hd);
    int64_t years = perYear > 0 ? static_cast<int64_t>(values.size()) / perYear : 0;
    if (headerLength < years) years = headerLength;
    if (years <= 0) years = perYear > 0 ? static_cast<int64_t>(values.size()) / perYear : 0;

    // Each year is built whole and then added: a large library is written once, not cleared
    // first.
    ds->Data.reserve(static_cast<size_t>(years));
    size_t next = 0;
    for (int64_t year = 0; year < years; ++year) {
      TDataValue& v = ds->Data.emplace_back();
      TToken first = ParseToken(values[next++]);
      std::string flags(first.Flags), comment(first.Comment);
      auto take = [&]() {
        TToken t = ParseToken(values[next++]);
        JoinInto(flags, t.Flags);
        JoinInto(comment, t.Comment);
        return t.Number;
      };
      if (earlyLate) {
        v.Earlywood = first.Number;
        v.Latewood = take();
        v.Value = v.Earlywood + v.Latewood;
      } else {
        v.Value = first.Number;
        if (copyEarly) v.Earlywood = v.Value;
        if (copyLate) v.Latewood = v.Value;
      }
      if (format == dstTree) {
        v.Count = 1;
      } else {
        v.Count = static_cast<int32_t>(take());
        if (format == dstChrono) {
          v.IncEdgeCount = static_cast<int32_t>(take());
          v.DecEdgeCount = static_cast<int32_t>(take());
        }
      }
      if (!flags.empty()) v.Flags = trim(flags);
      if (!comment.empty()) v.Comment = trim(comment);
    }

    const int32_t n = static_cast<int32_t>(years);
    if (headerLength != n) {
      SetHeaderLength(hd, n);
      if (headerLength <= 0) SetDateBegin(hd, 1);
    }
    const bool hasBegin = HeaderHasKey(hd, "DateBegin"), hasEnd = HeaderHasKey(hd, "DateEnd");
    if (!hasBegin && !hasEnd && HeaderHasKey(hd, "End_Of_Drilling")) SetDateBegin(hd, 1);
    if (!HeaderHasKey(hd, "DateBegin") || !HeaderHasKey(hd, "DateEnd")) SetDateEnd(hd, HeaderDateEnd(hd));
    sets_.Add(std::move(ds));
    ++added_;
  }

  std::string filename_;
  TDataSetList& sets_;
  TMode mode_ = mNone;
  THeader header_, footer_;
  std::vector<std::string_view> tokens_;  // views into the file's text
  std::vector<std::string_view> prefixed_[3];
  std::vector<std::vector<std::string_view>> columns_;
  size_t nextColumn_ = 0;
  std::string yearLine_;
  int32_t added_ = 0;
  bool spread_ = false;
};

// Where a text is cut into `pieces`: before a line that begins with "HEADER:" right at the
// line start, the first such line after each share of the text. A reader keeps nothing of what
// came before such a line (it ends the data set in hand), so the pieces read on their own give
// the sets of one pass, unless values are spread over sets (see Spread()).
std::vector<size_t> PieceStarts(std::string_view text, size_t pieces) {
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < pieces; ++k) {
    const size_t at = text.find("\nHEADER:", std::max(starts.back(), text.size() / pieces * k));
    if (at == std::string_view::npos) break;
    starts.push_back(at + 1);
  }
  return starts;
}

}  // namespace

int32_t ReadHeidelbergText(const std::string& filename, std::string_view text, TDataSetList& sets, size_t pieces) {
  const std::vector<size_t> starts = PieceStarts(text, pieces);
  const size_t n = starts.size();
  if (n < 2) return THeidelbergReader(filename, sets).Read(text);
  std::vector<TDataSetList> found(n);
  std::vector<int32_t> added(n, 0);
  std::vector<char> spread(n, 0);
  std::vector<std::exception_ptr> failed(n);
  auto read = [&](size_t k) {
    try {
      const size_t end = k + 1 < n ? starts[k + 1] : text.size();
      THeidelbergReader reader(filename, found[k]);
      added[k] = reader.Read(text.substr(starts[k], end - starts[k]));
      spread[k] = reader.Spread();
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (size_t k = 1; k < n; ++k) {
      try {
        threads.emplace_back(read, k);
      } catch (const std::system_error&) {
        read(k);  // no thread to be had: this one reads the piece
      }
    }
    read(0);
  }
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
  if (std::find(spread.begin(), spread.end(), 1) != spread.end()) return THeidelbergReader(filename, sets).Read(text);
  int32_t total = 0;
  for (size_t k = 0; k < n; ++k) {
    sets.Append(std::move(found[k]));
    total += added[k];
  }
  return total;
}

namespace {

// " %5lld" appended.
void AppendNumber5(std::string& text, int64_t v) {
  text += ' ';
  append_int(text, v, 5);
}

}  // namespace

int32_t ReadHeidelberg(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    auto bytes = read_file_raw(filename);
    if (!bytes) return 0;
    // Plain ASCII is its own UTF-8: the tokens then point into the file's bytes.
    std::string decoded;
    std::string_view text = bytes->View();
    if (!is_ascii(text)) {
      decoded = cp1252_to_utf8(text);
      text = decoded;
    }
    // A library of thousands of chronologies is read on every core, a piece of some
    // megabytes each at the least.
    constexpr size_t kPieceBytes = 8u << 20;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return ReadHeidelbergText(filename, text, stack->DataSets, std::min<size_t>({cores, text.size() / kPieceBytes, 16}));
  } catch (const std::exception&) {
    return 0;
  }
}

void WriteHeidelbergHeader(TTextWriter& out, const TDataSet& ds, bool dosCompatible) {
  out.WriteLine("HEADER:");
  const bool dated = IsDated(ds.Header);
  for (const std::string& line : ds.Header) {
    if (!dosCompatible) {
      out.WriteLine(line);
      continue;
    }
    if (!dated && iequals(HeaderName(line), "DateEnd")) continue;
    out.WriteLine(utf8_length(line) > 128 ? utf8_prefix(line, 128) : line);
  }
}

void WriteHeidelbergData(TTextWriter& out, const TDataSet& ds, bool block, bool dosCompatible) {
  const TDataSetFormat format = ds.DataFormat;
  if (format != dstTree && format != dstHalfChrono && format != dstChrono) {
    out.WriteLine();
    return;
  }
  const bool earlyLate = IsEarlyLateWood(ds.Header);
  static const char* const plainKind[] = {"", "Single", "Double", "Quadro"};
  static const char* const earlyLateKind[] = {"", "Double", "Triple", "5"};
  static const char* const wordKind[] = {"", "Tree", "HalfChrono", "Chrono"};
  std::string kind = dosCompatible ? (format == dstTree && earlyLate ? "EarlyWoodLateWood" : wordKind[format])
                     : earlyLate   ? earlyLateKind[format]
                                   : plainKind[format];
  out.WriteLine("DATA:" + kind);

  // The numbers of one year in file order.
  auto numbers = [&](const TDataValue& v, int64_t* n) {
    int k = 0;
    if (earlyLate) {
      n[k++] = v.Earlywood;
      n[k++] = v.Latewood;
    } else {
      n[k++] = v.Value;
    }
    if (format != dstTree) n[k++] = v.Count;
    if (format == dstChrono) {
      n[k++] = v.IncEdgeCount;
      n[k++] = v.DecEdgeCount;
    }
    return k;
  };

  // An empty series gets no block line: its zero years would read back as ten real ones,
  // since a Length of 0 means "as many as there are".
  if (!block || ds.Data.empty()) {
    int64_t n[5];
    for (const TDataValue& v : ds.Data) {
      int k = numbers(v, n);
      std::string first = std::to_string(n[0]);
      if (!v.Flags.empty() || !v.Comment.empty()) first += ";" + v.Flags;
      if (!v.Comment.empty()) first += ";" + v.Comment;
      out.WriteLine(first);
      for (int i = 1; i < k; ++i) out.WriteLine(std::to_string(n[i]));
    }
    out.WriteLine();
    return;
  }

  static const int plainPerLine[] = {0, 10, 5, 4};
  static const int earlyLatePerLine[] = {0, 5, 4, 2};
  const size_t perLine = static_cast<size_t>(earlyLate ? earlyLatePerLine[format] : plainPerLine[format]);
  const size_t count = ds.Data.size();
  const size_t lines = (count + perLine - 1) / perLine;
  const TDataValue zero;
  std::string text;
  int64_t n[5];
  for (size_t l = 0; l < lines; ++l) {
    text.clear();
    for (size_t i = l * perLine; i < (l + 1) * perLine; ++i) {
      int k = numbers(i < count ? ds.Data[i] : zero, n);
      for (int j = 0; j < k; ++j) AppendNumber5(text, n[j]);
    }
    out.WriteLine(text);
  }
}

bool WriteHeidelberg(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t) {
  const auto& options = FileFormatOptions();
  bool block = options.HeidelbergAsDataBlock;
  if (block)
    for (const TDataValue& v : ds.Data)
      if (!v.Flags.empty() || !v.Comment.empty()) {
        block = false;
        break;
      }
  WriteHeidelbergHeader(out, ds, options.HeidelbergVESKDOSCompatible);
  WriteHeidelbergData(out, ds, block, options.HeidelbergVESKDOSCompatible);
  return out.Good();
}

}  // namespace vesk
