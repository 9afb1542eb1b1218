/*
 * Finds felling dates for a group of timbers and shows them. A dialog chooses the sapwood data set
 * and distribution and stores them in Preferences. MakeFellingForm collects the dated series,
 * builds the model from those settings, combines the dates and opens a window with a table, a
 * summary, warnings and a graph. DrawFellingGraph paints that graph at any scale from a
 * pixels-per-millimetre factor, for the screen widget and, through drawPage with the table added
 * below, for printing and export. Two registered desktop views open the window or the dialog from
 * the command line.
 */
#include "graphs/VESKFellingForm.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "base/Text.h"
#include "base/TextFile.h"
#include "base/UserDialog.h"
#include "graphs/ExtPrinter.h"
#include "graphs/FellingGraphLayout.h"
#include "graphs/GraphListLayout.h"
#include "graphs/PlotPainting.h"
#include "settings/MultiLanguage.h"
#include "settings/TranslateForm.h"
#include "settings/VESKOptions.h"
#include "widgets/DesktopViews.h"
#include "widgets/GuiDialogs.h"
#include "widgets/MainWindow.h"

namespace vesk::gui {

namespace {

// The numeric key is turned into the string key that Lookup expects, and the English text goes
// along with it.
QString text(int key, const char* english) { return Q(Lookup(std::to_string(key), english)); }

// When the stored name matches no data set, the default data set is used instead.
const TSapwoodDataSet* settingsDataSet() {
  const TSapwoodDataSet* data = FindSapwoodDataSet(Preferences().Felling.SapwoodModel);
  return data ? data : FindSapwoodDataSet(kDefaultSapwoodDataSet);
}

// A stored name that does not parse falls back to the lognormal distribution.
TSapwoodDensity settingsDensity() {
  return ParseSapwoodDensity(Preferences().Felling.DensityFunction).value_or(sdLognormal);
}

// A stored mass that ValidCredibleMass rejects falls back to the default.
double settingsCredibleMass() {
  const double m = Preferences().Felling.CredibleMass;
  return ValidCredibleMass(m) ? m : kDefaultCredibleMass;
}

// The mass is a fraction: 0.954 becomes 95.4, rounded to one decimal, before it is formatted and "
// %" is appended.
QString percentText(double mass) { return Q(FormatAxisValue(RoundDecimals(mass * 100, 1))) + " %"; }

// ---- The graph ----

class TFellingGraphWidget : public QWidget {
 public:
  // Holds only a reference to the view. The form passes its own view_ member, which lives as long
  // as the form and therefore as long as this child widget.
  TFellingGraphWidget(const TFellingView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setMinimumSize(360, 220);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Logical dpi over 25.4 gives pixels per millimetre (96 dpi → ≈3.78), so the screen graph uses
    // the same millimetre layout as paper.
    DrawFellingGraph(painter, QRectF(rect()), view_, logicalDpiX() / 25.4);
  }

