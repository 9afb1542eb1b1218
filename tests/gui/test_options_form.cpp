/*
 * Tests the options dialog through the main-form fixture. The first test checks, for each binding,
 * that a changed record value reaches its control and that a typed control value reaches the
 * record on Ok without moving other keys. The remaining tests cover Cancel and Escape, saving and
 * loading option files, header patterns, ordinate limits that follow the length unit, the port
 * list, the motor grids, enabling rules, storing settings from the cross-date dialog and the first
 * start. OtherValue supplies, for each binding, a value that differs from the current one, so that
 * a round trip cannot pass unchanged. File and message dialogs take their replies from the queues
 * `files.SaveAnswers`, `files.OpenAnswers` and `dialog.Answers`, so each reply must be queued
 * before the action that raises that dialog.
 */
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "GuiTestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "math/VESKCrossDateForm.h"
#include "measure/MeasurementDevice.h"
#include "settings/HeaderPattern.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// A value of the key's type that differs from `now` and that the control can hold.
std::string OtherValue(const TfrmVESKOptions::TBinding& b, const std::string& now) {
  QWidget* w = b.Widget;
  // The integer reading of `now`, used by the boolean, colour, numeric-list, spin-box and radio
  // branches; the text branches work on `now` itself.
  const int n = str_to_int_def(now);
  // A text chosen from a list: the next entry (by its stored name where the list keeps one).
  if (auto* box = qobject_cast<QComboBox*>(w); box && b.Key->Type == TOptionType::Text) {
    // The entry is looked up by its item data first and by its label second, so lists whose stored
    // name differs from the shown label still find the current entry.
    int i = box->findData(QString::fromStdString(now));
    if (i < 0) i = box->findText(QString::fromStdString(now));
    // The index wraps around: with 3 entries, current index 2 gives 0, and a value found in
    // neither lookup (-1) also gives 0.
    const int next = (i + 1) % box->count();
    const QVariant data = box->itemData(next);
    // The stored data is returned when the entry has it, otherwise the label, matching the form
    // the record keeps.
    return (data.isValid() ? data.toString() : box->itemText(next)).toStdString();
  }
  // A number field with a range below 1 (a probability).
  if (auto* spin = qobject_cast<TFloatSpinEdit*>(w); spin && spin->MaxValue() < 1)
    return now == "0,9" || now == "0.9" ? "0.95" : "0.9";
  // The remaining choices depend on the key type; Int keys fall through to the control-specific
  // branches below.
  switch (b.Key->Type) {
    case TOptionType::Bool: return n ? "0" : "1";
    case TOptionType::Color: return n == 0x123456 ? "65280" : std::to_string(0x123456);  // not a fixed colour
    // As with probabilities, both separator spellings of 1.5 are checked before alternating
    // between 1 and 2.
    case TOptionType::Float: return now == "1,5" || now == "1.5" ? "2" : "1";
    // Appending a character guarantees a different free text.
    case TOptionType::Text: return now + "x";
    case TOptionType::Int: break;
  }
  // Integer keys shown in a list store the entry index, so the next index, wrapped by the entry
  // count, is a different valid value.
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    // For this key the same value is returned, so its round trip only checks that the value
    // survives unchanged.
    if (std::string(b.Key->Key) == "COMPort") return now;  // the port list has its own test
    return std::to_string((n + 1) % box->count());
  }
  // Steps up by one unless that passes the maximum, in which case it steps down: with maximum 10
  // and n = 10 the result is 9.
  if (auto* spin = qobject_cast<QSpinBox*>(w)) return std::to_string(n + 1 <= spin->maximum() ? n + 1 : n - 1);
  // A radio-button key is treated as a two-way choice between 0 and 1.
  if (qobject_cast<QRadioButton*>(w)) return n ? "0" : "1";
  // Any other integer control alternates between 12 and 9.
  return std::to_string(n == 12 ? 9 : 12);  // font sizes
}

