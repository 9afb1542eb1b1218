// TRiDaS (Tree-Ring Data Standard 1.2.2): the XML exchange format of the field. Projects hold
// objects (nested), elements (trees or timbers), samples, radii and measurement series, and
// derived series (chronologies). Every measurementSeries becomes a tree series, every
// derivedSeries a chronology with its sample depth.
//
// The file is parsed with pugixml, which never loads a DTD and expands no entity the file
// declares. Elements are matched by their local name in the TRiDaS namespace, so a file that
// binds the namespace to a prefix reads the same.
//
// Years: TRiDaS counts AD and BC without a year 0; our years count year 0 (1 BC is year 0,
// 2 BC year -1). BP years count back from 1950. Relative first years give undated series.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "math/MathFunc.h"
#include "model/VESKHeaderKeys.h"

namespace vesk {
namespace {

constexpr const char* kNamespace = "http://www.tridas.org/1.2.2";
// Flags that are none of the standard's remarks travel in remarks of our own vocabulary.
constexpr const char* kFlagVocabulary = "VESKWin flags";

std::string LocalName(const pugi::xml_node& n) {
  std::string name = n.name();
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_node c : n.children())
    if (c.type() == pugi::node_element && LocalName(c) == name) return c;
  return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& n, const char* name) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : n.children())
    if (c.type() == pugi::node_element && LocalName(c) == name) out.push_back(c);
  return out;
}

