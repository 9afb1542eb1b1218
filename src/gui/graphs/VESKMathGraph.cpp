#include "graphs/VESKMathGraph.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "math/MathFunc.h"
#include "measure/VESKRingProperties.h"
#include "model/VESKHeaderForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

QColor fromTColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

const TGraphOptions& graphOptions() { return Preferences().Graph; }

QFont fixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

}  // namespace

// The chart with the program's own drawing on top: the year line at the pointer and the marks of
// commented rings of the selected curve. Painted over the finished chart, so that moving the
// mouse needs no replot.
class TMathChart : public QCustomPlot {
 public:
  explicit TMathChart(TfrmMathGraph* owner) : QCustomPlot(owner), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QCustomPlot::paintEvent(event);
    QPainter p(this);
    const QRect area = axisRect()->rect();
    const TMathGraphModel& m = owner_->model_;
    if (m.Selected < 0 || m.Selected >= static_cast<int32_t>(m.Graph.size())) return;
    const TGraphOptions& o = graphOptions();
    if (owner_->ringPositionOK_) {
      const double x = xAxis->coordToPixel(owner_->ringPosition_);
      if (x >= area.left() && x <= area.right()) {
        p.setPen(QPen(fromTColor(o.SelectionColor), 1));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
      }
    }
    const TGraphData& c = m.Graph[static_cast<size_t>(m.Selected)];
    p.setPen(QPen(fromTColor(o.CommentColor), 1));
    for (int32_t i = 0; i < c.Count(); ++i) {
      const TDataValue& v = c.Data[static_cast<size_t>(i)];
      if (v.Flags.empty() && v.Comment.empty()) continue;
      const double x = xAxis->coordToPixel(CurveX(c, i));
      if (x < area.left() || x > area.right()) continue;
      p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() - 15));
    }
  }

 private:
  TfrmMathGraph* owner_;
};

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TfrmMathGraph::TfrmMathGraph(IMainWindow* mainForm, TGraphFunction function, PDataStack samples,
                             const TIntegerArray& sampleIndices, PDataStack references,
                             const TIntegerArray& referenceIndices,
                             std::unique_ptr<TAllCrossDateResults> list,
                             std::unique_ptr<TCofechaResults> checkResults)
    : QMainWindow(nullptr), mainForm_(mainForm) {
  setObjectName("frmMathGraph");
  setAttribute(Qt::WA_DeleteOnClose);
  model_.GraphFunction = function;
  model_.SampleStack = samples;
  model_.ReferenceStack = function == gfSamples ? nullptr : references;
  model_.Samples = sampleIndices;
  model_.References = function == gfSamples ? TIntegerArray{} : referenceIndices;
  model_.CrossDateList = std::move(list);
  model_.CofechaResults = std::move(checkResults);
  if (model_.SampleStack) ++model_.SampleStack->Locked;
  if (model_.ReferenceStack) ++model_.ReferenceStack->Locked;

  const TGraphOptions& o = graphOptions();
  if (function == gfSamples) {
    model_.AddCurves(samples, sampleIndices, gdtSingle, true, false, o);
  } else {
    model_.AddCurves(samples, sampleIndices, gdtSample, true, false, o);
    model_.AddCurves(references, referenceIndices, gdtReference, true, true, o);
  }
  model_.Average.Color = o.AverageColor;
  model_.Average.Size = o.AverageLineSize;

  printer_ = new TExtPrinter(this);
  printer_->SetTitle("VESKWin");
  createActions();
  buildLayout();
  createMenus();
  for (size_t i = 0; i < model_.Graph.size(); ++i) addSeriesFor(i);
  drawAll();

  // Opening: panels, header lines, colours, lists, the first selection, average and axes.
  const bool cofecha = function == gfCofecha;
  resultLines_[0]->setText(Q(cofecha ? FormatSegmentHeader() : FormatColumnHeaderLine()));
  resultTitle_->setText(Q(cofecha ? FormatSegmentShortHeader() : FormatShortResultHeader()));
  applyColors();
  fillLists();
  if (model_.Selected < 0) {
    model_.SelectNext(true);
    selectionChanged();
  }
  drawAverage();
  adjustXAxis(true, true, false);
  adjustYAxis(true, true, false);
  updateStatus();
  updateDatingLine();
  replot();
  resize(900, 600);
}

TfrmMathGraph::~TfrmMathGraph() {
  if (model_.SampleStack) --model_.SampleStack->Locked;
  if (model_.ReferenceStack) --model_.ReferenceStack->Locked;
}

QCustomPlot* TfrmMathGraph::Chart() const { return chart_; }

