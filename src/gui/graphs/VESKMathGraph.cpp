/*
 * Shows one chart of the curves of one or two data stacks: the samples alone, sample/reference
 * pairs picked from two lists, or pairs picked from a list of cross-date or check results. The
 * constructor takes the stacks into a model, raises their Locked counts, adds the model's curves,
 * then builds the widgets and fills the lists. A click on a list or a result line goes to the
 * model (ShowPair, ChooseResult) and then to the chart and the lines below it. The chart leaves by
 * clipboard, by picture export, or through the printer object via drawPage. The end of the file
 * registers three desktop command-line views that select every set of the main window's first two
 * stacks and open the matching graph.
 */
#include "graphs/VESKMathGraph.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPicture>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/MathChart.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/EditHistory.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TfrmMathGraph::TfrmMathGraph(IMainWindow* mainForm, TGraphFunction function, PDataStack samples,
                             const TIntegerArray& sampleIndices, PDataStack references,
                             const TIntegerArray& referenceIndices,
                             std::unique_ptr<TAllCrossDateResults> list,
                             std::unique_ptr<TCofechaResults> checkResults)
    : QMainWindow(nullptr), mainForm_(mainForm) {
  // The window is deleted when it closes, which runs the destructor that unlocks the stacks;
  // callers that keep a pointer must guard it, as opened() does with QPointer.
  setObjectName("frmMathGraph");
  setAttribute(Qt::WA_DeleteOnClose);
  model_.GraphFunction = function;
  model_.SampleStack = samples;
  // A plain samples graph drops any references it is given, both the stack and the indices, so no
  // reference curve is added and that stack is not locked.
  model_.ReferenceStack = function == gfSamples ? nullptr : references;
  model_.Samples = sampleIndices;
  model_.References = function == gfSamples ? TIntegerArray{} : referenceIndices;
  model_.CrossDateList = std::move(list);
  model_.CofechaResults = std::move(checkResults);
  // Each stack held by the model gets one more use; the destructor lowers the counts of the stacks
  // model_ holds at that time.
  if (model_.SampleStack) ++model_.SampleStack->Locked;
  if (model_.ReferenceStack) ++model_.ReferenceStack->Locked;

  const TGraphOptions& o = graphOptions();
  if (function == gfSamples) {
    // The data type decides where a curve is listed: fillLists puts gdtReference curves in the
    // reference list and every other type in the sample list.
    model_.AddCurves(samples, sampleIndices, gdtSingle, true, false, o);
  } else {
    model_.AddCurves(samples, sampleIndices, gdtSample, true, false, o);
    model_.AddCurves(references, referenceIndices, gdtReference, true, true, o);
  }
  model_.Average.Color = o.AverageColor;
  model_.Average.Size = o.AverageLineSize;

  // The printer has this window as parent, so it goes with the window.
  printer_ = new TExtPrinter(this);
  printer_->SetTitle("VESKWin");
  // Actions come before history, layout and menus; buildLayout must run before everything below,
  // which uses chart_, the lists and the result lines it creates.
  createActions();
  createHistory();
  buildLayout();
  limitDragging();
  createMenus();
  // The plottables are made by drawing, one for each visible curve, once the lists have chosen
  // the first pair: a display of a library never draws the references it does not show.
  series_.assign(model_.Graph.size(), nullptr);

  // Opening: panels, header lines, colours, lists, the first selection, average and axes.
  const bool cofecha = function == gfCofecha;
  resultLines_[0]->setText(Q(cofecha ? FormatSegmentHeader() : FormatColumnHeaderLine()));
  setResultListTitle();
  applyColors();
  fillLists();
  drawAll();
  // If filling the lists chose no curve, the model picks one and the selection is shown as if the
  // user had made it.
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
  // Set last, after every selection made while opening.
  recording_ = true;
}

// For a samples graph the reference stack was never stored, so only the sample stack is unlocked,
// matching the constructor.
TfrmMathGraph::~TfrmMathGraph() {
  if (model_.SampleStack) --model_.SampleStack->Locked;
  if (model_.ReferenceStack) --model_.ReferenceStack->Locked;
}

QCustomPlot* TfrmMathGraph::Chart() const { return chart_; }


