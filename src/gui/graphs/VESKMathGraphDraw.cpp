// The math graph's drawing: curves, marks and average onto the chart, the updates after a
// curve changed, and the axes.
#include <algorithm>
#include <optional>
#include <qcustomplot.h>

#include "graphs/MathChart.h"
#include "graphs/VESKMathGraph.h"
#include "settings/VESKOptions.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void TfrmMathGraph::styleCurve(int32_t i) {
  // The selected curve is drawn in the selection colour on the "selected" layer; any other curve
  // is drawn in its own colour on "main". A Size of zero or less still gives a 1-pixel pen.
  const TGraphData& c = model_.Graph[static_cast<size_t>(i)];
  QCPGraph* g = series_[static_cast<size_t>(i)];
  // A hidden curve has no series, so there is nothing to style.
  if (!g) return;
  const bool selected = i == model_.Selected;
  g->setPen(QPen(fromTColor(selected ? graphOptions().SelectionColor : c.Color), std::max(c.Size, 1)));
  g->setLayer(selected ? "selected" : "main");
}

void TfrmMathGraph::drawCurve(int32_t i) {
  TGraphData& c = model_.Graph[static_cast<size_t>(i)];
  // The curve's averages are brought up to date before its points are built, whether or not the
  // curve is visible.
  UpdateCurveAverages(c);
  // This is a reference into series_, so removing or creating the plottable below also updates the
  // stored pointer.
  QCPGraph*& g = series_[static_cast<size_t>(i)];
  const bool log = model_.Logarithmic();
  if (!c.Visible) {
    // A hidden curve has no plottable: a display of thousands of references keeps only the
    // pair it shows on the chart.
    if (g) chart_->removeGraph(g);
    g = nullptr;
  } else {
    if (!g) {
      g = chart_->addGraph(chart_->xAxis, chart_->yAxis);
      g->setAdaptiveSampling(true);
      g->setLineStyle(QCPGraph::lsLine);
      // Only a newly created series is styled here; existing series keep their pen until
      // styleCurve runs again.
      styleCurve(i);
    }
    QVector<QCPGraphData> points(c.Count());
    for (int32_t k = 0; k < c.Count(); ++k) points[k] = QCPGraphData(CurveX(c, k), CurveY(c, k, log));
    // The points are passed as already sorted by x only when StretchFactorX is positive; otherwise
    // QCustomPlot sorts them.
    g->data()->set(points, c.StretchFactorX > 0);
  }
  // The marks belong to the selected curve, so they are rebuilt whenever that curve is redrawn.
  if (i == model_.Selected) drawMarks();
}

void TfrmMathGraph::drawMarks() {
  // The mark series is cleared first, so no selection, a hidden curve or an empty marked run all
  // leave it empty.
  markSeries_->data()->clear();
  if (model_.Selected < 0) return;
  const TGraphData& c = model_.Graph[static_cast<size_t>(model_.Selected)];
  // A MarkMinIndex greater than MarkMaxIndex means there is no marked run.
  if (!c.Visible || c.MarkMinIndex > c.MarkMaxIndex) return;
  // The colour of a point colours the segment leading to it: the marked run starts one point
  // before the first marked index.
  const bool log = model_.Logarithmic();
  QVector<QCPGraphData> points;
  // The run is clamped to the curve's points. For example, MarkMinIndex -3, MarkMaxIndex 50 and
  // Count 20 give k from 0 to 19.
  for (int32_t k = std::max(c.MarkMinIndex, 0); k <= std::min(c.MarkMaxIndex, c.Count() - 1); ++k)
    points.push_back(QCPGraphData(CurveX(c, k), CurveY(c, k, log)));
  markSeries_->data()->set(points, true);
}

void TfrmMathGraph::drawAll() {
  for (size_t i = 0; i < model_.Graph.size(); ++i) drawCurve(static_cast<int32_t>(i));
}

void TfrmMathGraph::drawAverage() {
  averageSeries_->data()->clear();
  // When the average is not shown, the series is hidden and left empty.
  const bool shown = AverageShown();
  averageSeries_->setVisible(shown);
  if (!shown) return;
  // The average is recomputed from the current curves before its values are read.
  model_.RecomputeAverage();
  const auto& data = model_.AverageValues.Data;
  QVector<QCPGraphData> points(static_cast<int>(data.size()));
  const bool log = model_.Logarithmic();
  for (size_t k = 0; k < data.size(); ++k) {
    double y = static_cast<double>(data[k].Value);
    // On a logarithmic axis, zero and negative averages are raised to 1e-9 so they can still be
    // drawn.
    if (log) y = std::max(y, 1e-9);
    // The average's x is its shift plus the index. For example, ShiftX 1700 and k 3 give x 1703.
    points[static_cast<int>(k)] = QCPGraphData(model_.AverageValues.ShiftX + static_cast<double>(k), y);
  }
  averageSeries_->data()->set(points, true);
}