// The fixture builds on the main-form fixture and works on the same options form instance that the
// main window's action shows.
class OptionsFormTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    options = form->OptionsForm();
    // Messages raised while building the main form are dropped, so each test counts only its own
    // dialogs.
    dialog.Messages.clear();
  }
  template <class W>
  W* Control(const char* name) {
    W* w = options->findChild<W*>(name);
    // EXPECT rather than ASSERT, so a missing control is reported by name and the test continues;
    // the returned pointer is then null.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  TfrmVESKOptions* options = nullptr;
};

}  // namespace

TEST_F(OptionsFormTest, EveryControlShowsItsSettingAndOkStoresIt) {
  // Every key of the six pages has its control.
  std::set<std::string> bound;
  // Bound keys are collected as `Section.Key` strings to compare against the full key list.
  for (const auto& b : options->Bindings()) bound.insert(std::string(b.Key->Section) + "." + b.Key->Key);
  for (const auto& key : OptionKeys()) {
    std::string section = key.Section;
    // Only keys of these sections are expected to have a control on the dialog's pages.
    bool onPage = section == "General" || section == "MathGraph" || section == "FileFormat" ||
                  section == "GraphList" || section == "Printer" || section == "Measure" ||
                  section == "Motor" || section == "TextResult" || section == "Header" || section == "Felling";
    // Keys containing MotorParams are edited through the motor grids rather than a bound control,
    // so they are exempt.
    bool ownControl = std::string(key.Key).find("MotorParams") != std::string::npos;
    if (onPage && !ownControl) {
      EXPECT_TRUE(bound.count(section + "." + key.Key)) << section << "." << key.Key;
    }
  }
  // One save reply, queued once before the loop, answers with ok.opt should Ok ask for a file
  // name.
  files.SaveAnswers.push_back({QString::fromStdString(Path("ok.opt")), 1});
  for (const auto& b : options->Bindings()) {
    SCOPED_TRACE(std::string(b.Key->Section) + "." + b.Key->Key);
    // Each binding starts from the reset record, so changes from earlier iterations cannot leak
    // into the comparison.
    ResetPreferences();
    // Record to control.
    std::string error;
    // The record is set to a value other than the current one, so a control that ignored the
    // record would fail the next check.
    std::string shown = OtherValue(b, OptionValueText(Preferences(), *b.Key));
    ASSERT_TRUE(SetOptionValue(Preferences(), b.Key->Section, b.Key->Key, shown, error)) << error;
    // Prepare loads the record into every control, here opening on the first page.
    options->Prepare(0);
    EXPECT_EQ(b.Read(), shown);
    // Control to record.
    std::string typed = OtherValue(b, shown);
    b.Write(typed);
    // A snapshot of the record before Ok, used below to prove that only the edited key changed.
    TPreferences before = Preferences();
    ASSERT_TRUE(options->Ok());
    EXPECT_EQ(OptionValueText(Preferences(), *b.Key), typed);
    // Nothing else moved.
    for (const auto& other : OptionKeys())
      if (&other != b.Key && !(other.Section == std::string("Measure") && std::string(other.Key).find("OrdinateLimit") == 0)) {
        EXPECT_EQ(OptionValueText(Preferences(), other), OptionValueText(before, other)) << other.Section << "." << other.Key;
      }
  }
}

TEST_F(OptionsFormTest, CancelChangesNothing) {
  // A non-default counter type lets the first showing prove that the dialog loads the record.
  Preferences().Measure.CounterType = 3;
  TPreferences before = Preferences();
  bool seen = false;
  // "Options" in the main window: modal, on the first page.
  WhenModal([&](QWidget* modal) {
    ASSERT_EQ(modal, options);
    EXPECT_EQ(options->Pages()->currentIndex(), TfrmVESKOptions::pgGeneral);
    EXPECT_EQ(Control<QComboBox>("Measure.CounterType")->currentIndex(), 3);
    seen = true;
    Control<QPushButton>("btnCancel")->click();
  });
  // Triggering the main window's action opens the dialog on the General page.
  form->ActionOptions->trigger();
  ASSERT_TRUE(seen);
  seen = false;
  // The second showing starts on the page passed to Execute and is left with Escape after edits on
  // several pages.
  WhenModal([&](QWidget* modal) {
    ASSERT_EQ(modal, options);
    EXPECT_EQ(options->Pages()->currentIndex(), TfrmVESKOptions::pgMeasure);
    Control<QCheckBox>("Header.UseEUSpeciesCodes")->setChecked(true);
    Control<QComboBox>("Measure.LengthUnit")->setCurrentIndex(3);
    Control<QLineEdit>("General.WorkingDirectory")->setText("/elsewhere");
    seen = true;
    Key(options, Qt::Key_Escape);
  });
  // Execute returns false when the dialog is dismissed.
  EXPECT_FALSE(options->Execute(TfrmVESKOptions::pgMeasure));
  ASSERT_TRUE(seen);
  // The records are compared through their option-file lines, so every stored key is covered.
  EXPECT_EQ(OptionsFileLines(Preferences()), OptionsFileLines(before));
  EXPECT_FALSE(file_exists(Path("ok.opt")));
}

