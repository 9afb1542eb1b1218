/*
 * Draws two chronology statistics graphs (running EPS/rbar and segment correlation) with painters
 * that size everything in millimetres times `f`, the pixels per millimetre of the target device.
 * TfrmStatisticsGraphForm copies one graph out of a table result and routes every output through
 * these painters. Draw serves the scrolling screen widget and the clipboard picture. DrawPage
 * serves printing and file export through TExtPrinter, splitting the segment graph into pages of
 * SegmentRowsPerPage rows. Two desktop views registered at start-up run a math operation on Data
 * stack 1, let the main window open the result, and then look up the graph window it created.
 */
#include "graphs/VESKStatisticsGraphs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolBar>
#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/GraphListLayout.h"
#include "graphs/PlotPainting.h"
#include "math/VESKMathFunctions.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

// Sizes on paper, millimetres and points.
constexpr double kTextPt = 8.5, kTitlePt = 11;
// Per-series height on screen, used by NeededHeight. For 10 series at f = 4 px/mm: (22 + 16 + 6 +
// 10 × 5.5) × 4 = 396 px.
constexpr double kSegmentRowMM = 5.5;  // a series' row on screen
constexpr double kSegmentHeadMM = 22, kSegmentFootMM = 16;

// Unpacks a 0xRRGGBB value and ignores bits above 24. For example, 0x1F5AA6 gives (31, 90, 166).
QColor Rgb(uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Uses the application font's family at a paper size in points, scaled for `f` by PaperFont, so
// text keeps its printed size on every device.
QFont GraphFont(double points, double f, bool bold = false) {
  QFont font = PaperFont(QApplication::font().family().toStdString(), points, f);
  font.setBold(bold);
  return font;
}

// Linear map of axis values to pixels.
struct TMap {
  // Low maps to From and High to To; To may be smaller than From, which turns the axis upside
  // down. With Low 1900, High 2000, From 100 and To 500, the value 1950 maps to 300.
  double Low, High, From, To;
  double operator()(double v) const { return From + (v - Low) / (High - Low) * (To - From); }
};

// The title and the line under it at the top of `area`; returns the height they take.
double DrawHeading(QPainter& painter, const QRectF& area, const QString& title, const QString& subtitle, double f) {
  painter.setPen(Qt::black);
  painter.setFont(GraphFont(kTitlePt, f, true));
  double y = area.top();
  DrawTextAt(painter, area.left(), y, title, THAlign::Left, TVAlign::Top);
  y += TextHeight(painter, title);
  if (!subtitle.isEmpty()) {
    // The line under the title broken at blanks to the width, at most three lines.
    painter.setFont(GraphFont(kTextPt, f));
    const QFontMetricsF metrics(painter.font(), painter.device());
    QStringList lines;
    QString current;
    // Greedy wrapping adds words to a line until the next word would overflow the width. A word
    // that is wider than the area on its own still gets a line of its own, because a break needs a
    // non-empty current line.
    for (const QString& word : subtitle.split(' ', Qt::SkipEmptyParts)) {
      const QString longer = current.isEmpty() ? word : current + ' ' + word;
      if (!current.isEmpty() && metrics.horizontalAdvance(longer) > area.width()) {
        lines << current;
        current = word;
      } else {
        current = longer;
      }
    }
    if (!current.isEmpty()) lines << current;
    // Lines beyond the third are dropped. " ..." is appended to the third line, which is then
    // elided back to the width, so the cut is marked even when the third line was full.
    if (lines.size() > 3) {
      lines = lines.mid(0, 3);
      lines.last() = metrics.elidedText(lines.last() + " ...", Qt::ElideRight, area.width());
    }
    for (const QString& line : lines) {
      DrawTextAt(painter, area.left(), y, line, THAlign::Left, TVAlign::Top);
      y += metrics.height();
    }
  }
  // The gap below the heading is 2 mm.
  return y - area.top() + 2 * f;
}

// Rounds to the nearest whole year, with halves away from zero: 1949.5 gives "1950".
QString YearText(double year) { return QString::number(static_cast<long long>(std::llround(year))); }

// A curve through the finite values, broken where there is none, with a mark on each point.
void DrawCurve(QPainter& painter, const std::vector<double>& x, const std::vector<double>& y, const TMap& mx,
               const TMap& my, const QColor& color, bool squares, double f) {
  // Points are paired only up to the shorter of the two vectors. A non-finite y ends the subpath,
  // so the next finite point starts a new one with moveTo instead of bridging the gap.
  QPainterPath path;
  bool open = false;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(y[i])) {
      open = false;
      continue;
    }
    const QPointF p(mx(x[i]), my(y[i]));
    if (open)
      path.lineTo(p);
    else
      path.moveTo(p);
    open = true;
  }
  painter.setPen(QPen(color, 0.45 * f));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  const double r = 0.7 * f;
  // Marks go on after the line so they sit on top of it. Squares and circles share the 0.7 mm
  // radius.
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(y[i])) continue;
    const QPointF p(mx(x[i]), my(y[i]));
    if (squares)
      painter.drawRect(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
    else
      painter.drawEllipse(p, r, r);
  }
}