// Redraw does a full rebuild: every curve, the average, forced axes, status and dating line.
void TfrmMathGraph::Redraw() { showPairUpdates(); }

// A queued replot merges several requests in one event loop pass into a single repaint.
void TfrmMathGraph::replot() { chart_->replot(QCustomPlot::rpQueuedReplot); }

// ---------------------------------------------------------------------------
// Updates
// ---------------------------------------------------------------------------

void TfrmMathGraph::curveChanged(int32_t i, bool valuesChanged) {
  // A negative i draws no curve, but the average, axes, status and dating line are still updated.
  if (valuesChanged) model_.CurveValuesChanged(i);
  if (i >= 0) drawCurve(i);
  drawAverage();
  // The ranges are captured before the axes are adjusted, so the code can tell whether the
  // adjustment moved them.
  const QCPRange x = chart_->xAxis->range(), y = chart_->yAxis->range();
  adjustXAxis(false, false, true);
  adjustYAxis(false, false, true);
  updateStatus();
  updateDatingLine();
  // When only the selected curve changed, the axes stayed put and the window is visible, just the
  // "selected" layer is repainted; otherwise the whole chart is queued for replot.
  if (i >= 0 && i == model_.Selected && chart_->xAxis->range() == x && chart_->yAxis->range() == y &&
      isVisible())
    chart_->layer("selected")->replot();
  else
    replot();
}

void TfrmMathGraph::selectionChanged() {
  // Every series is restyled so the previous selection loses its highlight colour and layer.
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
  drawMarks();
  // Axes are forced to the new selection here, while curveChanged passes keepWindow instead.
  adjustXAxis(true, false, false);
  adjustYAxis(true, false, false);
  updateStatus();
  replot();
}

void TfrmMathGraph::select(int32_t i) {
  // When SelectCurve refuses or changes nothing, nothing is redrawn.
  if (!model_.SelectCurve(i)) return;
  selectionChanged();
}

void TfrmMathGraph::showPairUpdates() {
  drawAll();
  // drawAll styles only the series it creates, so this pass restyles the ones that already
  // existed.
  for (size_t i = 0; i < series_.size(); ++i) styleCurve(static_cast<int32_t>(i));
  drawAverage();
  adjustXAxis(true, false, false);
  adjustYAxis(true, false, false);
  updateStatus();
  updateDatingLine();
  replot();
}

void TfrmMathGraph::updateStatus() {
  // With no selection, the curve field is blank and RingStatusText receives a null curve.
  const TGraphData* sel = model_.Selected >= 0 ? &model_.Graph[static_cast<size_t>(model_.Selected)] : nullptr;
  status_[0]->setText(sel ? Q(CurveStatusText(*sel)) : QString());
  status_[1]->setText(Q(RingStatusText(sel, ringPositionOK_, ringPosition_)));
}

void TfrmMathGraph::updateDatingLine() {
  // The check display updates its marks and result line only when UpdateCheckMarks reports a
  // change, and it never shows the dating line.
  if (model_.GraphFunction == gfCofecha) {
    // The check display: the marked interval and the line of the curve's current position.
    if (model_.UpdateCheckMarks()) {
      drawMarks();
      resultLines_[2]->setText(Q(model_.CheckLine()));
    }
    return;
  }
  // The samples-only display has no dating line.
  if (model_.GraphFunction == gfSamples) return;
  resultLines_[2]->setText(Q(model_.DatingLine()));
}

void TfrmMathGraph::refreshStacks() {
  // Stacks that are null or have no Refresh callback are skipped.
  for (PDataStack s : {model_.SampleStack, model_.ReferenceStack})
    if (s && s->Refresh) s->Refresh();
}

// ---------------------------------------------------------------------------
// Axes
// ---------------------------------------------------------------------------

void TfrmMathGraph::setXRange(TAxisRange r) {
  // The secondary axis is kept equal to the primary one.
  chart_->xAxis->setRange(r.Min, r.Max);
  chart_->xAxis2->setRange(r.Min, r.Max);
}