TEST_F(OptionsFormTest, SaveAndLoadOptionsWriteAndReadTheCommandLinesFile) {
  Preferences().Measure.CounterType = 5;
  Preferences().Header.HeaderPattern = {"KeyCode=", "Location=Hohenheim"};
  Preferences().CrossDate.MinTValue = 3.5;
  // The answer has no extension; the checks below show that ".opt" is added.
  files.SaveAnswers.push_back({QString::fromStdString(Path("lab")), 1});
  ASSERT_TRUE(options->SaveOptionsAction());
  // Same bytes as the command line's `vesk options --save` of the same record.
  std::string error;
  // The same record written by WriteOptionsFile must give identical bytes, so the form and the
  // command line produce the same file.
  ASSERT_TRUE(WriteOptionsFile(Preferences(), Path("cli.opt"), error)) << error;
  EXPECT_EQ(read_file_bytes(Path("lab.opt")), read_file_bytes(Path("cli.opt")));
  // After saving, the file is remembered, named in the window title, and the first-run state is
  // cleared.
  EXPECT_EQ(RememberedOptionFile(), Path("lab.opt"));
  EXPECT_EQ(options->windowTitle().toStdString(), "VESKWin options - [" + Path("lab.opt") + "]");
  EXPECT_FALSE(FirstRun());

  // Saving over it asks first; No keeps the file.
  dialog.Answers.push_back(TDialogAnswer::No);
  files.SaveAnswers.push_back({QString::fromStdString(Path("lab.opt")), 1});
  // The record is changed before the refused save, so the later load yielding 5 proves the file
  // kept its old contents.
  Preferences().Measure.CounterType = 7;
  EXPECT_FALSE(options->SaveOptionsAction());
  EXPECT_EQ(dialog.Messages.back().Text, "Option file " + Path("lab.opt") + " exists.\nOverwrite file?");

  // Loading reads it back into the record and the controls.
  ResetPreferences();
  files.OpenAnswers.push_back({{QString::fromStdString(Path("lab.opt"))}, 1});
  ASSERT_TRUE(options->LoadOptionsAction());
  EXPECT_EQ(Preferences().Measure.CounterType, 5);
  EXPECT_EQ(Preferences().Header.HeaderPattern, (std::vector<std::string>{"KeyCode=", "Location=Hohenheim"}));
  // Loading updates the controls as well as the record.
  EXPECT_EQ(Control<QComboBox>("Measure.CounterType")->currentIndex(), 5);

  // A file that does not exist: the message, and the remembered file is forgotten.
  dialog.Messages.clear();
  // The chosen name ends in .txt, yet the message names gone.opt, so the extension is replaced
  // before the lookup.
  files.OpenAnswers.push_back({{QString::fromStdString(Path("gone.txt"))}, 1});
  EXPECT_FALSE(options->LoadOptionsAction());
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Option file " + Path("gone.opt") + " not found.");
  EXPECT_EQ(RememberedOptionFile(), "");
}

