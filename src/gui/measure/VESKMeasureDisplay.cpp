// The measuring window's displays: the position panels, the status bar, the ring line and the
// charts of borders, ring widths and sums.
#include <QLabel>
#include <cmath>
#include <qcustomplot.h>

#include "measure/VESKMeasureForm.h"
#include "model/VESKHeaderKeys.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// Red comes from the lowest byte, green from the next, blue from the third; higher bits are
// dropped.
QColor FromTColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Displays.

double TfrmVESKMeasure::unitFactor() const { return LengthUnitFactor(Series.Options.LengthUnit); }
QString TfrmVESKMeasure::unitName() const { return Q(LengthUnitName(Series.Options.LengthUnit)); }
// Values are held in the series' base length, scaled by the unit factor and shown without
// decimals; nearbyint rounds halves to even under the default rounding mode, so 12.5 shows as 12.
QString TfrmVESKMeasure::inUnit(double v) const { return QString::number(std::nearbyint(v * unitFactor()), 'f', 0); }

// Charts first, then the figures; refreshPosition also updates the status bar.
void TfrmVESKMeasure::Refresh() {
  refreshCharts();
  refreshPosition();
  refreshRingInfo();
}

void TfrmVESKMeasure::refreshPosition() {
  TNextBorder nb = Series.NextBorder();
  nextBorder_->setText(QString("%1 %2").arg(nb.Border).arg(QChar(nb.Letter)));
  nextYear_->setText(QString("%1 %2").arg(nb.Year).arg(QChar(nb.Letter)));
  double pos = Series.CurrentPosition();
  position_->setText((Series.SetToPositionNext ? "-> " : "") + inUnit(pos));
  // Distance counts from the last border and radius from the first position; both need a first
  // ring and are cleared without one.
  if (Series.FirstRing) {
    distance_->setText(inUnit(pos - Series.LastBorder()));
    radius_->setText(inUnit(pos - Series.FirstPosition));
  } else {
    distance_->clear();
    radius_->clear();
  }
  QString widths;
  // Up to the 40 latest widths, each converted and separated by two spaces.
  for (int64_t w : Series.LastWidths(40)) widths += inUnit(static_cast<double>(w)) + "  ";
  lastWidths_->setText(widths);
  QString u = "[" + unitName() + "]";
  radiusUnit_->setText(u);
  distanceUnit_->setText(u);
  refreshStatus();
}

// Looked up by panel caption; any other name gives an empty string.
QString TfrmVESKMeasure::PanelText(const QString& name) const {
  if (name == "Next border") return nextBorder_->text();
  if (name == "Next year") return nextYear_->text();
  if (name == "Position") return position_->text();
  if (name == "Distance") return distance_->text();
  if (name == "Radius") return radius_->text();
  if (name == "Last widths") return lastWidths_->text();
  return {};
}

QString TfrmVESKMeasure::StatusText(int panel) const {
  // Callers number the panels 1 to 4; any other number gives empty text instead of an out-of-range
  // index.
  return panel >= 1 && panel <= 4 ? status_[panel - 1]->text() : QString();
}

void TfrmVESKMeasure::refreshStatus() {
  status_[0]->setText(MeasurementRunning ? "Measurement running (ESC to stop)" : "Measurement stopped");
  QString u = " [" + unitName() + "]";
  double pos = Series.CurrentPosition();
  status_[1]->setText("x: " + inUnit(pos) + u);
  status_[2]->setText(Series.FirstRing ? "dx: " + inUnit(pos - Series.LastBorder()) + u : QString());
  QString port = portOverride_.isEmpty() ? QString("COM%1").arg(device_->COMPort) : portOverride_;
  QString s = port + (CounterOK ? " (measurement table) opened" : " (measurement table) not opened");
  // Motor and joystick states appear only while the motor is enabled in the settings.
  if (Preferences().Motor.UseMotor) {
    s += StepperOK ? " / Motor OK" : " / Motor failure";
    s += JoystickOK ? " / Joystick OK" : " / Joystick failure";
  }
  status_[3]->setText(s);
  QString tip;
  // Each tooltip part is added only when its condition holds and joined by newlines, so the tip
  // can end up empty; the port path part appears only without a port override.
  if (portOverride_.isEmpty())
    tip = devicePath_.isEmpty() ? "This computer has no serial port " + port + "." : port + " is " + devicePath_ + ".";
  if (deviceLost_)
    tip += (tip.isEmpty() ? "" : "\n") +
           QString("The connection to the measuring table was lost; it is reopened as soon as the "
                   "device is back. The series measured so far is kept.");
  if (protocolErrors_ > 0)
    tip += (tip.isEmpty() ? "" : "\n") +
           QString("%1 transmission error(s), the last: %2").arg(protocolErrors_).arg(lastProtocolError_);
  status_[3]->setToolTip(tip);
}

