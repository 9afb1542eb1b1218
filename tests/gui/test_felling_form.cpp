// Felling dates in the desktop program: the stack window's action, the dialog that chooses the
// model, the result window with its table, graph and exports, and the options.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include "../core/TestSupport.h"
#include "GuiTestSupport.h"
#include "base/Text.h"
#include "graphs/VESKFellingForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptionsForm.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// One series for GroupText. Last becomes DateEnd. An empty Sapwood writes no SapWoodRings key, and
// Waney adds the WaldKante=WKE key.
struct TTimber {
  const char* Name;
  int Last;
  const char* Sapwood;  // "" none
  bool Waney;
};

// A group of timbers as Heidelberg text.
std::string GroupText(const std::vector<TTimber>& timbers) {
  std::string text;
  for (const TTimber& t : timbers) {
    // Length=10 matches the ten values in the DATA line. Each header key ends with CR LF, as in
    // the files the program reads.
    text += std::string("HEADER:\r\nKeyCode=") + t.Name + "\r\nLength=10\r\nDateEnd=" + std::to_string(t.Last) +
            "\r\nDated=Dated\r\n";
    // Checks only the first character, so an empty string writes no sapwood key at all.
    if (*t.Sapwood) text += std::string("SapWoodRings=") + t.Sapwood + "\r\n";
    if (t.Waney) text += "WaldKante=WKE\r\n";
    text += "DATA:Tree\r\n10 20 30 40 50 60 70 80 90 100\r\n";
  }
  return text;
}

// The reference package's example groups.
std::string Example(int n) { return vesk::test::TestData("felling/trs_example" + std::to_string(n) + ".fh"); }

// Tests the felling-date action on top of the main form. Each test loads series into the first
// data stack and answers the modal dialog through WhenModal.
class FellingTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    dialog.Messages.clear();  // the first-start warning
  }
  // Loads a file into Data stack 1, every series selected.
  void Load(const std::string& file) {
    // An ASSERT inside a void helper only leaves the helper. The calling test keeps running after
    // a failed load.
    ASSERT_GT(Window(0)->LoadFiles({QString::fromStdString(file)}, 1, true), 0);
    // The action dates only marked series (see the error in NothingToDateIsRefused), so every
    // loaded series is marked.
    for (PDataSet ds : Stack(0)->DataSets) ds->Selected = true;
  }
  void Load(const std::vector<TTimber>& timbers) {
    // Each call overwrites the same group.fh in the test directory, then loads it like any other
    // file.
    const std::string file = Path("group.fh");
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(GroupText(timbers).c_str());
    out.close();
    Load(file);
  }
  // Runs the action, answering the dialog with a data set and a distribution (or cancelling).
  TfrmVESKFellingForm* Run(const QString& dataSet, const QString& density, bool ok = true) {
    // The handler is registered before the trigger. The dialog is modal, so it has to be answered
    // while the trigger is still running.
    WhenModal([=](QWidget* modal) {
      auto* d = qobject_cast<TfrmVESKFellingDialog*>(modal);
      ASSERT_NE(d, nullptr);
      // The data set is picked by its item data (the model's identifier), while the distribution
      // is picked by its shown text.
      d->DataSetBox()->setCurrentIndex(d->DataSetBox()->findData(dataSet));
      d->DensityBox()->setCurrentIndex(d->DensityBox()->findText(density));
      auto* buttons = d->findChild<QDialogButtonBox*>();
      // Relies on the box's order: button 0 accepts and button 1 cancels.
      buttons->buttons()[ok ? 0 : 1]->click();
    });
    Window(0)->ActionFellingDate->trigger();
    // Returns null when no result window opened, whether because of a cancel or a refusal.
    return Result();
  }
  TfrmVESKFellingForm* Result() const {
    // Walks every MDI sub-window and returns the first whose widget is a felling result form.
    for (QMdiSubWindow* sub : form->findChild<QMdiArea*>()->subWindowList())
      if (auto* f = qobject_cast<TfrmVESKFellingForm*>(sub->widget())) return f;
    return nullptr;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  // Trailing empty pieces are dropped, so the final newline of the command-line output adds no
  // empty line to compare.
  auto lines = split(text, '\n');
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

TEST_F(FellingTest, TheStackActionGivesTheCommandLinesResult) {
  // A different model is stored first, so the test shows that the dialog's choice replaces the
  // setting.
  Preferences().Felling.SapwoodModel = "Wazny_1990";
  Load(Example(1));
  TfrmVESKFellingForm* window = Run("Hollstein_1980", "lognormal");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Preferences().Felling.SapwoodModel, "Hollstein_1980");
  // The window's text is the command line's, with the model after it.
  auto cli = vesk::test::RunVesk({"felling", Example(1)});
  ASSERT_EQ(cli.ExitCode, 0) << cli.Err;
  std::vector<std::string> want = Lines(cli.Out);
  // The expected text is the command line's output on the same file, followed by the data set, the
  // distribution and the credible mass 0.954.
  want.insert(want.end(), {"sapwood_data\tHollstein_1980", "sapwood_model\tlognormal", "cred_mass\t0.954"});
  EXPECT_EQ(window->OutputLines(), want);
  EXPECT_EQ(window->Table()->rowCount(), 5);
  EXPECT_EQ(window->Table()->item(1, 6)->text(), "132.3");
  EXPECT_EQ(window->SummaryText(), "felling date range:  1010  -  1018      p = 0.974164      A_model = 117.6 %,  A_c = 60 %");
  EXPECT_TRUE(window->WarningText().isEmpty());
  EXPECT_TRUE(dialog.Messages.empty());
}