const QColor kEpsColor(31, 90, 166), kRbarColor(217, 115, 26), kFlagColor(200, 20, 20);

}  // namespace

void PaintRunningSignal(QPainter& painter, const QRectF& area, const TRunningSignalGraph& g, const QString& title,
                        const QString& subtitle, double f) {
  // save/restore at both exits keeps the caller's painter state untouched.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double head = DrawHeading(painter, area, title, subtitle, f);
  painter.setFont(GraphFont(kTextPt, f));
  const double line = QFontMetricsF(painter.font(), painter.device()).height();
  // Room for the value labels on the left, the legend above, the years and their title below.
  const QRectF plot(area.left() + 14 * f, area.top() + head + line + 3 * f, area.width() - 18 * f,
                    area.height() - head - line - 3 * f - 2 * line - 4 * f);
  // In an area too small for a plot, only the heading is drawn.
  if (plot.width() < 10 || plot.height() < 10) {
    painter.restore();
    return;
  }
  const TMap mx{g.FirstYear, g.LastYear, plot.left(), plot.right()};
  // Low is at the bottom edge and High at the top.
  const TMap my{g.Low, g.High, plot.bottom(), plot.top()};

  // Grid and labels.
  painter.setPen(QPen(QColor(220, 220, 220), 0.2 * f));
  // The grey grid is drawn first so the labels, curves and frame lie over it.
  for (double t : g.YearTicks) painter.drawLine(QPointF(mx(t), plot.top()), QPointF(mx(t), plot.bottom()));
  for (double t : g.ValueTicks) painter.drawLine(QPointF(plot.left(), my(t)), QPointF(plot.right(), my(t)));
  painter.setPen(Qt::black);
  for (double t : g.YearTicks) DrawTextAt(painter, mx(t), plot.bottom() + 1 * f, YearText(t), THAlign::Center, TVAlign::Top);
  for (double t : g.ValueTicks)
    DrawTextAt(painter, plot.left() - 1.5 * f, my(t), Q(FormatAxisValue(t)), THAlign::Right, TVAlign::Middle);
  DrawTextAt(painter, plot.center().x(), plot.bottom() + 1 * f + line + 1 * f, "Middle year of the window",
             THAlign::Center, TVAlign::Top);

  // The level above which the chronology is reliable.
  QPen threshold(kFlagColor, 0.35 * f, Qt::DashLine);
  painter.setPen(threshold);
  // A dashed line at kReliableEps, labelled at the right end just above it.
  painter.drawLine(QPointF(plot.left(), my(kReliableEps)), QPointF(plot.right(), my(kReliableEps)));
  painter.setPen(kFlagColor);
  DrawTextAt(painter, plot.right() - 1 * f, my(kReliableEps) - 0.5 * f, "EPS 0.85", THAlign::Right, TVAlign::Bottom);

  painter.save();
  // The clip reaches 2 mm beyond the plot so edge marks show whole, while curve parts far outside
  // the value range are cut off.
  painter.setClipRect(plot.adjusted(-2 * f, -2 * f, 2 * f, 2 * f));
  // rbar is drawn before EPS, so EPS lies on top where they meet.
  DrawCurve(painter, g.MidYear, g.Rbar, mx, my, kRbarColor, true, f);
  DrawCurve(painter, g.MidYear, g.Eps, mx, my, kEpsColor, false, f);
  painter.restore();

  painter.setPen(QPen(Qt::black, 0.25 * f));
  painter.setBrush(Qt::NoBrush);
  // The frame comes after the curves so it covers their ends.
  painter.drawRect(plot);

  // Legend above the plot, at its right end.
  double x = plot.right();
  const double y = plot.top() - 1.5 * f - line / 2;
  for (auto [name, color, squares] : {std::tuple{QString("rbar.tot"), kRbarColor, true},
                                      std::tuple{QString("EPS"), kEpsColor, false}}) {
    const double width = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(name);
    painter.setPen(Qt::black);
    DrawTextAt(painter, x, y, name, THAlign::Right, TVAlign::Middle);
    x -= width + 1.5 * f;
    // The x values {0, 1} map onto x − 8 mm … x, and y 0 maps to `y`, which gives a horizontal
    // sample line with a mark at each end.
    DrawCurve(painter, {0, 1}, {0, 0}, TMap{0, 1, x - 8 * f, x}, TMap{0, 1, y, y - 1}, color, squares, f);
    x -= 8 * f + 5 * f;
  }
  painter.restore();
}