void TfrmMathGraph::createActions() {
  auto make = [this](const char* name, const QString& caption, const QKeySequence& key = {}) {
    QAction* a = MakeAction(this, name, caption, caption, 0, key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  ActionApplyGraphChanges = make("ActionApplyGraphChanges", "Apply series changes");
  ActionApplyAllGraphChanges = make("ActionApplyAllGraphChanges", "Apply all series changes");
  ActionApplyAverageGraph = make("ActionApplyAverageGraph", "Apply average series");
  ActionCloseApply = make("ActionCloseApply", "Close graph and apply changes");
  ActionCloseCancel = make("ActionCloseCancel", "Close graph and discard changes");
  ActionGraphSelectNext = make("ActionGraphSelectNext", "Select next series", QKeySequence(Qt::Key_Space));
  ActionGraphSelectPrevious =
      make("ActionGraphSelectPrevious", "Select previous series", QKeySequence(Qt::SHIFT | Qt::Key_Space));
  ActionRemoveSeries = make("ActionRemoveSeries", "Remove selected series", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  ActionGraphEditHeader = make("ActionGraphEditHeader", "Edit series header", QKeySequence(Qt::CTRL | Qt::Key_H));
  ActionDateSeries = make("ActionDateSeries", "Set series dated", QKeySequence(Qt::Key_D));
  ActionUndateSeries = make("ActionUndateSeries", "Set series undated", QKeySequence(Qt::Key_U));
  ActionSapwoodRings = make("ActionSapwoodRings", "Set series sapwood rings", QKeySequence(Qt::Key_S));
  ActionGraphShowHideGrid = make("ActionGraphShowHideGrid", "Show/hide grid");
  ActionGraphShowHideGrid->setCheckable(true);
  ActionGraphShowHideGrid->setChecked(true);
  ActionGraphShowHideAverage = make("ActionGraphShowHideAverage", "Show/hide average", QKeySequence(Qt::Key_A));
  ActionGraphShowHideAverage->setCheckable(true);
  ActionFitGraphXToChart = make("ActionFitGraphXToChart", "Fit selected to abszissa");
  ActionFitGraphYToChart = make("ActionFitGraphYToChart", "Fit selected to ordinate");
  ActionFitGraphXYToChart = make("ActionFitGraphXYToChart", "Fit selected to chart");
  ActionMaximizeChartX = make("ActionMaximizeChartX", "Fit all graphs to abszissa");
  ActionMaximizeChartY = make("ActionMaximizeChartY", "Fit all graphs to ordinate");
  ActionMaximizeChartXY = make("ActionMaximizeChartXY", "Fit all graphs to chart");
  ActionFreezeGraph = make("ActionFreezeGraph", "Freeze graph", QKeySequence(Qt::Key_F));
  ActionFreezeGraph->setCheckable(true);
  ActionCopyToClipboard = make("ActionCopyToClipboard", "Copy", QKeySequence(Qt::CTRL | Qt::Key_Insert));
  ActionExport = make("ActionExport", "Export graph ...");
  ActionPrint = make("ActionPrint", "Print ...", QKeySequence(Qt::CTRL | Qt::Key_P));
  ActionPrinterSetup = make("ActionPrinterSetup", "Printer setup ...");
  ActionInsertBefore = make("ActionInsertBefore", "Insert ring before selected ring");
  ActionInsertAfter = make("ActionInsertAfter", "Insert ring after selected ring");
  ActionModifyRing = make("ActionModifyRing", "Modify ring properties");
  ActionRemoveRing = make("ActionRemoveRing", "Remove selected ring", QKeySequence(Qt::SHIFT | Qt::Key_Delete));

  connect(ActionApplyGraphChanges, &QAction::triggered, this, [this] { applySelected(); });
  connect(ActionApplyAllGraphChanges, &QAction::triggered, this, [this] { applyAll(); });
  connect(ActionApplyAverageGraph, &QAction::triggered, this, [this] { applyAverage(); });
  connect(ActionCloseApply, &QAction::triggered, this, [this] {
    applyAll();
    closeGraph();
  });
  connect(ActionCloseCancel, &QAction::triggered, this, [this] { closeGraph(); });
  connect(ActionGraphSelectNext, &QAction::triggered, this, [this] {
    model_.SelectNext(true);
    selectionChanged();
  });
  connect(ActionGraphSelectPrevious, &QAction::triggered, this, [this] {
    model_.SelectNext(false);
    selectionChanged();
  });
  connect(ActionRemoveSeries, &QAction::triggered, this, [this] { removeSelected(); });
  connect(ActionGraphEditHeader, &QAction::triggered, this, [this] { editHeader(); });
  connect(ActionDateSeries, &QAction::triggered, this, [this] { setDated(true); });
  connect(ActionUndateSeries, &QAction::triggered, this, [this] { setDated(false); });
  connect(ActionSapwoodRings, &QAction::triggered, this, [this] { setSapwood(); });
  connect(ActionGraphShowHideGrid, &QAction::toggled, this, [this](bool on) {
    chart_->xAxis->grid()->setVisible(on);
    chart_->yAxis->grid()->setVisible(on);
    replot();
  });
  connect(ActionGraphShowHideAverage, &QAction::toggled, this, [this] { toggleAverage(); });
  connect(ActionFitGraphXToChart, &QAction::triggered, this, [this] { fitSelected(true, false); });
  connect(ActionFitGraphYToChart, &QAction::triggered, this, [this] { fitSelected(false, true); });
  connect(ActionFitGraphXYToChart, &QAction::triggered, this, [this] { fitSelected(true, true); });
  connect(ActionMaximizeChartX, &QAction::triggered, this, [this] { fitAll(true, false); });
  connect(ActionMaximizeChartY, &QAction::triggered, this, [this] { fitAll(false, true); });
  connect(ActionMaximizeChartXY, &QAction::triggered, this, [this] { fitAll(true, true); });
  connect(ActionCopyToClipboard, &QAction::triggered, this, [this] { copyToClipboard(); });
  connect(ActionExport, &QAction::triggered, this, [this] { exportGraph(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printerSetup(); });
  connect(ActionInsertBefore, &QAction::triggered, this, [this] { insertRing(false); });
  connect(ActionInsertAfter, &QAction::triggered, this, [this] { insertRing(true); });
  connect(ActionModifyRing, &QAction::triggered, this, [this] { modifyRing(); });
  connect(ActionRemoveRing, &QAction::triggered, this, [this] { removeRing(); });
}

void TfrmMathGraph::createMenus() {
  fileMenu_ = new QMenu("&File", this);
  fileMenu_->addActions({ActionApplyGraphChanges, ActionApplyAllGraphChanges});
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionExport);
  fileMenu_->addSeparator();
  fileMenu_->addActions({ActionPrint, ActionPrinterSetup});
  fileMenu_->addSeparator();
  fileMenu_->addActions({ActionCloseApply, ActionCloseCancel});
  editMenu_ = new QMenu("&Edit", this);
  editMenu_->addAction(ActionCopyToClipboard);
  editMenu_->addSeparator();
  editMenu_->addActions({ActionGraphSelectNext, ActionGraphSelectPrevious});
  editMenu_->addSeparator();
  editMenu_->addAction(ActionRemoveSeries);
  editMenu_->addSeparator();
  editMenu_->addActions({ActionDateSeries, ActionUndateSeries, ActionGraphEditHeader});
  viewMenu_ = new QMenu("&View", this);
  viewMenu_->addActions({ActionGraphShowHideGrid, ActionGraphShowHideAverage});
  viewMenu_->addSeparator();
  viewMenu_->addActions({ActionFitGraphXToChart, ActionFitGraphYToChart, ActionFitGraphXYToChart});
  viewMenu_->addSeparator();
  viewMenu_->addActions({ActionMaximizeChartX, ActionMaximizeChartY, ActionMaximizeChartXY});
  for (QMenu* m : {fileMenu_, editMenu_, viewMenu_}) menuBar()->addMenu(m);
  // The main window shows these menus while the graph is active.
  menuBar()->hide();

  toolBar_ = addToolBar("Math graph");
  toolBar_->setObjectName("MathGraphToolBar");
  toolBar_->addActions({ActionGraphShowHideGrid, ActionGraphShowHideAverage});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionFitGraphXToChart, ActionFitGraphYToChart, ActionFitGraphXYToChart,
                        ActionMaximizeChartX, ActionMaximizeChartY, ActionMaximizeChartXY, ActionFreezeGraph});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionGraphSelectPrevious, ActionGraphSelectNext});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionCopyToClipboard, ActionExport});
  toolBar_->addSeparator();
  toolBar_->addActions({ActionPrint, ActionPrinterSetup});
  toolBar_->addSeparator();
  toolBar_->addAction(ActionGraphEditHeader);
  toolBar_->addSeparator();
  toolBar_->addActions({ActionApplyGraphChanges, ActionApplyAllGraphChanges, ActionApplyAverageGraph});
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The desktop's icons for the standard actions, the program's own for the rest.
  const std::pair<QAction*, const char*> icons[] = {
      {ActionGraphSelectPrevious, "go-previous"}, {ActionGraphSelectNext, "go-next"},
      {ActionCopyToClipboard, "edit-copy"},       {ActionExport, "document-export"},
      {ActionPrint, "document-print"},            {ActionPrinterSetup, "document-page-setup"}};
  for (auto [action, name] : icons) action->setIcon(QIcon::fromTheme(name));
  ApplyToolIcons(toolBar_);

  popupMenu_ = new QMenu(this);
  popupMenu_->addActions({ActionInsertBefore, ActionInsertAfter, ActionModifyRing, ActionRemoveRing});
}

