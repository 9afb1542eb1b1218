// The chronology dialog: its three modes, its stored settings, and chronologies equal to
// those of `vesk chrono` with the same settings.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "../core/TestSupport.h"
#include "GuiTestSupport.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "formats/VESKFileFormats.h"
#include "math/VESKChronoForm.h"
#include "model/VESKHeaderForm.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

std::string Fixture(const std::string& name) { return vesk::test::TestData("math/" + name); }

QStringList Items(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

std::string HeidelbergText(PDataStack stack) {
  TStringTextWriter out;
  WriteGrouped(out, out, stack, false, 1, "-");
  return out.Text();
}

}  // namespace

class ChronoDialogTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Load(0, {Fixture("a1900.fh"), Fixture("long.fh")});
    dialog.Messages.clear();
  }
  void Load(int stack, const std::vector<std::string>& files) {
    for (const auto& f : files) LoadFile(f, Stack(stack), 1);
    for (PDataSet ds : Stack(stack)->DataSets) ds->Selected = true;
    form->RefreshDataStacks();
  }
  // Opens the dialog through `action`; `drive` works it. The header editor that a new
  // chronology opens is cancelled, so that the chronology keeps the header it was built with.
  void Build(QAction* action, std::function<void(TfrmVESKChrono*)> drive) {
    bool seen = false;
    WhenModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TfrmVESKChrono*>(modal);
      ASSERT_NE(dlg, nullptr);
      seen = true;
      drive(dlg);
      if (dlg->isVisible()) dlg->CancelButton()->click();
    });
    // The header editor that each new chronology opens is cancelled when it comes up.
    QTimer headers;
    QObject::connect(&headers, &QTimer::timeout, [this] {
      if (auto* header = qobject_cast<TfrmVESKHeader*>(QApplication::activeModalWidget())) {
        ++headersEdited;
        header->reject();
      }
    });
    headers.start(5);
    action->trigger();
    EXPECT_TRUE(seen);
  }
  int headersEdited = 0;
};

TEST_F(ChronoDialogTest, ModesOfferTheirSourcesAndDestinations) {
  TfrmVESKChrono* dlg = form->ChronoForm();
  const QStringList stacks = {"Data stack 1 - Sample stack", "Data stack 2 - Reference stack",
                              "Data stack 3 - Working stack"};
  dlg->Prepare(form->DataStackList, chrmdAll);
  EXPECT_EQ(dlg->windowTitle(), "VESKWin - Build chrono");
  EXPECT_EQ(Items(dlg->SampleStackList()), stacks);
  EXPECT_EQ(Items(dlg->ChronoStackList()), QStringList{"No stack"} + stacks);
  EXPECT_EQ(Items(dlg->DestinationStackList()), QStringList({"Chrono stack", "New data stack"}) + stacks);
  // A new chronology from samples: its header comes from a chosen sample.
  EXPECT_EQ(Items(dlg->HeaderList()), QStringList({"A", "LONG1", "LONG2"}));
  EXPECT_EQ(dlg->HeaderList()->currentIndex(), 0);
  EXPECT_TRUE(dlg->HeaderList()->isEnabled());
  EXPECT_TRUE(dlg->OutputFileField()->isEnabled());
  EXPECT_EQ(dlg->OutputFileField()->text(), "Chrono.fh");
  EXPECT_EQ(dlg->SignatureList()->currentText(), "Zero slope (Standard)");
  EXPECT_EQ(dlg->OverlapList()->currentText(), "Extended overlap");
  // Implementing into a chronology in place: no header choice, no file name.
  dlg->ChronoStackList()->setCurrentIndex(2);
  EXPECT_FALSE(dlg->HeaderList()->isEnabled());
  EXPECT_FALSE(dlg->OutputFileField()->isEnabled());
  dlg->DestinationStackList()->setCurrentIndex(1);
  EXPECT_TRUE(dlg->OutputFileField()->isEnabled());

  dlg->Prepare(form->DataStackList, chrmdSamples);
  EXPECT_TRUE(dlg->ChronoStackList()->isHidden());
  EXPECT_EQ(Items(dlg->DestinationStackList()), QStringList{"New data stack"} + stacks);

  dlg->Prepare(form->DataStackList, chrmdChrono);
  EXPECT_EQ(Items(dlg->ChronoStackList()), stacks);
  EXPECT_TRUE(dlg->DestinationGroup()->isHidden());
}