TEST_F(OptionsFormTest, HeaderPatternIsLoadedSavedAndReachesTheRecordOnOk) {
  std::string source = Path("pattern.fh");
  // Lines before "HEADER:" are skipped, entries are trimmed, and the blank line ends the pattern,
  // leaving two entries; line ends are CRLF.
  ASSERT_TRUE(write_file_atomic(source, "junk\r\nHEADER:\r\nKeyCode=\r\n Species=QUSP \r\n\r\nDATA:Tree\r\n  1 2\r\n"));
  // Prepare sets up the working copy of the header pattern that the load button fills.
  options->Prepare(0);
  files.OpenAnswers.push_back({{QString::fromStdString(source)}, 1});
  Control<QPushButton>("btnLoadHeaderPattern")->click();
  EXPECT_EQ(files.Requests.back().Title, "Load header pattern");
  EXPECT_EQ(files.Requests.back().Filter, "Heidelberg (*.fh)|*.fh");
  EXPECT_EQ(options->WorkingHeaderPattern(), (std::vector<std::string>{"KeyCode=", "Species=QUSP"}));
  EXPECT_TRUE(Preferences().Header.HeaderPattern.empty());  // only the working copy so far

  files.SaveAnswers.push_back({QString::fromStdString(Path("saved.fh")), 1});
  Control<QPushButton>("btnSaveHeaderPattern")->click();
  // The saved file starts with the HEADER: line, followed by the trimmed entries, each ending in
  // CRLF.
  EXPECT_EQ(read_file_bytes(Path("saved.fh")), std::string("HEADER:\r\nKeyCode=\r\nSpecies=QUSP\r\n"));
  // A path inside a folder that does not exist makes the save fail with a single error message.
  files.SaveAnswers.push_back({QString::fromStdString(Path("no/folder/x.fh")), 1});
  Control<QPushButton>("btnSaveHeaderPattern")->click();
  EXPECT_EQ(dialog.Texts(), (std::vector<std::string>{"Error while saving header pattern to file!"}));

  // With an options file remembered, Ok stores the settings without asking where.
  SetRememberedOptionFile(Path("vesk.opt"));
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Header.HeaderPattern, (std::vector<std::string>{"KeyCode=", "Species=QUSP"}));
  // Saved with the options: the pattern of the next run's new measurements.
  ResetPreferences();
  ASSERT_TRUE(LoadOptions(Path("vesk.opt")));
  EXPECT_EQ(Preferences().Header.HeaderPattern, (std::vector<std::string>{"KeyCode=", "Species=QUSP"}));
}

TEST_F(OptionsFormTest, OrdinateLimitsFollowTheLengthUnitWithoutLoss) {
  // Unit index 0 is the one labelled [1/1000 mm], as checked at the end of this test.
  Preferences().Measure.LengthUnit = 0;
  Preferences().Measure.OrdinateLimitHigh = 800;
  options->Prepare(TfrmVESKOptions::pgMeasure);
  auto* unit = Control<QComboBox>("Measure.LengthUnit");
  auto* high = Control<QSpinBox>("Measure.OrdinateLimitHigh");
  EXPECT_EQ(high->value(), 800);
  unit->setCurrentIndex(3);  // mm: 0.8 rounds to 1
  EXPECT_EQ(high->value(), 1);
  // Switching back gives 800 again, not 1000, so the form keeps the exact value rather than
  // converting the rounded one shown.
  unit->setCurrentIndex(0);
  EXPECT_EQ(high->value(), 800);
  // Index 1 is 1/100 mm: 800 / 10 = 80.
  unit->setCurrentIndex(1);
  EXPECT_EQ(high->value(), 80);
  high->setValue(95);  // typed in 1/100 mm: kept as 950 µm
  unit->setCurrentIndex(0);
  EXPECT_EQ(high->value(), 950);
  bool unitLabelFound = false;
  for (QLabel* l : options->findChildren<QLabel*>()) unitLabelFound |= l->text() == "[1/1000 mm]:";
  EXPECT_TRUE(unitLabelFound);
}

