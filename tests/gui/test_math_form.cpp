// The operation browser: its tree and panels follow the catalogue, its runs land as new stacks
// and result windows, it remembers its choices, and every operation run from it gives what
// `vesk math` gives for the same files and parameters.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <regex>

#include "../core/TestSupport.h"
#include "GuiTestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "graphs/VESKMathGraph.h"
#include "math/VESKChronoForm.h"
#include "math/VESKCofechaMath.h"
#include "math/VESKMathForm.h"
#include "math/VESKResultForms.h"
#include "widgets/DesktopViews.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

std::string Fixture(const std::string& name) { return vesk::test::TestData("math/" + name); }

// Parameter edits live for the whole run; each test starts from the catalogue's defaults.
class TCatalogueSnapshot {
 public:
  TCatalogueSnapshot() {
    for (int32_t i = 0; i < MathFunctionCount; ++i)
      if (PVESKMathFunctionParams p = GetMathFunction(i).Params) blocks_.push_back({p, *p});
  }
  ~TCatalogueSnapshot() {
    for (auto& [p, copy] : blocks_) *p = copy;
  }

 private:
  std::vector<std::pair<PVESKMathFunctionParams, TVESKMathFunctionParams>> blocks_;
};

std::string HeidelbergText(PDataStack stack) {
  TStringTextWriter out;
  WriteGrouped(out, out, stack, false, 1, "-");
  return out.Text();
}

template <class W>
std::vector<W*> Windows(TfrmMainForm& form) {
  std::vector<W*> out;
  for (QMdiSubWindow* sub : form.MdiArea()->subWindowList())
    if (auto* w = qobject_cast<W*>(sub->widget())) out.push_back(w);
  return out;
}

}  // namespace

class MathBrowserTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    TfrmVESKMath::ResetLastMathIDs();
    Load(0, {Fixture("a1900.fh"), Fixture("long.fh")});
    Load(1, {Fixture("long.fh"), Fixture("b1905.fh")});
    dialog.Messages.clear();
  }
  void TearDown() override {
    TfrmVESKMath::ResetLastMathIDs();
    MainFormTest::TearDown();
  }
  void Load(int stack, const std::vector<std::string>& files) {
    for (const auto& f : files) LoadFile(f, Stack(stack), 1);
    for (PDataSet ds : Stack(stack)->DataSets) ds->Selected = true;
    form->RefreshDataStacks();
  }
  // Opens the browser through its menu action and lets `drive` work the dialog.
  void Browse(QAction* action, std::function<void(TfrmVESKMath*)> drive) {
    bool seen = false;
    WhenModal([&](QWidget* modal) {
      auto* browser = qobject_cast<TfrmVESKMath*>(modal);
      ASSERT_NE(browser, nullptr);
      seen = true;
      drive(browser);
      if (browser->isVisible()) browser->CancelButton()->click();
    });
    action->trigger();
    EXPECT_TRUE(seen);
  }
  std::vector<std::string> StackNames() const {
    std::vector<std::string> out;
    for (PDataStack s : form->DataStackList) out.push_back(s->Name);
    return out;
  }

  TCatalogueSnapshot snapshot;
};

TEST_F(MathBrowserTest, TreeHoldsTheCategoriesOfItsModeAndACategoryRunsNothing) {
  for (int formID : {1, 2}) {
    std::vector<std::string> categories;
    int entries = 0;
    for (int32_t i = 0; i < MathFunctionCount; ++i) {
      auto e = GetMathFunction(i);
      if (e.FormID != formID || !IsMathFunctionOffered(e)) continue;
      ++entries;
      if (std::find(categories.begin(), categories.end(), e.Category) == categories.end())
        categories.push_back(e.Category);
    }
    Browse(formID == 1 ? form->ActionMath : form->ActionData, [&](TfrmVESKMath* b) {
      EXPECT_EQ(b->windowTitle(), formID == 1 ? "VESKWin - Math operations" : "VESKWin - Data operations");
      QTreeWidget* tree = b->Tree();
      ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(categories.size()));
      int shown = 0;
      for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        EXPECT_EQ(S(tree->topLevelItem(c)->text(0)), categories[static_cast<size_t>(c)]);
        EXPECT_TRUE(tree->topLevelItem(c)->isExpanded());
        shown += tree->topLevelItem(c)->childCount();
      }
      EXPECT_EQ(shown, entries);
      // Nothing confirmed yet: the top node, which runs nothing.
      EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
      EXPECT_EQ(b->CurrentMathID(), -1);
      b->OkButton()->click();
      EXPECT_FALSE(b->isVisible());
    });
  }
  EXPECT_EQ(form->DataStackList.size(), 3u);
  EXPECT_EQ(TfrmVESKMath::LastMathID(1), -1);
}