 private:
  const TFellingView& view_;
};

}  // namespace

// The palette cycles by index, so the eleventh series (index 10) reuses the first colour. The
// table icons and the graph curves both use this function, which keeps their colours in step.
QColor FellingSeriesColor(size_t index) {
  static const QColor palette[] = {QColor(0x4E, 0x79, 0xA7), QColor(0xF2, 0x8E, 0x2B), QColor(0xE1, 0x57, 0x59),
                                   QColor(0x59, 0xA1, 0x4F), QColor(0xB0, 0x7A, 0xA1), QColor(0x76, 0xB7, 0xB2),
                                   QColor(0x9C, 0x75, 0x5F), QColor(0xED, 0xC9, 0x48), QColor(0xFF, 0x9D, 0xA7),
                                   QColor(0x6B, 0x6B, 0x6B)};
  return palette[index % (sizeof(palette) / sizeof(palette[0]))];
}

// `f` is device pixels per millimetre, and every size is given in millimetres through mm(). The
// order of drawing matters: title and result line, plot frame, felling-date band, axes, combined
// probability, each timber's curve, frame, then legend. An outer save/restore wraps the whole
// drawing, so the caller's painter state is unchanged afterwards.
void DrawFellingGraph(QPainter& painter, const QRectF& area, const TFellingView& view, double f) {
  const TFellingResult& r = view.Result;
  const TFellingGraphFrame frame = FellingGraphFrame(view.Series, r);
  painter.save();
  // White is filled explicitly, so file and paper output do not depend on the widget's palette.
  painter.fillRect(area, Qt::white);
  auto mm = [f](double v) { return v * f; };
  const QFont small = PaperFont("Arial", 8, f), normal = PaperFont("Arial", 9, f);
  QFont bold = PaperFont("Arial", 10, f);
  bold.setBold(true);

  // Title and the result.
  double y = area.top() + mm(3);
  painter.setPen(Qt::black);
  painter.setFont(bold);
  const TSapwoodDataSet* data = FindSapwoodDataSet(r.DataSet);
  // The title holds the data set, its region when the data set is known, the distribution and the
  // credible mass.
  QString title = text(1730, "Felling date") + ": " + Q(r.DataSet) + (data ? " (" + Q(data->Region) + ")" : QString()) +
                  ", " + Q(SapwoodDensityName(r.Density)) + ", " + percentText(r.CredMass);
  DrawTextAt(painter, area.left() + mm(4), y, title, THAlign::Left, TVAlign::Top);
  // TextHeight gives 0 for blank text, so an empty line only adds the 1 mm gap.
  y += TextHeight(painter, title) + mm(1);
  painter.setFont(normal);
  QString result = Q(r.Summary);
  if (r.AgreementModel)
    result += QString("      A_model = %1 %,  A_c = %2 %").arg(Q(AgreementText(r.AgreementModel)), Q(AgreementText(r.AgreementCritical)));
  DrawTextAt(painter, area.left() + mm(4), y, result, THAlign::Left, TVAlign::Top);
  y += TextHeight(painter, result) + mm(3);

  // The plot area: room for the probability labels on the left and the years below.
  painter.setFont(small);
  QFontMetricsF metrics(small, painter.device());
  // The probability labels are measured first, because their widest label fixes the plot's left
  // edge.
  const std::vector<double> pTicks = LinearTicks(0, frame.MaxProbability, 6);
  double labelWidth = 0;
  for (double t : pTicks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Q(FormatAxisValue(t))));
  // The legend beside the plot, on the right, so that it never hides a curve.
  struct TEntry {
    QString Name;
    QColor Color;
    int Kind;  // 0 line, 1 waney edge, 2 open end, 3 combined, 4 felling date
  };
  const QColor band(255, 214, 90, 110);
  const QColor combinedFill(70, 70, 70, 90), combinedLine(40, 40, 40);
  // The legend entries are collected before the plot rectangle is computed, because their widest
  // name fixes the legend width and so the plot's right edge.
  std::vector<TEntry> entries;
  for (size_t i = 0; i < view.Series.size() && i < r.Series.size(); ++i) {
    const TFellingCurveKind kind = FellingCurveKind(view.Series[i], r.Series[i]);
    QString name = Q(view.Series[i].Name);
    if (kind == fckWaney) name += " (" + text(1733, "waney edge") + ")";
    if (kind == fckOpen) name += " (" + text(1734, "no sapwood") + ")";
    // Kind 1 marks a waney edge and kind 2 an open end; every other curve kind becomes a plain
    // line (0) in the legend.
    entries.push_back({name, FellingSeriesColor(i), kind == fckWaney ? 1 : kind == fckOpen ? 2 : 0});
  }
  // A "combined" entry appears only for the outcomes that draw a combined area or bars.
  if (r.Outcome == fdoRange || r.Outcome == fdoExact || r.Outcome == fdoMultiple)
    entries.push_back({text(1735, "combined"), combinedFill, 3});
  if (r.Lower) entries.push_back({text(1736, "felling date"), band, 4});
  const double swatch = mm(6);
  double nameWidth = 0;
  for (const TEntry& e : entries) nameWidth = std::max(nameWidth, metrics.horizontalAdvance(e.Name));
  // Names are capped at 30 % of the area width; longer ones are elided when the legend is drawn.
  nameWidth = std::min(nameWidth, area.width() * 0.3);
  const double legendWidth = swatch + nameWidth + mm(5);
  // On the left the plot leaves 6 mm, the rotated axis title (one text height) and the labels. On
  // the right it leaves the legend. At the bottom it leaves two text lines (year labels and axis
  // title) plus 4 mm.
  const QRectF plot(QPointF(area.left() + mm(6) + metrics.height() + labelWidth, y),
                    QPointF(area.right() - mm(6) - legendWidth, area.bottom() - mm(4) - 2 * metrics.height()));
  // In an area too small for a 10 mm plot only the title and result are drawn. The restore here
  // balances the outer save.
  if (plot.width() < mm(10) || plot.height() < mm(10)) {
    painter.restore();
    return;
  }
  const double years = static_cast<double>(frame.LastYear - frame.FirstYear);
  // This is a linear map. With FirstYear 1800, LastYear 1900, plot left 100 and width 500, year
  // 1850 lands at 350.
  auto X = [&](double year) { return plot.left() + (year - frame.FirstYear) / years * plot.width(); };
  // Probability 0 is at the bottom edge and MaxProbability at the top.
  auto Y = [&](double p) { return plot.bottom() - p / frame.MaxProbability * plot.height(); };

  // The felling date behind everything.
  if (r.Lower && (r.Upper || r.Outcome == fdoEarliest)) {
    const double right = r.Upper ? X(*r.Upper + 0.5) : plot.right();
    painter.fillRect(QRectF(QPointF(std::max(plot.left(), X(*r.Lower - 0.5)), plot.top()),
                            QPointF(std::min(plot.right(), right), plot.bottom())),
                     band);
  }

