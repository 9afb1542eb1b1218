// What the math graph shows: zooming keeps the selected curve in view, scrolling and dragging
// stop a margin beyond the data, Z zooms to the years the sample and its reference share, and
// the result list shows the measures chosen as output columns.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include "graphs/MathChart.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {

// How far beyond the data the window may be moved: a tenth of its width.
constexpr double kMarginOfWindow = 0.1;

}  // namespace

void TfrmMathGraph::createViewActions() {
  ActionZoomToOverlap = MakeAction(this, "ActionZoomToOverlap", "Zoom to overlap",
                                   "Zoom to the years the sample and its reference have in common", 0,
                                   QKeySequence(Qt::Key_Z));
  ActionZoomToOverlap->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(ActionZoomToOverlap);
  connect(ActionZoomToOverlap, &QAction::triggered, this, [this] { zoomToOverlap(); });
}

void TfrmMathGraph::zoomToOverlap() {
  // The pair of the dating display; in a graph of one stack the selected curve and the first
  // other visible curve.
  int32_t a = model_.SampleCurve, b = model_.ReferenceCurve;
  if (a < 0 || b < 0) {
    a = model_.Selected;
    b = -1;
    for (int32_t i = 0; a >= 0 && i < static_cast<int32_t>(model_.Graph.size()) && b < 0; ++i)
      if (i != a && model_.Graph[static_cast<size_t>(i)].Visible) b = i;
  }
  if (a < 0 || b < 0) return;
  const auto overlap = OverlapSpan(model_.Graph[static_cast<size_t>(a)], model_.Graph[static_cast<size_t>(b)]);
  if (!overlap) return;
  setXRange(FitAxisRange(overlap->Min, overlap->Max, graphOptions().AbscissaSize, false));
  replot();
}

TAxisRange TfrmMathGraph::keptInView(TAxisRange window) const {
  if (model_.Selected < 0) return window;
  const auto curve = spanOf(model_.Graph, nullptr, true, false, model_.Selected);
  return curve ? KeepInView(window, *curve) : window;
}

TAxisRange TfrmMathGraph::limitedToData(bool x, TAxisRange before, TAxisRange after) const {
  // A logarithmic value axis keeps its own limits.
  if (!x && model_.Logarithmic()) return after;
  const TAverageCurve* avg = AverageShown() ? &model_.AverageValues : nullptr;
  const auto data = spanOf(model_.Graph, avg, x, false, -1);
  if (!data) return after;
  return LimitToData(before, after, *data, kMarginOfWindow * (after.Max - after.Min));
}

void TfrmMathGraph::limitDragging() {
  // Dragging with the mouse moves the axes by the toolkit's own means: each step is held to the
  // data as the scroll keys are.
  for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis}) {
    const bool x = axis == chart_->xAxis;
    connect(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, axis, x](const QCPRange& now, const QCPRange& old) {
              if (!(QApplication::mouseButtons() & Qt::LeftButton) || std::abs(now.size() - old.size()) > 1e-9) return;
              const TAxisRange held = limitedToData(x, {old.lower, old.upper}, {now.lower, now.upper});
              if (held.Min != now.lower) axis->setRange(held.Min, held.Max);
            });
  }
}

void TfrmMathGraph::setResultListTitle() {
  const bool cofecha = model_.GraphFunction == gfCofecha;
  resultTitle_->setText(Q(cofecha ? FormatSegmentShortHeader()
                                  : FormatColumnHeaderLine(ResultListColumns(Preferences().CrossDate.OutputColumns))));
  // The title is as wide as the panel and moves sideways with the list's lines.
  resultTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(resultList_->horizontalScrollBar(), &QScrollBar::valueChanged, resultTitle_,
          [this](int v) { resultTitle_->setContentsMargins(-v, 0, 0, 0); });
}

}  // namespace vesk::gui
