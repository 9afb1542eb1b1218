// The drawing of one page of the graph module. The chart's axes and bands are the charting
// component's; everything else (value graphs with their colour split, mark lines, signature
// years, keycode labels, grid beams and core beams) is painted by painter items that read the
// axes at drawing time, so that panning, zooming, printing and export draw the same.
#include <qcustomplot.h>

#include <QFontMetrics>
#include <functional>

#include "graphs/PlotPainting.h"
#include "graphs/VESKGraphModule.h"
#include "model/VESKHeaderKeys.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui {

namespace {


// A chart item that paints with a callback; it clips itself.
class TPainterItem : public QCPAbstractItem {
 public:
  using TDraw = std::function<void(QCPPainter*)>;
  // Adding the item to the plot puts it on the plot's current layer, where it draws in creation
  // order after earlier items. Clipping to the axis rect is off, so clipRect() below applies and
  // each callback sets its own clip.
  TPainterItem(QCustomPlot* plot, TDraw draw) : QCPAbstractItem(plot), draw_(std::move(draw)) {
    setClipToAxisRect(false);
    setSelectable(false);
  }
  // A distance of -1 means a click never hits the item, so mouse selection ignores every painted
  // curve, beam and mark.
  double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

 protected:
  // The save/restore pair keeps the clip, pen, brush, font and render hints a callback sets from
  // reaching the items drawn after it.
  void draw(QCPPainter* painter) override {
    painter->save();
    draw_(painter);
    painter->restore();
  }
  // The whole viewport, because some callbacks draw outside their axis rect: keycodes beside curve
  // ends, short datings beside grid beams, keycodes left of core beams.
  QRect clipRect() const override { return mParentPlot->viewport(); }

 private:
  TDraw draw_;
};

// A non-positive value has no place on a logarithmic axis, so it is drawn at the axis's lower
// bound; a base of 0 on a log axis therefore lands on the band's bottom edge.
double pixel(const QCPAxis* axis, double value) {
  if (axis->scaleType() == QCPAxis::stLogarithmic && value <= 0) value = axis->range().lower;
  return axis->coordToPixel(value);
}

// One entry per data value, in order: the replication Count when `counts` is set, otherwise the
// Value as a double.
std::vector<double> columnOf(const TDataSet* ds, bool counts) {
  std::vector<double> v;
  v.reserve(ds->Data.size());
  for (const TDataValue& d : ds->Data) v.push_back(counts ? d.Count : static_cast<double>(d.Value));
  return v;
}

// Full and half chronologies both count; only these get a replication axis.
bool isChronology(const TDataSet* ds) {
  TDataSetFormat f = GetDataFormat(ds);
  return f == dstChrono || f == dstHalfChrono;
}

}  // namespace

// Clearing the layout deletes the axis rects, so bands_ must be emptied too; simplify() drops the
// rows left behind so the next drawing starts again at row 0.
void TfrmVESKGraphModule::clearChart() {
  chart_->clearItems();
  chart_->clearPlottables();
  chart_->plotLayout()->clear();
  chart_->plotLayout()->simplify();
  bands_.clear();
}

// Integer tick labels ("f" with precision 0), a dotted grid in the grid colour without sub-grid,
// and a ticker that always matches the scale type chosen by `log`.
void TfrmVESKGraphModule::styleAxis(QCPAxis* axis, bool grid, bool log) {
  QPen pen(axisColor_, 1);
  axis->setBasePen(pen);
  axis->setTickPen(pen);
  axis->setSubTickPen(pen);
  axis->setTickLabelColor(axisColor_);
  axis->setLabelColor(axisColor_);
  axis->setTickLabelFont(axisFont_);
  axis->setLabelFont(axisFont_);
  axis->setNumberFormat("f");
  axis->setNumberPrecision(0);
  axis->grid()->setPen(QPen(gridColor_, 0, Qt::DotLine));
  axis->grid()->setVisible(grid);
  axis->grid()->setSubGridVisible(false);
  if (log) {
    axis->setScaleType(QCPAxis::stLogarithmic);
    axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
  } else {
    axis->setScaleType(QCPAxis::stLinear);
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  }
}

// Each band has all four axes. Drag and zoom act only horizontally and only on the bottom and top
// year axes, so the value axes keep their ranges. Every axis starts without grid and tick labels;
// callers switch on what they need.
QCPAxisRect* TfrmVESKGraphModule::addBand(int row) {
  auto* rect = new QCPAxisRect(chart_);
  rect->setupFullAxesBox(false);
  rect->setRangeDrag(Qt::Horizontal);
  rect->setRangeZoom(Qt::Horizontal);
  rect->setRangeDragAxes(QList<QCPAxis*>{rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atTop)},
                         QList<QCPAxis*>{});
  rect->setRangeZoomAxes(QList<QCPAxis*>{rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atTop)},
                         QList<QCPAxis*>{});
  rect->setBackground(backColor_);
  for (QCPAxis* a : rect->axes()) {
    styleAxis(a, false, false);
    a->setTickLabels(false);
  }
  // A band fills column 0 of the given row; bands_ keeps the order in which they were added, which
  // linkYearAxes and the grid beams rely on.
  chart_->plotLayout()->addElement(row, 0, rect);
  bands_.push_back(rect);
  return rect;
}

// After this, panning or zooming any band moves the year axes of every band together.
void TfrmVESKGraphModule::linkYearAxes() {
  std::vector<QCPAxis*> axes;
  for (QCPAxisRect* r : bands_) {
    axes.push_back(r->axis(QCPAxis::atBottom));
    axes.push_back(r->axis(QCPAxis::atTop));
  }
  for (QCPAxis* a : axes)
    connect(a, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [axes](const QCPRange& range) {
      for (QCPAxis* b : axes)
        if (b->range() != range) b->setRange(range);
    });
}

namespace {

// Room beside the plot for the short dating of grid beams whose text is `beamHeight` high.
int datingMargin(const QFont& axisFont, int beamHeight) {
  // The short dating is two digits, so the room is the width of "00" at the beam's pixel height
  // plus a 4 px gap; a height of 0 or less still gives a valid pixel size of 1.
  QFont f = axisFont;
  f.setPixelSize(std::max(1, beamHeight));
  return QFontMetrics(f).horizontalAdvance("00") + 4;
}

}  // namespace

