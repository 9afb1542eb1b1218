// Small painting helpers of the paper graphs: colours of the settings, fonts sized in
// millimetres of paper, and text placed by one of its corners or its centre.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <string>

#include "settings/VESKOptions.h"

namespace vesk::gui {

inline QColor ColorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline TColor TColorOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// A font of `points` as it is on paper, for a drawing of `pixelsPerMM`.
QFont PaperFont(const std::string& name, double points, double pixelsPerMM);
// The settings' font as the toolkit's font (for the font dialog) and back.
QFont ScreenFont(const std::string& name, int points);

// Height of a line of text in the painter's current font ("Wp"); 0 for an empty (trimmed) text.
double TextHeight(const QPainter& painter, const QString& text);

enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Middle, Bottom };
// Draws `text` so that its left end, centre or right end and its top, middle or bottom are at
// (x, y).
void DrawTextAt(QPainter& painter, double x, double y, const QString& text, THAlign h, TVAlign v);

}  // namespace vesk::gui