TEST_F(FellingTest, TheDialogRemembersTheModelAndCancelChangesNothing) {
  Load(Example(2));
  TfrmVESKFellingForm* window = Run("Wazny_1990", "gamma");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Preferences().Felling.SapwoodModel, "Wazny_1990");
  EXPECT_EQ(Preferences().Felling.DensityFunction, "gamma");
  EXPECT_EQ(window->View().Result.DataSet, "Wazny_1990");
  EXPECT_EQ(window->View().Result.Summary, "exact felling date:  1010");
  // Closing the MDI sub-window removes this result, so Result() below only finds a window the
  // second trigger would open.
  window->parentWidget()->close();

  // The dialog opens on the remembered choice; Cancel opens no window and keeps the settings.
  WhenModal([](QWidget* modal) {
    auto* d = qobject_cast<TfrmVESKFellingDialog*>(modal);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DataSetBox()->currentData().toString(), "Wazny_1990");
    EXPECT_EQ(d->DensityBox()->currentText(), "gamma");
    EXPECT_NE(d->ModelText().indexOf("206 trees"), -1) << d->ModelText().toStdString();
    // The selection is changed and then rejected, to show that a cancelled change is not saved to
    // the settings.
    d->DataSetBox()->setCurrentIndex(0);
    d->reject();
  });
  Window(0)->ActionFellingDate->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Result(), nullptr);
  EXPECT_EQ(Preferences().Felling.SapwoodModel, "Wazny_1990");
}

TEST_F(FellingTest, DoubtfulCountsAndUndatedSeriesAreSaid) {
  // A has 60 sapwood rings, which the Miles_1997_NM set flags as doubtful. U is marked undated on
  // the next line.
  Load({{"A", 1500, "60", false}, {"B", 1495, "20", false}, {"U", 1490, "12", false}});
  // Index 2 is U, the third series in load order.
  SetHeaderValue(Stack(0)->DataSets[2]->Header, "Dated", "Undated");
  TfrmVESKFellingForm* window = Run("Miles_1997_NM", "lognormal");
  ASSERT_NE(window, nullptr);
  // Both notes, the undated series and the doubtful count, arrive in one warning message.
  ASSERT_EQ(dialog.Count(TDialogKind::Warning), 1u);
  const std::string warning = dialog.Messages[0].Text;
  EXPECT_NE(warning.find("U is not dated and is left out."), std::string::npos) << warning;
  EXPECT_NE(warning.find("A: 60 lies outside the range of the observed number of sapwood rings for the "
                         "Miles_1997_NM data set. Is this a correct value?"),
            std::string::npos)
      << warning;
  // Only A and B are dated, so the undated U gets no row.
  EXPECT_EQ(window->Table()->rowCount(), 2);
  EXPECT_NE(window->WarningText().indexOf("60 lies outside the range"), -1);
}