TEST_F(MathBrowserTest, PanelsFollowTheEntry) {
  struct Case {
    int32_t id;
    std::vector<const char*> groups;  // titles of the shown stack groups, in box order
    bool params;
  };
  const Case cases[] = {
      {0, {"Source stack", "Destination stack"}, false},
      {100, {"Source stack 1", "Source stack 2", "Destination stack"}, false},
      {702, {"Sample stack", "Reference stack"}, true},
      {705, {"Sample stack", "Reference stack", "Destination Stack"}, true},
      {800, {"Source stack", "Destination trend stack", "Destination residual stack"}, true},
      {1104, {"Earlywood stack", "Latewood stack", "Destination stack"}, false},
      {650, {"Source stack"}, true},
  };
  TfrmVESKMath* b = form->MathForm();
  b->Prepare(1, form->DataStackList, "Data stack 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto entry = FindMathFunction(c.id);
    b->Prepare(entry.FormID, form->DataStackList, "Data stack 2");
    ASSERT_TRUE(b->SelectOperation(c.id));
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i)
      if (!b->StackGroup(i)->isHidden()) shown.push_back(S(b->StackGroup(i)->title()));
    EXPECT_EQ(shown, std::vector<std::string>(c.groups.begin(), c.groups.end()));
    EXPECT_EQ(!b->ParamGroup()->isHidden(), c.params);
    EXPECT_EQ(S(b->InfoLine()->text()), entry.Info);
  }
  // Source 1 is the active stack; the key lists show the selected sets of each box.
  EXPECT_EQ(b->StackList(0)->currentText(), "Data stack 2 - Reference stack");
  EXPECT_EQ(b->KeyList(0)->count(), 3);
  EXPECT_EQ(b->KeyList(0)->item(2)->text(), "B");
  Stack(0)->DataSets[0]->Selected = false;
  b->StackList(0)->setCurrentIndex(0);
  EXPECT_EQ(b->KeyList(0)->count(), 2);
  EXPECT_EQ(b->KeyList(0)->item(0)->text(), "LONG1");
  EXPECT_EQ(b->StackList(2)->currentText(), "New data stack");
  EXPECT_EQ(b->KeyList(2)->count(), 0);
}

