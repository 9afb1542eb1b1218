// Printing of fixed-pitch text (reports, tables) page by page.
#pragma once

#include <QFont>
#include <QStringList>

class QPaintDevice;
class QPrinter;

namespace vesk::gui {

// Prints the lines without ever wrapping one: a report's columns only line up when each row
// stays on one line, so the font shrinks (down to 4 pt) until the longest line fits the width
// of the page. Tabs advance to the next multiple of 8 columns. False when the printer cannot
// start.
bool PrintTextLines(QPrinter& printer, const QStringList& lines, const QFont& font);

// The point size at which the widest of the lines fits `width` device pixels of `device`
// (never more than the font's own size, never less than 4 pt).
qreal FittingPointSize(const QStringList& lines, const QFont& font, qreal width, QPaintDevice* device);

// Tabs replaced by blanks up to the next multiple of 8 columns.
QString ExpandTabs(const QString& line);

}  // namespace vesk::gui
