/*
 * Drives the graph module window through its option controls, which are looked up by name and cast
 * to the expected widget type. Results are checked by counting exact-colour pixels in a fixed-size
 * render of the chart and by reading the option lines stored in the preferences. Each test starts
 * from a main form with five tree series in stack 0 and two chronologies in stack 1, and the
 * stored graph options are cleared. Option changes reach the chart and the preferences only
 * through Apply, which also makes the previous state undoable. The tests cover undo, the
 * options-file round trip, page layouts, enabling rules, stack locking and export.
 */
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "GuiTestSupport.h"
#include "graphs/VESKGraphModule.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/DesktopViews.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

// Appends a data set filled with values 100 + (i*37) % 90, so the curve zigzags between 100 and
// 189; for example, i = 3 gives 100 + 111 % 90 = 121. Tree series carry a count of 1 per value,
// chronologies a count cycling through 5, 6 and 7.
void addSeries(PDataStack stack, const std::string& keycode, int32_t dateBegin, int length,
               TDataSetFormat format = dstTree) {
  PDataSet ds = NewDataSet(stack, nullptr);
  SetKeyCode(ds, keycode);
  SetDataFormat(ds, format);
  for (int i = 0; i < length; ++i) {
    TDataValue v;
    v.Value = 100 + (i * 37) % 90;
    v.Count = format == dstTree ? 1 : 5 + i % 3;
    ds->Data.push_back(v);
  }
  // Length and begin date go into the header after the values are pushed, so the header matches
  // the data actually held.
  SetLengthAndDateBegin(ds->Header, length, dateBegin);
}

// Number of pixels of exactly this colour in the chart drawn at a fixed size.
int pixelsOf(TfrmVESKGraphModule* form, const QColor& color) {
  // A fixed 800x600 render keeps counts comparable between calls whatever size the window has on
  // screen.
  QImage image = form->Chart()->toPixmap(800, 600).toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) ++n;
  return n;
}

std::string stored(const std::string& name) {
  std::string value;
  // Returns "(missing)" rather than an empty string, so a failed expectation shows that the key
  // was absent, which an empty stored value would not.
  return FindOptionLine(Preferences().GraphModule.Values, name, value) ? value : "(missing)";
}

}  // namespace

class GraphModuleTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // Five samples S0 to S4 begin at 1900, 1905, ..., 1920, each 40 values long, so they overlap
    // but are staggered.
    for (int i = 0; i < 5; ++i) addSeries(Stack(0), "S" + std::to_string(i), 1900 + 5 * i, 40);
    addSeries(Stack(1), "CHRONO", 1890, 80, dstChrono);
    addSeries(Stack(1), "MEAN", 1895, 60, dstChrono);
    // Cleared so options stored by an earlier test cannot set the controls of this one.
    Preferences().GraphModule.Values.clear();
  }
  // Opens the module with stack 0 as samples. Type 0, 1 and 2 match the views "graphmodule",
  // "graphmodule-allinone" and "graphmodule-corebeams" in the desktop-view test.
  TfrmVESKGraphModule* Open(int type = 0, PDataStack references = nullptr) {
    return ShowGraphModule(form.get(), form->DataStackList, Stack(0), type, references);
  }
  template <class W>
  static W* Control(TfrmVESKGraphModule* m, const char* name) {
    W* w = qobject_cast<W*>(m->OptionControl(name));
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void; a failed lookup is reported with the control's name.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

TEST_F(GraphModuleTest, ApplyRedrawsAndStoresUndoRestoresThePreviousState) {
  TfrmVESKGraphModule* m = Open();
  const QColor red(255, 0, 0), green(0, 255, 0);
  // The width of 3 makes a red curve thick enough to pass the threshold of more than 100 pixels.
  Control<QSpinBox>(m, "SamplesLineWidth")->setValue(3);
  EXPECT_EQ(pixelsOf(m, red), 0);
  EXPECT_FALSE(m->CanUndo());

  Control<TColorBox>(m, "SamplesLineColor")->SetColor(red);
  EXPECT_EQ(pixelsOf(m, red), 0) << "options take effect only with Apply";
  m->Apply();
  EXPECT_GT(pixelsOf(m, red), 100);
  // Red (255,0,0) in the BGR layout is just the low byte, 255.
  EXPECT_EQ(stored("SamplesLineColor"), "255");  // 0x00BBGGRR
  EXPECT_EQ(stored("SamplesLineWidth"), "3");
  EXPECT_TRUE(m->CanUndo());

  Control<TColorBox>(m, "SamplesLineColor")->SetColor(green);
  m->Apply();
  EXPECT_EQ(pixelsOf(m, red), 0);
  EXPECT_GT(pixelsOf(m, green), 100);
  // Green fills the middle byte: 255 << 8 = 65280.
  EXPECT_EQ(stored("SamplesLineColor"), "65280");

  // Undo brings back the controls, the chart and the stored options of the previous Apply
  // together.
  m->Undo();
  EXPECT_EQ(Control<TColorBox>(m, "SamplesLineColor")->Color(), red);
  EXPECT_GT(pixelsOf(m, red), 100);
  EXPECT_EQ(pixelsOf(m, green), 0);
  EXPECT_EQ(stored("SamplesLineColor"), "255");
  // After two Applies one Undo empties the history, so only a single step is kept.
  EXPECT_FALSE(m->CanUndo());
  m->Undo();  // nothing more to undo
  EXPECT_EQ(Control<TColorBox>(m, "SamplesLineColor")->Color(), red);
}

TEST_F(GraphModuleTest, UndoAfterTheFirstApplyReturnsToTheOptionsAtOpening) {
  TfrmVESKGraphModule* m = Open();  // nothing stored yet: every control shows its default
  Control<QSpinBox>(m, "SamplesLineWidth")->setValue(3);
  Control<TColorBox>(m, "SamplesLineColor")->SetColor(Qt::red);
  m->Apply();
  EXPECT_GT(pixelsOf(m, Qt::red), 100);
  m->Undo();
  // With no stored options the defaults are a black line of width 1, which Undo after the first
  // Apply brings back.
  EXPECT_EQ(Control<TColorBox>(m, "SamplesLineColor")->Color(), QColor(Qt::black));
  EXPECT_EQ(Control<QSpinBox>(m, "SamplesLineWidth")->value(), 1);
  EXPECT_EQ(pixelsOf(m, Qt::red), 0);
}

TEST_F(GraphModuleTest, ReferencesCanUseTheSampleSettingsWithoutSamples) {
  TfrmVESKGraphModule* m = Open(0, Stack(1));
  Control<QSpinBox>(m, "SamplesLineWidth")->setValue(3);
  Control<TColorBox>(m, "SamplesLineColor")->SetColor(Qt::red);
  // Index 0 of the stack combo is "None", so no samples are drawn and the red sample settings show
  // nowhere yet.
  Control<QComboBox>(m, "SamplesStack")->setCurrentIndex(0);  // "None"
  m->Apply();
  EXPECT_EQ(pixelsOf(m, Qt::red), 0);
  EXPECT_TRUE(m->OptionControl("ReferencesLineColor")->isEnabled());
  Control<QCheckBox>(m, "ReferencesUseSampleSettings")->setChecked(true);
  // The checkbox disables the reference colour control at once, without waiting for Apply.
  EXPECT_FALSE(m->OptionControl("ReferencesLineColor")->isEnabled());
  m->Apply();
  EXPECT_TRUE(m->SampleSets().empty());
  // The references are now drawn with the sample colour and width, although there are no sample
  // sets.
  EXPECT_GT(pixelsOf(m, Qt::red), 100);
}

TEST_F(GraphModuleTest, OptionsSurviveARestartButTheStacksAreThoseGiven) {
  TfrmVESKGraphModule* m = Open(0, Stack(1));
  // The stack combos list "None" first, then the stacks in list order, so Stack(1) is index 2 and
  // Stack(0) index 1.
  EXPECT_EQ(Control<QComboBox>(m, "ReferencesStack")->currentIndex(), 2);
  Control<QCheckBox>(m, "SamplesShowArea")->setChecked(true);
  Control<QComboBox>(m, "SamplesLineMarkAxis")->setCurrentIndex(maCustom);
  Control<QSpinBox>(m, "SamplesLineCustomMarkAxis")->setValue(-12);
  Control<QLineEdit>(m, "GraphTitle")->setText("Site A, oak");
  Control<QLineEdit>(m, "AbscissaLabel")->setText("");
  Control<QRadioButton>(m, "SamplesGridBeam")->setChecked(true);
  auto* font = Control<TFontHolder>(m, "GraphTitleFont");
  QFont f("DejaVu Serif", 17);
  f.setItalic(true);
  font->setFont(f);
  font->SetFontColor(QColor(0, 0, 128));
  m->Apply();
  EXPECT_EQ(stored("GraphTitleFontSize"), "17");
  EXPECT_EQ(stored("GraphTitleFontStyle"), "2");
  // Navy (0,0,128) has its blue value in the high byte: 128 << 16.
  EXPECT_EQ(stored("GraphTitleFontColor"), std::to_string(128 << 16));
  // The options were already stored by Apply; the window is closed so the later Open builds a
  // fresh one from the stored values.
  form->MdiArea()->closeAllSubWindows();

  // Through the options file, as at the next start.
  std::string error;
  // Write, reset and read back, so the values reach the next window only through the file.
  ASSERT_TRUE(WriteOptionsFile(Preferences(), Path("a.opt"), error)) << error;
  ResetPreferences();
  ASSERT_TRUE(ReadOptionsFile(Preferences(), Path("a.opt")));

  // Opened without references: the stacks come from the call and not from the stored options,
  // hence "None" for references below.
  m = Open();
  EXPECT_TRUE(Control<QCheckBox>(m, "SamplesShowArea")->isChecked());
  EXPECT_EQ(Control<QComboBox>(m, "SamplesLineMarkAxis")->currentIndex(), maCustom);
  EXPECT_EQ(Control<QSpinBox>(m, "SamplesLineCustomMarkAxis")->value(), -12);
  EXPECT_EQ(Control<QLineEdit>(m, "GraphTitle")->text(), "Site A, oak");
  // An emptied text is stored as empty and restored as empty; it does not fall back to the default
  // label.
  EXPECT_EQ(Control<QLineEdit>(m, "AbscissaLabel")->text(), "");  // an emptied text stays empty
  EXPECT_TRUE(Control<QRadioButton>(m, "SamplesGridBeam")->isChecked());
  font = Control<TFontHolder>(m, "GraphTitleFont");  // the new window's holder
  EXPECT_EQ(font->font().pointSize(), 17);
  EXPECT_TRUE(font->font().italic());
  EXPECT_EQ(font->FontColor(), QColor(0, 0, 128));
  EXPECT_EQ(Control<QComboBox>(m, "SamplesStack")->currentIndex(), 1);
  EXPECT_EQ(Control<QComboBox>(m, "ReferencesStack")->currentIndex(), 0);  // "None"
}

TEST_F(GraphModuleTest, StoredValuesThatDoNotFitLeaveTheControlAlone) {
  // Each value is out of range: a mark-axis index far beyond the combo's items, font size 0, style
  // -1 and a colour with bits above the low 24.
  Preferences().GraphModule.Values = {"SamplesLineMarkAxis=42", "GraphAxisFontSize=0",
                                      "GraphAxisFontStyle=-1", "SamplesLineColor=4278190335"};
  TfrmVESKGraphModule* m = Open();
  // The unusable index leaves the combo at its default of 0.
  EXPECT_EQ(Control<QComboBox>(m, "SamplesLineMarkAxis")->currentIndex(), 0);
  EXPECT_GT(Control<TFontHolder>(m, "GraphAxisFont")->font().pointSize(), 0);
  // 4278190335 is 0xFF0000FF; its low 24 bits are 0x0000FF, which in the BGR layout is red 255.
  EXPECT_EQ(Control<TColorBox>(m, "SamplesLineColor")->Color(), QColor(255, 0, 0));  // low 24 bits
}

TEST_F(GraphModuleTest, LayoutsKeepTheSelectedSeriesAndPagesFollowTheOptions) {
  // Deselected before opening, S1 is left out of the samples.
  Stack(0)->DataSets[1]->Selected = false;
  TfrmVESKGraphModule* m = Open(0, Stack(1));
  auto keys = [](const std::vector<const TDataSet*>& sets) {
    std::vector<std::string> k;
    for (const TDataSet* ds : sets) k.push_back(ds->Keycode);
    return k;
  };
  const std::vector<std::string> samples = {"S0", "S2", "S3", "S4"};
  EXPECT_EQ(keys(m->SampleSets()), samples);
  // Each of the three layouts keeps the same sample and reference sets and, with default options,
  // fits on one page.
  for (QAction* a : {m->ActionAllInOne, m->ActionCoreBeams, m->ActionSamplesReferences}) {
    a->trigger();
    EXPECT_EQ(keys(m->SampleSets()), samples) << a->text().toStdString();
    EXPECT_EQ(keys(m->ReferenceSets()), (std::vector<std::string>{"CHRONO", "MEAN"}));
    EXPECT_EQ(m->PageCount(), 1);
  }
  // The last action triggered, samples with references, is layout type 0.
  EXPECT_EQ(m->GraphType(), 0);

  // Reselected after opening, S1 is picked up again by the next Apply: five samples plus two
  // references make seven bands.
  Stack(0)->DataSets[1]->Selected = true;
  Control<QCheckBox>(m, "PageFixedNumber")->setChecked(true);
  Control<QSpinBox>(m, "PageNumber")->setValue(4);
  Control<QCheckBox>(m, "PageAlwaysReference")->setChecked(true);
  m->Apply();
  // With four bands per page and both references on every page, each page has room for two
  // samples, so five samples give pages of 2, 2 and 1, which is three pages.
  EXPECT_EQ(m->PageCount(), 3);
  m->SetPage(3);
  EXPECT_EQ(m->Page(), 3);
  EXPECT_EQ(m->findChild<QLabel*>("PagePanel")->text(), "3/3");
  // Page 3 holds one sample band and the two reference bands.
  EXPECT_EQ(m->Chart()->axisRectCount(), 3);
  Control<QCheckBox>(m, "PageAlwaysReference")->setChecked(false);
  m->Apply();
  // Without repeated references the seven bands fill pages of four and three, so there are two
  // pages.
  EXPECT_EQ(m->PageCount(), 2);
  m->ActionAllInOne->trigger();
  EXPECT_EQ(m->PageCount(), 1);  // all in one has a single page
}

TEST_F(GraphModuleTest, EnabledControlsFollowTheirChoices) {
  TfrmVESKGraphModule* m = Open();
  auto enabled = [m](const char* name) { return m->OptionControl(name)->isEnabled(); };
  EXPECT_TRUE(enabled("SamplesLineColor"));
  // The lower colour is only enabled while its own checkbox is ticked.
  EXPECT_FALSE(enabled("SamplesLineLowerColor"));
  Control<QCheckBox>(m, "SamplesLineUseLowerColor")->setChecked(true);
  EXPECT_TRUE(enabled("SamplesLineLowerColor"));
  Control<QCheckBox>(m, "SamplesShowLine")->setChecked(false);
  EXPECT_FALSE(enabled("SamplesShowArea"));
  // The reference controls stay disabled while no reference stack is chosen.
  EXPECT_FALSE(enabled("ReferencesShowLine"));  // no reference stack chosen
  EXPECT_FALSE(enabled("SamplesGridBeamShowKeycode"));
  Control<QRadioButton>(m, "SamplesGridBeam")->setChecked(true);
  EXPECT_TRUE(enabled("SamplesGridBeamShowKeycode"));
  EXPECT_FALSE(enabled("SamplesShowBar"));
  // The manual minimum is disabled while the automatic minimum is on.
  EXPECT_FALSE(enabled("OrdinateMinimum"));
  Control<QCheckBox>(m, "OrdinateAutoMinimum")->setChecked(false);
  EXPECT_TRUE(enabled("OrdinateMinimum"));
}

TEST_F(GraphModuleTest, LocksEveryStackWhileOpenAndExports) {
  TfrmVESKGraphModule* m = Open(0, Stack(1));
  // Opening the module sets the lock to 1 on each stack of the list, both the sample stack and the
  // reference stack.
  for (PDataStack s : form->DataStackList) EXPECT_EQ(s->Locked, 1);

  Control<QCheckBox>(m, "PageFixedNumber")->setChecked(true);
  Control<QSpinBox>(m, "PageNumber")->setValue(3);
  m->Apply();
  // Seven bands at three per page give pages of 3, 3 and 1.
  ASSERT_EQ(m->PageCount(), 3);
  m->SetPage(2);
  QString error;
  ASSERT_TRUE(m->ExportTo(QString::fromStdString(Path("g.pdf")), error)) << error.toStdString();
  QFile pdf(QString::fromStdString(Path("g.pdf")));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // PDF export puts each of the three graph pages on its own sheet, even though page 2 is shown.
  EXPECT_EQ(pdf.readAll().count("/Type /Page\n"), 3);  // every page on its own sheet
  // Export moves through the pages and then goes back to the page that was shown before.
  EXPECT_EQ(m->Page(), 2);  // the shown page comes back
  ASSERT_TRUE(m->ExportTo(QString::fromStdString(Path("g.svg")), error));
  ASSERT_TRUE(m->ExportTo(QString::fromStdString(Path("g.png")), error));
  EXPECT_FALSE(QImage(QString::fromStdString(Path("g.png"))).isNull());
  // The bulk export numbers its files before the extension: all1.png to all3.png, one per page.
  ASSERT_TRUE(m->ExportAllTo(QString::fromStdString(Path("all.png")), error));
  for (const char* name : {"all1.png", "all2.png", "all3.png"})
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path(name)))) << name;
  // Through the export dialog: a name without extension gets the chosen filter's one.
  files.SaveAnswers.push_back({QString::fromStdString(Path("dialog")), 2});
  m->ActionExport->trigger();
  EXPECT_EQ(files.Requests.back().Title, "Export as ...");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("dialog.svg"))));
  // Filter 3 exports only the shown page as PDF, hence the single sheet checked below.
  files.SaveAnswers.push_back({QString::fromStdString(Path("shown")), 3});
  m->ActionExport->trigger();  // "Export graph": the shown page only, PDF too
  QFile shown(QString::fromStdString(Path("shown.pdf")));
  ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
  EXPECT_EQ(shown.readAll().count("/Type /Page\n"), 1);
  // An unknown extension fails and sets an error text.
  EXPECT_FALSE(m->ExportTo(QString::fromStdString(Path("g.xyz")), error));
  EXPECT_FALSE(error.isEmpty());
  // A directory that does not exist makes the export fail.
  EXPECT_FALSE(m->ExportTo(QString::fromStdString(Path("missing/dir/g.pdf")), error));

  form->MdiArea()->closeAllSubWindows();
  // Posted deferred deletions are processed so that windows closed through deleteLater are
  // destroyed before the locks are checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (PDataStack s : form->DataStackList) EXPECT_EQ(s->Locked, 0);
}