void PaintSegmentCorrelation(QPainter& painter, const QRectF& area, const TSegmentCorrelationGraph& g, int firstRow,
                             int rows, const QString& title, const QString& subtitle, double f) {
  painter.save();
  // Cells, stripes and hatching are drawn without antialiasing.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double head = DrawHeading(painter, area, title, subtitle, f);
  painter.setFont(GraphFont(kTextPt, f));
  const QFontMetricsF metrics(painter.font(), painter.device());
  const double line = metrics.height();
  // Rows are clamped to the series that exist from firstRow on. With 30 series, firstRow 25 and
  // rows 10, five rows are drawn; a firstRow past the end gives 0 rows and the early return below.
  rows = std::clamp(rows, 0, std::max(0, static_cast<int>(g.Series.size()) - firstRow));
  // The name column is at least 10 mm wide, else the widest visible name plus 2 mm.
  double names = 10 * f;
  for (int r = firstRow; r < firstRow + rows; ++r)
    names = std::max(names, metrics.horizontalAdvance(Q(g.Series[static_cast<size_t>(r)])) + 2 * f);
  const double legend = line * 2 + 4 * f;
  // One line plus 1 mm above the plot holds the upper year labels. Below it come the lower year
  // labels and the legend, two lines plus 4 mm high.
  const QRectF plot(area.left() + names, area.top() + head + line + 1 * f, area.width() - names - 2 * f,
                    area.height() - head - 2 * line - 2 * f - legend);
  if (plot.width() < 10 || plot.height() < 2 || rows == 0) {
    painter.restore();
    return;
  }
  // The axis ends at LastYear + 1 so a cell covers its last year in full; a cell from First to
  // Last spans mx(First) to mx(Last + 1).
  const TMap mx{static_cast<double>(g.FirstYear), static_cast<double>(g.LastYear + 1), plot.left(), plot.right()};
  const double rowHeight = plot.height() / rows;

  // Every other row on grey, so that a row is easy to follow; the names on the left.
  for (int k = 0; k < rows; ++k) {
    const QRectF row(plot.left(), plot.top() + k * rowHeight, plot.width(), rowHeight);
    // Odd rows get the grey stripe.
    if (k % 2) painter.fillRect(row, QColor(238, 238, 238));
    painter.setPen(Qt::black);
    DrawTextAt(painter, plot.left() - 1.5 * f, row.center().y(), Q(g.Series[static_cast<size_t>(firstRow + k)]),
               THAlign::Right, TVAlign::Middle);
  }
  // Years above and below, with their lines through the rows.
  for (double t : g.YearTicks) {
    // Ticks outside the drawn year range are skipped.
    if (t < g.FirstYear || t > g.LastYear + 1) continue;
    // Pen width 0 is Qt's cosmetic one-pixel pen, so the dotted line stays thin at any `f`.
    painter.setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
    painter.drawLine(QPointF(mx(t), plot.top()), QPointF(mx(t), plot.bottom()));
    painter.setPen(Qt::black);
    DrawTextAt(painter, mx(t), plot.top() - 0.5 * f, YearText(t), THAlign::Center, TVAlign::Bottom);
    DrawTextAt(painter, mx(t), plot.bottom() + 0.5 * f, YearText(t), THAlign::Center, TVAlign::Top);
  }
  // The cells: every other segment in the upper half of the row, so that overlapping segments
  // both show; flagged ones framed and hatched in red.
  // A margin above and below the two halves keeps the rows apart.
  const double margin = 0.12 * rowHeight, half = (rowHeight - 2 * margin) / 2;
  for (const TSegmentCell& c : g.Cells) {
    // Only cells of the rows on this page are drawn; the row offset is taken from firstRow.
    if (c.Row < firstRow || c.Row >= firstRow + rows) continue;
    const double top = plot.top() + (c.Row - firstRow) * rowHeight + margin;
    const double y0 = c.Upper ? top : top + half;
    const QRectF cell(QPointF(mx(c.First), y0), QPointF(mx(c.Last + 1), y0 + half));
    painter.fillRect(cell, Rgb(CorrelationFill(c.R)));
    // A flagged cell keeps its correlation colour under the red hatching. Its frame is inset 0.2
    // mm and at least one pixel wide.
    if (c.Flagged) {
      painter.fillRect(cell, QBrush(kFlagColor, Qt::BDiagPattern));
      painter.setPen(QPen(kFlagColor, std::max(1.0, 0.4 * f)));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(cell.adjusted(0.2 * f, 0.2 * f, -0.2 * f, -0.2 * f));
    } else {
      // A white line on the left edge of an unflagged cell separates it from a neighbour that
      // starts where it ends.
      painter.setPen(QPen(Qt::white, 0));
      painter.drawLine(cell.topLeft(), cell.bottomLeft());
    }
  }
  painter.setPen(QPen(Qt::black, 0.25 * f));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);

  // Legend: the colour ramp of the correlation, then the cells that are not on it.
  const double ly = plot.bottom() + line + 3 * f, lh = line * 0.9;
  // The ramp is 50 mm wide, but at most a third of the plot.
  const double ramp = std::min(50 * f, plot.width() / 3);
  double x = plot.left();
  painter.setPen(Qt::black);
  DrawTextAt(painter, x, ly + lh / 2, "Correlation", THAlign::Left, TVAlign::Middle);
  x += metrics.horizontalAdvance("Correlation") + 2 * f;
  const int steps = 50;
  for (int k = 0; k < steps; ++k)
    painter.fillRect(QRectF(x + ramp * k / steps, ly, ramp / steps + 0.5, lh), Rgb(CorrelationFill((k + 0.5) / steps)));
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(QRectF(x, ly, ramp, lh));
  for (double t : {0.0, 0.5, 1.0})
    DrawTextAt(painter, x + ramp * t, ly + lh + 0.3 * f, QString::number(t, 'g', 2), THAlign::Center, TVAlign::Top);
  x += ramp + 5 * f;
  // Draws a 6 mm box and its text, then moves x past the text plus 5 mm for the next swatch.
  auto swatch = [&](const QString& text, const QColor& fill, bool flagged) {
    const QRectF box(x, ly, 6 * f, lh);
    painter.fillRect(box, fill);
    if (flagged) {
      painter.fillRect(box, QBrush(kFlagColor, Qt::BDiagPattern));
      painter.setPen(QPen(kFlagColor, std::max(1.0, 0.4 * f)));
    } else {
      painter.setPen(QPen(Qt::black, 0));
    }
    painter.drawRect(box);
    painter.setPen(Qt::black);
    DrawTextAt(painter, box.right() + 1.5 * f, ly + lh / 2, text, THAlign::Left, TVAlign::Middle);
    x = box.right() + 1.5 * f + metrics.horizontalAdvance(text) + 5 * f;
  };
  // Sample values for the swatches: −0.6 for negative, NaN for no correlation, and 0.2 as the fill
  // under the flagged hatching.
  swatch("negative", Rgb(CorrelationFill(-0.6)), false);
  swatch("no correlation", Rgb(CorrelationFill(std::nan(""))), false);
  swatch("flagged", Rgb(CorrelationFill(0.2)), true);
  painter.restore();
}