TEST_F(ChronoDialogTest, SettingsAreStoredAndShownNextTime) {
  Build(form->ActionChrono, [](TfrmVESKChrono* dlg) {
    dlg->SampleStackList()->setCurrentIndex(0);
    dlg->ChronoStackList()->setCurrentIndex(3);     // Data stack 3
    dlg->DestinationStackList()->setCurrentIndex(1);  // New data stack
    dlg->SignatureList()->setCurrentIndex(2);
    dlg->OverlapList()->setCurrentIndex(1);
    dlg->HalfToHalfBox()->setChecked(true);
    dlg->OutputFileField()->setText("Oak.fh");
    dlg->StoreButton()->click();
    EXPECT_TRUE(dlg->isVisible());
  });
  const auto& o = Preferences().Chrono;
  EXPECT_EQ(o.ChronoSampleStack, "Data stack 1");
  EXPECT_EQ(o.ChronoChronoStack, "Data stack 3");
  EXPECT_EQ(o.ChronoDestinationStack, "New data stack");
  EXPECT_EQ(o.ChronoSignatureMode, 2);
  EXPECT_EQ(o.ChronoOverlapMode, 1);
  EXPECT_TRUE(o.ChronoHalfToHalf);
  EXPECT_EQ(o.ChronoOutputFilename, "Oak.fh");
  Build(form->ActionChrono, [](TfrmVESKChrono* dlg) {
    EXPECT_EQ(dlg->ChronoStackList()->currentText(), "Data stack 3 - Working stack");
    EXPECT_EQ(dlg->DestinationStackList()->currentText(), "New data stack");
    EXPECT_EQ(dlg->SignatureList()->currentText(), "Decreasing slope");
    EXPECT_TRUE(dlg->HalfToHalfBox()->isChecked());
    // Data stack 3 has no selected chronology: the job says so and builds nothing.
    dlg->BuildButton()->click();
  });
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Data stack 3 contains no selected data sets.");
  EXPECT_EQ(form->DataStackList.size(), 3u);

  // Without selected samples nothing is built, and the user is told.
  dialog.Messages.clear();
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
  Build(form->ActionBuildChronoFromSamples, [](TfrmVESKChrono* dlg) {
    dlg->BuildButton()->click();
    EXPECT_TRUE(dlg->isVisible());
  });
  ASSERT_EQ(dialog.Messages.size(), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Data stack 1 contains no selected data sets.");
}

// Each mode builds the chronology `vesk chrono` builds from the same files and settings.
TEST_F(ChronoDialogTest, EachModeBuildsWhatTheCommandLineBuilds) {
  vesk::test::TTempDir dir;
  // A chronology of the long series to implement the samples into.
  auto made = vesk::test::RunVesk({"chrono", "-s", Fixture("long.fh"), "-o", dir.File("base.fh")});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  Load(1, {dir.File("base.fh")});
  ASSERT_EQ(Stack(1)->DataSets.size(), 1u);

  struct Case {
    const char* name;
    QAction* action;
    int chrono;       // entry of the chrono list (-1: leave)
    int destination;  // entry of the destination list (-1: leave)
    int signature, overlap;
    std::vector<std::string> cli;
    bool inPlace;
  };
  const Case cases[] = {
      {"new from samples", form->ActionBuildChronoFromSamples, -1, 0, 1, 0,
       {"-s", Fixture("a1900.fh"), Fixture("long.fh")}, false},
      {"all, core overlap, increasing", form->ActionChrono, 0, 1, 0, 1,
       {"-s", Fixture("long.fh"), "--set", "Chrono.SignatureMode=0", "--set",
        "Chrono.OverlapMode=1"},
       false},
      {"all into a chronology", form->ActionChrono, 2, 1, 2, 0,
       {"-s", Fixture("a1900.fh"), Fixture("long.fh"), "-c", dir.File("base.fh"), "--set", "Chrono.SignatureMode=2"},
       false},
      {"implement in place", form->ActionImplementSamplesToChrono, 1, -1, 1, 0,
       {"-s", Fixture("a1900.fh"), Fixture("long.fh"), "-c", dir.File("base.fh")}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = form->DataStackList.size();
    dialog.Messages.clear();
    // A lies outside the core of the two long series.
    Stack(0)->DataSets[0]->Selected = c.cli[1] == Fixture("a1900.fh");
    Build(c.action, [&](TfrmVESKChrono* dlg) {
      dlg->SampleStackList()->setCurrentIndex(0);
      if (c.chrono >= 0) dlg->ChronoStackList()->setCurrentIndex(c.chrono);
      if (c.destination >= 0) dlg->DestinationStackList()->setCurrentIndex(c.destination);
      dlg->SignatureList()->setCurrentIndex(c.signature);
      dlg->OverlapList()->setCurrentIndex(c.overlap);
      dlg->BuildButton()->click();
    });
    std::vector<std::string> args = {"chrono"};
    args.insert(args.end(), c.cli.begin(), c.cli.end());
    const std::string out = dir.File("out" + std::to_string(++n) + ".fh");
    args.insert(args.end(), {"-o", out});
    auto cli = vesk::test::RunVesk(args);
    ASSERT_EQ(cli.ExitCode, 0) << cli.Err;
    PDataStack built = c.inPlace ? Stack(1) : form->DataStackList.back();
    ASSERT_EQ(form->DataStackList.size(), before + (c.inPlace ? 0 : 1));
    EXPECT_EQ(HeidelbergText(built), cp1252_to_utf8(vesk::test::ReadBytes(out)));
    EXPECT_EQ(headersEdited, n);
    for (const auto& m : dialog.Messages) EXPECT_NE(cli.Err.find(m.Text), std::string::npos) << m.Text;
  }
}