TEST_F(GraphModuleTest, TheDataStackWindowOpensTheModuleOnItsStack) {
  // The stack window opens the module on its own stack: all five sets as samples and no
  // references.
  Window(0)->ActionGraphModule->trigger();
  TfrmVESKGraphModule* m = nullptr;
  for (QMdiSubWindow* sub : form->MdiArea()->subWindowList())
    if (auto* g = qobject_cast<TfrmVESKGraphModule*>(sub->widget())) m = g;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GraphType(), 0);
  EXPECT_EQ(m->SampleSets().size(), 5u);
  EXPECT_TRUE(m->ReferenceSets().empty());
}

TEST_F(GraphModuleTest, DesktopViewsOpenEachLayoutOnBothStacksAndExport) {
  struct Case { const char* view; int type; };
  for (Case c : {Case{"graphmodule", 0}, Case{"graphmodule-allinone", 1}, Case{"graphmodule-corebeams", 2}}) {
    const TViewOpener* opener = FindDesktopView(c.view);
    ASSERT_NE(opener, nullptr) << c.view;
    // With a default request the view opens on both stacks and returns an export callable
    // alongside its window.
    TOpenedView view = (*opener)(*form, TDesktopRequest{});
    auto* m = qobject_cast<TfrmVESKGraphModule*>(view.window);
    ASSERT_NE(m, nullptr) << c.view;
    EXPECT_EQ(m->GraphType(), c.type);
    EXPECT_EQ(m->SampleSets().size(), 5u);
    EXPECT_EQ(m->ReferenceSets().size(), 2u);
    QString error;
    const QString file = QString::fromStdString(Path(std::string(c.view) + ".pdf"));
    ASSERT_TRUE(view.exportTo(file, error)) << error.toStdString();
    // More than 1000 bytes is a rough sign that a chart was written, not just an empty document.
    EXPECT_GT(QFileInfo(file).size(), 1000);
  }
}