std::string Text(const pugi::xml_node& n) {
  std::string t = trim(n.child_value());
  // Texts that run over several lines are one value for us.
  std::string out;
  bool blank = false;
  for (char c : t) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string ChildText(const pugi::xml_node& n, const char* name) { return Text(Child(n, name)); }

// A controlled-vocabulary element: its text, else its normalTridas or normal attribute.
std::string Vocabulary(const pugi::xml_node& n) {
  std::string t = Text(n);
  if (t.empty()) t = n.attribute("normalTridas").value();
  if (t.empty()) t = n.attribute("normal").value();
  return trim(t);
}

// "Unknown" is what the schema's required fields hold when nothing is known (our writer puts
// it there too); it is no value for the header.
void Put(THeaderBuilder& h, const std::string& key, const std::string& value) {
  const std::string v = trim(value);
  if (!v.empty() && v != "Unknown") h.Set(key, v);
}

// Objects inside objects and details inside details are followed this deep: far beyond any
// real file, and a file of 20,000 nested elements neither exhausts the stack nor the memory.
constexpr int kMaxDepth = 64;

// A text of the file in a message, cut short: an attribute may be megabytes long.
std::string Quoted(const std::string& text) {
  return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

// Unit of a values block: the program's unit and the factor the values are multiplied by.
struct TUnitMapping {
  const char* Tridas;
  const char* Unit;
  double Factor;
};
constexpr TUnitMapping kUnits[] = {
    {"micrometres", "1/1000 mm", 1},      {"1/100th millimetres", "1/100 mm", 1},
    {"1/50th millimetres", "1/100 mm", 2}, {"1/20th millimetres", "1/100 mm", 5},
    {"1/10th millimetres", "1/100 mm", 10}, {"millimetres", "1/1000 mm", 1000},
    {"centimetres", "1/1000 mm", 10000},    {"metres", "1/1000 mm", 1000000},
};

const TUnitMapping* FindUnit(const std::string& text) {
  for (const auto& u : kUnits)
    if (iequals(text, u.Tridas)) return &u;
  if (iequals(text, "1/1000 mm") || iequals(text, "1/1000th millimetres")) return &kUnits[0];
  if (iequals(text, "1/100 mm")) return &kUnits[1];
  if (iequals(text, "mm")) return &kUnits[5];
  return nullptr;
}

// Program year of a TRiDaS year with its suffix; false for a relative year. The year is
// 64 bits wide: a BC or BP year near the end of the 32-bit range lies beyond it.
bool CalendarYear(const pugi::xml_node& year, int64_t& out) {
  auto y = parse_int32(Text(year));
  if (!y) return false;
  std::string suffix = year.attribute("suffix").value();
  if (iequals(suffix, "BC")) out = 1 - static_cast<int64_t>(*y);
  else if (iequals(suffix, "BP")) out = 1950 - static_cast<int64_t>(*y);
  else if (iequals(suffix, "relative")) {
    out = *y;
    return false;
  } else out = *y;
  return true;
}

// Whether the program can hold a series of this first year and length: its first and last
// year, and the number a file gives a year before 1 AD (1 - year), all fit a 32-bit year.
bool HoldableYears(int64_t first, size_t length) {
  const int64_t last = first + static_cast<int64_t>(length > 0 ? length - 1 : 0);
  return first >= 1 - static_cast<int64_t>(INT32_MAX) && last <= INT32_MAX;
}

// Where a series sits in the hierarchy: the header entries its ancestors give.
struct TContext {
  THeaderBuilder Header;
  std::string File;
};

class TTridasReader {
 public:
  TTridasReader(const std::string& filename, PDataStack stack) : filename_(filename), stack_(stack) {}

  int32_t Read(const std::string& bytes) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) Skipped(sformat("the XML is damaged at byte %lld (%s)", static_cast<long long>(r.offset), r.description()));
    pugi::xml_node root = doc.document_element();
    if (!root) return Report();
    if (std::string(root.attribute("xmlns").value()) != kNamespace) {
      bool prefixed = false;
      for (pugi::xml_attribute a : root.attributes())
        if (std::string(a.value()) == kNamespace) prefixed = true;
      if (!prefixed) Skipped("the document is not in the TRiDaS 1.2.2 namespace");
    }
    const std::string rootName = LocalName(root);
    if (rootName == "project") {
      Project(root);
    } else if (rootName == "tridas") {
      for (pugi::xml_node p : Children(root, "project")) Project(p);
    } else {
      Skipped("the document is no TRiDaS project (<" + rootName + ">)");
    }
    return Report();
  }

 private:
  void Skipped(const std::string& what) {
    if (seen_.insert(what).second) skipped_.push_back(what);
  }

  int32_t Report() {
    if (skipped_.empty()) return added_;
    // A damaged file can give a reason for every series: the message names the first ones.
    constexpr size_t kListed = 20;
    std::vector<std::string> listed(skipped_.begin(), skipped_.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_.size(), kListed)));
    if (skipped_.size() > kListed) listed.push_back(sformat("and %zu more", skipped_.size() - kListed));
    UserDialog().Warning("TRiDaS file " + filename_ + ": " + join(listed, "; ") + ".");
    return added_;
  }

  void Entity(const pugi::xml_node& n, THeaderBuilder& h, const char* titleKey) {
    Put(h, titleKey, ChildText(n, "title"));
    for (pugi::xml_node g : Children(n, "genericField")) Put(h, g.attribute("name").value(), Text(g));
  }

  // The plain text elements of an entity that no header key takes keep their place in
  // header lines of their own, named kind.element ("object.description"), so that nothing
  // read is lost; a written file gives them back as generic fields of the same names.
  void Rest(const pugi::xml_node& n, THeaderBuilder& h, const char* kind, std::initializer_list<const char*> taken) {
    for (pugi::xml_node c : n.children()) {
      if (c.type() != pugi::node_element || c.find_child([](const pugi::xml_node& x) { return x.type() == pugi::node_element; }))
        continue;
      const std::string name = LocalName(c);
      if (std::any_of(taken.begin(), taken.end(), [&](const char* t) { return name == t; })) continue;
      Put(h, std::string(kind) + "." + name, Vocabulary(c));
    }
    for (const char* nested : {"dimensions", "coverage"})
      if (pugi::xml_node c = Child(n, nested)) Flatten(c, h, std::string(kind) + "." + nested);
  }

  // A block of nested details (dimensions, address, coverage, statistics of the dating): each
  // plain element in a header line named by its path, "element.dimensions.height".
  void Flatten(const pugi::xml_node& n, THeaderBuilder& h, const std::string& name, int depth = 1) {
    bool nested = false;
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element) {
        nested = true;
        if (depth < kMaxDepth) Flatten(c, h, name + "." + LocalName(c), depth + 1);
        else Skipped(sformat("details nested deeper than %d levels were skipped", kMaxDepth));
      }
    if (!nested) Put(h, name, Vocabulary(n));
  }

  void Location(const pugi::xml_node& n, THeaderBuilder& h) {
    pugi::xml_node loc = Child(n, "location");
    if (!loc) return;
    Put(h, "Location", ChildText(loc, "locationComment"));
    pugi::xml_node geometry = Child(loc, "locationGeometry");
    for (pugi::xml_node c : geometry.children()) {
      pugi::xml_node pos = Child(c, "pos");
      std::vector<std::string> parts = split(Text(pos), ' ');
      if (parts.size() >= 2) {
        Put(h, "Latitude", parts[0]);
        Put(h, "Longitude", parts[1]);
      }
    }
  }

  void Project(const pugi::xml_node& p) {
    TContext c;
    Put(c.Header, "Project", ChildText(p, "title"));
    pugi::xml_node lab = Child(p, "laboratory");
    Put(c.Header, "LabotaryCode", ChildText(lab, "name"));
    for (pugi::xml_node l : lab.children())
      if (l.type() == pugi::node_element && LocalName(l) != "name") Flatten(l, c.Header, "project.laboratory." + LocalName(l));
    Put(c.Header, "Client", ChildText(p, "commissioner"));
    for (pugi::xml_node g : Children(p, "genericField")) Put(c.Header, g.attribute("name").value(), Text(g));
    Rest(p, c.Header, "project", {"title", "commissioner", "genericField"});
    for (pugi::xml_node o : Children(p, "object")) Object(o, c, 1);
    for (pugi::xml_node d : Children(p, "derivedSeries")) Series(d, c, true);
  }

  void Object(const pugi::xml_node& o, const TContext& parent, int depth) {
    if (depth > kMaxDepth) {
      Skipped(sformat("objects nested deeper than %d levels were skipped", kMaxDepth));
      return;
    }
    TContext c = parent;
    Entity(o, c.Header, "Site");
    Location(o, c.Header);
    Rest(o, c.Header, "object", {"title", "genericField"});
    for (pugi::xml_node inner : Children(o, "object")) Object(inner, c, depth + 1);
    for (pugi::xml_node e : Children(o, "element")) Element(e, c);
  }

  void Element(const pugi::xml_node& e, TContext c) {
    Entity(e, c.Header, "Tree");
    // The kingdom alone ("Plantae") is what a file names when the species is not known.
    pugi::xml_node taxon = Child(e, "taxon");
    const std::string species = Text(taxon).empty() ? std::string(taxon.attribute("normal").value()) : Text(taxon);
    if (species != "Plantae") Put(c.Header, "SpeciesName", species);
    Put(c.Header, "TimberType", Vocabulary(Child(e, "type")));
    Location(e, c.Header);
    Rest(e, c.Header, "element", {"title", "genericField", "taxon", "type"});
    for (pugi::xml_node s : Children(e, "sample")) {
      TContext sc = c;
      Entity(s, sc.Header, "Disk");
      Put(sc.Header, "ShapeOfSample", Vocabulary(Child(s, "type")));
      Put(sc.Header, "DateOfSampling", ChildText(s, "samplingDate"));
      Rest(s, sc.Header, "sample", {"title", "genericField", "type", "samplingDate"});
      for (pugi::xml_node r : Children(s, "radius")) {
        TContext rc = sc;
        Entity(r, rc.Header, "Radius");
        Rest(r, rc.Header, "radius", {"title", "genericField"});
        WoodCompleteness(Child(r, "woodCompleteness"), rc.Header);
        for (pugi::xml_node m : Children(r, "measurementSeries")) Series(m, rc, false);
      }
    }
  }

  void WoodCompleteness(const pugi::xml_node& w, THeaderBuilder& h) {
    if (!w) return;
    const std::string pith = Child(w, "pith").attribute("presence").value();
    if (pith == "complete" || pith == "present") Put(h, "Pith", "P");
    else if (pith == "absent") Put(h, "Pith", "-");
    pugi::xml_node sap = Child(w, "sapwood");
    Put(h, "SapWoodRings", ChildText(sap, "nrOfSapwoodRings"));
    if (std::string(sap.attribute("presence").value()) == "complete") Put(h, "WaldKante", "WK");
    const std::string bark = Child(w, "bark").attribute("presence").value();
    if (bark == "present") Put(h, "Bark", "B");
    Put(h, "UnmeasuredInnerRings", ChildText(w, "nrOfUnmeasuredInnerRings"));
    Put(h, "UnmeasuredOuterRings", ChildText(w, "nrOfUnmeasuredOuterRings"));
  }

  // One values block read into values with counts, flags and comments.
  struct TBlock {
    std::string Variable;
    std::string Unit;
    std::vector<TDataValue> Data;
  };

  TBlock Block(const pugi::xml_node& v, bool chrono, const std::string& title) {
    TBlock b;
    b.Variable = Vocabulary(Child(v, "variable"));
    std::string unitText = Vocabulary(Child(v, "unit"));
    const TUnitMapping* unit = FindUnit(unitText);
    if (!unit && !unitText.empty()) Skipped("series " + title + ": unit \"" + unitText + "\" kept as it is");
    b.Unit = unit ? unit->Unit : unitText;
    const double factor = unit ? unit->Factor : 1.0;
    for (pugi::xml_node x : Children(v, "value")) {
      TDataValue d;
      const std::string text = x.attribute("value").value();
      const auto number = parse_double(text);
      // "nan", "inf", a number beyond what a value can hold once in our unit, or no number at
      // all is no ring width; a negative one marks a missing ring, as does the remark.
      const bool usable = number && std::fabs(*number * factor) < 9.2e18;
      bool missing = !usable || *number < 0, marked = false;
      std::vector<std::string> flags, comments;
      for (pugi::xml_node r : Children(x, "remark")) {
        const std::string normal = r.attribute("normalTridas").value();
        if (normal == "missing ring") marked = true;
        else if (!normal.empty()) flags.push_back(normal);
        else if (std::string(r.attribute("normalStd").value()) == kFlagVocabulary) flags.push_back(r.attribute("normal").value());
        else if (!Text(r).empty()) comments.push_back(Text(r));
      }
      if (!usable && !marked && !trim(text).empty())
        Skipped("series " + title + ": value " + Quoted(text) + " read as a missing ring");
      missing = missing || marked;
      if (!missing) {
        d.Value = Round(*number * factor);
        d.Count = 1;
        if (chrono) {
          auto count = parse_int32(x.attribute("count").value());
          if (count && *count >= 0) d.Count = *count;
        }
      }
      d.Flags = join(flags, ",");
      d.Comment = join(comments, " | ");
      b.Data.push_back(std::move(d));
    }
    return b;
  }

  void Series(const pugi::xml_node& m, const TContext& c, bool chrono) {
    THeaderBuilder h = c.Header;
    const std::string title = ChildText(m, "title");
    Put(h, "KeyNo", ChildText(m, "identifier"));
    Put(h, "Comment", ChildText(m, "comments"));
    Put(h, "PersId", ChildText(m, "analyst"));
    Put(h, "Collector", ChildText(m, "dendrochronologist"));
    Put(h, "FirstMeasurementDate", ChildText(m, "measuringDate"));
    Put(h, "CreationDate", ChildText(m, "derivationDate"));
    if (chrono) {
      Put(h, "ChronologyType", Vocabulary(Child(m, "type")));
      Put(h, "MathComment", ChildText(m, "standardizingMethod"));
      Location(m, h);
    }
    WoodCompleteness(Child(m, "woodCompleteness"), h);
    for (pugi::xml_node g : Children(m, "genericField")) Put(h, g.attribute("name").value(), Text(g));
    Rest(m, h, chrono ? "derivedSeries" : "measurementSeries",
         {"title", "identifier", "comments", "analyst", "dendrochronologist", "measuringDate", "derivationDate",
          "type", "standardizingMethod", "genericField", "measuringMethod"});
    // The method our writer names when the header gives none is no information.
    if (const std::string method = Vocabulary(Child(m, "measuringMethod")); method != "measuring platform")
      Put(h, "measurementSeries.measuringMethod", method);
    pugi::xml_node interp = Child(m, "interpretation");
    int64_t first = 1;
    bool dated = false;
    pugi::xml_node firstYear = Child(interp, "firstYear");
    if (firstYear) dated = CalendarYear(firstYear, first);
    if (pugi::xml_node py = Child(interp, "pithYear")) Put(h, "PithYear", Text(py) + " " + py.attribute("suffix").value());
    if (pugi::xml_node dy = Child(interp, "deathYear")) Put(h, "DeathYear", Text(dy) + " " + dy.attribute("suffix").value());
    Put(h, "Interpretation", ChildText(interp, "provenance"));
    int statistics = 0;
    for (pugi::xml_node sf : Children(interp, "statFoundation")) {
      const std::string name = std::string(chrono ? "derivedSeries" : "measurementSeries") + ".statFoundation";
      Flatten(sf, h, ++statistics == 1 ? name : name + std::to_string(statistics));
    }

    std::vector<TBlock> blocks;
    for (pugi::xml_node v : Children(m, "values")) blocks.push_back(Block(v, chrono, title));
    if (blocks.empty()) Skipped("series " + title + " has no values");
    // Earlywood and latewood widths of the same years make one early/late-wood series.
    int early = -1, late = -1;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (iequals(blocks[i].Variable, "earlywood width")) early = static_cast<int>(i);
      if (iequals(blocks[i].Variable, "latewood width")) late = static_cast<int>(i);
    }
    const bool pair = early >= 0 && late >= 0 && blocks[early].Data.size() == blocks[late].Data.size() &&
                      blocks[early].Unit == blocks[late].Unit;
    const size_t made = blocks.size() - (pair ? 1 : 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (pair && static_cast<int>(i) == late) continue;
      TBlock& b = blocks[i];
      if (b.Data.empty()) {
        Skipped("series " + title + " has a values block without values");
        continue;
      }
      auto ds = MakeDataSet();
      ds->Selected = true;
      ds->Changed = false;
      ds->Filename = filename_;
      ds->Header = h.Lines();
      std::string key = title.empty() ? "Unknown" : title;
      const bool ringWidth =
          b.Variable.empty() || iequals(b.Variable, "ring width") || iequals(b.Variable, "total ring width");
      if (pair && static_cast<int>(i) == early) {
        SetHeaderValue(ds->Header, "DataType", "EarlyLateWood");
        for (size_t y = 0; y < b.Data.size(); ++y) {
          TDataValue& d = b.Data[y];
          const TDataValue& l = blocks[late].Data[y];
          d.Earlywood = d.Value;
          d.Latewood = l.Value;
          d.Value = d.Earlywood + d.Latewood;
          if (l.Count == 0) d.Count = 0;
        }
      } else if (!ringWidth) {
        // A single earlywood or latewood series is what our data types call so.
        const std::string type = iequals(b.Variable, "earlywood width") ? "Earlywood"
                                 : iequals(b.Variable, "latewood width") ? "Latewood"
                                                                         : b.Variable;
        SetHeaderValue(ds->Header, "DataType", type);
        if (made > 1) key += "_" + replace_all(b.Variable, " ", "_");
      }
      SetDataFormat(ds.get(), chrono ? dstHalfChrono : dstTree);
      SetKeyCode(ds.get(), key);
      if (!b.Unit.empty()) SetUnit(ds.get(), b.Unit);
      ds->Data = std::move(b.Data);
      // A first year the program cannot hold leaves the series undated, from year 1.
      int64_t begin = first;
      bool isDated = dated;
      if (!HoldableYears(begin, ds->Data.size())) {
        Skipped("series " + title + ": first year " + Quoted(trim(Text(firstYear) + " " + firstYear.attribute("suffix").value())) +
                " lies outside the years the program can date, kept undated");
        begin = 1;
        isDated = false;
      }
      SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(ds->Data.size()), static_cast<int32_t>(begin));
      SetDated(ds->Header, isDated);
      stack_->DataSets.Add(std::move(ds));
      ++added_;
    }
  }

  std::string filename_;
  PDataStack stack_;
  int32_t added_ = 0;
  std::vector<std::string> skipped_;
  std::unordered_set<std::string> seen_;
};