// Each run picks its operation in the tree, confirms and lands where the main window puts
// results: new stacks appended as the next free Data stack N, reports in result windows.
TEST_F(MathBrowserTest, RunsLandAsNewStacksAndResultWindows) {
  struct Case {
    int formID;
    int32_t id;
    size_t stacks;
    size_t texts, tables;
  };
  const Case cases[] = {
      {2, 1000, 1, 0, 0},  // unit conversion
      {1, 800, 2, 0, 0},   // trend and residual
      {1, 901, 1, 0, 0},   // mean curve of two stacks
      {1, 650, 0, 1, 0},   // statistics report
      {1, 702, 0, 0, 0},   // segment check: its results in the math graph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t stacksBefore = form->DataStackList.size();
    const size_t textsBefore = Windows<TfrmTextResultForm>(*form).size();
    const size_t tablesBefore = Windows<TfrmTableResultForm>(*form).size();
    // Source 1 and 2 as the user picks them; the active window may be a result window.
    Browse(c.formID == 1 ? form->ActionMath : form->ActionData, [&](TfrmVESKMath* b) {
      QTreeWidgetItem* node = nullptr;
      for (QTreeWidgetItemIterator it(b->Tree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == c.id) node = *it;
      ASSERT_NE(node, nullptr);
      b->Tree()->setCurrentItem(node);
      b->StackList(0)->setCurrentIndex(0);
      b->StackList(1)->setCurrentIndex(1);
      b->OkButton()->click();
    });
    ASSERT_EQ(form->DataStackList.size(), stacksBefore + c.stacks);
    for (size_t i = stacksBefore; i < form->DataStackList.size(); ++i) {
      EXPECT_EQ(form->DataStackList[i]->Name, "Data stack " + std::to_string(i + 1));
      EXPECT_NE(form->FormOf(form->DataStackList[i]), nullptr);
      EXPECT_FALSE(form->DataStackList[i]->DataSets.empty());
    }
    EXPECT_EQ(Windows<TfrmTextResultForm>(*form).size(), textsBefore + c.texts);
    EXPECT_EQ(Windows<TfrmTableResultForm>(*form).size(), tablesBefore + c.tables);
    EXPECT_EQ(TfrmVESKMath::LastMathID(c.formID), c.id);
  }
  // The conversion multiplied the hundredths of Data stack 1 into thousandths; A, already in
  // thousandths, was left out after the question was answered No.
  PDataStack converted = form->DataStackList[3];
  ASSERT_EQ(converted->DataSets.size(), 2u);
  EXPECT_EQ(converted->DataSets[0]->Data[0].Value, Stack(0)->DataSets[1]->Data[0].Value * 10);
}

TEST_F(MathBrowserTest, ChoicesAreStoredAndPreselectedNextTime) {
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(105));  // Add constant
    TFloatSpinEdit* constant = b->ParamField(1);
    EXPECT_EQ(S(b->ParamLabel(1)->text()), "Constant:");
    EXPECT_EQ(constant->LineEdit()->text(), "0");
    // Unbounded, stepped by 1 with the arrows and the Up and Down keys.
    constant->stepBy(-3);
    EXPECT_EQ(constant->Value(), -3);
    constant->LineEdit()->setText("7.5");
    b->StackList(0)->setCurrentIndex(1);  // Data stack 2
    b->StackList(2)->setCurrentIndex(3);  // into Data stack 3
    b->OkButton()->click();
  });
  EXPECT_EQ(form->DataStackList.size(), 3u);
  ASSERT_EQ(Stack(2)->DataSets.size(), 3u);
  EXPECT_EQ(Stack(2)->DataSets[2]->Data[0].Value, 108);  // B: 100 + Round(7.5)
  EXPECT_EQ(FindMathFunction(105).Params->Param1.Value, 7.5);
  EXPECT_EQ(Preferences().Math.DestinationStack1, "Data stack 3");

  // A data operation in between keeps its own last operation.
  Browse(form->ActionData, [](TfrmVESKMath* b) { EXPECT_EQ(b->CurrentMathID(), -1); });
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    EXPECT_EQ(b->CurrentMathID(), 105);
    EXPECT_EQ(b->ParamField(1)->LineEdit()->text(), "7.5");
    EXPECT_EQ(b->StackList(2)->currentText(), "Data stack 3 - Working stack");
    // Source 1 is the active window's stack, not the one remembered.
    EXPECT_EQ(b->StackList(0)->currentText(), "Data stack 1 - Sample stack");
    b->StackList(1)->setCurrentIndex(0);  // a second source that is the first stack
    b->StackList(2)->setCurrentIndex(0);  // "New data stack"
    b->OkButton()->click();
  });
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    EXPECT_EQ(b->StackList(1)->currentText(), "Data stack 1 - Sample stack");
    EXPECT_EQ(b->StackList(2)->currentText(), "New data stack");
  });
}