QString TfrmVESKMeasure::RingInfoText() const { return ringInfo_->text(); }

void TfrmVESKMeasure::refreshRingInfo() {
  int i = Series.DefaultRing;
  // An out-of-range selection such as -1 clears the line.
  if (i < 0 || i >= Series.RingCount()) {
    ringInfo_->clear();
    return;
  }
  const TDataValue& v = Measurement().Data[static_cast<size_t>(i)];
  QString u = " [" + unitName() + "]";
  QString text = QString("Number: %1    Year: %2    Width: %3")
                     .arg(i + 1)
                     .arg(Series.RingYear(i))
                     .arg(inUnit(static_cast<double>(v.Value)) + u);
  if (Series.EarlyLateWood())
    text += "    EW: " + inUnit(static_cast<double>(v.Earlywood)) + u + "    LW: " +
            inUnit(static_cast<double>(v.Latewood)) + u;
  // Flags and comment are appended even when both are empty.
  text += "    Comment: " + Q(v.Flags) + "  " + Q(v.Comment);
  ringInfo_->setText(text);
}

void TfrmVESKMeasure::applyColours() {
  const auto& g = Preferences().Graph;
  // All three charts get the same colours on both axes.
  for (QCustomPlot* c : {borderChart_, ringChart_, sumChart_}) {
    c->setBackground(FromTColor(g.BackgroundColor));
    c->axisRect()->setBackground(FromTColor(g.BackgroundColor));
    for (QCPAxis* a : {c->xAxis, c->yAxis}) {
      a->setBasePen(QPen(FromTColor(g.AxisColor)));
      a->setTickPen(QPen(FromTColor(g.AxisColor)));
      a->setSubTickPen(QPen(FromTColor(g.AxisColor)));
      a->setTickLabelColor(FromTColor(g.LabelColor));
      a->setLabelColor(FromTColor(g.LabelColor));
      a->grid()->setPen(QPen(FromTColor(g.GridColor), 0, Qt::DotLine));
    }
  }
  borderTicks_->setPen(QPen(FromTColor(g.DefaultColor), 1));
  partTicks_->setPen(QPen(FromTColor(g.DefaultColor), 1));
  QColor mark = FromTColor(g.MarkAreaColor);
  // Alpha 110 of 255 keeps the marked area see-through, so the ticks under it stay visible.
  mark.setAlpha(110);
  marker_->setBrush(mark);
  marker_->setPen(QPen(FromTColor(g.SelectionColor)));
  positionBar_->setPen(QPen(FromTColor(g.SelectionColor), 3));
  QPen sel(FromTColor(g.SelectionColor), 2);
  for (QCPGraph* gr : {widthGraph_, sumGraph_}) gr->setPen(sel);
  for (QCPGraph* gr : {ewGraph_, ewSumGraph_}) gr->setPen(QPen(FromTColor(g.EarlywoodColor), 1.5));
  for (QCPGraph* gr : {lwGraph_, lwSumGraph_}) gr->setPen(QPen(FromTColor(g.LatewoodColor), 1.5));
  for (QCPItemStraightLine* l : {ringLine_, sumLine_}) l->setPen(QPen(FromTColor(g.SelectionColor), 1, Qt::DashLine));
  for (QCPCurve* t : {commentTicks_, sumCommentTicks_}) t->setPen(QPen(FromTColor(g.CommentColor), 2));
  for (QCustomPlot* c : {ringChart_, sumChart_}) {
    // Element (0, 0) is coloured only when it is a text element; otherwise qobject_cast returns
    // null and it is skipped.
    if (auto* title = qobject_cast<QCPTextElement*>(c->plotLayout()->element(0, 0)))
      title->setTextColor(FromTColor(g.LabelColor));
  }
}