void TfrmMathGraph::buildLayout() {
  const TGraphFunction f = model_.GraphFunction;
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);

  auto listWidget = [this](const char* name) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->installEventFilter(this);
    list->setFont(fixedFont());
    return list;
  };

  resultPanel_ = new QWidget(splitter_);
  auto* rl = new QVBoxLayout(resultPanel_);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(2);
  resultTitle_ = new QLabel(resultPanel_);
  resultTitle_->setFont(fixedFont());
  resultList_ = listWidget("ResultList");
  rl->addWidget(resultTitle_);
  rl->addWidget(resultList_, 1);
  connect(resultList_, &QListWidget::currentRowChanged, this, [this](int row) { ClickResultLine(row); });
  connect(resultList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { DoubleClickResultLine(resultList_->row(item)); });
  resultPanel_->setVisible(f == gfCrossDate || f == gfCofecha);

  listPanel_ = new QWidget(splitter_);
  auto* ll = new QVBoxLayout(listPanel_);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* lists = new QSplitter(Qt::Vertical, listPanel_);
  ll->addWidget(lists);
  auto* samplePanel = new QWidget(lists);
  auto* sl = new QVBoxLayout(samplePanel);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(2);
  sl->addWidget(new QLabel("Samples", samplePanel));
  sampleList_ = listWidget("SampleList");
  sl->addWidget(sampleList_, 1);
  referencePanel_ = new QWidget(lists);
  auto* refl = new QVBoxLayout(referencePanel_);
  refl->setContentsMargins(0, 0, 0, 0);
  refl->setSpacing(2);
  refl->addWidget(new QLabel("References", referencePanel_));
  referenceList_ = listWidget("ReferenceList");
  refl->addWidget(referenceList_, 1);
  referencePanel_->setVisible(f == gfSampleReference);
  listPanel_->setVisible(f == gfSamples || f == gfSampleReference);
  connect(sampleList_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ClickSampleList(sampleList_->row(item)); });
  connect(referenceList_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ClickReferenceList(referenceList_->row(item)); });

  auto* right = new QWidget(splitter_);
  auto* vl = new QVBoxLayout(right);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(0);
  chart_ = new TMathChart(this);
  chart_->setObjectName("MathGraphChart");
  chart_->setFocusPolicy(Qt::StrongFocus);
  chart_->installEventFilter(this);
  chart_->setMouseTracking(true);
  chart_->plotLayout()->setMargins(QMargins(2, 2, 2, 2));
  chart_->setNoAntialiasingOnDrag(true);
  chart_->setPlottingHint(QCP::phFastPolylines, true);
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  for (QCPAxis* axis : {chart_->xAxis, chart_->xAxis2, chart_->yAxis, chart_->yAxis2}) {
    axis->setVisible(true);
    axis->setTickLabels(true);
    axis->setNumberFormat("g");
    axis->setNumberPrecision(10);
  }
  chart_->xAxis2->grid()->setVisible(false);
  chart_->yAxis2->grid()->setVisible(false);
  // The selected curve, the average and the marks live on their own buffered layer: moving the
  // selected curve redraws that layer alone while the axes stay as they are.
  chart_->addLayer("selected", chart_->layer("main"), QCustomPlot::limAbove);
  chart_->layer("selected")->setMode(QCPLayer::lmBuffered);
  chart_->setNotAntialiasedElements(QCP::aePlottables);
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    chart_->xAxis2->setRange(r);
  });
  connect(chart_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    chart_->yAxis2->setRange(r);
  });
  connect(chart_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { chartMouseMove(e); });
  connect(chart_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { chartMousePress(e); });
  connect(chart_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) { chartMouseRelease(e); });
  averageSeries_ = chart_->addGraph(chart_->xAxis, chart_->yAxis);
  averageSeries_->setLayer("selected");
  averageSeries_->setVisible(false);
  markSeries_ = chart_->addGraph(chart_->xAxis, chart_->yAxis);
  markSeries_->setLayer("selected");
  vl->addWidget(chart_, 1);

  const int lines = f == gfSamples ? 0 : f == gfSampleReference ? 2 : 3;
  // The lines are as wide as the chosen columns make them: they scroll sideways.
  auto* linesScroll = new QScrollArea(right);
  linesScroll->setObjectName("ResultLines");
  linesScroll->setFrameShape(QFrame::NoFrame);
  linesScroll->setWidgetResizable(true);
  linesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  linesScroll->setFocusPolicy(Qt::NoFocus);
  auto* linesPanel = new QWidget(linesScroll);
  linesPanel->setAutoFillBackground(true);
  auto* pl = new QVBoxLayout(linesPanel);
  pl->setContentsMargins(4, 2, 4, 2);
  pl->setSpacing(0);
  for (int i = 0; i < 3; ++i) {
    resultLines_[i] = new QLabel(linesPanel);
    resultLines_[i]->setFont(fixedFont());
    resultLines_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLines_[i]->setTextFormat(Qt::PlainText);
    pl->addWidget(resultLines_[i]);
  }
  // Two lines: the header and the dating line.
  resultLines_[1]->setVisible(lines == 3);
  linesScroll->setWidget(linesPanel);
  const int lineHeight = QFontMetrics(fixedFont()).lineSpacing();
  linesScroll->setFixedHeight(lineHeight * lines + 6 + linesScroll->horizontalScrollBar()->sizeHint().height());
  linesScroll->setVisible(lines > 0);
  linesPanel_ = linesPanel;
  vl->addWidget(linesScroll);

  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 0);
  splitter_->setStretchFactor(2, 1);
  const QFontMetrics fm(fixedFont());
  const int listWidth = fm.horizontalAdvance(Q(FormatShortResultHeader()) + "xxxx") +
                        resultList_->verticalScrollBar()->sizeHint().width() + 8;
  resultPanel_->setMinimumWidth(std::min(listWidth, 420));
  splitter_->setSizes({listWidth, fm.horizontalAdvance(QString(14, 'x')) + 20, 700});
  setCentralWidget(splitter_);

  status_[0] = new QLabel(this);
  status_[0]->setMinimumWidth(470);
  status_[1] = new QLabel(this);
  // The first panel is at least 470 pixels and as wide as its text when there is room; long
  // texts never widen the window.
  status_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(status_[0]);
  statusBar()->addWidget(status_[1], 1);
}

void TfrmMathGraph::addSeriesFor(size_t i) {
  QCPGraph* g = chart_->addGraph(chart_->xAxis, chart_->yAxis);
  g->setAdaptiveSampling(true);
  g->setLineStyle(QCPGraph::lsLine);
  series_.insert(series_.begin() + static_cast<std::ptrdiff_t>(i), g);
  styleCurve(static_cast<int32_t>(i));
}

void TfrmMathGraph::applyColors() {
  const TGraphOptions& o = graphOptions();
  const QColor background = fromTColor(o.BackgroundColor), label = fromTColor(o.LabelColor);
  const QColor axisColor = fromTColor(o.AxisColor), grid = fromTColor(o.GridColor);
  chart_->setBackground(background);
  QFont font(Q(o.ChartFontName), std::max(o.ChartFontSize, 4));
  for (QCPAxis* axis : {chart_->xAxis, chart_->xAxis2, chart_->yAxis, chart_->yAxis2}) {
    axis->setBasePen(QPen(axisColor));
    axis->setTickPen(QPen(axisColor));
    axis->setSubTickPen(QPen(axisColor));
    axis->setTickLabelColor(label);
    axis->setTickLabelFont(font);
    axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
    axis->grid()->setSubGridVisible(false);
  }
  for (QWidget* w : {static_cast<QWidget*>(resultList_), static_cast<QWidget*>(sampleList_),
                     static_cast<QWidget*>(referenceList_)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, label);
    w->setPalette(p);
  }
  for (QWidget* l : {static_cast<QWidget*>(resultLines_[0]), static_cast<QWidget*>(resultLines_[1]),
                     static_cast<QWidget*>(resultLines_[2]), static_cast<QWidget*>(resultTitle_),
                     linesPanel_}) {
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, label);
    l->setPalette(p);
  }
  model_.Average.Color = o.AverageColor;
  model_.Average.Size = o.AverageLineSize;
  averageSeries_->setPen(QPen(fromTColor(o.AverageColor), o.AverageLineSize));
  markSeries_->setPen(QPen(fromTColor(o.MarkAreaColor), std::max(1, o.StandardLineSize + 1)));
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
}