TEST_F(MathBrowserTest, AnEntryThatIsNoNumberIsRefusedAndNothingRuns) {
  Browse(form->ActionMath, [&](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(107));  // Multiply with constant
    TFloatSpinEdit* field = b->ParamField(1);
    field->setFocus();
    field->LineEdit()->setText("-");
    b->OkButton()->setFocus();  // leaving the field keeps what was typed
    EXPECT_EQ(field->LineEdit()->text(), "-");
    b->OkButton()->click();
    EXPECT_TRUE(b->isVisible());
    ASSERT_EQ(dialog.Messages.size(), 1u);
    EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Error);
    EXPECT_EQ(dialog.Messages[0].Text, "Constant: \"-\" is not a number.\nPlease enter a number.");
    // Enter in the field refuses the same way.
    Key(field, Qt::Key_Return);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(dialog.Messages.size(), 2u);
  });
  EXPECT_EQ(form->DataStackList.size(), 3u);
  EXPECT_EQ(TfrmVESKMath::LastMathID(1), -1);
  EXPECT_EQ(FindMathFunction(107).Params->Param1.PreValue, 1);
}

TEST_F(MathBrowserTest, MovingOutOfALockedStackIsRefused) {
  Stack(0)->Locked = 1;
  Browse(form->ActionData, [](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(1200));  // Move only
    b->StackList(0)->setCurrentIndex(0);
    b->StackList(2)->setCurrentIndex(3);
    b->OkButton()->click();
  });
  Stack(0)->Locked = 0;
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Data stack 1 is in use.\nMoving datasets from the data stack is not possible.");
  EXPECT_EQ(Stack(0)->DataSets.size(), 3u);
  EXPECT_TRUE(Stack(2)->DataSets.empty());
}

TEST_F(MathBrowserTest, AnOperationWithoutResultSaysSo) {
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(0));  // Reverse
    b->StackList(0)->setCurrentIndex(0);
    b->OkButton()->click();
  });
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Kind, TDialogKind::Information);
  EXPECT_EQ(dialog.Messages[0].Text, "\"Reverse\" produced no result.");
  EXPECT_EQ(form->DataStackList.size(), 3u);
}

TEST_F(MathBrowserTest, SegmentCheckOpensTheCheckDisplay) {
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(702));
    b->StackList(0)->setCurrentIndex(0);
    b->StackList(1)->setCurrentIndex(1);
    b->ParamField(4)->LineEdit()->setText("10");  // minimum overlap
    b->ListField(1)->setCurrentIndex(1);          // the sample stays in the reference
    b->OkButton()->click();
  });
  auto graphs = Windows<TfrmMathGraph>(*form);
  ASSERT_EQ(graphs.size(), 1u);
  EXPECT_GT(graphs[0]->ResultList()->count(), 0);
  EXPECT_TRUE(Windows<TfrmTableResultForm>(*form).empty());
}

// Without a math graph installed, the segment list opens in a table window.
TEST_F(MathBrowserTest, SegmentListTableWithoutTheMathGraph) {
  SetCheckResultsViewer(nullptr);
  InstallSegmentCheckViewer(form.get());
  Browse(form->ActionMath, [](TfrmVESKMath* b) {
    ASSERT_TRUE(b->SelectOperation(702));
    b->StackList(0)->setCurrentIndex(0);
    b->StackList(1)->setCurrentIndex(1);
    b->ParamField(4)->LineEdit()->setText("10");  // minimum overlap
    b->ListField(1)->setCurrentIndex(1);          // the sample stays in the reference
    b->OkButton()->click();
  });
  auto tables = Windows<TfrmTableResultForm>(*form);
  ASSERT_EQ(tables.size(), 1u);
  QStringList lines = tables[0]->TextArea()->toPlainText().split('\n');
  ASSERT_GT(lines.size(), 1);
  EXPECT_EQ(S(lines[0]), FormatSegmentHeader());
  // LONG1 against itself: no shift, full correlation, in every segment.
  EXPECT_TRUE(lines.filter(QRegularExpression("^LONG1 +LONG1 .* 0 .* 100 ")).size() > 0) << S(lines.join("\n"));
  EXPECT_EQ(tables[0]->Grid()->item(0, 3)->text(), "Shift");
}