TEST_F(OptionsFormTest, PortListKeepsTheNumberForItemsWithoutOneAndCounterChangesWarn) {
  // The first list entry is the stored port; "Available:" follows as a heading entry.
  Preferences().Measure.COMPort = 4;
  options->Prepare(TfrmVESKOptions::pgMeasure);
  auto* port = Control<QComboBox>("Measure.COMPort");
  ASSERT_GE(port->count(), 2);
  EXPECT_EQ(port->itemText(0), "COM4");
  EXPECT_EQ(port->itemText(1), "Available:");
  // Selecting the heading, which carries no port number, keeps the stored port, as the check after
  // Ok shows.
  port->setCurrentIndex(1);
  auto* counter = Control<QComboBox>("Measure.CounterType");
  // Changing the counter type raises the driver warning and updates the serial-settings label.
  counter->setCurrentIndex(2);
  EXPECT_EQ(dialog.Texts(), (std::vector<std::string>{
                                "To prevent measurement errors use only the driver settings given by the "
                                "manufacturer!\nOtherwise the measurement values will be wrong!"}));
  EXPECT_EQ(options->findChild<QLabel*>("lblCOMSettings")->text().toStdString(), SerialSettingsText(2));
  SetRememberedOptionFile(Path("vesk.opt"));
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Measure.COMPort, 4);
  EXPECT_EQ(Preferences().Measure.CounterType, 2);
  // Ok reports which groups changed; only the counter did here.
  EXPECT_TRUE(options->CounterChanged());
  EXPECT_FALSE(options->TableMovementChanged());
}

TEST_F(OptionsFormTest, MotorGridsBecomeParameterStringsAndBadCellsAreRefused) {
  options->Prepare(TfrmVESKOptions::pgGeneral);
  auto* standard = Control<QTableWidget>("gridStandardMotor");
  // The standard motor grid has 10 rows with row headers numbered from 1.
  ASSERT_EQ(standard->rowCount(), 10);
  EXPECT_EQ(standard->item(3, 0)->text(), "6000");
  EXPECT_EQ(standard->verticalHeaderItem(9)->text(), "10");
  // Emptying row 1 and filling row 5 checks that empty rows are skipped and the rest are joined in
  // row order as quoted pairs.
  standard->setItem(1, 0, nullptr);
  standard->setItem(1, 1, nullptr);
  standard->setItem(5, 0, new QTableWidgetItem("9000"));
  standard->setItem(5, 1, new QTableWidgetItem("99"));
  SetRememberedOptionFile(Path("vesk.opt"));
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Motor.StandardMotorParams, "\"0,20\",\"4000,60\",\"6000,80\",\"9000,99\"");
  ASSERT_EQ(Preferences().Motor.StandardMotorArray.size(), 4u);
  // The second number of a pair becomes Speed: the fourth pair, "9000,99", gives 99.
  EXPECT_EQ(Preferences().Motor.StandardMotorArray[3].Speed, 99);

  // A cell that is not a number: a message, and nothing is stored.
  options->Prepare(TfrmVESKOptions::pgGeneral);
  // The motor is switched on before a non-numeric cell is entered in the alternate grid.
  Control<QCheckBox>("Motor.UseMotor")->setChecked(true);
  Control<QTableWidget>("gridAlternateMotor")->setItem(0, 1, new QTableWidgetItem("12a"));
  dialog.Messages.clear();
  TPreferences before = Preferences();
  EXPECT_FALSE(options->Ok());
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
  EXPECT_NE(dialog.Messages[0].Text.find("\"12a\" is not a valid number"), std::string::npos);
  // The failed Ok switches to the Motor page, where the bad cell is.
  EXPECT_EQ(options->Pages()->currentIndex(), TfrmVESKOptions::pgMotor);
  EXPECT_EQ(OptionsFileLines(Preferences()), OptionsFileLines(before));
}