namespace {

// The graph on screen: the whole of it, as high as its rows need.
class TStatisticsGraphArea : public QWidget {
 public:
  explicit TStatisticsGraphArea(TfrmStatisticsGraphForm* form) : QWidget(form), form_(form) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 220);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }
  QSize sizeHint() const override { return {800, std::max(500, form_->NeededHeight(Density()))}; }
  // Logical DPI divided by 25.4 mm per inch. At 96 dpi this is about 3.78 px/mm.
  double Density() const { return logicalDpiX() / 25.4; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double f = Density();
    // The 3 mm margin on every side matches Picture's.
    form_->Draw(painter, QRectF(rect()).adjusted(3 * f, 3 * f, -3 * f, -3 * f), f);
  }

 private:
  TfrmStatisticsGraphForm* form_;
};

}  // namespace

TfrmStatisticsGraphForm::TfrmStatisticsGraphForm(const TTableResult& table, QWidget* parent)
    : QMainWindow(parent), printer_(new TExtPrinter(this)) {
  // The window deletes itself when closed.
  setAttribute(Qt::WA_DeleteOnClose);
  kind_ = table.Graph;
  // Only the struct for the table's graph kind is filled. For any other kind valid_ stays false,
  // and Draw, DrawPage and ExportTo do nothing or fail.
  if (kind_ == tgRunningSignal) valid_ = RunningSignalGraphOf(table, running_);
  if (kind_ == tgSegmentCorrelation) valid_ = SegmentCorrelationGraphOf(table, segments_);
  title_ = Q(table.Caption);
  subtitle_ = Q(table.Status);
  setWindowTitle("VESKWin - " + title_ + (kind_ == tgRunningSignal ? " - EPS and rbar" : " - graph"));

  ActionExport = MakeAction(this, "ActionExport", "Export graph ...", "Export the graph as PDF, SVG or PNG", 0);
  ActionPrint = MakeAction(this, "ActionPrint", "Print ...", "Print the graph", 0, QKeySequence::Print);
  ActionPrinterSetup = MakeAction(this, "ActionPrinterSetup", "Printer setup ...", "Printer setup", 0);
  ActionCopyToClipboard =
      MakeAction(this, "ActionCopyToClipboard", "Copy", "Copy the graph to the clipboard", 0, QKeySequence::Copy);
  WindowClose1 = MakeAction(this, "WindowClose1", "Close", "Close", 0);
  for (QAction* a : {ActionExport, ActionPrint, ActionPrinterSetup, ActionCopyToClipboard, WindowClose1})
    AddWindowAction(this, a);
  connect(ActionExport, &QAction::triggered, this, [this] { exportGraph(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printer_->ExecutePrinterSetupDialog(this); });
  connect(ActionCopyToClipboard, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setImage(Picture()); });
  connect(WindowClose1, &QAction::triggered, this, [this] {
    // Inside the MDI area the parent is the subwindow, which must close rather than only this
    // widget. A top-level form closes itself.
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
  for (QMenu* m : {fileMenu_, editMenu_}) menuBar()->addMenu(m);
  // The menus stay in the menu bar but are hidden, because MergedMenus hands them to the main
  // window.
  menuBar()->setVisible(false);  // merged into the main window's menu bar

  toolBar_ = addToolBar(title_);
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionPrinterSetup);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionCopyToClipboard);
  toolBar_->addAction(ActionExport);
  ActionPrinterSetup->setIcon(
      QIcon::fromTheme("document-page-setup", QIcon::fromTheme("preferences-devices-printer")));
  ApplyToolIcons(toolBar_);

  scroll_ = new QScrollArea(this);
  // A resizable widget fills the viewport's width. The minimum height set below makes the view
  // scroll vertically when many series need more room.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  area_ = new TStatisticsGraphArea(this);
  scroll_->setWidget(area_);
  setCentralWidget(scroll_);
  area_->setMinimumHeight(std::max(220, NeededHeight(area_->logicalDpiX() / 25.4)));
  resize(820, kind_ == tgSegmentCorrelation ? 600 : 460);
}

