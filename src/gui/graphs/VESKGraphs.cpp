/*
 * Shows the selected series of a sample stack as a list of charts, stacked one below the other and
 * grouped into pages that may start with a title block. The constructor builds the actions, the
 * hidden menus, the toolbar, the drawing area and its scroll bar, then calls Prepare, which reads
 * the selection and, for graph type 0 only, the preferences. LayOut derives the page layout from
 * the area's width and sets the scroll range. PaintArea draws every page shifted by the scroll
 * value and records in DefaultPage a page in view, which the status line and the clipboard copy
 * use. DrawPage is shared by the screen bitmap, file export and printing, each with a layout
 * computed for its own page height and pixels per millimetre.
 */
#include "graphs/VESKGraphs.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/PlotPainting.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

// Rounds by the current floating-point rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// The resolution a file of the printing path is drawn at, by its extension.
int ExportResolution(const QString& fileName) {
  // The suffix is lowered so "PNG" matches too; every suffix other than png or svg, unknown ones
  // included, gets the PDF resolution.
  QString suffix = QFileInfo(fileName).suffix().toLower();
  return suffix == "png"   ? TExtPrinter::kPngResolution
         : suffix == "svg" ? TExtPrinter::kSvgResolution
                           : TExtPrinter::kPdfResolution;
}

// Indexed by graph type, so the order here is the numbering of the types; GraphKindName accepts
// only 0 to 7, the eight entries.
const char* const kGraphKinds[] = {"Graph list", "Grid graphs",      "Grid beams",   "Core beams",
                                   "All in one", "Chrono & samples", "Stem analysis", "XY plot"};

// The pages one below the other; the window draws them.
class TGraphArea : public QWidget {
 public:
  // Draws nothing of its own: painting, resizing and scrolling all go back to the form.
  // StrongFocus lets the arrow and page keys reach keyPressEvent.
  explicit TGraphArea(TfrmVESKGraphs* form) : QWidget(form), form_(form) {
    setMinimumSize(100, 100);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    form_->PaintArea(painter, size());
  }
  // The layout depends on the width (page height is 1.5 times it) and the scroll range on the
  // height, so each resize lays out again.
  void resizeEvent(QResizeEvent*) override { form_->LayOut(); }
  void wheelEvent(QWheelEvent* event) override {
    QScrollBar* bar = form_->ScrollBar;
    // Only the sign of the wheel turn counts: each event moves one single step, however large the
    // delta.
    bar->setValue(bar->value() + (event->angleDelta().y() > 0 ? -1 : 1) * bar->singleStep());
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Keys move the scroll bar; its valueChanged signal repaints the area.
    QScrollBar* bar = form_->ScrollBar;
    switch (event->key()) {
      case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
      case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
      case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
      case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
      case Qt::Key_Home: bar->setValue(bar->minimum()); break;
      case Qt::Key_End: bar->setValue(bar->maximum()); break;
      default: QWidget::keyPressEvent(event);
    }
  }

 private:
  TfrmVESKGraphs* form_;
};

// Fixed pitch keeps the columns of the one-line header aligned.
QFont FixedPitch(QFont font) {
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

// Maps axis values to pixels of one side of the plot area.
struct TAxisMap {
  double Low = 0, High = 1, From = 0, To = 1;
  bool Log = false;
  double operator()(double v) const {
    double a = Log ? std::log10(std::max(v, 1e-9)) : v;
    double lo = Log ? std::log10(Low) : Low, hi = Log ? std::log10(High) : High;
    return From + (a - lo) / (hi - lo) * (To - From);
  }
};

}  // namespace

QString GraphKindName(int graphType) {
  // Out-of-range types give an empty name, leaving only "VESKWin - " and the stack names in the
  // caption.
  return graphType >= 0 && graphType < 8 ? kGraphKinds[graphType] : "";
}