// ---------------------------------------------------------------------------------------------
// Writing: the sets of one save make one <tridas> document. Sets whose headers name the same
// project share it; within it, the same Site shares an object, the same Site and Tree an
// element, the same Disk a sample and the same Radius a radius (each set stays a measurement
// series of its own). The sets are gathered between WriteTridasBegin and WriteTridasEnd and
// the grouped document is written at the end.

class TXml {
 public:
  explicit TXml(TTextWriter& out) : out_(out) {}
  void Open(const std::string& name, const std::string& attributes = "") {
    if (Mute) return;
    Line("<" + name + attributes + ">");
    ++depth_;
  }
  void Close(const std::string& name) {
    if (Mute) return;
    --depth_;
    Line("</" + name + ">");
  }
  // While muted nothing is written: a set goes through the levels another set opened only to
  // learn which of its header keys have their place there.
  bool Mute = false;
  void Leaf(const std::string& name, const std::string& text, const std::string& attributes = "") {
    Line("<" + name + attributes + ">" + Escape(text) + "</" + name + ">");
  }
  void Empty(const std::string& name, const std::string& attributes) { Line("<" + name + attributes + "/>"); }
  static std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
      switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default:
          // Control characters cannot stand in XML 1.0.
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') o += ' ';
          else o += c;
      }
    }
    return o;
  }
  static std::string Attr(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + Escape(value) + "\"";
  }

 private:
  void Line(const std::string& s) {
    if (Mute) return;
    // The file is UTF-8: the bytes go out as they are, not through the 8-bit code page.
    out_.WriteRaw(std::string(static_cast<size_t>(depth_) * 2, ' ') + s + "\r\n");
  }
  TTextWriter& out_;
  int depth_ = 1;
};