void TfrmMathGraph::fillLists() {
  resultList_->clear();
  sampleList_->clear();
  referenceList_->clear();
  resultLines_[1]->clear();
  resultLines_[2]->clear();
  const TGraphFunction f = model_.GraphFunction;
  if (f == gfSamples || f == gfSampleReference) {
    for (const TGraphData& c : model_.Graph) {
      QListWidget* list = c.DataType == gdtReference ? referenceList_ : sampleList_;
      list->addItem(Q(GetKeyCode(c.DataSet)));
    }
    if (sampleList_->count() > 0) {
      sampleList_->setCurrentRow(0);
      ClickSampleList(0);
    }
    if (f == gfSampleReference && referenceList_->count() > 0) {
      referenceList_->setCurrentRow(0);
      ClickReferenceList(0);
    }
    return;
  }
  model_.FillResultList();
  QSignalBlocker block(resultList_);
  for (const std::string& line : model_.ResultLines) resultList_->addItem(Q(line));
  // The first result line (the second line of a check list) is chosen at once.
  const int first = f == gfCofecha ? 1 : 0;
  if (first < resultList_->count()) {
    resultList_->setCurrentRow(first);
    ClickResultLine(first);
    DoubleClickResultLine(first);
  }
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void TfrmMathGraph::styleCurve(int32_t i) {
  const TGraphData& c = model_.Graph[static_cast<size_t>(i)];
  QCPGraph* g = series_[static_cast<size_t>(i)];
  const bool selected = i == model_.Selected;
  g->setPen(QPen(fromTColor(selected ? graphOptions().SelectionColor : c.Color), std::max(c.Size, 1)));
  g->setLayer(selected ? "selected" : "main");
}

void TfrmMathGraph::drawCurve(int32_t i) {
  TGraphData& c = model_.Graph[static_cast<size_t>(i)];
  UpdateCurveAverages(c);
  QCPGraph* g = series_[static_cast<size_t>(i)];
  const bool log = model_.Logarithmic();
  if (!c.Visible) {
    g->data()->clear();
  } else {
    QVector<QCPGraphData> points(c.Count());
    for (int32_t k = 0; k < c.Count(); ++k) points[k] = QCPGraphData(CurveX(c, k), CurveY(c, k, log));
    g->data()->set(points, c.StretchFactorX > 0);
  }
  if (i == model_.Selected) drawMarks();
}

void TfrmMathGraph::drawMarks() {
  markSeries_->data()->clear();
  if (model_.Selected < 0) return;
  const TGraphData& c = model_.Graph[static_cast<size_t>(model_.Selected)];
  if (!c.Visible || c.MarkMinIndex > c.MarkMaxIndex) return;
  // The colour of a point colours the segment leading to it: the marked run starts one point
  // before the first marked index.
  const bool log = model_.Logarithmic();
  QVector<QCPGraphData> points;
  for (int32_t k = std::max(c.MarkMinIndex, 0); k <= std::min(c.MarkMaxIndex, c.Count() - 1); ++k)
    points.push_back(QCPGraphData(CurveX(c, k), CurveY(c, k, log)));
  markSeries_->data()->set(points, true);
}

void TfrmMathGraph::drawAll() {
  for (size_t i = 0; i < model_.Graph.size(); ++i) drawCurve(static_cast<int32_t>(i));
}

void TfrmMathGraph::drawAverage() {
  averageSeries_->data()->clear();
  const bool shown = AverageShown();
  averageSeries_->setVisible(shown);
  if (!shown) return;
  model_.RecomputeAverage();
  const auto& data = model_.AverageValues.Data;
  QVector<QCPGraphData> points(static_cast<int>(data.size()));
  const bool log = model_.Logarithmic();
  for (size_t k = 0; k < data.size(); ++k) {
    double y = static_cast<double>(data[k].Value);
    if (log) y = std::max(y, 1e-9);
    points[static_cast<int>(k)] = QCPGraphData(model_.AverageValues.ShiftX + static_cast<double>(k), y);
  }
  averageSeries_->data()->set(points, true);
}

void TfrmMathGraph::Redraw() { showPairUpdates(); }

void TfrmMathGraph::replot() { chart_->replot(QCustomPlot::rpQueuedReplot); }

// ---------------------------------------------------------------------------
// Updates
// ---------------------------------------------------------------------------

void TfrmMathGraph::curveChanged(int32_t i, bool valuesChanged) {
  if (valuesChanged) model_.CurveValuesChanged(i);
  if (i >= 0) drawCurve(i);
  drawAverage();
  const QCPRange x = chart_->xAxis->range(), y = chart_->yAxis->range();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  updateStatus();
  updateDatingLine();
  if (i >= 0 && i == model_.Selected && chart_->xAxis->range() == x && chart_->yAxis->range() == y &&
      isVisible())
    chart_->layer("selected")->replot();
  else
    replot();
}

void TfrmMathGraph::selectionChanged() {
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
  drawMarks();
  adjustXAxis(true, false, false);
  adjustYAxis(true, false, false);
  updateStatus();
  replot();
}

void TfrmMathGraph::select(int32_t i) {
  if (!model_.SelectCurve(i)) return;
  selectionChanged();
}

void TfrmMathGraph::showPairUpdates() {
  drawAll();
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
  drawAverage();
  adjustXAxis(true, false, false);
  adjustYAxis(true, false, false);
  updateStatus();
  updateDatingLine();
  replot();
}

void TfrmMathGraph::updateStatus() {
  const TGraphData* sel = model_.Selected >= 0 ? &model_.Graph[static_cast<size_t>(model_.Selected)] : nullptr;
  status_[0]->setText(sel ? Q(CurveStatusText(*sel)) : QString());
  status_[1]->setText(Q(RingStatusText(sel, ringPositionOK_, ringPosition_)));
}

void TfrmMathGraph::updateDatingLine() {
  if (model_.GraphFunction == gfCofecha) {
    // The check display: the marked interval and the line of the curve's current position.
    if (model_.UpdateCheckMarks()) {
      drawMarks();
      resultLines_[2]->setText(Q(model_.CheckLine()));
    }
    return;
  }
  if (model_.GraphFunction == gfSamples) return;
  resultLines_[2]->setText(Q(model_.DatingLine()));
}

void TfrmMathGraph::refreshStacks() {
  for (PDataStack s : {model_.SampleStack, model_.ReferenceStack})
    if (s && s->Refresh) s->Refresh();
}

// ---------------------------------------------------------------------------
// Axes
// ---------------------------------------------------------------------------

void TfrmMathGraph::setXRange(TAxisRange r) {
  chart_->xAxis->setRange(r.Min, r.Max);
  chart_->xAxis2->setRange(r.Min, r.Max);
}

void TfrmMathGraph::setYRange(TAxisRange r) {
  chart_->yAxis->setRange(r.Min, r.Max);
  chart_->yAxis2->setRange(r.Min, r.Max);
}

namespace {

std::optional<TAxisRange> spanOf(const std::vector<TGraphData>& curves, const TAverageCurve* avg, bool x,
                                 bool log, int32_t only) {
  bool any = false;
  double lo = 0, hi = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (only >= 0 && static_cast<int32_t>(i) != only) continue;
    double a, b;
    if (!(x ? CurveXSpan(curves[i], a, b) : CurveYSpan(curves[i], log, a, b))) continue;
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  }
  if (avg && only < 0 && !avg->Data.empty()) {
    for (size_t k = 0; k < avg->Data.size(); ++k) {
      const double v = x ? avg->ShiftX + static_cast<double>(k) : static_cast<double>(avg->Data[k].Value);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return TAxisRange{lo, hi};
}

}  // namespace

void TfrmMathGraph::adjustXAxis(bool force, bool ignoreFreeze, bool keepWindow) {
  TAxisInputs in;
  in.force = force;
  in.ignoreFreeze = ignoreFreeze;
  in.keepWindow = keepWindow;
  in.frozen = Frozen();
  in.current = {chart_->xAxis->range().lower, chart_->xAxis->range().upper};
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  if (model_.Selected >= 0) in.selectedSpan = spanOf(model_.Graph, nullptr, true, false, model_.Selected);
  in.allSpan = spanOf(model_.Graph, avg, true, false, -1);
  if (auto r = ManageAxis(AbscissaSettings(graphOptions()), in)) setXRange(*r);
}

void TfrmMathGraph::adjustYAxis(bool force, bool ignoreFreeze, bool keepWindow) {
  const bool log = model_.Logarithmic();
  if (force && ignoreFreeze) {
    auto type = log ? QCPAxis::stLogarithmic : QCPAxis::stLinear;
    for (QCPAxis* axis : {chart_->yAxis, chart_->yAxis2}) {
      axis->setScaleType(type);
      axis->setTicker(log ? QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog)
                          : QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    if (log) setYRange(LogarithmicRange({chart_->yAxis->range().lower, chart_->yAxis->range().upper}));
  }
  TAxisInputs in;
  in.force = force;
  in.ignoreFreeze = ignoreFreeze;
  in.keepWindow = keepWindow;
  in.frozen = Frozen();
  in.logarithmic = log;
  in.current = {chart_->yAxis->range().lower, chart_->yAxis->range().upper};
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  if (model_.Selected >= 0) in.selectedSpan = spanOf(model_.Graph, nullptr, false, log, model_.Selected);
  in.allSpan = spanOf(model_.Graph, avg, false, log, -1);
  if (auto r = ManageAxis(OrdinateSettings(graphOptions()), in)) setYRange(*r);
}

void TfrmMathGraph::fitSelected(bool x, bool y) {
  if (model_.Selected < 0) return;
  const bool log = model_.Logarithmic();
  const TGraphOptions& o = graphOptions();
  if (x)
    if (auto s = spanOf(model_.Graph, nullptr, true, false, model_.Selected))
      setXRange(FitAxisRange(s->Min, s->Max, o.AbscissaSize, false));
  if (y)
    if (auto s = spanOf(model_.Graph, nullptr, false, log, model_.Selected))
      setYRange(FitAxisRange(s->Min, s->Max, o.OrdinateSize, log));
  replot();
}

void TfrmMathGraph::fitAll(bool x, bool y) {
  const bool log = model_.Logarithmic();
  const TGraphOptions& o = graphOptions();
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  if (x)
    if (auto s = spanOf(model_.Graph, avg, true, false, -1)) setXRange(FitAxisRange(s->Min, s->Max, o.AbscissaSize, false));
  if (y)
    if (auto s = spanOf(model_.Graph, avg, false, log, -1)) setYRange(FitAxisRange(s->Min, s->Max, o.OrdinateSize, log));
  replot();
}

void TfrmMathGraph::scroll(double dx, double dy) {
  setXRange(ScrollAxisRange({chart_->xAxis->range().lower, chart_->xAxis->range().upper}, dx));
  TAxisRange y = ScrollAxisRange({chart_->yAxis->range().lower, chart_->yAxis->range().upper}, dy);
  setYRange(model_.Logarithmic() ? LogarithmicRange(y) : y);
  replot();
}

void TfrmMathGraph::zoom(double fx, double fy) {
  setXRange(ZoomAxisRange({chart_->xAxis->range().lower, chart_->xAxis->range().upper}, fx));
  TAxisRange y = ZoomAxisRange({chart_->yAxis->range().lower, chart_->yAxis->range().upper}, fy);
  setYRange(model_.Logarithmic() ? LogarithmicRange(y) : y);
  replot();
}

// ---------------------------------------------------------------------------
// State for the callers
// ---------------------------------------------------------------------------

QString TfrmMathGraph::ResultHeaderLine() const { return resultLines_[0]->text(); }
QString TfrmMathGraph::SelectedResultLine() const { return resultLines_[1]->text(); }
QString TfrmMathGraph::DatingLine() const { return resultLines_[2]->text(); }
QString TfrmMathGraph::StatusText(int panel) const { return status_[panel == 0 ? 0 : 1]->text(); }
bool TfrmMathGraph::AverageShown() const { return ActionGraphShowHideAverage->isChecked(); }
bool TfrmMathGraph::Frozen() const { return ActionFreezeGraph->isChecked(); }

void TfrmMathGraph::SetRingPosition(int32_t year, bool inside) {
  ringPosition_ = inside ? year : -1;
  ringPositionOK_ = inside;
  updateStatus();
  chart_->update();  // only the year line moves; no replot
}

void TfrmMathGraph::ClickResultLine(int line) {
  resultLines_[1]->setText(Q(model_.ResultLineOf(line)));
}

void TfrmMathGraph::DoubleClickResultLine(int line) {
  if (!model_.ChooseResult(line)) return;
  if (model_.GraphFunction == gfCofecha) {
    // Only the pair is shown; the marked interval and the check line follow the curve.
    showPairUpdates();
    return;
  }
  showPairUpdates();
}

void TfrmMathGraph::ClickSampleList(int row) {
  if (row < 0) return;
  if (model_.GraphFunction == gfSamples) {
    if (row < static_cast<int>(model_.Graph.size())) select(row);
    return;
  }
  const int sRow = sampleList_->currentRow(), rRow = referenceList_->currentRow();
  (void)row;
  auto curveOf = [this](QListWidget* list, int r, TGraphDataType type) {
    if (r < 0 || !list->item(r)) return -1;
    int k = 0;
    for (size_t i = 0; i < model_.Graph.size(); ++i) {
      if (model_.Graph[i].DataType != type) continue;
      if (k++ == r) return static_cast<int>(i);
    }
    return -1;
  };
  const int s = curveOf(sampleList_, sRow, gdtSample), r = curveOf(referenceList_, rRow, gdtReference);
  if (s < 0 || r < 0)
    model_.ShowPair(-1, -1);
  else
    model_.ShowPair(s, r);
  showPairUpdates();
}

void TfrmMathGraph::ClickReferenceList(int row) { ClickSampleList(row); }

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

bool TfrmMathGraph::HandleKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
  const bool keypad = mods & Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Space:
      (shift ? ActionGraphSelectPrevious : ActionGraphSelectNext)->trigger();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int sx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
      const int sy = key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0;
      if (ctrl) {
        const double f = shift ? 0.75 : 0.25;
        scroll(sx * f, sy * f);
      } else {
        const double step = shift ? 10 : 1;
        moveSelected(sx * step, sy * step);
      }
      return true;
    }
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
      // Steps through the result list, choosing each line as a double click does.
      if (resultList_->count() == 0) return false;
      int row = resultList_->currentRow();
      const int dir = key == Qt::Key_PageDown ? 1 : -1;
      for (int r = row + dir; r >= 0 && r < resultList_->count(); r += dir)
        if (model_.ResultLinks[static_cast<size_t>(r)].IsResult()) {
          resultList_->setCurrentRow(r);
          DoubleClickResultLine(r);
          break;
        }
      return true;
    }
    case Qt::Key_Asterisk:
      zoom(1, shift && keypad ? 1.1 : 1.05);
      return true;
    case Qt::Key_Slash:
      zoom(1, 1 / (shift && keypad ? 1.1 : 1.05));
      return true;
    case Qt::Key_Plus:
      zoom(shift && keypad ? 1.1 : 1.05, 1);
      return true;
    case Qt::Key_Minus:
      zoom(1 / (shift && keypad ? 1.1 : 1.05), 1);
      return true;
    case Qt::Key_A:
      ActionGraphShowHideAverage->toggle();
      return true;
    case Qt::Key_Y:
      stretchSelected(shift ? 1.05 : 1 / 1.05);
      return true;
    case Qt::Key_O:
      resetSelected(shift);
      return true;
    case Qt::Key_D:
      if (ctrl) return false;
      ActionDateSeries->trigger();
      return true;
    case Qt::Key_U:
      if (ctrl) return false;
      ActionUndateSeries->trigger();
      return true;
    case Qt::Key_S:
      if (ctrl) return false;
      ActionSapwoodRings->trigger();
      return true;
    case Qt::Key_F:
      if (ctrl) return false;
      ActionFreezeGraph->toggle();
      return true;
    case Qt::Key_Delete:
      if (ctrl) ActionRemoveSeries->trigger();
      else if (shift) ActionRemoveRing->trigger();
      else return false;
      return true;
    case Qt::Key_H:
      if (!ctrl) return false;
      ActionGraphEditHeader->trigger();
      return true;
    case Qt::Key_Insert:
      if (!ctrl) return false;
      ActionCopyToClipboard->trigger();
      return true;
    case Qt::Key_P:
      if (!ctrl) return false;
      ActionPrint->trigger();
      return true;
    case Qt::Key_Menu: {
      // The ring pop-up at the year line, for the keyboard.
      if (ringUnderMouse() < 0) return true;
      const double x = chart_->xAxis->coordToPixel(ringPosition_);
      popupMenu_->popup(chart_->mapToGlobal(QPoint(static_cast<int>(x), chart_->axisRect()->center().y())));
      return true;
    }
    default:
      (void)text;
      return false;
  }
}