// Every catalogue entry: the browser shows its parameters with the catalogue's defaults and
// choices, and running it from the browser gives what `vesk math` gives for the same files.
class MathBrowserCatalogue : public MathBrowserTest, public ::testing::WithParamInterface<int32_t> {};

namespace {

// Reports carry the time they were made.
std::string WithoutClock(std::string text) {
  static const std::regex clock(R"(DATE: +[0-9.]+ +TIME: +[0-9.]+)");
  return std::regex_replace(replace_all(text, "\r\n", "\n"), clock, "DATE/TIME");
}

std::string TableLines(const TTableResult& t) {
  std::string out;
  size_t rows = t.RowHeader.size();
  for (const auto& col : t.TableData) rows = std::max(rows, col.size());
  for (size_t r = 0; r < rows; ++r) {
    std::vector<std::string> cells = {r < t.RowHeader.size() ? t.RowHeader[r] : ""};
    for (const auto& col : t.TableData) cells.push_back(r < col.size() ? TableCellText(col[r]) : "");
    out += join(cells, "\t") + "\n";
  }
  for (const auto& line : t.Lines) out += line + "\n";
  return out;
}

}  // namespace

TEST_P(MathBrowserCatalogue, ShowsDefaultsAndMatchesTheCommandLine) {
  const TVESKMathFunctionData entry = GetMathFunction(GetParam());
  if (!IsMathFunctionOffered(entry)) GTEST_SKIP() << entry.Name << " is not offered";
  const int32_t id = entry.MathID;
  SCOPED_TRACE(std::to_string(id) + " " + entry.Name);

  TOperationResult result;
  WhenModal([&](QWidget* modal) {
    auto* b = static_cast<TfrmVESKMath*>(modal);
    ASSERT_TRUE(b->SelectOperation(id));
    const TVESKMathFunctionParams* p = entry.Params;
    EXPECT_EQ(!b->ParamGroup()->isHidden(), p && p->Paramtype != 0);
    for (int k = 1; k <= 10 && p; ++k) {
      const auto* list = (k <= 3 || k == 10) ? p->ListParam(k) : nullptr;
      const bool isList = list && p->Has(k == 10 ? mpsList10 : static_cast<TVESKMathParamSlot>(mpsList1 + k - 1));
      const bool isNumber = !isList && p->Has(static_cast<TVESKMathParamSlot>(mpsParam1 + k - 1));
      EXPECT_EQ(!b->ParamLabel(k)->isHidden(), isList || isNumber) << k;
      EXPECT_EQ(!b->ParamField(k)->isHidden(), isNumber) << k;
      if (isNumber) {
        EXPECT_EQ(S(b->ParamLabel(k)->text()), p->Param(k)->Caption);
        EXPECT_EQ(b->ParamField(k)->Value(), p->Param(k)->PreValue);
      }
      if (isList) {
        EXPECT_EQ(S(b->ParamLabel(k)->text()), list->Caption);
        QStringList items;
        for (int i = 0; i < b->ListField(k)->count(); ++i) items << b->ListField(k)->itemText(i);
        EXPECT_EQ(S(items.join("|")), join(SplitListChoices(list->List), "|"));
        EXPECT_EQ(b->ListField(k)->currentIndex(), list->PreIndex);
      }
    }
    // Every choice can be read in full: the lists are as wide as their longest choice.
    QApplication::sendPostedEvents();
    for (int k : {1, 2, 3, 10})
      if (QComboBox* choices = b->ListField(k); choices && !choices->isHidden()) {
        EXPECT_GE(choices->width(), choices->sizeHint().width()) << k;
      }
    b->OkButton()->click();
  });
  ASSERT_TRUE(form->MathForm()->Execute(entry.FormID, form->DataStackList, "Data stack 1", result));

  std::vector<std::string> args = {"math", std::to_string(id), "-1", Fixture("a1900.fh"), Fixture("long.fh")};
  if (entry.Sources >= 2) args.insert(args.end(), {"-2", Fixture("long.fh"), Fixture("b1905.fh")});
  vesk::test::TTempDir dir;
  args.insert(args.end(), {"-o", dir.File("out.fh")});
  vesk::test::TRunResult cli = vesk::test::RunVesk(args);
  ASSERT_NE(cli.ExitCode, 2) << cli.Err;

  const std::pair<TDataStack*, std::string> stacks[] = {{result.DataStack1.get(), dir.File("out.fh")},
                                                         {result.DataStack2.get(), dir.File("out_2.fh")}};
  for (const auto& [stack, file] : stacks) {
    const bool written = vesk::file_exists(file);
    EXPECT_EQ(written, stack && !stack->DataSets.empty()) << file;
    if (written && stack) {
      EXPECT_EQ(HeidelbergText(stack), cp1252_to_utf8(vesk::test::ReadBytes(file)));
    }
  }
  const std::string out = WithoutClock(cli.Out);
  for (const auto* text : {result.Text1.get(), result.Text2.get(), result.Text3.get()})
    if (text) {
      std::string shown = text->Text;
      for (const auto& line : text->Lines) shown += line + "\n";
      EXPECT_NE(out.find(WithoutClock(shown)), std::string::npos) << shown << "\n--- vesk:\n" << cli.Out;
    }
  for (const auto* table : {result.Table1.get(), result.Table2.get(), result.Table3.get()})
    if (table) {
      EXPECT_NE(out.find(TableLines(*table)), std::string::npos) << TableLines(*table);
    }
  // The segment check's list in its window is the list `vesk math` prints.
  for (auto* table : Windows<TfrmTableResultForm>(*form))
    for (const QString& line : table->TextArea()->toPlainText().split('\n'))
      EXPECT_NE(out.find(S(line)), std::string::npos) << S(line);
  // The same messages, each told to the user. The main window's first-start warning comes when
  // the window system has shown it, which may fall into the run of a slow operation.
  for (const auto& m : dialog.Messages)
    if (!iends_with(m.Text, "produced no result.") &&  // `vesk math` says that in its own words
        m.Text != kFirstStartWarning) {
      EXPECT_NE(cli.Err.find(m.Text), std::string::npos) << m.Text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, MathBrowserCatalogue, ::testing::Range(0, MathFunctionCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           auto e = GetMathFunction(info.param);
                           return IsMathFunctionOffered(e) ? "Id" + std::to_string(e.MathID)
                                                           : "Pos" + std::to_string(info.param) + "_NotOffered";
                         });

TEST_F(MathBrowserTest, DesktopCommandLineViewsShowTheDialogsOnDataStack1) {
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
  const TViewOpener* operations = FindDesktopView("operations");
  ASSERT_NE(operations, nullptr);
  TOpenedView view = (*operations)(*form, TDesktopRequest{});
  ASSERT_EQ(view.window, form->MathForm());
  EXPECT_TRUE(view.isDialog);
  EXPECT_TRUE(view.window->isVisible());
  EXPECT_EQ(view.window->windowTitle(), "VESKWin - Math operations");
  EXPECT_EQ(form->MathForm()->StackList(0)->currentText(), "Data stack 1 - Sample stack");
  EXPECT_EQ(form->MathForm()->KeyList(0)->count(), 3);  // every set of Data stack 1
  view.window->hide();

  const TViewOpener* chrono = FindDesktopView("chrono");
  ASSERT_NE(chrono, nullptr);
  view = (*chrono)(*form, TDesktopRequest{});
  ASSERT_EQ(view.window, static_cast<QWidget*>(form->ChronoForm()));
  EXPECT_TRUE(view.isDialog);
  EXPECT_EQ(form->ChronoForm()->Mode(), chrmdAll);
  EXPECT_EQ(form->ChronoForm()->HeaderList()->count(), 3);
  view.window->hide();
}