// Three splitter panes: the result list (cross-date and check results only), the sample and
// reference lists (samples and pair displays; the reference part only for pairs), and the chart
// with the result lines under it.
void TfrmMathGraph::buildLayout() {
  const TGraphFunction f = model_.GraphFunction;
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);

  // Every list gets the window as its event filter and the fixed font, so its lines line up in
  // columns.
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
  // Every line is one line of the fixed font: the list sizes one of them (see fillLists), not
  // each of the tens of thousands a library gives.
  resultList_->setUniformItemSizes(true);
  rl->addWidget(resultTitle_);
  rl->addWidget(resultList_, 1);
  // currentRowChanged also fires on keyboard moves, so arrowing through results updates the
  // selected line; only a double-click moves the curve.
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
  // itemClicked fires for mouse clicks only; fillLists sets the current row itself and then calls
  // the handler directly.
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
  // The chart has no legend; an item in it per curve would only cost time.
  chart_->setAutoAddPlottableToLegend(false);
  // All four axes show tick labels in "g" format with up to 10 significant digits.
  for (QCPAxis* axis : {chart_->xAxis, chart_->xAxis2, chart_->yAxis, chart_->yAxis2}) {
    axis->setVisible(true);
    axis->setTickLabels(true);
    axis->setNumberFormat("g");
    axis->setNumberPrecision(10);
  }
  // The top axis gets the same year ticker as the bottom one, since its range copies the bottom
  // axis.
  for (QCPAxis* axis : {chart_->xAxis, chart_->xAxis2}) axis->setTicker(QSharedPointer<QCPAxisTicker>(new TYearTicker));
  chart_->xAxis2->grid()->setVisible(false);
  chart_->yAxis2->grid()->setVisible(false);
  // The selected curve, the average and the marks live on their own buffered layer: moving the
  // selected curve redraws that layer alone while the axes stay as they are.
  chart_->addLayer("selected", chart_->layer("main"), QCustomPlot::limAbove);
  chart_->layer("selected")->setMode(QCPLayer::lmBuffered);
  chart_->setNotAntialiasedElements(QCP::aePlottables);
  // The secondary axes only follow: any drag or zoom of the primary axes is copied to them.
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    chart_->xAxis2->setRange(r);
  });
  connect(chart_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    chart_->yAxis2->setRange(r);
  });
  connect(chart_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { chartMouseMove(e); });
  connect(chart_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { chartMousePress(e); });
  connect(chart_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) { chartMouseRelease(e); });
  // Added before any curve series; the average stays hidden until drawAverage shows it.
  averageSeries_ = chart_->addGraph(chart_->xAxis, chart_->yAxis);
  averageSeries_->setLayer("selected");
  averageSeries_->setVisible(false);
  markSeries_ = chart_->addGraph(chart_->xAxis, chart_->yAxis);
  markSeries_->setLayer("selected");
  vl->addWidget(chart_, 1);

  // 0 lines for samples, 2 for a pair display (header and dating line), 3 for result lists
  // (header, selected result, dating line).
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
  // Example: a line spacing of 16 and 3 lines give 48 + 6 plus the scroll bar's height; of the 6,
  // the panel's top and bottom margins take 4.
  linesScroll->setFixedHeight(lineHeight * lines + 6 + linesScroll->horizontalScrollBar()->sizeHint().height());
  linesScroll->setVisible(lines > 0);
  linesPanel_ = linesPanel;
  vl->addWidget(linesScroll);

  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 0);
  splitter_->setStretchFactor(2, 1);
  const QFontMetrics fm(fixedFont());
  // As wide as the list's columns, up to about half the window; the list scrolls sideways.
  const std::string header = f == gfCofecha ? FormatSegmentShortHeader()
                                            : FormatColumnHeaderLine(ResultListColumns(Preferences().CrossDate.OutputColumns));
  // Example: a header 600 pixels wide gives a list of 440 and a panel minimum of 420; a 300-pixel
  // header gives about 300 + 4 x widths + scroll bar + 8.
  const int listWidth = std::min(fm.horizontalAdvance(Q(header) + "xxxx") +
                                     resultList_->verticalScrollBar()->sizeHint().width() + 8,
                                 440);
  resultPanel_->setMinimumWidth(std::min(listWidth, 420));
  // Starting widths: the result list, the sample list as wide as 14 characters plus 20, and 700
  // for the chart, which alone takes extra room by its stretch factor.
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