TfrmVESKGraphs::TfrmVESKGraphs(PDataStack sampleStack, PDataStack referenceStack, int graphType,
                               QWidget* parent)
    : QMainWindow(parent),
      SampleStack(sampleStack),
      ReferenceStack(referenceStack),
      GraphType(graphType),
      printer_(new TExtPrinter(this)) {
  // The window deletes itself on close, and the destructor then releases the stacks.
  setAttribute(Qt::WA_DeleteOnClose);
  QString caption = "VESKWin - " + GraphKindName(graphType) + " [";
  if (SampleStack) caption += " Samples:" + Q(SampleStack->Name);
  if (ReferenceStack) caption += " References:" + Q(ReferenceStack->Name);
  setWindowTitle(caption + " ]");
  // Raises the Locked count of each stack given; the destructor lowers it again.
  for (PDataStack s : {SampleStack, ReferenceStack})
    if (s) ++s->Locked;

  ActionShowHideGrid = MakeAction(this, "ActionShowHideGrid", "Show/hide grid", "Show/hide grid", 0);
  ActionShowHideGrid->setCheckable(true);
  ActionViewIndex = MakeAction(this, "ActionViewIndex", "View index", "View index", 0);
  ActionViewDating = MakeAction(this, "ActionViewDating", "View dating", "View dating", 0);
  auto* views = new QActionGroup(this);
  for (QAction* a : {ActionViewIndex, ActionViewDating}) {
    a->setCheckable(true);
    views->addAction(a);
  }
  ActionPrint = MakeAction(this, "ActionPrint", "Print", "Print", 0, QKeySequence::Print);
  ActionPrinterSetup = MakeAction(this, "ActionPrinterSetup", "Printer setup", "Printer setup", 0);
  ActionCopyToClipboard =
      MakeAction(this, "ActionCopyToClipboard", "Copy", "Copy actual page to clipboard", 0,
                 QKeySequence::Copy);
  ActionExport = MakeAction(this, "ActionExport", "Export graphs ...", "Export graphs", 0);
  WindowClose1 = MakeAction(this, "WindowClose1", "Close", "Close", 0);
  // Shortcuts act in this window only, not in the other child windows of the frame.
  for (QAction* a : {ActionShowHideGrid, ActionViewIndex, ActionViewDating, ActionPrint,
                     ActionPrinterSetup, ActionCopyToClipboard, ActionExport, WindowClose1})
    AddWindowAction(this, a);
  connect(ActionShowHideGrid, &QAction::triggered, this, [this](bool on) { SetShowGrid(on); });
  connect(ActionViewIndex, &QAction::triggered, this, [this] { SetViewDating(false); });
  connect(ActionViewDating, &QAction::triggered, this, [this] { SetViewDating(true); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this,
          [this] { printer_->ExecutePrinterSetupDialog(this); });
  connect(ActionCopyToClipboard, &QAction::triggered, this, [this] { copyPage(); });
  connect(ActionExport, &QAction::triggered, this, [this] { exportGraphs(); });
  connect(WindowClose1, &QAction::triggered, this, [this] {
    // Inside a parent widget, closing that parent closes the whole child frame; a window without
    // one closes itself.
    if (auto* sub = qobject_cast<QWidget*>(this->parent())) sub->close(); else close();
  });

  fileMenu_ = new QMenu("File", this);
  fileMenu_->addAction(ActionExport);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionPrint);
  fileMenu_->addAction(ActionPrinterSetup);
  fileMenu_->addSeparator();
  fileMenu_->addAction(WindowClose1);
  editMenu_ = new QMenu("Edit", this);
  editMenu_->addAction(ActionCopyToClipboard);
  viewMenu_ = new QMenu("View", this);
  viewMenu_->addAction(ActionViewIndex);
  viewMenu_->addAction(ActionViewDating);
  viewMenu_->addSeparator();
  viewMenu_->addAction(ActionShowHideGrid);
  for (QMenu* m : {fileMenu_, editMenu_, viewMenu_}) menuBar()->addMenu(m);
  menuBar()->setVisible(false);  // merged into the main window's menu bar

  toolBar_ = addToolBar("Graph list");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(ActionShowHideGrid);
  toolBar_->addAction(ActionViewIndex);
  toolBar_->addAction(ActionViewDating);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionPrinterSetup);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionCopyToClipboard);
  toolBar_->addAction(ActionExport);
  // Themes without a page-setup picture get the printer's.
  ActionPrinterSetup->setIcon(QIcon::fromTheme("document-page-setup",
                                               QIcon::fromTheme("preferences-devices-printer")));
  ApplyToolIcons(toolBar_);

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  Area = new TGraphArea(this);
  ScrollBar = new QScrollBar(Qt::Vertical);
  // Ten pixels per line step and a hundred per page step, the units of the scroll value that
  // PaintArea subtracts from y.
  ScrollBar->setSingleStep(10);
  ScrollBar->setPageStep(100);
  row->addWidget(Area, 1);
  row->addWidget(ScrollBar);
  setCentralWidget(central);
  // Every change of the scroll value repaints, since PaintArea reads the value on each paint.
  connect(ScrollBar, &QScrollBar::valueChanged, Area, qOverload<>(&QWidget::update));
  status_ = statusBar();
  resize(640, 720);
  // Runs before the window joins the frame; ShowGraphList lays out again once the frame has sized
  // it.
  Prepare();
}

