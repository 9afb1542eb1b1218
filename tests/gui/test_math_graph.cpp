#include <set>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <qcustomplot.h>

#include "GuiTestSupport.h"
#include "PrintTestSupport.h"
#include "graphs/VESKMathGraph.h"
#include "math/VESKCrossDateForm.h"
#include "math/VESKResultForms.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/FloatSpinEdit.h"

using namespace vesk;
using namespace vesk::gui;
using namespace vesk::gui::test;

namespace {

std::vector<int64_t> Wiggly(int n, uint32_t seed) {
  std::vector<int64_t> v;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v.push_back(100 + static_cast<int64_t>((seed >> 16) % 200));
  }
  return v;
}

PDataSet Add(PDataStack stack, const std::string& key, int32_t begin, const std::vector<int64_t>& values,
             TDataSetFormat format = dstTree) {
  PDataSet ds = NewDataSet(stack, nullptr);
  SetKeyCode(ds, key);
  SetDataFormat(ds, format);
  for (int64_t v : values) {
    TDataValue d;
    d.Value = v;
    d.Count = 1;
    ds->Data.push_back(d);
  }
  SetLengthAndDateBegin(ds->Header, static_cast<int32_t>(values.size()), begin);
  SetDated(ds->Header, false);
  ds->Changed = false;
  return ds;
}

}  // namespace

class MathGraphTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    samples = Stack(0);
    references = Stack(1);
    reference = Wiggly(200, 11);
    // Two samples cut from the reference, stored undated at wrong years.
    Add(samples, "S1", 1000, std::vector<int64_t>(reference.begin() + 40, reference.begin() + 120));
    Add(samples, "S2", 1000, std::vector<int64_t>(reference.begin() + 100, reference.begin() + 170));
    Add(references, "REF", 1800, reference, dstChrono);
    SetDated(references->DataSets[0]->Header, true);
    samples->Refresh = [this] { ++sampleRefreshes; };
  }
  void TearDown() override {
    for (auto* g : form->findChildren<TfrmMathGraph*>()) delete g;
    MainFormTest::TearDown();
  }

  TfrmMathGraph* Dating(bool withJob) {
    TIntegerArray s = {0, 1}, r = {0};
    std::unique_ptr<TAllCrossDateResults> list;
    if (withJob) {
      PAllCrossDateResults raw = nullptr;
      TOperationResult op;
      EXPECT_TRUE(RunCrossDateJob(samples, s, references, r, raw, op));
      list.reset(raw);
    }
    return ShowDatingGraph(form.get(), samples, s, std::move(list), r, references);
  }

  // The measures the cross-date engine gives for a sample data set ending in dateEnd.
  std::string EngineLine(PDataSet sample, int32_t dateEnd) {
    TCrossDateResultValue v;
    TCrossDateSource s = PrepareCrossDateSource(sample);
    TCrossDateSource r = PrepareCrossDateSource(references->DataSets[0]);
    if (!CompareAtDate(s, r, dateEnd, true, v)) return {};
    return FormatColumnResultLine(v);
  }

  PDataStack samples = nullptr, references = nullptr;
  std::vector<int64_t> reference;
  int sampleRefreshes = 0;
};

