#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "base/Text.h"
#include "base/UserDialog.h"
#include "formats/FormatFamilies.h"
#include "formats/VESKFileFormats.h"
#include "model/VESKHeaderKeys.h"

using namespace vesk;
using vesk::test::Counts;
using vesk::test::SharedData;
using vesk::test::TTempDir;
using vesk::test::Values;

namespace {

const std::string kSchema = SharedData("tridas/schema/tridas.xsd");

TDataStack Load(const std::string& path) {
  TDataStack s;
  LoadFile(path, &s, 24);
  return s;
}

// The written file against the TRiDaS 1.2.2 schema, with the distribution's validator.
void ExpectValid(const std::string& path) {
  const std::string command = "xmllint --noout --nonet --schema '" + kSchema + "' '" + path + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << test::ReadBytes(path);
}

// A measurement series in the smallest document the reader takes.
std::string Document(const std::string& interpretation, const std::string& values) {
  return "<?xml version=\"1.0\"?>\n<project xmlns=\"http://www.tridas.org/1.2.2\"><title>P</title>"
         "<object><title>O</title><element><title>E</title><sample><title>S</title><radius><title>R</title>"
         "<measurementSeries><title>M1</title><interpretation>" +
         interpretation + "</interpretation><values><variable normalTridas=\"ring width\"/>" + values +
         "</values></measurementSeries></radius></sample></element></object></project>\n";
}

}  // namespace