// Every page is rebuilt from an empty chart. The titles take the first rows, the chosen layout
// adds its bands below them, and all drawing beyond axes is done by painter items created here.
void TfrmVESKGraphModule::drawPage() {
  clearChart();
  chart_->setBackground(backColor_);
  // The grid beams share their height within one drawing.
  new TPainterItem(chart_, [this](QCPPainter*) {
    SampleBeamHeight = -1;
    ReferenceBeamHeight = -1;
  });
  int row = 0;
  // An empty title adds no row. The title's font and colour come from the holder named by the
  // option name plus "Font". The tiny stretch factor leaves almost all height to the bands.
  auto addText = [&](const QString& name) {
    QString t = text(name);
    if (t.isEmpty()) return;
    auto* holder = qobject_cast<TFontHolder*>(OptionControl(name + "Font"));
    auto* element = new QCPTextElement(chart_, t, holder->font());
    element->setTextColor(holder->FontColor());
    chart_->plotLayout()->addElement(row, 0, element);
    chart_->plotLayout()->setRowStretchFactor(row, 0.001);
    ++row;
  };
  addText("GraphTitle");
  addText("GraphSubtitle");
  chart_->plotLayout()->setMargins(QMargins(10, 10, 10, 10));
  // Spacing between rows is 2 % of the chart height, at least 2 px: a 600 px chart gives 12 px.
  chart_->plotLayout()->setRowSpacing(std::max(2, chart_->height() * 2 / 100));

  // The row where the bands start; the empty placeholder band goes there when the layout added
  // none.
  const int first = row;
  if (graphType_ == 0) drawBands();
  else if (graphType_ == 1) drawAllInOne();
  else if (graphType_ == 2) drawCoreBeams();
  // The right margin only grows, to the widest keycode of all sample and reference sets plus 8 px.
  // Core beams write their keycodes on the left, so they are left out.
  if (graphType_ != 2) {
    // Room on the right for the keycodes written at the ends of the curves.
    const QFontMetrics fm(axisFont_);
    int widest = 0;
    for (const auto* sets : {&sampleSets_, &referenceSets_})
      for (const TDataSet* ds : *sets) widest = std::max(widest, fm.horizontalAdvance(Q(GetKeyCode(ds))));
    QMargins m = chart_->plotLayout()->margins();
    m.setRight(std::max(m.right(), widest + 8));
    chart_->plotLayout()->setMargins(m);
  }
  // Type 3 adds no bands, and a layout returns early when its page or stack is empty; either way
  // one band with no visible value axis is shown.
  if (bands_.empty()) {
    // "XY-Graph" and empty pages: an empty plot area.
    QCPAxisRect* r = addBand(first);
    r->axis(QCPAxis::atLeft)->setVisible(false);
  }
  // A queued replot is merged with other pending replots into one pass of the event loop.
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

// ---- Value graphs ----

void TfrmVESKGraphModule::addValueGraphs(const TDataSet* ds, const TDataSetProperties& own,
                                         const TGraphPrefs& g, QCPAxisRect* rect,
                                         QCPAxis* valueAxis, bool counts, QCPAxis* yearAxis,
                                         const TDataSetProperties& common, int stage) {
  // Called once per stage, 0 to 3: areas and the line mark, then bars, then peaks, then lines.
  // Because items draw in creation order, callers that loop over stages outside their loop over
  // sets keep every area below every bar, peak and line.
  const std::vector<double> values = columnOf(ds, counts);
  const int32_t firstYear = GraphFirstYear(ds, ChartPrefs.DatedX);
  double L = 0, B = 0, P = 0;
  // Each MarkValue call tells whether a mark exists and gives its value; the points are split into
  // upper and lower colours by that mark.
  const bool hasL = MarkValue(g.LineMarkAxis, g.LineCustomMarkAxis, own, common, counts, L);
  const bool hasB = MarkValue(g.BarMarkAxis, g.BarCustomMarkAxis, own, common, counts, B);
  const bool hasP = MarkValue(g.PeakMarkAxis, g.PeakCustomMarkAxis, own, common, counts, P);
  // Keeps a fill base inside the visible value range, so an off-scale mark fills to the band edge
  // instead of beyond it.
  auto clampToAxis = [valueAxis](double v) {
    return std::clamp(v, valueAxis->range().lower, valueAxis->range().upper);
  };
  // The mark line is drawn across the whole band in the axis colour, and only while its value lies
  // inside the value axis range at drawing time.
  auto markLine = [this, rect, valueAxis](double value) {
    new TPainterItem(chart_, [this, rect, valueAxis, value](QCPPainter* p) {
      if (!valueAxis->range().contains(value)) return;
      const QRect r = rect->rect();
      const double y = pixel(valueAxis, value);
      p->setClipRect(r);
      p->setPen(QPen(axisColor_, 1));
      p->drawLine(QLineF(r.left(), y, r.right(), y));
    });
  };
  auto toPixels = [yearAxis, valueAxis](const TGraphPoint& q) {
    return QPointF(pixel(yearAxis, q.X), pixel(valueAxis, q.Y));
  };

  if (stage == 0 && g.ShowAreaGraph) {
    // The points are built once and held by a shared pointer, so copies of the callback do not
    // copy the vector.
    auto points = std::make_shared<std::vector<TGraphPoint>>(LineGraphPoints(values, firstYear, hasL, L));
    const QColor upper = ColorOf(g.AreaUpperColor), lower = ColorOf(g.AreaLowerColor);
    new TPainterItem(chart_, [=, this](QCPPainter* p) {
      // The fill goes down to the mark when there is one, otherwise to the bottom of the value
      // axis.
      const double base = pixel(valueAxis, hasL ? clampToAxis(L) : valueAxis->range().lower);
      p->setClipRect(rect->rect());
      p->setPen(Qt::NoPen);
      // Neighbouring pieces must meet without a light seam between them.
      p->setRenderHint(QPainter::Antialiasing, false);
      const auto& pts = *points;
      // Each step between two points is a quadrilateral down to the base, coloured by the Lower
      // flag of the later point; steps wholly left or right of the band are skipped.
      for (size_t j = 1; j < pts.size(); ++j) {
        QPointF a = toPixels(pts[j - 1]), b = toPixels(pts[j]);
        if (std::max(a.x(), b.x()) < rect->left() || std::min(a.x(), b.x()) > rect->right()) continue;
        p->setBrush(pts[j].Lower ? lower : upper);
        QPointF poly[4] = {a, b, QPointF(b.x(), base), QPointF(a.x(), base)};
        p->drawPolygon(poly, 4);
      }
    });
  }
  // The line mark belongs to both line and area graphs, so it is added once here in stage 0 and
  // lies below the bars and curves.
  if (stage == 0 && (g.ShowLineGraph || g.ShowAreaGraph) && hasL) markLine(L);

  if (stage == 1 && g.ShowBarGraph) {
    // Bars need no antialiasing: each is a filled rectangle between the base and the height of the
    // later point, so neighbouring bars share an edge.
    auto points = std::make_shared<std::vector<TGraphPoint>>(BarGraphPoints(values, firstYear, hasB, B));
    const QColor upper = ColorOf(g.BarUpperColor), lower = ColorOf(g.BarLowerColor);
    const QColor frame = ColorOf(g.BarFrameColor);
    const bool useFrame = g.BarUseFrameColor;
    new TPainterItem(chart_, [=, this](QCPPainter* p) {
      const double base = pixel(valueAxis, hasB ? clampToAxis(B) : valueAxis->range().lower);
      p->setClipRect(rect->rect());
      p->setRenderHint(QPainter::Antialiasing, false);
      const auto& pts = *points;
      QPainterPath outline;
      // With a frame, the outline is one stepped path: up from the base at the first x, across the
      // top of each bar, and down to the base at the last x.
      for (size_t j = 1; j < pts.size(); ++j) {
        const double x0 = pixel(yearAxis, pts[j - 1].X), x1 = pixel(yearAxis, pts[j].X);
        const double y = pixel(valueAxis, pts[j].Y);
        p->fillRect(QRectF(QPointF(x0, std::min(y, base)), QPointF(x1, std::max(y, base))),
                    pts[j].Lower ? lower : upper);
        if (useFrame) {
          if (j == 1) outline.moveTo(x0, base);
          outline.lineTo(x0, y);
          outline.lineTo(x1, y);
          if (j + 1 == pts.size()) outline.lineTo(x1, base);
        }
      }
      if (useFrame) {
        p->setPen(QPen(frame, 1));
        p->setBrush(Qt::NoBrush);
        p->drawPath(outline);
      }
    });
    // Added after the bar item, so the bar mark is drawn over the bars.
    if (hasB) markLine(B);
  }

  if (stage == 2 && g.ShowPeakGraph) {
    auto points = std::make_shared<std::vector<TGraphPoint>>(PeakGraphPoints(values, firstYear, hasP, P));
    const QColor upper = ColorOf(g.PeakUpperColor), lower = ColorOf(g.PeakLowerColor);
    const int width = g.PeakWidth;
    new TPainterItem(chart_, [=, this](QCPPainter* p) {
      // Without a peak mark the base is 0, which pixel() moves to the lower bound on a log axis.
      const double base = pixel(valueAxis, hasP ? clampToAxis(P) : 0.0);
      p->setClipRect(rect->rect());
      const QCPRange years = yearAxis->range();
      for (const TGraphPoint& q : *points) {
        // Only peaks in the visible year range are drawn; the flat cap keeps a wide pen from
        // reaching past the value.
        if (!years.contains(q.X)) continue;
        const double x = pixel(yearAxis, q.X);
        p->setPen(QPen(q.Lower ? lower : upper, width, Qt::SolidLine, Qt::FlatCap));
        p->drawLine(QLineF(x, base, x, pixel(valueAxis, q.Y)));
      }
    });
    if (hasP) markLine(P);
  }

  if (stage == 3 && g.ShowLineGraph) {
    auto points = std::make_shared<std::vector<TGraphPoint>>(LineGraphPoints(values, firstYear, hasL, L));
    const QColor upper = ColorOf(g.LineUpperColor), lower = ColorOf(g.LineLowerColor);
    const int width = g.LineWidth;
    const QString keycode = Q(GetKeyCode(ds));
    // Keycode labels belong to the value curves only, never to replication counts drawn on the
    // count axis.
    const bool labels = !counts;
    new TPainterItem(chart_, [=, this](QCPPainter* p) {
      const auto& pts = *points;
      if (pts.empty()) return;
      const QRect r = rect->rect();
      p->setClipRect(r);
      p->setRenderHint(QPainter::Antialiasing, true);
      // Segment by segment, each in the colour of the point it leads to. Single segments: a
      // stroked polyline that crosses itself a thousand times costs seconds in a raster page.
      const QPen upperPen(upper, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      const QPen lowerPen(lower, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      // The pen changes only when the Lower flag changes, so a long run of one colour keeps one
      // pen.
      QPointF previous = toPixels(pts[0]);
      bool lowerNow = false;
      p->setPen(upperPen);
      for (size_t j = 1; j < pts.size(); ++j) {
        QPointF q = toPixels(pts[j]);
        if (pts[j].Lower != lowerNow) {
          lowerNow = pts[j].Lower;
          p->setPen(lowerNow ? lowerPen : upperPen);
        }
        // A segment is drawn only if its span overlaps the band horizontally.
        if (std::max(previous.x(), q.x()) >= r.left() && std::min(previous.x(), q.x()) <= r.right())
          p->drawLine(QLineF(previous, q));
        previous = q;
      }
      if (!labels) return;
      // The keycode at both ends of the curve.
      p->setClipping(false);
      p->setFont(axisFont_);
      p->setPen(axisColor_);
      QFontMetrics fm(axisFont_);
      const int w = fm.horizontalAdvance(keycode);
      QPointF end = toPixels(pts.back());
      // A curve that runs past the right edge is named at the edge instead of at its hidden end.
      double xEnd = std::min(end.x(), static_cast<double>(r.right()));
      // A sample-depth axis on the right: a curve that ends at the edge is named beyond it.
      const QCPAxis* right = rect->axis(QCPAxis::atRight);
      // If a visible, labelled axis is on the right and the name would reach past the edge, it
      // moves out beyond the axis labels to the band's outer rectangle.
      if (right->visible() && right->tickLabels() && xEnd + 3 + w > r.right())
        xEnd = rect->outerRect().right();
      p->drawText(QRectF(xEnd + 3, end.y() - fm.height() / 2.0, w + 2, fm.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, keycode);
      QPointF start = toPixels(pts.front());
      // The name at the start is written only if it fits inside the band on the left of the
      // curve's first point.
      if (start.x() - 3 - w >= r.left())
        p->drawText(QRectF(start.x() - 3 - w, start.y() - fm.height() / 2.0, w, fm.height()),
                    Qt::AlignRight | Qt::AlignVCenter, keycode);
    });
  }
}

void TfrmVESKGraphModule::addSignatureYears(const TDataSet* ds, QCPAxis* valueAxis,
                                            QCPAxis* yearAxis, QCPAxisRect* rect) {
  const TGraphPrefs& g = AdditionalGraph;
  // Signature years are marked only on full chronologies, not on half chronologies.
  if (!g.MarkSignatureYears || GetDataFormat(ds) != dstChrono) return;
  // The indices come from the replication and significance limits of the additional options; an
  // empty list adds no item.
  auto years = std::make_shared<std::vector<int32_t>>(
      SignatureYearIndices(ds->Data, g.MinimumReplication, g.MinimumSignificance));
  if (years->empty()) return;
  const int32_t firstYear = GraphFirstYear(ds, ChartPrefs.DatedX);
  const QColor color = ColorOf(g.MarkLineColor);
  const int width = g.MarkLineWidth;
  new TPainterItem(chart_, [=, this](QCPPainter* p) {
    p->setClipRect(rect->rect());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // For index i the segment from value i-1 to value i is drawn over the curve in the mark
    // colour; the year of value i is firstYear + i.
    for (int32_t i : *years) {
      const auto& d = ds->Data;
      QPointF a(pixel(yearAxis, firstYear + i - 1), pixel(valueAxis, static_cast<double>(d[static_cast<size_t>(i - 1)].Value)));
      QPointF b(pixel(yearAxis, firstYear + i), pixel(valueAxis, static_cast<double>(d[static_cast<size_t>(i)].Value)));
      p->drawLine(QLineF(a, b));
    }
  });
}

// ---- Grid beams ----

void TfrmVESKGraphModule::addGridBeam(const TDataSet* ds, const TGraphPrefs& g, bool reference,
                                      int index, int count, QCPAxisRect* rect, int percentTop,
                                      int percentBottom) {
  // A dated axis places the beam at its dating; an undated one from year 1 to the length, and at
  // least to year 1.
  int32_t length = 0, dateBegin = 0, dateEnd = 0;
  HeaderSpan(ds->Header, length, dateBegin, dateEnd);
  const int32_t firstYear = ChartPrefs.DatedX ? dateBegin : 1;
  const int32_t lastYear = ChartPrefs.DatedX ? dateEnd : std::max(length, 1);
  const bool allInOne = graphType_ == 1;
  const QString keycode = Q(GetKeyCode(ds));
  // All geometry is read at drawing time, so the beam follows resizing, panning and output pages.
  new TPainterItem(chart_, [=, this](QCPPainter* p) {
    if (bands_.empty()) return;
    QRect area = bands_.front()->rect();
    for (QCPAxisRect* b : bands_) area = area.united(b->rect());
    int bandTop = 0, bandBottom = 0;
    // With a band the beam uses its full height; without one the percentages apply to the union of
    // all bands: top 100, height 400 and percentTop 25 give a band top of 200.
    if (rect) {
      bandTop = rect->top();
      bandBottom = rect->bottom();
    } else {
      bandTop = area.top() + area.height() * percentTop / 100;
      bandBottom = area.top() + area.height() * percentBottom / 100;
    }
    QCPAxis* years = bands_.front()->axis(QCPAxis::atBottom);
    const QCPRange range = years->range();
    // A beam wholly outside the visible years draws nothing.
    if (lastYear < range.lower || firstYear > range.upper) return;
    int32_t y0 = 0, y1 = 0, top = 0, bottom = 0;
    // BeamSlot gives the beam's slot among `count` slots; GridBeamRows turns it into the beam's
    // rows and uses the height shared by the beams of the same group, reset at the start of each
    // replot.
    BeamSlot(bandTop, bandBottom, index, count, y0, y1);
    int& shared = reference ? ReferenceBeamHeight : SampleBeamHeight;
    GridBeamRows(y0, y1, bandBottom - bandTop, count, g.GridBeamSize, allInOne, shared, top, bottom);
    const int h = bottom - top;
    if (h <= 0) return;
    const double x0 = pixel(years, firstYear), x1 = pixel(years, lastYear);
    const QRectF beam(QPointF(x0, top), QPointF(x1, bottom));
    // All beams of a band share one text height, whatever pixel their slot rounds to.
    const int even = allInOne ? (bandBottom - bandTop) / std::max(count, 1) -
                                    2 * CoreBeamMargin(bandBottom - bandTop, count, g.GridBeamSize)
                              : h;
    // The text height is the smaller of beam and share, less the frame width, and at least 1.
    const int t = std::max(1, std::min(h, even) - g.GridBeamFrameWidth);
    p->setClipRect(area);
    // 1. fill, 2. sapwood
    if (g.GridBeamFill) p->fillRect(beam, ColorOf(g.GridBeamFillColor));
    int32_t sapwood = 0;
    // The sapwood is filled from its start year to the outer end of the beam.
    if (g.GridBeamMarkSapwood && SapwoodStartYear(ds->Header, lastYear, sapwood))
      p->fillRect(QRectF(QPointF(pixel(years, sapwood), top), QPointF(x1, bottom)), ColorOf(g.GridBeamSapwoodColor));
    // 3. waldkante in a square at the outer end
    TWaldkanteMark mark = g.GridBeamMarkWaldkante ? WaldkanteMark(ds->Header) : wkmNone;
    if (mark != wkmNone) {
      // The waldkante square has the beam's height as its side and ends at the outer end; it is
      // cleared with the fill or background colour first, so the sapwood does not show through.
      const QRectF sq(x1 - h, top, h, h);
      p->fillRect(sq, g.GridBeamFill ? ColorOf(g.GridBeamFillColor) : backColor_);
      const QColor c = ColorOf(g.GridBeamWaldkanteColor);
      p->setPen(Qt::NoPen);
      p->setBrush(c);
      switch (mark) {
        case wkmWKX: {  // the whole end square
          p->drawRect(sq.adjusted(h * 0.15, h * 0.15, -h * 0.15, -h * 0.15));
          break;
        }
        case wkmWKE: {  // early wood: a triangle pointing to the bark
          QPointF tri[3] = {sq.topLeft() + QPointF(h * 0.15, h * 0.15), QPointF(sq.right() - h * 0.15, sq.center().y()),
                            sq.bottomLeft() + QPointF(h * 0.15, -h * 0.15)};
          p->drawPolygon(tri, 3);
          break;
        }
        case wkmWKL: {  // late wood: a bar at the bark
          p->drawRect(QRectF(sq.right() - h * 0.4, sq.top() + h * 0.1, h * 0.3, h * 0.8));
          break;
        }
        case wkmDash: {
          // The bar is always an even number of pixels, at least 4: a height of 45 gives 45 / 15 =
          // 3, times 2 = 6.
          const int thick = std::max(h / 15, 2) * 2;
          p->drawRect(QRectF(sq.left() + h * 0.15, sq.center().y() - thick / 2.0, h * 0.7, thick));
          break;
        }
        case wkmQuestion: {
          QFont f = axisFont_;
          f.setPixelSize(std::max(1, h));
          p->setFont(f);
          p->setPen(c);
          p->drawText(sq, Qt::AlignCenter, "?");
          break;
        }
        default: break;
      }
    }
    // 4. pith
    if (g.GridBeamMarkPith && HasPithMark(ds->Header)) {
      p->setPen(Qt::NoPen);
      p->setBrush(ColorOf(g.GridBeamPithColor));
      p->setRenderHint(QPainter::Antialiasing, true);
      // The pith is a circle as wide as the text height, at the inner end and centred vertically
      // in the beam.
      p->drawEllipse(QRectF(x0, top + (h - t) / 2.0, t, t));
      p->setRenderHint(QPainter::Antialiasing, false);
    }
    // 5. frame
    p->setBrush(Qt::NoBrush);
    QPen framePen(ColorOf(g.GridBeamFrameColor), g.GridBeamFrameWidth);
    // A miter join gives the frame square corners.
    framePen.setJoinStyle(Qt::MiterJoin);
    p->setPen(framePen);
    p->drawRect(beam);
    // 6. keycode, 7. short dating (unclipped)
    QFont f = axisFont_;
    f.setPixelSize(std::max(1, t));
    p->setFont(f);
    p->setPen(axisColor_);
    // Centred in the part of the beam that is in view, so that a panned beam keeps its name.
    if (g.GridBeamShowKeycode)
      p->drawText(beam.intersected(QRectF(bands_.front()->left(), beam.top(), bands_.front()->width(), beam.height())),
                  Qt::AlignCenter, keycode);
    if (g.GridBeamShowDating) {
      // The datings lie outside the plot, in the margin the layouts reserve with datingMargin, so
      // clipping is switched off.
      p->setClipping(false);
      QFontMetrics fm(f);
      if (range.contains(firstYear)) {
        // Only the last two digits are written, kept non-negative: 1487 gives 87, and -1234 gives
        // -34 + 100 = 66. A dating is written only while its year is in view.
        QString s = QString::number(((firstYear % 100) + 100) % 100);
        p->drawText(QRectF(x0 - 3 - fm.horizontalAdvance(s), top, fm.horizontalAdvance(s), h),
                    Qt::AlignRight | Qt::AlignVCenter, s);
      }
      if (range.contains(lastYear)) {
        QString s = QString::number(((lastYear % 100) + 100) % 100);
        p->drawText(QRectF(x1 + 3, top, fm.horizontalAdvance(s) + 2, h), Qt::AlignLeft | Qt::AlignVCenter, s);
      }
    }
  });
}

// ---- Core beams ----

void TfrmVESKGraphModule::addCoreBeam(const TDataSet* ds, const TGraphPrefs& g, int index,
                                      int count, QCPAxis* axis, int percentTop, int percentBottom) {
  // The beam's length is the sum of all values; ring boundaries for the ticks come from
  // CoreBeamTicks with the tick spacing and the bark setting.
  std::vector<int64_t> widths;
  widths.reserve(ds->Data.size());
  double total = 0;
  for (const TDataValue& v : ds->Data) {
    widths.push_back(v.Value);
    total += static_cast<double>(v.Value);
  }
  auto ticks = std::make_shared<std::vector<TCoreTick>>(
      CoreBeamTicks(widths, g.CoreBeamRingsPerTick, g.CoreBeamRingsPerBigTick, g.CoreBeamBark));
  // The trailing space keeps the keycode apart from the plot edge.
  const QString keycode = Q(GetKeyCode(ds)) + " ";
  // Core beams always use the single band of drawCoreBeams; `axis` decides whether the beam
  // follows the top or the bottom scale.
  QCPAxisRect* rect = bands_.front();
  new TPainterItem(chart_, [=, this](QCPPainter* p) {
    const QRect r = rect->rect();
    const int bandTop = r.top() + r.height() * percentTop / 100;
    const int bandBottom = r.top() + r.height() * percentBottom / 100;
    int32_t y0 = 0, y1 = 0;
    BeamSlot(bandTop, bandBottom, index, count, y0, y1);
    const int m = CoreBeamMargin(bandBottom - bandTop, count, g.CoreBeamSize);
    const double top = y0 + m, bottom = y1 - m;
    // Slots too thin for their margins draw nothing.
    if (bottom <= top) return;
    // The keycode is written before clipping is set, right-aligned in the space left of the band.
    if (g.ShowKeycode) {
      QFont f = rect->axis(QCPAxis::atBottom)->tickLabelFont();
      p->setFont(f);
      p->setPen(axisColor_);
      p->drawText(QRectF(0, top, r.left() - 10, bottom - top), Qt::AlignRight | Qt::AlignVCenter, keycode);
    }
    const QCPRange range = axis->range();
    // A beam from 0 to total that lies wholly outside the visible radius range is not drawn.
    if (total < range.lower || 0 > range.upper) return;
    p->setClipRect(r);
    const double x0 = pixel(axis, 0), x1 = pixel(axis, total);
    // A reversed axis gives x1 left of x0, so the rectangle is built from the smaller and larger
    // of both.
    const QRectF beam(QPointF(std::min(x0, x1), top), QPointF(std::max(x0, x1), bottom));
    if (g.CoreBeamUseFillColor) p->fillRect(beam, ColorOf(g.CoreBeamFillColor));
    for (const TCoreTick& t : *ticks) {
      const int w = t.Big ? g.CoreBeamBigTickWidth : g.CoreBeamTickWidth;
      p->setPen(QPen(ColorOf(t.Big ? g.CoreBeamBigTickColor : g.CoreBeamTickColor), w, Qt::SolidLine, Qt::FlatCap));
      const double x = pixel(axis, t.Radius);
      // Ticks are shortened by half their width at each end, so a wide tick stays inside the beam.
      p->drawLine(QLineF(x, top + w / 2.0, x, bottom - w / 2.0));
    }
    QPen frame(ColorOf(g.CoreBeamFrameColor), g.CoreBeamFrameWidth);
    frame.setJoinStyle(Qt::MiterJoin);
    p->setPen(frame);
    p->setBrush(Qt::NoBrush);
    p->drawRect(beam);
  });
}

// ---- Layouts ----

void TfrmVESKGraphModule::drawBands() {
  // One band per entry of the shown page (page_ counts from 1): the page's samples first, then its
  // references.
  const TGraphPage& page = pages_[static_cast<size_t>(page_ - 1)];
  struct TEntry {
    const TDataSet* ds;
    const TDataSetProperties* own;
    bool reference;
  };
  std::vector<TEntry> entries;
  for (int32_t i : page.Samples)
    entries.push_back({sampleSets_[static_cast<size_t>(i)], &SampleData.DataSet[static_cast<size_t>(i)], false});
  for (int32_t i : page.References)
    entries.push_back({referenceSets_[static_cast<size_t>(i)], &ReferenceData.DataSet[static_cast<size_t>(i)], true});
  if (entries.empty()) return;

  const bool beams = SampleGraph.ShowGridBeam || ReferenceGraph.ShowGridBeam;
  int32_t minX = 0, maxX = 0;
  YearAxisRange(ChartPrefs.DatedX, flag("AbscissaCommon"), flag("AbscissaAutoMinimum"),
                flag("AbscissaAutoMaximum"), ChartPrefs.MinX, ChartPrefs.MaxX, Dating, minX, maxX);
  // With grid beams the year axis gets a whole year on each side: minX 1500 and maxX 1600 give
  // 1499 to 1601.
  const double pad = beams ? 1 : 0.5;
  const int firstRow = chart_->plotLayout()->rowCount();
  // The margin for datings is sized from an estimated beam height: 90 % of the chart height per
  // entry, times the larger beam size in percent; 600 px, 4 entries and size 50 give 540 / 4 =
  // 135, then 67.
  if ((SampleGraph.ShowGridBeam && SampleGraph.GridBeamShowDating) ||
      (ReferenceGraph.ShowGridBeam && ReferenceGraph.GridBeamShowDating)) {
    const int size = std::max(SampleGraph.ShowGridBeam ? SampleGraph.GridBeamSize : 0,
                              ReferenceGraph.ShowGridBeam ? ReferenceGraph.GridBeamSize : 0);
    const int beam = chart_->height() * 9 / 10 / static_cast<int>(entries.size()) * size / 100;
    const int m = 10 + datingMargin(axisFont_, beam);
    chart_->plotLayout()->setMargins(QMargins(m, 10, m, 10));
  }
  const bool commonY = flag("OrdinateCommon"), commonC = flag("ReplicationCommon");
  // The margin group aligns the left and right margins of all bands, so their plot areas line up.
  auto* margins = new QCPMarginGroup(chart_);

  for (size_t k = 0; k < entries.size(); ++k) {
    const TEntry& e = entries[k];
    const TGraphPrefs& g = e.reference ? ReferenceGraph : SampleGraph;
    QCPAxisRect* rect = addBand(firstRow + static_cast<int>(k));
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    QCPAxis* years = rect->axis(QCPAxis::atBottom);
    for (QCPAxis* a : {years, rect->axis(QCPAxis::atTop)}) {
      styleAxis(a, ChartPrefs.GridX, false);
      a->setTickLabels(false);
      a->setRange(minX - pad, maxX + pad);
    }
    QCPAxis* valueAxis = rect->axis(QCPAxis::atLeft);
    // The value range comes from the common minimum and maximum when "OrdinateCommon" is on,
    // otherwise from the data set's own.
    if (g.ShowGridGraph) {
      int32_t lo = 0, hi = 0;
      ValueAxisRange(ChartPrefs.AutoMinY, ChartPrefs.AutoMaxY, ChartPrefs.MinY, ChartPrefs.MaxY,
                     ChartPrefs.LogY, commonY ? CommonData.MinValue : e.own->MinValue,
                     commonY ? CommonData.MaxValue : e.own->MaxValue, lo, hi);
      styleAxis(valueAxis, ChartPrefs.GridY, ChartPrefs.LogY);
      valueAxis->setRange(lo, hi);
      valueAxis->setTickLabels(true);
      valueAxis->setLabel(Q(ChartPrefs.LabelY));
      QCPAxis* countAxis = nullptr;
      // The count axis on the right is used only for references that are chronologies, and only
      // when the additional graphs are on.
      const bool replication = e.reference && AdditionalGraph.ShowGridGraph && isChronology(e.ds);
      if (replication) {
        countAxis = rect->axis(QCPAxis::atRight);
        ValueAxisRange(ChartPrefs.AutoMinC, ChartPrefs.AutoMaxC, ChartPrefs.MinC, ChartPrefs.MaxC,
                       ChartPrefs.LogC, commonC ? ReferenceData.Common.MinCount : e.own->MinCount,
                       commonC ? ReferenceData.Common.MaxCount : e.own->MaxCount, lo, hi);
        styleAxis(countAxis, ChartPrefs.GridC, ChartPrefs.LogC);
        countAxis->setRange(lo, hi);
        countAxis->setTickLabels(true);
        countAxis->setLabel(Q(ChartPrefs.LabelC));
      }
      // Within each stage the count curve follows the value curve, so the stages keep their order
      // across both axes.
      for (int stage = 0; stage < 4; ++stage) {
        addValueGraphs(e.ds, *e.own, g, rect, valueAxis, false, years, CommonData, stage);
        if (countAxis)
          addValueGraphs(e.ds, *e.own, AdditionalGraph, rect, countAxis, true, years, CommonData, stage);
      }
      // Signature years come after all stages and lie on top of the curves.
      if (e.reference) addSignatureYears(e.ds, valueAxis, years, rect);
    } else {
      // Without value graphs the band keeps a hidden axis with a fixed range, leaving it to the
      // grid beam.
      valueAxis->setVisible(false);
      valueAxis->setRange(-0.5, 0.5);
    }
    // The grid beam fills its own band: slot 0 of 1, from 0 to 100 %.
    if (g.ShowGridBeam) addGridBeam(e.ds, g, e.reference, 0, 1, rect, 0, 100);
  }
  // Year labels appear only above the first band and below the last.
  bands_.front()->axis(QCPAxis::atTop)->setTickLabels(true);
  QCPAxis* bottom = bands_.back()->axis(QCPAxis::atBottom);
  bottom->setTickLabels(true);
  bottom->setLabel(Q(ChartPrefs.LabelX));
  linkYearAxes();
}

// At most two bands, samples and then references, each holding every selected set of its stack;
// the shown page is not used here.
void TfrmVESKGraphModule::drawAllInOne() {
  const int ns = static_cast<int>(sampleSets_.size()), nr = static_cast<int>(referenceSets_.size());
  if (ns + nr == 0) return;
  const bool beams = SampleGraph.ShowGridBeam || ReferenceGraph.ShowGridBeam;
  int32_t minX = 0, maxX = 0;
  YearAxisRange(ChartPrefs.DatedX, flag("AbscissaCommon"), flag("AbscissaAutoMinimum"),
                flag("AbscissaAutoMaximum"), ChartPrefs.MinX, ChartPrefs.MaxX, Dating, minX, maxX);
  const double pad = beams ? 1 : 0.5;
  const int firstRow = chart_->plotLayout()->rowCount();
  // Here only the sample options decide on room for datings.
  if (SampleGraph.ShowGridBeam && SampleGraph.GridBeamShowDating && ns) {
    const int beam = chart_->height() * 9 / 10 / (ns + nr) * SampleGraph.GridBeamSize / 100;
    const int m = 10 + datingMargin(axisFont_, beam);
    chart_->plotLayout()->setMargins(QMargins(m, 10, m, 10));
  }
  auto* margins = new QCPMarginGroup(chart_);
  struct TGroup {
    const std::vector<const TDataSet*>* sets;
    const TDataSetPropertiesArray* data;
    const TGraphPrefs* g;
    bool reference;
  };
  std::vector<TGroup> groups;
  if (ns) groups.push_back({&sampleSets_, &SampleData, &SampleGraph, false});
  if (nr) groups.push_back({&referenceSets_, &ReferenceData, &ReferenceGraph, true});
  for (size_t k = 0; k < groups.size(); ++k) {
    const TGroup& grp = groups[k];
    QCPAxisRect* rect = addBand(firstRow + static_cast<int>(k));
    // With grid beams the bands follow the beams' share of the height.
    if (beams && groups.size() == 2)
      chart_->plotLayout()->setRowStretchFactor(firstRow + static_cast<int>(k), grp.reference ? nr : ns);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    QCPAxis* years = rect->axis(QCPAxis::atBottom);
    for (QCPAxis* a : {years, rect->axis(QCPAxis::atTop)}) {
      styleAxis(a, ChartPrefs.GridX, false);
      a->setTickLabels(false);
      a->setRange(minX - pad, maxX + pad);
    }
    QCPAxis* valueAxis = rect->axis(QCPAxis::atLeft);
    const TGraphPrefs& g = *grp.g;
    // A group without value graphs still keeps its band; its beams are added in the second loop.
    if (!g.ShowGridGraph) {
      valueAxis->setVisible(false);
      continue;
    }
    int32_t lo = 0, hi = 0;
    ValueAxisRange(ChartPrefs.AutoMinY, ChartPrefs.AutoMaxY, ChartPrefs.MinY, ChartPrefs.MaxY,
                   ChartPrefs.LogY, grp.data->Common.MinValue, grp.data->Common.MaxValue, lo, hi);
    styleAxis(valueAxis, ChartPrefs.GridY, ChartPrefs.LogY);
    valueAxis->setRange(lo, hi);
    valueAxis->setTickLabels(true);
    valueAxis->setLabel(Q(ChartPrefs.LabelY));
    QCPAxis* countAxis = nullptr;
    // The count axis appears when any set of the reference group is a chronology; only
    // chronologies then get count curves.
    bool anyChrono = false;
    for (const TDataSet* ds : *grp.sets) anyChrono = anyChrono || isChronology(ds);
    if (grp.reference && AdditionalGraph.ShowGridGraph && anyChrono) {
      countAxis = rect->axis(QCPAxis::atRight);
      ValueAxisRange(ChartPrefs.AutoMinC, ChartPrefs.AutoMaxC, ChartPrefs.MinC, ChartPrefs.MaxC,
                     ChartPrefs.LogC, grp.data->Common.MinCount, grp.data->Common.MaxCount, lo, hi);
      styleAxis(countAxis, ChartPrefs.GridC, ChartPrefs.LogC);
      countAxis->setRange(lo, hi);
      countAxis->setTickLabels(true);
      countAxis->setLabel(Q(ChartPrefs.LabelC));
    }
    // Stages run outside the sets, so every area of every set lies below every bar, peak and line.
    for (int stage = 0; stage < 4; ++stage)
      for (size_t i = 0; i < grp.sets->size(); ++i) {
        const TDataSet* ds = (*grp.sets)[i];
        addValueGraphs(ds, grp.data->DataSet[i], g, rect, valueAxis, false, years, CommonData, stage);
        if (countAxis && isChronology(ds))
          addValueGraphs(ds, grp.data->DataSet[i], AdditionalGraph, rect, countAxis, true, years, CommonData, stage);
      }
    if (grp.reference)
      for (const TDataSet* ds : *grp.sets) addSignatureYears(ds, valueAxis, years, rect);
  }
  // The beams of a group fill their share of the height: with both groups the bands are
  // stretched to that share, and each group's beams sit in its own band.
  for (size_t k = 0; k < groups.size(); ++k) {
    const TGroup& grp = groups[k];
    if (!grp.g->ShowGridBeam) continue;
    TPercentExtent band = AllInOneBeamExtent(grp.reference, ns, nr);
    const int count = static_cast<int>(grp.sets->size());
    for (int i = 0; i < count; ++i)
      addGridBeam((*grp.sets)[static_cast<size_t>(i)], *grp.g, grp.reference, i, count,
                  groups.size() == 2 ? bands_[k] : nullptr, band.Start, band.End);
  }
  bands_.front()->axis(QCPAxis::atTop)->setTickLabels(true);
  QCPAxis* bottom = bands_.back()->axis(QCPAxis::atBottom);
  bottom->setTickLabels(true);
  bottom->setLabel(Q(ChartPrefs.LabelX));
  linkYearAxes();
}

// One band for all core beams of the shown page: samples use the top radius axis, references the
// bottom one.
void TfrmVESKGraphModule::drawCoreBeams() {
  const TGraphPage& page = pages_[static_cast<size_t>(page_ - 1)];
  const int ns = static_cast<int>(page.Samples.size()), nr = static_cast<int>(page.References.size());
  if (ns + nr == 0) return;
  QCPAxisRect* rect = addBand(chart_->plotLayout()->rowCount());
  rect->axis(QCPAxis::atLeft)->setVisible(false);
  rect->axis(QCPAxis::atRight)->setVisible(false);
  QCPAxis* top = rect->axis(QCPAxis::atTop);
  QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
  int32_t lo = 0, hi = 0;
  // The sample range follows the abscissa options and the reference range the replication options.
  RadiusAxisRange(flag("AbscissaAutoMinimum"), flag("AbscissaAutoMaximum"), ChartPrefs.MinX,
                  ChartPrefs.MaxX, ChartPrefs.LogX, flag("AbscissaCommon"), SampleData.Common, lo, hi);
  const QCPRange sampleRange(lo, hi);
  RadiusAxisRange(ChartPrefs.AutoMinC, ChartPrefs.AutoMaxC, ChartPrefs.MinC, ChartPrefs.MaxC,
                  ChartPrefs.LogC, flag("ReplicationCommon"), ReferenceData.Common, lo, hi);
  const QCPRange referenceRange(lo, hi);
  // With only one group present, both axes take that group's scale, range and direction.
  styleAxis(top, ChartPrefs.GridX, ns ? ChartPrefs.LogX : ChartPrefs.LogC);
  styleAxis(bottom, ChartPrefs.GridX, nr ? ChartPrefs.LogC : ChartPrefs.LogX);
  top->setRange(ns ? sampleRange : referenceRange);
  bottom->setRange(nr ? referenceRange : sampleRange);
  // A bark setting reverses the axis, so that the beams run towards the other side.
  top->setRangeReversed(ns ? SampleGraph.CoreBeamBark : ReferenceGraph.CoreBeamBark);
  bottom->setRangeReversed(nr ? ReferenceGraph.CoreBeamBark : SampleGraph.CoreBeamBark);
  bottom->setLabel(Q(ChartPrefs.LabelX));
  top->setTickLabels(true);
  bottom->setTickLabels(true);
  // Only one of both grids, so that two scales do not draw two sets of lines.
  top->grid()->setVisible(ChartPrefs.GridX && ns && !nr);
  const bool keycodes = (ns && SampleGraph.ShowKeycode) || (nr && ReferenceGraph.ShowKeycode);
  // With keycodes the left margin is the width of " XXXXXXXX " plus 10 px; only the top and bottom
  // margins stay automatic.
  const int left = keycodes ? QFontMetrics(axisFont_).horizontalAdvance(" XXXXXXXX ") + 10 : 10;
  rect->setAutoMargins(QCP::msTop | QCP::msBottom);
  rect->setMargins(QMargins(left, 0, 10, 0));
  if (keycodes) {
    // The "Keycode " heading sits just above the top axis tick labels, right-aligned like the
    // keycodes below it.
    new TPainterItem(chart_, [this, rect, top](QCPPainter* p) {
      QFont f = rect->axis(QCPAxis::atBottom)->tickLabelFont();
      p->setFont(f);
      p->setPen(axisColor_);
      QFontMetrics fm(f);
      const double labelBottom = rect->top() - top->offset() - top->tickLengthOut() - top->tickLabelPadding();
      p->drawText(QRectF(0, labelBottom - fm.height(), rect->left() - 10, fm.height()),
                  Qt::AlignRight | Qt::AlignBottom, "Keycode ");
    });
  }
  // Each group gets its share of the band height as a percent extent.
  const TPercentExtent sampleBand = CoreBeamExtent(false, ns, nr);
  const TPercentExtent referenceBand = CoreBeamExtent(true, ns, nr);
  // The page holds indices into the stack's selected sets.
  for (int i = 0; i < ns; ++i)
    addCoreBeam(sampleSets_[static_cast<size_t>(page.Samples[static_cast<size_t>(i)])], SampleGraph, i, ns,
                top, sampleBand.Start, sampleBand.End);
  for (int i = 0; i < nr; ++i)
    addCoreBeam(referenceSets_[static_cast<size_t>(page.References[static_cast<size_t>(i)])], ReferenceGraph, i,
                nr, bottom, referenceBand.Start, referenceBand.End);
}

}  // namespace vesk::gui