int TfrmStatisticsGraphForm::NeededHeight(double f) const {
  if (kind_ != tgSegmentCorrelation) return 0;
  // 0 for the running graph, since it fits any height. Otherwise: heading 22 mm, foot 16 mm, 6 mm
  // slack, plus 5.5 mm per series, rounded up to whole pixels.
  return static_cast<int>(std::ceil((kSegmentHeadMM + kSegmentFootMM + 6 +
                                     kSegmentRowMM * static_cast<double>(segments_.Series.size())) * f));
}

void TfrmStatisticsGraphForm::Draw(QPainter& painter, const QRectF& area, double f) const {
  if (!valid_) return;
  if (kind_ == tgRunningSignal)
    PaintRunningSignal(painter, area, running_, title_, subtitle_, f);
  else
    PaintSegmentCorrelation(painter, area, segments_, 0, static_cast<int>(segments_.Series.size()), title_, subtitle_, f);
}

int TfrmStatisticsGraphForm::PageCount() const {
  if (!valid_) return 0;
  if (kind_ != tgSegmentCorrelation) return 1;
  const int rows = static_cast<int>(segments_.Series.size());
  const int perPage = SegmentRowsPerPage(rows);
  // Pages are the series count divided by rows per page, rounded up, and at least one even with no
  // series. If SegmentRowsPerPage gave 20 for 45 series, there would be 3 pages.
  return std::max(1, (rows + perPage - 1) / perPage);
}