// Series count, key codes, first years, units and values, read from the XML by hand.
TEST(Tridas, ReadsTheCollectionFiles) {
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  {
    // 500 BC is our year -499; -111 is no width (a missing year); 0 is a ring of no width.
    TDataStack s = Load(SharedData("tridas/MinusRingValue.xml"));
    ASSERT_EQ(s.DataSets.Count(), 1);
    const TDataSet& ds = *s.DataSets[0];
    EXPECT_EQ(ds.Keycode, "C-TWT-65-A-B-A");
    EXPECT_EQ(HeaderDateBegin(ds.Header), -499);
    EXPECT_EQ(HeaderDateEnd(ds.Header), -475);
    EXPECT_EQ(GetUnit(&ds), "1/100 mm");
    const std::vector<int64_t> v = Values(&ds);
    EXPECT_EQ(std::vector<int64_t>(v.begin(), v.begin() + 5), (std::vector<int64_t>{54, 0, 71, 0, 56}));
    const std::vector<int32_t> c = Counts(&ds);
    EXPECT_EQ(std::vector<int32_t>(c.begin(), c.begin() + 5), (std::vector<int32_t>{1, 0, 1, 1, 1}));
    int64_t sum = 0;
    for (int64_t x : v) sum += x;
    EXPECT_EQ(sum, 1342);
    const std::pair<const char*, const char*> fields[] = {
        {"Project", "Aegean Dendrochronology Project"}, {"Location", "Thessaloniki, Greece"},
        {"Latitude", "40.6263"}, {"Longitude", "22.9485"}, {"SpeciesName", "Quercus sp."}, {"Tree", "C-TWT-65"},
        {"PersId", "Laura Steele"}, {"Bark", "B"}, {"Pith", "-"}, {"Dated", "Dated"}};
    for (const auto& [key, value] : fields) EXPECT_EQ(GetHeaderValue(ds.Header, key), value) << key;
    // What no header key takes stays in lines of its own.
    EXPECT_EQ(GetHeaderValue(ds.Header, "element.authenticity"), "Original");
    EXPECT_EQ(GetHeaderValue(ds.Header, "project.investigator"), "Peter I Kuniholm");
    EXPECT_EQ(GetHeaderValue(ds.Header, "measurementSeries.measuringMethod"), "Measuring platform");
  }
  {
    TDataStack s = Load(SharedData("tridas/ZeroRing.xml"));
    ASSERT_EQ(s.DataSets.Count(), 1);
    EXPECT_EQ(Values(s.DataSets[0])[1], 111);
    EXPECT_EQ(Values(s.DataSets[0])[3], 0);
    EXPECT_EQ(Counts(s.DataSets[0])[3], 1);
  }
  {
    // Three series in micrometres, "total ring width".
    TDataStack s = Load(SharedData("tridas/Tridas2.xml"));
    ASSERT_EQ(s.DataSets.Count(), 3);
    const std::tuple<const char*, int32_t, int64_t> expected[] = {
        {"ABA00021", 1485, 98}, {"ABA00011", 1342, 98}, {"ABA00032", 1484, 94}};
    for (int i = 0; i < 3; ++i) {
      const TDataSet& ds = *s.DataSets[i];
      EXPECT_EQ(ds.Keycode, std::get<0>(expected[i]));
      EXPECT_EQ(HeaderDateBegin(ds.Header), std::get<1>(expected[i]));
      EXPECT_EQ(Values(&ds)[0], std::get<2>(expected[i]));
      EXPECT_EQ(GetUnit(&ds), "1/1000 mm");
      EXPECT_FALSE(HeaderHasKey(ds.Header, "DataType"));
    }
  }
  {
    // Several variables of one measurement: one series each, named after the variable.
    TDataStack s = Load(SharedData("tridas/TridasMultiVars.xml"));
    ASSERT_EQ(s.DataSets.Count(), 4);
    EXPECT_EQ(s.DataSets[0]->Keycode, "C-TWT-65-A-B-A");
    EXPECT_EQ(GetUnit(s.DataSets[0]), "1/100 mm");
    EXPECT_EQ(s.DataSets[1]->Keycode, "C-TWT-65-A-B-A_latewood_width");
    EXPECT_EQ(GetUnit(s.DataSets[1]), "1/1000 mm");
    EXPECT_EQ(GetHeaderValue(s.DataSets[2]->Header, "DataType"), "maximum density");
    EXPECT_NE(join(dialog.Texts(), "\n").find("unit \"g/cm3\" kept as it is"), std::string::npos);
  }
  {
    // Two projects: the series of both, each with its project.
    TDataStack s = Load(SharedData("tridas/multipleproject.xml"));
    ASSERT_EQ(s.DataSets.Count(), 6);
    EXPECT_EQ(GetHeaderValue(s.DataSets[0]->Header, "Project"), "Aegean Dendrochronology Project");
    EXPECT_EQ(GetHeaderValue(s.DataSets[5]->Header, "Project"), "Western Australian Museum");
  }
  // Every file of the collection gives series.
  for (const auto& e : std::filesystem::directory_iterator(SharedData("tridas")))
    if (e.path().extension() == ".xml") {
      EXPECT_GT(Load(e.path().string()).DataSets.Count(), 0) << e.path();
    }
}

// TRiDaS has no year 0: 1 BC is our year 0.
// A unit the vocabulary has no name for (a density) is written as its own text, not as a width.
TEST(Tridas, UnitsWithoutAVocabularyNameKeepTheirText) {
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TTempDir dir;
  TDataStack s = Load(dir.Write("d.xml", Document("<firstYear suffix=\"AD\">1900</firstYear>",
                                                  "<unit>kg/m3</unit><value value=\"610\"/><value value=\"580\"/>")));
  ASSERT_EQ(s.DataSets.Count(), 1);
  ASSERT_EQ(GetUnit(s.DataSets[0]), "kg/m3");
  bool yesToAll = true;
  const std::string written = dir.File("written.xml");
  ASSERT_GT(SaveGrouped(written, &s, false, 24, yesToAll), 0);
  EXPECT_EQ(test::ReadBytes(written).find("1/100th millimetres"), std::string::npos);
  ExpectValid(written);
  TDataStack back = Load(written);
  ASSERT_EQ(back.DataSets.Count(), 1);
  EXPECT_EQ(GetUnit(back.DataSets[0]), "kg/m3");
  EXPECT_EQ(Values(back.DataSets[0]), Values(s.DataSets[0]));
}