void TfrmVESKMeasure::refreshCharts() {
  refreshBorderChart();
  refreshRingCharts();
}

void TfrmVESKMeasure::refreshBorderChart() {
  double f = unitFactor();
  const auto& m = Preferences().Measure;
  // The configured length is scaled by 1000 and the unit factor; the axis gets 5% margin on each
  // side, e.g. a length of 100 gives the range -5 to 105, and a length of 0 still gets a margin of
  // 0.05.
  double length = m.MeasurementLength * 1000.0 * f;
  double margin = std::max(length, 1.0) * 0.05;
  borderChart_->xAxis->setRangeReversed(Series.Options.TableMovement == 1);
  // The range is reset only when the user has not scrolled or the current range is empty.
  if (!ChartScrolled || borderChart_->xAxis->range().size() <= 0)
    borderChart_->xAxis->setRange(-margin, length + margin);
  borderChart_->xAxis->setLabel("[" + unitName() + "]");

  QVector<double> t, x, y, pt, px, py;
  // Each tick adds a bottom point, a top point and a NaN that breaks the curve, so neighbouring
  // ticks are not joined; t is a running index that keeps the points in order.
  auto tick = [](QVector<double>& tt, QVector<double>& xx, QVector<double>& yy, double at, double height) {
    double n = tt.size();
    tt << n << n + 1 << n + 2;
    xx << at << at << qQNaN();
    yy << 0 << height << qQNaN();
  };
  const bool parts = m.ShowEarlyLatewood && Series.EarlyLateWood();
  if (Series.FirstRing) {
    tick(t, x, y, Series.FirstPosition * f, 1.0);
    // The rings in measuring order, each starting where the one before ends.
    const int32_t n = Series.RingCount();
    TRingSpan span{Series.FirstPosition, Series.FirstPosition};
    for (int32_t step = 0; step < n; ++step) {
      // With BarkToPith the data is walked backwards: for n = 3 the order is 2, 1, 0.
      const int32_t i = Series.BarkToPith() ? n - 1 - step : step;
      span.Start = span.End;
      span.End = span.Start + static_cast<double>(Measurement().Data[static_cast<size_t>(i)].Value);
      tick(t, x, y, span.End * f, 1.0);
      if (parts) {
        const TDataValue& v = Measurement().Data[static_cast<size_t>(i)];
        // The border between the two parts: after the earlywood when measured from the pith.
        double inner = Series.BarkToPith() ? span.Start + static_cast<double>(v.Latewood)
                                           : span.Start + static_cast<double>(v.Earlywood);
        // Half-height ticks, drawn only when both earlywood and latewood are positive.
        if (v.Earlywood > 0 && v.Latewood > 0) tick(pt, px, py, inner * f, 0.5);
      }
    }
  }
  borderTicks_->setData(t, x, y);
  partTicks_->setData(pt, px, py);
  int sel = Series.DefaultRing;
  marker_->setVisible(sel >= 0 && sel < Series.RingCount());
  if (marker_->visible()) {
    TRingSpan span = Series.RingSpan(sel);
    marker_->topLeft->setCoords(span.Start * f, 0.95);
    marker_->bottomRight->setCoords(span.End * f, 0.05);
  }
  // The border chart is redrawn only through the queued replot in refreshPositionBar.
  refreshPositionBar();
}

void TfrmVESKMeasure::refreshPositionBar() {
  double pos = Series.CurrentPosition() * unitFactor();
  positionBar_->start->setCoords(pos, 0);
  positionBar_->end->setCoords(pos, 1);
  // A queued replot lets several updates in one event-loop pass merge into one redraw.
  borderChart_->replot(QCustomPlot::rpQueuedReplot);
}