bool TfrmMathGraph::event(QEvent* e) {
  // Hints go to the main window; the graph's own status bar keeps its two panels.
  if (ForwardStatusTip(this, e)) return true;
  // Our single-letter and arrow keys come before any shortcut of the frame.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up ||
        k->key() == Qt::Key_Down) {
      e->accept();
      return true;
    }
  }
  return QMainWindow::event(e);
}

void TfrmMathGraph::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key(), event->modifiers(), event->text())) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TfrmMathGraph::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chart_ && event->type() == QEvent::Leave && ringPositionOK_) SetRingPosition(-1, false);
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The window sees every key before its controls; the lists take no typed characters.
    if (HandleKey(k->key(), k->modifiers(), k->text())) return true;
    if (qobject_cast<QListWidget*>(watched) && (!k->text().isEmpty() || k->key() == Qt::Key_Home ||
                                                 k->key() == Qt::Key_End))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TfrmMathGraph::chartMouseMove(QMouseEvent* e) {
  if (e->buttons() != Qt::NoButton) chartScrolled_ = true;
  const bool inside = chart_->axisRect()->rect().contains(e->pos());
  SetRingPosition(inside ? static_cast<int32_t>(Round(chart_->xAxis->pixelToCoord(e->pos().x()))) : -1, inside);
}