TEST(Tridas, CalendarYears) {
  // A first year the program cannot hold (its first or last year, or the number a file gives
  // it, beyond 32 bits) leaves the series undated from year 1, with a warning naming it.
  const struct {
    std::string FirstYear;
    int32_t Begin;
    bool Dated;
    int Values = 1;
    const char* Warning = nullptr;
  } cases[] = {
      {"<firstYear suffix=\"AD\">1</firstYear>", 1, true},   {"<firstYear suffix=\"BC\">1</firstYear>", 0, true},
      {"<firstYear suffix=\"BC\">500</firstYear>", -499, true}, {"<firstYear suffix=\"BP\">100</firstYear>", 1850, true},
      {"<firstYear suffix=\"relative\">5</firstYear>", 5, false}, {"", 1, false},
      {"<firstYear suffix=\"BC\">2147483647</firstYear>", -2147483646, true},
      {"<firstYear suffix=\"AD\">2147483646</firstYear>", 2147483646, true, 2},
      {"<firstYear suffix=\"BP\">-2147483000</firstYear>", 1, false, 1, "first year \"-2147483000 BP\""},
      {"<firstYear suffix=\"BC\">-2147483648</firstYear>", 1, false, 1, "first year \"-2147483648 BC\""},
      {"<firstYear suffix=\"AD\">2147483647</firstYear>", 1, false, 2, "first year \"2147483647 AD\""},
      {"<firstYear suffix=\"relative\">2147483647</firstYear>", 1, false, 3, "first year \"2147483647 relative\""},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FirstYear);
    TScriptedDialog dialog;
    TUserDialogScope scope(&dialog);
    std::string values = "<unit normalTridas=\"millimetres\"/>";
    for (int i = 0; i < c.Values; ++i) values += "<value value=\"1.2346\"/>";
    TDataStack s = Load(dir.Write("y.xml", Document(c.FirstYear, values)));
    ASSERT_EQ(s.DataSets.Count(), 1);
    EXPECT_EQ(HeaderDateBegin(s.DataSets[0]->Header), c.Begin);
    EXPECT_EQ(HeaderDateEnd(s.DataSets[0]->Header), static_cast<int64_t>(c.Begin) + c.Values - 1);
    EXPECT_EQ(IsDated(s.DataSets[0]->Header), c.Dated);
    EXPECT_EQ(Values(s.DataSets[0]), std::vector<int64_t>(c.Values, 1235));  // millimetres to 1/1000 mm, rounded
    if (c.Warning)
      EXPECT_NE(join(dialog.Texts(), "\n").find(std::string("series M1: ") + c.Warning +
                                                 " lies outside the years the program can date, kept undated"),
                std::string::npos)
          << join(dialog.Texts(), "\n");
    else
      EXPECT_TRUE(dialog.Messages.empty()) << join(dialog.Texts(), "\n");
    // Written back, the year reads the same.
    std::string out = dir.File("back.xml");
    bool yes = true;
    ASSERT_GT(SaveGrouped(out, &s, false, 24, yes), 0);
    EXPECT_EQ(HeaderDateBegin(Load(out).DataSets[0]->Header), c.Begin);
  }
}