void TfrmMathGraph::setYRange(TAxisRange r) {
  chart_->yAxis->setRange(r.Min, r.Max);
  chart_->yAxis2->setRange(r.Min, r.Max);
}

// Returns the combined minimum and maximum of the curves' spans on one axis. When only is 0 or
// more, just that curve counts and the average is ignored.
std::optional<TAxisRange> spanOf(const std::vector<TGraphData>& curves, const TAverageCurve* avg, bool x,
                                 bool log, int32_t only) {
  bool any = false;
  double lo = 0, hi = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (only >= 0 && static_cast<int32_t>(i) != only) continue;
    double a, b;
    // Curves whose span function reports no span are skipped.
    if (!(x ? CurveXSpan(curves[i], a, b) : CurveYSpan(curves[i], log, a, b))) continue;
    // The any flag makes the first span found initialise lo and hi instead of the 0 defaults.
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  }
  if (avg && only < 0 && !avg->Data.empty()) {
    for (size_t k = 0; k < avg->Data.size(); ++k) {
      // On x, the average spans its shifted indices: ShiftX 10 with 5 values gives 10 to 14. On y,
      // it adds its raw values.
      const double v = x ? avg->ShiftX + static_cast<double>(k) : static_cast<double>(avg->Data[k].Value);
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  // Nothing to span gives no value, so callers leave the axis alone.
  if (!any) return std::nullopt;
  return TAxisRange{lo, hi};
}

void TfrmMathGraph::adjustXAxis(bool force, bool ignoreFreeze, bool keepWindow) {
  TAxisInputs in;
  in.force = force;
  in.ignoreFreeze = ignoreFreeze;
  in.keepWindow = keepWindow;
  in.frozen = Frozen();
  in.current = {chart_->xAxis->range().lower, chart_->xAxis->range().upper};
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  // selectedSpan stays empty without a selection, and x spans are always taken on a linear scale.
  if (model_.Selected >= 0) in.selectedSpan = spanOf(model_.Graph, nullptr, true, false, model_.Selected);
  in.allSpan = spanOf(model_.Graph, avg, true, false, -1);
  // ManageAxis decides from these inputs whether the axis moves; if it returns no value, the range
  // is kept.
  if (auto r = ManageAxis(AbscissaSettings(graphOptions()), in)) setXRange(*r);
}

void TfrmMathGraph::adjustYAxis(bool force, bool ignoreFreeze, bool keepWindow) {
  const bool log = model_.Logarithmic();
  // The scale type and ticker change only when a forced adjustment also ignores the freeze.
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
  // Without a selection nothing happens, not even a replot.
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
  // The average counts toward the fit only while it is shown.
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  if (x)
    if (auto s = spanOf(model_.Graph, avg, true, false, -1)) setXRange(FitAxisRange(s->Min, s->Max, o.AbscissaSize, false));
  if (y)
    if (auto s = spanOf(model_.Graph, avg, false, log, -1)) setYRange(FitAxisRange(s->Min, s->Max, o.OrdinateSize, log));
  replot();
}

void TfrmMathGraph::scroll(double dx, double dy) {
  const TAxisRange x0{chart_->xAxis->range().lower, chart_->xAxis->range().upper};
  const TAxisRange y0{chart_->yAxis->range().lower, chart_->yAxis->range().upper};
  // Both axes are scrolled from the ranges captured before either one changes, and each result is
  // limited to the data.
  setXRange(limitedToData(true, x0, ScrollAxisRange(x0, dx)));
  TAxisRange y = limitedToData(false, y0, ScrollAxisRange(y0, dy));
  // The y range passes through LogarithmicRange on a log axis; x is always linear.
  setYRange(model_.Logarithmic() ? LogarithmicRange(y) : y);
  replot();
}

void TfrmMathGraph::zoom(double fx, double fy) {
  TAxisRange x = ZoomAxisRange({chart_->xAxis->range().lower, chart_->xAxis->range().upper}, fx);
  // When fx is greater than 1, the zoomed x range goes through keptInView; y has no such step.
  setXRange(fx > 1 ? keptInView(x) : x);
  TAxisRange y = ZoomAxisRange({chart_->yAxis->range().lower, chart_->yAxis->range().upper}, fy);
  setYRange(model_.Logarithmic() ? LogarithmicRange(y) : y);
  replot();
}


}  // namespace vesk::gui