TEST_F(MathGraphTest, ArrowKeysMoveTheSampleAndTheDatingLineShowsTheEngineMeasures) {
  TfrmMathGraph* g = Dating(false);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), "Math graph - Display dating");
  EXPECT_EQ(samples->Locked, 1);
  EXPECT_EQ(references->Locked, 1);
  const TMathGraphModel& m = g->Model();
  ASSERT_EQ(m.Selected, 0);  // first sample against the first reference
  EXPECT_EQ(g->ResultHeaderLine(), Q(FormatColumnHeaderLine()));

  // Put S1 where it belongs (1840..1919), then step around it with the keys.
  PDataSet s1 = samples->DataSets[0];
  const THeader& copy = m.Graph[0].Header;
  for (int i = 0; i < 91; ++i) Key(g, Qt::Key_Right, {}, Qt::ShiftModifier);  // +910 → ends 1989
  EXPECT_EQ(HeaderDateEnd(copy), 1079 + 910);
  for (int i = 0; i < 7; ++i) Key(g, Qt::Key_Left, {}, Qt::ShiftModifier);
  EXPECT_EQ(HeaderDateEnd(copy), 1919);
  EXPECT_EQ(g->DatingLine(), Q(EngineLine(s1, 1919)));
  EXPECT_NE(g->DatingLine(), "");
  Key(g, Qt::Key_Right);
  EXPECT_EQ(HeaderDateEnd(copy), 1920);
  EXPECT_EQ(HeaderDateBegin(copy), 1841);
  EXPECT_EQ(g->DatingLine(), Q(EngineLine(s1, 1920)));
  Key(g, Qt::Key_Up, {}, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(m.Graph[0].ShiftY, 10);
  EXPECT_EQ(HeaderDateEnd(s1->Header), 1079) << "the data set is untouched";
  EXPECT_NE(g->StatusText(0).indexOf("Keycode:S1  Length:80  Date begin:1841  Date end:1920  Undated"), -1);

  // Only the pair is shown; the next curve is the reference, which is fixed.
  EXPECT_FALSE(m.Graph[1].Visible);
  Key(g, Qt::Key_Space);
  ASSERT_EQ(m.Selected, 2);
  const double before = m.Graph[2].ShiftX;
  Key(g, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(m.Graph[2].ShiftX, before);
}

TEST_F(MathGraphTest, ResultListChoosesPositionsAndApplyOrDiscardDecideWhatReachesTheDataSets) {
  TfrmMathGraph* g = Dating(true);
  ASSERT_NE(g, nullptr);
  const TMathGraphModel& m = g->Model();
  ASSERT_GT(g->ResultList()->count(), 0);
  // The first line is chosen at opening: the best match of S1 is its true position.
  const TCrossDateResultValue& best = (*m.CrossDateList)[0].CrossDateData[0];
  EXPECT_EQ(best.SampleSet, samples->DataSets[0]);
  EXPECT_EQ(best.DateEnd, 1919);
  EXPECT_EQ(HeaderDateEnd(m.Graph[0].Header), 1919);
  EXPECT_EQ(g->SelectedResultLine(), Q(FormatColumnResultLine(best)));
  EXPECT_EQ(g->DatingLine(), Q(FormatColumnResultLine(best)));

  // A line of the second group moves S2 and shows only S2 and the reference.
  int line = -1;
  for (int i = 0; i < static_cast<int>(m.ResultLinks.size()); ++i)
    if (m.ResultLinks[static_cast<size_t>(i)].ListIndex == 1) {
      line = i;
      break;
    }
  ASSERT_GT(line, 0);
  EXPECT_EQ(g->ResultList()->item(line - 1)->text(), "") << "groups are separated by a blank line";
  g->DoubleClickResultLine(line);
  EXPECT_EQ(m.Selected, 1);
  EXPECT_EQ(HeaderDateEnd(m.Graph[1].Header), 1969);
  EXPECT_FALSE(m.Graph[0].Visible);
  EXPECT_TRUE(m.Graph[2].Visible);
  Key(g, Qt::Key_D);

  // Apply all: S1 and S2 get their new dating; the stack window is refreshed.
  const int refreshes = sampleRefreshes;
  g->ActionApplyAllGraphChanges->trigger();
  EXPECT_GT(sampleRefreshes, refreshes);
  PDataSet s2 = samples->DataSets[1];
  EXPECT_EQ(HeaderDateBegin(s2->Header), 1900);
  EXPECT_EQ(HeaderDateEnd(s2->Header), 1969);
  EXPECT_EQ(GetHeaderValue(s2->Header, "Dated"), "Dated");
  EXPECT_TRUE(s2->Changed);
  EXPECT_FALSE(references->DataSets[0]->Changed);

  // Discarding: a move after applying never reaches the data set; the locks go.
  Key(g, Qt::Key_Right, {}, Qt::ShiftModifier);
  g->ActionCloseCancel->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(HeaderDateEnd(s2->Header), 1969);
  EXPECT_EQ(samples->Locked, 0);
  EXPECT_EQ(references->Locked, 0);
}

// A sample against a library: the chart holds the shown pair (and the average and mark
// curves), never one plottable per reference, whichever result is chosen.
TEST_F(MathGraphTest, DatingAgainstALibraryDrawsOnlyTheShownPair) {
  for (int k = 0; k < 300; ++k) Add(references, "LIB" + std::to_string(k), 1700 + k % 50, Wiggly(150 + k % 40, 100 + k));
  Preferences().CrossDate.ResultGrouping = 2;
  TIntegerArray s = {0}, r;
  for (int32_t i = 0; i < references->DataSets.Count(); ++i) r.push_back(i);
  PAllCrossDateResults raw = nullptr;
  TOperationResult op;
  ASSERT_TRUE(RunCrossDateJob(samples, s, references, r, raw, op));
  TfrmMathGraph* g = ShowDatingGraph(form.get(), samples, s, std::unique_ptr<TAllCrossDateResults>(raw), r, references);
  ASSERT_NE(g, nullptr);
  const TMathGraphModel& m = g->Model();
  auto drawnCounts = [&] {
    std::multiset<int> counts;
    for (int i = 0; i < g->Chart()->graphCount(); ++i)
      if (g->Chart()->graph(i)->dataCount() > 0 && g->Chart()->graph(i)->visible())
        counts.insert(g->Chart()->graph(i)->dataCount());
    return counts;
  };
  // The best match is the sample's own reference at its true end.
  const TCrossDateResultValue& best = (*m.CrossDateList)[0].CrossDateData[0];
  EXPECT_EQ(best.ReferenceSet, references->DataSets[0]);
  EXPECT_EQ(best.DateEnd, 1919);
  EXPECT_EQ(g->Chart()->graphCount(), 4);
  EXPECT_EQ(drawnCounts(), (std::multiset<int>{80, 200}));
  // Another line, another reference: still two curves, the new pair.
  ASSERT_GT(g->ResultList()->count(), 1);
  g->DoubleClickResultLine(1);
  const TCrossDateResultValue& second = (*m.CrossDateList)[0].CrossDateData[1];
  EXPECT_EQ(g->Chart()->graphCount(), 4);
  EXPECT_EQ(drawnCounts(), (std::multiset<int>{80, static_cast<int>(second.ReferenceSet->Data.size())}));
}

TEST_F(MathGraphTest, RingEditsThroughTheDialogChangeOnlyTheCopyAndResetKeepsTheLastYear) {
  samples->DataSets[0]->Selected = true;
  samples->DataSets[1]->Selected = false;
  TfrmMathGraph* g = ShowStackGraph(form.get(), samples);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), Q("Math graph - " + samples->Name));
  const TMathGraphModel& m = g->Model();
  ASSERT_EQ(m.Graph.size(), 1u);
  PDataSet ds = samples->DataSets[0];

  // Insert before the ring of 1010: the dialog offers the curve's mean; 77 is entered.
  g->SetRingPosition(1010);
  WhenModal([](QWidget* modal) {
    auto* d = qobject_cast<TfrmVESKRingProperties*>(modal);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "VESKWin - Insert ring");
    d->RingWidthField()->LineEdit()->setText("77");
    d->accept();
  });
  g->ActionInsertBefore->trigger();
  ASSERT_EQ(m.Graph[0].Count(), 81);
  EXPECT_EQ(m.Graph[0].Data[10].Value, 77);
  EXPECT_EQ(HeaderDateEnd(m.Graph[0].Header), 1079) << "the last ring keeps its year";
  EXPECT_EQ(ds->Data.size(), 80u) << "only the copy changed";

  // Cancelled modification changes nothing; Shift+Del removes the ring under the pointer.
  WhenModal([](QWidget* modal) { modal->close(); });
  g->ActionModifyRing->trigger();
  EXPECT_EQ(m.Graph[0].Data[10].Value, 77);
  g->SetRingPosition(999);  // the first ring since the insertion
  Key(g, Qt::Key_Delete, {}, Qt::ShiftModifier);
  Key(g, Qt::Key_Delete, {}, Qt::ShiftModifier);  // the first year is now 1000: no ring at 999
  EXPECT_EQ(m.Graph[0].Count(), 80);
  EXPECT_EQ(HeaderDateBegin(m.Graph[0].Header), 1000);
  EXPECT_EQ(m.Graph[0].Data[9].Value, 77);

  // Moved away, O puts it back on the data set's last year.
  Key(g, Qt::Key_Left, {}, Qt::ShiftModifier);
  EXPECT_EQ(HeaderDateEnd(m.Graph[0].Header), 1069);
  Key(g, Qt::Key_O);
  EXPECT_EQ(HeaderDateEnd(m.Graph[0].Header), 1079);

  // S counts the sapwood from the pointer to the last ring.
  g->SetRingPosition(1070);
  Key(g, Qt::Key_S);
  EXPECT_EQ(GetHeaderInt(m.Graph[0].Header, "SapWoodRings"), 10);

  g->ActionApplyGraphChanges->trigger();
  EXPECT_EQ(ds->Data[9].Value, 77);
  EXPECT_EQ(ds->Data.size(), 80u);
  EXPECT_EQ(GetHeaderInt(ds->Header, "SapWoodRings"), 10);
  EXPECT_TRUE(ds->Changed);
}