void TfrmVESKMeasure::refreshRingCharts() {
  const auto& m = Preferences().Measure;
  const auto& g = Preferences().Graph;
  const double f = unitFactor();
  const int32_t n = Series.RingCount();
  // With ShowYear the x values start at the begin year from the header; otherwise rings are
  // numbered from 1.
  const int32_t first = ShowYear ? HeaderDateBegin(Measurement().Header) : 1;
  const bool el = Series.EarlyLateWood();

  QVector<double> xs, w, ew, lw, sw, sew, slw;
  double sum = 0, sumE = 0, sumL = 0;
  double lo = 0, hi = 0, sumHi = 0;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const TDataValue& v = Measurement().Data[static_cast<size_t>(i)];
    double x = first + i;
    xs << x;
    double value = static_cast<double>(v.Value) * f;
    // Sums run over the converted widths: 2, 3, 4 give 2, 5, 9. Earlywood or latewood of zero or
    // less is plotted as NaN, leaving a gap, but still adds to its sum.
    w << value;
    sum += value;
    sw << sum;
    if (el) {
      double e = static_cast<double>(v.Earlywood) * f, l = static_cast<double>(v.Latewood) * f;
      ew << (v.Earlywood > 0 ? e : qQNaN());
      lw << (v.Latewood > 0 ? l : qQNaN());
      sumE += e;
      sumL += l;
      sew << sumE;
      slw << sumL;
    }
    // The first value seeds both lo and hi through `any`; later values widen them.
    lo = any ? std::min(lo, value) : value;
    hi = any ? std::max(hi, value) : value;
    any = true;
  }
  sumHi = sum;
  widthGraph_->setData(xs, w, true);
  sumGraph_->setData(xs, sw, true);
  // Without earlywood and latewood data both the x and y vectors are empty, so these graphs are
  // cleared.
  ewGraph_->setData(el ? xs : QVector<double>(), ew, true);
  lwGraph_->setData(el ? xs : QVector<double>(), lw, true);
  ewSumGraph_->setData(el ? xs : QVector<double>(), sew, true);
  lwSumGraph_->setData(el ? xs : QVector<double>(), slw, true);

  // The other selected series of the stack, behind the measurement.
  std::vector<const TDataSet*> others;
  if (DataStack) {
    for (size_t k = 0; k < DataStack->DataSets.size(); ++k) {
      PDataSet ds = DataStack->DataSets[k];
      // The pointer comparison keeps the measured series itself out of the background graphs.
      if (ds->Selected && ds != DataSet) others.push_back(ds);
    }
  }
  // Graphs are only added, never removed; surplus ones are emptied below, so the count is the
  // largest ever needed.
  while (otherGraphs_.size() < others.size()) {
    QCPGraph* gr = ringChart_->addGraph();
    gr->setLayer("background");
    otherGraphs_.push_back(gr);
  }
  double xlo = first, xhi = first + std::max(n - 1, 0);
  for (size_t k = 0; k < otherGraphs_.size(); ++k) {
    QCPGraph* gr = otherGraphs_[k];
    gr->setPen(QPen(FromTColor(g.DefaultColor), 1));
    if (k >= others.size()) {
      gr->data()->clear();
      continue;
    }
    const TDataSet* ds = others[k];
    // Converts the other series from its own unit to the display unit: with a display factor of 1
    // and a series factor of 0.01, values are multiplied by 100.
    double toUnit = f / LengthUnitFactor(DataSetUnitIndex(GetUnit(ds)));
    int32_t start = ShowYear ? HeaderDateBegin(ds->Header) : 1;
    QVector<double> ox, oy;
    for (size_t i = 0; i < ds->Data.size(); ++i) {
      double value = static_cast<double>(ds->Data[i].Value) * toUnit;
      ox << start + static_cast<double>(i);
      oy << value;
      lo = any ? std::min(lo, value) : value;
      hi = any ? std::max(hi, value) : value;
      any = true;
    }
    // Empty series leave the x range unchanged.
    if (!ds->Data.empty()) {
      xlo = std::min(xlo, static_cast<double>(start));
      xhi = std::max(xhi, static_cast<double>(start) + static_cast<double>(ds->Data.size()) - 1);
    }
    gr->setData(ox, oy, true);
  }

  // Axis ranges.
  if (m.AbscissaRange == 1) {
    xlo = m.AbscissaLimitLow;
    xhi = m.AbscissaLimitHigh;
  }
  // Keeps the span at least 1: a single ring at 1990 gives 1990 to 1991, plus a 2% margin.
  if (xhi - xlo < 1) xhi = xlo + 1;
  double xm = (xhi - xlo) * 0.02;
  if (m.OrdinateRange == 1) {
    lo = m.OrdinateLimitLow * f;
    hi = m.OrdinateLimitHigh * f;
  } else if (!any) {
    lo = 0;
    hi = 1;
  }
  if (hi - lo < 1) hi = lo + 1;
  double sumLo = m.OrdinateRange == 1 ? lo : 0;
  // In automatic mode the sum chart starts at 0 and reaches the final total; in fixed mode it uses
  // the fixed lower limit and the larger of the fixed top and the total.
  double sumTop = m.OrdinateRange == 1 ? std::max(hi, sumHi) : std::max(sumHi, 1.0);
  if (sumTop - sumLo < 1) sumTop = sumLo + 1;
  const bool log = m.OrdinateScale == 1;
  auto setY = [log](QCustomPlot* c, double a, double b) {
    double ym = (b - a) * 0.05;
    c->yAxis->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (log) {
      c->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
      // A log axis cannot show zero or negatives, so the lower bound is kept at 1 or more and the
      // upper at 10 or more.
      c->yAxis->setRange(std::max(1.0, a - ym), std::max(b + ym, 10.0));
    } else {
      c->yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
      c->yAxis->setRange(a - ym, b + ym);
    }
  };
  QString foot = ShowYear ? "[year]" : "[no]";
  for (QCustomPlot* c : {ringChart_, sumChart_}) {
    // While ChartScrolled is set, the user's ranges are kept.
    if (!ChartScrolled) c->xAxis->setRange(xlo - xm, xhi + xm);
    c->xAxis->setLabel(foot);
    if (auto* title = qobject_cast<QCPTextElement*>(c->plotLayout()->element(0, 0)))
      title->setText((c == sumChart_ ? "Cumulated " : "") + QString("[") + unitName() + "]");
  }
  if (!ChartScrolled) {
    setY(ringChart_, lo, hi);
    setY(sumChart_, sumLo, sumTop);
  }

  // Selected ring and commented rings.
  int sel = Series.DefaultRing;
  for (QCPItemStraightLine* l : {ringLine_, sumLine_}) {
    // The line is positioned even when hidden; it shows only for a valid ring index.
    l->setVisible(sel >= 0 && sel < n);
    l->point1->setCoords(first + sel, 0);
    l->point2->setCoords(first + sel, 1);
  }
  auto commentTicks = [&](QCustomPlot* c, QCPCurve* curve) {
    QCPRange yr = c->yAxis->range();
    double bottom = yr.lower, top;
    // On a log axis the tick reaches 15% of the span in decades: for the range 1 to 100 the top is
    // 10^0.3, about 2.
    if (log) top = std::pow(10.0, std::log10(yr.lower) + 0.15 * (std::log10(yr.upper) - std::log10(yr.lower)));
    else top = yr.lower + 0.15 * yr.size();
    QVector<double> t, x, y;
    for (int32_t i = 0; i < n; ++i) {
      const TDataValue& v = Measurement().Data[static_cast<size_t>(i)];
      // Only rings with flags or a comment get a tick.
      if (v.Flags.empty() && v.Comment.empty()) continue;
      double k = t.size();
      t << k << k + 1 << k + 2;
      x << first + i << first + i << qQNaN();
      y << bottom << top << qQNaN();
    }
    curve->setData(t, x, y);
  };
  commentTicks(ringChart_, commentTicks_);
  commentTicks(sumChart_, sumCommentTicks_);
  ringChart_->replot(QCustomPlot::rpQueuedReplot);
  // A hidden sum chart gets its data but skips the redraw.
  if (sumChart_->isVisible()) sumChart_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace vesk::gui