  // Grid and ticks.
  const QPen gridPen(QColor(225, 225, 225), std::max(1.0, mm(0.1)));
  // About one tick per 18 mm of plot width and never fewer than 2: a 150 mm plot asks for 8.
  const std::vector<double> yearTicks =
      LinearTicks(static_cast<double>(frame.FirstYear), static_cast<double>(frame.LastYear),
                  std::max(2, static_cast<int>(plot.width() / mm(18))));
  for (double t : pTicks) {
    painter.setPen(gridPen);
    painter.drawLine(QPointF(plot.left(), Y(t)), QPointF(plot.right(), Y(t)));
    painter.setPen(Qt::black);
    DrawTextAt(painter, plot.left() - mm(1.5), Y(t), Q(FormatAxisValue(t)), THAlign::Right, TVAlign::Middle);
  }
  for (double t : yearTicks) {
    // Fractional ticks are skipped, so only whole years get a tick and a label.
    if (t != std::floor(t)) continue;
    painter.setPen(QPen(Qt::black, std::max(1.0, mm(0.15))));
    painter.drawLine(QPointF(X(t), plot.bottom()), QPointF(X(t), plot.bottom() + mm(1)));
    DrawTextAt(painter, X(t), plot.bottom() + mm(1.2), QString::number(static_cast<long long>(t)), THAlign::Center,
               TVAlign::Top);
  }
  DrawTextAt(painter, plot.center().x(), area.bottom() - mm(3), text(1731, "Year"), THAlign::Center, TVAlign::Bottom);
  painter.save();
  // After rotating by −90° the local y axis points right on screen. Top alignment therefore puts
  // the title just inside the area's left edge, centred on the plot.
  painter.translate(area.left() + mm(3), plot.center().y());
  painter.rotate(-90);
  DrawTextAt(painter, 0, 0, text(1732, "Probability"), THAlign::Center, TVAlign::Top);
  painter.restore();

  painter.save();
  // The clip reaches 0.5 mm beyond the frame, so thick lines on the edges are not cut in half
  // while curves outside the years are hidden.
  painter.setClipRect(plot.adjusted(-mm(0.5), -mm(0.5), mm(0.5), mm(0.5)));
  // The combined probability, filled.
  if (frame.CombinedCertain) {
    for (size_t k = 0; k < r.Combined.size(); ++k)
      if (r.Combined[k] == 1) {
        const double year = static_cast<double>(r.FirstYear + static_cast<int64_t>(k));
        QRectF bar(QPointF(X(year - 0.5), plot.top()), QPointF(X(year + 0.5), plot.bottom()));
        painter.fillRect(bar, combinedFill);
        painter.setPen(QPen(combinedLine, std::max(1.0, mm(0.2))));
        painter.drawRect(bar);
      }
  } else if (r.Outcome == fdoRange || r.Outcome == fdoExact) {
    QPainterPath path;
    bool started = false;
    for (size_t k = 0; k < r.Combined.size(); ++k) {
      const double p = r.Combined[k];
      // A NaN year is left out, so the outline joins the years on either side of it.
      if (std::isnan(p)) continue;
      const QPointF point(X(static_cast<double>(r.FirstYear + static_cast<int64_t>(k))), Y(p));
      if (!started) {
        // The path starts on the baseline under the first point and ends on the baseline under the
        // last, which closes it into an area.
        path.moveTo(point.x(), plot.bottom());
        started = true;
      }
      path.lineTo(point);
    }
    if (started) {
      path.lineTo(path.currentPosition().x(), plot.bottom());
      path.closeSubpath();
      painter.fillPath(path, combinedFill);
      painter.setPen(QPen(combinedLine, std::max(1.0, mm(0.3))));
      painter.drawPath(path);
    }
  }

  // Each timber.
  for (size_t i = 0; i < view.Series.size() && i < r.Series.size(); ++i) {
    const TFellingSeries& s = view.Series[i];
    const TFellingSeriesResult& sr = r.Series[i];
    const QColor color = FellingSeriesColor(i);
    const double last = static_cast<double>(s.Last);
    switch (FellingCurveKind(s, sr)) {
      case fckDensity: {
        QPolygonF line;
        for (size_t k = 0; k < sr.Probability.size(); ++k) {
          const double year = static_cast<double>(r.FirstYear + static_cast<int64_t>(k));
          // Years before the last ring cannot be felling years and are not drawn. The curve ends
          // one year past the frame, where the clip hides it.
          if (year < last || year > frame.LastYear + 1) continue;
          line << QPointF(X(year), Y(sr.Probability[k]));
        }
        painter.setPen(QPen(color, std::max(1.0, mm(0.4))));
        painter.drawPolyline(line);
        break;
      }
      // With a waney edge the felling year is the last ring, shown as a full-height line.
      case fckWaney:
        painter.setPen(QPen(color, std::max(1.0, mm(0.6))));
        painter.drawLine(QPointF(X(last), plot.bottom()), QPointF(X(last), plot.top()));
        break;
      case fckOpen: {
        // Felled in its last year or later: a short upright line at the last ring and an arrow.
        const double top = plot.bottom() - plot.height() * 0.18;
        const double arrowY = plot.bottom() - plot.height() * 0.09;
        QPen pen(color, std::max(1.0, mm(0.4)));
        painter.setPen(pen);
        painter.drawLine(QPointF(X(last), plot.bottom()), QPointF(X(last), top));
        // The arrow is at most 12 mm long and stops 1 mm inside the plot's right edge.
        const double end = std::min(plot.right() - mm(1), X(last) + mm(12));
        painter.drawLine(QPointF(X(last), arrowY), QPointF(end, arrowY));
        QPolygonF head;
        head << QPointF(end, arrowY) << QPointF(end - mm(1.6), arrowY - mm(0.9)) << QPointF(end - mm(1.6), arrowY + mm(0.9));
        painter.setBrush(color);
        painter.drawPolygon(head);
        painter.setBrush(Qt::NoBrush);
        break;
      }
    }
  }
  // Restoring here ends the clip, so the frame is drawn over the curves' ends.
  painter.restore();
  painter.setPen(QPen(Qt::black, std::max(1.0, mm(0.2))));
  painter.drawRect(plot);