TEST_F(MathGraphTest, AverageCurveIsTheYearlyMeanAndApplyingItAddsOneMeanCurve) {
  samples->DataSets[0]->Selected = true;
  samples->DataSets[1]->Selected = true;
  TfrmMathGraph* g = ShowStackGraph(form.get(), samples);
  ASSERT_NE(g, nullptr);
  Key(g, Qt::Key_Right, {}, Qt::ShiftModifier);  // S1 now 1010..1089, S2 1000..1069
  EXPECT_FALSE(g->AverageShown());
  Key(g, Qt::Key_A);
  ASSERT_TRUE(g->AverageShown());
  const TMathGraphModel& m = g->Model();
  const TAverageCurve& avg = m.AverageValues;
  ASSERT_DOUBLE_EQ(avg.ShiftX, 1000);
  ASSERT_EQ(avg.Data.size(), 90u);
  for (int year = 1000; year <= 1089; ++year) {
    int64_t sum = 0, n = 0;
    for (const TGraphData& c : m.Graph) {
      const int32_t i = RingIndexAt(c, year);
      if (i < 0) continue;
      sum += c.Data[static_cast<size_t>(i)].Value;
      ++n;
    }
    ASSERT_EQ(avg.Data[static_cast<size_t>(year - 1000)].Value, sum / n) << year;
  }
  // The drawn average is that curve.
  QCPGraph* drawn = nullptr;
  for (int i = 0; i < g->Chart()->graphCount(); ++i)
    if (g->Chart()->graph(i)->visible() && g->Chart()->graph(i)->dataCount() == 90) drawn = g->Chart()->graph(i);
  ASSERT_NE(drawn, nullptr);
  EXPECT_DOUBLE_EQ(drawn->data()->at(5)->value, static_cast<double>(avg.Data[5].Value));

  g->ActionApplyAverageGraph->trigger();
  g->ActionApplyAverageGraph->trigger();
  ASSERT_EQ(samples->DataSets.Count(), 3);
  PDataSet mean = samples->DataSets[2];
  EXPECT_EQ(GetHeaderValue(mean->Header, "SeriesType"), "Mean curve");
  EXPECT_EQ(mean->Keycode.substr(mean->Keycode.size() - 2), "-0");
  EXPECT_EQ(GetHeaderInt(mean->Header, "ChronoMemberCount"), 2);
  EXPECT_EQ(mean->Data.size(), 90u);
}