TfrmVESKGraphs::~TfrmVESKGraphs() {
  // Lowered only while positive, so the count never goes below zero.
  for (PDataStack s : {SampleStack, ReferenceStack})
    if (s && s->Locked > 0) --s->Locked;
}

// The defaults of 100 pixels and one graph and page stay for every graph type but 0, which alone
// is laid out and painted.
void TfrmVESKGraphs::Prepare() {
  SampleSets.clear();
  if (SampleStack) SelectedIndices(SampleStack, SampleSets);
  DefaultTitleHeight = 100;
  DefaultChartHeight = 100;
  DefaultGraphsPerPage = 1;
  DefaultMaxPages = 1;
  if (GraphType != 0) return;
  const TGraphListOptions& o = Preferences().GraphList;
  LayOut();
  // Called after LayOut so the checked state of the actions matches the saved preferences.
  SetShowGrid(o.ShowGrid);
  SetViewDating(o.ViewDating);
}

void TfrmVESKGraphs::SetShowGrid(bool on) {
  ShowGrid = on;
  ActionShowHideGrid->setChecked(on);
  Area->update();
}

void TfrmVESKGraphs::SetViewDating(bool on) {
  ViewDating = on;
  (on ? ActionViewDating : ActionViewIndex)->setChecked(true);
  Area->update();
}

// Pixels per millimetre on screen: 96 logical dpi give 96 / 25.4, about 3.78.
double TfrmVESKGraphs::screenF() const { return Area->logicalDpiX() / 25.4; }

int TfrmVESKGraphs::TitleHeight(double f) const {
  const TGraphListOptions& o = Preferences().GraphList;
  QFontMetricsF title(PaperFont(o.TitleFontName, o.TitleFontSize, f));
  QFontMetricsF sub(PaperFont(o.SubTitleFontName, o.SubTitleFontSize, f));
  // The title block holds the title and subtitle one below the other, so its height is the sum of
  // their font heights at scale f.
  return RoundToInt(title.height() + sub.height());
}

// The one layout function for screen, printer and files; only the page height in pixels and the
// pixels per millimetre differ.
TGraphListLayout TfrmVESKGraphs::PageLayout(int pageHeight, double f) const {
  return GraphListLayout(pageHeight, TitleHeight(f), static_cast<int32_t>(SampleSets.size()),
                         SampleStack != nullptr, Preferences().GraphList);
}