  // The legend: as many entries as fit beside the plot.
  painter.setFont(small);
  const double row = metrics.height() * 1.15;
  // If the entries do not all fit, the last fitting row shows "… +N" instead. Example: room for 5
  // rows and 8 entries shows 4 entries and "… +4".
  const int fit = std::max(1, static_cast<int>((plot.height() - mm(2)) / row));
  const bool cut = static_cast<int>(entries.size()) > fit;
  const size_t shown = cut ? static_cast<size_t>(fit - 1) : entries.size();
  const QRectF box(plot.right() + mm(3), plot.top(), legendWidth,
                   row * static_cast<double>(shown + (cut ? 1 : 0)) + mm(1));
  for (size_t i = 0; i < shown; ++i) {
    const TEntry& e = entries[i];
    const double cy = box.top() + mm(0.5) + row * (static_cast<double>(i) + 0.5);
    const QRectF sw(box.left() + mm(1.5), cy - row * 0.3, swatch, row * 0.6);
    // Each swatch mirrors its plot mark. Kinds 3 and 4 are filled, and 3 is also outlined. Kind 1
    // is an upright line. The others are a horizontal line, and kind 2 adds the start stroke and
    // an arrowhead.
    if (e.Kind == 3 || e.Kind == 4) {
      painter.fillRect(sw, e.Color);
      if (e.Kind == 3) {
        painter.setPen(QPen(combinedLine, std::max(1.0, mm(0.2))));
        painter.drawRect(sw);
      }
    } else if (e.Kind == 1) {
      painter.setPen(QPen(e.Color, std::max(1.0, mm(0.6))));
      painter.drawLine(QPointF(sw.center().x(), sw.top()), QPointF(sw.center().x(), sw.bottom()));
    } else {
      painter.setPen(QPen(e.Color, std::max(1.0, mm(0.4))));
      painter.drawLine(QPointF(sw.left(), cy), QPointF(sw.right(), cy));
      if (e.Kind == 2) {
        painter.drawLine(QPointF(sw.left(), sw.top()), QPointF(sw.left(), sw.bottom()));
        QPolygonF head;
        head << QPointF(sw.right(), cy) << QPointF(sw.right() - mm(1.4), cy - mm(0.8))
             << QPointF(sw.right() - mm(1.4), cy + mm(0.8));
        painter.setBrush(e.Color);
        painter.drawPolygon(head);
        painter.setBrush(Qt::NoBrush);
      }
    }
    painter.setPen(Qt::black);
    // Names are elided to the capped width, so the legend keeps its computed width.
    const QString name = metrics.elidedText(e.Name, Qt::ElideRight, nameWidth);
    DrawTextAt(painter, sw.right() + mm(1.5), cy, name, THAlign::Left, TVAlign::Middle);
  }
  if (cut)
    DrawTextAt(painter, box.left() + mm(3) + swatch, box.top() + mm(0.5) + row * (static_cast<double>(shown) + 0.5),
               QString("… +%1").arg(entries.size() - shown), THAlign::Left, TVAlign::Middle);
  painter.restore();
}

namespace {

// The table's column headings in the current language.
QStringList tableHeadings() {
  // The English headings are the text passed to Lookup. The result is padded to seven so every
  // column index used below exists even if a translation yields fewer.
  const std::string english = "Series,\"Last ring\",\"Sapwood rings\",\"Waney edge\",Lower,Upper,\"Agreement [%]\"";
  QStringList headings;
  for (const std::string& h : split_comma_text(Lookup("1725", english))) headings << Q(h);
  while (headings.size() < 7) headings << QString();
  return headings;
}

// A cell of the table as the window shows it: NA empty, TRUE as "yes".
QString shownCell(const std::vector<std::string>& row, size_t column) {
  // Column 3 holds the waney-edge flag: "TRUE" shows the translated "yes" and any other value
  // shows nothing. In the other columns "NA" shows as empty.
  if (column == 3) return row[column] == "TRUE" ? text(1737, "yes") : QString();
  return row[column] == "NA" ? QString() : Q(row[column]);
}

// The table of the timbers and the group's result under the graph of a printed page.
void drawFellingTable(QPainter& painter, const QRectF& area, const TFellingView& view, double f) {
  auto mm = [f](double v) { return v * f; };
  const auto rows = FellingTableRows(view.Series, view.Result);
  const QStringList headings = tableHeadings();
  QFont font = PaperFont("Arial", 9, f), bold = font;
  bold.setBold(true);
  QFontMetricsF metrics(font, painter.device()), boldMetrics(bold, painter.device());
  std::vector<double> widths(headings.size(), 0);
  for (int c = 0; c < headings.size(); ++c) widths[c] = boldMetrics.horizontalAdvance(headings[c]);
  for (size_t r = 1; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], metrics.horizontalAdvance(shownCell(rows[r], c)) + mm(5));
  const double line = metrics.height() * 1.25;
  double y = area.top() + mm(4);
  // Draws one row at y and moves y down one line. The first column is left-aligned; the others are
  // right-aligned at their column's right edge.
  auto cellRow = [&](const std::function<QString(size_t)>& cell, const std::function<QColor(size_t)>& color) {
    double x = area.left() + mm(4);
    for (size_t c = 0; c < widths.size(); ++c) {
      painter.setPen(color(c));
      if (c == 0)
        DrawTextAt(painter, x, y, cell(c), THAlign::Left, TVAlign::Top);
      else
        DrawTextAt(painter, x + widths[c], y, cell(c), THAlign::Right, TVAlign::Top);
      x += widths[c] + mm(3);
    }
    y += line;
  };
  painter.save();
  painter.setFont(bold);
  cellRow([&](size_t c) { return headings[static_cast<int>(c)]; }, [](size_t) { return QColor(Qt::black); });
  painter.setPen(QPen(Qt::black, std::max(1.0, mm(0.15))));
  // The rule under the headings spans all columns and their gaps, but never goes past the area's
  // right edge.
  painter.drawLine(QPointF(area.left() + mm(4), y - line * 0.15), QPointF(std::min(area.right(), area.left() + mm(4) +
                   std::accumulate(widths.begin(), widths.end(), 0.0) + mm(3) * static_cast<double>(widths.size() - 1)),
                   y - line * 0.15));
  painter.setFont(font);
  const TFellingResult& result = view.Result;
  for (size_t r = 1; r < rows.size(); ++r) {
    // When fewer than two lines of space remain, "…" replaces the rest of the rows.
    if (y + 2 * line > area.bottom()) {
      DrawTextAt(painter, area.left() + mm(4), y, "…", THAlign::Left, TVAlign::Top);
      y += line;
      break;
    }
    const auto& agreement = result.Series[r - 1].Agreement;
    // An agreement below the critical value shows red in the agreement column; a missing value on
    // either side counts as not weak.
    const bool weak = agreement && result.AgreementCritical && *agreement < *result.AgreementCritical;
    cellRow([&](size_t c) { return shownCell(rows[r], c); },
            [&](size_t c) { return c == 0 ? FellingSeriesColor(r - 1).darker(130) : c == 6 && weak ? QColor(190, 30, 30) : QColor(Qt::black); });
  }
  y += line * 0.5;
  painter.setPen(Qt::black);
  QStringList notes;
  for (const std::string& w : view.Warnings) notes << Q(w);
  for (const TFellingSeriesResult& s : result.Series)
    if (!s.Warning.empty()) notes << Q(s.Warning);
  // Notes wrap to the area width. Drawing stops once less than one line of height is left.
  for (const QString& note : notes) {
    const QRectF box(area.left() + mm(4), y, area.width() - mm(8), area.bottom() - y);
    if (box.height() < line) break;
    QRectF used;
    painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, note, &used);
    y += used.height() + line * 0.2;
  }
  painter.restore();
}

}  // namespace