TEST_F(MathGraphTest, CutAfterAYearShortensEveryCurveIncludingReferences) {
  TfrmMathGraph* g = Dating(false);
  ASSERT_NE(g, nullptr);
  g->SetRingPosition(1950);
  g->CutAtRingPosition(false);
  for (const TGraphData& c : g->Model().Graph) EXPECT_LE(HeaderDateEnd(c.Header), 1950);
  EXPECT_EQ(g->Model().Graph[2].Count(), 151);  // 1800..1950
  EXPECT_EQ(references->DataSets[0]->Data.size(), 200u);
}

TEST_F(MathGraphTest, AnEmptyGraphTakesEveryKeyWithoutEffect) {
  TfrmMathGraph* g = ShowStackGraph(form.get(), Stack(2));
  ASSERT_NE(g, nullptr);
  for (int key : {Qt::Key_Right, Qt::Key_Space, Qt::Key_A, Qt::Key_O, Qt::Key_D, Qt::Key_S, Qt::Key_Y,
                  Qt::Key_Asterisk, Qt::Key_Minus, Qt::Key_PageDown})
    Key(g, key);
  Key(g, Qt::Key_Delete, {}, Qt::ShiftModifier);
  Key(g, Qt::Key_Delete, {}, Qt::ControlModifier);
  g->SetRingPosition(1900);
  g->CutAtRingPosition(true);
  for (QAction* a : {g->ActionApplyAllGraphChanges, g->ActionApplyGraphChanges, g->ActionApplyAverageGraph,
                     g->ActionFitGraphXYToChart, g->ActionMaximizeChartXY, g->ActionInsertBefore,
                     g->ActionModifyRing, g->ActionRemoveRing})
    a->trigger();
  EXPECT_EQ(g->Model().Selected, -1);
  EXPECT_EQ(Stack(2)->DataSets.Count(), 0);
  EXPECT_EQ(g->StatusText(0), "");
  EXPECT_EQ(g->StatusText(1), "Date: 1900");
}