void TfrmVESKGraphs::LayOut() {
  // The screen page is taken as 1.5 times the area width: an area 600 pixels wide gives pages 900
  // high.
  layout_ = PageLayout(RoundToInt(1.5 * Area->width()), screenF());
  DefaultTitleHeight = layout_.TitleHeight;
  DefaultChartHeight = layout_.ChartHeight;
  DefaultGraphsPerPage = layout_.GraphsPerPage;
  DefaultMaxPages = layout_.Pages;
  int total = GraphListTotalHeight(layout_, Preferences().GraphList.PrintTitle,
                                   static_cast<int32_t>(SampleSets.size()));
  // The range is zero when everything fits; the value returns to 0, so a new layout always shows
  // the top.
  ScrollBar->setRange(0, std::max(0, total - Area->height()));
  ScrollBar->setValue(0);
  Area->update();
}

// Turns a position in the list into the stack's set through SampleSets; any position or index out
// of range gives nullptr, and DrawChart then fills only the background.
PDataSet TfrmVESKGraphs::setAt(int index) const {
  if (!SampleStack || index < 0 || index >= static_cast<int>(SampleSets.size())) return nullptr;
  int i = SampleSets[static_cast<size_t>(index)];
  return i >= 0 && i < SampleStack->DataSets.Count() ? SampleStack->DataSets[static_cast<size_t>(i)]
                                                     : nullptr;
}

QString TfrmVESKGraphs::StatusText() const {
  // DefaultPage is whatever the last paint left there.
  return SampleStack ? QString("Page: %1/%2").arg(DefaultPage).arg(layout_.Pages) : QString();
}

// Walks every page from y = minus the scroll value, but draws only title blocks and charts that
// meet the visible rectangle. DefaultPage ends as the last page with anything in view, so with two
// pages showing the lower one counts.
void TfrmVESKGraphs::PaintArea(QPainter& painter, const QSize& size) {
  painter.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Dark));
  if (GraphType != 0) return;
  const TGraphListOptions& o = Preferences().GraphList;
  const double f = screenF();
  const QRect visible(QPoint(0, 0), size);
  const int width = size.width();
  const int n = static_cast<int>(SampleSets.size());
  int y = -ScrollBar->value();
  for (int page = 1; page <= layout_.Pages; ++page) {
    if (page > 1) {
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      // A dotted line one pixel above each page from the second on marks the page break.
      painter.drawLine(0, y - 1, width, y - 1);
    }
    if (GraphListPageHasTitle(page, o.PrintTitle)) {
      QRect r(0, y, width, layout_.TitleHeight);
      if (r.intersects(visible)) {
        DrawTitleBlock(painter, r, f);
        DefaultPage = page;
      }
      y += layout_.TitleHeight;
    }
    // Page 3 with 4 graphs per page shows positions 8 to 11, cut short at n on the last page.
    int first = (page - 1) * layout_.GraphsPerPage;
    for (int i = first; i < std::min(n, first + layout_.GraphsPerPage); ++i) {
      QRect r(0, y, width, layout_.ChartHeight);
      if (r.intersects(visible)) {
        DrawChart(painter, r, setAt(i), f);
        DefaultPage = page;
      }
      y += layout_.ChartHeight;
    }
  }
  // The status line is refreshed on every paint, so it follows the scroll position.
  status_->showMessage(StatusText());
}

void TfrmVESKGraphs::DrawPage(QPainter& painter, const QRect& rect, int page,
                              const TGraphListLayout& layout, double f) const {
  int y = rect.top();
  if (GraphListPageHasTitle(page, Preferences().GraphList.PrintTitle)) {
    DrawTitleBlock(painter, QRect(rect.left(), y, rect.width(), layout.TitleHeight), f);
    y += layout.TitleHeight;
  }
  int first = (page - 1) * layout.GraphsPerPage;
  int n = static_cast<int>(SampleSets.size());
  for (int i = first; i < std::min(n, first + layout.GraphsPerPage); ++i) {
    DrawChart(painter, QRect(rect.left(), y, rect.width(), layout.ChartHeight), setAt(i), f);
    y += layout.ChartHeight;
  }
}