// ---- The dialog ----

TfrmVESKFellingDialog::TfrmVESKFellingDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVESKFellingDialog");
  setWindowTitle("Felling date");
  SetTag(this, 1700);
  auto* layout = new QVBoxLayout(this);
  // Never narrower than the labels and lists need, whatever the wrapped text below them says.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  auto* form = new QFormLayout;
  dataSet_ = new QComboBox;
  dataSet_->setObjectName("cbSapwoodDataSet");
  for (const TSapwoodDataSet& d : SapwoodDataSets())
    dataSet_->addItem(Q(d.Name + " - " + d.Region), Q(d.Name));
  density_ = new QComboBox;
  density_->setObjectName("cbDensityFunction");
  // Items are added in enumeration order, so a combo index equals the density value; Prepare and
  // updateInfo rely on this.
  for (int32_t i = 0; i < kSapwoodDensityCount; ++i)
    density_->addItem(SapwoodDensityName(static_cast<TSapwoodDensity>(i)));
  auto* dataLabel = new QLabel("Sapwood data set:");
  SetTag(dataLabel, 1701);
  dataLabel->setBuddy(dataSet_);
  auto* densityLabel = new QLabel("Distribution:");
  SetTag(densityLabel, 1702);
  densityLabel->setBuddy(density_);
  form->addRow(dataLabel, dataSet_);
  form->addRow(densityLabel, density_);
  layout->addLayout(form);
  info_ = new QLabel;
  info_->setObjectName("lblSapwoodModel");
  info_->setWordWrap(true);
  layout->addWidget(info_);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  SetTag(ok, 504);
  SetTag(cancel, 505);
  ok->setDefault(true);
  layout->addWidget(buttons);
  // Only OK writes the choice to Preferences and saves the options. Cancel leaves the settings
  // unchanged.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    StoreChoice();
    SaveCurrentOptions();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The description follows every change of either list.
  connect(dataSet_, &QComboBox::currentIndexChanged, this, [this] { updateInfo(); });
  connect(density_, &QComboBox::currentIndexChanged, this, [this] { updateInfo(); });
}

void TfrmVESKFellingDialog::Prepare() {
  const TSapwoodDataSet* data = settingsDataSet();
  // A name that is not found (findData gives −1) selects the first item.
  dataSet_->setCurrentIndex(std::max(0, dataSet_->findData(Q(data->Name))));
  density_->setCurrentIndex(static_cast<int>(settingsDensity()));
  updateInfo();
  FitTitle(this);
}

bool TfrmVESKFellingDialog::Execute() {
  Prepare();
  return exec() == QDialog::Accepted;
}

void TfrmVESKFellingDialog::StoreChoice() {
  Preferences().Felling.SapwoodModel = S(dataSet_->currentData().toString());
  // The distribution is stored by its shown name and read back through ParseSapwoodDensity in
  // settingsDensity.
  Preferences().Felling.DensityFunction = S(density_->currentText());
}

QString TfrmVESKFellingDialog::ModelText() const { return info_->text(); }