TEST_F(MathGraphTest, LocksFollowTheOpenGraphsAndTheCheckResultsOpenFromOperation702) {
  TfrmMathGraph* a = ShowStackGraph(form.get(), samples);
  TfrmMathGraph* b = Dating(false);
  EXPECT_EQ(samples->Locked, 2);
  delete a;
  EXPECT_EQ(samples->Locked, 1);
  delete b;
  EXPECT_EQ(samples->Locked, 0);
  EXPECT_EQ(references->Locked, 0);

  // The segment check hands its results to the main window, which opens the check display.
  // S1 is dated two years too early, S2 right.
  SetLengthAndDateBegin(samples->DataSets[0]->Header, 80, 1838);
  SetLengthAndDateBegin(samples->DataSets[1]->Header, 70, 1900);
  SetKeyCode(samples->DataSets[1], "S2-WITH-A-LONG-KEY-CODE");  // lines longer than the first
  TSegmentCheckParams params;
  params.TakeOutSample = 1;  // the reference is a single series here
  ASSERT_TRUE(RunSegmentCheck(samples, {0, 1}, references, {0}, params));
  auto graphs = form->findChildren<TfrmMathGraph*>();
  ASSERT_EQ(graphs.size(), 1);
  TfrmMathGraph* c = graphs.front();
  EXPECT_EQ(c->windowTitle(), "Math graph - Crossdate check results");
  const TMathGraphModel& m = c->Model();
  ASSERT_TRUE(m.CofechaIndex.IsResult());
  // The first interval of S1 moves it by two years to its true place; the marked interval
  // covers the segment and the check line shows its correlation there.
  ASSERT_FALSE(m.CofechaResults->Data[0].Interval.empty());
  const TCofechaInterval& iv = m.CofechaResults->Data[0].Interval[0];
  EXPECT_EQ(iv.BestShift, 2);
  const TGraphData& s1 = m.Graph[0];
  EXPECT_EQ(m.Selected, 0);
  EXPECT_EQ(HeaderDateEnd(s1.Header), 1919);
  EXPECT_EQ(s1.MarkMinIndex, iv.CorrelationBegin - 1840);
  EXPECT_EQ(s1.MarkMaxIndex, iv.CorrelationEnd - 1840);
  EXPECT_NE(c->DatingLine(), "");
  EXPECT_NE(c->DatingLine().indexOf("100"), -1) << "a copy of the reference correlates fully";
  // Moved one year, the marks stay on the interval's years and the correlation drops.
  const QString atBest = c->DatingLine();
  Key(c, Qt::Key_Right);
  EXPECT_EQ(s1.MarkMinIndex, iv.CorrelationBegin - 1841);
  EXPECT_NE(c->DatingLine(), atBest);
  EXPECT_EQ(c->DatingLine().indexOf(" 100 "), -1);
  EXPECT_EQ(c->SelectedResultLine(), Q(FormatSegmentLine(m.CofechaResults->Data[0], iv)));
  EXPECT_EQ(c->ResultHeaderLine(), Q(FormatSegmentHeader()));
  EXPECT_EQ(c->ResultList()->item(0)->text(), Q(FormatSegmentShortLine(m.CofechaResults->Data[0])));
  // The lines share one size, that of the longest: the list scrolls sideways to the end of every
  // line, also of one longer than the first and the last.
  QListWidget* list = c->ResultList();
  const QFontMetrics metrics(list->font());
  int widest = 0;
  for (int row = 0; row < list->count(); ++row) {
    widest = std::max(widest, metrics.horizontalAdvance(list->item(row)->text()));
    EXPECT_GE(list->visualItemRect(list->item(row)).width(), metrics.horizontalAdvance(list->item(row)->text())) << row;
  }
  EXPECT_GT(widest, metrics.horizontalAdvance(list->item(0)->text()));
  EXPECT_GT(widest, metrics.horizontalAdvance(list->item(list->count() - 1)->text()));
}