// The title is centred at the top of the block and the subtitle starts one title-font height
// lower.
void TfrmVESKGraphs::DrawTitleBlock(QPainter& painter, const QRect& rect, double f) const {
  const TGraphListOptions& o = Preferences().GraphList;
  painter.save();
  painter.fillRect(rect, ColorOf(o.BackgroundColor));
  QFont title = PaperFont(o.TitleFontName, o.TitleFontSize, f);
  painter.setFont(title);
  painter.setPen(ColorOf(o.TitleFontColor));
  double middle = rect.left() + rect.width() / 2.0;
  // A default-constructed options object supplies the default title and subtitle that
  // GraphListTitleText is given next to the set ones.
  const TGraphListOptions placeholders;
  DrawTextAt(painter, middle, rect.top(), Q(GraphListTitleText(o.Title, placeholders.Title)), THAlign::Center,
             TVAlign::Top);
  double below = rect.top() + QFontMetricsF(title).height();
  painter.setFont(PaperFont(o.SubTitleFontName, o.SubTitleFontSize, f));
  painter.setPen(ColorOf(o.SubTitleFontColor));
  DrawTextAt(painter, middle, below, Q(GraphListTitleText(o.Subtitle, placeholders.Subtitle)), THAlign::Center,
             TVAlign::Top);
  painter.restore();
}

