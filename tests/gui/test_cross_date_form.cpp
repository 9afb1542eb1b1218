/*
 * Tests of the cross-date dialog as the main window's cross-date action opens it. A test sets the
 * stored CrossDate record, registers a WhenModal handler that works the dialog once it is shown
 * modally, and only then triggers the action, which returns after the dialog has closed. The
 * checks afterwards look at the record, the option file and the windows the run left open. The
 * fixture fills the first two stacks from one Tucson file and points the remembered option file at
 * a path in the test folder, so storing can be seen on disk.
 */
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "GuiTestSupport.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKCrossDateForm.h"
#include "math/VESKResultForms.h"
#include "widgets/FloatSpinEdit.h"
#include "widgets/VESKProgressForm.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

QStringList items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

class CrossDateFormTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // Two series of the same site as samples and as references; only the first two count.
    for (int i = 0; i < 2; ++i) {
      LoadFile(SharedData("tucson/co021.rwl"), Stack(i), 2);
      for (size_t k = 2; k < Stack(i)->DataSets.size(); ++k) Stack(i)->DataSets[k]->Selected = false;
      // The marks were changed on the data sets directly, so the stack's Refresh hook is called,
      // when one is set.
      RefreshIfAny(Stack(i));
    }
    options = Path("vesk.opt");
    // Nothing in SetUp writes this file; CancelStoresNothing checks that it is still absent
    // afterwards.
    SetRememberedOptionFile(options);
  }
  static void RefreshIfAny(PDataStack s) {
    if (s->Refresh) s->Refresh();
  }
  std::string options;
};

TEST_F(CrossDateFormTest, StoreSettingsWritesRecordAndFileAndKeepsTheDialogOpen) {
  Preferences().CrossDate.ReferenceStack = "Data stack 2";
  Preferences().CrossDate.SampleStack = "Data stack 1";
  bool checked = false;
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TfrmVESKCrossDate*>(modal);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "VESKWin - Cross date");
    EXPECT_EQ(dlg->Pages()->currentIndex(), 0);
    EXPECT_EQ(dlg->SampleStackList()->currentText(), "Data stack 1 - Sample stack");
    EXPECT_EQ(dlg->ReferenceStackList()->currentText(), "Data stack 2 - Reference stack");
    EXPECT_EQ(dlg->ListedBestField()->value(), 5);
    dlg->ModeList()->setCurrentIndex(2);
    EXPECT_FALSE(dlg->ListedBestField()->isEnabled());
    dlg->MinGlkField()->SetValue(65.5);
    // Store writes the record and the option file yet leaves the dialog open; the Cancel that
    // follows keeps what was stored.
    dlg->StoreButton()->click();
    EXPECT_TRUE(dlg->isVisible());
    checked = true;
    dlg->CancelButton()->click();
  });
  form->ActionCrossDate->trigger();
  ASSERT_TRUE(checked);
  EXPECT_EQ(Preferences().CrossDate.CrossDateMode, 2);
  EXPECT_EQ(Preferences().CrossDate.MinGleichlaeufigkeit, 65.5);
  auto text = read_file_bytes(options);
  ASSERT_TRUE(text.has_value());
  // The option file spells the key CrossdateMode, not as the record's field is named.
  EXPECT_NE(text->find("CrossdateMode=2"), std::string::npos);
}

TEST_F(CrossDateFormTest, CancelStoresNothing) {
  // No reference stack stored yet: the second stack is offered; a stored name that is gone
  // leaves the list without a choice.
  Preferences().CrossDate.SampleStack = "Gone";
  WhenModal([](QWidget* modal) {
    auto* dlg = static_cast<TfrmVESKCrossDate*>(modal);
    EXPECT_EQ(dlg->SampleStackList()->currentIndex(), -1);
    EXPECT_EQ(dlg->ReferenceStackList()->currentText(), "Data stack 2 - Reference stack");
    // Mode 1 is chosen and then cancelled, so the record keeps mode 0.
    dlg->ModeList()->setCurrentIndex(1);
    dlg->CancelButton()->click();
  });
  form->ActionCrossDate->trigger();
  EXPECT_EQ(Preferences().CrossDate.CrossDateMode, 0);
  EXPECT_FALSE(file_exists(options));
}

TEST_F(CrossDateFormTest, CrossDateRunsTheJobAndOpensTheReport) {
  Preferences().CrossDate.SampleStack = "Data stack 1";
  Preferences().CrossDate.ReferenceStack = "Data stack 2";
  WhenModal([](QWidget* modal) {
    auto* dlg = static_cast<TfrmVESKCrossDate*>(modal);
    dlg->DatingOutputList()->setCurrentIndex(2);
    dlg->CrossDateButton()->click();
  });
  form->ActionCrossDate->trigger();
  EXPECT_EQ(Preferences().CrossDate.DatingOutput, 2);
  TfrmTextResultForm* report = nullptr;
  for (QMdiSubWindow* sub : form->MdiArea()->subWindowList())
    if (auto* t = qobject_cast<TfrmTextResultForm*>(sub->widget())) report = t;
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Title(), "Cross date result");
  QString text = report->Editor()->toPlainText();
  EXPECT_TRUE(text.contains("*** VESK CROSS-DATING     ***"));
  EXPECT_TRUE(text.contains("-> Results listed for each sample-reference pair."));
  // The progress window was used and closed again.
  EXPECT_FALSE(form->ProgressForm()->isVisible());
}

TEST_F(CrossDateFormTest, OutputColumnButtonsEditTheColumnList) {
  Preferences().CrossDate.OutputColumns = "0,1,2";
  WhenModal([](QWidget* modal) {
    auto* dlg = static_cast<TfrmVESKCrossDate*>(modal);
    QListWidget* selected = dlg->SelectedColumns();
    QListWidget* available = dlg->AvailableColumns();
    EXPECT_EQ(items(selected), QStringList({"Sample-Header", "Reference-Header", "Position left"}));
    EXPECT_EQ(available->count(), 16);
    // Both are added in the order of the available list, not in the order of selecting, so the
    // selected list becomes Sample-Header, Reference-Header, Position left, Position right,
    // Gleichlaeufigkeit.
    available->item(2)->setSelected(true);  // Gleichlaeufigkeit
    available->item(0)->setSelected(true);  // Position right
    dlg->AddColumnButton()->click();
    EXPECT_EQ(items(selected).mid(3), QStringList({"Position right", "Gleichlaeufigkeit"}));
    EXPECT_FALSE(items(available).contains("Gleichlaeufigkeit"));
    // Row 4 is Gleichlaeufigkeit; two moves up bring it to row 2, above Position left and Position
    // right.
    selected->item(4)->setSelected(true);
    dlg->MoveUpButton()->click();
    dlg->MoveUpButton()->click();
    EXPECT_EQ(items(selected)[2], "Gleichlaeufigkeit");
    // The moved row is still selected, so the selection is cleared before only row 0 is marked.
    selected->clearSelection();
    selected->item(0)->setSelected(true);
    dlg->RemoveColumnButton()->click();
    EXPECT_EQ(items(selected).first(), "Reference-Header");
    dlg->StoreButton()->click();
    dlg->CancelButton()->click();
  });
  form->ActionCrossDate->trigger();
  // Reference-Header, Gleichlaeufigkeit, Position left and Position right are column numbers 1, 5,
  // 2 and 3; Sample-Header (0) was removed.
  EXPECT_EQ(Preferences().CrossDate.OutputColumns, "1,5,2,3");
}
