// Small things of daily use: the file a saved series is in, report windows as wide as their
// lines, the main window where it was left, and the stack windows in the chosen language.
#include <QHeaderView>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <filesystem>

#include "GuiTestSupport.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKResultForms.h"
#include "measure/VESKMeasureForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/MultiLanguage.h"
#include "settings/TranslateForm.h"
#include "settings/UserStore.h"
#include "TestSupport.h"

namespace vesk::gui::test {
namespace {

void AddSeries(PDataStack stack, const std::vector<std::string>& keycodes) {
  for (const std::string& key : keycodes) {
    PDataSet ds = NewDataSet(stack, nullptr);
    SetKeyCode(ds, key);
    SetHeaderDataFormat(ds->Header, dstTree);
    ds->DataFormat = dstTree;
    for (int v = 0; v < 5; ++v) ds->Data.push_back(vesk::test::Val(100 + v));
    SetLengthAndDateBegin(ds->Header, 5, 1900);
    ds->Filename = "/elsewhere/" + key + ".fh";
    ds->Changed = true;
  }
  if (stack->Refresh) stack->Refresh();
}

class DailyUseTest : public MainFormTest {};

}  // namespace

// After "Save grouped as" and "Save separate as" the sets that were written are in the new file:
// the grid shows it and Save back goes there. Sets not written keep their file and their mark.
TEST_F(DailyUseTest, SavedSetsTakeTheFileTheyWereSavedTo) {
  AddSeries(Stack(0), {"A", "B", "C"});
  Stack(0)->DataSets[2]->Selected = false;
  files.SaveAnswers.push_back({QString::fromStdString(Path("grouped")), 1});
  Window(0)->ActionSaveAsGroupedFile->trigger();
  for (int i : {0, 1}) {
    EXPECT_EQ(Stack(0)->DataSets[static_cast<size_t>(i)]->Filename, Path("grouped.fh"));
    EXPECT_FALSE(Stack(0)->DataSets[static_cast<size_t>(i)]->Changed);
  }
  EXPECT_EQ(Window(0)->Grid()->item(0, 15)->text(), "grouped.fh");
  EXPECT_EQ(Stack(0)->DataSets[2]->Filename, "/elsewhere/C.fh");
  EXPECT_TRUE(Stack(0)->DataSets[2]->Changed);

  // Refused overwriting: nothing written, nothing renamed, the marks stay.
  Stack(0)->DataSets[0]->Changed = true;
  dialog.Answers = {TDialogAnswer::No};
  files.SaveAnswers.push_back({QString::fromStdString(Path("grouped.fh")), 1});
  Window(0)->ActionSaveAsGroupedFile->trigger();
  EXPECT_TRUE(Stack(0)->DataSets[0]->Changed);
  EXPECT_FALSE(Stack(0)->DataSets[1]->Changed);

  ASSERT_TRUE(std::filesystem::create_directory(Path("one-by-one")));
  files.SaveAnswers.push_back({QString::fromStdString(Path("one-by-one/DataStack")), 1});
  Window(0)->ActionSaveAsSeparateFiles->trigger();
  EXPECT_EQ(Stack(0)->DataSets[0]->Filename, Path("one-by-one/A.fh"));
  EXPECT_EQ(Stack(0)->DataSets[1]->Filename, Path("one-by-one/B.fh"));
  EXPECT_TRUE(file_exists(Path("one-by-one/A.fh")));
}

TEST_F(DailyUseTest, ReportWindowOpensAsWideAsItsLongestLine) {
  TTextResult result;
  result.Caption = "Report";
  TfrmTextResultForm probe(result);
  const QFontMetrics metrics(probe.Editor()->font());
  const int screenWidth = probe.screen()->availableGeometry().width();
  // The longest line that still fits on the screen with the window's frame around it.
  const int fitting = (screenWidth - 120) / metrics.horizontalAdvance('x');
  ASSERT_GT(fitting, 60);
  result.Lines = {"short", std::string(static_cast<size_t>(fitting), 'x'), "end"};
  TfrmTextResultForm* alone = ShowTextResult(nullptr, result);
  EXPECT_GT(alone->width(), metrics.horizontalAdvance(QString(fitting, 'x')));
  EXPECT_EQ(alone->Editor()->horizontalScrollBar()->maximum(), 0);  // no scrolling sideways
  delete alone;
  // In the frame: as wide as the frame allows.
  TfrmTextResultForm* framed = ShowTextResult(this->form.get(), result);
  EXPECT_EQ(framed->parentWidget()->width(),
            std::min(framed->FittingWidth(), this->form->findChild<QMdiArea*>()->viewport()->width()));
  // A line far longer than any screen: as wide as the screen at the most.
  result.Lines = {std::string(5000, 'y')};
  TfrmTextResultForm wide(result);
  EXPECT_EQ(wide.FittingWidth(), screenWidth);
  EXPECT_EQ(TfrmTextResultForm(TTextResult{"Short", "a", "", {}, ""}).FittingWidth(), 700);
}

TEST_F(DailyUseTest, MainWindowComesBackWhereItWasLeft) {
  form->RememberGeometry();
  form->resize(700, 500);
  form->move(40, 30);
  const QRect left = form->geometry();
  dialog.DefaultAnswer = TDialogAnswer::Yes;
  form->close();
  EXPECT_FALSE(ReadUserSetting("MainWindowGeometry").empty());

  TfrmMainForm again;
  again.RememberGeometry();
  EXPECT_EQ(again.size(), left.size());
  // Pictures of the command line start at the first size: without the call nothing is restored.
  TfrmMainForm picture;
  EXPECT_NE(picture.size(), left.size());
}

// Ctrl+M is "New measurement" wherever it is pressed: no window gives the key another meaning.
TEST_F(DailyUseTest, CtrlMIsNewMeasurementInEveryWindow) {
  TfrmVESKMeasure* measure = MeasureForm(form.get());
  const QKeySequence ctrlM("Ctrl+M");
  for (QWidget* w : std::initializer_list<QWidget*>{form.get(), Window(0), Window(1), measure})
    for (QAction* a : w->findChildren<QAction*>())
      if (a->shortcuts().contains(ctrlM)) {
        EXPECT_EQ(a->objectName(), "ActionNewMeasurement") << w->metaObject()->className();
      }
  EXPECT_TRUE(Window(0)->ActionNewMeasurement->shortcuts().contains(ctrlM));
  EXPECT_TRUE(measure->ActionNewMeasurement->shortcuts().contains(ctrlM));
  delete measure;
}

// German chosen: the stack windows' grid headings, captions and status bar are German too.
TEST_F(GuiTest, StackWindowsSpeakTheChosenLanguage) {
  InstallLanguageResources();
  SetLanguageSource("LNG_VSK");
  int german = -1;
  for (size_t i = 0; i < LanguageList().size(); ++i)
    if (LanguageList()[i].DisplayName == "Deutsch") german = static_cast<int>(i);
  ASSERT_GE(german, 0);
  Preferences().General.Language = german;
  TfrmMainForm main;
  main.show();
  SettleFirstStart(&main);
  if (main.OptionsForm()->isVisible()) main.OptionsForm()->reject();
  PDataStack samples = main.DataStackList.at(0);
  AddSeries(samples, {"EICHE1", "EICHE2"});
  TfrmDataStackForm* window = main.FormOf(samples);
  EXPECT_EQ(window->Heading(1), "Kennung");
  EXPECT_EQ(window->Heading(16), "Dateipfad");
  EXPECT_EQ(window->windowTitle(), "Data stack 1 - Probenstapel");
  EXPECT_EQ(main.FormOf(main.DataStackList.at(1))->windowTitle(), "Data stack 2 - Referenzstapel");
  window->SetCurrentRow(1);
  EXPECT_EQ(window->StatusText(), "Datensatz: 2/2  Kennung:EICHE2  Datei:/elsewhere/EICHE2.fh");
  // Sorting marks stay on the translated heading.
  emit window->Grid()->horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(window->Heading(1), "Kennung >");

  // Result stacks of the trend operation say which they are.
  TOperationResult result;
  result.DataStack1 = std::make_unique<TDataStack>();
  result.DataStack1->KindName = "Trend stack";
  TDataStack* trend = result.DataStack1.get();
  main.ProcessOperationResult(result);
  EXPECT_EQ(main.FormOf(trend)->windowTitle(), "Data stack 4 - Trendstapel");
  dialog.DefaultAnswer = TDialogAnswer::Yes;
  SelectLanguage(-1);
}

}  // namespace vesk::gui::test