void TfrmStatisticsGraphForm::DrawPage(QPainter& painter, const QRectF& pageRect, int page, double f) const {
  if (!valid_) return;
  if (kind_ == tgRunningSignal) {
    // Half a page: a graph is wider than high.
    QRectF area = pageRect;
    // The running graph's height is capped at 0.62 of the page width.
    area.setHeight(std::min(pageRect.height(), pageRect.width() * 0.62));
    PaintRunningSignal(painter, area, running_, title_, subtitle_, f);
    return;
  }
  const int rows = static_cast<int>(segments_.Series.size());
  const int perPage = SegmentRowsPerPage(rows);
  // Rows as high as on screen at most, so that a short list does not stretch over the page.
  QRectF area = pageRect;
  // The height is capped at the heading and foot plus 7 mm a row. With 10 rows a page that is (44
  // + 70) mm = 114 mm.
  area.setHeight(std::min(pageRect.height(), (kSegmentHeadMM + kSegmentFootMM + 6 + 7.0 * perPage) * f));
  QString title = title_;
  // Multi-page titles get " (page/pages)", for example " (2/3)".
  if (PageCount() > 1) title += QString(" (%1/%2)").arg(page + 1).arg(PageCount());
  // On the last page the painter clamps `perPage` to the series that are left.
  PaintSegmentCorrelation(painter, area, segments_, page * perPage, perPage, title, subtitle_, f);
}

bool TfrmStatisticsGraphForm::ExportTo(const QString& fileName, QString& error) {
  if (!valid_) {
    error = "the table has no graph";
    return false;
  }
  // The extension is checked case-insensitively, so "Graph.PDF" is accepted.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix != "pdf" && suffix != "svg" && suffix != "png") {
    error = "A graph is exported as .pdf, .svg or .png, not as ." + suffix + ".";
    return false;
  }
  printer_->SetTitle("VESKWin - " + title_);
  printer_->BordersFromSettings();
  return printer_->ExportToFile(
      fileName, PageCount(),
      [&](QPainter& painter, const QRectF& pageRect, int index) {
        // `f` comes from the output device's DPI, so the millimetre sizes hold on paper, in PDF
        // and in PNG alike.
        DrawPage(painter, pageRect, index, painter.device()->logicalDpiX() / 25.4);
      },
      error);
}