// An unknown data set leaves the text unchanged, and an empty density list counts as index 0. The
// interval uses the credible mass of the settings, which this dialog does not change.
void TfrmVESKFellingDialog::updateInfo() {
  const TSapwoodDataSet* data = FindSapwoodDataSet(S(dataSet_->currentData().toString()));
  if (!data) return;
  const auto density = static_cast<TSapwoodDensity>(std::max(0, density_->currentIndex()));
  const TSapwoodModel model = SapwoodModel(*data, density);
  const TDensityInterval own = SapwoodModelInterval(model, settingsCredibleMass());
  info_->setText(Q(sformat("%d trees with %d to %d sapwood rings; the %s model puts %s of them between %lld and %lld "
                           "rings.",
                           data->Trees(), data->MinRings(), data->MaxRings(), SapwoodDensityName(density),
                           S(percentText(settingsCredibleMass())).c_str(), static_cast<long long>(own.Lower),
                           static_cast<long long>(own.Upper))));
}

// ---- The result window ----

TfrmVESKFellingForm::TfrmVESKFellingForm(TFellingView view, QWidget* parent)
    : QMainWindow(parent), view_(std::move(view)), printer_(new TExtPrinter(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmVESKFellingForm");
  setWindowTitle(Q("VESKWin - Felling date [" + view_.StackName + "]"));
  auto make = [this](const char* name, const char* caption, int tag, const QKeySequence& key = {}) {
    // The status tip is the caption without " ...".
    return AddWindowAction(this, MakeAction(this, name, caption, QString(caption).remove(" ..."), tag, key));
  };
  ActionSaveAs = make("ActionSave", "Save as ...", 461, QKeySequence("Ctrl+S"));
  ActionExportGraph = make("ActionExport", "Export graph ...", 1712);
  ActionPrint = make("ActionPrint", "Print graph ...", 1713, QKeySequence("Ctrl+P"));
  ActionPrinterSetup = make("ActionPrinterSetup", "Printer setup", 464);
  ActionClose = make("ActionClose", "Close", 465);
  ActionCopy = make("ActionCopy", "Copy", 472, QKeySequence("Ctrl+Ins"));
  // Both Ctrl+Ins and the platform's copy key trigger Copy.
  ActionCopy->setShortcuts({QKeySequence("Ctrl+Ins"), QKeySequence::Copy});
  fileMenu_ = new QMenu("&File", this);
  SetTag(fileMenu_, 460);
  fileMenu_->addAction(ActionSaveAs);
  fileMenu_->addAction(ActionExportGraph);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionPrint);
  fileMenu_->addAction(ActionPrinterSetup);
  fileMenu_->addSeparator();
  fileMenu_->addAction(ActionClose);
  editMenu_ = new QMenu("&Edit", this);
  SetTag(editMenu_, 470);
  editMenu_->addAction(ActionCopy);
  menuBar()->addMenu(fileMenu_);
  menuBar()->addMenu(editMenu_);
  menuBar()->setVisible(false);  // merged into the main window's menu bar
  toolBar_ = addToolBar("Felling date");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(16, 16));
  for (QAction* a : {ActionSaveAs, ActionExportGraph}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActionPrint, ActionPrinterSetup}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionCopy);
  ApplyToolIcons(toolBar_);
  connect(ActionSaveAs, &QAction::triggered, this, [this] { saveAs(); });
  connect(ActionExportGraph, &QAction::triggered, this, [this] { exportGraph(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { print(); });
  connect(ActionPrinterSetup, &QAction::triggered, this, [this] { printer_->ExecutePrinterSetupDialog(this); });
  connect(ActionClose, &QAction::triggered, this, [this] {
    // The form normally sits inside a sub-window (its parent widget). Closing that closes the
    // whole child window; without a parent the form closes itself.
    if (auto* sub = qobject_cast<QWidget*>(parentWidget())) sub->close(); else close();
  });
  connect(ActionCopy, &QAction::triggered, this, [this] { copy(); });

  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* top = new QWidget;
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(4, 4, 4, 4);
  table_ = new QTableWidget;
  table_->setObjectName("grdFelling");
  SetTag(table_, 1725);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->verticalHeader()->setVisible(false);
  column->addWidget(table_, 1);
  summary_ = new QLabel;
  summary_->setObjectName("lblFellingResult");
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont strong = summary_->font();
  strong.setBold(true);
  summary_->setFont(strong);
  column->addWidget(summary_);
  warnings_ = new QLabel;
  warnings_->setObjectName("lblFellingWarnings");
  warnings_->setWordWrap(true);
  warnings_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  warnings_->setStyleSheet("color: #a0400a;");
  column->addWidget(warnings_);
  splitter->addWidget(top);
  // The graph keeps a reference to view_, which is fully constructed by now.
  graph_ = new TFellingGraphWidget(view_, splitter);
  graph_->setObjectName("pbFellingGraph");
  splitter->addWidget(graph_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  setCentralWidget(splitter);
  setStatusBar(new QStatusBar(this));

  fillTable();
  summary_->setText(SummaryText());
  warnings_->setText(WarningText());
  // The warnings label takes no room when there is nothing to warn about.
  warnings_->setVisible(!warnings_->text().isEmpty());
  resize(820, 680);
}

bool TfrmVESKFellingForm::event(QEvent* event) {
  if (ForwardStatusTip(this, event)) return true;
  return QMainWindow::event(event);
}

// Row 0 of FellingTableRows is the heading row and is skipped. Row r becomes table row r − 1 and
// belongs to result series r − 1. The icon colour matches the series' curve, and weak agreements
// turn red as on paper.
void TfrmVESKFellingForm::fillTable() {
  const auto rows = FellingTableRows(view_.Series, view_.Result);
  const QStringList headings = tableHeadings();
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setHorizontalHeaderLabels(headings);
  table_->setRowCount(static_cast<int>(rows.size()) - 1);
  for (size_t r = 1; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(shownCell(rows[r], c));
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (c == 0) {
        QPixmap swatch(12, 12);
        swatch.fill(FellingSeriesColor(r - 1));
        item->setIcon(QIcon(swatch));
      }
      const auto& agreement = view_.Result.Series[r - 1].Agreement;
      if (c == 6 && agreement && view_.Result.AgreementCritical && *agreement < *view_.Result.AgreementCritical)
        item->setForeground(QColor(190, 30, 30));
      table_->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
    }
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
}

QString TfrmVESKFellingForm::SummaryText() const {
  const TFellingResult& r = view_.Result;
  QString s = Q(r.Summary);
  // Unlike the graph's result line, the window summary also shows p when it exists.
  if (r.P) s += QString("      p = %1").arg(Q(ProbabilityText(r.P)));
  if (r.AgreementModel)
    s += QString("      A_model = %1 %,  A_c = %2 %").arg(Q(AgreementText(r.AgreementModel)), Q(AgreementText(r.AgreementCritical)));
  return s;
}

QString TfrmVESKFellingForm::WarningText() const {
  QStringList lines;
  for (const std::string& w : view_.Warnings) lines << Q(w);
  for (const TFellingSeriesResult& s : view_.Result.Series)
    if (!s.Warning.empty()) lines << Q(s.Warning);
  return lines.join("\n");
}

// The lines are tab-separated: the whole table including its heading row, then the summary lines,
// then the model parameters. A credible mass of 0.95 is written as "0.95".
std::vector<std::string> TfrmVESKFellingForm::OutputLines() const {
  std::vector<std::string> lines;
  for (const auto& row : FellingTableRows(view_.Series, view_.Result)) lines.push_back(join(row, "\t"));
  for (const std::string& line : FellingSummaryLines(view_.Result)) lines.push_back(line);
  lines.push_back("sapwood_data\t" + view_.Result.DataSet);
  lines.push_back(std::string("sapwood_model\t") + SapwoodDensityName(view_.Result.Density));
  lines.push_back("cred_mass\t" + sformat("%g", view_.Result.CredMass));
  return lines;
}

void TfrmVESKFellingForm::saveAs() {
  TFileDialogRequest request;
  request.Title = "Save results";
  request.Filter = "Textfile (*.txt)|*.txt|All files (*.*)|*.*";
  request.Directory = Q(Preferences().General.WorkingDirectory);
  request.FileName = "felling.txt";
  request.DefaultSuffix = "txt";
  const QString file = FileDialogs().SaveFile(this, request);
  if (file.isEmpty()) return;
  // Lines go into a TAtomicFile and are finished only by Commit. A failing Commit reports its own
  // error, or a generic message when that error is empty.
  TAtomicFile out;
  if (!out.Open(S(file))) {
    UserDialog().Error(out.Error());
    return;
  }
  for (const std::string& line : OutputLines()) out.WriteLine(line);
  if (!out.Commit()) UserDialog().Error(out.Error().empty() ? "Cannot write " + S(file) + "." : out.Error());
}

void TfrmVESKFellingForm::drawPage(QPainter& painter, const QRectF& pageRect) const {
  // Pixels per millimetre come from the device: a 1200 dpi PDF gives about 47.24.
  const double f = painter.device()->logicalDpiX() / 25.4;
  // The graph in the proportions of a screen at the top of the page, the table below it.
  const double height = std::min(pageRect.height() * 0.7, pageRect.width() * 0.62);
  DrawFellingGraph(painter, QRectF(pageRect.topLeft(), QSizeF(pageRect.width(), height)), view_, f);
  drawFellingTable(painter, QRectF(pageRect.left(), pageRect.top() + height, pageRect.width(), pageRect.height() - height),
                   view_, f);
}

bool TfrmVESKFellingForm::ExportTo(const QString& fileName, QString& error) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  // The suffix is checked before anything else is done, so an unsupported format fails with a
  // message and writes nothing.
  if (suffix != "pdf" && suffix != "svg" && suffix != "png") {
    error = "The graph can be exported as PDF, SVG or PNG, not as \"" + suffix + "\".";
    return false;
  }
  printer_->SetTitle("VESKWin - Felling date");
  printer_->BordersFromSettings();
  // The export is always one page; the page index of the callback is ignored.
  return printer_->ExportToFile(
      fileName, 1, [this](QPainter& painter, const QRectF& pageRect, int) { drawPage(painter, pageRect); }, error);
}

void TfrmVESKFellingForm::exportGraph() {
  TFileDialogRequest request;
  request.Title = "Export graph";
  request.Filter = kGraphExportFilter;
  request.Directory = Q(Preferences().General.WorkingDirectory);
  request.FileName = "felling";
  request.DefaultSuffix = "pdf";
  ExportThroughDialog(this, request, [this](const QString& file, QString& error) { return ExportTo(file, error); });
}

void TfrmVESKFellingForm::print() {
  printer_->SetTitle("VESKWin - Felling date");
  printer_->BordersFromSettings();
  printer_->InitPrinter();
  // One page is offered, with page index 0 as the shown page.
  printer_->Print(this, 1, 0, [this](QPainter& painter, const QRectF& pageRect, int) { drawPage(painter, pageRect); });
}

void TfrmVESKFellingForm::copy() {
  QStringList lines;
  // Only the first selected range is copied. With no selection the full text output is copied
  // instead. Missing items count as empty cells.
  const auto ranges = table_->selectedRanges();
  if (ranges.isEmpty()) {
    for (const std::string& line : OutputLines()) lines << Q(line);
  } else {
    const QTableWidgetSelectionRange range = ranges.front();
    for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
      QStringList cells;
      for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
        cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
      lines << cells.join('\t');
    }
  }
  QApplication::clipboard()->setText(lines.join("\r\n"));
}