void TfrmMathGraph::chartMousePress(QMouseEvent*) {
  chartScrolled_ = false;
  chart_->setFocus();
}

void TfrmMathGraph::chartMouseRelease(QMouseEvent* e) {
  if (chartScrolled_) return;
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->button() == Qt::LeftButton) CutAtRingPosition(true);
    if (e->button() == Qt::RightButton) CutAtRingPosition(false);
    return;
  }
  if (e->button() == Qt::RightButton && ringUnderMouse() >= 0) popupMenu_->popup(chart_->mapToGlobal(e->pos()));
}

void TfrmMathGraph::CutAtRingPosition(bool before) {
  if (!ringPositionOK_) return;
  bool any = false;
  for (size_t i = 0; i < model_.Graph.size(); ++i) {
    TGraphData& c = model_.Graph[i];
    if (!(before ? CutBefore(c, ringPosition_) : CutAfter(c, ringPosition_))) continue;
    any = true;
    model_.CurveValuesChanged(static_cast<int32_t>(i));
    drawCurve(static_cast<int32_t>(i));
  }
  if (any) curveChanged(-1, false);
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

TGraphData* TfrmMathGraph::selectedCurve() {
  if (model_.Selected < 0 || model_.Selected >= static_cast<int32_t>(model_.Graph.size())) return nullptr;
  return &model_.Graph[static_cast<size_t>(model_.Selected)];
}

int32_t TfrmMathGraph::ringUnderMouse() const {
  if (!ringPositionOK_ || model_.Selected < 0) return -1;
  return RingIndexAt(model_.Graph[static_cast<size_t>(model_.Selected)], ringPosition_);
}

void TfrmMathGraph::moveSelected(double dx, double dy) {
  TGraphData* c = selectedCurve();
  if (!c || !ShiftCurve(*c, true, dx, dy)) return;
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::stretchSelected(double fy) {
  TGraphData* c = selectedCurve();
  if (!c || !StretchCurve(*c, true, 1, fy, model_.Logarithmic())) return;
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::resetSelected(bool all) {
  if (!all) {
    TGraphData* c = selectedCurve();
    if (c && ResetCurve(*c)) curveChanged(model_.Selected, false);
    return;
  }
  for (size_t i = 0; i < model_.Graph.size(); ++i)
    if (ResetCurve(model_.Graph[i])) curveChanged(static_cast<int32_t>(i), false);
}

void TfrmMathGraph::removeSelected() {
  const int32_t i = model_.Selected;
  if (i < 0 || !model_.Graph[static_cast<size_t>(i)].Visible) return;
  const PDataSet removedSet = model_.Graph[static_cast<size_t>(i)].DataSet;
  const TGraphDataType removedType = model_.Graph[static_cast<size_t>(i)].DataType;
  if (!model_.RemoveCurve(i)) return;
  chart_->removeGraph(series_[static_cast<size_t>(i)]);
  series_.erase(series_.begin() + i);
  // The lists of keycodes follow.
  QListWidget* list = removedType == gdtReference ? referenceList_ : sampleList_;
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->text() == Q(GetKeyCode(removedSet))) {
      delete list->takeItem(r);
      break;
    }
  for (size_t k = 0; k < series_.size(); ++k) styleCurve(static_cast<int32_t>(k));
  drawMarks();
  drawAverage();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  refreshStacks();
  updateStatus();
  updateDatingLine();
  replot();
}

void TfrmMathGraph::editHeader() {
  TGraphData* c = selectedCurve();
  if (!c || !mainForm_) return;
  if (!mainForm_->EditHeader(c->Header)) return;
  c->ShiftX = HeaderDateBegin(c->Header);
  curveChanged(model_.Selected, false);
}

void TfrmMathGraph::setDated(bool dated) {
  TGraphData* c = selectedCurve();
  if (!c) return;
  vesk::SetDated(c->Header, dated);
  updateStatus();
}

void TfrmMathGraph::setSapwood() {
  TGraphData* c = selectedCurve();
  if (!c || !ringPositionOK_) return;
  if (SetSapwoodFromRing(*c, RingIndexAt(*c, ringPosition_))) updateStatus();
}

void TfrmMathGraph::toggleAverage() {
  drawAverage();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  replot();
}

void TfrmMathGraph::insertRing(bool after) {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  if (!c || idx < 0 || !c->Visible || c->Fixed) return;
  if (!ringDialog_) ringDialog_ = new TfrmVESKRingProperties(this);
  TDataValue value = NewRingValue(*c);
  if (!ringDialog_->Execute("Insert ring", value, 1, IsEarlyLateWood(c->Header))) return;
  c = selectedCurve();  // the dialog ran an event loop
  if (!c) return;
  ApplyEarlyLateRule(c->Header, value);
  if (InsertRing(*c, after ? idx + 1 : idx, value)) curveChanged(model_.Selected, true);
}

void TfrmMathGraph::modifyRing() {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  if (!c || idx < 0 || !c->Visible || c->Fixed) return;
  if (!ringDialog_) ringDialog_ = new TfrmVESKRingProperties(this);
  TDataValue value = c->Data[static_cast<size_t>(idx)];
  if (!ringDialog_->Execute("Modify ring width and comment", value, 1, IsEarlyLateWood(c->Header))) return;
  c = selectedCurve();
  if (!c || idx >= c->Count()) return;
  ApplyEarlyLateRule(c->Header, value);
  c->Data[static_cast<size_t>(idx)] = value;
  curveChanged(model_.Selected, true);
}

void TfrmMathGraph::removeRing() {
  TGraphData* c = selectedCurve();
  const int32_t idx = ringUnderMouse();
  if (!c || idx < 0) return;
  if (RemoveRing(*c, idx)) curveChanged(model_.Selected, true);
}

void TfrmMathGraph::applySelected() {
  if (model_.Selected < 0) return;
  model_.ApplySelected();
  refreshStacks();
}

void TfrmMathGraph::applyAll() {
  model_.ApplyAll();
  refreshStacks();
}

void TfrmMathGraph::applyAverage() {
  if (!model_.ApplyAverage()) return;
  if (model_.SampleStack && model_.SampleStack->Refresh) model_.SampleStack->Refresh();
}

void TfrmMathGraph::closeGraph() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TfrmMathGraph::RefreshFromSettings() {
  const TGraphOptions& o = graphOptions();
  for (TGraphData& c : model_.Graph) {
    const bool chrono = c.DataSet && (GetDataFormat(c.DataSet) == dstHalfChrono || GetDataFormat(c.DataSet) == dstChrono);
    c.Color = chrono ? o.ChronoColor : o.DefaultColor;
    c.Size = chrono ? o.ChronoLineSize : o.StandardLineSize;
  }
  const bool cofecha = model_.GraphFunction == gfCofecha;
  if (model_.GraphFunction != gfSamples)
    resultLines_[0]->setText(Q(cofecha ? FormatSegmentHeader() : FormatColumnHeaderLine()));
  ClickResultLine(resultList_->currentRow());
  applyColors();
  drawAll();
  drawAverage();
  updateDatingLine();
  adjustXAxis(true, true, false);
  adjustYAxis(true, true, false);
  updateStatus();
  replot();
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void TfrmMathGraph::copyToClipboard() { QApplication::clipboard()->setPixmap(chart_->toPixmap()); }

bool TfrmMathGraph::ExportChart(const QString& file, QString& error) {
  const QString ext = QFileInfo(file).suffix().toLower();
  chart_->replot(QCustomPlot::rpImmediateRefresh);
  // Written under a temporary name and renamed at the end: a failed export leaves an older
  // file of that name as it was.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    error = "cannot write " + file + ": " + out.errorString();
    return false;
  }
  const int w = std::max(chart_->width(), 400), h = std::max(chart_->height(), 300);
  bool ok = true;
  if (ext == "png" || ext == "bmp") {
    QImageWriter writer(&out, ext.toLatin1());
    ok = writer.write(chart_->toPixmap(w, h).toImage());
    if (!ok) error = "cannot write " + file + ": " + writer.errorString();
  } else if (ext == "pdf") {
    out.cancelWriting();
    QString tmp = file + ".part";
    ok = chart_->savePdf(tmp, w, h, QCP::epNoCosmetic, "VESKWin", "Math graph");
    if (ok) {
      QFile::remove(file);
      ok = QFile::rename(tmp, file);
    }
    if (!ok) {
      QFile::remove(tmp);
      error = "cannot write " + file;
    }
    return ok;
  } else if (ext == "svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(QSize(w, h));
    svg.setViewBox(QRect(0, 0, w, h));
    svg.setTitle("Math graph");
    QCPPainter painter;
    painter.begin(&svg);
    painter.setMode(QCPPainter::pmVectorized);
    chart_->toPainter(&painter, w, h);
    painter.end();
  } else {
    out.cancelWriting();
    error = "unknown picture type of " + file + " (use .png, .bmp, .pdf or .svg)";
    return false;
  }
  if (!ok) {
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) {
    error = "cannot write " + file + ": " + out.errorString();
    return false;
  }
  return true;
}

void TfrmMathGraph::exportGraph() {
  TFileDialogRequest request;
  request.Title = "Export graph";
  request.Filter =
      "Windows Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|PDF document (*.pdf)|*.pdf|"
      "Scalable Vector Graphics (*.svg)|*.svg";
  request.FileName = "*.bmp";
  request.DefaultSuffix = "bmp";
  request.Directory = Q(Preferences().General.WorkingDirectory);
  QString file = FileDialogs().SaveFile(this, request);
  if (file.isEmpty()) return;
  static const char* kExt[] = {"bmp", "png", "pdf", "svg"};
  const int index = std::clamp(request.FilterIndex, 1, 4) - 1;
  QFileInfo info(file);
  file = info.path() + "/" + info.completeBaseName() + "." + kExt[index];
  QString error;
  if (!ExportChart(file, error)) UserDialog().Error(S(error));
}

void TfrmMathGraph::drawPage(QPainter& painter, const QRectF& pageRect) {
  // The chart as it is on the screen, as vector drawing, scaled into the printable area.
  const int w = std::max(chart_->width(), 400), h = std::max(chart_->height(), 300);
  QPicture picture;
  QCPPainter recorder(&picture);
  recorder.setMode(QCPPainter::pmVectorized);
  recorder.setMode(QCPPainter::pmNoCaching);
  chart_->toPainter(&recorder, w, h);
  recorder.end();
  double scale = std::min(pageRect.width() / w, pageRect.height() / h);
  painter.save();
  painter.translate(pageRect.topLeft());
  // A picture played on a device of another resolution is scaled by the ratio of the two.
  if (QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0)
    scale *= static_cast<double>(picture.logicalDpiX()) / device->logicalDpiX();
  painter.scale(scale, scale);
  painter.drawPicture(0, 0, picture);
  painter.restore();
}

bool TfrmMathGraph::PrintToFile(const QString& file, QString& error) {
  chart_->replot(QCustomPlot::rpImmediateRefresh);
  printer_->BordersFromSettings();
  return printer_->ExportToFile(file, 1, [this](QPainter& p, const QRectF& r, int) { drawPage(p, r); }, error);
}

void TfrmMathGraph::print() {
  chart_->replot(QCustomPlot::rpImmediateRefresh);
  printer_->BordersFromSettings();
  printer_->Print(this, 1, -1, [this](QPainter& p, const QRectF& r, int) { drawPage(p, r); });
}

void TfrmMathGraph::printerSetup() { printer_->ExecutePrinterSetupDialog(this); }

// ---------------------------------------------------------------------------
// Shortcut list
// ---------------------------------------------------------------------------

TfrmMathGraphShortcuts::TfrmMathGraphShortcuts(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("frmMathGraphShortcuts");
  setWindowTitle("VESKWin - Math graph shortcuts");
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("ShortcutText");
  text->setReadOnly(true);
  text->setFont(fixedFont());
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const std::string& l : MathGraphShortcutLines()) lines << Q(l);
  text->setPlainText(lines.join('\n'));
  auto* close = new QPushButton("&Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  const QFontMetrics fm(text->font());
  resize(fm.horizontalAdvance(QString(72, 'x')) + 60, fm.lineSpacing() * 28 + 60);
}

QString TfrmMathGraphShortcuts::Text() const {
  return findChild<QPlainTextEdit*>("ShortcutText")->toPlainText();
}

TfrmMathGraphShortcuts* TfrmMathGraphShortcuts::Open(QWidget* mainWindow) {
  static QPointer<TfrmMathGraphShortcuts> instance;
  if (!instance) instance = new TfrmMathGraphShortcuts(mainWindow);
  if (mainWindow) {
    const QRect frame = mainWindow->frameGeometry();
    instance->move(frame.center() - QPoint(instance->width() / 2, instance->height() / 2));
  }
  instance->show();
  instance->raise();
  instance->activateWindow();
  return instance;
}

// ---------------------------------------------------------------------------
// Opening, on the main window
// ---------------------------------------------------------------------------

namespace {

TfrmMathGraph* openGraph(IMainWindow* main, TfrmMathGraph* graph, const QString& caption) {
  graph->setWindowTitle(caption);
  if (main) main->AddChildWindow(graph);
  else graph->show();
  return graph;
}

}  // namespace

TfrmMathGraph* ShowStackGraph(IMainWindow* mainForm, PDataStack stack) {
  if (!stack) return nullptr;
  TIntegerArray indices;
  SelectedIndices(stack, indices);
  auto* graph = new TfrmMathGraph(mainForm, gfSamples, stack, indices, nullptr, {}, nullptr, nullptr);
  return openGraph(mainForm, graph, Q("Math graph - " + stack->Name));
}

TfrmMathGraph* ShowDatingGraph(IMainWindow* mainForm, PDataStack samples, const TIntegerArray& sampleIndices,
                               std::unique_ptr<TAllCrossDateResults> list, const TIntegerArray& referenceIndices,
                               PDataStack references) {
  if (!samples || !references) return nullptr;
  const TGraphFunction f = list ? gfCrossDate : gfSampleReference;
  auto* graph = new TfrmMathGraph(mainForm, f, samples, sampleIndices, references, referenceIndices, std::move(list),
                                  nullptr);
  return openGraph(mainForm, graph, "Math graph - Display dating");
}

TfrmMathGraph* ShowCheckResultsGraph(IMainWindow* mainForm, PDataStack samples, const TIntegerArray& sampleIndices,
                                     std::unique_ptr<TCofechaResults> results, const TIntegerArray& referenceIndices,
                                     PDataStack references) {
  if (!samples || !references || !results) return nullptr;
  auto* graph = new TfrmMathGraph(mainForm, gfCofecha, samples, sampleIndices, references, referenceIndices, nullptr,
                                  std::move(results));
  return openGraph(mainForm, graph, "Math graph - Crossdate check results");
}

// ---------------------------------------------------------------------------
// Desktop command line: mathgraph, dating, segments
// ---------------------------------------------------------------------------

namespace {

TIntegerArray selectAll(PDataStack stack) {
  TIntegerArray all;
  for (int32_t i = 0; i < stack->DataSets.Count(); ++i) {
    stack->DataSets[static_cast<size_t>(i)]->Selected = true;
    all.push_back(i);
  }
  return all;
}

TOpenedView opened(TfrmMathGraph* graph, const QString& error) {
  TOpenedView v;
  if (!graph) {
    v.error = error;
    return v;
  }
  if (auto* sub = qobject_cast<QMdiSubWindow*>(graph->parentWidget())) sub->showMaximized();
  v.window = graph;
  QPointer<TfrmMathGraph> guard(graph);
  v.exportTo = [guard](const QString& file, QString& err) {
    if (!guard) {
      err = "the math graph was closed";
      return false;
    }
    return guard->PrintToFile(file, err);
  };
  return v;
}

bool stacksReady(IMainWindow& main, bool references, QString& error) {
  if (main.DataStacks().size() < 2 || main.DataStacks()[0]->DataSets.empty()) {
    error = "no data sets in Data stack 1 (name series files)";
    return false;
  }
  if (references && main.DataStacks()[1]->DataSets.empty()) {
    error = "no data sets in Data stack 2 (name reference files after --references)";
    return false;
  }
  return true;
}

TOpenedView openMathGraphView(IMainWindow& main, const TDesktopRequest&) {
  QString error;
  if (!stacksReady(main, false, error)) return opened(nullptr, error);
  selectAll(main.DataStacks()[0]);
  return opened(ShowStackGraph(&main, main.DataStacks()[0]), "the math graph could not be opened");
}

TOpenedView openDatingView(IMainWindow& main, const TDesktopRequest&) {
  QString error;
  if (!stacksReady(main, true, error)) return opened(nullptr, error);
  PDataStack samples = main.DataStacks()[0], references = main.DataStacks()[1];
  TIntegerArray s = selectAll(samples), r = selectAll(references);
  PAllCrossDateResults list = nullptr;
  TOperationResult result;
  if (!RunCrossDateJob(samples, s, references, r, list, result) || !list)
    return opened(nullptr, "the cross-date job gave no results");
  TfrmMathGraph* graph =
      ShowDatingGraph(&main, samples, s, std::unique_ptr<TAllCrossDateResults>(list), r, references);
  return opened(graph, "the dating display could not be opened");
}

TOpenedView openSegmentsView(IMainWindow& main, const TDesktopRequest&) {
  QString error;
  if (!stacksReady(main, true, error)) return opened(nullptr, error);
  PDataStack samples = main.DataStacks()[0], references = main.DataStacks()[1];
  TIntegerArray s = selectAll(samples), r = selectAll(references);
  // Operation 702 with its default parameters; its results come back through the viewer the
  // main window installed.
  if (!RunSegmentCheck(samples, s, references, r, TSegmentCheckParams{}))
    return opened(nullptr, "the segment check gave no results");
  TfrmMathGraph* graph = nullptr;
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList(QMdiArea::CreationOrder))
    if (auto* g = qobject_cast<TfrmMathGraph*>(sub->widget())) graph = g;
  return opened(graph, "the check results could not be opened");
}

const bool registeredMathGraph = RegisterDesktopView("mathgraph", &openMathGraphView);
const bool registeredDating = RegisterDesktopView("dating", &openDatingView);
const bool registeredSegments = RegisterDesktopView("segments", &openSegmentsView);

}  // namespace

}  // namespace vesk::gui