// Numbers that are no ring width (not a number, infinite, beyond what a value holds once in
// the unit, no number at all) are missing rings, each named in the warning; a missing ring the
// file marks is no news; the other values read as ever.
TEST(Tridas, ValuesThatAreNoNumbersAreMissingRings) {
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TTempDir dir;
  TDataStack s = Load(dir.Write(
      "v.xml", Document("<firstYear suffix=\"AD\">1900</firstYear>",
                        "<unit normalTridas=\"metres\"/><value value=\"0.5\"/><value value=\"1e300\"/>"
                        "<value value=\"nan\"/><value value=\"inf\"/><value value=\"1e13\"/>"
                        "<value value=\"" + std::string(300, '9') + "\"/><value value=\"1e400\"/><value value=\"x\"/>"
                        "<value value=\"nan\"><remark normalTridas=\"missing ring\"/></value><value value=\"0.25\"/>")));
  ASSERT_EQ(s.DataSets.Count(), 1);
  EXPECT_EQ(Values(s.DataSets[0]), (std::vector<int64_t>{500000, 0, 0, 0, 0, 0, 0, 0, 0, 250000}));
  EXPECT_EQ(Counts(s.DataSets[0]), (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(HeaderDateEnd(s.DataSets[0]->Header), 1909);
  const std::string warning = join(dialog.Texts(), "\n");
  for (const std::string& v : {std::string("1e300"), std::string("nan"), std::string("inf"), std::string("1e13"),
                               std::string(40, '9') + "...", std::string("1e400"), std::string("x")})
    EXPECT_NE(warning.find("series M1: value \"" + v + "\" read as a missing ring"), std::string::npos) << v << "\n"
                                                                                                      << warning;
  EXPECT_EQ(warning.find("value \"nan\" read"), warning.rfind("value \"nan\" read"));  // named once
}

// 20,000 nested objects or nested details neither overflow the stack nor take memory beyond
// the file's: what lies deeper than 64 levels is skipped and said so, the rest is read.
TEST(Tridas, DeepNestingIsCutWithAWarning) {
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TTempDir dir;
  const std::string series = Document("<firstYear suffix=\"AD\">1900</firstYear>",
                                      "<unit normalTridas=\"micrometres\"/><value value=\"7\"/>");
  const size_t from = series.find("<element>"), to = series.find("</object>");
  const std::string element = series.substr(from, to - from);
  const std::string head = series.substr(0, series.find("<object>"));
  const int kLevels = 20000;
  std::string objects;
  objects.reserve(static_cast<size_t>(kLevels) * 40);
  // A series in the 64th object is read, the one at the bottom is not.
  for (int level = 1; level <= kLevels; ++level) {
    objects += "<object><title>O" + std::to_string(level) + "</title>";
    if (level == 64) objects += replace_all(element, "<title>M1</title>", "<title>Kept</title>");
  }
  objects += replace_all(element, "<title>M1</title>", "<title>Lost</title>");
  for (int level = 0; level < kLevels; ++level) objects += "</object>";
  TDataStack deep = Load(dir.Write("objects.xml", head + objects + "</project>\n"));
  ASSERT_EQ(deep.DataSets.Count(), 1);
  EXPECT_EQ(deep.DataSets[0]->Keycode, "Kept");
  EXPECT_EQ(GetHeaderValue(deep.DataSets[0]->Header, "Site"), "O64");
  EXPECT_NE(join(dialog.Texts(), "\n").find("objects nested deeper than 64 levels were skipped"), std::string::npos)
      << join(dialog.Texts(), "\n");

  dialog.Messages.clear();
  std::string dimensions;
  for (int level = 0; level < kLevels; ++level) dimensions += "<dimensions>";
  dimensions += "1";
  for (int level = 0; level < kLevels; ++level) dimensions += "</dimensions>";
  TDataStack details =
      Load(dir.Write("details.xml", replace_all(series, "<element><title>E</title>",
                                                "<element><title>E</title>" + dimensions)));
  ASSERT_EQ(details.DataSets.Count(), 1);
  EXPECT_EQ(Values(details.DataSets[0]), (std::vector<int64_t>{7}));
  size_t headerBytes = 0;
  for (const std::string& line : details.DataSets[0]->Header) headerBytes += line.size();
  EXPECT_LT(headerBytes, 4096u);  // the path of 64 levels at most, not 20,000
  EXPECT_NE(join(dialog.Texts(), "\n").find("details nested deeper than 64 levels were skipped"), std::string::npos)
      << join(dialog.Texts(), "\n");
}

// Tree series with missing years, flags and comments, early/late-wood series and chronologies
// go out as valid TRiDaS and come back as they were.
TEST(Tridas, RoundTripValidatesAgainstTheSchema) {
  TDataStack stack;
  auto tree = MakeDataSet();
  SetDataFormat(tree.get(), dstTree);
  SetKeyCode(tree.get(), "OAK<1>&");
  for (int i = 0; i < 6; ++i) tree->Data.push_back(test::Val(100 + i));
  tree->Data[2] = test::Val(0, 0);
  tree->Data[1].Flags = "frost damage,F";
  tree->Data[3].Comment = "cracked | \"see\" notes";
  SetLengthAndDateBegin(tree->Header, 6, -3);
  SetDated(tree->Header, true);
  SetUnit(tree.get(), "1/1000 mm");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Project", "Alps"}, {"Location", "Hill top"}, {"Latitude", "47.1"}, {"Longitude", "11.2"},
           {"SpeciesName", "Picea abies"}, {"Pith", "P"}, {"SapWoodRings", "12"}, {"WaldKante", "WK"},
           {"PersId", "A. Measurer"}, {"Comment", "first core"}, {"Elev", "1200"}, {"MyOwnKey", "anything"},
           {"DateOfSampling", "20100629"}, {"Bark", "?"}, {"DataType", "Ringwidth"}})
    SetHeaderValue(tree->Header, key, value);
  stack.DataSets.Add(std::move(tree));

  auto el = MakeDataSet();
  SetDataFormat(el.get(), dstTree);
  SetKeyCode(el.get(), "EL1");
  SetHeaderValue(el->Header, "DataType", "EarlyLateWood");
  for (int i = 0; i < 3; ++i) {
    TDataValue d = test::Val(30 + i);
    d.Earlywood = 20;
    d.Latewood = 10 + i;
    el->Data.push_back(d);
  }
  SetLengthAndDateBegin(el->Header, 3, 1990);
  SetDated(el->Header, true);
  stack.DataSets.Add(std::move(el));

  auto chrono = MakeDataSet();
  SetDataFormat(chrono.get(), dstHalfChrono);
  SetKeyCode(chrono.get(), "MEAN");
  chrono->Data = {test::Val(100, 3), test::Val(0, 0), test::Val(120, 5)};
  SetLengthAndDateBegin(chrono->Header, 3, 1500);
  SetDated(chrono->Header, true);
  stack.DataSets.Add(std::move(chrono));

  TTempDir dir;
  const std::string out = dir.File("round.xml");
  bool yes = true;
  ASSERT_EQ(SaveGrouped(out, &stack, false, 24, yes), 3);
  ExpectValid(out);
  EXPECT_EQ(DetectFormat(out), 24);

  TDataStack back = Load(out);
  ASSERT_EQ(back.DataSets.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TDataSet& a = *stack.DataSets[i];
    const TDataSet& b = *back.DataSets[i];
    SCOPED_TRACE(a.Keycode);
    EXPECT_EQ(b.Keycode, a.Keycode);
    EXPECT_EQ(b.DataFormat, a.DataFormat);
    EXPECT_EQ(HeaderDateBegin(b.Header), HeaderDateBegin(a.Header));
    EXPECT_EQ(IsDated(b.Header), IsDated(a.Header));
    EXPECT_EQ(GetUnit(&b), GetUnit(&a));
    ASSERT_EQ(b.Data.size(), a.Data.size());
    for (size_t y = 0; y < a.Data.size(); ++y) {
      EXPECT_EQ(b.Data[y].Value, a.Data[y].Value) << y;
      EXPECT_EQ(b.Data[y].Count, a.Data[y].Count) << y;
      EXPECT_EQ(b.Data[y].Earlywood, a.Data[y].Earlywood) << y;
      EXPECT_EQ(b.Data[y].Latewood, a.Data[y].Latewood) << y;
      EXPECT_EQ(b.Data[y].Flags, a.Data[y].Flags) << y;
      EXPECT_EQ(b.Data[y].Comment, a.Data[y].Comment) << y;
    }
  }
  for (const char* key : {"Project", "Location", "Latitude", "Longitude", "SpeciesName", "Pith", "SapWoodRings",
                          "WaldKante", "PersId", "Comment", "Elev", "MyOwnKey", "DateOfSampling", "Bark", "DataType"})
    EXPECT_EQ(GetHeaderValue(back.DataSets[0]->Header, key), GetHeaderValue(stack.DataSets[0]->Header, key)) << key;
  EXPECT_TRUE(IsEarlyLateWood(back.DataSets[1]->Header));
  // Nothing the program did not have comes back: sets without a unit are written unitless
  // and read back without one.
  EXPECT_EQ(back.DataSets[1]->Header.size(), stack.DataSets[1]->Header.size()) << join(back.DataSets[1]->Header, "\n");
  for (int i : {1, 2}) EXPECT_FALSE(HeaderHasKey(back.DataSets[i]->Header, "Unit"));
  EXPECT_NE(test::ReadBytes(out).find("<unitless/>"), std::string::npos);

  // Append replaces a series of the same key code and keeps the document valid.
  TDataStack more;
  auto extra = MakeDataSet(stack.DataSets[2]);
  extra->Data = {test::Val(7, 1)};
  SetKeyCode(extra.get(), "NEW");
  SetLengthAndDateBegin(extra->Header, 1, 1600);
  more.DataSets.Add(std::move(extra));
  EXPECT_EQ(AppendStack(out, &more, false, 24), 4);
  ExpectValid(out);
  EXPECT_EQ(Load(out).DataSets.Count(), 4);
}