// ---- The action ----

std::vector<const TDataSet*> FellingDataSets(PDataStack stack, PDataSet current) {
  // The selected data sets are used. When none is selected, the current one is used, and when
  // there is no current one either the list stays empty.
  std::vector<const TDataSet*> sets;
  for (PDataSet ds : stack->DataSets)
    if (ds->Selected) sets.push_back(ds);
  if (sets.empty() && current) sets.push_back(current);
  return sets;
}

TfrmVESKFellingForm* MakeFellingForm(const std::string& stackName, const std::vector<const TDataSet*>& sets) {
  TFellingView view;
  view.StackName = stackName;
  // Only dated series become timbers; the reasons for the others go into view.Warnings.
  view.Series = FellingSeriesOfSets(sets, view.Warnings);
  if (view.Series.empty()) {
    // An error is shown and nullptr returned when there are no dated series or the model cannot be
    // built. Warnings do not stop the form from being made; they are shown together in one dialog.
    UserDialog().Error("None of the marked datasets is dated, so no felling date can be found.");
    return nullptr;
  }
  TSapwoodModel model;
  std::string error;
  if (!NamedSapwoodModel(settingsDataSet()->Name, SapwoodDensityName(settingsDensity()), model, error)) {
    UserDialog().Error(error);
    return nullptr;
  }
  view.Result = CombineFellingDates(view.Series, model, settingsCredibleMass());
  std::vector<std::string> warnings = view.Warnings;
  for (const TFellingSeriesResult& s : view.Result.Series)
    if (!s.Warning.empty()) warnings.push_back(s.Warning);
  if (!warnings.empty()) UserDialog().Warning(join(warnings, "\n"));
  // The form is created without a parent; the caller must add it to a window.
  return new TfrmVESKFellingForm(std::move(view));
}