bool IsStandardRemark(const std::string& s) {
  static const char* const remarks[] = {
      "fire damage",     "frost damage",      "crack",          "false ring(s)",   "compression wood",
      "tension wood",    "traumatic ducts",   "unspecified injury", "single pinned", "double pinned",
      "triple pinned",   "radius shift up",   "radius shift down",  "moon ring(s)",  "diffuse latewood",
      "density fluctuation", "wide late wood", "wide early wood"};
  for (const char* r : remarks)
    if (s == r) return true;
  return false;
}

std::string Number(double v) {
  std::string s = sformat("%.6f", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

void WriteValues(TXml& x, const TDataSet& ds, bool chrono, const char* variable, int part) {
  // A set without a unit (a chronology of indices) has values of no length.
  const std::string unit = trim(GetHeaderValue(ds.Header, "Unit"));
  std::string tridasUnit;
  double divisor = 1;
  if (iequals(unit, "1/100 mm")) tridasUnit = "1/100th millimetres";
  else if (iequals(unit, "1/1000 mm")) tridasUnit = "micrometres";
  else if (iequals(unit, "1/10 mm")) tridasUnit = "1/10th millimetres";
  else if (iequals(unit, "mm")) tridasUnit = "millimetres";
  x.Open("values");
  x.Empty("variable", TXml::Attr("normalTridas", variable));
  // A unit of no length (a density in g/cm3, say) is no ring width: it is written as its own
  // text, which reads back as the same unit.
  if (unit.empty())
    x.Empty("unitless", "");
  else if (tridasUnit.empty())
    x.Leaf("unit", unit);
  else
    x.Empty("unit", TXml::Attr("normalTridas", tridasUnit));
  for (const TDataValue& d : ds.Data) {
    const int64_t v = part == 1 ? d.Earlywood : part == 2 ? d.Latewood : d.Value;
    std::string attrs = TXml::Attr("value", Number(static_cast<double>(v) / divisor));
    if (chrono) attrs += TXml::Attr("count", std::to_string(d.Count));
    std::vector<std::string> remarks;
    if (d.Count == 0 && !chrono) remarks.push_back(TXml::Attr("normalTridas", "missing ring"));
    for (const std::string& f : split(d.Flags, ',')) {
      if (trim(f).empty()) continue;
      remarks.push_back(IsStandardRemark(f) ? TXml::Attr("normalTridas", f)
                                            : TXml::Attr("normalStd", kFlagVocabulary) + TXml::Attr("normal", f));
    }
    if (remarks.empty() && d.Comment.empty()) {
      x.Empty("value", attrs);
      continue;
    }
    x.Open("value", attrs);
    for (const std::string& r : remarks) x.Empty("remark", r);
    if (!d.Comment.empty())
      for (const std::string& c : split(replace_all(d.Comment, " | ", "\x01"), '\x01')) x.Leaf("remark", c);
    x.Close("value");
  }
  x.Close("values");
}

void WriteSeriesValues(TXml& x, const TDataSet& ds, bool chrono) {
  if (IsEarlyLateWood(ds.Header)) {
    WriteValues(x, ds, chrono, "earlywood width", 1);
    WriteValues(x, ds, chrono, "latewood width", 2);
    return;
  }
  std::string dataType = GetHeaderValue(ds.Header, "DataType");
  static const char* const variables[] = {"ring width", "earlywood width", "latewood width", "ring density",
                                          "earlywood density", "latewood density", "maximum density",
                                          "latewood percent", "vessel size"};
  const char* variable = "ring width";
  for (const char* v : variables)
    if (iequals(dataType, v)) variable = v;
  if (IsEarlywood(ds.Header)) variable = "earlywood width";
  if (IsLatewood(ds.Header)) variable = "latewood width";
  WriteValues(x, ds, chrono, variable, 0);
}

// Years for the file: AD from 1 on, BC below.
std::string YearAttributes(int32_t year, bool dated) {
  if (!dated) return TXml::Attr("suffix", "relative");
  return TXml::Attr("suffix", year >= 1 ? "AD" : "BC");
}
int32_t YearNumber(int32_t year, bool dated) { return !dated || year >= 1 ? year : 1 - year; }

// The schema's xs:date: yyyy-mm-dd.
bool IsXmlDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  const int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool IsXmlInt(const std::string& s) { return parse_int32(s).has_value(); }
bool IsXmlDouble(const std::string& s) { return parse_double(s).has_value(); }

// Header keys written in a place of their own are remembered; every other entry becomes a
// generic field, so that nothing the header holds is lost.
class TPlaced {
 public:
  TPlaced() {
    for (const char* k : {"KeyCode", "Length", "DateBegin", "DateEnd", "Dated", "DataFormat", "Unit"}) Add(k);
  }
  void Add(const std::string& key) { keys_.push_back(lower(key)); }
  bool Has(const std::string& key) const {
    return std::find(keys_.begin(), keys_.end(), lower(key)) != keys_.end();
  }

 private:
  std::vector<std::string> keys_;
};

// One set's part of the document. Each level writes what the set's header holds for it and
// remembers the keys that found their place there; the set's measurement or derived series
// then gives every other header entry as a generic field.
class TSetWriter {
 public:
  TSetWriter(TXml& x, const TDataSet& ds) : x_(x), ds_(ds), h_(ds.Header) {
    const std::string dataType = Value("DataType");
    static const char* const mapped[] = {"EarlyLateWood", "Earlywood", "Latewood", "ring width", "earlywood width",
                                         "latewood width", "ring density", "earlywood density", "latewood density",
                                         "maximum density", "latewood percent", "vessel size"};
    for (const char* m : mapped)
      if (dataType == m) placed_.Add("DataType");
  }

  // Opens <project>; the caller closes it.
  void Project() {
    x_.Open("project");
    Take("Project");
    x_.Leaf("title", OrDefault("Project", "Unknown"));
    x_.Leaf("type", "Unknown");
    x_.Open("laboratory");
    Take("LabotaryCode");
    x_.Leaf("name", OrDefault("LabotaryCode", "Unknown"));
    x_.Empty("address", "");
    x_.Close("laboratory");
    x_.Leaf("category", "Unknown");
    x_.Leaf("investigator", "Unknown");
    x_.Leaf("period", "Unknown");
    if (Take("Client")) x_.Leaf("commissioner", Value("Client"));
  }

  // Opens <object>.
  void Object() {
    x_.Open("object");
    Take("Site");
    x_.Leaf("title", OrDefault("Site", "Unknown"));
    x_.Leaf("type", "Unknown");
    Location();
  }

  // Opens <element>.
  void Element() {
    x_.Open("element");
    Take("Tree");
    Take("TimberType");
    Take("SpeciesName");
    x_.Leaf("title", OrDefault("Tree", "Unknown"));
    x_.Leaf("type", OrDefault("TimberType", "Unknown"));
    x_.Leaf("taxon", OrDefault("SpeciesName", "Plantae"),
            TXml::Attr("normalStd", "Catalogue of Life Annual Checklist 2008"));
  }

  // Opens <sample>.
  void Sample() {
    x_.Open("sample");
    Take("Disk");
    Take("ShapeOfSample");
    x_.Leaf("title", OrDefault("Disk", "Unknown"));
    x_.Leaf("type", OrDefault("ShapeOfSample", "Unknown"));
    if (Take("DateOfSampling", IsXmlDate)) x_.Leaf("samplingDate", Value("DateOfSampling"));
  }

  // Opens <radius> and writes its wood completeness.
  void Radius() {
    x_.Open("radius");
    Take("Radius");
    x_.Leaf("title", OrDefault("Radius", "Unknown"));
    x_.Open("woodCompleteness");
    if (Take("UnmeasuredInnerRings", IsXmlInt)) x_.Leaf("nrOfUnmeasuredInnerRings", Value("UnmeasuredInnerRings"));
    if (Take("UnmeasuredOuterRings", IsXmlInt)) x_.Leaf("nrOfUnmeasuredOuterRings", Value("UnmeasuredOuterRings"));
    // Pith, Waldkante and bark keep their own letters only when they say what the file can.
    const std::string pith = Value("Pith");
    if (iequals(pith, "P") || pith == "-") placed_.Add("Pith");
    x_.Empty("pith", TXml::Attr("presence", iequals(pith, "P") ? "complete" : pith == "-" ? "absent" : "unknown"));
    x_.Empty("heartwood", TXml::Attr("presence", "unknown"));
    const bool waldkante = Value("WaldKante") == "WK";
    if (waldkante) placed_.Add("WaldKante");
    const bool sapwoodRings = Take("SapWoodRings", IsXmlInt);
    if (sapwoodRings || waldkante) {
      x_.Open("sapwood", TXml::Attr("presence", waldkante ? "complete" : "incomplete"));
      if (sapwoodRings) x_.Leaf("nrOfSapwoodRings", Value("SapWoodRings"));
      x_.Close("sapwood");
    } else {
      x_.Empty("sapwood", TXml::Attr("presence", "unknown"));
    }
    if (Value("Bark") == "B") placed_.Add("Bark");
    x_.Empty("bark", TXml::Attr("presence", Value("Bark") == "B" ? "present" : "unknown"));
    x_.Close("woodCompleteness");
  }

  void Measurement() {
    x_.Open("measurementSeries");
    SeriesHead();
    if (Take("FirstMeasurementDate", IsXmlDate)) x_.Leaf("measuringDate", Value("FirstMeasurementDate"));
    if (Take("PersId")) x_.Leaf("analyst", Value("PersId"));
    if (Take("Collector")) x_.Leaf("dendrochronologist", Value("Collector"));
    if (Take("measurementSeries.measuringMethod"))
      x_.Leaf("measuringMethod", Value("measurementSeries.measuringMethod"));
    else
      x_.Empty("measuringMethod", TXml::Attr("normalTridas", "measuring platform"));
    Interpretation();
    GenericFields();
    WriteSeriesValues(x_, ds_, false);
    x_.Close("measurementSeries");
  }

  void Derived() {
    x_.Open("derivedSeries");
    SeriesHead();
    if (Take("CreationDate", IsXmlDate)) x_.Leaf("derivationDate", Value("CreationDate"));
    Take("ChronologyType");
    x_.Leaf("type", OrDefault("ChronologyType", "Chronology"));
    x_.Empty("linkSeries", "");
    if (Take("MathComment")) x_.Leaf("standardizingMethod", Value("MathComment"));
    Interpretation();
    Location();
    GenericFields();
    WriteSeriesValues(x_, ds_, true);
    x_.Close("derivedSeries");
  }

 private:
  std::string Value(const char* key) const { return trim(GetHeaderValue(h_, key)); }
  std::string OrDefault(const char* key, const char* fallback) const {
    std::string v = Value(key);
    return v.empty() ? std::string(fallback) : v;
  }
  // A value written where the key has its place; false (and so a generic field) when empty or
  // when it does not fit the schema's type there.
  bool Take(const char* key, bool (*fits)(const std::string&) = nullptr) {
    const std::string v = Value(key);
    if (v.empty() || (fits && !fits(v))) return false;
    placed_.Add(key);
    return true;
  }

  void Location() {
    const bool position = IsXmlDouble(Value("Latitude")) && IsXmlDouble(Value("Longitude"));
    if (Value("Location").empty() && !position) return;
    x_.Open("location");
    if (position) {
      Take("Latitude");
      Take("Longitude");
      x_.Open("locationGeometry");
      x_.Open("gml:Point", TXml::Attr("srsName", "urn:ogc:def:crs:EPSG:6.6:4326"));
      x_.Leaf("gml:pos", Value("Latitude") + " " + Value("Longitude"));
      x_.Close("gml:Point");
      x_.Close("locationGeometry");
    }
    if (Take("Location")) x_.Leaf("locationComment", Value("Location"));
    x_.Close("location");
  }

  void SeriesHead() {
    x_.Leaf("title", ds_.Keycode.empty() ? "Unknown" : ds_.Keycode);
    if (Take("KeyNo")) x_.Leaf("identifier", Value("KeyNo"), TXml::Attr("domain", "local"));
    if (Take("Comment")) x_.Leaf("comments", Value("Comment"));
  }

  void Interpretation() {
    const bool dated = IsDated(h_);
    const int32_t first = HeaderDateBegin(h_);
    x_.Open("interpretation");
    x_.Leaf("firstYear", std::to_string(YearNumber(first, dated)), YearAttributes(first, dated));
    if (Take("Interpretation")) x_.Leaf("provenance", Value("Interpretation"));
    x_.Close("interpretation");
  }

  void GenericFields() {
    for (const std::string& line : h_) {
      const std::string name = HeaderName(line);
      if (name.empty() || placed_.Has(name)) continue;
      x_.Leaf("genericField", HeaderLineValue(line), TXml::Attr("name", name) + TXml::Attr("type", "xs:string"));
    }
  }

  TXml& x_;
  const TDataSet& ds_;
  const THeader& h_;
  TPlaced placed_;
};

// A level of the document (project, object, element, sample, radius): the first set that
// opened it writes it; a radius holds its tree series, a project its chronologies.
struct TLevel {
  std::string Key;
  const TDataSet* First = nullptr;
  std::vector<TLevel> Children;
  std::vector<const TDataSet*> Sets;
};

// The header entries a level writes, so that sets share a level only when all of them agree.
// A level whose name the header leaves empty is shared by nobody.
std::string LevelKey(const THeader& h, std::initializer_list<const char*> keys, bool named, int& unnamed) {
  if (!named) return "\x01" + std::to_string(++unnamed);
  std::string key;
  for (const char* k : keys) key += trim(GetHeaderValue(h, k)) + '\x1f';
  return key;
}

TLevel& Find(std::vector<TLevel>& levels, const std::string& key, const TDataSet* set) {
  for (TLevel& l : levels)
    if (l.Key == key) return l;
  levels.push_back({key, set, {}, {}});
  return levels.back();
}

void WriteDocument(TTextWriter& out, const std::vector<const TDataSet*>& sets) {
  std::vector<TLevel> projects;
  int unnamed = 0;
  for (const TDataSet* ds : sets) {
    const THeader& h = ds->Header;
    auto named = [&](const char* key) { return !trim(GetHeaderValue(h, key)).empty(); };
    TLevel& project = Find(projects, LevelKey(h, {"Project", "LabotaryCode", "Client"}, true, unnamed), ds);
    if (ds->DataFormat == dstHalfChrono || ds->DataFormat == dstChrono) {
      project.Sets.push_back(ds);
      continue;
    }
    const bool site = named("Site"), tree = site && named("Tree"), disk = tree && named("Disk"),
               radius = disk && named("Radius");
    TLevel& object = Find(project.Children, LevelKey(h, {"Site", "Location", "Latitude", "Longitude"}, site, unnamed), ds);
    TLevel& element = Find(object.Children, LevelKey(h, {"Tree", "TimberType", "SpeciesName"}, tree, unnamed), ds);
    TLevel& sample = Find(element.Children, LevelKey(h, {"Disk", "ShapeOfSample", "DateOfSampling"}, disk, unnamed), ds);
    TLevel& rad = Find(sample.Children,
                       LevelKey(h, {"Radius", "Pith", "SapWoodRings", "WaldKante", "Bark", "UnmeasuredInnerRings",
                                    "UnmeasuredOuterRings"},
                                radius, unnamed),
                       ds);
    rad.Sets.push_back(ds);
  }
  TXml x(out);
  for (const TLevel& p : projects) {
    TSetWriter(x, *p.First).Project();
    for (const TLevel& o : p.Children) {
      TSetWriter(x, *o.First).Object();
      for (const TLevel& e : o.Children) {
        TSetWriter(x, *e.First).Element();
        for (const TLevel& s : e.Children) {
          TSetWriter(x, *s.First).Sample();
          for (const TLevel& r : s.Children) {
            TSetWriter(x, *r.First).Radius();
            for (const TDataSet* ds : r.Sets) {
              TSetWriter w(x, *ds);
              x.Mute = true;
              w.Project();
              w.Object();
              w.Element();
              w.Sample();
              w.Radius();
              x.Mute = false;
              w.Measurement();
            }
            x.Close("radius");
          }
          x.Close("sample");
        }
        x.Close("element");
      }
      x.Close("object");
    }
    for (const TDataSet* ds : p.Sets) {
      TSetWriter w(x, *ds);
      x.Mute = true;
      w.Project();
      x.Mute = false;
      w.Derived();
    }
    x.Close("project");
  }
}

// The sets of the document being saved on this thread, between begin and end.
thread_local std::optional<std::vector<const TDataSet*>> gDocument;

}  // namespace

void WriteTridasBegin(TTextWriter& out) {
  gDocument.emplace();
  out.WriteRaw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  out.WriteRaw(std::string("<tridas xmlns=\"") + kNamespace +
               "\" xmlns:gml=\"http://www.opengis.net/gml\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n");
}

void WriteTridasEnd(TTextWriter& out) {
  if (gDocument) {
    const std::vector<const TDataSet*> sets = std::move(*gDocument);
    gDocument.reset();
    WriteDocument(out, sets);
  }
  out.WriteRaw("</tridas>\r\n");
}

int32_t ReadTridas(const std::string& filename, PDataStack stack, int32_t) {
  if (!stack) return 0;
  try {
    auto bytes = read_file_bytes(filename);
    if (!bytes) return 0;
    return TTridasReader(filename, stack).Read(*bytes);
  } catch (const std::exception&) {
    return 0;
  }
}

// Inside a document the set is kept for the grouped document its end writes (the caller keeps
// the set alive until then); on its own it is a project of its own.
bool WriteTridas(TTextWriter& out, TTextWriter&, const TDataSet& ds, bool, const std::string&, int32_t) {
  if (gDocument) {
    gDocument->push_back(&ds);
    return true;
  }
  WriteDocument(out, {&ds});
  return out.Good();
}

}  // namespace vesk
