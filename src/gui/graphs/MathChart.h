// The math graph's chart and the small helpers its sources share; included by the math
// graph's own sources only (VESKMathGraph.cpp, VESKMathGraphDraw.cpp, VESKMathGraphActions.cpp,
// VESKMathGraphView.cpp).
#pragma once

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <qcustomplot.h>

#include "graphs/VESKMathGraph.h"
#include "settings/VESKOptions.h"

namespace vesk::gui {

inline QColor fromTColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

inline const TGraphOptions& graphOptions() { return Preferences().Graph; }

inline QFont fixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// Years are whole: however far the view is zoomed in, the year axis puts its ticks one year
// apart at the least (never a tick at 1907.5).
class TYearTicker : public QCPAxisTicker {
 protected:
  double getTickStep(const QCPRange& range) override {
    return std::max(1.0, std::floor(QCPAxisTicker::getTickStep(range)));  // 2.5 years: every 2
  }
};

// The span of the curves' points on the year axis (`x`) or the value axis: of curve `only`, or
// of every curve and the average (`avg`, when shown) for -1. nullopt without points.
std::optional<TAxisRange> spanOf(const std::vector<TGraphData>& curves, const TAverageCurve* avg, bool x,
                                 bool log, int32_t only);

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

}  // namespace vesk::gui