TEST_F(OptionsFormTest, EnablingFollowsTheRangeAndModeChoices) {
  // An AbscissaRange of true starts with the size field enabled and the limit fields disabled;
  // PrintTitle 2 disables the title field.
  Preferences().Graph.AbscissaRange = true;
  Preferences().GraphList.PrintTitle = 2;
  options->Prepare(TfrmVESKOptions::pgMathGraph);
  EXPECT_TRUE(Control<QSpinBox>("MathGraph.AbscissaSize")->isEnabled());
  EXPECT_FALSE(Control<QSpinBox>("MathGraph.AbscissaLimitLow")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("GraphList.Title")->isEnabled());
  // Button 1 of the radio group that holds the AbscissaRange button is the choice that enables the
  // limits.
  auto* fixed = options->findChild<QRadioButton*>("MathGraph.AbscissaRange")->group()->button(1);
  fixed->setChecked(true);
  EXPECT_FALSE(Control<QSpinBox>("MathGraph.AbscissaSize")->isEnabled());
  EXPECT_TRUE(Control<QSpinBox>("MathGraph.AbscissaLimitLow")->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>("MathGraph.AbscissaAutoShift")->isEnabled());
  Control<QComboBox>("MathGraph.AbscissaCenterTo")->setCurrentIndex(1);
  // AutoShift is enabled only once the center choice is at index 1.
  EXPECT_TRUE(Control<QCheckBox>("MathGraph.AbscissaAutoShift")->isEnabled());
  EXPECT_FALSE(Control<QSpinBox>("Measure.AbscissaLimitLow")->isEnabled());
  // On the Measure page the limits follow their own range list rather than the graph page's radio
  // buttons.
  Control<QComboBox>("Measure.AbscissaRange")->setCurrentIndex(1);
  EXPECT_TRUE(Control<QSpinBox>("Measure.AbscissaLimitLow")->isEnabled());
}

TEST_F(OptionsFormTest, StoreSettingsWithoutARememberedFileAsksWhereToSaveThem) {
  ASSERT_EQ(RememberedOptionFile(), "");
  // The answer "first" becomes first.opt, as the checks below show.
  files.SaveAnswers.push_back({QString::fromStdString(Path("first")), 1});
  bool stored = false;
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TfrmVESKCrossDate*>(modal);
    ASSERT_NE(dlg, nullptr);
    // Mode index 1 is stored as CrossdateMode=1 in the written file.
    dlg->ModeList()->setCurrentIndex(1);
    dlg->StoreButton()->click();
    stored = true;
    // Cancel closes the cross-date dialog so the action's trigger returns.
    dlg->CancelButton()->click();
  });
  form->ActionCrossDate->trigger();
  ASSERT_TRUE(stored);
  ASSERT_FALSE(files.Requests.empty());
  EXPECT_EQ(files.Requests.back().Title, "Save options");
  EXPECT_EQ(RememberedOptionFile(), Path("first.opt"));
  auto text = read_file_bytes(Path("first.opt"));
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("CrossdateMode=1"), std::string::npos);
  // The next start is no first start.
  dialog.Messages.clear();
  // Once an options file is remembered, the start check no longer treats the next start as a first
  // start.
  EXPECT_FALSE(FirstStartCheck());
}

class FirstStartTest : public GuiTest {};

TEST_F(FirstStartTest, OpensTheOptionsOnTheMeasurePageOnceTheMainWindowIsShown) {
  TfrmMainForm main;
  main.show();
  // Nothing before the main window is on the screen.
  EXPECT_TRUE(dialog.Messages.empty());
  EXPECT_FALSE(main.OptionsForm()->isVisible());
  // The warning and the options dialog appear only after SettleFirstStart, not while the main
  // window is being shown.
  SettleFirstStart(&main);
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Warning);
  EXPECT_EQ(dialog.Messages[0].Text, kFirstStartWarning);
  EXPECT_TRUE(main.OptionsForm()->isVisible());
  EXPECT_TRUE(main.OptionsForm()->isModal());
  EXPECT_EQ(main.OptionsForm()->Pages()->currentIndex(), TfrmVESKOptions::pgMeasure);
  EXPECT_EQ(main.OptionsForm()->Pages()->tabText(TfrmVESKOptions::pgMeasure), "Measure");
  // Rejecting closes the modal dialog before the second main window is created.
  main.OptionsForm()->reject();

  // With options saved by this version there is no first start.
  SetRememberedOptionFile(Path("vesk.opt"));
  // A remembered file with the first-run flag cleared suppresses both the warning and the dialog.
  SetFirstRun(false);
  dialog.Messages.clear();
  TfrmMainForm again;
  again.show();
  SettleFirstStart(&again);
  EXPECT_TRUE(dialog.Messages.empty());
  EXPECT_FALSE(again.OptionsForm()->isVisible());
}