// The real files of the collection through TRiDaS and back, both ways.
TEST(Tridas, ConversionWithTucsonAndHeidelberg) {
  TTempDir dir;
  bool yes = true;
  for (const auto& [file, format] : std::vector<std::pair<std::string, int32_t>>{
           {SharedData("tucson/ca533.rwl"), 2}, {SharedData("tucson/Tucson1.crn"), 3},
           {SharedData("tridas/Tridas1.xml"), 24}, {SharedData("tridas/Tridas2.xml"), 24}}) {
    SCOPED_TRACE(file);
    TDataStack original;
    ASSERT_GT(LoadFile(file, &original, format), 0);
    // Through the other side: TRiDaS for the Tucson files, Tucson and Heidelberg for TRiDaS.
    for (int32_t via : format == 24 ? std::vector<int32_t>{1, 2, 24} : std::vector<int32_t>{24}) {
      const std::string path = dir.File("via" + std::to_string(via));
      ASSERT_GT(SaveGrouped(path, &original, false, via, yes), 0);
      if (via == 24) ExpectValid(path);
      TDataStack back;
      LoadFile(path, &back, via);
      ASSERT_EQ(back.DataSets.Count(), original.DataSets.Count()) << via;
      for (int i = 0; i < original.DataSets.Count(); ++i) {
        EXPECT_EQ(Values(back.DataSets[i]), Values(original.DataSets[i])) << original.DataSets[i]->Keycode;
        EXPECT_EQ(HeaderDateBegin(back.DataSets[i]->Header), HeaderDateBegin(original.DataSets[i]->Header));
        // A chronology of indices has no unit, and gets none on the way.
        if (via == 24) {
          EXPECT_EQ(GetHeaderValue(back.DataSets[i]->Header, "Unit"), GetHeaderValue(original.DataSets[i]->Header, "Unit"));
        }
        // TRiDaS to TRiDaS keeps every header entry.
        if (via == 24 && format == 24) {
          std::vector<std::string> a = original.DataSets[i]->Header, b = back.DataSets[i]->Header;
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
          EXPECT_EQ(b, a);
        }
      }
    }
  }
}