// A chronology among the references shows its sample depth on a right-hand axis; its keycode,
// written where its curve ends at the right edge, goes beyond that axis, readable in full.
TEST_F(GraphModuleTest, KeycodeOfAChronologyIsWrittenBeyondItsSampleDepthAxis) {
  // Only S0 stays selected, so band 0 is S0 and band 1 the first reference, the chronology.
  for (PDataSet ds : Stack(0)->DataSets) ds->Selected = false;
  Stack(0)->DataSets[0]->Selected = true;
  PDataSet chrono = Stack(1)->DataSets[0];
  // Ten wide letters give a long label that would show clipping if it were placed badly.
  SetKeyCode(chrono, "WWWWWWWWWW");
  TfrmVESKGraphModule* m = Open(0, Stack(1));
  QCustomPlot* chart = m->Chart();
  // Resizing and replotting before grabbing makes the layout and the band rectangles match the
  // captured image.
  chart->resize(800, 600);
  chart->replot();
  QCPAxisRect* band = chart->axisRect(1);  // the first reference band: the chronology
  ASSERT_TRUE(band->axis(QCPAxis::atRight)->visible());
  const QImage image = chart->grab().toImage();
  const QRect outer = band->outerRect();
  ASSERT_LT(outer.right(), image.width());
  int dark = 0, atEdge = 0;
  for (int y = outer.top(); y <= outer.bottom(); ++y)
    for (int x = outer.right() + 1; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() < 100) x == image.width() - 1 ? ++atEdge : ++dark;
  EXPECT_GT(dark, 40);     // the keycode, beyond the axis and its labels
  EXPECT_EQ(atEdge, 0);    // and not cut off by the window's edge
}