TEST_F(FellingTest, NothingToDateIsRefused) {
  // The stack is still empty, so an error comes at once and no dialog opens.
  Window(0)->ActionFellingDate->trigger();  // an empty stack: no dialog
  ASSERT_EQ(dialog.Count(TDialogKind::Error), 1u);
  EXPECT_EQ(dialog.Messages[0].Text, "Please mark the datasets of the timbers to date!");

  Load({{"U", 1490, "12", false}});
  SetHeaderValue(Stack(0)->DataSets[0]->Header, "Dated", "Undated");
  // The only marked series is undated, so no window opens and the last message explains why.
  EXPECT_EQ(Run("Hollstein_1980", "lognormal"), nullptr);
  EXPECT_EQ(dialog.Messages.back().Text, "None of the marked datasets is dated, so no felling date can be found.");
}

TEST_F(FellingTest, GraphExportsAndPicture) {
  Load(Example(2));
  TfrmVESKFellingForm* window = Run("Hollstein_1980", "lognormal");
  ASSERT_NE(window, nullptr);
  for (const char* name : {"felling.pdf", "felling.svg", "felling.png"}) {
    QString error;
    EXPECT_TRUE(window->ExportTo(QString::fromStdString(Path(name)), error)) << name << error.toStdString();
    // More than 1000 bytes shows that each format received a drawn graph, not just an empty file.
    EXPECT_GT(QFile(QString::fromStdString(Path(name))).size(), 1000) << name;
  }
  QString error;
  EXPECT_FALSE(window->ExportTo(QString::fromStdString(Path("felling.bmp")), error));
  EXPECT_NE(error.indexOf("PDF, SVG or PNG"), -1);

  // The picture: the waney edge is an upright line, the combined date a filled bar.
  QImage image(900, 520, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    // Draws the view into the image at 96 dpi, given as pixels per millimetre (96 / 25.4, about
    // 3.78).
    DrawFellingGraph(painter, QRectF(0, 0, 900, 520), window->View(), 96 / 25.4);
  }
  // Pixels of exactly this colour are taken to be the waney-edge line.
  const QRgb waney = FellingSeriesColor(4).rgb();
  // Finds the bounding box of those pixels, looking only at the left three quarters of the image.
  int top = image.height(), bottom = 0, left = image.width(), right = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width() * 3 / 4; ++x)  // the plot, not the legend beside it
      if (image.pixel(x, y) == waney) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  EXPECT_GT(bottom - top, image.height() / 2);
  // Taller than half the image yet at most 4 pixels wide: an upright line.
  EXPECT_LE(right - left, 4);
  int filled = 0;  // the bar's grey beside the line, over the pale felling-date band
  for (int y = top; y <= bottom; ++y) {
    // Samples 3 pixels left of the line. A colour below all three limits counts as the darker bar,
    // not the paler band.
    const QColor c = image.pixelColor(left - 3, y);
    filled += c.red() < 215 && c.green() < 205 && c.blue() < 170;
  }
  EXPECT_GT(filled, (bottom - top) / 2);
}

TEST_F(FellingTest, TheOptionsKeepDataSetDistributionAndCredibleMass) {
  TfrmVESKOptions* options = form->OptionsForm();
  // The felling settings are on the general page, so it is prepared before their widgets are
  // looked up.
  options->Prepare(TfrmVESKOptions::pgGeneral);
  // The widgets are found by object names that repeat the settings' paths.
  auto* dataSet = options->findChild<QComboBox*>("Felling.SapwoodModel");
  auto* density = options->findChild<QComboBox*>("Felling.DensityFunction");
  auto* mass = options->findChild<TFloatSpinEdit*>("Felling.CredibleMass");
  ASSERT_TRUE(dataSet && density && mass);
  EXPECT_EQ(dataSet->currentData().toString(), "Hollstein_1980");
  dataSet->setCurrentIndex(dataSet->findData("Pilcher_1987"));
  density->setCurrentIndex(density->findText("weibull"));
  mass->SetValue(0.9);
  // Gives the fake save dialog a file name and filter index 1, in case Ok asks for one.
  files.SaveAnswers.push_back({QString::fromStdString(Path("lab.opt")), 1});
  ASSERT_TRUE(options->Ok());
  EXPECT_EQ(Preferences().Felling.SapwoodModel, "Pilcher_1987");
  EXPECT_EQ(Preferences().Felling.DensityFunction, "weibull");
  EXPECT_DOUBLE_EQ(Preferences().Felling.CredibleMass, 0.9);
}
