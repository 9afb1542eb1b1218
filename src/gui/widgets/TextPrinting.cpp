/*
 * Prints lines of text without wrapping them. PrintTextLines expands tabs with ExpandTabs, then
 * shrinks the font with FittingPointSize until the widest line fits the page width. It lays the
 * lines out from top to bottom and starts a new page each time one is full.
 */
#include "widgets/TextPrinting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace vesk::gui {

namespace {
constexpr qreal kSmallestPointSize = 4.0;
}

QString ExpandTabs(const QString& line) {
  if (!line.contains('\t')) return line;
  QString out;
  for (QChar c : line) {
    if (c == '\t') {
      // The column is the length of out so far, and a tab always adds at least one blank. "ab\tc"
      // puts c at column 8, and a tab already at column 8 adds eight blanks.
      do out += ' ';
      while (out.size() % 8 != 0);
    } else {
      out += c;
    }
  }
  return out;
}

qreal FittingPointSize(const QStringList& lines, const QFont& font, qreal width, QPaintDevice* device) {
  // A font sized in pixels reports no point size, so the result is scaled from 10 pt.
  qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  QFontMetricsF metrics(font, device);
  qreal widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  if (widest <= width || widest <= 0) return size;
  // Glyph advances scale with the size; a small margin absorbs the rounding of hinted sizes.
  return std::max(kSmallestPointSize, std::floor(size * width / widest * 0.98 * 10) / 10);
}

bool PrintTextLines(QPrinter& printer, const QStringList& lines, const QFont& font) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QStringList expanded;
  expanded.reserve(lines.size());
  for (const QString& line : lines) expanded << ExpandTabs(line);
  const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
  QFont f = font;
  f.setPointSizeF(FittingPointSize(expanded, font, area.width(), &printer));
  painter.setFont(f);
  QFontMetricsF metrics(f, &printer);
  const qreal step = metrics.lineSpacing();
  // At least one line goes on each page, even when a line is taller than the page.
  const int perPage = std::max(1, static_cast<int>(area.height() / step));
  for (qsizetype i = 0; i < expanded.size(); ++i) {
    if (i > 0 && i % perPage == 0) printer.newPage();
    // Each baseline sits one ascent below the top of its line's slot.
    const qreal y = static_cast<qreal>(i % perPage) * step + metrics.ascent();
    painter.drawText(QPointF(0, y), expanded[i]);
  }
  return painter.end();
}

}  // namespace vesk::gui
