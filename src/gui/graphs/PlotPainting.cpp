/*
 * Helpers that size fonts by paper millimetres and place text by an anchor point. Point sizes
 * become device pixels through millimetres, and text is placed from its font metrics on the
 * painter's own device, so one drawing matches on screen, printer and file.
 */
#include "graphs/PlotPainting.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace vesk::gui {

QFont PaperFont(const std::string& name, double points, double pixelsPerMM) {
  QFont font(QString::fromStdString(name));
  // Points to millimetres (÷72×25.4), then to pixels: 9 pt at 1200 dpi (≈47.24 px/mm) is 3.175 mm,
  // 150 px; never below 1 pixel.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 25.4 / 72 * pixelsPerMM))));
  return font;
}

QFont ScreenFont(const std::string& name, int points) {
  return QFont(QString::fromStdString(name), std::max(points, 1));
}

double TextHeight(const QPainter& painter, const QString& text) {
  if (text.trimmed().isEmpty()) return 0;
  return QFontMetricsF(painter.font(), painter.device()).height();
}

void DrawTextAt(QPainter& painter, double x, double y, const QString& text, THAlign h, TVAlign v) {
  QFontMetricsF metrics(painter.font(), painter.device());
  double width = metrics.horizontalAdvance(text);
  double left = h == THAlign::Left ? x : h == THAlign::Center ? x - width / 2 : x - width;
  double top = v == TVAlign::Top ? y : v == TVAlign::Middle ? y - metrics.height() / 2 : y - metrics.height();
  // drawText at a point expects the baseline, so the ascent is added to the computed top. Example:
  // centred, width 40 at x = 100 starts at 80.
  painter.drawText(QPointF(left, top + metrics.ascent()), text);
}

}  // namespace vesk::gui