// Reads the graph options afresh on each call, so the whole window can be recoloured after they
// change.
void TfrmMathGraph::applyColors() {
  const TGraphOptions& o = graphOptions();
  const QColor background = fromTColor(o.BackgroundColor), label = fromTColor(o.LabelColor);
  const QColor axisColor = fromTColor(o.AxisColor), grid = fromTColor(o.GridColor);
  chart_->setBackground(background);
  // The font size never goes below 4 points.
  QFont font(Q(o.ChartFontName), std::max(o.ChartFontSize, 4));
  for (QCPAxis* axis : {chart_->xAxis, chart_->xAxis2, chart_->yAxis, chart_->yAxis2}) {
    axis->setBasePen(QPen(axisColor));
    axis->setTickPen(QPen(axisColor));
    axis->setSubTickPen(QPen(axisColor));
    axis->setTickLabelColor(label);
    axis->setTickLabelFont(font);
    // Width 0 gives a cosmetic pen: one pixel whatever the scaling.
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
  // Each index of series_ is passed, also ones whose plottable has not been made yet.
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
}

// Rebuilds every list from the model and chooses the first entry; the selected-result and dating
// lines are cleared first, since they belong to the old choice.
void TfrmMathGraph::fillLists() {
  resultList_->clear();
  sampleList_->clear();
  referenceList_->clear();
  resultLines_[1]->clear();
  resultLines_[2]->clear();
  const TGraphFunction f = model_.GraphFunction;
  if (f == gfSamples || f == gfSampleReference) {
    // Curves are listed in model_.Graph order, each under its key code, so a row of a list is the
    // n-th curve of that list's type.
    for (const TGraphData& c : model_.Graph) {
      QListWidget* list = c.DataType == gdtReference ? referenceList_ : sampleList_;
      list->addItem(Q(GetKeyCode(c.DataSet)));
    }
    if (sampleList_->count() > 0) {
      // setCurrentRow emits no itemClicked, so the click handler is called directly.
      sampleList_->setCurrentRow(0);
      ClickSampleList(0);
    }
    if (f == gfSampleReference && referenceList_->count() > 0) {
      referenceList_->setCurrentRow(0);
      ClickReferenceList(0);
    }
    return;
  }
  // The model builds the text lines; the blocker holds back currentRowChanged for the rest of this
  // function, so ClickResultLine is called by hand below.
  model_.FillResultList();
  QSignalBlocker block(resultList_);
  for (const std::string& line : model_.ResultLines) resultList_->addItem(Q(line));
  // The list takes its last line's size for all: that line gets the size of the longest, so that
  // the list scrolls sideways as far as any line reaches.
  if (const int n = resultList_->count(); n > 0) {
    int longest = 0;
    // Character counts stand for widths since the font is fixed; of lines of equal length the
    // first one is kept.
    for (int row = 1; row < n; ++row)
      if (resultList_->item(row)->text().size() > resultList_->item(longest)->text().size()) longest = row;
    resultList_->item(n - 1)->setSizeHint(resultList_->sizeHintForIndex(resultList_->model()->index(longest, 0)));
  }
  // The first result line (the second line of a check list) is chosen at once.
  const int first = f == gfCofecha ? 1 : 0;
  if (first < resultList_->count()) {
    resultList_->setCurrentRow(first);
    ClickResultLine(first);
    // The double-click also moves the first result's curve into place, as a user double-click
    // would.
    DoubleClickResultLine(first);
  }
}


// ---------------------------------------------------------------------------
// State for the callers
// ---------------------------------------------------------------------------

QString TfrmMathGraph::ResultHeaderLine() const { return resultLines_[0]->text(); }
QString TfrmMathGraph::SelectedResultLine() const { return resultLines_[1]->text(); }
QString TfrmMathGraph::DatingLine() const { return resultLines_[2]->text(); }
// Panel 0 gives the first status label; any other number gives the second.
QString TfrmMathGraph::StatusText(int panel) const { return status_[panel == 0 ? 0 : 1]->text(); }
bool TfrmMathGraph::AverageShown() const { return ActionGraphShowHideAverage->isChecked(); }
bool TfrmMathGraph::Frozen() const { return ActionFreezeGraph->isChecked(); }

void TfrmMathGraph::SetRingPosition(int32_t year, bool inside) {
  // Outside the chart the year is stored as -1 and flagged not valid, so the status shows no year.
  ringPosition_ = inside ? year : -1;
  ringPositionOK_ = inside;
  updateStatus();
  chart_->update();  // only the year line moves; no replot
}

// Only the selected-result line changes; the chart waits for a double-click.
void TfrmMathGraph::ClickResultLine(int line) {
  resultLines_[1]->setText(Q(model_.ResultLineOf(line)));
}

void TfrmMathGraph::DoubleClickResultLine(int line) {
  // The recorder watches all curves before the move, so the edit can compare before and after.
  TCurveEditRecorder recorder(model_, "");
  recorder.WatchAll(false);
  // When the model takes no result from the line nothing is recorded and nothing is redrawn.
  if (!model_.ChooseResult(line)) return;
  recorder.SetText(S(curveText("930", "move %1")));  // the sample moved is the curve selected now
  record(recorder);
  if (model_.GraphFunction == gfCofecha) {
    // Only the pair is shown; the marked interval and the check line follow the curve.
    showPairUpdates();
    return;
  }
  showPairUpdates();
}

// In a samples graph every curve is in the sample list in Graph order, so the row is the curve
// index.
void TfrmMathGraph::ClickSampleList(int row) {
  if (row < 0) return;
  if (model_.GraphFunction == gfSamples) {
    if (row < static_cast<int>(model_.Graph.size())) select(row);
    return;
  }
  // For a pair both lists' current rows count, not the row clicked: clicking either list shows the
  // pair of both current rows.
  const int sRow = sampleList_->currentRow(), rRow = referenceList_->currentRow();
  (void)row;
  auto curveOf = [this](QListWidget* list, int r, TGraphDataType type) {
    if (r < 0 || !list->item(r)) return -1;
    int k = 0;
    for (size_t i = 0; i < model_.Graph.size(); ++i) {
      if (model_.Graph[i].DataType != type) continue;
      // Maps a row to the r-th curve of that type. Example: Graph types S, R, S, R; sample row 1
      // gives curve 2, reference row 0 gives curve 1.
      if (k++ == r) return static_cast<int>(i);
    }
    return -1;
  };
  const int s = curveOf(sampleList_, sRow, gdtSample), r = curveOf(referenceList_, rRow, gdtReference);
  // With no row in one of the lists the pair is cleared.
  if (s < 0 || r < 0)
    model_.ShowPair(-1, -1);
  else
    model_.ShowPair(s, r);
  showPairUpdates();
}

void TfrmMathGraph::ClickReferenceList(int row) { ClickSampleList(row); }


// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void TfrmMathGraph::copyToClipboard() { QApplication::clipboard()->setPixmap(chart_->toPixmap()); }

// Redraws at once first, so the file shows the chart's present state; the picture is at least 400
// by 300 pixels whatever the window size.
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
    // The suffix names the image format, so "png" and "bmp" go straight to the writer.
    QImageWriter writer(&out, ext.toLatin1());
    ok = writer.write(chart_->toPixmap(w, h).toImage());
    if (!ok) error = "cannot write " + file + ": " + writer.errorString();
  } else if (ext == "pdf") {
    // savePdf writes to a file name, not to a device, so the save file is dropped and a ".part"
    // file stands in for it.
    out.cancelWriting();
    QString tmp = file + ".part";
    ok = chart_->savePdf(tmp, w, h, QCP::epNoCosmetic, "VESKWin", "Math graph");
    if (ok) {
      give_new_file_mode(S(tmp), S(file));
      // The old file is removed first because QFile::rename does not overwrite an existing file.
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
    // Vectorized mode keeps lines and text as vector drawing in the SVG.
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
  // The chosen filter sets the suffix, whatever was typed: "chart.png" with the first filter
  // becomes "chart.bmp"; a filter index outside 1 to 4 is clamped.
  const int index = std::clamp(request.FilterIndex, 1, 4) - 1;
  QFileInfo info(file);
  // completeBaseName strips only the last suffix: "a.b.png" keeps "a.b".
  file = info.path() + "/" + info.completeBaseName() + "." + kExt[index];
  QString error;
  if (!ExportChart(file, error)) UserDialog().Error(S(error));
}

// The chart is scaled into the page's top-left corner, keeping its proportions.
void TfrmMathGraph::drawPage(QPainter& painter, const QRectF& pageRect) {
  // The chart as it is on the screen, as vector drawing, scaled into the printable area.
  const int w = std::max(chart_->width(), 400), h = std::max(chart_->height(), 300);
  QPicture picture;
  QCPPainter recorder(&picture);
  recorder.setMode(QCPPainter::pmVectorized);
  // setMode adds one flag per call, so vectorized and no-caching both stay on.
  recorder.setMode(QCPPainter::pmNoCaching);
  chart_->toPainter(&recorder, w, h);
  recorder.end();
  // Example: a 1000 by 700 page and an 800 by 600 chart give min(1.25, 1.167) = 1.167, so the
  // height fills the page.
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

// The same drawing as printing, one page, written to a file by the printer object; borders are
// read from the settings on each call.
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
// Opening, on the main window
// ---------------------------------------------------------------------------

namespace {

// Without a main window the graph opens as a top-level window.
TfrmMathGraph* openGraph(IMainWindow* main, TfrmMathGraph* graph, const QString& caption) {
  graph->setWindowTitle(caption);
  if (main) main->AddChildWindow(graph);
  else graph->show();
  return graph;
}

}  // namespace

// The graph shows the sets selected in the stack at this moment.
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
  // A result list makes it a cross-date graph driven by that list; without one it is a plain pair
  // display.
  const TGraphFunction f = list ? gfCrossDate : gfSampleReference;
  auto* graph = new TfrmMathGraph(mainForm, f, samples, sampleIndices, references, referenceIndices, std::move(list),
                                  nullptr);
  return openGraph(mainForm, graph, "Math graph - Display dating");
}

TfrmMathGraph* ShowCheckResultsGraph(IMainWindow* mainForm, PDataStack samples, const TIntegerArray& sampleIndices,
                                     std::unique_ptr<TCofechaResults> results, const TIntegerArray& referenceIndices,
                                     PDataStack references) {
  // A check graph needs its results; without them nothing is opened.
  if (!samples || !references || !results) return nullptr;
  auto* graph = new TfrmMathGraph(mainForm, gfCofecha, samples, sampleIndices, references, referenceIndices, nullptr,
                                  std::move(results));
  return openGraph(mainForm, graph, "Math graph - Crossdate check results");
}

// ---------------------------------------------------------------------------
// Desktop command line: mathgraph, dating, segments
// ---------------------------------------------------------------------------

namespace {

// Marks every set selected and returns 0 … n-1: three sets give {0, 1, 2}. ShowStackGraph reads
// the selection again, so the marks matter as well as the indices.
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
  // Inside the main window's area the view fills it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(graph->parentWidget())) sub->showMaximized();
  v.window = graph;
  QPointer<TfrmMathGraph> guard(graph);
  // The closure holds a QPointer because the window deletes itself on close; a later export then
  // fails with a message instead of using a freed window.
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
  // Two stacks must exist even when only the first one is used.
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
  // The job hands back a raw list pointer; its ownership passes to the graph through the
  // unique_ptr.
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
  // The check opens its window through the main window, so the newest math graph in creation order
  // is taken as its result.
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList(QMdiArea::CreationOrder))
    if (auto* g = qobject_cast<TfrmMathGraph*>(sub->widget())) graph = g;
  return opened(graph, "the check results could not be opened");
}

// Registration happens while the file's statics are initialised, before any command line is read.
const bool registeredMathGraph = RegisterDesktopView("mathgraph", &openMathGraphView);
const bool registeredDating = RegisterDesktopView("dating", &openDatingView);
const bool registeredSegments = RegisterDesktopView("segments", &openSegmentsView);

}  // namespace

}  // namespace vesk::gui