QImage TfrmStatisticsGraphForm::Picture() const {
  // The picture has the on-screen widget's current pixel size and density, so the clipboard gets
  // what the window shows.
  QImage image(area_->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const double f = area_->logicalDpiX() / 25.4;
  Draw(painter, QRectF(image.rect()).adjusted(3 * f, 3 * f, -3 * f, -3 * f), f);
  return image;
}

void TfrmStatisticsGraphForm::print() {
  printer_->SetTitle("VESKWin - " + title_);
  printer_->BordersFromSettings();
  // The printer is set up before Print, after the title and borders are set.
  printer_->InitPrinter();
  printer_->Print(this, PageCount(), -1, [&](QPainter& painter, const QRectF& pageRect, int index) {
    DrawPage(painter, pageRect, index, painter.device()->logicalDpiX() / 25.4);
  });
}

void TfrmStatisticsGraphForm::exportGraph() {
  TFileDialogRequest request;
  request.Title = "Export graph";
  request.Filter = kGraphExportFilter;
  request.Directory = Q(Preferences().General.WorkingDirectory);
  request.DefaultSuffix = "pdf";
  ExportThroughDialog(this, request, [this](const QString& file, QString& error) { return ExportTo(file, error); });
}

TfrmStatisticsGraphForm* ShowStatisticsGraph(IMainWindow* owner, const TTableResult& table) {
  // A table without a graph returns before any window is built.
  if (table.Graph == tgNone) return nullptr;
  auto* form = new TfrmStatisticsGraphForm(table);
  if (!form->Valid()) {
    // A form whose graph could not be read is deleted directly and never shown.
    delete form;
    return nullptr;
  }
  // Without an owner the form opens as a top-level window.
  if (owner)
    owner->AddChildWindow(form);
  else
    form->show();
  return form;
}

namespace {

// Runs the operation on every series of Data stack 1 with the catalogue's parameters, opens its
// results as the operation browser would, and pictures the graph.
TOpenedView OpenStatisticsView(IMainWindow& mainForm, int32_t mathID) {
  TOpenedView view;
  if (mainForm.DataStacks().empty() || mainForm.DataStacks().front()->DataSets.empty()) {
    view.error = "Data stack 1 holds no series";
    return view;
  }
  PDataStack stack = mainForm.DataStacks().front();
  TIntegerArray all;
  // Every series in stack 1 is marked Selected as a side effect, and each of its indices is passed
  // to the operation.
  for (int32_t i = 0; i < stack->DataSets.Count(); ++i) {
    stack->DataSets[static_cast<size_t>(i)]->Selected = true;
    all.push_back(i);
  }
  // The operation runs on a copy of the catalogue's parameters, so the catalogue's own copy stays
  // as it is.
  TVESKMathFunctionParams params = *FindMathFunction(mathID).Params;
  TOperationResult result;
  if (!RunMathOperation(mathID, stack, all, nullptr, {}, &params, result, nullptr, {}, nullptr, {})) {
    view.error = "the operation gave no result";
    return view;
  }
  // The main window handles the result as the operation browser would. The graph window must have
  // been opened by that call.
  mainForm.ProcessOperationResult(result);
  TfrmStatisticsGraphForm* graph = nullptr;
  for (QMdiSubWindow* sub : mainForm.MdiArea()->subWindowList())
    if (auto* g = qobject_cast<TfrmStatisticsGraphForm*>(sub->widget())) graph = g;
  if (!graph) {
    view.error = "the graph did not open";
    return view;
  }
  if (auto* sub = qobject_cast<QMdiSubWindow*>(graph->parent())) {
    sub->showMaximized();
    mainForm.MdiArea()->setActiveSubWindow(sub);
  }
  view.window = graph;
  view.exportTo = WindowExport(graph, "graph");
  return view;
}

// Registration runs during static initialisation; the constants only hold the return value.
const bool registeredRunning = RegisterDesktopView(
    "runningsignal", [](IMainWindow& m, const TDesktopRequest&) { return OpenStatisticsView(m, 1521); });
const bool registeredSegments = RegisterDesktopView(
    "segmentcorrelation", [](IMainWindow& m, const TDesktopRequest&) { return OpenStatisticsView(m, 1523); });

}  // namespace

}  // namespace vesk::gui