TEST_F(MathGraphTest, ExportWritesEachPictureTypeAndRefusesUnknownOnes) {
  TfrmMathGraph* g = ShowStackGraph(form.get(), samples);
  ASSERT_NE(g, nullptr);
  for (const char* ext : {"png", "bmp", "pdf", "svg"}) {
    SCOPED_TRACE(ext);
    const QString file = Q(Path(std::string("graph.") + ext));
    QString error;
    ASSERT_TRUE(g->ExportChart(file, error)) << error.toStdString();
    EXPECT_GT(QFile(file).size(), 100);
  }
  // The printout goes through the printing component: one page.
  QString printError;
  ASSERT_TRUE(g->PrintToFile(Q(Path("page.pdf")), printError)) << printError.toStdString();
  EXPECT_EQ(PdfPageCount(Q(Path("page.pdf"))), 1);

  QString error;
  EXPECT_FALSE(g->ExportChart(Q(Path("graph.xyz")), error));
  EXPECT_NE(error.indexOf("unknown picture type"), -1);
  EXPECT_FALSE(QFile::exists(Q(Path("graph.xyz"))));
}

TEST_F(MathGraphTest, ShortcutListOpensOnceWithItsLines) {
  form->ActionMathGraphShortCuts->trigger();
  form->ActionMathGraphShortCuts->trigger();
  auto lists = form->findChildren<TfrmMathGraphShortcuts*>();
  ASSERT_EQ(lists.size(), 1);
  EXPECT_EQ(lists.front()->windowTitle(), "VESKWin - Math graph shortcuts");
  const QStringList lines = lists.front()->Text().split('\n');
  ASSERT_EQ(lines.size(), 40);
  EXPECT_EQ(lines[0], "Key shortcut             Math graph function");
  EXPECT_EQ(lines[38], "f or F                   Freeze scale ON/OFF");
  EXPECT_EQ(lines[39], "z or Z                   Zoom to the overlap of sample and reference");
  Key(lists.front(), Qt::Key_Escape);
  EXPECT_FALSE(lists.front()->isVisible());
}

TEST_F(MathGraphTest, StackWindowOpensItHeaderEditsMoveTheCurveAndSettingsRecolourIt) {
  samples->DataSets[1]->Selected = false;
  Window(0)->ActionMathGraph->trigger();
  auto graphs = form->findChildren<TfrmMathGraph*>();
  ASSERT_EQ(graphs.size(), 1);
  TfrmMathGraph* g = graphs.front();
  const TMathGraphModel& m = g->Model();
  ASSERT_EQ(m.Graph.size(), 1u);
  EXPECT_EQ(samples->Locked, 1);

  // The header editor works on the copy; the curve follows its new first year.
  WhenModal([](QWidget* modal) {
    auto* editor = qobject_cast<TfrmVESKHeader*>(modal);
    ASSERT_NE(editor, nullptr);
    editor->Field("DateEnd")->setText("1500");
    editor->accept();
  });
  g->ActionGraphEditHeader->trigger();
  EXPECT_EQ(HeaderDateBegin(m.Graph[0].Header), 1421);
  EXPECT_DOUBLE_EQ(m.Graph[0].ShiftX, 1421);
  EXPECT_EQ(HeaderDateBegin(samples->DataSets[0]->Header), 1000);

  // New colours reach the open graph through the main window.
  Preferences().Graph.SelectionColor = 0x0000FF;  // red
  form->UpdateResultWindows();
  QCPGraph* selected = nullptr;
  for (int i = 0; i < g->Chart()->graphCount(); ++i)
    if (g->Chart()->graph(i)->dataCount() == 80) selected = g->Chart()->graph(i);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->pen().color(), QColor(255, 0, 0));
}

