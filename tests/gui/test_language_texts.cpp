/*
 * Checks the built-in language texts and their use on windows. Each element with a Tag has a text,
 * and its key must match the English file exactly, be empty where no entry exists and change to
 * the German text when German is chosen in the options and loaded at the next start. Windows()
 * lists the windows to check; the main window brings those it owns. LanguageTest starts a main
 * form, creates the other windows on demand and translates them. At teardown it deletes them and
 * resets the chosen language.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <map>

#include "GuiTestSupport.h"
#include "base/Text.h"
#include "graphs/VESKFellingForm.h"
#include "math/VESKCrossDateForm.h"
#include "math/VESKResultForms.h"
#include "settings/MultiLanguage.h"
#include "settings/TranslateForm.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Every window that carries Tags. The main window brings the windows it owns (the dialogs and
// the three start stacks); a window the main window does not own is one line here.
struct TWindowCase {
  const char* Name;
  // Each entry builds a window on the started main form; the fixture owns what it returns.
  std::function<QWidget*(TfrmMainForm& main)> Make;  // nullptr: the main window itself
};

const std::vector<TWindowCase>& Windows() {
  // Built once on first use; the lambdas run anew each time AllWindows is called.
  static const std::vector<TWindowCase> windows = {
      {"main window with the windows it owns", nullptr},
      {"text result window", [](TfrmMainForm&) -> QWidget* { return new TfrmTextResultForm(TTextResult{"Result", "", "", {"a"}, ""}); }},
      {"table result window", [](TfrmMainForm&) -> QWidget* { return new TfrmTableResultForm(TTableResult{}); }},
      {"felling date dialog", [](TfrmMainForm&) -> QWidget* { return new TfrmVESKFellingDialog; }},
      {"felling date window", [](TfrmMainForm&) -> QWidget* {
         TFellingView view;
         view.Series = {{"A", 1500, 12, false}, {"B", 1502, std::nullopt, false}};
         view.Result = CombineFellingDates(view.Series, SapwoodModel(SapwoodDataSets()[0], sdLognormal), 0.954);
         return new TfrmVESKFellingForm(view);
       }},
  };
  return windows;
}

using TTexts = std::map<QString, QString>;  // key -> current text

// The texts of a window; a key met twice with two different texts is a fault of the layout.
TTexts TaggedTexts(QObject* root, QStringList& conflicts) {
  TTexts texts;
  ForEachTaggedText(root, [&](const QString& key, const QString& current, const auto&) {
    auto [it, added] = texts.emplace(key, current);
    if (!added && it->second != current && !current.isEmpty() && !it->second.isEmpty())
      conflicts << key + ": \"" + it->second + "\" / \"" + current + "\"";
    // Runs after the conflict check, so a key first met empty takes the first non-empty text
    // without being reported.
    if (it->second.isEmpty()) it->second = current;
  });
  return texts;
}

std::map<std::string, std::string> LanguageFile(const QString& name) {
  QFile file(":/LANG/" + name);
  // EXPECT rather than ASSERT because the function returns a value; a missing resource is reported
  // and parsed as empty input.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return ParseLanguageText(file.readAll().toStdString());
}

// Returns -1 when the display name is absent; callers ASSERT it is not negative.
int LanguageIndex(const std::string& display) {
  const auto& list = LanguageList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].DisplayName == display) return static_cast<int>(i);
  return -1;
}

class LanguageTest : public GuiTest {
 protected:
  void Start() {
    main = std::make_unique<TfrmMainForm>();
    main->show();
    SettleFirstStart(main.get());
    // Any options dialog the first start shows is rejected so that it does not block the test.
    if (main->OptionsForm()->isVisible()) main->OptionsForm()->reject();
  }
  void TearDown() override {
    dialog.DefaultAnswer = TDialogAnswer::Yes;
    for (QWidget* w : extra) delete w;
    main.reset();
    // An index outside the list, as the last test shows, leaves later tests untranslated.
    SelectLanguage(-1);
    GuiTest::TearDown();
  }
  // The windows of the table, created on the started main window.
  std::vector<std::pair<const char*, QObject*>> AllWindows() {
    std::vector<std::pair<const char*, QObject*>> out;
    for (const auto& w : Windows()) {
      QObject* window = main.get();
      if (w.Make) {
        extra.push_back(w.Make(*main));
        // These windows are translated explicitly; the main window and the windows it owns are
        // translated at start.
        TranslateForm(extra.back());
        window = extra.back();
      }
      out.emplace_back(w.Name, window);
    }
    return out;
  }
  std::unique_ptr<TfrmMainForm> main;
  std::vector<QWidget*> extra;
};

}  // namespace

TEST(LanguageResources, EnglishFirstThenGermanAndGermanHasEveryKey) {
  InstallLanguageResources();
  SetLanguageSource("LNG_VSK");
  ASSERT_GE(LanguageList().size(), 2u);
  EXPECT_EQ(LanguageList()[0].Name, "LNG_VSK_EN_US_ENGLISH");
  EXPECT_EQ(LanguageNames(), "English\nDeutsch\n");
  auto english = LanguageFile("LNG_VSK_EN_US_ENGLISH");
  auto german = LanguageFile("LNG_VSK_DE_DE_DEUTSCH");
  EXPECT_GT(english.size(), 300u);
  for (const auto& [key, text] : english) {
    EXPECT_FALSE(text.empty()) << "English " << key;
    auto it = german.find(key);
    EXPECT_TRUE(it != german.end() && !it->second.empty()) << "German lacks " << key << "=" << text;
    // Item lists keep their number of items.
    if (it != german.end() && text.find(',') != std::string::npos && text.find('"') != std::string::npos) {
      EXPECT_EQ(split_comma_text(text).size(), split_comma_text(it->second).size()) << key;
    }
  }
  // A German key without an English one would mark a stale entry.
  for (const auto& [key, text] : german) EXPECT_TRUE(english.count(key)) << "German only: " << key;
  // Telling entries.
  EXPECT_EQ(english["10"], "&VESK");
  EXPECT_EQ(english["75H"], "About VESKWin");
  EXPECT_EQ(english["314"], "\"Find match\",\"Check dates\",\"All results\"");
  EXPECT_EQ(split_comma_text(english["320"]).size(), 7u);
  EXPECT_EQ(english["354"], "AND,OR");
}

TEST_F(LanguageTest, EnglishHoldsEveryTaggedTextOfEveryWindowExactly) {
  Start();
  auto english = LanguageFile("LNG_VSK_EN_US_ENGLISH");
  for (auto [name, window] : AllWindows()) {
    QStringList conflicts, missing;
    TTexts texts = TaggedTexts(window, conflicts);
    EXPECT_TRUE(conflicts.isEmpty()) << name << ": one Tag, two texts:\n" << conflicts.join("\n").toStdString();
    for (const auto& [key, current] : texts) {
      auto it = english.find(key.toStdString());
      if (current.isEmpty()) {
        // An element whose text is empty must have no English entry, since translating would then
        // give it a text.
        EXPECT_TRUE(it == english.end()) << name << ": " << key.toStdString() << " would give an empty element a text";
        continue;
      }
      if (it == english.end())
        missing << key + "=" + current;
      else
        EXPECT_EQ(QString::fromStdString(it->second), current) << name << ": " << key.toStdString();
    }
    // The lines to add, in the language file's own form.
    EXPECT_TRUE(missing.isEmpty()) << name << " has no English text for:\n" << missing.join("\n").toStdString();
  }
}

TEST_F(LanguageTest, TranslatingIntoEnglishChangesNothing) {
  Start();
  QStringList conflicts;
  TTexts before = TaggedTexts(main.get(), conflicts);
  // Index 0 is English, so translating must reproduce the texts the window was built with.
  SelectLanguage(0);
  EXPECT_TRUE(TranslateForm(main.get()));
  EXPECT_EQ(TaggedTexts(main.get(), conflicts), before);
}

TEST_F(LanguageTest, GermanChosenInTheOptionsTakesEffectAtTheNextStart) {
  Start();
  const int german = LanguageIndex("Deutsch");
  ASSERT_GE(german, 0);
  // Chosen in the options dialog: this run keeps its texts.
  TfrmVESKOptions* options = main->OptionsForm();
  options->Prepare(TfrmVESKOptions::pgGeneral);
  auto* language = options->findChild<QComboBox*>("General.Language");
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->currentText(), "English");
  language->setCurrentIndex(german);
  // Queued for the save dialog that Ok opens to store the options file, with filter index 1.
  files.SaveAnswers.push_back({QString::fromStdString(Path("lab.opt")), 1});
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().General.Language, german);
  // The choice only takes effect at the next start; this run keeps its English texts.
  EXPECT_EQ(main->ActionNewWorkingStack->text(), "New working data stack");

  // The next start.
  main.reset();
  ASSERT_TRUE(LoadOptions(Path("lab.opt")));
  Start();
  auto germanText = LanguageFile("LNG_VSK_DE_DE_DEUTSCH");
  for (auto [name, window] : AllWindows()) {
    QStringList conflicts;
    for (const auto& [key, current] : TaggedTexts(window, conflicts)) {
      auto it = germanText.find(key.toStdString());
      // Only keys that have a non-empty German text are compared; the others keep their current
      // texts.
      if (it != germanText.end() && !it->second.empty()) {
        EXPECT_EQ(current, QString::fromStdString(it->second)) << name << ": " << key.toStdString();
      }
    }
  }
  // Captions, hints and combo items, in the main window and the windows it owns.
  EXPECT_EQ(main->ActionNewWorkingStack->text().toStdString(), germanText["12"]);
  EXPECT_EQ(main->ActionData->statusTip().toStdString(), germanText["20H"]);
  auto* mode = main->CrossDateForm()->findChild<QComboBox*>("cbCrossDateMode");
  ASSERT_NE(mode, nullptr);
  QStringList modes;
  for (int i = 0; i < mode->count(); ++i) modes << mode->itemText(i);
  // The combo items must follow the German item list in order, joined as the English check does.
  EXPECT_EQ(modes.join(",").toStdString(), join(split_comma_text(germanText["314"]), ","));
  EXPECT_EQ(main->CrossDateForm()->windowTitle().toStdString(), germanText["300"]);
  EXPECT_EQ(main->OptionsForm()->Pages()->tabText(TfrmVESKOptions::pgMeasure).toStdString(), germanText["680"]);
}

TEST_F(LanguageTest, ElementsWithoutEntriesKeepTheirTextsAndRadioGroupsTakeTheirItems) {
  InstallLanguageResources();
  SetLanguageSource("LNG_VSK");
  SelectLanguage(LanguageIndex("Deutsch"));
  QWidget window;
  auto* combo = new QComboBox(&window);
  combo->addItems({"a", "b", "c"});
  combo->setCurrentIndex(2);
  // Tag 314 is the three-item list checked above, so the combo's items are replaced while its
  // selected index stays at 2.
  SetTag(combo, 314);
  auto* box = new QGroupBox("Box", &window);
  // A caption without an item list changes the box's title but leaves the radio buttons inside it
  // as they are.
  SetTag(box, 511);  // a caption, no item list
  auto* r1 = new QRadioButton("one", box);
  auto* r2 = new QRadioButton("two", box);
  auto* untagged = new QLabel("Stays", &window);
  ASSERT_TRUE(TranslateForm(&window));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_NE(combo->itemText(0), "a");
  EXPECT_EQ(box->title().toStdString(), Lookup("511", "?"));
  EXPECT_NE(box->title(), "Box");
  EXPECT_EQ(r1->text(), "one");
  EXPECT_EQ(r2->text(), "two");
  EXPECT_EQ(untagged->text(), "Stays");

  // A language outside the list: nothing is translated and nothing is said.
  SelectLanguage(5);
  QLabel label("Layout");
  SetTag(&label, 12);
  EXPECT_FALSE(TranslateForm(&label));
  EXPECT_EQ(label.text(), "Layout");
  EXPECT_TRUE(dialog.Messages.empty());
}