// Damaged, foreign or hostile files give what they hold and say what was skipped.
TEST(Tridas, BadFilesSayWhatWasSkipped) {
  TScriptedDialog dialog;
  TUserDialogScope scope(&dialog);
  TTempDir dir;
  const std::string good = Document("<firstYear suffix=\"AD\">1990</firstYear>",
                                    "<unit normalTridas=\"1/100th millimetres\"/><value value=\"5\"/><value value=\"6\"/>");
  // Cut off after the series: the series is read, the damage named.
  std::string cut = good.substr(0, good.find("</radius>"));
  EXPECT_EQ(Load(dir.Write("cut.xml", cut)).DataSets.Count(), 1);
  EXPECT_NE(join(dialog.Texts(), "\n").find("the XML is damaged"), std::string::npos) << join(dialog.Texts(), "\n");

  dialog.Messages.clear();
  EXPECT_EQ(Load(dir.Write("other.xml", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>")).DataSets.Count(), 0);
  EXPECT_NE(join(dialog.Texts(), "\n").find("no TRiDaS project"), std::string::npos);
  EXPECT_EQ(Load(dir.Write("text.xml", "HEADER:\nKeyCode=A\n")).DataSets.Count(), 0);

  // Entities the file declares are not expanded, external ones not fetched.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE project [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i)
    laughs += sformat("<!ENTITY %c \"&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;&%c;\">", 'a' + i, 'a' + i - 1, 'a' + i - 1,
                      'a' + i - 1, 'a' + i - 1, 'a' + i - 1, 'a' + i - 1, 'a' + i - 1, 'a' + i - 1, 'a' + i - 1,
                      'a' + i - 1);
  laughs += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>" +
            replace_all(good.substr(good.find("<project")), "<title>M1</title>", "<title>&j;&ext;M1</title>");
  TDataStack s = Load(dir.Write("laughs.xml", laughs));
  ASSERT_EQ(s.DataSets.Count(), 1);
  EXPECT_LT(s.DataSets[0]->Keycode.size(), 100u);
  EXPECT_EQ(s.DataSets[0]->Keycode.find("root"), std::string::npos);
}

// Nested details no header key takes keep their path as the header line's name, and survive
// being written and read again.
TEST(Tridas, NestedDetailsBecomeHeaderLines) {
  TTempDir dir;
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<project xmlns=\"http://www.tridas.org/1.2.2\"><title>P</title>"
      "<laboratory><name>Lab</name><address><cityOrTown>Bern</cityOrTown><country>CH</country></address></laboratory>"
      "<object><title>O</title><coverage><coverageTemporal>Roman</coverageTemporal>"
      "<coverageTemporalFoundation>coins</coverageTemporalFoundation></coverage>"
      "<element><title>E</title><dimensions><unit normalTridas=\"centimetres\"/><height>120</height>"
      "<diameter>35.5</diameter></dimensions><sample><title>S</title><radius><title>R</title>"
      "<measurementSeries><title>M1</title><interpretation><firstYear suffix=\"AD\">1900</firstYear>"
      "<statFoundation><statValue>6.1</statValue><type>t-score</type><usedSoftware>X</usedSoftware></statFoundation>"
      "<statFoundation><statValue>0.7</statValue><type>r</type><usedSoftware>Y</usedSoftware></statFoundation>"
      "</interpretation><values><variable normalTridas=\"ring width\"/><unit normalTridas=\"micrometres\"/>"
      "<value value=\"12\"/></values></measurementSeries></radius></sample></element></object></project>\n";
  const std::pair<const char*, const char*> expected[] = {
      {"LabotaryCode", "Lab"},
      {"project.laboratory.address.cityOrTown", "Bern"},
      {"project.laboratory.address.country", "CH"},
      {"object.coverage.coverageTemporal", "Roman"},
      {"object.coverage.coverageTemporalFoundation", "coins"},
      {"element.dimensions.unit", "centimetres"},
      {"element.dimensions.height", "120"},
      {"element.dimensions.diameter", "35.5"},
      {"measurementSeries.statFoundation.statValue", "6.1"},
      {"measurementSeries.statFoundation.type", "t-score"},
      {"measurementSeries.statFoundation2.statValue", "0.7"},
      {"measurementSeries.statFoundation2.usedSoftware", "Y"},
  };
  TDataStack s = Load(dir.Write("nested.xml", xml));
  ASSERT_EQ(s.DataSets.Count(), 1);
  const std::string out = dir.File("again.xml");
  bool yes = true;
  ASSERT_EQ(SaveGrouped(out, &s, false, 24, yes), 1);
  ExpectValid(out);
  TDataStack again = Load(out);
  ASSERT_EQ(again.DataSets.Count(), 1);
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(GetHeaderValue(s.DataSets[0]->Header, key), value) << key;
    EXPECT_EQ(GetHeaderValue(again.DataSets[0]->Header, key), value) << key;
  }
}

// Series whose headers name the same site, tree, disk and radius share those levels of the
// document; what differs, or is not named, gets levels of its own. Append keeps the grouping.
TEST(Tridas, SeriesOfOneTreeShareTheHierarchy) {
  const struct {
    const char* Key;
    const char* Site;
    const char* Tree;
    const char* Disk;
    const char* Radius;
    const char* Location;
  } sets[] = {
      {"T1A", "Hill", "T1", "D", "A", ""},      {"T1B", "Hill", "T1", "D", "B", ""},
      {"T2", "Hill", "T2", "", "", ""},         {"NOSITE", "", "T1", "D", "A", ""},
      {"ELSEWHERE", "Hill", "T1", "D", "A", "Valley"},
  };
  TDataStack stack;
  int i = 0;
  for (const auto& c : sets) {
    auto ds = MakeDataSet();
    SetDataFormat(ds.get(), dstTree);
    SetKeyCode(ds.get(), c.Key);
    for (int y = 0; y < 4; ++y) ds->Data.push_back(test::Val(100 + 10 * i + y));
    SetLengthAndDateBegin(ds->Header, 4, 1900 + i++);
    SetDated(ds->Header, true);
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"Project", "Alps"}, {"Site", c.Site},
                                     {"Tree", c.Tree}, {"Disk", c.Disk}, {"Radius", c.Radius}, {"Location", c.Location}})
      if (*value) SetHeaderValue(ds->Header, key, value);
    stack.DataSets.Add(std::move(ds));
  }
  TTempDir dir;
  const std::string out = dir.File("tree.xml");
  bool yes = true;
  ASSERT_EQ(SaveGrouped(out, &stack, false, 24, yes), 5);
  ExpectValid(out);
  auto count = [&](const std::string& tag) {
    const std::string text = test::ReadBytes(out);
    int n = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  // Hill (T1 with radii A and B, T2), the set without a site, Hill in the valley.
  EXPECT_EQ(count("<project>"), 1);
  EXPECT_EQ(count("<object>"), 3);
  EXPECT_EQ(count("<element>"), 4);
  EXPECT_EQ(count("<sample>"), 4);
  EXPECT_EQ(count("<radius>"), 5);
  EXPECT_EQ(count("<measurementSeries>"), 5);

  TDataStack back = Load(out);
  ASSERT_EQ(back.DataSets.Count(), 5);
  for (int k = 0; k < 5; ++k) {
    const TDataSet& a = *stack.DataSets[k];
    const TDataSet& b = *back.DataSets[k];
    SCOPED_TRACE(a.Keycode);
    EXPECT_EQ(b.Keycode, a.Keycode);
    EXPECT_EQ(Values(&b), Values(&a));
    EXPECT_EQ(HeaderDateBegin(b.Header), HeaderDateBegin(a.Header));
    for (const char* key : {"Project", "Site", "Tree", "Disk", "Radius", "Location"})
      EXPECT_EQ(GetHeaderValue(b.Header, key), GetHeaderValue(a.Header, key)) << key;
    // Nothing of a set that shares a level comes back with another.
    EXPECT_EQ(b.Header.size(), a.Header.size()) << join(b.Header, "\n");
  }

  // A further series of radius A joins it in the file rewritten by append.
  TDataStack more;
  auto extra = MakeDataSet(stack.DataSets[0]);
  extra->Data = {test::Val(5)};
  SetKeyCode(extra.get(), "T1A2");
  SetLengthAndDateBegin(extra->Header, 1, 1950);
  more.DataSets.Add(std::move(extra));
  EXPECT_EQ(AppendStack(out, &more, false, 24), 6);
  ExpectValid(out);
  EXPECT_EQ(count("<radius>"), 5);
  EXPECT_EQ(count("<measurementSeries>"), 6);
  TDataStack appended = Load(out);
  ASSERT_EQ(appended.DataSets.Count(), 6);
  EXPECT_EQ(appended.DataSets[1]->Keycode, "T1A2");
  EXPECT_EQ(GetHeaderValue(appended.DataSets[1]->Header, "Radius"), "A");
}