// The chart rectangle may be scaled and centred inside rect by the fixed-scale settings; the space
// around it gets the background too. Without a set, or with less than 4 pixels either way, only
// the background is drawn.
void TfrmVESKGraphs::DrawChart(QPainter& painter, const QRect& rect, PDataSet ds, double f) const {
  const TGraphListOptions& o = Preferences().GraphList;
  const TGraphOptions& g = Preferences().Graph;
  const QColor background = ColorOf(o.BackgroundColor);
  TChartRect fitted = GraphListChartRect({rect.left(), rect.top(), rect.width(), rect.height()},
                                         o.UseFixedGraphScale, o.GraphScaleFactor, o.CenterGraph);
  const QRect chart(fitted.Left, fitted.Top, fitted.Width, fitted.Height);
  painter.save();
  if (chart != rect) painter.fillRect(rect, background);
  painter.fillRect(chart, background);
  if (!ds || chart.width() < 4 || chart.height() < 4) {
    painter.restore();
    return;
  }
  // Clipping to the chart keeps labels and lines out of neighbouring charts.
  painter.setClipRect(chart);

  const QFont labelFont = PaperFont(o.ChartFontName, o.ChartFontSize, f);
  const QFont footFont = FixedPitch(PaperFont(o.OneLineHeaderFontName, o.OneLineHeaderFontSize, f));
  const QFontMetricsF labels(labelFont), foot(footFont);
  const double pad = std::max(1.0, 1.5 * f), tick = std::max(2.0, 1.0 * f);
  const double lineWidth = std::max(1.0, 0.15 * f);

  // The points and their ranges.
  int32_t length, dateBegin, dateEnd;
  HeaderSpan(ds->Header, length, dateBegin, dateEnd);
  // Values sit at consecutive x from the first year when dating, from ring 1 otherwise: dateBegin
  // 1850 with three values gives x 1850, 1851, 1852.
  const double x0 = ViewDating ? dateBegin : 1;
  QVector<QPointF> data;
  double ymin = 0, ymax = 0;
  for (size_t i = 0; i < ds->Data.size(); ++i) {
    double v = double(ds->Data[i].Value);
    data.append(QPointF(x0 + double(i), v));
    // The first value seeds both extremes.
    ymin = i == 0 ? v : std::min(ymin, v);
    ymax = i == 0 ? v : std::max(ymax, v);
  }
  // Without data xmax is x0 + 1, so the range still has a width.
  double xmin = x0, xmax = data.isEmpty() ? x0 + 1 : x0 + data.size() - 1;
  TGraphListAxisRange xr = GraphListAxisRange(o.Abscissa == 1, xmin, xmax, g.AbscissaRange, g.AbscissaSize,
                                     g.AbscissaLimitLow, g.AbscissaLimitHigh, g.AbscissaCenterTo, false);
  TGraphListAxisRange yr = GraphListAxisRange(o.Ordinate == 1, ymin, ymax, g.OrdinateRange, g.OrdinateSize,
                                     g.OrdinateLimitLow, g.OrdinateLimitHigh, g.OrdinateCenterTo,
                                     g.OrdinateScale == 1);
  // Automatic ranges take the data extremes and widen a flat one by 1: a series of only 7s gets 7
  // to 8.
  if (xr.Automatic) xr.Low = xmin, xr.High = xmax > xmin ? xmax : xmin + 1;
  if (yr.Automatic) yr.Low = ymin, yr.High = ymax > ymin ? ymax : ymin + 1;

  // Room for the labels, the axis titles and the foot line.
  const double footH = o.PrintOneLineHeader ? foot.height() : 0;
  // Without titles of the settings the axes say what they show: the years (or rings) and the
  // values with their unit.
  const QString xTitle = Q(o.AbscissaLabel.empty() ? YearAxisTitle(ViewDating) : o.AbscissaLabel);
  const QString yTitle = Q(o.OrdinateLabel.empty() ? ValueAxisTitle(ds->Header) : o.OrdinateLabel);
  const double xTitleH = xTitle.isEmpty() ? 0 : labels.height();
  const double yTitleW = yTitle.isEmpty() ? 0 : labels.height();
  std::vector<double> yTicks = yr.Logarithmic ? LogTicks(yr.Low, yr.High) : std::vector<double>{};
  // An estimate of the plot height made before the plot rectangle exists, used only to choose the
  // number of linear ticks.
  double plotHeight = chart.height() - 2 * pad - footH - xTitleH - labels.height() - tick;
  if (!yr.Logarithmic)
    yTicks = LinearTicks(yr.Low, yr.High, std::max(2, int(plotHeight / (labels.height() * 1.8))));
  double yLabelW = 0;
  // The widest value label sets the left margin, so every label fits left of the axis.
  for (double v : yTicks) yLabelW = std::max(yLabelW, labels.horizontalAdvance(Q(FormatAxisValue(v))));
  // Half a label height at the top and half the last year label at the right leave room for the
  // centred labels at the ends of the axes.
  QRectF plot(chart.left() + pad + yTitleW + yLabelW + tick, chart.top() + pad + labels.height() / 2,
              0, 0);
  plot.setRight(chart.right() - pad - labels.horizontalAdvance(Q(FormatAxisValue(xr.High))) / 2);
  plot.setBottom(chart.bottom() - pad - footH - xTitleH - labels.height() - tick);

  // Too small a plot skips axes and series, but the foot line below is still drawn.
  if (plot.width() > 4 && plot.height() > 4) {
    TAxisMap mx{xr.Low, xr.High, plot.left(), plot.right(), false};
    // From is the bottom and To the top because pixel y grows downward.
    TAxisMap my{yr.Low, yr.High, plot.bottom(), plot.top(), yr.Logarithmic};
    // Each x label gets twice the wider end label plus pad, at least 2 ticks in all.
    double widest = std::max(labels.horizontalAdvance(Q(FormatAxisValue(xr.Low))),
                             labels.horizontalAdvance(Q(FormatAxisValue(xr.High))));
    std::vector<double> xTicks =
        LinearTicks(xr.Low, xr.High, std::max(2, int(plot.width() / (widest * 2 + pad))));
    // Grid and ticks.
    const QPen gridPen(ColorOf(o.GridColor), lineWidth, Qt::DotLine);
    const QPen axisPen(ColorOf(o.AxisColor), lineWidth);
    painter.setFont(labelFont);
    for (double v : xTicks) {
      double x = mx(v);
      if (ShowGrid) {
        painter.setPen(gridPen);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      }
      painter.setPen(axisPen);
      painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
      painter.setPen(ColorOf(o.ChartFontColor));
      DrawTextAt(painter, x, plot.bottom() + tick, Q(FormatAxisValue(v)), THAlign::Center, TVAlign::Top);
    }
    for (double v : yTicks) {
      double y = my(v);
      if (ShowGrid) {
        painter.setPen(gridPen);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
      painter.setPen(axisPen);
      painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
      painter.setPen(ColorOf(o.ChartFontColor));
      DrawTextAt(painter, plot.left() - tick, y, Q(FormatAxisValue(v)), THAlign::Right, TVAlign::Middle);
    }
    painter.setPen(axisPen);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    // Axis titles.
    painter.setPen(ColorOf(o.ChartFontColor));
    if (xTitleH > 0)
      DrawTextAt(painter, plot.center().x(), plot.bottom() + tick + labels.height(), xTitle, THAlign::Center,
                 TVAlign::Top);
    // Turned a quarter counter-clockwise about a point at the chart's left edge; with top
    // alignment the text then extends to the right, into the yTitleW column kept for it.
    if (yTitleW > 0) {
      painter.save();
      painter.translate(chart.left() + pad, plot.center().y());
      painter.rotate(-90);
      DrawTextAt(painter, 0, 0, yTitle, THAlign::Center, TVAlign::Top);
      painter.restore();
    }
    // The series, clipped to the graph as a plotter's pen stops at its frame: values beyond the
    // ordinate's ends run along the frame, never above the top line.
    QPolygonF points;
    // Points go through the same maps as the ticks, so the series lines up with the grid.
    for (const QPointF& p : data) points << QPointF(mx(p.x()), my(p.y()));
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(ColorOf(o.SeriesColor), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points);
    painter.restore();
  }
  // The one-line header sits at the bottom left of the chart, in the room footH keeps under the
  // axis title.
  if (o.PrintOneLineHeader) {
    painter.setFont(footFont);
    painter.setPen(ColorOf(o.OneLineHeaderFontColor));
    DrawTextAt(painter, chart.left() + pad, chart.bottom() - pad, Q(OneLineHeader(ds->Header)),
               THAlign::Left, TVAlign::Bottom);
  }
  painter.restore();
}

// Drawn with the screen layout and screen scale, so the picture matches what the window shows; the
// height comes from GraphListBitmapHeight, which is given whether this page has a title.
QImage TfrmVESKGraphs::PageBitmap(int page) const {
  const int width = std::max(Area->width(), 1);
  const bool title = GraphListPageHasTitle(page, Preferences().GraphList.PrintTitle);
  QImage image(width, GraphListBitmapHeight(width, title, layout_.TitleHeight), QImage::Format_RGB888);
  image.fill(palette().color(QPalette::Dark));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawPage(painter, image.rect(), page, layout_, screenF());
  return image;
}

// BMP writes one file per screen page. The other formats count pages from the page height of a
// file at the export resolution, with dpi / 25.4 as pixels per millimetre.
QStringList TfrmVESKGraphs::ExportFileNames(const QString& fileName) const {
  if (QFileInfo(fileName).suffix().toLower() == "bmp") {
    QStringList names;
    for (int page = 1; page <= layout_.Pages; ++page)
      names << Q(GraphListPageFileName(S(fileName), page));
    return names;
  }
  const int dpi = ExportResolution(fileName);
  return TExtPrinter::ExportFileNames(
      fileName, PageLayout(printer_->FileValues(dpi).FPageHeightPix, dpi / 25.4).Pages);
}

bool TfrmVESKGraphs::ExportTo(const QString& fileName, QString& error) {
  // Stops at the first page that cannot be written and names that file; pages written before it
  // remain.
  if (QFileInfo(fileName).suffix().toLower() == "bmp") {
    for (int page = 1; page <= layout_.Pages; ++page) {
      QString name = Q(GraphListPageFileName(S(fileName), page));
      if (!PageBitmap(page).save(name, "BMP")) {
        error = "Cannot write " + name + ".";
        return false;
      }
    }
    return true;
  }
  // Title and borders are set before the page values are read and the file written.
  printer_->SetTitle("VESKWin");
  printer_->BordersFromSettings();
  const int dpi = ExportResolution(fileName);
  TGraphListLayout layout = PageLayout(printer_->FileValues(dpi).FPageHeightPix, dpi / 25.4);
  return printer_->ExportToFile(
      fileName, layout.Pages,
      [&](QPainter& painter, const QRectF& pageRect, int index) {
        double f = painter.device()->logicalDpiX() / 25.4;
        // Each page is laid out again for the painter's real rectangle and device resolution
        // rather than reusing the layout that gave the page count.
        DrawPage(painter, pageRect.toRect(), index + 1, PageLayout(int(pageRect.height()), f), f);
      },
      error);
}

void TfrmVESKGraphs::print() {
  printer_->SetTitle("VESKWin");
  printer_->BordersFromSettings();
  printer_->InitPrinter();
  const TPrinterPageValues& v = printer_->Values();
  // InitPrinter runs before Values is read; the page count uses the printer's own page height and
  // vertical pixels per millimetre.
  int pages = PageLayout(v.FPageHeightPix, printer_->PixelsPerMMY()).Pages;
  // A selection range prints nothing: there is no shown page to offer.
  printer_->Print(this, pages, -1, [&](QPainter& painter, const QRectF& pageRect, int index) {
    double f = painter.device()->logicalDpiX() / 25.4;
    DrawPage(painter, pageRect.toRect(), index + 1, PageLayout(int(pageRect.height()), f), f);
  });
}

void TfrmVESKGraphs::exportGraphs() {
  TFileDialogRequest request;
  request.Title = "Export graph";
  request.Filter =
      "Windows Bitmap (*.bmp)|*.bmp|PNG picture (*.png)|*.png|PDF document (*.pdf)|*.pdf|"
      "SVG drawing (*.svg)|*.svg";
  request.Directory = Q(Preferences().General.WorkingDirectory);
  // Without a typed suffix the file becomes a bitmap, which ExportTo writes one file per page.
  request.DefaultSuffix = "bmp";
  ExportThroughDialog(this, request, [this](const QString& file, QString& error) { return ExportTo(file, error); });
}

void TfrmVESKGraphs::copyPage() {
  // DefaultPage is held between 1 and the page count before its bitmap is drawn.
  QApplication::clipboard()->setImage(PageBitmap(std::clamp(DefaultPage, 1, layout_.Pages)));
}

// LayOut runs again after AddChildWindow because the frame gives the window its size only then.
TfrmVESKGraphs* ShowGraphList(IMainWindow* mainForm, PDataStack stack, PDataStack referenceStack,
                              int graphType) {
  auto* form = new TfrmVESKGraphs(stack, referenceStack, graphType);
  mainForm->AddChildWindow(form);
  form->LayOut();
  return form;
}

namespace {

// Opens the first data stack and selects all its sets, changing their selection for the rest of
// the program as well.
TOpenedView OpenGraphListView(IMainWindow& mainForm, const TDesktopRequest&) {
  TOpenedView view;
  if (mainForm.DataStacks().empty()) {
    view.error = "there is no data stack";
    return view;
  }
  PDataStack stack = mainForm.DataStacks().front();
  for (PDataSet ds : stack->DataSets) ds->Selected = true;
  auto* form = ShowGraphList(&mainForm, stack);
  if (auto* sub = qobject_cast<QWidget*>(form->parent())) sub->showMaximized();
  // Maximizing changes the width, so the layout is computed once more.
  form->LayOut();
  view.window = form;
  view.exportTo = WindowExport(form, "graph list");
  return view;
}

// Registers at static initialization; the stored result keeps the call from being dropped.
const bool registered = RegisterDesktopView("graphlist", &OpenGraphListView);

}  // namespace

}  // namespace vesk::gui