TEST_F(MathGraphTest, CrossDateDialogOpensTheGraphByItsDatingOutput) {
  Preferences().CrossDate.SampleStack = "Data stack 1";
  Preferences().CrossDate.ReferenceStack = "Data stack 2";
  auto run = [this](int datingOutput, bool mathGraphButton) {
    WhenModal([=](QWidget* modal) {
      auto* dlg = static_cast<TfrmVESKCrossDate*>(modal);
      dlg->DatingOutputList()->setCurrentIndex(datingOutput);
      (mathGraphButton ? dlg->MathGraphButton() : dlg->CrossDateButton())->click();
    });
    form->ActionCrossDate->trigger();
  };
  auto count = [this](auto* type) {
    int n = 0;
    for (QMdiSubWindow* sub : form->MdiArea()->subWindowList())
      if (qobject_cast<decltype(type)>(sub->widget())) ++n;
    return n;
  };
  TfrmMathGraph* graph = nullptr;
  TfrmTextResultForm* text = nullptr;
  run(0, false);  // dating and text
  EXPECT_EQ(count(graph), 1);
  EXPECT_EQ(count(text), 1);
  run(1, false);  // only dating
  EXPECT_EQ(count(graph), 2);
  EXPECT_EQ(count(text), 1);
  run(2, false);  // only text
  EXPECT_EQ(count(graph), 2);
  EXPECT_EQ(count(text), 2);
  run(2, true);  // "Math graph": the dating display without a job
  EXPECT_EQ(count(graph), 3);
  for (auto* g : form->findChildren<TfrmMathGraph*>())
    EXPECT_EQ(g->Model().GraphFunction, g->Model().CrossDateList ? gfCrossDate : gfSampleReference);
  EXPECT_EQ(samples->Locked, 3);
}

// The view: Z zooms to the overlap of the sample and its reference, "+" keeps the selected curve
// in view, scrolling stops a margin beyond the data; the result list has the chosen columns.
TEST_F(MathGraphTest, ZoomToOverlapKeepInViewScrollLimitsAndListColumns) {
  Preferences().CrossDate.OutputColumns = "13,5,17,16,18";
  TfrmMathGraph* g = Dating(true);
  ASSERT_NE(g, nullptr);
  const TMathGraphModel& m = g->Model();
  QCustomPlot* chart = g->Chart();
  auto xRange = [chart] { return TAxisRange{chart->xAxis->range().lower, chart->xAxis->range().upper}; };

  // The list: key codes, then TV, Glk, DateL, CDI and DateR, as chosen.
  const QString title = g->findChild<QListWidget*>("ResultList")->parentWidget()->findChild<QLabel*>()->text();
  EXPECT_EQ(title, "  Sample     Ref.    TV Glk  DateL   CDI  DateR ");
  const TCrossDateResultValue& best = (*m.CrossDateList)[0].CrossDateData[0];
  EXPECT_EQ(g->ResultList()->item(0)->text(), Q(FormatColumnResultLine(best, {0, 1, 13, 5, 17, 16, 18})));

  // S1 (1840 … 1919) against the reference (1800 … 1999): Z shows their common years.
  ASSERT_EQ(m.SampleCurve, 0);
  Key(g, Qt::Key_Z, "z");
  const TAxisRange overlap = FitAxisRange(1840, 1919, Preferences().Graph.AbscissaSize, false);
  EXPECT_NEAR(xRange().Min, overlap.Min, 1e-9);
  EXPECT_NEAR(xRange().Max, overlap.Max, 1e-9);

  // "+" many times: the window narrows around the middle, yet S1 stays in it.
  g->ActionMaximizeChartX->trigger();
  for (int i = 0; i < 40; ++i) Key(g, Qt::Key_Plus, "+");
  EXPECT_LT(xRange().Max - xRange().Min, 40);
  EXPECT_GE(xRange().Max, 1840);
  EXPECT_LE(xRange().Min, 1919);
  // Zoomed in to a few years, the year axis still marks whole years only.
  for (auto [from, to] : {std::pair{1850.2, 1853.9}, std::pair{1898.5, 1913.5}}) {
    chart->xAxis->setRange(from, to);
    chart->replot();
    ASSERT_FALSE(chart->xAxis->tickVector().isEmpty());
    for (double tick : chart->xAxis->tickVector()) EXPECT_EQ(tick, std::round(tick)) << from << " .. " << to;
  }

  // Ctrl+Left as often as one likes: the window stops a tenth of its width before 1800.
  for (int i = 0; i < 200; ++i) Key(g, Qt::Key_Left, {}, Qt::ControlModifier);
  const double width = xRange().Max - xRange().Min;
  EXPECT_NEAR(xRange().Min, 1800 - 0.1 * width, 1e-6);
  for (int i = 0; i < 400; ++i) Key(g, Qt::Key_Right, {}, Qt::ControlModifier);
  EXPECT_NEAR(xRange().Max, 1999 + 0.1 * width, 1e-6);
}