TfrmVESKFellingForm* ShowFellingDate(IMainWindow* mainForm, PDataStack stack, PDataSet current) {
  const std::vector<const TDataSet*> sets = FellingDataSets(stack, current);
  if (sets.empty()) {
    UserDialog().Error("Please mark the datasets of the timbers to date!");
    return nullptr;
  }
  // The dialog runs before the computation because OK stores the model that MakeFellingForm reads
  // from the settings.
  TfrmVESKFellingDialog dialog(mainForm->AsWidget());
  TranslateForm(&dialog);
  if (!dialog.Execute()) return nullptr;
  TfrmVESKFellingForm* form = MakeFellingForm(stack->Name, sets);
  if (form) mainForm->AddChildWindow(form);
  return form;
}

// ---- The desktop command line ----

namespace {

// `--show felling`: the felling date of every data set of Data stack 1 under the model of the
// settings; `--show felling-dialog`: the dialog that chooses the model.
TOpenedView OpenFellingView(IMainWindow& mainForm, const TDesktopRequest&) {
  TOpenedView view;
  // Every data set of the first stack is used, whether marked or not.
  if (mainForm.DataStacks().empty() || mainForm.DataStacks().front()->DataSets.empty()) {
    view.error = "Data stack 1 holds no series";
    return view;
  }
  PDataStack stack = mainForm.DataStacks().front();
  std::vector<const TDataSet*> sets;
  for (PDataSet ds : stack->DataSets) sets.push_back(ds);
  TfrmVESKFellingForm* form = MakeFellingForm(stack->Name, sets);
  if (!form) {
    view.error = "none of the series of Data stack 1 is dated";
    return view;
  }
  mainForm.AddChildWindow(form);
  // After AddChildWindow the form's parent is its sub-window, and that is what gets maximised.
  if (auto* sub = qobject_cast<QWidget*>(form->parent())) sub->showMaximized();
  view.window = form;
  view.exportTo = WindowExport(form, "felling date window");
  return view;
}

TOpenedView OpenFellingDialogView(IMainWindow& mainForm, const TDesktopRequest&) {
  TOpenedView view;
  auto* dialog = new TfrmVESKFellingDialog(mainForm.AsWidget());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  TranslateForm(dialog);
  // show() does not go through Execute, so Prepare is called here to load the settings. The dialog
  // is modeless and deletes itself when closed.
  dialog->Prepare();
  dialog->show();
  view.window = dialog;
  view.isDialog = true;
  return view;
}

// The registrations run during static initialisation. Because of &&, the dialog view is registered
// only if the first call returns true.
const bool registered = RegisterDesktopView("felling", &OpenFellingView) &&
                        RegisterDesktopView("felling-dialog", &OpenFellingDialogView);

}  // namespace

}  // namespace vesk::gui

